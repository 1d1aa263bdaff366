#include "utility/HttpDownload.h"
#include "win32/Message.h"

// The downloader's one way to a window.
bool PostHttpNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostMessageW(window, message, wParam, lParam) != FALSE;
}
