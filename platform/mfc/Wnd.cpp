// CWnd: binds objects to windows through the creation parameter and a window property.
#include "mfc/Wnd.h"

#include <map>
#include <mutex>

#include "win32/Format.h"

namespace {

// The window property that holds each window's CWnd pointer.
constexpr const wchar_t* kOwnerProp = L"mfc.cwnd";
// Kept per thread, so that windows created on different threads never bind to each other's
// objects; CreateEx sets it only around CreateWindowExW.
thread_local CWnd* t_creating = nullptr;  // the object whose window is being created

}  // namespace

CWnd::~CWnd() {
  // A window still alive when its object is destroyed is destroyed with it.
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  return static_cast<CWnd*>(::GetPropW(hwnd, kOwnerProp));
}

// The procedure of every "Afx:" class. It finds the object through the property, or binds the
// object under creation at the window's first message, and unbound windows get the default
// handling.
LRESULT CWnd::CALLBACK_Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CWnd* self = FromHandlePermanent(hwnd);
  if (self == nullptr && t_creating != nullptr) {
    // The first message of a window being created (WM_NCCREATE) binds it to its object.
    self = t_creating;
    // Cleared so that only the first message binds the object.
    t_creating = nullptr;
    self->m_hWnd = hwnd;
    ::SetPropW(hwnd, kOwnerProp, self);
  }
  if (self == nullptr) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
  // Saved and restored, because a handler may send messages that re-enter here; Default() then
  // still sees the outer message.
  const Current saved = self->current_;
  self->current_ = Current{msg, wParam, lParam};
  LRESULT r;
  switch (msg) {
    case WM_CREATE:
      r = self->OnCreate(reinterpret_cast<LPCREATESTRUCTW>(lParam));
      break;
    case WM_DESTROY:
      self->OnDestroy();
      r = 0;
      break;
    default:
      // All other messages go through the message maps.
      r = self->WindowProc(msg, wParam, lParam);
      break;
  }
  self->current_ = saved;
  // The binding is removed before PostNcDestroy, and nothing here touches the object after that
  // call.
  if (msg == WM_NCDESTROY) {
    ::RemovePropW(hwnd, kOwnerProp);
    self->m_hWnd = nullptr;
    self->PostNcDestroy();
  }
  return r;
}

const CRuntimeClass CWnd::classCWnd = {"CWnd", nullptr, nullptr};

// Walks the base chain, so a class also counts as derived from itself.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* c = this; c != nullptr; c = c->m_pBaseClass)
    if (c == base) return TRUE;
  return FALSE;
}

// The base of every map, with no entries and no further base, which ends WindowProc's walk.
const AFX_MSGMAP* CWnd::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY none[] = {{0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, none};
  return &map;
}

// Searches the most-derived map first, then each base in turn; the first entry for the message
// wins. Each entry list ends at a null handler, and an unmatched message gets the default
// handling.
LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
       map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr)
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn != nullptr; ++e)
      if (e->nMessage == msg) return e->pfn(this, wParam, lParam);
  return DefWindowProc(msg, wParam, lParam);
}

// Hands the message being handled now to the default procedure.
LRESULT CWnd::Default() { return DefWindowProc(current_.msg, current_.wParam, current_.lParam); }

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  return ::DefWindowProcW(m_hWnd, msg, wParam, lParam);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU idOrMenu, LPVOID param) {
  // Without a class name, the default class from AfxRegisterWndClass(0) is used.
  if (className == nullptr) className = AfxRegisterWndClass(0);
  // Windows of any class reach this object: the class's procedure is replaced by ours.
  WNDCLASSEXW wc{};
  // The class must already be registered, because its settings are copied.
  if (!::GetClassInfoExW(nullptr, className, &wc)) return FALSE;
  // "BUTTON" becomes "Afx:BUTTON", a copy of that class with this file's procedure, registered
  // once per class name.
  const std::wstring ours = std::wstring(L"Afx:") + className;
  WNDCLASSEXW existing{};
  if (!::GetClassInfoExW(nullptr, ours.c_str(), &existing)) {
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &CWnd::CALLBACK_Proc;
    wc.lpszClassName = ours.c_str();
    ::RegisterClassExW(&wc);
  }
  t_creating = this;
  HWND hwnd = ::CreateWindowExW(exStyle, ours.c_str(), windowName, style, x, y, width, height,
                                parent, idOrMenu, nullptr, param);
  // Also reset when creation fails before any message arrives.
  t_creating = nullptr;
  return hwnd != nullptr ? TRUE : FALSE;
}

BOOL CWnd::Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id, LPVOID param) {
  // Always a child window; the rectangle becomes position and size, and the id travels as the menu
  // handle.
  return CreateEx(0, className, windowName, style | WS_CHILD, rect.left, rect.top,
                  rect.right - rect.left, rect.bottom - rect.top,
                  parent != nullptr ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), param);
}

BOOL CWnd::DestroyWindow() { return m_hWnd != nullptr ? ::DestroyWindow(m_hWnd) : FALSE; }

namespace {

// Returns FALSE and changes nothing when the bits stay the same. Nonzero flags, such as
// SWP_FRAMECHANGED, are passed to SetWindowPos with size, position, z-order and activation left
// alone.
BOOL ModifyLong(HWND hwnd, int index, DWORD remove, DWORD add, UINT flags) {
  const DWORD old = static_cast<DWORD>(::GetWindowLongW(hwnd, index));
  const DWORD next = (old & ~remove) | add;
  if (next == old) return FALSE;
  ::SetWindowLongW(hwnd, index, static_cast<LONG>(next));
  if (flags != 0)
    ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}

}  // namespace

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
  return ModifyLong(m_hWnd, GWL_STYLE, remove, add, flags);
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
  return ModifyLong(m_hWnd, GWL_EXSTYLE, remove, add, flags);
}

// Registers one class for each distinct set of the four values and names it after them, so equal
// values return the same name.
LPCWSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
  static std::mutex m;
  static std::map<std::wstring, std::wstring> names;
  const std::wstring key =
      win32::FormatWide(L"Afx:%x:%p:%p:%p", classStyle, static_cast<void*>(cursor),
                        static_cast<void*>(background), static_cast<void*>(icon));
  // The lock covers both the lookup and the registration, so that two threads never register the
  // same key.
  std::lock_guard lock(m);
  auto it = names.find(key);
  if (it != names.end()) return it->second.c_str();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = classStyle;
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.hIcon = icon;
  wc.lpszClassName = key.c_str();
  ::RegisterClassExW(&wc);
  // The map keeps the name alive, and map nodes do not move, so the returned pointer stays valid
  // for later calls.
  return names.emplace(key, key).first->second.c_str();
}
