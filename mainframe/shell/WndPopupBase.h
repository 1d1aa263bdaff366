#pragma once
// The colour skins of popup windows and the base every toolkit popup derives from: the
// process-wide current skin (index and title colour), the listeners told when it changes, and
// the message handling all popups share (no frame, caption dragging, resize bands).
#include <string>

#include "PopupWindow.h"
#include "duilib/UIlib.h"

// Told after the current skin changed.
class IChangeEvent {
 public:
  virtual void OnChange() = 0;

 protected:
  ~IChangeEvent() = default;
};

// The skins' names (index 0 to 5), shown as tooltips by the skin chooser.
const std::wstring& GetSkinName(int index);

// The current skin: readers dereference the addresses at use.
DWORD* GetCurrentSkinColor();
int* GetCurrentSkinIndex();
// Stores the index, then the colour, then tells every listener once, in set order.
void SetCurrentSkin(const DWORD& color, const int& index);
// Adds a listener (once); it stays until the process ends, a popup until it goes.
void AddSkinListener(IChangeEvent* listener);

// Closes a toolkit window with result 1: the close handler the settings, update and recording
// windows share. A null window is ignored.
void ClosePopupWindow(DuiLib::CWindowWnd* window);

class CWndPopupBase : public IChangeEvent {
 public:
  explicit CWndPopupBase(DuiLib::CPaintManagerUI* manager);
  void OnChange() override;
  virtual ~CWndPopupBase();

  // Finds "titleBar" and the named close button (either may be absent) and skins them.
  void InitSkin(const std::wstring& closeButtonName);
  // The title bar takes the skin colour, the close button the skin's close pictures.
  void ApplySkin();
  void RegisterSkinListener();

  DuiLib::CControlUI* GetTitleBar() const { return m_pTitleBar; }
  DuiLib::CButtonUI* GetCloseButton() const { return m_pCloseButton; }

 protected:
  DuiLib::CPaintManagerUI* m_pPaintManager;
  DuiLib::CControlUI* m_pTitleBar = nullptr;
  DuiLib::CButtonUI* m_pCloseButton = nullptr;
};
