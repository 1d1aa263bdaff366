/*
 * Keeps three flags (beautify on, quality chosen, hardware supported) and repaints the quality and
 * performance radios, their tip controls and the two smoothing sliders from them through the paint
 * manager given to Init. Init must run before any Show call, since every control lookup goes
 * through m_pm. SetState only stores flags, and ShowPriority, ShowOnState and ShowSmoothing read
 * them to set selection, enablement, images and tooltips. SetBeautifyOn and SetQuality also send a
 * usage report of the new state before repainting.
 */
#include "BeautifyPriorityCtrl.h"

#include "EffectInfoIni.h"
#include "PanelControls.h"
#include "UsageReport.h"

using panelui::Control;
using panelui::Option;
using panelui::Slider;

namespace {

// Tooltip texts: ShowOnState uses the first while beautify is off and the second when hardware
// support is missing.
constexpr const wchar_t* kChooseFirst = L"请先选择上方美颜效果";
constexpr const wchar_t* kNoHardware = L"您的硬件设备不支持此功能，请升级显卡驱动";
constexpr int kReportOff = 10003;
constexpr int kReportQuality = 10004;
constexpr int kReportPerformance = 10005;

}  // namespace

void CBeautifyPriorityCtrl::Init(DuiLib::CPaintManagerUI* manager) { m_pm = manager; }

// Only stores the flags; the caller follows with ShowPriority to repaint.
void CBeautifyPriorityCtrl::SetState(bool quality, bool supported) {
  m_bQuality = quality;
  m_bSupported = supported;
}

void CBeautifyPriorityCtrl::SetQuality(bool quality) {
  m_bQuality = quality;
  RefreshSmoothing();
}

void CBeautifyPriorityCtrl::ShowPriority() {
  DuiLib::COptionUI* quality = Option(m_pm, L"beautify_priority_quality");
  DuiLib::COptionUI* performance = Option(m_pm, L"beautify_priority_performance");
  if (m_bSupported) {
    if (quality != nullptr) {
      // Quality is re-enabled only when it is the chosen mode, so a supported but unchosen quality
      // radio keeps whatever enablement it had.
      if (m_bQuality) quality->SetEnabled(true);
      quality->Selected(m_bQuality);
    }
    if (performance != nullptr) performance->Selected(!m_bQuality);
  } else {
    // Without support the quality radio is disabled and cleared, but performance is still selected
    // only when m_bQuality is false, so if m_bQuality stayed true here neither radio would show as
    // selected.
    if (quality != nullptr) {
      quality->SetEnabled(false);
      quality->Selected(false);
    }
    if (performance != nullptr) performance->Selected(!m_bQuality);
  }
}

void CBeautifyPriorityCtrl::SetBeautifyOn(bool on) {
  m_bOn = on;
  ReportPriority();
  ShowOnState();
}

void CBeautifyPriorityCtrl::ShowOnState() {
  // Quality needs beautify on and support, while performance below needs only beautify on. For
  // example, on but unsupported gives usable false, so the quality tip shows the hardware text
  // while performance stays enabled.
  const bool usable = m_bOn && m_bSupported;
  const wchar_t* tip = m_bSupported ? kChooseFirst : kNoHardware;
  ShowSmoothing();
  if (auto* quality = Option(m_pm, L"beautify_priority_quality")) {
    quality->SetEnabled(usable);
    quality->SetSelectedImage(usable ? L"radio_p.png" : L"radio_sel_disable.png");
  }
  // The tip shows only while quality is unusable, and its background draws the disabled radio as
  // selected when quality is the chosen mode.
  if (auto* control = Control(m_pm, L"beautify_priority_quality_tip")) {
    control->SetVisible(!usable);
    control->SetToolTip(tip);
    control->SetBkImage(m_bQuality ? L"radio_sel_disable.png" : L"radio_disable.png");
  }
  if (auto* control = Control(m_pm, L"beautify_priority_quality_text"))
    control->SetToolTip(usable ? L"" : tip);
  if (auto* performance = Option(m_pm, L"beautify_priority_performance")) {
    performance->SetEnabled(m_bOn);
    performance->SetSelectedImage(m_bOn ? L"radio_p.png" : L"radio_sel_disable.png");
  }
  if (auto* control = Control(m_pm, L"beautify_priority_performance_tip")) {
    control->SetVisible(!m_bOn);
    control->SetToolTip(kChooseFirst);
    // This mirrors the quality tip: performance draws as selected and disabled when quality is not
    // chosen.
    control->SetBkImage(m_bQuality ? L"radio_disable.png" : L"radio_sel_disable.png");
  }
  if (auto* control = Control(m_pm, L"beautify_priority_performance_text"))
    control->SetToolTip(m_bOn ? L"" : kChooseFirst);
}

// Slider values are in thousandths, as SetRoughAndSmoothValue divides by 1000. The fallbacks 1000
// and 500 apply when the ini holds no value.
void CBeautifyPriorityCtrl::LoadSmoothingSliders() {
  if (auto* slider = Slider(m_pm, L"slider_rough_smooth"))
    slider->SetValue(ReadEffectInfoInt(L"Beautify_Info", L"beautify_smoothness", 1000));
  if (auto* slider = Slider(m_pm, L"slider_feather_clear"))
    slider->SetValue(ReadEffectInfoInt(L"Beautify_Info", L"beautify_definition", 500));
}

void CBeautifyPriorityCtrl::RefreshSmoothing() {
  ReportPriority();
  ShowSmoothing();
}

void CBeautifyPriorityCtrl::ShowSmoothing() {
  // Smoothing belongs to the quality chain only, so the sliders and the default button are live
  // only when all three flags hold.
  const bool active = m_bOn && m_bQuality && m_bSupported;
  for (const wchar_t* name : {L"slider_rough_smooth", L"slider_feather_clear"}) {
    if (auto* slider = Slider(m_pm, name)) {
      slider->SetEnabled(active);
      slider->SetBkImage(active ? L"file='thin_slider.png' corner='10,8,10,8'"
                                : L"file='thin_slider_disable.png' corner='10,8,10,8'");
      slider->SetThumbImage(active ? L"thin_mid.png" : L"thin_mid_disable.png");
    }
  }
  if (auto* button = Control(m_pm, L"btn_smoothing_def")) button->SetEnabled(active);
}

void CBeautifyPriorityCtrl::ReportPriority() {
  // Off wins over the mode: with m_bOn false the report is kReportOff whatever m_bQuality is.
  ReportBeautifyAction(!m_bOn ? kReportOff : m_bQuality ? kReportQuality : kReportPerformance);
}
