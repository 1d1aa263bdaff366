/*
 * Builds the main window on creation and restores its saved state. OnCreate builds the skin
 * layout, with CreateControl supplying the two custom control classes, and quits if no layout
 * comes back; it then sets up, in order, page managers, tray icon, audio engine, desktop lyric
 * window, volume and pitch popups, video source, browsers, saved camera colours and options, and
 * the hooks for hot keys, messages, dropped files and capture devices. The video source must exist
 * before CreateBrowsers, whose camera refresh returns early without it. OnClose undoes the report
 * instance and hot key.
 */
#include <cwctype>
#include <iterator>

#include "AudioSettings.h"
#include "CaptureDeviceList.h"
#include "EffectInfoIni.h"
#include "MainFrameWnd.h"
#include "OptionIni.h"
#include "ShellFunctions.h"
#include "SongList.h"
#include "UsageReport.h"
#include "VideoSource.h"
#include "WholeVerticalLayout.h"
#include "duilib/UICommonControls.h"
#include "mfc/App.h"
#include "tools/Tools.h"
#include "utility/Files.h"
#include "win32/Format.h"
#include "win32/Gdi.h"
#include "win32/Ini.h"
#include "win32/Resource.h"

namespace {

constexpr const wchar_t* kMainTitle = L"Velnor Corvane Tembra";
constexpr UINT kTrayIconResource = 152;
// Period in milliseconds of the tray-state timer started at the end of OnCreate.
constexpr UINT kTrayStateMs = 5000;
// Desktop lyric size and the gap from its top to the screen bottom. Example: on 1920x1080 it sits
// at 610,890, 700 by 120.
constexpr int kDesktopLyricWidth = 700;
constexpr int kDesktopLyricHeight = 120;
constexpr int kDesktopLyricBottomGap = 190;

// Placement, images and range of the volume button and its slider popup, given to
// m_volumeCtrl.Create; the pitch layout below is built the same way.
const SliderPopupLayout kVolumeLayout{{165, 93, 185, 113},
                                      L"音量",
                                      L"file='sound.png' source='0,0,20,20'",
                                      L"file='sound.png' source='20,0,40,20'",
                                      L"file='sound.png' source='40,0,60,20'",
                                      {160, 4, 190, 93},
                                      L"sound_volume_bk.png",
                                      {8, 4, 22, 82},
                                      L"file='sound_volume_fk.png' corner='0,5,0,10'",
                                      0,
                                      100,
                                      100};

const SliderPopupLayout kPitchLayout{{223, 93, 243, 113},
                                     L"音调",
                                     L"file='btn_pitch.png' source='0,0,20,20'",
                                     L"file='btn_pitch.png' source='20,0,40,20'",
                                     L"file='btn_pitch.png' source='40,0,60,20'",
                                     {207, 4, 275, 93},
                                     L"sound_pitch_bk.png",
                                     {18, 1, 32, 85},
                                     L"file='sound_pitch_fk.png' corner='0,5,0,10'",
                                     0,
                                     8,
                                     4};

// Normal, hover and pressed images of the play-mode button; rows follow the mode index 0 to 3.
struct PlayModeImages {
  const wchar_t* normal;
  const wchar_t* hot;
  const wchar_t* pushed;
};
constexpr PlayModeImages kPlayModeImages[] = {
    {L"playmode_singleplay_normal.png", L"playmode_singleplay_over.png",
     L"playmode_singleplay_pass.png"},
    {L"playmode_singleagain_normal.png", L"playmode_singleagain_over.png",
     L"playmode_singleagain_pass.png"},
    {L"playmode_sequence_normal.png", L"playmode_sequence_over.png", L"playmode_sequence_pass.png"},
    {L"playmode_random_normal.png", L"playmode_random_over.png", L"playmode_random_pass.png"},
};

// Sets an option's check state by name; a missing control or one that is not an option is skipped.
void SelectOption(DuiLib::CPaintManagerUI& pm, const wchar_t* name, bool selected) {
  DuiLib::CControlUI* control = pm.FindControl(name);
  auto* option = control != nullptr
                     ? static_cast<DuiLib::COptionUI*>(control->GetInterface(L"Option"))
                     : nullptr;
  if (option != nullptr) option->Selected(selected);
}

}  // namespace

// Factory given to the dialog builder in OnCreate; the two custom class names match without regard
// to case, and null means no custom control for the name.
DuiLib::CControlUI* CMainFrameWnd::CreateControl(const wchar_t* className) {
  if (className == nullptr) return nullptr;
  if (EqualNoCase(className, L"SongList")) return new DuiLib::CSongList(&m_pm);
  if (EqualNoCase(className, L"WholeVerticalLayout")) return new CWholeVerticalLayout();
  return nullptr;
}

// Logs the parser's message and location, each cut to 259 characters, and the layout length; true
// only when the skin archive is not intact, the case that shows the reinstall message.
bool CMainFrameWnd::CheckLayoutFailure(const DuiLib::CDialogBuilder& builder,
                                       const CString& layout) {
  Log(LOG_ERROR, L"Failed to parse mainframewnd xml.mes:%s; loc:%s; strXML length:%d",
      builder.GetLastErrorMessage().substr(0, 259).c_str(),
      builder.GetLastErrorLocation().substr(0, 259).c_str(), layout.GetLength());
  return !SkinArchiveIntact();
}

void CMainFrameWnd::OnCreate() {
  CReportBeautifyStat::CreateInstance();

  // PrepareMainLayout fills the layout text and returns the skin index, which the skin switcher
  // and colour skin take before the layout is built.
  CString layout;
  m_nSkinIndex = PrepareMainLayout(layout);
  m_mgrSkinSwitch.SetCurrentSkinIndex(m_nSkinIndex);
  UseColourSkin(m_nSkinIndex);

  Log(LOG_INFO, "create main wnd.load skin");
  m_pm.Init(m_hWnd);
  DuiLib::CDialogBuilder builder;
  DuiLib::CControlUI* root = builder.Create(layout.GetString(), nullptr, this, &m_pm, nullptr);
  if (root == nullptr) {
    // Every later step needs the layout's controls: without them the program cannot run,
    // whether the skin archive is broken or not.
    if (CheckLayoutFailure(builder, layout))
      MessageBoxW(m_hWnd, L"数据文件被破坏，请重新安装！", L"错误",
                  MB_ICONERROR | MB_SETFOREGROUND);
    PostQuitMessage(0);
    return;
  }
  m_pm.AttachDialog(root);
  m_pm.AddNotifier(this);
  AttachPageManagers();
  CenterWindow();

  Log(LOG_INFO, "create main wnd.start");
  m_httpDownload.SetNotifyHwnd(m_hWnd);
  RemoveLeftDownloadFiles();
  SetWindowTextW(m_hWnd, kMainTitle);
  g_hMainWnd = m_hWnd;
  SetWindowLongPtrW(m_hWnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));

  Log(LOG_INFO, "before m_mgrMyVideo.InitData(m_pSongList, this)");
  m_mgrMyVideo.InitData(this, m_nSkinIndex);
  Log(LOG_INFO, "before m_mgrPlaySlider.InitData()");
  m_mgrPlaySlider.InitData();
  Log(LOG_INFO, "after m_mgrPlaySlider.InitData()");

  Log(LOG_INFO, "create main wnd.init tray");
  m_trayIcon.AddListener(this);
  m_trayIcon.Create(nullptr, 1, 1);
  m_trayIcon.AddIcon(LoadIconW(nullptr, MAKEINTRESOURCEW(kTrayIconResource)), L"Corvane Tembra",
                     -1);

  Log(LOG_INFO, "create main wnd.init audiomgr");
  RefreshCaptureDeviceList();
  IAudioManagerEvent* const events = this;
  // A non-zero start-up result is shown to the user but does not stop creation.
  const long initResult = CAudioManager::InitSrc(events);
  if (initResult != 0)
    AfxMessageBox(win32::FormatWide(L"CAudioManager模块初始化失败(返回值: %d)。",
                                    static_cast<int>(initResult))
                      .c_str());

  Log(LOG_INFO, "create main wnd.create desktop lyric wnd");
  // Created only once, as a topmost tool popup centred horizontally near the screen bottom.
  if (m_pDesktopLyric == nullptr) {
    m_pDesktopLyric = new CDesktopLyricWnd(this);
    m_pDesktopLyric->CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, AfxRegisterWndClass(CS_DBLCLKS),
                              L"", WS_POPUP | WS_BORDER, 0, 0, 0, 0, nullptr, nullptr);
    SetWindowPos(m_pDesktopLyric->GetSafeHwnd(), HWND_TOP,
                 (GetSystemMetrics(SM_CXSCREEN) - kDesktopLyricWidth) / 2,
                 GetSystemMetrics(SM_CYSCREEN) - kDesktopLyricBottomGap, kDesktopLyricWidth,
                 kDesktopLyricHeight, SWP_NOACTIVATE);
    // Its first picture came before this placing: pushed again, the window takes its size.
    m_pDesktopLyric->Redraw();
  }

  Log(LOG_INFO, "create main wnd.reset play panel");
  ResetPlayPanel();

  Log(LOG_INFO, "create main wnd.init volume panel - 0");
  ApplyReverbModeSetting();
  Log(LOG_INFO, "create main wnd.init volume panel - 3");
  m_volumeCtrl.Create(&m_pm, kVolumeLayout);
  m_pitchCtrl.Create(&m_pm, kPitchLayout);
  ShowVocalRemoveState();

  Log(LOG_INFO, "create main wnd.menu add receiver");
  DuiLib::CMenuWnd::GetGlobalContextMenuObserver().AddReceiver(this);

  // The video source draws into the video panel's preview window and starts on the default source.
  m_pVideoSource = new VideoSource(m_mgrMyVideo.GetPreviewWindow());
  m_pVideoSource->SetSourceType(kVideoDefault);

  Log(LOG_INFO, "create main wnd.init right panel");
  CreateBrowsers();

  Log(LOG_INFO, "create main wnd.ok");
  m_mgrPicturePage.LoadPicList();
  m_mgrSearchPage.Init();
  m_mgrMediaPage.LoadMediaList();
  m_mgrEffectPanel.InitFromSettings();

  // Saved colour values are applied only when non-zero; RGB values are stored in hundredths.
  // Example: a saved red of 120 is passed as 1.2.
  m_nCamBright = ReadEffectInfoInt(L"Cam_Color_Adjust", L"Adjust_Cam_Bright", 0);
  m_nCamContrast = ReadEffectInfoInt(L"Cam_Color_Adjust", L"Adjust_Cam_Contrast", 0);
  if (m_nCamBright != 0 || m_nCamContrast != 0)
    m_pVideoSource->SetBrightContrast(m_nCamBright, m_nCamContrast);
  m_nCamRed = ReadEffectInfoInt(L"Cam_Color_Adjust", L"Adjust_Cam_RedColor", 0);
  m_nCamGreen = ReadEffectInfoInt(L"Cam_Color_Adjust", L"Adjust_Cam_GreenColor", 0);
  m_nCamBlue = ReadEffectInfoInt(L"Cam_Color_Adjust", L"Adjust_Cam_BlueColor", 0);
  if (m_nCamRed != 0 || m_nCamGreen != 0 || m_nCamBlue != 0)
    m_pVideoSource->SetRGBValue(m_nCamRed / 100.0, m_nCamGreen / 100.0, m_nCamBlue / 100.0);
  LoadCamColorSliders();
  ShowCamColorValues();
  ApplyVerticalRevert();

  // SetPlayMode both shows the saved mode on the button and saves it again.
  m_nPlayMode = GetPlayModeOption(2);
  SetPlayMode();

  SelectOption(m_pm, L"btnInnerLyric", true);
  SelectOption(m_pm, L"btnDesktopLyric", GetShowDesktopLyricOption(0) != 0);
  SelectOption(m_pm, L"btnOnlyMelody", GetOnlySearchMelodyOption(1) != 0);
  // The desktop lyric window was created above, so it exists here.
  if (GetDesktopLyricLockStateOption(0) != 0) m_pDesktopLyric->SetLocked(true);

  m_searchHistory = LoadSearchHistoryOption();
  PostMessageW(m_hWnd, kMsgClipChildren, 0, 0);

  ReportStartupPing();
  m_mgrMenu.Init();
  m_mgrVersionUpdate.Init();

  // Adds the system menu and minimise box to the style the window already has.
  SetWindowLongW(m_hWnd, GWL_STYLE,
                 static_cast<LONG>(static_cast<DWORD>(GetWindowLongW(m_hWnd, GWL_STYLE)) |
                                   WS_SYSMENU | WS_MINIMIZEBOX));
  m_hotKey.Register(m_hWnd);
  m_delayedReport.SetOwner(m_hWnd);
  m_pm.AddPreMessageFilter(this);
  if (IZindleObj* link = GetZindleObj()) link->SetMainWindow(m_hWnd);
  CreateMediaFolders();

  // Vocal removal is on only for a stored 1; the state is shown again now that it is known.
  m_bVocalRemove = GetEnableVocalRemoveOption(0) == 1;
  ShowVocalRemoveState();
  m_mgrEffectPanel.StartResourceDownload();
  SetTimer(m_hWnd, kTimerTrayState, kTrayStateMs, nullptr);

  m_searchBar.Create(&m_pm);
  m_mgrSongList.Init(&m_pm);
  m_mgrAdvertisement.Init(&m_pm);
  // Drops are accepted from here on, and the flag records it.
  DragAcceptFiles(m_hWnd, TRUE);
  m_bAcceptDropFiles = true;
  RegisterCaptureDeviceNotify();
}

// Modes 0 to 3 change the button's images; the mode is saved whether or not it is in that range.
void CMainFrameWnd::SetPlayMode() {
  if (m_nPlayMode >= 0 && m_nPlayMode < static_cast<int>(std::size(kPlayModeImages))) {
    DuiLib::CControlUI* control = m_pm.FindControl(L"btnPlayMode");
    auto* button = control != nullptr
                       ? static_cast<DuiLib::CButtonUI*>(control->GetInterface(L"Button"))
                       : nullptr;
    if (button != nullptr) {
      const PlayModeImages& images = kPlayModeImages[m_nPlayMode];
      button->SetNormalImage(images.normal);
      button->SetHotImage(images.hot);
      button->SetPushedImage(images.pushed);
    }
  }
  SetPlayModeOption(m_nPlayMode);
}

// Does nothing when the layout has no vertical_revert control; otherwise the saved setting, on
// unless stored as 0, goes to the video source and the option.
void CMainFrameWnd::ApplyVerticalRevert() {
  DuiLib::CControlUI* control = m_pm.FindControl(L"vertical_revert");
  if (control == nullptr) return;
  const bool revert = ReadEffectInfoInt(L"Camera_Info", L"verticalRevert", 1) != 0;
  if (m_pVideoSource != nullptr) m_pVideoSource->SetVerticalRevert(revert);
  if (auto* option = static_cast<DuiLib::COptionUI*>(control->GetInterface(L"Option")))
    option->Selected(revert);
}

// Ends the report instance made at the start of OnCreate and frees the hot key registered there.
void CMainFrameWnd::OnClose() {
  CReportBeautifyStat::DestroyInstance();
  m_hotKey.Unregister(m_hWnd);
}
