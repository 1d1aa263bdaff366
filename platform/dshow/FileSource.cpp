// The file source: one output pin carrying the file as a byte stream, typed by a look at its
// first bytes. Parsers downstream read the file through the source's IFileSourceFilter.
#include <cstdio>
#include <vector>

#include "SystemFilters.h"
#include "dshow/BaseFilter.h"
#include "win32/Error.h"
#include "win32/Strings.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace dshow {
namespace {

// readable reports whether the file could be opened, apart from whether its type was recognised: a
// file that opens but is empty or of an unknown type gives GUID_NULL with readable set to true.
GUID ProbeSubtype(const std::string& path, bool* readable) {
  *readable = false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return GUID_NULL;
  // The zeroed bytes after the 4096 read are the padding libavformat's probe requires past the
  // data.
  std::vector<unsigned char> head(4096 + AVPROBE_PADDING_SIZE, 0);
  const size_t n = std::fread(head.data(), 1, 4096, f);
  std::fclose(f);
  *readable = true;
  AVProbeData probe{};
  probe.filename = path.c_str();
  probe.buf = head.data();
  // Only the bytes actually read count, so a short file is probed on its real length.
  probe.buf_size = static_cast<int>(n);
  // The second argument marks the file as opened, so the probe judges by content as well as by
  // name.
  const AVInputFormat* format = av_probe_input_format(&probe, 1);
  if (format == nullptr) return GUID_NULL;
  const std::string name = format->name;
  if (name == "wav") return MEDIASUBTYPE_WAVE;
  if (name == "mp3") return MEDIASUBTYPE_MPEG1Audio;
  if (name == "mpeg") return MEDIASUBTYPE_MPEG1System;
  if (name == "avi") return MEDIASUBTYPE_Avi;
  if (name == "asf") return MEDIASUBTYPE_Asf;
  return GUID_NULL;
}

class AsyncReader;

class ReaderPin final : public CBasePin {
 public:
  ReaderPin(CBaseFilter* filter, CCritSec* lock, HRESULT* result)
      : CBasePin(L"file source output", filter, lock, result, L"Output", PINDIR_OUTPUT) {}
  // Load sets this before the pin becomes visible.
  void SetSubtype(const GUID& subtype) { subtype_ = subtype; }

  HRESULT CheckMediaType(const CMediaType* mt) override {
    // Only the probed stream type is accepted; anything else gives S_FALSE.
    return mt->majortype == MEDIATYPE_Stream && mt->subtype == subtype_ ? S_OK : S_FALSE;
  }
  HRESULT GetMediaType(int position, CMediaType* mt) override {
    if (position < 0) return E_INVALIDARG;
    // The pin offers exactly one type, at position 0.
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Stream);
    mt->SetSubtype(&subtype_);
    mt->SetFormatType(&FORMAT_None);
    return S_OK;
  }
  // Flushing is refused at both its start and its end.
  HRESULT BeginFlush() override { return E_UNEXPECTED; }
  HRESULT EndFlush() override { return E_UNEXPECTED; }

 private:
  GUID subtype_ = GUID_NULL;
};

class AsyncReader final : public CBaseFilter, public IFileSourceFilter {
 public:
  explicit AsyncReader(HRESULT* result)
      : CBaseFilter(L"File Source (Async.)", nullptr, &lock_, CLSID_AsyncReader, result),
        pin_(this, &lock_, result) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IFileSourceFilter)
      return GetInterface(static_cast<IFileSourceFilter*>(this), object);
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
  }
  // Until Load succeeds, the filter shows no pins.
  int GetPinCount() override { return path_.empty() ? 0 : 1; }
  CBasePin* GetPin(int n) override { return n == 0 && !path_.empty() ? &pin_ : nullptr; }

  HRESULT Load(LPCWSTR file, const AM_MEDIA_TYPE*) override {
    if (file == nullptr) return E_POINTER;
    CAutoLock hold(&lock_);
    // A source loads only one file; a second Load fails.
    if (!path_.empty()) return E_UNEXPECTED;
    bool readable = false;
    const GUID subtype = ProbeSubtype(win32::ToUtf8(file), &readable);
    // A file that cannot be opened gives file not found; one that opens but is not recognised
    // still loads, with a GUID_NULL subtype.
    if (!readable) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    pin_.SetSubtype(subtype);
    path_ = file;
    return S_OK;
  }

  HRESULT GetCurFile(LPWSTR* file, AM_MEDIA_TYPE* mt) override {
    if (file == nullptr) return E_POINTER;
    CAutoLock hold(&lock_);
    *file = static_cast<LPWSTR>(CoTaskMemAlloc((path_.size() + 1) * sizeof(wchar_t)));
    if (*file == nullptr) return E_OUTOFMEMORY;
    std::copy(path_.begin(), path_.end(), *file);
    (*file)[path_.size()] = 0;
    if (mt != nullptr) {
      CMediaType type;
      // The media type copied out is the pin's single type.
      pin_.GetMediaType(0, &type);
      CopyMediaType(mt, &type);
    }
    return S_OK;
  }

 private:
  // Declared before pin_, so the lock exists when the pin is constructed with a pointer to it.
  CCritSec lock_;
  ReaderPin pin_;
  std::wstring path_;
};

}  // namespace

HRESULT CreateFileSource(REFIID iid, void** object) {
  HRESULT made = S_OK;
  // A constructor failure reported through made takes precedence over the result of the interface
  // query.
  const HRESULT hr = CreateObject<AsyncReader>(iid, object, &made);
  return FAILED(made) ? made : hr;
}

}  // namespace dshow
