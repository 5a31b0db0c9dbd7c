/*
 * Asks keyboard_settings_command for the settings program that suits the current desktop, with a
 * PATH lookup to test which programs exist; both the availability check and the launcher repeat
 * that lookup, so availability is judged afresh on each call.
 */
#include "shell/linux/gtk/keyboard_settings_launcher.hpp"

#include <glib.h>

#include "shell/keyboard_settings.hpp"

namespace shell::linux_backend {

namespace {
std::optional<std::vector<std::string>> installed_command() {
  const char* desktop = g_getenv("XDG_CURRENT_DESKTOP");
  return keyboard_settings_command(
      desktop ? desktop : "", [](std::string_view program) -> std::optional<std::string> {
        // Copies GLib's result into a std::string and frees it; nullopt means the program is not
        // on PATH.
        gchar* path = g_find_program_in_path(std::string(program).c_str());
        if (!path) return std::nullopt;
        std::string found = path;
        g_free(path);
        return found;
      });
}
}  // namespace

bool keyboard_settings_available() { return installed_command().has_value(); }

std::expected<void, std::string> open_keyboard_settings() {
  auto command = installed_command();
  if (!command) return std::unexpected(std::string("no keyboard settings program is installed"));
  std::vector<char*> argv;
  // argv points into command's strings, so command must outlive the spawn; GLib needs the closing
  // null.
  for (auto& arg : *command) argv.push_back(arg.data());
  argv.push_back(nullptr);
  GError* error = nullptr;
  // GLib reaps the child; the settings window lives on its own.
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                     &error)) {
    std::string text = error ? error->message : "cannot start " + command->front();
    g_clear_error(&error);
    return std::unexpected(text);
  }
  return {};
}

}  // namespace shell::linux_backend
