// The program on a real display: its main window shows the packed layout in the stored skin and
// ends the program when the desktop closes it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "BoboIni.h"
#include "LastExitTime.h"
#include "MainFrameWnd.h"
#include "OnlineRequests.h"
#include "ShellFunctions.h"
#include "SkinZipManager.h"
#include "XmlDocument.h"
#include "peers/SongService.h"
#include "peers/StatService.h"
#include "testsupport/FreshDisplay.h"
#include "testsupport/GlDrivers.h"
#include "testsupport/ProgramRun.h"
#include "testsupport/Sandbox.h"
#include "testsupport/ScopedEnv.h"
#include "win32/Message.h"
#include "win32/Strings.h"
#include "win32/Window.h"

// Last: the X headers define short macro names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>
#include "testsupport/Screenshot.h"
#include "testsupport/XClients.h"
#include "testsupport/XDisplay.h"
#include "testsupport/XOtherClients.h"
#include "win32/Path.h"

namespace {

constexpr const char* kTitle = "Velnor Corvane Tembra";
// What a message box of the program is titled; closing it is the answer nobody gave.
constexpr const char* kBoxTitle = "CorvaneTembra";

struct Rgb {
  int r, g, b;
};

// The top-left corner and size of a named control: float positions add up from the root.
bool FindControlRect(CXmlDocument& doc, const std::wstring& name, POINT origin, RECT& out) {
  while (doc.FindElem()) {
    POINT mine = origin;
    int l = 0, t = 0, r = 0, b = 0;
    const std::wstring p = doc.GetAttrib(L"pos");
    const bool floating = doc.GetAttrib(L"float") == L"true";
    if (floating && swscanf(p.c_str(), L"%d,%d,%d,%d", &l, &t, &r, &b) == 4) {
      mine = POINT{origin.x + l, origin.y + t};
      if (doc.GetAttrib(L"name") == name) {
        out = RECT{mine.x, mine.y, mine.x + r - l, mine.y + b - t};
        return true;
      }
    }
    doc.IntoElem();
    const bool found = FindControlRect(doc, name, mine, out);
    doc.OutOfElem();
    if (found) return true;
  }
  return false;
}

class MainWindowOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display";
    display_ = testsupport::ToleratingVanishedWindows(XOpenDisplay(nullptr));
    ASSERT_NE(display_, nullptr);
    MakeAppDataFolder();
    // The program's pages would cover the areas these tests look at.
    stubBrowser_.emplace("CVTB_STUB_BROWSER", "1");
    SetAppSetting(L"StatHost", L"http://127.0.0.1:9");
    SetAppSetting(L"LinkCounterHost", L"http://127.0.0.1:9");
  }
  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
    stubBrowser_.reset();
  }

  // The title as the desktop shows it (UTF-8), else the plain one.
  std::string NameOf(Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    std::string text;
    if (XGetWindowProperty(display_, w, XInternAtom(display_, "_NET_WM_NAME", False), 0, 1024,
                           False, XInternAtom(display_, "UTF8_STRING", False), &type, &format,
                           &count, &after, &value) == Success &&
        value != nullptr && count > 0)
      text.assign(reinterpret_cast<const char*>(value), count);
    if (value != nullptr) XFree(value);
    if (!text.empty()) return text;
    char* name = nullptr;
    if (XFetchName(display_, w, &name) && name != nullptr) text = name;
    if (name != nullptr) XFree(name);
    return text;
  }
  // The process that made the window, as the toolkit tells the desktop; 0 when untold.
  pid_t PidOf(Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display_, w, XInternAtom(display_, "_NET_WM_PID", False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &count, &after, &value) == Success &&
        value != nullptr && count == 1 && format == 32)
      pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(value));
    if (value != nullptr) XFree(value);
    return pid;
  }
  // A top-level X window with that title, of process `pid`; 0 when there is none. The window of
  // a program that just ended may still be listed while the busy server catches up.
  Window FindTitled(const std::string& title, pid_t pid) {
    for (Window w : testsupport::ClientWindows(display_)) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable &&
          NameOf(w) == title && PidOf(w) == pid)
        return w;
    }
    return 0;
  }
  void CloseBox(Window box) { testsupport::DeleteAsWm(display_, box); }
  // The main window of process `pid` once it is mapped; a message box on the way is closed.
  Window WaitForMainXWindow(pid_t pid) {
    Window found = 0;
    testsupport::WaitUntil(
        [&] {
          if (Window box = FindTitled(kBoxTitle, pid)) CloseBox(box);
          found = FindTitled(kTitle, pid);
          return found != 0;
        },
        kProgramLimitMs);
    return found;
  }
  // Takes pictures of the window until `problems` finds none in one (its first paints may take
  // a while on a busy machine); what is wrong with the last picture, or nothing.
  std::string WaitForPicture(Window w, const std::function<std::string(XImage*)>& problems) {
    std::string wrong = "no picture";
    testsupport::WaitUntil(
        [&] {
          XWindowAttributes a{};
          if (!XGetWindowAttributes(display_, w, &a)) return false;
          XImage* image = XGetImage(display_, w, 0, 0, static_cast<unsigned>(a.width),
                                    static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
          if (image == nullptr) return false;
          wrong = problems(image);
          XDestroyImage(image);
          return wrong.empty();
        },
        testsupport::kEventLimitMs, 50);
    return wrong;
  }

  // The exit command as a user gives it: the title bar's main menu, then its last item.
  void ChooseExit(Window main, pid_t pid) {
    const std::wstring layout =
        CSkinZipManager(win32::FromPath(testsupport::ProgramDir() / "skin" / "skin.zip"))
            .ReadEntryText(L"MainFrameWnd.xml");
    CXmlDocument doc(layout.c_str());
    RECT button{};
    ASSERT_TRUE(FindControlRect(doc, L"menubtn", POINT{0, 0}, button));
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, main, DefaultRootWindow(display_),
                          (button.left + button.right) / 2, (button.top + button.bottom) / 2, &x,
                          &y, &child);
    testsupport::Pointer pointer;
    pointer.MoveTo(x, y);
    pointer.Button(1, true);
    pointer.Button(1, false);
    // The menu is an unmanaged window of the program, taller than a tooltip's one line.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      for (Window w : testsupport::ClientWindows(display_)) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable &&
            a.override_redirect && a.height > 60 && PidOf(w) == pid)
          return true;
      }
      return false;
    })) << "no menu";
    for (unsigned long key : {XK_Up, XK_Return}) {
      pointer.Key(key, true);
      pointer.Key(key, false);
    }
  }

  Display* display_ = nullptr;
  std::optional<testsupport::ScopedEnv> stubBrowser_;
};

// The program on a display of its own that nothing has used yet, started as from a desktop that
// does not tell GTK how to use GL.
class MainWindowOnAFreshDisplay : public MainWindowOnDisplay {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fresh_.Ok());
    displayEnv_.emplace("DISPLAY", fresh_.Name());
    glEnv_.emplace("GDK_GL");
    MainWindowOnDisplay::SetUp();
  }
  void TearDown() override {
    MainWindowOnDisplay::TearDown();
    glEnv_.reset();
    displayEnv_.reset();
  }

 private:
  testsupport::FreshDisplay fresh_;
  std::optional<testsupport::ScopedEnv> displayEnv_, glEnv_;
};

Rgb PixelAt(XImage* image, int x, int y) {
  const unsigned long p = XGetPixel(image, x, y);
  return Rgb{static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
             static_cast<int>(p & 0xFF)};
}

bool Differs(const Rgb& a, const Rgb& b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 40;
}

TEST_F(MainWindowOnDisplay, ShowsThePackedLayoutInTheStoredSkinAndClosesCleanly) {
  const std::wstring layout =
      CSkinZipManager(win32::FromPath(testsupport::ProgramDir() / "skin" / "skin.zip"))
          .ReadEntryText(L"MainFrameWnd.xml");
  ASSERT_FALSE(layout.empty());
  struct {
    const wchar_t* stored;
    bool green;  // skin 0 is green; skin 3 is grey
  } skins[] = {{L"-1", true}, {L"3", false}};
  for (const auto& skin : skins) {
    SetAppSetting(L"INDEX_SKINID", skin.stored);
    ClearLastExitTime();
    ProgramRun run(testsupport::ProgramDir() / "CorvaneTembra", {"startup"}, true);
    const Window xwindow = WaitForMainXWindow(run.pid());
    ASSERT_NE(xwindow, 0u) << run.ErrorOutput();
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(display_, xwindow, &attributes));
    EXPECT_EQ(attributes.width, 1000);
    EXPECT_EQ(attributes.height, 700);
    const std::string wrong = WaitForPicture(xwindow, [&](XImage* image) -> std::string {
      if (image->width < 1000 || image->height < 700) return "smaller than the layout";
      std::string found;
      // Above the pages, the window's background shows.
      const Rgb background = PixelAt(image, 475, 110);
      const bool right =
          skin.green
              ? background.g > background.r + 20
              : std::abs(background.r - background.g) + std::abs(background.g - background.b) < 20;
      if (!right)
        found += "background " + std::to_string(background.r) + "," + std::to_string(background.g) +
                 "," + std::to_string(background.b) + "; ";
      CXmlDocument doc(layout.c_str());
      for (const wchar_t* name : {L"btnAppPlay", L"sliderPlay", L"txtCurTime", L"listSongList"}) {
        doc.ResetPos();
        RECT rc{};
        if (!FindControlRect(doc, name, POINT{0, 0}, rc)) return "not in the layout";
        const int cy = (rc.top + rc.bottom) / 2;
        // A control reaching under the pages (which start 350 in) is looked at left of them.
        const int middle = (rc.left + rc.right) / 2;
        const int cx = middle >= 350 && rc.left < 340 ? rc.left + 10 : middle;
        // Right of the left column at the same height the pages show (below the play bar's top,
        // under the pages, the background).
        const Rgb beside = PixelAt(image, 560, cy < 620 ? cy : 690);
        if (!Differs(PixelAt(image, cx, cy), beside)) found += win32::ToUtf8(name) + " unseen; ";
      }
      return found;
    });
    EXPECT_EQ(wrong, "") << skin.stored;

    const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
    HWND main = WaitForMainWindow(run.pid());
    ASSERT_NE(main, nullptr);
    PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(run.WaitExit(), 0) << run.ErrorOutput();
    EXPECT_GE(ParseLastExitTime(ReadLastExitTimeText()), before);
  }
  SetAppSetting(L"INDEX_SKINID", L"-1");
}

using testsupport::SaveScreenshot;

TEST_F(MainWindowOnDisplay, CtrlQOnTheDesktopShowsTheSoundPadWithItsNamedButtons) {
  ClearLastExitTime();
  ProgramRun run(testsupport::ProgramDir() / "CorvaneTembra", {"startup"}, true);
  ASSERT_NE(WaitForMainXWindow(run.pid()), 0u) << run.ErrorOutput();
  // The key goes to the X server, which hands it to the program that grabbed it.
  const KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
  const KeyCode q = XKeysymToKeycode(display_, XK_q);
  XTestFakeKeyEvent(display_, control, True, CurrentTime);
  XTestFakeKeyEvent(display_, q, True, CurrentTime);
  XTestFakeKeyEvent(display_, q, False, CurrentTime);
  XTestFakeKeyEvent(display_, control, False, CurrentTime);
  XFlush(display_);
  Window pad = 0;
  testsupport::WaitUntil([&] { return (pad = FindTitled("音效列表", run.pid())) != 0; });
  ASSERT_NE(pad, 0u) << run.ErrorOutput();
  // The first built-in button's name is drawn in its text colour, right of the text padding.
  const std::string wrong = WaitForPicture(pad, [&](XImage* image) -> std::string {
    int textPixels = 0;
    for (int y = 80; y < 110 && y < image->height; ++y)
      for (int x = 12 + 21; x < 12 + 79 && x < image->width; ++x)
        if (!Differs(PixelAt(image, x, y), Rgb{0x83, 0x81, 0x7B})) ++textPixels;
    SaveScreenshot(image, "sound_pad.png");
    if (textPixels > 20) return "";
    return std::to_string(textPixels) + " pixels of the name";
  });
  EXPECT_EQ(wrong, "");

  HWND main = WaitForMainWindow(run.pid());
  ASSERT_NE(main, nullptr);
  PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(run.WaitExit(), 0) << run.ErrorOutput();
}

// GTK, opening a display whose root window does not yet hold the visuals an earlier GTK program
// chose, loads a GL driver to choose them; the program draws nothing through GTK with GL, so its
// start maps neither a driver nor the GL libraries.
TEST_F(MainWindowOnAFreshDisplay, TheMainWindowShowsWithoutGlInTheProgram) {
  ClearLastExitTime();
  ProgramRun run(testsupport::ProgramDir() / "CorvaneTembra", {"startup"}, true);
  ASSERT_NE(WaitForMainXWindow(run.pid()), 0u) << run.ErrorOutput();
  EXPECT_EQ(testsupport::MappedGlDrivers(run.pid()), std::vector<std::string>{});
  EXPECT_EQ(testsupport::MappedGlLibraries(run.pid()), std::vector<std::string>{});

  HWND main = WaitForMainWindow(run.pid());
  ASSERT_NE(main, nullptr);
  PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(run.WaitExit(), 0) << run.ErrorOutput();
}

// What a page of the service sends the program for a song of the catalogue (command 30 to 39).
std::string PageSongJson(const peers::ServiceSong& song) {
  return "{\"ClassName\": \"\", \"Files\": [{\"filename\": \"" + song.fileName +
         ".mp3\", \"hash\": \"" + song.hash + "\", \"duration\": \"" +
         std::to_string(song.timelength * 1000) + "\", \"size\": \"" +
         std::to_string(song.body.size()) + "\", \"bitrate\": \"128\"}]}";
}

// The exit command ends the program within a few seconds, whatever is still on its way: a song
// streaming from a server that stopped sending, a download and a lyric request stuck the same
// way, statistics reports nobody answers, the effect list asked of a silent service, and a page
// in the browser still loading a picture.
TEST_F(MainWindowOnDisplay, TheExitCommandEndsTheProgramWhateverIsStillOnItsWay) {
  constexpr int kQuitBoundMs = 10000;  // a hang, not a speed: the program ends in about 1 s
  stubBrowser_.reset();
  peers::HttpPeer peer;
  peers::SongService service(peer, "tembrak");
  const auto songs = peers::MakeCatalogue(3, "慢 的 歌 (现场版)", peers::SilentMp3(20));
  service.Publish(songs);
  for (const auto& song : songs) {
    peers::Resource stuck;
    stuck.body = song.body;
    stuck.stallAt = 8192;
    service.Override(peers::SongService::SongPath(song.hash), stuck);
    service.Override(peers::SongService::BackupPath(song.hash), stuck);
  }
  peers::Resource silent;
  silent.stallHeaders = true;
  for (const char* path : {"/new/app/i/zwl.php", "/service.php", "/never.png"})
    peer.Serve(path, silent);
  // The accompaniment page, shown at start, plays one song and downloads another at once.
  peers::Resource page;
  page.contentType = "text/html; charset=utf-8";
  page.body =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>伴奏 <img "
      "src=\"/never.png\"><script>window.external.SuperCall(31, '" +
      PageSongJson(songs[0]) + "'); window.external.SuperCall(30, '" + PageSongJson(songs[1]) +
      "');</script></body></html>";
  peer.Serve("/static/default.htm", page);
  peers::StatService stats("sign", "key");
  stats.HoldAnswers(true);
  const std::wstring host = win32::FromUtf8(service.CdnHost());
  for (const wchar_t* key : {kMusicLibHostKey, kAccompanyHostKey, L"SERVICEHOST",
                             kTrackerCdnHostKey, L"EffectServiceHost"})
    SetAppSetting(key, host);
  SetAppSetting(kTrackerHostKey, win32::FromUtf8(service.PlainHost()));
  SetAppSetting(kTrackerSaltKey, L"tembrak");
  SetAppSetting(L"StatHost", win32::FromUtf8(stats.Host()));
  SetAppSetting(L"LinkCounterHost", win32::FromUtf8(stats.Host()));
  ClearLastExitTime();

  ProgramRun run(testsupport::ProgramDir() / "CorvaneTembra", {"startup"}, true);
  const Window main = WaitForMainXWindow(run.pid());
  ASSERT_NE(main, 0u) << run.ErrorOutput();
  // The song's file, the download, the lyric, the effect list and the picture.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return peer.StalledNow() >= 5 && stats.HeldNow() >= 1; },
                                     kProgramLimitMs))
      << peer.StalledNow() << " stalled, " << stats.HeldNow() << " reports held";

  ChooseExit(main, run.pid());
  EXPECT_EQ(run.WaitExit(kQuitBoundMs), 0) << run.ErrorOutput();
}

// Download and cache folders that cannot be made (inside a device, inside a file) are no full
// disk: the start goes on to the main window without the disk-full box, and the log says which
// folder was not made.
TEST_F(MainWindowOnDisplay, FoldersThatCannotBeMadeHoldNoDiskFullBoxAtStart) {
  const std::filesystem::path notAFolder = testsupport::MakeTempDir("设置 目录") / "不是 文件夹";
  testsupport::WriteFile(notAFolder, "x");
  SetAppSetting(L"DOWNLOADDIR", L"/dev/null/下载 歌曲");
  SetAppSetting(L"BUFFERDIR", win32::FromPath(notAFolder / "缓冲"));
  ProgramRun run(testsupport::ProgramDir() / "CorvaneTembra", {"startup"}, true);
  bool boxed = false;
  Window main = 0;
  testsupport::WaitUntil(
      [&] {
        // The program's own message box; closed, the start goes on.
        if (Window box = FindTitled("警告", run.pid())) {
          boxed = true;
          CloseBox(box);
        }
        main = FindTitled(kTitle, run.pid());
        return main != 0;
      },
      kProgramLimitMs);
  ASSERT_NE(main, 0u) << run.ErrorOutput();
  EXPECT_FALSE(boxed) << "a box held the start";
  const std::string log = testsupport::ReadFile(
      std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "CVtembra" / "log.txt");
  EXPECT_NE(log.find("media folder cannot be made:/dev/null/"), std::string::npos);
  HWND window = WaitForMainWindow(run.pid());
  ASSERT_NE(window, nullptr);
  PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(run.WaitExit(), 0) << run.ErrorOutput();
}

}  // namespace
