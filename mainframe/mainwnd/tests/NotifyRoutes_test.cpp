/*
 * Table-driven checks of the pure routing and decision functions in MainFrameRoutes. A notice's
 * type, sender name and sender class choose a NotifyRow, while click names, option names and
 * command codes each choose their own row. Small decisions get fixed inputs with known answers:
 * what follows an ended song, which codec advice to show, how play and lyric times are formatted,
 * and whether a camera format is changed. The tests share no state, and each case's inputs are
 * printed with any failed expectation so the bad row names itself.
 */
#include <gtest/gtest.h>

#include "MainFrameRoutes.h"
#include "win32/Strings.h"

namespace {

// Wide inputs are turned into UTF-8 because gtest's failure output cannot print wide strings
// through a std::string stream.
std::string U8(const std::wstring& s) { return win32::ToUtf8(s); }

// Each row gives a notice type, sender name and sender class with the NotifyRow that RouteNotify
// must pick; the rows show that case sensitivity depends on the type and, for "menu" and
// "itemactivate", on the sender name.
TEST(NotifyRoutesTest, TypeAndSenderChooseTheRow) {
  struct Case {
    const wchar_t* type;
    const wchar_t* name;
    const wchar_t* cls;
    NotifyRow row;
  } cases[] = {
      // "click" alone is compared exactly; every other type without case.
      {L"click", L"btnNext", L"ButtonUI", NotifyRow::kClick},
      {L"CLICK", L"btnNext", L"ButtonUI", NotifyRow::kNone},
      {L"Click", L"btnNext", L"ButtonUI", NotifyRow::kNone},
      {L"SelectChanged", L"opMelody", L"OptionUI", NotifyRow::kOptionSelectChanged},
      // The play slider seeks only on "valuechanged", and only under its exact name.
      {L"valuechanged", L"sliderPlay", L"SliderUI", NotifyRow::kSeek},
      {L"VALUECHANGED", L"sliderPlay", L"SliderUI", NotifyRow::kSeek},
      {L"valuechanged", L"SLIDERPLAY", L"SliderUI", NotifyRow::kSliderChanged},
      {L"valuechanged", L"sliderMicrophone", L"SliderUI", NotifyRow::kSliderChanged},
      {L"vl_sld_changing", L"sliderPlay", L"SliderUI", NotifyRow::kPlaySliderDragging},
      {L"vl_sld_changing", L"sliderPlay1", L"SliderUI", NotifyRow::kSliderChanged},
      // Named senders are compared without case.
      {L"menu", L"MYSONGLIST", L"", NotifyRow::kSongListMenu},
      {L"menu", L"optsrch_songsel", L"", NotifyRow::kSearchResultMenu},
      {L"menu", L"listSongList", L"", NotifyRow::kNone},
      {L"itemactivate", L"SongListItem", L"", NotifyRow::kSongRowActivate},
      {L"itemactivate", L"lstSongInfo", L"", NotifyRow::kNone},
      {L"itementer", L"anyRow", L"", NotifyRow::kSongRowEnter},
      // "itemclick" goes by the sender's class.
      {L"itemclick", L"x", L"ListContainerElementUI", NotifyRow::kListItemClick},
      {L"itemclick", L"x", L"listcontainerelementui", NotifyRow::kListItemClick},
      {L"itemclick", L"x", L"ListLabelElementUI", NotifyRow::kNone},
      {L"song_dbclick", L"row", L"", NotifyRow::kSongPlay},
      {L"song_play", L"row", L"", NotifyRow::kSongPlay},
      {L"return", L"edtRename", L"EditUI", NotifyRow::kCommitRename},
      {L"windowinit", L"", L"", NotifyRow::kWindowInit},
      {L"timer", L"btnAdvertisement", L"", NotifyRow::kBannerTimer},
      {L"itemselect", L"cmbCameraSel", L"ComboUI", NotifyRow::kComboItemSelect},
      {L"search_key", L"edit", L"", NotifyRow::kSearchTips},
      {L"search_return", L"edit", L"", NotifyRow::kSearchReturn},
      // Unknown types, whatever the sender, reach only the effect panel.
      {L"mouseenter", L"btnNext", L"ButtonUI", NotifyRow::kNone},
      {L"", L"closebtn", L"ButtonUI", NotifyRow::kNone},
  };
  // All three inputs are streamed after the expectation, so a failing row is identified by its own
  // values.
  for (const Case& c : cases)
    EXPECT_EQ(RouteNotify(c.type, c.name, c.cls), c.row)
        << U8(c.type) << " " << U8(c.name) << " " << U8(c.cls);
}

// RouteClick matches names exactly and with case, except the two-window switch: a name with
// characters before or after "btnTwoVideo" still routes there, but a different case does not.
TEST(NotifyRoutesTest, ClickNamesAreExactExceptTheTwoWindowSwitch) {
  struct Case {
    const wchar_t* name;
    ClickRow row;
  } cases[] = {
      {L"btnRefresh", ClickRow::kRefresh},
      {L"btnrefresh", ClickRow::kNone},
      {L"closebtn", ClickRow::kClose},
      {L"CloseBtn", ClickRow::kNone},
      {L"btnSearch", ClickRow::kSearch},
      {L"btnSearchSong", ClickRow::kSearchSong},
      {L"btnSearchInList", ClickRow::kSearchInList},
      {L"btnsrch_play", ClickRow::kSearchResultPlay},
      {L"btnsrch_down", ClickRow::kSearchResultDownload},
      {L"btnTwoVideo", ClickRow::kTwoVideo},
      {L"xbtnTwoVideo", ClickRow::kTwoVideo},
      {L"btnTwoVideoLeft2", ClickRow::kTwoVideo},
      {L"btntwovideo", ClickRow::kNone},
      {L"btn_reuse_defaut_param", ClickRow::kResetCamColor},
      {L"", ClickRow::kNone},
      {L"volumeButton", ClickRow::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(RouteClick(c.name), c.row) << U8(c.name);
}

// IsClickedBeforeSliders splits click rows into those handled before the volume and pitch buttons
// are asked and those handled after them.
TEST(NotifyRoutesTest, TheVolumeAndPitchButtonsAreAskedAfterThePlayButton) {
  EXPECT_TRUE(IsClickedBeforeSliders(ClickRow::kRefresh));
  EXPECT_TRUE(IsClickedBeforeSliders(ClickRow::kClose));
  EXPECT_TRUE(IsClickedBeforeSliders(ClickRow::kAppPlay));
  EXPECT_FALSE(IsClickedBeforeSliders(ClickRow::kMicrophone));
  EXPECT_FALSE(IsClickedBeforeSliders(ClickRow::kTwoVideo));
  // A name of no row may be theirs.
  EXPECT_FALSE(IsClickedBeforeSliders(ClickRow::kNone));
}

// Only the three item options in the first rows need their exact case; the tab options match in
// any case.
TEST(NotifyRoutesTest, ThreeItemOptionsAreExactTheOthersWithoutCase) {
  struct Case {
    const wchar_t* name;
    OptionRow row;
  } cases[] = {
      {L"optsrch_songsel", OptionRow::kSearchResultToggle},
      {L"OPTSRCH_SONGSEL", OptionRow::kNone},
      {L"optVideoSrcPic", OptionRow::kPictureItem},
      {L"optvideosrcpic", OptionRow::kNone},
      {L"optVideoSrcMedia", OptionRow::kMediaItem},
      {L"optVideoSrcMEDIA", OptionRow::kNone},
      {L"opmusiclib", OptionRow::kMusicLib},
      {L"OPMYVIDEO", OptionRow::kMyVideo},
      {L"opMySongList", OptionRow::kMySongList},
      {L"opVideoSource", OptionRow::kVideoSource},
      {L"btnDESKTOPLyric", OptionRow::kDesktopLyric},
      {L"optopbang", OptionRow::kMusicLibPage},
      {L"optCamera", OptionRow::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(RouteOption(c.name), c.row) << U8(c.name);
  // MusicLibPagePath also ignores case, so "OPTOPBANG" still gets the rank page; a tab without a
  // page returns nullptr, which is why that check uses EXPECT_EQ rather than EXPECT_STREQ.
  EXPECT_STREQ(MusicLibPagePath(L"OPTOPBANG"), L"/n8/rank/home/1-6666.html");
  EXPECT_STREQ(MusicLibPagePath(L"opRecommand"), L"/n8/html/home.html");
  EXPECT_EQ(MusicLibPagePath(L"opMusicLib"), nullptr);
}

// Sweeps codes 0 to 100: 1 to 38 except 30 are commands, 40 to 44 are engine hops, and 0, 30, 39
// and 45 up route nowhere.
TEST(CommandRoutesTest, OnlyTheListedCodesAct) {
  for (WPARAM code = 0; code <= 100; ++code) {
    CommandRow expected = CommandRow::kNone;
    if (code >= 1 && code <= 38 && code != 30) expected = CommandRow::kCommand;
    if (code >= 40 && code <= 44) expected = CommandRow::kEngineHop;
    EXPECT_EQ(RouteMainCommand(code), expected) << code;
  }
  // Casting -1 gives the largest WPARAM, so a wrapped negative code must not be taken for a listed
  // one.
  EXPECT_EQ(RouteMainCommand(static_cast<WPARAM>(-1)), CommandRow::kNone);
}

// The order of checks follows the table: a song that is no longer current is ignored first, then
// an ended DJ song stops, and only then does a next song decide between playing on and stopping.
TEST(CommandRoutesTest, AnEndedSongPlaysTheNextOnlyWhenItIsCurrentAndNoDjSongEnded) {
  struct Case {
    bool current, djEnded, hasNext;
    FinishedAction action;
  } cases[] = {
      // A late end of a replaced song is dropped, even when nothing plays.
      {false, false, true, FinishedAction::kIgnore},
      {false, false, false, FinishedAction::kIgnore},
      {true, true, true, FinishedAction::kStop},
      {true, false, true, FinishedAction::kPlayNext},
      // Single play gives no next song.
      {true, false, false, FinishedAction::kStop},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecideOnPlayFinished(c.current, c.djEnded, c.hasNext), c.action)
        << c.current << c.djEnded << c.hasNext;
}

// The first argument means an install is running and the second that playback failed; only the
// case with neither offers the download button.
TEST(CommandRoutesTest, CodecAdviceNeverOffersTheDownloadWhileOneRuns) {
  const CodecAdvice busy = ChooseCodecAdvice(true, false);
  EXPECT_FALSE(busy.offersDownload);
  EXPECT_STREQ(busy.button, L"确定");
  EXPECT_STREQ(busy.text, L"很抱歉，正在为您安装视频解码\n器，请稍后再进行播放！");
  const CodecAdvice missing = ChooseCodecAdvice(false, false);
  EXPECT_TRUE(missing.offersDownload);
  EXPECT_STREQ(missing.button, L"下载");
  const CodecAdvice failed = ChooseCodecAdvice(false, true);
  EXPECT_FALSE(failed.offersDownload);
  EXPECT_STREQ(failed.text, L"视频播放异常，暂不支持该视频文件。");
}

// FormatPlayTime takes 100-ns units and truncates to whole seconds: 659999999 is 65.9999999 s,
// which becomes 65 s, shown as "01:05".
TEST(CommandRoutesTest, PlayTimeAndLyricTime) {
  EXPECT_EQ(FormatPlayTime(0), L"00:00");
  EXPECT_EQ(FormatPlayTime(659999999), L"01:05");
  // Minutes are not capped at two digits, so 6000 s shows as "100:00".
  EXPECT_EQ(FormatPlayTime(int64_t{6000} * 10000000), L"100:00");
  // 100-ns units to ms, then the lyric offset.
  EXPECT_EQ(LyricTimeMs(12345678, 0), 1234);
  EXPECT_EQ(LyricTimeMs(12345678, 500), 1734);
  // 12345678 in 100-ns units is 1234 ms, and adding -2000 gives -766, so a negative result is
  // returned as is.
  EXPECT_EQ(LyricTimeMs(12345678, -2000), -766);
}

// The text "subtype,WIDTHxHEIGHT" changes the format only if it differs from the current one and
// parses. When applyToCamera is false the change stays in memory only. A camera that refuses the
// format leaves the old one in place, and a subtype longer than 31 characters is cut to 31.
TEST(CameraFormatChoiceTest, TheComboChangesTheFormatOnlyWhereItMay) {
  struct Case {
    const wchar_t* text;
    bool applyToCamera;
    bool applyResult;
    FormatChoice choice;
    const wchar_t* subtype;  // the chosen format afterwards
    int width;
    bool applyCalled;
  } cases[] = {
      {L"MJPG,640x480", true, true, FormatChoice::kUnchanged, L"MJPG", 640, false},
      {L"no format", true, true, FormatChoice::kUnchanged, L"MJPG", 640, false},
      {L"YUY2,320x240", false, true, FormatChoice::kMemoryOnly, L"YUY2", 320, false},
      {L"YUY2,320x240", true, true, FormatChoice::kApplied, L"YUY2", 320, true},
      {L"YUY2,320x240", true, false, FormatChoice::kRefused, L"MJPG", 640, true},
      {L"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789,1x2", false, true, FormatChoice::kMemoryOnly,
       L"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", 1, false},
  };
  for (const Case& c : cases) {
    // The format is rebuilt for each case, so every row starts from MJPG 640x480.
    DevInfo::Param format{L"MJPG", 640, 480};
    bool called = false;
    const FormatChoice choice =
        ChooseCameraFormat(c.text, format, c.applyToCamera, [&](const DevInfo::Param& p) {
          called = true;
          // The callback is only reached by rows asking for YUY2 320x240, so it sees the parsed
          // width before the choice is kept or rolled back.
          EXPECT_EQ(p.width, 320);
          return c.applyResult;
        });
    EXPECT_EQ(choice, c.choice) << U8(c.text);
    EXPECT_EQ(format.subtypeName, c.subtype) << U8(c.text);
    EXPECT_EQ(format.width, c.width) << U8(c.text);
    EXPECT_EQ(called, c.applyCalled) << U8(c.text);
  }
}

}  // namespace
