/*
 * Declares the COM-style objects that the writer hands out and takes back. The Object template
 * gives every class a single atomic reference count that is shared by all the interfaces it
 * implements. StreamConfig wraps one StreamSettings value. Profile keeps a list of StreamConfig
 * pointers and can copy their settings out, and the Writer reads those copies when a profile is
 * set. InputProps pairs a connection name with a MediaTypeData, Buffer is a byte vector with a
 * separate used length, and InputFormats gives each major type's accepted input formats in a fixed
 * order.
 */
#pragma once
// The writer's small objects: media properties, stream configurations, profiles, the codec
// list and sample buffers.
#include <atomic>
#include <string>
#include <vector>

#include "wmf/Wmf.h"

namespace wmf {

// Reference counting and interface lookup for objects that implement several interfaces.
template <class... Interfaces>
class Object : public Interfaces... {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;
  // Returns the count after the increment. Callers use this value only as information, never to
  // decide ownership.
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The decrement and the read are one atomic step, so two threads releasing at once cannot both
    // see zero.
    const ULONG left = --refs_;
    // The object deletes itself on the last release, so nothing may touch it after a call that
    // returned 0.
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Hands out `self` (already cast to the asked interface) with a reference.
  HRESULT Give(void* self, void** object) {
    *object = self;
    // Every pointer handed out through QueryInterface carries its own reference, which the caller
    // must release.
    AddRef();
    return S_OK;
  }

 private:
  // Starts at 1 so that the creator of a `new` object already holds a reference. Code such as
  // Writer::GetInputProps can therefore return a freshly made object without calling AddRef.
  std::atomic<ULONG> refs_{1};
};

// A media type with its own format block.
struct MediaTypeData {
  AM_MEDIA_TYPE head{};
  // Holds the format block's bytes in this struct, so a copy of MediaTypeData carries its own
  // block.
  std::vector<BYTE> format;

  void Set(const AM_MEDIA_TYPE& type);
  // Fills a caller's buffer: the type followed by its format block.
  HRESULT CopyOut(WM_MEDIA_TYPE* type, DWORD* size) const;
  template <class T>
  const T* FormatAs() const {
    // Gives nullptr when the block is shorter than T. For example, a block the size of a
    // WAVEFORMATEX read as a VIDEOINFOHEADER gives nullptr, so every caller must check the result
    // before reading through it.
    return format.size() >= sizeof(T) ? reinterpret_cast<const T*>(format.data()) : nullptr;
  }
};

// Copies a text into a caller's buffer of `length` characters (with the terminator).
HRESULT CopyText(const std::wstring& text, WCHAR* buffer, WORD* length);

// A plain value copy of one stream's configuration. The writer divides keyFrameSpacing by the
// frame duration, so both are in the same time units.
struct StreamSettings {
  GUID streamType = GUID_NULL;
  WORD number = 0;
  std::wstring name;
  std::wstring connection;
  DWORD bitrate = 0;
  DWORD bufferWindow = 0;
  MediaTypeData type;
  DWORD quality = 0;
  LONGLONG keyFrameSpacing = 0;
  WORD complexity = 0;
};

class StreamConfig final : public Object<IWMStreamConfig, IWMVideoMediaProps, IWMPropertyVault> {
 public:
  explicit StreamConfig(StreamSettings settings) : s(std::move(settings)) {}
  HRESULT QueryInterface(REFIID iid, void** object) override;
  // One override here covers the IUnknown methods inherited through all three interfaces, so every
  // interface pointer shares the same count.
  ULONG AddRef() override { return Object::AddRef(); }
  ULONG Release() override { return Object::Release(); }

  HRESULT GetStreamType(GUID* type) override;
  HRESULT GetStreamNumber(WORD* number) override;
  HRESULT SetStreamNumber(WORD number) override;
  HRESULT GetStreamName(WCHAR* name, WORD* length) override;
  HRESULT SetStreamName(LPCWSTR name) override;
  HRESULT GetConnectionName(WCHAR* name, WORD* length) override;
  HRESULT SetConnectionName(LPCWSTR name) override;
  HRESULT GetBitrate(DWORD* bitrate) override;
  HRESULT SetBitrate(DWORD bitrate) override;
  HRESULT GetBufferWindow(DWORD* milliseconds) override;
  HRESULT SetBufferWindow(DWORD milliseconds) override;

  HRESULT GetType(GUID* type) override;
  HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override;
  HRESULT SetMediaType(WM_MEDIA_TYPE* type) override;
  HRESULT GetMaxKeyFrameSpacing(LONGLONG* time) override;
  HRESULT SetMaxKeyFrameSpacing(LONGLONG time) override;
  HRESULT GetQuality(DWORD* quality) override;
  HRESULT SetQuality(DWORD quality) override;

  HRESULT GetPropertyByName(LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value,
                            DWORD* size) override;
  HRESULT SetProperty(LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value, DWORD size) override;

  // Public so that Profile and the writer can read the settings directly rather than through the
  // COM getters.
  StreamSettings s;
};

class Profile final : public Object<IWMProfile> {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override;
  HRESULT GetStreamCount(DWORD* count) override;
  HRESULT GetStream(DWORD index, IWMStreamConfig** stream) override;
  HRESULT CreateNewStream(REFGUID streamType, IWMStreamConfig** stream) override;
  HRESULT AddStream(IWMStreamConfig* stream) override;
  // Returns copies, so the caller can keep using them after the profile is released.
  std::vector<StreamSettings> Streams() const;

 private:
  // Private, so the object can only be destroyed through Release, which means a Profile must be
  // created with `new`.
  ~Profile() override;
  std::vector<StreamConfig*> streams_;
};

class ProfileManager final : public Object<IWMProfileManager, IWMCodecInfo> {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return Object::AddRef(); }
  ULONG Release() override { return Object::Release(); }
  HRESULT CreateEmptyProfile(WMT_VERSION version, IWMProfile** profile) override;
  HRESULT GetCodecInfoCount(REFGUID majorType, DWORD* count) override;
  HRESULT GetCodecFormatCount(REFGUID majorType, DWORD codec, DWORD* count) override;
  HRESULT GetCodecFormat(REFGUID majorType, DWORD codec, DWORD format,
                         IWMStreamConfig** config) override;
};

class InputProps final : public Object<IWMInputMediaProps> {
 public:
  InputProps(std::wstring connection, MediaTypeData type)
      : connection_(std::move(connection)), type_(std::move(type)) {}
  HRESULT QueryInterface(REFIID iid, void** object) override;
  HRESULT GetType(GUID* type) override;
  HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override;
  HRESULT SetMediaType(WM_MEDIA_TYPE* type) override;
  HRESULT GetConnectionName(WCHAR* name, WORD* length) override;
  // Lets the writer read the type directly, without the caller-buffer copy that GetMediaType
  // needs.
  const MediaTypeData& Type() const { return type_; }

 private:
  std::wstring connection_;
  MediaTypeData type_;
};

class Buffer final : public Object<INSSBuffer> {
 public:
  // A new buffer reports its full size as its length until SetLength changes it.
  explicit Buffer(DWORD size) : bytes_(size), length_(size) {}
  HRESULT QueryInterface(REFIID iid, void** object) override;
  HRESULT GetLength(DWORD* length) override;
  HRESULT SetLength(DWORD length) override;
  HRESULT GetMaxLength(DWORD* length) override;
  HRESULT GetBuffer(BYTE** buffer) override;

 private:
  std::vector<BYTE> bytes_;
  // The number of bytes in use. The maximum length is bytes_.size().
  DWORD length_;
};

// The formats a writer input takes for a stream of this major type, in order.
std::vector<MediaTypeData> InputFormats(REFGUID streamType);

}  // namespace wmf
