#pragma once
// What the region selector, the broadcast frame and its bar, and the full-screen picker post to
// the main window (and the picker to itself). Region messages carry the rectangle packed by
// region::PackRegion.
#include "win32/Types.h"

inline constexpr UINT kMsgRegionStart = 2142;
inline constexpr UINT kMsgRegionStartRecord = 2143;
inline constexpr UINT kMsgRegionMove = 2144;
inline constexpr UINT kMsgRegionClose = 2145;
inline constexpr UINT kMsgSpyEscape = 2561;
inline constexpr UINT kMsgScreenSpyDone = 8375;
