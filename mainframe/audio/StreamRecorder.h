#pragma once
// Records the virtual camera's picture and a sound-capture device into an MP4 file through one
// DirectShow capture graph with two receivers of its own.
#include <string>

#include "dshow/MediaType.h"
#include "dshow/Renderer.h"

class CMp4Encoder;

// The class of the recorder's and the microphone test's audio receivers.
inline constexpr CLSID kAudioReceiverClsid = {
    0x0005539A, 0xDB61, 0x4309, {0xAF, 0xA1, 0x35, 0x78, 0xE9, 0x00, 0x00, 0x33}};

// What both receivers hold: the type they accepted and the encoder they feed (not owned).
class CMp4ReceiverBase : public CBaseRenderer {
 public:
  CMp4ReceiverBase(REFCLSID clsid, LPCWSTR name, LPUNKNOWN outer, HRESULT* result)
      : CBaseRenderer(clsid, name, outer, result) {}
  void SetEncoder(CMp4Encoder* encoder) { m_encoder = encoder; }

 protected:
  CMediaType m_mt;
  CMp4Encoder* m_encoder = nullptr;
};

// Takes 640 x 480 RGB24 pictures and hands each to the encoder.
class CVideoDataReceiverForMp4Rec : public CMp4ReceiverBase {
 public:
  CVideoDataReceiverForMp4Rec(LPUNKNOWN outer, HRESULT* result);
  ~CVideoDataReceiverForMp4Rec() override;
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT DoRenderSample(IMediaSample* sample) override;
};

// Takes 44100 Hz stereo 16-bit PCM and hands each buffer to the encoder.
class CAudioDataReceiverForMp4Rec : public CMp4ReceiverBase {
 public:
  CAudioDataReceiverForMp4Rec(LPUNKNOWN outer, HRESULT* result);
  ~CAudioDataReceiverForMp4Rec() override;
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT DoRenderSample(IMediaSample* sample) override;
};

// The one audio type the recorder and the microphone test accept.
bool IsRecorderPcmType(const AM_MEDIA_TYPE* mt);

class CStreamRecorder {
 public:
  CStreamRecorder();
  virtual ~CStreamRecorder();
  CStreamRecorder(const CStreamRecorder&) = delete;
  CStreamRecorder& operator=(const CStreamRecorder&) = delete;

  // 0 when the graph runs, else a negative code.
  long StartRecordVideo(const std::wstring& file, const std::wstring& audioDevice);
  long StopRecordVideo();

 private:
  IBaseFilter* m_videoCapture = nullptr;
  IBaseFilter* m_audioCapture = nullptr;
  IBaseFilter* m_videoReceiver = nullptr;
  IBaseFilter* m_audioReceiver = nullptr;
  IFilterGraph* m_graph = nullptr;
  ICaptureGraphBuilder2* m_builder = nullptr;
  CMp4Encoder* m_encoder = nullptr;
};
