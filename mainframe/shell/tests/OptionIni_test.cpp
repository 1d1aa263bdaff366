/*
 * Checks the integer and search-history options that are stored in option.ini in the per-user data
 * folder. The fixture gives each test an empty data folder. Tests either call the option functions
 * and read the file back with RawFile, or plant raw text with WriteOptionIni and call the getters.
 * kIntOptions drives the integer checks: each getter takes the value to return when its key is
 * absent, and each setter writes one key under the [normal] section. Search history is stored as
 * one line of JSON text.
 */
#include "OptionIni.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "SettingsFiles.h"
#include "testsupport/Sandbox.h"
#include "win32/Strings.h"

namespace {

using settings_test::RawFile;

// One integer option: its key in option.ini, its getter and setter, and the default the program
// itself passes to the getter.
struct IntOption {
  const char* key;
  // Takes the fallback and returns it while the key is absent.
  int (*get)(int);
  void (*set)(int);
  int callersDefault;
};

const IntOption kIntOptions[] = {
    {"playmode", GetPlayModeOption, SetPlayModeOption, 2},
    {"desktop_lyric_size", GetDesktopLyricSizeOption, SetDesktopLyricSizeOption, 40},
    {"desktop_lyric_wnd_height", GetDesktopLyricWndHeightOption, SetDesktopLyricWndHeightOption,
     135},
    {"show_desktop_lyric", GetShowDesktopLyricOption, SetShowDesktopLyricOption, 0},
    {"OnlySearchMelody", GetOnlySearchMelodyOption, SetOnlySearchMelodyOption, 1},
    {"DesktopLyricLockState", GetDesktopLyricLockStateOption, SetDesktopLyricLockStateOption, 0},
    {"DesktopLyricColor", GetDesktopLyricColorOption, SetDesktopLyricColorOption, 6},
    {"DesktopLyricLineMode", GetDesktopLyricLineModeOption, SetDesktopLyricLineModeOption, 0},
    {"AutoswitchList", GetAutoswitchListOption, SetAutoswitchListOption, 1},
    {"enable_vocal_remove", GetEnableVocalRemoveOption, SetEnableVocalRemoveOption, 0},
};

class OptionIniTest : public ::testing::Test {
 protected:
  // Each test starts with no option.ini, so values written by an earlier test cannot reach this
  // one.
  void SetUp() override { settings_test::MakeDataFolder(); }
  static void WriteOptionIni(const std::string& text) {
    testsupport::WriteFile(settings_test::DataFolder() / "option.ini", text);
  }
};

// The getters have no default of their own: with no file, each returns whatever it is given, such
// as -5. Reading does not create option.ini.
TEST_F(OptionIniTest, EveryIntegerKeyGivesTheDefaultUntilSetAndThenItsValue) {
  for (const auto& o : kIntOptions) {
    EXPECT_EQ(o.callersDefault, o.get(o.callersDefault)) << o.key;
    EXPECT_EQ(-5, o.get(-5)) << o.key;
  }
  EXPECT_FALSE(std::filesystem::exists(settings_test::DataFolder() / "option.ini"));

  int value = 3;
  // Keys get the distinct values 3 to 12, so a setter that writes to another option's key shows up
  // as a wrong value.
  for (const auto& o : kIntOptions) o.set(value++);
  // This option has no getter in the table; it is checked only through the raw file text below.
  SetShowInnerLyricOption(1);
  value = 3;
  const std::string raw = RawFile("option.ini");
  for (const auto& o : kIntOptions) {
    EXPECT_EQ(value, o.get(o.callersDefault)) << o.key;
    EXPECT_NE(std::string::npos, raw.find(std::string(o.key) + "=" + std::to_string(value))) << raw;
    ++value;
  }
  // The section header comes first, at offset 0, and lines end in CRLF.
  EXPECT_EQ(0u, raw.find("[normal]\r\n"));
  EXPECT_NE(std::string::npos, raw.find("show_inner_lyric=1\r\n"));
}

// The stored text parses like a leading-integer read. Leading blanks are skipped and trailing junk
// stops the number. Text with no number reads as 0. The key matches in any letter case, quotes are
// removed, and an overflowing number clamps to INT_MAX.
TEST_F(OptionIniTest, StoredTextReadsAsTheRuntimeParsesIt) {
  const struct {
    const char* line;  // the "playmode" line as stored; null: no such key
    int value;         // read with the default 2
  } cases[] = {
      {nullptr, 2},          {"playmode=abc", 0},
      {"playmode=", 0},      {"playmode= 12x", 12},
      {"playmode=-3", -3},   {"PlayMode=1", 1},
      {"playmode=\"3\"", 3}, {"playmode=99999999999", INT_MAX},
  };
  for (const auto& c : cases) {
    // For the absent case, the file and section still exist but hold only an unrelated key, so the
    // fallback 2 comes back.
    WriteOptionIni(std::string("[normal]\r\n") + (c.line ? c.line : "other=1") + "\r\n");
    EXPECT_EQ(c.value, GetPlayModeOption(2)) << (c.line ? c.line : "(absent)");
  }
}

TEST_F(OptionIniTest, ExtremeValuesRoundTripAsDecimalText) {
  // INT_MAX is written last, so the raw text checked afterwards holds its decimal form.
  for (const int v : {INT_MIN, -1, 0, INT_MAX}) {
    SetDesktopLyricColorOption(v);
    EXPECT_EQ(v, GetDesktopLyricColorOption(6));
  }
  EXPECT_NE(std::string::npos, RawFile("option.ini").find("DesktopLyricColor=2147483647"));
}

TEST_F(OptionIniTest, ValuesWrittenByOneProcessAreReadByAnother) {
  // The setters run in a forked child. The parent process never wrote these values, so it can only
  // read them from the file.
  ASSERT_TRUE(settings_test::InChildProcess([] {
    int value = 10;
    for (const auto& o : kIntOptions) o.set(value++);
    SaveSearchHistoryOption({L"春天的歌", L"夜曲"});
  }));
  int value = 10;
  // Expects 10 through 19, in table order, as the child wrote them.
  for (const auto& o : kIntOptions) EXPECT_EQ(value++, o.get(o.callersDefault)) << o.key;
  EXPECT_EQ((std::vector<std::wstring>{L"春天的歌", L"夜曲"}), LoadSearchHistoryOption());
}

TEST_F(OptionIniTest, SearchHistoryIsCompactJsonInListOrder) {
  // With no file, history loads as an empty list.
  EXPECT_TRUE(LoadSearchHistoryOption().empty());
  SaveSearchHistoryOption({L"a", L"b c"});
  EXPECT_NE(
      std::string::npos,
      RawFile("option.ini").find("SearchHistory={\"SearchHistoryArray\":[\"a\",\"b c\"]}\r\n"));
  // An empty list still writes the key with an empty array; it does not remove the line.
  SaveSearchHistoryOption({});
  EXPECT_NE(std::string::npos,
            RawFile("option.ini").find("SearchHistory={\"SearchHistoryArray\":[]}\r\n"));
  EXPECT_TRUE(LoadSearchHistoryOption().empty());
}

TEST_F(OptionIniTest, SearchHistoryRoundTripsChineseQuotesAndLongHistories) {
  // Five long Chinese queries need far more than 199 characters of JSON; the history must
  // still come back whole. One query's code-page bytes include a backslash (0x5C) as their
  // second byte, which the JSON writer escapes.
  const std::wstring longQuery(80, L'歌');
  // The first case mixes a quote, a backslash, a space and CJK text. The second has five queries
  // of 80 or more characters each.
  const std::vector<std::wstring> cases[] = {
      {L"小城 故事", L"say \"hi\"", L"back\\slash", L"乗"},
      {longQuery, longQuery + L"1", longQuery + L"2", longQuery + L"3", longQuery + L"4"},
  };
  for (const auto& history : cases) {
    SaveSearchHistoryOption(history);
    EXPECT_EQ(history, LoadSearchHistoryOption());
  }
}

// Only an object whose SearchHistoryArray is an array gives entries. Every other shape reads as
// empty. Items in the array that are not strings are skipped, and the order of the strings is
// kept.
TEST_F(OptionIniTest, SearchHistoryThatIsNotTheExpectedJsonReadsAsEmptyOrSkipsItems) {
  const struct {
    const char* stored;
    std::vector<std::wstring> history;
  } cases[] = {
      {"{\"other\":1}", {}},
      {"{\"SearchHistoryArray\":", {}},
      {"not json", {}},
      {"[\"a\"]", {}},
      {"{\"SearchHistoryArray\":\"a\"}", {}},
      {"{\"SearchHistoryArray\":[\"a\",1,null,\"b\"]}", {L"a", L"b"}},
  };
  for (const auto& c : cases) {
    // The bad JSON is stored as the whole SearchHistory value under [normal].
    WriteOptionIni(std::string("[normal]\r\nSearchHistory=") + c.stored + "\r\n");
    EXPECT_EQ(c.history, LoadSearchHistoryOption()) << c.stored;
  }
}

}  // namespace
