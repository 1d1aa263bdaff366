#pragma once
// GL rendering contexts on a window, shaped like WGL and the GDI pixel-format calls. A window
// with an X11 surface gets a GLX context on that surface; a window without one (headless host,
// no display) gets an EGL surfaceless context, so GL work runs with or without a display.
// Contexts share no objects. The device context of this layer comes from glctx::GetDC: it is
// not a GDI device context and only the calls below accept it.
#include "win32/Types.h"

struct PIXELFORMATDESCRIPTOR {
  WORD nSize;
  WORD nVersion;
  DWORD dwFlags;
  BYTE iPixelType;
  BYTE cColorBits;
  BYTE cRedBits;
  BYTE cRedShift;
  BYTE cGreenBits;
  BYTE cGreenShift;
  BYTE cBlueBits;
  BYTE cBlueShift;
  BYTE cAlphaBits;
  BYTE cAlphaShift;
  BYTE cAccumBits;
  BYTE cAccumRedBits;
  BYTE cAccumGreenBits;
  BYTE cAccumBlueBits;
  BYTE cAccumAlphaBits;
  BYTE cDepthBits;
  BYTE cStencilBits;
  BYTE cAuxBuffers;
  BYTE iLayerType;
  BYTE bReserved;
  DWORD dwLayerMask;
  DWORD dwVisibleMask;
  DWORD dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);
using LPPIXELFORMATDESCRIPTOR = PIXELFORMATDESCRIPTOR*;

#define PFD_DOUBLEBUFFER 0x00000001u
#define PFD_DRAW_TO_WINDOW 0x00000004u
#define PFD_SUPPORT_OPENGL 0x00000020u
#define PFD_TYPE_RGBA 0
#define PFD_MAIN_PLANE 0

// Index (from 1) of the format nearest to the request that the device's window can use;
// 0 when there is none.
int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* pfd);
BOOL SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR* pfd);

// A legacy (compatibility profile) context; the device must have a pixel format set.
HGLRC wglCreateContext(HDC hdc);
// A null context releases the thread's current one.
BOOL wglMakeCurrent(HDC hdc, HGLRC hglrc);
BOOL wglDeleteContext(HGLRC hglrc);
HGLRC wglGetCurrentContext();
HDC wglGetCurrentDC();

namespace glctx {

// Finds the X11 window id behind a window handle (0 when the window has no X11 surface). The
// default asks the windows layer.
using NativeWindowLookup = unsigned long (*)(HWND);
// Replaces the lookup; null restores the default.
void SetNativeWindowLookup(NativeWindowLookup lookup);

// The GL device of a window: null for a null window, or when its X11 surface cannot be
// reached. Release it with ReleaseDC after the contexts made on it are deleted.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);

enum class Surface { kNone, kX11, kSurfaceless };
Surface SurfaceOf(HDC hdc);

// Loads the GL entry points for the current context through GLEW (glewInit). Answers GLEW_OK
// when they are loaded, whichever kind of context is current; the version and extension flags
// are GLEW's own.
unsigned InitGlew();

}  // namespace glctx
