#include "LyricOverlay.h"

#include <algorithm>
#include <cstring>

#include "DIBCanvas.h"
#include "LyricParser.h"
#include "MusicRender.h"
#include "win32/Strings.h"

namespace {

// The blend weights: entry i is i / 255.
const double* AlphaTable() {
  static const auto table = [] {
    std::vector<double> t(256);
    for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = i / 255.0;
    return t;
  }();
  return table.data();
}

}  // namespace

LyricOverlay::LyricOverlay()
    : render_(std::make_unique<velnor_ui::MusicRender>(velnor_ui::MusicRender::kStyleKalaOk)),
      parser_(std::make_unique<::LyricParser>()),
      canvas_(std::make_unique<velnor_ui::DIBCanvas>(kWidth, kHeight)) {
  render_->SetPos(kWidth, kHeight);
  render_->SetRenderStyle(velnor_ui::MusicRender::kStyleKalaOk);
  SetTextColor(0xFFFFFFFF, 0xFF7EDD1D);
  SetTextType(L"微软雅黑");
}

LyricOverlay::~LyricOverlay() = default;

void LyricOverlay::SetTextType(const wchar_t* face) {
  if (face == nullptr) return;
  render_->SetFontTypeface(win32::ToUtf8(face), SkTypeface::kNormal);
}

void LyricOverlay::SetTextColor(unsigned long unplayed, unsigned long played) {
  render_->SetFontPlayInfo({static_cast<SkColor>(unplayed)}, 24, {static_cast<SkColor>(played)},
                           24);
}

bool LyricOverlay::Show(const wchar_t* path, std::vector<AccompanyTime>& gaps, int& offset) {
  // Neither a new song nor a file that does not load may show the last song's lines.
  {
    std::lock_guard<std::mutex> hold(lock_);
    std::fill(copy_.begin(), copy_.end(), 0);
    copyTop_ = kHeight;
    copyBottom_ = 0;
    ++version_;
  }
  parser_ = std::make_unique<::LyricParser>();
  if (path == nullptr || !parser_->LoadZWLFile(path)) {
    render_->SetLyric(nullptr);
    lyricShown = false;
    return false;
  }
  const LyricHeader header = parser_->GetHeader();
  velnor_ui::Lyric* lyric = velnor_ui::MakeRenderLyric(*parser_);
  offset = header.offset;
  long prevEnd = 0;
  for (const velnor_ui::LyricLine& line : lyric->lines) {
    const long start = line.start;
    if (start > prevEnd && start - prevEnd > 5000)
      gaps.push_back({static_cast<int>(prevEnd), static_cast<int>(start)});
    long sung = 0;
    for (const velnor_ui::LyricWord& word : line.words) sung += word.duration;
    prevEnd = start + sung;
  }
  if (header.total > prevEnd && header.total - prevEnd > 5000)
    gaps.push_back({static_cast<int>(prevEnd), header.total});
  render_->SetLyric(lyric);
  lyricShown = true;
  return true;
}

void LyricOverlay::Change(unsigned long ms) {
  render_->UpdatePlayTick(static_cast<int>(ms));
  render_->DoPaint(canvas_.get());
  // Outside the rows this frame drew and those the copy holds from the last one, both are
  // transparent already.
  const SkIRect drawn = canvas_->drawnBounds();
  const int top = drawn.isEmpty() ? copyTop_ : std::min(copyTop_, drawn.fTop);
  const int bottom = drawn.isEmpty() ? copyBottom_ : std::max(copyBottom_, drawn.fBottom);
  const size_t rowBytes = static_cast<size_t>(kWidth) * 4;
  std::lock_guard<std::mutex> hold(lock_);
  // Made at the first tick rather than with the overlay, which the UI thread makes at start.
  if (copy_.empty()) copy_.assign(kCopyBytes, 0);
  if (top < bottom)
    std::memcpy(copy_.data() + top * rowBytes,
                static_cast<const std::uint8_t*>(canvas_->GetDataBit()) + top * rowBytes,
                (bottom - top) * rowBytes);
  copyTop_ = drawn.isEmpty() ? kHeight : drawn.fTop;
  copyBottom_ = drawn.isEmpty() ? 0 : drawn.fBottom;
  canvas_->ClearDrawn();
  ++version_;
}

std::vector<std::uint8_t> LyricOverlay::Copy() {
  std::lock_guard<std::mutex> hold(lock_);
  return copy_.empty() ? std::vector<std::uint8_t>(kCopyBytes, 0) : copy_;
}

void LyricOverlay::BlendInto(std::uint8_t* frame, int frameWidth, int frameHeight) {
  if (!lyricShown) return;
  std::lock_guard<std::mutex> hold(lock_);
  // Rows above the first one the copy may have drawn on are empty: the blend starts there (the
  // overlay's bottom row still lands PosY rows up).
  if (copyTop_ >= copyBottom_) return;
  Blend(frame, copy_.data() + static_cast<size_t>(copyTop_) * kWidth * 4, frameWidth, frameHeight,
        kWidth, kHeight - copyTop_, (frameWidth - kWidth) / 2, posY_);
}

void LyricOverlay::Blend(std::uint8_t* frame, const std::uint8_t* overlay, int frameWidth,
                         int frameHeight, int overlayWidth, int overlayHeight, int x, int y) {
  const double* t = AlphaTable();
  const int first = std::max(0, -x);
  const int last = std::min(overlayWidth, frameWidth - x);
  for (int r = 0; r < overlayHeight; ++r) {
    const int frameRow = y + r;  // from the bottom: the overlay's last row lands on row y
    if (frameRow < 0 || frameRow >= frameHeight) continue;
    const std::uint8_t* in =
        overlay + static_cast<size_t>(overlayHeight - 1 - r) * overlayWidth * 4;
    std::uint8_t* out = frame + static_cast<size_t>(frameRow) * frameWidth * 3;
    for (int c = first; c < last; ++c) {
      // Most of the overlay is empty: two pixels at a time pass over it.
      if (c + 1 < last) {
        std::uint64_t two;
        std::memcpy(&two, in + 4 * c, sizeof two);
        if (two == 0) {
          ++c;
          continue;
        }
      }
      const std::uint8_t* p = in + 4 * c;
      const int a = p[3];
      // The weights of 0 and 255 are exactly 0 and 1: such a pixel keeps the frame's or the
      // overlay's colour as the full sum would.
      if (a == 0) continue;
      std::uint8_t* f = out + 3 * (x + c);
      if (a == 255) {
        f[0] = p[0];
        f[1] = p[1];
        f[2] = p[2];
        continue;
      }
      for (int k = 0; k < 3; ++k) f[k] = static_cast<std::uint8_t>(p[k] * t[a] + f[k] * t[255 - a]);
    }
  }
}
