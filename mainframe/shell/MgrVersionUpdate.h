#pragma once
// The version check with its update windows. Until the version check lands it does nothing.
#include "win32/Types.h"

inline constexpr WPARAM kCmdVersionChecked = 29;

class CMgrVersionUpdate {
 public:
  void Init() {}
  void CheckVersion(HWND notify) {}
};

inline void ShowNoUpdateWindow(HWND owner) {}
inline void ShowSuggestUpdateWindow(HWND owner) {}
inline void ShowForceUpdateWindow(HWND owner, bool quitOnClose) {}
