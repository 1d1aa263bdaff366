#include "ImportVLSLTipsWnd.h"

#include "BoboIni.h"
#include "MessageBox.h"
#include "MgrSongList.h"
#include "ShellFunctions.h"
#include "tools/Tools.h"
#include "win32/Error.h"
#include "win32/Message.h"
#include "win32/Sync.h"
#include "win32/Thread.h"
#include "win32/Time.h"

bool g_bImporting = false;

namespace {

constexpr wchar_t kLayout[] = L"wnd_ImportVLSLTips.xml";
constexpr wchar_t kTip[] = L"提示";
constexpr wchar_t kOk[] = L"确定";

bool EndsWith(const std::wstring& text, const wchar_t* end) {
  const std::wstring tail(end);
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// One request of the worker, answered on the UI thread before SendMessageW returns.
struct CImportVLSLTipsWnd::Request {
  enum Kind { kGroup, kAdd } kind;
  std::wstring name;
  SongItemInfo song;
  int groupKey = 0;  // answer of kGroup; 0 when the list could not be made
};

bool IsSkippedPlayerFile(const std::wstring& fileName) {
  return EndsWith(fileName, L".ape") || EndsWith(fileName, L".fla") || EndsWith(fileName, L".flac");
}

SongItemInfo BuildImportedSong(const N8PlayListSong& song, int groupKey,
                               const std::wstring& cacheFolder) {
  SongItemInfo info(L"", L"");
  info.FileName = song.fileName;
  info.SourceFileName = song.fileName;
  info.NameInList = RemoveFileExtension(song.fileName);
  info.MusicFileHash = song.hash;
  info.Duration = song.duration;
  info.FileSize = song.size;
  info.Bitrate = song.bitrate;
  if (song.path.find(L':') != std::wstring::npos || (!song.path.empty() && song.path[0] == L'/')) {
    info.IsLocalMusic = true;
    info.LocalFilePath = song.path;
  } else {
    info.IsLocalMusic = false;
    info.CachedFilePath = cacheFolder + SafePathComponent(song.fileName, cacheFolder, song.hash);
  }
  info.GroupKey = groupKey;
  return info;
}

CImportVLSLTipsWnd::CImportVLSLTipsWnd(CMgrSongList* songList) : m_pSongList(songList) {
  m_nState = m_source.IsAvailable() ? kFound : kNotFound;
}

CImportVLSLTipsWnd::~CImportVLSLTipsWnd() {
  StopImport();
  if (m_hRunEvent != nullptr) CloseHandle(m_hRunEvent);
  if (m_hStopEvent != nullptr) CloseHandle(m_hStopEvent);
}

LRESULT CImportVLSLTipsWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      StartImport();
      return 0;
    case kMsgImportRequest:
      return Serve(*reinterpret_cast<Request*>(lParam));
    case WM_COMMAND:
      if (LOWORD(wParam) == kFinishedCommand) {
        OnFinished();
        return 0;
      }
      break;
    case WM_CLOSE:
      g_bImporting = false;
      break;
    case WM_DESTROY:
      StopImport();
      break;
    default:
      break;
  }
  // The program's popup handling: no frame of the system's, its own title bar dragged.
  if (m_pm.GetPaintWindow() == nullptr && msg != WM_NCCALCSIZE)
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
  return HandlePopupMessage(m_hWnd, m_pm, msg, wParam, lParam);
}

void CImportVLSLTipsWnd::StartImport() {
  m_pm.Init(m_hWnd);
  DuiLib::CDialogBuilder builder;
  if (DuiLib::CControlUI* root = builder.Create(kLayout, L"xml", nullptr, &m_pm)) {
    m_pm.AttachDialog(root);
    m_pm.AddNotifier(this);
  }
  m_timer.SetTimerEventHandler(this);
  if (m_hThread != nullptr) return;
  g_bImporting = true;
  m_hRunEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  m_hStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_hImportWnd = m_hWnd;
  m_hThread =
      CreateThread(nullptr, 0, &CImportVLSLTipsWnd::ImportThreadProc, this, 0, &m_dwThreadId);
  if (m_hThread != nullptr) {
    Log(LOG_INFO, "ImportVLSL CreateThread. tid:%u", m_dwThreadId);
    return;
  }
  Log(LOG_WARNING, "ImportVLSL CreateThread failed.errorcode:%u", GetLastError());
  g_bImporting = false;
  m_nState = kThreadFailed;
  ShowMessageBox(GetWindow(m_hWnd, GW_OWNER),
                 L"\u3000\u3000\u3000\u3000  同步失败：(\n请点击歌单下方的\u3000\u3000按钮重试！",
                 kTip, 128, kOk);
  PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
}

void CImportVLSLTipsWnd::Notify(DuiLib::TNotifyUI& msg) {
  if (msg.sType == L"click" && msg.pSender != nullptr && msg.pSender->GetName() == L"btnCancel")
    OnCancel();
}

void CImportVLSLTipsWnd::OnCancel() {
  if (m_hRunEvent != nullptr) ResetEvent(m_hRunEvent);
  if (ShowMessageBox(m_hWnd, L"放弃继续同步Velnor音乐的\n本地歌曲列表？", kTip, 1, kOk) != 1) {
    if (m_hRunEvent != nullptr) SetEvent(m_hRunEvent);
    return;
  }
  m_nState = kCancelled;
  if (m_bTimerRunning) {
    m_timer.KillTimer(kCloseTimer);
    m_bTimerRunning = false;
  }
  if (m_hStopEvent != nullptr) SetEvent(m_hStopEvent);
  if (!WaitForWorker(kStopWaitMs)) {
    // Never killed: a worker stopped mid-transaction would leave the lists half written. It
    // ends at its next check; its requests are served until then.
    Log(LOG_WARNING, "Terminate ImportVLSL Thread %u", m_dwThreadId);
    WaitForWorker(INFINITE);
  }
  g_bImporting = false;
  Close(1);
}

bool CImportVLSLTipsWnd::WaitForWorker(DWORD milliseconds) {
  if (m_hThread == nullptr) return true;
  const DWORD start = GetTickCount();
  for (;;) {
    DWORD left = INFINITE;
    if (milliseconds != INFINITE) {
      const DWORD spent = GetTickCount() - start;
      if (spent >= milliseconds) return WaitForSingleObject(m_hThread, 0) == WAIT_OBJECT_0;
      left = milliseconds - spent;
    }
    const DWORD woke = MsgWaitForMultipleObjects(1, &m_hThread, FALSE, left, QS_SENDMESSAGE);
    if (woke == WAIT_OBJECT_0) return true;
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // serves the worker's requests
  }
}

void CImportVLSLTipsWnd::StopImport() {
  m_timer.SetTimerEventHandler(nullptr);
  if (m_hThread == nullptr) return;
  if (m_hStopEvent != nullptr) SetEvent(m_hStopEvent);
  if (!WaitForWorker(kStopWaitMs)) {
    Log(LOG_WARNING, "Terminate ImportVLSL Thread %u", m_dwThreadId);
    WaitForWorker(INFINITE);
  }
  CloseHandle(m_hThread);
  m_hThread = nullptr;
}

void CImportVLSLTipsWnd::OnFinished() {
  if (DuiLib::CControlUI* cancel = m_pm.FindControl(L"btnCancel")) cancel->SetVisible(false);
  if (DuiLib::CControlUI* begin = m_pm.FindControl(L"txtTipsBegin")) begin->SetVisible(false);
  if (DuiLib::CControlUI* finish = m_pm.FindControl(L"txtTipsFinish")) finish->SetVisible(true);
  m_bTimerRunning = m_timer.SetTimer(kCloseTimer, kCloseDelayMs);
  g_bImporting = false;
}

void CImportVLSLTipsWnd::OnTimer(UINT_PTR timerId) {
  if (timerId != kCloseTimer) return;
  m_timer.KillTimer(kCloseTimer);
  m_bTimerRunning = false;
  Close(1);
}

// The songs and lists show as songlist.db takes them, as added local files do; the singer is
// told once per import about what it did not take, also after this window is gone.
LRESULT CImportVLSLTipsWnd::Serve(Request& request) {
  if (m_pSongList == nullptr) return 0;
  CSongListModel& model = m_pSongList->GetModel();
  const auto tell = [told = m_told, owner = GetWindow(m_hWnd, GW_OWNER)](DWORD notSaved) {
    if (notSaved == 0 || *told) return;
    *told = true;
    ShowListNotSaved(owner, notSaved);
  };
  switch (request.kind) {
    case Request::kGroup: {
      CSongGroup* group = m_pSongList->FindGroupByName(request.name);
      DWORD notSaved = 0;
      if (group == nullptr) group = model.GetOrCreateGroup(request.name, nullptr, &notSaved);
      request.groupKey = group != nullptr ? group->GetKey() : 0;
      tell(notSaved);
      break;
    }
    case Request::kAdd:
      model.AddSongsWhenWritten({request.song},
                                [tell](CSongListItem*, DWORD notSaved) { tell(notSaved); });
      break;
  }
  return 1;
}

void CImportVLSLTipsWnd::Ask(Request& request) {
  SendMessageW(m_hImportWnd, kMsgImportRequest, 0, reinterpret_cast<LPARAM>(&request));
}

DWORD CImportVLSLTipsWnd::ImportThreadProc(LPVOID param) {
  static_cast<CImportVLSLTipsWnd*>(param)->RunImport();
  return 0;
}

bool CImportVLSLTipsWnd::WaitToGoOn() {
  const HANDLE events[2] = {m_hStopEvent, m_hRunEvent};
  return WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0;
}

// The rows are written by songlist.db's own writer, not in a transaction of this thread: a
// transaction that failed at its end would take back rows the lists showed long before.
void CImportVLSLTipsWnd::RunImport() {
  const std::vector<N8PlayList> lists = m_source.GetN8PlayLists();
  size_t count = 0;
  for (const N8PlayList& list : lists) count += list.songs.size();
  if (count == 0) {
    // A copy the disk had no room for says nothing of what the player's lists hold.
    m_nState = m_source.GetCopyError() == ERROR_DISK_FULL ? kNoRoom : kEmpty;
    PostMessageW(m_hImportWnd, WM_CLOSE, 0, 0);
    return;
  }
  const std::wstring cacheFolder =
      GetAppSetting(L"BUFFERDIR", GetDocumentsFolder() + L"/Buffer") + L"/";
  // What was handed over before a stop is kept: it reaches the file all the same.
  for (const N8PlayList& list : lists) {
    if (!WaitToGoOn()) return;
    Request group{Request::kGroup, list.name};
    Ask(group);
    // A list the file did not take has nowhere to put its songs.
    if (group.groupKey == 0) continue;
    for (const N8PlayListSong& song : list.songs) {
      if (IsSkippedPlayerFile(song.fileName)) continue;
      if (!WaitToGoOn()) return;
      Request add{Request::kAdd};
      add.song = BuildImportedSong(song, group.groupKey, cacheFolder);
      Ask(add);
    }
  }
  m_nState = kImported;
  PostMessageW(m_hImportWnd, WM_COMMAND, kFinishedCommand, 0);
}
