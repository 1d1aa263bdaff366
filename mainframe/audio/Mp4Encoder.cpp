#include "Mp4Encoder.h"

#include <cstdlib>
#include <cstring>

#include "Mp4FileWriter.h"
#include "RGB24Converter.h"
#include "win32/Strings.h"

namespace {

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int kFps = 15;

class CLock {
 public:
  explicit CLock(CRITICAL_SECTION* section) : m_section(section) {
    EnterCriticalSection(m_section);
  }
  ~CLock() { LeaveCriticalSection(m_section); }
  CLock(const CLock&) = delete;
  CLock& operator=(const CLock&) = delete;

 private:
  CRITICAL_SECTION* m_section;
};

}  // namespace

CMp4Encoder::CMp4Encoder() {
  InitializeCriticalSection(&m_lock);
  InitializeCriticalSection(&m_audioLock);
  InitializeCriticalSection(&m_videoLock);
}

CMp4Encoder::~CMp4Encoder() {
  {
    CLock hold(&m_lock);
    if (m_writer != nullptr) {
      m_writer->Close();
      delete m_writer;
      m_writer = nullptr;
    }
  }
  {
    CLock audio(&m_audioLock);
    CLock video(&m_videoLock);
    CloseCodecs();
  }
  m_path.clear();
  DeleteCriticalSection(&m_videoLock);
  DeleteCriticalSection(&m_audioLock);
  DeleteCriticalSection(&m_lock);
}

void CMp4Encoder::CloseCodecs() {
  if (m_aac != nullptr) aacplusEncClose(m_aac);
  m_aac = nullptr;
  m_pcm.clear();
  m_blockTimes.clear();
  if (m_x264 != nullptr) x264_encoder_close(m_x264);
  m_x264 = nullptr;
  if (m_pictureAllocated) x264_picture_clean(&m_picture);
  m_pictureAllocated = false;
  delete m_param;
  m_param = nullptr;
  delete m_converter;
  m_converter = nullptr;
}

int CMp4Encoder::Open(std::wstring path) {
  CLock hold(&m_lock);
  const std::string utf8 = win32::ToUtf8(path);
  m_path = std::move(path);
  delete m_writer;
  m_writer = new CMp4FileWriter;
  if (m_writer->Create(utf8.c_str()) != 0) {
    delete m_writer;
    m_writer = nullptr;
    return kOpenFailed;
  }
  return 0;
}

bool CMp4Encoder::InitAudio(const WAVEFORMATEX* format) {
  CLock hold(&m_audioLock);
  if (format == nullptr || format->wBitsPerSample != 16 || format->nChannels == 0) return false;
  if (m_aac != nullptr) aacplusEncClose(m_aac);
  m_pcm.clear();
  m_blockTimes.clear();
  unsigned long inputSamples = 0, maxOutput = 0;
  m_aac = aacplusEncOpen(format->nSamplesPerSec, format->nChannels, &inputSamples, &maxOutput);
  if (m_aac == nullptr) return false;
  aacplusEncConfiguration* config = aacplusEncGetCurrentConfiguration(m_aac);
  unsigned char* info = nullptr;
  unsigned long infoLength = 0;
  bool ok = config != nullptr;
  if (ok) {
    config->bitRate = 32000;
    config->nChannelsOut = 2;
    config->bandWidth = 0;
    config->inputFormat = AACPLUS_INPUT_16BIT;
    config->outputFormat = 0;
    config->inputSamples = static_cast<int>(inputSamples);
    ok = aacplusEncSetConfiguration(m_aac, config) == 1 &&
         aacplusEncGetDecoderSpecificInfo(m_aac, &info, &infoLength) == 1;
  }
  if (!ok) {
    aacplusEncClose(m_aac);
    m_aac = nullptr;
    return false;
  }
  m_inputSamples = static_cast<int>(inputSamples);
  m_maxOutputBytes = static_cast<int>(maxOutput);
  m_sampleRate = static_cast<int>(format->nSamplesPerSec);
  m_blockAlign = format->nChannels * 2;
  m_aacOut.assign(static_cast<size_t>(m_maxOutputBytes), 0);
  {
    CLock file(&m_lock);
    if (m_writer != nullptr) m_writer->AddAudioTrack(info, static_cast<int>(infoLength));
  }
  std::free(info);
  return true;
}

int CMp4Encoder::InitVideo(const VIDEOINFOHEADER* format) {
  CLock hold(&m_videoLock);
  if (format == nullptr) return 0;
  const int width = format->bmiHeader.biWidth;
  const int height = format->bmiHeader.biHeight;
  const int rows = std::abs(height);
  if (width <= 0 || rows == 0 || width % 2 != 0 || rows % 2 != 0) return 0;
  if (m_x264 != nullptr) x264_encoder_close(m_x264);
  m_x264 = nullptr;
  if (m_pictureAllocated) x264_picture_clean(&m_picture);
  m_pictureAllocated = false;
  delete m_converter;
  auto* converter = new CRGB24Converter(width, height);
  m_converter = converter;
  m_frameBytes = static_cast<size_t>(converter->Stride()) * static_cast<size_t>(rows);

  delete m_param;
  m_param = new x264_param_t{};
  x264_param_t& p = *m_param;
  x264_param_default_preset(&p, "veryfast", "zerolatency");
  p.i_threads = 1;
  p.i_sync_lookahead = 0;
  p.i_width = width;
  p.i_height = rows;
  p.i_fps_num = kFps;
  p.i_fps_den = 1;
  p.i_keyint_max = kFps * 2;
  p.i_keyint_min = kFps;
  p.i_bframe = 0;
  p.i_log_level = X264_LOG_NONE;
  p.rc.i_rc_method = X264_RC_ABR;
  p.rc.i_bitrate = 800;
  p.rc.i_vbv_max_bitrate = static_cast<int>(800 * 1.1);
  p.rc.i_vbv_buffer_size = 800;
  p.rc.f_vbv_buffer_init = 0.7f;
  p.rc.b_mb_tree = 0;
  p.rc.i_lookahead = 0;
  p.b_repeat_headers = 0;
  p.b_annexb = 0;

  if (x264_picture_alloc(&m_picture, X264_CSP_I420, width, rows) != 0) return 0;
  m_pictureAllocated = true;
  // The converter writes the three planes one after another.
  const size_t luma = static_cast<size_t>(width) * static_cast<size_t>(rows);
  if (m_picture.img.plane[1] != m_picture.img.plane[0] + luma ||
      m_picture.img.plane[2] != m_picture.img.plane[1] + luma / 4) {
    x264_picture_clean(&m_picture);
    m_pictureAllocated = false;
    return 0;
  }
  m_x264 = x264_encoder_open(&p);
  if (m_x264 == nullptr) return 0;
  m_frameCount = 0;

  x264_nal_t* nals = nullptr;
  int count = 0;
  const x264_nal_t* sps = nullptr;
  const x264_nal_t* pps = nullptr;
  if (x264_encoder_headers(m_x264, &nals, &count) >= 0) {
    for (int i = 0; i < count; ++i) {
      if (nals[i].i_type == NAL_SPS) sps = &nals[i];
      if (nals[i].i_type == NAL_PPS) pps = &nals[i];
    }
  }
  CLock file(&m_lock);
  if (m_writer != nullptr && sps != nullptr && pps != nullptr && sps->i_payload > 4 &&
      pps->i_payload > 4)
    m_writer->AddVideoTrack(sps->p_payload + 4, sps->i_payload - 4, pps->p_payload + 4,
                            pps->i_payload - 4, width, rows, kFps);
  return 0;
}

HRESULT CMp4Encoder::EncodeAudio(IMediaSample* sample) {
  REFERENCE_TIME start = 0, stop = 0;
  const HRESULT hr = sample->GetTime(&start, &stop);
  if (FAILED(hr)) return hr;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || data == nullptr) return hr;
  EncodeAudioBytes(data, static_cast<int>(sample->GetActualDataLength()), start);
  return hr;
}

void CMp4Encoder::EncodeAudioBytes(const uint8_t* data, int length, int64_t start) {
  CLock hold(&m_audioLock);
  if (m_aac == nullptr || data == nullptr || length <= 0 || m_blockAlign <= 0) return;
  // Buffers of any length are cut into whole encoder blocks; each block is stamped with its
  // own time, counted from the buffer that began the waiting PCM.
  if (m_pcm.empty()) {
    m_pcmTime = start;
    m_pcmFrames = 0;
  }
  m_pcm.insert(m_pcm.end(), data, data + (length - length % m_blockAlign));
  const size_t blockBytes = static_cast<size_t>(m_inputSamples) * 2;
  size_t offset = 0;
  while (m_pcm.size() - offset >= blockBytes) {
    m_blockTimes.push_back(m_pcmTime + m_pcmFrames * kTicksPerSecond / m_sampleRate);
    const int bytes =
        aacplusEncEncode(m_aac, reinterpret_cast<const int16_t*>(m_pcm.data() + offset),
                         static_cast<unsigned int>(m_inputSamples), m_aacOut.data(),
                         static_cast<unsigned int>(m_aacOut.size()));
    if (bytes > 0) {
      const int64_t time = m_blockTimes.front();
      m_blockTimes.pop_front();
      CLock file(&m_lock);
      if (m_writer != nullptr) m_writer->WriteAudioSample(m_aacOut.data(), bytes, time);
    }
    offset += blockBytes;
    m_pcmFrames += static_cast<int64_t>(blockBytes) / m_blockAlign;
  }
  m_pcm.erase(m_pcm.begin(), m_pcm.begin() + static_cast<std::ptrdiff_t>(offset));
  if (m_pcm.empty()) m_pcmFrames = 0;
}

HRESULT CMp4Encoder::EncodeVideo(IMediaSample* sample) {
  REFERENCE_TIME start = 0, stop = 0;
  const HRESULT hr = sample->GetTime(&start, &stop);
  if (FAILED(hr)) return hr;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || data == nullptr) return 0;
  EncodeVideoBytes(data, static_cast<int>(sample->GetActualDataLength()), start);
  return hr;
}

void CMp4Encoder::EncodeVideoBytes(const uint8_t* data, int length, int64_t start) {
  CLock hold(&m_videoLock);
  if (m_x264 == nullptr || m_converter == nullptr || data == nullptr || length < 0 ||
      static_cast<size_t>(length) < m_frameBytes)
    return;
  m_picture.i_type = X264_TYPE_AUTO;
  // The library treats pts that do not rise as broken input (a warning per frame, times of its
  // own); a rising frame count gives its rate control one frame per period.
  m_picture.i_pts = m_frameCount++;
  if (!m_converter->Convert(data, m_picture.img.plane[0])) return;
  x264_nal_t* nals = nullptr;
  int count = 0;
  x264_picture_t out;
  if (x264_encoder_encode(m_x264, &nals, &count, &m_picture, &out) <= 0) return;
  CLock file(&m_lock);
  for (int i = 0; i < count; ++i)
    if (m_writer != nullptr)
      m_writer->WriteVideoSample(nals[i].p_payload, nals[i].i_payload, start);
}
