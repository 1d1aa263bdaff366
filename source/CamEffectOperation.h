#pragma once
// The exported facade of the camera effects over one holder.
class CamEffectHolder;

class CamEffectOperation {
 public:
  CamEffectOperation();
  // The holder has one owner: a copy would destroy it a second time.
  CamEffectOperation(const CamEffectOperation&) = delete;
  CamEffectOperation& operator=(const CamEffectOperation&) = delete;
  virtual ~CamEffectOperation();

  // Colour correction and mirroring of camera frames; kept for later frames once camera
  // effects land, ignored until then.
  void SetBrightContrast(int brightness, int contrast) {}
  void SetRGBValue(double red, double green, double blue) {}
  void SetVerticalRevert(bool revert) {}

 protected:
  CamEffectHolder* m_pCamEffect;
  // Gives up the holder without destroying it (a thread that still uses it keeps it).
  void AbandonEffectHolder() { m_pCamEffect = nullptr; }
};
