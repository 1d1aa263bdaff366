/*
 * Checks the running program's version against the version service and tells a window the result.
 * CheckVersion builds the request URL and starts one download at a time. OnDownloadComplete then
 * runs on the request's thread: it stores the answer in the version-information file, turns it
 * into one of the VersionVerdict codes and posts that to the last window passed to CheckVersion.
 * The update windows are separate free functions that each own their window only for as long as it
 * runs modally.
 */
#include "MgrVersionUpdate.h"

#include <ctime>
#include <memory>

#include "MachineId.h"
#include "ShellFunctions.h"
#include "WndUpdate.h"
#include "tools/Tools.h"
#include "win32/Ini.h"
#include "win32/Message.h"
#include "win32/Time.h"

namespace {

constexpr const wchar_t* kDefaultVersionHost = L"http://127.0.0.1:18088/";
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr int kStartAttempts = 40;
constexpr DWORD kStartRetryMs = 5;

void RunUpdateWindow(CWndUpdateBase* wnd, HWND owner) {
  // The window is owned from here on, so it is deleted when this returns, including when Create
  // fails and nothing is shown.
  std::unique_ptr<CWndUpdateBase> hold(wnd);
  if (hold->Create(owner, L"升级提示", 0x96C80000, 0x100) == nullptr) return;
  hold->CenterWindow();
  hold->ShowModal();
}

}  // namespace

std::wstring VersionServiceHost() {
  wchar_t buf[2048] = {};
  const std::wstring option = GetAppDataFolder() + L"/option.ini";
  GetPrivateProfileStringW(L"service", L"VersionHost", kDefaultVersionHost, buf, 2048,
                           option.c_str());
  std::wstring base = buf;
  // A configured value without a trailing slash gets one, and an empty value becomes just "/".
  if (base.empty() || base.back() != L'/') base += L'/';
  return base;
}

CMgrVersionUpdate::CMgrVersionUpdate() : m_download(nullptr, 0) {}

CMgrVersionUpdate::CMgrVersionUpdate(std::wstring serviceBase, VersionInfoIni info)
    : m_download(nullptr, 0), m_serviceBase(std::move(serviceBase)), m_info(std::move(info)) {}

CMgrVersionUpdate::~CMgrVersionUpdate() {
  // The request's thread may be in this object's callback: stop it before the members go.
  m_download.CancelAllDownload();
  m_download.RemoveEventHandler(this);
}

void CMgrVersionUpdate::Init() {
  m_download.AddEventHandler(this);
  m_listening = true;
}

void CMgrVersionUpdate::CheckVersion(HWND notify) {
  m_notify = notify;
  // Registers the handler only once, because m_listening stays true after the first call.
  if (!m_listening) Init();
  // One request at a time: the reply being written is left alone, the newest window is told.
  if (m_running.exchange(true)) return;
  m_reply.clear();
  const std::wstring base = m_serviceBase.empty() ? VersionServiceHost() : m_serviceBase;
  const std::wstring url = VersionRequestUrl(base, GetPackedVersion(), GetMachineId());
  // The previous answer's worker may still be leaving after its verdict arrived: the same URL
  // is refused until it is gone.
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    if (m_download.StartDownload(url, L"", &m_reply, 0, 0, 2048, 0xFFFFFFFF)) return;
    Sleep(kStartRetryMs);
  }
  // The flag is cleared before the failure is posted, so the window that receives it can start a
  // new check at once.
  m_running = false;
  PostMessageW(m_notify.load(), kMsgMainCommandPost, kCmdVersionChecked, kVersionCheckFailed);
}

void CMgrVersionUpdate::OnDownloadComplete(const DownloadResult& result) {
  // Both a transport error and a reply that cannot be stored end as kVersionCheckFailed.
  int verdict = kVersionCheckFailed;
  if (result.errorCode != 0) {
    Log(LOG_ERROR, L"获取版本信息失败，dwErrorCode = %u\n", result.errorCode);
  } else if (StoreVersionReply(m_reply)) {
    verdict = Verdict();
  } else {
    Log(LOG_ERROR, "version answer without data, %u bytes", static_cast<unsigned>(m_reply.size()));
  }
  m_running = false;
  PostMessageW(m_notify.load(), kMsgMainCommandPost, kCmdVersionChecked, verdict);
}

bool CMgrVersionUpdate::StoreVersionReply(const std::string& reply) const {
  return m_info.StoreVersionAnswer(reply);
}

bool CMgrVersionUpdate::HasNoNewVersion() const { return m_info.IsNew() == 0; }

bool CMgrVersionUpdate::IsSuggestedUpdateType() const { return m_info.UpdateType() == 0; }

bool CMgrVersionUpdate::IsUpdateSuggestedRecently() const {
  return IsUpdateSuggestedRecently(static_cast<std::int64_t>(std::time(nullptr)));
}

bool CMgrVersionUpdate::IsUpdateSuggestedRecently(std::int64_t now) const {
  // The seconds are divided into whole days, so 259199 seconds give 2 days and true, while 259200
  // give 3 and false. A negative difference truncates toward zero, which is also true.
  return (now - m_info.SuggestedAt()) / kSecondsPerDay <= 2;
}

int CMgrVersionUpdate::Verdict() const {
  if (HasNoNewVersion()) return kVersionNoUpdate;
  // A new version with update type 0 is only suggested; any other type makes it required.
  return IsSuggestedUpdateType() ? kVersionSuggested : kVersionRequired;
}

void ShowNoUpdateWindow(HWND owner, const VersionInfoIni& info) {
  RunUpdateWindow(new CWndNoupdate(info), owner);
}

void ShowSuggestUpdateWindow(HWND owner, const VersionInfoIni& info) {
  RunUpdateWindow(new CWndSuggestupdate(info), owner);
}

void ShowForceUpdateWindow(HWND owner, bool quitOnClose, const VersionInfoIni& info) {
  RunUpdateWindow(new CWndForceupdate(quitOnClose, info), owner);
}
