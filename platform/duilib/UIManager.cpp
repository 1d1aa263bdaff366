/*
 * Connects one native window to a tree of controls: it turns window messages into control events
 * (hover, press, focus, keys, wheel, timers), runs filters and notifiers, and paints the root
 * through a kept offscreen bitmap drawn with cairo. Each manager registers itself in a
 * process-wide list in Init, which the static TranslateMessage and the overlay setters walk; the
 * image cache, the image overlay folder and the colour overlay are shared by all managers. Names,
 * option groups, timers and fonts are held per manager, and fonts and default attributes fall back
 * to a parent-resource manager. A control taken out of the tree is first stripped of every pointer
 * the manager holds to it, then deleted on a posted message, and that deletion waits while any
 * event or notification is being dispatched.
 */
#include "duilib/UIManager.h"

#include <algorithm>
#include <cwchar>
#include <mutex>

#include "RenderInternal.h"
#include "ToolTipWnd.h"
#include "duilib/UIRender.h"
#include "win32/Edit.h"
#include "win32/ThreadCheck.h"
#include "win32/Time.h"

namespace DuiLib {

namespace {

// Private messages of the manager's window (just below the registered-message range, where no
// program message lives).
constexpr UINT kMsgAsyncNotify = 0xBFF0;
// Posted by AddDelayedCleanup and EndDispatch; its handler deletes the controls waiting in
// m_aDelayedCleanup.
constexpr UINT kMsgDelayedCleanup = 0xBFF1;
// A single native timer per window for hover, set by SetHover and killed when it fires, on a press
// and on WM_DESTROY.
constexpr UINT_PTR kHoverTimerId = 0x7EFFFFFF;
// Milliseconds of rest over a control before it gets UIEVENT_MOUSEHOVER and its tooltip.
constexpr UINT kHoverTime = 400;

// Every manager that has run Init and not yet been destroyed.
std::vector<CPaintManagerUI*>& Managers() {
  static std::vector<CPaintManagerUI*> managers;
  return managers;
}

// Keyed by ImageKey; the raw pointers handed out by the image getters point into these entries.
std::map<std::wstring, std::shared_ptr<TImageInfo>>& ImageCache() {
  static std::map<std::wstring, std::shared_ptr<TImageInfo>> cache;
  return cache;
}

// Empty, or a folder ending in '/', as set by SetImageOverlay.
std::wstring& ImageOverlay() {
  static std::wstring folder;
  return folder;
}

// Keyed by red, green and blue alone. Painting reads it on any window's thread.
std::mutex g_colorOverlayLock;
// Both sides hold red, green and blue only; alpha is masked off when the map is set.
std::map<DWORD, DWORD> g_colorOverlay;

// Backslashes become slashes so both spellings share an entry, and a non-zero mask is appended
// after '|': "skin\a.png" with mask 255 gives "skin/a.png|255".
std::wstring ImageKey(const wchar_t* bitmap, DWORD mask) {
  std::wstring key = bitmap != nullptr ? bitmap : L"";
  std::replace(key.begin(), key.end(), L'\\', L'/');
  if (mask != 0) key += L"|" + std::to_wstring(mask);
  return key;
}

// Accepts whatever control the search offers; callers pass the point as data together with
// UIFIND_HITTEST, so picking by position is left to the search.
CControlUI* FindByPoint(CControlUI* c, void*) { return c; }

CControlUI* FindByName(CControlUI* c, void* data) {
  return c->GetName() == static_cast<const wchar_t*>(data) ? c : nullptr;
}

// Refuses null and duplicates, so each filter or notifier is called at most once per message.
template <typename T>
bool AddOnce(std::vector<T*>& list, T* item) {
  if (item == nullptr || std::find(list.begin(), list.end(), item) != list.end()) return false;
  list.push_back(item);
  return true;
}

template <typename T>
bool RemoveFrom(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

// Offers a message to each filter in turn; true (with its result) once one keeps it.
bool RunFilters(const std::vector<IMessageFilterUI*>& list, UINT uMsg, WPARAM wParam, LPARAM lParam,
                LRESULT& lRes) {
  // Iterates over a copy, so a filter may add or remove filters while it runs.
  const auto filters = list;
  for (IMessageFilterUI* f : filters) {
    bool handled = false;
    const LRESULT r = f->MessageHandler(uMsg, wParam, lParam, handled);
    if (handled) {
      lRes = r;
      return true;
    }
  }
  return false;
}

POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

}  // namespace

CPaintManagerUI::CPaintManagerUI() {
  m_DefaultFont.sFontName = L"微软雅黑";
  m_DefaultFont.iSize = 12;
}

CPaintManagerUI::~CPaintManagerUI() {
  m_pToolTip.reset();
  ReleaseOffscreen();
  RemoveAllTimers();
  for (CControlUI* c : m_aDelayedCleanup) delete c;
  m_aDelayedCleanup.clear();
  delete m_pRoot;
  m_pRoot = nullptr;
  for (auto& [index, font] : m_aCustomFonts)
    if (font.hFont != nullptr) DeleteObject(font.hFont);
  if (m_DefaultFont.hFont != nullptr) DeleteObject(m_DefaultFont.hFont);
  auto& all = Managers();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void CPaintManagerUI::MessageLoop() {
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (!CPaintManagerUI::TranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

bool CPaintManagerUI::TranslateMessage(const MSG* msg) {
  if (msg == nullptr || msg->hwnd == nullptr) return false;
  // A copy, since a handler may destroy a manager; each one is checked against the live list
  // before use.
  auto managers = Managers();
  for (CPaintManagerUI* pm : managers) {
    if (std::find(Managers().begin(), Managers().end(), pm) == Managers().end()) continue;
    HWND w = msg->hwnd;
    bool ours = false;
    // The window itself or one of its children.
    for (int depth = 0; w != nullptr && depth < 64; ++depth) {
      if (w == pm->m_hWndPaint) {
        ours = true;
        break;
      }
      if (!(GetWindowLongW(w, GWL_STYLE) & WS_CHILD)) break;
      w = GetParent(w);
    }
    if (!ours) continue;
    LRESULT lRes = 0;
    // The first manager whose pre-filter keeps the message ends translation, and MessageLoop then
    // neither translates nor dispatches it.
    if (pm->PreMessageHandler(msg->message, msg->wParam, msg->lParam, lRes)) return true;
  }
  return false;
}

bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  return RunFilters(m_aPreMessageFilters, uMsg, wParam, lParam, lRes);
}

// Must run before any message handling; a second call replaces the window without registering
// twice.
void CPaintManagerUI::Init(HWND hWnd) {
  m_hWndPaint = hWnd;
  auto& all = Managers();
  if (std::find(all.begin(), all.end(), this) == all.end()) all.push_back(this);
}

// Focus, hover and press targets are cleared before the root changes; an old root goes to delayed
// cleanup, not straight to delete, since its events may still be on the stack.
bool CPaintManagerUI::AttachDialog(CControlUI* root) {
  if (root == nullptr) return false;
  SetFocus(nullptr);
  m_pEventHover = nullptr;
  m_pEventClick = nullptr;
  if (m_pRoot != nullptr && m_pRoot != root) AddDelayedCleanup(m_pRoot);
  m_pRoot = root;
  m_bUpdateNeeded = true;
  m_bFirstLayout = true;
  if (m_hWndPaint != nullptr) InvalidateRect(m_hWndPaint, nullptr, FALSE);
  return InitControls(root);
}

// Binds the whole subtree to this manager and enters every named control in the name hash; the
// walk callback returns null so every control is visited.
bool CPaintManagerUI::InitControls(CControlUI* control, CControlUI* parent) {
  if (control == nullptr) return false;
  control->SetManager(this, parent != nullptr ? parent : control->GetParent(), true);
  struct Namer {
    static CControlUI* Proc(CControlUI* c, void* data) {
      auto* pm = static_cast<CPaintManagerUI*>(data);
      const CDuiString name = c->GetName();
      if (!name.IsEmpty()) pm->m_mNameHash.emplace(name, c);
      return nullptr;
    }
  };
  control->FindControl(&Namer::Proc, this, UIFIND_ALL);
  return true;
}

// The old entry goes only if it points at this control, so another control that now holds that
// name keeps it.
void CPaintManagerUI::RenameControl(CControlUI* control, const CDuiString& oldName) {
  auto it = m_mNameHash.find(oldName);
  if (it != m_mNameHash.end() && it->second == control) m_mNameHash.erase(it);
  const CDuiString name = control->GetName();
  if (!name.IsEmpty()) m_mNameHash.emplace(name, control);
}

// Clears every reference this manager keeps to the control (hover, press, focus, root, its timers,
// its name entry, group memberships, queued notifications) so nothing reaches it after deletion.
void CPaintManagerUI::ReapObjects(CControlUI* control) {
  if (control == m_pEventHover) {
    m_pEventHover = nullptr;
    HideToolTip();
  }
  if (control == m_pEventClick) m_pEventClick = nullptr;
  if (control == m_pFocus) m_pFocus = nullptr;
  if (control == m_pRoot) m_pRoot = nullptr;
  KillTimer(control);
  // A control is entered under its current name only (renames move it), so one look-up finds
  // it; a list of thousands of rows is cleared without walking every name per row.
  const auto named = m_mNameHash.find(control->GetName());
  if (named != m_mNameHash.end() && named->second == control) m_mNameHash.erase(named);
  for (auto& [group, members] : m_mOptionGroup)
    members.erase(std::remove(members.begin(), members.end(), control), members.end());
  // Queued notifications from the control stay in the queue but lose their sender, and delivery
  // skips them.
  for (auto& n : m_aAsyncNotify)
    if (n.pSender == control) n.pSender = nullptr;
}

// The subtree is reaped at once but deleted later; without a window, or when posting fails, it is
// deleted immediately.
void CPaintManagerUI::AddDelayedCleanup(CControlUI* control) {
  if (control == nullptr) return;
  // Forget everything below it now; delete it once the current event is over.
  struct Reaper {
    static CControlUI* Proc(CControlUI* c, void* data) {
      static_cast<CPaintManagerUI*>(data)->ReapObjects(c);
      return nullptr;
    }
  };
  control->FindControl(&Reaper::Proc, this, UIFIND_ALL);
  control->SetInternVisible(false);
  m_aDelayedCleanup.push_back(control);
  if (m_hWndPaint == nullptr || !PostMessageW(m_hWndPaint, kMsgDelayedCleanup, 0, 0)) {
    auto pending = std::move(m_aDelayedCleanup);
    m_aDelayedCleanup.clear();
    for (CControlUI* c : pending) delete c;
  }
}

// Zero size until a window is attached.
SIZE CPaintManagerUI::GetClientSize() const {
  RECT rc{0, 0, 0, 0};
  if (m_hWndPaint != nullptr) GetClientRect(m_hWndPaint, &rc);
  return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

// The window itself is resized only while no root is attached yet.
void CPaintManagerUI::SetInitSize(int cx, int cy) {
  m_szInitWindowSize = SIZE{cx, cy};
  if (m_pRoot == nullptr && m_hWndPaint != nullptr)
    SetWindowPos(m_hWndPaint, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

// ------------------------------------------------------------------ fonts

HFONT CPaintManagerUI::AddFont(const wchar_t* name, int size, bool bold, bool underline,
                               bool italic) {
  // Takes the lowest free index: with fonts at 0, 1 and 3, the new font goes to 2.
  int index = 0;
  while (m_aCustomFonts.count(index) != 0) ++index;
  return AddFontAt(index, name, size, bold, underline, italic);
}

HFONT CPaintManagerUI::AddFontAt(int index, const wchar_t* name, int size, bool bold,
                                 bool underline, bool italic) {
  TFontInfo info;
  info.sFontName = name;
  info.iSize = size;
  info.bBold = bold;
  info.bUnderline = underline;
  info.bItalic = italic;
  // A negative height asks for the character height in pixels, as in LOGFONT.
  info.hFont = CreateFontW(-size, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic, underline, 0,
                           DEFAULT_CHARSET, 0, 0, 0, 0, name);
  auto it = m_aCustomFonts.find(index);
  // A font already at that index is replaced and its handle deleted.
  if (it != m_aCustomFonts.end() && it->second.hFont != nullptr) DeleteObject(it->second.hFont);
  m_aCustomFonts[index] = info;
  return info.hFont;
}

// From now on this manager's own default is used, not the parent's.
void CPaintManagerUI::SetDefaultFont(const wchar_t* name, int size, bool bold, bool underline,
                                     bool italic) {
  if (m_DefaultFont.hFont != nullptr) DeleteObject(m_DefaultFont.hFont);
  m_bOwnDefaultFont = true;
  m_DefaultFont.sFontName = name;
  m_DefaultFont.iSize = size;
  m_DefaultFont.bBold = bold;
  m_DefaultFont.bUnderline = underline;
  m_DefaultFont.bItalic = italic;
  m_DefaultFont.hFont = CreateFontW(-size, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic, underline,
                                    0, DEFAULT_CHARSET, 0, 0, 0, 0, name);
}

// Without its own default, the parent-resource manager's default is used, recursively.
TFontInfo* CPaintManagerUI::GetDefaultFontInfo() {
  if (!m_bOwnDefaultFont && m_pParentResourcePM != nullptr)
    return m_pParentResourcePM->GetDefaultFontInfo();
  return &m_DefaultFont;
}

// Looks in this manager's fonts, then the parent-resource chain, then the default font: index 5,
// missing everywhere, gives the default.
TFontInfo* CPaintManagerUI::GetFontInfo(int index) {
  auto it = m_aCustomFonts.find(index);
  if (it != m_aCustomFonts.end()) return &it->second;
  if (m_pParentResourcePM != nullptr) return m_pParentResourcePM->GetFontInfo(index);
  return GetDefaultFontInfo();
}

// Creates the handle on first use for fonts that have only a description, such as the default set
// in the constructor.
HFONT CPaintManagerUI::GetFont(int index) {
  TFontInfo* info = GetFontInfo(index);
  if (info->hFont == nullptr)
    info->hFont =
        CreateFontW(-info->iSize, 0, 0, 0, info->bBold ? FW_BOLD : FW_NORMAL, info->bItalic,
                    info->bUnderline, 0, DEFAULT_CHARSET, 0, 0, 0, 0, info->sFontName);
  return info->hFont;
}

// Only this manager's custom fonts are searched; the default or a parent's font gives -1.
int CPaintManagerUI::GetFontIndex(HFONT font) {
  for (auto& [index, info] : m_aCustomFonts)
    if (info.hFont == font) return index;
  return -1;
}

// ------------------------------------------------------------------ images

const TImageInfo* CPaintManagerUI::GetImage(const wchar_t* bitmap) {
  // Looks only at the unmasked entry and never loads.
  auto it = ImageCache().find(ImageKey(bitmap, 0));
  return it == ImageCache().end() ? nullptr : it->second.get();
}

// Loads the image on a miss, so a failed load is tried again on every call.
const TImageInfo* CPaintManagerUI::GetImageEx(const wchar_t* bitmap, const wchar_t* type,
                                              DWORD mask) {
  auto it = ImageCache().find(ImageKey(bitmap, mask));
  if (it != ImageCache().end()) return it->second.get();
  return AddImage(bitmap, type, mask);
}

// The type argument is not used; the bytes are decoded with the mask and cached under the masked
// key.
const TImageInfo* CPaintManagerUI::AddImage(const wchar_t* bitmap, const wchar_t*, DWORD mask) {
  std::string bytes;
  const std::wstring& overlay = ImageOverlay();
  // A relative path is tried under the overlay folder first: with overlay "dark/", "btn.png" is
  // read from "dark/btn.png", then from "btn.png" if that fails.
  const bool relative = bitmap != nullptr && *bitmap != 0 && *bitmap != L'/' && *bitmap != L'\\';
  if (!(relative && !overlay.empty() && LoadResource((overlay + bitmap).c_str(), bytes)) &&
      !LoadResource(bitmap, bytes))
    return nullptr;
  std::unique_ptr<TImageInfo> info =
      internal::DecodeImage(bytes, mask, internal::PictureBoundOf(bitmap));
  if (!info) return nullptr;
  auto shared = std::shared_ptr<TImageInfo>(std::move(info));
  ImageCache()[ImageKey(bitmap, mask)] = shared;
  return shared.get();
}

// Removes the plain entry and all its masked variants: "a.png" removes "a.png" and "a.png|255",
// but not "a.png.bak".
bool CPaintManagerUI::RemoveImage(const wchar_t* bitmap) {
  const std::wstring key = ImageKey(bitmap, 0);
  bool removed = false;
  auto& cache = ImageCache();
  for (auto it = cache.begin(); it != cache.end();) {
    if (it->first == key || it->first.rfind(key + L"|", 0) == 0) {
      it = cache.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  if (removed && m_hWndPaint != nullptr) InvalidateRect(m_hWndPaint, nullptr, FALSE);
  return removed;
}

void CPaintManagerUI::RemoveAllImages() { ImageCache().clear(); }

// The folder is normalised as ImageKey does; an unchanged folder does nothing, otherwise the whole
// cache is dropped and every window repainted.
void CPaintManagerUI::SetImageOverlay(const wchar_t* folder) {
  std::wstring next = folder != nullptr ? folder : L"";
  std::replace(next.begin(), next.end(), L'\\', L'/');
  if (!next.empty() && next.back() != L'/') next += L'/';
  if (next == ImageOverlay()) return;
  ImageOverlay() = next;
  ImageCache().clear();
  for (CPaintManagerUI* manager : Managers())
    if (manager->m_hWndPaint != nullptr) InvalidateRect(manager->m_hWndPaint, nullptr, FALSE);
}

const std::wstring& CPaintManagerUI::GetImageOverlay() { return ImageOverlay(); }

// Alpha is stripped from both sides; an unchanged map causes no repaint, and windows are
// invalidated after the lock is released.
void CPaintManagerUI::SetColorOverlay(const std::map<DWORD, DWORD>& colors) {
  std::map<DWORD, DWORD> next;
  for (const auto& [from, to] : colors) next[from & 0x00FFFFFFu] = to & 0x00FFFFFFu;
  {
    std::lock_guard<std::mutex> hold(g_colorOverlayLock);
    if (next == g_colorOverlay) return;
    g_colorOverlay = std::move(next);
  }
  for (CPaintManagerUI* manager : Managers())
    if (manager->m_hWndPaint != nullptr) InvalidateRect(manager->m_hWndPaint, nullptr, FALSE);
}

// The input's alpha is kept: 0x80112233 mapped by 0x112233 to 0x445566 gives 0x80445566.
DWORD CPaintManagerUI::GetOverlayColor(DWORD color) {
  std::lock_guard<std::mutex> hold(g_colorOverlayLock);
  const auto it = g_colorOverlay.find(color & 0x00FFFFFFu);
  return it == g_colorOverlay.end() ? color : (color & 0xFF000000u) | it->second;
}

// ------------------------------------------------------------------ defaults and groups

void CPaintManagerUI::AddDefaultAttributeList(const wchar_t* controlName,
                                              const wchar_t* attributes) {
  // A later list for the same control name replaces the earlier one.
  m_DefaultAttrHash[controlName] = attributes;
}

// Falls back to the parent-resource manager; null when neither has one.
const wchar_t* CPaintManagerUI::GetDefaultAttributeList(const wchar_t* controlName) const {
  auto it = m_DefaultAttrHash.find(controlName);
  if (it != m_DefaultAttrHash.end()) return it->second.c_str();
  return m_pParentResourcePM != nullptr ? m_pParentResourcePM->GetDefaultAttributeList(controlName)
                                        : nullptr;
}

// The group is created on first use; a control already in it is refused.
bool CPaintManagerUI::AddOptionGroup(const wchar_t* group, CControlUI* control) {
  auto& members = m_mOptionGroup[group];
  if (std::find(members.begin(), members.end(), control) != members.end()) return false;
  members.push_back(control);
  return true;
}

std::vector<CControlUI*>* CPaintManagerUI::GetOptionGroup(const wchar_t* group) {
  auto it = m_mOptionGroup.find(group);
  return it == m_mOptionGroup.end() ? nullptr : &it->second;
}

// An emptied group is removed, so GetOptionGroup then gives null.
void CPaintManagerUI::RemoveOptionGroup(const wchar_t* group, CControlUI* control) {
  auto it = m_mOptionGroup.find(group);
  if (it == m_mOptionGroup.end()) return;
  auto& members = it->second;
  members.erase(std::remove(members.begin(), members.end(), control), members.end());
  if (members.empty()) m_mOptionGroup.erase(it);
}

// ------------------------------------------------------------------ focus, capture, timers

void CPaintManagerUI::SetFocus(CControlUI* control, bool focusWindow) {
  // Keys go to the window with the keyboard focus: a control that takes the focus takes it for
  // its window, from another window (the owner of a popup) or from a native child (an edit laid
  // over a control).
  HWND focus = ::GetFocus();
  // True when the native focus is on a direct child window of ours.
  const bool nativeChild = focus != nullptr && focus != m_hWndPaint && IsWindow(focus) &&
                           (GetWindowLongW(focus, GWL_STYLE) & WS_CHILD) &&
                           ::GetParent(focus) == m_hWndPaint;
  // The window takes the native focus only when the focus moves to a different control, or when it
  // is taken back from a native child.
  if (focusWindow && control != m_pFocus && focus != m_hWndPaint && IsWindow(m_hWndPaint) &&
      (control != nullptr || nativeChild))
    ::SetFocus(m_hWndPaint);
  // The window step runs before this check, so clicking a control that already has focus still
  // takes the keys back from a native child.
  if (control == m_pFocus) return;
  if (m_pFocus != nullptr) {
    CControlUI* old = m_pFocus;
    // m_pFocus is cleared before KILLFOCUS, so its handlers see no focused control.
    m_pFocus = nullptr;
    FireEvent(old, UIEVENT_KILLFOCUS, m_ptLastMousePos);
    SendNotify(old, L"killfocus");
  }
  // Only this manager's visible, enabled controls can take the focus; otherwise nothing is left
  // focused.
  if (control != nullptr && control->GetManager() == this && control->IsVisible() &&
      control->IsEnabled()) {
    m_pFocus = control;
    FireEvent(control, UIEVENT_SETFOCUS, m_ptLastMousePos);
    // "setfocus" is sent only if the SETFOCUS handler did not move the focus again.
    if (m_pFocus == control) SendNotify(control, L"setfocus");
  }
}

// Only a flag; no native mouse capture is taken here.
void CPaintManagerUI::SetCapture() { m_bMouseCapture = true; }

void CPaintManagerUI::ReleaseCapture() { m_bMouseCapture = false; }

// Each pair of control and local id gets its own native id; setting it again reuses that id with
// the new period.
bool CPaintManagerUI::SetTimer(CControlUI* control, UINT timerId, UINT elapse) {
  if (control == nullptr || m_hWndPaint == nullptr) return false;
  for (auto& t : m_aTimers) {
    if (t.sender == control && t.localId == timerId) {
      return ::SetTimer(m_hWndPaint, t.winId, elapse, nullptr) != 0;
    }
  }
  const UINT_PTR winId = m_uNextTimerId++;
  if (::SetTimer(m_hWndPaint, winId, elapse, nullptr) == 0) return false;
  m_aTimers.push_back(TimerInfo{control, timerId, winId});
  return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* control, UINT timerId) {
  for (auto it = m_aTimers.begin(); it != m_aTimers.end(); ++it) {
    if (it->sender == control && it->localId == timerId) {
      if (m_hWndPaint != nullptr) ::KillTimer(m_hWndPaint, it->winId);
      m_aTimers.erase(it);
      return true;
    }
  }
  return false;
}

// Stops every timer of the control, whatever its local id.
void CPaintManagerUI::KillTimer(CControlUI* control) {
  for (auto it = m_aTimers.begin(); it != m_aTimers.end();) {
    if (it->sender == control) {
      if (m_hWndPaint != nullptr) ::KillTimer(m_hWndPaint, it->winId);
      it = m_aTimers.erase(it);
    } else {
      ++it;
    }
  }
}

void CPaintManagerUI::RemoveAllTimers() {
  for (auto& t : m_aTimers)
    if (m_hWndPaint != nullptr) ::KillTimer(m_hWndPaint, t.winId);
  m_aTimers.clear();
}

// ------------------------------------------------------------------ notifications

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) { return AddOnce(m_aNotifiers, notifier); }

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
  return RemoveFrom(m_aNotifiers, notifier);
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg, bool async) {
  // Even the queue of later notifications belongs to the window's thread.
  if (m_hWndPaint != nullptr &&
      !win32::CheckWindowThread(m_hWndPaint, "CPaintManagerUI::SendNotify"))
    return;
  // The mouse position and tick count are stamped when the notification is sent, not when it is
  // delivered.
  msg.ptMouse = m_ptLastMousePos;
  msg.dwTimestamp = GetTickCount();
  // Without a window an asynchronous notification is delivered at once.
  if (async && m_hWndPaint != nullptr) {
    m_aAsyncNotify.push_back(msg);
    PostMessageW(m_hWndPaint, kMsgAsyncNotify, 0, 0);
    return;
  }
  NotifyAll(msg);
}

void CPaintManagerUI::NotifyAll(TNotifyUI& msg) {
  // A notifier removed by an earlier one hears no more.
  auto notifiers = m_aNotifiers;
  // Counts as dispatch, so delayed cleanup waits until notifiers are done.
  BeginDispatch();
  for (INotifyUI* n : notifiers) {
    if (std::find(m_aNotifiers.begin(), m_aNotifiers.end(), n) == m_aNotifiers.end()) continue;
    n->Notify(msg);
  }
  EndDispatch();
}

void CPaintManagerUI::SendNotify(CControlUI* control, const wchar_t* message, WPARAM wParam,
                                 LPARAM lParam, bool async) {
  TNotifyUI msg;
  msg.pSender = control;
  msg.sType = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  SendNotify(msg, async);
}

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* filter) {
  return AddOnce(m_aPreMessageFilters, filter);
}

bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* filter) {
  return RemoveFrom(m_aPreMessageFilters, filter);
}

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) {
  return AddOnce(m_aMessageFilters, filter);
}

bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* filter) {
  return RemoveFrom(m_aMessageFilters, filter);
}

// ------------------------------------------------------------------ finding

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
  // The topmost visible control under the client point.
  if (m_pRoot == nullptr) return nullptr;
  return m_pRoot->FindControl(&FindByPoint, &pt,
                              UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

// Only controls entered by InitControls or RenameControl are found.
CControlUI* CPaintManagerUI::FindControl(const wchar_t* name) const {
  if (name == nullptr) return nullptr;
  auto it = m_mNameHash.find(name);
  if (it != m_mNameHash.end()) return it->second;
  return nullptr;
}

// A null parent means the root; the point is in client coordinates.
CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* parent, POINT pt) const {
  if (parent == nullptr) parent = m_pRoot;
  if (parent == nullptr) return nullptr;
  return parent->FindControl(&FindByPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, const wchar_t* name) const {
  if (parent == nullptr) parent = m_pRoot;
  if (parent == nullptr || name == nullptr) return nullptr;
  return parent->FindControl(&FindByName, const_cast<wchar_t*>(name), UIFIND_ALL);
}

// ------------------------------------------------------------------ layout and paint

void CPaintManagerUI::Invalidate(RECT& rc) {
  // Calls from a thread other than the window's are dropped.
  if (m_hWndPaint == nullptr ||
      !win32::CheckWindowThread(m_hWndPaint, "CPaintManagerUI::Invalidate"))
    return;
  InvalidateRect(m_hWndPaint, &rc, FALSE);
}

// Lays out the root once per request; a window with no client area keeps the request for later.
void CPaintManagerUI::UpdateLayout() {
  if (m_pRoot == nullptr || m_hWndPaint == nullptr) return;
  if (!m_bUpdateNeeded) return;
  m_bUpdateNeeded = false;
  RECT client{0, 0, 0, 0};
  GetClientRect(m_hWndPaint, &client);
  if (client.right > client.left && client.bottom > client.top) {
    m_pRoot->SetPos(client, false);
    InvalidateRect(m_hWndPaint, nullptr, FALSE);
  } else {
    m_bUpdateNeeded = true;
    return;
  }
  // "windowinit" is sent after the first successful layout following each AttachDialog.
  if (m_bFirstLayout) {
    m_bFirstLayout = false;
    SendNotify(m_pRoot, L"windowinit");
  }
}

// Tab stops are taken in search order over visible, enabled controls; with stops A, B and C, focus
// on C goes to A, and no focus goes to A.
void CPaintManagerUI::FocusNextTabStop() {
  if (m_pRoot == nullptr) return;
  std::vector<CControlUI*> stops;
  struct Collector {
    static CControlUI* Proc(CControlUI* c, void* data) {
      if (c->GetControlFlags() & UIFLAG_TABSTOP)
        static_cast<std::vector<CControlUI*>*>(data)->push_back(c);
      return nullptr;
    }
  };
  m_pRoot->FindControl(&Collector::Proc, &stops, UIFIND_VISIBLE | UIFIND_ENABLED);
  if (stops.empty()) return;
  auto it = std::find(stops.begin(), stops.end(), m_pFocus);
  SetFocus(it == stops.end() || ++it == stops.end() ? stops.front() : *it);
}

// The original bitmap is selected back before the DC and the DIB are deleted.
void CPaintManagerUI::ReleaseOffscreen() {
  if (m_hDcOffscreen != nullptr && m_hbmpOffscreenOld != nullptr)
    SelectObject(m_hDcOffscreen, m_hbmpOffscreenOld);
  if (m_hDcOffscreen != nullptr) DeleteDC(m_hDcOffscreen);
  if (m_hbmpOffscreen != nullptr) DeleteObject(m_hbmpOffscreen);
  m_hDcOffscreen = nullptr;
  m_hbmpOffscreen = nullptr;
  m_hbmpOffscreenOld = nullptr;
  m_pOffscreenBits = nullptr;
  m_szOffscreen = SIZE{0, 0};
}

// Layout first, then the dirty part of the client is painted into the offscreen DIB and copied to
// the window.
void CPaintManagerUI::Paint() {
  UpdateLayout();
  PAINTSTRUCT ps{};
  HDC hdc = BeginPaint(m_hWndPaint, &ps);
  RECT client{0, 0, 0, 0};
  GetClientRect(m_hWndPaint, &client);
  const int w = client.right - client.left;
  const int h = client.bottom - client.top;
  if (m_pRoot == nullptr || hdc == nullptr || w <= 0 || h <= 0) {
    EndPaint(m_hWndPaint, &ps);
    return;
  }
  RECT rcPaint = ps.rcPaint;
  // An empty update rectangle means the whole client area.
  if (IsRectEmpty(&rcPaint)) rcPaint = client;
  // The frame is kept between paints; a new size starts a new one, painted whole.
  if (m_hDcOffscreen == nullptr || m_szOffscreen.cx != w || m_szOffscreen.cy != h) {
    ReleaseOffscreen();
    m_hbmpOffscreen = internal::CreateDib32(hdc, w, h, &m_pOffscreenBits);
    m_hDcOffscreen = CreateCompatibleDC(hdc);
    if (m_hbmpOffscreen == nullptr || m_hDcOffscreen == nullptr || m_pOffscreenBits == nullptr) {
      ReleaseOffscreen();
      EndPaint(m_hWndPaint, &ps);
      return;
    }
    m_hbmpOffscreenOld = SelectObject(m_hDcOffscreen, m_hbmpOffscreen);
    m_szOffscreen = SIZE{w, h};
    rcPaint = client;
  }
  IntersectRect(&rcPaint, &rcPaint, &client);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      static_cast<unsigned char*>(m_pOffscreenBits), CAIRO_FORMAT_ARGB32, w, h, w * 4);
  cairo_t* cr = cairo_create(surface);
  cairo_rectangle(cr, rcPaint.left, rcPaint.top, rcPaint.right - rcPaint.left,
                  rcPaint.bottom - rcPaint.top);
  cairo_clip(cr);
  cairo_save(cr);
  // Pixels inside the clip are cleared to transparent, so content from the last frame does not
  // show through.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_restore(cr);
  m_hDcPaint = m_hDcOffscreen;
  // The offscreen DC is paired with the cairo context for the root's paint and unpaired before the
  // context is destroyed.
  internal::RegisterPaintContext(m_hDcOffscreen, cr);
  m_pRoot->DoPaint(m_hDcOffscreen, rcPaint);
  internal::UnregisterPaintContext(m_hDcOffscreen);
  m_hDcPaint = nullptr;
  cairo_destroy(cr);
  // Flushed before the surface goes and BitBlt reads the bits.
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  BitBlt(hdc, rcPaint.left, rcPaint.top, rcPaint.right - rcPaint.left, rcPaint.bottom - rcPaint.top,
         m_hDcOffscreen, rcPaint.left, rcPaint.top, SRCCOPY);
  EndPaint(m_hWndPaint, &ps);
}

// ------------------------------------------------------------------ messages

void CPaintManagerUI::FireEvent(CControlUI* control, int type, POINT pt, WPARAM wParam,
                                LPARAM lParam, wchar_t key) {
  // Nothing happens for a null control; the delivery counts as dispatch for delayed cleanup.
  if (control == nullptr) return;
  TEventUI event;
  event.Type = type;
  event.pSender = control;
  event.ptMouse = pt;
  event.wParam = wParam;
  event.lParam = lParam;
  event.chKey = key;
  event.dwTimestamp = GetTickCount();
  BeginDispatch();
  control->Event(event);
  EndDispatch();
}

void CPaintManagerUI::BeginDispatch() { ++m_nDispatching; }

// When the outermost dispatch ends after a cleanup was put off, the cleanup message is posted
// again.
void CPaintManagerUI::EndDispatch() {
  if (--m_nDispatching > 0 || !m_bCleanupDeferred) return;
  m_bCleanupDeferred = false;
  // Left for the destructor when the window is gone.
  if (m_hWndPaint != nullptr) PostMessageW(m_hWndPaint, kMsgDelayedCleanup, 0, 0);
}

HWND CPaintManagerUI::GetTooltipWindow() const {
  return m_pToolTip ? m_pToolTip->GetHWND() : nullptr;
}

// Nothing shows for a control without tooltip text; the tooltip window is created on first use, 20
// pixels below the pointer.
void CPaintManagerUI::ShowToolTip() {
  if (m_pEventHover == nullptr || m_pEventHover->GetToolTip().IsEmpty()) return;
  if (!m_pToolTip) m_pToolTip = std::make_unique<internal::ToolTipWnd>(this);
  POINT pt = m_ptLastMousePos;
  ClientToScreen(m_hWndPaint, &pt);
  pt.y += 20;
  m_pToolTip->Show(m_pEventHover->GetToolTip(), pt);
}

void CPaintManagerUI::HideToolTip() {
  if (m_pToolTip) m_pToolTip->Hide();
}

// m_pEventHover changes before MOUSELEAVE; MOUSEENTER and the hover timer follow only if the leave
// handler did not change the hover again.
void CPaintManagerUI::SetHover(CControlUI* control, POINT pt) {
  if (control == m_pEventHover) return;
  HideToolTip();
  CControlUI* old = m_pEventHover;
  m_pEventHover = control;
  if (old != nullptr) FireEvent(old, UIEVENT_MOUSELEAVE, pt);
  if (control != nullptr && m_pEventHover == control) {
    FireEvent(control, UIEVENT_MOUSEENTER, pt);
    if (m_hWndPaint != nullptr) ::SetTimer(m_hWndPaint, kHoverTimerId, kHoverTime, nullptr);
  }
}

bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  if (m_hWndPaint == nullptr) return false;
  // Filters see every message before the built-in handling.
  if (RunFilters(m_aMessageFilters, uMsg, wParam, lParam, lRes)) return true;
  switch (uMsg) {
    case kMsgAsyncNotify: {
      // Taken from the queue one at a time: a sender deleted meanwhile is forgotten there.
      // Those queued during delivery come with their own message.
      for (size_t count = m_aAsyncNotify.size(); count > 0 && !m_aAsyncNotify.empty(); --count) {
        TNotifyUI n = m_aAsyncNotify.front();
        m_aAsyncNotify.erase(m_aAsyncNotify.begin());
        if (n.pSender != nullptr) NotifyAll(n);
      }
      lRes = 0;
      return true;
    }
    case kMsgDelayedCleanup: {
      // Cleanup is deferred while any dispatch is running.
      if (m_nDispatching > 0) {
        // A loop run from inside an event or a notification (a modal box, say): the controls
        // may still be on its caller's stack. They go once it is over.
        m_bCleanupDeferred = true;
        lRes = 0;
        return true;
      }
      auto pending = std::move(m_aDelayedCleanup);
      m_aDelayedCleanup.clear();
      for (CControlUI* c : pending) delete c;
      lRes = 0;
      return true;
    }
    case WM_COMMAND:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
      // A native child's notices go back to the child, whose object knows what they mean.
      HWND child = reinterpret_cast<HWND>(lParam);
      // Only direct native children; the notice is reflected to the child as OCM__BASE plus the
      // message.
      if (child == nullptr || !IsWindow(child) || GetParent(child) != m_hWndPaint) return false;
      lRes = SendMessageW(child, OCM__BASE + uMsg, wParam, lParam);
      return true;
    }
    case WM_ERASEBKGND:
      // The background is never erased, since Paint covers the area from the offscreen bitmap.
      lRes = 1;
      return true;
    case WM_PAINT:
      Paint();
      lRes = 0;
      return true;
    // Returns false so that default handling of the size change still runs.
    case WM_SIZE:
      if (m_pRoot != nullptr) {
        m_bUpdateNeeded = true;
        m_pRoot->NeedUpdate();
      }
      return false;
    // Hover and press end with their closing events and focus is cleared; false lets the window go
    // on closing.
    case WM_CLOSE:
      if (m_pEventHover != nullptr) {
        CControlUI* hover = m_pEventHover;
        m_pEventHover = nullptr;
        FireEvent(hover, UIEVENT_MOUSELEAVE, m_ptLastMousePos);
      }
      if (m_pEventClick != nullptr) {
        CControlUI* click = m_pEventClick;
        m_pEventClick = nullptr;
        FireEvent(click, UIEVENT_BUTTONUP, m_ptLastMousePos);
      }
      SetFocus(nullptr);
      return false;
    // Everything tied to the window handle is released here; the controls stay until the manager
    // is destroyed.
    case WM_DESTROY:
      m_pToolTip.reset();
      ReleaseOffscreen();
      RemoveAllTimers();
      ::KillTimer(m_hWndPaint, kHoverTimerId);
      return false;
    case WM_TIMER: {
      if (wParam == kHoverTimerId) {
        ::KillTimer(m_hWndPaint, kHoverTimerId);
        if (m_pEventHover != nullptr) {
          FireEvent(m_pEventHover, UIEVENT_MOUSEHOVER, m_ptLastMousePos);
          ShowToolTip();
        }
        lRes = 0;
        return true;
      }
      // Native ids map back to the control, which gets its local id in wParam.
      for (const TimerInfo& t : m_aTimers) {
        if (t.winId == wParam) {
          FireEvent(t.sender, UIEVENT_TIMER, m_ptLastMousePos, t.localId, lParam);
          lRes = 0;
          return true;
        }
      }
      return false;
    }
    case WM_MOUSEMOVE: {
      const POINT pt = PointOf(lParam);
      m_ptLastMousePos = pt;
      // Armed again after each WM_MOUSELEAVE clears the flag.
      if (!m_bMouseTracking) {
        // So that the hot control cools down when the pointer leaves the window.
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWndPaint, 0};
        m_bMouseTracking = ::TrackMouseEvent(&track) != FALSE;
      }
      UpdateLayout();
      CControlUI* control = FindControl(pt);
      // Controls of another manager found in this tree are ignored.
      if (control != nullptr && control->GetManager() != this) control = nullptr;
      SetHover(control, pt);
      // While a button is held, moves go to the pressed control, even outside it.
      if (m_pEventClick != nullptr)
        FireEvent(m_pEventClick, UIEVENT_MOUSEMOVE, pt, wParam, lParam);
      else if (m_pEventHover != nullptr)
        FireEvent(m_pEventHover, UIEVENT_MOUSEMOVE, pt, wParam, lParam);
      return false;
    }
    case WM_MOUSELEAVE:
      m_bMouseTracking = false;
      // Hover is kept while a press is in progress.
      if (m_pEventHover != nullptr && m_pEventClick == nullptr) SetHover(nullptr, m_ptLastMousePos);
      return false;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const POINT pt = PointOf(lParam);
      m_ptLastMousePos = pt;
      UpdateLayout();
      HideToolTip();
      CControlUI* control = FindControl(pt);
      if (control == nullptr || control->GetManager() != this) return false;
      SetHover(control, pt);
      // A press ends the tooltip of the control under the pointer, also one still to come.
      ::KillTimer(m_hWndPaint, kHoverTimerId);
      m_pEventClick = control;
      // Only a single press moves the focus; a double click does not.
      if (uMsg == WM_LBUTTONDOWN) control->SetFocus();
      SetCapture();
      // The press event is sent only if focus handling did not clear the pressed control.
      if (m_pEventClick == control)
        FireEvent(control, uMsg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK, pt,
                  wParam, lParam);
      return false;
    }
    case WM_LBUTTONUP: {
      const POINT pt = PointOf(lParam);
      m_ptLastMousePos = pt;
      if (m_pEventClick == nullptr) return false;
      ReleaseCapture();
      CControlUI* click = m_pEventClick;
      m_pEventClick = nullptr;
      FireEvent(click, UIEVENT_BUTTONUP, pt, wParam, lParam);
      return false;
    }
    case WM_RBUTTONDOWN: {
      const POINT pt = PointOf(lParam);
      m_ptLastMousePos = pt;
      UpdateLayout();
      HideToolTip();
      ::KillTimer(m_hWndPaint, kHoverTimerId);
      CControlUI* control = FindControl(pt);
      if (control == nullptr || control->GetManager() != this) return false;
      control->SetFocus();
      FireEvent(control, UIEVENT_RBUTTONDOWN, pt, wParam, lParam);
      return false;
    }
    case WM_RBUTTONUP:
    case WM_CONTEXTMENU: {
      // The context menu follows the right button's release.
      POINT pt = PointOf(lParam);
      // WM_RBUTTONUP gives client coordinates, WM_CONTEXTMENU screen coordinates.
      if (uMsg == WM_CONTEXTMENU) {
        // -1 means the menu was asked for from the keyboard; that case is left to default
        // handling.
        if (lParam == -1) return false;
        ScreenToClient(m_hWndPaint, &pt);
      }
      m_ptLastMousePos = pt;
      CControlUI* control = FindControl(pt);
      if (control == nullptr || control->GetManager() != this) return false;
      FireEvent(control, UIEVENT_CONTEXTMENU, pt, wParam, lParam);
      return false;
    }
    case WM_MOUSEWHEEL: {
      POINT pt = PointOf(lParam);
      // Wheel positions arrive in screen coordinates.
      ScreenToClient(m_hWndPaint, &pt);
      m_ptLastMousePos = pt;
      UpdateLayout();
      CControlUI* control = FindControl(pt);
      if (control == nullptr || control->GetManager() != this) return false;
      // Only the sign counts: each message scrolls one line, however large the delta.
      const int delta = static_cast<SHORT>(HIWORD(wParam));
      FireEvent(control, UIEVENT_SCROLLWHEEL, pt,
                MAKEWPARAM(delta < 0 ? SB_LINEDOWN : SB_LINEUP, 0), lParam);
      lRes = 0;
      return true;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN: {
      // Tab moves the focus; the WM_CHAR that follows is swallowed so the focused control gets no
      // tab character.
      if (uMsg == WM_KEYDOWN && wParam == VK_TAB) {
        FocusNextTabStop();
        lRes = 0;
        return true;
      }
      if (uMsg == WM_CHAR && wParam == VK_TAB) return true;
      if (m_pFocus == nullptr) return false;
      // Any other message in this group, WM_SYSKEYDOWN, becomes UIEVENT_SYSKEY.
      const int type = uMsg == WM_KEYDOWN ? UIEVENT_KEYDOWN
                       : uMsg == WM_KEYUP ? UIEVENT_KEYUP
                       : uMsg == WM_CHAR  ? UIEVENT_CHAR
                                          : UIEVENT_SYSKEY;
      // The key goes in chKey as the low 16 bits of wParam.
      FireEvent(m_pFocus, type, m_ptLastMousePos, wParam, lParam, static_cast<wchar_t>(wParam));
      return false;
    }
    default:
      return false;
  }
}

}  // namespace DuiLib
