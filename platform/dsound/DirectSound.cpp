/*
 * Implements DirectSound's render and capture enumeration over this layer's device lists. Each
 * callback first receives the primary driver with a null GUID and an empty module string, then
 * each device with a GUID made from its name and its backend name as the module. A callback
 * returning FALSE ends the walk early, and DS_OK is still reported.
 */
#include "dsound/DirectSound.h"

#include <string>

#include "dsound/SoundDevices.h"
#include "win32/Strings.h"

namespace {

// 64-bit FNV-1a over the UTF-8 bytes, with the seed in place of the usual offset basis, so two
// seeds give two independent halves of the GUID.
std::uint64_t Fnv1a(const std::string& bytes, std::uint64_t seed) {
  std::uint64_t h = seed;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001B3ull;
  }
  return h;
}

// A name-based GUID, so a device keeps its GUID from one enumeration to the next.
GUID GuidForName(const std::wstring& name) {
  const std::string bytes = win32::ToUtf8(name);
  const std::uint64_t hi = Fnv1a(bytes, 0xCBF29CE484222325ull);
  const std::uint64_t lo = Fnv1a(bytes, 0x84222325CBF29CE4ull);
  GUID g;
  g.Data1 = static_cast<DWORD>(hi >> 32);
  g.Data2 = static_cast<WORD>(hi >> 16);
  // Sets the version nibble to 5 and, below, the variant bits to 10, the layout of a name-based
  // UUID.
  g.Data3 = static_cast<WORD>((hi & 0x0FFF) | 0x5000);
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<BYTE>(lo >> (56 - 8 * i));
  g.Data4[0] = static_cast<BYTE>((g.Data4[0] & 0x3F) | 0x80);
  return g;
}

// A null callback is refused before anything is reported.
HRESULT Enumerate(const std::vector<dsound::SoundDevice>& devices, const wchar_t* primary,
                  LPDSENUMCALLBACKW callback, LPVOID context) {
  if (callback == nullptr) return DSERR_INVALIDPARAM;
  if (!callback(nullptr, primary, L"", context)) return DS_OK;
  for (const auto& d : devices) {
    GUID guid = GuidForName(d.name);
    const std::wstring module = win32::FromUtf8(d.backendName);
    if (!callback(&guid, d.name.c_str(), module.c_str(), context)) break;
  }
  return DS_OK;
}

}  // namespace

HRESULT DirectSoundEnumerateW(LPDSENUMCALLBACKW callback, LPVOID context) {
  return Enumerate(dsound::RenderDevices(), dsound::kPrimarySoundDriver, callback, context);
}

HRESULT DirectSoundCaptureEnumerateW(LPDSENUMCALLBACKW callback, LPVOID context) {
  return Enumerate(dsound::CaptureDevices(), dsound::kPrimaryCaptureDriver, callback, context);
}
