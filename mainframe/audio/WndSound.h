#pragma once
// The sound pad "音效列表": a top-most tool window with a scrolling list of sound buttons, the
// user's own sounds first, then the 31 built-in ones. A click plays the sound; an edit mode
// shows a delete button on each user sound. Its close button is handled by the owner.
#include "SoundPadSounds.h"
#include "WndPopupBase.h"
#include "duilib/UIlib.h"

class CWndSound : public DuiLib::CWindowWnd, public DuiLib::INotifyUI, public CWndPopupBase {
 public:
  explicit CWndSound(DuiLib::INotifyUI* ownerNotifier);
  ~CWndSound() override;

  void Notify(DuiLib::TNotifyUI& msg) override;
  void RefreshList();
  void OnAddSounds();

  DuiLib::CPaintManagerUI& GetPaintManager() { return m_pm; }
  CBuiltinSounds& GetBuiltinSounds() { return m_builtin; }
  CUserSounds& GetUserSounds() { return m_user; }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"CWndSound"; }
  UINT GetClassStyle() const override { return CS_DBLCLKS; }
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnCreate();
  // Shows the user sounds after a change, and tells the user when it could not be saved.
  void RefreshAfterChange(bool saved);

  DuiLib::CPaintManagerUI m_pm;
  DuiLib::INotifyUI* m_pOwnerNotifier;
  CUserSounds m_user;
  CBuiltinSounds m_builtin;
  DuiLib::CContainerUI* m_pList = nullptr;
};
