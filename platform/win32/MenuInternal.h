#pragma once
// The menu objects behind HMENU, shared by the item functions and the popup tracking.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "win32/Menu.h"

namespace win32::detail {

struct MenuItem {
  UINT type = MFT_STRING;  // MFT_OWNERDRAW and MFT_SEPARATOR bits
  UINT state = 0;          // MF_GRAYED, MF_DISABLED, MF_CHECKED bits
  UINT id = 0;
  HMENU sub = nullptr;
  std::wstring text;
  ULONG_PTR data = 0;

  bool Separator() const { return (type & MFT_SEPARATOR) != 0; }
  // What owner-draw messages carry as the item's identifier: a submenu's item is known by its
  // submenu's handle, so its owner never takes it for a separator (identifier 0).
  UINT OwnerDrawId() const {
    return sub != nullptr ? static_cast<UINT>(reinterpret_cast<UINT_PTR>(sub)) : id;
  }
  bool Enabled() const { return (state & (MF_GRAYED | MF_DISABLED)) == 0; }
};

struct Menu {
  std::vector<MenuItem> items;
};

// Held while a menu is read or changed; never while a window procedure runs.
std::recursive_mutex& MenusMutex();
Menu* FindMenuLocked(HMENU menu);

}  // namespace win32::detail
