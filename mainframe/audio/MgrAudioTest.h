#pragma once
// The settings window's microphone and speaker tests: levels of the chosen microphone, and of a
// test sound played on the chosen output.
#include <string>

#include "AudioTestInterfaces.h"

class CMicCaptureGraph;
class CWaveFilePlayerWithDynamicVolume;

class CMgrAudioTest : public IWaveDataReceiver, public IWaveDataChunkNotify {
 public:
  explicit CMgrAudioTest(IAudioTestEvent* listener);
  virtual ~CMgrAudioTest();
  CMgrAudioTest(const CMgrAudioTest&) = delete;
  CMgrAudioTest& operator=(const CMgrAudioTest&) = delete;

  bool StartMicTest(const std::wstring& device);
  void StartSpeakerTest(const std::wstring& device);
  void StopTest();

  void OnWaveData(short* pcm, int bytes, const WAVEFORMATEX* format, int source) override;
  void OnWaveChunk(short* pcm, int bytes, const WAVEFORMATEX* format, bool last) override;

  // The test sound, in the program folder.
  static std::wstring TestSoundPath();

 private:
  IAudioTestEvent* m_listener;
  CMicCaptureGraph* m_mic = nullptr;
  CWaveFilePlayerWithDynamicVolume* m_player = nullptr;
};
