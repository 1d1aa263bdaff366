#include "prismade/GlCheck.h"

#include <map>
#include <mutex>
#include <optional>

#include "win32/Handle.h"
#include "win32/Module.h"
#include "win32/Process.h"
#include "win32/Sync.h"
#include "win32/Window.h"

namespace prismade {

namespace {

// Loading the driver and compiling a shader on a software rasteriser of a loaded machine takes
// seconds; a minute means it hangs.
constexpr DWORD kAnswerLimitMs = 60000;

// The check's answer, or nothing when it did not give one (not started, crashed, hung).
std::optional<bool> RunCheck(const std::wstring& program, HWND window) {
  std::wstring line = L"\"" + program + L"\"";
  // The window's X11 surface goes by number; the check makes its own connection to it.
  if (window != nullptr) line += L" " + std::to_wstring(win32::GetX11Window(window));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info))
    return std::nullopt;
  CloseHandle(info.hThread);
  DWORD code = STILL_ACTIVE;
  if (WaitForSingleObject(info.hProcess, kAnswerLimitMs) != WAIT_OBJECT_0)
    TerminateProcess(info.hProcess, STILL_ACTIVE);
  else if (!GetExitCodeProcess(info.hProcess, &code))
    code = STILL_ACTIVE;
  CloseHandle(info.hProcess);
  if (code == 0 || code == 1) return code == 0;
  return std::nullopt;
}

}  // namespace

std::wstring GlCheckProgram() { return win32::ProgramFolder() + L"/PrismadeGlCheck"; }

bool AskGlSupport(const std::wstring& program, HWND window) {
  return RunCheck(program, window).value_or(false);
}

bool GlSupport(HWND window) {
  static std::mutex lock;
  static std::map<unsigned long long, bool> answers;  // by X11 surface; the last key: no window
  const unsigned long long key = window != nullptr ? win32::GetX11Window(window) : ~0ull;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (const auto known = answers.find(key); known != answers.end()) return known->second;
  }
  const std::optional<bool> answer = RunCheck(GlCheckProgram(), window);
  if (!answer) return false;
  std::lock_guard<std::mutex> hold(lock);
  answers[key] = *answer;
  return *answer;
}

}  // namespace prismade
