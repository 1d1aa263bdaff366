#pragma once
// The system colour dialog. With a display it is a GTK colour chooser, modal, on the UI thread;
// without one (or off the UI thread) nobody could answer, so it ends as cancelled at once.
// Tests put a responder in its place.
#include <functional>

#include "win32/Types.h"

#define CC_RGBINIT 0x00000001u
#define CC_FULLOPEN 0x00000002u

struct CHOOSECOLORW {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;
  COLORREF* lpCustColors;
  DWORD Flags;
  LPARAM lCustData;
  void* lpfnHook;
  LPCWSTR lpTemplateName;
};

// TRUE when the user chose a colour (then in rgbResult); FALSE when cancelled.
BOOL ChooseColorW(CHOOSECOLORW* choose);

namespace win32 {

// Answers in place of the dialog: gets the initial colour, returns false for cancel. An empty
// function brings the dialog back.
using ColorChooserResponder = std::function<bool(COLORREF& color)>;
void SetColorChooserResponder(ColorChooserResponder responder);

}  // namespace win32
