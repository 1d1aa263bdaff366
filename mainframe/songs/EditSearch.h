#pragma once
// The song search box of the top bar: a label that lays a native edit over itself while it has
// the focus, and a drop-down under it with the last searches or the service's suggestions. It
// tells its window "search_key" when the query changed and "search_return" when a search is
// asked for.
#include <set>
#include <string>
#include <vector>

#include "duilib/UIBase.h"
#include "duilib/UICommonControls.h"
#include "duilib/UIContainer.h"
#include "duilib/UIManager.h"

namespace DuiLib {

class CEditSearchWnd;
class CEditSearchDrop;

class CEditSearchUI : public CLabelUI {
  friend class CEditSearchWnd;
  friend class CEditSearchDrop;

 public:
  // What the box shows while it holds no query.
  static constexpr const wchar_t* kPlaceholder = L"搜索伴奏、歌曲或歌手";

  CEditSearchUI();
  ~CEditSearchUI() override;

  const wchar_t* GetClass() const override { return L"EditSearchUI"; }
  void* GetInterface(const wchar_t* name) override;
  UINT GetControlFlags() const override;
  void SetText(const wchar_t* text) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;
  void SetEnabled(bool enabled = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  SIZE EstimateSize(SIZE available) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintText(HDC hDC) override;

  void SetMaxChar(UINT max);
  UINT GetMaxChar() const { return m_uMaxChar; }
  void SetNumberOnly(bool numberOnly);
  // Styles added to the native edit's own.
  int GetWindowStyls() const { return m_iWindowStyls; }
  void SetNormalImage(const wchar_t* image) { Update(m_sNormalImage, image); }
  void SetHotImage(const wchar_t* image) { Update(m_sHotImage, image); }
  void SetFocusedImage(const wchar_t* image) { Update(m_sFocusedImage, image); }
  void SetDisabledImage(const wchar_t* image) { Update(m_sDisabledImage, image); }
  const wchar_t* GetNormalImage() const { return m_sNormalImage.c_str(); }
  void SetNativeEditBkColor(DWORD color) { m_dwEditbkColor = color; }
  DWORD GetNativeEditBkColor() const { return m_dwEditbkColor; }
  UINT GetButtonState() const { return m_uButtonState; }

  // The drop-down window, made once and kept hidden while not needed.
  void CreateDropDown();
  CEditSearchDrop* GetDropDown() const { return m_pDropDown; }
  // The native edit while the box is being edited, else null.
  CEditSearchWnd* GetNativeEdit() const { return m_pWindow; }

  // Shows the texts under the box while it holds text and has the focus; otherwise hides.
  // `query` is the number of the query they answer (GetQueryNumber when it was asked): answers
  // to a query asked before the last search are dropped, as they would cover its results.
  void ShowTips(const std::vector<std::wstring>& tips, unsigned query);
  // Suggestions for the query asked last.
  void ShowTips(const std::vector<std::wstring>& tips) { ShowTips(tips, m_uQueries); }
  // How many queries the box has asked suggestions for ("search_key").
  unsigned GetQueryNumber() const { return m_uQueries; }
  bool IsQueryEmpty() const;
  void HideDropDown();
  // The last searches, when there are any.
  void ShowHistory();
  void OnQueryChanged();
  // Text picked in the drop-down: its own change must not ask for suggestions.
  void SetTextFromDropDown(const std::wstring& text);
  // Tells the window to search for the text ("search_return"); suggestions asked for before
  // show no more.
  void StartSearch();

 private:
  void OpenNativeEdit();
  void SelectAllInNativeEdit();
  // The native edit lost the keyboard focus to `to`.
  void NativeFocusLost(HWND to);

  CEditSearchWnd* m_pWindow = nullptr;
  CEditSearchDrop* m_pDropDown = nullptr;
  UINT m_uMaxChar = 255;
  int m_iWindowStyls = 0;
  CDuiString m_sNormalImage;
  CDuiString m_sHotImage;
  CDuiString m_sFocusedImage;
  CDuiString m_sDisabledImage;
  DWORD m_dwEditbkColor = 0xFFFFFFFF;
  UINT m_uButtonState = 0;
  CDuiString m_sPlaceholder = kPlaceholder;
  CDuiString m_sDropDownPick;
  unsigned m_uQueries = 0;
  unsigned m_uQueriesAtSearch = 0;  // queries asked when the last search began
};

// The list under the box: a popup of its own with one option per text.
class CEditSearchDrop : public CWindowWnd, public INotifyUI {
  friend class CEditSearchUI;

 public:
  explicit CEditSearchDrop(CEditSearchUI* owner) : m_pOwner(owner) {}

  HWND CreateHidden();
  void ShowList(const std::vector<std::wstring>& texts);
  void SelectPrevious();
  void SelectNext();
  void Notify(TNotifyUI& msg) override;

  // The entries' texts and the selected entry (-1 when none).
  std::vector<std::wstring> GetTexts() const;
  int GetSelectedIndex() const;
  CPaintManagerUI& GetManager() { return m_pm; }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"EditSearchDrop"; }
  UINT GetClassStyle() const override;
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  void Select(int index);

  CEditSearchUI* m_pOwner;
  CPaintManagerUI m_pm;
  CVerticalLayoutUI* m_pRoot = nullptr;
  CVerticalLayoutUI* m_pLayout = nullptr;
  CDuiString m_sGroupName = L"optSearchDrop";
};

// The native edit laid over the box while it is being edited.
class CEditSearchWnd : public CWindowWnd {
  friend class CEditSearchUI;

 public:
  void Init(CEditSearchUI* owner);
  RECT CalcPos();

 protected:
  const wchar_t* GetWindowClassName() const override { return L"EditWnd"; }
  const wchar_t* GetSuperClassName() const override { return L"Edit"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  void OnEditChanged();

  CEditSearchUI* m_pOwner = nullptr;
  std::set<WPARAM> m_withheldKeys;
  bool m_bInit = false;
};

}  // namespace DuiLib
