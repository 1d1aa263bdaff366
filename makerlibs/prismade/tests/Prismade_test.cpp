#include "prismade/Prismade.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/Sandbox.h"
#include "win32/Folders.h"
#include "win32/Ini.h"
#include "win32/Path.h"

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
  std::filesystem::create_directories(win32::ToPath(data) / "CVtembra");
  const std::wstring ini = std::wstring(data) + L"/CVtembra/Effect_Info.ini";
  IPrismade effects;
  const bool supported = effects.IsSupport(nullptr);
  EXPECT_EQ(GetPrivateProfileIntW(L"Prismade", L"SupportedOpenGL", 7, ini.c_str()),
            supported ? 1u : 0u);
  EXPECT_EQ(GetPrivateProfileIntW(L"Prismade", L"SupportedDirectX", 7, ini.c_str()), 0u);
}

namespace {

// Rows (counted from the picture's top) where any pixel differs from the grey background.
std::vector<int> ChangedRows(const std::vector<unsigned char>& f) {
  std::vector<int> rows;
  for (int r = 0; r < 480; ++r) {
    const unsigned char* row = f.data() + static_cast<size_t>(479 - r) * 1920;
    for (int i = 0; i < 1920; ++i)
      if (row[i] != 60) {
        rows.push_back(r);
        break;
      }
  }
  return rows;
}

// The left-most and right-most changed columns, -1 when nothing changed.
std::pair<int, int> ChangedColumns(const std::vector<unsigned char>& f) {
  int left = -1, right = -1;
  for (int x = 0; x < 640; ++x)
    for (int r = 0; r < 480; ++r) {
      const unsigned char* p = f.data() + static_cast<size_t>(r) * 1920 + 3 * x;
      if (p[0] != 60 || p[1] != 60 || p[2] != 60) {
        if (left < 0) left = x;
        right = x;
        break;
      }
    }
  return {left, right};
}

}  // namespace

TEST(Prismade, TheTitleIsDrawnWhereItsPositionSays) {
  IPrismade title;
  std::vector<unsigned char> frame(640 * 480 * 3, 60);
  title.SetTitleText(L"欢迎来到直播间");
  title.AddTitleEffect(frame.data(), 640, 480);  // not started
  EXPECT_TRUE(ChangedRows(frame).empty());
  ASSERT_TRUE(title.StartTitle());
  title.SetTitleState(2);  // still
  struct Case {
    int pos;
    int first, last;  // rows the text must stay within
  } const cases[] = {{0, 52, 110}, {1, 200, 280}};
  for (const Case& c : cases) {
    std::fill(frame.begin(), frame.end(), 60);
    title.SetTitlePos(c.pos);
    title.AddTitleEffect(frame.data(), 640, 480);
    const std::vector<int> rows = ChangedRows(frame);
    ASSERT_FALSE(rows.empty()) << c.pos;
    EXPECT_GE(rows.front(), c.first) << c.pos;
    EXPECT_LE(rows.back(), c.last) << c.pos;
  }
}

// The panel's directions: 0 to the left, 1 to the right, 2 still.
TEST(Prismade, TheTitleMovesTheWayItsStateSays) {
  IPrismade title;
  ASSERT_TRUE(title.StartTitle());
  title.SetTitleText(L"欢迎来到直播间");
  struct Case {
    int state;
    int direction;  // of the text between two frames
  } const cases[] = {{0, -1}, {1, 1}, {2, 0}};
  for (const Case& c : cases) {
    title.SetTitleState(c.state);
    std::vector<unsigned char> a(640 * 480 * 3, 60), b(640 * 480 * 3, 60);
    // Moving titles enter at one edge: compare the edge that is already inside.
    for (int i = 0; i < 40; ++i) title.AddTitleEffect(a.data(), 640, 480);
    std::fill(a.begin(), a.end(), 60);
    title.AddTitleEffect(a.data(), 640, 480);
    title.AddTitleEffect(b.data(), 640, 480);
    const auto [leftA, rightA] = ChangedColumns(a);
    const auto [leftB, rightB] = ChangedColumns(b);
    ASSERT_GE(leftA, 0) << c.state;
    const int moved = c.direction > 0 ? rightB - rightA : leftB - leftA;
    EXPECT_EQ(moved > 0 ? 1 : moved < 0 ? -1 : 0, c.direction) << c.state;
  }
}

// A still title wider than the picture wraps: all of it stays inside, none on the edges.
TEST(Prismade, ALongStillTitleStaysWholeInsideThePicture) {
  IPrismade title;
  ASSERT_TRUE(title.StartTitle());
  title.SetTitleState(2);
  std::wstring text;
  for (int i = 0; i < 15; ++i) text += L"欢迎来到直播间 Live ";  // 150 characters
  title.SetTitleText(text.c_str());
  for (int pos : {0, 1}) {
    std::vector<unsigned char> frame(640 * 480 * 3, 60);
    title.SetTitlePos(pos);
    title.AddTitleEffect(frame.data(), 640, 480);
    const auto [left, right] = ChangedColumns(frame);
    EXPECT_GT(left, 0) << pos;
    EXPECT_LT(right, 639) << pos;
    const std::vector<int> rows = ChangedRows(frame);
    ASSERT_FALSE(rows.empty());
    EXPECT_GT(rows.front(), 0) << pos;
    EXPECT_LT(rows.back(), 479) << pos;
    EXPECT_GT(rows.back() - rows.front(), 100) << "several lines";
  }
}

TEST(Prismade, PendantBlendsAndLightAddsTheirCviPictures) {
  // A 2 x 2 PNG with alpha: the top half opaque blue, the bottom half transparent.
  const auto dir = testsupport::MakeTempDir("cvi");
  const std::string file = (dir / "glow.cvi").string();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 2);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, 0, 0, 1, 1);
  cairo_rectangle(cr, 0, 0, 2, 1);
  cairo_fill(cr);
  cairo_destroy(cr);
  ASSERT_EQ(cairo_surface_write_to_png(s, file.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(s);
  const std::wstring base = win32::FromPath(dir / "glow");

  std::vector<unsigned char> frame(640 * 480 * 4, 100);
  IPrismade pendant;
  ASSERT_TRUE(pendant.StartPendant());
  pendant.SetPendantPicPath(base.c_str());
  pendant.AddPendantEffect(frame.data(), 640, 480);
  const size_t top = static_cast<size_t>(479) * 2560;  // the picture's top row, bottom-up
  EXPECT_EQ(frame[top], 0);
  EXPECT_EQ(frame[top + 2], 255);  // blue replaces the picture
  EXPECT_EQ(frame[0], 100);        // the transparent half leaves it

  std::fill(frame.begin(), frame.end(), 100);
  IPrismade light;
  ASSERT_TRUE(light.StartLight());
  light.SetLightPath(base.c_str(), 1);
  light.AddLightEffect(frame.data(), 640, 480);
  EXPECT_EQ(frame[top], 100);
  EXPECT_EQ(frame[top + 2], 255);               // added and held at full
  light.SetLightPath(L"/nonexistent/none", 1);  // nothing to show
  std::fill(frame.begin(), frame.end(), 100);
  light.AddLightEffect(frame.data(), 640, 480);
  EXPECT_EQ(frame[top + 2], 100);
}
