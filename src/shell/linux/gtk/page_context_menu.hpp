#pragma once
// The context menu of a page: only what the pages need (copying and editing text), never a
// browser's navigation (back, forward, stop, reload) or links to open elsewhere.
#include <webkit2/webkit2.h>

namespace shell::linux_backend {

void limit_context_menu(WebKitWebView* view);

}  // namespace shell::linux_backend
