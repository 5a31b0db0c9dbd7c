/*
 * Builds the shell's page permissions from the built-in capability. Operation and URL checks go to
 * config's functions, while paths go through one file scope set up from five known folders, to
 * which allowed files are later added.
 */
#include "app/page_permissions.hpp"

#include "base/utf8_path.hpp"
#include "config/capability.hpp"
#include "shell/paths.hpp"

namespace app {

namespace {
std::filesystem::path folder(shell::KnownFolder f) {
  // A folder the system doesn't name comes back as an empty path.
  return shell::known_folder(f).value_or(std::filesystem::path());
}

class CapabilityPermissions final : public shell::PagePermissions {
 public:
  CapabilityPermissions()
      : scope_(config::KnownFolders{
            folder(shell::KnownFolder::Home), folder(shell::KnownFolder::Desktop),
            folder(shell::KnownFolder::Pictures), folder(shell::KnownFolder::Documents),
            folder(shell::KnownFolder::Downloads)}) {}

  std::expected<void, std::string> check_operation(std::string_view label, std::string_view op,
                                                   bool local_page) const override {
    return config::check_operation(label, op, local_page);
  }
  std::expected<std::string, std::string> check_path(const std::string& path) const override {
    auto checked = scope_.check_path(path);
    if (!checked) return std::unexpected(checked.error());
    // The accepted path is answered as a UTF-8 name.
    return base::utf8_name(*checked);
  }
  std::expected<void, std::string> check_url(const std::string& url) const override {
    return config::check_url(url);
  }
  void allow_path(const std::string& path) override { scope_.allow_file(path); }

 private:
  config::FileScope scope_;
};
}  // namespace

std::shared_ptr<shell::PagePermissions> make_page_permissions() {
  // Each call makes a fresh object with its own scope, so files allowed in one are not seen by
  // another.
  return std::make_shared<CapabilityPermissions>();
}

}  // namespace app
