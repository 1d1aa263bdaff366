#pragma once
// The full-screen picker. Until the full-screen broadcast lands it is never made.
class CScreenSpyDlg2 {
 public:
  virtual ~CScreenSpyDlg2() = default;
};
