#pragma once
#include <memory>

#include "browser/WebView.h"

namespace browser::detail {
// Null when the display cannot host a page view.
std::unique_ptr<CWebView> CreateWebKitView();
}  // namespace browser::detail
