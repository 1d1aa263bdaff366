/*
 * Forwards each camera effect call to the one CamEffectHolder that the constructor makes and the
 * destructor deletes. Every method checks the holder pointer first, because AbandonEffectHolder
 * can clear it while the holder lives on. After that, the calls do nothing and the start methods
 * return false.
 */
#include "CamEffectOperation.h"

#include "CamEffectHolder.h"
#include "prismade/Prismade.h"

CamEffectOperation::CamEffectOperation() : m_pCamEffect(new CamEffectHolder) {}

// After AbandonEffectHolder the pointer is null and this delete does nothing, so the holder stays
// with whatever still uses it.
CamEffectOperation::~CamEffectOperation() { delete m_pCamEffect; }

// Face slimming maps to the holder's slimming switch; the holder ignores a degree set while that
// switch is off.
void CamEffectOperation::StartShinFace() {
  if (m_pCamEffect != nullptr) m_pCamEffect->SetSlimming(true);
}

void CamEffectOperation::StopShinFace() {
  if (m_pCamEffect != nullptr) m_pCamEffect->SetSlimming(false);
}

void CamEffectOperation::SetShinFaceDegree(int d) {
  if (m_pCamEffect != nullptr) m_pCamEffect->SetSlimmingDegree(d);
}

// Vertical revert is the holder's mirror, which reverses the pixels of each row.
void CamEffectOperation::SetVerticalRevert(bool on) {
  if (m_pCamEffect != nullptr) m_pCamEffect->SetMirror(on);
}

void CamEffectOperation::SetRGBValue(double red, double green, double blue) {
  if (m_pCamEffect != nullptr) m_pCamEffect->SetRgbValue(red, green, blue);
}

void CamEffectOperation::SetBrightContrast(int brightness, int contrast) {
  if (m_pCamEffect != nullptr) m_pCamEffect->SetBrightContrast(brightness, contrast);
}

bool CamEffectOperation::StartBeautifyEffect(HWND window, int a, int mode) {
  return m_pCamEffect != nullptr && m_pCamEffect->StartBeautify(window, a, mode);
}

void CamEffectOperation::StopBeautifyEffect() {
  if (m_pCamEffect != nullptr) m_pCamEffect->StopBeautify();
}

void CamEffectOperation::SetBeautifyMode(int mode) {
  if (m_pCamEffect != nullptr) m_pCamEffect->SetBeautifyMode(mode);
}

// The beauty tuning calls reach the holder's beauty object directly, so they do nothing until
// StartBeautifyEffect has made it.
void CamEffectOperation::SetBeautifyMatte(unsigned char* data, int a, int b, int c) {
  if (m_pCamEffect != nullptr && m_pCamEffect->Beauty() != nullptr)
    m_pCamEffect->Beauty()->SetBeautifyMatte(data, a, b, c);
}

void CamEffectOperation::SetRoughAndSmooth(const float& v) {
  if (m_pCamEffect != nullptr && m_pCamEffect->Beauty() != nullptr)
    m_pCamEffect->Beauty()->SetRoughAndSmooth(v);
}

void CamEffectOperation::SetFeatherAndClear(const float& v) {
  if (m_pCamEffect != nullptr && m_pCamEffect->Beauty() != nullptr)
    m_pCamEffect->Beauty()->SetFeatherAndClear(v);
}

bool CamEffectOperation::StartHazeRemoveEffect() {
  return m_pCamEffect != nullptr && m_pCamEffect->StartHazeRemove();
}

void CamEffectOperation::StopHazeRemoveEffect() {
  if (m_pCamEffect != nullptr) m_pCamEffect->StopHazeRemove();
}

bool CamEffectOperation::StartLightEffect(wchar_t* path, int n) {
  return m_pCamEffect != nullptr && m_pCamEffect->StartLight(path, n);
}

void CamEffectOperation::StopLightEffect() {
  if (m_pCamEffect != nullptr) m_pCamEffect->StopLight();
}

bool CamEffectOperation::StartPendantEffect(wchar_t* path) {
  return m_pCamEffect != nullptr && m_pCamEffect->StartPendant(path);
}

void CamEffectOperation::StopPendantEffect() {
  if (m_pCamEffect != nullptr) m_pCamEffect->StopPendant();
}

// Asks the haze-removal object, which is made first if needed.
bool CamEffectOperation::IsSupport(HWND window) {
  return m_pCamEffect != nullptr && m_pCamEffect->IsSupport(window);
}

void CamEffectOperation::SetSaturation(int s) {
  if (m_pCamEffect != nullptr) m_pCamEffect->SetSaturation(s);
}

// The holder keeps at most 9.
void CamEffectOperation::SetSmooth(int s) {
  if (m_pCamEffect != nullptr) m_pCamEffect->SetSmooth(s);
}
