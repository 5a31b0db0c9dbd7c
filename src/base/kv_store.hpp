#pragma once
// A JSON key-value store file. One open store per file for the life of the process: the
// file is read on first open, later opens get the same store with the values set since.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace base {

// Far above any store the program writes (the settings are a few hundred bytes).
inline constexpr std::size_t kMaxStoreFileBytes = std::size_t{1} << 20;

struct StoreOptions {
  std::filesystem::path path;
  // Save this long after the last change; none means only explicit saves write the file.
  std::optional<std::chrono::milliseconds> auto_save;
  // A larger file is not read: the store starts empty, as for any unreadable file.
  std::size_t max_file_bytes = kMaxStoreFileBytes;
};

class KvStore {
 public:
  // The process's store for options.path, opened (and read) on first use. A missing or
  // unreadable file gives an empty store; only an unusable path is an error.
  static std::expected<std::shared_ptr<KvStore>, std::string> open(const StoreOptions& options);

  // A copy of the value, or none.
  std::optional<nlohmann::json> get(std::string_view key) const;
  // Replaces the value and schedules the automatic save.
  void set(const std::string& key, nlohmann::json value);
  // Writes the whole store now. On failure the values stay in memory and a pending
  // automatic save stays pending.
  std::expected<void, std::string> save();
  // Replaces the value and writes the whole store now, as one step: when the write fails the
  // previous value (or its absence) comes back, so later reads never see a record that is not
  // on disk.
  std::expected<void, std::string> set_and_save(const std::string& key, nlohmann::json value);

  const std::filesystem::path& path() const { return path_; }

  // The file's bytes for the given store contents: two-space indentation, keys in byte order.
  static std::string serialize(const nlohmann::json& entries);

  KvStore(std::filesystem::path path, std::optional<std::chrono::milliseconds> auto_save,
          nlohmann::json entries);
  ~KvStore();
  KvStore(const KvStore&) = delete;
  KvStore& operator=(const KvStore&) = delete;

 private:
  std::expected<void, std::string> save_locked();
  void auto_save_loop(std::stop_token stop);

  const std::filesystem::path path_;
  const std::optional<std::chrono::milliseconds> auto_save_;

  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  nlohmann::json entries_;  // always an object; std::map keeps keys in byte order
  std::optional<std::chrono::steady_clock::time_point> save_due_;
  std::jthread saver_;  // started by the first set when auto_save is on; last member
};

}  // namespace base
