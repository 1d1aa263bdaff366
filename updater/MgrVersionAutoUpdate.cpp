/*
 * Manages the update downloads offered by the version answer. Each chain goes Download, then the
 * downloader's worker, then OnDownloadComplete: a finished setup fetches its ".sig", a verified
 * pair is copied from the private download folder into the data folder, and the next step follows.
 * That next step is the full setup after the add-on, the launch for a forced chain, or the
 * background event for a suggested one. The chain's buffer size, read time-out, forced flag and
 * current URL are set on the calling thread and read again on the worker, which is why the URL
 * sits under a lock and the flags and window handle are atomic.
 */
#include "MgrVersionAutoUpdate.h"

#include "FileSignature.h"
#include "MgrVersionOnlineCheck.h"
#include "UpdateLog.h"
#include "UpdaterNames.h"
#include "win32/File.h"
#include "win32/Folders.h"
#include "win32/Format.h"
#include "win32/Process.h"
#include "win32/Strings.h"
#include "win32/Sync.h"
#include "win32/Window.h"

namespace {

// Buffer sizes passed to each download; the shown, forced chain reads in larger pieces than the
// quiet one.
constexpr DWORD kSuggestBufferSize = 51200;
constexpr DWORD kForceBufferSize = 204800;
// Downloads land here first; only whole files reach the data folder.
constexpr const wchar_t* kDownloadFolder = L"/UpdateDownload";

// Function-local static, so the manager is created only on the first GetAutoUpdate call and
// destroyed by ReleaseAutoUpdate.
std::unique_ptr<CMgrVersionAutoUpdate>& Instance() {
  static std::unique_ptr<CMgrVersionAutoUpdate> instance;
  return instance;
}

}  // namespace

// Unpacks the PackVersion layout: 0x01023005 gives 1, 2, 3 (0x3005 >> 12) and 5.
std::wstring AddOnSetupName(DWORD v) {
  return win32::FormatWide(updater_names::kAddOnSetupFormat, static_cast<int>(v >> 24),
                           static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v & 0xFFFF) >> 12),
                           static_cast<int>(v & 0xFF));
}

CMgrVersionAutoUpdate::CMgrVersionAutoUpdate(VersionInfoIni info, std::wstring dataFolder,
                                             AutoUpdateTimeouts timeouts)
    : m_info(std::move(info)),
      m_dataFolder(dataFolder.empty() ? UpdaterDataFolder() : std::move(dataFolder)),
      m_fullName(updater_names::kFullSetup),
      m_fullUrl(m_info.FullSetupUrl()),
      m_addOnUrl(m_info.AddOnUrl()),
      m_fullSize(m_info.FullSetupSize()),
      m_addOnSize(m_info.AddOnSize()),
      m_fullVersion(m_info.FullSetupVersion()),
      m_addOnVersion(m_info.AddOnVersion()),
      m_timeouts(timeouts),
      m_window(*this),
      m_download(std::make_unique<CHttpDownload>()) {
  m_addOnName = AddOnSetupName(m_addOnVersion);
  m_download->AddEventHandler(this);
}

CMgrVersionAutoUpdate::~CMgrVersionAutoUpdate() {
  // A worker ending its download may be inside this listener, chaining the next setup through
  // m_download: nobody is told any more, and every task has ended before the downloader goes.
  m_download->RemoveEventHandler(this);
  m_download->CancelAllDownload();
  m_download.reset();
  if (m_background != nullptr) CloseHandle(m_background);
}

bool CMgrVersionAutoUpdate::IsSetupReady(const std::wstring& name, DWORD version,
                                         DWORD size) const {
  // Ready means a regular file whose version resource and byte size both equal the offer; a file
  // of 4 GiB or more never matches, because the high size word must be 0.
  const std::wstring path = m_dataFolder + L"/" + name;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  if (GetFilePackedVersion(path) != version) return false;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  CloseHandle(file);
  return high == 0 && low == size;
}

bool CMgrVersionAutoUpdate::IsFullSetupReady() const {
  return IsSetupReady(m_fullName, m_fullVersion, m_fullSize);
}

bool CMgrVersionAutoUpdate::IsThirdPartySetupReady() const {
  return IsSetupReady(m_addOnName, m_addOnVersion, m_addOnSize);
}

void CMgrVersionAutoUpdate::Download(DWORD kind, const std::wstring& url, const std::wstring& name,
                                     DWORD timeoutMs) {
  // The private download folder is made on each call, so a chained download finds it even if it
  // was removed meanwhile.
  const std::wstring folder = m_dataFolder + kDownloadFolder;
  win32::MakePrivateFolder(win32::ToUtf8(folder));
  {
    std::lock_guard<std::mutex> hold(m_urlLock);
    // Recorded before the download starts, so Pause, Resume and Stop from the window thread
    // address the download now under way.
    m_currentUrl = url;
  }
  m_download->StartDownload(url, folder + L"/" + name, nullptr, kind, 0, m_bufferSize, timeoutMs);
}

void CMgrVersionAutoUpdate::StartSuggestDownload() {
  m_bufferSize = kSuggestBufferSize;
  m_readTimeoutMs = m_timeouts.suggestReadMs;
  m_forced = false;
  // Auto-reset and made only once; every end of the suggested chain, whether success or failure,
  // sets it.
  if (m_background == nullptr) m_background = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // Skips the add-on when none is offered or a matching copy is already in the data folder.
  if (m_addOnUrl.empty() || IsThirdPartySetupReady()) {
    Download(kFullSetupSuggested, m_fullUrl, m_fullName, m_readTimeoutMs);
  } else {
    // Only the forced progress split reads this flag.
    m_addOnFirst = true;
    Download(kAddOnSetup, m_addOnUrl, m_addOnName, m_readTimeoutMs);
  }
}

void CMgrVersionAutoUpdate::StartForceDownload() {
  m_forced = true;
  // The progress window is created once; a second forced start reuses it.
  if (m_window.GetHWND() == nullptr) {
    m_window.Create(nullptr, L"", WS_POPUP | WS_VISIBLE, WS_EX_WINDOWEDGE);
    m_window.CenterWindow();
    m_window.ShowWindow(true, true);
  }
  // Published atomically, because the worker posts through it; until this point PostToWindow does
  // nothing.
  m_windowHandle = m_window.GetHWND();
  m_bufferSize = kForceBufferSize;
  m_readTimeoutMs = m_timeouts.forceReadMs;
  // Unlike the quiet chain, this always fetches an offered add-on, even when a copy is already
  // ready.
  if (!m_addOnUrl.empty()) {
    m_addOnFirst = true;
    Download(kAddOnSetup, m_addOnUrl, m_addOnName, m_readTimeoutMs);
  } else {
    Download(kFullSetupForced, m_fullUrl, m_fullName, m_readTimeoutMs);
  }
}

std::wstring CMgrVersionAutoUpdate::CurrentUrl() {
  std::lock_guard<std::mutex> hold(m_urlLock);
  return m_currentUrl;
}

void CMgrVersionAutoUpdate::PauseDownload() {
  const std::wstring url = CurrentUrl();
  if (!url.empty()) m_download->PauseDownload(url);
}

void CMgrVersionAutoUpdate::ResumeDownload() {
  const std::wstring url = CurrentUrl();
  if (!url.empty()) m_download->ResumeDownload(url);
}

void CMgrVersionAutoUpdate::StopDownload() {
  const std::wstring url = CurrentUrl();
  if (url.empty()) return;
  // Set before the stop, so that the cancelled completion arriving on the worker is recognised as
  // the user's own.
  m_stopAsked = true;
  m_download->StopDownload(url);
}

bool CMgrVersionAutoUpdate::CopyIntoDataFolder(const DownloadResult& result,
                                               const std::wstring& name) const {
  // The signature goes along, so that the setup is checked again right before it runs.
  const std::wstring target = m_dataFolder + L"/" + name;
  // The signature is copied first; if that copy fails, the setup is not copied at all.
  return CopyFileW(SignaturePathOf(result.file).c_str(), SignaturePathOf(target).c_str(), FALSE) !=
             FALSE &&
         CopyFileW(result.file.c_str(), target.c_str(), FALSE) != FALSE;
}

void CMgrVersionAutoUpdate::RejectSetup(const std::wstring& setup) {
  UpdateLogW(kUpdateLogError, L"setup file %s has no valid signature, deleted", setup.c_str());
  DeleteFileW(setup.c_str());
  DeleteFileW(SignaturePathOf(setup).c_str());
  m_rejected = true;
}

intptr_t CMgrVersionAutoUpdate::LaunchFullSetup(const wchar_t* parameters) {
  // Checked again right before it runs: only the offered version and size are started.
  if (!IsFullSetupReady()) {
    UpdateLogW(kUpdateLogError, L"setup file %s does not match the offer, not started",
               m_fullName.c_str());
    return 0;
  }
  // Anyone may have offered it: only what the maker signed runs.
  const std::wstring path = m_dataFolder + L"/" + m_fullName;
  if (!VerifySetupSignature(path)) {
    RejectSetup(path);
    return 0;
  }
  // Started by bare name with the data folder as working directory; values of 32 or below mean the
  // shell failed.
  return reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, L"open", m_fullName.c_str(), parameters,
                                                  m_dataFolder.c_str(), SW_SHOW));
}

void CMgrVersionAutoUpdate::PostToWindow(UINT message, WPARAM wParam) {
  // Does nothing while no forced window exists, which keeps the suggested chain silent.
  if (HWND window = m_windowHandle.load()) PostMessageW(window, message, wParam, 0);
}

void CMgrVersionAutoUpdate::OnDownloadComplete(const DownloadResult& result) {
  // Splits the user value: 0x103 gives kind 3, the add-on, and marks the completion as that
  // add-on's signature.
  const DWORD kind = static_cast<DWORD>(result.userValue & ~kSignatureOf);
  const bool signature = (result.userValue & kSignatureOf) != 0;
  const std::wstring& name = kind == kAddOnSetup ? m_addOnName : m_fullName;
  // The setup always sits in the download folder, also when the completion belongs to its
  // signature.
  const std::wstring setup = m_dataFolder + kDownloadFolder + L"/" + name;
  // A signature download that fails deletes the setup it was for, unless the user stopped it;
  // after a stop the setup stays where it is.
  if (signature && result.errorCode != 0 &&
      !(result.errorCode == kDownloadCancelled && m_stopAsked)) {
    // No signature to be had: the setup is not kept.
    RejectSetup(setup);
  }
  if (result.errorCode != 0) {
    UpdateLogW(kUpdateLogWarn, L"AutoUpdate download failed. type:%u error code:%u", kind,
               result.errorCode);
    // The user's own cancel is no failure to report.
    if (!(result.errorCode == kDownloadCancelled && m_stopAsked))
      PostToWindow(kMsgForceUpdateFailed, 0);
    // The waiting side is released on any failure, so a suggested chain never leaves it blocked.
    if (m_background != nullptr) SetEvent(m_background);
    return;
  }
  if (!signature) {
    // The setup is in; its signature follows from beside it.
    Download(kind | kSignatureOf, (kind == kAddOnSetup ? m_addOnUrl : m_fullUrl) + L".sig",
             name + L".sig", m_readTimeoutMs);
    return;
  }
  if (!VerifySetupSignature(setup)) {
    RejectSetup(setup);
    PostToWindow(kMsgForceUpdateFailed, 0);
    if (m_background != nullptr) SetEvent(m_background);
    return;
  }
  // Points at the verified setup, not at result.file, which at this point is the ".sig".
  const DownloadResult whole{result.url, setup, nullptr, result.userValue, 0, 0, 0, 0};
  switch (kind) {
    case kFullSetupSuggested:
      CopyIntoDataFolder(whole, m_fullName);
      if (m_background != nullptr) SetEvent(m_background);
      break;
    case kAddOnSetup:
      CopyIntoDataFolder(whole, m_addOnName);
      // The full setup follows with the chain's own read time-out: a stalled server must
      // not keep the updater alive.
      if (!m_fullUrl.empty())
        Download(m_forced ? kFullSetupForced : kFullSetupSuggested, m_fullUrl, m_fullName,
                 m_readTimeoutMs);
      break;
    case kFullSetupForced: {
      CopyIntoDataFolder(whole, m_fullName);
      // A 0 from the setup's own checks lands in the failure branch as well, since it is at most
      // 32.
      const intptr_t started = LaunchFullSetup(L"update");
      if (started <= 32) {
        UpdateLogW(kUpdateLogError, L"ShellExecute force setup file fail. ret:%u",
                   static_cast<unsigned>(started));
        PostToWindow(kMsgForceUpdateFailed, 0);
      } else {
        UpdateLogW(kUpdateLogInfo, L"ShellExecute force setup file succeed");
        // wParam 1 lets the window tell a close after a successful launch apart from other closes.
        PostToWindow(WM_CLOSE, 1);
      }
      break;
    }
    default:
      break;
  }
}

void CMgrVersionAutoUpdate::OnDownloadProgress(DWORD percent, const DownloadTask& task) {
  const DWORD kind = static_cast<DWORD>(task.userValue);
  UpdateLogW(kUpdateLogDebug, L"cvtb update. download percent:%u%%. type:%u", percent, kind);
  if (!m_forced) return;
  if (kind == kFullSetupForced)
    PostToWindow(kMsgForceUpdateProgress, m_addOnFirst ? 50 + percent / 2 : percent);
  else if (kind == kAddOnSetup)
    PostToWindow(kMsgForceUpdateProgress, percent / 2);
}

CMgrVersionAutoUpdate* GetAutoUpdate() {
  auto& instance = Instance();
  // A later GetAutoUpdate after ReleaseAutoUpdate builds a fresh manager from the information file
  // again.
  if (!instance) instance = std::make_unique<CMgrVersionAutoUpdate>();
  return instance.get();
}

void ReleaseAutoUpdate() { Instance().reset(); }
