#pragma once
// Every test process runs inside a private folder: HOME, the XDG folders and the runtime
// folder point into it, so tests never touch the real user's data and never see each other's
// named objects or the user's session bus. They and the programs they start take the machine to
// have a network beside loopback (CVTB_TEST_NETWORK), whatever it has.
#include <filesystem>
#include <string>

namespace testsupport {

// The process's sandbox root (created before the first test runs).
const std::filesystem::path& SandboxRoot();

// A fresh, empty folder inside the sandbox, unique per call.
std::filesystem::path MakeTempDir(const std::string& hint = "t");

// The build's program folder (executables and libraries side by side).
std::filesystem::path ProgramDir();

// Folder of the test executables (helper programs for multi-process tests live there too).
std::filesystem::path TestsDir();

// The path a "file://" URI names (percent escapes decoded); empty when it is no such URI.
std::filesystem::path PathOfFileUri(const std::string& uri);

// Writes bytes to a file, creating parent folders.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

}  // namespace testsupport
