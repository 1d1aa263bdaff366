#pragma once
// The capture pin of the layer's cameras: a list of formats (subtype, size, frame time) offered
// through the pin and its stream configuration; the pin category is capture. Once a format was
// set, as with a camera driver, it is the only one offered.
#include <vector>

#include "CameraSettings.h"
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

// A camera filter: a source serving the device's settings through the picture and lens setting
// interfaces, with the property pages of the groups the device has settings in.
class CameraFilter : public CSource, public ISpecifyPropertyPages {
 public:
  CameraFilter(LPCWSTR name, CLSID clsid, HRESULT* result)
      : CSource(name, nullptr, clsid, result), procAmp_(this), cameraControl_(this) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
  HRESULT GetPages(CAUUID* pages) override;

  HRESULT SettingRange(SettingGroup group, long property, long* min, long* max, long* step,
                       long* defaultValue, long* capsFlags);
  HRESULT SetSetting(SettingGroup group, long property, long value, long flags);
  HRESULT GetSetting(SettingGroup group, long property, long* value, long* flags);

 protected:
  // The device's settings; null when it has none.
  virtual CameraSettings* Settings() { return nullptr; }

 private:
  template <class Interface, SettingGroup kGroup>
  class Face final : public Interface {
   public:
    explicit Face(CameraFilter* owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
      return owner_->QueryInterface(iid, object);
    }
    ULONG AddRef() override { return owner_->AddRef(); }
    ULONG Release() override { return owner_->Release(); }
    HRESULT GetRange(long property, long* min, long* max, long* step, long* defaultValue,
                     long* capsFlags) override {
      return owner_->SettingRange(kGroup, property, min, max, step, defaultValue, capsFlags);
    }
    HRESULT Set(long property, long value, long flags) override {
      return owner_->SetSetting(kGroup, property, value, flags);
    }
    HRESULT Get(long property, long* value, long* flags) override {
      return owner_->GetSetting(kGroup, property, value, flags);
    }

   private:
    CameraFilter* owner_;
  };

  Face<IAMVideoProcAmp, SettingGroup::kVideoProcAmp> procAmp_;
  Face<IAMCameraControl, SettingGroup::kCameraControl> cameraControl_;
};

}  // namespace dshow
