#pragma once
// Handles the main window's finished HTTP requests by the request type of their context.
// Until the request results land every result is dropped.
#include "utility/HttpDownload.h"

class CRequestResultDispatcher {
 public:
  void HandleRequestResult(const DownloadResult& result) {}
};
