// The packed main layout: every control name the window and its features look up, the layout's
// structure, and every picture a packed layout names.
#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "BoboIni.h"
#include "MainFrameWnd.h"
#include "ShellFunctions.h"
#include "SkinZipManager.h"
#include "testsupport/Sandbox.h"
#include "testsupport/Windows.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace fs = std::filesystem;

namespace {

class MainLayoutTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    MakeAppDataFolder();
    // Both service hosts point at port 9 of the local machine, so anything the window sends at
    // start stays on this machine.
    SetAppSetting(L"StatHost", L"http://127.0.0.1:9");
    SetAppSetting(L"LinkCounterHost", L"http://127.0.0.1:9");
    const fs::path zip = testsupport::ProgramDir() / "skin" / "skin.zip";
    DuiLib::CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
    // Creating the window loads its layout, so the packed archive has to be set as the resource
    // source before this call; a failed Create stops each test before any lookup.
    ASSERT_NE(wnd_.Create(nullptr, L"Velnor Corvane Tembra", 0x10400000, 0x100), nullptr);
  }
  // Each test gets a fresh window from SetUp and has it destroyed here.
  void TearDown() override { DestroyWindow(wnd_.GetHWND()); }
  // Looks the name up in the window's paint manager; the tests treat a null result as a control
  // missing from the layout.
  DuiLib::CControlUI* Find(const wchar_t* name) { return wnd_.GetPaintManager().FindControl(name); }

  CMainFrameWnd wnd_;
};

TEST_F(MainLayoutTest, HoldsEveryNameTheWindowAndItsFeaturesLookUp) {
  // Names grouped by the feature that looks them up, with the DuiLib class each control must
  // report, so a failure names both the control and its user.
  struct Group {
    const wchar_t* who;
    const wchar_t* controlClass;
    std::vector<const wchar_t*> names;
  };
  const Group groups[] = {
      {L"skin rewrite", L"WholeVerticalLayoutUI", {L"whole"}},
      {L"skin rewrite",
       L"VerticalLayoutUI",
       {L"topPane", L"leftPane", L"verSongList", L"verSongList1"}},
      {L"skin rewrite", L"HorizontalLayoutUI", {L"rightOptions", L"mainArea"}},
      {L"skin rewrite", L"ButtonUI", {L"btnBack", L"btnRefresh", L"btnReplaceSkin"}},
      {L"skin rewrite",
       L"OptionUI",
       {L"opMelody", L"opMusicLib", L"opVideoFeature", L"opVideoSource"}},
      {L"skin rewrite", L"TabLayoutUI", {L"tabs"}},
      {L"skin rewrite", L"ListUI", {L"listSongList"}},
      {L"banner", L"ButtonUI", {L"btnAdvertisement"}},
      {L"new-user guide", L"ButtonUI", {L"homepagebtn"}},
      {L"window core", L"SliderUI", {L"sliderPlay"}},
      {L"window core", L"ComboUI", {L"cmbCameraSel", L"cmbDataTypeAndResolution"}},
      {L"window core", L"TextUI", {L"txtCurTime", L"txtStopTime"}},
      {L"notifications", L"VerticalLayoutUI", {L"mySongList"}},
      {L"notifications", L"WholeVerticalLayoutUI", {L"hotSongFloatPanel"}},
      {L"notifications", L"LabelUI", {L"songName"}},
      {L"notifications",
       L"ButtonUI",
       {L"btnSearchSong",   L"btnLoadVLList",    L"btnAddSong",   L"btnPlayMode",
        L"btnSearchInList", L"closebtn",         L"minbtn",       L"menubtn",
        L"btnPicAdd",       L"btnPicPlay",       L"btnPicDel",    L"btnPicDeleteAll",
        L"btnMediaAdd",     L"btnMediaPlay",     L"btnMediaDel",  L"btnMediaDeleteAll",
        L"btnPre",          L"btnNext",          L"btnAppPlay",   L"btnMusicMicrophone",
        L"btnVocalRemove",  L"btnRefreshCamera", L"btnShowLyric", L"btn_reuse_defaut_param"}},
      {L"notifications",
       L"OptionUI",
       {L"optCamera", L"optPicture", L"optVideo", L"btnOnlyMelody", L"btnDesktopLyric",
        L"btnInnerLyric", L"opRecommand", L"opTopBang", L"opSinger", L"opClass", L"opAlbum",
        L"opSongList", L"opGoodSong"}},
      {L"notifications", L"TabLayoutUI", {L"tab_videosource"}},
      {L"notifications", L"CheckBoxUI", {L"vertical_revert"}},
      {L"song downloads", L"ProgressUI", {L"pgsSongDl"}},
      {L"search requests", L"TabLayoutUI", {L"righttabs"}},
      {L"search requests", L"ListUI", {L"lstSongInfo"}},
      {L"microphone switches", L"SliderUI", {L"sliderMicrophone"}},
      {L"camera colours",
       L"SliderUI",
       {L"adjust_bright_slider", L"adjust_contrast_slider", L"adjust_red_slider",
        L"adjust_green_slider", L"adjust_blue_slider", L"adjust_blur_slider",
        L"adjust_write_slider"}},
      {L"camera colours",
       L"TextUI",
       {L"cam_bright_text", L"cam_contrast_text", L"cam_red_text", L"cam_green_text",
        L"cam_blue_text"}},
      {L"song-name scroller", L"TextUI", {L"txtSongName", L"txtSongNameOther"}},
      {L"left tabs", L"HorizontalLayoutUI", {L"leftTab"}},
      {L"search page", L"HorizontalLayoutUI", {L"horSearchSongList"}},
      {L"search page", L"ButtonUI", {L"btnSearchSongList"}},
      {L"search page", L"EditUI", {L"edtSearchSongList"}},
      {L"search page", L"VerticalLayoutUI", {L"verSearchResult"}},
      {L"search box", L"HorizontalLayoutUI", {L"horSearchBar"}},
      {L"effect panel", L"TabLayoutUI", {L"tab_effect"}},
      {L"effect panel",
       L"OptionUI",
       {L"decoration_effect", L"light_effect", L"beautify_effect", L"tensile_effect",
        L"text_effect", L"beautify_priority_quality", L"beautify_priority_performance"}},
      {L"effect panel",
       L"CheckBoxUI",
       {L"show_text_checkbox", L"background_color_checkbox", L"shin_face_checkbox"}},
      {L"effect panel",
       L"ButtonUI",
       {L"btn_set_text_color", L"btn_set_text_background_color", L"remove_all_effect",
        L"default_shin_face", L"btnHazeRemove", L"btn_smoothing_def", L"btn_delete_effect_one",
        L"btn_delete_effect_two", L"btn_delete_effect_three", L"btn_delete_effect_four",
        L"btn_delete_effect_five"}},
      {L"effect panel",
       L"SliderUI",
       {L"slider_shin_face", L"adjust_beatity_degree_slider", L"slider_rough_smooth",
        L"slider_feather_clear"}},
      {L"effect panel",
       L"LabelUI",
       {L"res_download_tip", L"adjust_beatity_degree_text", L"beautify_priority_quality_tip",
        L"beautify_priority_quality_text", L"beautify_priority_performance_tip",
        L"beautify_priority_performance_text"}},
      {L"effect panel",
       L"TileLayoutUI",
       {L"layoutPendantEffectList", L"layoutLightEffectList", L"layoutBeautifyEffectList"}},
      {L"effect panel", L"RichEditUI", {L"text_string"}},
      {L"effect panel",
       L"ComboUI",
       {L"text_size_list", L"text_show_pos_list", L"text_move_direction_list", L"text_style_list"}},
      // The applied-effect rows show their effect's name.
      {L"effect panel",
       L"TextUI",
       {L"video_effect_manager_one", L"video_effect_manager_two", L"video_effect_manager_three",
        L"video_effect_manager_four", L"video_effect_manager_five"}},
      {L"source pages", L"TileLayoutUI", {L"layoutMediaList", L"layoutImageList"}},
      {L"source pages", L"TextUI", {L"txtNoMediaTips", L"txtNoPicTips"}},
  };
  // Counts every name visited; the final check catches a name dropped from or added to the table
  // without the total being updated.
  std::size_t names = 0;
  for (const Group& g : groups) {
    for (const wchar_t* name : g.names) {
      ++names;
      DuiLib::CControlUI* control = Find(name);
      // An absent control ends the test here, so the count below is only compared once every name
      // has been found.
      ASSERT_NE(control, nullptr) << win32::ToUtf8(name) << " for " << win32::ToUtf8(g.who);
      // GetClass returns the DuiLib class name as text, so a control of the right name but the
      // wrong kind fails here.
      EXPECT_STREQ(control->GetClass(), g.controlClass) << win32::ToUtf8(name);
    }
  }
  // The table must hold exactly 138 names.
  EXPECT_EQ(names, 138u);
}

TEST_F(MainLayoutTest, HasTheStructureTheSkinAndTheTabsRelyOn) {
  // The initial size the layout declares, which is not necessarily the window's current size.
  const SIZE size = wnd_.GetPaintManager().GetInitSize();
  EXPECT_EQ(size.cx, 1000);
  EXPECT_EQ(size.cy, 700);
  const RECT caption = wnd_.GetPaintManager().GetCaptionRect();
  // A positive caption bottom leaves a band at the top by which the window can be dragged.
  EXPECT_GT(caption.bottom, 0);
  const RECT box = wnd_.GetPaintManager().GetSizeBox();
  // The four edges are summed, so one non-zero edge of the size box is enough to pass.
  EXPECT_GT(box.left + box.top + box.right + box.bottom, 0);
  const SIZE corner = wnd_.GetPaintManager().GetRoundCorner();
  EXPECT_GT(corner.cx + corner.cy, 0);
  // The whole-window background comes from the first replaceable skin folder, written with
  // backslashes as the layout stores it.
  EXPECT_STREQ(Find(L"whole")->GetBkImage(), L"replace_skin\\0\\bg.png");
  struct {
    const wchar_t* name;
    int items;
  } tabs[] = {{L"righttabs", 5}, {L"tab_videosource", 3}, {L"tab_effect", 5}, {L"tabs", 2}};
  for (const auto& t : tabs) {
    // GetInterface with "Container" gives null for a control that cannot hold children, and the
    // assertion below catches that case.
    auto* tab = static_cast<DuiLib::CContainerUI*>(Find(t.name)->GetInterface(L"Container"));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->GetCount(), t.items) << win32::ToUtf8(t.name);
  }
  // The left tabs' pages: the own video (0) and the song list (1) that selecting a song shows.
  auto* left = static_cast<DuiLib::CContainerUI*>(Find(L"tabs")->GetInterface(L"Container"));
  // Index 1 is the song list page, the one shown when a song is selected.
  EXPECT_EQ(left->GetItemIndex(Find(L"verSongList")), 1);
  for (const wchar_t* option : {L"opMelody", L"opMusicLib", L"opVideoFeature", L"opVideoSource"}) {
    auto* o = static_cast<DuiLib::COptionUI*>(Find(option)->GetInterface(L"Option"));
    ASSERT_NE(o, nullptr);
    // Sharing the group "topmenu" makes the four top options exclusive, so selecting one clears
    // the others.
    EXPECT_STREQ(o->GetGroup(), L"topmenu") << win32::ToUtf8(option);
  }
}

// Image names of a layout: plain names and the file='...' of image descriptions.
std::vector<std::wstring> PicturesOf(const std::wstring& layout) {
  // Matches any attribute whose name ends in "image", such as bkimage or normalimage, and captures
  // its double-quoted value as group 2; built once and reused across calls.
  static const std::wregex attribute(LR"re((\w*image)\s*=\s*"([^"]*)")re");
  // Picks the file name out of an image description such as file='a.png' corner='2,2,2,2'.
  static const std::wregex file(LR"(file='([^']*)')");
  std::vector<std::wstring> pictures;
  // Iterates over every match in the layout text, in the order the attributes appear.
  for (std::wsregex_iterator it(layout.begin(), layout.end(), attribute), end; it != end; ++it) {
    const std::wstring value = (*it)[2];
    std::wsmatch m;
    // For normalimage="file='a.png' corner='2,2,2,2'" this pushes a.png, while bkimage="b.png"
    // pushes b.png unchanged; an empty value is pushed as an empty name.
    pictures.push_back(std::regex_search(value, m, file) ? m[1].str() : value);
  }
  return pictures;
}

TEST(PackedSkinTest, EveryPictureAPackedLayoutNamesIsInTheArchive) {
  const fs::path archive = testsupport::ProgramDir() / "skin" / "skin.zip";
  // Reads layout text from the archive, while the raw handle opened below is used only to look up
  // picture entries.
  CSkinZipManager skin(win32::FromPath(archive));
  unzFile zip = unzOpen64(archive.c_str());
  ASSERT_NE(zip, nullptr);
  // The layouts come from the source tree, so every layout file there must also be packed into the
  // archive.
  const fs::path layouts = fs::path(CVTB_SOURCE_DIR) / "skin" / "layouts";
  std::size_t checked = 0;
  for (const auto& entry : fs::directory_iterator(layouts)) {
    const std::wstring name = win32::FromPath(entry.path().filename());
    const std::wstring text = skin.ReadEntryText(name);
    // Empty text means the layout in the source tree has no packed copy.
    ASSERT_FALSE(text.empty()) << entry.path() << " is packed";
    for (std::wstring picture : PicturesOf(text)) {
      for (auto& c : picture)
        if (c == L'\\') c = L'/';
      // A case sensitivity of 2 asks minizip for a case-insensitive match, so a name differing
      // from its entry only in letter case still passes.
      EXPECT_EQ(unzLocateFile(zip, win32::ToUtf8(picture).c_str(), 2), UNZ_OK)
          << win32::ToUtf8(picture) << " named by " << entry.path();
      ++checked;
    }
  }
  unzClose(zip);
  // Requires that at least one picture was checked, so an empty layouts folder or a pattern that
  // matches nothing cannot pass unnoticed.
  EXPECT_GT(checked, 0u);
}

}  // namespace
