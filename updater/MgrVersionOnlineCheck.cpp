/*
 * Runs the version request made before the main program starts. It builds the request from the
 * main program's packed file version and the machine identifier, downloads the reply into memory
 * and waits up to kVersionAnswerWaitMs on an auto-reset event. OnDownloadComplete, on the worker,
 * replaces the stored version information with the answer and sets the result. A time-out or a
 * failed download leaves kNoUpdate.
 */
#include "MgrVersionOnlineCheck.h"

#include <vector>

#include "MachineId.h"
#include "UpdateLog.h"
#include "UpdaterNames.h"
#include "utility/Text.h"
#include "win32/Format.h"
#include "win32/Module.h"
#include "win32/Strings.h"
#include "win32/Sync.h"
#include "win32/Version.h"

DWORD PackVersion(DWORD versionMS, DWORD versionLS) {
  const DWORD major = versionMS >> 16, minor = versionMS & 0xFFFF;
  const DWORD build = versionLS >> 16, revision = versionLS & 0xFFFF;
  return ((major & 0xFF) * 256 + (minor & 0xFF)) * 65536 + ((build * 4096 + revision) & 0xFFFF);
}

DWORD GetFilePackedVersion(const std::wstring& path) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0) return 0;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(path.c_str(), handle, size, block.data())) return 0;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  // The root block "\\" yields the fixed file information; a missing or short block counts as no
  // version.
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<LPVOID*>(&info), &length) ||
      info == nullptr || length < sizeof(VS_FIXEDFILEINFO))
    return 0;
  return PackVersion(info->dwFileVersionMS, info->dwFileVersionLS);
}

DWORD GetMainProgramVersion() {
  return GetFilePackedVersion(win32::ProgramFolder() + L"/" + updater_names::kMainProgram);
}

CMgrVersionOnlineCheck::CMgrVersionOnlineCheck(CHttpDownload& download, std::wstring serviceBase,
                                               VersionInfoIni info)
    : m_download(download), m_serviceBase(std::move(serviceBase)), m_info(std::move(info)) {}

CMgrVersionOnlineCheck::~CMgrVersionOnlineCheck() {
  if (m_event != nullptr) CloseHandle(m_event);
}

int CMgrVersionOnlineCheck::Check() {
  // Auto-reset and created once; each answer sets it, including one that comes after the wait has
  // ended.
  if (m_event == nullptr) m_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  m_download.AddEventHandler(this);
  const std::wstring url =
      VersionRequestUrl(m_serviceBase, GetMainProgramVersion(), GetMachineId());
  // The reply goes to m_reply instead of a file, and no read time-out is given: only the wait
  // below bounds the call.
  m_download.StartDownload(url, L"", &m_reply, 0, 0, 2048, INFINITE);
  WaitForSingleObject(m_event, kVersionAnswerWaitMs);
  return m_result.load();
}

void CMgrVersionOnlineCheck::OnDownloadComplete(const DownloadResult& result) {
  if (result.errorCode != 0) {
    UpdateLogW(kUpdateLogError, L"打开主窗口之前，获取版本信息失败，dwErrorCode = %u\n",
               result.errorCode);
  } else {
    // Keys this answer leaves out, the main program's own two included, must not survive it.
    m_info.Delete();
    m_info.StoreVersionAnswer(m_reply);
    // IsNew of 0 means no update; otherwise an UpdateType of 0 makes it suggested and any other
    // value makes it forced.
    if (m_info.IsNew() == 0)
      m_result = kNoUpdate;
    else
      m_result = m_info.UpdateType() == 0 ? kSuggestUpdate : kForceUpdate;
  }
  // Set for failures too, so Check returns at once rather than after the full wait.
  SetEvent(m_event);
}
