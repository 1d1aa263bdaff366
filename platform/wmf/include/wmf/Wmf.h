#pragma once
// The Windows Media writer: profiles of streams, the codec list, a writer with one input per
// profile stream, and samples. Files are real ASF written by libavformat.
//
// One deviation stays visible here: the video codec answers as WMV3 everywhere (codec list,
// profile, input mapping), but the file carries WMV2 video, the nearest encoder Debian has.
// Audio is WMA version 2 as asked.
#include "dshow/Interfaces.h"

#define WMF_IID(name, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7) \
  inline constexpr IID name = {d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}}
#define WMF_INTERFACE_END(name) \
 protected:                     \
  ~name() = default

using QWORD = ULONGLONG;
using WM_MEDIA_TYPE = AM_MEDIA_TYPE;

#define NS_E_INVALID_INPUT_FORMAT static_cast<HRESULT>(0xC00D0BB8u)
#define NS_E_INVALID_INPUT_NUMBER static_cast<HRESULT>(0xC00D0BBAu)
#define NS_E_INVALID_REQUEST static_cast<HRESULT>(0xC00D002Bu)
#define NS_E_NO_PROFILE static_cast<HRESULT>(0xC00D0BC4u)
#define ASF_E_BUFFERTOOSMALL static_cast<HRESULT>(0xC00D07D4u)

enum WMT_VERSION : DWORD {
  WMT_VER_4_0 = 0x00040000,
  WMT_VER_7_0 = 0x00070000,
  WMT_VER_8_0 = 0x00080000,
  WMT_VER_9_0 = 0x00090000
};
enum WMT_ATTR_DATATYPE : DWORD {
  WMT_TYPE_DWORD = 0,
  WMT_TYPE_STRING = 1,
  WMT_TYPE_BINARY = 2,
  WMT_TYPE_BOOL = 3,
  WMT_TYPE_QWORD = 4,
  WMT_TYPE_WORD = 5,
  WMT_TYPE_GUID = 6
};

#define WM_SF_CLEANPOINT 0x1u
#define WM_SF_DISCONTINUITY 0x2u

// Subtypes of the codec list.
inline constexpr GUID WMMEDIASUBTYPE_WMV3 = FourccGuid(MakeFourcc('W', 'M', 'V', '3'));
inline constexpr GUID WMMEDIASUBTYPE_WMAudioV2 = FourccGuid(0x0161);
inline constexpr GUID WMMEDIASUBTYPE_WMSP1 = FourccGuid(0x000A);
inline constexpr GUID WMFORMAT_VideoInfo = FORMAT_VideoInfo;
inline constexpr GUID WMFORMAT_WaveFormatEx = FORMAT_WaveFormatEx;

WMF_IID(IID_INSSBuffer, 0x927CF0DE, 0xDBC1, 0x4F20, 0x9C, 0xA2, 0x17, 0x27, 0x80, 0xBB, 0x32, 0xFE);
WMF_IID(IID_IWMMediaProps, 0x2E8A307A, 0x86CE, 0x4500, 0xA6, 0xC9, 0x43, 0x18, 0x72, 0xB0, 0x71,
        0xC9);
WMF_IID(IID_IWMVideoMediaProps, 0xBDCE40D6, 0xD29D, 0x444B, 0x8B, 0xF6, 0xD4, 0x9D, 0x20, 0xBD,
        0xE0, 0x41);
WMF_IID(IID_IWMInputMediaProps, 0x75BCFFEE, 0x10F9, 0x4325, 0x98, 0x44, 0x4C, 0x85, 0x1F, 0xF8,
        0x0D, 0x1D);
WMF_IID(IID_IWMPropertyVault, 0xBEB10ABF, 0x5EE7, 0x4FE0, 0x86, 0x78, 0x7E, 0x26, 0xD8, 0x87, 0x4A,
        0x73);
WMF_IID(IID_IWMStreamConfig, 0x3EB08380, 0x9D5F, 0x4968, 0xB5, 0xE6, 0xA0, 0x68, 0xFC, 0x96, 0x02,
        0x15);
WMF_IID(IID_IWMProfile, 0x20932907, 0xC72C, 0x4393, 0xA5, 0x7A, 0x27, 0xB8, 0xB1, 0x9F, 0x33, 0x2E);
WMF_IID(IID_IWMProfileManager, 0xE753CA7A, 0x5DA0, 0x448C, 0x97, 0x9E, 0x6B, 0x79, 0xF2, 0x3C, 0xE5,
        0x5C);
WMF_IID(IID_IWMCodecInfo, 0x5B2EA1F5, 0x526A, 0x40AB, 0x99, 0xD6, 0x54, 0xC5, 0x62, 0x8F, 0xB4,
        0x4D);
WMF_IID(IID_IWMWriter, 0x774BE408, 0xB756, 0x40B0, 0xA0, 0xA5, 0x0C, 0x5A, 0xC4, 0x01, 0x16, 0x54);
WMF_IID(IID_IWMHeaderInfo, 0x24FD533B, 0xE1F8, 0x48AA, 0x8C, 0x50, 0xC3, 0x25, 0x32, 0x5D, 0x34,
        0x71);
WMF_IID(IID_IWMWriterAdvanced, 0xB482F416, 0xB298, 0x447F, 0xA8, 0x85, 0x56, 0x52, 0x37, 0xA3, 0xCB,
        0x9B);
WMF_IID(IID_IWMWriterAdvanced2, 0x55C84179, 0x4A9C, 0x4344, 0xA8, 0xD5, 0x1E, 0x5B, 0xE7, 0x82,
        0x6A, 0x68);

struct INSSBuffer : IUnknown {
  virtual HRESULT GetLength(DWORD* length) = 0;
  virtual HRESULT SetLength(DWORD length) = 0;
  virtual HRESULT GetMaxLength(DWORD* length) = 0;
  virtual HRESULT GetBuffer(BYTE** buffer) = 0;
  WMF_INTERFACE_END(INSSBuffer);
};

struct IWMMediaProps : IUnknown {
  virtual HRESULT GetType(GUID* type) = 0;
  // With a null type, `size` receives the bytes needed (type and format block in one).
  virtual HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) = 0;
  virtual HRESULT SetMediaType(WM_MEDIA_TYPE* type) = 0;
  WMF_INTERFACE_END(IWMMediaProps);
};

struct IWMVideoMediaProps : IWMMediaProps {
  virtual HRESULT GetMaxKeyFrameSpacing(LONGLONG* time) = 0;
  virtual HRESULT SetMaxKeyFrameSpacing(LONGLONG time) = 0;
  virtual HRESULT GetQuality(DWORD* quality) = 0;
  virtual HRESULT SetQuality(DWORD quality) = 0;
  WMF_INTERFACE_END(IWMVideoMediaProps);
};

struct IWMInputMediaProps : IWMMediaProps {
  // Texts: with a null buffer, `length` receives the characters needed with the terminator.
  virtual HRESULT GetConnectionName(WCHAR* name, WORD* length) = 0;
  WMF_INTERFACE_END(IWMInputMediaProps);
};

struct IWMPropertyVault : IUnknown {
  virtual HRESULT GetPropertyByName(LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                    DWORD* size) = 0;
  virtual HRESULT SetProperty(LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value,
                              DWORD size) = 0;
  WMF_INTERFACE_END(IWMPropertyVault);
};

struct IWMStreamConfig : IUnknown {
  virtual HRESULT GetStreamType(GUID* type) = 0;
  virtual HRESULT GetStreamNumber(WORD* number) = 0;
  virtual HRESULT SetStreamNumber(WORD number) = 0;
  virtual HRESULT GetStreamName(WCHAR* name, WORD* length) = 0;
  virtual HRESULT SetStreamName(LPCWSTR name) = 0;
  virtual HRESULT GetConnectionName(WCHAR* name, WORD* length) = 0;
  virtual HRESULT SetConnectionName(LPCWSTR name) = 0;
  virtual HRESULT GetBitrate(DWORD* bitrate) = 0;
  virtual HRESULT SetBitrate(DWORD bitrate) = 0;
  virtual HRESULT GetBufferWindow(DWORD* milliseconds) = 0;
  virtual HRESULT SetBufferWindow(DWORD milliseconds) = 0;
  WMF_INTERFACE_END(IWMStreamConfig);
};

struct IWMProfile : IUnknown {
  virtual HRESULT GetStreamCount(DWORD* count) = 0;
  virtual HRESULT GetStream(DWORD index, IWMStreamConfig** stream) = 0;
  virtual HRESULT CreateNewStream(REFGUID streamType, IWMStreamConfig** stream) = 0;
  // Adds a copy of the stream's settings.
  virtual HRESULT AddStream(IWMStreamConfig* stream) = 0;
  WMF_INTERFACE_END(IWMProfile);
};

struct IWMProfileManager : IUnknown {
  virtual HRESULT CreateEmptyProfile(WMT_VERSION version, IWMProfile** profile) = 0;
  WMF_INTERFACE_END(IWMProfileManager);
};

// Codecs by major type in a fixed order; each codec's formats in a fixed order.
struct IWMCodecInfo : IUnknown {
  virtual HRESULT GetCodecInfoCount(REFGUID majorType, DWORD* count) = 0;
  virtual HRESULT GetCodecFormatCount(REFGUID majorType, DWORD codec, DWORD* count) = 0;
  virtual HRESULT GetCodecFormat(REFGUID majorType, DWORD codec, DWORD format,
                                 IWMStreamConfig** config) = 0;
  WMF_INTERFACE_END(IWMCodecInfo);
};

struct IWMWriter : IUnknown {
  // Makes one input per profile stream, named by the stream's connection name.
  virtual HRESULT SetProfile(IWMProfile* profile) = 0;
  virtual HRESULT SetOutputFilename(LPCWSTR name) = 0;
  virtual HRESULT GetInputCount(DWORD* count) = 0;
  virtual HRESULT GetInputProps(DWORD input, IWMInputMediaProps** props) = 0;
  virtual HRESULT SetInputProps(DWORD input, IWMInputMediaProps* props) = 0;
  virtual HRESULT GetInputFormatCount(DWORD input, DWORD* count) = 0;
  virtual HRESULT GetInputFormat(DWORD input, DWORD format, IWMInputMediaProps** props) = 0;
  virtual HRESULT BeginWriting() = 0;
  virtual HRESULT EndWriting() = 0;
  virtual HRESULT AllocateSample(DWORD size, INSSBuffer** sample) = 0;
  // `time` in 100 ns units.
  virtual HRESULT WriteSample(DWORD input, QWORD time, DWORD flags, INSSBuffer* sample) = 0;
  WMF_INTERFACE_END(IWMWriter);
};

struct IWMHeaderInfo : IUnknown {
  // Stream 0 is the file. A string's length is in bytes, taken as given.
  virtual HRESULT SetAttribute(WORD stream, LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value,
                               WORD length) = 0;
  virtual HRESULT GetAttributeByName(WORD* stream, LPCWSTR name, WMT_ATTR_DATATYPE* type,
                                     BYTE* value, WORD* length) = 0;
  WMF_INTERFACE_END(IWMHeaderInfo);
};

struct IWMWriterAdvanced : IUnknown {
  virtual HRESULT SetLiveSource(BOOL live) = 0;
  virtual HRESULT IsRealTime(BOOL* realTime) = 0;
  WMF_INTERFACE_END(IWMWriterAdvanced);
};

struct IWMWriterAdvanced2 : IWMWriterAdvanced {
  virtual HRESULT GetInputSetting(DWORD input, LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                  WORD* length) = 0;
  WMF_INTERFACE_END(IWMWriterAdvanced2);
};

#undef WMF_IID
#undef WMF_INTERFACE_END

HRESULT WMCreateWriter(IUnknown* certificate, IWMWriter** writer);
HRESULT WMCreateProfileManager(IWMProfileManager** manager);

namespace wmf {
// Test switch: a hidden codec (by subtype) is left out of the codec list.
void HideCodecForTesting(REFGUID subtype, bool hidden);
}  // namespace wmf
