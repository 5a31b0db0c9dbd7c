// The user's folders from SHGetKnownFolderPath, as wide paths, so names outside the ANSI code
// page (Masaüstü, Görüntüler) stay whole.
#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include "shell/paths.hpp"

namespace {

std::optional<std::filesystem::path> folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  std::optional<std::filesystem::path> out;
  if (SUCCEEDED(result) && path && *path) out = std::filesystem::path(path);
  CoTaskMemFree(path);
  return out;
}

}  // namespace

std::optional<std::filesystem::path> shell::known_folder(KnownFolder which) {
  switch (which) {
    case KnownFolder::Home:
      return folder(FOLDERID_Profile);
    case KnownFolder::Desktop:
      return folder(FOLDERID_Desktop);
    case KnownFolder::Pictures:
      return folder(FOLDERID_Pictures);
    case KnownFolder::Documents:
      return folder(FOLDERID_Documents);
    case KnownFolder::Downloads:
      return folder(FOLDERID_Downloads);
    case KnownFolder::RoamingData:
      return folder(FOLDERID_RoamingAppData);
    case KnownFolder::LocalData:
      return folder(FOLDERID_LocalAppData);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> shell::desktop_dir() {
  return known_folder(KnownFolder::Desktop);
}
