#pragma once
// The song-list tree control of "listSongList". Until the song lists land it is a plain list.
#include <string>

#include "duilib/UIList.h"
#include "duilib/UIManager.h"

namespace DuiLib {

class CSongList : public CListUI {
 public:
  // What a row stands for: a list (group header) or a song.
  struct Node {
    bool isGroup = false;
    bool expanded = false;
    std::wstring text;
  };

  explicit CSongList(CPaintManagerUI* manager) {}
  // A row keeps its node in its tag; null for a row without one.
  static Node* NodeOfRow(const CControlUI* row) {
    return row != nullptr ? reinterpret_cast<Node*>(row->GetTag()) : nullptr;
  }
  // A list node other than the root.
  bool CanExpandNode(const Node* node) const { return false; }
  void SetNodeExpanded(Node* node, bool expanded) {}
};

}  // namespace DuiLib
