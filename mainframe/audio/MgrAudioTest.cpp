/*
 * Runs the audio device test: a microphone capture, or a playback of the bundled test WAV on a
 * chosen renderer. Each reports levels to the listener as source 0 or 1. Starting either test
 * replaces one of that kind already running; StopTest, which the destructor also runs, stops and
 * frees both.
 */
#include "MgrAudioTest.h"

#include <atomic>

#include "MicCaptureGraph.h"
#include "utility/Devices.h"
#include "utility/Files.h"
#include "utility/Volume.h"

namespace {

// The size of the first block of the first test sound: a smaller block is the sound's last.
std::atomic<int> g_firstOutputBlock{0};

int LevelOf(short* pcm, int bytes, const WAVEFORMATEX* format) {
  if (pcm == nullptr || format == nullptr || format->wBitsPerSample < 8) return 0;
  // Example: 16-bit samples take 2 bytes each, so 4096 bytes pass 2048 samples.
  const int bytesPerSample = format->wBitsPerSample / 8;
  const int level = UpdateVolume(pcm, bytes / bytesPerSample, bytesPerSample, format->nChannels);
  return level == 1 ? 2 : level;  // the meter shows nothing for 1
}

}  // namespace

CMgrAudioTest::CMgrAudioTest(IAudioTestEvent* listener) : m_listener(listener) {}

CMgrAudioTest::~CMgrAudioTest() { StopTest(); }

std::wstring CMgrAudioTest::TestSoundPath() { return GetExeDir() + L"/init/res/TestAudio.wav"; }

bool CMgrAudioTest::StartMicTest(const std::wstring& device) {
  if (m_mic != nullptr) {
    m_mic->Stop();
    delete m_mic;
  }
  m_mic = new CMicCaptureGraph;
  return m_mic->Start(device, this, 0);
}

void CMgrAudioTest::StartSpeakerTest(const std::wstring& device) {
  bool listed = false;
  // A device name missing from the renderer list starts nothing and leaves any running playback
  // alone.
  for (const DeviceInfo& d : GetDeviceListWithCategory(CLSID_AudioRendererCategory))
    listed = listed || d.name == device;
  if (!listed) return;
  if (m_player != nullptr) {
    m_player->Stop();
    delete m_player;
  }
  m_player = new CWaveFilePlayerWithDynamicVolume;
  m_player->PlayFile(TestSoundPath(), device, this, 1);
}

void CMgrAudioTest::StopTest() {
  if (m_mic != nullptr) {
    m_mic->Stop();
    delete m_mic;
    m_mic = nullptr;
  }
  if (m_player != nullptr) {
    m_player->Stop();
    delete m_player;
    m_player = nullptr;
  }
}

void CMgrAudioTest::OnWaveData(short* pcm, int bytes, const WAVEFORMATEX* format, int source) {
  if (m_listener == nullptr) return;
  const int level = LevelOf(pcm, bytes, format);
  if (source == 0) {
    m_listener->OnMicLevel(level);
  } else if (source == 1) {
    m_listener->OnOutputLevel(level);
    int first = 0;
    // The first output block seen sets the reference size once for the process; a later, smaller
    // block is taken as the sound's end and the meter is reset. For example, with a reference of
    // 4096, a final 1000-byte block reports its level and then 0.
    g_firstOutputBlock.compare_exchange_strong(first, bytes);
    if (bytes < g_firstOutputBlock.load()) m_listener->OnOutputLevel(0);
  }
}

void CMgrAudioTest::OnWaveChunk(short* pcm, int bytes, const WAVEFORMATEX* format, bool) {
  if (m_listener != nullptr) m_listener->OnOutputLevel(LevelOf(pcm, bytes, format));
}
