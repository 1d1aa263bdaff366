// Recording: the record button, video into MP4 through the audio engine, audio alone into MP3,
// the file names and free-space checks, and the media folders made at start-up.
#include <sys/stat.h>

#include <map>

#include "MainFrameWnd.h"
#include "MessageBox.h"
#include "ShellFunctions.h"
#include "UsageReport.h"
#include "VideoSource.h"
#include "phonoscribe/AudioRecorder.h"
#include "tools/Tools.h"
#include "utility/Files.h"
#include "win32/Strings.h"

using namespace DuiLib;

namespace {

// Starts and stops recording, with m_nRecordState at 0 when idle, 1 while video records through
// CAudioManager and 2 while an IAudioRecorder writes audio. Each start first checks the target
// folder's free space, then builds a time-stamped path. Each stop clears the record mark on the
// video source, wires the record-finished windows to this window's lists and opens the window for
// the file. At start-up the media folders are made, and the download, buffer and lyrics folders
// are checked against one free-space floor per file system. The teardown stop opens no window but
// still adds an audio recording to its list.
constexpr ULONGLONG kVideoFreeAbove = 10485759;  // at least 10 MiB
constexpr ULONGLONG kAudioFreeAbove = 5242879;   // at least 5 MiB
// Used with a below test in FirstShortFileSystem, so exactly 10485760 free bytes is not short.
constexpr ULONGLONG kDownloadFreeMinimum = 10485760;
constexpr int kActionRecordVideo = 1366;
constexpr int kActionRecordAudio = 1352;
constexpr SIZE kRecordMenuSize{70, 59};
constexpr wchar_t kRecordMenuXml[] = L"menu_rec.xml";

// The setting under key wins; its default is a folder of that name under Documents, ending in a
// slash.
std::wstring MediaFolder(const wchar_t* key, const wchar_t* name) {
  return GetAppSetting(key, GetDocumentsFolder() + L"/" + name + L"/");
}

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

void ShowDiskFullMessage(HWND owner, const wchar_t* text) {
  ShowMessageBox(owner, text, L"提示", 48, L"确定");
}

// The path itself when it exists, else its nearest existing parent, with the device that holds
// it; false when nothing of it exists.
bool NearestExisting(const std::wstring& path, std::wstring* existing, dev_t* device) {
  std::string utf8 = win32::ToUtf8(path);
  struct stat info {};
  while (!utf8.empty()) {
    if (stat(utf8.c_str(), &info) == 0) {
      *existing = win32::FromUtf8(utf8);
      *device = info.st_dev;
      return true;
    }
    // The search starts before the last character, so a trailing slash is passed over: "/a/b/" is
    // cut to "/a", then "/a" to "/". A path with no slash at all gives up and returns false.
    const size_t slash = utf8.find_last_of('/', utf8.size() > 1 ? utf8.size() - 2 : 0);
    if (slash == std::string::npos) break;
    // A cut at the leading slash keeps the root rather than emptying the string.
    utf8.resize(slash == 0 ? 1 : slash);
  }
  return false;
}

}  // namespace

std::wstring BuildRecordingPath(std::wstring folder, const std::wstring& prefix,
                                const std::wstring& extension, const std::tm& local) {
  // Adds the separator only when it is missing, so an empty folder yields a path that starts at
  // the root.
  if (folder.empty() || folder.back() != L'/') folder += L'/';
  wchar_t stamp[32] = {};
  // Fourteen digits, year to second, so two starts within the same second get the same name.
  std::wcsftime(stamp, 32, L"%Y%m%d%H%M%S", &local);
  return folder + prefix + stamp + extension;
}

// Strict comparison: with kVideoFreeAbove at 10485759, 10485760 free bytes pass and 10485759 fail,
// so the limits above mean at least 10 MiB and at least 5 MiB.
bool HasFreeSpaceAbove(const std::wstring& folder, ULONGLONG above) {
  return NSFileHelper::GetDiskFreeSpaceInByte(folder) > above;
}

std::wstring FirstShortFileSystem(const std::vector<std::wstring>& paths, ULONGLONG minimum) {
  struct Place {
    std::wstring path;
    // A folder that could not be made is judged by the disk it would be made on: asked for
    // itself, its free space would read as none.
    std::wstring existing;
  };
  std::map<dev_t, Place> byDevice;  // ascending device order, the last path of each
  for (const std::wstring& path : paths) {
    Place place{path, {}};
    dev_t device = 0;
    // A path of which nothing exists is left out, and a later path on the same device replaces the
    // earlier one.
    if (NearestExisting(path, &place.existing, &device)) byDevice[device] = place;
  }
  for (const auto& [device, place] : byDevice)
    if (NSFileHelper::GetDiskFreeSpaceInByte(place.existing) < minimum) return place.path;
  return {};
}

void CMainFrameWnd::OnRecordButton(CControlUI* button) {
  // State 0 offers the menu. State 1 stops video, and StopVideoRecording resets the state itself.
  // State 2 stops audio, and the state is reset here.
  switch (m_nRecordState) {
    case 0:
      ShowPanelButtonMenu(button, kRecordMenuXml, kRecordMenuSize);
      break;
    case 1:
      StopVideoRecording();
      break;
    case 2:
      StopAudioRecording();
      m_nRecordState = 0;
      ShowRecordState();
      break;
    default:
      break;
  }
}

bool CMainFrameWnd::StartVideoRecording() {
  // Counted before the attempt, so failed starts are reported too.
  ReportFuncStat(kActionRecordVideo, 0, L"");
  const bool started = StartRecordVideo();
  if (started) {
    m_nRecordState = 1;
    ShowRecordState();
  }
  return started;
}

bool CMainFrameWnd::StartRecordVideo() {
  const std::wstring folder = MediaFolder(L"VIDEODIR", L"Video");
  if (!HasFreeSpaceAbove(folder, kVideoFreeAbove)) {
    ShowDiskFullMessage(
        m_hWnd, L"因您的磁盘空间不足无法保\n存文件，请先清理磁盘或更\n改视频录制的存储目录。");
    return false;
  }
  const std::wstring path =
      BuildRecordingPath(folder, m_bRegionRecording ? L"zhuomian" : L"video", L".mp4", LocalNow());
  const std::wstring device = GetCaptureDeviceSetting(L"AUDIOINID_REC");
  Log(LOG_INFO, L"start record video to %s. dev:%s", path.c_str(), device.c_str());
  const long result = CAudioManager::RecordVideoStart(path, device);
  if (result != 0) {
    Log(LOG_WARNING, "CMainFrameWnd::StartRecordVideo failed.ret:%ld", result);
    CAudioManager::RecordVideoStop();  // a failed format change leaves its graph until a stop
    return false;
  }
  if (m_pVideoSource != nullptr) m_pVideoSource->SetDrawRecordMark(true, true);
  m_mgrWndRecord.SetVideoFile(path.c_str());
  m_mgrWndRecord.TakeSnapshot(path.c_str());
  return true;
}

void CMainFrameWnd::StartAudioRecording() {
  ReportFuncStat(kActionRecordAudio, 0, L"");
  const std::wstring folder = MediaFolder(L"AUDIODIR", L"Audio");
  if (!HasFreeSpaceAbove(folder, kAudioFreeAbove)) {
    ShowDiskFullMessage(
        m_hWnd, L"因您的磁盘空间不足无法保\n存文件，请先清理磁盘或更\n改音频录制的存储目录。");
    return;
  }
  const std::wstring path = BuildRecordingPath(folder, L"", L".mp3", LocalNow());
  if (!StartAudioRecorder(path.c_str())) return;
  m_mgrWndRecord.SetAudioFile(path.c_str());
  m_nRecordState = 2;
  ShowRecordState();
}

bool CMainFrameWnd::StartAudioRecorder(const CString& path) {
  // Made on first use; StopAudioRecording deletes it, so each recording gets a new recorder.
  if (m_pAudioRecorder == nullptr) m_pAudioRecorder = new IAudioRecorder;
  const std::wstring device = GetCaptureDeviceSetting(L"AUDIOINID_REC");
  m_pAudioRecorder->SetAudioDevName(device);
  Log(LOG_INFO, L"start record audio.dev:%s", device.c_str());
  bool started = m_pAudioRecorder->StartRecord(path.GetString());
  if (!started) {
    Log(LOG_WARNING, L"record audio fail.dev:%s", device.c_str());
    // One retry with the device name cleared. The record mark is drawn only when one of the two
    // starts succeeded.
    m_pAudioRecorder->SetAudioDevName(L"");
    started = m_pAudioRecorder->StartRecord(path.GetString());
  }
  if (started && m_pVideoSource != nullptr) m_pVideoSource->SetDrawRecordMark(true, false);
  return started;
}

// The record-finished windows open over the video panel and play from this window's lists.
void CMainFrameWnd::PrepareRecordWindows() {
  m_mgrWndRecord.SetPopupOwner([this] { return m_mgrMyVideo.GetChildWindows(); });
  // Returns false when the list no longer holds the song. The song-list tab is shown only when no
  // import is running.
  m_mgrWndRecord.SetListenHandler([this](const std::wstring& dataKey, int listKey) {
    CSongListItem* entry = m_mgrSongList.FindSongInGroup(dataKey, listKey);
    if (entry == nullptr) return false;
    if (!g_bImporting) ShowSongListTab();
    m_mgrSongList.PlaySong(entry, false);
    return true;
  });
}

void CMainFrameWnd::StopVideoRecording() {
  if (m_pVideoSource != nullptr) m_pVideoSource->SetDrawRecordMark(false, false);
  CAudioManager::RecordVideoStop();
  PrepareRecordWindows();
  m_mgrWndRecord.ShowRecVideoWnd();
  m_nRecordState = 0;
  ShowRecordState();
  m_bRegionRecording = false;
}

void CMainFrameWnd::StopAudioRecording() {
  Log(LOG_INFO, "Stop Record Audio Now");
  // The path added to the list is the one StartAudioRecording gave m_mgrWndRecord. The
  // record-finished window opens only when AddRecording returns an entry.
  if (m_pAudioRecorder != nullptr) m_pAudioRecorder->StopRecoed();
  if (m_pVideoSource != nullptr) m_pVideoSource->SetDrawRecordMark(false, false);
  delete m_pAudioRecorder;
  m_pAudioRecorder = nullptr;
  PrepareRecordWindows();
  if (CSongListItem* entry = m_mgrSongList.AddRecording(m_mgrWndRecord.GetAudioFile().GetString()))
    m_mgrWndRecord.ShowRecAudioWnd(entry->GetInfo().GetDataKey().c_str(),
                                   entry->GetInfo().GroupKey);
  Log(LOG_INFO, "Stop Record Audio Finish");
}

void CMainFrameWnd::StopRecorderForTeardown() {
  // Teardown opens no record-finished window, and the state returns to 0 whatever it was.
  if (m_nRecordState == 1) {
    Log(LOG_INFO, "mainwnd destroy stop video recorder");
    CAudioManager::RecordVideoStop();
  } else if (m_nRecordState == 2) {
    Log(LOG_INFO, "mainwnd destroy stop audio recorder");
    if (m_pAudioRecorder != nullptr) {
      m_pAudioRecorder->StopRecoed();
      delete m_pAudioRecorder;
      m_pAudioRecorder = nullptr;
      // The recording still joins its list, where the next start shows it.
      m_mgrSongList.AddRecording(m_mgrWndRecord.GetAudioFile().GetString());
    }
  }
  m_nRecordState = 0;
}

void CMainFrameWnd::ShowRecordState() { m_mgrMyVideo.SetRecordButton(m_nRecordState != 0); }

void CMainFrameWnd::CreateMediaFolders() {
  struct Folder {
    const wchar_t* key;
    const wchar_t* name;
  };
  const Folder folders[] = {{L"VIDEODIR", L"Video"},   {L"PICDIR", L"Pic"},
                            {L"AUDIODIR", L"Audio"},   {L"DOWNLOADDIR", L"Download"},
                            {L"BUFFERDIR", L"Buffer"}, {L"LYRICSDIR", L"Lyrics"}};
  std::vector<std::wstring> downloads;
  for (const Folder& f : folders) {
    const std::wstring path = MediaFolder(f.key, f.name);
    // The start goes on: what needs the folder fails when it comes to it.
    if (!NSFileHelper::CreateAllDirectory(path))
      Log(LOG_WARNING, L"media folder cannot be made:%s", path.c_str());
    const std::wstring key = f.key;
    // Only these three folders are weighed together for free space; the video and audio folders
    // are checked when a recording starts.
    if (key == L"DOWNLOADDIR" || key == L"BUFFERDIR" || key == L"LYRICSDIR")
      downloads.push_back(path);
  }
  // One message however many file systems are short.
  if (!FirstShortFileSystem(downloads, kDownloadFreeMinimum).empty())
    ShowDiskFullMessage(m_hWnd, kDownloadDiskFullText);
}
