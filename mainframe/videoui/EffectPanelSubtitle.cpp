// The subtitle page: the scrolling text drawn over the picture, its position, movement, style
// and colours, all kept in [Text_Info].
#include <cwchar>

#include "EffectInfoIni.h"
#include "MgrEffectPanel.h"
#include "PanelControls.h"
#include "VideoSource.h"

using panelui::Control;
using panelui::Option;

namespace {

// Caption under which the subtitle appears in the applied-effect list kept in m_slots.
constexpr const wchar_t* kSubtitleSlotText = L"滚动字幕";
// Most characters of subtitle text kept in Text_Content and allowed in the text box; the reads of
// Text_Content use a buffer of kTextLimit + 1 characters.
constexpr int kTextLimit = 150;

// Pairs a combo item's caption with the value passed to VideoSource; the caption, not the value,
// is what gets stored in Text_Info.
struct TextValue {
  const wchar_t* text;
  int value;
};
constexpr TextValue kPositions[] = {{L"顶部", 0}, {L"中间", 1}};
constexpr TextValue kDirections[] = {{L"向左", 0}, {L"向右", 1}, {L"静止", 2}};
constexpr TextValue kStyles[] = {{L"字幕样式1", 0}, {L"字幕样式2", 1}, {L"字幕样式3", 2}};

// Linear search by exact caption. It returns nullptr when no row matches, and callers then leave
// the source unchanged and store nothing.
template <std::size_t N>
const TextValue* Lookup(const TextValue (&table)[N], const std::wstring& text) {
  for (const TextValue& row : table)
    if (text == row.text) return &row;
  return nullptr;
}

// A stored bottom position is shown at the top.
std::wstring StoredPosition(std::wstring text) { return text == L"底部" ? L"顶部" : text; }

// Selects the first item whose text equals text exactly; with no match or a null combo the current
// selection stays as it is.
void SelectComboText(DuiLib::CComboUI* combo, const std::wstring& text) {
  if (combo == nullptr) return;
  for (int i = 0; i < combo->GetCount(); ++i)
    if (DuiLib::CControlUI* item = combo->GetItemAt(i);
        item != nullptr && text == item->GetText().c_str()) {
      combo->SelectItem(i);
      return;
    }
}

}  // namespace

// Reads Text_Info/key into a buffer of size characters and keeps only the count read. A read of 0
// gives fallback, so an empty stored value and a missing one look the same.
std::wstring CMgrEffectPanel::ReadText(const wchar_t* key, const wchar_t* fallback, DWORD size) {
  std::wstring buffer(size, L'\0');
  const DWORD read = ReadEffectInfoString(L"Text_Info", key, buffer.data(), size);
  return read > 0 ? buffer.substr(0, read) : std::wstring(fallback);
}

// Flips the subtitle state and brings the source, the Text_Has_Start flag, the check box, the slot
// list and the text filter in line with it. When turning on, the text comes from the box, or else
// from storage. Position and direction come from Text_Info, and only then is StartSubTitle called.
void CMgrEffectPanel::ToggleSubtitle() {
  m_bSubtitleOn = !m_bSubtitleOn;
  VideoSource* source = Source();
  DuiLib::COptionUI* check = Option(m_pm, L"show_text_checkbox");
  if (m_bSubtitleOn) {
    if (source != nullptr) source->CreateSubTitle();
    WriteEffectInfoInt(L"Text_Info", L"Text_Has_Start", 1);
    // The click that toggled it selects the check box after this.
    if (check != nullptr) check->Selected(false);
    // A missing box counts as empty text.
    std::wstring text = m_pSubtitleBox != nullptr ? m_pSubtitleBox->GetText().c_str() : L"";
    if (!text.empty()) {
      // A 200-character entry is cut to its first 150 characters before it is stored and shown.
      text = text.substr(0, kTextLimit);
      WriteEffectInfoString(L"Text_Info", L"Text_Content", text.c_str());
    } else {
      // With an empty box, the stored text (or TextFilterMgr::kWelcomeText) is also put back into
      // the box, so box and source show the same text.
      text = ReadText(L"Text_Content", TextFilterMgr::kWelcomeText, kTextLimit + 1);
      if (auto* box = panelui::RichEdit(m_pm, L"text_string")) box->SetLimitText(kTextLimit);
      if (m_pSubtitleBox != nullptr) m_pSubtitleBox->SetText(text.c_str());
    }
    if (source != nullptr) source->SetTitleText(text.data());
    // This Y applies only when no position is stored; a recognised stored position sets Y to 10
    // below, and an unrecognised one keeps 40.
    if (source != nullptr) source->SetLyricPosY(40);
    const std::wstring position = ReadText(L"Text_Pos", L"", 8);
    // No stored position gives value 0, the first kPositions row; an unrecognised caption leaves
    // the source's position untouched.
    if (position.empty()) {
      if (source != nullptr) source->SetTitleTextPos(0);
    } else if (const TextValue* row = Lookup(kPositions, StoredPosition(position))) {
      if (source != nullptr) {
        source->SetTitleTextPos(row->value);
        source->SetLyricPosY(10);
      }
    }
    const std::wstring direction = ReadText(L"Move_Direction", L"", 8);
    // No stored direction gives state 0, the first kDirections row; an unrecognised caption leaves
    // the state untouched.
    if (direction.empty()) {
      if (source != nullptr) source->SetTitleState(0);
    } else if (const TextValue* row = Lookup(kDirections, direction)) {
      if (source != nullptr) source->SetTitleState(row->value);
    }
    if (source != nullptr) source->StartSubTitle();
    // Puts the subtitle on top of the list, or moves it there when it is listed already.
    m_slots.Add(kEffectSubtitle, kSubtitleSlotText);
    // Skipped while m_bRestoringText is set.
    if (!m_bRestoringText) BringVideoTabForward();
  } else {
    // The click that toggled it clears the check box after this.
    if (check != nullptr) check->Selected(true);
    // The off path mirrors the on path in reverse: stop the source, clear the stored flag, drop
    // the slot.
    if (source != nullptr) source->StopSubTitle();
    WriteEffectInfoInt(L"Text_Info", L"Text_Has_Start", 0);
    m_slots.RemoveKind(kEffectSubtitle);
    if (source != nullptr) source->SetLyricPosY(10);
  }
  // Both branches end by saving the slot and matching the text filter to the new state.
  SaveEffectSlot(kEffectSubtitle);
  m_textFilter.SetEnabled(m_bSubtitleOn);
}

// Fills the controls from Text_Info without touching the source. The check box follows
// Text_Has_Start, with any value of 1 or more selecting it. The box gets the stored or welcome
// text, and the combos get the stored position and direction.
void CMgrEffectPanel::RestoreTextUI() {
  if (auto* check = Option(m_pm, L"show_text_checkbox"))
    check->Selected(ReadEffectInfoInt(L"Text_Info", L"Text_Has_Start", 0) >= 1);
  if (auto* box = panelui::RichEdit(m_pm, L"text_string")) {
    box->SetLimitText(kTextLimit);
    box->SetText(ReadText(L"Text_Content", TextFilterMgr::kWelcomeText, kTextLimit + 1).c_str());
  }
  DuiLib::CComboUI* positions = panelui::Combo(m_pm, L"text_show_pos_list");
  DuiLib::CComboUI* directions = panelui::Combo(m_pm, L"text_move_direction_list");
  // Both combos get the same list font and selected/hot text colour; a combo not found is skipped.
  for (DuiLib::CComboUI* combo : {positions, directions}) {
    if (combo == nullptr) continue;
    DuiLib::TListInfoUI* info = combo->GetListInfo();
    info->nFont = 1;
    info->dwSelectedTextColor = 0xff83817b;
    info->dwHotTextColor = 0xff83817b;
  }
  // The defaults are the first rows of kPositions and kDirections, so an empty store selects the
  // same items ToggleSubtitle falls back to.
  SelectComboText(positions, StoredPosition(ReadText(L"Text_Pos", L"顶部", 8)));
  SelectComboText(directions, ReadText(L"Move_Direction", L"向左", 8));
}

// Dispatches a combo selection by sender name. Position and direction are applied to the source
// and stored; size and style are stored, and style is also applied. Only size, position and
// direction reach the tab switch at the end; any other sender is ignored.
void CMgrEffectPanel::OnItemSelect(DuiLib::TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  const std::wstring name = msg.pSender->GetName().c_str();
  const std::wstring text = msg.pSender->GetText().c_str();
  VideoSource* source = Source();
  if (name == L"text_size_list") {
    // The size is stored as the item's raw text with no table check, and it is not applied to the
    // source here.
    WriteEffectInfoString(L"Text_Info", L"Text_Size", text.c_str());
  } else if (name == L"text_show_pos_list") {
    if (const TextValue* row = Lookup(kPositions, text)) {
      if (source != nullptr) {
        source->SetTitleTextPos(row->value);
        source->SetLyricPosY(10);
      }
      // The stored caption is the one ToggleSubtitle looks up again in kPositions.
      WriteEffectInfoString(L"Text_Info", L"Text_Pos", row->text);
    }
  } else if (name == L"text_move_direction_list") {
    if (const TextValue* row = Lookup(kDirections, text)) {
      if (source != nullptr) source->SetTitleState(row->value);
      WriteEffectInfoString(L"Text_Info", L"Move_Direction", row->text);
    }
  } else if (name == L"text_style_list") {
    if (const TextValue* row = Lookup(kStyles, text)) {
      if (source != nullptr) source->SetTitleStyle(row->value);
      WriteEffectInfoString(L"Text_Info", L"Text_Style_EX", row->text);
    }
    // A style change never brings the video tab forward.
    return;
  } else {
    return;
  }
  if (!m_bRestoringText) BringVideoTabForward();
}

// Lets the user pick the text or background colour. It starts from the stored "r-g-b" value, shows
// the result on its button and stores it back.
void CMgrEffectPanel::OnTextColor(bool background) {
  const wchar_t* key = background ? L"Text_Back_Color" : L"Text_Str_Color";
  // Defaults when nothing valid is stored: 0,0,255 for text, 255,255,255 for background.
  int r = background ? 255 : 0, g = background ? 255 : 0, b = 255;
  const std::wstring stored = ReadText(key, L"", 16);
  int sr = 0, sg = 0, sb = 0;
  // All three numbers must parse; "12-34" keeps all three defaults.
  if (std::swscanf(stored.c_str(), L"%d-%d-%d", &sr, &sg, &sb) == 3) {
    r = sr;
    g = sg;
    b = sb;
  }
  ChooseColor(r, g, b);
  const wchar_t* button = background ? L"btn_set_text_background_color" : L"btn_set_text_color";
  // Opaque ARGB with each channel masked to 8 bits: r=255, g=128, b=0 gives 0xFFFF8000.
  if (auto* control = Control(m_pm, button))
    control->SetBkColor(0xFF000000u | static_cast<DWORD>(r & 0xFF) << 16 |
                        static_cast<DWORD>(g & 0xFF) << 8 | static_cast<DWORD>(b & 0xFF));
  // Stored as decimal "r-g-b", for example "255-128-0", the form parsed back above.
  const std::wstring text =
      std::to_wstring(r) + L"-" + std::to_wstring(g) + L"-" + std::to_wstring(b);
  WriteEffectInfoString(L"Text_Info", key, text.c_str());
  if (!m_bRestoringText) BringVideoTabForward();
}

// Only the stored value changes (127 or 0); the source is not told here.
void CMgrEffectPanel::OnBackTransparent() {
  m_bBackTransparent = !m_bBackTransparent;
  WriteEffectInfoInt(L"Text_Info", L"Back_Transparent", m_bBackTransparent ? 127 : 0);
  if (!m_bRestoringText) BringVideoTabForward();
}

// Pushes the box text to the source on every change. Without a box or a source, nothing is stored
// or filtered either.
void CMgrEffectPanel::OnTextChanged() {
  VideoSource* source = Source();
  if (m_pSubtitleBox == nullptr || source == nullptr) return;
  std::wstring text = m_pSubtitleBox->GetText().c_str();
  source->SetTitleText(text.data());
  // The stored and filtered copies are capped at kTextLimit.
  text = text.substr(0, kTextLimit);
  WriteEffectInfoString(L"Text_Info", L"Text_Content", text.c_str());
  m_textFilter.SetInputText(text);
}
