/*
 * The search bar over the song list. Init finds its panel, edit, close button, result box, toggle
 * button and the list by name and skins them. Show, Hide and Toggle switch the bar and then call
 * Arrange, which lifts the floating panel above a foot cover and shortens the list's floating
 * boxes so they end where the panel begins. Typing runs OnTextChanged over the model's entries,
 * and ShowResults builds result buttons above the panel that EntryOfResult maps back to their
 * entries. IsClickOutside tells when a press lands outside the bar.
 */
#include "SongListSearchBar.h"

#include <algorithm>
#include <cwctype>

#include "SongListControls.h"
#include "SongListModel.h"

using DuiLib::CControlUI;

namespace {

// Stands in the edit while nothing is typed; OnTextChanged treats it as empty, and OnEditFocus
// clears it.
constexpr wchar_t kPlaceholder[] = L"查找列表歌曲";
constexpr wchar_t kEditImage[] = L"file='innerskin\\SearchSongIcon.png' corner='29,0,0,0'";
constexpr wchar_t kTooMany[] = L"(太多结果啦，请输入详细点哦)";
constexpr RECT kResultPadding{1, 0, 1, 0};
constexpr RECT kResultTextPadding{17, 6, 0, 0};

// Lowers each character alone with towlower. Both the typed text and the names pass through it, so
// matching ignores case.
std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// Where a control lies in the window's client area; a floating one as its parent places it, so
// also before the next layout.
RECT Place(const CControlUI* control) {
  const CControlUI* parent = control->GetParent();
  // A control that is not floating, or has no parent, is where the last layout put it.
  if (!control->IsFloat() || parent == nullptr) return control->GetPos();
  const RECT in = parent->GetPos(), at = control->GetFloatPos();
  // The float position is relative to the parent. For example, a parent with top 100 and a float
  // position with top 20 and bottom 50 gives 120 to 150.
  return RECT{in.left + at.left, in.top + at.top, in.left + at.right, in.top + at.bottom};
}

bool Inside(const CControlUI* control, POINT pt) {
  // A missing control holds no point, so IsClickOutside counts it as not hit.
  if (control == nullptr) return false;
  const RECT rc = control->GetPos();
  return PtInRect(&rc, pt) != FALSE;
}

}  // namespace

void CSongListSearchBar::Init(DuiLib::CPaintManagerUI* manager) {
  if (manager == nullptr) return;
  m_pPanel = manager->FindControl(L"horSearchSongList");
  m_pClose = dynamic_cast<DuiLib::CButtonUI*>(manager->FindControl(L"btnSearchSongList"));
  m_pEdit = dynamic_cast<DuiLib::CEditUI*>(manager->FindControl(L"edtSearchSongList"));
  m_pResults = dynamic_cast<DuiLib::CVerticalLayoutUI*>(manager->FindControl(L"verSearchResult"));
  m_pToggle = manager->FindControl(L"btnSearchSong");
  m_pList = manager->FindControl(L"listSongList");
  // Arrange lifts the panel from this loaded position, so repeated calls never add their lifts
  // together.
  if (m_pPanel != nullptr) m_rcPanel = m_pPanel->GetFloatPos();
  if (m_pEdit != nullptr) {
    m_pEdit->SetNormalImage(kEditImage);
    m_pEdit->SetHotImage(kEditImage);
    m_pEdit->SetFocusedImage(kEditImage);
    m_pEdit->SetText(kPlaceholder);
  }
  if (m_pClose != nullptr) {
    m_pClose->SetNormalImage(L"innerskin\\SongListSearchWnd_close_n.png");
    m_pClose->SetHotImage(L"innerskin\\SongListSearchWnd_close_h.png");
    m_pClose->SetFocusedImage(L"innerskin\\SongListSearchWnd_close_s.png");
  }
}

void CSongListSearchBar::Show() {
  if (m_pPanel != nullptr) m_pPanel->SetVisible(true);
  if (m_pEdit != nullptr) m_pEdit->SetVisible(true);
  Arrange();
}

void CSongListSearchBar::Hide() {
  if (m_pEdit != nullptr) {
    m_pEdit->SetText(kPlaceholder);
    m_pEdit->SetVisible(false);
  }
  if (m_pPanel != nullptr) m_pPanel->SetVisible(false);
  ClearResults();
  Arrange();
}

void CSongListSearchBar::SetFootCover(const CControlUI* cover) {
  m_pFootCover = cover;
  Arrange();
}

void CSongListSearchBar::Arrange() {
  // Restores the heights the last call cut, so each call starts from the layout's own heights
  // rather than shrinking further.
  for (const auto& [control, height] : m_shortened) control->SetFixedHeight(height);
  m_shortened.clear();
  if (m_pPanel == nullptr || m_pPanel->GetParent() == nullptr || !m_pPanel->IsFloat()) return;
  CControlUI* page = m_pPanel->GetParent();
  // The foot of the page is where the layout ends the panel.
  const int foot = page->GetPos().top + m_rcPanel.bottom;
  // How far the cover's top rises above the foot. With the foot at 500 and the cover's top at 470,
  // the panel is lifted 30; a cover below the foot gives a negative value, which becomes 0.
  const int covered = m_pFootCover != nullptr ? foot - Place(m_pFootCover).top : 0;
  const int lift = std::max(0, covered);
  m_pPanel->SetFixedXY(SIZE{m_rcPanel.left, m_rcPanel.top - lift});
  // While the bar is shown, the list ends at the lifted panel's top; while it is hidden, at the
  // lifted foot.
  const int end = IsShown() ? page->GetPos().top + m_rcPanel.top - lift : foot - lift;
  // The list and the boxes holding it, up to the page, end there.
  for (CControlUI* c = m_pList; c != nullptr && c != page; c = c->GetParent()) {
    // With top 100, height 300 and end 350, overlap is 50 and the height becomes 250. A box that
    // would reach zero height or less is left as it is.
    const int overlap = c->GetPos().top + c->GetFixedHeight() - end;
    if (!c->IsFloat() || overlap <= 0 || c->GetFixedHeight() <= overlap) continue;
    m_shortened.emplace_back(c, c->GetFixedHeight());
    c->SetFixedHeight(c->GetFixedHeight() - overlap);
  }
  // Keeps the results against the panel after it moves.
  if (m_pResults != nullptr && m_pResults->IsVisible()) PlaceResults();
}

bool CSongListSearchBar::IsShown() const { return m_pPanel != nullptr && m_pPanel->IsVisible(); }

void CSongListSearchBar::Toggle() {
  if (IsShown())
    Hide();
  else
    Show();
}

bool CSongListSearchBar::IsCloseButton(const CControlUI* sender) const {
  return sender != nullptr && sender == m_pClose;
}

bool CSongListSearchBar::IsEdit(const CControlUI* sender) const {
  return sender != nullptr && sender == m_pEdit;
}

CSongListItem* CSongListSearchBar::EntryOfResult(const CControlUI* sender) const {
  const auto it = m_resultMap.find(sender);
  return it == m_resultMap.end() ? nullptr : it->second;
}

void CSongListSearchBar::ClearResults() {
  m_resultMap.clear();
  if (m_pResults == nullptr) return;
  m_pResults->RemoveAll();
  m_pResults->SetVisible(false);
}

void CSongListSearchBar::OnTextChanged(const CSongListModel& model) {
  const std::wstring text = m_pEdit != nullptr ? std::wstring(m_pEdit->GetText()) : L"";
  if (text.empty() || text == kPlaceholder) {
    ClearResults();
    return;
  }
  const std::wstring typed = Lower(text);
  m_matches.clear();
  // GetGroupCount first waits for a read of the file that is under way. Entries are walked in list
  // order, so results come in display order.
  for (int g = 0; g < model.GetGroupCount(); ++g) {
    const CSongGroup* group = model.GetGroupAt(g);
    for (int i = 0; i < group->GetSongCount(); ++i) {
      CSongListItem* entry = group->GetSongAt(i);
      // Matching is on the file name without its extension, while the button shows NameInList.
      const std::wstring name = entry->GetInfo().GetFileNameWithoutExtension();
      if (Lower(name).find(typed) != std::wstring::npos) m_matches.push_back(entry);
    }
  }
  if (m_matches.empty())
    ClearResults();
  else
    ShowResults();
}

void CSongListSearchBar::ShowResults() {
  if (m_pResults == nullptr) return;
  m_pResults->RemoveAll();
  m_resultMap.clear();
  for (CSongListItem* entry : m_matches) {
    // After kMaxResultButtons buttons, one grey line stands for the rest and the loop stops. That
    // line is not in m_resultMap, so EntryOfResult gives null for it.
    if (m_pResults->GetCount() >= kMaxResultButtons) {
      auto* more = new DuiLib::CTextUI();
      more->SetFixedHeight(kResultHeight);
      more->SetText(kTooMany);
      more->SetTextColor(0xFF999999);
      more->SetPadding(kResultPadding);
      more->SetTextPadding(kResultTextPadding);
      m_pResults->Add(more);
      break;
    }
    auto* button = new DuiLib::CButtonUI();
    button->SetFixedHeight(kResultHeight);
    button->SetText(entry->GetInfo().NameInList.c_str());
    button->SetTextColor(0xFF666666);
    button->SetHotImage(L"file='innerskin\\searchctrl_listhover.png' corner='32,0,0,0'");
    button->SetPadding(kResultPadding);
    button->SetAttribute(L"align", L"left");
    button->SetTextPadding(kResultTextPadding);
    m_pResults->Add(button);
    m_resultMap[button] = entry;
  }
  if (m_pResults->GetCount() == 0) return;
  // Only the first item gets a top padding of 1.
  m_pResults->GetItemAt(0)->SetPadding(RECT{1, 1, 1, 0});
  PlaceResults();
  m_pResults->SetVisible(true);
}

void CSongListSearchBar::PlaceResults() {
  // One kResultHeight per item plus 2. With a kResultHeight of 30, three items give 92.
  const int height = m_pResults->GetCount() * kResultHeight + 2;
  const RECT panel = m_pPanel != nullptr ? Place(m_pPanel) : RECT{};
  m_pResults->SetFixedWidth(kResultWidth);
  m_pResults->SetFixedHeight(height);
  // The box's bottom edge sits on the panel's top. Place gives the panel's position even before
  // the next layout.
  const RECT placed{panel.left, panel.top - height, panel.left + kResultWidth, panel.top};
  if (m_pResults->IsFloat() && m_pResults->GetParent() != nullptr) {
    const RECT parent = m_pResults->GetParent()->GetPos();
    // A floating box keeps its position relative to its parent, so the parent's origin is taken
    // off; SetPos then puts it there at once.
    m_pResults->SetFixedXY(SIZE{placed.left - parent.left, placed.top - parent.top});
  }
  m_pResults->SetPos(placed);
}

void CSongListSearchBar::OnEditFocus() {
  if (m_pEdit != nullptr && std::wstring(m_pEdit->GetText()) == kPlaceholder) m_pEdit->SetText(L"");
}

void CSongListSearchBar::OnEditBlur() {
  if (m_pEdit != nullptr && std::wstring(m_pEdit->GetText()).empty())
    m_pEdit->SetText(kPlaceholder);
}

bool CSongListSearchBar::IsClickOutside(POINT screenPoint, DuiLib::CPaintManagerUI* manager) const {
  // Only a press made while the bar is shown and a mouse button is down can count.
  if (!IsShown() || manager == nullptr || !IsMouseButtonDown()) return false;
  POINT pt = screenPoint;
  ScreenToClient(manager->GetPaintWindow(), &pt);
  // A press on the toggle button never counts as outside.
  if (Inside(m_pToggle, pt)) return false;
  // Without visible results, only the panel counts as inside; with them, the result box counts
  // too.
  if (m_pResults == nullptr || !m_pResults->IsVisible()) return !Inside(m_pPanel, pt);
  if (Inside(m_pPanel, pt)) return false;
  return !Inside(m_pResults, pt);
}
