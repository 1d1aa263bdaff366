// The beautify page: its preset list, the chain each preset runs in, the masks and the
// hardware-support fallback.
#include <png.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "EffectPanelFixture.h"

namespace paneltest {
namespace {

// A PNG of the given size; pick(x, y) gives red, green, blue, alpha.
std::string Png(int w, int h, bool alpha) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  const int channels = alpha ? 4 : 3;
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * channels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &pixels[(static_cast<size_t>(y) * w + x) * channels];
      p[0] = static_cast<unsigned char>(x);
      p[1] = static_cast<unsigned char>(y);
      p[2] = 200;
      if (alpha) p[3] = static_cast<unsigned char>(y == h - 1 ? 77 : 10);
    }
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

TEST_F(PanelTest, EachPresetRunsInItsChain) {
  MakePresets(15);
  auto& panel = MakePanel();
  panel.LoadBeautifyList();
  struct Case {
    const wchar_t* priority;
    int index;
    int mode;
  };
  const Case cases[] = {{L"beautify_priority_quality", 0, 2},
                        {L"beautify_priority_quality", 5, 3},
                        {L"beautify_priority_quality", 13, 2},
                        {L"beautify_priority_quality", 14, 2},
                        {L"beautify_priority_performance", 5, 1}};
  std::vector<unsigned char> frame(640 * 480 * 4);
  for (const Case& c : cases) {
    Click(c.priority);
    panel.ApplyBeautify(c.index, 0, false);
    Calls::Clear();
    source_->Holder().Apply(frame.data());
    EXPECT_TRUE(Calls::Has("beauty mode " + std::to_string(c.mode))) << c.index;
  }
  EXPECT_EQ(IniInt(L"Beautify_Info", L"beautify_priority"), 1);
  // Back to quality with preset 0 switches the running chain to 2.
  panel.ApplyBeautify(0, 0, false);
  Click(L"beautify_priority_quality");
  Calls::Clear();
  source_->Holder().Apply(frame.data());
  EXPECT_TRUE(Calls::Has("beauty mode 2"));
  EXPECT_EQ(IniInt(L"Beautify_Info", L"beautify_priority"), 0);
  // A preset beyond the list is ignored.
  Calls::Clear();
  panel.ApplyBeautify(15, 0, false);
  EXPECT_TRUE(Calls::All().empty());
}

TEST_F(PanelTest, AMaskBecomesABottomUpRgbaMatte) {
  testsupport::WriteFile(program_ / "init" / "mask" / "index-1.png", Png(640, 480, true));
  e::Bitmap bitmap;
  ASSERT_TRUE(LoadMaskImage(bitmap, GetMaskPath(L"index-1.png")));
  EXPECT_EQ(bitmap.GetInfoHeader().biWidth, 640);
  EXPECT_EQ(bitmap.GetInfoHeader().biHeight, 480);
  EXPECT_EQ(bitmap.GetInfoHeader().biBitCount, 32);
  const BYTE* first = bitmap.GetBits();  // the picture's bottom-left pixel
  EXPECT_EQ((std::vector<int>{first[0], first[1], first[2], first[3]}),
            (std::vector<int>{0, 479 & 0xFF, 200, 77}));
  const BYTE* top = bitmap.GetBits() + 479 * 640 * 4 + 3 * 4;  // (3, 0)
  EXPECT_EQ((std::vector<int>{top[0], top[1], top[2], top[3]}), (std::vector<int>{3, 0, 200, 10}));

  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case bad[] = {{"no alpha", Png(640, 480, false)},
                      {"not a PNG", "not a picture at all"},
                      {"another size", Png(320, 240, true)}};
  for (const Case& c : bad) {
    testsupport::WriteFile(program_ / "init" / "mask" / "bad.png", c.bytes);
    EXPECT_FALSE(LoadMaskImage(bitmap, GetMaskPath(L"bad.png"))) << c.what;
    EXPECT_EQ(bitmap.GetBits()[3], 77) << c.what << ": the previous matte stays";
  }
  EXPECT_FALSE(LoadMaskImage(bitmap, GetMaskPath(L"missing.png")));

  // Preset 13 sets the matte, 5 clears it, 14 with a broken mask leaves it.
  MakePresets(15);
  testsupport::WriteFile(program_ / "init" / "mask" / "index-2.png", "broken");
  auto& panel = MakePanel();
  panel.LoadBeautifyList();
  Calls::Clear();
  Click(L"beautify_effect_name_13");
  EXPECT_TRUE(Calls::Has("matte 640x480x32 77"));
  Click(L"beautify_effect_name_5");
  EXPECT_TRUE(Calls::Has("matte none"));
  Calls::Clear();
  Click(L"beautify_effect_name_14");
  EXPECT_TRUE(Calls::Has("beauty start 14"));
  for (const auto& call : Calls::All()) EXPECT_EQ(call.rfind("matte", 0), std::string::npos);
}

TEST_F(PanelTest, PresetsAreSortedAndShortNamesShowNothing) {
  for (const char* name : {"bt02_c.jpg", "bt00_a.JPG", "bt01_b.jpg", "abc.jpg", "x.png"})
    testsupport::WriteFile(program_ / "effect" / "beautify" / name, "jpg");
  WriteEffectInfoInt(L"Beautify_Info", L"Beautify_Number", 9);
  auto& panel = MakePanel();
  panel.InitFromSettings();
  auto* list = Find<DuiLib::CContainerUI>(L"layoutBeautifyEffectList");
  ASSERT_EQ(list->GetCount(), 4);
  const auto caption = [&](int i) {
    auto* item = static_cast<DuiLib::CContainerUI*>(list->GetItemAt(i)->GetInterface(L"Container"));
    return std::wstring(item->GetItemAt(1)->GetText().c_str());
  };
  const auto tip = [&](int i) {
    const std::wstring name = L"beautify_effect_name_" + std::to_wstring(i);
    return std::wstring(Find(name.c_str())->GetToolTip().c_str());
  };
  EXPECT_EQ(tip(0), L"");
  EXPECT_EQ(caption(0), L"");
  EXPECT_EQ(tip(1), L"a.JPG");
  EXPECT_EQ(caption(1), L"a");
  EXPECT_EQ(caption(3), L"c");
  // The stored index is beyond the list: nothing applied.
  EXPECT_FALSE(Calls::Has("beauty start 9"));
  EXPECT_EQ(Rows()[0], -1);
  // The degree slider with nothing stored only stores and shows the degree.
  WriteEffectInfoInt(L"Beautify_Info", L"Beautify_Number", -1);
  auto* slider = Find<DuiLib::CSliderUI>(L"adjust_beatity_degree_slider");
  slider->SetValue(40);
  window_->pm.SendNotify(slider, L"valuechanged");
  EXPECT_EQ(IniInt(L"Beautify_Info", L"Beautify_Degree"), 40);
  EXPECT_EQ(std::wstring(Find(L"adjust_beatity_degree_text")->GetText().c_str()), L"40");
  EXPECT_EQ(Rows()[0], -1);
}

TEST_F(PanelTest, WithoutSupportQualityCannotBeChosen) {
  FakePrismade::supported = false;
  MakePresets(2);
  WriteEffectInfoInt(L"Beautify_Info", L"beautify_priority", 0);
  auto& panel = MakePanel();
  panel.InitFromSettings();
  // Support is asked when the page is first shown, not at start.
  EXPECT_FALSE(Calls::Has("support check"));
  Click(L"beautify_effect");
  EXPECT_TRUE(Calls::Has("support check"));
  EXPECT_EQ(IniInt(L"Beautify_Info", L"beautify_priority"), 1);
  auto* quality =
      static_cast<DuiLib::COptionUI*>(Find(L"beautify_priority_quality")->GetInterface(L"Option"));
  EXPECT_FALSE(quality->IsEnabled());
  EXPECT_FALSE(quality->IsSelected());
  EXPECT_TRUE(Selected(L"beautify_priority_performance"));
  EXPECT_EQ(std::wstring(Find(L"beautify_priority_quality_tip")->GetToolTip().c_str()),
            L"您的硬件设备不支持此功能，请升级显卡驱动");
  EXPECT_FALSE(Find(L"slider_rough_smooth")->IsEnabled());
}

// The GL check loads a large driver: a start with beauty off never asks for it, and a stored
// beauty still runs in its chain on the first camera frame.
TEST_F(PanelTest, StartAsksNoGlSupportAndAStoredBeautyStillRuns) {
  MakePresets(6);
  struct Case {
    int stored;    // "Beautify_Number"; -2 is a first run, which turns preset 0 on
    int priority;  // "beautify_priority"; -1 for none stored
    int mode;      // the chain on the first frame; 0 for no beauty
  };
  const Case cases[] = {{-2, -1, 2}, {-1, 0, 0}, {5, 0, 3}, {5, 1, 1}};
  std::vector<unsigned char> frame(640 * 480 * 4);
  for (const Case& c : cases) {
    WriteEffectInfoInt(L"Beautify_Info", L"Beautify_be_Unsed", c.stored == -1 ? 0 : 1);
    WriteEffectInfoInt(L"Beautify_Info", L"Beautify_Number", c.stored);
    if (c.priority >= 0) WriteEffectInfoInt(L"Beautify_Info", L"beautify_priority", c.priority);
    auto& panel = RestartWithFreshCamera();
    panel.InitFromSettings();
    EXPECT_FALSE(Calls::Has("support check")) << c.stored;
    EXPECT_EQ(IniInt(L"Beautify_Info", L"beautify_priority"), c.priority < 0 ? 0 : c.priority);
    Calls::Clear();
    source_->Holder().Apply(frame.data());
    if (c.mode == 0)
      EXPECT_TRUE(Calls::All().empty()) << c.stored;
    else
      EXPECT_TRUE(Calls::Has("beauty mode " + std::to_string(c.mode))) << c.stored;
    EXPECT_EQ(Selected(L"beautify_priority_quality"), c.priority != 1) << c.stored;
  }
}

// The check that start-up leaves out runs on a worker once the window's messages flow, and its
// answer lands as the page's own check would have put it: the stored priority, the radios and
// their tips, the chain's mode.
TEST_F(PanelTest, TheStartCheckAnswersFromAWorkerAndStoresWhatItFound) {
  MakePresets(6);
  struct Case {
    bool supported;
    int stored;  // "beautify_priority"; -1 for none
    int after;   // "beautify_priority" once answered
    int mode;    // preset 0's chain on the next frame
  };
  const Case cases[] = {{true, -1, 0, 2}, {true, 1, 1, 1}, {false, 0, 1, 1}, {false, -1, 1, 1}};
  std::vector<unsigned char> frame(640 * 480 * 4);
  for (const Case& c : cases) {
    const std::string label = (c.supported ? "GL, " : "no GL, ") + std::to_string(c.stored);
    std::error_code ec;
    fs::remove(DataDir() / "Effect_Info.ini", ec);
    WriteEffectInfoInt(L"Beautify_Info", L"Beautify_be_Unsed", 1);
    WriteEffectInfoInt(L"Beautify_Info", L"Beautify_Number", 0);
    if (c.stored >= 0) WriteEffectInfoInt(L"Beautify_Info", L"beautify_priority", c.stored);
    FakePrismade::supported = c.supported;
    FakePrismade::supportThread = {};
    auto& panel = RestartWithFreshCamera();
    panel.InitFromSettings();
    EXPECT_FALSE(Calls::Has("support check")) << label;
    ASSERT_TRUE(duitest::PumpUntil([&] { return panel.IsBeautifySupportKnown(); })) << label;
    EXPECT_NE(FakePrismade::supportThread, std::this_thread::get_id()) << label;
    EXPECT_EQ(IniInt(L"Beautify_Info", L"beautify_priority"), c.after) << label;
    EXPECT_EQ(Selected(L"beautify_priority_quality"), c.after == 0) << label;
    EXPECT_EQ(Find(L"beautify_priority_quality")->IsEnabled(), c.supported) << label;
    EXPECT_EQ(std::wstring(Find(L"beautify_priority_quality_tip")->GetToolTip().c_str()),
              c.supported ? L"请先选择上方美颜效果" : L"您的硬件设备不支持此功能，请升级显卡驱动")
        << label;
    Calls::Clear();
    source_->Holder().Apply(frame.data());
    EXPECT_TRUE(Calls::Has("beauty mode " + std::to_string(c.mode))) << label;
  }
}

}  // namespace
}  // namespace paneltest
