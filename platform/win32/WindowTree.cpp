// The window tree: the table of windows, creation and destruction, parents, owners and
// siblings, and finding windows by class and title.
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>

#include "MessageQueue.h"
#include "WindowInternal.h"
#include "win32/Error.h"
#include "win32/ThreadCheck.h"

namespace win32::detail {
namespace {

// Handles come from this counter in steps of 4, so each value is handed out once. Here it is read
// and advanced only under the table's lock.
std::uintptr_t g_nextHandle = 0x10010;

void SendDestroy(HWND hwnd) {
  // Procedures are called top-down: the parent hears WM_DESTROY before its children. Each level
  // copies its children under the lock and calls the procedure without it, so the procedure can
  // call back into the tree.
  std::vector<HWND> kids;
  {
    std::lock_guard lock(WindowsMutex());
    if (Window* w = FindWindowLocked(hwnd)) {
      // Marked before the message goes out, so a DestroyWindow made from inside WM_DESTROY returns
      // at once instead of starting over.
      w->destroying = true;
      kids = w->children;
    }
  }
  CallProc(hwnd, WM_DESTROY, 0, 0);
  for (HWND k : kids) SendDestroy(k);
}

void FinishDestroy(HWND hwnd) {
  std::vector<HWND> kids;
  {
    std::lock_guard lock(WindowsMutex());
    if (Window* w = FindWindowLocked(hwnd)) kids = w->children;
  }
  // The bottom-up pass: children get WM_NCDESTROY and are freed before their parent.
  for (HWND k : kids) FinishDestroy(k);
  CallProc(hwnd, WM_NCDESTROY, 0, 0);
  KillWindowTimers(hwnd, CurrentThreadId());
  std::unique_ptr<Window> dead;
  {
    std::lock_guard lock(WindowsMutex());
    auto& t = WindowTableLocked();
    auto it = t.find(reinterpret_cast<std::uintptr_t>(hwnd));
    // A window already removed, for example by a procedure during its own teardown, leaves nothing
    // more to do.
    if (it == t.end()) return;
    // Ownership moves out of the table under the lock, but the Window and its host are released
    // only after the lock is gone.
    dead = std::move(it->second);
    t.erase(it);
    RemoveFromList(SiblingsLocked(*dead), hwnd);
    RemoveFromList(TopLevelListLocked(), hwnd);
  }
  ForgetWindow(hwnd);
  FreeWindowRecords(hwnd, dead->threadId);
  if (!(dead->style & WS_CHILD)) DirectoryRemove(hwnd);
  dead->host.reset();
}

}  // namespace

// Keyed by the handle's value, so walking it visits windows in the order their handles were handed
// out. Callers in this file hold WindowsMutex around it.
std::map<std::uintptr_t, std::unique_ptr<Window>>& WindowTableLocked() {
  static std::map<std::uintptr_t, std::unique_ptr<Window>> table;
  return table;
}

// Newest first: creation and SetParent insert at the front, so GW_HWNDFIRST gives the most recent
// top-level window.
std::vector<HWND>& TopLevelListLocked() {
  static std::vector<HWND> list;
  return list;
}

namespace {

// The calling thread's holds on the table's lock, and the host calls waiting for it to let go.
thread_local int t_tableHolds = 0;
thread_local std::deque<std::function<void()>> t_hostCalls;

void RunHostCalls() {
  // The calls queued so far are this run's. One that leads to more (a window procedure it
  // reaches showing another window) has them run at their own let-go, within it, as they would
  // have run had nothing waited.
  while (t_tableHolds == 0 && !t_hostCalls.empty()) {
    std::deque<std::function<void()>> calls;
    // Swapping gives the running calls their own deque, so a call that queues more adds to the
    // emptied t_hostCalls and the next loop turn runs them.
    calls.swap(t_hostCalls);
    for (std::function<void()>& call : calls) call();
  }
}

}  // namespace

void TableMutex::lock() {
  m_.lock();
  // Counted only after the mutex is really held; try_lock counts only on success, so every unlock
  // has a hold to undo.
  ++t_tableHolds;
}

bool TableMutex::try_lock() {
  if (!m_.try_lock()) return false;
  ++t_tableHolds;
  return true;
}

void TableMutex::unlock() {
  // The count drops before the mutex is released, and queued host calls run only after the
  // release, so they never run under the table's lock.
  const bool last = --t_tableHolds == 0;
  m_.unlock();
  if (last) RunHostCalls();
}

TableMutex& WindowsMutex() {
  static TableMutex m;
  return m;
}

void CallHostUnlocked(Window& w, std::function<void(Host&)> call) {
  Host* host = w.host.get();
  // A window with no host yet, as during CreateWindowExW before its host is attached, drops the
  // call.
  if (host == nullptr) return;
  // Runs at once when this thread holds no lock, or when the window belongs to another thread.
  // Otherwise the call waits for this thread's last unlock.
  if (t_tableHolds == 0 || w.threadId != CurrentThreadId()) {
    call(*host);
    return;
  }
  // Only this thread destroys the window, and never while it holds the lock: the host is there
  // when the call runs.
  t_hostCalls.push_back([host, call = std::move(call)] { call(*host); });
}

Window* FindWindowLocked(HWND hwnd) {
  auto& t = WindowTableLocked();
  auto it = t.find(reinterpret_cast<std::uintptr_t>(hwnd));
  return it == t.end() ? nullptr : it->second.get();
}

Window* LookupWindowLocked(HWND hwnd) {
  Window* w = FindWindowLocked(hwnd);
  // The same as FindWindowLocked, but a miss also sets ERROR_INVALID_WINDOW_HANDLE.
  if (w == nullptr) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

std::vector<HWND> WindowsOfThreadLocked(DWORD threadId) {
  std::vector<HWND> out;
  for (auto& [h, w] : WindowTableLocked())
    if (!w->remote && w->threadId == threadId) out.push_back(w->hwnd);
  return out;
}

std::vector<HWND> TopLevelWindowsLocked() { return TopLevelListLocked(); }

// A visible handle for a window this process does not own, entered in the table.
static Window& NewRemoteLocked() {
  // A proxy is entered in the table only. It is in no sibling list, so FindWindowW's local pass
  // and GetWindow's sibling commands do not see it.
  auto w = std::make_unique<Window>();
  const HWND hwnd = reinterpret_cast<HWND>(g_nextHandle);
  g_nextHandle += 4;
  w->hwnd = hwnd;
  w->remote = true;
  w->visible = true;
  Window& ref = *w;
  WindowTableLocked()[reinterpret_cast<std::uintptr_t>(hwnd)] = std::move(w);
  return ref;
}

HWND RemoteProxyLocked(int pid, unsigned long long id, const std::wstring& className,
                       const std::wstring& title) {
  // The pair of process id and id finds an existing proxy, so the same remote window keeps one
  // handle while its class and title are refreshed.
  for (auto& [h, w] : WindowTableLocked()) {
    if (w->remote && w->remotePid == pid && w->remoteId == id) {
      w->className = className;
      w->title = title;
      return w->hwnd;
    }
  }
  Window& w = NewRemoteLocked();
  w.remotePid = pid;
  w.remoteId = id;
  w.className = className;
  w.title = title;
  return w.hwnd;
}

HWND ForeignProxyLocked(unsigned long xid, const RECT& rect, bool visible) {
  for (auto& [h, w] : WindowTableLocked()) {
    // The foreign id finds an existing proxy, whose rect and visibility are updated in place.
    if (w->foreignX == xid) {
      w->rect = rect;
      w->visible = visible;
      return w->hwnd;
    }
  }
  Window& w = NewRemoteLocked();
  w.foreignX = xid;
  w.rect = rect;
  w.visible = visible;
  return w.hwnd;
}

bool OwnerThread(HWND hwnd, DWORD& threadId) {
  std::lock_guard lock(WindowsMutex());
  Window* w = FindWindowLocked(hwnd);
  // A proxy has no thread in this process, so it is rejected like a missing handle.
  if (w == nullptr || w->remote) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  threadId = w->threadId;
  return true;
}

void RemoveFromList(std::vector<HWND>& list, HWND hwnd) {
  // Every copy of the handle is removed; a handle not in the list leaves it unchanged.
  list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
}

std::vector<HWND>& SiblingsLocked(Window& w) {
  // A child whose parent has left the table falls back to the top-level list.
  if ((w.style & WS_CHILD) && w.parent != nullptr) {
    if (Window* p = FindWindowLocked(w.parent)) return p->children;
  }
  return TopLevelListLocked();
}

}  // namespace win32::detail

using namespace win32::detail;

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  if (className == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  EnsureThreadContext();
  HWND hwnd = nullptr;
  const bool child = (style & WS_CHILD) != 0;
  {
    std::lock_guard lock(WindowsMutex());
    WNDCLASSEXW cls{};
    std::wstring registeredName;
    if (!FindClassLocked(className, &cls, &registeredName)) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // A message-only parent becomes no parent: the window is top-level with no owner.
    if (parent == HWND_MESSAGE) parent = nullptr;
    Window* pw = parent != nullptr ? FindWindowLocked(parent) : nullptr;
    if (child && pw == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    auto w = std::make_unique<Window>();
    hwnd = reinterpret_cast<HWND>(g_nextHandle);
    g_nextHandle += 4;
    w->hwnd = hwnd;
    w->className = registeredName;
    w->cls = cls;
    w->proc = cls.lpfnWndProc;
    w->title = windowName != nullptr ? windowName : L"";
    // WS_VISIBLE is held back so the window starts hidden and is shown at the end, after its
    // creation messages.
    w->style = style & ~static_cast<DWORD>(WS_VISIBLE);
    w->exStyle = exStyle;
    w->threadId = CurrentThreadId();
    if (child) {
      w->parent = parent;
      w->id = reinterpret_cast<LONG_PTR>(menu);
    } else if (pw != nullptr) {
      // A top-level window's "parent" is its owner, which is always a top-level window.
      const Window* top = FindInParentsLocked(
          parent, [](const Window& o) { return !(o.style & WS_CHILD) || o.parent == nullptr; });
      w->owner = top != nullptr ? top->hwnd : parent;
    }
    // CW_USEDEFAULT in x sets y too. A top-level window with both defaults gets (100,100) and 800
    // by 600, giving rect {100,100,900,700}.
    if (x == CW_USEDEFAULT) {
      x = child ? 0 : 100;
      y = child ? 0 : 100;
    }
    if (width == CW_USEDEFAULT) {
      width = child ? 0 : 800;
      height = child ? 0 : 600;
    }
    // A negative size is clamped to 0, giving an empty rect at the origin point.
    w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    w->normalRect = w->rect;
    w->ncWindow = w->rect;
    w->ncClient = DefaultClientArea(w->style, w->rect);
    ResizeSurface(*w);
    if (child)
      pw->children.insert(pw->children.begin(), hwnd);
    else
      TopLevelListLocked().insert(TopLevelListLocked().begin(), hwnd);
    WindowTableLocked()[reinterpret_cast<std::uintptr_t>(hwnd)] = std::move(w);
  }
  // Made without the table's lock: the first window opens the display.
  std::unique_ptr<Host> host = CurrentDesktop().CreateHost(hwnd);
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd);
    w->host = std::move(host);
    ApplyStyleLocked(*w);
    // Title and rect are copied into the call because this thread holds the lock, so it is
    // deferred and runs at this block's unlock.
    CallHostUnlocked(*w, [title = w->title, rect = w->rect](Host& shown) {
      shown.SetTitle(title);
      shown.SetBounds(rect);
    });
  }
  CREATESTRUCTW cs{
      param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
      windowName, className, exStyle};
  // A WM_NCCREATE answer of 0, or a WM_CREATE answer of -1, tears the half-made window down and
  // fails the creation.
  if (CallProc(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == 0) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  AskClientArea(hwnd, false);
  if (CallProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  std::wstring clsName, title;
  RECT rect{};
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd);
    if (w == nullptr || w->destroying) return nullptr;  // destroyed from inside WM_CREATE
    w->created = true;
    clsName = w->className;
    title = w->title;
    rect = w->rect;
  }
  // Width and height are cut to 16 bits for the message: 800 by 600 arrives as low word 800 and
  // high word 600.
  CallProc(hwnd, WM_SIZE, SIZE_RESTORED,
           MAKELPARAM(static_cast<WORD>(rect.right - rect.left),
                      static_cast<WORD>(rect.bottom - rect.top)));
  CallProc(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(rect.left), static_cast<WORD>(rect.top)));
  // Only top-level windows go into the directory, matching the removal in FinishDestroy.
  if (!child) DirectoryPublish(hwnd, clsName, title);
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
  if (!win32::CheckWindowThread(hwnd, "DestroyWindow")) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::vector<HWND> owned;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = LookupWindowLocked(hwnd);
    if (w == nullptr) return FALSE;
    // Proxies and windows of other threads are refused; only the owner thread tears a window down.
    if (w->remote || w->threadId != CurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // A window already being destroyed counts as success, so a second call from a WM_DESTROY
    // handler does nothing.
    if (w->destroying) return TRUE;
    CallHostUnlocked(*w, [](Host& host) { host.SetVisible(false, false); });
    w->visible = false;
    OwnedShownOrHiddenLocked(*w);
    // Owned windows are collected under the lock and destroyed after it is released, before this
    // window hears WM_DESTROY.
    for (HWND o : OwnedWindowsLocked(hwnd))
      if (!FindWindowLocked(o)->destroying) owned.push_back(o);
  }
  PopupClosing(hwnd);
  for (HWND o : owned) DestroyWindow(o);
  SendDestroy(hwnd);
  FinishDestroy(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  std::lock_guard lock(WindowsMutex());
  Window* w = FindWindowLocked(hwnd);
  if (w == nullptr) return FALSE;
  // A foreign proxy counts as alive while it is in the table; a remote one is alive only while the
  // directory says so.
  if (w->foreignX != 0) return TRUE;
  if (w->remote) return DirectoryAlive(*w) ? TRUE : FALSE;
  return TRUE;
}

HWND GetParent(HWND hwnd) {
  std::lock_guard lock(WindowsMutex());
  Window* w = LookupWindowLocked(hwnd);
  if (w == nullptr) return nullptr;
  // For a top-level window the owner stands in as the parent.
  return (w->style & WS_CHILD) ? w->parent : w->owner;
}

HWND SetParent(HWND child, HWND newParent) {
  if (!win32::CheckWindowThread(child, "SetParent")) return nullptr;
  HWND old = nullptr;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = LookupWindowLocked(child);
    Window* p = newParent != nullptr ? LookupWindowLocked(newParent) : nullptr;
    if (w == nullptr || w->remote || (newParent != nullptr && p == nullptr)) return nullptr;
    // The old value is returned, and the window moves to the front of its new sibling list. Its
    // style is kept, so only a WS_CHILD window enters the new parent's children.
    old = w->parent;
    RemoveFromList(SiblingsLocked(*w), child);
    w->parent = newParent;
    if (p != nullptr && (w->style & WS_CHILD))
      p->children.insert(p->children.begin(), child);
    else
      TopLevelListLocked().insert(TopLevelListLocked().begin(), child);
    CallHostUnlocked(*w, [newParent](Host& host) { host.Reparent(newParent); });
  }
  return old;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  std::lock_guard lock(WindowsMutex());
  Window* w = LookupWindowLocked(hwnd);
  if (w == nullptr) return nullptr;
  // The front child is the most recently created or reparented one.
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (cmd == GW_OWNER) return w->owner;
  const auto& sib = SiblingsLocked(*w);
  auto it = std::find(sib.begin(), sib.end(), hwnd);
  // A window missing from its own sibling list, such as a proxy, gives no neighbours.
  if (it == sib.end()) return nullptr;
  switch (cmd) {
    case GW_HWNDFIRST:
      return sib.front();
    case GW_HWNDLAST:
      return sib.back();
    case GW_HWNDNEXT:
      return it + 1 == sib.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return it == sib.begin() ? nullptr : *(it - 1);
    default:
      return nullptr;
  }
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  std::lock_guard lock(WindowsMutex());
  Window* w = LookupWindowLocked(hwnd);
  if (w == nullptr) return 0;
  if (processId != nullptr)
    *processId = w->remote ? static_cast<DWORD>(w->remotePid) : static_cast<DWORD>(getpid());
  return w->remote ? 0 : w->threadId;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  // A null argument matches anything; a given one is compared without case.
  std::optional<std::wstring> cls, title;
  if (className != nullptr) cls = className;
  if (windowName != nullptr) title = windowName;
  {
    std::lock_guard lock(WindowsMutex());
    for (HWND h : TopLevelListLocked()) {
      Window* w = FindWindowLocked(h);
      // Local top-level windows are searched first, newest first, skipping any being destroyed.
      // Only when none match is the directory asked, after the lock is released.
      if (w == nullptr || w->remote || w->destroying) continue;
      if (cls && !EqualNoCase(*cls, w->className)) continue;
      if (title && !EqualNoCase(*title, w->title)) continue;
      return h;
    }
  }
  return DirectoryFind(cls ? &*cls : nullptr, title ? &*title : nullptr);
}
