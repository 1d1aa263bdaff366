#pragma once
#include <memory>

#include "browser/WebView.h"

namespace browser::detail {
// Null when the display cannot host a page view or the WebKit module cannot be loaded.
std::unique_ptr<CWebView> CreateWebKitView();
}  // namespace browser::detail

// What the WebKit module exports; the caller owns the view.
extern "C" browser::CWebView* CvtbCreateWebKitView();

namespace browser::detail {}  // namespace browser::detail
