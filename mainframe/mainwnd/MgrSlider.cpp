/*
 * Adds a button and a hidden floating panel holding a vertical slider to the skin's "whole"
 * container. The panel opens when the pointer enters the button and closes when it leaves the
 * panel's area. Subclasses supply Apply, OnValueChanged and OnClick. The pitch control maps nine
 * slider positions to pitch factors, with 4 as the original key; the volume control sets volume
 * and mute. Each value lives in the app settings ("MIC_PITCH", "SPEAKERVOLUME", "ISSPEAKERMUTE"),
 * is read through Apply at Create and is written on every change.
 */
#include "MgrSlider.h"

#include <string>

#include "AudioManager.h"
#include "BoboIni.h"
#include "duilib/UIlib.h"
#include "win32/CrtNumbers.h"
#include "win32/Format.h"

using namespace DuiLib;

namespace {

constexpr int kPitchPositions = 9;
constexpr int kOriginalPitch = 4;
// The raising positions mirror the lowering ones around 1.0.
constexpr float kPitchFactors[kPitchPositions] = {0.7f,  0.8f, 0.9f, 0.95f, 1.0f,
                                                  1.05f, 1.1f, 1.2f, 1.3f};
constexpr const wchar_t* kPitchTips[kPitchPositions] = {L"降调[-4]", L"降调[-3]", L"降调[-2]",
                                                        L"降调[-1]", L"原调",     L"升调[+1]",
                                                        L"升调[+2]", L"升调[+3]", L"升调[+4]"};

// Builds the "pos" attribute text as left,top,right,bottom.
std::wstring PosText(const RECT& rc) {
  return win32::FormatWide(L"%d,%d,%d,%d", rc.left, rc.top, rc.right, rc.bottom);
}

void SetButtonImages(CButtonUI* button, const wchar_t* normal, const wchar_t* hot,
                     const wchar_t* pushed) {
  if (button == nullptr) return;
  button->SetNormalImage(normal);
  button->SetHotImage(hot);
  button->SetPushedImage(pushed);
}

// The stored text goes through _wtoi, so "0", a missing key or non-numeric text mean off, and any
// other number means on.
bool IsSettingOn(const wchar_t* key) { return _wtoi(GetAppSetting(key, L"0").c_str()) != 0; }

}  // namespace

void CMgrSlider::Create(CPaintManagerUI* manager, const SliderPopupLayout& layout) {
  auto* whole =
      manager != nullptr ? dynamic_cast<CContainerUI*>(manager->FindControl(L"whole")) : nullptr;
  // Without "whole" nothing is created, and every later call sees null pointers and returns.
  if (whole == nullptr) return;
  m_pButton = new CButtonUI;
  m_pButton->SetFloat(true);
  m_pButton->SetAttribute(L"pos", PosText(layout.button).c_str());
  m_pButton->SetToolTip(layout.tooltip);
  SetButtonImages(m_pButton, layout.normalImage, layout.hotImage, layout.pushedImage);
  whole->Add(m_pButton);

  m_pPanel = new CVerticalLayoutUI;
  m_pPanel->SetFloat(true);
  m_pPanel->SetAttribute(L"pos", PosText(layout.panel).c_str());
  m_pPanel->SetBkImage(layout.panelImage);
  m_pPanel->SetVisible(false);
  whole->Add(m_pPanel);

  m_pSlider = new CSliderUI;
  m_pSlider->SetFloat(true);
  m_pSlider->SetAttribute(L"pos", PosText(layout.slider).c_str());
  m_pSlider->SetForeImage(layout.foreImage);
  m_pSlider->SetAttribute(L"stretchforeimage", L"false");
  m_pSlider->SetHorizontal(false);
  m_pSlider->SetThumbImage(L"vol_thumbnor.png");
  m_pSlider->SetThumbHotImage(L"vol_thumbhot.png");
  m_pSlider->SetThumbPushedImage(L"vol_thumbpass.png");
  m_pSlider->SetThumbSize(SIZE{14, 14});
  m_pSlider->SetMinValue(layout.minimum);
  m_pSlider->SetMaxValue(layout.maximum);
  m_pSlider->SetValue(layout.value);
  m_pPanel->Add(m_pSlider);
  // Apply runs last, so the stored setting replaces the layout's initial value.
  Apply();
}

void CMgrSlider::OnMouseMove(POINT screenPoint, CPaintManagerUI* manager) {
  if (m_pPanel == nullptr || m_pButton == nullptr || manager == nullptr) return;
  POINT pt = screenPoint;
  ScreenToClient(manager->GetPaintWindow(), &pt);
  const RECT button = m_pButton->GetPos();
  if (m_pPanel->IsVisible()) {
    RECT hover = m_pPanel->GetPos();
    // The open panel's area is stretched down to the button's bottom edge, so moving between panel
    // and button does not close it when the button lies below.
    hover.bottom = button.bottom;
    if (!PtInRect(&hover, pt)) m_pPanel->SetVisible(false);
  } else if (PtInRect(&button, pt)) {
    m_pPanel->SetVisible(true);
  }
}

bool CMgrSlider::OnClickNotify(TNotifyUI& msg) {
  if (m_pButton == nullptr || msg.pSender != m_pButton) return false;
  OnClick();
  return true;
}

bool CMgrSlider::OnValueChangedNotify(TNotifyUI& msg) {
  if (m_pSlider == nullptr || msg.pSender != m_pSlider) return false;
  OnValueChanged();
  return true;
}

float CMgrPitchCtrller::PitchFactor(int position) { return kPitchFactors[position]; }

const wchar_t* CMgrPitchCtrller::PitchTip(int position) { return kPitchTips[position]; }

// Example: position 6 gives "+2", position 1 gives "-3", and position 4 gives "原调".
std::wstring CMgrPitchCtrller::PitchValueText(int position) {
  if (position == kOriginalPitch) return L"原调";
  return win32::FormatWide(L"%+d", position - kOriginalPitch);
}

void CMgrPitchCtrller::AddWords() {
  // Runs once, because after the first call m_pValueText is set.
  if (m_pPanel == nullptr || m_pValueText != nullptr) return;
  // Right of the slider: "升" by its top end, the key in the middle, "降" by its bottom end.
  const auto addText = [this](const RECT& pos, DWORD color) {
    auto* text = new CTextUI;
    text->SetFloat(true);
    text->SetAttribute(L"pos", PosText(pos).c_str());
    text->SetTextColor(color);
    m_pPanel->Add(text);
    return text;
  };
  addText(RECT{36, 2, 64, 20}, 0xFF999999)->SetText(L"升");
  addText(RECT{36, 68, 64, 86}, 0xFF999999)->SetText(L"降");
  // Only the middle text is kept; ShowPosition rewrites it for each position.
  m_pValueText = addText(RECT{36, 35, 66, 53}, 0xFF333333);
}

void CMgrPitchCtrller::ShowPosition(int position) {
  if (m_pSlider == nullptr || position < 0 || position >= kPitchPositions) return;
  m_pSlider->SetToolTip(kPitchTips[position]);
  AddWords();
  if (m_pValueText != nullptr) m_pValueText->SetText(PitchValueText(position).c_str());
}

void CMgrPitchCtrller::ApplyPosition(int position) {
  CAudioManager::SetSoundPitch(kPitchFactors[position]);
  // Pitch processing is enabled only away from position 4, and audio data already pending is then
  // flushed.
  CAudioManager::EnableSoundPitch(position != kOriginalPitch);
  CAudioManager::FlushPendingAudioData();
}

void CMgrPitchCtrller::Apply() {
  // The default "4" is the original key, and non-numeric text reads as 0, the lowest position.
  const int position = _wtoi(GetAppSetting(L"MIC_PITCH", L"4").c_str());
  // A stored key out of range changes nothing; the panel shows where the slider stays.
  if (position < 0 || position >= kPitchPositions) {
    if (m_pSlider != nullptr) ShowPosition(m_pSlider->GetValue());
    return;
  }
  ApplyPosition(position);
  if (m_pSlider != nullptr) m_pSlider->SetValue(position);
  ShowPosition(position);
}

void CMgrPitchCtrller::OnValueChanged() {
  if (m_pSlider == nullptr) return;
  const int position = m_pSlider->GetValue();
  if (position < 0 || position >= kPitchPositions) return;
  ApplyPosition(position);
  ShowPosition(position);
  // The position is stored as decimal text and read back by Apply.
  SetAppSetting(L"MIC_PITCH", std::to_wstring(position));
}

void CMgrPitchCtrller::OnClick() {
  if (m_pSlider == nullptr) return;
  // Clicking the button resets to the original key through the same path as a drag, so the change
  // is applied and saved too.
  m_pSlider->SetValue(kOriginalPitch);
  OnValueChanged();
}

void CMgrVolumeCtrller::ShowMuted(bool muted) {
  if (muted)
    SetButtonImages(m_pButton, L"file='sound_mute.png' source='0,0,20,20'",
                    L"file='sound_mute.png' source='20,0,40,20'",
                    L"file='sound_mute.png' source='40,0,60,20'");
  else
    SetButtonImages(m_pButton, L"file='sound.png' source='0,0,20,20'",
                    L"file='sound.png' source='20,0,40,20'",
                    L"file='sound.png' source='40,0,60,20'");
}

void CMgrVolumeCtrller::Apply() {
  // The stored mute state goes to ClickSpeakerMute, and its return value is taken as the state now
  // in effect.
  const bool muted = CAudioManager::ClickSpeakerMute(IsSettingOn(L"ISSPEAKERMUTE"));
  ShowMuted(muted);
  if (m_pSlider == nullptr) return;
  if (muted) {
    // While muted the slider shows 0, but the stored volume is kept, so unmuting brings it back.
    m_pSlider->SetValue(0);
  } else {
    m_pSlider->SetValue(_wtoi(GetAppSetting(L"SPEAKERVOLUME", L"100").c_str()));
    CAudioManager::SetAudioVolume(m_pSlider->GetValue());
  }
}

void CMgrVolumeCtrller::OnValueChanged() {
  if (m_pSlider == nullptr) return;
  const int volume = m_pSlider->GetValue();
  CAudioManager::SetAudioVolume(volume);
  SetAppSetting(L"SPEAKERVOLUME", std::to_wstring(volume));
  const bool muted = IsSettingOn(L"ISSPEAKERMUTE");
  // Example: muted with a drag to 30 unmutes; unmuted with a drag to 0 mutes. The state actually
  // reached is stored and drawn.
  if ((muted && volume > 0) || (!muted && volume == 0)) {
    const bool now = CAudioManager::ClickSpeakerMute(!muted);
    SetAppSetting(L"ISSPEAKERMUTE", now ? L"1" : L"0");
    ShowMuted(now);
  }
}

void CMgrVolumeCtrller::OnClick() {
  const bool now = CAudioManager::ClickSpeakerMute(!IsSettingOn(L"ISSPEAKERMUTE"));
  SetAppSetting(L"ISSPEAKERMUTE", now ? L"1" : L"0");
  // Apply redraws the icon and slider: muting drops the slider to 0, and unmuting returns it to
  // the stored SPEAKERVOLUME.
  Apply();
}
