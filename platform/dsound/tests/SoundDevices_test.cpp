/*
 * Checks the DirectSound device lists built from a scan of sound cards. The fixture installs a
 * scanner that returns made-up cards, and the tests then walk the capture and render entries
 * through the DirectSound enumeration calls and resolve names through the find functions. Each
 * list opens with the primary-driver entry, or with the two default render names, and ends with
 * the silent device. Cards keep their scan order and are kept or dropped by their input or output
 * channel counts. A last test runs without the fixture on the machine's own list.
 */
#include "dsound/SoundDevices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsound/DirectSound.h"
#include "win32/Strings.h"

namespace {

using dsound::SoundDevice;

// Builds a PortAudio-backed card whose backend name carries only the name's length, so L"Mic A"
// gets "hw:5"; both default flags stay off unless given.
SoundDevice Card(const std::wstring& name, int in, int out, bool defIn = false,
                 bool defOut = false) {
  SoundDevice d;
  d.name = name;
  d.backend = dsound::DeviceBackend::kPortAudio;
  d.backendName = "hw:" + std::to_string(name.size());
  d.inputChannels = in;
  d.outputChannels = out;
  d.isDefaultInput = defIn;
  d.isDefaultOutput = defOut;
  return d;
}

class SoundDevicesTest : public ::testing::Test {
 protected:
  void UseCards(std::vector<SoundDevice> cards) {
    // The lambda holds its own copy of the cards, so every scan during the test returns the same
    // list.
    dsound::SetDeviceScanner([cards] { return cards; });
  }
  // Clears the scanner after each fixture test so its made-up cards do not reach later tests.
  void TearDown() override { dsound::SetDeviceScanner(nullptr); }
};

// Records what each enumeration callback received; guids gets an entry only for calls that carried
// a GUID, so its indices need not line up with names.
struct Seen {
  std::vector<std::wstring> names;
  std::vector<bool> hasGuid;
  std::vector<GUID> guids;
  size_t stopAfter = 100;
};

BOOL Collect(LPGUID guid, LPCWSTR description, LPCWSTR module, LPVOID context) {
  auto* seen = static_cast<Seen*>(context);
  seen->names.push_back(description);
  seen->hasGuid.push_back(guid != nullptr);
  if (guid) seen->guids.push_back(*guid);
  // Returning FALSE asks the enumeration to stop: with stopAfter 2 the second call returns FALSE
  // and no third call comes.
  return seen->names.size() < seen->stopAfter;
}

const std::wstring kLong = L"扬声器 (Realtek High Definition Audio)";

TEST_F(SoundDevicesTest, WithoutCardsEveryListHoldsTheSilentDevices) {
  UseCards({});
  Seen capture, render;
  EXPECT_EQ(DS_OK, DirectSoundCaptureEnumerateW(Collect, &capture));
  EXPECT_EQ(DS_OK, DirectSoundEnumerateW(Collect, &render));
  EXPECT_EQ((std::vector<std::wstring>{dsound::kPrimaryCaptureDriver, dsound::kSilentInputName}),
            capture.names);
  EXPECT_EQ((std::vector<std::wstring>{dsound::kPrimarySoundDriver, dsound::kSilentOutputName}),
            render.names);
  // This check and the one above both compare capture.names, which pins kPrimaryCaptureDriver to
  // L"default".
  EXPECT_EQ((std::vector<std::wstring>{L"default", dsound::kSilentInputName}), capture.names);
  // With no cards the render names are the two default aliases and the silent output, and the
  // default alias then resolves to the silent output.
  EXPECT_EQ((std::vector<std::wstring>{L"Default DirectSound Device", L"Default WaveOut Device",
                                       L"Silent Output"}),
            dsound::RendererNames());
  EXPECT_EQ(dsound::DeviceBackend::kSilent, dsound::DefaultCaptureDevice().backend);
  SoundDevice out;
  ASSERT_TRUE(dsound::FindRenderDevice(L"Default DirectSound Device", &out));
  EXPECT_EQ(dsound::kSilentOutputName, out.name);
}

TEST_F(SoundDevicesTest, CaptureListsInputsInOrderAfterThePrimaryDriver) {
  // The middle card has no input channels, so it is left out of the capture list while the other
  // two keep their scan order.
  UseCards({Card(L"Mic A", 2, 0), Card(kLong, 0, 2), Card(L"Line In", 1, 2)});
  Seen seen;
  ASSERT_EQ(DS_OK, DirectSoundCaptureEnumerateW(Collect, &seen));
  EXPECT_EQ((std::vector<std::wstring>{dsound::kPrimaryCaptureDriver, L"Mic A", L"Line In",
                                       dsound::kSilentInputName}),
            seen.names);
  // The primary-driver entry is passed with a null GUID; every card and the silent input get one.
  EXPECT_EQ((std::vector<bool>{false, true, true, true}), seen.hasGuid);

  // A device keeps its GUID from one enumeration to the next; devices differ.
  Seen again;
  DirectSoundCaptureEnumerateW(Collect, &again);
  EXPECT_TRUE(seen.guids == again.guids);
  // guids skips the primary entry, so this compares Mic A with Line In.
  EXPECT_FALSE(seen.guids[0] == seen.guids[1]);
}

TEST_F(SoundDevicesTest, EnumerationStopsWhenTheCallbackSaysSoAndNeedsACallback) {
  UseCards({Card(L"Mic A", 2, 0), Card(L"Mic B", 2, 0)});
  Seen seen;
  // The primary entry and Mic A make two calls, after which Collect returns FALSE, so Mic B and
  // the silent input are never passed.
  seen.stopAfter = 2;
  EXPECT_EQ(DS_OK, DirectSoundCaptureEnumerateW(Collect, &seen));
  EXPECT_EQ((std::vector<std::wstring>{dsound::kPrimaryCaptureDriver, L"Mic A"}), seen.names);
  // A null callback is refused with DSERR_INVALIDPARAM by both the capture and the render
  // enumeration.
  EXPECT_EQ(DSERR_INVALIDPARAM, DirectSoundCaptureEnumerateW(nullptr, nullptr));
  EXPECT_EQ(DSERR_INVALIDPARAM, DirectSoundEnumerateW(nullptr, nullptr));
}

// The outputs are listed once each under the names the sound library gives them, whole, after
// the two entries of the default output.
TEST_F(SoundDevicesTest, RendererNamesResolveToTheirDevices) {
  // A name with a colon and a parenthesised suffix, which must come back neither trimmed nor
  // split.
  const std::wstring card = L"HDA Intel PCH: ALC892 Analog (hw:0,0)";
  UseCards({Card(L"Mic A", 2, 0), Card(L"Speakers", 0, 2), Card(kLong, 0, 2, false, true),
            Card(card, 2, 2)});
  EXPECT_EQ((std::vector<std::wstring>{L"Default DirectSound Device", L"Default WaveOut Device",
                                       L"Speakers", kLong, card, L"Silent Output"}),
            dsound::RendererNames());

  // Each name is paired with the device it should resolve to; only exact output names and the two
  // default aliases match.
  const struct {
    std::wstring name;
    std::wstring device;  // empty: not found
  } cases[] = {
      {L"Default DirectSound Device", kLong},  // the card flagged as the default
      {L"Default WaveOut Device", kLong},
      {L"Speakers", L"Speakers"},
      {kLong, kLong},
      {card, card},
      {L"Silent Output", L"Silent Output"},
      {L"DirectSound: Speakers", L""},               // no Windows forms
      {L"扬声器 (Realtek High Definition Au", L""},  // nor names cut short
      {L"Mic A", L""},                               // an input is no output
      {L"", L""},
  };
  for (const auto& c : cases) {
    SoundDevice d;
    const bool found = dsound::FindRenderDevice(c.name, &d);
    // The UTF-8 form of the name labels a failing case.
    EXPECT_EQ(!c.device.empty(), found) << win32::ToUtf8(c.name);
    if (found) {
      EXPECT_EQ(c.device, d.name) << win32::ToUtf8(c.name);
    }
  }
}

TEST_F(SoundDevicesTest, PrimaryDriversFallBackToTheFirstCard) {
  // Mic B is flagged as the default input, and no card is flagged as the default output.
  UseCards({Card(L"Mic A", 2, 0), Card(L"Mic B", 2, 0, true), Card(L"Speakers", 0, 2)});
  SoundDevice d;
  ASSERT_TRUE(dsound::FindCaptureDevice(dsound::kPrimaryCaptureDriver, &d));
  EXPECT_EQ(L"Mic B", d.name);
  ASSERT_TRUE(dsound::FindRenderDevice(dsound::kDefaultDirectSoundDevice, &d));
  EXPECT_EQ(L"Speakers", d.name);  // no default flagged: the first output
  EXPECT_TRUE(dsound::FindCaptureDevice(dsound::kSilentInputName, &d));
  // An output-only card cannot be found among the capture devices.
  EXPECT_FALSE(dsound::FindCaptureDevice(L"Speakers", &d));
}

// Runs without the fixture, so no made-up cards are installed.
TEST(SoundCardScan, TheMachinesListsEndWithTheSilentDevices) {
  // The real scan: whatever cards this machine has, the silent devices come last.
  const auto inputs = dsound::CaptureDevices();
  const auto outputs = dsound::RenderDevices();
  ASSERT_FALSE(inputs.empty());
  ASSERT_FALSE(outputs.empty());
  EXPECT_EQ(dsound::kSilentInputName, inputs.back().name);
  EXPECT_EQ(dsound::kSilentOutputName, outputs.back().name);
  for (const auto& d : inputs) EXPECT_NE(L"null", d.name);
}

}  // namespace
