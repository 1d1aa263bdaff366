#pragma once
// Effect_Info.ini in the per-user data folder: video-effect, camera and in-video lyric state,
// read and written key by key through the private-profile functions.
#include "win32/Types.h"

// Copies the file's path into buffer (at most size - 1 characters).
void GetEffectInfoIniPath(LPWSTR buffer, int size);
// Default ""; returns the characters copied (the value is cut to size - 1).
DWORD ReadEffectInfoString(LPCWSTR section, LPCWSTR key, LPWSTR buffer, DWORD size);
BOOL WriteEffectInfoString(LPCWSTR section, LPCWSTR key, LPCWSTR text);
int ReadEffectInfoInt(LPCWSTR section, LPCWSTR key, int defaultValue);
// Written as signed decimal, so a colour such as 0xFF7EDD1D is stored as -8463075.
BOOL WriteEffectInfoInt(LPCWSTR section, LPCWSTR key, int value);
