// The tray icons built into the program.
#include <gtest/gtest.h>

#include "win32/Gdi.h"
#include "win32/Resource.h"

namespace {

TEST(TrayIcons, BothIconsLoadAs32By32PicturesThatDiffer) {
  std::vector<uint32_t> pixels[2];
  const WORD ids[] = {152, 160};
  for (int i = 0; i < 2; ++i) {
    HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(ids[i]));
    ASSERT_NE(icon, nullptr) << ids[i];
    // Shared: loading again gives the same icon.
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(ids[i])), icon);
    int w = 0, h = 0;
    ASSERT_TRUE(win32::ReadIconPixels(icon, w, h, pixels[i]));
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
  }
  EXPECT_NE(pixels[0], pixels[1]);
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(161)), nullptr);
}

}  // namespace
