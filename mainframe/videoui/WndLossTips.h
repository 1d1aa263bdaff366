#pragma once
// The network notice that slides up at the bottom right of the work area when the live room
// reports stutter or a failed audio device: one of four fixed texts, shown for two minutes or
// until its close button.
#include "duilib/UIlib.h"
#include "win32/Types.h"

inline constexpr UINT kMsgLossTipHd = 2138;
inline constexpr UINT kMsgLossTipNormal = 2139;
inline constexpr UINT kMsgLossTipIsp = 2140;
inline constexpr UINT kMsgLossTipAudioFailed = 2141;

class CWndLossTips : public DuiLib::CWindowWnd, public DuiLib::INotifyUI {
 public:
  static constexpr UINT_PTR kTimerSlide = 1000;
  static constexpr UINT_PTR kTimerAutoHide = 1001;
  static constexpr UINT kAutoHideMs = 120000;
  static constexpr int kWidth = 260;
  static constexpr int kFullHeight = 170;
  static constexpr int kSlideStep = 5;

  CWndLossTips() = default;
  // The window goes with the object: nothing may reach a deleted one.
  ~CWndLossTips() override;
  // Creates the hidden window; FALSE when it could not be made.
  BOOL Create();
  // Hands one notice (2138 to 2141) to the window's queue.
  void PostTip(UINT message);
  // Height 0 and hidden.
  void Hide();
  void Notify(DuiLib::TNotifyUI& msg) override;
  int GetSlideHeight() const { return m_nHeight; }
  DuiLib::CPaintManagerUI& GetPaintManager() { return m_pm; }

  // The notice's text for a message; null for other messages.
  static const wchar_t* TipText(UINT message);

 protected:
  const wchar_t* GetWindowClassName() const override { return L"CWndLossTips"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  // Bottom right of the work area nearest the owner, kWidth wide and at most kFullHeight high.
  void Place(int height);
  void SlideIn(const wchar_t* text);
  void OnSlideStep();
  void Close();

  DuiLib::CPaintManagerUI m_pm;
  int m_nHeight = 0;
  DuiLib::CControlUI* m_pTxtTips = nullptr;
};
