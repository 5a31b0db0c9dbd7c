#pragma once
// Thread names, and a named thread with a given stack size, started and joined for one result.
#include <pthread.h>

#include <cstring>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace base {

// Names the calling thread as /proc, top and debuggers show it (15 characters at most).
inline void name_this_thread(const std::string& name) {
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

template <class T>
std::expected<T, std::string> run_on_thread(const char* name, std::size_t stack_bytes,
                                            std::function<T()> work) {
  struct Job {
    std::function<T()> work;
    std::optional<T> result;
    const char* name;
  } job{std::move(work), std::nullopt, name};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  const int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        auto* j = static_cast<Job*>(p);
        pthread_setname_np(pthread_self(), j->name);
        j->result.emplace(j->work());
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

}  // namespace base
