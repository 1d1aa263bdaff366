#include "MgrPlaySlider.h"

#include <algorithm>

void CMgrPlaySlider::InitData() {
  if (m_pPaintManager == nullptr) return;
  m_pSlider = dynamic_cast<DuiLib::CSliderUI*>(m_pPaintManager->FindControl(L"sliderPlay"));
}

void CMgrPlaySlider::SetPos(const int& value) {
  if (!m_bFollow || m_pSlider == nullptr) return;
  // A position past a length that was too short still shows: at the end, not frozen before it.
  m_pSlider->SetValue(std::clamp(value, m_pSlider->GetMinValue(), m_pSlider->GetMaxValue()));
}

void CMgrPlaySlider::SetRange(const int& minimum, const int& maximum) {
  if (m_pSlider == nullptr) return;
  m_pSlider->SetMinValue(minimum);
  m_pSlider->SetMaxValue(maximum);
}

int CMgrPlaySlider::GetPos() const { return m_pSlider != nullptr ? m_pSlider->GetValue() : 0; }

void CMgrPlaySlider::OnLButtonDown(POINT clientPoint) {
  if (m_pSlider == nullptr) return;
  const RECT rc = m_pSlider->GetPos();
  if (PtInRect(&rc, clientPoint)) m_bFollow = false;
}
