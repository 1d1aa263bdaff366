#include "com/Ole.h"

#include <string>

#include "win32/Debug.h"

namespace {
thread_local int t_oleCount = 0;
}

HRESULT OleInitialize(LPVOID) { return t_oleCount++ == 0 ? S_OK : S_FALSE; }

void OleUninitialize() {
  if (t_oleCount > 0) --t_oleCount;
}

HRESULT OleCreatePropertyFrame(HWND, UINT, UINT, const wchar_t* caption, ULONG objects,
                               IUnknown** objectList, ULONG pages, const CLSID*, DWORD, DWORD,
                               LPVOID) {
  if (objects > 0 && objectList == nullptr) return E_POINTER;
  const std::wstring line = L"property frame \"" +
                            std::wstring(caption != nullptr ? caption : L"") + L"\": " +
                            std::to_wstring(pages) + L" pages, not shown\n";
  OutputDebugStringW(line.c_str());
  return S_OK;
}
