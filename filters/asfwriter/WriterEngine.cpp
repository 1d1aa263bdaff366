/*
 * Drives a Windows Media writer that records one video and one audio stream into a single file.
 * Construction creates the writer, builds a fixed two-stream profile from codec formats found
 * through the profile manager, and then records which writer input feeds which stream by matching
 * input connection names against the profile's streams. SetVideoInput and SetAudioInput fit the
 * pins' formats to those inputs, BeginWriting opens the file named by SetFileName, and WriteSample
 * copies each sample into a writer buffer under m_Lock. A stream that runs too far ahead is slowed
 * down, and the first usable video frame is saved as a bitmap.
 */
#include "WriterEngine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <vector>

#include "AsfScribe.h"
#include "com/ComPtr.h"
#include "win32/Path.h"
#include "win32/Strings.h"
#include "win32/Time.h"

namespace {

// REFERENCE_TIME counts 100 ns units, so 400000 is 40 ms.
constexpr REFERENCE_TIME kFrameTime = 400000;  // 25 frames a second
// Bits per second. The video rate goes into both the format header and the stream's SetBitrate,
// while the audio rate goes only to SetBitrate.
constexpr DWORD kVideoBitrate = 500000;
constexpr DWORD kAudioBitrate = 48000;
// This is 2 s in 100 ns units, passed to SetMaxKeyFrameSpacing.
constexpr LONGLONG kKeyFrameSpacing = 20000000;
constexpr REFERENCE_TIME kMaxLead = 10000000;  // one stream may run 1 s ahead
// These are written as file-level header attributes in BeginWriting.
constexpr wchar_t kTitle[] = L"DEZ Edod";
constexpr wchar_t kDescription[] = L"Powered by Tarn Tech @_@";

// Releases the pointer and nulls it, so a second call on the same pointer does nothing. cleanUp
// relies on this to reuse one set of locals for the video stream and then the audio stream.
template <class T>
void SafeRelease(T** p) {
  if (*p != nullptr) (*p)->Release();
  *p = nullptr;
}

// Frees what CopyMediaType made.
void FreeCopy(WM_MEDIA_TYPE* type) { std::free(type); }

// Two calls: the first, with no buffer, reports the length; the second fills the buffer. The
// resize trims at the first null, so the string compares exactly with the profile's names in
// FindStreamType. Any failure yields an empty string.
std::wstring ConnectionName(IWMInputMediaProps* props) {
  WORD length = 0;
  if (FAILED(props->GetConnectionName(nullptr, &length)) || length == 0) return {};
  std::wstring name(length, L'\0');
  if (FAILED(props->GetConnectionName(name.data(), &length))) return {};
  name.resize(std::wcslen(name.c_str()));
  return name;
}

#pragma pack(push, 1)
// Packing keeps this at 14 bytes so it can be written to the file as is. Without packing, the
// DWORD after bfType would be padded to make 16 bytes.
struct BitmapFileHeader {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BitmapFileHeader) == 14);

}  // namespace

// m_Sleep starts as the Win32 Sleep; SetSleepForTesting replaces it. The result of Init is dropped
// here.
CWriterEngine::CWriterEngine(CAsfScribe* owner) : m_pFilter(owner), m_Sleep(&Sleep) {
  // A failed writer shows later, as failing connections.
  Init();
}

// Releases the interfaces obtained by query before the writer they came from, and the profile
// before its manager.
CWriterEngine::~CWriterEngine() {
  SafeRelease(&m_pWriterAdvanced2);
  SafeRelease(&m_pWriterAdvanced);
  SafeRelease(&m_pHeaderInfo);
  SafeRelease(&m_pProfile);
  SafeRelease(&m_pProfileManager);
  SafeRelease(&m_pWriter);
}

// The profile must be given to the writer before MapInputs, because the writer's inputs are only
// counted and named once it has a profile. An existing writer is kept, not created again.
HRESULT CWriterEngine::Init() {
  HRESULT hr = S_OK;
  if (m_pWriter == nullptr) {
    hr = WMCreateWriter(nullptr, &m_pWriter);
    if (FAILED(hr)) return hr;
  }
  hr = m_pWriter->QueryInterface(IID_IWMWriterAdvanced,
                                 reinterpret_cast<void**>(&m_pWriterAdvanced));
  if (FAILED(hr)) return hr;
  hr = m_pWriter->QueryInterface(IID_IWMHeaderInfo, reinterpret_cast<void**>(&m_pHeaderInfo));
  if (FAILED(hr)) return hr;
  // IWMWriterAdvanced2 is optional: its result is ignored, so the pointer may stay null and setup
  // still goes on.
  m_pWriter->QueryInterface(IID_IWMWriterAdvanced2, reinterpret_cast<void**>(&m_pWriterAdvanced2));
  hr = CreateProfile();
  if (FAILED(hr)) return hr;
  hr = m_pWriter->SetProfile(m_pProfile);
  if (FAILED(hr)) return hr;
  return MapInputs();
}

// Builds a fresh version 9 profile, replacing any earlier one, with video as stream 2 and audio as
// stream 1. For each stream: create it, fetch its media props, take a codec format, adjust it,
// then name, rate, number and add the stream. The connection names "Video" and "Audio" are what
// MapInputs later matches writer inputs against. A failure returns at once, leaving the streams
// added so far in the profile.
HRESULT CWriterEngine::CreateProfile() {
  SafeRelease(&m_pProfile);
  HRESULT hr = S_OK;
  if (m_pProfileManager == nullptr) {
    hr = WMCreateProfileManager(&m_pProfileManager);
    if (FAILED(hr)) return hr;
  }
  hr = m_pProfileManager->CreateEmptyProfile(WMT_VER_9_0, &m_pProfile);
  if (FAILED(hr)) return hr;

  IWMStreamConfig* stream = nullptr;
  IWMMediaProps* props = nullptr;
  WM_MEDIA_TYPE* type = nullptr;
  // Frees the format copy and releases both interfaces, nulling them, so the same variables can
  // serve the audio stream.
  const auto cleanUp = [&] {
    FreeCopy(type);
    type = nullptr;
    SafeRelease(&props);
    SafeRelease(&stream);
  };

  // Video.
  hr = m_pProfile->CreateNewStream(MEDIATYPE_Video, &stream);
  if (SUCCEEDED(hr))
    hr = stream->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&props));
  if (SUCCEEDED(hr)) hr = FindCodecFormat(MEDIATYPE_Video, WMMEDIASUBTYPE_WMV3, nullptr, &type);
  if (SUCCEEDED(hr)) {
    // Overrides the codec's first format with the fixed frame time, bitrate and 640 x 480 size
    // before it is set on the stream.
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
    vih->AvgTimePerFrame = kFrameTime;
    vih->dwBitRate = kVideoBitrate;
    vih->bmiHeader.biWidth = 640;
    vih->bmiHeader.biHeight = 480;
    IWMPropertyVault* vault = nullptr;
    // The size returned by the read is the length passed to SetProperty. The value written is 3
    // whatever was read.
    if (SUCCEEDED(stream->QueryInterface(IID_IWMPropertyVault, reinterpret_cast<void**>(&vault)))) {
      WMT_ATTR_DATATYPE kind = WMT_TYPE_WORD;
      WORD complexity = 0;
      DWORD size = sizeof(complexity);
      vault->GetPropertyByName(L"_COMPLEXITYEX", &kind, reinterpret_cast<BYTE*>(&complexity),
                               &size);
      complexity = 3;
      vault->SetProperty(L"_COMPLEXITYEX", WMT_TYPE_WORD, reinterpret_cast<BYTE*>(&complexity),
                         size);
      vault->Release();
    }
    IWMVideoMediaProps* video = nullptr;
    // Sets quality 100 and a maximum key-frame gap of 2 s. The values read before each set are not
    // used.
    if (SUCCEEDED(
            stream->QueryInterface(IID_IWMVideoMediaProps, reinterpret_cast<void**>(&video)))) {
      DWORD quality = 0;
      video->GetQuality(&quality);
      video->SetQuality(100);
      LONGLONG spacing = 0;
      video->GetMaxKeyFrameSpacing(&spacing);
      video->SetMaxKeyFrameSpacing(kKeyFrameSpacing);
      video->Release();
    }
    hr = props->SetMediaType(type);
  }
  if (SUCCEEDED(hr)) hr = stream->SetStreamName(L"Video Stream");
  if (SUCCEEDED(hr)) hr = stream->SetConnectionName(L"Video");
  if (SUCCEEDED(hr)) hr = stream->SetBitrate(kVideoBitrate);
  // Buffer windows are in milliseconds: 5 s for video here and 3 s for audio below.
  if (SUCCEEDED(hr)) hr = stream->SetBufferWindow(5000);
  if (SUCCEEDED(hr)) hr = stream->SetStreamNumber(2);
  if (SUCCEEDED(hr)) hr = m_pProfile->AddStream(stream);
  // Runs whether or not a step failed, so nothing leaks before the early return.
  cleanUp();
  if (FAILED(hr)) return hr;

  // Audio.
  WAVEFORMATEX wanted{};
  // Channels, rate and sample size must match exactly. nAvgBytesPerSec is only a minimum: 6000
  // bytes/s is 48000 bits/s, the same as kAudioBitrate.
  wanted.nChannels = 2;
  wanted.nSamplesPerSec = 32000;
  wanted.wBitsPerSample = 16;
  wanted.nAvgBytesPerSec = 6000;
  hr = m_pProfile->CreateNewStream(MEDIATYPE_Audio, &stream);
  if (SUCCEEDED(hr))
    hr = stream->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&props));
  if (SUCCEEDED(hr))
    hr = FindCodecFormat(MEDIATYPE_Audio, WMMEDIASUBTYPE_WMAudioV2, &wanted, &type);
  if (SUCCEEDED(hr)) hr = props->SetMediaType(type);
  if (SUCCEEDED(hr)) hr = stream->SetStreamName(L"Audio Stream");
  if (SUCCEEDED(hr)) hr = stream->SetConnectionName(L"Audio");
  if (SUCCEEDED(hr)) hr = stream->SetBitrate(kAudioBitrate);
  if (SUCCEEDED(hr)) hr = stream->SetBufferWindow(3000);
  if (SUCCEEDED(hr)) hr = stream->SetStreamNumber(1);
  if (SUCCEEDED(hr)) hr = m_pProfile->AddStream(stream);
  cleanUp();
  return hr;
}

// Walks the codecs of majorType and picks one by the subtype of its format 0. For video that first
// format is returned and wanted is not read. For audio, wanted must be non-null, and the codec's
// formats are scanned for a match. The caller owns *found and frees it with FreeCopy. The result
// is E_FAIL when nothing fits, including when the codec count cannot be read and stays 0.
HRESULT CWriterEngine::FindCodecFormat(REFGUID majorType, REFGUID subtype,
                                       const WAVEFORMATEX* wanted, WM_MEDIA_TYPE** found) {
  *found = nullptr;
  IWMCodecInfo* info = nullptr;
  if (FAILED(m_pProfileManager->QueryInterface(IID_IWMCodecInfo, reinterpret_cast<void**>(&info))))
    return E_FAIL;
  DWORD codecs = 0;
  info->GetCodecInfoCount(majorType, &codecs);
  // The first format of a codec tells its subtype; audio then looks for a matching format.
  const auto typeOf = [&](DWORD codec, DWORD format) -> WM_MEDIA_TYPE* {
    IWMStreamConfig* config = nullptr;
    IWMMediaProps* props = nullptr;
    WM_MEDIA_TYPE* type = nullptr;
    // Any failed step leaves type null, which the callers treat as no format.
    if (SUCCEEDED(info->GetCodecFormat(majorType, codec, format, &config)) &&
        SUCCEEDED(config->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&props))))
      GetMediaTypeCopy(props, &type);
    SafeRelease(&props);
    SafeRelease(&config);
    return type;
  };
  for (DWORD codec = 0; codec < codecs && *found == nullptr; ++codec) {
    DWORD formats = 0;
    if (FAILED(info->GetCodecFormatCount(majorType, codec, &formats)) || formats == 0) continue;
    WM_MEDIA_TYPE* first = typeOf(codec, 0);
    // Skips a codec whose format 0 cannot be read or has another subtype.
    if (first == nullptr || first->subtype != subtype) {
      FreeCopy(first);
      continue;
    }
    if (majorType != MEDIATYPE_Audio) {
      *found = first;
      break;
    }
    FreeCopy(first);
    // The first match in format order wins. For example, with wanted set to 2 channels, 32000 Hz,
    // 16 bits and 6000 bytes/s, a 2-channel 32000 Hz 16-bit format at 8000 bytes/s is taken if it
    // comes first, even if a 6000 bytes/s format follows.
    for (DWORD f = 0; f < formats && *found == nullptr; ++f) {
      WM_MEDIA_TYPE* type = typeOf(codec, f);
      // The cbFormat check keeps WAVEFORMATEX fields from being read past a shorter format block.
      const auto* wf = type != nullptr && type->cbFormat >= sizeof(WAVEFORMATEX)
                           ? reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat)
                           : nullptr;
      if (wf != nullptr && wf->nSamplesPerSec == wanted->nSamplesPerSec &&
          wf->nChannels == wanted->nChannels && wf->wBitsPerSample == wanted->wBitsPerSample &&
          wf->nAvgBytesPerSec >= wanted->nAvgBytesPerSec)
        *found = type;
      else
        FreeCopy(type);
    }
  }
  info->Release();
  return *found != nullptr ? S_OK : E_FAIL;
}

// First asks for the size, then fetches the type into a temporary vector. The vector is freed on
// return, so the result is a CopyMediaType copy that the caller frees with FreeCopy.
HRESULT CWriterEngine::GetMediaTypeCopy(IWMMediaProps* props, WM_MEDIA_TYPE** type) {
  *type = nullptr;
  DWORD size = 0;
  HRESULT hr = props->GetMediaType(nullptr, &size);
  if (FAILED(hr)) return hr;
  std::vector<BYTE> buffer(size);
  auto* held = reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data());
  hr = props->GetMediaType(held, &size);
  if (FAILED(hr)) return hr;
  *type = CopyMediaType(held);
  return *type != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The type and its format block in one allocation, the format pointer aimed at the copy.
WM_MEDIA_TYPE* CWriterEngine::CopyMediaType(const WM_MEDIA_TYPE* type) {
  // One block holds the header and then cbFormat format bytes, so one std::free releases both.
  // That is why FreeCopy is plain free.
  auto* copy = static_cast<WM_MEDIA_TYPE*>(std::malloc(sizeof(WM_MEDIA_TYPE) + type->cbFormat));
  if (copy == nullptr) return nullptr;
  *copy = *type;
  copy->pbFormat = reinterpret_cast<BYTE*>(copy) + sizeof(WM_MEDIA_TYPE);
  // With no format block, pbFormat still points just past the header, and nothing is copied.
  if (type->cbFormat > 0 && type->pbFormat != nullptr)
    std::memcpy(copy->pbFormat, type->pbFormat, type->cbFormat);
  return copy;
}

// For each writer input, looks up the profile stream with the same connection name and records the
// input's index for audio or video. Both indexes start at 0 and change only on a match. Inputs
// whose props cannot be read are skipped.
HRESULT CWriterEngine::MapInputs() {
  DWORD inputs = 0;
  HRESULT hr = m_pWriter->GetInputCount(&inputs);
  if (FAILED(hr)) return hr;
  for (DWORD i = 0; i < inputs; ++i) {
    IWMInputMediaProps* props = nullptr;
    if (FAILED(m_pWriter->GetInputProps(i, &props))) continue;
    GUID type = GUID_NULL;
    if (SUCCEEDED(FindStreamType(ConnectionName(props), &type))) {
      if (type == MEDIATYPE_Audio) m_dwAudioInput = i;
      if (type == MEDIATYPE_Video) m_dwVideoInput = i;
    }
    props->Release();
  }
  return S_OK;
}

// Returns the type of the first profile stream whose connection name (read into 256 WCHARs) equals
// connection, or E_FAIL if there is none.
HRESULT CWriterEngine::FindStreamType(const std::wstring& connection, GUID* type) {
  DWORD streams = 0;
  HRESULT hr = m_pProfile->GetStreamCount(&streams);
  if (FAILED(hr)) return hr;
  for (DWORD s = 0; s < streams; ++s) {
    IWMStreamConfig* config = nullptr;
    if (FAILED(m_pProfile->GetStream(s, &config))) continue;
    WCHAR name[256] = {};
    WORD length = 256;
    const bool same = SUCCEEDED(config->GetConnectionName(name, &length)) && connection == name;
    if (same) hr = config->GetStreamType(type);
    config->Release();
    if (same) return hr;
  }
  return E_FAIL;
}

// Copies at most MAX_PATH - 1 characters and always ends with a null. Taken under m_Lock because
// BeginWriting reads the name under the same lock.
void CWriterEngine::SetFileName(LPCWSTR name) {
  CAutoLock hold(&m_Lock);
  std::wcsncpy(m_szFileName, name, MAX_PATH - 1);
  m_szFileName[MAX_PATH - 1] = L'\0';
}

HRESULT CWriterEngine::SetVideoInput(REFGUID subtype, const VIDEOINFOHEADER* format) {
  // Everything up to biClrUsed: the writer's own biClrImportant stays.
  return SetInput(m_dwVideoInput, subtype, format,
                  offsetof(VIDEOINFOHEADER, bmiHeader.biClrImportant));
}

HRESULT CWriterEngine::SetAudioInput(REFGUID subtype, const WAVEFORMATEX* format) {
  return SetInput(m_dwAudioInput, subtype, format, sizeof(WAVEFORMATEX));
}

// Takes the first writer format for the input whose subtype matches and whose format block holds
// at least `bytes` bytes. Those bytes are overwritten with the pin's format, and the result is set
// on the writer. For video, bytes is 84, which is the 48 bytes before bmiHeader plus 36 of its 40;
// for audio it is 18. Returns NS_E_INVALID_INPUT_FORMAT when no format fits.
HRESULT CWriterEngine::SetInput(DWORD input, REFGUID subtype, const void* format, size_t bytes) {
  CAutoLock hold(&m_Lock);
  if (m_pWriter == nullptr) return E_FAIL;
  DWORD count = 0;
  HRESULT hr = m_pWriter->GetInputFormatCount(input, &count);
  if (FAILED(hr)) return hr;
  for (DWORD i = 0; i < count; ++i) {
    IWMInputMediaProps* props = nullptr;
    if (FAILED(m_pWriter->GetInputFormat(input, i, &props))) continue;
    WM_MEDIA_TYPE* type = nullptr;
    GetMediaTypeCopy(props, &type);
    if (type != nullptr && type->subtype == subtype && type->cbFormat >= bytes) {
      std::memcpy(type->pbFormat, format, bytes);
      hr = props->SetMediaType(type);
      if (SUCCEEDED(hr)) hr = m_pWriter->SetInputProps(input, props);
      FreeCopy(type);
      props->Release();
      return hr;
    }
    FreeCopy(type);
    props->Release();
  }
  return NS_E_INVALID_INPUT_FORMAT;
}

// Resets both last times so a new run is not throttled against the previous run's times. The
// output name must already be set. Attribute stream 0 means file-level, and the lengths are in
// bytes without the terminator.
HRESULT CWriterEngine::BeginWriting() {
  CAutoLock hold(&m_Lock);
  m_rtLastAudio = 0;
  m_rtLastVideo = 0;
  if (m_pWriter == nullptr) return E_FAIL;
  HRESULT hr = m_pWriter->SetOutputFilename(m_szFileName);
  if (FAILED(hr)) return hr;
  if (m_pHeaderInfo != nullptr) {
    m_pHeaderInfo->SetAttribute(0, L"Title", WMT_TYPE_STRING, reinterpret_cast<const BYTE*>(kTitle),
                                static_cast<WORD>(std::wcslen(kTitle) * sizeof(wchar_t)));
    m_pHeaderInfo->SetAttribute(0, L"Description", WMT_TYPE_STRING,
                                reinterpret_cast<const BYTE*>(kDescription),
                                static_cast<WORD>(std::wcslen(kDescription) * sizeof(wchar_t)));
  }
  return m_pWriter->BeginWriting();
}

// Always returns S_OK; the writer's own result is dropped.
HRESULT CWriterEngine::EndWriting() {
  CAutoLock hold(&m_Lock);
  if (m_pWriter != nullptr) m_pWriter->EndWriting();
  return S_OK;
}

HRESULT CWriterEngine::WriteVideoSample(IMediaSample* sample) { return WriteSample(sample, true); }

HRESULT CWriterEngine::WriteAudioSample(IMediaSample* sample) { return WriteSample(sample, false); }

// The time is read before taking the lock. A negative data length is treated as 0, and a negative
// start is sent as 0 because the writer takes an unsigned time. The snapshot is taken from the
// sample before it is written.
HRESULT CWriterEngine::WriteSample(IMediaSample* sample, bool video) {
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT hr = sample->GetTime(&start, &stop);
  if (FAILED(hr)) return hr;
  {
    CAutoLock hold(&m_Lock);
    if (m_pWriter == nullptr) return E_FAIL;
    (video ? m_rtLastVideo : m_rtLastAudio) = start;
    const long length = sample->GetActualDataLength();
    // Held so that every way out of here, a throw included, gives the buffer back.
    CComPtr<INSSBuffer> buffer;
    hr = m_pWriter->AllocateSample(static_cast<DWORD>(std::max(length, 0L)), &buffer);
    if (FAILED(hr)) return hr;
    BYTE* source = nullptr;
    BYTE* target = nullptr;
    if (SUCCEEDED(sample->GetPointer(&source)) && SUCCEEDED(buffer->GetBuffer(&target)) &&
        length > 0)
      std::memcpy(target, source, static_cast<size_t>(length));
    buffer->SetLength(static_cast<DWORD>(std::max(length, 0L)));
    DWORD flags = 0;
    if (sample->IsSyncPoint() == S_OK) flags |= WM_SF_CLEANPOINT;
    if (sample->IsDiscontinuity() == S_OK) flags |= WM_SF_DISCONTINUITY;
    if (video && m_bSnapshotPending) TakeSnapshot(sample);
    hr = m_pWriter->WriteSample(video ? m_dwVideoInput : m_dwAudioInput,
                                static_cast<QWORD>(std::max<REFERENCE_TIME>(start, 0)), flags,
                                buffer);
  }
  // Hold back whichever stream runs more than a second ahead of the other.
  const bool otherConnected = video ? m_pFilter->IsAudioConnected() : m_pFilter->IsVideoConnected();
  // Example: video at 3.5 s with audio last at 2.4 s gives a 1.1 s lead, which is over kMaxLead,
  // so the call pauses 1 ms. The pause happens outside m_Lock so the other stream can still write,
  // and it is skipped when the other pin is unconnected.
  const REFERENCE_TIME lead = video ? m_rtLastVideo - m_rtLastAudio : m_rtLastAudio - m_rtLastVideo;
  if (otherConnected && lead > kMaxLead) m_Sleep(1);
  return hr;
}

// Needs the filter's video format, a snapshot name and the sample's data pointer.
// m_bSnapshotPending is cleared only when SaveBitmap succeeds, so later frames try again. No
// palette is passed.
void CWriterEngine::TakeSnapshot(IMediaSample* sample) {
  const VIDEOINFOHEADER* vih = m_pFilter->VideoFormat();
  const std::wstring name = SnapshotName(m_szFileName);
  BYTE* data = nullptr;
  if (vih == nullptr || name.empty() || FAILED(sample->GetPointer(&data))) return;
  const long length = sample->GetActualDataLength();
  if (SaveBitmap(win32::ToUtf8(name), data, static_cast<size_t>(std::max(length, 0L)),
                 vih->bmiHeader.biWidth, vih->bmiHeader.biHeight, vih->bmiHeader.biBitCount,
                 nullptr))
    m_bSnapshotPending = false;
}

// For example, "C:\rec\out.asf" gives "C:\rec\out.bmp" and "out" gives "out.bmp". "out.bmp" gives
// an empty result because it equals the output, and so does a path with no file-name part.
std::wstring CWriterEngine::SnapshotName(const std::wstring& output) {
  if (output.empty()) return {};
  std::filesystem::path path = win32::ToPath(output);
  if (!path.has_filename()) return {};
  path.replace_extension(".bmp");
  std::wstring name = win32::FromPath(path);
  return name == output ? std::wstring() : name;
}

// Each row is padded to 4 bytes. For example, 24 bits at width 641 gives 1923 bytes, rounded up to
// 1924, and 480 rows make 923520. Only that many bytes are written, even when length is larger.
// The height keeps its sign in the header, so a top-down picture stays top-down.
bool CWriterEngine::SaveBitmap(const std::string& path, const BYTE* data, size_t length, LONG width,
                               LONG height, WORD bitCount, const RGBQUAD* palette) {
  if (data == nullptr || width <= 0 || height == 0 || bitCount == 0) return false;
  // An 8-bit picture means nothing without its colours.
  if (bitCount == 8 && palette == nullptr) return false;
  const size_t rowSize = ((static_cast<size_t>(bitCount) * width / 8) + 3) & ~size_t{3};
  const size_t rows = static_cast<size_t>(std::labs(height));
  const size_t imageSize = rowSize * rows;
  if (length < imageSize) return false;
  // 256 palette entries of 4 bytes each. 54 is the 14-byte file header plus the 40-byte
  // BITMAPINFOHEADER.
  const DWORD paletteSize = bitCount == 8 ? 1024 : 0;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  BitmapFileHeader fileHeader{0x4D42, static_cast<DWORD>(imageSize + paletteSize + 54), 0, 0,
                              paletteSize + 54};
  BITMAPINFOHEADER info{};
  info.biSize = sizeof(BITMAPINFOHEADER);
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = bitCount;
  info.biCompression = 0;
  info.biSizeImage = static_cast<DWORD>(imageSize);
  bool ok = std::fwrite(&fileHeader, sizeof(fileHeader), 1, file) == 1 &&
            std::fwrite(&info, sizeof(info), 1, file) == 1;
  if (ok && paletteSize > 0) ok = std::fwrite(palette, paletteSize, 1, file) == 1;
  if (ok) ok = std::fwrite(data, 1, imageSize, file) == imageSize;
  // The file is closed even after a failed write, and a failed close also makes the result false.
  ok = std::fclose(file) == 0 && ok;
  return ok;
}
