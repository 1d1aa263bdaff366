#pragma once
// Records the virtual camera's picture and a sound-capture device into an MP4 file through one
// DirectShow capture graph with two receivers of its own.
#include <string>

#include "dshow/MediaType.h"
#include "dshow/Renderer.h"

class CMp4Encoder;

// Takes 640 x 480 RGB24 pictures and hands each to the encoder.
class CVideoDataReceiverForMp4Rec : public CBaseRenderer {
 public:
  CVideoDataReceiverForMp4Rec(LPUNKNOWN outer, HRESULT* result);
  ~CVideoDataReceiverForMp4Rec() override;
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT DoRenderSample(IMediaSample* sample) override;
  void SetEncoder(CMp4Encoder* encoder) { m_encoder = encoder; }

 private:
  CMediaType m_mt;
  CMp4Encoder* m_encoder = nullptr;
};

// Takes 44100 Hz stereo 16-bit PCM and hands each buffer to the encoder.
class CAudioDataReceiverForMp4Rec : public CBaseRenderer {
 public:
  CAudioDataReceiverForMp4Rec(LPUNKNOWN outer, HRESULT* result);
  ~CAudioDataReceiverForMp4Rec() override;
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT DoRenderSample(IMediaSample* sample) override;
  void SetEncoder(CMp4Encoder* encoder) { m_encoder = encoder; }

 private:
  CMediaType m_mt;
  CMp4Encoder* m_encoder = nullptr;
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
