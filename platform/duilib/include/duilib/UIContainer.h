#pragma once
// Containers: the plain container (every child fills it), vertical, horizontal, tab and tile
// layouts, and the scroll bar a container shows when its content is taller than itself.
#include <vector>

#include "duilib/UIControl.h"

namespace DuiLib {

class IContainerUI {
 public:
  virtual CControlUI* GetItemAt(int index) const = 0;
  virtual int GetItemIndex(CControlUI* control) const = 0;
  virtual bool SetItemIndex(CControlUI* control, int index) = 0;
  virtual int GetCount() const = 0;
  virtual bool Add(CControlUI* control) = 0;
  virtual bool AddAt(CControlUI* control, int index) = 0;
  virtual bool Remove(CControlUI* control) = 0;
  virtual bool RemoveAt(int index) = 0;
  virtual void RemoveAll() = 0;

 protected:
  ~IContainerUI() = default;
};

class CContainerUI;

class CScrollBarUI : public CControlUI {
 public:
  const wchar_t* GetClass() const override { return L"ScrollBarUI"; }
  void* GetInterface(const wchar_t* name) override;
  void SetOwner(CContainerUI* owner) { m_pOwner = owner; }
  bool IsHorizontal() const { return m_bHorizontal; }
  void SetHorizontal(bool horizontal) { m_bHorizontal = horizontal; }
  int GetScrollRange() const { return m_nRange; }
  void SetScrollRange(int range);
  int GetScrollPos() const { return m_nScrollPos; }
  void SetScrollPos(int pos);
  int GetLineSize() const { return m_nLineSize; }
  void SetLineSize(int size) { m_nLineSize = size; }
  RECT GetThumbRect() const;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void DoEvent(TEventUI& event) override;
  void PaintStatusImage(HDC hDC) override;

 private:
  CContainerUI* m_pOwner = nullptr;
  bool m_bHorizontal = false;
  int m_nRange = 0;
  int m_nScrollPos = 0;
  int m_nLineSize = 8;
  int m_nDragStart = 0;
  int m_nDragPos = 0;
  bool m_bDragging = false;
  DWORD m_dwThumbColor = 0xFFB0B0B0;
  CDuiString m_sThumbImage;
  CDuiString m_sBkImage2;
};

class CContainerUI : public CControlUI, public IContainerUI {
 public:
  CContainerUI();
  ~CContainerUI() override;

  const wchar_t* GetClass() const override { return L"ContainerUI"; }
  void* GetInterface(const wchar_t* name) override;

  CControlUI* GetItemAt(int index) const override;
  int GetItemIndex(CControlUI* control) const override;
  bool SetItemIndex(CControlUI* control, int index) override;
  int GetCount() const override { return static_cast<int>(m_items.size()); }
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control) override;
  bool RemoveAt(int index) override;
  void RemoveAll() override;
  // Many children in one pass, for lists of thousands: the cost is one walk over the children,
  // not one per child. AddItemsAt inserts them in order before index (false, nothing added, when
  // index is out of range); RemoveItems takes out those that are children and gives their count.
  virtual bool AddItemsAt(int index, const std::vector<CControlUI*>& controls);
  virtual int RemoveItems(const std::vector<CControlUI*>& controls);

  // Whether removed children are deleted (true by default).
  void SetAutoDestroy(bool destroy) { m_bAutoDestroy = destroy; }

  RECT GetInset() const { return m_rcInset; }
  void SetInset(RECT rc);
  int GetChildPadding() const { return m_iChildPadding; }
  void SetChildPadding(int padding);
  void SetMouseChildEnabled(bool enabled = true) { m_bMouseChildEnabled = enabled; }
  bool IsMouseChildEnabled() const { return m_bMouseChildEnabled; }

  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;
  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
  CControlUI* FindControl(FINDCONTROLPROC proc, void* data, UINT flags) override;
  // The first control of that name below this one (itself excluded), or null.
  CControlUI* FindSubControl(const wchar_t* name);

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;

  SIZE GetScrollPos() const;
  SIZE GetScrollRange() const;
  void SetScrollPos(SIZE pos);
  void LineUp();
  void LineDown();
  void EnableScrollBar(bool vertical = true, bool horizontal = false);
  CScrollBarUI* GetVerticalScrollBar() const { return m_pVerticalScrollBar; }

 protected:
  // Places floating children and the scroll bar; layouts place the rest.
  void SetFloatPos(int index);
  // The area children are laid out in: the item rectangle minus inset and scroll bar.
  RECT ContentRect() const;
  // Lays the children out one after the other, down (vertical) or across.
  void LayOutLine(bool vertical);
  // Called by layouts with the height (or width) their content needs.
  void ProcessScrollBar(RECT rc, int cxRequired, int cyRequired);

  std::vector<CControlUI*> m_items;
  RECT m_rcInset{0, 0, 0, 0};
  int m_iChildPadding = 0;
  bool m_bAutoDestroy = true;
  bool m_bMouseChildEnabled = true;
  CScrollBarUI* m_pVerticalScrollBar = nullptr;
};

class CVerticalLayoutUI : public CContainerUI {
 public:
  const wchar_t* GetClass() const override { return L"VerticalLayoutUI"; }
  void* GetInterface(const wchar_t* name) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
};

class CHorizontalLayoutUI : public CContainerUI {
 public:
  const wchar_t* GetClass() const override { return L"HorizontalLayoutUI"; }
  void* GetInterface(const wchar_t* name) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
};

class CTabLayoutUI : public CContainerUI {
 public:
  const wchar_t* GetClass() const override { return L"TabLayoutUI"; }
  void* GetInterface(const wchar_t* name) override;
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control) override;
  void RemoveAll() override;
  int GetCurSel() const { return m_iCurSel; }
  bool SelectItem(int index);
  bool SelectItem(CControlUI* control);
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;

 private:
  int m_iCurSel = -1;
  int m_iPendingSel = -1;
};

class CTileLayoutUI : public CContainerUI {
 public:
  const wchar_t* GetClass() const override { return L"TileLayoutUI"; }
  void* GetInterface(const wchar_t* name) override;
  int GetColumns() const { return m_nColumns; }
  void SetColumns(int columns);
  SIZE GetItemSize() const { return m_szItem; }
  void SetItemSize(SIZE size);
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;

 private:
  int m_nColumns = 1;
  SIZE m_szItem{0, 0};
};

}  // namespace DuiLib
