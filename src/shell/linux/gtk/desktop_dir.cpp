/*
 * Maps each KnownFolder to GLib's home directory or the matching XDG user directory, and gives
 * nullopt when GLib has none; desktop_dir is the Desktop case.
 */
#include <glib.h>

#include "shell/paths.hpp"

std::optional<std::filesystem::path> shell::known_folder(KnownFolder folder) {
  const char* dir = nullptr;
  switch (folder) {
    case KnownFolder::Home:
      dir = g_get_home_dir();
      break;
    case KnownFolder::Desktop:
      dir = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
      break;
    case KnownFolder::Pictures:
      dir = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
      break;
    case KnownFolder::Documents:
      dir = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
      break;
    case KnownFolder::Downloads:
      dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
      break;
    case KnownFolder::RoamingData:
    case KnownFolder::LocalData:
      // No such folders of the platform's own: $XDG_DATA_HOME, chosen in shell/paths.cpp.
      break;
  }
  // RoamingData and LocalData arrive here with null, and an empty directory counts as no folder.
  if (!dir || !*dir) return std::nullopt;
  return std::filesystem::path(dir);
}

std::optional<std::filesystem::path> shell::desktop_dir() {
  return known_folder(KnownFolder::Desktop);
}
