#pragma once
// OLE start-up for the UI thread and the property frame. Nothing needs setting up here; the
// calls are counted per thread so that uninitialising matches.
#include <functional>

#include "com/Unknown.h"
#include "win32/PropertyFrame.h"
#include "win32/Types.h"

HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize();

// Shows the pages of the listed classes for the objects in the shell's property frame (modal,
// until the user closes it). Without a display nothing is shown, as nobody could answer; the
// request is noted on the debugger output and the call returns as if the frame was closed.
HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, const wchar_t* caption, ULONG objects,
                               IUnknown** objectList, ULONG pages, const CLSID* pageList,
                               DWORD locale, DWORD reserved, LPVOID reserved2);

namespace com {

// A property page class: fills its page from the frame's objects; false when they have nothing
// the page shows.
using PropertyPageClass =
    std::function<bool(IUnknown* const* objects, ULONG count, win32::PropertyPage& page)>;
// Makes a page class known to the frame (a later registration of the same id replaces it).
void RegisterPropertyPageClass(REFCLSID clsid, PropertyPageClass fill);

}  // namespace com
