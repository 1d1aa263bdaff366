#pragma once
// The floating bar above the desktop lyric: restores the main window, steps through songs,
// plays or pauses, changes the lyric's size, colour and line count, shifts its timing, locks
// or closes it and opens the lyric search. Built from "LyricToolbar.xml"; the lyric window
// creates, places, shows and hides it. Its window's end ends the UI thread's message loop, so
// only the program's teardown destroys it. UI thread only.
#include <utility>

#include "duilib/UIBase.h"
#include "duilib/UIManager.h"
#include "win32/Types.h"

class CDesktopLyricWnd;

inline constexpr UINT kMenuLyricColors = 151;
inline constexpr UINT kCmdLyricColorFirst = 32808;  // one command per colour, in table order
inline constexpr UINT kCmdLyricColorLast = 32814;

class CLyricToolbar : public DuiLib::CWindowWnd, public DuiLib::INotifyUI {
 public:
  static constexpr int kFontStep = 4;
  static constexpr int kHeightStep = 8;
  static constexpr int kOffsetStep = 500;

  explicit CLyricToolbar(CDesktopLyricWnd* owner);

  const wchar_t* GetWindowClassName() const override { return L"tbLyricToolbar"; }
  UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hwnd) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

  void UpdatePlayButton();
  // (unplayed, played) ARGB of the current colour.
  std::pair<DWORD, DWORD> GetColorPair() const;
  bool GetSingleLineMode() const { return m_bSingleLine; }
  int GetColorIndex() const { return m_nColorIndex; }
  bool IsColorMenuOpen() const { return m_bColorMenuOpen; }
  DuiLib::CPaintManagerUI& GetPaintManager() { return m_pm; }

  // Menu commands (zero high word) of the colour range only; anything else changes nothing.
  void OnColorCommand(WPARAM wParam);

 private:
  void StepFontSize(int step);
  void ApplyColors(int fontSize);
  void ShowColorMenu();

  CDesktopLyricWnd* m_pOwner;
  bool m_bHovering = false;
  bool m_bColorMenuOpen = false;
  int m_nColorIndex;
  bool m_bSingleLine;
  DuiLib::CPaintManagerUI m_pm;
};
