// The main window's menu choices: the toolkit menus' items, the WM_COMMAND of the program's own
// popup menus, and the settings, about and feedback windows they open, one at a time.
#include <string>

#include <new>

#include "AboutWnd.h"
#include "FeedbackWnd.h"
#include "MainFrameWnd.h"
#include "SettingWnd.h"

namespace {

// OnCommand matches both exit ids before the id table, and sends them to CloseUnlessRecording
// rather than posting a command.
constexpr UINT kCmdTrayExit = 32772;
constexpr UINT kCmdMainExit = 32836;

// Maps a toolkit menu element's name to what choosing it does. OnMenuCommand compares names
// without regard to case and acts on the first match only.
struct NamedItem {
  const wchar_t* name;
  WPARAM code;  // kMsgMainCommand code; 0: close the window at once
};

// menuExit's code 0 is the one entry handled in place. Every other entry is posted back to the
// window as kMsgMainCommand with its code as WPARAM.
constexpr NamedItem kNamedItems[] = {
    {L"menuSetting", kCmdShowSettings},
    {L"menuFeedback", kCmdShowFeedback},
    {L"menuAbout", kCmdShowAbout},
    {L"menuExit", 0},
    {L"menuAddPic", kCmdAddPictures},
    {L"menuAddDir", kCmdAddPictureFolder},
    {L"menuAddPhoto", kCmdAddMyPictures},
    {L"menuAddMedia", kCmdAddMediaFiles},
    {L"menuAddMediaDir", kCmdAddMediaFolder},
    {L"menuAddMyMedia", kCmdAddMyMedia},
    {L"menuLockLyrics", kCmdToggleLyricLock},
    {L"menuOpenMainWnd", kCmdShowMainWindow},
    {L"menuRecAudio", kCmdStartAudioRecording},
    {L"menuRecVideo", kCmdStartVideoRecording},
    {L"menuBroadFM", kCmdBroadcastFullScreen},
    {L"menuBroadSA", kCmdBroadcastScreenArea},
    {L"menuSongInfoPlay", kCmdSearchResultPlay},
    {L"menuSongInfoAdd", kCmdSearchResultAdd},
    {L"menuSongInfoDown", kCmdSearchResultDownload},
    {L"menuSongInfoSrchSigner", kCmdSearchSinger},
    {L"menuSongInfoSrchSong", kCmdSearchSongName},
    {L"menuSinglePlay", kCmdPlayModeSingle},
    {L"menuSingleAgain", kCmdPlayModeSingleLoop},
    {L"menuSequence", kCmdPlayModeSequence},
    {L"menuRandom", kCmdPlayModeRandom},
    {L"menuAutoSwitchList", kCmdToggleAutoSwitchList},
};

// Maps a WM_COMMAND id from the program's own popup menus to a kMsgMainCommand code. Several ids
// share a code: 32819 and 32833 both post kCmdShowSettings.
struct CommandItem {
  UINT id;
  WPARAM code;
};

constexpr CommandItem kCommandItems[] = {
    {32819, kCmdShowSettings},    {32833, kCmdShowSettings}, {32824, kCmdShowMainWindow},
    {32825, kCmdToggleLyricLock}, {32826, kCmdShowAbout},    {32835, kCmdShowAbout},
    {32828, kCmdShowFeedback},    {32834, kCmdShowFeedback},
};

}  // namespace

// Returns TRUE on every path, including a null element and a name found in no table entry. Posting
// the code, rather than acting here, queues the action until after the menu's handling has
// returned.
BOOL CMainFrameWnd::OnMenuCommand(const DuiLib::ContextMenuParam& param) {
  if (param.pMenuElement == nullptr) return TRUE;
  const CString name = param.pMenuElement->GetName();
  for (const NamedItem& item : kNamedItems) {
    if (!EqualNoCase(name.GetString(), item.name)) continue;
    // menuExit closes with IDOK at once. It does not pass the recording check that the WM_COMMAND
    // exit ids go through.
    if (item.code == 0)
      Close(IDOK);
    else
      PostMessageW(m_hWnd, kMsgMainCommand, item.code, 0);
    break;
  }
  return TRUE;
}

void CMainFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Control notifications and accelerators are not menu choices.
  if (lParam != 0 || HIWORD(wParam) != 0) return;
  // Once the two checks above pass, the whole WPARAM is the menu id.
  const UINT id = LOWORD(wParam);
  if (id == kCmdTrayExit || id == kCmdMainExit) {
    CloseUnlessRecording();
    return;
  }
  // The table is searched before the song list manager, so an id listed here never reaches the
  // song list.
  for (const CommandItem& item : kCommandItems) {
    if (item.id != id) continue;
    PostMessageW(m_hWnd, kMsgMainCommand, item.code, 0);
    return;
  }
  // The song lists' menus, the move-to lists among them; any other id does nothing.
  m_mgrSongList.OnMenuCommand(id, m_hWnd);
}

void CMainFrameWnd::ShowSettingsWnd() { ShowModalWindow(ModalWindow::kSettings); }

void CMainFrameWnd::ShowAboutWnd() { ShowModalWindow(ModalWindow::kAbout); }

void CMainFrameWnd::ShowFeedbackWnd() { ShowModalWindow(ModalWindow::kFeedback); }

// m_bModalOpen allows one settings, about or feedback window at a time. ShowModal blocks until the
// window closes, so a request made meanwhile finds the flag set and is dropped.
void CMainFrameWnd::ShowModalWindow(ModalWindow kind) {
  if (m_bModalOpen) return;
  m_bModalOpen = true;
  ShowMainWindow();
  // A null window, from a failed nothrow allocation, opens nothing. The flag is still cleared
  // below.
  DuiLib::CWindowWnd* window = MakeModalWindow(kind);
  if (window != nullptr) {
    // The titles are indexed by the kind's integer value, so their order must follow the values of
    // kSettings, kAbout and kFeedback.
    static constexpr const wchar_t* kTitles[] = {L"设置", L"关于", L"意见反馈"};
    window->Create(m_hWnd, kTitles[static_cast<int>(kind)], WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                   WS_EX_WINDOWEDGE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
    // The input tips are shown after Create and before the modal loop starts.
    if (kind == ModalWindow::kFeedback) ShowFeedbackInputTips(window);
    window->CenterWindow();
    window->ShowModal();
    // The feedback window deletes itself on its final message.
    if (kind != ModalWindow::kFeedback) delete window;
  }
  m_bModalOpen = false;
}

DuiLib::CWindowWnd* CMainFrameWnd::MakeModalWindow(ModalWindow kind) {
  switch (kind) {
    case ModalWindow::kSettings:
      // The settings window receives the address of the m_pVideoSource member itself, not the
      // pointer's current value.
      return new (std::nothrow) CSettingWnd(&m_pVideoSource);
    case ModalWindow::kAbout:
      return MakeAboutWnd();
    case ModalWindow::kFeedback:
      return MakeFeedbackWnd();
  }
  return nullptr;
}

DuiLib::CWindowWnd* CMainFrameWnd::MakeAboutWnd() {
  return new (std::nothrow) CAboutWnd(&m_mgrVersionUpdate);
}

DuiLib::CWindowWnd* CMainFrameWnd::MakeFeedbackWnd() { return new (std::nothrow) FeedbackWnd(); }

// The static_cast holds only for a window made by MakeFeedbackWnd. ShowModalWindow calls this for
// kFeedback alone.
void CMainFrameWnd::ShowFeedbackInputTips(DuiLib::CWindowWnd* window) {
  static_cast<FeedbackWnd*>(window)->ShowInputTips();
}
