#pragma once
// OLE start-up for the UI thread. Nothing needs setting up here; the calls are counted per
// thread so that uninitialising matches.
#include "com/Unknown.h"

HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize();
