#pragma once
// DirectSound device enumeration over the sound-device lists: the primary driver first (null
// GUID, empty module), then every device with a GUID that stays the same for the same name.
#include "win32/Types.h"

using LPGUID = GUID*;
using LPCGUID = const GUID*;

#define DS_OK S_OK
#define DSERR_INVALIDPARAM E_INVALIDARG

// Return TRUE to be called for the next device, FALSE to stop.
using LPDSENUMCALLBACKW = BOOL (*)(LPGUID guid, LPCWSTR description, LPCWSTR module,
                                   LPVOID context);

HRESULT DirectSoundEnumerateW(LPDSENUMCALLBACKW callback, LPVOID context);
HRESULT DirectSoundCaptureEnumerateW(LPDSENUMCALLBACKW callback, LPVOID context);
