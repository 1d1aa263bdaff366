#pragma once
// A main window that keeps the notices it receives, in order, as "type:sender".
#include <string>
#include <vector>

#include "MainFrameWnd.h"

class NoticeProbe : public CMainFrameWnd {
 public:
  void Notify(DuiLib::TNotifyUI& msg) override {
    const std::wstring sender = msg.pSender != nullptr ? msg.pSender->GetName() : L"";
    notices.push_back(std::wstring(msg.sType) + L":" + sender);
    CMainFrameWnd::Notify(msg);
  }
  bool Saw(const std::wstring& notice) const {
    for (const auto& n : notices)
      if (n == notice) return true;
    return false;
  }
  std::vector<std::wstring> notices;
};
