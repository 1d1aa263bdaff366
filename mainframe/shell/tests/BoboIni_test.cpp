/*
 * Exercises the application settings file: string and integer reads with per-key defaults, the raw
 * layout of the written file, length cutting, folder creation for directory keys, and sharing
 * between processes. Each test starts from a fresh data folder made in SetUp. The device scanner
 * hook is cleared afterwards, so a fake device list never reaches later tests. The last test ties
 * the settings to the capture device list by storing an index and reading back a device name.
 */
#include "BoboIni.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CaptureDeviceList.h"
#include "SettingsFiles.h"
#include "dsound/SoundDevices.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace {

namespace fs = std::filesystem;

// Converts through UTF-8 so that non-ASCII paths reach the filesystem intact.
fs::path Fs(const std::wstring& path) { return win32::ToUtf8(path); }
// The default folders all sit under the documents folder.
std::wstring Media() { return GetDocumentsFolder(); }

class BoboIniTest : public ::testing::Test {
 protected:
  void SetUp() override { settings_test::MakeDataFolder(); }
  void TearDown() override { dsound::SetDeviceScanner(nullptr); }
};

TEST_F(BoboIniTest, EveryKeyGivesItsDefaultUntilSetAndThenItsValue) {
  const struct {
    const wchar_t* key;
    std::wstring def;
    std::wstring value;
  } keys[] = {
      {L"VIDEODIR", Media() + L"/Video", L"/srv/录像"},
      {L"PICDIR", Media() + L"/Pic", L"/srv/pic"},
      {L"AUDIODIR", Media() + L"/Audio/", L"/srv/audio"},
      {L"DOWNLOADDIR", Media() + L"/Download", L"/srv/dl"},
      {L"BUFFERDIR", Media() + L"/Buffer", L"/srv/buffer"},
      {L"LYRICSDIR", Media() + L"/Lyrics", L"/srv/lyrics"},
      {L"CLOSETOMIN", L"0", L"1"},
      {L"DOWNLOADCOUNT", L"2", L"9"},
      {L"AUDIOINID_REC", L"0", L"2"},
      {L"AUDIOOUT", L"-1", L"3"},
      {L"AUDIOOUT_DIRECTSOUND_DEVICE_FIRST", L"1", L"0"},
      {L"REVERBMODE", L"0", L"4"},
      {L"SOUND_CAPTURE_ENBALE", L"1", L"0"},
      {L"ISMICMUTE", L"0", L"1"},
      {L"MICVOLUME", L"100", L"35"},
      {L"MIC_PITCH", L"4", L"7"},
      {L"SPEAKERVOLUME", L"100", L"0"},
      {L"ISSPEAKERMUTE", L"0", L"1"},
      {L"INDEX_SKINID", L"-1", L"5"},
  };
  // Nothing is stored yet, so each read returns whatever default it is given.
  for (const auto& k : keys) EXPECT_EQ(k.def, GetAppSetting(k.key, k.def)) << k.key;
  for (const auto& k : keys) SetAppSetting(k.key, k.value);
  // The file is read as raw bytes, so the check covers the exact format: the section header at
  // offset 0, then CRLF-terminated key=value lines in UTF-8.
  const std::string raw = settings_test::RawFile("CorvaneBobo.ini");
  EXPECT_EQ(0u, raw.find("[CorvaneBobo]\r\n"));
  for (const auto& k : keys) {
    EXPECT_EQ(k.value, GetAppSetting(k.key, k.def)) << k.key;
    EXPECT_NE(std::string::npos,
              raw.find(win32::ToUtf8(std::wstring(k.key) + L"=" + k.value) + "\r\n"));
  }
}

TEST_F(BoboIniTest, IntegersAreDecimalTextAndNonNumbersReadAsZero) {
  EXPECT_EQ(-1, GetAppSettingInt(L"INDEX_SKINID", L"-1"));
  SetAppSettingInt(L"INDEX_SKINID", 3);
  EXPECT_EQ(L"3", GetAppSetting(L"INDEX_SKINID", L"-1"));
  EXPECT_EQ(3, GetAppSettingInt(L"INDEX_SKINID", L"-1"));
  SetAppSettingInt(L"MIC_PITCH", -4);
  EXPECT_EQ(-4, GetAppSettingInt(L"MIC_PITCH", L"4"));
  SetAppSetting(L"INDEX_SKINID", L"blue");
  // Text that is not a number reads as 0; it does not fall back to the default.
  EXPECT_EQ(0, GetAppSettingInt(L"INDEX_SKINID", L"-1"));
  SetAppSetting(L"MICVOLUME", L"");
  EXPECT_EQ(0, GetAppSettingInt(L"MICVOLUME", L"100"));  // empty is a value, not absent
}

TEST_F(BoboIniTest, LongValuesAreCutTo259Characters) {
  const std::wstring longPath = L"/" + std::wstring(300, L'目');
  SetAppSetting(L"CLOSETOMIN", longPath);
  // Only the first 259 characters survive a write: 301 characters go in and 259 come back.
  EXPECT_EQ(longPath.substr(0, 259), GetAppSetting(L"CLOSETOMIN", L"0"));
}

TEST_F(BoboIniTest, FolderKeysCreateTheDefaultFolderOnly) {
  // A folder beside the data folder that never exists, used to show that a stored path is not
  // created on read.
  const fs::path stored = settings_test::DataFolder().parent_path() / "elsewhere";
  SetAppSetting(L"VIDEODIR", win32::FromPath(stored));

  // The default is created even though the file names another folder, which is left alone.
  const std::wstring video = Media() + L"/Video";
  // The stored value wins over the default, yet the default folder is still created, as the next
  // check shows.
  EXPECT_EQ(win32::FromPath(stored), GetAppSetting(L"VIDEODIR", video));
  EXPECT_TRUE(fs::is_directory(Fs(video)));
  EXPECT_FALSE(fs::exists(stored));

  // Missing parents are made too, and a trailing separator is fine.
  const std::wstring buffer = Media() + L"/deep/er/Buffer/";
  GetAppSetting(L"BUFFERDIR", buffer);
  EXPECT_TRUE(fs::is_directory(Fs(buffer)));

  // Other keys never create anything, whatever their default looks like.
  const std::wstring notAFolderKey = Media() + L"/Skins";
  // INDEX_SKINID and SPEAKERVOLUME are not folder keys, so their defaults stay plain strings even
  // when they look like paths.
  GetAppSetting(L"INDEX_SKINID", notAFolderKey);
  GetAppSetting(L"SPEAKERVOLUME", notAFolderKey);
  EXPECT_FALSE(fs::exists(Fs(notAFolderKey)));
}

TEST_F(BoboIniTest, ValuesWrittenByOneProcessAreReadByAnother) {
  // The child writes and ends before the parent reads, so the parent's values must come from the
  // file rather than from memory.
  ASSERT_TRUE(settings_test::InChildProcess([] {
    SetAppSetting(L"LYRICSDIR", L"/srv/歌词");
    SetAppSettingInt(L"SPEAKERVOLUME", 42);
  }));
  EXPECT_EQ(L"/srv/歌词", GetAppSetting(L"LYRICSDIR", Media() + L"/Lyrics"));
  EXPECT_EQ(42, GetAppSettingInt(L"SPEAKERVOLUME", L"100"));
}

TEST_F(BoboIniTest, CaptureDeviceSettingNamesTheStoredDeviceOrTheFirstAfterThePrimary) {
  dsound::SetDeviceScanner([] {
    std::vector<dsound::SoundDevice> cards(2);
    cards[0].name = L"Microphone A";
    cards[1].name = L"Line In";
    for (auto& c : cards) c.inputChannels = 2;
    return cards;
  });
  // The list now holds four entries, so the stored index picks among them.
  RefreshCaptureDeviceList();  // primary driver, Microphone A, Line In, the silent input
  // With nothing stored, the index is 0, the primary driver's slot. That slot maps to the first
  // real device.
  EXPECT_EQ(L"Microphone A", GetCaptureDeviceSetting(L"AUDIOINID_REC"));  // absent: 0
  const struct {
    const wchar_t* stored;
    std::wstring name;
  } cases[] = {
      {L"0", L"Microphone A"},          {L"1", L"Microphone A"}, {L"2", L"Line In"},
      {L"3", dsound::kSilentInputName}, {L"4", L"Microphone A"}, {L"7", L"Microphone A"},
      {L"-1", L"Microphone A"},         {L"x", L"Microphone A"},
  };
  for (const auto& c : cases) {
    SetAppSetting(L"AUDIOINID_REC", c.stored);
    EXPECT_EQ(c.name, GetCaptureDeviceSetting(L"AUDIOINID_REC")) << c.stored;
  }
}

}  // namespace
