#include "utility/HttpDownload.h"
#include "win32/PostRecord.h"

// The downloader's one way to a window; a record that cannot be posted is freed.
bool PostHttpNotify(HWND window, UINT message, WPARAM wParam,
                    std::unique_ptr<DownloadTask> record) {
  return win32::PostRecord(window, message, wParam, std::move(record)) != FALSE;
}

bool PostHttpNotify(HWND window, UINT message, WPARAM wParam,
                    std::unique_ptr<DownloadResult> record) {
  return win32::PostRecord(window, message, wParam, std::move(record)) != FALSE;
}
