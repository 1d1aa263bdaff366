// Tracking a popup menu: each open level is a window of class "#32768" on the window host,
// measured and painted before it shows (owner-drawn items by the owner), and a message loop of
// its own that reads the mouse and keys for the menu and serves every other message.
#include <algorithm>

#include "MenuInternal.h"
#include "WindowInternal.h"
#include "win32/Error.h"
#include "win32/Gdi.h"
#include "win32/Input.h"

namespace win32::detail {
namespace {

// Window class of every menu level; PopupClass registers it once and TrackPopupMenu refuses to
// track if that registration failed.
constexpr wchar_t kPopupClass[] = L"#32768";
constexpr int kBorder = 1;
// MeasureItems adds kSideRoom on both sides of an item's text and PaintPlainItem insets the text
// by the same amount, so the tick drawn in the left margin and the submenu arrow in the right
// margin never overlap the text.
constexpr int kTextHeight = 22, kSeparatorHeight = 9, kSideRoom = 24;
constexpr COLORREF kBack = RGB(245, 245, 245), kFrame = RGB(150, 150, 150);
constexpr COLORREF kHighlight = RGB(51, 153, 255), kGreyText = RGB(160, 160, 160);

// One open menu window: rects holds one rectangle per entry of items, at the same index, and hot
// is the index of the highlighted item or -1 for none.
struct Level {
  HMENU menu = nullptr;
  HWND hwnd = nullptr;
  std::vector<MenuItem> items;  // as the menu was when the level opened
  std::vector<RECT> rects;      // client coordinates
  int hot = -1;
};

// State of one TrackPopupMenu call: levels[0] is the root popup and each further level is the
// submenu of the previous level's hot item; chosen stays 0 unless a command item was picked.
struct Tracking {
  HWND owner = nullptr;
  UINT flags = 0;
  std::vector<Level> levels;
  bool done = false;
  UINT chosen = 0;
};

// One tracked menu per thread, as on Windows.
thread_local Tracking* t_tracking = nullptr;

// The copy lets painting and hit tests run without the menu lock; changes the owner makes later do
// not reach a level already open. An unknown handle yields no items, which OpenLevel treats as
// failure.
std::vector<MenuItem> Snapshot(HMENU menu) {
  std::lock_guard lock(MenusMutex());
  Menu* m = FindMenuLocked(menu);
  return m != nullptr ? m->items : std::vector<MenuItem>{};
}

// For example, a hot, checked, grayed item gives ODS_SELECTED | ODS_GRAYED | ODS_DISABLED |
// ODS_CHECKED.
UINT DrawState(const MenuItem& it, bool hot) {
  UINT s = hot ? ODS_SELECTED : 0;
  if (!it.Enabled()) s |= ODS_GRAYED | ODS_DISABLED;
  if (it.state & MF_CHECKED) s |= ODS_CHECKED;
  return s;
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

// Items that are not owner-drawn get the plain look: text, a tick, an arrow for submenus.
void PaintPlainItem(HDC dc, const MenuItem& it, const RECT& r, bool hot) {
  // A separator is only a line in the frame colour across the middle of its row, inset 4 pixels
  // from each side.
  if (it.Separator()) {
    HPEN pen = CreatePen(0, 1, kFrame);
    HGDIOBJ old = SelectObject(dc, pen);
    const int y = (r.top + r.bottom) / 2;
    Line(dc, r.left + 4, y, r.right - 4, y);
    SelectObject(dc, old);
    DeleteObject(pen);
    return;
  }
  // A disabled item never gets the highlight fill, even while it is hot.
  const bool lit = hot && it.Enabled();
  if (lit) {
    HBRUSH b = CreateSolidBrush(kHighlight);
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  // Grey wins over the highlight, so a hot disabled item still reads as disabled; white is used
  // only on the blue fill.
  const COLORREF ink = !it.Enabled() ? kGreyText : lit ? RGB(255, 255, 255) : RGB(0, 0, 0);
  SetBkMode(dc, 1);  // transparent
  SetTextColor(dc, ink);
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  RECT text{r.left + kSideRoom, r.top, r.right - kSideRoom, r.bottom};
  DrawTextW(dc, it.text.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  HPEN pen = CreatePen(0, 1, ink);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  const int my = (r.top + r.bottom) / 2;
  if (it.state & MF_CHECKED) {
    Line(dc, r.left + 7, my, r.left + 10, my + 3);
    Line(dc, r.left + 10, my + 3, r.left + 16, my - 4);
  }
  if (it.sub != nullptr) {
    Line(dc, r.right - 14, my - 4, r.right - 10, my);
    Line(dc, r.right - 10, my, r.right - 14, my + 4);
  }
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

// Fills the background and a kBorder-wide frame, then draws each item in order; owner-drawn items
// are drawn by the owner through WM_DRAWITEM, with the menu handle as the item window and
// rectangles in this level's client coordinates.
void PaintLevel(const Tracking& t, const Level& level, HDC dc) {
  RECT client{};
  GetClientRect(level.hwnd, &client);
  HBRUSH back = CreateSolidBrush(kBack), frame = CreateSolidBrush(kFrame);
  FillRect(dc, &client, back);
  for (const RECT& edge : {RECT{0, 0, client.right, kBorder},
                           RECT{0, client.bottom - kBorder, client.right, client.bottom},
                           RECT{0, 0, kBorder, client.bottom},
                           RECT{client.right - kBorder, 0, client.right, client.bottom}})
    FillRect(dc, &edge, frame);
  DeleteObject(back);
  DeleteObject(frame);
  for (size_t i = 0; i < level.items.size(); ++i) {
    const MenuItem& it = level.items[i];
    const bool hot = static_cast<int>(i) == level.hot;
    if (it.type & MFT_OWNERDRAW) {
      DRAWITEMSTRUCT dis{ODT_MENU,
                         0,
                         it.OwnerDrawId(),
                         ODA_DRAWENTIRE,
                         DrawState(it, hot),
                         reinterpret_cast<HWND>(level.menu),
                         dc,
                         level.rects[i],
                         it.data};
      // The send is synchronous, so dis stays valid for as long as the owner uses it.
      SendMessageW(t.owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
    } else {
      PaintPlainItem(dc, it, level.rects[i], hot);
    }
  }
}

// The sizes of the items: owner-drawn ones as the owner answers, the others from their text.
std::vector<SIZE> MeasureItems(const Tracking& t, const std::vector<MenuItem>& items) {
  std::vector<SIZE> sizes;
  // A memory DC with the same stock font PaintPlainItem draws with, so measured widths match the
  // painted text.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  for (const MenuItem& it : items) {
    if (it.type & MFT_OWNERDRAW) {
      // Width and height start at 0, so an owner that does not answer leaves the item 0 by 0.
      MEASUREITEMSTRUCT mis{ODT_MENU, 0, it.OwnerDrawId(), 0, 0, it.data};
      SendMessageW(t.owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
      sizes.push_back(SIZE{static_cast<LONG>(mis.itemWidth), static_cast<LONG>(mis.itemHeight)});
    } else if (it.Separator()) {
      // Zero width keeps a separator from ever widening the menu.
      sizes.push_back(SIZE{0, kSeparatorHeight});
    } else {
      SIZE text{};
      GetTextExtentPoint32W(dc, it.text.c_str(), static_cast<int>(it.text.size()), &text);
      // For example, text 60 pixels wide gives a 108 by 22 item.
      sizes.push_back(SIZE{text.cx + 2 * kSideRoom, kTextHeight});
    }
  }
  SelectObject(dc, oldFont);
  DeleteDC(dc);
  return sizes;
}

LRESULT CALLBACK_PopupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The static initialiser runs once per process, so a failed registration is never retried and
// every later call returns nullptr.
const wchar_t* PopupClass() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DROPSHADOW;
    wc.lpfnWndProc = &CALLBACK_PopupProc;
    wc.lpszClassName = kPopupClass;
    return RegisterClassExW(&wc) != 0;
  }();
  return registered ? kPopupClass : nullptr;
}

// Deepest level first; each level leaves the vector before its window is destroyed, so messages
// sent during destruction no longer match LevelOf and go to DefWindowProcW.
void CloseLevelsFrom(Tracking& t, size_t first) {
  while (t.levels.size() > first) {
    const HWND hwnd = t.levels.back().hwnd;
    t.levels.pop_back();
    if (hwnd != nullptr) DestroyWindow(hwnd);
  }
}

// Opens a level for the menu: told to the owner, measured, placed at the screen point (or
// beside `beside`, the parent item's screen rectangle, for a submenu), painted, then shown.
bool OpenLevel(Tracking& t, HMENU menu, POINT at, const RECT* beside, int position) {
  // Sent before the snapshot, so items the owner adds or changes in response appear in this level;
  // position goes in the low word.
  if (!(t.flags & TPM_NONOTIFY))
    SendMessageW(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                 MAKELPARAM(static_cast<WORD>(position), 0));
  Level level;
  level.menu = menu;
  level.items = Snapshot(menu);
  if (level.items.empty()) return false;
  const std::vector<SIZE> sizes = MeasureItems(t, level.items);
  // Every item gets the widest item's width and they stack downwards from kBorder; sizes (108,22),
  // (0,9), (80,22) give rows 1-23, 23-32 and 32-54, then w = 110 and h = 55.
  int width = 0, y = kBorder;
  for (const SIZE& s : sizes) width = std::max<int>(width, s.cx);
  for (const SIZE& s : sizes) {
    level.rects.push_back(RECT{kBorder, y, kBorder + width, y + s.cy});
    y += s.cy;
  }
  const int w = width + 2 * kBorder, h = y + kBorder;
  int screenW = 0, screenH = 0;
  CurrentDesktop().ScreenSize(screenW, screenH);
  int x = at.x, top = at.y;
  // A submenu opens to the right of its parent item with its first row level with that item, and
  // flips to the parent item's left side when it would run off the right edge of the screen.
  if (beside != nullptr) {
    x = beside->right;
    top = beside->top - kBorder;
    if (x + w > screenW) x = beside->left - w;
  } else if (x + w > screenW) {
    x -= w;
  }
  // On vertical overflow a submenu is pinned to the bottom of the screen, while a root menu opens
  // upwards from the point.
  if (top + h > screenH) top = beside != nullptr ? screenH - h : top - h;
  // Clamping comes last, so a menu larger than the screen starts at its top-left corner.
  x = std::max(0, x);
  top = std::max(0, top);
  level.hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, PopupClass(), L"", WS_POPUP, x,
                               top, w, h, t.owner, nullptr, nullptr, nullptr);
  if (level.hwnd == nullptr) return false;
  // Pushed before painting and showing, so the popup's procedure finds the level through LevelOf;
  // shown refers into the vector and holds only until another level is pushed.
  t.levels.push_back(std::move(level));
  const Level& shown = t.levels.back();
  // Painting before ShowWindow means the first visible frame already holds the items; SW_SHOWNA
  // shows the window without activating it.
  HDC dc = GetDC(shown.hwnd);
  PaintLevel(t, shown, dc);
  ReleaseDC(shown.hwnd, dc);
  ShowWindow(shown.hwnd, SW_SHOWNA);
  // Only the root level takes the input grab; submenus open while it is held.
  if (t.levels.size() == 1) {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(shown.hwnd);
    if (w != nullptr) CallHostUnlocked(*w, [](Host& host) { host.GrabInput(true); });
  }
  return true;
}

// Index of the level whose window is hwnd, or -1 for any other window.
int LevelOf(const Tracking& t, HWND hwnd) {
  for (size_t i = 0; i < t.levels.size(); ++i)
    if (t.levels[i].hwnd == hwnd) return static_cast<int>(i);
  return -1;
}

// Repaints only on a change; FALSE skips erasing because PaintLevel fills the whole client area
// anyway.
void SetHot(Tracking& t, size_t li, int hot) {
  Level& level = t.levels[li];
  if (level.hot == hot) return;
  level.hot = hot;
  InvalidateRect(level.hwnd, nullptr, FALSE);
}

// Opens the submenu of the hot item of level li, closing any deeper level first.
void OpenHotSubmenu(Tracking& t, size_t li) {
  // Deeper levels close even when the new hot item has no submenu, so moving onto a plain item
  // closes an open submenu.
  CloseLevelsFrom(t, li + 1);
  const Level& level = t.levels[li];
  if (level.hot < 0) return;
  const MenuItem& it = level.items[static_cast<size_t>(level.hot)];
  if (it.sub == nullptr || !it.Enabled()) return;
  RECT r = level.rects[static_cast<size_t>(level.hot)];
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ClientToScreen(level.hwnd, &a);
  ClientToScreen(level.hwnd, &b);
  // The item's right edge plus kBorder is the parent window's outer right edge, since items end at
  // kBorder + width and the window is width + 2 * kBorder wide; the submenu therefore starts right
  // at it.
  RECT screen{a.x, a.y, b.x + kBorder, b.y};
  OpenLevel(t, it.sub, POINT{a.x, a.y}, &screen, level.hot);
}

// The item a click or Return picks: a command ends the menu, a submenu opens.
void Activate(Tracking& t, size_t li) {
  // Disabled items and separators do nothing; a submenu item opens its submenu instead of ending
  // the menu; a command stores its id and ends the loop after the current message.
  const Level& level = t.levels[li];
  if (level.hot < 0) return;
  const MenuItem& it = level.items[static_cast<size_t>(level.hot)];
  if (!it.Enabled() || it.Separator()) return;
  if (it.sub != nullptr) {
    OpenHotSubmenu(t, li);
    return;
  }
  t.chosen = it.id;
  t.done = true;
}

// Separators never count as hit, so the pointer over one clears the highlight.
int ItemAt(const Level& level, POINT pt) {
  for (size_t i = 0; i < level.rects.size(); ++i)
    if (PtInRect(&level.rects[i], pt) && !level.items[i].Separator()) return static_cast<int>(i);
  return -1;
}

// Moves the hot item of the deepest level by one enabled item, wrapping.
void Step(Tracking& t, int direction) {
  // With nothing hot, down starts at the first item and up at the last; otherwise it wraps, e.g. n
  // = 4, hot = 3, down gives 0. The n tries bound the search, so a level with no enabled item
  // keeps its hot item.
  Level& level = t.levels.back();
  const int n = static_cast<int>(level.items.size());
  int i = level.hot;
  for (int tries = 0; tries < n; ++tries) {
    i = i < 0 ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
    const MenuItem& it = level.items[static_cast<size_t>(i)];
    if (!it.Separator() && it.Enabled()) {
      SetHot(t, t.levels.size() - 1, i);
      return;
    }
  }
}

void OnKey(Tracking& t, WPARAM vk) {
  // Levels are never empty here: the loop runs only after the root opened, and no key closes the
  // root level.
  const size_t deepest = t.levels.size() - 1;
  switch (vk) {
    case VK_ESCAPE:
      // Escape on the root ends the menu with nothing chosen; on a submenu it closes only that
      // submenu.
      if (deepest == 0)
        t.done = true;
      else
        CloseLevelsFrom(t, deepest);
      break;
    case VK_LEFT:
      if (deepest > 0) CloseLevelsFrom(t, deepest);
      break;
    case VK_UP:
      Step(t, -1);
      break;
    case VK_DOWN:
      Step(t, 1);
      break;
    case VK_RIGHT:
      // If a submenu did open, its first enabled item becomes hot; Left on the root does nothing.
      OpenHotSubmenu(t, deepest);
      if (t.levels.size() > deepest + 1) Step(t, 1);
      break;
    case VK_RETURN:
      Activate(t, deepest);
      break;
    default:
      break;
  }
}

// Windows that are not a current level of this thread's tracking get default handling; pt is read
// for every message but used only by the mouse cases.
LRESULT CALLBACK_PopupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Tracking* t = t_tracking;
  const int li = t != nullptr ? LevelOf(*t, hwnd) : -1;
  if (li < 0) return DefWindowProcW(hwnd, msg, wParam, lParam);
  const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      PaintLevel(*t, t->levels[static_cast<size_t>(li)], dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    // Moving within the same item does nothing, so an open submenu stays; entering another item
    // highlights it and opens its submenu, closing deeper levels.
    case WM_MOUSEMOVE: {
      const int hot = ItemAt(t->levels[static_cast<size_t>(li)], pt);
      if (hot == t->levels[static_cast<size_t>(li)].hot) return 0;
      SetHot(*t, static_cast<size_t>(li), hot);
      OpenHotSubmenu(*t, static_cast<size_t>(li));
      return 0;
    }
    // A press inside only highlights; the item is picked on release.
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      // Outside the menu: a click the grab brought from elsewhere on the screen.
      RECT client{};
      GetClientRect(hwnd, &client);
      if (!PtInRect(&client, pt)) {
        t->done = true;
        return 0;
      }
      SetHot(*t, static_cast<size_t>(li), ItemAt(t->levels[static_cast<size_t>(li)], pt));
      return 0;
    }
    // Releasing over a separator or outside every item leaves hot at -1, and Activate then does
    // nothing.
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      SetHot(*t, static_cast<size_t>(li), ItemAt(t->levels[static_cast<size_t>(li)], pt));
      Activate(*t, static_cast<size_t>(li));
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// In the tracking loop these end the menu when aimed at a window that is not a menu level.
bool IsButtonDown(UINT msg) {
  return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN ||
         msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_NCLBUTTONDOWN;
}

// Key messages are never dispatched while a menu is tracked, so the owner's window receives none
// of them.
bool IsKeyMessage(UINT msg) {
  return msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR || msg == WM_SYSKEYDOWN ||
         msg == WM_SYSKEYUP;
}

}  // namespace

// Ends the menu this thread is tracking, if any; the WM_NULL post wakes a blocked GetMessageW so
// the loop sees done.
void EndTrackedMenu() {
  Tracking* t = t_tracking;
  if (t == nullptr || t->done) return;
  t->done = true;
  // The loop waits for a message.
  PostMessageW(t->owner, WM_NULL, 0, 0);
}

}  // namespace win32::detail

using namespace win32::detail;

// Tracks the menu in a nested message loop of its own and returns only when it ends; the two
// unnamed parameters are ignored.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  if (!IsMenu(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  DWORD ownerThread = 0;
  if (!OwnerThread(owner, ownerThread)) return FALSE;
  // The owner's thread only, and one menu at a time.
  if (ownerThread != CurrentThreadId() || t_tracking != nullptr || PopupClass() == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Tracking lives on this stack frame; t_tracking points at it only until the loop ends and is
  // cleared before returning.
  Tracking t;
  t.owner = owner;
  t.flags = flags;
  t_tracking = &t;
  // When the root cannot open, the loop is skipped and cleanup still runs.
  if (!OpenLevel(t, menu, POINT{x, y}, nullptr, 0)) t.done = true;
  KeepKeysWithProgram(owner);
  MSG msg;
  while (!t.done) {
    // The quit request is posted again so the application's own loop also sees WM_QUIT and stops.
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop outside
      break;
    }
    const bool ours = LevelOf(t, msg.hwnd) >= 0;
    // Only WM_KEYDOWN acts on the menu; the other key messages are dropped.
    if (IsKeyMessage(msg.message)) {
      if (msg.message == WM_KEYDOWN) OnKey(t, msg.wParam);
    } else if (IsButtonDown(msg.message) && !ours) {
      t.done = true;  // a click elsewhere ends the menu and goes no further
    } else {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Destroying the owner ends tracking at the next message.
    if (!IsWindow(owner)) t.done = true;
  }
  CloseLevelsFrom(t, 0);
  t_tracking = nullptr;
  // With TPM_RETURNCMD the id is the result, 0 when nothing was chosen; otherwise a choice is
  // posted to the owner as WM_COMMAND with the id in the low word, and TRUE is returned either
  // way.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(t.chosen);
  if (t.chosen != 0) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(t.chosen), 0), 0);
  return TRUE;
}
