#pragma once
// The capture pin of the layer's cameras: a list of formats (subtype, size, frame time) offered
// through the pin and its stream configuration; the pin category is capture. Once a format was
// set, as with a camera driver, it is the only one offered.
#include <vector>

#include "dshow/Source.h"

namespace dshow {

struct VideoFormat {
  GUID subtype;
  WORD bits;
  DWORD compression;  // BI_RGB or the FOURCC
  LONG width;
  LONG height;
  REFERENCE_TIME frameTime;
};

// Bytes of one picture (RGB rows padded to 4 bytes).
DWORD ImageSize(const VideoFormat& f);
void MakeVideoType(const VideoFormat& f, CMediaType* mt);

class VideoCaptureStream : public CSourceStream, public IKsPropertySet, public IAMStreamConfig {
 public:
  VideoCaptureStream(HRESULT* result, CSource* filter, std::vector<VideoFormat> formats);
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return NonDelegatingQueryInterface(iid, object);
  }
  ULONG AddRef() override { return NonDelegatingAddRef(); }
  ULONG Release() override { return NonDelegatingRelease(); }
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;

  // IKsPropertySet
  HRESULT Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_NOTIMPL; }
  HRESULT Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data,
              DWORD length, DWORD* returned) override;
  HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) override;
  // IAMStreamConfig
  HRESULT SetFormat(AM_MEDIA_TYPE* mt) override;
  HRESULT GetFormat(AM_MEDIA_TYPE** mt) override;
  HRESULT GetNumberOfCapabilities(int* count, int* size) override;
  HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) override;

 protected:
  // The listed format the connection uses (its frame time from the connection's type).
  const VideoFormat* Current(REFERENCE_TIME* frameTime);

 private:
  const VideoFormat* Find(const CMediaType* mt) const;

  std::vector<VideoFormat> formats_;
  CMediaType preferred_;
  bool formatSet_ = false;
};

// A camera filter: a source whose property pages are asked for but has none to show.
class CameraFilter : public CSource, public ISpecifyPropertyPages {
 public:
  CameraFilter(LPCWSTR name, CLSID clsid, HRESULT* result)
      : CSource(name, nullptr, clsid, result) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_ISpecifyPropertyPages)
      return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    return CSource::NonDelegatingQueryInterface(iid, object);
  }
  HRESULT GetPages(CAUUID* pages) override {
    if (pages == nullptr) return E_POINTER;
    pages->cElems = 0;
    pages->pElems = nullptr;
    return S_OK;
  }
};

}  // namespace dshow
