/*
 * Counts OleInitialize calls per thread and keeps a process-wide map, guarded by g_pageLock, from
 * page CLSIDs to callbacks that fill a win32::PropertyPage. OleCreatePropertyFrame looks up each
 * requested page class, lets its callback fill a page from the given objects, and passes the
 * filled pages to win32::ShowPropertyFrame. When no frame can be shown it writes a debug line
 * instead and still reports success.
 */
#include "com/Ole.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "win32/Debug.h"

namespace {
thread_local int t_oleCount = 0;

// Byte-wise memcmp ordering; it means nothing beyond giving the map a strict order of CLSIDs.
struct ClsidLess {
  bool operator()(const CLSID& a, const CLSID& b) const {
    return std::memcmp(&a, &b, sizeof(CLSID)) < 0;
  }
};
std::mutex g_pageLock;
std::map<CLSID, com::PropertyPageClass, ClsidLess> g_pageClasses;

// The callback is copied out under the lock and run without it; an unregistered class yields an
// empty callback.
com::PropertyPageClass PageClass(const CLSID& clsid) {
  std::lock_guard<std::mutex> hold(g_pageLock);
  const auto it = g_pageClasses.find(clsid);
  return it == g_pageClasses.end() ? nullptr : it->second;
}
}  // namespace

// Counted apart from CoInitializeEx: the first call on a thread gets S_OK, later ones S_FALSE.
HRESULT OleInitialize(LPVOID) { return t_oleCount++ == 0 ? S_OK : S_FALSE; }

void OleUninitialize() {
  if (t_oleCount > 0) --t_oleCount;
}

namespace com {

void RegisterPropertyPageClass(REFCLSID clsid, PropertyPageClass fill) {
  std::lock_guard<std::mutex> hold(g_pageLock);
  g_pageClasses[clsid] = std::move(fill);
}

}  // namespace com

HRESULT OleCreatePropertyFrame(HWND owner, UINT, UINT, const wchar_t* caption, ULONG objects,
                               IUnknown** objectList, ULONG pages, const CLSID* pageList, DWORD,
                               DWORD, LPVOID) {
  if (objects > 0 && objectList == nullptr) return E_POINTER;
  if (pages > 0 && pageList == nullptr) return E_POINTER;
  std::vector<win32::PropertyPage> shown;
  for (ULONG i = 0; i < pages; ++i) {
    const com::PropertyPageClass fill = PageClass(pageList[i]);
    win32::PropertyPage page;
    // Pages with no registered class, or whose callback returns false, are left out of the frame.
    if (fill && fill(objectList, objects, page)) shown.push_back(std::move(page));
  }
  const std::wstring title = caption != nullptr ? caption : L"";
  // Counted before shown is moved into ShowPropertyFrame, for the debug line.
  const size_t count = shown.size();
  if (!win32::ShowPropertyFrame(owner, title, std::move(shown))) {
    const std::wstring line = L"property frame \"" + title + L"\": " + std::to_wstring(count) +
                              L" pages, no display to show them on\n";
    OutputDebugStringW(line.c_str());
  }
  return S_OK;
}
