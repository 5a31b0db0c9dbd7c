#pragma once
// Folder watches through inotify: one thread blocked on the kernel's queue, which wakes only
// when a watched folder changes.
#include <map>
#include <mutex>
#include <thread>

#include "shell/folder_watch.hpp"

namespace shell::linux_backend {

class InotifyFolderWatch : public FolderWatch {
 public:
  InotifyFolderWatch();
  ~InotifyFolderWatch() override;
  InotifyFolderWatch(const InotifyFolderWatch&) = delete;
  InotifyFolderWatch& operator=(const InotifyFolderWatch&) = delete;

  bool watch(const std::filesystem::path& folder, std::function<void()> changed) override;

 private:
  void read_events();

  int queue_ = -1;  // the inotify descriptor
  int stop_ = -1;   // an eventfd that ends the reader
  std::mutex mutex_;
  std::map<int, std::function<void()>> callbacks_;  // by watch descriptor
  std::thread reader_;
};

}  // namespace shell::linux_backend
