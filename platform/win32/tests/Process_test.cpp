/*
 * Exercises the process layer against a helper program kept in the tests folder: Windows-style
 * command-line splitting, CreateProcessW with exit codes, waits and termination, opening a process
 * by id, and toolhelp snapshots. ShellExecuteW is tested for which programs it may start and which
 * targets it hands to the desktop opener. The helper takes a command as its first argument, such
 * as sleep or write-args. Write-args puts a file on disk that the tests wait for and then read
 * line by line.
 */
#include "win32/Process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Child.h"
#include "testsupport/Sandbox.h"
#include "testsupport/Wait.h"
#include "win32/Error.h"
#include "win32/Path.h"
#include "win32/Strings.h"
#include "win32/Sync.h"
#include "win32/Time.h"

namespace fs = std::filesystem;

namespace {

// The helper's path without any extension, as the file lies on disk.
std::wstring Helper() { return win32::FromPath(testsupport::TestsDir() / "win32_test_helper"); }

// ShellExecuteW returns its status as an HINSTANCE value: above 32 means success, 32 or below is
// an SE_ERR code.
int Code(HINSTANCE h) { return static_cast<int>(reinterpret_cast<std::intptr_t>(h)); }

// Waits for a file the helper writes, and returns its lines.
std::vector<std::string> WaitForLines(const fs::path& file) {
  // The helper runs on its own after ShellExecuteW returns, so the file may not exist yet.
  testsupport::WaitUntil([&] { return fs::exists(file); });
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(Process, CommandLinesSplitByWindowsRules) {
  struct Case {
    const wchar_t* line;
    std::vector<std::wstring> args;
  } cases[] = {
      {L"a b\tc", {L"a", L"b", L"c"}},
      {L"\"a b\" c", {L"a b", L"c"}},
      {L"a\\\\b \"c\\\"d\"", {L"a\\\\b", L"c\"d"}},
      {L"\"x\\\\\" y", {L"x\\", L"y"}},
      {L"\"say \"\"hi\"\"\"", {L"say \"hi\""}},
      {L"/select,\"C:/a b/x.mp3\"", {L"/select,C:/a b/x.mp3"}},
      {L"  ", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(win32::SplitCommandLine(c.line, false), c.args) << win32::ToUtf8(c.line);
  // A program name keeps its backslashes and ends at its closing quote.
  EXPECT_EQ(win32::SplitCommandLine(L"\"C:\\Program Files\\x.exe\" -a", true),
            (std::vector<std::wstring>{L"C:\\Program Files\\x.exe", L"-a"}));
}

TEST(Process, CreateWaitAndExitCode) {
  // The command line starts with the quoted absolute path; the helper's sleep command is expected
  // to end with exit code 7.
  std::wstring line = L"\"" + Helper() + L".exe\" sleep 50";  // ".exe" is dropped
  STARTUPINFOW si{};
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  DWORD code = 0;
  // Read straight after creation, while the helper is still sleeping.
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(GetProcessId(pi.hProcess), pi.dwProcessId);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, testsupport::kEventLimitMs), WAIT_OBJECT_0);
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 7u);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);

  // Never through a search path or a relative name.
  std::wstring relative = L"win32_test_helper sleep 1";
  SetLastError(0);
  // si and pi are reused; a bare name must not be found, even though the tests folder holds the
  // helper.
  EXPECT_FALSE(CreateProcessW(nullptr, relative.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Process, TerminateEndsTheProcessWithTheGivenCode) {
  // The program comes from the first argument of CreateProcessW, so the leading x only fills the
  // argument slot.
  std::wstring line = L"x sleep 100000";
  STARTUPINFOW si{};
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(Helper().c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &si, &pi));
  // A 20 ms wait timing out shows the helper is still running before it is terminated.
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20), WAIT_TIMEOUT);
  EXPECT_TRUE(TerminateProcess(pi.hProcess, 3));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, testsupport::kEventLimitMs), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 3u);
  // Terminating a process that has already ended fails.
  EXPECT_FALSE(TerminateProcess(pi.hProcess, 3));
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

TEST(Process, OpenedByIdItCanBeEndedAndAwaited) {
  Child other({"sleep", "100000"});
  // Only the rights that waiting and terminating need are requested.
  HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(other.pid()));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitForSingleObject(h, 20), WAIT_TIMEOUT);
  EXPECT_TRUE(TerminateProcess(h, 0));
  EXPECT_EQ(WaitForSingleObject(h, testsupport::kEventLimitMs), WAIT_OBJECT_0);
  CloseHandle(h);
  // An id that the test expects no process to have gives a null handle.
  EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, 0x7FFFFFF0), nullptr);
}

TEST(Process, SnapshotNamesProcessesByTheirFullFileName) {
  Child other({"sleep", "100000"});
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(snap, INVALID_HANDLE_VALUE);
  PROCESSENTRY32W e{};
  // dwSize must be set before the first call; a size too small to fit the struct is rejected, as
  // shown at the end.
  e.dwSize = sizeof e;
  bool sawSelf = false, sawOther = false;
  for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e)) {
    if (e.th32ProcessID == GetCurrentProcessId()) {
      sawSelf = true;
      EXPECT_EQ(std::wstring(e.szExeFile), L"win32_tests");
      // The parent id reported matches the one the operating system gives for this process.
      EXPECT_EQ(e.th32ParentProcessID, static_cast<DWORD>(getppid()));
    }
    if (e.th32ProcessID == static_cast<DWORD>(other.pid())) {
      sawOther = true;
      EXPECT_EQ(std::wstring(e.szExeFile), L"win32_test_helper");  // longer than comm's 15
    }
  }
  // A walk that runs off the end of the list leaves ERROR_NO_MORE_FILES as the last error.
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(sawSelf);
  EXPECT_TRUE(sawOther);
  e.dwSize = 4;
  EXPECT_FALSE(Process32FirstW(snap, &e));
  CloseHandle(snap);
}

TEST(ShellExecute, StartsProgramsOnlyFromTheProgramOrDataFolder) {
  const fs::path out = testsupport::MakeTempDir("sx") / "args.txt";
  // write-args takes the output file and then the arguments, so two words in quotes must arrive as
  // one argument.
  const std::wstring params = L"write-args \"" + win32::FromPath(out) + L"\" one \"two words\"";
  const std::wstring programFolder = win32::FromPath(testsupport::TestsDir());
  HINSTANCE r = ShellExecuteW(nullptr, L"open", L"win32_test_helper.exe", params.c_str(),
                              programFolder.c_str(), 5);
  ASSERT_GT(Code(r), 32);
  const auto lines = WaitForLines(out);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"one", "two words", testsupport::TestsDir().string()}));

  // The per-user data folder lies in the settings area: setups run from there.
  const fs::path data = fs::path(std::getenv("XDG_CONFIG_HOME")) / "CVtembra";
  fs::create_directories(data);
  // Copied without an extension but asked for as Setup.exe, so the lookup drops ".exe" here too.
  fs::copy_file(testsupport::TestsDir() / "win32_test_helper", data / "Setup");
  const fs::path out2 = data / "ran.txt";
  const std::wstring params2 = L"write-args \"" + win32::FromPath(out2) + L"\" update";
  EXPECT_GT(Code(ShellExecuteW(nullptr, L"open", L"Setup.exe", params2.c_str(),
                               win32::FromPath(data).c_str(), 5)),
            32);
  EXPECT_EQ(WaitForLines(out2).front(), "update");

  // Anywhere else, or with a folder in the name, nothing starts.
  const fs::path elsewhere = testsupport::MakeTempDir("elsewhere");
  fs::copy_file(testsupport::TestsDir() / "win32_test_helper", elsewhere / "Setup");
  // The same file in any other folder is refused with access denied rather than not found.
  EXPECT_EQ(Code(ShellExecuteW(nullptr, L"open", L"Setup.exe", L"sleep 1",
                               win32::FromPath(elsewhere).c_str(), 5)),
            SE_ERR_ACCESSDENIED);
  // A name with a folder part is refused even when the working folder is allowed and the path
  // leads to the helper.
  EXPECT_EQ(Code(ShellExecuteW(nullptr, L"open", L"../tests/win32_test_helper", L"sleep 1",
                               programFolder.c_str(), 5)),
            SE_ERR_ACCESSDENIED);
  // A missing program in an allowed folder gives not found, not access denied.
  EXPECT_EQ(Code(ShellExecuteW(nullptr, L"open", L"NoSuchProgram.exe", nullptr,
                               programFolder.c_str(), 5)),
            SE_ERR_FNF);
  // With no working folder there is no allowed folder, so nothing starts.
  EXPECT_EQ(Code(ShellExecuteW(nullptr, L"open", L"win32_test_helper", nullptr, nullptr, 5)),
            SE_ERR_ACCESSDENIED);
}

TEST(ShellExecute, HandsOnlyWebUrlsAndExistingFoldersToTheDesktop) {
  std::vector<std::string> opened;
  // Records each target as UTF-8 instead of handing it to the desktop; reset at the end of the
  // test.
  win32::SetShellOpener([&](const std::string& target) {
    opened.push_back(target);
    return true;
  });
  const fs::path dir = testsupport::MakeTempDir("my music");
  const std::wstring d = win32::FromPath(dir);
  fs::create_directories(dir / "My Videos");
  struct Case {
    std::wstring file, params;
    std::string opened;  // "" when nothing may be opened
  } cases[] = {
      {L"https://example.com/index.php?action=faq&_source=tembra", L"",
       "https://example.com/index.php?action=faq&_source=tembra"},
      {L"HTTP://host:8080/", L"", "HTTP://host:8080/"},
      {L"http://", L"", ""},
      {L"https://a b/", L"", ""},
      {L"file:///etc/passwd", L"", ""},
      {L"javascript:alert(1)", L"", ""},
      {d, L"", dir.string()},
      {d + L"/missing", L"", ""},
      {L"Explorer.exe", L"/select,\"" + d + L"/song.mp3\"", dir.string()},
      {L"Explorer.exe", L"/select," + d + L"/My Videos/\u5F55\u50CF 1.mp4",
       (dir / "My Videos").string()},
      {L"Explorer.exe", L"/select,\"" + d + L"/a.mp3\" \"" + d + L"/b.mp3\"", ""},
      {L"cmd.exe", L"/c start /max \"\"  \"" + d + L"\"", dir.string()},
      {L"cmd.exe", L"/c start https://example.com/x", "https://example.com/x"},
      {L"cmd.exe", L"/c del /q \"" + d + L"\"", ""},
      {L"cmd.exe", L"/c start \"\" \"calc.exe\"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(win32::ToUtf8(c.file + L" " + c.params));
    opened.clear();
    const int r =
        Code(ShellExecuteW(nullptr, L"open", c.file.c_str(), c.params.c_str(), nullptr, 5));
    // A refused case must both fail and leave the opener uncalled.
    if (c.opened.empty()) {
      EXPECT_LE(r, 32);
      EXPECT_TRUE(opened.empty());
    } else {
      EXPECT_GT(r, 32);
      EXPECT_EQ(opened, std::vector<std::string>{c.opened});
    }
  }
  // Only the open verb is served; print has no association even for an accepted URL.
  EXPECT_EQ(Code(ShellExecuteW(nullptr, L"print", L"https://example.com/", nullptr, nullptr, 5)),
            SE_ERR_NOASSOC);
  win32::SetShellOpener(nullptr);
}
