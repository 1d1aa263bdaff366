/*
 * Implements a set of Windows Media format interfaces in memory: a profile manager that hands out
 * stream configurations built from a fixed codec list, profiles that hold copies of added streams,
 * input properties and sample buffers. Media types are kept as MediaTypeData, a header with its
 * format block in a byte vector, so they own no caller memory and are copied out into one caller
 * buffer on request. Codec queries index a list from which hidden subtypes are filtered; the
 * hidden list is process-wide and guarded by one mutex. Most getters return E_POINTER for a null
 * out-pointer, and the sized getters answer a size query when no buffer is given.
 */
#include "Objects.h"

#include <cstring>
#include <mutex>
#include <set>

namespace wmf {

// Keeps the header and a copy of the format block. cbFormat is taken from the copy, which is 0
// when pbFormat was null, and pbFormat and pUnk are cleared so the stored header never points into
// the caller's memory.
void MediaTypeData::Set(const AM_MEDIA_TYPE& type) {
  head = type;
  format.assign(type.pbFormat, type.pbFormat + (type.pbFormat != nullptr ? type.cbFormat : 0));
  head.cbFormat = static_cast<ULONG>(format.size());
  head.pbFormat = nullptr;
  head.pUnk = nullptr;
}

// Writes the header followed by the format block into one caller buffer of sizeof(WM_MEDIA_TYPE)
// plus the format bytes. A null type, or a *size that is too small, only reports that total.
HRESULT MediaTypeData::CopyOut(WM_MEDIA_TYPE* type, DWORD* size) const {
  if (size == nullptr) return E_POINTER;
  const auto needed = static_cast<DWORD>(sizeof(WM_MEDIA_TYPE) + format.size());
  if (type == nullptr) {
    *size = needed;
    return S_OK;
  }
  if (*size < needed) {
    *size = needed;
    return ASF_E_BUFFERTOOSMALL;
  }
  *type = head;
  auto* block = reinterpret_cast<BYTE*>(type) + sizeof(WM_MEDIA_TYPE);
  if (!format.empty()) std::memcpy(block, format.data(), format.size());
  type->cbFormat = static_cast<ULONG>(format.size());
  // pbFormat points just past the header inside the caller's buffer; an empty format gives null
  // and a cbFormat of 0.
  type->pbFormat = format.empty() ? nullptr : block;
  return S_OK;
}

// needed counts the terminator, so "abc" needs 4 WCHARs. A null buffer asks for the length; a
// buffer that is too short gets the needed length and ASF_E_BUFFERTOOSMALL.
HRESULT CopyText(const std::wstring& text, WCHAR* buffer, WORD* length) {
  if (length == nullptr) return E_POINTER;
  const auto needed = static_cast<WORD>(text.size() + 1);
  if (buffer == nullptr) {
    *length = needed;
    return S_OK;
  }
  if (*length < needed) {
    *length = needed;
    return ASF_E_BUFFERTOOSMALL;
  }
  // Copies the terminator as well.
  std::wmemcpy(buffer, text.c_str(), needed);
  *length = needed;
  return S_OK;
}

namespace {

// Null text is refused, and the target is left unchanged.
HRESULT SetText(std::wstring* target, LPCWSTR text) {
  if (text == nullptr) return E_POINTER;
  *target = text;
  return S_OK;
}

// Shared by the getters: a null out gives E_POINTER; otherwise the value is copied out.
template <class T>
HRESULT Get(T value, T* out) {
  if (out == nullptr) return E_POINTER;
  *out = value;
  return S_OK;
}

// ---- the codec list

MediaTypeData VideoCodecType(REFGUID subtype, LONG width, LONG height) {
  // Builds a video type with a VIDEOINFOHEADER format: 24 bits per pixel and a source and target
  // rectangle of the full picture.
  MediaTypeData t;
  t.head.majortype = MEDIATYPE_Video;
  t.head.subtype = subtype;
  t.head.bTemporalCompression = TRUE;
  t.head.formattype = FORMAT_VideoInfo;
  t.format.resize(sizeof(VIDEOINFOHEADER));
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(t.format.data());
  vih->rcSource = {0, 0, width, height};
  vih->rcTarget = vih->rcSource;
  // One frame lasts a thirtieth of kUnitsPerSecond, which is 30 frames a second.
  vih->AvgTimePerFrame = kUnitsPerSecond / 30;
  vih->dwBitRate = 300000;
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = width;
  vih->bmiHeader.biHeight = height;
  vih->bmiHeader.biPlanes = 1;
  vih->bmiHeader.biBitCount = 24;
  // The subtype GUID's Data1 doubles as the compression code; InputFormats replaces it for the RGB
  // kinds.
  vih->bmiHeader.biCompression = subtype.Data1;
  // cbFormat matches the vector, which is the size CopyOut writes.
  t.head.cbFormat = static_cast<ULONG>(t.format.size());
  return t;
}

// Builds an audio type with a WAVEFORMATEX format whose tag is taken from the subtype's Data1.
MediaTypeData WaveType(REFGUID subtype, WORD channels, DWORD rate, WORD bits, DWORD bytesPerSec) {
  MediaTypeData t;
  t.head.majortype = MEDIATYPE_Audio;
  t.head.subtype = subtype;
  // Only PCM samples have a fixed size.
  t.head.bFixedSizeSamples = subtype == MEDIASUBTYPE_PCM;
  t.head.formattype = FORMAT_WaveFormatEx;
  t.format.resize(sizeof(WAVEFORMATEX));
  auto* wf = reinterpret_cast<WAVEFORMATEX*>(t.format.data());
  wf->wFormatTag = static_cast<WORD>(subtype.Data1);
  wf->nChannels = channels;
  wf->nSamplesPerSec = rate;
  wf->wBitsPerSample = bits;
  wf->nAvgBytesPerSec = bytesPerSec;
  // For PCM a block is one frame across all channels: 2 × 16 / 8 = 4 bytes. Otherwise it is
  // bytesPerSec / 8 rounded down to a multiple of 8: 16000 gives 2000, and 2500 gives 312 (312,
  // then 39, then 312).
  wf->nBlockAlign = subtype == MEDIASUBTYPE_PCM ? static_cast<WORD>(channels * bits / 8)
                                                : static_cast<WORD>(bytesPerSec / 8 / 8 * 8);
  // The sample size repeats the block alignment.
  t.head.lSampleSize = wf->nBlockAlign;
  t.head.cbFormat = static_cast<ULONG>(t.format.size());
  return t;
}

struct Codec {
  GUID subtype;
  std::vector<MediaTypeData> formats;
};

// The lists are built once on the first call and indexed by ProfileManager's codec and format
// numbers; any other major type gets the empty list.
const std::vector<Codec>& Codecs(REFGUID majorType) {
  static const std::vector<Codec> video = {
      {WMMEDIASUBTYPE_WMV3, {VideoCodecType(WMMEDIASUBTYPE_WMV3, 320, 240)}},
  };
  // Several rates, channel counts and byte rates, lowest byte rate first within a rate.
  static const std::vector<Codec> audio = {
      {WMMEDIASUBTYPE_WMSP1, {WaveType(WMMEDIASUBTYPE_WMSP1, 1, 16000, 16, 2000)}},
      {WMMEDIASUBTYPE_WMAudioV2,
       {WaveType(WMMEDIASUBTYPE_WMAudioV2, 2, 44100, 16, 16000),
        WaveType(WMMEDIASUBTYPE_WMAudioV2, 2, 44100, 16, 8000),
        WaveType(WMMEDIASUBTYPE_WMAudioV2, 1, 32000, 16, 4000),
        WaveType(WMMEDIASUBTYPE_WMAudioV2, 2, 32000, 16, 4000),
        WaveType(WMMEDIASUBTYPE_WMAudioV2, 2, 32000, 16, 6000),
        WaveType(WMMEDIASUBTYPE_WMAudioV2, 2, 32000, 16, 8000),
        WaveType(WMMEDIASUBTYPE_WMAudioV2, 2, 22050, 16, 4000),
        WaveType(WMMEDIASUBTYPE_WMAudioV2, 1, 22050, 16, 2500)}},
  };
  static const std::vector<Codec> none;
  if (majorType == MEDIATYPE_Video) return video;
  if (majorType == MEDIATYPE_Audio) return audio;
  return none;
}

std::mutex& HiddenLock() {
  static std::mutex lock;
  return lock;
}
// Hidden subtypes shared by all callers, read and written only under HiddenLock.
std::vector<GUID>& Hidden() {
  static std::vector<GUID> hidden;
  return hidden;
}

// The codecs the list shows now.
std::vector<const Codec*> VisibleCodecs(REFGUID majorType) {
  // The pointers point into the static lists, so they stay valid after the lock is released.
  // Indices shift when a codec is hidden: with WMSP1 hidden, audio codec 0 is WMAudioV2.
  std::lock_guard<std::mutex> hold(HiddenLock());
  std::vector<const Codec*> visible;
  for (const Codec& c : Codecs(majorType)) {
    bool hidden = false;
    for (const GUID& h : Hidden()) hidden = hidden || h == c.subtype;
    if (!hidden) visible.push_back(&c);
  }
  return visible;
}

}  // namespace

// Erasing first keeps at most one entry per subtype; passing false only removes it.
void HideCodecForTesting(REFGUID subtype, bool hidden) {
  std::lock_guard<std::mutex> hold(HiddenLock());
  auto& list = Hidden();
  std::erase(list, subtype);
  if (hidden) list.push_back(subtype);
}

// Every input subtype the writer converts from (no palettised RGB8).
std::vector<MediaTypeData> InputFormats(REFGUID streamType) {
  // Audio gets one 16-bit stereo 44.1 kHz PCM type at 44100 × 4 = 176400 bytes a second; any other
  // stream type besides video gets an empty list.
  std::vector<MediaTypeData> formats;
  if (streamType == MEDIATYPE_Audio) {
    formats.push_back(WaveType(MEDIASUBTYPE_PCM, 2, 44100, 16, 44100 * 4));
  } else if (streamType == MEDIATYPE_Video) {
    struct Kind {
      GUID subtype;
      WORD bits;
      DWORD compression;
    };
    const Kind kinds[] = {
        {MEDIASUBTYPE_IYUV, 12, MEDIASUBTYPE_IYUV.Data1},
        {MEDIASUBTYPE_YV12, 12, MEDIASUBTYPE_YV12.Data1},
        {MEDIASUBTYPE_YUY2, 16, MEDIASUBTYPE_YUY2.Data1},
        {MEDIASUBTYPE_UYVY, 16, MEDIASUBTYPE_UYVY.Data1},
        {MEDIASUBTYPE_YVYU, 16, MEDIASUBTYPE_YVYU.Data1},
        {MEDIASUBTYPE_YVU9, 9, MEDIASUBTYPE_YVU9.Data1},
        {MEDIASUBTYPE_RGB32, 32, BI_RGB},
        {MEDIASUBTYPE_RGB24, 24, BI_RGB},
        {MEDIASUBTYPE_RGB565, 16, BI_BITFIELDS},
        {MEDIASUBTYPE_RGB555, 16, BI_RGB},
    };
    for (const Kind& k : kinds) {
      // One 640×480 type for each kind, at 25 frames a second.
      MediaTypeData t = VideoCodecType(k.subtype, 640, 480);
      // Input frames are uncompressed and of fixed size, unlike the codec type they start from.
      t.head.bTemporalCompression = FALSE;
      t.head.bFixedSizeSamples = TRUE;
      auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(t.format.data());
      vih->bmiHeader.biBitCount = k.bits;
      // RGB kinds carry BI_RGB or BI_BITFIELDS instead of the subtype's Data1.
      vih->bmiHeader.biCompression = k.compression;
      vih->AvgTimePerFrame = kUnitsPerSecond / 25;
      formats.push_back(std::move(t));
    }
  }
  return formats;
}

// ---- StreamConfig

HRESULT StreamConfig::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown || iid == IID_IWMStreamConfig)
    return Give(static_cast<IWMStreamConfig*>(this), object);
  if (iid == IID_IWMMediaProps) return Give(static_cast<IWMMediaProps*>(this), object);
  // The video properties and the property vault are offered only for video streams.
  if (iid == IID_IWMVideoMediaProps && s.streamType == MEDIATYPE_Video)
    return Give(static_cast<IWMVideoMediaProps*>(this), object);
  if (iid == IID_IWMPropertyVault && s.streamType == MEDIATYPE_Video)
    return Give(static_cast<IWMPropertyVault*>(this), object);
  return E_NOINTERFACE;
}

HRESULT StreamConfig::GetStreamType(GUID* type) { return Get(s.streamType, type); }
HRESULT StreamConfig::GetStreamNumber(WORD* number) { return Get(s.number, number); }
HRESULT StreamConfig::SetStreamNumber(WORD number) {
  // ASF numbers streams 1 to 127.
  if (number == 0 || number > 127) return E_INVALIDARG;
  s.number = number;
  return S_OK;
}
HRESULT StreamConfig::GetStreamName(WCHAR* name, WORD* length) {
  return CopyText(s.name, name, length);
}
HRESULT StreamConfig::SetStreamName(LPCWSTR name) { return SetText(&s.name, name); }
HRESULT StreamConfig::GetConnectionName(WCHAR* name, WORD* length) {
  return CopyText(s.connection, name, length);
}
HRESULT StreamConfig::SetConnectionName(LPCWSTR name) { return SetText(&s.connection, name); }
HRESULT StreamConfig::GetBitrate(DWORD* bitrate) { return Get(s.bitrate, bitrate); }
HRESULT StreamConfig::SetBitrate(DWORD bitrate) {
  s.bitrate = bitrate;
  return S_OK;
}
HRESULT StreamConfig::GetBufferWindow(DWORD* milliseconds) {
  return Get(s.bufferWindow, milliseconds);
}
HRESULT StreamConfig::SetBufferWindow(DWORD milliseconds) {
  s.bufferWindow = milliseconds;
  return S_OK;
}
HRESULT StreamConfig::GetType(GUID* type) { return Get(s.streamType, type); }
HRESULT StreamConfig::GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) {
  return s.type.CopyOut(type, size);
}
HRESULT StreamConfig::SetMediaType(WM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  // A type whose major type differs from the stream's is refused; the stream stores its own copy.
  if (type->majortype != s.streamType) return E_INVALIDARG;
  s.type.Set(*type);
  return S_OK;
}
HRESULT StreamConfig::GetMaxKeyFrameSpacing(LONGLONG* time) { return Get(s.keyFrameSpacing, time); }
HRESULT StreamConfig::SetMaxKeyFrameSpacing(LONGLONG time) {
  // A negative spacing is refused.
  if (time < 0) return E_INVALIDARG;
  s.keyFrameSpacing = time;
  return S_OK;
}
HRESULT StreamConfig::GetQuality(DWORD* quality) { return Get(s.quality, quality); }
HRESULT StreamConfig::SetQuality(DWORD quality) {
  // Quality runs from 0 to 100.
  if (quality > 100) return E_INVALIDARG;
  s.quality = quality;
  return S_OK;
}

// The vault holds the one property the encoder knows, "_COMPLEXITYEX" (a WORD).
HRESULT StreamConfig::GetPropertyByName(LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                        DWORD* size) {
  if (name == nullptr || type == nullptr || size == nullptr) return E_POINTER;
  if (std::wstring(name) != L"_COMPLEXITYEX") return E_INVALIDARG;
  *type = WMT_TYPE_WORD;
  // With a null value or a short *size, the 2-byte size is reported: S_OK for a size query,
  // ASF_E_BUFFERTOOSMALL for a buffer that is too short.
  if (value == nullptr || *size < sizeof(WORD)) {
    *size = sizeof(WORD);
    return value == nullptr ? S_OK : ASF_E_BUFFERTOOSMALL;
  }
  std::memcpy(value, &s.complexity, sizeof(WORD));
  *size = sizeof(WORD);
  return S_OK;
}

HRESULT StreamConfig::SetProperty(LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value,
                                  DWORD size) {
  if (name == nullptr || value == nullptr) return E_POINTER;
  if (std::wstring(name) != L"_COMPLEXITYEX") return E_INVALIDARG;
  // The value must be exactly one WORD, declared as WMT_TYPE_WORD.
  if (type != WMT_TYPE_WORD || size != sizeof(WORD)) return E_INVALIDARG;
  std::memcpy(&s.complexity, value, sizeof(WORD));
  return S_OK;
}

// ---- Profile

Profile::~Profile() {
  // Drops the reference taken on each stream that AddStream created.
  for (StreamConfig* s : streams_) s->Release();
}

HRESULT Profile::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown || iid == IID_IWMProfile) return Give(this, object);
  return E_NOINTERFACE;
}

HRESULT Profile::GetStreamCount(DWORD* count) {
  return Get(static_cast<DWORD>(streams_.size()), count);
}

HRESULT Profile::GetStream(DWORD index, IWMStreamConfig** stream) {
  if (stream == nullptr) return E_POINTER;
  if (index >= streams_.size()) return E_INVALIDARG;
  // The caller receives its own reference.
  streams_[index]->AddRef();
  *stream = streams_[index];
  return S_OK;
}

HRESULT Profile::CreateNewStream(REFGUID streamType, IWMStreamConfig** stream) {
  if (stream == nullptr) return E_POINTER;
  if (streamType != MEDIATYPE_Video && streamType != MEDIATYPE_Audio) return E_INVALIDARG;
  // The new config has only its stream type and the media type's major type set. Its number stays
  // 0 and its subtype GUID_NULL until they are set, both of which AddStream requires.
  StreamSettings settings;
  settings.streamType = streamType;
  settings.type.head.majortype = streamType;
  *stream = new StreamConfig(std::move(settings));
  return S_OK;
}

HRESULT Profile::AddStream(IWMStreamConfig* stream) {
  // Only this module's StreamConfig is accepted; other implementations give E_INVALIDARG.
  auto* config = dynamic_cast<StreamConfig*>(stream);
  if (config == nullptr) return E_INVALIDARG;
  const StreamSettings& s = config->s;
  // Rejects a stream with no number, no subtype, or a number already in the profile.
  if (s.number == 0 || s.type.head.subtype == GUID_NULL) return E_INVALIDARG;
  for (StreamConfig* held : streams_)
    if (held->s.number == s.number) return E_INVALIDARG;
  // The profile stores a copy, so later changes to the caller's config do not reach it.
  streams_.push_back(new StreamConfig(s));
  return S_OK;
}

// Returns the settings by value, a snapshot of the profile's streams.
std::vector<StreamSettings> Profile::Streams() const {
  std::vector<StreamSettings> out;
  for (StreamConfig* s : streams_) out.push_back(s->s);
  return out;
}

// ---- ProfileManager

HRESULT ProfileManager::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown || iid == IID_IWMProfileManager)
    return Give(static_cast<IWMProfileManager*>(this), object);
  if (iid == IID_IWMCodecInfo) return Give(static_cast<IWMCodecInfo*>(this), object);
  return E_NOINTERFACE;
}

HRESULT ProfileManager::CreateEmptyProfile(WMT_VERSION version, IWMProfile** profile) {
  if (profile == nullptr) return E_POINTER;
  // Only these four versions are accepted.
  if (version != WMT_VER_4_0 && version != WMT_VER_7_0 && version != WMT_VER_8_0 &&
      version != WMT_VER_9_0)
    return E_INVALIDARG;
  *profile = new Profile;
  return S_OK;
}

HRESULT ProfileManager::GetCodecInfoCount(REFGUID majorType, DWORD* count) {
  return Get(static_cast<DWORD>(VisibleCodecs(majorType).size()), count);
}

HRESULT ProfileManager::GetCodecFormatCount(REFGUID majorType, DWORD codec, DWORD* count) {
  const auto codecs = VisibleCodecs(majorType);
  // codec indexes the visible list, so hiding a codec renumbers the ones after it.
  if (codec >= codecs.size()) return E_INVALIDARG;
  return Get(static_cast<DWORD>(codecs[codec]->formats.size()), count);
}

HRESULT ProfileManager::GetCodecFormat(REFGUID majorType, DWORD codec, DWORD format,
                                       IWMStreamConfig** config) {
  if (config == nullptr) return E_POINTER;
  const auto codecs = VisibleCodecs(majorType);
  if (codec >= codecs.size() || format >= codecs[codec]->formats.size()) return E_INVALIDARG;
  StreamSettings settings;
  settings.streamType = majorType;
  settings.type = codecs[codec]->formats[format];
  const auto* wf = settings.type.FormatAs<WAVEFORMATEX>();
  // The audio bitrate in bits comes from bytes per second: 16000 bytes/s gives 128000.
  if (majorType == MEDIATYPE_Audio && wf != nullptr) settings.bitrate = wf->nAvgBytesPerSec * 8;
  *config = new StreamConfig(std::move(settings));
  return S_OK;
}

// ---- InputProps

HRESULT InputProps::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown || iid == IID_IWMMediaProps || iid == IID_IWMInputMediaProps)
    return Give(this, object);
  return E_NOINTERFACE;
}
HRESULT InputProps::GetType(GUID* type) { return Get(type_.head.majortype, type); }
HRESULT InputProps::GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) {
  return type_.CopyOut(type, size);
}
HRESULT InputProps::SetMediaType(WM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  // Any type is stored, with no check of its major type.
  type_.Set(*type);
  return S_OK;
}
HRESULT InputProps::GetConnectionName(WCHAR* name, WORD* length) {
  return CopyText(connection_, name, length);
}

// ---- Buffer

HRESULT Buffer::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown || iid == IID_INSSBuffer) return Give(this, object);
  return E_NOINTERFACE;
}
HRESULT Buffer::GetLength(DWORD* length) { return Get(length_, length); }
HRESULT Buffer::SetLength(DWORD length) {
  // The length may grow up to the capacity of bytes_ but not beyond it.
  if (length > bytes_.size()) return E_INVALIDARG;
  length_ = length;
  return S_OK;
}
HRESULT Buffer::GetMaxLength(DWORD* length) {
  return Get(static_cast<DWORD>(bytes_.size()), length);
}
HRESULT Buffer::GetBuffer(BYTE** buffer) { return Get(bytes_.data(), buffer); }

}  // namespace wmf

HRESULT WMCreateProfileManager(IWMProfileManager** manager) {
  // The caller receives the new manager through *manager.
  if (manager == nullptr) return E_POINTER;
  *manager = new wmf::ProfileManager;
  return S_OK;
}
