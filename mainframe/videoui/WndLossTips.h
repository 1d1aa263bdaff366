#pragma once
// The stutter-advice window. Until it lands it has no window and drops its messages.
#include "win32/Types.h"

inline constexpr UINT kMsgLossTipHd = 2138;
inline constexpr UINT kMsgLossTipNormal = 2139;
inline constexpr UINT kMsgLossTipIsp = 2140;

class CWndLossTips {
 public:
  virtual ~CWndLossTips() = default;
  BOOL Create() { return TRUE; }
  void PostTip(UINT message) {}
};
