// Menu objects: item lists addressed by position or by command (searched through submenus, as
// Windows does), and menus read from the program's resources.
#include <map>
#include <sstream>

#include "MenuInternal.h"
#include "win32/Error.h"
#include "win32/Resource.h"
#include "win32/Strings.h"

namespace win32::detail {
namespace {

// Maps each handle to the Menu it owns; a handle is that Menu's own address. Use it only with
// MenusMutex held.
std::map<HMENU, std::unique_ptr<Menu>>& MenuTable() {
  static auto* table = new std::map<HMENU, std::unique_ptr<Menu>>;
  return *table;
}

HMENU NewMenu() {
  std::lock_guard lock(MenusMutex());
  auto menu = std::make_unique<Menu>();
  HMENU handle = reinterpret_cast<HMENU>(menu.get());
  MenuTable()[handle] = std::move(menu);
  return handle;
}

// Unlike FindMenuLocked, sets ERROR_INVALID_MENU_HANDLE when the handle is unknown.
Menu* LookupMenuLocked(HMENU menu) {
  Menu* m = FindMenuLocked(menu);
  if (m == nullptr) SetLastError(ERROR_INVALID_MENU_HANDLE);
  return m;
}

// Where an item is: its menu and its index there.
struct ItemRef {
  Menu* menu = nullptr;
  size_t index = 0;
  // The reference stays valid only until the menu's item vector changes.
  MenuItem& Item() const { return menu->items[index]; }
};

// Depth-first search in item order. A command id matches only non-popup items, and the depth limit
// of 16 stops a menu that contains itself; when nothing matches, the ItemRef's menu is null.
ItemRef FindByCommand(Menu* menu, UINT id, int depth = 0) {
  if (menu == nullptr || depth > 16) return {};
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItem& it = menu->items[i];
    if (it.sub == nullptr && it.id == id) return {menu, i};
    if (it.sub != nullptr) {
      ItemRef inner = FindByCommand(FindMenuLocked(it.sub), id, depth + 1);
      if (inner.menu != nullptr) return inner;
    }
  }
  return {};
}

ItemRef FindItemLocked(HMENU handle, UINT item, bool byPosition) {
  Menu* menu = LookupMenuLocked(handle);
  if (menu == nullptr) return {};
  // A position indexes the given menu only; a command may resolve to an item in a nested submenu.
  if (byPosition) return item < menu->items.size() ? ItemRef{menu, item} : ItemRef{};
  return FindByCommand(menu, item);
}

// An item as AppendMenuW, InsertMenuW and ModifyMenuW describe it; `keepText` is the text an
// owner-drawn item keeps.
MenuItem MakeItem(UINT flags, UINT_PTR idOrSub, LPCWSTR item, const std::wstring& keepText) {
  // Only the owner-draw and separator bits become the type, and only grayed, disabled and checked
  // become the state.
  MenuItem it;
  it.type = flags & (MF_OWNERDRAW | MF_SEPARATOR);
  it.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
  if (flags & MF_POPUP)
    it.sub = reinterpret_cast<HMENU>(idOrSub);
  else
    it.id = static_cast<UINT>(idOrSub);
  // An owner-drawn item keeps the item pointer as its data, and its text is keepText: the old text
  // when it is modified, empty when it is inserted.
  if (flags & MF_OWNERDRAW) {
    it.data = reinterpret_cast<ULONG_PTR>(item);
    it.text = keepText;
  } else if (!(flags & MF_SEPARATOR) && item != nullptr) {
    it.text = item;
  }
  return it;
}

// The Menu is moved out and its entry erased before its submenus are visited, so it stays alive
// through the recursion; a submenu already gone is skipped by the find.
void DestroyMenuLocked(HMENU handle, int depth) {
  auto& table = MenuTable();
  auto found = table.find(handle);
  if (found == table.end() || depth > 16) return;
  std::unique_ptr<Menu> menu = std::move(found->second);
  table.erase(found);
  for (const MenuItem& it : menu->items)
    if (it.sub != nullptr) DestroyMenuLocked(it.sub, depth + 1);
}

UINT StateOf(const MenuItem& it) {
  // The type bits are merged in with the state, and MF_POPUP is added for a submenu item.
  UINT s = it.state | it.type;
  if (it.sub != nullptr) s |= MF_POPUP;
  return s;
}

}  // namespace

// Guards MenuTable and the items of every menu.
std::recursive_mutex& MenusMutex() {
  static auto* m = new std::recursive_mutex;
  return *m;
}

Menu* FindMenuLocked(HMENU menu) {
  auto& table = MenuTable();
  auto it = table.find(menu);
  return it == table.end() ? nullptr : it->second.get();
}

}  // namespace win32::detail

using namespace win32::detail;

HMENU CreateMenu() { return NewMenu(); }

HMENU CreatePopupMenu() { return NewMenu(); }

BOOL DestroyMenu(HMENU menu) {
  std::lock_guard lock(MenusMutex());
  if (LookupMenuLocked(menu) == nullptr) return FALSE;
  // Destroys every submenu reachable from this menu as well.
  DestroyMenuLocked(menu, 0);
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  std::lock_guard lock(MenusMutex());
  return FindMenuLocked(menu) != nullptr;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrSub, LPCWSTR item) {
  // Position -1 is clamped to the end of the menu, so the item is appended.
  return InsertMenuW(menu, static_cast<UINT>(-1), flags | MF_BYPOSITION, idOrSub, item);
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSub, LPCWSTR item) {
  std::lock_guard lock(MenusMutex());
  Menu* m = LookupMenuLocked(menu);
  if (m == nullptr) return FALSE;
  // A popup item must name an existing menu.
  if ((flags & MF_POPUP) && FindMenuLocked(reinterpret_cast<HMENU>(idOrSub)) == nullptr) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  Menu* into = m;
  size_t at = m->items.size();
  if (flags & MF_BYPOSITION) {
    at = std::min<size_t>(position, m->items.size());
  } else {
    // By command, the new item goes before the matching item, in whichever menu holds it; when no
    // item matches, it is appended to the given menu.
    ItemRef ref = FindByCommand(m, position);
    if (ref.menu != nullptr) {
      into = ref.menu;
      at = ref.index;
    }
  }
  into->items.insert(into->items.begin() + static_cast<std::ptrdiff_t>(at),
                     MakeItem(flags, idOrSub, item, L""));
  return TRUE;
}

BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSub, LPCWSTR item) {
  std::lock_guard lock(MenusMutex());
  ItemRef ref = FindItemLocked(menu, position, (flags & MF_BYPOSITION) != 0);
  if (ref.menu == nullptr) return FALSE;
  MenuItem& old = ref.Item();
  // An owner-drawn replacement keeps the old item's text.
  MenuItem changed = MakeItem(flags, idOrSub, item, old.text);
  // A submenu that is replaced goes with its item, as on Windows.
  if (old.sub != nullptr && old.sub != changed.sub) DestroyMenuLocked(old.sub, 0);
  old = std::move(changed);
  return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  std::lock_guard lock(MenusMutex());
  ItemRef ref = FindItemLocked(menu, position, (flags & MF_BYPOSITION) != 0);
  if (ref.menu == nullptr) return FALSE;
  // Unlike DeleteMenu, the item's submenu is left alive.
  ref.menu->items.erase(ref.menu->items.begin() + static_cast<std::ptrdiff_t>(ref.index));
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  std::lock_guard lock(MenusMutex());
  ItemRef ref = FindItemLocked(menu, position, (flags & MF_BYPOSITION) != 0);
  if (ref.menu == nullptr) return FALSE;
  // Read before erasing, since the reference is invalid afterwards.
  const HMENU sub = ref.Item().sub;
  ref.menu->items.erase(ref.menu->items.begin() + static_cast<std::ptrdiff_t>(ref.index));
  if (sub != nullptr) DestroyMenuLocked(sub, 0);
  return TRUE;
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info) {
  if (info == nullptr) return FALSE;
  std::lock_guard lock(MenusMutex());
  ItemRef ref = FindItemLocked(menu, item, byPosition != FALSE);
  if (ref.menu == nullptr) return FALSE;
  MenuItem& it = ref.Item();
  if (info->fMask & (MIIM_FTYPE | MIIM_TYPE))
    it.type = info->fType & (MFT_OWNERDRAW | MFT_SEPARATOR);
  // MIIM_TYPE changes the text only for plain string items; MIIM_STRING sets it for any item type.
  if ((info->fMask & MIIM_TYPE) && !(info->fType & (MFT_OWNERDRAW | MFT_SEPARATOR)) &&
      info->dwTypeData != nullptr)
    it.text = info->dwTypeData;
  if ((info->fMask & MIIM_STRING) && info->dwTypeData != nullptr) it.text = info->dwTypeData;
  if (info->fMask & MIIM_STATE) it.state = info->fState & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
  if (info->fMask & MIIM_ID) it.id = info->wID;
  // The submenu handle is stored without checking it.
  if (info->fMask & MIIM_SUBMENU) it.sub = info->hSubMenu;
  if (info->fMask & MIIM_DATA) it.data = info->dwItemData;
  return TRUE;
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info) {
  if (info == nullptr) return FALSE;
  std::lock_guard lock(MenusMutex());
  ItemRef ref = FindItemLocked(menu, item, byPosition != FALSE);
  if (ref.menu == nullptr) return FALSE;
  const MenuItem& it = ref.Item();
  if (info->fMask & (MIIM_FTYPE | MIIM_TYPE)) info->fType = it.type;
  if (info->fMask & MIIM_STATE) info->fState = it.state;
  if (info->fMask & MIIM_ID) info->wID = it.id;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = it.sub;
  if (info->fMask & MIIM_DATA) info->dwItemData = it.data;
  if (info->fMask & (MIIM_STRING | MIIM_TYPE)) {
    if (info->dwTypeData != nullptr && info->cch > 0) {
      // For text "Open" with cch 3, "Op" and a terminator are written and cch becomes 4, the full
      // length.
      const size_t n = std::min<size_t>(it.text.size(), info->cch - 1);
      std::copy(it.text.begin(), it.text.begin() + static_cast<std::ptrdiff_t>(n),
                info->dwTypeData);
      info->dwTypeData[n] = L'\0';
    }
    // With no buffer or a zero cch, only the length is reported.
    info->cch = static_cast<UINT>(it.text.size());
  }
  return TRUE;
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lock(MenusMutex());
  ItemRef ref = FindItemLocked(menu, item, (flags & MF_BYPOSITION) != 0);
  if (ref.menu == nullptr) return static_cast<UINT>(-1);
  MenuItem& it = ref.Item();
  const UINT before = it.state & (MF_GRAYED | MF_DISABLED);
  // MF_ENABLED is 0, so passing it clears both the grayed and the disabled bits.
  it.state = (it.state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  // Gives back the earlier grayed and disabled bits, or -1 when the item is not found.
  return before;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lock(MenusMutex());
  ItemRef ref = FindItemLocked(menu, item, (flags & MF_BYPOSITION) != 0);
  if (ref.menu == nullptr) return static_cast<DWORD>(-1);
  MenuItem& it = ref.Item();
  const DWORD before = it.state & MF_CHECKED;
  it.state = (it.state & ~MF_CHECKED) | (flags & MF_CHECKED);
  return before;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lock(MenusMutex());
  ItemRef ref = FindItemLocked(menu, item, (flags & MF_BYPOSITION) != 0);
  return ref.menu == nullptr ? static_cast<UINT>(-1) : StateOf(ref.Item());
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int maxCount, UINT flags) {
  std::lock_guard lock(MenusMutex());
  ItemRef ref = FindItemLocked(menu, item, (flags & MF_BYPOSITION) != 0);
  if (ref.menu == nullptr) {
    if (text != nullptr && maxCount > 0) text[0] = L'\0';
    return 0;
  }
  const std::wstring& s = ref.Item().text;
  // With no buffer the full length is returned; otherwise the count copied. For "Open" and
  // maxCount 3 the buffer gets "Op" and the result is 2.
  if (text == nullptr || maxCount <= 0) return static_cast<int>(s.size());
  const size_t n = std::min<size_t>(s.size(), static_cast<size_t>(maxCount - 1));
  std::copy(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n), text);
  text[n] = L'\0';
  return static_cast<int>(n);
}

int GetMenuItemCount(HMENU menu) {
  std::lock_guard lock(MenusMutex());
  Menu* m = LookupMenuLocked(menu);
  return m == nullptr ? -1 : static_cast<int>(m->items.size());
}

UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard lock(MenusMutex());
  // Uses FindMenuLocked, so the last error is not set; a popup item answers -1.
  Menu* m = FindMenuLocked(menu);
  if (m == nullptr || position < 0 || static_cast<size_t>(position) >= m->items.size())
    return static_cast<UINT>(-1);
  const MenuItem& it = m->items[static_cast<size_t>(position)];
  return it.sub != nullptr ? static_cast<UINT>(-1) : it.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  std::lock_guard lock(MenusMutex());
  Menu* m = FindMenuLocked(menu);
  if (m == nullptr || position < 0 || static_cast<size_t>(position) >= m->items.size())
    return nullptr;
  return m->items[static_cast<size_t>(position)].sub;
}

namespace {

// One line of a menu resource: its keyword, and the number and quoted text that follow.
struct MenuLine {
  std::string keyword;
  // Set only for MENUITEM lines.
  UINT id = 0;
  std::wstring text;
  UINT state = 0;
};

// Words before the first quote give the keyword and id; the text lies between the first and last
// quotes, and only GRAYED or CHECKED may follow it. MENUITEM 101 "&Open" GRAYED gives id 101, text
// &Open and MF_GRAYED.
bool ParseMenuLine(const std::string& raw, MenuLine& out) {
  const size_t quote = raw.find('"'), close = raw.rfind('"');
  std::istringstream words(raw.substr(0, quote));
  words >> out.keyword;
  if (out.keyword == "MENUITEM" && !(words >> out.id)) return false;
  if (out.keyword == "MENUITEM" || out.keyword == "POPUP") {
    // With a single quote, close equals quote and the line is rejected.
    if (quote == std::string::npos || close == quote) return false;
    out.text = win32::FromUtf8(raw.substr(quote + 1, close - quote - 1));
    std::istringstream rest(raw.substr(close + 1));
    for (std::string flag; rest >> flag;) {
      if (flag == "GRAYED")
        out.state |= MF_GRAYED;
      else if (flag == "CHECKED")
        out.state |= MF_CHECKED;
      else
        return false;
    }
  }
  return true;
}

// Builds the menu; false (and every menu made destroyed) when the text is malformed.
HMENU ParseMenuResource(const std::string& text) {
  // A stack of menus being filled: the front is the top-level menu, each POPUP pushes its submenu
  // and each END pops it.
  std::vector<HMENU> open{CreateMenu()};
  std::istringstream lines(text);
  bool ok = true;
  for (std::string raw; ok && std::getline(lines, raw);) {
    const size_t start = raw.find_first_not_of(" \t\r");
    // Blank lines and lines starting with # are skipped.
    if (start == std::string::npos || raw[start] == '#') continue;
    MenuLine line;
    ok = ParseMenuLine(raw.substr(start), line);
    if (!ok) break;
    if (line.keyword == "POPUP") {
      HMENU sub = CreatePopupMenu();
      ok = AppendMenuW(open.back(), MF_POPUP | line.state, reinterpret_cast<UINT_PTR>(sub),
                       line.text.c_str());
      open.push_back(sub);
    } else if (line.keyword == "MENUITEM") {
      ok = AppendMenuW(open.back(), MF_STRING | line.state, line.id, line.text.c_str());
    } else if (line.keyword == "SEPARATOR") {
      ok = AppendMenuW(open.back(), MF_SEPARATOR, 0, nullptr);
    } else if (line.keyword == "END") {
      // An END with only the top-level menu open is an error.
      ok = open.size() > 1;
      if (ok) open.pop_back();
    } else {
      ok = false;
    }
  }
  // A POPUP left without its END also fails; destroying the front also destroys every submenu
  // attached to it.
  if (!ok || open.size() != 1) {
    DestroyMenu(open.front());
    return nullptr;
  }
  return open.front();
}

}  // namespace

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name) {
  HRSRC found = FindResourceW(instance, name, L"menu");
  if (found == nullptr) return nullptr;
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(instance, found)));
  // The text is exactly SizeofResource bytes long and is not read as null-terminated.
  HMENU menu = ParseMenuResource(std::string(bytes, SizeofResource(instance, found)));
  // Every parse failure is reported as ERROR_RESOURCE_NAME_NOT_FOUND.
  if (menu == nullptr) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return menu;
}

namespace win32 {

size_t LiveMenuCount() {
  std::lock_guard lock(MenusMutex());
  // Counts every live menu, submenus included.
  return MenuTable().size();
}

}  // namespace win32
