#pragma once
// Owns the sound pad window: made on its first showing, then only shown and hidden, destroyed
// with the main window.
#include "MgrPageBase.h"

class CWndSound;

class CMgrWndSound : public CMgrPageBase {
 public:
  using CMgrPageBase::CMgrPageBase;
  ~CMgrWndSound() override;
  // Sends the pad's usage report every time.
  void ShowSoundWnd(DuiLib::INotifyUI* notifier);
  // Ctrl+Q: shows the pad when hidden, hides it when shown, makes it when there is none.
  void ToggleSoundWnd(DuiLib::INotifyUI* notifier);
  void HideSoundWnd();
  // The user's sound list once more, when its last write failed.
  void SaveUnsavedList();
  CWndSound* GetSoundWnd() const { return m_pWndSound; }

 private:
  CWndSound* m_pWndSound = nullptr;
};
