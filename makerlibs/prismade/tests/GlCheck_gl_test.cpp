#include "prismade/GlCheck.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "prismade/Prismade.h"
#include "testsupport/GlDrivers.h"
#include "testsupport/OwnProcess.h"
#include "testsupport/Sandbox.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/Windows.h"
#include "win32/Folders.h"
#include "win32/Ini.h"
#include "win32/Message.h"
#include "win32/Path.h"
#include "win32/Window.h"

namespace fs = std::filesystem;

namespace {

// A shown window as the preview is: with an X11 surface when there is a display.
class GlCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"PrismadeGlCheckTestWindow";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, wc.lpszClassName, L"预览 窗口", WS_POPUP | WS_VISIBLE, 0, 0, 320,
                              240, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    if (!win32::IsHeadless()) {
      ASSERT_TRUE(testsupport::PumpUntil([&] { return win32::GetX11Window(window_) != 0; }));
    }
  }
  void TearDown() override {
    if (window_ != nullptr) DestroyWindow(window_);
  }

  HWND window_ = nullptr;
};

}  // namespace

// The check's answer follows the driver it finds: Mesa's software driver draws the filter's
// shaders; with the drivers hidden, or a driver held to GL 1.5 (no shaders), it cannot.
TEST_F(GlCheckTest, AnswersWhetherTheDriverCanDrawTheFilter) {
  const fs::path empty = testsupport::MakeTempDir("no drivers 无驱动");
  struct Case {
    const char* name;
    std::optional<std::pair<const char*, std::string>> env;
    bool window;
    bool supported;
  } const cases[] = {
      {"the driver, a window", std::nullopt, true, true},
      {"no window", std::nullopt, false, false},
      {"drivers hidden", std::make_pair("LIBGL_DRIVERS_PATH", empty.string()), true, false},
      {"GL 1.5", std::make_pair("MESA_GL_VERSION_OVERRIDE", std::string("1.5")), true, false},
  };
  for (const Case& c : cases) {
    std::optional<testsupport::ScopedEnv> env;
    if (c.env) env.emplace(c.env->first, c.env->second);
    EXPECT_EQ(prismade::AskGlSupport(prismade::GlCheckProgram(), c.window ? window_ : nullptr),
              c.supported)
        << c.name;
  }
}

// A check that cannot answer is a probe that failed.
TEST_F(GlCheckTest, AMissingOrCrashingCheckAnswersNo) {
  const fs::path dir = testsupport::MakeTempDir("检查 程序") /
                       "a folder with spaces and a long name, 美颜检查程序所在的文件夹";
  fs::create_directories(dir);
  const fs::path crashing = dir / "崩溃 check";
  testsupport::WriteFile(crashing, "#!/bin/sh\nkill -SEGV $$\n");
  chmod(crashing.c_str(), 0755);
  const fs::path unreadable = dir / "not a program";
  testsupport::WriteFile(unreadable, "#!/bin/sh\nexit 0\n");
  chmod(unreadable.c_str(), 0644);
  const fs::path failing = dir / "fails";
  testsupport::WriteFile(failing, "#!/bin/sh\nexit 3\n");
  chmod(failing.c_str(), 0755);
  for (const fs::path& program : {dir / "missing", dir, crashing, unreadable, failing})
    EXPECT_FALSE(prismade::AskGlSupport(win32::FromPath(program), window_)) << program;
}

// Beauty starts and the answer is yes and stored, yet this process maps no GL driver, nor the
// filter's library or the GL libraries: the probe ran elsewhere. They come with the first frame
// drawn.
TEST_F(GlCheckTest, AskingLoadsNoGlDriverIntoTheAskingProcess) {
  if (testsupport::RanInOwnProcess()) return;
  ASSERT_EQ(testsupport::MappedGlDrivers(), std::vector<std::string>{})
      << "a driver was loaded before";
  ASSERT_EQ(testsupport::MappedGlLibraries(), std::vector<std::string>{})
      << "loaded with the beauty library";
  wchar_t data[MAX_PATH] = {};
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, data, CSIDL_APPDATA, TRUE));
  fs::create_directories(win32::ToPath(data) / "CVtembra");
  const std::wstring ini = std::wstring(data) + L"/CVtembra/Effect_Info.ini";
  IPrismade beauty(window_);
  EXPECT_TRUE(beauty.StartBeautify(nullptr, 1));
  IPrismade effects;
  EXPECT_TRUE(effects.IsSupport(window_));
  EXPECT_EQ(GetPrivateProfileIntW(L"Prismade", L"SupportedOpenGL", 7, ini.c_str()), 1u);
  EXPECT_TRUE(effects.IsSupport(window_)) << "asked again";
  EXPECT_EQ(testsupport::MappedGlDrivers(), std::vector<std::string>{});
  EXPECT_EQ(testsupport::MappedGlLibraries(), std::vector<std::string>{});

  std::vector<unsigned char> frame(640 * 480 * 4, 128);
  beauty.AddBeautify(frame.data(), 640, 480, 1);
  EXPECT_NE(testsupport::MappedGlDrivers(), std::vector<std::string>{}) << "the filter draws here";
  EXPECT_FALSE(testsupport::MappedLines({"/libSheenlab.so"}).empty());
  testsupport::KeepGlDriversLoaded();
  beauty.ThreadEnd();
}
