// The forced update as the user meets it: the real updater on the test's display asks, the
// test clicks "升级" with the pointer, the progress window downloads and the setup starts. Where
// no session bus is named, its window has none started.
#include <gtest/gtest.h>

#include <filesystem>

#include "UpdaterTestSupport.h"
#include "peers/VersionService.h"
#include "testsupport/BusLaunches.h"
#include "testsupport/ProgramRun.h"
#include "testsupport/ScopedEnv.h"
#include "win32/Ini.h"
#include "win32/Strings.h"

// After our headers: X11's macros must not reach them.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include "testsupport/BusOnDisplay.h"
#include "testsupport/XDisplay.h"
#include "testsupport/XOtherClients.h"
#include "win32/Path.h"

namespace fs = std::filesystem;

namespace {

// The top-level X window whose title is `title`, searched below `parent`.
::Window FindTitled(Display* display, ::Window parent, const std::string& title) {
  const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  ::Window root = 0, up = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  ::Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(display, children[i], name, 0, 256, False, utf8, &type, &format, &items,
                           &after, &value) == Success &&
        value != nullptr) {
      if (title == reinterpret_cast<const char*>(value)) found = children[i];
      XFree(value);
    }
    if (found == 0) found = FindTitled(display, children[i], title);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// The viewable top-level X window titled `title`, once there is one; 0 when none shows within
// the bound.
::Window WaitForViewable(Display* display, const std::string& title) {
  // The window belongs to a program just started: on a busy machine it may take a while.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    const ::Window window = FindTitled(display, DefaultRootWindow(display), title);
    XWindowAttributes attributes{};
    if (window != 0 && XGetWindowAttributes(display, window, &attributes) &&
        attributes.map_state == IsViewable)
      return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

// Whether the X window is still on the screen.
bool Viewable(Display* display, ::Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

// Clicks the first button at a point given from the window's bottom-right corner, as a user
// does once the window shows what it holds, until the window goes; false when no window has the
// title within the bound, or it stays. A window manager may show the window before the program
// has laid it out (kwin does), and a click then meets no button.
bool ClickFromBottomRightUntilGone(const std::string& title, int fromRight, int fromBottom) {
  Display* display = testsupport::ToleratingVanishedWindows(XOpenDisplay(nullptr));
  if (display == nullptr) return false;
  const ::Window window = WaitForViewable(display, title);
  bool gone = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (window != 0 && !gone && std::chrono::steady_clock::now() < deadline) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) break;
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), attributes.width - fromRight,
                          attributes.height - fromBottom, &x, &y, &child);
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, 50);
    XTestFakeButtonEvent(display, 1, False, 50);
    XFlush(display);
    // The click's answer, or the sign that it met nothing yet.
    const auto answered = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!(gone = !Viewable(display, window)) && std::chrono::steady_clock::now() < answered)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  XCloseDisplay(display);
  return gone;
}

// The real updater in a program folder, offered a forced update by the version service.
class UpdaterOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display";
    full_.body = updatertest::Fake("setup");
    service_.Answer(peers::VersionAnswerJson(
        updatertest::OfferSetups(service_, full_, full_.body.size(), 2, /*addOn=*/true)));
    MakeProgramFolder(folder_, {"CvtbUpdate"}, {"CorvaneTembra"});
    fs::create_directories(updatertest::DataFolder());
    WritePrivateProfileStringW(L"service", L"VersionHost",
                               win32::FromUtf8(service_.BaseUrl()).c_str(),
                               win32::FromPath(updatertest::DataFolder() / "option.ini").c_str());
  }
  ProgramRun StartUpdater() const { return ProgramRun(folder_ / "CvtbUpdate", {}, true); }

  updatertest::StartRecord record_;
  peers::HttpPeer peer_;
  peers::VersionService service_{peer_};
  peers::Resource full_;
  const fs::path folder_ = testsupport::MakeTempDir("prog") / "bin";
};

TEST_F(UpdaterOnScreen, AForcedUpdateIsAcceptedDownloadedAndItsSetupStarted) {
  ProgramRun updater = StartUpdater();
  // "升级", the one button, sits 40 pixels from the right in the bottom bar.
  ASSERT_TRUE(ClickFromBottomRightUntilGone("警告", 40, 20));
  EXPECT_EQ(updater.WaitExit(30000), 0) << updater.ErrorOutput();
  EXPECT_EQ(record_.Started(1), std::vector<std::string>{"CvTembraAutoSetup.exe update | " +
                                                         updatertest::DataFolder().string()});
}

// As from a terminal, with the toolkit's accessibility on: showing its window, the updater has
// no session bus started.
TEST_F(UpdaterOnScreen, WithNoSessionBusNamedItsWindowHasNoneStarted) {
  testsupport::LaunchRecorder launcher;
  testsupport::OrphansCollected orphans;
  testsupport::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS");
  testsupport::AccessibilityOn accessibility;
  ASSERT_TRUE(testsupport::ForgetBusOnDisplay());
  ProgramRun updater = StartUpdater();
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const ::Window window = WaitForViewable(display, "警告");
  EXPECT_NE(window, 0u) << updater.ErrorOutput();
  // Closed as a window manager closes it: the updater ends without the update.
  if (window != 0) testsupport::DeleteAsWm(display, window);
  XCloseDisplay(display);
  EXPECT_EQ(updater.WaitExit(), 0) << updater.ErrorOutput();
  EXPECT_EQ(launcher.Asked(), "") << "asked for a session bus of its own";
  std::vector<std::string> left;
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    left = testsupport::RunningDescendants(-1);
    return left.empty();
  })) << ::testing::PrintToString(left);
}

}  // namespace
