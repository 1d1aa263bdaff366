/*
 * Holds the camera effect settings and runs them in place over each 640 x 480 four-byte frame, in
 * a fixed order: slimming, mirroring, the per-channel lift, brightness and contrast, then the
 * library effects (beauty, haze removal, light, pendant). The setters turn tuning values into
 * 256-entry tables or flags that the next pass reads. The library effect objects are made at their
 * first start through MakePrismade, which SetPrismadeMaker can redirect, and they are kept until
 * the holder goes.
 */
#include "CamEffectHolder.h"

#include <algorithm>
#include <cstring>

#include "prismade/Prismade.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kRow = kWidth * 4;
constexpr int kBytes = kRow * kHeight;

std::mutex g_makerLock;
cvsource::PrismadeMaker g_maker;

// -255 and below give -1, and other values give value / 255. Values 1 to 254 are then bent upward:
// 128 gives about 0.502, then 1 / 0.498 - 1, about 1.008.
float Factor(int value) {
  float f = value <= -255 ? -1.0f : static_cast<float>(value) / 255.0f;
  if (value >= 1 && value <= 254) f = 1.0f / (1.0f - f) - 1.0f;
  return f;
}

}  // namespace

namespace cvsource {

void SetPrismadeMaker(PrismadeMaker maker) {
  std::lock_guard<std::mutex> hold(g_makerLock);
  g_maker = std::move(maker);
}

// A set maker's result is returned as it is, even when null; the lock is released before the
// library's default object is made.
IPrismade* MakePrismade(HWND window) {
  {
    std::lock_guard<std::mutex> hold(g_makerLock);
    if (g_maker) return g_maker(window);
  }
  return window != nullptr ? new IPrismade(window) : new IPrismade();
}

}  // namespace cvsource

CamEffectHolder::CamEffectHolder()
    : slimScaler_(ScalerPixels::kRgba, ScalerPixels::kRgba, ScalerFilter::kBilinear) {}

CamEffectHolder::~CamEffectHolder() = default;

// Makes the slot's object only once; later calls return the same one, so the window argument
// counts only on the first call.
IPrismade* CamEffectHolder::Made(std::unique_ptr<IPrismade>& slot, HWND window) {
  std::lock_guard<std::mutex> hold(madeLock_);
  if (slot == nullptr) slot.reset(cvsource::MakePrismade(window));
  return slot.get();
}

void CamEffectHolder::ThreadEnd() {
  if (beauty_ != nullptr) beauty_->ThreadEnd();
}

void CamEffectHolder::SetSlimmingDegree(int degree) {
  if (!slimming_ || degree == slimDegree_ || degree < 0 || degree > 239) return;
  std::lock_guard<std::mutex> hold(lock_);
  // 5120 bytes is two rows of 2560, so the buffer holds the 480 - 2 * degree middle rows: degree
  // 40 gives 400 rows, or 1,024,000 bytes.
  slimBuffer_.assign(static_cast<size_t>(kBytes - 5120 * degree), 0);
  slimDegree_ = degree;
}

void CamEffectHolder::SetRgbValue(double red, double green, double blue) {
  lift_[0] = red;
  lift_[1] = green;
  lift_[2] = blue;
  // Each table maps x to x * (1 - lift) + 255 * lift: with a lift of 0.5, 0 goes to 127 and 255
  // stays 255.
  for (int c = 0; c < 3; ++c)
    for (int x = 0; x < 256; ++x)
      // A negative lift (the sliders reach -100) darkens below 0: black, never a wrap.
      liftTable_[c][x] = static_cast<unsigned char>(
          std::clamp(static_cast<int>(x * (1 - lift_[c]) + 255 * lift_[c]), 0, 255));
}

void CamEffectHolder::BuildBrightContrastTable(int b, int c, unsigned char table[256]) {
  const float bv = Factor(b);
  const float cv = Factor(c);
  for (int i = 0; i < 256; ++i) {
    int v = i;
    // With positive contrast, brightness is applied before contrast stretches around 120. Contrast
    // of 255 or more thresholds at 120. Zero or negative contrast applies brightness last. With
    // both at zero, every entry stays i.
    if (c > 0) v = std::clamp(v + static_cast<int>(v * bv + 0.5f), 0, 255);
    if (c >= 255)
      v = v >= 120 ? 255 : 0;
    else
      v = std::clamp(v + static_cast<int>((v - 120) * cv + 0.5f), 0, 255);
    if (c <= 0) v = std::clamp(v + static_cast<int>(v * bv + 0.5f), 0, 255);
    table[i] = static_cast<unsigned char>(v);
  }
}

void CamEffectHolder::SetBrightContrast(int brightness, int contrast) {
  brightness_ = brightness;
  contrast_ = contrast;
  // At zero/zero the table is left as it was, but Apply skips the pass on the same test.
  if (brightness != 0 || contrast != 0)
    BuildBrightContrastTable(brightness, contrast, brightContrast_);
}

void CamEffectHolder::SetSaturation(int s) {
  if (s == 0) {
    saturationOn_ = false;
    return;
  }
  for (int i = 0; i < 256; ++i)
    saturation_[i] =
        std::clamp(static_cast<int>(128 + (i - 128) * (s + 100) / 100.0 + 0.5), 0, 255);
  saturationOn_ = true;
}

bool CamEffectHolder::StartBeautify(HWND window, int a, int mode) {
  IPrismade* beauty = Made(beauty_, window);
  const bool ok = beauty != nullptr && beauty->StartBeautify(window, a);
  // The mode is stored even when the start fails; beautyOn_ follows the result.
  beautyMode_ = mode;
  beautyOn_ = ok;
  return ok;
}

void CamEffectHolder::StopBeautify() {
  beautyOn_ = false;
  if (beauty_ != nullptr) beauty_->StopBeautify();
}

bool CamEffectHolder::StartHazeRemove() {
  IPrismade* haze = Made(hazeEffect_);
  const bool ok = haze != nullptr && haze->StartHazeRemove();
  if (ok) haze_ = true;
  return ok;
}

void CamEffectHolder::StopHazeRemove() {
  haze_ = false;
  if (hazeEffect_ != nullptr) hazeEffect_->StopHazeRemove();
}

bool CamEffectHolder::StartLight(wchar_t* path, int n) {
  IPrismade* light = Made(lightEffect_);
  if (light == nullptr || !light->StartLight()) return false;
  light->SetLightPath(path, n);
  light_ = true;
  return true;
}

void CamEffectHolder::StopLight() {
  light_ = false;
  if (lightEffect_ != nullptr) lightEffect_->StopLight();
}

bool CamEffectHolder::StartPendant(wchar_t* path) {
  IPrismade* pendant = Made(pendantEffect_);
  if (pendant == nullptr || !pendant->StartPendant()) return false;
  pendant->SetPendantPicPath(path);
  pendant_ = true;
  return true;
}

void CamEffectHolder::StopPendant() {
  pendant_ = false;
  if (pendantEffect_ != nullptr) pendantEffect_->StopPendant();
}

bool CamEffectHolder::IsSupport(HWND window) {
  IPrismade* haze = Made(hazeEffect_);
  return haze != nullptr && haze->IsSupport(window);
}

void CamEffectHolder::Apply(unsigned char* frame) {
  if (frame == nullptr) return;
  if (slimming_) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!slimBuffer_.empty()) {
      // Drops slimDegree_ rows at the top and the bottom and stretches the rest back to 480 rows.
      // While the buffer is empty (no degree above 0 has been set), nothing happens.
      const int rows = kHeight - 2 * slimDegree_;
      std::memcpy(slimBuffer_.data(), frame + static_cast<size_t>(slimDegree_) * kRow,
                  static_cast<size_t>(rows) * kRow);
      slimScaler_.Scale(slimBuffer_.data(), kWidth, rows, kRow, frame, kWidth, kHeight, kRow);
    }
  }
  if (mirror_) {
    // Made at the first mirrored frame; each row's 4-byte pixels go into it reversed, then the
    // whole frame is copied back.
    if (mirrorBuffer_.empty()) mirrorBuffer_.resize(kBytes);
    for (int y = 0; y < kHeight; ++y) {
      const unsigned char* in = frame + static_cast<size_t>(y) * kRow;
      unsigned char* out = mirrorBuffer_.data() + static_cast<size_t>(y) * kRow;
      for (int x = 0; x < kWidth; ++x) std::memcpy(out + 4 * x, in + 4 * (kWidth - 1 - x), 4);
    }
    std::memcpy(frame, mirrorBuffer_.data(), kBytes);
  }
  if (lift_[0] != 0 || lift_[1] != 0 || lift_[2] != 0)
    for (int i = 0; i < kBytes; i += 4) {
      for (int c = 0; c < 3; ++c) frame[i + c] = liftTable_[c][frame[i + c]];
      // Both table passes force alpha to 255.
      frame[i + 3] = 255;
    }
  if (brightness_ != 0 || contrast_ != 0)
    for (int i = 0; i < kBytes; i += 4) {
      for (int c = 0; c < 3; ++c) frame[i + c] = brightContrast_[frame[i + c]];
      frame[i + 3] = 255;
    }
  // The library effects run on the colour-corrected frame, each only when its flag is set and its
  // object exists.
  if (beautyOn_ && beauty_ != nullptr) beauty_->AddBeautify(frame, kWidth, kHeight, beautyMode_);
  if (haze_ && hazeEffect_ != nullptr) hazeEffect_->AddHazeRemove(frame, kWidth, kHeight, 0.2);
  if (light_ && lightEffect_ != nullptr) lightEffect_->AddLightEffect(frame, kWidth, kHeight);
  if (pendant_ && pendantEffect_ != nullptr)
    pendantEffect_->AddPendantEffect(frame, kWidth, kHeight);
}
