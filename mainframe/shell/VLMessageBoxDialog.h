#pragma once
// The program's message box window: a modal toolkit popup with a title bar, an optional
// picture, the message in lines and up to two buttons, as wide as its longest line needs.
#include <string>
#include <vector>

#include "WndPopupBase.h"
#include "duilib/UIlib.h"

// Where the parts of a message box go, from its lines, the pixel width of the longest one,
// the picture kind (flags & 0xF0) and the button mode (flags & 0x0F). Line rectangles are
// relative to the text area, the close button to the title bar.
struct MessageBoxLayout {
  int width = 300;
  int height = 170;
  int textLeft = 100;
  std::vector<RECT> lines;
  RECT closeButton{0, 0, 0, 0};
};

std::vector<std::wstring> SplitMessageLines(const std::wstring& message);
// The line with the most characters, the first one on a tie.
size_t LongestMessageLine(const std::vector<std::wstring>& lines);
MessageBoxLayout LayOutMessageBox(size_t lineCount, size_t longestChars, int longestPixels,
                                  int pictureKind, int buttonMode);

class VLMessageBoxDialog : public DuiLib::CWindowWnd,
                           public DuiLib::INotifyUI,
                           public CWndPopupBase {
 public:
  VLMessageBoxDialog();

  // Each text keeps at most 253 characters.
  void SetMessageText(const std::wstring& text);
  void SetTipTitle(const std::wstring& text);
  void SetButtonText(const std::wstring& text);
  void SetFlags(int flags);

  void Notify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CPaintManagerUI& GetPaintManager() { return m_pm; }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"Warning"; }
  UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  void Build();

  DuiLib::CPaintManagerUI m_pm;
  wchar_t m_szMessage[256] = {};
  wchar_t m_szTipTitle[256] = {};
  wchar_t m_szButtonText[256] = {};
  int m_nButtonMode = 0;
  int m_nPictureKind = 0;
};
