#pragma once
// State of the camera effects, shared by the compositor and every camera window, and the effect
// pass every camera frame (640 x 480, bytes red, green, blue, alpha, bottom row first) goes
// through. The caller thread switches and tunes; the writer thread runs the pass. Only the
// slimming buffer and degree are guarded: the rest are plain values the next pass reads.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "FrameScaler.h"
#include "win32/Types.h"

class IPrismade;

class CamEffectHolder {
 public:
  CamEffectHolder();
  virtual ~CamEffectHolder();
  CamEffectHolder(const CamEffectHolder&) = delete;
  CamEffectHolder& operator=(const CamEffectHolder&) = delete;

  // Called on the writer thread as it ends, so the beauty effect can drop its per-thread state.
  void ThreadEnd();
  // The effect pass, in place.
  void Apply(unsigned char* frame);

  void SetSlimming(bool on) { slimming_ = on; }
  // Ignored unless slimming is on; a degree outside 0 to 239 would leave no rows.
  void SetSlimmingDegree(int degree);
  void SetMirror(bool on) { mirror_ = on; }
  void SetRgbValue(double red, double green, double blue);
  void SetBrightContrast(int brightness, int contrast);
  void SetSaturation(int s);
  void SetSmooth(int s) { smooth_ = s < 9 ? s : 9; }

  bool StartBeautify(HWND window, int a, int mode);
  void StopBeautify();
  void SetBeautifyMode(int mode) { beautyMode_ = mode; }
  IPrismade* Beauty() { return beauty_.get(); }
  bool StartHazeRemove();
  void StopHazeRemove();
  bool StartLight(wchar_t* path, int n);
  void StopLight();
  bool StartPendant(wchar_t* path);
  void StopPendant();
  // May run on another thread than the switches: the panel asks it on a worker.
  bool IsSupport(HWND window);

  // The brightness/contrast table for the values (exposed for its rule's sake).
  static void BuildBrightContrastTable(int brightness, int contrast, unsigned char table[256]);

 private:
  IPrismade* Made(std::unique_ptr<IPrismade>& slot, HWND window = nullptr);

  std::atomic<bool> light_{false};
  std::unique_ptr<IPrismade> lightEffect_;
  std::atomic<bool> pendant_{false};
  std::unique_ptr<IPrismade> pendantEffect_;
  double lift_[3] = {0, 0, 0};
  int brightness_ = 0;
  int contrast_ = 0;
  unsigned char brightContrast_[256] = {};
  unsigned char liftTable_[3][256] = {};  // by byte 0, 1, 2
  std::atomic<bool> mirror_{false};
  std::vector<unsigned char> slimBuffer_;
  std::vector<unsigned char> mirrorBuffer_;
  int slimDegree_ = 0;
  std::atomic<bool> slimming_{false};
  FrameScaler slimScaler_;
  std::mutex lock_;
  std::mutex madeLock_;  // the effect objects are made on the caller's or the support worker
  int beautyMode_ = 3;
  std::atomic<bool> beautyOn_{false};
  std::unique_ptr<IPrismade> beauty_;
  std::atomic<bool> haze_{false};
  std::unique_ptr<IPrismade> hazeEffect_;
  int saturation_[256] = {};
  int smooth_ = 0;
  bool saturationOn_ = false;
};

namespace cvsource {

// Replaces how effect objects are made (tests watch the calls); empty restores the library's.
using PrismadeMaker = std::function<IPrismade*(HWND window)>;
void SetPrismadeMaker(PrismadeMaker maker);
IPrismade* MakePrismade(HWND window);

}  // namespace cvsource
