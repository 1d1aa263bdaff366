/*
 * Drives the desktop lyric window, with no visible desktop, against a fake host, and reads back
 * three things: the layered picture it pushes, the options it writes to option.ini, and the calls
 * it makes to the host. SetUp empties the option file and points resources at the skin zip, so
 * each window starts from default options. Each test then opens the window as the main window
 * does: a topmost tool window of 700 by 120 near the bottom middle of a 1280 by 1024 screen.
 * Clicks go straight to the toolbar's Notify, and hover and leave go in as window messages. The
 * message queue is drained after each step so checks see the settled window. TearDown destroys the
 * window before the last drain.
 */
#include "DesktopLyricWnd.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KalaOkLayer.h"
#include "LyricToolbar.h"
#include "MusicRender.h"
#include "OptionIni.h"
#include "ShellFunctions.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Ini.h"
#include "win32/Input.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace {

namespace fs = std::filesystem;

// Records each host call as a word in calls, and each balloon's text, so tests can compare whole
// sequences. TogglePlayPause moves playState from 0 or 2 to 1, and from 1 to 2.
struct FakeHost : IDesktopLyricHost {
  HWND GetMainWindow() const override { return nullptr; }
  int GetPlayState() const override { return playState; }
  void TogglePlayPause() override {
    calls.push_back(L"toggle");
    playState = playState == 1 ? 2 : 1;
  }
  void PlayPreviousSong() override { calls.push_back(L"previous"); }
  void PlayNextSong() override { calls.push_back(L"next"); }
  void AdjustLyricOffset(int ms) override { calls.push_back(L"offset " + std::to_wstring(ms)); }
  void ShowDesktopLyric(bool show) override { calls.push_back(show ? L"show" : L"hide"); }
  void ActivateLyricSearch() override { calls.push_back(L"activate search"); }
  void OpenLyricSearch() override { calls.push_back(L"open search"); }
  // Only the text is kept; title and timeout go unchecked.
  void ShowLyricBalloon(const wchar_t* text, const wchar_t* title, UINT timeoutMs) override {
    balloons.push_back(text);
  }

  int playState = 0;
  std::vector<std::wstring> calls;
  std::vector<std::wstring> balloons;
};

// What the window pushed last: its size and the alpha of each pixel.
struct Picture {
  SIZE size{};
  std::vector<uint32_t> pixels;
  // Rows are stored one after another: the index is y times the width plus x. The top byte of each
  // pixel is its alpha.
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * size.cx + x]; }
  // True once any pixel has a non-zero alpha; a fully transparent picture means nothing was drawn.
  bool AnyAlpha() const {
    for (uint32_t p : pixels)
      if ((p >> 24) != 0) return true;
    return false;
  }
};

// Runs a function from inside another message loop (a tracked menu's).
class Runner {
 public:
  // A hidden 1 by 1 popup that runs the posted function on WM_APP. A tracked menu's modal loop
  // still dispatches posted messages, so the function runs while that menu is open and Click is
  // blocked.
  Runner() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Proc;
    wc.lpszClassName = L"DesktopLyricTestRunner";
    // A second Runner finds the class already registered; the window is still created from it.
    RegisterClassExW(&wc);
    hwnd_ = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                            nullptr, nullptr);
  }
  ~Runner() { DestroyWindow(hwnd_); }
  void Post(std::function<void()> fn) {
    pending_ = std::move(fn);
    PostMessageW(hwnd_, WM_APP, 0, 0);
  }

 private:
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The function is moved out and pending_ cleared before the call, so it runs once and a Post
    // from inside it is not overwritten.
    if (msg == WM_APP && pending_) {
      auto fn = std::move(pending_);
      pending_ = nullptr;
      fn();
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  // Static, because the window procedure is a plain function with no object; it holds one function
  // at a time.
  static inline std::function<void()> pending_;
  HWND hwnd_;
};

class DesktopLyricTest : public duitest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // The app data folder is created and option.ini removed, so options the window writes land in
    // a fresh file.
    fs::create_directories(win32::ToUtf8(GetAppDataFolder()));
    fs::remove(win32::ToUtf8(GetAppDataFolder() + L"/option.ini"));
    const auto zip = testsupport::ProgramDir() / "skin" / "skin.zip";
    DuiLib::CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
    dir = testsupport::MakeTempDir("desktoplyric");
  }
  void TearDown() override {
    // The window is destroyed before the drain, so messages it left queued are handled after it is
    // gone.
    wnd.reset();
    duitest::Drain();
  }

  // The window as the main window makes it, shown unless asked otherwise.
  CDesktopLyricWnd& Open(bool show = true) {
    wnd = Make(show);
    return *wnd;
  }
  std::unique_ptr<CDesktopLyricWnd> Make(bool show) {
    auto made = std::make_unique<CDesktopLyricWnd>(&host);
    EXPECT_TRUE(made->CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, AfxRegisterWndClass(CS_DBLCLKS),
                               L"", WS_POPUP | WS_BORDER, 0, 0, 0, 0, nullptr, nullptr));
    // Left (1280 - 700) / 2 = 290, top 1024 - 190 = 834; later tests compare the window's left
    // edge with this spot.
    SetWindowPos(*made, HWND_TOP, (1280 - 700) / 2, 1024 - 190, 700, 120, SWP_NOACTIVATE);
    if (show) ShowWindow(*made, SW_SHOWNA);
    duitest::Drain();
    return made;
  }
  Picture Pushed() { return PushedBy(*wnd); }
  static Picture PushedBy(HWND window) {
    Picture p;
    // Reads back the bitmap last given to the layered window; a failed read fails the test and
    // leaves an empty picture.
    EXPECT_TRUE(win32::GetLayeredPicture(window, p.pixels, p.size));
    return p;
  }
  HWND Toolbar() { return wnd->GetToolbar()->GetHWND(); }
  // Skips the mouse: builds a "click" notification for the toolbar's named control and hands it to
  // Notify directly.
  void Click(const wchar_t* name) {
    DuiLib::TNotifyUI msg;
    msg.sType = L"click";
    msg.pSender = wnd->GetToolbar()->GetPaintManager().FindControl(name);
    ASSERT_NE(msg.pSender, nullptr) << win32::ToUtf8(name);
    wnd->GetToolbar()->Notify(msg);
  }
  void Hover() {
    // A move at (10, 10) inside the window counts as hover, which shows the backdrop and the
    // toolbar.
    SendMessageW(*wnd, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    duitest::Drain();
  }
  std::wstring Lrc(const std::string& name, const std::string& text) {
    const fs::path path = dir / name;
    // Binary mode keeps the CRLF line ends in kLyric as written.
    std::ofstream(path, std::ios::binary) << text;
    return win32::FromPath(path);
  }
  static bool OptionWritten(const wchar_t* key) {
    // "absent" as the default tells a key that was never written from any stored value.
    wchar_t value[32] = {};
    GetPrivateProfileStringW(L"normal", key, L"absent", value, 32,
                             (GetAppDataFolder() + L"/option.ini").c_str());
    return std::wstring(value) != L"absent";
  }

  FakeHost host;
  std::unique_ptr<CDesktopLyricWnd> wnd;
  fs::path dir;
};

// Two timed lines, at 0.5 s and 3 s, with CRLF line ends.
constexpr char kLyric[] = "[00:00.50]first line of the song\r\n[00:03.00]second line\r\n";

// A stored height of the default 135 forces the default size 40 even with 52 stored, while 151
// keeps 52. A height of zero or below, or one too large, falls back to 135. Sizes outside 20 to 60
// fall back to 40 but keep a valid height, so 100 stays 100.
TEST_F(DesktopLyricTest, StoredHeightOfDefaultForcesDefaultFontSizeAndDamagedOnesStartAtDefaults) {
  struct Case {
    int height, size;  // stored; 0: absent
    int wantSize, wantHeight;
  } cases[] = {{135, 52, 40, 135},
               {151, 52, 52, 151},
               {0, 0, 40, 135},
               {0, 28, 40, 135},
               {-5, 52, 40, 135},
               {1 << 30, 52, 40, 135},
               // Sizes the toolbar never makes (its steps keep 20 to 60): the default size.
               {100, 100000, 40, 100},
               {100, 1000, 40, 100},
               {151, 61, 40, 151},
               {151, 19, 40, 151},
               {151, -40, 40, 151},
               {151, 20, 20, 151},
               {151, 60, 60, 151},
               {100, INT_MIN, 40, 100}};
  // Each case starts from an empty option file. The window is only constructed, never created, so
  // the values come from what the constructor reads.
  for (const Case& c : cases) {
    fs::remove(win32::ToUtf8(GetAppDataFolder() + L"/option.ini"));
    if (c.height != 0) SetDesktopLyricWndHeightOption(c.height);  // damaged ones included
    if (c.size != 0) SetDesktopLyricSizeOption(c.size);
    CDesktopLyricWnd lyric(&host);
    EXPECT_EQ(lyric.GetFontSize(), c.wantSize) << c.height << " " << c.size;
    EXPECT_EQ(lyric.GetWindowHeight(), c.wantHeight) << c.height << " " << c.size;
  }
}

// The window is placed at 700 by 120 but pushes its tip at 870 by 135. ClearLyric then pushes a
// fully transparent picture, and the window takes the picture's size while keeping its left edge
// at 290.
TEST_F(DesktopLyricTest, CreationPushesTheTipAtFullWidthAndClearingLeavesNothing) {
  CDesktopLyricWnd& lyric = Open();
  EXPECT_TRUE(GetWindowLongW(lyric, GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_TRUE(lyric.IsKindOf(RUNTIME_CLASS(CDesktopLyricWnd)));
  Picture tip = Pushed();
  EXPECT_EQ(tip.size.cx, 870);
  EXPECT_EQ(tip.size.cy, 135);
  EXPECT_TRUE(tip.AnyAlpha()) << "the tip is drawn";

  lyric.ClearLyric();
  EXPECT_FALSE(Pushed().AnyAlpha()) << "not even the tip";
  RECT r;
  GetWindowRect(lyric, &r);
  EXPECT_EQ(r.right - r.left, 870) << "a push after placing sizes the window";
  EXPECT_EQ(r.bottom - r.top, 135);
  EXPECT_EQ(r.left, (1280 - 700) / 2) << "where it was placed";
  EXPECT_EQ(lyric.GetLyricFile(), CString(L""));
}

// The loader is chosen by the exact-case extension. ".ZWL" goes to the LRC loader and loads, while
// ".zwl" goes to the container loader and fails on LRC text. A missing file fails too, and a
// failed load keeps the earlier lyric. The last line ends 10 s after its start: 3000 + 10000.
TEST_F(DesktopLyricTest, LoaderFollowsTheExactExtensionAndAFailedLoadKeepsTheLyric) {
  CDesktopLyricWnd& lyric = Open();
  // LRC text: the LRC loader takes it, the container loader does not.
  const std::wstring upper = Lrc("song.ZWL", kLyric);
  const std::wstring lower = Lrc("song.zwl", kLyric);
  ASSERT_TRUE(lyric.LoadLyricFile(upper.c_str())) << "upper case is not the container";
  EXPECT_EQ(lyric.GetLyricFile(), CString(upper.c_str()));
  EXPECT_EQ(lyric.GetRender()->GetTipInfo(), L"");

  EXPECT_FALSE(lyric.LoadLyricFile(lower.c_str()));
  EXPECT_FALSE(lyric.LoadLyricFile((win32::FromPath(dir) + L"/gone.lrc").c_str()));
  EXPECT_EQ(lyric.GetLyricFile(), CString(upper.c_str()));
  ASSERT_NE(lyric.GetRender()->GetLyric(), nullptr);
  EXPECT_EQ(lyric.GetRender()->GetLyric()->lines.size(), 2u);
  EXPECT_EQ(lyric.GetRender()->GetLyric()->endTime, 3000 + 10000) << "the last line's end";
}

// At 600 ms the first line has just begun; at 2500 ms more of it is swept, so the two pictures
// differ.
TEST_F(DesktopLyricTest, PlayTimeSweepsTheLine) {
  CDesktopLyricWnd& lyric = Open();
  ASSERT_TRUE(lyric.LoadLyricFile(Lrc("a.lrc", kLyric).c_str()));
  lyric.UpdatePlayTime(600);
  const Picture early = Pushed();
  lyric.UpdatePlayTime(2500);
  const Picture late = Pushed();
  EXPECT_TRUE(late.AnyAlpha());
  EXPECT_NE(early.pixels, late.pixels) << "more of the line is sung";
}

// The long non-ASCII name tests the file path as well. Lock, lyric, progress and height set while
// hidden must all appear on show, drawn exactly as by a window shown throughout.
TEST_F(DesktopLyricTest, WhatChangedWhileHiddenIsWhatTheWindowShows) {
  const std::wstring file =
      Lrc("周杰伦 - 晴天 (Live at the Stadium, the long remastered edition of 2024).lrc", kLyric);
  // What the main window does with the lyric hidden: the stored lock, the playing song's lyric
  // and progress, a stored height.
  const auto drive = [&](CDesktopLyricWnd& lyric, int ms) {
    lyric.SetLocked(true);
    ASSERT_TRUE(lyric.LoadLyricFile(file.c_str()));
    lyric.UpdatePlayTime(ms);
    lyric.SetWindowHeight(175);
  };
  // The same calls on a window shown throughout give what the hidden one must show.
  const auto reference = [&](int ms) {
    // A separate window, destroyed when the lambda returns, after its picture has been read.
    std::unique_ptr<CDesktopLyricWnd> shown = Make(true);
    drive(*shown, ms);
    return PushedBy(*shown);
  };
  CDesktopLyricWnd& lyric = Open(false);
  drive(lyric, 2500);
  ASSERT_FALSE(IsWindowVisible(lyric));
  EXPECT_TRUE(lyric.IsLocked());
  EXPECT_EQ(GetDesktopLyricLockStateOption(0), 1);
  EXPECT_EQ(lyric.GetLyricFile(), CString(file.c_str()));

  ShowWindow(lyric, SW_SHOWNA);
  duitest::Drain();
  const Picture first = Pushed();
  const Picture want = reference(2500);
  EXPECT_EQ(first.size.cx, 870);
  // The height set while hidden, 175, becomes the picture's height; the width stays 870.
  EXPECT_EQ(first.size.cy, 175);
  EXPECT_TRUE(first.AnyAlpha());
  EXPECT_TRUE(first.pixels == want.pixels) << "as if it had been shown all along";
  RECT r{};
  GetWindowRect(lyric, &r);
  EXPECT_EQ(r.right - r.left, 870) << "the window takes the picture's size";

  // Hidden again, the song goes on; shown, the new progress is there at once.
  ShowWindow(lyric, SW_HIDE);
  // Progress moves back to 600 ms while hidden; on show the window must draw that time, not reuse
  // its 2500 ms picture.
  lyric.UpdatePlayTime(600);
  ShowWindow(lyric, SW_SHOWNA);
  duitest::Drain();
  const Picture later = Pushed();
  EXPECT_FALSE(later.pixels == first.pixels);
  EXPECT_TRUE(later.pixels == reference(600).pixels);
}

// Even with the lyric cleared, hover draws a backdrop (alpha at (1, 1)). The toolbar is centred on
// the window, left = centre - half its width, and its bottom sits one pixel below the window's
// top.
TEST_F(DesktopLyricTest, HoverShowsBackdropAndToolbarAboveTheWindow) {
  CDesktopLyricWnd& lyric = Open();
  lyric.ClearLyric();
  Hover();
  EXPECT_NE(Pushed().At(1, 1) >> 24, 0u) << "the backdrop";
  ASSERT_TRUE(IsWindowVisible(Toolbar()));
  RECT lyricRect, bar;
  GetWindowRect(lyric, &lyricRect);
  GetWindowRect(Toolbar(), &bar);
  EXPECT_EQ(bar.left, (lyricRect.left + lyricRect.right) / 2 - (bar.right - bar.left) / 2);
  EXPECT_EQ(bar.bottom, lyricRect.top + 1) << "overlapping by one pixel";

  // Onto the toolbar: it stays; elsewhere: it goes, and so does the backdrop.
  SetCursorPos(bar.left + 5, bar.top + 5);
  // The leave handler checks where the real cursor is: over the toolbar, the toolbar stays;
  // elsewhere it hides and the backdrop goes with it.
  SendMessageW(lyric, WM_MOUSELEAVE, 0, 0);
  EXPECT_TRUE(IsWindowVisible(Toolbar()));
  SetCursorPos(5, 5);
  SendMessageW(lyric, WM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(Toolbar()));
  EXPECT_FALSE(Pushed().AnyAlpha());
}

// A toolbar destroyed from outside must post no WM_QUIT, and the window must drop its pointer.
// Hover, leave and Redraw then run with no toolbar.
TEST_F(DesktopLyricTest, AToolbarClosedFromOutsideEndsNoLoopAndIsForgotten) {
  CDesktopLyricWnd& lyric = Open();
  Hover();
  ASSERT_NE(lyric.GetToolbar(), nullptr);
  DestroyWindow(Toolbar());
  MSG quit{};
  EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(lyric.GetToolbar(), nullptr);
  // The lyric window carries on without it.
  Hover();
  SendMessageW(lyric, WM_MOUSELEAVE, 0, 0);
  lyric.Redraw();
}

// Runs once idle (0) and once playing (1). Locking writes lock state 1 and shows the lock balloon
// each time. Idle, the backdrop goes at once; playing, it stays until the next progress event.
// Unlocking shows a second balloon and writes 0.
TEST_F(DesktopLyricTest, LockRemovesBackdropWhileIdleAndAlwaysShowsTheBalloon) {
  for (int playState : {0, 1}) {
    // A fresh host, so balloons from the earlier round are not counted.
    host = FakeHost{};
    host.playState = playState;
    CDesktopLyricWnd& lyric = Open();
    lyric.ClearLyric();
    Hover();
    ASSERT_NE(Pushed().At(1, 1) >> 24, 0u);
    lyric.SetLocked(true);
    // While a song plays its next progress event redraws.
    EXPECT_EQ(Pushed().At(1, 1) >> 24 == 0, playState == 0) << playState;
    EXPECT_EQ(GetDesktopLyricLockStateOption(0), 1);
    ASSERT_EQ(host.balloons.size(), 1u);
    EXPECT_EQ(host.balloons[0],
              L"你的桌面歌词已锁定，点击这里的Corvane Tembra右键菜单可进行解锁。");
    lyric.SetLocked(false);
    EXPECT_EQ(host.balloons.back(), L"歌词已经解锁");
    // The default of 1 makes a read of 0 prove the option was written.
    EXPECT_EQ(GetDesktopLyricLockStateOption(1), 0);
  }
}

// The first TakeMoveDragRequest clears any earlier request. Unlocked, a left button down asks for
// a desktop move from the client point (30, 40). Locked, a leave keeps the toolbar, the next hover
// hides it, and a button down asks for no move.
TEST_F(DesktopLyricTest, LockedWindowNeitherDragsNorKeepsTheToolbar) {
  CDesktopLyricWnd& lyric = Open();
  win32::TakeMoveDragRequest();
  SendMessageW(lyric, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 40));
  duitest::Drain();
  POINT at{};
  EXPECT_EQ(win32::TakeMoveDragRequest(&at), lyric.GetSafeHwnd()) << "unlocked: a desktop move";
  EXPECT_EQ(at.x, 30);
  EXPECT_EQ(at.y, 40);

  Hover();
  ASSERT_TRUE(IsWindowVisible(Toolbar()));
  lyric.SetLocked(true);
  SendMessageW(lyric, WM_MOUSELEAVE, 0, 0);
  EXPECT_TRUE(IsWindowVisible(Toolbar())) << "a locked window's leave changes nothing";
  Hover();
  EXPECT_FALSE(IsWindowVisible(Toolbar())) << "hidden when the pointer comes back";
  SendMessageW(lyric, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 40));
  duitest::Drain();
  EXPECT_EQ(win32::TakeMoveDragRequest(), nullptr);
}

// Moves are clamped to the 1280 by 1024 screen. A left of -50 becomes 0, and 1000 becomes 1280 -
// 870 = 410. A top of 1000 becomes 1024 - 135 = 889. A 1400-wide window gets left 1280 - 1400 =
// -120, so the right-edge limit wins over the left one.
TEST_F(DesktopLyricTest, MovesAreKeptInsideThePrimaryScreen) {
  CDesktopLyricWnd& lyric = Open();
  struct Case {
    int x, y, w, h;
    int wantX, wantY;
  } cases[] = {
      {-50, 10, 870, 135, 0, 10},        {10, -5, 870, 135, 10, 0},
      {1000, 10, 870, 135, 410, 10},     {10, 1000, 870, 135, 10, 1024 - 135},
      {-10, 2000, 1400, 135, -120, 889}, {100, 200, 870, 135, 100, 200},
  };
  for (const Case& c : cases) {
    SetWindowPos(lyric, nullptr, c.x, c.y, c.w, c.h, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT r;
    GetWindowRect(lyric, &r);
    EXPECT_EQ(r.left, c.wantX) << c.x << "," << c.y;
    EXPECT_EQ(r.top, c.wantY) << c.x << "," << c.y;
  }
}

// Setting the current height, 135, returns false and writes nothing. 175 is written and pushed.
// With two lines the render area keeps the fitted two-line height; with one line it takes the
// window's height.
TEST_F(DesktopLyricTest, HeightChangeRefusesTheCurrentAndFollowsTheLineMode) {
  CDesktopLyricWnd& lyric = Open();
  EXPECT_FALSE(lyric.SetWindowHeight(135));
  EXPECT_FALSE(OptionWritten(L"desktop_lyric_wnd_height"));
  const int twoLines = lyric.GetTwoLineHeight();
  ASSERT_TRUE(lyric.SetWindowHeight(175));
  EXPECT_EQ(GetDesktopLyricWndHeightOption(0), 175);
  EXPECT_EQ(Pushed().size.cy, 175);
  EXPECT_EQ(lyric.GetRender()->GetHeight(), twoLines) << "two lines: the fitted height";
  lyric.GetRender()->GetKalaOkLayer()->SetSingleLine(true);
  ASSERT_TRUE(lyric.SetWindowHeight(143));
  EXPECT_EQ(lyric.GetRender()->GetHeight(), 143) << "one line: the window's height";
}

// Each step changes the size by 4 and the window height by 8: 24/151 gives 20/143, and 56/167
// gives 60/175. At 20 or 60 nothing moves, but the size option is written anyway.
TEST_F(DesktopLyricTest, SizeButtonsStepWithinLimits) {
  struct Case {
    int size, height;
    const wchar_t* button;
    int wantSize, wantHeight;
  } cases[] = {
      {20, 143, L"btnDecreSize", 20, 143},
      {24, 151, L"btnDecreSize", 20, 143},
      {60, 175, L"btnIncreSize", 60, 175},
      {56, 167, L"btnIncreSize", 60, 175},
  };
  for (const Case& c : cases) {
    fs::remove(win32::ToUtf8(GetAppDataFolder() + L"/option.ini"));
    SetDesktopLyricSizeOption(c.size);
    SetDesktopLyricWndHeightOption(c.height);
    CDesktopLyricWnd& lyric = Open();
    Click(c.button);
    EXPECT_EQ(lyric.GetFontSize(), c.wantSize) << c.size;
    EXPECT_EQ(GetDesktopLyricSizeOption(0), c.wantSize) << "written even at a limit";
    EXPECT_EQ(lyric.GetWindowHeight(), c.wantHeight) << c.size;
    EXPECT_EQ(lyric.GetRender()->GetTextSize(), static_cast<float>(c.wantSize));
  }
}

// Ids the table expects to pass set that index and write the option. The others, including one
// with a notification code in the high word, leave the default index and write nothing.
TEST_F(DesktopLyricTest, ColourCommandsTakeOnlyTheColourRange) {
  struct Case {
    WPARAM wParam;
    int wantIndex;  // -1: unchanged
  } cases[] = {{32813, 5},  {32808, 0},  {32814, 6},
               {32807, -1}, {32815, -1}, {MAKEWPARAM(32810, 1), -1}};
  for (const Case& c : cases) {
    fs::remove(win32::ToUtf8(GetAppDataFolder() + L"/option.ini"));
    CDesktopLyricWnd& lyric = Open();
    SendMessageW(Toolbar(), WM_COMMAND, c.wParam, 0);
    // With option.ini removed, a fresh toolbar starts at index 6.
    const int want = c.wantIndex < 0 ? 6 : c.wantIndex;
    EXPECT_EQ(lyric.GetToolbar()->GetColorIndex(), want) << c.wParam;
    EXPECT_EQ(OptionWritten(L"DesktopLyricColor"), c.wantIndex >= 0) << c.wParam;
  }
  // The stored colour is the next start's; one outside the table is the default.
  struct Stored {
    int index;
    std::pair<DWORD, DWORD> want;
  } stored[] = {
      {5, {0xFFCC8BFF, 0xFFFFEF3E}}, {7, {0xFF3EDD0D, 0xFFFFEF3E}}, {-1, {0xFF3EDD0D, 0xFFFFEF3E}}};
  // Each round writes the stored index before opening. Index 5 gives its own pair, while 7 and -1
  // lie outside the table and give the default pair.
  for (const Stored& c : stored) {
    SetDesktopLyricColorOption(c.index);
    CDesktopLyricWnd& lyric = Open();
    EXPECT_EQ(lyric.GetToolbar()->GetColorPair(), c.want) << c.index;
  }
}

// The colour button opens a tracked menu, and Click does not return until it closes. Inside its
// loop the runner checks the menu is open, then sends a leave with the cursor at (5, 5); the
// toolbar must stay. It then posts Escape to the focused window to close the menu. Once the menu
// is closed, a leave hides the toolbar.
TEST_F(DesktopLyricTest, LeavingWhileTheColourMenuIsOpenKeepsTheToolbar) {
  CDesktopLyricWnd& lyric = Open();
  Hover();
  ASSERT_TRUE(IsWindowVisible(Toolbar()));
  SetCursorPos(5, 5);
  Runner runner;
  bool keptWhileOpen = false;
  runner.Post([&] {
    EXPECT_TRUE(lyric.GetToolbar()->IsColorMenuOpen());
    SendMessageW(Toolbar(), WM_MOUSELEAVE, 0, 0);
    keptWhileOpen = IsWindowVisible(Toolbar()) != FALSE;
    PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
  });
  Click(L"btnChooseColor");
  EXPECT_TRUE(keptWhileOpen);
  EXPECT_FALSE(lyric.GetToolbar()->IsColorMenuOpen());
  SendMessageW(Toolbar(), WM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(Toolbar()));
}

// Each button gives exactly one host call; the delay buttons move the offset by 500 ms. Close
// hides the toolbar, and lock locks the window and hides it too.
TEST_F(DesktopLyricTest, ToolbarButtonsReachTheMainWindow) {
  struct Case {
    const wchar_t* button;
    std::vector<std::wstring> calls;
  } cases[] = {
      {L"btnPresong", {L"previous"}},
      {L"btnPostsong", {L"next"}},
      {L"btnPreDelayLyric", {L"offset -500"}},
      {L"btnPostDelayLyric", {L"offset 500"}},
      {L"btnShowMainwnd", {L"activate search"}},
      {L"btnSearch", {L"open search"}},
      {L"btnClose", {L"hide"}},
  };
  CDesktopLyricWnd& lyric = Open();
  for (const Case& c : cases) {
    host.calls.clear();
    // Hover again each round, since an earlier click may have hidden the toolbar.
    Hover();
    Click(c.button);
    EXPECT_EQ(host.calls, c.calls) << win32::ToUtf8(c.button);
  }
  EXPECT_FALSE(IsWindowVisible(Toolbar())) << "closing hides the toolbar";

  Hover();
  Click(L"btnLock");
  EXPECT_TRUE(lyric.IsLocked());
  EXPECT_FALSE(IsWindowVisible(Toolbar()));
}

// Starting from play state 0, the tooltip shows one text. After a click the host's state is 1, and
// the tooltip and image switch to the other action; a second click switches the tooltip back.
TEST_F(DesktopLyricTest, PlayButtonShowsWhatAClickWillDo) {
  CDesktopLyricWnd& lyric = Open();
  auto* play = static_cast<DuiLib::CButtonUI*>(
      lyric.GetToolbar()->GetPaintManager().FindControl(L"btnPlay")->GetInterface(L"Button"));
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(std::wstring(play->GetToolTip().GetData()), L"播放");
  Click(L"btnPlay");
  EXPECT_EQ(host.calls, std::vector<std::wstring>{L"toggle"});
  EXPECT_EQ(std::wstring(play->GetToolTip().GetData()), L"暂停");
  EXPECT_EQ(std::wstring(play->GetNormalImage()),
            L"file='desktoplyric_pause.png' source='0,0,38,30'");
  Click(L"btnPlay");
  EXPECT_EQ(std::wstring(play->GetToolTip().GetData()), L"播放");
}

// Toggling switches the layer's line mode at once and writes the new mode: 1 for one line, 0 for
// two. The render height stays the same, and a new window starts in the stored mode.
TEST_F(DesktopLyricTest, LineToggleSwitchesNowButKeepsTheRenderArea) {
  CDesktopLyricWnd& lyric = Open();
  const int area = lyric.GetRender()->GetHeight();
  const bool single = lyric.GetRender()->GetKalaOkLayer()->GetSingleLine();
  Click(L"btnToggleLines");
  EXPECT_NE(lyric.GetRender()->GetKalaOkLayer()->GetSingleLine(), single);
  EXPECT_EQ(GetDesktopLyricLineModeOption(-1), single ? 0 : 1);
  EXPECT_EQ(lyric.GetRender()->GetHeight(), area);
  // The stored mode is the next start's.
  CDesktopLyricWnd& again = Open();
  EXPECT_NE(again.GetRender()->GetKalaOkLayer()->GetSingleLine(), single);
}

}  // namespace
