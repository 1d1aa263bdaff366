/*
 * Routes the main window's toolkit notifications and carries out the actions they call for. Notify
 * hands each message to DispatchNotify, which maps the message type and the sender's name and
 * class to a NotifyRow. Each row goes to a page manager or to a handler here. Clicks pass through
 * OnClick's fixed order of claimants before OnNamedClick's switch. The handlers share the song row
 * under the floating panel (kept in the panel's tag), the enlarged song row and its own height,
 * the camera-refill flag and the video source's current source types, which the picture, media,
 * camera and two-window handlers read before they change anything.
 */
#include <cwchar>
#include <cwctype>
#include <iterator>
#include <memory>
#include <vector>

#include "BoboIni.h"
#include "DuiHelpers.h"
#include "EffectInfoIni.h"
#include "MainFrameWnd.h"
#include "MessageBox.h"
#include "OptionIni.h"
#include "ShellFunctions.h"
#include "SongList.h"
#include "SongListControls.h"
#include "TakePhotoWnd.h"
#include "UsageReport.h"
#include "VideoSource.h"
#include "WholeVerticalLayout.h"
#include "duilib/UICommonControls.h"
#include "duilib/UIContainer.h"
#include "tools/Tools.h"
#include "utility/Files.h"
#include "win32/Error.h"

using DuiLib::CControlUI;
using DuiLib::TNotifyUI;

namespace {

constexpr const wchar_t* kTipTitle = L"提示";
constexpr const wchar_t* kOk = L"确定";
constexpr const wchar_t* kFloatPanel = L"hotSongFloatPanel";
constexpr const wchar_t* kSongList = L"listSongList";
// This is the height an activated song row is given. The row's own height is kept in
// m_nEnlargedRowOwnHeight so it can be restored.
constexpr int kEnlargedRowHeight = 56;
// 5242880 is 5 × 1024 × 1024 bytes. TakePhoto refuses to save when the photo folder's disk has
// less free space than this.
constexpr ULONGLONG kMinPhotoFreeBytes = 5242880;
constexpr int kActionSearchInList = 1355;
constexpr int kActionImport = 1356;
constexpr int kActionPhoto = 1351;
// Passed to ResizeMenu through ShowMenuBelowControl. A size of {0, 0} would leave the menu at its
// own size.
constexpr SIZE kAddMenuSize{106, 82};
constexpr int kPlayModeMenuWidth = 130;
constexpr DWORD kGuideStyle = 0x56000000;
constexpr DWORD kImportStyle = 0x10CF0000;
constexpr DWORD kPhotoStyle = 0x96C80000;
constexpr DWORD kPopupExStyle = 0x100;
// These colours are used when Inner_Lyric_Info lacks the matching key.
constexpr DWORD kDefaultPlayedColor = 0xFF7EDD1D;
constexpr DWORD kDefaultUnplayedColor = 0xFFFFFFFF;
// The face buffer holds 63 characters plus the terminator.
constexpr std::size_t kMaxLyricFace = 63;

// Process-wide, as the window may be built again: "windowinit" acts once, the music
// library's home page loads once.
bool g_bWindowInitHandled = false;
bool g_bMusicLibHomePending = true;

// Strips spaces, tabs, CR and LF from both ends; empty or all-blank text gives an empty string.
// For "  abc \n", first is 2 and the last kept index is 4, so substr(2, 3) gives "abc".
std::wstring TrimText(const std::wstring& text) {
  const auto first = text.find_first_not_of(L" \t\r\n");
  if (first == std::wstring::npos) return {};
  return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

// A null control gives null. Otherwise the result is whatever GetInterface returns for the name,
// which may also be null.
template <typename T>
T* As(CControlUI* control, const wchar_t* iface) {
  return control != nullptr ? static_cast<T*>(control->GetInterface(iface)) : nullptr;
}

// Indexed by m_nPlayMode. ShowPlayModeMenu checks the index against these four entries before
// using it.
constexpr const wchar_t* kPlayModeItems[] = {L"menuSinglePlay", L"menuSingleAgain", L"menuSequence",
                                             L"menuRandom"};

}  // namespace

// The effect panel sees a message only when DispatchNotify returns true. It returns false only
// when a close is refused during recording or a photo is refused for lack of disk space.
void CMainFrameWnd::Notify(TNotifyUI& msg) {
  if (DispatchNotify(msg)) m_mgrEffectPanel.Notify(msg);
}

bool CMainFrameWnd::DispatchNotify(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  // A null sender gives an empty name and class, so the message is routed by its type alone.
  const std::wstring name = sender != nullptr ? std::wstring(sender->GetName()) : std::wstring();
  const std::wstring cls = sender != nullptr ? std::wstring(sender->GetClass()) : std::wstring();
  switch (RouteNotify(msg.sType, name, cls)) {
    case NotifyRow::kNone:
    // A slider drag in progress does nothing here; only kSeek moves the music.
    case NotifyRow::kPlaySliderDragging:
      break;
    case NotifyRow::kSongListMenu:
      OnSongListMenu();
      break;
    case NotifyRow::kSearchResultMenu:
      m_mgrSearchPage.ShowResultMenu(msg);
      break;
    case NotifyRow::kCommitRename:
      m_mgrSongList.CommitRename(sender, m_hWnd);
      break;
    case NotifyRow::kSongPlay:
      m_mgrSongList.OnSongPlayClick(sender);
      break;
    case NotifyRow::kSongDelete:
      m_mgrSongList.OnSongDeleteClick(sender);
      break;
    // A right press only selects the row or header (the control does it itself): its menu
    // opens on the release, through the list's "menu" notice.
    case NotifyRow::kSongRightClick:
    case NotifyRow::kGroupRightClick:
      break;
    case NotifyRow::kSongListBackgroundRightClick:
      m_mgrSongList.OnBackgroundRightClick(sender, m_hWnd);
      break;
    case NotifyRow::kGroupMenu:
      m_mgrSongList.OnGroupMenuButton(sender, m_hWnd);
      break;
    case NotifyRow::kGroupExpand:
      m_mgrSongList.OnGroupExpandClick(sender);
      break;
    case NotifyRow::kSearchResultSingleSelect:
      m_mgrSearchPage.SelectSingleResult(msg);
      break;
    case NotifyRow::kSearchResultDblClick:
      // A double click adds and plays the result only when the row maps to one.
      if (const SearchResultInfo* result = m_mgrSearchPage.GetResultOfRow(sender))
        AddAndPlaySearchResult(*result);
      break;
    case NotifyRow::kSkinPreview:
      m_mgrSkinSwitch.PreviewSkin(sender);
      break;
    case NotifyRow::kSkinRestore:
      m_mgrSkinSwitch.RestoreSkin();
      break;
    case NotifyRow::kPictureSingleSelect:
      m_mgrPicturePage.OnItemSingleSelect(msg);
      break;
    case NotifyRow::kPictureDblClick:
      ReleaseReplacedSource(kVideoPicture);
      m_mgrPicturePage.OnItemDblClick(msg);
      // Once the pictures are playing, the left tab goes to 0 and the camera is no longer wanted.
      if (m_mgrPicturePage.IsPlaying()) {
        m_mgrMyVideo.SelectLeftTab(0);
        m_mgrMyVideo.SetOpenCameraWanted(false);
      }
      break;
    case NotifyRow::kMediaSingleSelect:
      m_mgrMediaPage.OnItemSingleSelect(msg);
      break;
    case NotifyRow::kMediaDblClick:
      // The audio player is set up lazily, before media first plays.
      if (!CAudioManager::IsAudioPlayerInit()) InitAudioPlayer();
      ReleaseReplacedSource(kVideoMedia);
      // A false return from the page posts kCmdCodecMissing instead of starting the record bar's
      // timer.
      if (m_mgrMediaPage.OnItemDblClick(msg))
        OnRecordBarTimer();
      else
        PostCommand(kCmdCodecMissing, 0);
      break;
    case NotifyRow::kSongRowActivate:
      OnSongRowActivate(sender);
      break;
    case NotifyRow::kSongRowEnter:
      OnSongRowEnter(sender);
      break;
    case NotifyRow::kSongRowLeave:
      // The panel comes under a resting pointer, which may then leave its row without ever being
      // on the panel: the row takes the panel with it. Onto the panel, it shows again.
      if (CControlUI* panel = m_pm.FindControl(kFloatPanel)) panel->SetVisible(false);
      break;
    case NotifyRow::kWindowInit:
      // The flag is process-wide, so a rebuilt window does not show the guide again.
      if (!g_bWindowInitHandled) {
        g_bWindowInitHandled = true;
        if (m_pNewGuide != nullptr) m_pNewGuide->ShowGuide();
      }
      break;
    case NotifyRow::kListItemClick:
      OnListItemClick(sender);
      break;
    case NotifyRow::kSearchTextChanged:
      m_mgrSongList.OnSearchTextChanged(sender);
      break;
    case NotifyRow::kSearchEditFocus:
      m_mgrSongList.OnSearchEditFocus(sender);
      break;
    case NotifyRow::kSearchEditBlur:
      m_mgrSongList.OnSearchEditBlur(sender);
      break;
    case NotifyRow::kBannerTimer:
      m_mgrAdvertisement.OnTimer(sender);
      break;
    case NotifyRow::kBannerSwitch:
      m_mgrAdvertisement.OnSwitch(sender);
      break;
    case NotifyRow::kClick:
      return OnClick(msg);
    case NotifyRow::kSeek:
      if (auto* slider = As<DuiLib::CSliderUI>(sender, L"Slider")) {
        // The value is widened to int64_t before it is scaled. For example, 300 × 10,000,000 gives
        // 3,000,000,000, which would overflow a 32-bit int.
        const int64_t position = static_cast<int64_t>(slider->GetValue()) * 10000000;
        CAudioManager::SetMusicPosition(position);
        // The live room learns the new position soon.
        ArmIdentifySongTimer(50);
      }
      break;
    case NotifyRow::kSliderChanged:
      OnSliderChanged(msg);
      break;
    case NotifyRow::kOptionSelectChanged:
      OnOptionSelectChanged(msg);
      break;
    case NotifyRow::kComboItemSelect:
      OnCameraComboSelect(msg);
      break;
    case NotifyRow::kSearchTips:
      // Search tips use the trimmed text, as the online search does.
      SearchMusicTip(TrimText(m_searchBar.GetSearchText()));
      break;
    case NotifyRow::kSearchReturn:
      StartOnlineSearch();
      break;
  }
  return true;
}

// The first claimant of a click wins, so the order matters. Refresh is handled first. Next come
// the song list's search close and result buttons, the advertisement, then the rows that must run
// before the sliders, then the volume and pitch controls, then everything else by name.
bool CMainFrameWnd::OnClick(TNotifyUI& msg) {
  const ClickRow row = RouteClick(msg.pSender != nullptr ? msg.pSender->GetName() : L"");
  if (row == ClickRow::kRefresh) return OnNamedClick(row, msg);
  if (m_mgrSongList.OnSearchCloseClick(msg.pSender) ||
      m_mgrSongList.OnSearchResultClick(msg.pSender))
    return true;
  if (m_mgrAdvertisement.OnClick(msg.pSender)) return true;
  if (IsClickedBeforeSliders(row)) return OnNamedClick(row, msg);
  if (m_volumeCtrl.OnClickNotify(msg) || m_pitchCtrl.OnClickNotify(msg)) return true;
  return OnNamedClick(row, msg);
}

bool CMainFrameWnd::OnNamedClick(ClickRow row, TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  switch (row) {
    case ClickRow::kNone:
    case ClickRow::kSearchInList:
    case ClickRow::kShowLyric:
      break;
    case ClickRow::kRefresh:
      // Refresh acts on whichever of the two browser tabs is selected. The music library reloads
      // by navigating to its own current URL.
      if (IsOptionSelected(L"opMusicLib")) {
        if (m_pMusicLibBrowser != nullptr)
          m_pMusicLibBrowser->Navigate(m_pMusicLibBrowser->GetLocationURL());
      } else if (IsOptionSelected(L"opMelody")) {
        HtmlBrowserRefresh(m_pAccompanyBrowser);
      }
      break;
    case ClickRow::kBack:
      if (IsOptionSelected(L"opMusicLib"))
        HtmlBrowserGoBack(m_pMusicLibBrowser);
      else if (IsOptionSelected(L"opMelody"))
        HtmlBrowserGoBack(m_pAccompanyBrowser);
      break;
    case ClickRow::kSearchSong:
      // The usage stat is reported on every toggle, whether the bar opens or closes.
      ReportFuncStat(kActionSearchInList, 0, L"");
      m_mgrSongList.ToggleSearchBar();
      break;
    case ClickRow::kLoadVLList:
      ImportVLList();
      break;
    case ClickRow::kAddSong:
      m_mgrMenu.ShowAddMenu(sender);
      break;
    case ClickRow::kPlayMode:
      ShowPlayModeMenu();
      break;
    case ClickRow::kClose:
      return OnCloseButton();
    case ClickRow::kReplaceSkin:
      // The skin window is placed at the button's top-left corner.
      m_mgrSkinSwitch.ShowSkinWindow(POINT{sender->GetPos().left, sender->GetPos().top}, this);
      break;
    case ClickRow::kReplaceSkinExec:
      m_mgrSkinSwitch.ApplySelectedSkin(sender);
      break;
    case ClickRow::kMinimize:
      MinimizeWindow();
      break;
    case ClickRow::kMainMenu:
      m_mgrMenu.ShowMainMenu(sender);
      break;
    case ClickRow::kVideoPlay:
      m_mgrPlayRecBar.OnPlayButton();
      break;
    case ClickRow::kVideoSpeaker:
      m_mgrPlayRecBar.ToggleMute();
      break;
    case ClickRow::kPicAdd:
      ShowMenuBelowControl(msg, L"menu_addpic.xml", 0, 0, kAddMenuSize);
      break;
    case ClickRow::kMediaAdd:
      ShowMenuBelowControl(msg, L"menu_addmedia.xml", 0, 0, kAddMenuSize);
      break;
    case ClickRow::kPicPlay:
      OnPicPlay(sender);
      break;
    case ClickRow::kPicDelete:
      OnPicDelete(false);
      break;
    case ClickRow::kPicDeleteAll:
      OnPicDelete(true);
      break;
    case ClickRow::kMediaPlay:
      OnMediaPlay();
      break;
    case ClickRow::kMediaDelete:
      OnMediaDelete(false);
      break;
    case ClickRow::kMediaDeleteAll:
      OnMediaDelete(true);
      break;
    case ClickRow::kHomePage:
      ShowNewGuide();
      break;
    case ClickRow::kRecordVideo:
      OnRecordButton(sender);
      break;
    case ClickRow::kTakePhoto:
      return TakePhoto();
    case ClickRow::kSound:
      if (!CAudioManager::IsAudioPlayerInit()) InitAudioPlayer();
      m_mgrWndSound.ShowSoundWnd(this);
      break;
    case ClickRow::kCancelSound:
      m_mgrWndSound.HideSoundWnd();
      break;
    case ClickRow::kBroadcast:
      OnBroadcastButton(sender);
      break;
    case ClickRow::kPrevious:
      PlayPreviousSong();
      break;
    case ClickRow::kNext:
      PlayNextSong();
      break;
    case ClickRow::kAppPlay:
      TogglePlayPause();
      break;
    case ClickRow::kMicrophone:
      ToggleMicMute();
      break;
    case ClickRow::kVocalRemove:
      ToggleVocalRemove();
      break;
    case ClickRow::kRefreshCamera:
      // The flag is held across the refill so that OnCameraComboSelect neither posts
      // kCmdOpenCamera nor applies a format for selections the refill itself causes.
      m_bRefillingCameraCombos = true;
      UpdateDevInfo();
      FillCameraCombos();
      m_bRefillingCameraCombos = false;
      break;
    case ClickRow::kAdjustVideo:
      OnAdjustVideo();
      break;
    case ClickRow::kOpenCameraInPanel:
      ToggleCamera();
      break;
    case ClickRow::kEnlargeVideo:
      // One button toggles between the enlarged and the restored video.
      if (m_mgrMyVideo.IsVideoEnlarged())
        m_mgrMyVideo.RestoreVideo();
      else
        m_mgrMyVideo.EnlargeVideo();
      break;
    case ClickRow::kReturnVideo:
      m_mgrMyVideo.RestoreVideo();
      break;
    case ClickRow::kTwoVideo:
      SwitchTwoVideo();
      break;
    case ClickRow::kOptCamera:
      SelectVideoSourceTab(0);
      break;
    case ClickRow::kOptPicture:
      SelectVideoSourceTab(1);
      break;
    case ClickRow::kOptVideo:
      // The codec download starts only when the codec is missing. The tab is selected in both
      // cases.
      if (!IsVideoCodecInstalled()) DownloadVideoCodec();
      SelectVideoSourceTab(2);
      break;
    case ClickRow::kSearch:
      StartOnlineSearch();
      break;
    case ClickRow::kSearchResultPlay:
    case ClickRow::kSearchResultAdd:
    case ClickRow::kSearchResultDownload:
      OnSearchResultClick(row, sender);
      break;
    case ClickRow::kResetCamColor:
      ResetCamColor();
      break;
  }
  return true;
}

// A missing control, or one without the Option interface, counts as not selected.
bool CMainFrameWnd::IsOptionSelected(const wchar_t* name) {
  auto* option = As<DuiLib::COptionUI>(m_pm.FindControl(name), L"Option");
  return option != nullptr && option->IsSelected();
}

DuiLib::CSongList* CMainFrameWnd::FindSongList() {
  return dynamic_cast<DuiLib::CSongList*>(m_pm.FindControl(kSongList));
}

// Returns nullopt when the list is missing, the row is null or the list does not hold the row
// (index below 0).
std::optional<DuiLib::CSongList::Node> CMainFrameWnd::SongRowNode(CControlUI* row) {
  // Only the song list's own headers and rows stand for lists and songs.
  DuiLib::CSongList* list = FindSongList();
  if (list == nullptr || row == nullptr || list->GetItemIndex(row) < 0) return std::nullopt;
  return DuiLib::CSongList::NodeOfRow(row);
}

void CMainFrameWnd::OnSongListMenu() {
  CControlUI* panel = m_pm.FindControl(kFloatPanel);
  if (panel != nullptr && panel->IsVisible()) panel->SetVisible(false);
  // The selected row's menu at the cursor: a list header's (147) or a song's (148); the choice
  // comes back as WM_COMMAND.
  const auto node = SongRowNode(DuiLib::CSongList::GetSelectedRow());
  if (!node) return;
  SetForegroundWindow(m_hWnd);
  if (node->isGroup)
    m_mgrSongList.OnGroupRightClick(node->row, m_hWnd);
  else
    m_mgrSongList.OnSongRightClick(node->row, m_hWnd);
}

// Setting fixed, minimum and maximum height to one value keeps the layout from stretching or
// shrinking the row.
void CMainFrameWnd::SetSongRowHeight(CControlUI* row, int height) {
  row->SetFixedHeight(height);
  row->SetMinHeight(height);
  row->SetMaxHeight(height);
}

// The pointer is cleared in every case. The saved height is put back only on a row still in the
// list.
void CMainFrameWnd::ShrinkEnlargedSongRow() {
  // The row enlarged before may have left the list since.
  DuiLib::CSongList* list = FindSongList();
  if (m_pEnlargedSongRow != nullptr && list != nullptr &&
      list->GetItemIndex(m_pEnlargedSongRow) >= 0)
    SetSongRowHeight(m_pEnlargedSongRow, m_nEnlargedRowOwnHeight);
  m_pEnlargedSongRow = nullptr;
}

// Gives the activated song row kEnlargedRowHeight and shrinks any other enlarged row back. Header
// rows and rows outside the list are ignored.
void CMainFrameWnd::OnSongRowActivate(CControlUI* row) {
  const auto node = SongRowNode(row);
  if (!node || node->isGroup) return;
  if (CControlUI* panel = m_pm.FindControl(kFloatPanel)) panel->SetVisible(false);
  if (m_pEnlargedSongRow != row) ShrinkEnlargedSongRow();
  // A song whose file is gone was passed over by the same double click: its row stays as it is.
  const auto* song = dynamic_cast<DuiLib::CSongItemDataUI*>(row);
  if (song != nullptr && song->GetItem() != nullptr &&
      SongRowTextColor(song->GetItem()->GetInfo()) == kSongColorMissing) {
    ShrinkEnlargedSongRow();
    return;
  }
  // The own height is saved only when a new row is enlarged. Activating the same row twice would
  // otherwise record 56 as its own height.
  if (m_pEnlargedSongRow != row) m_nEnlargedRowOwnHeight = row->GetFixedHeight();
  SetSongRowHeight(row, kEnlargedRowHeight);
  m_pEnlargedSongRow = row;
}

void CMainFrameWnd::OnSongRowEnter(CControlUI* row) {
  CControlUI* panel = m_pm.FindControl(kFloatPanel);
  const auto node = SongRowNode(row);
  if (panel == nullptr || !node) return;
  if (node->isGroup) {
    panel->SetVisible(false);
    return;
  }
  // The selected row gets no panel, and the one over the row left behind goes.
  auto* song = dynamic_cast<DuiLib::CSongItemDataUI*>(row);
  if (song == nullptr || song->IsSelected() || !CanCoverSongRow(row)) {
    panel->SetVisible(false);
    return;
  }
  // The panel takes the row's exact rectangle. KeepFloatPanelOnItsRow later compares the two with
  // SameRect.
  const RECT rc = row->GetPos();
  panel->SetPos(rc);
  panel->SetFixedHeight(rc.bottom - rc.top);
  panel->SetFixedWidth(rc.right - rc.left);
  panel->SetVisible(true);
  // The tag holds the row's address, which KeepFloatPanelOnItsRow reads back.
  panel->SetTag(reinterpret_cast<UINT_PTR>(row));
  // At most a real name's length: the label lays out all it is given at every paint.
  if (CControlUI* songName = m_pm.FindSubControlByName(panel, L"songName"))
    songName->SetText(node->text.substr(0, kMaxSongNameChars).c_str());
}

// True only for a visible row that is in the list and lies wholly inside the list's pane. With the
// pane's bottom at 400 and a row from 380 to 420, the intersection ends at 400, differs from the
// row and gives false.
bool CMainFrameWnd::CanCoverSongRow(CControlUI* row) {
  // The row is looked up before it is read: it may have left the list.
  DuiLib::CSongList* list = FindSongList();
  if (row == nullptr || list == nullptr || list->GetItemIndex(row) < 0 || !row->IsVisible())
    return false;
  // The panel lies over the window, not in the list: over a row the pane cuts, it would cover
  // what lies beyond the pane.
  const RECT pane = list->GetPos();
  RECT inside{};
  return IntersectRect(&inside, &pane, &row->GetPos()) && SameRect(inside, row->GetPos());
}

void CMainFrameWnd::KeepFloatPanelOnItsRow() {
  CControlUI* panel = m_pm.FindControl(kFloatPanel);
  if (panel == nullptr || !panel->IsVisible()) return;
  // The rows may have moved under a resting pointer (a song ended and another list opened, a
  // row above went, the list scrolled to the playing song): the panel would show a name where
  // another row, a header or nothing now lies.
  auto* row = reinterpret_cast<CControlUI*>(panel->GetTag());
  // The panel is hidden when its row fails the cover test or no longer has the panel's rectangle.
  if (!CanCoverSongRow(row) || !SameRect(row->GetPos(), panel->GetPos())) panel->SetVisible(false);
}

void CMainFrameWnd::OnListItemClick(CControlUI* row) {
  DuiLib::CSongList* list = FindSongList();
  const auto node = SongRowNode(row);
  // Only nodes the list can expand are toggled, each click flipping the node's expanded state.
  if (list != nullptr && node && list->CanExpandNode(*node))
    list->SetNodeExpanded(*node, !node->expanded);
}

void CMainFrameWnd::OnOptionSelectChanged(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  const std::wstring name = sender != nullptr ? std::wstring(sender->GetName()) : std::wstring();
  auto* option = As<DuiLib::COptionUI>(sender, L"Option");
  const bool selected = option != nullptr && option->IsSelected();
  // The sender's name picks the row. The selected state is read from the option before the switch.
  const OptionRow row = RouteOption(name);
  switch (row) {
    case OptionRow::kNone:
      break;
    case OptionRow::kMyVideo:
      m_mgrMyVideo.SelectTab(0);
      ActivateLyricSearch();
      break;
    case OptionRow::kMySongList:
      m_mgrMyVideo.SelectTab(1);
      break;
    case OptionRow::kMelody:
    case OptionRow::kMusicLib:
    case OptionRow::kVideoFeature:
    case OptionRow::kVideoSource:
      // A tab that loses the selection to no other (the search results take the right side)
      // must not bring its page back over them.
      if (selected) OnTopTab(row);
      break;
    case OptionRow::kOnlyMelody:
      SetOnlySearchMelodyOption(selected ? 1 : 0);
      break;
    case OptionRow::kDesktopLyric:
      ShowDesktopLyric(selected);
      break;
    case OptionRow::kInnerLyric:
      OnInnerLyricOption(selected);
      break;
    case OptionRow::kMusicLibPage:
      // The music library page option shows the browser, then navigates to the path derived from
      // the option's name.
      ShowBrowser(m_pMusicLibBrowser, true);
      NavigateMusicLib(MusicLibPagePath(name));
      break;
    case OptionRow::kSearchResultToggle:
      m_mgrSearchPage.UpdateRowSelection(msg);
      break;
    case OptionRow::kPictureItem:
      m_mgrPicturePage.OnItemSelectChanged(msg);
      break;
    case OptionRow::kMediaItem:
      m_mgrMediaPage.OnItemSelectChanged(msg);
      break;
  }
}

// Each top tab selects one right-hand tab, 0 to 3, and shows only its matching browser.
// kVideoSource and any other row fall to tab 3. The music library home page loads only on the
// first show in the process.
void CMainFrameWnd::OnTopTab(OptionRow row) {
  switch (row) {
    case OptionRow::kMelody:
      m_mgrSearchPage.SelectRightTab(0);
      ShowBrowsers(false, true);
      break;
    case OptionRow::kMusicLib:
      m_mgrSearchPage.SelectRightTab(1);
      ShowBrowsers(true, false);
      if (g_bMusicLibHomePending) {
        g_bMusicLibHomePending = false;
        NavigateMusicLib(kMusicLibHome);
      }
      break;
    case OptionRow::kVideoFeature:
      m_mgrSearchPage.SelectRightTab(2);
      ShowBrowsers(false, false);
      m_mgrEffectPanel.OnPanelShown();
      break;
    default:
      m_mgrSearchPage.SelectRightTab(3);
      ShowBrowsers(false, false);
      // The camera combos are refilled only while the camera source option is selected.
      if (IsOptionSelected(L"optCamera")) RefillCameraCombos();
      ApplyVerticalRevert();
      break;
  }
}

void CMainFrameWnd::ShowBrowsers(bool musicLib, bool accompany) {
  // Hide first, so the two pages never show at once.
  if (!musicLib) ShowBrowser(m_pMusicLibBrowser, false);
  if (!accompany) ShowBrowser(m_pAccompanyBrowser, false);
  if (musicLib) ShowBrowser(m_pMusicLibBrowser, true);
  if (accompany) ShowBrowser(m_pAccompanyBrowser, true);
}

// A browser that is null or has no window is skipped.
void CMainFrameWnd::ShowBrowser(CHtmlBrowserCtrl* browser, bool show) {
  if (browser != nullptr && browser->GetHWND() != nullptr)
    ::ShowWindow(browser->GetHWND(), show ? SW_SHOW : SW_HIDE);
}

void CMainFrameWnd::NavigateMusicLib(const wchar_t* path) {
  if (m_pMusicLibBrowser == nullptr) return;
  m_pMusicLibBrowser->Navigate(MusicLibUrl(path));
}

void CMainFrameWnd::OnInnerLyricOption(bool selected) {
  wchar_t text[64] = {};
  // An absent key keeps the default colour; a present one is read as "%ld".
  const auto color = [&](const wchar_t* key, DWORD fallback) {
    if (ReadEffectInfoString(L"Inner_Lyric_Info", key, text, 64) == 0) return fallback;
    // wcstol's signed result is cast to DWORD: a stored "-16777216" becomes 0xFF000000.
    return static_cast<DWORD>(std::wcstol(text, nullptr, 10));
  };
  const DWORD played = color(L"Inner_Lyric_Played_Color", kDefaultPlayedColor);
  const DWORD unplayed = color(L"Inner_Lyric_Unplay_Color", kDefaultUnplayedColor);
  if (m_pVideoSource != nullptr) m_pVideoSource->SetLyricTextColor(unplayed, played);
  // Read with the same size as the buffer. A missing key falls back to the fixed face name.
  wchar_t face[kMaxLyricFace + 1] = {};
  if (ReadEffectInfoString(L"Inner_Lyric_Info", L"Inner_Lyric_Text_Type", face,
                           kMaxLyricFace + 1) == 0)
    std::wcscpy(face, L"微软雅黑");
  if (m_pVideoSource != nullptr) m_pVideoSource->SetLyricTextType(face);
  // The colours and face are set on the video source before the inner lyric is shown.
  ShowInnerLyric(selected);
}

void CMainFrameWnd::OnCameraComboSelect(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  if (sender == nullptr) return;
  const std::wstring name = sender->GetName();
  // The camera choice is stored first. The camera is opened through a posted command, except
  // during a refill.
  if (EqualNoCase(name, L"cmbCameraSel")) {
    auto* combo = As<DuiLib::CComboUI>(sender, L"Combo");
    if (combo == nullptr) return;
    m_nCameraIndex = combo->GetCurSel();
    m_strCameraName = combo->GetText();
    if (!m_bRefillingCameraCombos) PostCommand(kCmdOpenCamera, 0);
    return;
  }
  if (!EqualNoCase(name, L"cmbDataTypeAndResolution")) return;
  const std::wstring text = sender->GetText();
  videotype first = kVideoNone, second = kVideoNone;
  if (m_pVideoSource != nullptr) m_pVideoSource->GetSourceType(first, second);
  const bool cameraShown = first == kVideoCamera || second == kVideoCamera;
  // ChooseCameraFormat is told to apply the format only when the camera is one of the two shown
  // sources and no refill is under way. kApplied saves the text to Camera_Info; kRefused logs it;
  // any other choice does neither.
  const FormatChoice choice =
      ChooseCameraFormat(text, m_cameraFormat, cameraShown && !m_bRefillingCameraCombos,
                         [this](const DevInfo::Param& format) {
                           return m_pVideoSource->SetDevDataTypeAndResolution(
                               format.subtypeName.c_str(), format.width, format.height);
                         });
  if (choice == FormatChoice::kApplied)
    WriteEffectInfoString(L"Camera_Info", L"Camera_DataTypeAndResolution", text.c_str());
  else if (choice == FormatChoice::kRefused)
    Log(LOG_WARNING, L"SetDevDataTypeAndResolution failed,dev:%s,type:%s", m_strCameraName.c_str(),
        text.c_str());
}

void CMainFrameWnd::StartOnlineSearch() {
  // An empty query starts no search and saves no history.
  if (m_searchBar.IsQueryEmpty()) return;
  const std::wstring text = m_searchBar.GetSearchText();
  // The history keeps the text as typed; the search goes out trimmed.
  SaveSearchHistory(text);
  SearchMusic(TrimText(text), 1);
}

void CMainFrameWnd::SelectVideoSourceTab(const int& index) {
  if (auto* tabs = As<DuiLib::CTabLayoutUI>(m_pm.FindControl(L"tab_videosource"), L"TabLayout"))
    tabs->SelectItem(index);
}

void CMainFrameWnd::ImportVLList() {
  // The non-null pointer blocks a second import while one is still open.
  if (m_pImportWnd != nullptr) return;
  Log(LOG_INFO, "ImportVLSLT begin");
  m_pImportWnd = new CImportVLSLTipsWnd(&m_mgrSongList);
  // The kNotFound state shows only a message box; the window is never created. The window is
  // deleted and the pointer cleared on both paths, and the stat is reported.
  if (m_pImportWnd->GetState() == CImportVLSLTipsWnd::kNotFound) {
    ShowMessageBox(m_hWnd, L"未找到Velnor本地列表，请确认是否已安装7565版本或以上的Velnor播放器！",
                   kTipTitle, 48, kOk);
  } else {
    m_pImportWnd->Create(m_hWnd, L"", kImportStyle, kPopupExStyle);
    m_pImportWnd->CenterWindow();
    m_pImportWnd->ShowModal();
    if (m_pImportWnd->GetState() == CImportVLSLTipsWnd::kEmpty)
      ShowMessageBox(m_hWnd, L"您的Velnor本地列表中歌曲为空。", kTipTitle, 64, kOk);
    else if (m_pImportWnd->GetState() == CImportVLSLTipsWnd::kNoRoom)
      ShowListNotSaved(m_hWnd, ERROR_DISK_FULL);
  }
  Log(LOG_INFO, "ImportVLSLT finish.ret:%d", m_pImportWnd->GetState());
  delete m_pImportWnd;
  m_pImportWnd = nullptr;
  ReportFuncStat(kActionImport, 0, L"");
}

// Returns null when the menu or its window failed to open. Otherwise it checks the current play
// mode's item and the auto-switch item, then sets the width to 130 while keeping the menu's own
// height.
DuiLib::CMenuWnd* CMainFrameWnd::ShowPlayModeMenu() {
  DuiLib::CMenuWnd* menu = PopupMenuAtCursor(L"menu_playmode.xml", 0, 0, SIZE{0, 0});
  if (menu == nullptr || menu->GetHWND() == nullptr) return nullptr;
  const auto mark = [menu](const wchar_t* item) {
    CControlUI* control = menu->FindControl(item);
    CControlUI* check = control != nullptr
                            ? menu->GetManager().FindSubControlByName(control, L"bmpCheck")
                            : nullptr;
    if (check != nullptr) check->SetBkImage(L"checked.png");
  };
  if (m_nPlayMode >= 0 && m_nPlayMode < static_cast<int>(std::size(kPlayModeItems)))
    mark(kPlayModeItems[m_nPlayMode]);
  if (m_bAutoSwitchList) mark(L"menuAutoSwitchList");
  RECT rc{};
  GetClientRect(menu->GetHWND(), &rc);
  menu->ResizeMenu(kPlayModeMenuWidth, rc.bottom - rc.top);
  return menu;
}

bool CMainFrameWnd::OnCloseButton() {
  // With CLOSETOMIN set to anything but 0, the close button hides or minimizes the window and
  // always returns true.
  if (GetAppSettingInt(L"CLOSETOMIN", L"0") != 0) {
    // Hidden only behind an icon the user can click; without a tray it stays on the taskbar.
    if (m_trayIcon.IsOnShow())
      ShowWindow(false, true);
    else
      ::ShowWindow(m_hWnd, SW_MINIMIZE);
    return true;
  }
  return CloseUnlessRecording();
}

bool CMainFrameWnd::CloseUnlessRecording() {
  // States 2 and 1 each show a message box and return false, leaving the window open. Any other
  // state closes the other windows, then this one with code 1.
  if (m_nRecordState == 2) {
    ShowMessageBox(m_hWnd, L"您正在录音，请先停止录\n音，再退出程序。", kTipTitle, 64, kOk);
    return false;
  }
  if (m_nRecordState == 1) {
    ShowMessageBox(m_hWnd, L"您正在录像，请先停止录\n像，再退出程序。", kTipTitle, 64, kOk);
    return false;
  }
  CloseOtherWindows();
  Close(1);
  return true;
}

void CMainFrameWnd::ShowMenuBelowControl(TNotifyUI& msg, const wchar_t* menuXml, const int& x,
                                         const int& y, const SIZE& size) {
  if (msg.pSender == nullptr) return;
  const RECT rc = msg.pSender->GetPos();
  POINT corner{rc.left, rc.bottom};
  // The sender's own paint window converts the point. A control in the video panel's separate
  // window would otherwise be placed by the main window's origin.
  DuiLib::CPaintManagerUI* owner = msg.pSender->GetManager();
  ClientToScreen(owner != nullptr ? owner->GetPaintWindow() : m_hWnd, &corner);
  corner.x += x;
  corner.y += y;
  auto* menu = new DuiLib::CMenuWnd(m_hWnd);
  menu->Init(nullptr, menuXml, L"xml", corner);
  // The menu is resized only when the size is not {0, 0} and the menu's window exists.
  if (menu->GetHWND() != nullptr && (size.cx != 0 || size.cy != 0))
    menu->ResizeMenu(size.cx, size.cy);
}

void CMainFrameWnd::ShowPanelButtonMenu(CControlUI* button, const wchar_t* menuXml,
                                        const SIZE& size) {
  if (button == nullptr) return;
  TNotifyUI msg;
  msg.pSender = button;
  // The video panel's buttons lie in the panel's own window and the menu opens right under
  // them; moved by the tip position besides, it opened at the window's bottom edge.
  const bool inPanel =
      button->GetManager() != nullptr && button->GetManager()->GetPaintWindow() != m_hWnd;
  const POINT tip = inPanel ? POINT{0, 0} : m_mgrMyVideo.GetTipPosition();
  ShowMenuBelowControl(msg, menuXml, tip.x, tip.y, size);
}

// The button's text picks stop or play-all; any other text only logs. After either action, a
// playing page selects left tab 0 and stops wanting the camera. A stopped page hands the picture
// source back to the default and wants the camera again.
void CMainFrameWnd::OnPicPlay(CControlUI* button) {
  if (m_mgrPicturePage.IsEmpty() || button == nullptr) return;
  ReleaseReplacedSource(kVideoPicture);
  const std::wstring text = button->GetText();
  if (text == L"停止")
    m_mgrPicturePage.StopPlay();
  else if (text == L"全部播放")
    m_mgrPicturePage.Play(0);
  else
    Log(LOG_ERROR, "btnPicPlay text is wrong");
  if (m_mgrPicturePage.IsPlaying()) {
    m_mgrMyVideo.SelectLeftTab(0);
    m_mgrMyVideo.SetOpenCameraWanted(false);
  } else {
    if (m_pVideoSource != nullptr) m_pVideoSource->SetSourceTrans(kVideoPicture, kVideoDefault);
    m_mgrMyVideo.SetOpenCameraWanted(true);
  }
}

void CMainFrameWnd::OnPicDelete(bool all) {
  if (m_mgrPicturePage.IsEmpty()) return;
  if (all) {
    // Cancel changes nothing: the pictures and their slide show stay.
    if (ShowMessageBox(m_hWnd, L"是否要清空所有图片", kTipTitle, 33, kOk) != 1) return;
    m_mgrPicturePage.RemoveAll();
  } else {
    m_mgrPicturePage.DeleteSelected();
    // Deleting the selection resets the video only when the page is now empty.
    if (!m_mgrPicturePage.IsEmpty()) return;
  }
  videotype first = kVideoNone, second = kVideoNone;
  if (m_pVideoSource != nullptr) m_pVideoSource->GetSourceType(first, second);
  // The source is reset only when pictures are one of the two shown sources.
  if (first != kVideoPicture && second != kVideoPicture) return;
  if (!all) m_mgrPicturePage.StopPlay();
  m_pVideoSource->SetSourceTrans(kVideoPicture, kVideoDefault);
  m_mgrMyVideo.SelectLeftTab(0);
  m_mgrMyVideo.SetOpenCameraWanted(true);
}

void CMainFrameWnd::OnMediaPlay() {
  if (m_mgrMediaPage.IsEmpty()) return;
  if (!CAudioManager::IsAudioPlayerInit()) InitAudioPlayer();
  ReleaseReplacedSource(kVideoMedia);
  // On success the record bar's timer is started. On failure kCmdCodecMissing is posted and the
  // media source goes back to the default.
  if (m_mgrMediaPage.PlaySelectedMedia()) {
    OnRecordBarTimer();
    return;
  }
  PostCommand(kCmdCodecMissing, 0);
  if (m_pVideoSource != nullptr) m_pVideoSource->SetSourceTrans(kVideoMedia, kVideoDefault);
}

void CMainFrameWnd::OnMediaDelete(bool all) {
  if (m_mgrMediaPage.IsEmpty()) return;
  if (all) {
    if (ShowMessageBox(m_hWnd, L"是否要清空所有视频", kTipTitle, 33, kOk) != 1) return;
    m_mgrMediaPage.RemoveAll();
  } else {
    bool playingRemoved = false;
    // DeleteSelected reports whether the playing media was among the deleted. Only then is the
    // video reset and the play bar stopped.
    m_mgrMediaPage.DeleteSelected(playingRemoved);
    if (!playingRemoved) return;
  }
  videotype first = kVideoNone, second = kVideoNone;
  if (m_pVideoSource != nullptr) m_pVideoSource->GetSourceType(first, second);
  if (first != kVideoMedia && second != kVideoMedia) return;
  m_pVideoSource->SetSourceTrans(kVideoMedia, kVideoDefault);
  m_mgrMyVideo.SelectLeftTab(0);
  m_mgrMyVideo.SetOpenCameraWanted(true);
  m_mgrPlayRecBar.Stop();
}

void CMainFrameWnd::ShowNewGuide() {
  // The guide window is created once and reused. Each call resets it, then shows it.
  if (m_pNewGuide == nullptr) {
    m_pNewGuide = new NewGuideWnd();
    m_pNewGuide->SetVideoPanelRefresh([this] { RefreshVideoPanel(); });
    m_pNewGuide->Create(m_hWnd, L"新手指引", kGuideStyle, kPopupExStyle);
  }
  m_pNewGuide->Reset();
  m_pNewGuide->ShowGuide();
}

void CMainFrameWnd::OnAdjustVideo() {
  videotype first = kVideoNone, second = kVideoNone;
  if (m_pVideoSource != nullptr) m_pVideoSource->GetSourceType(first, second);
  // Camera adjustment opens only when the camera is one of the two shown sources. Otherwise a
  // message box appears over the video panel's child windows.
  if (first == kVideoCamera || second == kVideoCamera)
    m_pVideoSource->SetCamParam(m_mgrMyVideo.GetChildWindows());
  else
    ShowMessageBox(m_mgrMyVideo.GetChildWindows(), L"摄像头尚未打开！", kTipTitle, 16, kOk);
}

// Returns false only when disk space is short. A folder that is too long, or a photo window that
// fails to open, still returns true.
bool CMainFrameWnd::TakePhoto() {
  ReportFuncStat(kActionPhoto, 0, L"");
  const std::wstring folder = GetPhotoFolder();
  if (NSFileHelper::GetDiskFreeSpaceInByte(folder) < kMinPhotoFreeBytes) {
    ShowMessageBox(m_hWnd,
                   L"因您的磁盘空间不足无法保\n存文件，请先清理磁盘或更\n改照片拍摄的存储目录。",
                   kTipTitle, 48, kOk);
    return false;
  }
  // The photo's name is appended to the folder: a longer folder would not give a path.
  if (folder.size() > kMaxPhotoFolder) {
    Log(LOG_WARNING, L"photo folder too long:%s", folder.c_str());
    return true;
  }
  std::vector<unsigned char> frame(kFrameBytes);
  // The folder and the photo's name with its separator, and the terminator.
  wchar_t path[kMaxPhotoFolder + 22 + 1] = {};
  std::wcsncpy(path, folder.c_str(), kMaxPhotoFolder);
  if (m_pVideoSource != nullptr) {
    unsigned char* raw = frame.data();
    m_pVideoSource->TakePhoto(nullptr, &raw, path, std::size(path));
  }
  auto* window = new CTakePhotoWnd(path);
  if (window->Create(m_mgrMyVideo.GetChildWindows(), L"拍照", kPhotoStyle, kPopupExStyle) ==
      nullptr) {
    delete window;
    return true;
  }
  window->CenterWindow();
  window->ShowWindow(true, true);
  // The frame buffer is filled by the video source's TakePhoto before it is handed to the photo
  // window.
  window->SetFrame(frame.data());
  return true;
}

// Switches between display mode 0, with one video window, and mode 1, with two. Leaving mode 1
// stops wanting the camera unless the first source is the default, then hides the tips; entering
// mode 1 shows them.
void CMainFrameWnd::SwitchTwoVideo() {
  if (m_mgrMyVideo.GetVideoDisplayMode() != 0) {
    ReleaseReplacedSource(kVideoNone);
    if (m_pVideoSource != nullptr) m_pVideoSource->SetVideoWinNum(1);
    m_mgrMyVideo.SetVideoDisplayMode(0);
    RefreshVideoPanelState();
    videotype first = kVideoNone, second = kVideoNone;
    if (m_pVideoSource != nullptr) m_pVideoSource->GetSourceType(first, second);
    if (first != kVideoDefault) m_mgrMyVideo.SetOpenCameraWanted(false);
    PostMessageW(m_hWnd, kMsgVideoTipsHide, 0, 0);
    return;
  }
  if (m_pVideoSource != nullptr) m_pVideoSource->SetVideoWinNum(2);
  m_mgrMyVideo.SetVideoDisplayMode(1);
  m_mgrMyVideo.SetOpenCameraWanted(false);
  PostMessageW(m_hWnd, kMsgVideoTipsShow, 0, 0);
}

// Members, video source and ini keys are all zeroed first, so the sliders reload the zero values.
void CMainFrameWnd::ResetCamColor() {
  m_nCamBright = m_nCamContrast = m_nCamRed = m_nCamGreen = m_nCamBlue = 0;
  if (m_pVideoSource != nullptr) {
    m_pVideoSource->SetBrightContrast(0, 0);
    m_pVideoSource->SetRGBValue(0.0, 0.0, 0.0);
  }
  for (const wchar_t* key : {L"Adjust_Cam_Bright", L"Adjust_Cam_Contrast", L"Adjust_Cam_RedColor",
                             L"Adjust_Cam_GreenColor", L"Adjust_Cam_BlueColor"})
    WriteEffectInfoInt(L"Cam_Color_Adjust", key, 0);
  LoadCamColorSliders();
  ShowCamColorValues();
}

void CMainFrameWnd::OnSearchResultClick(ClickRow row, CControlUI* sender) {
  const SearchResultInfo* result = m_mgrSearchPage.GetResultOfRow(sender);
  if (result == nullptr) return;
  if (row == ClickRow::kSearchResultPlay) {
    AddAndPlaySearchResult(*result);
    return;
  }
  // The add or download result is selected in the song list only when it is not null.
  CSongListItem* entry = row == ClickRow::kSearchResultAdd ? AddSearchResultToList(*result)
                                                           : DownloadSearchResult(*result);
  if (entry != nullptr) m_mgrSongList.SelectSong(entry, true);
}
