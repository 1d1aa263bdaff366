#pragma once
// The plain window the compositor paints its preview into. It keeps the display mode (0 single,
// 1 left-right, 2 big-small) and reports it to the live room, shows the three overlay buttons
// while the pointer is over the picture, and in big-small mode lets the user drag the inset's
// corner handle to resize the inset.
#include "mfc/Wnd.h"

class CWndBtnEnlargeVideo;
class CWndBtnTwoVideo;
class CWndVideoModeSwitch;
class IVideoPanelHost;

class CWndMyVideo : public CWnd {
 public:
  explicit CWndMyVideo(IVideoPanelHost* host) : m_pHost(host) {}

  // Creates the window as a child of parent with the arrow cursor and double clicks.
  BOOL CreateVideoWindow(HWND parent, const RECT& rect, UINT id);
  void SetOverlayButtons(CWndBtnEnlargeVideo* enlarge, CWndBtnTwoVideo* twoVideo,
                         CWndVideoModeSwitch* modeSwitch);

  // Stores the mode, gives the overlay buttons their looks and reports it to the live room.
  void SetDisplayMode(int mode);
  int GetDisplayMode() const { return m_nDisplayMode; }
  // Moves the window; when it grows past or falls back to 320 x 240 the inset handle follows
  // the picture's scale.
  void MoveVideoWindow(const RECT& rect, BOOL repaint = TRUE);
  bool IsLarge() const { return m_bLarge; }
  const RECT& GetHandleRect() const { return m_rcHandle; }
  bool IsResizing() const { return m_bResizing; }

  // The live room's text for a display mode; empty for modes it does not know.
  static const char* ModeReport(int mode);

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnMouseMove(POINT pt);
  void OnMouseLeave();
  void OnLButtonDown(POINT pt);
  void OnLButtonUp(POINT pt);
  void ShowOverlayButtons(bool show);
  static void SetCursorShape(bool sizing);

  IVideoPanelHost* m_pHost;
  int m_nDisplayMode = 0;
  CWndBtnEnlargeVideo* m_pBtnEnlarge = nullptr;
  CWndBtnTwoVideo* m_pBtnTwoVideo = nullptr;
  CWndVideoModeSwitch* m_pModeSwitch = nullptr;
  bool m_bResizing = false;
  bool m_bLarge = false;
  bool m_bOverHandle = false;
  RECT m_rcHandle{200, 150, 210, 160};
};
