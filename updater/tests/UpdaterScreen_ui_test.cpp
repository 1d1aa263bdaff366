// The forced update as the user meets it: the real updater on the test's display asks, the
// test clicks "升级" with the pointer, the progress window downloads and the setup starts; where
// no session bus is named, nothing starts one.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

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

// Presses and releases the first button at a point given from the window's bottom-right
// corner; false when no window has the title within the bound.
bool ClickFromBottomRight(const std::string& title, int fromRight, int fromBottom) {
  Display* display = testsupport::ToleratingVanishedWindows(XOpenDisplay(nullptr));
  if (display == nullptr) return false;
  bool clicked = false;
  // The window belongs to a program just started: on a busy machine it may take a while.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!clicked && std::chrono::steady_clock::now() < deadline) {
    const ::Window window = FindTitled(display, DefaultRootWindow(display), title);
    XWindowAttributes attributes{};
    if (window != 0 && XGetWindowAttributes(display, window, &attributes) &&
        attributes.map_state == IsViewable) {
      int x = 0, y = 0;
      ::Window child = 0;
      XTranslateCoordinates(display, window, DefaultRootWindow(display),
                            attributes.width - fromRight, attributes.height - fromBottom, &x, &y,
                            &child);
      XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
      XTestFakeButtonEvent(display, 1, True, 50);
      XTestFakeButtonEvent(display, 1, False, 50);
      XFlush(display);
      clicked = true;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  XCloseDisplay(display);
  return clicked;
}

TEST(UpdaterOnScreen, AForcedUpdateIsAcceptedDownloadedAndItsSetupStarted) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display";
  const struct {
    const char* name;
    bool busNamed;
  } cases[] = {{"in a desktop session", true},
               // As from a terminal, with the toolkit's accessibility on: the updater's windows
               // have no session bus started for them.
               {"with no session bus named", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<testsupport::LaunchRecorder> launcher;
    std::optional<testsupport::OrphansCollected> orphans;
    std::optional<testsupport::ScopedEnv> noBus, accessibility;
    if (!c.busNamed) {
      launcher.emplace();
      orphans.emplace();
      noBus.emplace("DBUS_SESSION_BUS_ADDRESS");
      accessibility.emplace("NO_AT_BRIDGE");
    }
    updatertest::StartRecord record;
    peers::HttpPeer peer;
    peers::VersionService service(peer);
    peers::Resource full;
    full.body = updatertest::Fake("setup");
    service.Answer(peers::VersionAnswerJson(
        updatertest::OfferSetups(service, full, full.body.size(), 2, /*addOn=*/true)));
    const fs::path folder = testsupport::MakeTempDir("prog") / "bin";
    MakeProgramFolder(folder, {"CvtbUpdate"}, {"CorvaneTembra"});
    fs::remove_all(updatertest::DataFolder());
    fs::create_directories(updatertest::DataFolder());
    WritePrivateProfileStringW(L"service", L"VersionHost",
                               win32::FromUtf8(service.BaseUrl()).c_str(),
                               win32::FromPath(updatertest::DataFolder() / "option.ini").c_str());

    ProgramRun updater(folder / "CvtbUpdate", {}, /*onDisplay=*/true);
    // "升级", the one button, sits 40 pixels from the right in the bottom bar.
    ASSERT_TRUE(ClickFromBottomRight("警告", 40, 20));
    EXPECT_EQ(updater.WaitExit(30000), 0) << updater.ErrorOutput();
    EXPECT_EQ(record.Started(1), std::vector<std::string>{"CvTembraAutoSetup.exe update | " +
                                                          updatertest::DataFolder().string()});
    if (launcher) {
      EXPECT_EQ(launcher->Asked(), "") << "asked for a session bus of its own";
      std::vector<std::string> left;
      EXPECT_TRUE(testsupport::WaitUntil([&] {
        left = testsupport::RunningDescendants(-1);
        return left.empty();
      })) << ::testing::PrintToString(left);
    }
  }
}

}  // namespace
