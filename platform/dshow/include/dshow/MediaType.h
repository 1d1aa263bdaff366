#pragma once
// Media types: the owning wrapper, the free and copy helpers, and checked views of the format
// block. A format block is read as a structure only when the format type says so and the block
// is at least that large.
#include "dshow/Interfaces.h"

// Frees the format block and the held object, leaving the type without a format.
void FreeMediaType(AM_MEDIA_TYPE& mt);
// Frees a type allocated with CoTaskMemAlloc (what enumerators and GetFormat hand out).
void DeleteMediaType(AM_MEDIA_TYPE* mt);
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
// A copy in task memory; null when memory runs out.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);

class CMediaType : public AM_MEDIA_TYPE {
 public:
  CMediaType();
  explicit CMediaType(const GUID* majorType);
  CMediaType(const AM_MEDIA_TYPE& source);  // NOLINT: copies, like the structure it wraps
  CMediaType(const CMediaType& source);
  ~CMediaType();
  CMediaType& operator=(const AM_MEDIA_TYPE& source);
  CMediaType& operator=(const CMediaType& source);
  // Same major type, subtype, format type and format bytes.
  bool operator==(const CMediaType& other) const;
  bool operator!=(const CMediaType& other) const { return !(*this == other); }

  bool IsValid() const { return majortype != GUID_NULL; }
  const GUID* Type() const { return &majortype; }
  void SetType(const GUID* type) { majortype = *type; }
  const GUID* Subtype() const { return &subtype; }
  void SetSubtype(const GUID* type) { subtype = *type; }
  const GUID* FormatType() const { return &formattype; }
  void SetFormatType(const GUID* type) { formattype = *type; }
  BOOL IsFixedSize() const { return bFixedSizeSamples; }
  BOOL IsTemporalCompressed() const { return bTemporalCompression; }
  ULONG GetSampleSize() const { return bFixedSizeSamples ? lSampleSize : 0; }
  void SetSampleSize(ULONG size);
  void SetVariableSize() { bFixedSizeSamples = FALSE; }
  void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }
  BYTE* Format() const { return pbFormat; }
  ULONG FormatLength() const { return cbFormat; }
  // A zeroed format block of `length` bytes (the old one is freed); null when out of memory.
  BYTE* AllocFormatBuffer(ULONG length);
  BYTE* ReallocFormatBuffer(ULONG length);
  bool SetFormat(const BYTE* format, ULONG length);
  void ResetFormatBuffer();
  // A partial type matches when every field it sets (non-null GUIDs) agrees.
  bool MatchesPartial(const CMediaType* partial) const;
  bool IsPartiallySpecified() const;
  void InitMediaType();
};

// The structures behind a format block, or null when the type carries another format or a
// block too short to hold it.
const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE* mt);
const VIDEOINFOHEADER* VideoInfoOf(const AM_MEDIA_TYPE* mt);
const VIDEOINFOHEADER2* VideoInfo2Of(const AM_MEDIA_TYPE* mt);
// The bitmap header of a FORMAT_VideoInfo or FORMAT_VideoInfo2 type.
const BITMAPINFOHEADER* BitmapHeaderOf(const AM_MEDIA_TYPE* mt);

// Bitmap helpers: the RGB or FOURCC subtype of a bitmap header, and its image size (rows padded
// to 4 bytes for RGB).
GUID GetBitmapSubtype(const BITMAPINFOHEADER* header);
DWORD GetBitmapSize(const BITMAPINFOHEADER* header);
