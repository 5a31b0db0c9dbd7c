#pragma once
// The clipboard through wlr-data-control where the compositor offers it (sway, KWin): a
// selection set this way needs no keyboard focus, while a plain Wayland client's selection is
// taken only while one of its surfaces holds the keyboard. Main thread only.
#include <memory>
#include <string>
#include <vector>

namespace shell::linux_backend {

// One form of the clipboard's content: the MIME types it answers to and its bytes.
struct ClipboardForm {
  std::vector<std::string> mime_types;
  std::shared_ptr<const std::string> bytes;
};

// The MIME types a text answers to.
std::vector<std::string> text_mime_types();

// True when the selection was set: GDK is on Wayland and the compositor offers data-control.
bool set_selection_by_data_control(std::vector<ClipboardForm> forms);

}  // namespace shell::linux_backend
