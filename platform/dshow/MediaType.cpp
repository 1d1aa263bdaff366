// Media types and checked views of their format blocks.
#include "dshow/MediaType.h"

#include <cstdlib>
#include <cstring>

void FreeMediaType(AM_MEDIA_TYPE& mt) {
  // The format block is freed if either its size or its pointer is set. Both are then cleared, so
  // a second call frees nothing.
  if (mt.cbFormat != 0 || mt.pbFormat != nullptr) CoTaskMemFree(mt.pbFormat);
  mt.cbFormat = 0;
  mt.pbFormat = nullptr;
  // The media type holds one reference on pUnk, which is dropped here.
  if (mt.pUnk != nullptr) {
    mt.pUnk->Release();
    mt.pUnk = nullptr;
  }
}

void DeleteMediaType(AM_MEDIA_TYPE* mt) {
  if (mt == nullptr) return;
  FreeMediaType(*mt);
  CoTaskMemFree(mt);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
  if (target == nullptr || source == nullptr) return E_POINTER;
  *target = *source;
  if (source->cbFormat != 0 && source->pbFormat != nullptr) {
    target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
    if (target->pbFormat == nullptr) {
      target->cbFormat = 0;
      // pUnk is cleared before any reference is taken, so freeing the failed target does not
      // release the source's reference.
      target->pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
  } else {
    // A size with no pointer, or a pointer with size zero, is copied as no block at all.
    target->cbFormat = 0;
    target->pbFormat = nullptr;
  }
  if (target->pUnk != nullptr) target->pUnk->AddRef();
  return S_OK;
}

// The result is allocated with CoTaskMemAlloc to pair with DeleteMediaType; it is nullptr if
// either allocation fails.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source) {
  auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (mt == nullptr) return nullptr;
  if (FAILED(CopyMediaType(mt, source))) {
    CoTaskMemFree(mt);
    return nullptr;
  }
  return mt;
}

CMediaType::CMediaType() { InitMediaType(); }

CMediaType::CMediaType(const GUID* majorType) {
  InitMediaType();
  majortype = *majorType;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& source) {
  InitMediaType();
  CopyMediaType(this, &source);
}

CMediaType::CMediaType(const CMediaType& source)
    : CMediaType(static_cast<const AM_MEDIA_TYPE&>(source)) {}

CMediaType::~CMediaType() { FreeMediaType(*this); }

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& source) {
  // Self-assignment is caught first, since freeing the format would also destroy the source.
  if (&source == this) return *this;
  FreeMediaType(*this);
  // A failed copy resets the type to empty rather than leaving half-copied fields.
  if (FAILED(CopyMediaType(this, &source))) InitMediaType();
  return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& source) {
  return *this = static_cast<const AM_MEDIA_TYPE&>(source);
}

bool CMediaType::operator==(const CMediaType& other) const {
  // Equality needs the three GUIDs and the format bytes to match; sample size, fixed-size flag and
  // pUnk are not compared.
  return majortype == other.majortype && subtype == other.subtype &&
         formattype == other.formattype && cbFormat == other.cbFormat &&
         (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

void CMediaType::InitMediaType() {
  std::memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
  // An empty type has fixed-size samples of 1 byte, null GUIDs and no format.
  lSampleSize = 1;
  bFixedSizeSamples = TRUE;
}

void CMediaType::SetSampleSize(ULONG size) {
  // A size of 0 means variable-size samples, not samples of zero bytes.
  if (size == 0) {
    SetVariableSize();
  } else {
    bFixedSizeSamples = TRUE;
    lSampleSize = size;
  }
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
  ResetFormatBuffer();
  // Any old block is freed first, so a zero length leaves the type with no format and returns
  // nullptr.
  if (length == 0) return nullptr;
  pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(length));
  if (pbFormat == nullptr) return nullptr;
  // The block is zero-filled, so callers that set only some fields leave the rest at 0.
  std::memset(pbFormat, 0, length);
  cbFormat = length;
  return pbFormat;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
  // Shrinking keeps the same buffer and only lowers cbFormat. Growing copies the old bytes into a
  // new zeroed buffer; if that allocation fails, the old buffer stays in place.
  if (length <= cbFormat) {
    cbFormat = length;
    return pbFormat;
  }
  auto* grown = static_cast<BYTE*>(CoTaskMemAlloc(length));
  if (grown == nullptr) return nullptr;
  std::memset(grown, 0, length);
  if (cbFormat != 0) std::memcpy(grown, pbFormat, cbFormat);
  CoTaskMemFree(pbFormat);
  pbFormat = grown;
  cbFormat = length;
  return pbFormat;
}

bool CMediaType::SetFormat(const BYTE* format, ULONG length) {
  if (length == 0) {
    ResetFormatBuffer();
    return true;
  }
  if (AllocFormatBuffer(length) == nullptr) return false;
  std::memcpy(pbFormat, format, length);
  return true;
}

void CMediaType::ResetFormatBuffer() {
  if (pbFormat != nullptr) CoTaskMemFree(pbFormat);
  pbFormat = nullptr;
  cbFormat = 0;
}

bool CMediaType::MatchesPartial(const CMediaType* partial) const {
  // A GUID_NULL field in the partial type matches anything. A given format type also requires the
  // same format block size and bytes.
  if (partial->majortype != GUID_NULL && partial->majortype != majortype) return false;
  if (partial->subtype != GUID_NULL && partial->subtype != subtype) return false;
  if (partial->formattype != GUID_NULL) {
    if (partial->formattype != formattype || partial->cbFormat != cbFormat) return false;
    if (cbFormat != 0 && std::memcmp(partial->pbFormat, pbFormat, cbFormat) != 0) return false;
  }
  return true;
}

bool CMediaType::IsPartiallySpecified() const {
  return majortype == GUID_NULL || subtype == GUID_NULL || formattype == GUID_NULL;
}

const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE* mt) {
  if (mt == nullptr || mt->formattype != FORMAT_WaveFormatEx || mt->pbFormat == nullptr ||
      mt->cbFormat < sizeof(WAVEFORMATEX))
    return nullptr;
  const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
  // The extra bytes it announces must be there too.
  if (mt->cbFormat < sizeof(WAVEFORMATEX) + wf->cbSize) return nullptr;
  return wf;
}

const VIDEOINFOHEADER* VideoInfoOf(const AM_MEDIA_TYPE* mt) {
  if (mt == nullptr || mt->formattype != FORMAT_VideoInfo || mt->pbFormat == nullptr ||
      mt->cbFormat < sizeof(VIDEOINFOHEADER))
    return nullptr;
  return reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
}

const VIDEOINFOHEADER2* VideoInfo2Of(const AM_MEDIA_TYPE* mt) {
  if (mt == nullptr || mt->formattype != FORMAT_VideoInfo2 || mt->pbFormat == nullptr ||
      mt->cbFormat < sizeof(VIDEOINFOHEADER2))
    return nullptr;
  return reinterpret_cast<const VIDEOINFOHEADER2*>(mt->pbFormat);
}

const BITMAPINFOHEADER* BitmapHeaderOf(const AM_MEDIA_TYPE* mt) {
  if (const VIDEOINFOHEADER* vih = VideoInfoOf(mt)) return &vih->bmiHeader;
  if (const VIDEOINFOHEADER2* vih2 = VideoInfo2Of(mt)) return &vih2->bmiHeader;
  return nullptr;
}

GUID GetBitmapSubtype(const BITMAPINFOHEADER* header) {
  if (header == nullptr) return GUID_NULL;
  // Uncompressed bitmaps map by bit depth. 16 bits with bitfields counts as RGB565 and plain 16
  // bits as RGB555; any other depth gets GUID_NULL.
  if (header->biCompression == BI_RGB || header->biCompression == BI_BITFIELDS) {
    switch (header->biBitCount) {
      case 8:
        return MEDIASUBTYPE_RGB8;
      case 16:
        return header->biCompression == BI_BITFIELDS ? MEDIASUBTYPE_RGB565 : MEDIASUBTYPE_RGB555;
      case 24:
        return MEDIASUBTYPE_RGB24;
      case 32:
        return MEDIASUBTYPE_RGB32;
      default:
        return GUID_NULL;
    }
  }
  // Any other compression value is taken as a FOURCC.
  return FourccGuid(header->biCompression);
}

DWORD GetBitmapSize(const BITMAPINFOHEADER* header) {
  if (header == nullptr) return 0;
  // A compressed bitmap that states its image size uses that size; otherwise the size is computed
  // as for RGB.
  if (header->biCompression != BI_RGB && header->biCompression != BI_BITFIELDS &&
      header->biSizeImage != 0)
    return header->biSizeImage;
  // Each row is padded to a multiple of 4 bytes. For example, 3 pixels at 24 bits is 72 bits,
  // rounded up to 96 bits, a stride of 12 bytes.
  const DWORD stride = ((static_cast<DWORD>(header->biWidth) * header->biBitCount + 31) / 32) * 4;
  // Top-down bitmaps have a negative height, and its absolute value gives the row count.
  const LONG h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  return stride * static_cast<DWORD>(h);
}
