#pragma once
// The song-list tree control of "listSongList". Until the song lists land it is a plain list.
#include "duilib/UIList.h"
#include "duilib/UIManager.h"

namespace DuiLib {

class CSongList : public CListUI {
 public:
  explicit CSongList(CPaintManagerUI* manager) {}
};

}  // namespace DuiLib
