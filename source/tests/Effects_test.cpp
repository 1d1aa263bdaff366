// The camera effect pass and its facade.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include "CamEffectHolder.h"
#include "CamEffectOperation.h"
#include "SourceFactory.h"
#include "VideoSource.h"
#include "prismade/Prismade.h"

namespace {

// These frames have 4 bytes per pixel, unlike the 3-byte composed frame, so their row is 2560
// bytes.
constexpr int kRow = 640 * 4;
constexpr int kBytes = kRow * 480;

// Row y carries y / 2 in byte 1; byte 0 carries x / 3; alpha 0.
std::vector<unsigned char> RowCoded() {
  // The coding lets a test read, after a pass, which source row and column a pixel came from. For
  // example, column 639 gives 213, which fits in a byte.
  std::vector<unsigned char> f(kBytes, 0);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      unsigned char* p = &f[y * kRow + x * 4];
      p[0] = static_cast<unsigned char>(x / 3);
      p[1] = static_cast<unsigned char>(y / 2);
      p[2] = 7;
    }
  return f;
}

// Exposes the holder so that tests can run one effect pass with Apply directly, without a source.
class Effects : public CamEffectOperation {
 public:
  CamEffectHolder& holder() { return *m_pCamEffect; }
};

// The writer thread records too.
std::mutex g_callsLock;
// Tests compare the exact order of these entries, so every fake call records itself here in the
// order it happens.
std::vector<std::string> g_calls;
void Record(std::string call) {
  std::lock_guard<std::mutex> hold(g_callsLock);
  g_calls.push_back(std::move(call));
}
std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> hold(g_callsLock);
  return g_calls;
}
void ClearCalls() {
  std::lock_guard<std::mutex> hold(g_callsLock);
  g_calls.clear();
}

// Records the effect library calls; starts succeed unless told.
class FakePrismade : public IPrismade {
 public:
  explicit FakePrismade(HWND window) : window(window) {}
  bool StartBeautify(HWND, int) override { return beautyAgrees; }
  void AddBeautify(unsigned char*, int, int, int mode) override {
    Record("beauty " + std::to_string(mode));
  }
  bool StartHazeRemove() override { return true; }
  void AddHazeRemove(unsigned char*, int, int, double s) override {
    // Only the first three characters are kept, so std::to_string's "0.200000" is recorded as
    // "haze 0.2".
    Record("haze " + std::to_string(s).substr(0, 3));
  }
  bool StartLight() override { return true; }
  void SetLightPath(const wchar_t*, int n) override { Record("light path " + std::to_string(n)); }
  void AddLightEffect(unsigned char*, int, int) override { Record("light"); }
  bool StartPendant() override { return true; }
  void AddPendantEffect(unsigned char*, int, int) override { Record("pendant"); }
  bool IsSupport(HWND) override { return true; }
  bool StartTitle() override { return true; }
  void SetTitleText(const wchar_t* text) override {
    Record("text " + std::to_string(std::wcslen(text)));
  }
  void AddTitleEffect(unsigned char*, int w, int h) override {
    Record("title " + std::to_string(w) + "x" + std::to_string(h));
  }
  HWND window;
  // This flag is shared by all fakes; TearDown sets it back to true so a refusal never leaks into
  // the next test.
  static inline bool beautyAgrees = true;
};

class EffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearCalls();
    made_ = 0;
    // Each library object the code makes goes through this maker, so made_ counts them; TearDown
    // installs an empty maker again.
    cvsource::SetPrismadeMaker([this](HWND w) {
      ++made_;
      return new FakePrismade(w);
    });
  }
  void TearDown() override {
    cvsource::SetPrismadeMaker({});
    FakePrismade::beautyAgrees = true;
  }
  int made_ = 0;
};

}  // namespace

TEST(EffectTables, LiftAndBrightnessContrastAnchors) {
  Effects e;
  // There are three pixels: black, white, and 100, 119, 120 with alpha 9. The rest of the frame is
  // zero.
  std::vector<unsigned char> frame = {0, 0, 0, 0, 255, 255, 255, 0, 100, 119, 120, 9};
  frame.resize(kBytes, 0);
  e.SetRGBValue(0.5, 0, 0);
  e.holder().Apply(frame.data());
  // A lift of 0.5 on the first channel maps 0 to 127 and 100 to 177, and leaves 255 as it is. The
  // other channels stay unchanged and every alpha becomes 255.
  const std::vector<unsigned char> lifted = {127, 0,   0,   255, 255, 255,
                                             255, 255, 177, 119, 120, 255};
  EXPECT_EQ(std::vector<unsigned char>(frame.begin(), frame.begin() + 12), lifted);

  struct Case {
    int b, c;
    int in, out;
  } const cases[] = {{0, 255, 119, 0},   {0, 255, 120, 255}, {0, 255, 3, 0},
                     {100, 0, 100, 165}, {-255, 0, 200, 1},  {0, -255, 30, 120}};
  for (const Case& c : cases) {
    unsigned char table[256];
    CamEffectHolder::BuildBrightContrastTable(c.b, c.c, table);
    EXPECT_EQ(table[c.in], c.out) << c.b << " " << c.c << " " << c.in;
  }
}

// Every value the colour sliders give (-100..100 for -1..1): each level of a channel keeps its
// order, white stays white, and a negative lift ends in black instead of wrapping.
TEST(EffectTables, TheLiftKeepsLevelsInOrderOverTheWholeSliderRange) {
  Effects e;
  for (int slider = -100; slider <= 100; ++slider) {
    std::vector<unsigned char> frame(kBytes, 0);
    // The first 256 pixels carry level x in both channel 0 and channel 2, so a lift applied
    // equally to both must give equal results.
    for (int x = 0; x < 256; ++x) frame[x * 4] = frame[x * 4 + 2] = static_cast<unsigned char>(x);
    e.SetRGBValue(slider / 100.0, 0, slider / 100.0);
    e.holder().Apply(frame.data());
    for (int x = 1; x < 256; ++x)
      ASSERT_LE(frame[(x - 1) * 4], frame[x * 4]) << "slider " << slider << " level " << x;
    EXPECT_GE(frame[255 * 4], 254) << slider;  // white stays white (the table truncates)
    if (slider < 0) {
      EXPECT_EQ(frame[0], 0) << slider;
    }
    EXPECT_EQ(frame[100 * 4 + 2], frame[100 * 4]) << slider;  // blue as red
  }
  // With a lift of -0.5, 60 falls to 0 and 200 becomes 172.
  e.SetRGBValue(-0.5, 0, 0);
  std::vector<unsigned char> frame(kBytes, 0);
  frame[0] = 0;
  frame[4] = 60;
  frame[8] = 200;
  e.holder().Apply(frame.data());
  EXPECT_EQ(frame[0], 0);
  EXPECT_EQ(frame[4], 0);
  EXPECT_EQ(frame[8], 172);
}

TEST(EffectTables, ZeroBrightnessAndContrastLeaveTheFrameAlone) {
  Effects e;
  std::vector<unsigned char> frame = RowCoded();
  const auto before = frame;
  e.SetBrightContrast(0, 0);
  e.holder().Apply(frame.data());
  EXPECT_EQ(frame, before);
}

TEST(EffectPass, MirrorReversesEachRow) {
  Effects e;
  std::vector<unsigned char> frame = RowCoded();
  e.SetVerticalRevert(true);
  e.holder().Apply(frame.data());
  EXPECT_EQ(frame[0], 639 / 3);
  EXPECT_EQ(frame[100 * kRow + 639 * 4], 0);
  EXPECT_EQ(frame[100 * kRow + 1], 50);
}

TEST(EffectPass, SlimmingDropsRowsOnlyWhenOnAndInRange) {
  Effects e;
  std::vector<unsigned char> frame = RowCoded();
  const auto before = frame;
  e.SetShinFaceDegree(20);  // slimming off: ignored
  e.StartShinFace();
  e.holder().Apply(frame.data());
  EXPECT_EQ(frame, before);
  // Outside 0 to 239 no rows would be left: ignored too.
  for (int bad : {240, 300, -1}) {
    e.SetShinFaceDegree(bad);
    e.holder().Apply(frame.data());
    EXPECT_EQ(frame, before) << bad;
  }
  e.SetShinFaceDegree(20);
  e.holder().Apply(frame.data());
  // Rows 20 to 459 stretched over 480: the first row shows row 20, the last row 459.
  EXPECT_NEAR(frame[1], 10, 1);
  EXPECT_NEAR(frame[479 * kRow + 1], 229, 1);
  EXPECT_NEAR(frame[240 * kRow + 1], 120, 1);
}

TEST_F(EffectsTest, LibraryEffectsRunInTheirOrderAfterTheTables) {
  Effects e;
  wchar_t path[] = L"/effects/light";
  // The effects are started in an order different from the one in which the pass applies them:
  // beauty, haze, light, pendant.
  ASSERT_TRUE(e.StartPendantEffect(path));
  ASSERT_TRUE(e.StartLightEffect(path, 4));
  ASSERT_TRUE(e.StartHazeRemoveEffect());
  ASSERT_TRUE(e.StartBeautifyEffect(reinterpret_cast<HWND>(1), 2, 5));
  // Starting the light effect recorded its path; that entry is dropped so only the pass's calls
  // are compared.
  ClearCalls();
  std::vector<unsigned char> frame(kBytes, 0);
  e.holder().Apply(frame.data());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"beauty 5", "haze 0.2", "light", "pendant"}));
  e.StopLightEffect();
  e.StopBeautifyEffect();
  ClearCalls();
  e.holder().Apply(frame.data());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"haze 0.2", "pendant"}));
  // Each of the four effects made its own library object.
  EXPECT_EQ(made_, 4);
}

TEST_F(EffectsTest, ARefusedBeautyStaysOffButKeepsItsMode) {
  FakePrismade::beautyAgrees = false;
  Effects e;
  // The refused start leaves beauty off, so the pass makes no library call.
  EXPECT_FALSE(e.StartBeautifyEffect(reinterpret_cast<HWND>(1), 2, 7));
  std::vector<unsigned char> frame(kBytes, 0);
  e.holder().Apply(frame.data());
  EXPECT_TRUE(Calls().empty());
  FakePrismade::beautyAgrees = true;
  e.SetBeautifyMode(7);
  EXPECT_TRUE(e.StartBeautifyEffect(reinterpret_cast<HWND>(1), 2, 7));
  e.holder().Apply(frame.data());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"beauty 7"}));
  // The second start reuses the object made by the refused one.
  EXPECT_EQ(made_, 1);  // the object stays for the next start
}

TEST_F(EffectsTest, SupportQueryMakesTheHazeObject) {
  Effects e;
  // The support query makes the haze object, and the later haze start reuses it, so the count
  // stays 1.
  EXPECT_TRUE(e.IsSupport(nullptr));
  EXPECT_EQ(made_, 1);
  EXPECT_TRUE(e.StartHazeRemoveEffect());
  EXPECT_EQ(made_, 1);
}

TEST_F(EffectsTest, TheSubtitleIsDrawnIntoEachFrameOnlyOnceMadeAndStarted) {
  // Every source becomes a flat grey frame with times of -1, so the writer always has a frame to
  // draw the subtitle on.
  cvsource::SetSourceMaker([](videotype type, CamEffectHolder*) -> BaseSource* {
    struct Grey : BaseSource {
      std::vector<unsigned char> f = std::vector<unsigned char>(kFrameBytes, 90);
      const unsigned char* GetFrame(int* len, std::int64_t* s, std::int64_t* e) override {
        *len = kFrameBytes;
        *s = *e = -1;
        return f.data();
      }
    };
    auto* g = new Grey;
    (void)type;
    return g;
  });
  {
    VideoSource video(nullptr);
    video.SetSourceType(kVideoPicture);
    wchar_t text[] = L"hello";
    video.StartSubTitle();
    video.SetTitleText(text);  // no object yet: nothing happens
    video.WriteData2ShareBuffer();
    EXPECT_TRUE(Calls().empty());
    // The compositor's own writer passes too, and may draw the subtitle before its text is
    // set: what matters is that a pass after the text draws it.
    ASSERT_TRUE(video.CreateSubTitle());
    video.SetTitleText(text);
    video.WriteData2ShareBuffer();
    video.StopSubTitle();
    // Title draws may come before the text was set; the test only requires one draw after it and
    // no other calls.
    const std::vector<std::string> upToStop = Calls();
    const auto textSet = std::find(upToStop.begin(), upToStop.end(), "text 5");
    ASSERT_NE(textSet, upToStop.end());
    EXPECT_NE(std::find(textSet, upToStop.end(), "title 640x480"), upToStop.end());
    for (const std::string& call : upToStop)
      EXPECT_TRUE(call == "text 5" || call == "title 640x480") << call;
    // A writer pass under way when the subtitle stopped ends before this one starts; no pass
    // after it draws the subtitle.
    video.WriteData2ShareBuffer();
    // This drops the calls of the pass above, so the next pass is checked on its own.
    ClearCalls();
    video.WriteData2ShareBuffer();
    EXPECT_TRUE(Calls().empty());
  }
  // The maker is cleared only after the inner scope has destroyed the VideoSource and its sources.
  cvsource::SetSourceMaker({});
}
