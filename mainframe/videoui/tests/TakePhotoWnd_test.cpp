/*
 * Drives the take-photo window through its test hooks. SetUp points the photo-folder setting at a
 * temporary folder that holds one photo, swaps the file manager and the shell opener for
 * recorders, and creates the window. Tests hand the window a synthetic frame, then check the
 * half-size preview pixels, check that destroying or closing drops the frame, and check which
 * recorder the folder button reaches. The window object is owned by its own window, so the fixture
 * keeps only a raw pointer and the handle. TearDown destroys the window only while it still
 * exists.
 */
#include "TakePhotoWnd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BoboIni.h"
#include "ShellFunctions.h"
#include "VideoUiTestSupport.h"
#include "com/ShellFolder.h"
#include "win32/Path.h"
#include "win32/Process.h"

namespace {

namespace fs = std::filesystem;

// A 640 x 480 RGB24 frame (blue, green, red; top row first) in four coloured quarters.
std::vector<unsigned char> QuarterFrame() {
  // Sized by the window's own constant, so the buffer is exactly what SetFrame reads; the loops
  // fill 640 x 480 x 3 bytes.
  std::vector<unsigned char> frame(CTakePhotoWnd::kFrameBytes);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      // Three bytes per pixel, top row first: pixel (320, 0) starts at byte 960 and pixel (0, 1)
      // at byte 1920.
      unsigned char* p = &frame[(static_cast<size_t>(y) * 640 + x) * 3];
      const bool right = x >= 320, bottom = y >= 240;
      // Top left is red, top right green, bottom left blue and bottom right white, so any flip or
      // mirror in the preview changes the colour seen at a corner.
      const uint32_t rgb = bottom ? (right ? 0xFFFFFF : 0x0000FF) : (right ? 0x00FF00 : 0xFF0000);
      // Stored blue first, so red 0xFF0000 becomes the bytes 00 00 FF.
      p[0] = rgb & 0xFF;
      p[1] = (rgb >> 8) & 0xFF;
      p[2] = (rgb >> 16) & 0xFF;
    }
  return frame;
}

class TakePhotoTest : public videouitest::SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    folder = testsupport::MakeTempDir("pic");
    // A file with a photo-like name and placeholder bytes; only its path matters to these tests.
    photo = folder / "20260101120000000.jpg";
    testsupport::WriteFile(photo, "jpeg");
    // The settings file lives in the app data folder, which must exist before SetAppSetting
    // writes.
    fs::create_directories(win32::ToUtf8(GetAppDataFolder()));
    SetAppSetting(L"PICDIR", win32::FromPath(folder));
    // Both hooks record what would have been shown or opened and report success, so no real
    // program starts.
    com::SetFileManagerForTest([this](const std::vector<std::string>& uris) {
      shown.push_back(uris);
      return true;
    });
    win32::SetShellOpener([this](const std::string& target) {
      opened.push_back(target);
      return true;
    });
    window = new CTakePhotoWnd(win32::FromPath(photo).c_str());
    ASSERT_NE(window->Create(nullptr, L"拍照", 0x96C80000, WS_EX_WINDOWEDGE), nullptr);
    hwnd = window->GetHWND();
  }
  void TearDown() override {
    // A test that closes the window has already deleted the object, so only a window that is still
    // alive is destroyed here.
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    com::SetFileManagerForTest(nullptr);
    win32::SetShellOpener(nullptr);
    SkinTest::TearDown();
  }
  void Click(const wchar_t* name) {
    DuiLib::TNotifyUI msg{};
    msg.sType = L"click";
    // Notify is called directly with the named control as sender, so the click skips hit testing
    // and needs only the control to exist.
    msg.pSender = window->GetPaintManager().FindControl(name);
    ASSERT_NE(msg.pSender, nullptr) << name;
    window->Notify(msg);
  }

  fs::path folder, photo;
  std::vector<std::vector<std::string>> shown;
  std::vector<std::string> opened;
  CTakePhotoWnd* window = nullptr;  // deletes itself with its window
  HWND hwnd = nullptr;
};

TEST_F(TakePhotoTest, ThePreviewShowsTheFrameUprightAtHalfSize) {
  const auto frame = QuarterFrame();
  // At half size each preview pixel stands for a 2 x 2 block, so preview (80, 60) samples frame
  // pixel (160, 120), which is in the red quarter.
  const HWND preview = window->SetFrame(frame.data());
  ASSERT_EQ(preview, window->GetPreviewWindow());
  RECT rc{};
  GetClientRect(preview, &rc);
  EXPECT_EQ(rc.right, 320);
  EXPECT_EQ(rc.bottom, 240);
  UpdateWindow(hwnd);
  duitest::Drain();
  const struct {
    int x, y;
    uint32_t rgb;
  } rows[] = {{80, 60, 0xFF0000},   {240, 60, 0x00FF00}, {80, 180, 0x0000FF},
              {240, 180, 0xFFFFFF}, {0, 0, 0xFF0000},    {319, 239, 0xFFFFFF}};
  // Quarter centres plus both far corners: red at (0, 0) means the top row is drawn at the top,
  // and white at (319, 239) means the last preview pixel still lands in the last quarter.
  for (const auto& row : rows)
    EXPECT_EQ(duitest::Rgb(duitest::Pixel(preview, row.x, row.y)), row.rgb)
        << row.x << "," << row.y;
}

TEST_F(TakePhotoTest, TheWindowGoingAnyOtherWayFreesTheFrameAndThePainterToo) {
  const auto frame = QuarterFrame();
  const HWND preview = window->SetFrame(frame.data());
  ASSERT_TRUE(window->HasFrame());
  // What the window hears when it is destroyed by anything but its two close buttons.
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  EXPECT_FALSE(window->HasFrame());
  ASSERT_TRUE(IsWindow(preview));
  std::vector<BYTE> before;
  int w = 0, h = 0;
  win32::ReadWindowPixels(preview, before, w, h);
  // Equal pixels before and after a forced paint show that the freed frame is no longer drawn.
  SendMessageW(hwnd, WM_PAINT, 0, 0);
  std::vector<BYTE> after;
  win32::ReadWindowPixels(preview, after, w, h);
  EXPECT_EQ(before, after) << "nothing left to draw";
}

TEST_F(TakePhotoTest, ClosingFreesTheFrameSoNothingIsDrawnAfterwards) {
  const auto frame = QuarterFrame();
  window->SetFrame(frame.data());
  ASSERT_TRUE(window->HasFrame());
  // The click frees the frame at once and closes the window; the window is gone only after the
  // queue is drained.
  Click(L"btnClose");
  EXPECT_FALSE(window->HasFrame());
  duitest::Drain();
  EXPECT_FALSE(IsWindow(hwnd)) << "the window closes and deletes its object";
}

TEST_F(TakePhotoTest, OpensThePhotoFolderWithThePhotoSelected) {
  // The photo lies in the set folder, so the file manager gets the photo's file URI and the shell
  // opener stays unused.
  Click(L"btnOpenPicPath");
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_EQ(shown[0].size(), 1u);
  EXPECT_EQ(testsupport::PathOfFileUri(shown[0][0]), photo) << shown[0][0];
  EXPECT_TRUE(opened.empty());

  // The setting is read at the click: a new folder opens without the photo, not being in it.
  const fs::path other = testsupport::MakeTempDir("other");
  SetAppSetting(L"PICDIR", win32::FromPath(other));
  Click(L"btnOpenPicPath");
  EXPECT_EQ(shown.size(), 1u);
  // Only the shell opener is used this time, with the plain folder path; the file manager is not
  // called again.
  EXPECT_EQ(opened, std::vector<std::string>{other.string()});

  // A folder that does not exist opens nothing.
  SetAppSetting(L"PICDIR", win32::FromPath(other / "gone"));
  Click(L"btnOpenPicPath");
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(TakePhotoTest, APathWithShellCharactersReachesTheFileManagerAsOneUri) {
  // The name holds a space, a semicolon, a command substitution and a quote; the file manager must
  // still receive exactly one URI, with the space percent-encoded.
  const fs::path odd = folder / "a b;$(touch x)'.jpg";
  testsupport::WriteFile(odd, "jpeg");
  EXPECT_TRUE(OpenFolderAndSelectFile(win32::FromPath(folder), win32::FromPath(odd)));
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_EQ(shown[0].size(), 1u);
  EXPECT_EQ(shown[0][0].find(' '), std::string::npos) << "escaped inside the URI";
  EXPECT_NE(shown[0][0].find("%20"), std::string::npos);
}

}  // namespace
