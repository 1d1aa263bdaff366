#pragma once
// The recorder's encoder: RGB24 pictures to H.264, 44.1 kHz stereo PCM to AAC, both into one
// MP4 file. Each streaming thread has its own codec's lock and shares only the file's, so the
// sound never waits while a picture is encoded.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "dshow/Interfaces.h"
#include "mediacodec/AacEncoder.h"
#include "win32/Sync.h"

extern "C" {
#include <x264.h>
}

class CMp4FileWriter;
class ICVColorConverter;

class CMp4Encoder {
 public:
  static constexpr int kOpenFailed = -30;

  CMp4Encoder();
  ~CMp4Encoder();
  CMp4Encoder(const CMp4Encoder&) = delete;
  CMp4Encoder& operator=(const CMp4Encoder&) = delete;

  // 0, or kOpenFailed when the file cannot be created.
  int Open(std::wstring path);
  bool InitAudio(const WAVEFORMATEX* format);
  int InitVideo(const VIDEOINFOHEADER* format);
  HRESULT EncodeAudio(IMediaSample* sample);
  HRESULT EncodeVideo(IMediaSample* sample);

  // For tests and the benchmark: the same paths without a media sample.
  void EncodeAudioBytes(const uint8_t* data, int length, int64_t start);
  void EncodeVideoBytes(const uint8_t* data, int length, int64_t start);

 private:
  void CloseCodecs();

  CRITICAL_SECTION m_lock;  // the file; taken after a codec's lock, never before
  CRITICAL_SECTION m_audioLock;
  CRITICAL_SECTION m_videoLock;
  std::wstring m_path;
  // AAC
  int m_inputSamples = 0;
  int m_maxOutputBytes = 0;
  aacplusEncHandle m_aac = nullptr;
  std::vector<uint8_t> m_aacOut;
  int m_sampleRate = 0;
  int m_blockAlign = 0;
  std::vector<uint8_t> m_pcm;        // PCM waiting for a whole block
  int64_t m_pcmTime = 0;             // time of the first byte of m_pcm
  int64_t m_pcmFrames = 0;           // frames taken from m_pcm since that time
  std::deque<int64_t> m_blockTimes;  // times of blocks the encoder still holds
  // H.264
  x264_t* m_x264 = nullptr;
  x264_param_t* m_param = nullptr;
  x264_picture_t m_picture{};
  bool m_pictureAllocated = false;
  int64_t m_frameCount = 0;
  size_t m_frameBytes = 0;  // the RGB24 bytes one frame needs
  ICVColorConverter* m_converter = nullptr;
  CMp4FileWriter* m_writer = nullptr;
};
