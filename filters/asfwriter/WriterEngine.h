#pragma once
// The recording side of the ASF writer: a Windows Media writer with a fixed two-stream
// profile (video 640 x 480 at 25 frames a second, stereo 32000 Hz audio), bound to the formats
// the filter's pins negotiated. Also saves the first video frame beside the output file.
#include <atomic>
#include <functional>
#include <string>

#include "dshow/Sync.h"
#include "wmf/Wmf.h"

class CAsfScribe;

class CWriterEngine {
 public:
  explicit CWriterEngine(CAsfScribe* owner);
  ~CWriterEngine();
  CWriterEngine(const CWriterEngine&) = delete;
  CWriterEngine& operator=(const CWriterEngine&) = delete;

  void SetFileName(LPCWSTR name);
  const wchar_t* FileName() const { return m_szFileName; }
  HRESULT SetVideoInput(REFGUID subtype, const VIDEOINFOHEADER* format);
  HRESULT SetAudioInput(REFGUID subtype, const WAVEFORMATEX* format);
  HRESULT BeginWriting();
  HRESULT EndWriting();
  HRESULT WriteVideoSample(IMediaSample* sample);
  HRESULT WriteAudioSample(IMediaSample* sample);
  // Writes a bottom-up or top-down bitmap file; false when the data is missing or too short
  // for |height| rows, or the file cannot be written.
  static bool SaveBitmap(const std::string& path, const BYTE* data, size_t length, LONG width,
                         LONG height, WORD bitCount, const RGBQUAD* palette);
  // The snapshot's name for an output name: the file-name part's extension becomes ".bmp";
  // empty when that would be the output itself.
  static std::wstring SnapshotName(const std::wstring& output);

  // The profile the writer was given (null until made).
  IWMProfile* Profile() const { return m_pProfile; }
  // The pause used to hold back a stream that runs ahead (tests count it).
  void SetSleepForTesting(std::function<void(DWORD)> sleep) { m_Sleep = std::move(sleep); }

 private:
  HRESULT Init();
  HRESULT CreateProfile();
  HRESULT FindCodecFormat(REFGUID majorType, REFGUID subtype, const WAVEFORMATEX* wanted,
                          WM_MEDIA_TYPE** found);
  static HRESULT GetMediaTypeCopy(IWMMediaProps* props, WM_MEDIA_TYPE** type);
  static WM_MEDIA_TYPE* CopyMediaType(const WM_MEDIA_TYPE* type);
  HRESULT MapInputs();
  HRESULT FindStreamType(const std::wstring& connection, GUID* type);
  HRESULT SetInput(DWORD input, REFGUID subtype, const void* format, size_t bytes);
  HRESULT WriteSample(IMediaSample* sample, bool video);
  void TakeSnapshot(IMediaSample* sample);

  CCritSec m_Lock;
  CAsfScribe* m_pFilter;
  wchar_t m_szFileName[MAX_PATH] = {};
  IWMProfileManager* m_pProfileManager = nullptr;
  IWMProfile* m_pProfile = nullptr;
  IWMWriter* m_pWriter = nullptr;
  IWMHeaderInfo* m_pHeaderInfo = nullptr;
  IWMWriterAdvanced* m_pWriterAdvanced = nullptr;
  IWMWriterAdvanced2* m_pWriterAdvanced2 = nullptr;
  DWORD m_dwAudioInput = 0;
  DWORD m_dwVideoInput = 0;
  // Read by the other stream's drift check without the lock.
  std::atomic<REFERENCE_TIME> m_rtLastAudio{0};
  std::atomic<REFERENCE_TIME> m_rtLastVideo{0};
  bool m_bSnapshotPending = true;
  std::function<void(DWORD)> m_Sleep;
};
