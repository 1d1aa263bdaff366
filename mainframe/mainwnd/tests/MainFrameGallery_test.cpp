// The skin as a user sees it: the play bar's pictures say what each button does, and every
// window of the program is saved as a PNG under <build>/gallery with an index page, so a person
// can look at the whole program after a test run. Each picture of the gallery is drawn: none is
// one flat colour, and none repeats another of its test.
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <minizip/unzip.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "AboutWnd.h"
#include "FrameTestFixture.h"
#include "LyricToolbar.h"
#include "MainWindowSetup.h"
#include "SettingWnd.h"
#include "SkinLayoutWindow.h"
#include "WndSound.h"
#include "win32/Window.h"

namespace {

namespace fs = std::filesystem;

fs::path Archive() { return testsupport::ProgramDir() / "skin" / "skin.zip"; }

fs::path GalleryDir() { return testsupport::ProgramDir().parent_path() / "gallery"; }

// A picture of the packed skin, decoded as the toolkit decodes it (PNG, JPEG or GIF) into
// premultiplied ARGB; null when it is missing or unreadable.
cairo_surface_t* SkinPicture(const std::string& name) {
  unzFile zip = unzOpen64(Archive().c_str());
  if (zip == nullptr) return nullptr;
  std::string bytes;
  if (unzLocateFile(zip, name.c_str(), 2) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
    char buffer[65536];
    int n = 0;
    while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
    unzCloseCurrentFile(zip);
  }
  unzClose(zip);
  if (bytes.empty()) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  const bool written = gdk_pixbuf_loader_write(
      loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf == nullptr) {
    g_object_unref(loader);
    return nullptr;
  }
  const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  unsigned char* out = cairo_image_surface_get_data(s);
  for (int y = 0; y < h; ++y) {
    const guchar* in = gdk_pixbuf_read_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf);
    auto* row = reinterpret_cast<uint32_t*>(out + y * cairo_image_surface_get_stride(s));
    for (int x = 0; x < w; ++x, in += channels) {
      const uint32_t a = alpha ? in[3] : 255;
      row[x] = (a << 24) | (in[0] * a / 255 << 16) | (in[1] * a / 255 << 8) | (in[2] * a / 255);
    }
  }
  cairo_surface_mark_dirty(s);
  g_object_unref(loader);
  return s;
}

// The share of a picture's cell that its glyph covers (pixels at least half opaque).
double Coverage(cairo_surface_t* s, int x0, int y0, int w, int h) {
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  int covered = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x)
      if ((reinterpret_cast<const uint32_t*>(data + y * stride)[x] >> 24) >= 128) ++covered;
  return static_cast<double>(covered) / (w * h);
}

// Whether any pixel of a picture is not wholly clear.
bool AnyVisible(cairo_surface_t* s) {
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
    for (int x = 0; x < cairo_image_surface_get_width(s); ++x)
      if ((reinterpret_cast<const uint32_t*>(data + y * stride)[x] >> 24) != 0) return true;
  return false;
}

// The pixels of a control's box in the window, as painted.
std::vector<uint32_t> Shown(HWND hwnd, DuiLib::CControlUI* control) {
  std::vector<uint32_t> out = duitest::Pixels(hwnd, control->GetPos());
  for (uint32_t& p : out) p = duitest::Rgb(p);
  return out;
}

int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int n = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i] ? 1 : 0;
  return n;
}

class SkinPicturesTest : public FrameTest {};

TEST_F(SkinPicturesTest, ThePlayButtonShowsPlayOrPauseAndDiffersFromNext) {
  FrameProbe& f = CreateFrame();
  auto* play = Find(L"btnAppPlay");
  auto* next = Find(L"btnNext");
  ASSERT_NE(play, nullptr);
  ASSERT_NE(next, nullptr);
  const HWND hwnd = f.GetHWND();
  f.m_nPlayState = 0;
  f.ShowPlayButton();
  duitest::Drain();
  const auto playing = Shown(hwnd, play);
  f.m_nPlayState = 1;
  f.ShowPlayButton();
  duitest::Drain();
  const auto paused = Shown(hwnd, play);
  const int area = static_cast<int>(playing.size());
  ASSERT_GT(area, 0);
  // A triangle and two bars differ in a good part of the button, not in a stray pixel or two.
  EXPECT_GT(Differing(playing, paused), area / 20) << "play and pause look alike";
  // "next" is smaller than "play": compare what both show in their shared top-left part.
  const RECT p = play->GetPos(), n = next->GetPos();
  const int w = std::min(p.right - p.left, n.right - n.left);
  const int h = std::min(p.bottom - p.top, n.bottom - n.top);
  const auto atPlay = duitest::Pixels(hwnd, RECT{p.left, p.top, p.left + w, p.top + h});
  const auto atNext = duitest::Pixels(hwnd, RECT{n.left, n.top, n.left + w, n.top + h});
  int differing = 0;
  for (size_t i = 0; i < atPlay.size(); ++i)
    differing += duitest::Rgb(atPlay[i]) != duitest::Rgb(atNext[i]);
  EXPECT_GT(differing, w * h / 10) << "play and next look alike";
}

// Each colour skin has its own accent: the left tab's picture follows the skin stored at start
// and the skin chosen while the program runs.
TEST_F(SkinPicturesTest, TheAccentPicturesFollowTheColourSkin) {
  constexpr uint32_t kGreen = 0x5CAB1A;  // skin 0's accent
  constexpr uint32_t kSteel = 0x4F6F8F;  // skin 3's
  // Pixels in the accent or in the darker shade the selected tab is filled with.
  const auto accentPixels = [&](HWND hwnd, uint32_t accent) {
    const auto near = [](uint32_t p, uint32_t want, double shade) {
      for (int shift : {16, 8, 0}) {
        const double c = ((want >> shift) & 0xFF) * shade;
        if (std::abs(static_cast<double>((p >> shift) & 0xFF) - c) > 4) return false;
      }
      return true;
    };
    int n = 0;
    for (uint32_t p : Shown(hwnd, Find(L"opMyVideo")))
      n += near(p, accent, 1.0) || near(p, accent, 0.7);
    return n;
  };
  SetAppSetting(L"INDEX_SKINID", L"3");
  FrameProbe& f = CreateFrame();
  ASSERT_NE(Find(L"opMyVideo"), nullptr);
  duitest::Drain();
  EXPECT_GT(accentPixels(f.GetHWND(), kSteel), 50) << "skin 3 at start";
  EXPECT_EQ(accentPixels(f.GetHWND(), kGreen), 0) << "skin 3 at start";
  f.m_mgrSkinSwitch.SetCurrentSkinIndex(0);
  f.m_mgrSkinSwitch.RestoreSkin();
  duitest::Drain();
  EXPECT_GT(accentPixels(f.GetHWND(), kGreen), 50) << "switched to skin 0";
  EXPECT_EQ(accentPixels(f.GetHWND(), kSteel), 0) << "switched to skin 0";
  SetAppSetting(L"INDEX_SKINID", L"-1");
}

// Each action picture shows a glyph: part of its cell drawn, the rest left clear, and hot
// differs from normal. A flat box or an empty cell fails.
TEST(SkinPictureTest, ActionPicturesShowAShapeInEachState) {
  struct Case {
    const char* file;
    int cells;  // states side by side
  } cases[] = {{"play.png", 3},
               {"pause.png", 3},
               {"btn_next.png", 3},
               {"btn_prev.png", 3},
               {"sound.png", 3},
               {"sound_mute.png", 3},
               {"btn_pitch.png", 3},
               {"mic_normal.png", 3},
               {"mic_mute.png", 3},
               {"btn_wndmin.png", 3},
               {"desktoplyric_lock.png", 3},
               {"songdown.png", 3},
               {"screensel_btns.png", 7},
               {"replace_skin/3/btn_wndclose.png", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    cairo_surface_t* s = SkinPicture(c.file);
    ASSERT_NE(s, nullptr) << "packed";
    const int w = cairo_image_surface_get_width(s) / c.cells, h = cairo_image_surface_get_height(s);
    for (int i = 0; i < c.cells; ++i) {
      const double share = Coverage(s, i * w, 0, w, h);
      EXPECT_GT(share, 0.04) << "cell " << i << " shows something";
      EXPECT_LT(share, 0.9) << "cell " << i << " is not a flat box";
    }
    cairo_surface_destroy(s);
  }
  // The glyph's look follows the picture's meaning: a mute button is not the volume button.
  cairo_surface_t* volume = SkinPicture("sound.png");
  cairo_surface_t* mute = SkinPicture("sound_mute.png");
  ASSERT_NE(volume, nullptr);
  ASSERT_NE(mute, nullptr);
  EXPECT_NE(Coverage(volume, 0, 0, 20, 20), Coverage(mute, 0, 0, 20, 20));
  cairo_surface_destroy(volume);
  cairo_surface_destroy(mute);
}

// The find box's picture keeps its left 29 pixels and stretches the rest over the box: the
// glyph sits in that left part once, and nothing of it lies in the part that stretches.
TEST(SkinPictureTest, TheFindBoxShowsItsSearchGlyphOnceBeforeItsText) {
  cairo_surface_t* s = SkinPicture("innerskin/SearchSongIcon.png");
  ASSERT_NE(s, nullptr);
  constexpr int kKept = 29;  // the corner the find panel gives the box's picture
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  EXPECT_GT(Coverage(s, 0, 0, kKept, h), 0.1) << "the glyph";
  EXPECT_EQ(Coverage(s, kKept, 0, w - kKept, h), 0.0) << "the stretched part is clear";
  cairo_surface_destroy(s);
}

// ---- The gallery ----

void WritePage(std::ofstream& page, const std::vector<std::string>& files) {
  page << "<!doctype html><meta charset=\"utf-8\"><title>Windows of the program</title>\n"
          "<style>body{font-family:sans-serif;background:#eee}figure{display:inline-block;"
          "margin:12px;vertical-align:top}img{border:1px solid #999;background:#fff}</style>\n"
          "<h1>Windows of the program, with the shipped skin</h1>\n"
          "<p>main-*: the main window; window-*: other windows as the program builds them; "
          "layout-*: each layout of the skin on its own; pictures: every picture of the skin.\n";
  for (const std::string& f : files)
    page << "<figure><a href=\"" << f << "\"><img src=\"" << f << "\"></a><figcaption>"
         << f.substr(0, f.size() - 4) << "</figcaption></figure>\n";
}

// The index lists every picture in the folder, so each test adds its own whichever runs.
void WriteIndex() {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(GalleryDir()))
    if (e.path().extension() == ".png") files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  // Tests in other processes add pictures too: the page is replaced whole, never half-written.
  const fs::path temp = GalleryDir() / ("index.html." + std::to_string(getpid()));
  {
    std::ofstream page(temp);
    WritePage(page, files);
  }
  fs::rename(temp, GalleryDir() / "index.html");
}

// What a window shows, RGB rows top first.
struct Shot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;
};

// A desktop behind the layered windows: grey, as the picture sheet's backdrop.
constexpr uint32_t kDesktop = 0x8C949A;

// What the user sees of a window: a layered window's last picture over the desktop (its surface
// holds nothing that shows), any other window's surface.
Shot WhatIsShown(HWND hwnd) {
  Shot shot;
  std::vector<uint32_t> layered;
  SIZE size{};
  if (win32::GetLayeredPicture(hwnd, layered, size)) {
    shot.width = size.cx;
    shot.height = size.cy;
    for (const uint32_t p : layered) {  // premultiplied: the colour plus what the alpha leaves
      const uint32_t clear = 255 - (p >> 24);
      uint32_t rgb = 0;
      for (int shift : {16, 8, 0})
        rgb |= (((p >> shift) & 0xFF) + ((kDesktop >> shift) & 0xFF) * clear / 255) << shift;
      shot.rgb.push_back(rgb);
    }
    return shot;
  }
  std::vector<BYTE> bgra;
  if (!win32::ReadWindowPixels(hwnd, bgra, shot.width, shot.height)) return {};
  for (size_t i = 0; i + 3 < bgra.size(); i += 4)
    shot.rgb.push_back(uint32_t{bgra[i + 2]} << 16 | uint32_t{bgra[i + 1]} << 8 | bgra[i]);
  return shot;
}

bool SavePng(const Shot& shot, const fs::path& file) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, shot.width, shot.height);
  unsigned char* data = cairo_image_surface_get_data(s);
  for (int y = 0; y < shot.height; ++y)
    std::copy_n(shot.rgb.data() + static_cast<size_t>(y) * shot.width, shot.width,
                reinterpret_cast<uint32_t*>(data + y * cairo_image_surface_get_stride(s)));
  cairo_surface_mark_dirty(s);
  const bool saved = cairo_surface_write_to_png(s, file.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return saved;
}

// A picture shows nothing of its own when another of its test is the same, pixel for pixel.
bool Alike(const Shot& a, const Shot& b) {
  return a.width == b.width && a.height == b.height && a.rgb == b.rgb;
}

class GalleryTest : public FrameTest {
 protected:
  // The effect pages show the program's own presets.
  void SetUp() override {
    FrameTest::SetUp();
    UseShippedEffects();
  }
  void TearDown() override {
    UseShippedEffects(false);
    FrameTest::TearDown();
  }

  // Saves what the window shows. It must be drawn (more than one colour) unless it is only a
  // backdrop the program fills, and differ from the test's earlier pictures.
  void Keep(HWND hwnd, const std::string& file, bool backdropOnly = false) {
    fs::create_directories(GalleryDir());
    ASSERT_TRUE(IsWindow(hwnd)) << file;
    Shot shot = WhatIsShown(hwnd);
    ASSERT_FALSE(shot.rgb.empty()) << file;
    if (!backdropOnly) {
      EXPECT_NE(std::count(shot.rgb.begin(), shot.rgb.end(), shot.rgb[0]),
                static_cast<std::ptrdiff_t>(shot.rgb.size()))
          << file << " is blank";
    }
    for (const auto& [earlier, seen] : kept_)
      EXPECT_FALSE(Alike(seen, shot)) << file << " shows the same as " << earlier;
    ASSERT_TRUE(SavePng(shot, GalleryDir() / file)) << file;
    kept_.emplace_back(file, std::move(shot));
    WriteIndex();
  }

 private:
  std::vector<std::pair<std::string, Shot>> kept_;
};

TEST_F(GalleryTest, MainWindowWithEachTab) {
  FrameProbe& f = CreateFrame();
  const HWND hwnd = f.GetHWND();
  Keep(hwnd, "main.png");
  struct Tab {
    const wchar_t* option;
    const char* file;
  } tabs[] = {{L"opMusicLib", "main-library.png"},
              {L"opVideoFeature", "main-effects.png"},
              {L"opVideoSource", "main-videosource.png"},
              {L"opMySongList", "main-songlist.png"},
              {L"opMelody", "main-accompaniment.png"}};
  for (const Tab& t : tabs) {
    auto* option = dynamic_cast<DuiLib::COptionUI*>(Find(t.option));
    ASSERT_NE(option, nullptr) << win32::ToUtf8(t.option);
    option->Selected(true);
    duitest::Drain();
    Keep(hwnd, t.file);
    if (std::wstring(t.option) == L"opMySongList") {
      f.GetSongListManager().ToggleSearchBar();
      duitest::Drain();
      Keep(hwnd, "main-songlist-find.png");
      f.GetSongListManager().ToggleSearchBar();
    }
  }
  // Each effect page as its tab's click shows it: the page is filled when it is chosen.
  for (const wchar_t* name : {L"decoration_effect", L"light_effect", L"beautify_effect",
                              L"tensile_effect", L"text_effect"}) {
    dynamic_cast<DuiLib::COptionUI*>(Find(L"opVideoFeature"))->Selected(true);
    duitest::Drain();
    auto* option = Find(name);
    ASSERT_NE(option, nullptr) << win32::ToUtf8(name);
    const RECT at = option->GetPos();
    duitest::PostClick(hwnd, (at.left + at.right) / 2, (at.top + at.bottom) / 2);
    duitest::Drain();
    Keep(hwnd, "main-effects-" + win32::ToUtf8(name) + ".png");
  }
  f.m_nPlayState = 1;
  f.ShowPlayButton();
  duitest::Drain();
  Keep(hwnd, "main-playing.png");
  dynamic_cast<DuiLib::COptionUI*>(Find(L"opMySongList"))->Selected(true);
  f.ShowPlayNotice(L"歌曲无法播放：我的 'love' song");
  duitest::Drain();
  Keep(hwnd, "main-playnotice.png");
  if (CWndVideoPanel* panel = f.m_mgrMyVideo.GetPanel())
    Keep(panel->GetHWND(), "window-videopanel.png");
  f.m_mgrWndSound.ShowSoundWnd(&f);
  duitest::Drain();
  ASSERT_NE(f.m_mgrWndSound.GetSoundWnd(), nullptr);
  Keep(f.m_mgrWndSound.GetSoundWnd()->GetHWND(), "window-soundpad.png");
  f.ShowDesktopLyric(true);
  duitest::Drain();
  ASSERT_NE(f.m_pDesktopLyric, nullptr);
  Keep(f.m_pDesktopLyric->GetSafeHwnd(), "window-desktoplyric.png");
  // The toolbar shows while the pointer is over the lyric; hidden, it has never been painted.
  ASSERT_NE(f.m_pDesktopLyric->GetToolbar(), nullptr);
  f.m_pDesktopLyric->ShowToolbar();
  duitest::Drain();
  Keep(f.m_pDesktopLyric->GetToolbar()->GetHWND(), "window-desktoplyric-toolbar.png");
}

// The colour skins change the title bar, the top strip and the accent: their glyphs must read
// on each.
TEST_F(GalleryTest, MainWindowInEachColourSkin) {
  for (int skin = 1; skin < 6; ++skin) {
    SetAppSetting(L"INDEX_SKINID", std::to_wstring(skin).c_str());
    FrameProbe& f = CreateFrame();
    Keep(f.GetHWND(), "main-skin" + std::to_string(skin) + ".png");
    for (const wchar_t* option : {L"opVideoFeature", L"decoration_effect", L"opMySongList"})
      dynamic_cast<DuiLib::COptionUI*>(Find(option))->Selected(true);
    duitest::Drain();
    Keep(f.GetHWND(), "main-skin" + std::to_string(skin) + "-effects.png");
    DestroyWindow(f.GetHWND());
    duitest::Drain();
    frame.reset();
  }
  SetAppSetting(L"INDEX_SKINID", L"-1");
  // A skin chosen while the window runs: the song list and the beauty page follow at once.
  FrameProbe& f = CreateFrame();
  dynamic_cast<DuiLib::COptionUI*>(Find(L"opVideoFeature"))->Selected(true);
  dynamic_cast<DuiLib::COptionUI*>(Find(L"opMySongList"))->Selected(true);
  duitest::Drain();
  const RECT beauty = Find(L"beautify_effect")->GetPos();
  duitest::PostClick(f.GetHWND(), (beauty.left + beauty.right) / 2,
                     (beauty.top + beauty.bottom) / 2);
  duitest::Drain();
  f.m_mgrSkinSwitch.SetCurrentSkinIndex(3);
  f.m_mgrSkinSwitch.RestoreSkin();
  duitest::Drain();
  Keep(f.GetHWND(), "main-skin3-chosen.png");
  // The windows after these show the shipped skin.
  UseColourSkin(0);
}

TEST_F(GalleryTest, AboutAndSettings) {
  CAboutWnd about(AboutVersionCalls{[](HWND) {}, [](HWND) {}, [](HWND) {}, [](HWND) {}});
  ASSERT_NE(about.Create(nullptr, L"关于", WS_POPUP | WS_VISIBLE, 0x100), nullptr);
  duitest::Drain();
  Keep(about.GetHWND(), "window-about.png");
  DestroyWindow(about.GetHWND());
  CSettingWnd settings(nullptr);
  ASSERT_NE(settings.Create(nullptr, L"设置", WS_POPUP | WS_VISIBLE, 0x100), nullptr);
  duitest::Drain();
  int index = 0;
  for (const wchar_t* page :
       {L"base_setting", L"down_setting", L"audio_setting", L"inner_lyric_setting"}) {
    auto* option = dynamic_cast<DuiLib::COptionUI*>(settings.GetPaintManager().FindControl(page));
    ASSERT_NE(option, nullptr) << win32::ToUtf8(page);
    // As a click on the page's option does: the option is chosen and its page shows.
    option->Selected(true);
    settings.SelectTab(index++);
    duitest::Drain();
    Keep(settings.GetHWND(), "window-settings-" + win32::ToUtf8(page) + ".png");
  }
  DestroyWindow(settings.GetHWND());
  duitest::Drain();
}

// Every layout of the skin on its own, at its window's size: the popups, menus, overlays and
// tips as their layouts draw them before code fills them.
TEST_F(GalleryTest, EveryLayoutOfTheSkin) {
  // On their own these are only the backdrop under what the program puts there: the guide's
  // page, the screenshot under the region selector, the video panel's content and the enlarged
  // video.
  const std::set<std::string> backdrops = {"NewGuideWnd", "wnd_screensel", "wnd_videopanel",
                                           "wnd_enlargevideoblank"};
  const std::regex size("<Window[^>]*size=\"(\\d+),(\\d+)\"");
  std::vector<fs::path> layouts;
  for (const auto& e : fs::directory_iterator(fs::path(CVTB_SOURCE_DIR) / "skin" / "layouts"))
    layouts.push_back(e.path());
  std::sort(layouts.begin(), layouts.end());
  for (const fs::path& layout : layouts) {
    std::ifstream in(layout);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch m;
    int w = 300, h = 200;
    if (std::regex_search(text, m, size)) {
      w = std::max(40, std::min(1280, std::stoi(m[1])));
      h = std::max(20, std::min(1024, std::stoi(m[2])));
    }
    SkinLayoutWindow window(win32::FromUtf8(layout.filename().string()));
    const HWND hwnd = window.Window().Open(w, h);
    ASSERT_NE(hwnd, nullptr) << layout;
    duitest::Drain();
    Keep(hwnd, "layout-" + layout.stem().string() + ".png", backdrops.count(layout.stem()) != 0);
  }
}

// Every picture of the skin on one sheet, each drawn and none blank: the small ones enlarged
// three times, the large ones shrunk to fit.
TEST(GalleryPictures, EveryPictureOnOneSheet) {
  unzFile zip = unzOpen64(Archive().c_str());
  ASSERT_NE(zip, nullptr);
  std::vector<std::string> names;
  for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip)) {
    char name[512];
    unzGetCurrentFileInfo64(zip, nullptr, name, sizeof name, nullptr, 0, nullptr, 0);
    const std::string n = name;
    const std::string kind = fs::path(n).extension().string();
    if (kind == ".png" || kind == ".jpg" || kind == ".gif") names.push_back(n);
  }
  unzClose(zip);
  ASSERT_FALSE(names.empty());
  constexpr int kWidth = 1600, kMaxWidth = 480, kMaxHeight = 240;
  struct Placed {
    std::string name;
    cairo_surface_t* picture;
    double scale;
    int x = 0, y = 0;
  };
  std::vector<Placed> pictures;
  for (const std::string& n : names) {
    cairo_surface_t* s = SkinPicture(n);
    if (s == nullptr) {
      ADD_FAILURE() << n << " cannot be read";
      continue;
    }
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    EXPECT_TRUE(AnyVisible(s)) << n << " is blank";
    const double scale =
        std::min({3.0, static_cast<double>(kMaxWidth) / w, static_cast<double>(kMaxHeight) / h});
    pictures.push_back({n, s, scale});
  }
  // Lay out in rows.
  int x = 10, y = 10, rowHeight = 0;
  for (Placed& p : pictures) {
    const int w =
        std::max(static_cast<int>(cairo_image_surface_get_width(p.picture) * p.scale), 120);
    const int h = static_cast<int>(cairo_image_surface_get_height(p.picture) * p.scale) + 16;
    if (x + w > kWidth) {
      x = 10;
      y += rowHeight + 10;
      rowHeight = 0;
    }
    p.x = x;
    p.y = y;
    x += w + 10;
    rowHeight = std::max(rowHeight, h);
  }
  const int height = y + rowHeight + 10;
  cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, height);
  cairo_t* cr = cairo_create(sheet);
  cairo_set_source_rgb(cr, ((kDesktop >> 16) & 0xFF) / 255.0, ((kDesktop >> 8) & 0xFF) / 255.0,
                       (kDesktop & 0xFF) / 255.0);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 10);
  for (const Placed& p : pictures) {
    cairo_save(cr);
    cairo_translate(cr, p.x, p.y);
    cairo_scale(cr, p.scale, p.scale);
    cairo_set_source_surface(cr, p.picture, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr),
                             p.scale >= 1 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, p.x, p.y + cairo_image_surface_get_height(p.picture) * p.scale + 11);
    cairo_show_text(cr, p.name.c_str());
    cairo_surface_destroy(p.picture);
  }
  cairo_destroy(cr);
  fs::create_directories(GalleryDir());
  EXPECT_EQ(cairo_surface_write_to_png(sheet, (GalleryDir() / "pictures.png").c_str()),
            CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(sheet);
  WriteIndex();
}

}  // namespace
