#include "UpdaterApp.h"

#include <cwctype>
#include <memory>

#include "MgrVersionAutoUpdate.h"
#include "MgrVersionOnlineCheck.h"
#include "UpdateLog.h"
#include "UpdaterMessageBox.h"
#include "UpdaterNames.h"
#include "duilib/UIManager.h"
#include "utility/HttpDownload.h"
#include "win32/Error.h"
#include "win32/Folders.h"
#include "win32/Ini.h"
#include "win32/Module.h"
#include "win32/Process.h"
#include "win32/Resource.h"
#include "win32/Strings.h"
#include "win32/Sync.h"
#include "win32/Window.h"
#include "wininet/WinInet.h"

namespace {

constexpr WORD kSkinResourceId = 130;
// Deployments name their own service; a service on this machine answers where none is set.
constexpr const wchar_t* kDefaultVersionHost = L"http://127.0.0.1:18088/";

std::wstring OptionIni() { return UpdaterDataFolder() + L"/option.ini"; }

void RestoreMainWindow() {
  HWND main = FindWindowW(updater_names::kMainWindowClass, updater_names::kMainWindowTitle);
  if (main == nullptr) return;
  PostMessageW(main, WM_SYSCOMMAND, SC_RESTORE, 0);
  SetForegroundWindow(main);
}

}  // namespace

bool LoadUpdaterSkin() {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(kSkinResourceId), L"zip");
  if (found == nullptr) {
    UpdateLogA(kUpdateLogError, "FindResource fail.");
    return false;
  }
  const DWORD size = SizeofResource(nullptr, found);
  if (size == 0) {
    UpdateLogA(kUpdateLogError, "SizeofResource return 0.");
    return false;
  }
  HGLOBAL loaded = LoadResource(nullptr, found);
  if (loaded == nullptr) {
    UpdateLogA(kUpdateLogError, "LoadResource fail.");
    return false;
  }
  const void* bytes = LockResource(loaded);
  if (bytes == nullptr) {
    UpdateLogA(kUpdateLogError, "LockResource fail.");
    return false;
  }
  DuiLib::CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
  DuiLib::CPaintManagerUI::SetResourceZip(bytes, size);
  return true;
}

std::wstring VersionServiceBase() {
  wchar_t buf[2048] = {};
  GetPrivateProfileStringW(L"service", L"VersionHost", kDefaultVersionHost, buf, 2048,
                           OptionIni().c_str());
  std::wstring base = buf;
  if (base.empty() || base.back() != L'/') base += L'/';
  return base;
}

bool IsLoopbackAddress(const std::wstring& url) {
  const size_t scheme = url.find(L"://");
  if (scheme == std::wstring::npos) return false;
  std::wstring host = url.substr(scheme + 3, url.find_first_of(L"/?#", scheme + 3) - scheme - 3);
  const size_t at = host.rfind(L'@');
  if (at != std::wstring::npos) host = host.substr(at + 1);
  if (host.rfind(L"[::1]", 0) == 0) return true;
  host = host.substr(0, host.find(L':'));
  for (auto& c : host) c = static_cast<wchar_t>(std::towlower(c));
  if (host == L"localhost") return true;
  return host.rfind(L"127.", 0) == 0 &&
         host.find_first_not_of(L"0123456789.") == std::wstring::npos;
}

bool IsMainProgramRunning() {
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, updater_names::kMainInstanceMutex);
  if (mutex == nullptr) return false;
  CloseHandle(mutex);
  wchar_t exitTime[259] = {};
  GetPrivateProfileStringW(L"info", L"LastExitTime", L"", exitTime, 259, OptionIni().c_str());
  return exitTime[0] == 0;
}

void StartMainProgram() {
  if (IsMainProgramRunning()) {
    RestoreMainWindow();
    return;
  }
  // By name inside the updater's own folder, with an argument vector: no shell, no search path.
  const std::wstring folder = win32::ProgramFolder();
  const auto started = reinterpret_cast<intptr_t>(ShellExecuteW(
      nullptr, L"open", updater_names::kMainProgram, L"startup", folder.c_str(), SW_SHOW));
  if (started > 32) return;
  UpdateLogA(kUpdateLogError, "ShellExecute CorvaneTembra.exe fail. ret:%d",
             static_cast<int>(started));
  ShowMessageBox(nullptr, L"运行出错，请重新安装Corvane Tembra！", L"提示", 0, L"确定");
}

void RunSuggestedUpdate(CMgrVersionAutoUpdate& manager) {
  UpdateLogA(kUpdateLogInfo, "check version: suggest update");
  if (manager.IsFullSetupReady() &&
      (manager.GetThirdPartySetupUrl().empty() || manager.IsThirdPartySetupReady())) {
    const intptr_t started = manager.LaunchFullSetup(nullptr);
    if (started <= 32) {
      UpdateLogA(kUpdateLogWarn, "ShellExecute suggest setup file fail. ret:%u",
                 static_cast<unsigned>(started));
      StartMainProgram();
    } else {
      UpdateLogA(kUpdateLogInfo, "ShellExecute suggest setup file succeed");
    }
    return;
  }
  StartMainProgram();
  if (manager.GetFullSetupUrl().empty()) {
    UpdateLogA(kUpdateLogWarn, "suggest update url not available");
    return;
  }
  // Held while the download runs, so that a second updater only starts the main program.
  CreateMutexW(nullptr, TRUE, updater_names::kSuggestDownloadMutex);
  manager.StartSuggestDownload();
}

void RunForcedUpdate(CMgrVersionAutoUpdate& manager) {
  UpdateLogA(kUpdateLogInfo, "check version: force update");
  if (manager.GetFullSetupUrl().empty()) {
    UpdateLogA(kUpdateLogWarn, "force update url not available");
    StartMainProgram();
    return;
  }
  if (ShowMessageBox(nullptr, L"亲爱的，您的版本太旧啦，已无法使\n用。请升级到最新版本", L"提示", 0,
                     L"升级") != 1)
    return;
  manager.StartForceDownload();
  // Ends when the progress window goes.
  DuiLib::CPaintManagerUI::MessageLoop();
}

int RunUpdater() {
  if (IsMainProgramRunning()) {
    RestoreMainWindow();
    return 0;
  }
  // The log lives in the data folder: a first run needs the folder before the log. Setups wait
  // there too, so it is the user's alone.
  win32::MakePrivateFolder(win32::ToUtf8(UpdaterDataFolder()));
  OpenUpdateLog();
  SetHttpDownloadLogSink(&UpdateLogLine);

  if (HANDLE setup = OpenMutexW(SYNCHRONIZE, FALSE, updater_names::kSetupMutex)) {
    UpdateLogA(kUpdateLogWarn, "cvtb setup is installing");
    CloseHandle(setup);
    UpdateLogClose();
    return 0;
  }
  // Owned until the process ends; the system releases it then.
  HANDLE own = CreateMutexW(nullptr, TRUE, updater_names::kUpdaterMutex);
  if (own != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    if (HANDLE busy = OpenMutexW(SYNCHRONIZE, FALSE, updater_names::kSuggestDownloadMutex)) {
      CloseHandle(busy);
      StartMainProgram();
    }
    UpdateLogClose();
    return 0;
  }
  if (!LoadUpdaterSkin()) {
    UpdateLogClose();
    return 0;
  }

  const std::wstring service = VersionServiceBase();
  // The connection test after each download asks for a network beyond loopback; a service
  // on this machine is reachable without one.
  if (IsLoopbackAddress(service)) wininet::SetConnectedStateHook([] { return true; });
  auto download = std::make_unique<CHttpDownload>();
  CMgrVersionOnlineCheck check(*download, service);
  const int result = check.Check();
  if (result == kNoUpdate)
    StartMainProgram();
  else if (result == kSuggestUpdate)
    RunSuggestedUpdate(*GetAutoUpdate());
  else
    RunForcedUpdate(*GetAutoUpdate());

  if (result == kSuggestUpdate) {
    if (HANDLE background = GetAutoUpdate()->GetBackgroundEvent())
      WaitForSingleObject(background, kBackgroundDownloadLimitMs);
  }
  // Downloads end before the log closes (late workers still log) and before the check goes (a
  // late answer still arrives there).
  download->RemoveEventHandler(&check);
  download.reset();
  ReleaseAutoUpdate();
  SetHttpDownloadLogSink(nullptr);
  UpdateLogClose();
  return 0;
}
