#pragma once
// The layer's own classes: the graph objects and the system filters, with what intelligent
// connection needs to know about each filter (merit, the input types it takes, whether it ends
// a stream), and the filters registered in the registry file.
#include <string>
#include <utility>
#include <vector>

#include "dshow/ComBase.h"
#include "dshow/Interfaces.h"

namespace dshow {

struct FilterCandidate {
  CLSID clsid;
  std::wstring name;
  DWORD merit = MERIT_DO_NOT_USE;
  // (major type, subtype) pairs the input takes; GUID_NULL matches anything. Empty: unknown,
  // the filter is tried.
  std::vector<std::pair<GUID, GUID>> inputs;
  bool renderer = false;
};

// Filters intelligent connection may insert, best merit first (system and registered ones
// above MERIT_DO_NOT_USE).
std::vector<FilterCandidate> ConnectionCandidates();

// The system filters listed in the legacy filter category (friendly name and class).
std::vector<FilterCandidate> LegacySystemFilters();

// Makes every system class creatable through CoCreateInstance (idempotent).
void RegisterSystemClasses();

// Creation functions of the graph objects (each returns the object's IUnknown).
HRESULT CreateFilterGraph(REFIID iid, void** object);
HRESULT CreateCaptureGraphBuilder(REFIID iid, void** object);
HRESULT CreateDeviceEnumerator(REFIID iid, void** object);
HRESULT CreateFilterMapper(REFIID iid, void** object);

// The system filters (each returns the filter's interface `iid`).
HRESULT CreateFileSource(REFIID iid, void** object);
HRESULT CreateWaveParser(REFIID iid, void** object);
HRESULT CreateMpeg1Splitter(REFIID iid, void** object);
HRESULT CreateMediaSplitter(REFIID iid, void** object);
// A source of ASF files with one compressed output pin per stream.
HRESULT CreateAsfReader(REFIID iid, void** object);
HRESULT CreateMp3DecoderDmo(REFIID iid, void** object);
HRESULT CreateMpegAudioCodec(REFIID iid, void** object);
HRESULT CreateWmaDecoderDmo(REFIID iid, void** object);
HRESULT CreateMediaAudioDecoder(REFIID iid, void** object);
HRESULT CreateInfTee(REFIID iid, void** object);
HRESULT CreateTestCamera(REFIID iid, void** object);
HRESULT CreateMjpegDecompressor(REFIID iid, void** object);
HRESULT CreateWmvDecoderDmo(REFIID iid, void** object);
HRESULT CreateMediaVideoDecoder(REFIID iid, void** object);
HRESULT CreateColorConverter(REFIID iid, void** object);

// The media splitter and the media decoders (every codec FFmpeg knows) under a class id and
// name of the caller's: what a filter server's template table hands out (result S_OK or the
// construction's failure; the caller owns the new object).
CUnknown* NewMediaSplitter(REFCLSID clsid, LPCWSTR name, HRESULT* result);
CUnknown* NewMediaVideoDecoder(REFCLSID clsid, LPCWSTR name, HRESULT* result);
CUnknown* NewMediaAudioDecoder(REFCLSID clsid, LPCWSTR name, HRESULT* result);

// The test-pattern camera: listed among the video-input devices when CVTB_TEST_CAMERA is set
// (and not "0").
inline constexpr wchar_t kTestCameraName[] = L"Tembra Test Pattern";
inline constexpr wchar_t kTestCameraPath[] = L"\\\\?\\cvtb#testpattern#0";
bool TestCameraEnabled();
// The further test cameras now listed: name, device path and how each behaves.
struct ExtraTestCamera {
  std::wstring name;
  std::wstring devicePath;
  int kind;  // TestCameraKind
};
std::vector<ExtraTestCamera> ExtraTestCameras();
HRESULT CreateExtraTestCamera(const ExtraTestCamera& camera, IBaseFilter** filter);

// Filters registered in the legacy category with a merit above MERIT_DO_NOT_USE.
std::vector<FilterCandidate> RegisteredCandidates();

// The layer's own classes without a system counterpart.
inline constexpr CLSID CLSID_MediaSplitter = {
    0x6A1E3C10, 0x4B2D, 0x4E55, {0x9C, 0x31, 0x63, 0x76, 0x74, 0x62, 0x00, 0x01}};
inline constexpr CLSID CLSID_MediaAudioDecoder = {
    0x6A1E3C10, 0x4B2D, 0x4E55, {0x9C, 0x31, 0x63, 0x76, 0x74, 0x62, 0x00, 0x02}};
inline constexpr CLSID CLSID_MediaVideoDecoder = {
    0x6A1E3C10, 0x4B2D, 0x4E55, {0x9C, 0x31, 0x63, 0x76, 0x74, 0x62, 0x00, 0x04}};
inline constexpr CLSID CLSID_V4l2Camera = {
    0x6A1E3C10, 0x4B2D, 0x4E55, {0x9C, 0x31, 0x63, 0x76, 0x74, 0x62, 0x00, 0x05}};
inline constexpr CLSID CLSID_TestPatternCamera = {
    0x6A1E3C10, 0x4B2D, 0x4E55, {0x9C, 0x31, 0x63, 0x76, 0x74, 0x62, 0x00, 0x03}};

// The registry key of a category's registered instances: CLSID\{category}\Instance.
std::wstring CategoryInstanceKey(REFCLSID category);

}  // namespace dshow
