// The output device the user chose, as every player of sound finds it in the engine's list of
// devices: the stored index may name another device than the stored name once the list changed.
#include <algorithm>
#include <string>
#include <vector>

#include "AudioManager.h"
#include "BoboIni.h"
#include "MgrWndSound.h"
#include "PlayFixture.h"
#include "WndSound.h"
#include "dsound/SoundDevices.h"
#include "win32/Ini.h"

namespace {

using playtest::MainFramePlayTest;

// The two device names the fake scanner reports, in this order. One holds non-ASCII characters, so
// the cases compare it both as a wide string and as UTF-8.
constexpr wchar_t kUsb[] = L"扬声器 (USB 声卡)";
constexpr wchar_t kHdmi[] = L"HDMI Output";

// Fixture whose engine sees exactly two stereo output cards, kUsb at index 0 and kHdmi at index 1.
// After start-up, devices_ holds the list as the engine reports it.
class OutputDeviceTest : public MainFramePlayTest {
 protected:
  void SetUp() override {
    // The scanner is installed before the base SetUp builds the window, so the engine's first scan
    // finds these two cards and not the machine's.
    dsound::SetDeviceScanner([] {
      std::vector<dsound::SoundDevice> cards(2);
      cards[0].name = kUsb;
      cards[1].name = kHdmi;
      for (auto& c : cards) c.outputChannels = 2;
      return cards;
    });
    MainFramePlayTest::SetUp();
    // The window itself is handed to the engine as its event receiver.
    IAudioManagerEvent* event = frame.get();
    ASSERT_EQ(kAudioOk, CAudioManager::InitAudioPlayerDelay(event));
    // The player must start before the device list can be read. Both calls must return kAudioOk,
    // or the cases have no indices to work from.
    ASSERT_EQ(kAudioOk, CAudioManager::GetAudioOutputDevList(devices_));
  }
  void TearDown() override {
    MainFramePlayTest::TearDown();
    // The scanner is cleared only after the base TearDown, so the window's own teardown still runs
    // against the fake list.
    dsound::SetDeviceScanner(nullptr);
  }

  // Gives a name's position in the engine's list as the decimal text the settings store, or "-1"
  // when the list lacks it. If the list follows the scanner's order, kHdmi gives "1".
  std::wstring IndexOf(const std::wstring& name) const {
    const auto at = std::find(devices_.begin(), devices_.end(), name);
    return std::to_wstring(at == devices_.end() ? -1 : at - devices_.begin());
  }
  // The choice as the settings window stored it, "AUDIOOUT_NAME" absent when name is null.
  void StoreChoice(const std::wstring& index, const wchar_t* name) {
    SetAppSetting(L"AUDIOOUT", index);
    // When name is null, a null value is written through the profile API, which deletes the key
    // from the section.
    if (name != nullptr)
      SetAppSetting(L"AUDIOOUT_NAME", name);
    else
      WritePrivateProfileStringW(L"CorvaneBobo", L"AUDIOOUT_NAME", nullptr,
                                 (GetAppDataFolder() + L"/CorvaneBobo.ini").c_str());
  }
  // The device the effect-sound player was given for a click on the pad's first built-in sound.
  std::string PadDevice() {
    // Opening the pad and draining messages lets its controls exist before the button is looked
    // up.
    frame->m_mgrWndSound.ShowSoundWnd(frame.get());
    duitest::Drain();
    CWndSound* pad = frame->m_mgrWndSound.GetSoundWnd();
    if (pad == nullptr) return "no pad";
    DuiLib::CControlUI* button = pad->GetPaintManager().FindControl(L"btnPlaySound");
    if (button == nullptr) return "no sound";
    // The layout is forced so that GetPos returns the button's real rectangle before its middle is
    // clicked.
    pad->GetPaintManager().UpdateLayout();
    // Only log text written after this offset belongs to this click, so earlier plays are not
    // mistaken for its result.
    const size_t logged = testsupport::ReadFile(log_).size();
    const RECT rc = button->GetPos();
    duitest::PostClick(pad->GetHWND(), (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    duitest::Drain();
    const std::string log = testsupport::ReadFile(log_).substr(logged);
    if (log.find("Audio Filter : Don't found audio device") != std::string::npos)
      return "the default";
    const std::string mark = "Audio Filter : Select audio device [";
    const size_t at = log.find(mark);
    if (at == std::string::npos) return "nothing played";
    const size_t start = at + mark.size();
    // The device name is read between the mark and the next ']'. A log line ending "[HDMI Output]"
    // yields "HDMI Output".
    return log.substr(start, log.find(']', start) - start);
  }

  std::vector<std::wstring> devices_;
};

// The stored index and name may disagree. In each case the pad's effect player and the media page
// must agree: the name wins when it is listed, the default is used when it is not, and the index
// is used only when no name was stored.
TEST_F(OutputDeviceTest, TheEffectSoundsAndTheMediaSoundFindTheChosenDeviceByItsName) {
  struct Case {
    const char* what;
    std::wstring index;
    const wchar_t* name;
    std::string pad;
    std::wstring media;
  } const cases[] = {
      {"the list changed since the choice", IndexOf(kUsb), kHdmi, win32::ToUtf8(kHdmi), kHdmi},
      {"the chosen device is gone", IndexOf(dsound::kSilentOutputName), L"USB 耳机", "the default",
       L"Default DirectSound Device"},
      {"chosen before names were kept", IndexOf(kHdmi), nullptr, win32::ToUtf8(kHdmi), kHdmi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoreChoice(c.index, c.name);
    EXPECT_EQ(PadDevice(), c.pad);
    // The choice is written afresh, so the media page reads the same stored state the pad read.
    StoreChoice(c.index, c.name);
    EXPECT_EQ(frame->m_mgrMediaPage.ChooseAudioOutputDevice(), c.media);
  }
}

}  // namespace
