/*
 * Makes the tips window on first use, by EnsureWnd or any Show call, then posts every tip to that
 * single window, which it owns until destroyed.
 */
#pragma once
// Owns the stutter-advice window, made on the first tip.
#include <memory>

#include "WndLossTips.h"

class CLossTipsHolder {
 public:
  void EnsureWnd() {
    if (m_pWnd) return;
    m_pWnd = std::make_unique<CWndLossTips>();
    m_pWnd->Create();
  }
  void ShowHd() { PostTip(kMsgLossTipHd); }
  void ShowNormal() { PostTip(kMsgLossTipNormal); }
  void ShowIsp() { PostTip(kMsgLossTipIsp); }
  void ShowAudio() { PostTip(kMsgLossTipAudioFailed); }

 private:
  void PostTip(UINT message) {
    EnsureWnd();
    m_pWnd->PostTip(message);
  }

  std::unique_ptr<CWndLossTips> m_pWnd;
};
