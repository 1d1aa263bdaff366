// The media page's choice of the renderer for a media file's sound.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "MediaSourceManagerPage.h"
#include "testsupport/Sandbox.h"
#include "tools/Tools.h"
#include "win32/Path.h"

namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(MediaSourceDevice, PicksTheListedDeviceAndItsDirectSoundTwin) {
  // Entry 1 is a truncated name whose full form appears in entry 6 after "DirectSound: ". With
  // first set to "1", index 1 expects that DirectSound entry, and index 4 (HDMI) has no such twin
  // and expects itself.
  const std::vector<std::wstring> list = {
      L"Default WaveOut Device",
      L"扬声器 (Realtek High Definition Au",
      L"USB Audio",
      L"DirectSound: USB Audio",
      L"HDMI",
      L"Default DirectSound Device",
      L"DirectSound: 扬声器 (Realtek High Definition Audio)",
  };
  // There is no DirectSound entry here, so index 1 with first set to "1" falls back to "Default
  // DirectSound Device".
  const std::vector<std::wstring> noTwins = {L"Default WaveOut Device",
                                             L"扬声器 (Realtek High Definition Au"};
  struct Case {
    const std::vector<std::wstring>* devices;
    long listResult;
    int index;
    const wchar_t* first;
    const wchar_t* want;
  } cases[] = {
      {&list, 0, 0, L"1", L"Default DirectSound Device"},
      {&list, 0, 1, L"1", L"DirectSound: 扬声器 (Realtek High Definition Audio)"},
      {&noTwins, 0, 1, L"1", L"Default DirectSound Device"},
      {&list, 0, 2, L"1", L"DirectSound: USB Audio"},
      {&list, 0, 4, L"1", L"HDMI"},
      {&list, 0, 2, L"0", L"USB Audio"},
      {&list, 0, 0, L"0", L"Default WaveOut Device"},
      {&list, 0, 7, L"1", L"Default DirectSound Device"},
      {&list, 0, -1, L"1", L"Default DirectSound Device"},
      {&list, -1, 2, L"1", L"Default DirectSound Device"},
  };
  // Each case expects the fallback for an index of 7 or -1 on a 7-entry list, or for a listResult
  // of -1. On failure, the pointer difference names which case failed.
  for (const Case& c : cases)
    EXPECT_EQ(ChooseAudioDeviceFromList(c.listResult, *c.devices, c.index, c.first), c.want)
        << static_cast<int>(&c - cases);
}

TEST(MediaSourceDevice, AnIndexOutOfRangeIsLoggedAsAWarning) {
  const auto log = testsupport::MakeTempDir("devlog") / "log.txt";
  ASSERT_TRUE(OpenLog(win32::FromPath(log).c_str(), "cvtb", false));
  // Index 3 of a one-entry list logs the fallback line, and index 0 logs the selected name.
  ChooseAudioDeviceFromList(0, {L"HDMI"}, 3, L"1");
  ChooseAudioDeviceFromList(0, {L"HDMI"}, 0, L"1");
  CloseLog();
  const std::string text = ReadAll(log);
  EXPECT_NE(text.find("Audio Filter : Don't found audio device, use 'Default DirectSound Device'"),
            std::string::npos);
  EXPECT_NE(text.find("Audio Filter : Select audio device [HDMI]"), std::string::npos);
  // The fallback must not also be logged as a selection of the default device.
  EXPECT_EQ(text.find("Select audio device [Default"), std::string::npos);
}
