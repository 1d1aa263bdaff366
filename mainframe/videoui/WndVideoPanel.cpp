/*
 * Builds the main window's video panel and switches it between a normal layout inside the main
 * window and an enlarged layout inside a backdrop window. On WM_CREATE it loads the panel layout,
 * adds the play bar and control pane by code, creates the video window with its overlay child
 * windows, and applies the skin backgrounds. EnlargeVideo and RestoreVideo reparent and resize the
 * panel, and ApplyLayout moves every piece that differs between the two layouts. While enlarged,
 * mouse messages on the panel drag the backdrop unless the press lands on an excluded area. The
 * play-bar and pane-button setters look controls up by name through the paint manager.
 */
#include "WndVideoPanel.h"

#include <iterator>

#include "DuiHelpers.h"
#include "MgrSkinSwitch.h"
#include "PopupWindow.h"
#include "win32/Format.h"
#include "win32/Gdi.h"

using namespace DuiLib;

namespace {

// Passed as the control id when the video window is created.
constexpr UINT kVideoWindowId = 39167;
// Video window rectangles in panel coordinates: 334-14 by 246-6 gives 320 x 240 normal, and 650-10
// by 515-35 gives 640 x 480 enlarged.
constexpr RECT kVideoNormal{14, 6, 334, 246};
constexpr RECT kVideoEnlarged{10, 35, 650, 515};
// The panel's place in the main window's client area in the normal layout, which gives 349 x 366.
constexpr RECT kPanelNormal{1, 184, 350, 550};
constexpr SIZE kPanelEnlarged{660, 647};
// Fixed heights given to "videoContainer", which sits above the control pane, so the pane moves
// down by the difference when enlarged.
constexpr int kContainerNormal = 266;
constexpr int kContainerEnlarged = 531;
// Added to each pane button's float position on enlarging and subtracted on restoring;
// btnTakePhoto goes from (6, 26) to (155, 18).
constexpr POINT kPaneOffset{149, -8};
// Far enough out of view that HideOpenCameraButton hides the button until the next Layout moves it
// back to its anchor.
constexpr POINT kOffScreen{-2000, -2000};
constexpr UINT kTipsDelayMs = 3000;
// Moves a window without resizing it, changing its z-order or activating it.
constexpr UINT kChildMove = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
constexpr DWORD kVisibleChild = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

// The play bar and its controls, in panel coordinates, normal then enlarged.
struct PlayBarPlace {
  const wchar_t* name;
  RECT normal;
  RECT enlarged;
};
// The bar must stay at index 0 of kPlayBarPlaces, because PlacePlayBar and StartsDrag read its
// rectangle from there.
constexpr const wchar_t* kPlayBar = L"horPlayRecBar";
constexpr PlayBarPlace kPlayBarPlaces[] = {
    {kPlayBar, {14, 246, 334, 266}, {10, 515, 650, 535}},
    {L"btnVideoPlay", {26, 250, 37, 263}, {19, 519, 30, 532}},
    {L"sliderVideo", {40, 246, 199, 266}, {35, 515, 459, 535}},
    {L"txtVideoStartTime", {196, 247, 244, 267}, {456, 516, 504, 536}},
    {L"btnVideoSpeaker", {253, 249, 269, 263}, {510, 518, 526, 532}},
    {L"sliderVideoVolume", {272, 246, 329, 266}, {529, 515, 646, 535}},
};

// The pane buttons that switch say what a click does now.
constexpr const wchar_t* kRecordTip = L"录制";
constexpr const wchar_t* kStopRecordTip = L"停止录制";
constexpr const wchar_t* kCameraTip = L"打开摄像头";
constexpr const wchar_t* kCloseCameraTip = L"关闭摄像头";
constexpr const wchar_t* kBroadcastTip = L"屏幕直播";
constexpr const wchar_t* kStopBroadcastTip = L"停止屏幕直播";

// Only these buttons are shifted by kPaneOffset in ApplyLayout; btnAdjustVideo is left out because
// it only ever shows in the enlarged layout.
constexpr const wchar_t* kPaneButtons[] = {L"btnTakePhoto", L"btnRecordVideo",
                                           L"btnOpenCameraInPanel", L"btnSound", L"btnBroadcast"};

// Where a press in the enlarged layout does not drag (backdrop client coordinates).
constexpr RECT kDragExclusions[] = {
    {155, 549, 203, 623}, {221, 549, 269, 623}, {287, 539, 355, 623}, {376, 549, 424, 623},
    {441, 549, 489, 623}, {583, 583, 644, 609}, {628, 11, 644, 27}};

// Writes the rectangle as the "pos" attribute "left,top,right,bottom"; a null control is ignored.
void SetFloatPos(CControlUI* control, RECT pos) {
  if (control == nullptr) return;
  control->SetAttribute(
      L"pos", win32::FormatWide(L"%d,%d,%d,%d", pos.left, pos.top, pos.right, pos.bottom).c_str());
}

// For example, ("btnrec", "hot") gives "file='btnrec_hot.png'".
std::wstring StateImage(const wchar_t* prefix, const wchar_t* state) {
  return win32::FormatWide(L"file='%s_%s.png'", prefix, state);
}

// Pane buttons pass false, so they keep no disabled image; the play bar's buttons pass true.
void SetButtonLooks(CButtonUI* button, const wchar_t* prefix, bool withDisabled) {
  if (button == nullptr) return;
  button->SetNormalImage(StateImage(prefix, L"nor").c_str());
  button->SetHotImage(StateImage(prefix, L"hot").c_str());
  button->SetPushedImage(StateImage(prefix, L"push").c_str());
  if (withDisabled) button->SetDisabledImage(StateImage(prefix, L"disable").c_str());
}

// The object is owned before Create is tried, so it is freed by the unique_ptr even if creation
// fails. The window starts at zero size and position, and Layout places it later.
template <typename W>
bool CreateChild(std::unique_ptr<W>& window, W* made, HWND parent, const wchar_t* title,
                 DWORD style) {
  window.reset(made);
  return window->Create(parent, title, style, WS_EX_WINDOWEDGE, 0, 0, 0, 0) != nullptr;
}

// Skips objects whose window was never created; the size stays as it is.
void MoveChild(CWindowWnd* window, POINT to) {
  if (window != nullptr && window->GetHWND() != nullptr)
    SetWindowPos(window->GetHWND(), nullptr, to.x, to.y, 0, 0, kChildMove);
}

void ShowChild(CWindowWnd* window, bool show) {
  if (window != nullptr && window->GetHWND() != nullptr)
    ::ShowWindow(window->GetHWND(), show ? SW_SHOW : SW_HIDE);
}

}  // namespace

// --- child windows

void CVideoPanelChildren::UseLayout(bool enlarged) {
  // Anchors in the video window's client coordinates. The live badge keeps 39 px from the right
  // edge in both layouts: 320-281 and 640-601.
  m_ptOpenCamera = enlarged ? POINT{236, 364} : POINT{76, 156};
  m_ptTipsMainVideo = enlarged ? POINT{0, 462} : POINT{0, 222};
  m_ptTipsDefault = enlarged ? POINT{231, 462} : POINT{71, 222};
  m_ptLiveBadge = enlarged ? POINT{601, 0} : POINT{281, 0};
  m_ptMenu = enlarged ? POINT{622, 530} : POINT{306, 260};
}

// The enlarge, two-video and mode-switch buttons sit at the same spots in both layouts. m_ptMenu
// is not a window position; GetTipPosition reads it.
void CVideoPanelChildren::Layout() {
  MoveChild(m_pOpenCamera.get(), m_ptOpenCamera);
  MoveChild(m_pTipsMainVideo.get(), m_ptTipsMainVideo);
  MoveChild(m_pTipsDefault.get(), m_ptTipsDefault);
  MoveChild(m_pLiveBadge.get(), m_ptLiveBadge);
  MoveChild(m_pEnlarge.get(), POINT{0, 0});
  MoveChild(m_pTwoVideo.get(), POINT{20, 0});
  MoveChild(m_pModeSwitch.get(), POINT{40, 0});
}

// With no video window the mode is not stored, and GetDisplayMode reports 0.
void CVideoPanelChildren::SetDisplayMode(int mode) {
  if (m_pVideo) m_pVideo->SetDisplayMode(mode);
}

int CVideoPanelChildren::GetDisplayMode() const {
  return m_pVideo ? m_pVideo->GetDisplayMode() : 0;
}

// --- the panel

CWndVideoPanel::CWndVideoPanel(INotifyUI* notifier, HWND parent, int skin, IVideoPanelHost* host)
    : m_pNotifier(notifier), m_hParent(parent), m_pHost(host), m_nSkin(skin) {}

// The windows go with the object (the child windows before their objects): nothing may reach
// a deleted one.
CWndVideoPanel::~CWndVideoPanel() {
  if (m_hWnd != nullptr && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  if (m_pBackdrop && IsWindow(m_pBackdrop->GetHWND())) DestroyWindow(m_pBackdrop->GetHWND());
}

LRESULT CWndVideoPanel::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      // The layout must be loaded before BuildControls can find "blankVideoMain". SetBackground
      // comes last because ApplyBackground needs that same control.
      BuildWindowLayout(m_pm, m_hWnd, L"wnd_videopanel.xml", m_pNotifier);
      BuildControls();
      CreateChildWindows();
      std::wstring background, videoPanel, menuStrip, songList;
      GetReplaceSkinImagePaths(background, videoPanel, menuStrip, songList, m_nSkin);
      SetBackground(background, videoPanel);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      break;
    case WM_SIZE:
      // The rounded window region is rebuilt on every size change, including the switch between
      // layouts.
      ApplyRoundRegion(m_hWnd, m_pm);
      break;
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCHITTEST:
    case WM_NCACTIVATE:
      // Non-client messages are answered here and never reach the paint manager.
      return HandlePopupMessage(m_hWnd, m_pm, msg, wParam, lParam);
    case WM_TIMER:
      // Only the default tip is hidden; the main-video tip stays until HideVideoTips. Killing the
      // timer makes it fire once.
      if (wParam == kTimerVideoTips) {
        ShowChild(m_children.m_pTipsDefault.get(), false);
        KillTimer(m_hWnd, kTimerVideoTips);
        return 0;
      }
      break;
    case WM_LBUTTONDOWN: {
      // Every press clears the flag, so in the normal layout, or before any backdrop exists, a
      // move never drags.
      m_bDragging = false;
      if (!m_bEnlarged || !m_pBackdrop) break;
      // The press is kept in screen coordinates for the move deltas, and converted to backdrop
      // client coordinates for the exclusion test. The panel sits at (0, 0) in the backdrop, so
      // panel coordinates and backdrop client coordinates agree.
      m_ptLast = ScreenPoint(lParam);
      POINT inBackdrop = m_ptLast;
      ScreenToClient(m_pBackdrop->GetHWND(), &inBackdrop);
      m_bDragging = StartsDrag(inBackdrop);
      break;
    }
    case WM_MOUSEMOVE:
      if (m_pBackdrop && m_bDragging) {
        // The backdrop is offset by the pointer's move since the last message; going from (500,
        // 300) to (510, 295) shifts it by (10, -5). Storing the new point makes the next delta
        // relative to this one.
        const POINT now = ScreenPoint(lParam);
        RECT rc{};
        GetWindowRect(m_pBackdrop->GetHWND(), &rc);
        OffsetRect(&rc, now.x - m_ptLast.x, now.y - m_ptLast.y);
        ::MoveWindow(m_pBackdrop->GetHWND(), rc.left, rc.top, rc.right - rc.left,
                     rc.bottom - rc.top, TRUE);
        m_ptLast = now;
      }
      break;
    case WM_LBUTTONUP:
      m_ptLast = ScreenPoint(lParam);
      m_bDragging = false;
      break;
    default:
      break;
  }
  // Messages not answered above, including those handled by a case that breaks, go on to the paint
  // manager and then the default handler.
  LRESULT lRes = 0;
  if (m_pm.MessageHandler(msg, wParam, lParam, lRes)) return lRes;
  return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

// The message's point is where the pointer was when it was sent; in screen coordinates it
// stays right while the backdrop (and the panel with it) moves.
POINT CWndVideoPanel::ScreenPoint(LPARAM lParam) const {
  // GET_X_LPARAM keeps the sign, so points left of or above the panel come out negative rather
  // than huge.
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ClientToScreen(m_hWnd, &pt);
  return pt;
}

// The play bar only blocks a drag while it is visible; its enlarged rectangle is checked in panel
// coordinates, which equal backdrop coordinates here.
bool CWndVideoPanel::StartsDrag(POINT pt) const {
  for (const RECT& excluded : kDragExclusions)
    if (PtInRect(&excluded, pt)) return false;
  const CControlUI* bar = Find(kPlayBar);
  if (bar != nullptr && bar->IsVisible() && PtInRect(&kPlayBarPlaces[0].enlarged, pt)) return false;
  return true;
}

void CWndVideoPanel::BuildControls() {
  auto* main = Find<CContainerUI>(L"blankVideoMain");
  // Without this control none of the bar or pane controls are built, and every later Find for them
  // returns null.
  if (main == nullptr) return;
  CHorizontalLayoutUI* container = AddHorizontalLayout(main, L"videoContainer", kContainerNormal);
  CButtonUI* back = AddFloatButton(container, L"btnReturnVideo", RECT{628, 11, 644, 27},
                                   L"btn_returnvideo_nor.png", L"btn_returnvideo_hot.png",
                                   L"btn_returnvideo_push.png", nullptr, L"还原视频窗口");
  if (back != nullptr) back->SetVisible(false);

  // The bar is 20 px high and hidden until ShowRecordBar shows it.
  CHorizontalLayoutUI* bar = AddHorizontalLayout(container, kPlayBar, 20);
  if (bar != nullptr) {
    bar->SetFloat(true);
    bar->SetBkColor(0xFF999082);
    bar->SetVisible(false);
    // The bar's controls are placed by PlacePlayBar.
    AddFloatButton(bar, L"btnVideoPlay", RECT{}, L"file='btnplayrec_nor.png'",
                   L"file='btnplayrec_hot.png'", L"file='btnplayrec_push.png'",
                   L"file='btnplayrec_disable.png'", L"播放");
    AddFloatSlider(bar, L"sliderVideo", RECT{}, 20, L"file='sldrec_bk.png' corner='16,0,16,0'",
                   L"file='sldrec_fg.png' corner='16,0,0,0'", L"file='sldrec_thumb_nor.png'",
                   L"file='sldrec_thumb_hot.png'", L"file='sldrec_thumb_push.png'", SIZE{18, 18},
                   0);
    AddFloatText(bar, L"txtVideoStartTime", RECT{}, L"00:00", 0xFFF2EFE9, 2);
    AddFloatButton(bar, L"btnVideoSpeaker", RECT{}, L"file='btnspeakon_nor.png'",
                   L"file='btnspeakon_hot.png'", L"file='btnspeakon_push.png'",
                   L"file='btnspeakon_disable.png'", L"音量");
    AddFloatSlider(bar, L"sliderVideoVolume", RECT{}, 20, L"file='sldrec_bk.png' corner='8,0,8,0'",
                   L"file='sldrec_fg.png' corner='16,0,4,0'", L"file='sldrec_thumb_nor.png'",
                   L"file='sldrec_thumb_hot.png'", L"file='sldrec_thumb_push.png'", SIZE{18, 18},
                   100);
  }
  // Runs after the bar's controls exist; it gives them the normal-layout places that their empty
  // rectangles left open.
  PlacePlayBar(false);

  CHorizontalLayoutUI* pane = AddHorizontalLayout(main, L"controlPane", 100);
  struct PaneButton {
    const wchar_t* name;
    RECT pos;
    const wchar_t* prefix;
    const wchar_t* tooltip;
  };
  // Pictures only: their tooltips say what each does.
  static constexpr PaneButton kPane[] = {
      {L"btnTakePhoto", {6, 26, 54, 100}, L"btntakepic", L"拍照"},
      {L"btnRecordVideo", {72, 26, 120, 100}, L"btnrec", kRecordTip},
      {L"btnOpenCameraInPanel", {138, 16, 206, 100}, L"btncam", kCameraTip},
      {L"btnSound", {227, 26, 275, 100}, L"btneffect", L"音效"},
      {L"btnBroadcast", {292, 26, 340, 100}, L"btntransfer", kBroadcastTip}};
  // Each button is created with empty images, and the prefix then fills in its normal, hot and
  // pushed pictures.
  for (const auto& b : kPane)
    SetButtonLooks(AddFloatButton(pane, b.name, b.pos, L"", L"", L"", nullptr, b.tooltip), b.prefix,
                   false);
  // Already at its enlarged place: 52 + 531 (the enlarged container height) gives 583, the top of
  // its entry in kDragExclusions.
  CButtonUI* adjust = AddTextButton(pane, L"btnAdjustVideo", RECT{583, 52, 644, 78}, L"调整画质");
  if (adjust != nullptr) adjust->SetVisible(false);
}

void CWndVideoPanel::PlacePlayBar(bool enlarged) {
  // The bar itself is placed in the container's coordinates, and each control is offset by the
  // bar's top-left corner. In the normal layout, btnVideoPlay at (26, 250) becomes (12, 4) inside
  // the bar.
  const RECT& barPos = enlarged ? kPlayBarPlaces[0].enlarged : kPlayBarPlaces[0].normal;
  for (const auto& place : kPlayBarPlaces) {
    RECT pos = enlarged ? place.enlarged : place.normal;
    // The bar lies in the container at panel coordinates; its controls lie in the bar.
    if (&place != &kPlayBarPlaces[0]) OffsetRect(&pos, -barPos.left, -barPos.top);
    SetFloatPos(Find(place.name), pos);
  }
}

bool CWndVideoPanel::CreateChildWindows() {
  // The overlays are children of the video window, so it must exist first. If it fails, no overlay
  // is made.
  CVideoPanelChildren& c = m_children;
  c.m_pVideo = std::make_unique<CWndMyVideo>(m_pHost);
  // The || chain stops at the first failed window, leaving the later ones unmade.
  if (!c.m_pVideo->CreateVideoWindow(m_hWnd, kVideoNormal, kVideoWindowId)) return false;
  const HWND video = c.m_pVideo->GetSafeHwnd();
  if (!CreateChild(c.m_pOpenCamera, new CWndOpenCamBtn(m_pNotifier), video, L"打开摄像头",
                   kVisibleChild) ||
      !CreateChild(c.m_pTipsMainVideo, new CWndTipsMainVideo(m_pNotifier), video, L"",
                   kVisibleChild) ||
      !CreateChild(c.m_pTipsDefault, new CWndTipsDefault(m_pNotifier), video, L"", kVisibleChild) ||
      !CreateChild(c.m_pLiveBadge, new CWndBroadcastingBtn(m_pNotifier), video, L"直播中",
                   kVisibleChild))
    return false;
  // The four windows are created with WS_VISIBLE, so all but the open-camera button are hidden
  // right away.
  ShowChild(c.m_pOpenCamera.get(), true);
  ShowChild(c.m_pTipsMainVideo.get(), false);
  ShowChild(c.m_pTipsDefault.get(), false);
  ShowChild(c.m_pLiveBadge.get(), false);
  // These three are created without WS_VISIBLE. SetOverlayButtons gets them even when the && chain
  // stopped early, so any later pointer in the chain stays null.
  const bool made =
      CreateChild(c.m_pEnlarge, new CWndBtnEnlargeVideo(m_pNotifier), video, L"放大窗口",
                  WS_CHILD) &&
      CreateChild(c.m_pTwoVideo, new CWndBtnTwoVideo(m_pNotifier), video, L"双视频模式",
                  WS_CHILD) &&
      CreateChild(c.m_pModeSwitch, new CWndVideoModeSwitch(m_pHost), video, L"视频切换", WS_CHILD);
  c.m_pVideo->SetOverlayButtons(c.m_pEnlarge.get(), c.m_pTwoVideo.get(), c.m_pModeSwitch.get());
  LayoutChildWindows();
  return made;
}

void CWndVideoPanel::EnlargeVideo() {
  // The backdrop is made once and kept; RestoreVideo only hides it.
  m_bEnlarged = true;
  if (!m_pBackdrop) {
    m_pBackdrop = std::make_unique<CWndEnlargeVideoBlank>(m_pNotifier);
    // If creation fails, the style is left alone, and the centring and reparenting below are
    // skipped, but the enlarged layout is still applied.
    if (m_pBackdrop->Create(m_hParent, L"视频窗口", WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                            WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW) != nullptr) {
      const HWND backdrop = m_pBackdrop->GetHWND();
      // Removes the system menu and the minimize and maximize boxes from the caption.
      const LONG style = GetWindowLongW(backdrop, GWL_STYLE);
      SetWindowLongW(backdrop, GWL_STYLE,
                     style & ~static_cast<LONG>(WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    }
  }
  if (const HWND backdrop = m_pBackdrop->GetHWND(); backdrop != nullptr) {
    // Centred on the screen, not on its owner.
    RECT rc{};
    GetWindowRect(backdrop, &rc);
    // For example, a 1920 px wide screen and a 700 px wide backdrop give a left edge of 610.
    SetWindowPos(backdrop, nullptr, (GetSystemMetrics(SM_CXSCREEN) - (rc.right - rc.left)) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - (rc.bottom - rc.top)) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_pBackdrop->ShowWindow(true, true);
    SetParent(m_hWnd, m_pBackdrop->GetHWND());
  }

  // m_bEnlarged is set before ApplyLayout, because ApplyBackground picks the image from it.
  ApplyLayout(true);
  ::MoveWindow(m_hWnd, 0, 0, kPanelEnlarged.cx, kPanelEnlarged.cy, TRUE);
}

void CWndVideoPanel::RestoreVideo() {
  m_bEnlarged = false;
  // The panel goes back into the main window before its layout and size change. The backdrop is
  // hidden, not destroyed, so the next EnlargeVideo reuses it.
  SetParent(m_hWnd, m_hParent);

  ApplyLayout(false);
  ::MoveWindow(m_hWnd, kPanelNormal.left, kPanelNormal.top, kPanelNormal.right - kPanelNormal.left,
               kPanelNormal.bottom - kPanelNormal.top, TRUE);
  if (m_pBackdrop && m_pBackdrop->GetHWND() != nullptr) m_pBackdrop->ShowWindow(false, false);
}

void CWndVideoPanel::ApplyLayout(bool enlarged) {
  // The anchors must change before LayoutChildWindows moves the windows to them.
  m_children.UseLayout(enlarged);
  if (m_children.m_pVideo)
    m_children.m_pVideo->MoveVideoWindow(enlarged ? kVideoEnlarged : kVideoNormal);
  if (m_children.m_pEnlarge) m_children.m_pEnlarge->SetEnlarged(enlarged);
  LayoutChildWindows();
  ApplyBackground();
  if (auto* container = Find(L"videoContainer"))
    container->SetFixedHeight(enlarged ? kContainerEnlarged : kContainerNormal);
  // The offset is applied to the current positions, so calls must alternate between true and false
  // to keep the pane buttons in place.
  const int sign = enlarged ? 1 : -1;
  for (const wchar_t* name : kPaneButtons) {
    CControlUI* button = Find(name);
    if (button == nullptr) continue;
    RECT pos = button->GetFloatPos();
    OffsetRect(&pos, sign * kPaneOffset.x, sign * kPaneOffset.y);
    SetFloatPos(button, pos);
  }
  PlacePlayBar(enlarged);
  // The enlarge and two-video buttons are hidden after every layout switch.
  ShowChild(m_children.m_pEnlarge.get(), false);
  ShowChild(m_children.m_pTwoVideo.get(), false);
  if (auto* back = Find(L"btnReturnVideo")) back->SetVisible(enlarged);
  if (auto* adjust = Find(L"btnAdjustVideo")) adjust->SetVisible(enlarged);
}

// --- play bar

void CWndVideoPanel::ShowRecordBar(bool show) {
  if (auto* bar = Find(kPlayBar)) bar->SetVisible(show);
}

void CWndVideoPanel::SetRecordBarPlaying(bool playing) {
  auto* button = Find<CButtonUI>(L"btnVideoPlay");
  if (button == nullptr) return;
  SetButtonLooks(button, playing ? L"btnpauserec" : L"btnplayrec", true);
  button->SetToolTip(playing ? L"暂停" : L"播放");
}

void CWndVideoPanel::SetRecordBarTime(int seconds) {
  if (auto* slider = Find<CSliderUI>(L"sliderVideo")) slider->SetValue(seconds);
  // Minutes are not wrapped into hours: 125 seconds shows "02:05", and 3600 shows "60:00".
  if (auto* text = Find(L"txtVideoStartTime"))
    text->SetText(win32::FormatWide(L"%02d:%02d", seconds / 60, seconds % 60).c_str());
}

void CWndVideoPanel::SetRecordBarRange(int minimum, int maximum) {
  auto* slider = Find<CSliderUI>(L"sliderVideo");
  if (slider == nullptr) return;
  slider->SetMinValue(minimum);
  slider->SetMaxValue(maximum);
}

void CWndVideoPanel::SetRecordBarMute(bool muted) {
  SetButtonLooks(Find<CButtonUI>(L"btnVideoSpeaker"), muted ? L"btnspeakoff" : L"btnspeakon", true);
}

// A second mute without an unmute stores the slider's 0 as the remembered value.
int CWndVideoPanel::SetRecordBarVolumeMuted(bool muted) {
  auto* slider = Find<CSliderUI>(L"sliderVideoVolume");
  if (slider != nullptr) {
    if (muted) {
      // The slider's value is saved before it is set to 0.
      m_nRememberedVolume = slider->GetValue();
      slider->SetValue(0);
    } else {
      slider->SetValue(m_nRememberedVolume);
    }
  }
  return m_nRememberedVolume;
}

void CWndVideoPanel::SetRecordBarVolume(int value) {
  if (auto* slider = Find<CSliderUI>(L"sliderVideoVolume")) slider->SetValue(value);
}

// --- pane buttons

void CWndVideoPanel::SetPaneButtonLook(const wchar_t* button, const wchar_t* prefix,
                                       const wchar_t* tooltip) {
  auto* found = Find<CButtonUI>(button);
  SetButtonLooks(found, prefix, false);
  if (found != nullptr) found->SetToolTip(tooltip);
}

void CWndVideoPanel::SetRecordButton(bool recording) {
  SetPaneButtonLook(L"btnRecordVideo", recording ? L"btnstoprec" : L"btnrec",
                    recording ? kStopRecordTip : kRecordTip);
}

void CWndVideoPanel::SetCameraButton(bool cameraOn) {
  SetPaneButtonLook(L"btnOpenCameraInPanel", cameraOn ? L"btncamclose" : L"btncam",
                    cameraOn ? kCloseCameraTip : kCameraTip);
}

void CWndVideoPanel::SetTransferButton(bool broadcasting) {
  SetPaneButtonLook(L"btnBroadcast", broadcasting ? L"btntransfer_s" : L"btntransfer",
                    broadcasting ? kStopBroadcastTip : kBroadcastTip);
}

// --- child windows

void CWndVideoPanel::ShowLiveBadge(bool show) { ShowChild(m_children.m_pLiveBadge.get(), show); }

// SetTimer with the same id restarts the 3 s count, so calling this again keeps the default tip up
// longer.
void CWndVideoPanel::ShowVideoTips() {
  ShowChild(m_children.m_pTipsMainVideo.get(), true);
  ShowChild(m_children.m_pTipsDefault.get(), true);
  SetTimer(m_hWnd, kTimerVideoTips, kTipsDelayMs, nullptr);
}

void CWndVideoPanel::HideVideoTips() {
  ShowChild(m_children.m_pTipsMainVideo.get(), false);
  ShowChild(m_children.m_pTipsDefault.get(), false);
  KillTimer(m_hWnd, kTimerVideoTips);
}

void CWndVideoPanel::ShowOpenCameraButton(bool show) {
  // Display mode 0 is the only one in which the button shows.
  ShowChild(m_children.m_pOpenCamera.get(), show && GetVideoDisplayMode() == 0);
}

void CWndVideoPanel::HideOpenCameraButton() {
  MoveChild(m_children.m_pOpenCamera.get(), kOffScreen);
}

void CWndVideoPanel::LayoutChildWindows() { m_children.Layout(); }

// In the normal layout the anchor is already relative to the panel. Enlarged, it is moved by the
// panel's screen offset from the main window, less the normal panel top. For example, the panel at
// (300, 200) and the main window at (100, 50) turn (622, 530) into (822, 496).
POINT CWndVideoPanel::GetTipPosition() const {
  if (!m_bEnlarged) return m_children.m_ptMenu;
  RECT panel{}, main{};
  GetWindowRect(m_hWnd, &panel);
  GetWindowRect(m_hParent, &main);
  return POINT{m_children.m_ptMenu.x + panel.left - main.left,
               m_children.m_ptMenu.y + panel.top - main.top - kPanelNormal.top};
}

void CWndVideoPanel::SetBackground(const std::wstring& background,
                                   const std::wstring& enlargedBackground) {
  // The crop matches kPanelNormal, so the panel shows its own part of the main window's background
  // image. The enlarged image is used as given.
  m_strBackground = win32::FormatWide(L"file='%s' source='1,184,350,550'", background.c_str());
  m_strEnlargedBackground = enlargedBackground;
  ApplyBackground();
}

void CWndVideoPanel::ApplyBackground() {
  if (auto* main = Find(L"blankVideoMain"))
    main->SetBkImage(m_bEnlarged ? m_strEnlargedBackground.c_str() : m_strBackground.c_str());
}

void CWndVideoPanel::ActivateReturnButton() {
  // Only has an effect when the return button exists; the header's note says only an enlarged
  // panel shows it.
  if (auto* back = Find(L"btnReturnVideo")) back->Activate();
}
