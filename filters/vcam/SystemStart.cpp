/*
 * Decides whether the main program runs and, when it does not, starts the updater from the camera
 * library's folder. The process check goes through a replaceable hook that tests set; without one,
 * a process snapshot is scanned by name.
 */
#include "SystemStart.h"

#include <cwctype>
#include <mutex>
#include <vector>

#include "win32/Module.h"
#include "win32/Process.h"
#include "win32/Time.h"

namespace {

constexpr wchar_t kMainProcess[] = L"CorvaneTembra.exe";
constexpr wchar_t kUpdater[] = L"CvtbUpdate.exe";
constexpr DWORD kUpdaterHeadStartMs = 500;

struct CheckHook {
  std::mutex lock;
  std::function<bool()> check;
};
CheckHook& Hook() {
  // Allocated once and never destroyed, so the hook is usable at any point during shutdown.
  static auto* hook = new CheckHook;
  return *hook;
}

bool SameNameNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

// Snapshot names carry no ".exe" here; a name compared with one drops it.
std::wstring WithoutExe(std::wstring name) {
  // Only a trailing ".exe" in any case is dropped; a name that is just ".exe" stays whole.
  if (name.size() > 4 && SameNameNoCase(name.substr(name.size() - 4), L".exe"))
    name.resize(name.size() - 4);
  return name;
}

bool ScanProcesses() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE || snapshot == nullptr) return false;
  const std::wstring wanted = WithoutExe(kMainProcess);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  bool running = false;
  // The scan stops at the first match; a failed snapshot counts as not running.
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !running;
       more = Process32NextW(snapshot, &entry))
    running = SameNameNoCase(WithoutExe(entry.szExeFile), wanted);
  CloseHandle(snapshot);
  return running;
}

}  // namespace

bool IsMainProcessRunning() {
  std::function<bool()> check;
  {
    std::lock_guard<std::mutex> hold(Hook().lock);
    // The function is copied under the lock and called outside it, so a slow check never blocks a
    // test replacing it.
    check = Hook().check;
  }
  return check ? check() : ScanProcesses();
}

std::wstring UpdaterPathBeside(HMODULE module) {
  // Room for any path the file system gives; a cut path would start something else.
  std::vector<wchar_t> path(32768);
  const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return L"";
  std::wstring folder(path.data(), length);
  const size_t slash = folder.find_last_of(L"/\\");
  if (slash == std::wstring::npos) return L"";
  return folder.substr(0, slash + 1) + kUpdater;
}

bool StartSystem(HMODULE module) {
  if (IsMainProcessRunning()) return false;
  const std::wstring updater = UpdaterPathBeside(module);
  if (updater.empty()) return false;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(updater.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &info);
  if (started) {
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
  }
  // The 500 ms pause happens whether or not the process started.
  Sleep(kUpdaterHeadStartMs);
  return started != FALSE;
}

namespace vcam {

void SetMainProcessCheckForTest(std::function<bool()> check) {
  std::lock_guard<std::mutex> hold(Hook().lock);
  Hook().check = std::move(check);
}

}  // namespace vcam
