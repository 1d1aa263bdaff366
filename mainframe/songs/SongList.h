#pragma once
// The song-list control of "listSongList": a list of list headers and song rows with smooth
// wheel scrolling, and the layout callback that makes its own container elements.
#include <optional>
#include <string>

#include "duilib/UIDlgBuilder.h"
#include "duilib/UIList.h"
#include "duilib/UIManager.h"

namespace DuiLib {

class CSongList : public CListUI, public INotifyUI, public IDialogBuilderCallback {
 public:
  static constexpr UINT kWheelTimerId = 10;
  static constexpr UINT kWheelTimerMs = 50;

  // What a row of the list stands for: a list header or a song.
  struct Node {
    bool isGroup = false;
    bool expanded = false;
    std::wstring text;
    CControlUI* row = nullptr;
  };

  explicit CSongList(CPaintManagerUI* manager) {}
  // The node of a header or a song row; none for any other control.
  static std::optional<Node> NodeOfRow(CControlUI* row);
  // The list's selected row: the selected song row, or the list header last right-pressed;
  // null when neither.
  static CControlUI* GetSelectedRow();
  // A list header can open and close.
  bool CanExpandNode(const Node& node) const { return node.isGroup; }
  // Opens or closes the header's list: its rows show or hide and its mark follows.
  void SetNodeExpanded(const Node& node, bool expanded);

  void DoEvent(TEventUI& event) override;
  // Ignores every notification.
  void Notify(TNotifyUI& msg) override {}
  // "MySongListContainerElement" (any case); null for other names.
  CControlUI* CreateControl(const wchar_t* className) override;

  int GetWheelSpeed() const { return m_nWheelSpeed; }
  unsigned GetWheelTotal() const { return m_uWheelTotal; }
  unsigned GetWheelRemaining() const { return m_uWheelRemaining; }

 private:
  void OnWheel(bool up);
  void OnWheelTimer();
  void StopWheel();

  int m_nWheelSpeed = 0;
  unsigned m_uWheelTotal = 0;
  unsigned m_uWheelRemaining = 0;
};

// A list row that also tells when the mouse enters and leaves it.
class CMySongListContainerElementUI : public CListContainerElementUI {
 public:
  void DoEvent(TEventUI& event) override;
};

// The song list that holds the control, or null.
CSongList* FindOwnerSongList(CControlUI* control);

}  // namespace DuiLib
