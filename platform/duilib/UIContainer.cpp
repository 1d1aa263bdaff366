/*
 * Implements a scroll bar, a generic child container, and the vertical, horizontal, tab and tile
 * layouts built on it. The container owns an ordered list of child controls and an optional
 * vertical scroll bar, and it routes hit tests, painting and visibility to them. Each layout's
 * SetPos computes the child rectangles; scrolling shifts them by the bar's position and then
 * reports the total content height back through ProcessScrollBar. The bar and the container point
 * at each other: the bar pushes position changes to its owner, and the owner lays out again
 * whenever the clamped position really changes.
 */
#include "duilib/UIContainer.h"

#include <algorithm>
#include <cwchar>
#include <unordered_set>

#include "duilib/UIManager.h"
#include "duilib/UIRender.h"

namespace DuiLib {

namespace {
// Fixed width in pixels given to a newly created vertical scroll bar; ContentRect later subtracts
// the bar's fixed width from the content.
constexpr int kScrollBarWidth = 10;

// Bounds v to [lo, hi]; if lo > hi the result is lo.
int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

// The minimum is applied only when it is non-negative, but the maximum always applies, so mx must
// be a real upper bound. For example, ClampMinMax(5, -1, 50) gives 5 and ClampMinMax(80, 10, 50)
// gives 50.
int ClampMinMax(int v, int mn, int mx) {
  if (mn >= 0 && v < mn) v = mn;
  if (v > mx) v = mx;
  return v;
}
}  // namespace

// ---------------------------------------------------------------- CScrollBarUI

void* CScrollBarUI::GetInterface(const wchar_t* name) {
  if (std::wcscmp(name, L"ScrollBar") == 0) return this;
  return CControlUI::GetInterface(name);
}

// A negative range becomes 0, and the current position is pulled back inside the new range.
void CScrollBarUI::SetScrollRange(int range) {
  m_nRange = std::max(0, range);
  m_nScrollPos = Clamp(m_nScrollPos, 0, m_nRange);
  Invalidate();
}

// The request is clamped to [0, range] first, so redundant or out-of-range calls that land on the
// same position do not repaint.
void CScrollBarUI::SetScrollPos(int pos) {
  pos = Clamp(pos, 0, m_nRange);
  if (pos == m_nScrollPos) return;
  m_nScrollPos = pos;
  Invalidate();
}

// The thumb length shrinks as the range grows, with a floor of 20 pixels (or the whole track if
// that is shorter), and it slides across the remaining track in proportion to pos/range. Example:
// length 200, range 200 gives a thumb of 40000/400 = 100, and pos 100 gives an offset of
// (200-100)*100/200 = 50.
RECT CScrollBarUI::GetThumbRect() const {
  RECT rc = m_rcItem;
  const int length = m_bHorizontal ? rc.right - rc.left : rc.bottom - rc.top;
  // An empty or inverted track returns the whole bar rectangle unchanged.
  if (length <= 0) return rc;
  const int thumb = std::max(std::min(20, length), length * length / (length + m_nRange));
  const int offset = m_nRange > 0 ? (length - thumb) * m_nScrollPos / m_nRange : 0;
  if (m_bHorizontal) {
    rc.left += offset;
    rc.right = rc.left + thumb;
  } else {
    rc.top += offset;
    rc.bottom = rc.top + thumb;
  }
  return rc;
}

// Numeric values go through wcstol, so an unparsable string yields 0. Setting range before value
// matters, because value is clamped against the current range.
void CScrollBarUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (std::wcscmp(name, L"thumbcolor") == 0) {
    m_dwThumbColor = ParseColor(value);
  } else if (std::wcscmp(name, L"thumbnormalimage") == 0) {
    m_sThumbImage = value;
  } else if (std::wcscmp(name, L"hor") == 0) {
    m_bHorizontal = std::wcscmp(value, L"true") == 0;
  } else if (std::wcscmp(name, L"linesize") == 0) {
    m_nLineSize = static_cast<int>(std::wcstol(value, nullptr, 10));
  } else if (std::wcscmp(name, L"range") == 0) {
    SetScrollRange(static_cast<int>(std::wcstol(value, nullptr, 10)));
  } else if (std::wcscmp(name, L"value") == 0) {
    SetScrollPos(static_cast<int>(std::wcstol(value, nullptr, 10)));
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

// Clicks on the thumb start a drag, and clicks elsewhere on the track page by the bar's own
// length. Every position change goes through apply, which also moves the owner's matching scroll
// axis.
void CScrollBarUI::DoEvent(TEventUI& event) {
  // The owner's other axis is kept, and only the axis this bar controls is replaced with the
  // clamped position.
  auto apply = [this](int pos) {
    SetScrollPos(pos);
    if (m_pOwner != nullptr) {
      SIZE sz = m_pOwner->GetScrollPos();
      if (m_bHorizontal)
        sz.cx = m_nScrollPos;
      else
        sz.cy = m_nScrollPos;
      m_pOwner->SetScrollPos(sz);
    }
  };
  const int along = m_bHorizontal ? event.ptMouse.x : event.ptMouse.y;
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK: {
      const RECT thumb = GetThumbRect();
      if (PtInRect(&thumb, event.ptMouse)) {
        m_bDragging = true;
        // The drag start remembers both the mouse coordinate along the bar and the scroll
        // position, so later moves are computed from the start rather than added up step by step.
        m_nDragStart = along;
        m_nDragPos = m_nScrollPos;
      } else {
        const int page = m_bHorizontal ? GetWidth() : GetHeight();
        const int start = m_bHorizontal ? thumb.left : thumb.top;
        // Clicking before the thumb pages back and clicking after it pages forward. SetScrollPos
        // clamps overshoots at either end.
        apply(m_nScrollPos + (along < start ? -page : page));
      }
      return;
    }
    case UIEVENT_MOUSEMOVE:
      if (m_bDragging) {
        const RECT thumb = GetThumbRect();
        const int thumbLen = m_bHorizontal ? thumb.right - thumb.left : thumb.bottom - thumb.top;
        const int track = (m_bHorizontal ? GetWidth() : GetHeight()) - thumbLen;
        // The mouse delta is scaled from track pixels to scroll units. Example: range 300, track
        // 150 and a 10-pixel move give dragPos + 20. A thumb filling the whole bar leaves track 0,
        // so no move is applied then.
        if (track > 0) apply(m_nDragPos + (along - m_nDragStart) * m_nRange / track);
      }
      return;
    case UIEVENT_BUTTONUP:
      m_bDragging = false;
      return;
    case UIEVENT_SCROLLWHEEL:
      // Each wheel notch moves three line sizes. SB_LINEUP scrolls back and any other wParam
      // scrolls forward.
      apply(m_nScrollPos + (event.wParam == SB_LINEUP ? -m_nLineSize : m_nLineSize) * 3);
      return;
    default:
      CControlUI::DoEvent(event);
  }
}

// A thumb image is tried first; if it is missing or fails to draw, the thumb is filled with the
// thumb color instead.
void CScrollBarUI::PaintStatusImage(HDC hDC) {
  const RECT thumb = GetThumbRect();
  if (!m_sThumbImage.IsEmpty() &&
      CRenderEngine::DrawImageString(hDC, m_pManager, thumb, m_rcItem, m_sThumbImage))
    return;
  CRenderEngine::DrawColor(hDC, thumb, m_dwThumbColor);
}

// ---------------------------------------------------------------- CContainerUI

CContainerUI::CContainerUI() = default;

// Children are deleted only when auto-destroy is set; otherwise they remain owned by whoever
// created them. The vertical bar is always deleted.
CContainerUI::~CContainerUI() {
  for (CControlUI* c : m_items)
    if (m_bAutoDestroy) delete c;
  m_items.clear();
  delete m_pVerticalScrollBar;
}

void* CContainerUI::GetInterface(const wchar_t* name) {
  // The cast returns the IContainerUI subobject address, which can differ from this under multiple
  // inheritance.
  if (std::wcscmp(name, L"IContainer") == 0) return static_cast<IContainerUI*>(this);
  if (std::wcscmp(name, L"Container") == 0) return this;
  return CControlUI::GetInterface(name);
}

CControlUI* CContainerUI::GetItemAt(int index) const {
  if (index < 0 || index >= static_cast<int>(m_items.size())) return nullptr;
  return m_items[index];
}

int CContainerUI::GetItemIndex(CControlUI* control) const {
  auto it = std::find(m_items.begin(), m_items.end(), control);
  return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

// Moves an existing child to a new slot. The index refers to the list before the erase, and both
// it and the control must already be valid, so a child cannot be moved to one past the end.
bool CContainerUI::SetItemIndex(CControlUI* control, int index) {
  const int from = GetItemIndex(control);
  if (from < 0 || index < 0 || index >= static_cast<int>(m_items.size())) return false;
  m_items.erase(m_items.begin() + from);
  m_items.insert(m_items.begin() + index, control);
  NeedUpdate();
  return true;
}

bool CContainerUI::Add(CControlUI* control) {
  return AddAt(control, static_cast<int>(m_items.size()));
}

// Index equal to the count appends. With a manager present the child is initialized through it;
// without one, only the parent link is set, and later SetManager calls from this container reach
// it.
bool CContainerUI::AddAt(CControlUI* control, int index) {
  if (control == nullptr || index < 0 || index > static_cast<int>(m_items.size())) return false;
  m_items.insert(m_items.begin() + index, control);
  if (m_pManager != nullptr)
    m_pManager->InitControls(control, this);
  else
    control->SetManager(nullptr, this, false);
  // A child added to a hidden container is marked as internally hidden, so it does not show until
  // the container does.
  if (!IsVisible()) control->SetInternVisible(false);
  NeedUpdate();
  return true;
}

bool CContainerUI::Remove(CControlUI* control) {
  const int index = GetItemIndex(control);
  if (index < 0) return false;
  return RemoveAt(index);
}

// Removal with auto-destroy hands the child to the manager for delayed cleanup when there is one,
// so it is not deleted immediately; without a manager it is deleted at once.
bool CContainerUI::RemoveAt(int index) {
  CControlUI* control = GetItemAt(index);
  if (control == nullptr) return false;
  m_items.erase(m_items.begin() + index);
  if (m_bAutoDestroy) {
    if (m_pManager != nullptr)
      m_pManager->AddDelayedCleanup(control);
    else
      delete control;
  }
  NeedUpdate();
  return true;
}

// Null entries are dropped before insertion, so the block keeps the order of the non-null
// controls. An empty list still triggers an update.
bool CContainerUI::AddItemsAt(int index, const std::vector<CControlUI*>& controls) {
  if (index < 0 || index > static_cast<int>(m_items.size())) return false;
  std::vector<CControlUI*> added;
  added.reserve(controls.size());
  for (CControlUI* c : controls)
    if (c != nullptr) added.push_back(c);
  m_items.insert(m_items.begin() + index, added.begin(), added.end());
  for (CControlUI* c : added) {
    if (m_pManager != nullptr)
      m_pManager->InitControls(c, this);
    else
      c->SetManager(nullptr, this, false);
    if (!IsVisible()) c->SetInternVisible(false);
  }
  NeedUpdate();
  return true;
}

// Duplicates and controls not in the container are ignored. The stable partition keeps the
// surviving children in their original order, and the return value counts only controls actually
// removed.
int CContainerUI::RemoveItems(const std::vector<CControlUI*>& controls) {
  const std::unordered_set<CControlUI*> doomed(controls.begin(), controls.end());
  std::vector<CControlUI*> removed;
  const auto kept = std::stable_partition(m_items.begin(), m_items.end(),
                                          [&](CControlUI* c) { return doomed.count(c) == 0; });
  removed.assign(kept, m_items.end());
  m_items.erase(kept, m_items.end());
  if (m_bAutoDestroy) {
    for (CControlUI* c : removed) {
      if (m_pManager != nullptr)
        m_pManager->AddDelayedCleanup(c);
      else
        delete c;
    }
  }
  if (!removed.empty()) NeedUpdate();
  return static_cast<int>(removed.size());
}

void CContainerUI::RemoveAll() {
  // The list is moved out and then cleared, because a moved-from vector is only in a valid but
  // unspecified state.
  auto items = std::move(m_items);
  m_items.clear();
  if (m_bAutoDestroy) {
    for (CControlUI* c : items) {
      if (m_pManager != nullptr)
        m_pManager->AddDelayedCleanup(c);
      else
        delete c;
    }
  }
  // Emptying the container also resets vertical scrolling to the top.
  if (m_pVerticalScrollBar != nullptr) m_pVerticalScrollBar->SetScrollPos(0);
  NeedUpdate();
}

void CContainerUI::SetInset(RECT rc) {
  m_rcInset = rc;
  NeedUpdate();
}

void CContainerUI::SetChildPadding(int padding) {
  m_iChildPadding = padding;
  NeedUpdate();
}

// Children receive the container's resulting IsVisible, not the raw flag, so an inherited hidden
// state is passed on too.
void CContainerUI::SetVisible(bool visible) {
  if (m_bVisible == visible) return;
  CControlUI::SetVisible(visible);
  for (CControlUI* c : m_items) c->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool visible) {
  CControlUI::SetInternVisible(visible);
  for (CControlUI* c : m_items) c->SetInternVisible(IsVisible());
}

// Children and the scroll bar are attached before the container itself, with this container as
// their parent.
void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  for (CControlUI* c : m_items) c->SetManager(manager, this, init);
  if (m_pVerticalScrollBar != nullptr) m_pVerticalScrollBar->SetManager(manager, this, init);
  CControlUI::SetManager(manager, parent, init);
}

// The search order is: optionally self first, then the scroll bar, then the children, then self
// last. Hit tests read data as a POINT.
CControlUI* CContainerUI::FindControl(FINDCONTROLPROC proc, void* data, UINT flags) {
  if ((flags & UIFIND_VISIBLE) != 0 && !IsVisible()) return nullptr;
  if ((flags & UIFIND_ENABLED) != 0 && !IsEnabled()) return nullptr;
  if ((flags & UIFIND_HITTEST) != 0) {
    if (!PtInRect(&m_rcItem, *static_cast<POINT*>(data))) return nullptr;
    // With mouse routing to children disabled, only the scroll bar or the container itself can be
    // hit.
    if (!m_bMouseChildEnabled) {
      CControlUI* result = nullptr;
      if (m_pVerticalScrollBar != nullptr)
        result = m_pVerticalScrollBar->FindControl(proc, data, flags);
      if (result == nullptr) result = CControlUI::FindControl(proc, data, flags);
      return result;
    }
  }
  if ((flags & UIFIND_ME_FIRST) != 0) {
    CControlUI* me = CControlUI::FindControl(proc, data, flags);
    if (me != nullptr) return me;
  }
  if (m_pVerticalScrollBar != nullptr) {
    CControlUI* c = m_pVerticalScrollBar->FindControl(proc, data, flags);
    if (c != nullptr) return c;
  }
  if ((flags & UIFIND_HITTEST) != 0) {
    const POINT pt = *static_cast<POINT*>(data);
    const RECT content = ContentRect();
    // Floating children may lie over the inset; the others only count inside the content.
    if ((flags & UIFIND_TOP_FIRST) != 0) {
      // Later children are drawn over earlier ones, so top-first hit testing walks the list from
      // the end.
      for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        if (!(*it)->IsFloat() && !PtInRect(&content, pt)) continue;
        CControlUI* c = (*it)->FindControl(proc, data, flags);
        if (c != nullptr) return c;
      }
    } else {
      for (CControlUI* item : m_items) {
        if (!item->IsFloat() && !PtInRect(&content, pt)) continue;
        CControlUI* c = item->FindControl(proc, data, flags);
        if (c != nullptr) return c;
      }
    }
  } else {
    for (CControlUI* item : m_items) {
      CControlUI* c = item->FindControl(proc, data, flags);
      if (c != nullptr) return c;
    }
  }
  // Self was already tested at the start in this mode, so it is not tested again.
  if ((flags & UIFIND_ME_FIRST) != 0) return nullptr;
  return CControlUI::FindControl(proc, data, flags);
}

// Only descendants are searched, never this container itself. The children are walked in order,
// and each child's FindControl descends into its own subtree with UIFIND_ALL.
CControlUI* CContainerUI::FindSubControl(const wchar_t* name) {
  if (name == nullptr) return nullptr;
  struct Finder {
    static CControlUI* Proc(CControlUI* c, void* data) {
      return c->GetName() == static_cast<const wchar_t*>(data) ? c : nullptr;
    }
  };
  for (CControlUI* item : m_items) {
    CControlUI* c = item->FindControl(&Finder::Proc, const_cast<wchar_t*>(name), UIFIND_ALL);
    if (c != nullptr) return c;
  }
  return nullptr;
}

// The item rectangle minus the inset, and minus the bar width while the bar is shown. The result
// never has negative width or height.
RECT CContainerUI::ContentRect() const {
  RECT rc = m_rcItem;
  rc.left += m_rcInset.left;
  rc.top += m_rcInset.top;
  rc.right -= m_rcInset.right;
  rc.bottom -= m_rcInset.bottom;
  if (m_pVerticalScrollBar != nullptr && m_pVerticalScrollBar->IsVisible())
    rc.right -= m_pVerticalScrollBar->GetFixedWidth();
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  return rc;
}

// Float positions are offsets from the container's top-left corner (the item rectangle, not the
// content rectangle), so an inset does not move floating children.
void CContainerUI::SetFloatPos(int index) {
  if (index < 0 || index >= static_cast<int>(m_items.size())) return;
  CControlUI* c = m_items[index];
  if (!c->IsFloat()) return;
  const RECT r = c->GetFloatPos();
  c->SetPos(RECT{m_rcItem.left + r.left, m_rcItem.top + r.top, m_rcItem.left + r.right,
                 m_rcItem.top + r.bottom},
            false);
}

// Default layout: every visible non-floating child fills the whole content area, minus its own
// padding.
void CContainerUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  const RECT content = ContentRect();
  for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
    CControlUI* c = m_items[i];
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      SetFloatPos(i);
    } else {
      const RECT p = c->GetPadding();
      c->SetPos(RECT{content.left + p.left, content.top + p.top, content.right - p.right,
                     content.bottom - p.bottom},
                false);
    }
  }
}

// The range is the overflow. Example: 500 pixels required in a 300-pixel content height gives a
// range of 200. The bar sits just inside the right inset and spans the inset height.
void CContainerUI::ProcessScrollBar(RECT rc, int, int cyRequired) {
  if (m_pVerticalScrollBar == nullptr) return;
  const int height = rc.bottom - rc.top;
  const bool needed = cyRequired > height;
  if (needed) {
    m_pVerticalScrollBar->SetScrollRange(cyRequired - height);
    m_pVerticalScrollBar->SetPos(
        RECT{m_rcItem.right - m_rcInset.right - m_pVerticalScrollBar->GetFixedWidth(),
             m_rcItem.top + m_rcInset.top, m_rcItem.right - m_rcInset.right,
             m_rcItem.bottom - m_rcInset.bottom},
        false);
  } else {
    m_pVerticalScrollBar->SetScrollRange(0);
  }
  if (m_pVerticalScrollBar->IsVisible() != needed) {
    // The content width changes with the bar: lay out again.
    m_pVerticalScrollBar->SetVisible(needed);
    SetPos(m_rcItem, false);
  }
}

// A hidden bar reports 0, so layouts stop offsetting children once scrolling is no longer needed.
SIZE CContainerUI::GetScrollPos() const {
  SIZE sz{0, 0};
  if (m_pVerticalScrollBar != nullptr && m_pVerticalScrollBar->IsVisible())
    sz.cy = m_pVerticalScrollBar->GetScrollPos();
  return sz;
}

SIZE CContainerUI::GetScrollRange() const {
  SIZE sz{0, 0};
  if (m_pVerticalScrollBar != nullptr && m_pVerticalScrollBar->IsVisible())
    sz.cy = m_pVerticalScrollBar->GetScrollRange();
  return sz;
}

// The request is clamped by the bar, and the container only lays out and repaints again when the
// clamped position actually changes.
void CContainerUI::SetScrollPos(SIZE pos) {
  if (m_pVerticalScrollBar == nullptr) return;
  const int before = m_pVerticalScrollBar->GetScrollPos();
  m_pVerticalScrollBar->SetScrollPos(pos.cy);
  if (m_pVerticalScrollBar->GetScrollPos() == before) return;
  SetPos(m_rcItem, false);
  Invalidate();
}

// Moves by three line sizes, matching one wheel notch on the bar itself.
void CContainerUI::LineUp() {
  SIZE sz = GetScrollPos();
  sz.cy -= m_pVerticalScrollBar != nullptr ? m_pVerticalScrollBar->GetLineSize() * 3 : 0;
  SetScrollPos(sz);
}

void CContainerUI::LineDown() {
  SIZE sz = GetScrollPos();
  sz.cy += m_pVerticalScrollBar != nullptr ? m_pVerticalScrollBar->GetLineSize() * 3 : 0;
  SetScrollPos(sz);
}

// The second argument is ignored. Enabling creates the bar only once, hidden until
// ProcessScrollBar needs it, and styles it with the manager's default VScrollBar attributes.
// Disabling deletes it.
void CContainerUI::EnableScrollBar(bool vertical, bool) {
  if (vertical && m_pVerticalScrollBar == nullptr) {
    m_pVerticalScrollBar = new CScrollBarUI;
    m_pVerticalScrollBar->SetOwner(this);
    m_pVerticalScrollBar->SetFixedWidth(kScrollBarWidth);
    m_pVerticalScrollBar->SetVisible(false);
    m_pVerticalScrollBar->SetManager(m_pManager, this, false);
    if (m_pManager != nullptr) {
      const wchar_t* defaults = m_pManager->GetDefaultAttributeList(L"VScrollBar");
      if (defaults != nullptr) m_pVerticalScrollBar->ApplyAttributeList(defaults);
    }
  } else if (!vertical && m_pVerticalScrollBar != nullptr) {
    delete m_pVerticalScrollBar;
    m_pVerticalScrollBar = nullptr;
  }
  NeedUpdate();
}

// The wheel is consumed only while the bar is shown; otherwise it goes to the base control.
void CContainerUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_SCROLLWHEEL && m_pVerticalScrollBar != nullptr &&
      m_pVerticalScrollBar->IsVisible()) {
    if (event.wParam == SB_LINEUP)
      LineUp();
    else
      LineDown();
    return;
  }
  CControlUI::DoEvent(event);
}

void CContainerUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  const std::wstring n(name);
  if (n == L"inset") {
    SetInset(ParseRect(value));
  } else if (n == L"childpadding") {
    SetChildPadding(static_cast<int>(std::wcstol(value, nullptr, 10)));
  } else if (n == L"mousechild") {
    SetMouseChildEnabled(std::wcscmp(value, L"true") == 0);
  } else if (n == L"vscrollbar") {
    EnableScrollBar(std::wcscmp(value, L"true") == 0);
  } else if (n == L"vscrollbarstyle") {
    // The bar is enabled first so that the pointer is non-null before the style list is applied.
    EnableScrollBar(true);
    m_pVerticalScrollBar->ApplyAttributeList(value);
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

// Everything is clipped to the container. Floating children may paint over the inset, while the
// others are clipped to the content area as well. The bar paints last so it stays on top.
void CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  RECT rcTemp;
  if (!IntersectRect(&rcTemp, &rcPaint, &m_rcItem)) return;
  CRenderClip clip(hDC, rcTemp);
  CControlUI::DoPaint(hDC, rcPaint);
  const RECT content = ContentRect();
  for (CControlUI* c : m_items) {
    if (!c->IsVisible()) continue;
    RECT rcChild;
    if (!IntersectRect(&rcChild, &rcPaint, &c->GetPos())) continue;
    if (c->IsFloat()) {
      if (!IntersectRect(&rcChild, &rcTemp, &c->GetPos())) continue;
      c->DoPaint(hDC, rcTemp);
    } else {
      RECT inside;
      if (!IntersectRect(&inside, &rcTemp, &content)) continue;
      if (!IntersectRect(&rcChild, &inside, &c->GetPos())) continue;
      CRenderClip childClip(hDC, inside);
      c->DoPaint(hDC, inside);
    }
  }
  if (m_pVerticalScrollBar != nullptr && m_pVerticalScrollBar->IsVisible())
    m_pVerticalScrollBar->DoPaint(hDC, rcTemp);
}

// Pass one measures: an estimate of 0 along the line marks a child as adjustable. Example: a
// 300-pixel line, 100 pixels of fixed children, two adjustables and a child padding of 10 between
// three children give fixed 120 and expand (300-120)/2 = 90.
void CContainerUI::LayOutLine(bool vertical) {
  // Along the line: fixed sizes first, the rest shared by the children without one. Across
  // it: a child's fixed size, else the whole width (or height).
  const RECT content = ContentRect();
  const SIZE available{content.right - content.left, content.bottom - content.top};
  auto along = [vertical](const SIZE& sz) { return vertical ? sz.cy : sz.cx; };
  auto minAlong = [vertical](CControlUI* c) {
    return vertical ? c->GetMinHeight() : c->GetMinWidth();
  };
  auto maxAlong = [vertical](CControlUI* c) {
    return vertical ? c->GetMaxHeight() : c->GetMaxWidth();
  };
  auto padAlong = [vertical](const RECT& p) {
    return vertical ? p.top + p.bottom : p.left + p.right;
  };
  int adjustables = 0;
  int fixed = 0;
  int shown = 0;
  for (CControlUI* c : m_items) {
    if (!c->IsVisible() || c->IsFloat()) continue;
    const int size = along(c->EstimateSize(available));
    if (size == 0)
      ++adjustables;
    else
      fixed += ClampMinMax(size, minAlong(c), maxAlong(c));
    fixed += padAlong(c->GetPadding());
    ++shown;
  }
  if (shown > 1) fixed += (shown - 1) * m_iChildPadding;
  const int expand =
      adjustables > 0 ? std::max(0, static_cast<int>((along(available) - fixed) / adjustables)) : 0;
  // Only vertical lines are shifted by the scroll position; horizontal lines always start at the
  // content's left edge.
  int pos = vertical ? content.top - GetScrollPos().cy : content.left;
  int needed = 0;
  for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
    CControlUI* c = m_items[i];
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    const RECT p = c->GetPadding();
    const SIZE est = c->EstimateSize(available);
    int length = along(est);
    // Adjustable children get the shared expand size, and the min and max clamp applies to both
    // kinds.
    length = ClampMinMax(length == 0 ? expand : length, minAlong(c), maxAlong(c));
    int across = vertical ? est.cx : est.cy;
    const int room = vertical ? available.cx - p.left - p.right : available.cy - p.top - p.bottom;
    // An across estimate of 0 stretches the child over the full cross size minus its padding.
    across = across == 0 ? room
                         : (vertical ? ClampMinMax(across, c->GetMinWidth(), c->GetMaxWidth())
                                     : ClampMinMax(across, c->GetMinHeight(), c->GetMaxHeight()));
    const RECT rcCtrl = vertical ? RECT{content.left + p.left, pos + p.top,
                                        content.left + p.left + across, pos + p.top + length}
                                 : RECT{pos + p.left, content.top + p.top, pos + p.left + length,
                                        content.top + p.top + across};
    c->SetPos(rcCtrl, false);
    // Each step includes the child's own padding and the spacing between children.
    const int step = length + padAlong(p) + m_iChildPadding;
    pos += step;
    needed += step;
  }
  // The padding after the last child is removed, so needed is the real content length passed to
  // ProcessScrollBar.
  if (needed > 0) needed -= m_iChildPadding;
  if (vertical) ProcessScrollBar(content, 0, needed);
}

// ---------------------------------------------------------------- layouts

void* CVerticalLayoutUI::GetInterface(const wchar_t* name) {
  if (std::wcscmp(name, L"VerticalLayout") == 0) return this;
  return CContainerUI::GetInterface(name);
}

// Base control placement is done first, then the children are laid out top to bottom.
void CVerticalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  LayOutLine(true);
}

void* CHorizontalLayoutUI::GetInterface(const wchar_t* name) {
  if (std::wcscmp(name, L"HorizontalLayout") == 0) return this;
  return CContainerUI::GetInterface(name);
}

// Same as the vertical layout, but left to right, and without a scroll bar update.
void CHorizontalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  LayOutLine(false);
}

void* CTabLayoutUI::GetInterface(const wchar_t* name) {
  if (std::wcscmp(name, L"TabLayout") == 0) return this;
  return CContainerUI::GetInterface(name);
}

bool CTabLayoutUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

// Exactly one page stays visible: the first visible page added becomes current, and later pages
// are hidden. Inserting at or before the current page shifts its index. Example: current 2, insert
// at 1 gives current 3.
bool CTabLayoutUI::AddAt(CControlUI* control, int index) {
  if (!CContainerUI::AddAt(control, index)) return false;
  if (m_iPendingSel >= 0) {
    // A layout named its page before the pages were added.
    if (index == m_iPendingSel) {
      m_iCurSel = index;
      m_iPendingSel = -1;
    } else {
      // Pages other than the pending one are hidden as they arrive, so only the named page ends up
      // shown.
      control->SetVisible(false);
    }
  } else if (m_iCurSel == -1 && control->IsVisible()) {
    m_iCurSel = index;
  } else {
    if (m_iCurSel >= 0 && index <= m_iCurSel) ++m_iCurSel;
    control->SetVisible(false);
  }
  return true;
}

// If the current page is removed, the selection falls back to the first remaining page. Removing
// an earlier page shifts the current index down by one.
bool CTabLayoutUI::Remove(CControlUI* control) {
  const int index = GetItemIndex(control);
  if (index < 0) return false;
  if (!CContainerUI::RemoveAt(index)) return false;
  if (m_iCurSel == index) {
    m_iCurSel = -1;
    if (GetCount() > 0) SelectItem(0);
  } else if (m_iCurSel > index) {
    --m_iCurSel;
  }
  return true;
}

void CTabLayoutUI::RemoveAll() {
  m_iCurSel = -1;
  CContainerUI::RemoveAll();
}

// Shows only the chosen page, asks the parent to lay out again, and sends tabselect with the new
// and the old index. Selecting the current page succeeds without notifying.
bool CTabLayoutUI::SelectItem(int index) {
  if (index < 0 || index >= GetCount()) return false;
  if (index == m_iCurSel) return true;
  const int old = m_iCurSel;
  m_iCurSel = index;
  for (int i = 0; i < GetCount(); ++i) m_items[i]->SetVisible(i == index);
  NeedParentUpdate();
  if (m_pManager != nullptr) m_pManager->SendNotify(this, L"tabselect", m_iCurSel, old);
  return true;
}

// An unknown control fails before SelectItem is reached.
bool CTabLayoutUI::SelectItem(CControlUI* control) {
  const int index = GetItemIndex(control);
  return index >= 0 && SelectItem(index);
}

// Only visible pages are placed. Each non-floating page fills the content area minus its padding.
void CTabLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  const RECT content = ContentRect();
  for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
    CControlUI* c = m_items[i];
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    const RECT p = c->GetPadding();
    c->SetPos(RECT{content.left + p.left, content.top + p.top, content.right - p.right,
                   content.bottom - p.bottom},
              false);
  }
}

void CTabLayoutUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (std::wcscmp(name, L"selectedid") == 0) {
    const int index = static_cast<int>(std::wcstol(value, nullptr, 10));
    // An index beyond the current page count is stored and applied in AddAt when that page
    // arrives. A negative index is rejected by SelectItem.
    if (index < GetCount()) {
      SelectItem(index);
    } else {
      m_iPendingSel = index;
    }
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}

void* CTileLayoutUI::GetInterface(const wchar_t* name) {
  if (std::wcscmp(name, L"TileLayout") == 0) return this;
  return CContainerUI::GetInterface(name);
}

// Zero or negative column counts are ignored, keeping the previous value.
void CTileLayoutUI::SetColumns(int columns) {
  if (columns <= 0) return;
  m_nColumns = columns;
  NeedUpdate();
}

void CTileLayoutUI::SetItemSize(SIZE size) {
  m_szItem = size;
  NeedUpdate();
}

// With a fixed item width, the column count follows from the width. Example: content 330, cell
// 100, padding 10 gives (330+10)/110 = 3 columns. Otherwise the width is split evenly: 330 wide
// with 3 columns and padding 15 gives (330-30)/3 = 100.
void CTileLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  const RECT content = ContentRect();
  int columns = m_nColumns;
  int cellWidth = 0;
  if (m_szItem.cx > 0) {
    cellWidth = m_szItem.cx;
    // A negative padding may cancel the cell: then one column.
    const int step = cellWidth + m_iChildPadding;
    columns =
        step > 0
            ? std::max(1, static_cast<int>((content.right - content.left + m_iChildPadding) / step))
            : 1;
  } else {
    cellWidth = std::max(
        0, static_cast<int>((content.right - content.left - (columns - 1) * m_iChildPadding) /
                            columns));
  }
  const int scroll = GetScrollPos().cy;
  int x = content.left;
  int y = content.top - scroll;
  int column = 0;
  int rowHeight = 0;
  int needed = 0;
  for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
    CControlUI* c = m_items[i];
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    const SIZE sz = c->EstimateSize(SIZE{cellWidth, content.bottom - content.top});
    // A fixed item height overrides each child's estimate.
    const int height = m_szItem.cy > 0 ? m_szItem.cy : sz.cy;
    const RECT p = c->GetPadding();
    c->SetPos(RECT{x + p.left, y + p.top, x + cellWidth - p.right, y + height - p.bottom}, false);
    // A row is as tall as its tallest cell, and the next row starts below it plus the child
    // padding.
    rowHeight = std::max(rowHeight, height);
    if (++column >= columns) {
      column = 0;
      x = content.left;
      y += rowHeight + m_iChildPadding;
      needed += rowHeight + m_iChildPadding;
      rowHeight = 0;
    } else {
      x += cellWidth + m_iChildPadding;
    }
  }
  // A partly filled last row still adds its height to the scrollable content height.
  needed += rowHeight;
  ProcessScrollBar(content, 0, needed);
}

// Columns only matter when no item width is set, because a fixed width recomputes the column count
// in SetPos.
void CTileLayoutUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (std::wcscmp(name, L"columns") == 0) {
    SetColumns(static_cast<int>(std::wcstol(value, nullptr, 10)));
  } else if (std::wcscmp(name, L"itemsize") == 0) {
    SetItemSize(ParseSize(value));
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}

}  // namespace DuiLib
