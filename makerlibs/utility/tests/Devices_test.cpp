/*
 * Checks the DirectShow device helpers while the sound-device scan returns no devices: the
 * renderer list, exact-name lookup of renderer and capture filters, and the capture pin's default
 * wave format.
 */
#include "utility/Devices.h"

#include <gtest/gtest.h>

#include "com/ComPtr.h"
#include "dshow/MediaType.h"
#include "dsound/SoundDevices.h"

namespace {

class DeviceHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With nothing scanned, the test expects the default and silent devices it names to be listed
    // anyway.
    dsound::SetDeviceScanner([] { return std::vector<dsound::SoundDevice>{}; });
  }
  // The scanner is cleared so that later tests do not see the empty scan.
  void TearDown() override { dsound::SetDeviceScanner(nullptr); }
};

TEST_F(DeviceHelpersTest, FiltersOfNamedDevicesByExactName) {
  const auto renderers = GetDeviceListWithCategory(CLSID_AudioRendererCategory);
  ASSERT_FALSE(renderers.empty());
  EXPECT_EQ(renderers.front().name, L"Default DirectSound Device");
  EXPECT_FALSE(renderers.front().displayName.empty());

  CComPtr<IBaseFilter> renderer;
  // Attach takes over the one reference the helper returns, so no reference is added or leaked.
  renderer.Attach(CreateDeviceFilter(L"Silent Output", CLSID_AudioRendererCategory));
  EXPECT_NE(renderer, nullptr);
  // Names must match exactly: a different letter case, a shorter name or an empty name each give
  // null.
  for (const wchar_t* other : {L"silent output", L"Silent", L""})
    EXPECT_EQ(CreateDeviceFilter(other, CLSID_AudioRendererCategory), nullptr) << other;

  CComPtr<IBaseFilter> mic;
  mic.Attach(CreateAudioCapture(L"Silent Input"));
  ASSERT_NE(mic, nullptr);
  EXPECT_EQ(CreateAudioCapture(L"No Such Microphone"), nullptr);

  CComPtr<IAMStreamConfig> config;
  config.Attach(GetFilterDefaultOutputFormatConfig(mic));
  ASSERT_NE(config, nullptr);
  AM_MEDIA_TYPE* mt = nullptr;
  ASSERT_EQ(config->GetFormat(&mt), S_OK);
  const WAVEFORMATEX* wf = GetWaveFormatFromMT(mt);
  ASSERT_NE(wf, nullptr);
  EXPECT_EQ(wf->nSamplesPerSec, 44100u);
  EXPECT_EQ(wf->nChannels, 2);
  EXPECT_EQ(GetVideoBitmapHeader(mt), nullptr);  // a wave format is no bitmap
  // GetFormat allocated the media type; DeleteMediaType frees it together with its format block.
  DeleteMediaType(mt);
  EXPECT_EQ(GetFilterDefaultOutputFormatConfig(renderer), nullptr);  // no output pin
}

}  // namespace
