#pragma once
// Drawing for controls: colours with alpha, borders, text with the skin's fonts and images
// described by strings such as "file='a.png' source='0,0,11,11' corner='4,2,4,2' fade='200'".
// Device contexts the paint manager paints into are drawn with full alpha and anti-aliasing;
// other device contexts are drawn through a copy.
#include <cstdint>

#include "duilib/UIManager.h"

namespace DuiLib {

// The most pixels a picture of the skin may declare: the shipped skin's largest, 1000 x 700,
// fits almost six times. A larger one is refused before it is decoded and draws as a missing
// picture would. Pictures the program names by an absolute path (the user's own, a screen
// capture) are not bound by it.
inline constexpr std::uint64_t kMaxSkinPicturePixels = 2048 * 2048;

// Clips drawing on a device context to a rectangle until destroyed.
class CRenderClip {
 public:
  CRenderClip(HDC hDC, const RECT& rc);
  ~CRenderClip();
  CRenderClip(const CRenderClip&) = delete;
  CRenderClip& operator=(const CRenderClip&) = delete;

 private:
  HDC m_hDC;
};

// What an image description says.
struct TDrawInfo {
  CDuiString sFile;
  CDuiString sResType;
  RECT rcDest{0, 0, 0, 0};
  RECT rcSource{0, 0, 0, 0};
  RECT rcCorner{0, 0, 0, 0};
  DWORD dwMask = 0;
  BYTE uFade = 255;
  bool bHole = false;
  bool bXTiled = false;
  bool bYTiled = false;
  bool bHsl = false;
  bool bHasDest = false;
  bool bHasSource = false;
};

class CRenderEngine {
 public:
  // A description is either a bare file name or key='value' pairs.
  static TDrawInfo ParseImageString(const wchar_t* image);
  static void DrawColor(HDC hDC, const RECT& rc, DWORD color);
  static void DrawRect(HDC hDC, const RECT& rc, int size, DWORD color);
  static void DrawRoundRect(HDC hDC, const RECT& rc, int size, int width, int height, DWORD color);
  static void DrawLine(HDC hDC, const RECT& rc, int size, DWORD color);
  // Draws the picture's part rcBmpPart into rc, keeping the corners unscaled.
  static void DrawImage(HDC hDC, const TImageInfo* image, const RECT& rc, const RECT& rcPaint,
                        const RECT& rcBmpPart, const RECT& rcCorners, bool alphaChannel,
                        BYTE fade = 255, bool hole = false, bool xtiled = false,
                        bool ytiled = false);
  // Draws a description over rcItem (its "dest" is relative to rcItem); false when the
  // picture cannot be loaded.
  static bool DrawImageString(HDC hDC, CPaintManagerUI* manager, const RECT& rcItem,
                              const RECT& rcPaint, const wchar_t* image,
                              const wchar_t* modify = nullptr);
  // Draws text with font index iFont of the manager; with DT_CALCRECT only measures it
  // (rc's right and bottom then give the size).
  static void DrawText(HDC hDC, CPaintManagerUI* manager, RECT& rc, const wchar_t* text,
                       DWORD textColor, int iFont, UINT style);
  static SIZE GetTextSize(HDC hDC, CPaintManagerUI* manager, const wchar_t* text, int iFont,
                          UINT style);
};

}  // namespace DuiLib
