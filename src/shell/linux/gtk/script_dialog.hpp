#pragma once
// The pages' alert, confirm and prompt, answered with the product's own dialog: its name as
// the title, Turkish buttons, modal to and centred over the window that asked.
#include <webkit2/webkit2.h>

#include <string>

namespace shell::linux_backend {

// Connects the view's "script-dialog" signal; the title is copied.
void answer_script_dialogs(WebKitWebView* view, const std::string& title);

}  // namespace shell::linux_backend
