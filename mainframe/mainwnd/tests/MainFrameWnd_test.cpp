// The main window headless: creation and teardown in their order, the window procedure with
// every private message and timer, the camera list, the hit test and the engine's events.
#include "MainFrameWnd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AudioEffectReverb.h"
#include "AudioManagerParts.h"
#include "BoboIni.h"
#include "EffectInfoIni.h"
#include "LastExitTime.h"
#include "MainWindowSetup.h"
#include "MainframeApp.h"
#include "OptionIni.h"
#include "PopupWindow.h"
#include "ShellFunctions.h"
#include "SkinZipManager.h"
#include "SongListControls.h"
#include "SongListDB.h"
#include "duilib/UICommonControls.h"
#include "duilib/UIList.h"
#include "testsupport/GlDrivers.h"
#include "testsupport/OwnProcess.h"
#include "testsupport/Sandbox.h"
#include "testsupport/Windows.h"
#include "tools/Tools.h"
#include "win32/DeviceNotify.h"
#include "win32/Format.h"
#include "win32/Path.h"
#include "win32/PostRecord.h"
#include "win32/Process.h"
#include "win32/Strings.h"

namespace fs = std::filesystem;

namespace {

// Reaches the members the tests set up or read.
class TestableMainFrame : public CMainFrameWnd {
 public:
  using CMainFrameWnd::ApplyCameraList;
  // Each accessor returns a reference into the frame, so a test can set the play or record state,
  // the camera format or name before the code that reads them runs.
  int& PlayState() { return m_nPlayState; }
  int& RecordState() { return m_nRecordState; }
  DevInfo::Param& Format() { return m_cameraFormat; }
  std::wstring& CameraName() { return m_strCameraName; }
  TextFilterMgr& TextFilter() { return m_mgrEffectPanel.GetTextFilter(); }
  CDelayedPlayReport& DelayedReport() { return m_delayedReport; }
  // Replaces the frame's two browser pointers; the wheel test sets them back to null before its
  // fakes are destroyed.
  void SetBrowsers(CHtmlBrowserCtrl* accompaniment, CHtmlBrowserCtrl* library) {
    m_pAccompanyBrowser = accompaniment;
    m_pMusicLibBrowser = library;
  }

 protected:
  // The settings, about and feedback windows would run modal loops nobody ends here.
  DuiLib::CWindowWnd* MakeModalWindow(ModalWindow kind) override { return nullptr; }
};

// On a wheel message the delta is kept as a window property, replacing any earlier one, and the
// message counts as handled; every other message takes its default path.
LRESULT WheelCountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_MOUSEWHEEL) {
    SetPropW(hwnd, L"wheel", reinterpret_cast<HANDLE>(wParam));
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A browser control with its page view three levels down, over the cursor's corner.
class FakeBrowser : public CHtmlBrowserCtrl {
 public:
  // A visible 200 by 200 popup at the screen's corner with three nested children of the same size;
  // view_ ends up as the innermost.
  FakeBrowser() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WheelCountingProc;
    wc.lpszClassName = L"FakeBrowser";
    RegisterClassExW(&wc);
    m_hWnd = CreateWindowExW(0, L"FakeBrowser", L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                             nullptr, nullptr, nullptr);
    HWND parent = m_hWnd;
    // Each new child becomes the parent of the next, so after three passes view_ is three levels
    // below m_hWnd.
    for (int level = 0; level < 3; ++level)
      parent = view_ = CreateWindowExW(0, L"FakeBrowser", L"", WS_CHILD | WS_VISIBLE, 0, 0, 200,
                                       200, parent, nullptr, nullptr, nullptr);
  }
  // Destroying the top window also destroys its three children.
  ~FakeBrowser() override { DestroyWindow(m_hWnd); }
  // The wheel delta the page view last got; 0 when none.
  WPARAM Wheel() const { return reinterpret_cast<WPARAM>(GetPropW(view_, L"wheel")); }
  // The innermost child, where the wheel delta is expected to arrive.
  HWND view_ = nullptr;
};

// Each test gets a prepared main-window setup, its own log file, and answers to message boxes and
// shell opens, so no handler waits on a user.
class MainFrameTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    PrepareMainWindow();
    log_ = testsupport::MakeTempDir("log") / "log.txt";
    // The log goes to a file of this test's own; LogLines and the checks below read it back.
    ASSERT_TRUE(OpenLog(win32::FromPath(log_).c_str(), "cvtb", false));
    // Handlers may ask the user or open a page: nobody answers a modal box in a test.
    SetMessageBoxResponder(
        [](HWND, const std::wstring&, const std::wstring&, int, const std::wstring&) { return 0; });
    // Any page a handler asks to open reports success and nothing is opened.
    win32::SetShellOpener([](const std::string&) { return true; });
  }
  void TearDown() override {
    // The window goes first, while the responders and the log are still in place, so its
    // teardown's boxes get an answer and its lines are written.
    Destroy();
    SetMessageBoxResponder(nullptr);
    win32::SetShellOpener(nullptr);
    CloseLog();
  }

  // Any earlier frame object is replaced; a failed creation is reported by EXPECT_NE but the
  // reference is still returned.
  TestableMainFrame& Create() {
    wnd_ = std::make_unique<TestableMainFrame>();
    EXPECT_NE(wnd_->Create(nullptr, L"Velnor Corvane Tembra", 0x10400000, 0x100), nullptr);
    return *wnd_;
  }
  // A window already destroyed is not destroyed again; with no frame the call does nothing, so a
  // test's own Destroy and TearDown's may both run.
  void Destroy() {
    if (!wnd_) return;
    if (IsWindow(wnd_->GetHWND())) DestroyWindow(wnd_->GetHWND());
    wnd_.reset();
  }
  HWND Hwnd() const { return wnd_->GetHWND(); }
  // Serves the window's queue until nothing is left for it.
  void Drain() {
    MSG msg;
    ASSERT_TRUE(
        testsupport::PumpUntil([&] { return !PeekMessageW(&msg, Hwnd(), 0, 0, PM_NOREMOVE); }));
  }

  // The texts of the log lines written so far.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::istringstream in(testsupport::ReadFile(log_));
    for (std::string line; std::getline(in, line);) {
      const auto text = line.find("] ");
      if (text != std::string::npos) lines.push_back(line.substr(text + 2));
    }
    return lines;
  }
  // The position after which each expected text was found in order; "" when all were found.
  std::string MissingInOrder(const std::vector<std::string>& expected) const {
    const auto lines = LogLines();
    std::size_t at = 0;
    for (const std::string& want : expected) {
      while (at < lines.size() && lines[at].rfind(want, 0) != 0) ++at;
      if (at == lines.size()) return want;
      ++at;
    }
    return "";
  }
  // Unlike MissingInOrder, the whole line must equal the text.
  bool Logged(const std::string& text) const {
    for (const auto& line : LogLines())
      if (line == text) return true;
    return false;
  }

  fs::path log_;
  std::unique_ptr<TestableMainFrame> wnd_;
};

TEST_F(MainFrameTest, CreationBuildsTheLayoutAndRunsItsStepsInOrder) {
  auto& wnd = Create();
  // Each step is matched as the start of a log line, in this order.
  EXPECT_EQ(MissingInOrder({
                "create main wnd.load skin",
                "create main wnd.start",
                "before m_mgrMyVideo.InitData(m_pSongList, this)",
                "before m_mgrPlaySlider.InitData()",
                "after m_mgrPlaySlider.InitData()",
                "create main wnd.init tray",
                "create main wnd.init audiomgr",
                "create main wnd.create desktop lyric wnd",
                "create main wnd.reset play panel",
                "create main wnd.init volume panel - 0",
                "create main wnd.init volume panel - 3",
                "create main wnd.menu add receiver",
                "create main wnd.init right panel",
                "create main wnd.ok",
            }),
            "");
  EXPECT_NE(wnd.GetPaintManager().FindControl(L"whole"), nullptr);
  EXPECT_NE(wnd.GetVideoSource(), nullptr);
  // Creation sets the two globals and stores the object's address in the window's user data.
  EXPECT_EQ(g_hMainWnd, Hwnd());
  EXPECT_EQ(g_pMainFrame, &wnd);
  EXPECT_EQ(GetWindowLongPtrW(Hwnd(), GWL_USERDATA), reinterpret_cast<LONG_PTR>(&wnd));
  wchar_t title[64] = {};
  GetWindowTextW(Hwnd(), title, 64);
  EXPECT_STREQ(title, L"Velnor Corvane Tembra");
  const auto style = static_cast<DWORD>(GetWindowLongW(Hwnd(), GWL_STYLE));
  EXPECT_EQ(style & (WS_SYSMENU | WS_MINIMIZEBOX), WS_SYSMENU | WS_MINIMIZEBOX);
  EXPECT_TRUE(wnd.IsAcceptingDroppedFiles());
  Drain();
  // The clip-children style is set only once the request creation posts has been handled, hence
  // the drain above.
  EXPECT_NE(static_cast<DWORD>(GetWindowLongW(Hwnd(), GWL_STYLE)) & WS_CLIPCHILDREN, 0u)
      << "the posted clip-children request arrived";
  auto* inner = static_cast<DuiLib::COptionUI*>(
      wnd.GetPaintManager().FindControl(L"btnInnerLyric")->GetInterface(L"Option"));
  EXPECT_TRUE(inner->IsSelected());
}

// The beauty filter's library brings the GL libraries: a start, which restores the stored beauty
// without a camera frame to draw, loads neither.
TEST_F(MainFrameTest, MakingTheWindowLoadsNoGlLibrary) {
  // Nothing is checked when RanInOwnProcess reports true.
  if (testsupport::RanInOwnProcess()) return;
  Create();
  Drain();
  // An empty list means no GL library is mapped in this process after creation and its posted
  // messages.
  EXPECT_EQ(testsupport::MappedGlLibraries(), std::vector<std::string>{});
}

// The window is made twice because the stored reverb mode is read only at creation: 2 leaves the
// reverb on, 0 leaves it off.
TEST_F(MainFrameTest, TheStoredReverbModeIsOnFromTheStart) {
  SetAppSetting(L"REVERBMODE", L"2");
  Create();
  ASSERT_NE(g_pAudioEffectReverb, nullptr);
  EXPECT_TRUE(g_pAudioEffectReverb->IsEnabled());
  Destroy();
  SetAppSetting(L"REVERBMODE", L"0");
  Create();
  ASSERT_NE(g_pAudioEffectReverb, nullptr);
  EXPECT_FALSE(g_pAudioEffectReverb->IsEnabled());
}

TEST_F(MainFrameTest, TheTrayIconLivesWithTheWindowAndItsClickShowsTheWindow) {
  win32::ClearNotifyIconCalls();
  Create();
  auto calls = win32::GetNotifyIconCalls();
  ASSERT_FALSE(calls.empty());
  // The first icon call adds the icon, with its tip and callback message 2025, on a hidden window
  // other than the main one.
  EXPECT_EQ(calls[0].message, NIM_ADD);
  EXPECT_EQ(calls[0].tip, L"Corvane Tembra");
  EXPECT_EQ(calls[0].callbackMessage, 2025u);
  const HWND tray = calls[0].hwnd;
  ASSERT_NE(tray, nullptr);
  EXPECT_NE(tray, Hwnd()) << "the icon has a hidden window of its own";
  ShowWindow(Hwnd(), SW_HIDE);
  // A left press reported through the icon's callback message shows the hidden main window.
  PostMessageW(tray, 2025, 0, WM_LBUTTONDOWN);
  // PumpUntil rather than Drain, because the message goes to the tray's window, which Drain does
  // not wait for.
  EXPECT_TRUE(testsupport::PumpUntil([&] { return IsWindowVisible(Hwnd()) != FALSE; }));
  Destroy();
  calls = win32::GetNotifyIconCalls();
  // The last icon call after teardown removes the icon.
  EXPECT_EQ(calls.back().message, NIM_DELETE);
}

TEST_F(MainFrameTest, TeardownRunsItsStepsInOrderAndEndsTheLoop) {
  struct Case {
    int playState;
    int recordState;
    std::vector<std::string> steps;
    const char* absent;
  };
  // Nothing playing gives the full step list with no current-song deletion; play and record state
  // 1 stops the video recorder, and 2 the audio recorder, before the song and the engine go, and
  // the record-finished notice is not logged.
  const Case cases[] = {
      {0,
       0,
       {"mainwnd destroy enter", "mainwnd destroy CAudioManager ReleaseSrc",
        "mainwnd destroy tray Delete", "mainwnd destroy delete g_fis", "dispInfo:",
        "mainwnd destroy exit.time used:sp_in_microsecond:mainwnd destroy:", "mf final msg",
        "final release enter", "final release exit", "mf destruct"},
       "mainwnd destroy DeleteCurrentMusic"},
      // A recording's recorder is stopped before the song and the engine go; no record-finished
      // window opens while everything goes.
      {1,
       1,
       {"mainwnd destroy enter", "mainwnd destroy stop video recorder",
        "mainwnd destroy DeleteCurrentMusic", "mainwnd destroy CAudioManager ReleaseSrc"},
       "Stop Record Audio Now"},
      {2,
       2,
       {"mainwnd destroy enter", "mainwnd destroy stop audio recorder",
        "mainwnd destroy DeleteCurrentMusic", "mainwnd destroy CAudioManager ReleaseSrc"},
       "Stop Record Audio Now"},
  };
  for (const Case& c : cases) {
    ClearLastExitTime();
    // A new server object for each case, since teardown deletes it and sets the global to null, as
    // checked below.
    g_fis = new FlashIntfServerManager();
    auto& wnd = Create();
    wnd.PlayState() = c.playState;
    wnd.RecordState() = c.recordState;
    // Taken before teardown in seconds; the exit time it stores must not be earlier.
    const auto before = static_cast<std::int64_t>(std::time(nullptr));
    Destroy();
    EXPECT_EQ(MissingInOrder(c.steps), "") << c.playState;
    if (c.absent != nullptr) {
      EXPECT_FALSE(Logged(c.absent));
    }
    EXPECT_GE(ParseLastExitTime(ReadLastExitTimeText()), before);
    EXPECT_TRUE(g_bClosing.load());
    EXPECT_EQ(g_fis, nullptr);
    MSG quit{};
    // PM_REMOVE takes the quit message out, so the next case cannot count the quit of this one.
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the loop ends";
  }
}

TEST_F(MainFrameTest, DisplayInfoListsAdaptersThenCapabilities) {
  const fs::path drm = testsupport::MakeTempDir("drm");
  // Only card0, card1 and card2 are adapters; the connector entry, the render node and version are
  // not listed.
  for (const char* entry : {"card1", "card0", "card2", "card0-HDMI-A-1", "renderD128", "version"})
    fs::create_directories(drm / entry);
  const std::pair<const char*, const char*> uevents[] = {
      {"card0", "DRIVER=i915\nPCI_CLASS=30000\nPCI_ID=8086:3E92\nPCI_SLOT_NAME=0000:00:02.0\n"},
      {"card1", "DRIVER=vkms\n"},
  };
  for (const auto& [card, text] : uevents) {
    fs::create_directories(drm / card / "device");
    std::ofstream(drm / card / "device" / "uevent") << text;
  }
  // The driver and the PCI ids describe an adapter; one that tells nothing keeps its name.
  EXPECT_EQ(ListDisplayAdapters(win32::FromPath(drm)), L"i915 8086:3E92vkmscard2");
  EXPECT_EQ(ListDisplayAdapters(win32::FromPath(testsupport::MakeTempDir("none"))), L"")
      << "no adapters: the text starts with the capabilities";
  auto& wnd = Create();
  const std::wstring info = wnd.GetDisplayInfo().GetString();
  // The compositor probes OpenGL on the preview window and stores what it found.
  const bool gl = ReadEffectInfoInt(L"Prismade", L"SupportedOpenGL", 0) != 0;
  // The tail depends on what the compositor's OpenGL probe stored, so the expectation is chosen
  // from that stored value.
  const std::wstring tail = gl ? L"|gl:version>=2.0|glsl:yes|dx:0.0. |dx = no"
                               : L"|gl:version<2.0|glsl:no|dx:0.0. |dx = no";
  ASSERT_GE(info.size(), tail.size());
  EXPECT_EQ(info.substr(info.size() - tail.size()), tail) << win32::ToUtf8(info);
}

// Mode 0 and 3 get their own pictures; the unknown mode 7 keeps the layout's sequence picture, yet
// GetPlayMode returns 7 and 7 is written back.
TEST_F(MainFrameTest, StoredOptionsComeBackOnTheirControls) {
  struct {
    int playMode;
    const wchar_t* image;  // the play-mode button's normal picture
    int desktopLyric;
    int onlyMelody;
  } cases[] = {
      {0, L"playmode_singleplay_normal.png", 1, 0},
      {3, L"playmode_random_normal.png", 0, 1},
      {7, L"playmode_sequence_normal.png", 0, 0},  // unknown: the layout's pictures stay
  };
  const auto selected = [](TestableMainFrame& wnd, const wchar_t* name) {
    return static_cast<DuiLib::COptionUI*>(
               wnd.GetPaintManager().FindControl(name)->GetInterface(L"Option"))
        ->IsSelected();
  };
  for (const auto& c : cases) {
    SetPlayModeOption(c.playMode);
    SetShowDesktopLyricOption(c.desktopLyric);
    SetOnlySearchMelodyOption(c.onlyMelody);
    // Stored as off, yet the inner lyric option is selected after every start.
    SetShowInnerLyricOption(0);
    auto& wnd = Create();
    EXPECT_EQ(wnd.GetPlayMode(), c.playMode);
    auto* button = static_cast<DuiLib::CButtonUI*>(
        wnd.GetPaintManager().FindControl(L"btnPlayMode")->GetInterface(L"Button"));
    EXPECT_STREQ(button->GetNormalImage(), c.image) << c.playMode;
    EXPECT_EQ(GetPlayModeOption(-1), c.playMode) << "the mode is written back as it is";
    EXPECT_EQ(selected(wnd, L"btnDesktopLyric"), c.desktopLyric != 0);
    EXPECT_EQ(selected(wnd, L"btnOnlyMelody"), c.onlyMelody != 0);
    EXPECT_TRUE(selected(wnd, L"btnInnerLyric")) << "always on at start";
    Destroy();
  }
}

TEST_F(MainFrameTest, StoredSkinRewritesTheLayoutBeforeItIsBuilt) {
  const std::wstring packed = GetSkinZipManager()->ReadEntryText(L"MainFrameWnd.xml");
  ASSERT_FALSE(packed.empty());
  struct {
    const wchar_t* stored;
    int skin;
    bool unchanged;
  } cases[] = {{L"-1", 0, true}, {L"0", 0, true}, {L"3", 3, false}, {L"5", 5, false}};
  for (const auto& c : cases) {
    SetAppSetting(L"INDEX_SKINID", c.stored);
    auto& wnd = Create();
    EXPECT_EQ(wnd.GetSkinIndex(), c.skin) << c.stored;
    CString layout;
    EXPECT_EQ(wnd.PrepareMainLayout(layout), c.skin);
    EXPECT_EQ(layout.Str() == packed, c.unchanged) << c.stored;
    const std::wstring background = wnd.GetPaintManager().FindControl(L"whole")->GetBkImage();
    EXPECT_EQ(background, L"replace_skin\\" + std::to_wstring(c.skin) + L"\\bg.png");
    Destroy();
  }
  // The stored skin is set back to -1 so later tests start with the default.
  SetAppSetting(L"INDEX_SKINID", L"-1");
}

TEST_F(MainFrameTest, HitTestDragsByTheCaptionAndSizesByTheBorder) {
  auto& wnd = Create();
  // Drained so the controls have their positions before hit tests are made.
  Drain();  // laid out
  POINT origin{0, 0};
  ClientToScreen(Hwnd(), &origin);
  const auto hit = [&](int x, int y) {
    // Screen coordinates are cut to 16 bits each and packed into the LPARAM, as the system does
    // for this message.
    return SendMessageW(
        Hwnd(), WM_NCHITTEST, 0,
        MAKELPARAM(static_cast<WORD>(origin.x + x), static_cast<WORD>(origin.y + y)));
  };
  struct {
    int x, y;
    LRESULT code;
    const char* where;
  } cases[] = {
      {2, 2, HTTOPLEFT, "corner"},
      {500, 1, HTTOP, "top edge"},
      {998, 2, HTTOPRIGHT, "corner"},
      {2, 300, HTLEFT, "left edge"},
      {998, 300, HTRIGHT, "right edge"},
      {500, 698, HTBOTTOM, "bottom edge"},
      {500, 300, HTCLIENT, "below the caption"},
      {620, 20, HTCAPTION, "an empty part of the top bar"},
      {40, 60, HTCLIENT, "a button in the caption"},
      {180, 70, HTCLIENT, "an option in the caption"},
  };
  // Points within a few pixels of an edge size the window; the empty top bar drags it; an enabled
  // control in the top bar is client area.
  for (const auto& c : cases) EXPECT_EQ(hit(c.x, c.y), c.code) << c.where;
  wnd.GetPaintManager().FindControl(L"btnBack")->SetEnabled(false);
  // Once the back button is disabled, the same point drags the window.
  EXPECT_EQ(hit(40, 60), HTCAPTION) << "a disabled control drags the window";

  EXPECT_EQ(SendMessageW(Hwnd(), WM_NCLBUTTONDBLCLK, HTCAPTION, 0), 0);
  EXPECT_FALSE(IsZoomed(Hwnd())) << "a double click on the caption does not maximise";
}

TEST_F(MainFrameTest, CameraListGetsUniqueNamesAndKeepsAUsableFormat) {
  const DevInfo::Param mjpg{L"MJPG", 1280, 720};
  const DevInfo::Param yuy2{L"YUY2", 640, 480};
  const DevInfo::Param nv12{L"NV12", 320, 240};
  struct Case {
    const char* what;
    std::vector<DevInfo> devices;
    std::wstring stored;
    DevInfo::Param format;
    std::vector<std::wstring> names;
    int index;
    std::wstring chosen;
    DevInfo::Param chosenFormat;
  };
  // When any name repeats, every camera gets "_" and its position, so C becomes C_2 and the stored
  // "N" matches none: the first camera is chosen, with its own first format mjpg in place of yuy2.
  // A format the chosen camera lists is kept; one it lacks becomes its first; a camera with no
  // format list keeps the chosen format.
  const std::vector<Case> cases = {
      {"duplicates are renamed, so the stored plain name is gone",
       {{L"N", L"/dev/video0", {mjpg}}, {L"N", L"/dev/video1", {yuy2}}, {L"C", L"/dev/video2", {}}},
       L"N",
       yuy2,
       {L"N_0", L"N_1", L"C_2"},
       0,
       L"N_0",
       mjpg},
      {"the stored camera keeps its listed format",
       {{L"A", L"a", {mjpg}}, {L"B", L"b", {nv12, yuy2}}},
       L"B",
       yuy2,
       {L"A", L"B"},
       1,
       L"B",
       yuy2},
      {"a format the camera lacks becomes its first",
       {{L"A", L"a", {mjpg}}, {L"B", L"b", {nv12, yuy2}}},
       L"B",
       mjpg,
       {L"A", L"B"},
       1,
       L"B",
       nv12},
      {"a camera that lists no format keeps the chosen one",
       {{L"A", L"a", {}}},
       L"X",
       mjpg,
       {L"A"},
       0,
       L"A",
       mjpg},
      {"no camera", {}, L"A", mjpg, {}, 0, L"", mjpg},
  };
  // One window serves all cases; each case sets the stored name and format first, since
  // ApplyCameraList reads them.
  auto& wnd = Create();
  for (const Case& c : cases) {
    wnd.CameraName() = c.stored;
    wnd.Format() = c.format;
    wnd.ApplyCameraList(c.devices);
    std::vector<std::wstring> names;
    for (const auto& d : wnd.GetCameraList()) names.push_back(d.friendlyName);
    EXPECT_EQ(names, c.names) << c.what;
    EXPECT_EQ(wnd.GetCameraIndex(), c.index) << c.what;
    EXPECT_EQ(wnd.GetCameraName(), c.chosen) << c.what;
    EXPECT_EQ(wnd.GetCameraFormat(), c.chosenFormat) << c.what;
  }
}

TEST_F(MainFrameTest, CameraCombosShowTheChosenCameraAndFormat) {
  auto& wnd = Create();
  auto* cameras = static_cast<DuiLib::CComboUI*>(
      wnd.GetPaintManager().FindControl(L"cmbCameraSel")->GetInterface(L"Combo"));
  auto* formats = static_cast<DuiLib::CComboUI*>(
      wnd.GetPaintManager().FindControl(L"cmbDataTypeAndResolution")->GetInterface(L"Combo"));
  const DevInfo::Param mjpg{L"MJPG", 1280, 720}, yuy2{L"YUY2", 640, 480}, nv12{L"NV12", 320, 240};
  wnd.CameraName() = L"B";
  wnd.ApplyCameraList({{L"A", L"a", {mjpg}}, {L"B", L"b", {nv12, mjpg, yuy2}}});
  struct {
    DevInfo::Param chosen;
    int selected;
    const char* what;
  } cases[] = {
      {mjpg, 1, "the chosen format"},
      {DevInfo::Param{L"H264", 1920, 1080}, 2, "else the first 640 x 480"},
  };
  for (const auto& c : cases) {
    wnd.Format() = c.chosen;
    wnd.FillCameraCombos();
    ASSERT_EQ(cameras->GetCount(), 2) << c.what;
    EXPECT_EQ(cameras->GetCurSel(), 1) << c.what;
    ASSERT_EQ(formats->GetCount(), 3) << c.what;
    EXPECT_EQ(formats->GetItemAt(0)->GetText(), L"NV12,320x240");
    EXPECT_EQ(formats->GetCurSel(), c.selected) << c.what;
  }
  // Camera A lists neither the chosen yuy2 nor any 640 by 480 format, so the first item is
  // selected.
  wnd.ApplyCameraList({{L"A", L"a", {mjpg, nv12}}});
  wnd.Format() = yuy2;
  wnd.FillCameraCombos();
  EXPECT_EQ(formats->GetCurSel(), 0) << "no 640 x 480 either";
  // An empty camera list empties both boxes.
  wnd.ApplyCameraList({});
  wnd.FillCameraCombos();
  EXPECT_EQ(cameras->GetCount(), 0);
  EXPECT_EQ(formats->GetCount(), 0);
}

TEST_F(MainFrameTest, WithoutVideoSourceTheCameraListStaysAsItWas) {
  // Never created, so there is neither a video source nor controls; each call only logs and
  // returns.
  TestableMainFrame unbuilt;  // no window: no video source yet
  unbuilt.UpdateDevInfo();
  EXPECT_TRUE(Logged("UpdateDevInfo: m_pVideoSource is null"));
  unbuilt.FillCameraCombos();
  EXPECT_TRUE(Logged("FindControl cmbCameraSel or cmbDataTypeAndResolution failed"));
}

// Whether the tray icon was last changed to the given tip.
// The last change of the icon, balloons (the desktop lyric's lock notice) aside.
bool TrayTipChangedTo(const std::wstring& tip) {
  // Scans from the newest call and skips balloons; the first other call decides, and it must be a
  // modify with that tip. No such call gives false.
  const auto calls = win32::GetNotifyIconCalls();
  for (auto it = calls.rbegin(); it != calls.rend(); ++it)
    if (!(it->flags & NIF_INFO)) return it->message == NIM_MODIFY && it->tip == tip;
  return false;
}

TEST_F(MainFrameTest, LiveStateSwitchesTheSubtitleFilterOnlyForItsCodes) {
  auto& wnd = Create();
  struct {
    WPARAM state;
    LPARAM detail;
    bool filterAfter;
  } cases[] = {{1, 0, true},  {3, 1, true}, {7, 0, true},
               {3, 2, false}, {1, 0, true}, {2, 0, false}};
  for (const auto& c : cases) {
    SendMessageW(Hwnd(), kMsgLiveState, c.state, c.detail);
    EXPECT_EQ(wnd.TextFilter().IsLive(), c.filterAfter) << c.state << "," << c.detail;
    // The tray tip follows the filter: the live tip while it is on, the plain program name
    // otherwise.
    EXPECT_TRUE(TrayTipChangedTo(c.filterAfter ? L"您正在Corvane网直播…" : L"Corvane Tembra"))
        << c.state << "," << c.detail;
  }
}

// The effect panel sees the window's notifications and its sliders' values.
TEST_F(MainFrameTest, TheEffectPanelGetsClicksAndSliderValues) {
  auto& wnd = Create();
  DuiLib::TNotifyUI click;
  click.sType = L"click";
  click.pSender = wnd.GetPaintManager().FindControl(L"shin_face_checkbox");
  ASSERT_NE(click.pSender, nullptr);
  wnd.Notify(click);
  // The click on an unchecked box stores 1; the same click with the box checked stores 0, so the
  // stored value is the opposite of the box's state when clicked.
  EXPECT_EQ(ReadEffectInfoInt(L"Shin_Face_Info", L"Shin_Face_be_OPened", -1), 1);
  auto* slider = static_cast<DuiLib::CSliderUI*>(
      wnd.GetPaintManager().FindControl(L"slider_shin_face")->GetInterface(L"Slider"));
  slider->SetValue(12);
  DuiLib::TNotifyUI value;
  value.sType = L"valuechanged";
  value.pSender = slider;
  wnd.Notify(value);
  EXPECT_EQ(ReadEffectInfoInt(L"Shin_Face_Info", L"Shin_Face_Degree", -1), 12);
  // The check box flips itself after its click, as the toolkit does.
  static_cast<DuiLib::COptionUI*>(click.pSender->GetInterface(L"Option"))->Selected(true);
  wnd.Notify(click);
  EXPECT_EQ(ReadEffectInfoInt(L"Shin_Face_Info", L"Shin_Face_be_OPened", -1), 0);
}

// The applied-effect rows of the shipped layout: an empty row shows neither name nor delete
// button; a row that holds an effect shows both until the effect goes.
TEST_F(MainFrameTest, AnEffectRowShowsItsNameAndDeleteButtonOnlyWhileItHoldsAnEffect) {
  auto& wnd = Create();
  DuiLib::CPaintManagerUI& pm = wnd.GetPaintManager();
  // On the effects tab, where the rows are.
  static_cast<DuiLib::COptionUI*>(pm.FindControl(L"opVideoFeature")->GetInterface(L"Option"))
      ->Selected(true);
  const wchar_t* const rows[] = {L"one", L"two", L"three", L"four", L"five"};
  const auto shown = [&] {
    std::vector<std::wstring> out;
    for (const wchar_t* row : rows) {
      DuiLib::CControlUI* text =
          pm.FindControl((std::wstring(L"video_effect_manager_") + row).c_str());
      DuiLib::CControlUI* badge =
          pm.FindControl((std::wstring(L"btn_delete_effect_") + row).c_str());
      // A row's name and its delete button are shown or hidden together; a hidden row is listed as
      // "-".
      EXPECT_EQ(text->IsVisible(), badge->IsVisible()) << win32::ToUtf8(row);
      out.push_back(text->IsVisible() ? text->GetText().c_str() : L"-");
    }
    return out;
  };
  using Rows = std::vector<std::wstring>;
  EXPECT_EQ(shown(), (Rows{L"-", L"-", L"-", L"-", L"-"})) << "a new user has no effect on";
  DuiLib::TNotifyUI click;
  click.sType = L"click";
  click.pSender = pm.FindControl(L"shin_face_checkbox");
  // Turning face slimming on fills the first row; its delete button empties it again.
  wnd.Notify(click);
  EXPECT_EQ(shown(), (Rows{L"瘦脸塑身", L"-", L"-", L"-", L"-"}));
  click.pSender = pm.FindControl(L"btn_delete_effect_one");
  wnd.Notify(click);
  EXPECT_EQ(shown(), (Rows{L"-", L"-", L"-", L"-", L"-"}));
}

// Every private message, timer and command code, with and without the records they may carry:
// the window takes every record, whoever handles the message.
TEST_F(MainFrameTest, EveryMessageIsServedAndItsRecordTaken) {
  Create();
  const HWND hwnd = Hwnd();
  std::vector<LPARAM> results, tasks, texts;
  const auto post = [&](UINT msg, WPARAM w, LPARAM l) {
    ASSERT_TRUE(PostMessageW(hwnd, msg, w, l));
  };
  // Each message is posted with values that are no record, to show it is served with a plain
  // parameter.
  for (UINT msg :
       {kMsgMediaGraphEvent, kMsgLossTipAudio, kMsgRegionStart, kMsgRegionStartRecord,
        kMsgRegionMove, kMsgRegionClose, kMsgVideoTipsShow, kMsgVideoTipsHide, kMsgClipChildren,
        kMsgRichEditChanged, kMsgScreenSpyDone, 0x0111u /*WM_COMMAND*/, 0x0312u /*WM_HOTKEY*/})
    post(msg, MAKEWPARAM(10, 20), MAKELPARAM(30, 40));
  // These carry a device header and a drop handle.
  post(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
  ASSERT_TRUE(win32::PostDroppedFiles(hwnd, {L"/music/a.mp3"}));
  post(kMsgRegionMove, 0, 0);
  // 4242 is an id no timer of the window uses.
  for (UINT_PTR id : {1000, 1001, 1002, 1005, 1006, 1007, 1008, 4242}) post(WM_TIMER, id, 0);
  // All command codes from 0 to 43, and 99 outside them.
  for (WPARAM code = 0; code <= 43; ++code) post(kMsgMainCommand, code, 0);
  post(kMsgMainCommand, 99, 0);
  for (WPARAM code = 1; code <= 6; ++code) post(kMsgResDownload, code, 0);
  // A resource notice whose parameter is no record is not read as a name.
  for (WPARAM code : {3, 4}) post(kMsgResDownload, code, MAKELPARAM(30, 40));
  for (int i = 0; i < 3; ++i) {
    auto result = std::make_unique<DownloadResult>();
    results.push_back(reinterpret_cast<LPARAM>(result.get()));
    // The first record goes with the download-done message, the other two with the codec command.
    ASSERT_TRUE(win32::PostRecord(hwnd, i == 0 ? kMsgHttpDone : kMsgMainCommand,
                                  i == 0 ? WPARAM{0} : WPARAM{kCmdCodecDownloaded},
                                  std::move(result)));
  }
  for (UINT msg : {kMsgHttpSpeed, kMsgHttpProgress, kMsgHttpReceived}) {
    auto task = std::make_unique<DownloadTask>();
    tasks.push_back(reinterpret_cast<LPARAM>(task.get()));
    ASSERT_TRUE(win32::PostRecord(hwnd, msg, 50, std::move(task)));
    // Each download message is sent twice, once with a record and once with a null parameter.
    post(msg, 50, 0);
  }
  post(kMsgHttpDone, 0, 0);
  for (WPARAM code : {3, 4}) {
    auto text = std::make_unique<std::wstring>(L"pendant_1");
    texts.push_back(reinterpret_cast<LPARAM>(text.get()));
    ASSERT_TRUE(win32::PostRecord(hwnd, kMsgResDownload, code, std::move(text)));
  }
  // Kind 9 is outside the three notice kinds; each kind goes once with a text and once empty.
  for (int kind : {1, 2, 3, 9}) {
    ASSERT_TRUE(tonwell::PostLossTip(kind, "isp:1"));
    ASSERT_TRUE(tonwell::PostLossTip(kind, ""));
  }
  ASSERT_TRUE(tonwell::PostDjCommand(0, L"小幸运", "0123abcd"));
  ASSERT_TRUE(tonwell::PostDjCommand(1, L"", ""));
  Drain();

  // A null from TakeRecord shows the record was already taken from its parameter while the queue
  // was drained.
  for (LPARAM l : results) EXPECT_EQ(win32::TakeRecord<DownloadResult>(l), nullptr);
  for (LPARAM l : tasks) EXPECT_EQ(win32::TakeRecord<DownloadTask>(l), nullptr);
  for (LPARAM l : texts) EXPECT_EQ(win32::TakeRecord<std::wstring>(l), nullptr);
  // The tray timer keeps the icon in the (not live) state.
  EXPECT_TRUE(TrayTipChangedTo(L"Corvane Tembra"));
}

// Nothing is drained before teardown, so these records are still queued when the window goes.
TEST_F(MainFrameTest, RecordsStillQueuedAtTeardownAreFreedByIt) {
  Create();
  const HWND hwnd = Hwnd();
  std::vector<LPARAM> results;
  for (int i = 0; i < 3; ++i) {
    auto result = std::make_unique<DownloadResult>();
    results.push_back(reinterpret_cast<LPARAM>(result.get()));
    ASSERT_TRUE(win32::PostRecord(hwnd, kMsgMainCommand, kCmdCodecDownloaded, std::move(result)));
  }
  ASSERT_TRUE(tonwell::PostLossTip(1, "late"));
  ASSERT_TRUE(tonwell::PostDjCommand(0, L"晚到", "ff"));
  Destroy();
  MSG msg;
  // No loss-tip or dj-command message and no main command is left in the queue for the destroyed
  // window.
  EXPECT_FALSE(PeekMessageW(&msg, hwnd, kMsgLiveLossTip, kMsgDjCommand, PM_NOREMOVE));
  EXPECT_FALSE(PeekMessageW(&msg, hwnd, kMsgMainCommand, kMsgMainCommand, PM_NOREMOVE));
  // The queued records were taken during teardown.
  for (LPARAM l : results) EXPECT_EQ(win32::TakeRecord<DownloadResult>(l), nullptr);
}

TEST_F(MainFrameTest, EngineEventsStoreThenPostAndCollapseToTheNewest) {
  auto& wnd = Create();
  wnd.DelayedReport().Arm(L"a", L"b");
  // The engine's callbacks run on another thread, as they do in the program; position comes 1000
  // times, from 1000 to 1 000 000.
  std::thread engine([&wnd] {
    for (int i = 1; i <= 1000; ++i) wnd.OnPlayPosition(i * 1000);
    wnd.OnDownloadTotal(5000000);
    wnd.OnDownloadProgress(12345);
    wnd.OnPlayInfo(0, 77);
    wnd.OnBufferingProgress(40);
    wnd.OnPlaying();
    wnd.OnBufferingDone();
    wnd.OnUnrecognizedMedia(nullptr);
  });
  engine.join();
  // Checked before any drain: the report is disarmed on the engine's thread, not by a posted
  // message.
  EXPECT_FALSE(wnd.DelayedReport().IsArmed()) << "stream data disarms the delayed report";
  Drain();
  // After the drain the newest position, 1000 times 1000, is the one kept.
  EXPECT_EQ(wnd.GetPosition(), 1000000);
  EXPECT_EQ(wnd.GetStreamLength(), 5000000);
  EXPECT_EQ(wnd.GetStreamReceived(), 12345);
}

TEST_F(MainFrameTest, OnlyAPlainCacheFileInsideTheBufferFolderIsQueuedForDeletion) {
  const fs::path buffer = testsupport::MakeTempDir("buffer");
  const fs::path outside = testsupport::MakeTempDir("outside");
  // An online song as the service names it: Chinese, with spaces.
  const fs::path song = buffer / "\u6B4C\u624B - \u6B4C\u540D.mp3";
  testsupport::WriteFile(song, "x");
  testsupport::WriteFile(outside / "keep.txt", "x");
  fs::create_directories(buffer / "folder");
  fs::create_symlink(outside / "keep.txt", buffer / "link.mp3");
  const auto w = [](const fs::path& p) { return win32::FromPath(p); };
  struct {
    fs::path path;
    bool deletable;
  } cases[] = {
      {song, true},
      {buffer / "link.mp3", false},
      {buffer / ".." / fs::path(outside.filename()) / "keep.txt", false},
      {outside / "keep.txt", false},
      {buffer / "gone.mp3", false},
      {buffer / "folder", false},
      {buffer, false},
  };
  // Only a regular file directly inside the buffer folder may be deleted: a link into it, a path
  // leaving it through "..", a file outside, a missing file, a folder and the buffer folder itself
  // may not.
  for (const auto& c : cases)
    EXPECT_EQ(IsDeletableCacheFile(w(c.path), w(buffer)), c.deletable) << c.path;

  SetAppSetting(L"BUFFERDIR", w(buffer));
  auto& wnd = Create();
  SongItemInfo info(L"\u6B4C\u624B - \u6B4C\u540D.mp3", L"AB");
  info.CachedFilePath = w(song);
  info.IsLocalMusic = true;
  // A local song's file is never queued; the online song's is, and the link in the buffer is not,
  // so one entry remains.
  wnd.QueueUndecodableCache(info);
  EXPECT_TRUE(wnd.GetSongListManager().FilesToDelete().empty()) << "a local song is kept";
  info.IsLocalMusic = false;
  wnd.QueueUndecodableCache(info);
  info.CachedFilePath = w(buffer / "link.mp3");
  wnd.QueueUndecodableCache(info);
  ASSERT_EQ(wnd.GetSongListManager().FilesToDelete().size(), 1u);
  EXPECT_EQ(wnd.GetSongListManager().FilesToDelete()[0], w(song));
}

TEST_F(MainFrameTest, WheelGoesToTheVisibleBrowserUnderTheCursor) {
  auto& wnd = Create();
  FakeBrowser accompaniment, library;
  wnd.SetBrowsers(&accompaniment, &library);
  const auto wheel = [&](WPARAM delta) {
    bool handled = false;
    wnd.MessageHandler(WM_MOUSEWHEEL, delta, 0, handled);
    return handled;
  };
  // With both pages visible under the cursor the accompaniment's innermost view gets the delta and
  // the wheel counts as handled.
  EXPECT_TRUE(wheel(120));
  EXPECT_EQ(accompaniment.Wheel(), 120u) << "over both, the accompaniment page wins";
  EXPECT_EQ(library.Wheel(), 0u);
  ShowWindow(accompaniment.GetHWND(), SW_HIDE);
  EXPECT_TRUE(wheel(240));
  EXPECT_EQ(library.Wheel(), 240u);
  ShowWindow(library.GetHWND(), SW_HIDE);
  // With both hidden the handler leaves the wheel unhandled.
  EXPECT_FALSE(wheel(360)) << "no visible browser: the wheel goes its usual way";
  bool handled = false;
  wnd.MessageHandler(WM_MOUSEMOVE, 0, 0, handled);
  EXPECT_FALSE(handled);
  // Cleared before the fakes go out of scope, so the frame keeps no pointer to destroyed browsers.
  wnd.SetBrowsers(nullptr, nullptr);
}

TEST_F(MainFrameTest, TrayClickShowsTheWindow) {
  auto& wnd = Create();
  ShowWindow(Hwnd(), SW_HIDE);
  // The right click tracks the tray menu until a key ends it.
  PostMessageW(Hwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
  wnd.OnTrayNotify(1, WM_RBUTTONUP);
  EXPECT_FALSE(IsWindowVisible(Hwnd()));
  wnd.OnTrayNotify(1, WM_LBUTTONDOWN);
  EXPECT_TRUE(IsWindowVisible(Hwnd()));
}

// Marks the window closed and returns without destroying it, so its property can still be read and
// the test destroys it itself.
LRESULT CountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CLOSE) {
    SetPropW(hwnd, L"closed", reinterpret_cast<HANDLE>(1));
    return 7;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(MainFrameTest, CloseOtherWindowsClosesOnlyVisibleCaptionedPopups) {
  auto& wnd = Create();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = CountingProc;
  wc.lpszClassName = L"OtherPopup";
  RegisterClassExW(&wc);
  struct {
    DWORD style;
    // Only visible popups with a caption or a border are closed; a bare popup, a hidden one and a
    // visible non-popup window are left.
    bool closed;
  } cases[] = {
      {WS_VISIBLE | WS_POPUP | WS_CAPTION, true},
      {WS_VISIBLE | WS_POPUP | WS_BORDER, true},
      {WS_VISIBLE | WS_POPUP, false},
      {WS_POPUP | WS_CAPTION, false},
      {WS_VISIBLE | WS_CAPTION, false},
  };
  std::vector<HWND> windows;
  for (const auto& c : cases)
    windows.push_back(CreateWindowExW(0, L"OtherPopup", L"其他", c.style, 0, 0, 50, 50, nullptr,
                                      nullptr, nullptr, nullptr));
  wnd.CloseOtherWindows();
  for (std::size_t i = 0; i < windows.size(); ++i) {
    EXPECT_EQ(GetPropW(windows[i], L"closed") != nullptr, cases[i].closed) << i;
    DestroyWindow(windows[i]);
  }
  EXPECT_TRUE(IsWindow(Hwnd())) << "the main window is no popup";
  EXPECT_EQ(
      MissingInOrder({"send WM_CLOSE to ModalWnd. Caption:其他 ClassName:OtherPopup Handle:",
                      "send WM_CLOSE to ModalWnd. Caption:其他 ClassName:OtherPopup Handle:"}),
      "");
}

TEST_F(MainFrameTest, TheSongListsComeBackAfterARestartAndTheirMenuCommandsArrive) {
  // The list file is removed so the first start begins with no stored songs.
  fs::remove(win32::ToUtf8(GetAppDataFolder()) + "/songlist.db");
  Create();
  SongItemInfo song(L"kept.mp3", L"AB12");
  song.GroupKey = 1;
  ASSERT_NE(wnd_->GetSongListManager().AddSong(song), nullptr);
  Destroy();

  CMainFrameWnd& frame = Create();
  CMgrSongList& lists = frame.GetSongListManager();
  // The song is found again after the restart by its data key, the group key, "_" and its id.
  ASSERT_NE(lists.FindSongByDataKey(L"1_AB12"), nullptr);
  EXPECT_EQ(lists.FindSongByDataKey(L"1_AB12")->GetInfo().FileName, L"kept.mp3");
  // "新建列表" of the list menus comes back as WM_COMMAND.
  PostMessageW(Hwnd(), WM_COMMAND, 32774, 0);
  Drain();
  // Command 32774 adds a second list, named with the number 1.
  ASSERT_EQ(lists.GetGroupCount(), 2);
  EXPECT_EQ(lists.GetGroupAt(1)->GetName(), L"新建列表1");
}

// The lists of a singer who keeps many songs, named as users name them; each song's name
// carries its list's number and its own.
constexpr int kManyLists = 12;
// Twelve lists of 150 songs each, 1800 songs in all.
constexpr int kSongsPerList = 150;

// List 1 takes the default list's name; the others carry their number in two digits.
std::wstring ManyListName(int list) {
  return list == 1
             ? L"默认列表"
             : win32::FormatWide(L"我的 收藏 %02d（KTV 常唱 · 一个很长很长的列表名字）", list);
}

std::wstring ManySongName(int list, int song) {
  return win32::FormatWide(L"周 杰 %02d - 一首很长很长的歌名 %03d (Live 版)", list, song);
}

// Writes the lists straight into a new list file in one batch; each song's id joins list and song
// number, so list 9, song 120 gets "090120".
void WriteManyLists() {
  const std::wstring path = GetAppDataFolder() + L"/songlist.db";
  fs::remove(win32::ToUtf8(path));
  CSongListDB db;
  ASSERT_TRUE(db.Open(path));
  SongGroupVector groups;
  db.LoadAll(groups);
  db.BeginBatch();
  for (int list = 1; list <= kManyLists; ++list) {
    // No group is created for list 1; its songs go in with group key 1.
    if (list > 1) db.CreateGroup(CSongGroup(list, ManyListName(list)));
    for (int n = 0; n < kSongsPerList; ++n) {
      SongItemInfo song(ManySongName(list, n) + L".mp3", win32::FormatWide(L"%02d%04d", list, n));
      song.NameInList = ManySongName(list, n);
      song.GroupKey = list;
      song.Duration = 200000;
      db.InsertSong(song);
    }
  }
  db.EndBatch();
}

// The song-list page in view, as the tab beside the video's shows it.
void ShowSongListPage(DuiLib::CPaintManagerUI& pm) {
  // Tab 1 is the song-list page.
  static_cast<DuiLib::CTabLayoutUI*>(pm.FindControl(L"tabs"))->SelectItem(1);
}

// What "listSongList" shows after the background: headers as "name count", rows by their
// names (headers and rows cut what does not fit).
std::vector<std::wstring> ListedRows(DuiLib::CPaintManagerUI& pm) {
  auto* list = static_cast<DuiLib::CListUI*>(pm.FindControl(L"listSongList"));
  std::vector<std::wstring> shown;
  // Item 0 is passed over and hidden items are left out; a header is listed as its name and count
  // text, a row by its name in the list.
  for (int i = 1; list != nullptr && i < list->GetCount(); ++i) {
    DuiLib::CControlUI* item = list->GetItemAt(i);
    if (!item->IsVisible()) continue;
    if (auto* header = static_cast<DuiLib::CGroupItemDataUI*>(item->GetInterface(L"GroupItemData")))
      shown.push_back(header->GetGroup()->GetName() + L" " + header->GetCountText());
    else if (auto* row = static_cast<DuiLib::CSongItemDataUI*>(item->GetInterface(L"SongItemData")))
      shown.push_back(row->GetItem()->GetInfo().NameInList);
  }
  return shown;
}

// Headers of every list, and the songs of the open one under its header.
std::vector<std::wstring> ExpectedRows(int open, int extraInOpen = 0) {
  // For open = 11 and extraInOrder = 1, list 11's header reads "[151]" while only the 150 written
  // songs follow it.
  std::vector<std::wstring> rows;
  for (int list = 1; list <= kManyLists; ++list) {
    const int count = kSongsPerList + (list == open ? extraInOpen : 0);
    rows.push_back(ManyListName(list) + win32::FormatWide(L" [%d]", count));
    if (list != open) continue;
    for (int n = 0; n < kSongsPerList; ++n) rows.push_back(ManySongName(list, n));
  }
  return rows;
}

TEST_F(MainFrameTest, ManyListsAreReadBesideTheStartAndShowOnceRead) {
  WriteManyLists();
  CMainFrameWnd& frame = Create();
  CMgrSongList& lists = frame.GetSongListManager();
  // Right after creation the lists are still being read beside the start.
  EXPECT_TRUE(lists.GetModel().IsLoading()) << "not read on the window's thread before it shows";
  ShowSongListPage(frame.GetPaintManager());
  EXPECT_TRUE(ListedRows(frame.GetPaintManager()).empty());
  // The worker's word alone brings the headers and the first list's rows.
  ASSERT_TRUE(testsupport::PumpUntil([&] { return !lists.GetModel().IsLoading(); }));
  EXPECT_EQ(ListedRows(frame.GetPaintManager()), ExpectedRows(1));
  CSongGroup* seventh = lists.GetGroupAt(6);
  ASSERT_NE(seventh, nullptr);
  // The seventh list's songs get rows only when it is opened.
  EXPECT_EQ(seventh->GetSongAt(0)->GetRow(), nullptr) << "a closed list has no rows yet";
  // Opened as a user does, by a click on its header: all its songs, in order, and the first
  // list closes.
  frame.GetPaintManager().UpdateLayout();
  const RECT rc = seventh->GetHeader()->GetPos();
  // A press and release at the seventh header open it, as a user's click would; list 1 closes, its
  // rows hidden.
  for (int type : {DuiLib::UIEVENT_BUTTONDOWN, DuiLib::UIEVENT_BUTTONUP}) {
    DuiLib::TEventUI event;
    event.Type = type;
    event.ptMouse = POINT{rc.left + 50, rc.top + 10};
    seventh->GetHeader()->Event(event);
  }
  EXPECT_TRUE(seventh->IsOpen());
  EXPECT_EQ(ListedRows(frame.GetPaintManager()), ExpectedRows(7));
  for (int n = 0; n < kSongsPerList; ++n) {
    ASSERT_NE(seventh->GetSongAt(n)->GetRow(), nullptr) << n;
    EXPECT_TRUE(seventh->GetSongAt(n)->GetRow()->IsVisible()) << n;
    EXPECT_FALSE(lists.GetGroupAt(0)->GetSongAt(n)->GetRow()->IsVisible()) << n;
  }
}

TEST_F(MainFrameTest, TheListsAnswerBeforeTheReadIsTakenIn) {
  WriteManyLists();
  CMainFrameWnd& frame = Create();
  CMgrSongList& lists = frame.GetSongListManager();
  ASSERT_TRUE(lists.GetModel().IsLoading());
  ShowSongListPage(frame.GetPaintManager());
  // The find panel over every list, the first call: it waits for the read.
  auto* edit =
      static_cast<DuiLib::CEditUI*>(frame.GetPaintManager().FindControl(L"edtSearchSongList"));
  ASSERT_NE(edit, nullptr);
  edit->SetText(L"周 杰 09 - 一首很长很长的歌名 12");
  // The first search waits for the read to end; "歌名 12" matches only songs 120 to 129 of list 9.
  lists.OnSearchTextChanged(edit);
  EXPECT_FALSE(lists.GetModel().IsLoading());
  DuiLib::CVerticalLayoutUI* results = lists.GetSearchBar().GetResultPanel();
  ASSERT_NE(results, nullptr);
  ASSERT_EQ(results->GetCount(), 10) << "songs 120 to 129 of list 9";
  // Picking one opens its list, whose rows are made then, and selects its row.
  ASSERT_TRUE(lists.OnSearchResultClick(results->GetItemAt(0)));
  CSongGroup* ninth = lists.GetGroupAt(8);
  ASSERT_TRUE(ninth->IsOpen());
  EXPECT_EQ(lists.GetContextSong(), ninth->GetSongAt(120));
  EXPECT_EQ(ListedRows(frame.GetPaintManager()), ExpectedRows(9));

  // A song added to a list whose rows are not made yet: counted now, listed last when opened.
  Destroy();
  CMainFrameWnd& again = Create();
  CMgrSongList& next = again.GetSongListManager();
  ASSERT_TRUE(next.GetModel().IsLoading());
  ShowSongListPage(again.GetPaintManager());
  SongItemInfo song(L"邓紫棋 - 光年之外 (新加的 歌).mp3", L"NEW1");
  song.NameInList = L"邓紫棋 - 光年之外 (新加的 歌)";
  song.GroupKey = 11;
  // Added while the read is still running, to list 11: the header counts 151 at once, but the song
  // has no row yet.
  CSongListItem* added = next.GetModel().AddSong(song, nullptr, false);
  ASSERT_NE(added, nullptr);
  CSongGroup* eleventh = next.GetGroupAt(10);
  EXPECT_EQ(eleventh->GetHeader()->GetCountText(), L"[151]");
  EXPECT_EQ(added->GetRow(), nullptr);
  next.ExpandGroup(eleventh, true);
  std::vector<std::wstring> expected = ExpectedRows(11, 1);
  // Eleven headers plus list 11's 150 rows put the new song after the last written song, the last
  // row of its list.
  expected.insert(expected.begin() + 11 + kSongsPerList, song.NameInList);
  EXPECT_EQ(ListedRows(again.GetPaintManager()), expected);
  ASSERT_NE(added->GetRow(), nullptr);
  EXPECT_TRUE(added->GetRow()->IsVisible());
  // And it is in the file for the next start.
  Destroy();
  CMainFrameWnd& third = Create();
  // A third start finds the added song under key "11_NEW1", so it was written to the file.
  ASSERT_NE(third.GetSongListManager().FindSongByDataKey(L"11_NEW1"), nullptr);
}

}  // namespace
