#pragma once
// Tells when the entries of a folder change, so a part that would look at the folder on a clock
// can wait for the change instead.
#include <filesystem>
#include <functional>

namespace shell {

class FolderWatch {
 public:
  virtual ~FolderWatch() = default;
  // Calls changed, on a thread of the watcher's own, when a file of the folder is made, written,
  // moved or deleted, and when the folder itself goes (the watch ends then). Watching the same
  // folder again replaces its callback. False when the folder cannot be watched.
  virtual bool watch(const std::filesystem::path& folder, std::function<void()> changed) = 0;
};

}  // namespace shell
