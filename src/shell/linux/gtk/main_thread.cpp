#include "shell/main_thread.hpp"

#include <glib.h>

// The main-thread helpers the shell declares, on the GLib main context.
namespace {
struct Posted {
  std::function<void()> fn;
};

gboolean run_posted(gpointer data) {
  auto* posted = static_cast<Posted*>(data);
  posted->fn();
  delete posted;
  return G_SOURCE_REMOVE;
}
}  // namespace

bool shell::on_main_thread() { return g_main_context_is_owner(g_main_context_default()) != 0; }

void shell::post_to_main(std::function<void()> fn) {
  g_main_context_invoke_full(g_main_context_default(), G_PRIORITY_DEFAULT, run_posted,
                             new Posted{std::move(fn)}, nullptr);
}
