// The environment a program gives itself at its start, against the buses a user's session may
// run; and a library loaded by another program leaves that program's environment alone.
#include "win32/ProgramEnvironment.h"

#include <gtest/gtest.h>

#include <gio/gio.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "testsupport/BusOnDisplay.h"
#include "testsupport/FreshDisplay.h"
#include "testsupport/LineServer.h"
#include "testsupport/Sandbox.h"
#include "testsupport/ScopedEnv.h"

namespace fs = std::filesystem;

namespace {

constexpr char kDisplayBus[] = "unix:path=/tmp/dbus-Xy12,guid=0123456789abcdef0123456789abcdef";

std::string Value(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "(unset)";
}

TEST(ProgramEnvironment, NamesTheBusTheUsersSessionRunsOrNoneAndNeverOverTheUsersChoice) {
  testsupport::FreshDisplay display;
  ASSERT_TRUE(display.Ok());
  testsupport::ScopedEnv onDisplay("DISPLAY", display.Name());
  // A display whose last client leaves resets and takes no clients meanwhile: one stays.
  const std::unique_ptr<Display, int (*)(Display*)> stays(XOpenDisplay(nullptr), XCloseDisplay);
  ASSERT_NE(stays, nullptr);
  if (testsupport::DbusMachineId().empty()) GTEST_SKIP() << "the machine has no id";

  const fs::path withBus = testsupport::MakeTempDir("run with bus");
  testsupport::WriteFile(withBus / "bus", "");
  const fs::path withoutBus = testsupport::MakeTempDir("run without bus");
  gchar* escaped = g_dbus_address_escape_value((withBus / "bus").c_str());
  const std::string runtimeBus = std::string("unix:path=") + escaped;
  g_free(escaped);
  const struct {
    const char* name;
    const char* named;  // DBUS_SESSION_BUS_ADDRESS as the user left it; null when unset
    const char* gl;     // GDK_GL likewise
    bool runtimeBus;
    const char* displayUser;  // whose bus the display holds; null for none
    std::string address, glAfter;
  } cases[] = {
      {"the user's own choices", "unix:path=/own", "gl", true, "", "unix:path=/own", "gl"},
      {"an empty name is none", "", nullptr, false, "", kDisplayBus, "disable"},
      {"the runtime folder's bus before the display's", nullptr, nullptr, true, "", runtimeBus,
       "disable"},
      {"the display's autolaunched bus", nullptr, nullptr, false, "", kDisplayBus, "disable"},
      {"another user's bus on the display", nullptr, nullptr, false, "someone-else",
       "disabled:", "disable"},
      {"no bus anywhere", nullptr, nullptr, false, nullptr, "disabled:", "disable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<testsupport::ScopedEnv> named, gl;
    if (c.named != nullptr)
      named.emplace("DBUS_SESSION_BUS_ADDRESS", c.named);
    else
      named.emplace("DBUS_SESSION_BUS_ADDRESS");
    if (c.gl != nullptr)
      gl.emplace("GDK_GL", c.gl);
    else
      gl.emplace("GDK_GL");
    testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR",
                                   (c.runtimeBus ? withBus : withoutBus).string());
    std::optional<testsupport::BusOnDisplay> recorded;
    if (c.displayUser != nullptr) {
      recorded.emplace(kDisplayBus, 4242,
                       *c.displayUser != '\0' ? c.displayUser : testsupport::OwnUserName());
      ASSERT_TRUE(recorded->Ok());
    }

    win32::SetProgramEnvironment();
    EXPECT_EQ(Value("DBUS_SESSION_BUS_ADDRESS"), c.address);
    EXPECT_EQ(Value("GDK_GL"), c.glAfter);
  }
}

// A display that resets as its last client leaves drops a client that connects meanwhile: the
// toolkit's, which connects right after the look at the display.
TEST(ProgramEnvironment, ItsLookAtTheDisplayNeverLeavesTheDisplayToReset) {
  testsupport::FreshDisplay display;
  ASSERT_TRUE(display.Ok());
  testsupport::ScopedEnv onDisplay("DISPLAY", display.Name());
  testsupport::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS");
  testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", testsupport::MakeTempDir("run").string());
  win32::SetProgramEnvironment();
  ASSERT_EQ(Value("DBUS_SESSION_BUS_ADDRESS"), "disabled:");

  // A reset forgets every atom: a mark made by a client that comes and goes tells.
  Display* client = XOpenDisplay(nullptr);
  ASSERT_NE(client, nullptr);
  XInternAtom(client, "CVTB_MARK", False);
  XCloseDisplay(client);
  client = XOpenDisplay(nullptr);
  ASSERT_NE(client, nullptr);
  EXPECT_NE(XInternAtom(client, "CVTB_MARK", True), static_cast<Atom>(None)) << "the display reset";
  XCloseDisplay(client);
}

TEST(ProgramEnvironment, ALibraryLoadedByAnotherProgramLeavesItsEnvironmentAlone) {
  // The layer itself and the libraries other programs load: the camera and writer filters and
  // the beauty library.
  testsupport::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS");
  testsupport::ScopedEnv noGl("GDK_GL");
  for (const char* library :
       {"libwin32.so", "libCorvaneCapture.so", "libAsfScribe.so", "libSheenlab.so"}) {
    SCOPED_TRACE(library);
    const testsupport::StartedServer host =
        testsupport::StartLineServer({(testsupport::TestsDir() / "win32_library_host").string(),
                                      (testsupport::ProgramDir() / library).string()},
                                     1);
    ASSERT_GT(host.pid, 0);
    int status = 0;
    waitpid(host.pid, &status, 0);
    EXPECT_EQ(host.line, "DBUS_SESSION_BUS_ADDRESS unset GDK_GL unset");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

}  // namespace
