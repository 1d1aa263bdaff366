#include "DisplaySource.h"

#include <algorithm>
#include <cstring>

#include "SourceFactory.h"
#include "tools/Tools.h"

DisplaySource::DisplaySource(CamEffectHolder* effects) : effects_(effects) {}

DisplaySource::~DisplaySource() {
  std::lock_guard<std::mutex> guard(lock_);
  delete source_;
  source_ = nullptr;
}

const unsigned char* DisplaySource::ReadFrame(int* len, std::int64_t* start, std::int64_t* stop,
                                              std::uint64_t* version) {
  std::lock_guard<std::mutex> guard(lock_);
  if (source_ == nullptr || !active) return nullptr;
  // Made by the first reader (the writer), not by the UI thread that makes the window at start.
  if (frame_.empty()) frame_.assign(kFrameBytes, 0);
  int length = 0;
  const unsigned char* data = source_->GetFrame(&length, start, stop);
  if (data != nullptr && length > 0 && !stillCopied_) {
    // Still pictures hand the same frame every pass: comparing costs no more than copying and
    // tells the reader that nothing changed.
    const auto bytes = static_cast<size_t>(std::min(length, kFrameBytes));
    if (std::memcmp(frame_.data(), data, bytes) != 0) {
      std::memcpy(frame_.data(), data, bytes);
      ++version_;
    }
    stillCopied_ = source_->Still();
  }
  if (len != nullptr) *len = length;
  if (version != nullptr) *version = version_;
  return frame_.data();
}

videotype DisplaySource::CurrentType() { return type_; }

bool DisplaySource::Shows(videotype type) { return active && CurrentType() == type; }

void DisplaySource::SetSourceType(videotype type) {
  Log(LOG_INFO, "DisplaySource::SetSourceType:%d", static_cast<int>(type));
  Replace(type);
}

void DisplaySource::SetIdle() {
  Log(LOG_INFO, "DisplaySource::SetSourceType:%d", static_cast<int>(kVideoDefault));
  Replace(kVideoDefault);
}

void DisplaySource::Replace(videotype type) {
  std::lock_guard<std::mutex> guard(lock_);
  delete source_;
  source_ = nullptr;
  stillCopied_ = false;
  source_ = CreateSourceOfType(type, effects_);
  type_ = source_ != nullptr ? source_->GetType() : kVideoNone;
}
