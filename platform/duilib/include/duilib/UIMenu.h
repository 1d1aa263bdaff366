#pragma once
// The XML menu window: a popup built from a menu layout of the skin archive. A chosen item is
// broadcast to the receivers of the process-wide context-menu observer, then the menu closes.
#include <vector>

#include "duilib/UIBase.h"
#include "duilib/UIList.h"
#include "duilib/UIManager.h"

namespace DuiLib {

struct ContextMenuParam {
  // 1: an item was chosen; 2: the menu closes without a choice.
  WPARAM wParam = 0;
  HWND hWnd = nullptr;
  // The chosen menu element.
  CControlUI* pMenuElement = nullptr;
};

template <typename ReturnT, typename ParamT>
class ReceiverImpl;

template <typename ReturnT, typename ParamT>
class ObserverImpl {
 public:
  virtual ~ObserverImpl() = default;
  // Keeps the receiver (once) and hands itself back to it.
  virtual void AddReceiver(ReceiverImpl<ReturnT, ParamT>* receiver) {
    if (receiver == nullptr) return;
    for (auto* r : receivers_)
      if (r == receiver) return;
    receivers_.push_back(receiver);
    receiver->AddObserver(this);
  }
  virtual void RemoveReceiver(ReceiverImpl<ReturnT, ParamT>* receiver) {
    for (auto it = receivers_.begin(); it != receivers_.end(); ++it) {
      if (*it == receiver) {
        receivers_.erase(it);
        receiver->RemoveObserver();
        return;
      }
    }
  }
  // Hands the parameter to every receiver in the order they were added.
  virtual ReturnT Broadcast(ParamT param) {
    auto copy = receivers_;
    for (auto* r : copy) r->Receive(param);
    return ReturnT();
  }

 private:
  std::vector<ReceiverImpl<ReturnT, ParamT>*> receivers_;
};

template <typename ReturnT, typename ParamT>
class ReceiverImpl {
 public:
  virtual ~ReceiverImpl() = default;
  virtual void AddObserver(ObserverImpl<ReturnT, ParamT>* observer) { observer_ = observer; }
  virtual void RemoveObserver() { observer_ = nullptr; }
  virtual ReturnT Receive(ParamT param) = 0;

 protected:
  ObserverImpl<ReturnT, ParamT>* observer_ = nullptr;
};

using ContextMenuObserver = ObserverImpl<BOOL, ContextMenuParam>;
using ContextMenuReceiver = ReceiverImpl<BOOL, ContextMenuParam>;

class CMenuUI : public CListUI {
 public:
  CMenuUI();
  const wchar_t* GetClass() const override { return L"MenuUI"; }
  void* GetInterface(const wchar_t* name) override;
  SIZE EstimateSize(SIZE available) override;
};

class CMenuElementUI : public CListContainerElementUI {
 public:
  CMenuElementUI();
  const wchar_t* GetClass() const override { return L"MenuElementUI"; }
  void* GetInterface(const wchar_t* name) override;
  SIZE EstimateSize(SIZE available) override;
  void DoEvent(TEventUI& event) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;

 private:
  RECT m_rcTextPadding{20, 0, 10, 0};
};

class CMenuWnd : public CWindowWnd, public INotifyUI {
 public:
  explicit CMenuWnd(HWND parent = nullptr);
  ~CMenuWnd() override;
  static ContextMenuObserver& GetGlobalContextMenuObserver();

  // Builds the menu layout and shows it with its top-left corner at the screen point.
  void Init(CMenuElementUI* owner, STRINGorID xml, const wchar_t* skinType, POINT point);
  // Sets the menu's client size.
  void ResizeMenu(int cx, int cy) { ResizeClient(cx, cy); }
  CPaintManagerUI& GetManager() { return m_pm; }
  CControlUI* FindControl(const wchar_t* name) const { return m_pm.FindControl(name); }

  void Notify(TNotifyUI& msg) override;

 protected:
  const wchar_t* GetWindowClassName() const override { return L"MenuWnd"; }
  UINT GetClassStyle() const override { return CS_DBLCLKS; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  HWND m_hParent;
  POINT m_ptBase{0, 0};
  CDuiString m_sXml;
  CPaintManagerUI m_pm;
  bool m_bChosen = false;
};

}  // namespace DuiLib
