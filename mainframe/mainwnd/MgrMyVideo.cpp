/*
 * Builds the left tab strip into the skin's "leftTab" container at run time and creates the video
 * panel window; most later calls are forwarded to the panel and do nothing while it is absent. Two
 * flags decide what shows. m_bRegion is true while the tab buttons show and false while the video
 * is enlarged. m_bOpenCameraWanted is true when the camera is neither open nor desktop-only. The
 * panel and its open-camera button show only while the own-video tab is current or the video is
 * enlarged.
 */
#include "MgrMyVideo.h"

#include <string>
#include <vector>

#include "MainFrameRoutes.h"
#include "ShellFunctions.h"
#include "VideoSource.h"
#include "duilib/UICommonControls.h"
#include "tools/Tools.h"
#include "utility/Files.h"
#include "win32/Ini.h"
#include "win32/Strings.h"
#include "win32/Window.h"

namespace {

constexpr UINT kBadgeFrameMs = 100;
constexpr DWORD kPanelStyle = 0x56000000;
constexpr DWORD kPanelExStyle = 0x108;
constexpr POINT kPanelAt{1, 184};

// Each set has four frames. The "Sel" set is used while the own-video tab is current.
const std::vector<std::wstring>& BadgeFrames(bool videoTab) {
  static const std::vector<std::wstring> selected{
      L"BroadcastIcon/BroadcastIconSel_0.png", L"BroadcastIcon/BroadcastIconSel_1.png",
      L"BroadcastIcon/BroadcastIconSel_2.png", L"BroadcastIcon/BroadcastIconSel_3.png"};
  static const std::vector<std::wstring> normal{
      L"BroadcastIcon/BroadcastIcon_0.png", L"BroadcastIcon/BroadcastIcon_1.png",
      L"BroadcastIcon/BroadcastIcon_2.png", L"BroadcastIcon/BroadcastIcon_3.png"};
  return videoTab ? selected : normal;
}

// Creates a floating control placed by a "pos" string (left, top, right and bottom inside the
// parent) and adds it to parent. The returned pointer lets the caller change the control later.
template <typename T>
T* AddFloating(DuiLib::CContainerUI* parent, const wchar_t* name, const wchar_t* pos) {
  auto* control = new T();
  if (name != nullptr) control->SetName(name);
  control->SetAttribute(L"float", L"true");
  control->SetAttribute(L"pos", pos);
  parent->Add(control);
  return control;
}

// The option joins the group "leftPaneOpt", so selecting one tab button clears the other. Its
// image file is a column of 165×35 states: rows starting at 0, 35 and 105 give the normal, hot and
// selected looks.
DuiLib::COptionUI* AddTabOption(DuiLib::CContainerUI* parent, const wchar_t* name,
                                const wchar_t* pos, const std::wstring& file) {
  auto* option = AddFloating<DuiLib::COptionUI>(parent, name, pos);
  option->SetGroup(L"leftPaneOpt");
  option->SetAttribute(L"normalimage", (L"file='" + file + L"' source='0,0,165,35'").c_str());
  option->SetAttribute(L"hotimage", (L"file='" + file + L"' source='0,35,165,70'").c_str());
  option->SetAttribute(L"selectedimage", (L"file='" + file + L"' source='0,105,165,140'").c_str());
  return option;
}

}  // namespace

bool SkinArchiveIntact(const std::wstring& skinFolder) {
  // A missing archive has the empty digest, which an empty stored one matches.
  const std::wstring archive = skinFolder + L"/skin.zip";
  // The digest comes back as UTF-8 text and is widened so it can be compared with the ini value.
  const std::wstring computed = win32::FromUtf8(GetFileMd5(archive));
  wchar_t expected[260] = {};
  const std::wstring config = skinFolder + L"/config.ini";
  // Reads at most 259 characters of [info] md5, with an empty default.
  GetPrivateProfileStringW(L"info", L"md5", L"", expected, 259, config.c_str());
  Log(LOG_INFO, L"md5 of skin.zip: %s;default:%s", computed.c_str(), expected);
  return EqualNoCase(computed, expected);
}

CMgrMyVideo::CMgrMyVideo(HWND* ownerWindow, DuiLib::CPaintManagerUI* manager,
                         VideoSource** videoSource)
    : CMgrPageBase(ownerWindow, videoSource), m_pManager(manager) {}

CMgrMyVideo::~CMgrMyVideo() = default;

bool CMgrMyVideo::InitData(DuiLib::INotifyUI* notifier, int skin) {
  m_pTabs = static_cast<DuiLib::CTabLayoutUI*>(m_pManager->FindControl(L"tabs"));
  // A missing "tabs" control points to a damaged skin, so the archive is checked and the user may
  // be told to reinstall. Setup still goes on.
  if (m_pTabs == nullptr) CheckSkinArchive();
  BuildLeftTabs();
  HWND owner = GetOwnerWindow();
  // The panel gets this object as its host, so it can reach the video source and ask for a
  // two-video mode switch.
  m_pPanel = std::make_unique<CWndVideoPanel>(notifier, owner, skin, this);
  if (m_pPanel->Create(owner, L"放大窗口", kPanelStyle, kPanelExStyle) == nullptr) {
    // On failure the panel is dropped, so every forwarder below sees null and does nothing.
    m_pPanel.reset();
    return false;
  }
  ::ShowWindow(m_pPanel->GetHWND(), SW_SHOW);
  // The panel is moved to (1, 184) without changing its size or z-order and without activating it.
  SetWindowPos(m_pPanel->GetHWND(), nullptr, kPanelAt.x, kPanelAt.y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

void CMgrMyVideo::CheckSkinArchive() {
  Log(LOG_ERROR, "m_lpTabLeftRegion is NULL!");
  if (!SkinArchiveIntact())
    MessageBoxW(nullptr, L"数据文件被破坏，请重新安装！", L"错误", MB_OK | MB_ICONERROR);
}

void CMgrMyVideo::BuildLeftTabs() {
  auto* region = static_cast<DuiLib::CContainerUI*>(m_pManager->FindControl(L"leftTab"));
  if (region == nullptr) return;
  m_pOptMyVideo = AddTabOption(region, L"opMyVideo", L"10,9,175,44", L"opt_myvideo.png");
  m_pOptMyVideo->SetToolTip(L"我的视频");
  // The own-video button starts selected, matching tab 0.
  m_pOptMyVideo->Selected(true);
  // The live badge sits on the own-video button and stays hidden until ShowLiveBadge is called.
  m_pLiveBadge = AddFloating<DuiLib::CControlGifUI>(region, nullptr, L"135,21,149,33");
  m_pLiveBadge->SetToolTip(L"您正在Corvane网直播…");
  m_pLiveBadge->SetVisible(false);
  m_pLiveBadge->SetFrameImages(BadgeFrames(true), kBadgeFrameMs);
  m_pOptMySongList = AddTabOption(region, L"opMySongList", L"175,9,340,44", L"opt_mysonglist.png");
  m_pOptMySongList->SetToolTip(L"我的歌单");
  // This single bar covers both button slots and is shown instead of them while the video is
  // enlarged.
  m_pCtrlMySongList = AddFloating<DuiLib::CControlUI>(region, L"ctrlMySongList", L"10,9,340,44");
  m_pCtrlMySongList->SetBkImage(L"ctrl_mysonglist.png");
  m_pCtrlMySongList->SetVisible(false);
}

int CMgrMyVideo::GetCurrentTab() const { return m_pTabs != nullptr ? m_pTabs->GetCurSel() : -1; }

// Example: tab 1 with the tab buttons shown gives false, so the panel is hidden. Tab 1 while
// enlarged (m_bRegion false) gives true.
bool CMgrMyVideo::IsPanelInView() const { return GetCurrentTab() == 0 || !m_bRegion; }

void CMgrMyVideo::SelectTab(int index) {
  // Without "tabs" (a broken skin) there is nothing to switch.
  if (m_pTabs == nullptr || index == m_pTabs->GetCurSel()) return;
  // The badge switches to the selected frames on tab 0 and to the normal frames on any other tab.
  if (m_pLiveBadge != nullptr) m_pLiveBadge->SetFrameImages(BadgeFrames(index == 0), kBadgeFrameMs);
  m_pTabs->SelectItem(index);
  if (m_pPanel == nullptr) return;
  // On tab 1 the panel hides only while the tab buttons show. In the enlarged layout it stays up.
  if (index == 0)
    ::ShowWindow(m_pPanel->GetHWND(), SW_SHOW);
  else if (index == 1 && m_bRegion)
    ::ShowWindow(m_pPanel->GetHWND(), SW_HIDE);
}

void CMgrMyVideo::SelectLeftTab(int index) {
  // Tab 0 is reselected only while the tab buttons are shown.
  if (index == 0 && m_bRegion && m_pOptMyVideo != nullptr) m_pOptMyVideo->Selected(true);
  if (index == 1) SelectSongListTab();
}

void CMgrMyVideo::SelectSongListTab() {
  if (m_pOptMySongList != nullptr) m_pOptMySongList->Selected(true);
}

void CMgrMyVideo::SetLeftTabsVisible(bool visible) {
  // The flag is set before SelectTab runs, because SelectTab decides whether to hide the panel
  // from it.
  m_bRegion = visible;
  if (m_pCtrlMySongList != nullptr) m_pCtrlMySongList->SetVisible(!visible);
  if (m_pOptMyVideo != nullptr) m_pOptMyVideo->SetVisible(visible);
  if (m_pOptMySongList != nullptr) m_pOptMySongList->SetVisible(visible);
  // Example: EnlargeVideo passes false. The bar shows, both options hide and tab 1 is selected,
  // yet the panel stays visible because m_bRegion is now false.
  SelectTab(visible ? 0 : 1);
}

void CMgrMyVideo::ShowVideoPanel(bool show) {
  if (m_pPanel == nullptr) return;
  const bool inView = IsPanelInView();
  ::ShowWindow(m_pPanel->GetHWND(), show && inView ? SW_SHOW : SW_HIDE);
  ShowOpenCameraButton(m_bOpenCameraWanted && show && inView);
}

void CMgrMyVideo::ShowOpenCameraButton(bool show) {
  if (m_pPanel == nullptr) return;
  // When shown, the button is laid out first. When hidden, the panel both hides it and clears its
  // shown state.
  if (show) {
    UpdateOpenCameraButton();
    m_pPanel->ShowOpenCameraButton(true);
  } else {
    m_pPanel->HideOpenCameraButton();
    m_pPanel->ShowOpenCameraButton(false);
  }
}

void CMgrMyVideo::SetOpenCameraWanted(bool wanted) {
  m_bOpenCameraWanted = wanted;
  ShowOpenCameraButton(wanted && IsPanelInView());
}

void CMgrMyVideo::ApplyOpenCameraWanted(bool hidden) {
  // Does nothing unless the button is wanted; hidden true takes it down.
  if (m_bOpenCameraWanted) ShowOpenCameraButton(!hidden && IsPanelInView());
}

void CMgrMyVideo::UpdateOpenCameraButton() {
  // The panel's children are laid out again only when the button would actually be visible.
  if (m_pPanel != nullptr && m_bOpenCameraWanted && IsPanelInView()) m_pPanel->LayoutChildWindows();
}

void CMgrMyVideo::SetCameraState(bool cameraOpen, bool desktopOnly) {
  // Example: camera closed and not desktop-only makes the open-camera button wanted; opening the
  // camera removes it.
  SetOpenCameraWanted(!cameraOpen && !desktopOnly);
  if (m_pPanel != nullptr) m_pPanel->SetCameraButton(cameraOpen);
}

void CMgrMyVideo::ShowLiveBadge(bool show) {
  if (m_pLiveBadge != nullptr) m_pLiveBadge->SetVisible(show);
  if (m_pPanel != nullptr) m_pPanel->ShowLiveBadge(show);
}

void CMgrMyVideo::EnlargeVideo() {
  SetLeftTabsVisible(false);
  if (m_pPanel != nullptr) m_pPanel->EnlargeVideo();
}

void CMgrMyVideo::RestoreVideo() {
  SetLeftTabsVisible(true);
  if (m_pPanel != nullptr) m_pPanel->RestoreVideo();
}

bool CMgrMyVideo::IsVideoEnlarged() const { return m_pPanel != nullptr && m_pPanel->IsEnlarged(); }

int CMgrMyVideo::GetVideoDisplayMode() const {
  return m_pPanel != nullptr ? m_pPanel->GetVideoDisplayMode() : 0;
}

void CMgrMyVideo::SetVideoDisplayMode(int mode) {
  if (m_pPanel != nullptr) m_pPanel->SetVideoDisplayMode(mode);
}

void CMgrMyVideo::ToggleTwoVideoMode() {
  VideoSource* source = GetVideoSource();
  const int mode = GetVideoDisplayMode();
  // Modes 1 and 2 swap, and the video source is told before the panel. Mode 0 (single) is left as
  // it is.
  if (mode == 1) {
    if (source != nullptr) source->SwitchDiplayMode(false);
    SetVideoDisplayMode(2);
  } else if (mode == 2) {
    if (source != nullptr) source->SwitchDiplayMode(true);
    SetVideoDisplayMode(1);
  }
}

HWND CMgrMyVideo::GetPreviewWindow() const {
  CWndMyVideo* video = m_pPanel != nullptr ? m_pPanel->GetVideoWindow() : nullptr;
  return video != nullptr ? video->GetSafeHwnd() : nullptr;
}

void CMgrMyVideo::ShowRecordBar(bool show) {
  if (m_pPanel != nullptr) m_pPanel->ShowRecordBar(show);
}

void CMgrMyVideo::SetRecordBarPlaying(bool playing) {
  if (m_pPanel != nullptr) m_pPanel->SetRecordBarPlaying(playing);
}

void CMgrMyVideo::SetRecordBarTime(int seconds) {
  if (m_pPanel != nullptr) m_pPanel->SetRecordBarTime(seconds);
}

void CMgrMyVideo::SetRecordBarRange(int minimum, int maximum) {
  if (m_pPanel != nullptr) m_pPanel->SetRecordBarRange(minimum, maximum);
}

void CMgrMyVideo::SetRecordBarMute(bool muted) {
  if (m_pPanel != nullptr) m_pPanel->SetRecordBarMute(muted);
}

int CMgrMyVideo::SetRecordBarVolumeMuted(bool muted) {
  // Returns 0 when there is no panel.
  return m_pPanel != nullptr ? m_pPanel->SetRecordBarVolumeMuted(muted) : 0;
}

void CMgrMyVideo::SetRecordBarVolume(int value) {
  if (m_pPanel != nullptr) m_pPanel->SetRecordBarVolume(value);
}

void CMgrMyVideo::SetRecordBarPosition(int value) {
  if (m_pPanel != nullptr) m_pPanel->SetRecordBarPosition(value);
}

void CMgrMyVideo::SetRecordButton(bool recording) {
  if (m_pPanel != nullptr) m_pPanel->SetRecordButton(recording);
}

void CMgrMyVideo::SetTransferButton(bool broadcasting) {
  if (m_pPanel != nullptr) m_pPanel->SetTransferButton(broadcasting);
}

POINT CMgrMyVideo::GetTipPosition() const {
  // Returns (0, 0) when there is no panel.
  return m_pPanel != nullptr ? m_pPanel->GetTipPosition() : POINT{0, 0};
}

void CMgrMyVideo::RefreshVideoPanel() {
  // Only the enlarged layout needs its child windows refreshed.
  if (m_pPanel != nullptr && !m_bRegion) m_pPanel->RefreshChildWindows();
}

void CMgrMyVideo::SetVideoBackground(const std::wstring& background, const std::wstring& enlarged) {
  if (m_pPanel != nullptr) m_pPanel->SetBackground(background, enlarged);
}

void CMgrMyVideo::ShowVideoTips() {
  if (m_pPanel != nullptr) m_pPanel->ShowVideoTips();
}

void CMgrMyVideo::HideVideoTips() {
  if (m_pPanel != nullptr) m_pPanel->HideVideoTips();
}

HWND CMgrMyVideo::GetVideoPanelHwnd() const {
  return m_pPanel != nullptr ? m_pPanel->GetHWND() : nullptr;
}

HWND CMgrMyVideo::GetChildWindows() const {
  return m_pPanel != nullptr ? m_pPanel->GetChildWindows() : nullptr;
}
