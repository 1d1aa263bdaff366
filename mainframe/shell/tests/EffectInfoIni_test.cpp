/*
 * Reads and writes the effect settings file in the data folder: its path, string values and
 * integer values. Each test recreates that folder first, so the file starts absent and every read
 * before a write gives an empty string or the caller's default. The last test runs without the
 * fixture and removes the folder itself, so writes have nowhere to go.
 */
#include "EffectInfoIni.h"

#include <gtest/gtest.h>

#include <string>

#include "SettingsFiles.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace {

class EffectInfoIniTest : public ::testing::Test {
 protected:
  void SetUp() override { settings_test::MakeDataFolder(); }
};

TEST_F(EffectInfoIniTest, PathIsInTheDataFolderAndCutToTheBuffer) {
  const std::wstring full = win32::FromPath(settings_test::DataFolder() / "Effect_Info.ini");
  wchar_t path[MAX_PATH] = {};
  GetEffectInfoIniPath(path, MAX_PATH);
  EXPECT_EQ(full, path);
  // With room for 6 characters, the path is cut to its first 5 and the sixth becomes the
  // terminator.
  wchar_t small[6] = {L'x', L'x', L'x', L'x', L'x', L'x'};
  GetEffectInfoIniPath(small, 6);
  EXPECT_EQ(full.substr(0, 5), small);
}

TEST_F(EffectInfoIniTest, StringsRoundTripAndAbsentKeysReadEmpty) {
  // An absent key returns 0 and still overwrites the stale text with an empty string.
  wchar_t buffer[150] = L"stale";
  EXPECT_EQ(0u, ReadEffectInfoString(L"Text_Info", L"Text_Content", buffer, 150));
  EXPECT_STREQ(L"", buffer);

  ASSERT_TRUE(WriteEffectInfoString(L"Text_Info", L"Text_Content", L"欢迎来到直播间"));
  ASSERT_TRUE(WriteEffectInfoString(L"Text_Info", L"Text_Pos", L"顶部"));
  ASSERT_TRUE(WriteEffectInfoString(L"Camera_Info", L"Camera_Name", L""));
  // Section and key names match without regard to case. The count is in characters: 7 here.
  EXPECT_EQ(7u, ReadEffectInfoString(L"text_info", L"TEXT_CONTENT", buffer, 150));
  EXPECT_STREQ(L"欢迎来到直播间", buffer);
  // An empty value is a value: "" and not a default.
  EXPECT_EQ(0u, ReadEffectInfoString(L"Camera_Info", L"Camera_Name", buffer, 64));
  // Values are cut to the caller's room.
  EXPECT_EQ(3u, ReadEffectInfoString(L"Text_Info", L"Text_Content", buffer, 4));
  EXPECT_STREQ(L"欢迎来", buffer);

  // A line break in a user's text cannot add a key.
  ASSERT_TRUE(WriteEffectInfoString(L"Text_Info", L"Text_Content", L"a\r\nText_Pos=x"));
  ReadEffectInfoString(L"Text_Info", L"Text_Pos", buffer, 8);
  EXPECT_STREQ(L"顶部", buffer);
}

TEST_F(EffectInfoIniTest, IntegersAreSignedDecimalAndAbsentKeysGiveTheDefault) {
  EXPECT_EQ(-1, ReadEffectInfoInt(L"Beautify_Info", L"Beautify_Number", -1));
  EXPECT_EQ(-2, ReadEffectInfoInt(L"Beautify_Info", L"Beautify_Number", -2));

  // Bit pattern 0xFF7EDD1D as a signed int is 4286504221 - 4294967296 = -8463075, which is the
  // text the file must hold.
  const int played = static_cast<int>(0xFF7EDD1Du);
  ASSERT_TRUE(WriteEffectInfoInt(L"Inner_Lyric_Info", L"Inner_Lyric_Played_Color", played));
  EXPECT_NE(std::string::npos,
            settings_test::RawFile("Effect_Info.ini").find("Inner_Lyric_Played_Color=-8463075"));
  EXPECT_EQ(played, ReadEffectInfoInt(L"Inner_Lyric_Info", L"Inner_Lyric_Played_Color", 0));

  ASSERT_TRUE(WriteEffectInfoInt(L"Cam_Color_Adjust", L"Adjust_Cam_Bright", 0));
  EXPECT_EQ(0, ReadEffectInfoInt(L"Cam_Color_Adjust", L"Adjust_Cam_Bright", 7));
  // A value that is not a number reads as 0, not as the default 7.
  ASSERT_TRUE(WriteEffectInfoString(L"Cam_Color_Adjust", L"Adjust_Cam_Contrast", L"abc"));
  EXPECT_EQ(0, ReadEffectInfoInt(L"Cam_Color_Adjust", L"Adjust_Cam_Contrast", 7));
}

TEST(EffectInfoIniNoFolder, WritingWithoutTheDataFolderFailsAndReadsGiveDefaults) {
  std::filesystem::remove_all(settings_test::DataFolder());
  wchar_t buffer[16] = L"stale";
  EXPECT_FALSE(WriteEffectInfoInt(L"Light_Info", L"Light_be_Used", 1));
  EXPECT_EQ(0, ReadEffectInfoInt(L"Light_Info", L"Light_be_Used", 0));
  EXPECT_EQ(0u, ReadEffectInfoString(L"Light_Info", L"Light_be_Used", buffer, 16));
}

}  // namespace
