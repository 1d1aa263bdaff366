#include "HttpDownload.h"

// The downloader's one way to a window. Windows are not part of this build yet: nothing is
// posted, and the caller frees the record.
bool PostHttpNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)window;
  (void)message;
  (void)wParam;
  (void)lParam;
  return false;
}
