#pragma once
// The kinds of source a display window can show.

enum videotype {
  kVideoPicture = 0,  // picture slide show
  kVideoDesk = 1,     // desktop region, stretched
  kVideoCamera = 2,
  kVideoMedia = 3,           // media file
  kVideoDefault = 4,         // idle picture
  kVideoDeskKeepAspect = 5,  // desktop region, aspect kept
  kVideoNone = 6,            // "none" in results
};

// The composed frame: 640 x 480, bytes blue, green, red, bottom row first.
inline constexpr int kFrameWidth = 640;
inline constexpr int kFrameHeight = 480;
inline constexpr int kFrameRowBytes = kFrameWidth * 3;
inline constexpr int kFrameBytes = kFrameRowBytes * kFrameHeight;
