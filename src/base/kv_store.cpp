#include "base/kv_store.hpp"

#include <map>

#include "base/file_read.hpp"
#include "base/file_replace.hpp"
#include "base/log.hpp"
#include "base/strict_json.hpp"
#include "base/thread.hpp"

namespace base {
namespace fs = std::filesystem;

namespace {

// A file that cannot be used gives an empty store, with one warning saying why; the file stays
// as it is until the next save.
nlohmann::json read_entries(const fs::path& path, std::size_t max_bytes) {
  auto unusable = [&path](std::string why) {
    // A parser's error quotes the token it stopped in, which may be the whole file.
    constexpr std::size_t kMaxReason = 200;
    if (why.size() > kMaxReason) why = why.substr(0, kMaxReason) + "...";
    log_warn("store: " + path.string() + " okunamadı: " + why);
    return nlohmann::json::object();
  };
  auto text = read_file(path, max_bytes);
  if (!text) {
    if (text.error() == std::errc::no_such_file_or_directory) return nlohmann::json::object();
    return unusable(text.error().message());
  }
  auto parsed = parse_json_limited(*text, DuplicateKeys::KeepLast);
  if (!parsed) return unusable(parsed.error());
  if (!parsed->is_object()) return unusable("not a JSON object");
  return std::move(*parsed);
}

struct Registry {
  std::mutex mutex;
  std::map<fs::path, std::shared_ptr<KvStore>> stores;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

std::expected<std::shared_ptr<KvStore>, std::string> KvStore::open(const StoreOptions& options) {
  if (options.path.empty() || !options.path.has_filename()) {
    return std::unexpected("cannot open store: no file name in \"" + options.path.string() + "\"");
  }
  std::error_code ec;
  fs::path key = fs::absolute(options.path, ec);
  if (ec)
    return std::unexpected("cannot open store " + options.path.string() + ": " + ec.message());
  key = key.lexically_normal();

  Registry& reg = registry();
  std::lock_guard lock(reg.mutex);
  auto found = reg.stores.find(key);
  if (found != reg.stores.end()) return found->second;
  auto store =
      std::make_shared<KvStore>(key, options.auto_save, read_entries(key, options.max_file_bytes));
  reg.stores.emplace(key, store);
  return store;
}

KvStore::KvStore(fs::path path, std::optional<std::chrono::milliseconds> auto_save,
                 nlohmann::json entries)
    : path_(std::move(path)), auto_save_(auto_save), entries_(std::move(entries)) {}

KvStore::~KvStore() {
  if (saver_.joinable()) {
    saver_.request_stop();
    changed_.notify_all();
    saver_.join();
  }
  // A change still waiting for its automatic save is written before the store goes.
  std::lock_guard lock(mutex_);
  if (save_due_) (void)save_locked();
}

std::optional<nlohmann::json> KvStore::get(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(key);
  if (found == entries_.end()) return std::nullopt;
  return *found;
}

void KvStore::set(const std::string& key, nlohmann::json value) {
  std::lock_guard lock(mutex_);
  entries_[key] = std::move(value);
  if (!auto_save_) return;
  save_due_ = std::chrono::steady_clock::now() + *auto_save_;
  if (!saver_.joinable()) {
    saver_ = std::jthread([this](std::stop_token stop) {
      name_this_thread("zevrik-save");
      auto_save_loop(stop);
    });
  }
  changed_.notify_all();
}

std::expected<void, std::string> KvStore::save() {
  std::lock_guard lock(mutex_);
  return save_locked();
}

std::expected<void, std::string> KvStore::set_and_save(const std::string& key,
                                                       nlohmann::json value) {
  std::lock_guard lock(mutex_);
  std::optional<nlohmann::json> previous;
  if (auto found = entries_.find(key); found != entries_.end()) previous = std::move(*found);
  const auto due = save_due_;
  entries_[key] = std::move(value);
  auto written = save_locked();
  if (written) return written;
  if (previous) {
    entries_[key] = std::move(*previous);
  } else {
    entries_.erase(key);
  }
  save_due_ = due;
  return written;
}

std::string KvStore::serialize(const nlohmann::json& entries) {
  // Invalid UTF-8 in a text is written as U+FFFD instead of failing the whole save.
  return entries.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::expected<void, std::string> KvStore::save_locked() {
  auto written = replace_file(path_, serialize(entries_));
  if (written) save_due_.reset();
  return written;
}

// Debounced: every change moves the due time; a failed save is not retried until the
// next change or the next explicit save.
void KvStore::auto_save_loop(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (!save_due_) {
      changed_.wait(lock, stop, [this] { return save_due_.has_value(); });
      continue;
    }
    const auto due = *save_due_;
    if (changed_.wait_until(lock, stop, due, [&] { return save_due_ != due; })) continue;
    if (stop.stop_requested()) break;
    if (!save_locked()) save_due_.reset();
  }
}

}  // namespace base
