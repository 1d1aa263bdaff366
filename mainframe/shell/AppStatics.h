#pragma once
// Process-wide data that exists before the application object starts.
#include "win32/Types.h"

// The primary screen, taken once when the program loads.
extern const RECT g_rcPrimaryScreen;

// Desktop-lyric colour schemes (unplayed, played; ARGB), indexed by option.ini
// "DesktopLyricColor" (default 6).
struct DesktopLyricColors {
  DWORD unplayed;
  DWORD played;
};
extern const DesktopLyricColors g_DesktopLyricColors[7];
constexpr int kDefaultDesktopLyricColor = 6;

// Song-list row images: hot row, selected row, row in state 2.
extern const wchar_t* const g_SongListRowImages[3];

constexpr int kSampleLimit16 = 32767;  // 2^15 - 1
constexpr int kSampleLimit8 = 127;     // 2^7 - 1
