#pragma once
// The quality/performance choice of the beautify page with its hardware tips, and the two
// smoothing sliders that only the quality chain uses.
#include "duilib/UIManager.h"

class CBeautifyPriorityCtrl {
 public:
  void Init(DuiLib::CPaintManagerUI* manager);
  void SetState(bool quality, bool supported);
  void SetQuality(bool quality);
  bool IsQuality() const { return m_bQuality; }
  bool IsSupported() const { return m_bSupported; }
  bool IsBeautifyOn() const { return m_bOn; }
  void SetBeautifyOn(bool on);
  // Shows the on state and the support tips again, without a report.
  void ShowOnState();
  void ShowPriority();
  void LoadSmoothingSliders();
  void RefreshSmoothing();
  // 10003 off, 10004 on with quality, 10005 on with performance.
  void ReportPriority();

 private:
  void ShowSmoothing();
  DuiLib::CPaintManagerUI* m_pm = nullptr;
  bool m_bOn = false;
  bool m_bQuality = true;
  bool m_bSupported = false;
};
