/*
 * Watches folders with inotify for the object's whole life. The constructor opens a non-blocking
 * inotify descriptor and an eventfd. watch registers a folder and its callback under the mutex and
 * starts the reader thread after the first success, and the reader calls each changed folder's
 * callback on that thread. The destructor signals the eventfd and joins the reader before closing
 * both descriptors, so the reader never polls a closed one.
 */
#include "shell/linux/inotify_folder_watch.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "base/thread.hpp"

namespace shell::linux_backend {

namespace {
constexpr std::uint32_t kChanges = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM |
                                   IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
}

InotifyFolderWatch::InotifyFolderWatch()
    : queue_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), stop_(eventfd(0, EFD_CLOEXEC)) {}

InotifyFolderWatch::~InotifyFolderWatch() {
  if (reader_.joinable()) {
    const std::uint64_t one = 1;
    (void)!::write(stop_, &one, sizeof one);
    reader_.join();
  }
  if (queue_ >= 0) ::close(queue_);
  if (stop_ >= 0) ::close(stop_);
}

bool InotifyFolderWatch::watch(const std::filesystem::path& folder, std::function<void()> changed) {
  if (queue_ < 0 || stop_ < 0) return false;
  std::lock_guard lock(mutex_);
  const int wd = inotify_add_watch(queue_, folder.c_str(), kChanges);
  if (wd < 0) return false;
  // inotify gives the same watch descriptor when the same folder is watched again, so its earlier
  // callback is replaced.
  callbacks_[wd] = std::move(changed);
  if (!reader_.joinable()) reader_ = std::thread([this] { read_events(); });
  return true;
}

void InotifyFolderWatch::read_events() {
  base::name_this_thread("zevrik-watch");
  std::vector<char> buffer(16 * (sizeof(inotify_event) + 256));
  for (;;) {
    pollfd fds[2] = {{queue_, POLLIN, 0}, {stop_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // The stop signal is checked first, so it ends the reader even when events are still queued.
    if (fds[1].revents) return;
    const ssize_t n = ::read(queue_, buffer.data(), buffer.size());
    if (n <= 0) continue;
    // Each folder told once per read, however many of its entries changed.
    std::map<int, bool> gone;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      gone[e->wd] = gone[e->wd] || (e->mask & IN_IGNORED) != 0;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
    std::vector<std::function<void()>> calls;
    {
      std::lock_guard lock(mutex_);
      // Callbacks are copied out and run after the lock is released, so a callback may call watch
      // without deadlocking. A watch that ended (IN_IGNORED) still gets this last call and then
      // loses its callback.
      for (const auto& [wd, ended] : gone) {
        auto it = callbacks_.find(wd);
        if (it == callbacks_.end()) continue;
        calls.push_back(it->second);
        if (ended) callbacks_.erase(it);
      }
    }
    for (auto& call : calls) call();
  }
}

}  // namespace shell::linux_backend
