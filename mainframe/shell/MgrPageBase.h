#pragma once
// The base of the main window's page managers: the window's handle and video source are read
// through the addresses of the window's own members, so a manager built before the window
// exists sees them once they do.
#include "duilib/UIlib.h"

class VideoSource;

class CMgrPageBase {
 public:
  CMgrPageBase(HWND* ownerWindow, VideoSource** videoSource);
  virtual ~CMgrPageBase();
  CMgrPageBase(const CMgrPageBase&) = delete;
  CMgrPageBase& operator=(const CMgrPageBase&) = delete;

  void SetPaintManager(DuiLib::CPaintManagerUI* manager);
  DuiLib::CPaintManagerUI* GetPaintManager() const { return m_pPaintManager; }
  HWND GetOwnerWindow() const { return m_phOwner != nullptr ? *m_phOwner : nullptr; }
  VideoSource* GetVideoSource() const {
    return m_ppVideoSource != nullptr ? *m_ppVideoSource : nullptr;
  }

 protected:
  HWND* m_phOwner;
  DuiLib::CPaintManagerUI* m_pPaintManager = nullptr;
  VideoSource** m_ppVideoSource;
};
