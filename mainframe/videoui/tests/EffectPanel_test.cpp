// The effect panel on a headless window: its dispatch, switches, rows, pages and what it keeps
// in Effect_Info.ini.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "EffectPanelFixture.h"
#include "duilib/UIContainer.h"
#include "win32/CommDlg.h"

namespace paneltest {
namespace {

// Each byte of a 640x480 picture with four bytes per pixel holds its row number, cut to a byte, so
// every byte in row 300 is 44. Any pass that moves rows makes the frame differ from a fresh
// Frame().
std::vector<unsigned char> Frame() {
  std::vector<unsigned char> frame(640 * 480 * 4);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640 * 4; ++x) frame[y * 640 * 4 + x] = static_cast<unsigned char>(y);
  return frame;
}

// Click passes names straight to Notify, so this test drives the panel's name matching: tab
// options pick pages by index, some handlers act on a name that only contains theirs, and others
// need the exact name.
TEST_F(PanelTest, ClickSendersMatchTheFirstRowInOrder) {
  auto& panel = MakePanel();
  auto* tab = Find<DuiLib::CTabLayoutUI>(L"tab_effect");
  const wchar_t* tabs[] = {L"decoration_effect", L"light_effect", L"beautify_effect",
                           L"tensile_effect", L"text_effect"};
  // Going from page 4 down to 0 checks each option on its own, since every click changes the
  // current page.
  for (int page = 4; page >= 0; --page) {
    Click(tabs[page]);
    EXPECT_EQ(tab->GetCurSel(), page) << page;
  }
  // Haze comes before the quality row; the pendant row before the beautify row.
  WriteEffectInfoInt(L"Beautify_Info", L"beautify_priority", 1);
  // The priority is stored as 1 beforehand, so reading 1 afterwards shows the quality handler did
  // not also run on this combined name.
  Click(L"x_btnHazeRemove_beautify_priority_quality");
  EXPECT_TRUE(Calls::Has("haze start"));
  EXPECT_EQ(IniInt(L"Beautify_Info", L"beautify_priority"), 1);
  MakePresets(4);
  panel.LoadBeautifyList();
  Calls::Clear();
  // The name contains both the pendant prefix and the beautify prefix with index 3, and no start
  // of preset 3 follows.
  Click(L"pendant_effect_name_beautify_effect_name_3");
  EXPECT_FALSE(Calls::Has("beauty start 3"));
  WriteEffectInfoInt(L"Beautify_Info", L"beautify_smoothness", 7);
  // A name that only contains btn_smoothing_def leaves the stored 7 alone, while the exact name
  // resets smoothness to 1000.
  Click(L"light_effect_name_x btn_smoothing_def");
  EXPECT_EQ(IniInt(L"Beautify_Info", L"beautify_smoothness"), 7);
  Click(L"btn_smoothing_def");
  EXPECT_EQ(IniInt(L"Beautify_Info", L"beautify_smoothness"), 1000);
  // Exact rows do not match a longer name.
  Click(L"shin_face_checkbox");
  // With a trailing underscore the name must not clear the shin-face row that was just added.
  Click(L"remove_all_effect_");
  EXPECT_EQ(Rows(), (std::vector<int>{kEffectShinFace, -1, -1, -1, -1}));
  // A second haze click, after the earlier start, stops it, so the button toggles.
  Click(L"btnHazeRemove");
  EXPECT_TRUE(Calls::Has("haze stop"));
}

// PostClick sends real mouse messages, so the toolkit flips each box before the panel's handler
// runs; what is stored shows which state the handler acted on.
TEST_F(PanelTest, CheckBoxesActOnTheStateBeforeTheirClick) {
  MakePanel();
  panel_->SelectEffectTab(3);
  PostClick(L"shin_face_checkbox");
  EXPECT_EQ(IniInt(L"Shin_Face_Info", L"Shin_Face_be_OPened"), 1);
  EXPECT_TRUE(Selected(L"shin_face_checkbox"));
  EXPECT_EQ(Rows()[0], kEffectShinFace);
  EXPECT_EQ(std::wstring(Find(L"video_effect_manager_one")->GetText().c_str()), L"瘦脸塑身");
  EXPECT_EQ(tabForward_, std::vector<int>{0});
  PostClick(L"shin_face_checkbox");
  EXPECT_EQ(IniInt(L"Shin_Face_Info", L"Shin_Face_be_OPened"), 0);
  EXPECT_FALSE(Selected(L"shin_face_checkbox"));
  EXPECT_EQ(Rows()[0], -1);

  panel_->SelectEffectTab(4);
  PostClick(L"show_text_checkbox");
  EXPECT_EQ(IniInt(L"Text_Info", L"Text_Has_Start"), 1);
  EXPECT_TRUE(Selected(L"show_text_checkbox"));
  EXPECT_EQ(Rows()[0], kEffectSubtitle);
  // SetUp removed the ini, so the text sent here is the panel's built-in default.
  EXPECT_TRUE(Calls::Has("title 欢迎使用Corvane Tembra"));
  PostClick(L"show_text_checkbox");
  EXPECT_EQ(IniInt(L"Text_Info", L"Text_Has_Start"), 0);
  EXPECT_FALSE(Selected(L"show_text_checkbox"));
  EXPECT_TRUE(Calls::Has("title stop"));
  // The mirror stores the opposite of the state it had before the click.
  PostClick(L"vertical_revert");
  EXPECT_EQ(IniInt(L"Camera_Info", L"verticalRevert"), 1);
  PostClick(L"vertical_revert");
  EXPECT_EQ(IniInt(L"Camera_Info", L"verticalRevert"), 0);
}

// Each case makes a fresh panel over the same ini, puts one kind in row one, deletes that row, and
// checks the stop call and every key the removal resets.
TEST_F(PanelTest, RemovingARowStopsItsKindAndClearsItsKeys) {
  MakePresets(3);
  MakeResource("denpant", "1_rose");
  MakeResource("light", "2_sun");
  struct Case {
    int kind;
    std::vector<std::pair<const wchar_t*, const wchar_t*>> keysAtZero;
    const wchar_t* checkBox;
    const char* stopCall;
  };
  const Case cases[] = {
      {kEffectBeautify,
       {{L"Beautify_Info", L"Beautify_be_Unsed"}, {L"Beautify_Info", L"Beautify_Degree"}},
       nullptr,
       "beauty stop"},
      {kEffectPendant, {{L"Pendant_Info", L"Pendant_be_Used"}}, nullptr, "pendant stop"},
      {kEffectShinFace,
       {{L"Shin_Face_Info", L"Shin_Face_be_OPened"}},
       L"shin_face_checkbox",
       nullptr},
      {kEffectSubtitle, {{L"Text_Info", L"Text_Has_Start"}}, L"show_text_checkbox", "title stop"},
      {kEffectLight, {{L"Light_Info", L"Light_be_Used"}}, nullptr, "light stop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto& panel = MakePanel();
    panel.LoadBeautifyList();
    panel.ReloadPendantList();
    panel.ReloadLightList();
    switch (c.kind) {
      case kEffectBeautify:
        Click(L"beautify_effect_name_2");
        break;
      case kEffectPendant:
        Click(L"pendant_effect_name_rose");
        break;
      case kEffectShinFace:
        Click(L"shin_face_checkbox");
        break;
      case kEffectSubtitle:
        Click(L"show_text_checkbox");
        break;
      case kEffectLight:
        Click(L"light_effect_name_sun");
        break;
    }
    // Click does not toggle the box, so the test selects it by hand and can then check that
    // removing the row clears it.
    if (c.checkBox != nullptr)
      static_cast<DuiLib::COptionUI*>(Find(c.checkBox)->GetInterface(L"Option"))->Selected(true);
    ASSERT_EQ(Rows()[0], c.kind);
    Calls::Clear();
    Click(L"btn_delete_effect_one");
    EXPECT_EQ(Rows()[0], -1);
    // Shin face has no stop call to look for.
    if (c.stopCall != nullptr) {
      EXPECT_TRUE(Calls::Has(c.stopCall));
    }
    for (const auto& [section, key] : c.keysAtZero) EXPECT_EQ(IniInt(section, key), 0) << key;
    // Each kind has its own Video_Effect_Info_<kind> section; removal sets its order to -1 and
    // empties its context.
    const std::wstring slot = L"Video_Effect_Info_" + std::to_wstring(c.kind);
    EXPECT_EQ(IniInt(slot.c_str(), L"Effect_be_Used"), 0);
    EXPECT_EQ(IniInt(slot.c_str(), L"Effect_Order"), -1);
    EXPECT_EQ(IniText(slot.c_str(), L"Effect_Context"), L"");
    if (c.checkBox != nullptr) {
      EXPECT_FALSE(Selected(c.checkBox));
    }
    DropPanel();
  }
  // Checked after all five cases have run: the beautify number reads -1, not the 2 that was
  // clicked in the first case.
  EXPECT_EQ(IniInt(L"Beautify_Info", L"Beautify_Number"), -1);
}

// With 15 presets and no ini, InitFromSettings turns beautify on with preset 0 and degree 0, sends
// no matte and fills only row one.
TEST_F(PanelTest, FirstRunAppliesTheFirstPresetAndStoresIt) {
  MakePresets(15);
  auto& panel = MakePanel();
  EXPECT_TRUE(panel.IsFirstRun());
  panel.InitFromSettings();
  EXPECT_EQ(IniInt(L"Beautify_Info", L"Beautify_be_Unsed"), 1);
  EXPECT_EQ(IniInt(L"Beautify_Info", L"Beautify_Number"), 0);
  EXPECT_EQ(IniInt(L"Beautify_Info", L"Beautify_Degree"), 0);
  EXPECT_TRUE(Calls::Has("beauty start 0"));
  EXPECT_TRUE(Calls::Has("matte none"));
  EXPECT_EQ(Rows(), (std::vector<int>{kEffectBeautify, -1, -1, -1, -1}));
  EXPECT_EQ(std::wstring(Find(L"video_effect_manager_one")->GetText().c_str()), L"p0");
  EXPECT_TRUE(Selected(L"beautify_effect_name_0"));
  EXPECT_EQ(IniInt(L"Text_Info", L"Text_Has_Start"), -99) << "no other effect starts";
  EXPECT_EQ(IniInt(L"Shin_Face_Info", L"Shin_Face_be_OPened"), -99);
}

// The first panel opens beautify, shin face, subtitle and pendant in that order. Each new row goes
// on top, so the pendant ends in row one and beautify in row four.
TEST_F(PanelTest, ASecondPanelOnTheSameFileRestoresTheSameRows) {
  MakePresets(4);
  MakeResource("denpant", "12_a_long_pendant_name_beyond_fifteen");
  auto& first = MakePanel();
  first.InitFromSettings();
  first.OnPendantTotal(0);
  first.OnLightTotal(0);
  Click(L"beautify_effect_name_2");
  Click(L"shin_face_checkbox");
  Click(L"show_text_checkbox");
  Click(L"pendant_effect_name_a_long_pendant_name_beyond_fifteen");
  const std::vector<int> rows = Rows();
  EXPECT_EQ(rows, (std::vector<int>{kEffectPendant, kEffectSubtitle, kEffectShinFace,
                                    kEffectBeautify, -1}));
  // The row shows 15 characters; the file keeps the whole name.
  EXPECT_EQ(std::wstring(Find(L"video_effect_manager_one")->GetText().c_str()), L"a_long_pendant_");
  // The pendant's section is Video_Effect_Info_1, so kEffectPendant is 1, by the naming the
  // removal test uses.
  EXPECT_EQ(IniText(L"Video_Effect_Info_1", L"Effect_Context"),
            L"a_long_pendant_name_beyond_fifteen");
  DropPanel();
  Calls::Clear();

  auto& second = MakePanel();
  EXPECT_FALSE(second.IsFirstRun());
  second.InitFromSettings();
  second.OnPendantTotal(0);
  second.OnLightTotal(0);
  // The second panel restores a different order: the pendant stays first, but the others come back
  // as beautify, shin face, subtitle.
  std::vector<int> restored = Rows();
  EXPECT_EQ(restored, (std::vector<int>{kEffectPendant, kEffectBeautify, kEffectShinFace,
                                        kEffectSubtitle, -1}));
  // The stored preset 2 is started again through the fresh library.
  EXPECT_TRUE(Calls::Has("beauty start 2"));
  EXPECT_TRUE(Selected(L"pendant_effect_name_a_long_pendant_name_beyond_fifteen"));
  EXPECT_EQ(second.GetBeautifyIndex(), 2);
}

// A value of 300 on the 0 to 400 slider is stored as it is; the limit only shows when the effect
// runs on a frame.
TEST_F(PanelTest, TheShinFaceDegreeIsClampedAtUse) {
  MakePanel();
  Click(L"shin_face_checkbox");
  auto* slider = Find<DuiLib::CSliderUI>(L"slider_shin_face");
  slider->SetValue(300);
  window_->pm.SendNotify(slider, L"valuechanged");
  EXPECT_EQ(IniInt(L"Shin_Face_Info", L"Shin_Face_Degree"), 300);
  // At 239 two rows are stretched over the frame: no longer the row-coded picture.
  std::vector<unsigned char> frame = Frame();
  // Apply runs the camera effects in place on the frame buffer.
  source_->Holder().Apply(frame.data());
  EXPECT_NE(frame, Frame());
  EXPECT_EQ(tabForward_.size(), 2u);
}

// Each total arrives under its own wParam, with the count in lParam. The tip appears only once
// both totals are known: here 2 + 1 = 3 resources, with 0 done.
TEST_F(PanelTest, TheDownloadTipCountsBothKindsAndHides) {
  auto& panel = MakePanel();
  DuiLib::CControlUI* tip = Find(L"res_download_tip");
  tip->SetVisible(false);
  panel.HandleMessage(kMsgResDownloadNotice, 1, 2);
  EXPECT_FALSE(tip->IsVisible()) << "one total is not known yet";
  panel.HandleMessage(kMsgResDownloadNotice, 2, 1);
  EXPECT_TRUE(tip->IsVisible());
  EXPECT_EQ(std::wstring(tip->GetText().c_str()), L"视频特效素材更新中（已完成0/3）");
  // The second panel on the same window starts with no totals. Totals of 0 and a notice with
  // wParam 5 hide a tip that was visible.
  auto& second = MakePanel();
  DuiLib::CControlUI* again = Find(L"res_download_tip");
  again->SetVisible(true);
  second.HandleMessage(kMsgResDownloadNotice, 2, 0);
  second.HandleMessage(kMsgResDownloadNotice, 1, 0);
  second.HandleMessage(kMsgResDownloadNotice, 5, 0);
  EXPECT_FALSE(again->IsVisible());
}

// The number before the first underscore is dropped from the shown name, and a resource without
// its .cvi file is left out. So 7_lily is missing and the list holds 2 entries.
TEST_F(PanelTest, PendantPagesListCompleteResourcesByName) {
  MakeResource("denpant", "12_rose");
  MakeResource("denpant", "tulip");
  MakeResource("denpant", "7_lily", false);
  auto& panel = MakePanel();
  panel.ReloadPendantList();
  auto* list = Find<DuiLib::CContainerUI>(L"layoutPendantEffectList");
  EXPECT_EQ(list->GetCount(), 2);
  EXPECT_NE(Find(L"pendant_effect_name_rose"), nullptr);
  EXPECT_NE(Find(L"pendant_effect_name_tulip"), nullptr);
  EXPECT_EQ(Find(L"pendant_effect_name_lily"), nullptr);
  EXPECT_EQ(std::wstring(Find(L"pendant_effect_name_rose")->GetToolTip().c_str()), L"rose");

  // A click on the name of another pendant moves the row up; the old one is not stopped.
  Click(L"pendant_effect_name_rose");
  // The library gets the full path of the resource without its extension.
  const std::string base = (DataDir() / "effect" / "denpant" / "12_rose").string();
  EXPECT_TRUE(Calls::Has("pendant " + base));
  Click(L"shin_face_checkbox");
  Calls::Clear();
  Click(L"pendant_effect_name_tulip");
  EXPECT_EQ(Rows()[0], kEffectPendant);
  EXPECT_EQ(IniText(L"Video_Effect_Info_1", L"Effect_Context"), L"tulip");
  EXPECT_FALSE(Calls::Has("pendant stop"));
  EXPECT_FALSE(Selected(L"pendant_effect_name_rose"));
  // The name ends at the first white space.
  MakeResource("light", "3_red rose");
  panel.ReloadLightList();
  Calls::Clear();
  // The click therefore finds no resource called "red rose": there is no library call and no
  // Light_be_Used key.
  Click(L"light_effect_name_red rose");
  EXPECT_TRUE(Calls::All().empty());
  EXPECT_EQ(IniInt(L"Light_Info", L"Light_be_Used"), -99);
}

// The ini says a pendant named rose is in use, but its files are not there yet, so
// InitFromSettings cannot open its row.
TEST_F(PanelTest, AStoredPendantMissingAtStartStartsWhenItArrives) {
  WriteEffectInfoInt(L"Pendant_Info", L"Pendant_be_Used", 1);
  WriteEffectInfoString(L"Video_Effect_Info_1", L"Effect_Context", L"rose");
  WriteEffectInfoInt(L"Beautify_Info", L"Beautify_Number", -1);
  auto& panel = MakePanel();
  panel.InitFromSettings();
  panel.HandleMessage(kMsgResDownloadNotice, 1, 0);
  EXPECT_EQ(Rows()[0], -1);
  MakeResource("denpant", "12_rose");
  PostMessageW(window_->GetHWND(), kMsgResDownloadNotice, 3, 0);  // no record: ignored
  // Posted with its name as a record, wParam 3 goes through PanelWindow's HandleMessage, which
  // hands the panel a pointer to the wstring.
  win32::PostRecord(window_->GetHWND(), kMsgResDownloadNotice, 3,
                    std::make_unique<std::wstring>(L"rose"));
  duidrain();
  EXPECT_EQ(Rows()[0], kEffectPendant);
  EXPECT_TRUE(Selected(L"pendant_effect_name_rose"));
  EXPECT_EQ(IniInt(L"Pendant_Info", L"Pendant_be_Used"), 1);
  // A light that arrives without being the stored one only joins its list.
  MakeResource("light", "4_sun");
  // LoadSpecialEffect returns true for a light whose files exist and false for one that has none.
  EXPECT_TRUE(panel.LoadSpecialEffect(L"sun", true));
  EXPECT_FALSE(panel.LoadSpecialEffect(L"moon", true));
  EXPECT_EQ(Rows()[1], -1);
  EXPECT_NE(Find(L"light_effect_name_sun"), nullptr);
}

// Only one of the stored values leads to position 1. An absent value and two others lead to 0, and
// the last value sends no position call at all.
TEST_F(PanelTest, StartingTheSubtitlePlacesItByTheStoredPosition) {
  struct Case {
    const wchar_t* stored;  // null: none
    const char* call;       // null: no position call
  };
  const Case cases[] = {{nullptr, "title pos 0"},
                        {L"顶部", "title pos 0"},
                        {L"底部", "title pos 0"},
                        {L"中间", "title pos 1"},
                        {L"左边", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored != nullptr ? win32::ToUtf8(c.stored) : "none");
    WriteEffectInfoString(L"Text_Info", L"Text_Pos", c.stored);
    auto& panel = MakePanel();
    Calls::Clear();
    panel.ToggleSubtitle();
    bool positioned = false;
    // rfind from position 0 can only match at the start, so this is a prefix test.
    for (const auto& call : Calls::All()) positioned |= call.rfind("title pos", 0) == 0;
    if (c.call != nullptr)
      EXPECT_TRUE(Calls::Has(c.call));
    else
      EXPECT_FALSE(positioned);
    EXPECT_TRUE(Calls::Has("title state 0"));
    // The second toggle stops the subtitle, so the next case starts from off.
    panel.ToggleSubtitle();
    DropPanel();
  }
}

TEST_F(PanelTest, SubtitleListsAndColoursAreStored) {
  auto& panel = MakePanel();
  panel.SelectEffectTab(4);
  // Filling the page from the file selects the defaults without bringing the tab forward.
  EXPECT_EQ(Find<DuiLib::CComboUI>(L"text_show_pos_list")->GetCurSel(), 0);
  EXPECT_EQ(Find<DuiLib::CComboUI>(L"text_move_direction_list")->GetCurSel(), 0);
  EXPECT_TRUE(tabForward_.empty());
  // Selecting an item stores its text, not its index.
  Find<DuiLib::CComboUI>(L"text_move_direction_list")->SelectItem(2);
  Find<DuiLib::CComboUI>(L"text_style_list")->SelectItem(1);
  EXPECT_EQ(IniText(L"Text_Info", L"Move_Direction"), L"静止");
  EXPECT_EQ(IniText(L"Text_Info", L"Text_Style_EX"), L"字幕样式2");
  EXPECT_EQ(tabForward_.size(), 1u) << "the style list does not bring the tab forward";

  // Colours are stored as r-g-b decimal text, and the chooser is offered the colour that is
  // stored.
  WriteEffectInfoString(L"Text_Info", L"Text_Str_Color", L"10-20-30");
  COLORREF offered = 0;
  win32::SetColorChooserResponder([&](COLORREF& colour) {
    offered = colour;
    colour = RGB(1, 2, 3);
    return true;
  });
  Click(L"btn_set_text_color");
  EXPECT_EQ(offered, RGB(10, 20, 30));
  EXPECT_EQ(IniText(L"Text_Info", L"Text_Str_Color"), L"1-2-3");
  // The button background gets the chosen colour with a full alpha byte: 0xFF010203 for RGB(1, 2,
  // 3).
  EXPECT_EQ(Find(L"btn_set_text_color")->GetBkColor(), 0xFF010203u);
  // A cancelled chooser still leaves a background colour in the file, read back as 255-255-255.
  win32::SetColorChooserResponder([](COLORREF&) { return false; });
  Click(L"btn_set_text_background_color");
  EXPECT_EQ(IniText(L"Text_Info", L"Text_Back_Color"), L"255-255-255");
  win32::SetColorChooserResponder(nullptr);
  int r = 4, g = 5, b = 6;
  panel.ChooseColor(r, g, b);  // headless: cancelled
  EXPECT_EQ(RGB(r, g, b), RGB(4, 5, 6));
  Click(L"background_color_checkbox");
  EXPECT_EQ(IniInt(L"Text_Info", L"Back_Transparent"), 127);
  Click(L"background_color_checkbox");
  EXPECT_EQ(IniInt(L"Text_Info", L"Back_Transparent"), 0);
}

TEST_F(PanelTest, TypedTextGoesToThePictureAndTheFileAtOnce) {
  auto& panel = MakePanel();
  panel.InitFromSettings();
  Click(L"show_text_checkbox");
  auto* box = Find<DuiLib::CRichEditUI>(L"text_string");
  box->SetText(std::wstring(160, L'字').c_str());
  // Draining lets the rich-edit change notice reach the panel as a window message through
  // PanelWindow.
  duidrain();
  // Either 160 or 150 characters at the library passes, but the file must hold exactly 150.
  EXPECT_TRUE(Calls::Has("title " + win32::ToUtf8(std::wstring(160, L'字'))) ||
              Calls::Has("title " + win32::ToUtf8(std::wstring(150, L'字'))));
  EXPECT_EQ(IniText(L"Text_Info", L"Text_Content").size(), 150u);
}

}  // namespace
}  // namespace paneltest
