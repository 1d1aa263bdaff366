/*
 * Ties list rows to the control that owns them. CListUI and CComboUI both implement IListOwnerUI
 * and keep a TListInfoUI of fonts, colours and images that their rows read when painting. Rows
 * implement IListItemUI through the CListRowUI template, built over either a plain control or a
 * container. CListUI is a vertical layout holding a header and a body, and the body keeps a
 * pointer back to the list. Each owner keeps its own selected index, which is -1 when nothing is
 * selected.
 */
#pragma once
// Lists: the list with its header and scrolling body, its items (text rows and rows that hold
// other controls), and the drop-down combo box over the same items.
#include "duilib/UICommonControls.h"
#include "duilib/UIContainer.h"

namespace DuiLib {

// Each owner in this file keeps one of these and hands it out through GetListInfo. Colours are
// AARRGGBB, so 0xFF000000 is opaque black, and the zero background and line colours have alpha 0.
struct TListInfoUI {
  int nColumns = 0;
  // Room for 32 column rectangles, all zeroed by the braces.
  RECT rcColumn[32]{};
  int nFont = -1;
  UINT uTextStyle = DT_VCENTER | DT_SINGLELINE;
  RECT rcTextPadding{0, 0, 0, 0};
  DWORD dwTextColor = 0xFF000000;
  DWORD dwBkColor = 0;
  DWORD dwSelectedTextColor = 0xFF000000;
  DWORD dwSelectedBkColor = 0xFFC1E3FF;
  DWORD dwHotTextColor = 0xFF000000;
  DWORD dwHotBkColor = 0xFFE9F5FF;
  DWORD dwDisabledTextColor = 0xFFCCCCCC;
  DWORD dwLineColor = 0;
  CDuiString sBkImage;
  CDuiString sSelectedImage;
  CDuiString sHotImage;
};

// Implemented here by CListUI and CComboUI; a row reaches its owner through this interface for the
// display settings, the selection and events.
class IListOwnerUI {
 public:
  virtual TListInfoUI* GetListInfo() = 0;
  virtual int GetCurSel() const = 0;
  virtual bool SelectItem(int index, bool takeFocus = false) = 0;
  virtual void DoEvent(TEventUI& event) = 0;

 protected:
  ~IListOwnerUI() = default;
};

// CListRowUI answers false to both IsExpanded and Expand, so rows here never expand.
class IListItemUI {
 public:
  virtual int GetIndex() const = 0;
  virtual void SetIndex(int index) = 0;
  virtual IListOwnerUI* GetOwner() = 0;
  virtual void SetOwner(CControlUI* owner) = 0;
  virtual bool IsSelected() const = 0;
  virtual bool Select(bool select = true) = 0;
  virtual bool IsExpanded() const = 0;
  virtual bool Expand(bool expand = true) = 0;

 protected:
  ~IListItemUI() = default;
};

class CListHeaderItemUI : public CLabelUI {
 public:
  // Replaces the label's text style, so header captions are centred both ways on a single line.
  CListHeaderItemUI() { m_uTextStyle = DT_VCENTER | DT_CENTER | DT_SINGLELINE; }
  const wchar_t* GetClass() const override { return L"ListHeaderItemUI"; }
  void* GetInterface(const wchar_t* name) override;
};

class CListHeaderUI : public CHorizontalLayoutUI {
 public:
  const wchar_t* GetClass() const override { return L"ListHeaderUI"; }
  void* GetInterface(const wchar_t* name) override;
  SIZE EstimateSize(SIZE available) override;
};

class CListUI;

class CListBodyUI : public CVerticalLayoutUI {
 public:
  // Keeps the list it belongs to; explicit stops a CListUI pointer from converting to a body
  // implicitly.
  explicit CListBodyUI(CListUI* owner) : m_pOwner(owner) {}
  void DoEvent(TEventUI& event) override;

 private:
  CListUI* m_pOwner;
};

class CListUI : public CVerticalLayoutUI, public IListOwnerUI {
 public:
  CListUI();
  const wchar_t* GetClass() const override { return L"ListUI"; }
  void* GetInterface(const wchar_t* name) override;
  // Unlike the base default of 0, the list marks itself as a tab stop.
  UINT GetControlFlags() const override { return UIFLAG_TABSTOP; }

  CListHeaderUI* GetHeader() const { return m_pHeader; }
  CListBodyUI* GetList() const { return m_pList; }
  TListInfoUI* GetListInfo() override { return &m_ListInfo; }
  int GetCurSel() const override { return m_iCurSel; }
  bool SelectItem(int index, bool takeFocus = false) override;

  // Items live in the body; header items go to the header.
  CControlUI* GetItemAt(int index) const override;
  int GetItemIndex(CControlUI* control) const override;
  bool SetItemIndex(CControlUI* control, int index) override;
  int GetCount() const override;
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control) override;
  bool RemoveAt(int index) override;
  void RemoveAll() override;
  bool AddItemsAt(int index, const std::vector<CControlUI*>& controls) override;
  int RemoveItems(const std::vector<CControlUI*>& controls) override;

  SIZE GetScrollPos() const;
  SIZE GetScrollRange() const;
  void SetScrollPos(SIZE pos);
  void EnableScrollBar(bool vertical = true, bool horizontal = false);
  void EnsureVisible(int index);

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;

 private:
  void Reindex(int from);
  // Selection rows (with an index to keep) among the items: while none, nothing is reindexed.
  int m_nIndexedItems = 0;
  // -1 while nothing is selected.
  int m_iCurSel = -1;
  // These have no default initialiser, so they hold no value until the constructor sets them.
  CListHeaderUI* m_pHeader;
  CListBodyUI* m_pList;
  TListInfoUI m_ListInfo;
};

// What every list row does: its place in the list, selection, and the clicks that select
// ("itemclick" first) and activate ("itemactivate") it; other events go to the list.
template <typename Base>
class CListRowUI : public Base, public IListItemUI {
 public:
  void* GetInterface(const wchar_t* name) override;
  // Rows ask for the Return key instead of being tab stops like their lists.
  UINT GetControlFlags() const override { return UIFLAG_WANTRETURN; }
  int GetIndex() const override { return m_iIndex; }
  void SetIndex(int index) override { m_iIndex = index; }
  IListOwnerUI* GetOwner() override { return m_pOwner; }
  // Takes a plain control and stores it as the IListOwnerUI that GetOwner returns; the owner stays
  // null until this is called.
  void SetOwner(CControlUI* owner) override;
  bool IsSelected() const override { return m_bSelected; }
  bool Select(bool select = true) override;
  bool IsExpanded() const override { return false; }
  bool Expand(bool = true) override { return false; }
  bool Activate() override;
  void SetVisible(bool visible = true) override;
  void DoEvent(TEventUI& event) override;

 protected:
  // The row's background for its state, from the list's settings.
  void PaintRowState(HDC hDC);
  // -1 until SetIndex gives the row its place.
  int m_iIndex = -1;
  bool m_bSelected = false;
  UINT m_uButtonState = 0;
  IListOwnerUI* m_pOwner = nullptr;
};

// These extern template declarations stop each includer from instantiating the two row bases, the
// one over a plain control and the one over a container, so their members are instantiated once
// elsewhere.
extern template class CListRowUI<CControlUI>;
extern template class CListRowUI<CContainerUI>;

class CListElementUI : public CListRowUI<CControlUI> {
 public:
  const wchar_t* GetClass() const override { return L"ListElementUI"; }
  void* GetInterface(const wchar_t* name) override;
  // An element's state image is simply its row background for the current state.
  void PaintStatusImage(HDC hDC) override { PaintRowState(hDC); }
};

class CListLabelElementUI : public CListElementUI {
 public:
  const wchar_t* GetClass() const override { return L"ListLabelElementUI"; }
  void* GetInterface(const wchar_t* name) override;
  SIZE EstimateSize(SIZE available) override;
  void PaintText(HDC hDC) override;
};

class CListContainerElementUI : public CListRowUI<CContainerUI> {
 public:
  const wchar_t* GetClass() const override { return L"ListContainerElementUI"; }
  void* GetInterface(const wchar_t* name) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;
};

class CComboWnd;

// Shows the selected item's text; a click opens the items in a drop-down window.
class CComboUI : public CContainerUI, public IListOwnerUI {
 public:
  CComboUI();
  ~CComboUI() override;
  const wchar_t* GetClass() const override { return L"ComboUI"; }
  void* GetInterface(const wchar_t* name) override;
  UINT GetControlFlags() const override { return UIFLAG_TABSTOP; }
  CDuiString GetText() const override;
  TListInfoUI* GetListInfo() override { return &m_ListInfo; }
  int GetCurSel() const override { return m_iCurSel; }
  bool SelectItem(int index, bool takeFocus = false) override;
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control) override;
  bool RemoveAt(int index) override;
  void RemoveAll() override;
  bool Activate() override;
  // True exactly while the drop-down window pointer is set.
  bool IsDropped() const { return m_pWindow != nullptr; }
  void CloseDropDown();
  SIZE GetDropBoxSize() const { return m_szDropBox; }
  void SetDropBoxSize(SIZE size) { m_szDropBox = size; }

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  CControlUI* FindControl(FINDCONTROLPROC proc, void* data, UINT flags) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;

 private:
  void Reindex(int from);
  void DropClosed();
  int m_iCurSel = -1;
  UINT m_uButtonState = 0;
  // Padding of 4 on the left and right of the text, and none at the top and bottom.
  RECT m_rcTextPadding{4, 0, 4, 0};
  // The drop-down starts with width 0 and height 150.
  SIZE m_szDropBox{0, 150};
  CDuiString m_sNormalImage;
  CDuiString m_sHotImage;
  CDuiString m_sPushedImage;
  TListInfoUI m_ListInfo;
  CComboWnd* m_pWindow = nullptr;
  // Friendship lets the drop-down window reach private members such as m_pWindow and DropClosed.
  friend class CComboWnd;
};

}  // namespace DuiLib
