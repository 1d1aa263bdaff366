#pragma once
// The desktop lyric: a borderless always-on-top window whose every pixel carries its own alpha,
// showing the playing song's karaoke lyric. The lyric library's renderer draws into a canvas
// that is pushed with UpdateLayeredWindow; the window never paints on WM_PAINT. While unlocked,
// hovering shows a translucent backdrop and the lyric toolbar above the window, and a left drag
// moves the window. UI thread only.
#include <memory>
#include <string>

#include "mfc/String.h"
#include "mfc/Wnd.h"

class LyricParser;
class CLyricToolbar;
namespace velnor_ui {
class MusicRender;
class DIBCanvas;
}  // namespace velnor_ui

// What the lyric window and its toolbar ask of the main window.
class IDesktopLyricHost {
 public:
  virtual HWND GetMainWindow() const = 0;
  virtual int GetPlayState() const = 0;  // 0 nothing playing, 1 playing, 2 paused
  virtual void TogglePlayPause() = 0;
  virtual void PlayPreviousSong() = 0;
  virtual void PlayNextSong() = 0;
  virtual void AdjustLyricOffset(int milliseconds) = 0;
  virtual void ShowDesktopLyric(bool show) = 0;
  virtual void ActivateLyricSearch() = 0;
  // The lyric search window for the playing song (or empty, centred, when none plays).
  virtual void OpenLyricSearch() = 0;
  virtual void ShowLyricBalloon(const wchar_t* text, const wchar_t* title, UINT timeoutMs) = 0;

 protected:
  ~IDesktopLyricHost() = default;
};

class CDesktopLyricWnd : public CWnd {
  DECLARE_DYNAMIC(CDesktopLyricWnd)

 public:
  static constexpr int kWidth = 870;
  static constexpr int kMinFontSize = 20;
  static constexpr int kMaxFontSize = 60;

  explicit CDesktopLyricWnd(IDesktopLyricHost* host = nullptr);
  ~CDesktopLyricWnd() override;

  // A ".zwl" path (compared exactly) goes to the lyric loader of timed words, any other to the
  // LRC loader. False leaves the lyric, the path and the tip as they were.
  bool LoadLyricFile(const CString& path);
  void ClearLyric();
  void SetTip(const std::wstring& text);
  void UpdatePlayTime(int milliseconds);
  // Draws and pushes the lyric; a hidden window draws when it next shows.
  void Redraw();
  void SetLocked(bool locked);
  bool IsLocked() const { return m_bLocked; }
  // False (and nothing written) for the current height or before the window exists.
  bool SetWindowHeight(int height);
  CString GetLyricFile() const { return m_strLyricFile; }
  void ShowToolbar();
  void HideToolbar();

  // For the toolbar.
  IDesktopLyricHost* GetHost() const { return m_pHost; }
  velnor_ui::MusicRender* GetRender() const { return m_pRender.get(); }
  CLyricToolbar* GetToolbar() const { return m_pToolbar; }
  void ForgetToolbar(const CLyricToolbar* toolbar) {
    if (m_pToolbar == toolbar) m_pToolbar = nullptr;
  }
  int GetFontSize() const { return m_nFontSize; }
  void SetFontSize(int size) { m_nFontSize = size; }
  int GetWindowHeight() const { return m_nWndHeight; }
  // The render area's height in two-line mode for the current font size.
  int GetTwoLineHeight() const;

 protected:
  int OnCreate(LPCREATESTRUCTW cs) override;
  void OnDestroy() override;
  void OnMouseMove(UINT flags, CPoint point);
  void OnMouseLeave();
  void OnLButtonDown(UINT flags, CPoint point);
  BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  void OnMove(int x, int y);
  void OnWindowPosChanging(WINDOWPOS* pos);
  void OnPaint();
  LRESULT OnShowWindowMessage(WPARAM show, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  void InitRender();
  // Draws the lyric and pushes it, shown or not.
  void Paint();
  // Shows the bitmap (premultiplied 32-bit) with the backdrop under it when unlocked and
  // hovered or with the toolbar shown. False, and the window keeps its picture, on failure.
  bool PushBitmap(HBITMAP bitmap, int width, int height);
  bool DrawBackdrop(HDC target, int width, int height);
  void PushLastFrame();
  bool IsToolbarVisible() const;

  IDesktopLyricHost* m_pHost;
  CString m_strLyricFile;
  std::unique_ptr<LyricParser> m_pParser;
  std::unique_ptr<velnor_ui::MusicRender> m_pRender;
  std::unique_ptr<velnor_ui::DIBCanvas> m_pCanvas;
  bool m_bHovering = false;
  HBITMAP m_hBackdrop = nullptr;
  HBITMAP m_hLastFrame = nullptr;
  CLyricToolbar* m_pToolbar = nullptr;  // deletes itself with its window
  int m_nWndHeight;
  int m_nFontSize;
  bool m_bLocked = false;
  bool m_bRedrawOnShow = false;  // something changed while hidden
};
