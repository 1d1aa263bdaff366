// The "valuechanged" router of the main window's sliders and the camera colour values.
#include <string>

#include "AudioManager.h"
#include "BoboIni.h"
#include "EffectInfoIni.h"
#include "MainFrameWnd.h"
#include "VideoSource.h"
#include "win32/CrtNumbers.h"
#include "win32/Format.h"

namespace {

// The effect-info section where each camera colour value is stored under its key.
constexpr wchar_t kCamColorSection[] = L"Cam_Color_Adjust";

// A name with no control is ignored.
void SetLabel(DuiLib::CPaintManagerUI& pm, const wchar_t* name, int value) {
  if (DuiLib::CControlUI* label = pm.FindControl(name))
    label->SetText(win32::FormatWide(L"%d", value).c_str());
}

}  // namespace

void CMainFrameWnd::ReapplySliderValues() {
  m_volumeCtrl.Apply();
  m_pitchCtrl.Apply();
}

// The volume and pitch controls claim their own sliders first; any name not matched below goes to
// the effect panel.
void CMainFrameWnd::OnSliderChanged(DuiLib::TNotifyUI& msg) {
  if (m_volumeCtrl.OnValueChangedNotify(msg) || m_pitchCtrl.OnValueChangedNotify(msg)) return;
  auto* slider = msg.pSender != nullptr
                     ? static_cast<DuiLib::CSliderUI*>(msg.pSender->GetInterface(L"Slider"))
                     : nullptr;
  if (slider == nullptr) return;
  const std::wstring name = slider->GetName();
  const int value = slider->GetValue();
  // The camera colours: the member, the effect, the labels and the stored value.
  struct ColorRow {
    const wchar_t* slider;
    int CMainFrameWnd::*member;
    const wchar_t* key;
    bool brightContrast;
  };
  static constexpr ColorRow kColors[] = {
      {L"adjust_bright_slider", &CMainFrameWnd::m_nCamBright, L"Adjust_Cam_Bright", true},
      {L"adjust_contrast_slider", &CMainFrameWnd::m_nCamContrast, L"Adjust_Cam_Contrast", true},
      {L"adjust_red_slider", &CMainFrameWnd::m_nCamRed, L"Adjust_Cam_RedColor", false},
      {L"adjust_green_slider", &CMainFrameWnd::m_nCamGreen, L"Adjust_Cam_GreenColor", false},
      {L"adjust_blue_slider", &CMainFrameWnd::m_nCamBlue, L"Adjust_Cam_BlueColor", false},
  };

  if (name == L"sliderMicrophone") {
    CAudioManager::SetMicVolume(value);
    SetAppSetting(L"MICVOLUME", std::to_wstring(value));
    // With the stored mute flag set, moving the microphone slider toggles mute.
    if (_wtoi(GetAppSetting(L"ISMICMUTE", L"0").c_str()) != 0) ToggleMicMute();
    return;
  }
  if (name == L"sliderVideo") {
    m_mgrPlayRecBar.SeekSeconds(value);
    return;
  }
  if (name == L"sliderVideoVolume") {
    m_mgrPlayRecBar.SetVolumeLevel(value);
    return;
  }
  for (const ColorRow& row : kColors) {
    if (name != row.slider) continue;
    this->*row.member = value;
    // The value, labels and stored setting are updated even without a video source; only the
    // effect waits for one.
    if (m_pVideoSource != nullptr) {
      if (row.brightContrast)
        m_pVideoSource->SetBrightContrast(m_nCamBright, m_nCamContrast);
      else
        m_pVideoSource->SetRGBValue(m_nCamRed / 100.0, m_nCamGreen / 100.0, m_nCamBlue / 100.0);
    }
    ShowCamColorValues();
    WriteEffectInfoInt(kCamColorSection, row.key, value);
    return;
  }
  if (name == L"adjust_blur_slider") {
    // The smoothing filter takes odd sizes only.
    if (value % 2 == 1 && m_pVideoSource != nullptr) m_pVideoSource->SetSmooth(value);
    return;
  }
  if (name == L"adjust_write_slider") {
    if (m_pVideoSource != nullptr) m_pVideoSource->SetSaturation(value);
    return;
  }
  m_mgrEffectPanel.OnValueChanged(msg);
}

// The colour labels show twice the slider value, so 50 reads "100"; brightness and contrast show
// as they are.
void CMainFrameWnd::ShowCamColorValues() {
  SetLabel(m_pm, L"cam_bright_text", m_nCamBright);
  SetLabel(m_pm, L"cam_contrast_text", m_nCamContrast);
  SetLabel(m_pm, L"cam_red_text", m_nCamRed * 2);
  SetLabel(m_pm, L"cam_green_text", m_nCamGreen * 2);
  SetLabel(m_pm, L"cam_blue_text", m_nCamBlue * 2);
  videotype first = kVideoNone, second = kVideoNone;
  if (m_pVideoSource != nullptr) m_pVideoSource->GetSourceType(first, second);
  // The left tab 0 is selected when either source is a camera.
  if (first == kVideoCamera || second == kVideoCamera) m_mgrMyVideo.SelectLeftTab(0);
}

// Pushes the stored colour members into their sliders; a control that is missing or not a slider
// is skipped.
void CMainFrameWnd::LoadCamColorSliders() {
  const std::pair<const wchar_t*, int> sliders[] = {
      {L"adjust_bright_slider", m_nCamBright}, {L"adjust_contrast_slider", m_nCamContrast},
      {L"adjust_red_slider", m_nCamRed},       {L"adjust_green_slider", m_nCamGreen},
      {L"adjust_blue_slider", m_nCamBlue},
  };
  for (const auto& [name, value] : sliders)
    if (auto* slider = dynamic_cast<DuiLib::CSliderUI*>(m_pm.FindControl(name)))
      slider->SetValue(value);
}
