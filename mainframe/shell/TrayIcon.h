#pragma once
// The notification-area icon and the listener its mouse messages go to. Until the tray icon
// lands the icon is only recorded: nothing shows and no message arrives.
#include <vector>

#include "win32/Types.h"

class ITrayEvent {
 public:
  virtual void OnTrayEvent(UINT iconId, UINT mouseMessage) = 0;

 protected:
  ~ITrayEvent() = default;
};

class CTrayIcon {
 public:
  void AddListener(ITrayEvent* listener) { m_listeners.push_back(listener); }
  void RemoveListener(ITrayEvent* listener) { std::erase(m_listeners, listener); }
  // owner -1: no owner window; mode 1: the icon gets a hidden window of its own.
  BOOL Create(int owner, int mode, int clickFlag) { return TRUE; }
  // callbackMessage -1: the default message.
  BOOL AddIcon(UINT iconResource, const wchar_t* tip, int callbackMessage) {
    m_bShown = true;
    return TRUE;
  }
  BOOL DeleteIcon() {
    m_bShown = false;
    return TRUE;
  }
  bool IsShown() const { return m_bShown; }

 private:
  std::vector<ITrayEvent*> m_listeners;
  bool m_bShown = false;
};
