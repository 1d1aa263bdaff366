#pragma once
// The exported facade of the camera effects over one holder. Every operation does nothing, or
// returns false, without a holder.
#include "win32/Types.h"

class CamEffectHolder;

class CamEffectOperation {
 public:
  CamEffectOperation();
  // The holder has one owner: a copy would destroy it a second time.
  CamEffectOperation(const CamEffectOperation&) = delete;
  CamEffectOperation& operator=(const CamEffectOperation&) = delete;
  virtual ~CamEffectOperation();

  void StartShinFace();
  void StopShinFace();
  void SetShinFaceDegree(int d);
  void SetVerticalRevert(bool on);
  void SetRGBValue(double red, double green, double blue);
  void SetBrightContrast(int brightness, int contrast);
  bool StartBeautifyEffect(HWND window, int a, int mode);
  void StopBeautifyEffect();
  void SetBeautifyMode(int mode);
  void SetBeautifyMatte(unsigned char* data, int a, int b, int c);
  void SetRoughAndSmooth(const float& v);
  void SetFeatherAndClear(const float& v);
  bool StartHazeRemoveEffect();
  void StopHazeRemoveEffect();
  bool StartLightEffect(wchar_t* path, int n);
  void StopLightEffect();
  bool StartPendantEffect(wchar_t* path);
  void StopPendantEffect();
  bool IsSupport(HWND window);
  void SetSaturation(int s);
  void SetSmooth(int s);

 protected:
  CamEffectHolder* m_pCamEffect;
  // Gives up the holder without destroying it (a thread that still uses it keeps it).
  void AbandonEffectHolder() { m_pCamEffect = nullptr; }
};
