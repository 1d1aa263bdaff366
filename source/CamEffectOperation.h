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

 protected:
  CamEffectHolder* m_pCamEffect;
  // Gives up the holder without destroying it (a thread that still uses it keeps it).
  void AbandonEffectHolder() { m_pCamEffect = nullptr; }
};
