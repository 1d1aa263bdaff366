#pragma once
// The executables of the system. Executables carry no ".exe" here; the names the shell and
// the process list are given keep it and the layers drop it (see win32/Process.h).
namespace program_names {

constexpr const wchar_t* kMainProgram = L"CorvaneTembra.exe";
constexpr const wchar_t* kUpdater = L"CvtbUpdate.exe";
// As the process list shows the main program.
constexpr const wchar_t* kMainProcess = L"CorvaneTembra";

}  // namespace program_names
