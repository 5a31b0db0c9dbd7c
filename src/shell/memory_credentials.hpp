/*
 * Keeps secrets in a map keyed by service and user, behind one mutex so tests may call it from
 * several threads. Each operation first checks its own failure text; when one is set it returns
 * that text as the error and leaves the map untouched. gets counts every get call, so a test can
 * see how often the store was read.
 */
#pragma once
// A credential store in memory, for tests. Failures can be switched on per operation.
#include <map>
#include <mutex>
#include <utility>

#include "shell/credentials.hpp"

namespace shell {

class MemoryCredentials : public Credentials {
 public:
  std::expected<std::optional<std::string>, std::string> get(std::string_view service,
                                                             std::string_view user) override {
    std::lock_guard lock(mutex_);
    // Counted before the failure check, so failed reads count too.
    ++gets_;
    if (fail_get_) return std::unexpected(*fail_get_);
    const auto it = entries_.find(key(service, user));
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }

  std::expected<void, std::string> set(std::string_view service, std::string_view user,
                                       std::string_view secret) override {
    std::lock_guard lock(mutex_);
    if (fail_set_) return std::unexpected(*fail_set_);
    // Overwrites any secret already stored for this pair.
    entries_[key(service, user)] = std::string(secret);
    return {};
  }

  std::expected<bool, std::string> remove(std::string_view service,
                                          std::string_view user) override {
    std::lock_guard lock(mutex_);
    if (fail_remove_) return std::unexpected(*fail_remove_);
    // True only when an entry was there; removing a missing pair is not an error.
    return entries_.erase(key(service, user)) > 0;
  }

  // Passing nullopt switches the failure off again.
  void fail_get(std::optional<std::string> text) {
    std::lock_guard l(mutex_);
    fail_get_ = std::move(text);
  }
  void fail_set(std::optional<std::string> text) {
    std::lock_guard l(mutex_);
    fail_set_ = std::move(text);
  }
  void fail_remove(std::optional<std::string> text) {
    std::lock_guard l(mutex_);
    fail_remove_ = std::move(text);
  }
  int gets() {
    std::lock_guard l(mutex_);
    return gets_;
  }

 private:
  static std::pair<std::string, std::string> key(std::string_view s, std::string_view u) {
    return {std::string(s), std::string(u)};
  }

  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> entries_;
  std::optional<std::string> fail_get_, fail_set_, fail_remove_;
  int gets_ = 0;
};

}  // namespace shell
