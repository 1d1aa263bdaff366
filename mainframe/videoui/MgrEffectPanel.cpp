/*
 * Drives the main window's video-effect area. It reads and writes Effect_Info.ini, finds controls
 * by name through m_pm, and passes each change to whatever VideoSource the slot holds at that
 * moment. Notify and OnValueChanged route clicks, item selections and slider moves to the
 * handlers, while HandleMessage takes posted text-edit, support-check and download messages. Each
 * effect kind keeps an on flag, a row in m_slots and its ini keys, and the start and stop paths
 * update all three so that RemoveEffectRow and RemoveAllEffects can undo any kind.
 * InitFromSettings restores the stored choices after construction.
 */
#include "MgrEffectPanel.h"

#include <algorithm>
#include <cwchar>

#include "EffectInfoIni.h"
#include "PanelControls.h"
#include "ShellFunctions.h"
#include "VideoSource.h"
#include "tools/Tools.h"
#include "win32/CommDlg.h"

using panelui::Control;
using panelui::Option;
using panelui::Slider;

namespace {

constexpr UINT kMsgResDownload = kMsgResDownloadNotice;
constexpr int kShinFaceMax = 239;  // the slimming pass keeps at least two rows
constexpr const wchar_t* kShinFaceText = L"瘦脸塑身";

// Haze removal is one switch for the whole process and never stored.
bool g_bHazeRemove = false;

// True when part appears anywhere in text; OnClick uses it for controls whose names only need to
// contain a fixed part.
bool Contains(const std::wstring& text, const wchar_t* part) {
  return text.find(part) != std::wstring::npos;
}

}  // namespace

CMgrEffectPanel::CMgrEffectPanel(DuiLib::CPaintManagerUI* manager, VideoSource** videoSource,
                                 CMgrMyVideo* myVideo)
    : m_pm(manager), m_textFilter(videoSource), m_ppVideoSource(videoSource), m_pMyVideo(myVideo) {
  // The -2 default is returned only for an absent key, which tells a first start apart from a
  // stored -1 (beautify removed). An absent key gives index 0, while a stored -1 keeps beautify
  // off in InitFromSettings.
  const int stored = ReadEffectInfoInt(L"Beautify_Info", L"Beautify_Number", -2);
  m_bFirstRun = stored == -2;
  m_nBeautifyIndex = m_bFirstRun ? 0 : stored;
  m_strDataFolder = GetAppDataFolder();
  m_slots.Init(manager);
  m_priority.Init(manager);
}

// The support check is joined before anything else is torn down, as the header requires. The
// download center then stops before the slot rows are cleared.
CMgrEffectPanel::~CMgrEffectPanel() {
  WaitForSupportCheck();
  m_resCenter.Stop();
  m_slots.Clear();
}

void CMgrEffectPanel::BringVideoTabForward() {
  if (m_selectLeftTab) m_selectLeftTab(0);
}

void CMgrEffectPanel::InitFromSettings() {
  if (Control(m_pm, L"text_effect") != nullptr) {
    m_pSubtitleBox = Control(m_pm, L"text_string");
    // A nonzero Text_Has_Start turns the subtitle back on through ToggleSubtitle. Otherwise the
    // box gets its stored or welcome text, capped at 150 characters with a read size of 151, and
    // the text filter stays off.
    if (ReadEffectInfoInt(L"Text_Info", L"Text_Has_Start", 0) != 0) {
      ToggleSubtitle();
    } else if (m_pSubtitleBox != nullptr) {
      if (auto* box = panelui::RichEdit(m_pm, L"text_string")) box->SetLimitText(150);
      m_pSubtitleBox->SetText(ReadText(L"Text_Content", TextFilterMgr::kWelcomeText, 151).c_str());
      if (VideoSource* source = Source()) source->SetLyricPosY(10);
      m_textFilter.SetEnabled(false);
    }
  }
  if (ReadEffectInfoInt(L"Shin_Face_Info", L"Shin_Face_be_OPened", 0) != 0) {
    RestoreShinFaceUI();
    StartShinFace();
  }
  // A first start writes the defaults so that later reads of Beautify_Number find 0 instead of the
  // -2 that marks an absent key.
  if (m_bFirstRun) {
    WriteEffectInfoInt(L"Beautify_Info", L"Beautify_be_Unsed", 1);
    WriteEffectInfoInt(L"Beautify_Info", L"Beautify_Number", 0);
    WriteEffectInfoInt(L"Beautify_Info", L"Beautify_Degree", 0);
  }
  // The list is loaded without the support check, so start-up does not wait for it; the message
  // posted at the end starts that check once the loop runs.
  LoadBeautifyList(false);
  const int degree = ReadEffectInfoInt(L"Beautify_Info", L"Beautify_Degree", 0);
  // An index of -1 comes from an earlier removal, so only the priority control's beautify switch
  // is turned off.
  if (m_nBeautifyIndex < 0)
    m_priority.SetBeautifyOn(false);
  else
    ApplyBeautify(m_nBeautifyIndex, degree, true);
  const std::wstring text = std::to_wstring(degree);
  if (auto* label = Control(m_pm, L"adjust_beatity_degree_text")) label->SetText(text.c_str());
  if (auto* slider = Slider(m_pm, L"adjust_beatity_degree_slider")) slider->SetValue(degree);
  m_bInitialised = true;
  // Handled once the message loop runs, after the window shows.
  if (m_bSupportAssumed && m_pm != nullptr)
    PostMessageW(m_pm->GetPaintWindow(), kMsgBeautifySupport, 0, 0);
}

void CMgrEffectPanel::StartResourceDownload() {
  m_resCenter.SetNotifyWindow(m_pm != nullptr ? m_pm->GetPaintWindow() : nullptr);
  m_resCenter.StartSync();
}

void CMgrEffectPanel::StopResourceDownload() { m_resCenter.Stop(); }

void CMgrEffectPanel::Notify(DuiLib::TNotifyUI& msg) {
  // Only click and killfocus are matched exactly; itemselect is compared without regard to case.
  const std::wstring type = msg.sType.c_str();
  const std::wstring name = msg.pSender != nullptr ? msg.pSender->GetName().c_str() : L"";
  if (type == L"click") {
    OnClick(msg);
  } else if (msg.sType.CompareNoCase(L"itemselect") == 0) {
    OnItemSelect(msg);
  } else if (type == L"killfocus" && name == L"text_string") {
    m_textFilter.Refilter();
  }
}

void CMgrEffectPanel::OnClick(DuiLib::TNotifyUI& msg) {
  const std::wstring name = msg.pSender != nullptr ? msg.pSender->GetName().c_str() : L"";
  // A tab's index is its page number in SelectEffectTab: 0 pendant, 1 light, 2 beautify, 3 shin
  // face, 4 text. The delete buttons map to rows 0 to 4.
  static constexpr const wchar_t* kTabs[] = {L"decoration_effect", L"light_effect",
                                             L"beautify_effect", L"tensile_effect", L"text_effect"};
  for (int page = 0; page < 5; ++page)
    if (name == kTabs[page]) return SelectEffectTab(page);
  if (name == L"show_text_checkbox") return ToggleSubtitle();
  if (name == L"btn_set_text_color") return OnTextColor(false);
  if (name == L"btn_set_text_background_color") return OnTextColor(true);
  if (name == L"background_color_checkbox") return OnBackTransparent();
  if (name == L"remove_all_effect") return RemoveAllEffects();
  static constexpr const wchar_t* kDeletes[] = {
      L"btn_delete_effect_one", L"btn_delete_effect_two", L"btn_delete_effect_three",
      L"btn_delete_effect_four", L"btn_delete_effect_five"};
  for (int row = 0; row < 5; ++row)
    if (name == kDeletes[row]) return RemoveEffectRow(row);
  if (name == L"vertical_revert") return OnVerticalRevert();
  if (name == L"default_shin_face") return OnShinFaceDefault();
  if (name == L"shin_face_checkbox") return OnShinFaceCheck();
  // Exact names are tested first, so the tab named "light_effect" never reaches the
  // "light_effect_name" test. Among the substring tests, the first part that matches wins.
  if (Contains(name, L"pendant_effect_name")) return OnResourceClick(kPendantKind, name);
  if (Contains(name, L"beautify_effect_name")) return OnBeautifyClick(name);
  if (Contains(name, L"light_effect_name")) return OnResourceClick(kLightKind, name);
  if (Contains(name, L"btnHazeRemove")) return OnHazeRemove();
  if (Contains(name, L"beautify_priority_quality")) return OnPriority(true);
  if (Contains(name, L"beautify_priority_performance")) return OnPriority(false);
  if (Contains(name, L"btn_smoothing_def")) return OnSmoothingDefaults();
}

void CMgrEffectPanel::OnValueChanged(DuiLib::TNotifyUI& msg) {
  // GetInterface gives null for any sender that is not a slider, which ends the call.
  auto* slider = msg.pSender != nullptr
                     ? static_cast<DuiLib::CSliderUI*>(msg.pSender->GetInterface(L"Slider"))
                     : nullptr;
  if (slider == nullptr) return;
  const std::wstring name = slider->GetName().c_str();
  const int value = slider->GetValue();
  if (name == L"slider_shin_face") {
    SetShinFaceDegree(value);
    WriteEffectInfoInt(L"Shin_Face_Info", L"Shin_Face_Degree", value);
    BringVideoTabForward();
  } else if (name == L"adjust_beatity_degree_slider") {
    // The stored index decides here, not m_nBeautifyIndex. After RemoveBeautify has written -1,
    // sliding still stores the degree but applies nothing.
    const int index = ReadEffectInfoInt(L"Beautify_Info", L"Beautify_Number", -1);
    if (index != -1) ApplyBeautify(index, value, false);
    WriteEffectInfoInt(L"Beautify_Info", L"Beautify_Degree", value);
    if (auto* label = Control(m_pm, L"adjust_beatity_degree_text"))
      label->SetText(std::to_wstring(value).c_str());
  } else if (name == L"slider_rough_smooth") {
    SetRoughAndSmoothValue(value);
  } else if (name == L"slider_feather_clear") {
    SetFeatherAndClearValue(value);
  }
}

LRESULT CMgrEffectPanel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMsgRichEditChangedNotice) {
    OnTextChanged();
    return 1;
  }
  if (message == kMsgBeautifySupport) {
    OnBeautifySupport(wParam);
    return 1;
  }
  if (message != kMsgResDownload) return 1;
  Log(LOG_DETAIL, "Handle Res download msg,id:%d", static_cast<int>(wParam));
  // For ids 3 and 4, lParam points to a name the sender keeps; for ids 1 and 2 it is a count.
  const auto* text = reinterpret_cast<const std::wstring*>(lParam);
  switch (wParam) {
    case 1:
      OnPendantTotal(static_cast<int>(lParam));
      break;
    case 2:
      OnLightTotal(static_cast<int>(lParam));
      break;
    case 3:
    case 4:
      if (text != nullptr) LoadSpecialEffect(*text, wParam == 4);
      break;
    // Ids 5 and 6 only refresh the tip, while unknown ids return before reaching it.
    case 5:
    case 6:
      break;
    default:
      return 1;
  }
  UpdateResDownloadTip();
  return 1;
}

void CMgrEffectPanel::UpdateResDownloadTip() {
  DuiLib::CControlUI* tip = Control(m_pm, L"res_download_tip");
  // Nothing shows until both totals have arrived, since each is -1 until then. Example: with 3
  // pendants and 2 lights, 4 done and 1 failed, the text reads 4/5 and the tip then hides because
  // 4 + 1 reaches 5. A total of 0 never shows the tip.
  if (m_nPendantTotal == -1 || m_nLightTotal == -1 || tip == nullptr) return;
  const int total = m_nPendantTotal + m_nLightTotal;
  const int done = m_resCenter.GetDoneCount();
  const int failed = m_resCenter.GetFailedCount();
  if (total != 0) {
    wchar_t text[64];
    std::swprintf(text, 64, L"视频特效素材更新中（已完成%d/%d）", done, total);
    tip->SetText(text);
    tip->SetVisible(true);
  }
  // Each resource ends done or failed once, so the sum reaches the total.
  if (done + failed >= total) {
    tip->SetVisible(false);
    Log(LOG_INFO, "Res download finish=%d failed=%d", done, failed);
  }
}

void CMgrEffectPanel::SelectEffectTab(int page) {
  if (auto* tab = panelui::Find<DuiLib::CTabLayoutUI>(m_pm, L"tab_effect", L"TabLayout"))
    tab->SelectItem(page);
  m_nPage = page;
  switch (page) {
    case 0:
      ReloadPendantList();
      break;
    case 1:
      ReloadLightList();
      break;
    case 2:
      LoadBeautifyList();
      break;
    case 3:
      RestoreShinFaceUI();
      break;
    case 4:
      // The flag is true only while RestoreTextUI runs.
      m_bRestoringText = true;
      RestoreTextUI();
      m_bRestoringText = false;
      break;
    default:
      break;
  }
}

void CMgrEffectPanel::OnPanelShown() {
  // A page of 0 or more means a tab was already chosen, and it is left as it is.
  if (m_nPage >= 0) return;
  if (DuiLib::COptionUI* first = Option(m_pm, L"decoration_effect")) first->Selected(true);
  SelectEffectTab(0);
}

void CMgrEffectPanel::OnVerticalRevert() {
  DuiLib::COptionUI* mirror = Option(m_pm, L"vertical_revert");
  if (mirror == nullptr) return;
  // The option flips itself after this click: its state is still the old one.
  const bool on = !mirror->IsSelected();
  if (VideoSource* source = Source()) source->SetVerticalRevert(on);
  WriteEffectInfoInt(L"Camera_Info", L"verticalRevert", on ? 1 : 0);
}

void CMgrEffectPanel::OnHazeRemove() {
  VideoSource* source = Source();
  // The switch flips even without a source, so the next click asks for the opposite call.
  if (g_bHazeRemove) {
    if (source != nullptr) source->StopHazeRemoveEffect();
  } else if (source != nullptr) {
    source->StartHazeRemoveEffect();
  }
  g_bHazeRemove = !g_bHazeRemove;
}

// Example: a stored 300 reaches the source as 239 and -5 as 0. Without a source, nothing is sent.
void CMgrEffectPanel::SetShinFaceDegree(int degree) {
  // The slimming pass takes 0 to 239; a stored or slid value beyond that would be ignored.
  if (VideoSource* source = Source())
    source->SetShinFaceDegree(std::clamp(degree, 0, kShinFaceMax));
}

void CMgrEffectPanel::SetShinFaceSlider(bool enabled) {
  if (auto* slider = Slider(m_pm, L"slider_shin_face")) {
    slider->SetEnabled(enabled);
    slider->SetMouseEnabled(enabled);
  }
}

void CMgrEffectPanel::RestoreShinFaceUI() {
  const int opened = ReadEffectInfoInt(L"Shin_Face_Info", L"Shin_Face_be_OPened", 0);
  const int degree = ReadEffectInfoInt(L"Shin_Face_Info", L"Shin_Face_Degree", 0);
  DuiLib::COptionUI* check = Option(m_pm, L"shin_face_checkbox");
  DuiLib::CSliderUI* slider = Slider(m_pm, L"slider_shin_face");
  // When the effect is off, the check box is cleared and the slider shows the stored degree but
  // stays disabled. When it is on, the effect is started and the degree sent, but no slot row is
  // added; StartShinFace does that.
  if (opened < 1) {
    if (check != nullptr) check->Selected(false);
    if (slider != nullptr) slider->SetValue(degree);
    SetShinFaceSlider(false);
    return;
  }
  if (check != nullptr) check->Selected(true);
  SetShinFaceSlider(true);
  if (slider != nullptr) slider->SetValue(degree);
  if (VideoSource* source = Source()) source->StartShinFace();
  SetShinFaceDegree(degree);
}

void CMgrEffectPanel::StartShinFace() {
  if (VideoSource* source = Source()) source->StartShinFace();
  SetShinFaceDegree(ReadEffectInfoInt(L"Shin_Face_Info", L"Shin_Face_Degree", 0));
  // The row is added before SaveEffectSlot so that the stored order and used flag include it.
  m_slots.Add(kEffectShinFace, kShinFaceText);
  m_bShinFaceOn = true;
  SaveEffectSlot(kEffectShinFace);
  WriteEffectInfoInt(L"Shin_Face_Info", L"Shin_Face_be_OPened", 1);
  SetShinFaceSlider(true);
}

// byKind decides how value is read: as an effect kind for the check box and for remove-all, or as
// a row index for a row's delete button.
void CMgrEffectPanel::StopShinFace(bool byKind, int value) {
  if (VideoSource* source = Source()) source->StopShinFace();
  SetShinFaceSlider(false);
  if (byKind)
    m_slots.RemoveKind(value);
  else
    m_slots.RemoveRow(value);
  m_bShinFaceOn = false;
  WriteEffectInfoInt(L"Shin_Face_Info", L"Shin_Face_be_OPened", 0);
  SaveEffectSlot(kEffectShinFace);
}

void CMgrEffectPanel::OnShinFaceCheck() {
  DuiLib::COptionUI* check = Option(m_pm, L"shin_face_checkbox");
  // Read before the check box flips itself.
  if (check != nullptr && check->IsSelected()) {
    StopShinFace(true, kEffectShinFace);
  } else {
    StartShinFace();
    BringVideoTabForward();
  }
}

void CMgrEffectPanel::OnShinFaceDefault() {
  DuiLib::COptionUI* check = Option(m_pm, L"shin_face_checkbox");
  // Acts only while the effect is on. The degree returns to 0 in the source, in the ini file and
  // on the slider.
  if (check == nullptr || !check->IsSelected()) return;
  SetShinFaceDegree(0);
  WriteEffectInfoInt(L"Shin_Face_Info", L"Shin_Face_Degree", 0);
  if (auto* slider = Slider(m_pm, L"slider_shin_face")) slider->SetValue(0);
  BringVideoTabForward();
}

void CMgrEffectPanel::SaveEffectSlot(int kind) {
  // Example: kind 2 is written to the section "Video_Effect_Info_2".
  const std::wstring section = L"Video_Effect_Info_" + std::to_wstring(kind);
  WriteEffectInfoInt(section.c_str(), L"Effect_ID", kind);
  WriteEffectInfoInt(section.c_str(), L"Effect_Order", m_slots.OrderOf(kind));
  WriteEffectInfoInt(section.c_str(), L"Effect_be_Used", m_slots.IsUsed(kind) ? 1 : 0);
  WriteEffectInfoString(section.c_str(), L"Effect_Context", m_slots.TextOf(kind).c_str());
}

void CMgrEffectPanel::RemoveBeautify() {
  StopBeautify();
  m_slots.RemoveKind(kEffectBeautify);
  m_bBeautifyOn = false;
  // The option is cleared while m_nBeautifyIndex still holds the old index, which becomes -1 only
  // afterwards. The stored Beautify_Number of -1 keeps beautify off at the next start.
  SetBeautifyOptionSelected(m_nBeautifyIndex, false);
  SaveEffectSlot(kEffectBeautify);
  m_nBeautifyIndex = -1;
  SetDegreeControlsEnabled(false);
  WriteEffectInfoInt(L"Beautify_Info", L"Beautify_Degree", 0);
  WriteEffectInfoInt(L"Beautify_Info", L"Beautify_be_Unsed", 0);
  WriteEffectInfoInt(L"Beautify_Info", L"Beautify_Number", -1);
}

void CMgrEffectPanel::RemoveEffectRow(int row) {
  // The row's kind picks the undo path, and a row with no known kind does nothing. Check boxes are
  // cleared here because this path does not go through their clicks.
  switch (m_slots.KindAtRow(row)) {
    case kEffectBeautify:
      RemoveBeautify();
      break;
    case kEffectPendant:
      RemoveResource(kPendantKind);
      break;
    case kEffectShinFace:
      StopShinFace(false, row);
      if (auto* check = Option(m_pm, L"shin_face_checkbox")) check->Selected(false);
      break;
    case kEffectSubtitle:
      ToggleSubtitle();
      if (auto* check = Option(m_pm, L"show_text_checkbox")) check->Selected(false);
      break;
    case kEffectLight:
      RemoveResource(kLightKind);
      break;
    default:
      break;
  }
}

void CMgrEffectPanel::RemoveAllEffects() {
  // Each undo is guarded by its on flag, so ToggleSubtitle runs only while the subtitle is on and
  // no effect is stopped twice.
  if (m_bBeautifyOn) RemoveBeautify();
  if (m_bPendantOn) RemoveResource(kPendantKind);
  if (m_bShinFaceOn) {
    StopShinFace(true, kEffectShinFace);
    if (auto* check = Option(m_pm, L"shin_face_checkbox")) check->Selected(false);
  }
  if (m_bSubtitleOn) {
    ToggleSubtitle();
    if (auto* check = Option(m_pm, L"show_text_checkbox")) check->Selected(false);
  }
  if (m_bLightOn) RemoveResource(kLightKind);
}

void CMgrEffectPanel::ChooseColor(int& r, int& g, int& b) {
  // The custom colours are static and kept across every call in the process.
  static COLORREF custom[16] = {};
  CHOOSECOLORW choose{};
  choose.lStructSize = sizeof(choose);
  choose.hwndOwner = m_pm != nullptr ? m_pm->GetPaintWindow() : nullptr;
  // The dialog opens at the current colour with its custom part expanded; on cancel, r, g and b
  // keep their values.
  choose.rgbResult = RGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b));
  choose.lpCustColors = custom;
  choose.Flags = CC_FULLOPEN | CC_RGBINIT;
  if (!ChooseColorW(&choose)) return;
  r = GetRValue(choose.rgbResult);
  g = GetGValue(choose.rgbResult);
  b = GetBValue(choose.rgbResult);
}
