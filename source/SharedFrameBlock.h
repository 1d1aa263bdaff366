#pragma once
// The shared frame block between the video-source library (writer) and the virtual camera
// (readers): a named memory block holding a 16-bit word and one composed frame, and a named
// manual-reset event set after every frame pass. Both objects are private to the user.
#include <cstddef>
#include <string>
#include <string_view>

#include "win32/Types.h"

namespace sharedframe {

inline constexpr DWORD kBlockSize = 921612;
inline constexpr std::size_t kFrameOffset = 2;
inline constexpr std::size_t kFrameSize = 921600;  // 640 x 480 x 3, bottom row first

// Both sides hand 8-bit names to the wide functions unchanged, so the object's name is the
// byte pairs read as 16-bit units (first byte low), up to the first zero unit.
std::wstring NameFromBytePairs(std::string_view bytes);
std::wstring MappingName();  // from "Local//corvanememory": 10 units
std::wstring EventName();    // from "Global\corvane_data_notify": 13 units

// A reader's view: the block mapped read-only and the event (a reader resets it after taking
// a frame). Open fails while no writer holds the block.
class Reader {
 public:
  Reader() = default;
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  bool Open();
  void Close();
  // Waits for the event; true when it was set within `milliseconds`.
  bool WaitFrame(DWORD milliseconds);
  void ResetFrameEvent();
  const BYTE* Block() const { return view_; }

 private:
  HANDLE mapping_ = nullptr;
  HANDLE event_ = nullptr;
  const BYTE* view_ = nullptr;
};

}  // namespace sharedframe
