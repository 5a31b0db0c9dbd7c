/*
 * Reads and writes GNOME's custom keyboard shortcuts through GSettings. The list schema holds the
 * entries' paths, and each path is opened with the relocatable entry schema to read or write its
 * name, command and binding. An entry is matched to the program by its command string alone, so
 * gnome_binding_of and set_gnome_binding find the same entry. Schemas are looked up fresh on each
 * call and released when the Schemas value goes out of scope.
 */
#include "shell/linux/wayland/gnome_keybinding.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <vector>

namespace shell::linux_backend {

namespace {
constexpr const char* kListSchema = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kEntrySchema =
    "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr std::string_view kEntryFolder =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

// Searches the default source recursively; returns a new reference, or null when the schema is not
// installed.
GSettingsSchema* schema(const char* id) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  return source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
}

std::vector<std::string> entry_paths(GSettings* list) {
  std::vector<std::string> paths;
  gchar** all = g_settings_get_strv(list, "custom-keybindings");
  for (gchar** p = all; p && *p; ++p) paths.emplace_back(*p);
  g_strfreev(all);
  return paths;
}

GSettings* entry(GSettingsSchema* entry_schema, const std::string& path) {
  return g_settings_new_full(entry_schema, nullptr, path.c_str());
}

std::string string_of(GSettings* settings, const char* key) {
  gchar* value = g_settings_get_string(settings, key);
  std::string out = value ? value : "";
  g_free(value);
  return out;
}

// The path of the entry running command, or empty.
std::string path_running(GSettings* list, GSettingsSchema* entry_schema, std::string_view command) {
  for (const auto& path : entry_paths(list)) {
    GSettings* e = entry(entry_schema, path);
    // Matching is exact string equality, and the first matching path in list order wins.
    const bool ours = string_of(e, "command") == command;
    g_object_unref(e);
    if (ours) return path;
  }
  return {};
}

struct Schemas {
  GSettingsSchema* list = schema(kListSchema);
  GSettingsSchema* entry = schema(kEntrySchema);
  ~Schemas() {
    if (list) g_settings_schema_unref(list);
    if (entry) g_settings_schema_unref(entry);
  }
  bool found() const { return list && entry; }
};
}  // namespace

bool gnome_keybindings_available() { return Schemas().found(); }

std::optional<std::string> gnome_binding_of(std::string_view command) {
  Schemas schemas;
  if (!schemas.found()) return std::nullopt;
  GSettings* list = g_settings_new_full(schemas.list, nullptr, nullptr);
  const std::string path = path_running(list, schemas.entry, command);
  g_object_unref(list);
  if (path.empty()) return std::nullopt;
  GSettings* e = entry(schemas.entry, path);
  // An entry whose binding key is empty yields an empty text, not none.
  std::string binding = string_of(e, "binding");
  g_object_unref(e);
  return binding;
}

std::expected<void, std::string> set_gnome_binding(std::string_view name, std::string_view command,
                                                   std::string_view accelerator) {
  Schemas schemas;
  if (!schemas.found())
    return std::unexpected(std::string("GNOME's keyboard shortcut settings are not installed"));
  GSettings* list = g_settings_new_full(schemas.list, nullptr, nullptr);
  std::string path = path_running(list, schemas.entry, command);
  if (path.empty()) {
    auto paths = entry_paths(list);
    // A folder name of ours that no other entry uses.
    for (int n = 0; path.empty() || std::ranges::find(paths, path) != paths.end(); ++n) {
      path = std::string(kEntryFolder) + "zevrik" + (n ? std::to_string(n) : "") + "/";
    }
    paths.push_back(path);
    // The pointers refer into paths, which outlives the call; the trailing null ends the strv.
    std::vector<const char*> strv;
    for (const auto& p : paths) strv.push_back(p.c_str());
    strv.push_back(nullptr);
    if (!g_settings_set_strv(list, "custom-keybindings", strv.data())) {
      g_object_unref(list);
      return std::unexpected(std::string("GNOME's list of custom shortcuts cannot be written"));
    }
  }
  GSettings* e = entry(schemas.entry, path);
  // The && stops at the first failed write, so later keys may keep their old values.
  const bool written = g_settings_set_string(e, "name", std::string(name).c_str()) &&
                       g_settings_set_string(e, "command", std::string(command).c_str()) &&
                       g_settings_set_string(e, "binding", std::string(accelerator).c_str());
  // Written through to dconf before the answer, so that what the page reads next is stored.
  g_settings_sync();
  g_object_unref(e);
  g_object_unref(list);
  if (!written) return std::unexpected(std::string("GNOME's custom shortcut cannot be written"));
  return {};
}

}  // namespace shell::linux_backend
