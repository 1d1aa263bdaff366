/*
 * A media type ties these declarations together: its majortype and subtype GUIDs name the stream,
 * and its formattype GUID tells which structure below fills the cbFormat bytes at pbFormat.
 * FourccGuid builds the subtypes of FOURCC codes and wave tags, so their first field carries the
 * code; the other GUIDs are fixed values. The static assertions fail the build whenever a
 * structure's size drifts.
 */
#pragma once
// DirectShow's plain types: media types and their format blocks, times, pin and filter
// records, the result codes, and the GUIDs of media types, categories and system classes.
// Structures keep the Windows field order; sizes follow from LP64 (AM_MEDIA_TYPE is 88 bytes).
#include "com/Com.h"
#include "com/OleAuto.h"
#include "win32/Gdi.h"

using REFERENCE_TIME = LONGLONG;
using REFTIME = double;
using OAFilterState = LONG;
using OAHWND = LONG_PTR;
using OAEVENT = LONG_PTR;

// One second is 10,000,000 units, so 1.5 s is 15,000,000 and a frame at 30 per second lasts
// 333,333 after integer division.
inline constexpr REFERENCE_TIME kUnitsPerSecond = 10000000;  // 100 ns units

// The GUID of a FOURCC or wave-format-tag subtype: XXXXXXXX-0000-0010-8000-00AA00389B71.
inline constexpr GUID FourccGuid(DWORD code) {
  // Only the first field varies; FourccGuid(WAVE_FORMAT_PCM) puts 1 there, which is how
  // MEDIASUBTYPE_PCM is built.
  return {code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
// The first character becomes the lowest byte, so MakeFourcc('a','b','c','d') is 0x64636261; the
// cast to BYTE keeps a negative char from sign-extending into the higher bytes.
inline constexpr DWORD MakeFourcc(char a, char b, char c, char d) {
  return static_cast<DWORD>(static_cast<BYTE>(a)) |
         (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
         (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) |
         (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}

// lSampleSize counts only while bFixedSizeSamples is set, as CMediaType::GetSampleSize shows; pUnk
// is the held object that FreeMediaType releases along with pbFormat.
struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  GUID formattype;
  IUnknown* pUnk;
  ULONG cbFormat;
  BYTE* pbFormat;
};
static_assert(sizeof(AM_MEDIA_TYPE) == 88);

#pragma pack(push, 1)
// The fields add up to 18 bytes; packing to 1 stops the compiler from padding the end to 20 for
// DWORD alignment, which the assertion checks.
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  // In the wave convention, 16-bit stereo has a block of 4 bytes, so at 48000 samples per second
  // nAvgBytesPerSec is 192000.
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
using LPWAVEFORMATEX = WAVEFORMATEX*;
#define WAVE_FORMAT_PCM 1
#define WAVE_FORMAT_IEEE_FLOAT 3
#define WAVE_FORMAT_MPEG 0x50
#define WAVE_FORMAT_MPEGLAYER3 0x55

// Two 16-byte rectangles, two DWORDs and the 8-byte frame time put bmiHeader at offset 48, and its
// 40 bytes make the asserted 88.
struct VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88);

// The six extra DWORDs move bmiHeader 24 bytes later than in VIDEOINFOHEADER, so the format type
// must be checked before reading the header, as BitmapHeaderOf does.
struct VIDEOINFOHEADER2 {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  DWORD dwInterlaceFlags;
  DWORD dwCopyProtectFlags;
  DWORD dwPictAspectRatioX;
  DWORD dwPictAspectRatioY;
  DWORD dwControlFlags;
  DWORD dwReserved2;
  BITMAPINFOHEADER bmiHeader;
};

// The frame intervals are in 100-ns units, so a camera that reaches 30 frames per second reports a
// MinFrameInterval of 333333.
struct VIDEO_STREAM_CONFIG_CAPS {
  GUID guid;
  ULONG VideoStandard;
  SIZE InputSize;
  SIZE MinCroppingSize;
  SIZE MaxCroppingSize;
  int CropGranularityX;
  int CropGranularityY;
  int CropAlignX;
  int CropAlignY;
  SIZE MinOutputSize;
  SIZE MaxOutputSize;
  int OutputGranularityX;
  int OutputGranularityY;
  int StretchTapsX;
  int StretchTapsY;
  int ShrinkTapsX;
  int ShrinkTapsY;
  LONGLONG MinFrameInterval;
  LONGLONG MaxFrameInterval;
  LONG MinBitsPerSecond;
  LONG MaxBitsPerSecond;
};
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128);

#ifndef BI_RGB
// biCompression holds BI_RGB for plain RGB, BI_BITFIELDS when colour masks follow the header, or
// else a MakeFourcc code.
#define BI_RGB 0u
#define BI_BITFIELDS 3u
#endif

struct ALLOCATOR_PROPERTIES {
  LONG cBuffers;
  LONG cbBuffer;
  LONG cbAlign;
  LONG cbPrefix;
};

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
// The values rise from stopped through paused to running, and OAFilterState carries the same
// numbers.
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

#define MAX_PIN_NAME 128
#define MAX_FILTER_NAME 128

struct IBaseFilter;
struct IFilterGraph;

struct PIN_INFO {
  IBaseFilter* pFilter;  // holds a reference
  PIN_DIRECTION dir;
  WCHAR achName[MAX_PIN_NAME];
};

struct FILTER_INFO {
  WCHAR achName[MAX_FILTER_NAME];
  IFilterGraph* pGraph;  // holds a reference
};

struct Quality {
  int Type;
  long Proportion;
  REFERENCE_TIME Late;
  REFERENCE_TIME TimeStamp;
};

// Merits.
#define MERIT_PREFERRED 0x800000u
// Higher merit is tried first when a graph picks filters; both compressor merits lie below
// MERIT_DO_NOT_USE, and the hardware one sits 0x50 above the software one.
#define MERIT_NORMAL 0x600000u
#define MERIT_UNLIKELY 0x400000u
#define MERIT_DO_NOT_USE 0x200000u
#define MERIT_SW_COMPRESSOR 0x100000u
#define MERIT_HW_COMPRESSOR 0x100050u

// Result codes.
#define VFW_S_NO_MORE_ITEMS static_cast<HRESULT>(0x00040103)
// Success codes keep the top bit clear, so SUCCEEDED holds for VFW_S_STATE_INTERMEDIATE even
// though the pause is unfinished.
#define VFW_S_STATE_INTERMEDIATE static_cast<HRESULT>(0x00040237)
#define VFW_S_PARTIAL_RENDER static_cast<HRESULT>(0x00040242)
// These literals exceed a signed 32-bit int, so they are written unsigned and then cast; the
// resulting HRESULT is negative, which is what FAILED tests.
#define VFW_E_INVALIDMEDIATYPE static_cast<HRESULT>(0x80040200u)
#define VFW_E_NEED_OWNER static_cast<HRESULT>(0x80040202u)
#define VFW_E_ALREADY_CONNECTED static_cast<HRESULT>(0x80040204u)
#define VFW_E_NO_ALLOCATOR static_cast<HRESULT>(0x8004020Au)
#define VFW_E_RUNTIME_ERROR static_cast<HRESULT>(0x8004020Bu)
#define VFW_E_BUFFER_NOTSET static_cast<HRESULT>(0x8004020Cu)
#define VFW_E_BUFFER_OVERFLOW static_cast<HRESULT>(0x8004020Du)
#define VFW_E_BADALIGN static_cast<HRESULT>(0x8004020Eu)
#define VFW_E_ALREADY_COMMITTED static_cast<HRESULT>(0x8004020Fu)
#define VFW_E_BUFFERS_OUTSTANDING static_cast<HRESULT>(0x80040210u)
#define VFW_E_NOT_COMMITTED static_cast<HRESULT>(0x80040211u)
#define VFW_E_SIZENOTSET static_cast<HRESULT>(0x80040212u)
#define VFW_E_NOT_CONNECTED static_cast<HRESULT>(0x80040209u)
#define VFW_E_NO_ACCEPTABLE_TYPES static_cast<HRESULT>(0x80040207u)
#define VFW_E_INVALID_DIRECTION static_cast<HRESULT>(0x80040208u)
#define VFW_E_NOT_FOUND static_cast<HRESULT>(0x80040216u)
#define VFW_E_CANNOT_CONNECT static_cast<HRESULT>(0x80040217u)
#define VFW_E_CANNOT_RENDER static_cast<HRESULT>(0x80040218u)
#define VFW_E_NOT_STOPPED static_cast<HRESULT>(0x80040224u)
#define VFW_E_WRONG_STATE static_cast<HRESULT>(0x80040227u)
#define VFW_E_TYPE_NOT_ACCEPTED static_cast<HRESULT>(0x8004022Au)
#define VFW_E_SAMPLE_REJECTED static_cast<HRESULT>(0x8004022Bu)
#define VFW_E_SAMPLE_REJECTED_EOS static_cast<HRESULT>(0x8004022Cu)
#define VFW_E_DUPLICATE_NAME static_cast<HRESULT>(0x8004022Du)
#define VFW_E_TIMEOUT static_cast<HRESULT>(0x8004022Eu)
#define VFW_E_INVALID_FILE_FORMAT static_cast<HRESULT>(0x8004022Fu)
#define VFW_E_NOT_IN_GRAPH static_cast<HRESULT>(0x8004025Fu)
#define VFW_E_NO_CLOCK static_cast<HRESULT>(0x80040213u)
#define VFW_E_UNSUPPORTED_STREAM static_cast<HRESULT>(0x80040265u)
#define VFW_E_NOT_PAUSED static_cast<HRESULT>(0x80040226u)
#define VFW_E_SAMPLE_TIME_NOT_SET static_cast<HRESULT>(0x80040249u)
#define VFW_E_MEDIA_TIME_NOT_SET static_cast<HRESULT>(0x80040251u)
#define VFW_S_NO_STOP_TIME static_cast<HRESULT>(0x00040270)
#define E_PROP_SET_UNSUPPORTED static_cast<HRESULT>(0x80070492u)
#define E_PROP_ID_UNSUPPORTED static_cast<HRESULT>(0x80070490u)

// Events of the graph.
#define EC_COMPLETE 0x01
// The renderer base posts EC_COMPLETE once WaitForEndOfStream returns at end of stream.
#define EC_USERABORT 0x02
#define EC_ERRORABORT 0x03
#define EC_TIME 0x04
#define EC_REPAINT 0x05
#define EC_STREAM_ERROR_STOPPED 0x06
#define EC_PAUSED 0x0E
#define EC_CLOCK_CHANGED 0x0D
#define EC_DEVICE_LOST 0x1F

// Allocator GetBuffer flags.
#define AM_GBF_PREVFRAMESKIPPED 1u
// These are bit flags that combine with |; with AM_GBF_NOWAIT, GetBuffer returns at once instead
// of waiting for a free buffer.
#define AM_GBF_NOTASYNCPOINT 2u
#define AM_GBF_NOWAIT 4u

// Seeking.
#define AM_SEEKING_NoPositioning 0x0u
// The positioning values form a two-bit field, not flags: callers compare flags &
// AM_SEEKING_PositioningBitsMask, so 3 means incremental, not absolute plus relative.
#define AM_SEEKING_AbsolutePositioning 0x1u
#define AM_SEEKING_RelativePositioning 0x2u
#define AM_SEEKING_IncrementalPositioning 0x3u
#define AM_SEEKING_PositioningBitsMask 0x3u
// Capability bits are separate flags: 0x7 means absolute, forward and backward seeking, and
// CanSeekAbsolute equals AbsolutePositioning only by value.
#define AM_SEEKING_CanSeekAbsolute 0x1u
#define AM_SEEKING_CanSeekForwards 0x2u
#define AM_SEEKING_CanSeekBackwards 0x4u
#define AM_SEEKING_CanGetCurrentPos 0x8u
#define AM_SEEKING_CanGetStopPos 0x10u
#define AM_SEEKING_CanGetDuration 0x20u

// A pin reports its PIN_CATEGORY GUID as property AMPROPERTY_PIN_CATEGORY of AMPROPSETID_Pin, and
// a get-only property reports KSPROPERTY_SUPPORT_GET.
#define KSPROPERTY_SUPPORT_GET 1u
#define KSPROPERTY_SUPPORT_SET 2u
#define AMPROPERTY_PIN_CATEGORY 0u

#define CDEF_DEVMON_FILTER 0x2u

// Media types and subtypes.
inline constexpr GUID MEDIATYPE_Video = FourccGuid(MakeFourcc('v', 'i', 'd', 's'));
inline constexpr GUID MEDIATYPE_Audio = FourccGuid(MakeFourcc('a', 'u', 'd', 's'));
inline constexpr GUID MEDIATYPE_Stream = {
    0xE436EB83, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIATYPE_Interleaved = FourccGuid(MakeFourcc('i', 'a', 'v', 's'));
inline constexpr GUID MEDIASUBTYPE_NULL = GUID_NULL;
// Each wave tag becomes the first field of its subtype, so a wFormatTag read from a WAVEFORMATEX
// maps straight to one of these GUIDs.
inline constexpr GUID MEDIASUBTYPE_PCM = FourccGuid(WAVE_FORMAT_PCM);
inline constexpr GUID MEDIASUBTYPE_IEEE_FLOAT = FourccGuid(WAVE_FORMAT_IEEE_FLOAT);
inline constexpr GUID MEDIASUBTYPE_MPEG1AudioPayload = FourccGuid(WAVE_FORMAT_MPEG);
inline constexpr GUID MEDIASUBTYPE_MP3 = FourccGuid(WAVE_FORMAT_MPEGLAYER3);
inline constexpr GUID MEDIASUBTYPE_WMAUDIO2 = FourccGuid(0x0161);
inline constexpr GUID MEDIASUBTYPE_WMAUDIO3 = FourccGuid(0x0162);
inline constexpr GUID MEDIASUBTYPE_RAW_AAC1 = FourccGuid(0x00FF);
inline constexpr GUID MEDIASUBTYPE_WAVE = {
    0xE436EB8B, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_MPEG1Audio = {
    0xE436EB87, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_MPEG1System = {
    0xE436EB84, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_Avi = {
    0xE436EB88, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_Asf = {
    0x3DB80F90, 0x9412, 0x11D1, {0xAD, 0xED, 0x00, 0x00, 0xF8, 0x75, 0x4B, 0x99}};
// The RGB subtypes are fixed GUIDs rather than FourccGuid values, so a BI_RGB bitmap header has to
// be mapped to them by GetBitmapSubtype.
inline constexpr GUID MEDIASUBTYPE_RGB8 = {
    0xE436EB7A, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB565 = {
    0xE436EB7B, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB555 = {
    0xE436EB7C, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB24 = {
    0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB32 = {
    0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// Each of these is FourccGuid of the code found in biCompression; for YUY2 that code is
// 0x32595559.
inline constexpr GUID MEDIASUBTYPE_YUY2 = FourccGuid(MakeFourcc('Y', 'U', 'Y', '2'));
inline constexpr GUID MEDIASUBTYPE_UYVY = FourccGuid(MakeFourcc('U', 'Y', 'V', 'Y'));
inline constexpr GUID MEDIASUBTYPE_YVYU = FourccGuid(MakeFourcc('Y', 'V', 'Y', 'U'));
inline constexpr GUID MEDIASUBTYPE_HDYC = FourccGuid(MakeFourcc('H', 'D', 'Y', 'C'));
inline constexpr GUID MEDIASUBTYPE_I420 = FourccGuid(MakeFourcc('I', '4', '2', '0'));
inline constexpr GUID MEDIASUBTYPE_IYUV = FourccGuid(MakeFourcc('I', 'Y', 'U', 'V'));
inline constexpr GUID MEDIASUBTYPE_YV12 = FourccGuid(MakeFourcc('Y', 'V', '1', '2'));
inline constexpr GUID MEDIASUBTYPE_NV12 = FourccGuid(MakeFourcc('N', 'V', '1', '2'));
inline constexpr GUID MEDIASUBTYPE_YVU9 = FourccGuid(MakeFourcc('Y', 'V', 'U', '9'));
inline constexpr GUID MEDIASUBTYPE_IMC1 = FourccGuid(MakeFourcc('I', 'M', 'C', '1'));
inline constexpr GUID MEDIASUBTYPE_IMC2 = FourccGuid(MakeFourcc('I', 'M', 'C', '2'));
inline constexpr GUID MEDIASUBTYPE_IMC3 = FourccGuid(MakeFourcc('I', 'M', 'C', '3'));
inline constexpr GUID MEDIASUBTYPE_IMC4 = FourccGuid(MakeFourcc('I', 'M', 'C', '4'));
inline constexpr GUID MEDIASUBTYPE_MJPG = FourccGuid(MakeFourcc('M', 'J', 'P', 'G'));

inline constexpr GUID FORMAT_None = {
    0x0F6417D6, 0xC318, 0x11D0, {0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
// These format types mark blocks holding VIDEOINFOHEADER, VIDEOINFOHEADER2 and WAVEFORMATEX, and
// the checked views in MediaType.h return null for any other pairing.
inline constexpr GUID FORMAT_VideoInfo = {
    0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID FORMAT_VideoInfo2 = {
    0xF72A76A0, 0xEB0A, 0x11D0, {0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
inline constexpr GUID FORMAT_WaveFormatEx = {
    0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

inline constexpr GUID TIME_FORMAT_MEDIA_TIME = {
    0x7B785574, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};

inline constexpr GUID PIN_CATEGORY_CAPTURE = {
    0xFB6C4281, 0x0353, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
inline constexpr GUID PIN_CATEGORY_PREVIEW = {
    0xFB6C4282, 0x0353, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
inline constexpr GUID AMPROPSETID_Pin = {
    0x9B00F101, 0x1567, 0x11D1, {0xB3, 0xF1, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5}};
inline constexpr GUID KSCATEGORY_CAPTURE = {
    0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

// Device and filter categories.
inline constexpr CLSID CLSID_VideoInputDeviceCategory = {
    0x860BB310, 0x5D01, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr CLSID CLSID_AudioInputDeviceCategory = {
    0x33D9A762, 0x90C8, 0x11D0, {0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr CLSID CLSID_AudioRendererCategory = {
    0xE0F158E1, 0xCB04, 0x11D0, {0xBD, 0x4E, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr CLSID CLSID_LegacyAmFilterCategory = {
    0x083863F1, 0x70DE, 0x11D0, {0xBD, 0x40, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};

// The property pages of a camera's settings.
inline constexpr CLSID CLSID_VideoProcAmpPropertyPage = {
    0x71F96464, 0x78F3, 0x11D0, {0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56}};
inline constexpr CLSID CLSID_CameraControlPropertyPage = {
    0x71F96465, 0x78F3, 0x11D0, {0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56}};

// System classes.
inline constexpr CLSID CLSID_FilterGraph = {
    0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// Class IDs for CoCreateInstance; the filter graph, the system device enumerator and the filter
// mapper are the objects that build graphs and list devices and filters.
inline constexpr CLSID CLSID_CaptureGraphBuilder2 = {
    0xBF87B6E1, 0x8C27, 0x11D0, {0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5}};
inline constexpr CLSID CLSID_SystemDeviceEnum = {
    0x62BE5D10, 0x60EB, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr CLSID CLSID_FilterMapper2 = {
    0xCDA42200, 0xBD88, 0x11D0, {0xBD, 0x4E, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr CLSID CLSID_SystemClock = {
    0xE436EBB1, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr CLSID CLSID_AsyncReader = {
    0xE436EBB5, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr CLSID CLSID_WAVEParser = {
    0xD51BD5A1, 0x7548, 0x11CF, {0xA5, 0x20, 0x00, 0x80, 0xC7, 0x7E, 0xF5, 0x8A}};
inline constexpr CLSID CLSID_MPEG1Splitter = {
    0x336475D0, 0x942A, 0x11CE, {0xA8, 0x70, 0x00, 0xAA, 0x00, 0x2F, 0xEA, 0xB5}};
inline constexpr CLSID CLSID_InfTee = {
    0xF8388A40, 0xD5BB, 0x11D0, {0xBE, 0x5A, 0x00, 0x80, 0xC7, 0x06, 0x56, 0x8E}};
inline constexpr CLSID CLSID_MjpegDec = {
    0x301056D0, 0x6DFF, 0x11D2, {0x9E, 0xEB, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
inline constexpr CLSID CLSID_Colour = {
    0x1643E180, 0x90F5, 0x11CE, {0x97, 0xD5, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr CLSID CLSID_DSoundRender = {
    0x79376820, 0x07D0, 0x11CF, {0xA2, 0x4D, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67}};
inline constexpr CLSID CLSID_AudioRender = {
    0xE30629D1, 0x27E5, 0x11CE, {0x87, 0x5D, 0x00, 0x60, 0x8C, 0xB7, 0x80, 0x66}};
inline constexpr CLSID CLSID_AudioRecord = {
    0xE30629D2, 0x27E5, 0x11CE, {0x87, 0x5D, 0x00, 0x60, 0x8C, 0xB7, 0x80, 0x66}};
inline constexpr CLSID CLSID_CMpegAudioCodec = {
    0x4A2286E0, 0x7BEF, 0x11CE, {0x9B, 0xD9, 0x00, 0x00, 0xE2, 0x02, 0x59, 0x9C}};
inline constexpr CLSID CLSID_CMP3DecMediaObject = {
    0xBBEEA841, 0x0A63, 0x4F52, {0xA7, 0xAB, 0xA9, 0xB3, 0xA8, 0x4E, 0xD3, 0x8A}};
inline constexpr CLSID CLSID_CWMADecMediaObject = {
    0x2EEB4ADF, 0x4578, 0x4D10, {0xBC, 0xA7, 0xBB, 0x95, 0x5F, 0x56, 0x32, 0x0A}};
inline constexpr CLSID CLSID_CWMVDecMediaObject = {
    0x82D353DF, 0x90BD, 0x4382, {0x8B, 0xC2, 0x3F, 0x61, 0x92, 0xB7, 0x6E, 0x34}};
