#pragma once
// OLE start-up for the UI thread. Nothing needs setting up here; the calls are counted per
// thread so that uninitialising matches.
#include "com/Unknown.h"
#include "win32/Types.h"

HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize();

// Property pages have no dialog here: the request is noted on the debugger output and the call
// returns as if the user had closed the frame.
HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, const wchar_t* caption, ULONG objects,
                               IUnknown** objectList, ULONG pages, const CLSID* pageList,
                               DWORD locale, DWORD reserved, LPVOID reserved2);
