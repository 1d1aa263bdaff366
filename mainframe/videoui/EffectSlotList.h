#pragma once
// The applied-effect list: one slot per effect kind, placed in five rows, the most recent
// effect on top. The orders of the used slots are always exactly 0 to count - 1.
#include <string>

#include "duilib/UIManager.h"

class CEffectSlotList {
 public:
  static constexpr int kKinds = 5;
  // A row shows this many characters of its slot's text; the slot keeps the whole text.
  static constexpr int kShownChars = 15;

  void Init(DuiLib::CPaintManagerUI* manager);
  // Puts the kind on top (with the new text when it is applied already).
  void Add(int kind, const std::wstring& text);
  void RemoveKind(int kind);
  void RemoveRow(int row);
  // The kind shown in the row; -1 when none.
  int KindAtRow(int row) const;
  int OrderOf(int kind) const;
  bool IsUsed(int kind) const;
  std::wstring TextOf(int kind) const;
  int Count() const { return m_count; }
  void ShowRows();
  void HideRows();
  void Clear();

 private:
  struct Slot {
    bool used = false;
    std::wstring text;
    int order = -1;
  };
  static bool IsKind(int kind) { return kind >= 0 && kind < kKinds; }
  void Free(Slot& slot);

  DuiLib::CPaintManagerUI* m_pm = nullptr;
  Slot m_slots[kKinds];
  int m_count = 0;
};
