#pragma once
// The compositor's karaoke lyric overlay: the lyric library's renderer drawing into a 530 x 108
// canvas, and the copy of that canvas the writer side reads under the lyric lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "utility/AccompanyTime.h"

class LyricParser;
namespace velnor_ui {
class DIBCanvas;
class MusicRender;
}  // namespace velnor_ui

class LyricOverlay {
 public:
  static constexpr int kWidth = 530;
  static constexpr int kHeight = 108;

  LyricOverlay();
  ~LyricOverlay();
  LyricOverlay(const LyricOverlay&) = delete;
  LyricOverlay& operator=(const LyricOverlay&) = delete;

  void SetTextType(const wchar_t* face);
  void SetTextColor(unsigned long unplayed, unsigned long played);
  void SetPosY(int y) { posY_ = y; }
  // Changes whenever the overlay's picture may have (a new song, a new tick).
  std::uint64_t Version() const { return version_; }
  int PosY() const { return posY_; }
  // False (and the overlay cleared and hidden) when the file does not load.
  bool Show(const wchar_t* path, std::vector<AccompanyTime>& gaps, int& offset);
  void Change(unsigned long ms);
  void Hide(bool hide) { lyricShown = !hide; }
  bool Shown() const { return lyricShown; }
  // A copy of the overlay (530 x 108 x 4 bytes, blue, green, red, alpha, top row first).
  std::vector<std::uint8_t> Copy();
  // While shown, blends the overlay into a composed frame (bottom row first), centred across
  // it with its bottom row PosY rows above the picture's bottom.
  void BlendInto(std::uint8_t* frame, int frameWidth, int frameHeight);

  // Blends an overlay of 4-byte pixels into a bottom-row-first frame of 3-byte pixels, its
  // bottom row on frame row y counted from the bottom; clipped to the frame.
  static void Blend(std::uint8_t* frame, const std::uint8_t* overlay, int frameWidth,
                    int frameHeight, int overlayWidth, int overlayHeight, int x, int y);

 private:
  std::unique_ptr<velnor_ui::MusicRender> render_;
  std::unique_ptr<::LyricParser> parser_;
  std::unique_ptr<velnor_ui::DIBCanvas> canvas_;
  static constexpr size_t kCopyBytes = static_cast<size_t>(kWidth) * kHeight * 4;

  std::mutex lock_;
  std::vector<std::uint8_t> copy_;  // empty until the first tick: all transparent
  // The rows of the copy that may hold anything but transparency; written under the lock by the
  // caller's thread, which alone reads them without it.
  int copyTop_ = kHeight;
  int copyBottom_ = 0;
  std::atomic<int> posY_{40};  // set by the caller, read by the writer
  std::atomic<bool> lyricShown{false};
  std::atomic<std::uint64_t> version_{0};
};
