#include "prismade/Prismade.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "testsupport/Sandbox.h"
#include "win32/Folders.h"
#include "win32/Ini.h"

TEST(Prismade, HazeRemovalDeepensAHazyFrameOnlyWhileStarted) {
  // Grey haze over a darker patch: removal pulls the patch further from the haze.
  std::vector<unsigned char> frame(640 * 480 * 4, 200);
  for (int i = 0; i < 1000; ++i) frame[4 * i] = frame[4 * i + 1] = frame[4 * i + 2] = 120;
  const auto before = frame;
  IPrismade haze;
  haze.AddHazeRemove(frame.data(), 640, 480, 0.2);
  EXPECT_EQ(frame, before);
  ASSERT_TRUE(haze.StartHazeRemove());
  haze.AddHazeRemove(frame.data(), 640, 480, 0.2);
  EXPECT_LT(frame[0], 120);
  EXPECT_EQ(frame[4 * 2000], 200);  // the brightest stays the atmospheric light
  haze.StopHazeRemove();
  const auto stopped = frame;
  haze.AddHazeRemove(frame.data(), 640, 480, 0.2);
  EXPECT_EQ(frame, stopped);
}

TEST(Prismade, TheSupportAnswerIsStored) {
  wchar_t data[MAX_PATH] = {};
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, data, CSIDL_APPDATA, TRUE));
  // The program makes its data folder at start-up.
  std::filesystem::create_directories(std::filesystem::path(data) / "CVtembra");
  const std::wstring ini = std::wstring(data) + L"/CVtembra/Effect_Info.ini";
  IPrismade effects;
  const bool supported = effects.IsSupport(nullptr);
  EXPECT_EQ(GetPrivateProfileIntW(L"Prismade", L"SupportedOpenGL", 7, ini.c_str()),
            supported ? 1u : 0u);
  EXPECT_EQ(GetPrivateProfileIntW(L"Prismade", L"SupportedDirectX", 7, ini.c_str()), 0u);
}
