/*
 * Declares CControlUI, the node every control tree is built from. It keeps raw pointers to its
 * parent and paint manager, its item, padding and floating rectangles, its size limits, and flags
 * for visibility and input. Most behaviour is virtual so that containers, lists and other controls
 * can override it. Events run through Event and then DoEvent, painting through DoPaint and the
 * Paint hooks, and attribute text from layouts through SetAttribute. Look-related setters go
 * through Update, which stores the value and then invalidates.
 */
#pragma once
// The base of every control: identity, position (laid out by its container, or floating at a
// position relative to its parent), visibility, colours and images, events and painting.
#include <utility>

#include "duilib/UIDefine.h"

namespace DuiLib {

using FINDCONTROLPROC = CControlUI* (*)(CControlUI*, void*);

class CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();
  // Copying is deleted because a control is linked into a tree by raw parent and manager pointers,
  // and a copy would carry those same pointers.
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  // Returns by value, so the caller gets its own copy of m_sName.
  virtual CDuiString GetName() const { return m_sName; }
  virtual void SetName(const wchar_t* name);
  virtual const wchar_t* GetClass() const { return L"ControlUI"; }
  virtual void* GetInterface(const wchar_t* name);
  // Zero by default, so a plain control asks for none of the UIFLAG_ behaviours; lists and rows
  // override it.
  virtual UINT GetControlFlags() const { return 0; }
  virtual bool Activate();
  virtual CPaintManagerUI* GetManager() const { return m_pManager; }
  virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true);
  virtual CControlUI* GetParent() const { return m_pParent; }

  virtual CDuiString GetText() const { return m_sText; }
  virtual void SetText(const wchar_t* text);

  DWORD GetBkColor() const { return m_dwBackColor; }
  void SetBkColor(DWORD color);
  DWORD GetBkColor2() const { return m_dwBackColor2; }
  void SetBkColor2(DWORD color);
  // The pointer comes from m_sBkImage and stays valid only until that string is changed, for
  // example by SetBkImage.
  const wchar_t* GetBkImage() const { return m_sBkImage.c_str(); }
  void SetBkImage(const wchar_t* image);
  DWORD GetBorderColor() const { return m_dwBorderColor; }
  void SetBorderColor(DWORD color);
  int GetBorderSize() const { return m_nBorderSize; }
  void SetBorderSize(int size);
  SIZE GetBorderRound() const { return m_cxyBorderRound; }
  void SetBorderRound(SIZE round);
  bool DrawImage(HDC hDC, const wchar_t* image, const wchar_t* modify = nullptr);

  // Returns a reference to the stored rectangle, and the size getters below derive from it: {10,
  // 20, 110, 70} gives width 100 and height 50.
  virtual const RECT& GetPos() const { return m_rcItem; }
  virtual void SetPos(RECT rc, bool bNeedInvalidate = true);
  virtual int GetWidth() const { return m_rcItem.right - m_rcItem.left; }
  virtual int GetHeight() const { return m_rcItem.bottom - m_rcItem.top; }
  virtual int GetX() const { return m_rcItem.left; }
  virtual int GetY() const { return m_rcItem.top; }
  virtual RECT GetPadding() const { return m_rcPadding; }
  virtual void SetPadding(RECT rc);
  // The fixed position is the top-left corner of the floating rectangle, so it shares storage with
  // GetFloatPos: {5, 8, 105, 38} gives cx 5 and cy 8.
  virtual SIZE GetFixedXY() const { return SIZE{m_rcFloat.left, m_rcFloat.top}; }
  virtual void SetFixedXY(SIZE xy);
  // A floating control's rectangle relative to its parent.
  RECT GetFloatPos() const { return m_rcFloat; }
  virtual int GetFixedWidth() const { return m_cxyFixed.cx; }
  virtual void SetFixedWidth(int cx);
  virtual int GetFixedHeight() const { return m_cxyFixed.cy; }
  virtual void SetFixedHeight(int cy);
  virtual int GetMinWidth() const { return m_cxyMin.cx; }
  virtual void SetMinWidth(int cx);
  virtual int GetMaxWidth() const { return m_cxyMax.cx; }
  virtual void SetMaxWidth(int cx);
  virtual int GetMinHeight() const { return m_cxyMin.cy; }
  virtual void SetMinHeight(int cy);
  virtual int GetMaxHeight() const { return m_cxyMax.cy; }
  virtual void SetMaxHeight(int cy);

  virtual CDuiString GetToolTip() const { return m_sToolTip; }
  virtual void SetToolTip(const wchar_t* text);
  virtual UINT_PTR GetTag() const { return m_pTag; }
  virtual void SetTag(UINT_PTR tag) { m_pTag = tag; }
  const CDuiString& GetUserData() const { return m_sUserData; }
  void SetUserData(const wchar_t* text) { m_sUserData = text; }

  // Needs both the control's own flag and the intern flag; either one false makes the control
  // report itself hidden.
  virtual bool IsVisible() const { return m_bVisible && m_bInternVisible; }
  virtual void SetVisible(bool visible = true);
  virtual void SetInternVisible(bool visible = true);
  virtual bool IsEnabled() const { return m_bEnabled; }
  virtual void SetEnabled(bool enabled = true);
  virtual bool IsMouseEnabled() const { return m_bMouseEnabled; }
  virtual void SetMouseEnabled(bool enabled = true);
  virtual bool IsFocused() const { return m_bFocused; }
  virtual void SetFocus();
  virtual bool IsFloat() const { return m_bFloat; }
  virtual void SetFloat(bool floating = true);
  bool IsContextMenuUsed() const { return m_bMenuUsed; }
  void SetContextMenuUsed(bool used) { m_bMenuUsed = used; }

  virtual CControlUI* FindControl(FINDCONTROLPROC proc, void* data, UINT flags);

  void Invalidate();
  bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
  void NeedUpdate();
  void NeedParentUpdate();

  virtual void Init();
  virtual void DoInit() {}

  // Delivers an event: overriding DoEvent sees it before the base behaviour.
  virtual void Event(TEventUI& event);
  virtual void DoEvent(TEventUI& event);

  virtual void SetAttribute(const wchar_t* name, const wchar_t* value);
  // Applies a list of name="value" pairs (quotes " or ').
  void ApplyAttributeList(const wchar_t* list);

  virtual SIZE EstimateSize(SIZE available);

  virtual void DoPaint(HDC hDC, const RECT& rcPaint);
  virtual void PaintBkColor(HDC hDC);
  virtual void PaintBkImage(HDC hDC);
  // Empty here; list rows override these hooks to draw their state background and their text.
  virtual void PaintStatusImage(HDC hDC) {}
  virtual void PaintText(HDC hDC) {}
  virtual void PaintBorder(HDC hDC);

 protected:
  // Sets a member that changes the look and repaints.
  template <typename M, typename V>
  void Update(M& member, V&& value) {
    // Assigning before Invalidate lets the repaint see the new value, and forwarding lets a
    // temporary, such as a new string, be moved in rather than copied.
    member = std::forward<V>(value);
    Invalidate();
  }
  // The hot state follows the mouse entering and leaving (only while enabled); true when the
  // event was one of those.
  bool TrackHot(const TEventUI& event, UINT& state);

  CPaintManagerUI* m_pManager = nullptr;
  CControlUI* m_pParent = nullptr;
  CDuiString m_sName;
  CDuiString m_sText;
  CDuiString m_sToolTip;
  CDuiString m_sUserData;
  CDuiString m_sBkImage;
  // True for a new control, so it counts as needing an update from the start.
  bool m_bUpdateNeeded = true;
  bool m_bVisible = true;
  bool m_bInternVisible = true;
  bool m_bEnabled = true;
  bool m_bMouseEnabled = true;
  bool m_bFocused = false;
  bool m_bFloat = false;
  bool m_bMenuUsed = false;
  RECT m_rcItem{0, 0, 0, 0};
  RECT m_rcPadding{0, 0, 0, 0};
  RECT m_rcFloat{0, 0, 0, 0};
  SIZE m_cxyFixed{0, 0};
  // These start at -1 and 9999, the values the min and max getters return until a setter changes
  // them.
  SIZE m_cxyMin{-1, -1};
  SIZE m_cxyMax{9999, 9999};
  UINT_PTR m_pTag = 0;
  DWORD m_dwBackColor = 0;
  DWORD m_dwBackColor2 = 0;
  DWORD m_dwBorderColor = 0;
  int m_nBorderSize = 0;
  SIZE m_cxyBorderRound{0, 0};
};

}  // namespace DuiLib
