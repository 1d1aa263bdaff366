#pragma once
// What the toolkit windows of both programs share: the frameless popups' message handling
// (caption and resize hit test, activation) and the message box's content, laid out from its
// lines. The updater's windows and the main program's popups are built on it.
#include <functional>
#include <string>
#include <vector>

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

// The message box both programs show: a modal toolkit popup with a title bar, an optional
// picture, the message in lines and up to two buttons, as wide as its longest line needs.
// Built from "MessageBox.xml"; the object deletes itself when its window goes.
class CMessageBoxBase : public DuiLib::CWindowWnd, public DuiLib::INotifyUI {
 public:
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
  // After the layout is attached, before the content is laid out.
  virtual void OnLayoutAttached() {}

  DuiLib::CPaintManagerUI m_pm;

 private:
  void Build();

  wchar_t m_szMessage[256] = {};
  wchar_t m_szTipTitle[256] = {};
  wchar_t m_szButtonText[256] = {};
  int m_nButtonMode = 0;
  int m_nPictureKind = 0;
};

// Fills the box's texts, creates it titled "警告", centres it and runs it modally; returns 1
// for "btnOk", 2 for "btnClose" or "xbtn", 0 when the window was closed otherwise. The box is
// the caller's new object and deletes itself. UI thread only.
int RunMessageBox(CMessageBoxBase* box, HWND owner, const std::wstring& message,
                  const std::wstring& title, int flags, const std::wstring& buttonText);

// Headless tests answer message boxes by script: while a responder is set, RunMessageBox
// hands it each box and returns its answer without showing a window. Set an empty one to stop.
using MessageBoxResponder =
    std::function<int(HWND owner, const std::wstring& message, const std::wstring& title, int flags,
                      const std::wstring& buttonText)>;
void SetMessageBoxResponder(MessageBoxResponder responder);

// The resize band a point of a window's client area lies in (`box` holds the bands' widths),
// HTNOWHERE when it lies in none.
LRESULT SizeBoxHitTest(POINT clientPt, const RECT& client, const RECT& box);

// Where a point of a popup lies for the window manager: a resize band, the caption (dragged)
// or the client area. clientPt is in client coordinates; controlClass is the class of the
// control under the point, null when there is none.
LRESULT PopupHitTest(POINT clientPt, const RECT& client, const RECT& sizeBox, const RECT& caption,
                     bool maximized, const wchar_t* controlClass);

// The message handling every popup shares, after its own WM_CREATE: no frame, caption hit
// test, activation, then the paint manager, then the default.
LRESULT HandlePopupMessage(HWND hwnd, DuiLib::CPaintManagerUI& manager, UINT msg, WPARAM wParam,
                           LPARAM lParam);
