/*
 * Keeps a list of picture paths and, on each GetFrame, either holds the current picture or
 * switches to the next path. A switch records the path and its format, preloads a GIF with all its
 * frames, and marks a still picture for decoding. Still pictures are decoded once and scaled into
 * frame_ by Draw. GIF frames are drawn one per request. next_ wraps round the list, and an index
 * left out of range by deletions is reset at the next switch.
 */
#include "PicSource.h"

#include <algorithm>

#include "ximage/XImage.h"

PicSource::PicSource() : frame_(kFrameBytes, 0) {
  type_ = kVideoPicture;
  fitMode_ = kKeepAspect;
  scaler_ = std::make_unique<FrameScaler>(ScalerPixels::kRgb24, ScalerPixels::kRgb24,
                                          ScalerFilter::kBilinear);
}

PicSource::~PicSource() = default;

// Only the text after the last dot counts, and only ASCII letters are upper-cased. "a.Jpg" gives
// JPG, while "a.jpeg" or a path without a dot gives BMP.
std::uint32_t PicSource::FormatOfPath(const std::wstring& path) {
  const size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos) return CXIMAGE_FORMAT_BMP;
  std::wstring ext = path.substr(dot + 1);
  for (wchar_t& c : ext)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  if (ext == L"JPG") return CXIMAGE_FORMAT_JPG;
  if (ext == L"PNG") return CXIMAGE_FORMAT_PNG;
  if (ext == L"GIF") return CXIMAGE_FORMAT_GIF;
  return CXIMAGE_FORMAT_BMP;
}

bool PicSource::AddPic(const wchar_t* path) {
  if (path == nullptr) return false;
  if (std::find(paths_.begin(), paths_.end(), path) == paths_.end()) paths_.emplace_back(path);
  return true;
}

bool PicSource::DeletePic(const wchar_t* path) {
  if (path == nullptr) return true;
  const auto it = std::find(paths_.begin(), paths_.end(), path);
  if (it != paths_.end()) paths_.erase(it);
  return true;
}

void PicSource::DeleteAllPic() { paths_.clear(); }

bool PicSource::Draw(CxImage* picture) {
  if (picture == nullptr || !picture->IncreaseBpp(24)) return false;
  return ScaleIntoFrame(picture->GetBits(), static_cast<int>(picture->GetWidth()),
                        static_cast<int>(picture->GetHeight()),
                        static_cast<int>(picture->GetEffWidth()), frame_.data());
}

const unsigned char* PicSource::GetFrame(int* len, std::int64_t* start, std::int64_t* stop) {
  if (start != nullptr) *start = -1;
  if (stop != nullptr) *stop = -1;
  if (len != nullptr) *len = kFrameBytes;
  if (paths_.empty()) return nullptr;
  const int frames = format_ == CXIMAGE_FORMAT_GIF && picture_ ? picture_->GetNumFrames() : 0;
  // A still picture holds for 30 requests. A GIF of 45 frames holds for 45, so every frame gets
  // drawn.
  const int hold = std::max(kHoldRequests, frames);
  if (passes_ < hold) {
    ++passes_;
  } else {
    // Deletions can leave next_ past the end, and SetNextIndex accepts any value. Either way the
    // switch starts again at the first path.
    if (next_ < 0 || next_ >= PicCount()) next_ = 0;
    current_ = paths_[static_cast<size_t>(next_)];
    format_ = FormatOfPath(current_);
    picture_.reset();
    if (format_ == CXIMAGE_FORMAT_GIF) {
      picture_ = std::make_unique<CxImage>();
      picture_->SetRetreiveAllFrames(true);
      picture_->Load(current_.c_str(), CXIMAGE_FORMAT_GIF);
      picture_->SetFrame(picture_->GetNumFrames() - 1);
    }
    animationFrame_ = 0;
    passes_ = 0;
    decodeNeeded_ = true;
    next_ = (next_ + 1) % PicCount();
  }
  if (format_ == CXIMAGE_FORMAT_GIF) {
    const int count = picture_ ? picture_->GetNumFrames() : 0;
    if (count == 0) return nullptr;
    if (animationFrame_ < count) {
      Draw(picture_->GetFrame(animationFrame_));
      ++animationFrame_;
    } else {
      // After the last frame, one request draws nothing and returns the last drawn frame. The
      // animation then starts over at frame 0.
      animationFrame_ = 0;
    }
  } else if (decodeNeeded_) {
    picture_ = std::make_unique<CxImage>();
    // A failed load or draw returns null and leaves decodeNeeded_ set, so each later request
    // retries until the next switch.
    if (!picture_->Load(current_.c_str(), format_) || !Draw(picture_.get())) return nullptr;
    decodeNeeded_ = false;
  }
  return frame_.data();
}
