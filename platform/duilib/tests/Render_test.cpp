// Pictures and text painted into the window's surface, read back pixel by pixel.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "duilib/UIRender.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Path.h"

using namespace DuiLib;
using duitest::LayoutWindow;
using duitest::Pixel;
using duitest::Rgb;

namespace {

class RenderTest : public duitest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    const auto zip = testsupport::MakeTempDir() / "skin.zip";
    // A 9 x 9 frame: red 3-pixel corners, green edges, blue middle.
    const std::string frame = duitest::MakePng(9, 9, [](int x, int y) -> uint32_t {
      const bool edgeX = x < 3 || x >= 6, edgeY = y < 3 || y >= 6;
      if (edgeX && edgeY) return 0xFFFF0000;
      if (edgeX || edgeY) return 0xFF00FF00;
      return 0xFF0000FF;
    });
    // A strip of three 10 x 10 states: red, green, blue.
    const std::string strip = duitest::MakePng(30, 10, [](int x, int) -> uint32_t {
      return x < 10 ? 0xFFFF0000 : x < 20 ? 0xFF00FF00 : 0xFF0000FF;
    });
    ASSERT_TRUE(duitest::MakeZip(zip, {{"frame.png", frame},
                                       {"replace_skin/2/strip.png", strip},
                                       {"white.png", duitest::SolidPng(4, 4, 0xFFFFFFFF)},
                                       {"magenta.png", duitest::SolidPng(4, 4, 0xFFFF00FF)}}));
    CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), false);
  }
};

TEST_F(RenderTest, NinePartImagesKeepTheirCornersAndStretchTheRest) {
  LayoutWindow w(
      LR"(<Window size="100,60"><VerticalLayout bkcolor="#FF000000">
      <Control height="60" bkimage="file='frame.png' corner='3,3,3,3'"/></VerticalLayout></Window>)");
  ASSERT_NE(w.Open(100, 60), nullptr);
  duitest::Drain();
  const HWND h = w.GetHWND();
  EXPECT_EQ(Pixel(h, 1, 1), 0xFFFF0000u);
  EXPECT_EQ(Pixel(h, 98, 58), 0xFFFF0000u);
  EXPECT_EQ(Pixel(h, 50, 1), 0xFF00FF00u);
  EXPECT_EQ(Pixel(h, 1, 30), 0xFF00FF00u);
  EXPECT_EQ(Pixel(h, 50, 30), 0xFF0000FFu);
  EXPECT_EQ(Pixel(h, 4, 30), 0xFF0000FFu);
}

TEST_F(RenderTest, ImageDescriptionsCutDestineFadeAndMask) {
  struct Case {
    const wchar_t* image;
    int x, y;
    uint32_t rgb;
  } cases[] = {
      // Strip states by source, from a file named with backslashes.
      {L"file='replace_skin\\2\\strip.png' source='10,0,20,10'", 5, 5, 0x00FF00},
      {L"file='replace_skin\\2\\strip.png' source='20,0,30,10'", 35, 15, 0x0000FF},
      // dest places the picture inside the control; outside it the black background stays.
      {L"file='white.png' dest='10,10,20,20'", 15, 15, 0xFFFFFF},
      {L"file='white.png' dest='10,10,20,20'", 25, 15, 0x000000},
      // fade 128 over black gives half white.
      {L"file='white.png' fade='128'", 5, 5, 0x808080},
      // The mask colour turns clear: the black background shows.
      {L"file='magenta.png' mask='#FFFF00FF'", 5, 5, 0x000000},
  };
  for (const Case& c : cases) {
    std::wstring layout =
        LR"(<Window size="40,30"><VerticalLayout bkcolor="#FF000000"><Control bkimage=")";
    std::wstring image = c.image;
    for (size_t p = 0; (p = image.find(L'\'', p)) != std::wstring::npos; p += 6)
      image.replace(p, 1, L"&apos;");
    layout += image + LR"("/></VerticalLayout></Window>)";
    LayoutWindow w(layout);
    ASSERT_NE(w.Open(40, 30), nullptr);
    duitest::Drain();
    const uint32_t got = Rgb(Pixel(w.GetHWND(), c.x, c.y));
    EXPECT_LE(std::abs(static_cast<int>(got & 0xFF) - static_cast<int>(c.rgb & 0xFF)), 1)
        << std::hex << got << " for " << win32::ToUtf8(c.image);
    EXPECT_EQ(got & 0xFFFF00, c.rgb & 0xFFFF00)
        << std::hex << got << " for " << win32::ToUtf8(c.image);
  }
}

TEST_F(RenderTest, AMissingPictureDrawsNothingAndARemovedOneIsReadAgain) {
  LayoutWindow w(
      LR"(<Window size="20,20"><VerticalLayout bkcolor="#FF000000">
      <Control name="c" bkimage="nothere.png"/></VerticalLayout></Window>)");
  ASSERT_NE(w.Open(20, 20), nullptr);
  duitest::Drain();
  EXPECT_EQ(Pixel(w.GetHWND(), 5, 5), 0xFF000000u);

  // A picture replaced on disk is seen once the cache lets go of it.
  const auto folder = testsupport::MakeTempDir();
  const auto file = folder / "shot";
  testsupport::WriteFile(file, duitest::SolidPng(4, 4, 0xFFFF0000));
  const std::wstring path = win32::FromPath(file);
  w.Find(L"c")->SetBkImage(path.c_str());
  duitest::Drain();
  EXPECT_EQ(Pixel(w.GetHWND(), 5, 5), 0xFFFF0000u);
  testsupport::WriteFile(file, duitest::SolidPng(4, 4, 0xFF0000FF));
  EXPECT_TRUE(w.pm.RemoveImage(path.c_str()));
  duitest::Drain();
  EXPECT_EQ(Pixel(w.GetHWND(), 5, 5), 0xFF0000FFu);
}

TEST_F(RenderTest, ChineseTextIsDrawnAndMeasured) {
  LayoutWindow w(
      LR"(<Window size="120,30"><VerticalLayout bkcolor="#FFFFFFFF">
      <Label name="t" text="确定取消" textcolor="#FF000000" align="left"/></VerticalLayout></Window>)");
  ASSERT_NE(w.Open(120, 30), nullptr);
  duitest::Drain();
  int dark = 0;
  for (int x = 0; x < 120; ++x)
    for (int y = 0; y < 30; ++y)
      if (Rgb(Pixel(w.GetHWND(), x, y)) < 0x404040) ++dark;
  EXPECT_GT(dark, 40);
  // Four CJK characters at 12 pixels measure about 48 pixels, not four boxes of fallback.
  const SIZE sz = CRenderEngine::GetTextSize(nullptr, &w.pm, L"确定取消", -1, DT_SINGLELINE);
  EXPECT_GE(sz.cx, 44);
  EXPECT_LE(sz.cx, 52);
}

// A colour skin's colours stand in for the shipped skin's wherever they are painted: a
// background, half see-through or not, and text; other colours stay, and an empty overlay
// gives the layout's colours back. Open windows repaint by themselves.
TEST_F(RenderTest, TheColourOverlayPaintsItsColoursInsteadOfTheirKeys) {
  LayoutWindow w(
      LR"(<Window size="90,30"><HorizontalLayout bkcolor="#FF000000">
      <Control width="30" bkcolor="#FF5CAB1A"/><Control width="30" bkcolor="#805CAB1A"/>
      <Label width="30" bkcolor="#FFFFFFFF" text="■■■" textcolor="#FF5CAB1A" align="left"/>
      </HorizontalLayout></Window>)");
  ASSERT_NE(w.Open(90, 30), nullptr);
  duitest::Drain();
  const HWND h = w.GetHWND();
  const auto textPixels = [&](uint32_t rgb) {
    int n = 0;
    for (int x = 60; x < 90; ++x)
      for (int y = 0; y < 30; ++y) n += Rgb(Pixel(h, x, y)) == rgb ? 1 : 0;
    return n;
  };
  EXPECT_EQ(Rgb(Pixel(h, 15, 15)), 0x5CAB1Au);
  EXPECT_GT(textPixels(0x5CAB1A), 10);

  CPaintManagerUI::SetColorOverlay({{0xFF5CAB1A, 0xFF4F6F8F}, {0xFF123456, 0xFF654321}});
  duitest::Drain();
  EXPECT_EQ(Rgb(Pixel(h, 15, 15)), 0x4F6F8Fu);
  const uint32_t half = Rgb(Pixel(h, 45, 15));
  EXPECT_NEAR(static_cast<int>(half >> 16), 0x4F / 2, 2) << std::hex << half;
  EXPECT_NEAR(static_cast<int>(half & 0xFF), 0x8F / 2, 2) << std::hex << half;
  EXPECT_GT(textPixels(0x4F6F8F), 10);
  EXPECT_EQ(textPixels(0x5CAB1A), 0);
  EXPECT_GT(textPixels(0xFFFFFF), 100) << "other colours stay";

  CPaintManagerUI::SetColorOverlay({});
  duitest::Drain();
  EXPECT_EQ(Rgb(Pixel(h, 15, 15)), 0x5CAB1Au);
  EXPECT_EQ(CPaintManagerUI::GetOverlayColor(0x805CAB1A), 0x805CAB1Au);
}

// The hot colour is an unselected option's: a selected option under the pointer keeps its own
// colour, on which its selected text colour reads.
TEST_F(RenderTest, ASelectedOptionKeepsItsColourUnderThePointer) {
  LayoutWindow w(
      LR"(<Window size="120,30"><HorizontalLayout>
      <Option width="60" group="g" selected="true" bkcolor="#FFF4F4F4" hotbkcolor="#FFE3F1D6"
              selectedbkcolor="#FF5CAB1A"/>
      <Option width="60" group="g" bkcolor="#FFF4F4F4" hotbkcolor="#FFE3F1D6"
              selectedbkcolor="#FF5CAB1A"/></HorizontalLayout></Window>)");
  ASSERT_NE(w.Open(120, 30), nullptr);
  duitest::Drain();
  const HWND h = w.GetHWND();
  const struct {
    int x;
    uint32_t hovered;
  } cases[] = {{30, 0x5CAB1A}, {90, 0xE3F1D6}};
  for (const auto& c : cases) {
    PostMessageW(h, WM_MOUSEMOVE, 0, MAKELPARAM(c.x, 15));
    duitest::Drain();
    EXPECT_EQ(Rgb(Pixel(h, c.x - 25, 3)), c.hovered) << "at " << c.x;
  }
}

TEST_F(RenderTest, APictureWiderThanAnySurfaceIsRefusedAndDrawsNothing) {
  // A valid PNG one row high and 40000 pixels wide: it decodes, but no surface holds it.
  GdkPixbuf* wide = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 40000, 1);
  ASSERT_NE(wide, nullptr);
  gdk_pixbuf_fill(wide, 0xFF0000FF);
  gchar* bytes = nullptr;
  gsize size = 0;
  const gboolean saved = gdk_pixbuf_save_to_buffer(wide, &bytes, &size, "png", nullptr, nullptr);
  g_object_unref(wide);
  ASSERT_TRUE(saved);
  const auto file = testsupport::MakeTempDir() / "wide.png";
  testsupport::WriteFile(file, std::string(bytes, size));
  g_free(bytes);
  const std::wstring path = win32::FromPath(file);

  CPaintManagerUI pm;
  EXPECT_EQ(pm.AddImage(path.c_str(), nullptr, 0), nullptr);
  LayoutWindow w(
      L"<Window size=\"20,20\"><VerticalLayout bkcolor=\"#FF000000\"><Control bkimage=\"" + path +
      L"\"/></VerticalLayout></Window>");
  ASSERT_NE(w.Open(20, 20), nullptr);
  duitest::Drain();
  EXPECT_EQ(Pixel(w.GetHWND(), 5, 5), 0xFF000000u);
}

// A skin picture that declares more pixels than the bound is refused and draws as a missing
// one, whatever its format; one at the bound is drawn, and so is a picture of any size that the
// program names on disk (a user's photo).
TEST_F(RenderTest, ASkinPictureDeclaredLargerThanTheBoundIsRefused) {
  // Plain colours compress to a few kilobytes, as the pictures of a hostile skin would.
  const auto encode = [](int w, int h, const char* type) {
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
    gdk_pixbuf_fill(picture, 0xFF0000FF);
    gchar* bytes = nullptr;
    gsize size = 0;
    const gboolean saved =
        gdk_pixbuf_save_to_buffer(picture, &bytes, &size, type, nullptr, nullptr);
    g_object_unref(picture);
    EXPECT_TRUE(saved) << type;
    std::string out(bytes, size);
    g_free(bytes);
    return out;
  };
  const int side = 2048;
  ASSERT_EQ(kMaxSkinPicturePixels, std::uint64_t{side} * side);
  const struct {
    const char* name;
    std::string bytes;
    bool drawn;
  } cases[] = {
      {"at the bound.png", encode(side, side, "png"), true},
      {"one row over.png", encode(side, side + 1, "png"), false},
      {"4000 x 4000.png", encode(4000, 4000, "png"), false},
      {"4000 x 4000.jpg", encode(4000, 4000, "jpeg"), false},
  };
  const auto dir = testsupport::MakeTempDir();
  std::map<std::string, std::string> entries;
  for (const auto& c : cases) entries[c.name] = c.bytes;
  ASSERT_TRUE(duitest::MakeZip(dir / "skin.zip", entries));
  CPaintManagerUI::SetResourceZip(win32::FromPath(dir / "skin.zip").c_str(), false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring name = win32::FromUtf8(c.name);
    LayoutWindow w(
        L"<Window size=\"20,20\"><VerticalLayout bkcolor=\"#FF000000\"><Control bkimage=\"" + name +
        L"\"/></VerticalLayout></Window>");
    ASSERT_NE(w.Open(20, 20), nullptr);
    duitest::Drain();
    EXPECT_EQ(Pixel(w.GetHWND(), 5, 5), c.drawn ? 0xFFFF0000u : 0xFF000000u);
  }
  // The same picture as a file the program names.
  testsupport::WriteFile(dir / "photo.png", cases[2].bytes);
  CPaintManagerUI pm;
  EXPECT_NE(pm.AddImage(win32::FromPath(dir / "photo.png").c_str(), nullptr, 0), nullptr);
}

}  // namespace
