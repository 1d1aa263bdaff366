/*
 * Keeps one slot per effect kind in m_slots, indexed by kind, with order giving its row (0 on top)
 * and m_count the number of used slots. Add, RemoveKind and RemoveRow shift the other used slots'
 * orders so they stay a gapless 0 to count - 1. Each then redraws through ShowRows, which hides
 * every row and shows each used slot's delete button and caption in its row. Init must set the
 * paint manager before any row can show; Clear resets the data and hides the rows.
 */
#include "EffectSlotList.h"

#include "duilib/UIControl.h"

namespace {

// Both tables are indexed by row and hold kKinds entries, matching the row count.
constexpr const wchar_t* kDeleteButtons[] = {L"btn_delete_effect_one", L"btn_delete_effect_two",
                                             L"btn_delete_effect_three", L"btn_delete_effect_four",
                                             L"btn_delete_effect_five"};
constexpr const wchar_t* kRowControls[] = {
    L"video_effect_manager_one", L"video_effect_manager_two", L"video_effect_manager_three",
    L"video_effect_manager_four", L"video_effect_manager_five"};

}  // namespace

void CEffectSlotList::Init(DuiLib::CPaintManagerUI* manager) {
  m_pm = manager;
  for (Slot& slot : m_slots) slot = Slot{};
  m_count = 0;
}

// Decrements m_count, so it must only be called on a used slot.
void CEffectSlotList::Free(Slot& slot) {
  slot.used = false;
  slot.order = -1;
  slot.text.clear();
  --m_count;
}

void CEffectSlotList::Add(int kind, const std::wstring& text) {
  if (!IsKind(kind)) return;
  Slot& added = m_slots[kind];
  // Re-adding moves only the slots above it down one. With A at 0, B at 1 and C at 2, re-adding C
  // gives C 0, A 1, B 2.
  if (added.used) {
    const int was = added.order;
    for (int k = 0; k < kKinds; ++k)
      if (k != kind && m_slots[k].used && m_slots[k].order < was) ++m_slots[k].order;
  } else {
    // A new kind pushes every used slot down one row.
    for (int k = 0; k < kKinds; ++k)
      if (k != kind && m_slots[k].used) ++m_slots[k].order;
    added.used = true;
    ++m_count;
  }
  added.order = 0;
  added.text = text;
  ShowRows();
}

void CEffectSlotList::RemoveKind(int kind) {
  if (IsKind(kind) && m_slots[kind].used) {
    const int was = m_slots[kind].order;
    Free(m_slots[kind]);
    for (Slot& slot : m_slots)
      if (slot.used && slot.order > was) --slot.order;
  }
  ShowRows();
}

// Frees whichever slot shows in row and closes the gap under it; an empty row frees nothing.
void CEffectSlotList::RemoveRow(int row) {
  for (Slot& slot : m_slots)
    if (slot.used && slot.order == row) Free(slot);
  for (Slot& slot : m_slots)
    if (slot.used && slot.order > row) --slot.order;
  ShowRows();
}

int CEffectSlotList::KindAtRow(int row) const {
  for (int k = 0; k < kKinds; ++k)
    if (m_slots[k].used && m_slots[k].order == row) return k;
  return -1;
}

int CEffectSlotList::OrderOf(int kind) const { return IsKind(kind) ? m_slots[kind].order : -1; }

bool CEffectSlotList::IsUsed(int kind) const { return IsKind(kind) && m_slots[kind].used; }

std::wstring CEffectSlotList::TextOf(int kind) const {
  return IsKind(kind) ? m_slots[kind].text : std::wstring();
}

void CEffectSlotList::ShowRows() {
  HideRows();
  if (m_pm == nullptr || m_count < 1 || m_count > kKinds) return;
  for (const Slot& slot : m_slots) {
    if (!slot.used) continue;
    // Clamps the row so the table lookups below stay within range.
    const int row = slot.order < m_count ? slot.order : m_count - 1;
    if (auto* button = m_pm->FindControl(kDeleteButtons[row])) button->SetVisible(true);
    if (auto* control = m_pm->FindControl(kRowControls[row])) {
      // Only kShownChars characters reach the row; TextOf still returns the whole text.
      control->SetText(slot.text.substr(0, kShownChars).c_str());
      control->SetVisible(true);
    }
  }
}

void CEffectSlotList::HideRows() {
  if (m_pm == nullptr) return;
  for (int row = 0; row < kKinds; ++row) {
    if (auto* button = m_pm->FindControl(kDeleteButtons[row])) button->SetVisible(false);
    if (auto* control = m_pm->FindControl(kRowControls[row])) {
      control->SetText(L"");
      control->SetVisible(false);
    }
  }
}

void CEffectSlotList::Clear() {
  for (Slot& slot : m_slots) slot = Slot{};
  m_count = 0;
  HideRows();
}
