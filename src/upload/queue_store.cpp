#include "upload/queue_store.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

#include "base/file_replace.hpp"
#include "base/log.hpp"
#include "base/regular_file.hpp"
#include "base/utf8.hpp"
#include "base/whole_file.hpp"
#include "shell/paths.hpp"
#include "upload/plain_file_name.hpp"

namespace upload {
namespace fs = std::filesystem;

namespace {

// The ids a pass is uploading now, and whether each was removed meanwhile. Record writes and
// removals take the lock, so a removal either comes before a write (which then does not
// happen) or after it (and deletes what it wrote).
struct InFlight {
  std::mutex mutex;
  std::map<std::string, bool, std::less<>> removed;
};

InFlight& in_flight() {
  static InFlight instance;
  return instance;
}

// Each unreadable record is logged the first time a listing meets it.
bool first_sight(const fs::path& path) {
  static std::mutex mutex;
  static std::set<fs::path> seen;
  std::lock_guard lock(mutex);
  return seen.insert(path).second;
}

std::uint64_t written_seconds(const fs::path& path) {
  std::error_code ec;
  const auto written = fs::last_write_time(path, ec);
  if (ec) return 0;
  const auto since = std::chrono::file_clock::to_sys(written).time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

QueueItem unreadable_item(const fs::path& path, const std::string& why) {
  QueueItem item;
  item.id = path.stem().string();
  item.createdAt = written_seconds(path);
  item.lastError = "kayıt okunamadı: " + why;
  item.failed = true;
  item.unreadable = true;
  if (first_sight(path)) base::log_warn("kuyruk: " + item.id + ": " + *item.lastError);
  return item;
}

std::string undecodable_reason(std::string_view text) {
  if (base::utf8_lossy(text) != text) return "UTF-8 olmayan bayt";
  return "kuyruk kaydı değil";
}

}  // namespace

UploadInFlight::UploadInFlight(std::string id) : id_(std::move(id)) {
  auto& flight = in_flight();
  std::lock_guard lock(flight.mutex);
  flight.removed[id_] = false;
}

UploadInFlight::~UploadInFlight() {
  auto& flight = in_flight();
  std::lock_guard lock(flight.mutex);
  flight.removed.erase(id_);
}

bool UploadInFlight::removed() const {
  auto& flight = in_flight();
  std::lock_guard lock(flight.mutex);
  auto found = flight.removed.find(id_);
  return found != flight.removed.end() && found->second;
}

nlohmann::ordered_json queue_item_to_json(const QueueItem& item) {
  return base::record::to_json(item);
}

std::string serialize_queue_item(const QueueItem& item) { return base::record::to_text(item); }

nlohmann::json queue_item_to_value(const QueueItem& item) {
  return nlohmann::json(queue_item_to_json(item));
}

std::optional<QueueItem> read_queue_item(std::string_view text) {
  auto item = base::record::read_text<QueueItem>(text, base::record::Form::Object);
  // The id names the item's files: one that reaches outside the folder is not ours.
  if (!item || !is_plain_file_name(item->id)) return std::nullopt;
  return item;
}

std::expected<fs::path, base::AppError> queue_dir(shell::App&) {
  fs::path folder = shell::app_data_dir() / "queue";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(base::app_error_from_io(ec));
  return folder;
}

fs::path queue_bin_path(const fs::path& folder, std::string_view id) {
  return folder / (std::string(id) + ".bin");
}

fs::path queue_json_path(const fs::path& folder, std::string_view id) {
  return folder / (std::string(id) + ".json");
}

std::expected<void, base::AppError> save_queue_item(const fs::path& folder, const QueueItem& item) {
  auto& flight = in_flight();
  std::lock_guard lock(flight.mutex);
  if (auto found = flight.removed.find(item.id); found != flight.removed.end() && found->second) {
    return {};
  }
  // The temporary name ends in ".tmp-...", never ".json", so listings pass it over.
  if (auto written =
          base::replace_file(queue_json_path(folder, item.id), serialize_queue_item(item));
      !written) {
    return std::unexpected(base::AppError::storage(written.error()));
  }
  return {};
}

std::expected<void, base::AppError> save_queued_image(const fs::path& folder, const QueueItem& item,
                                                      const std::vector<std::uint8_t>& bytes) {
  const fs::path bin = queue_bin_path(folder, item.id);
  // Whatever fails, no image (an empty or partial one on a full disk included) stays behind
  // without its record.
  auto written = base::write_whole_file(bin, bytes);
  if (written) written = save_queue_item(folder, item);
  if (!written) {
    std::error_code ignored;
    fs::remove(bin, ignored);
  }
  return written;
}

std::expected<std::vector<QueueItem>, base::AppError> list_queue(shell::App& app) {
  auto folder = queue_dir(app);
  if (!folder) return std::unexpected(folder.error());
  std::vector<QueueItem> items;
  std::error_code ec;
  fs::directory_iterator it(*folder, ec);
  if (ec) return std::unexpected(base::app_error_from_io(ec));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(base::app_error_from_io(ec));
    const fs::path& path = it->path();
    if (path.extension() != ".json") continue;
    // One entry that cannot be read must not hold back the rest of the queue, nor vanish.
    // A link or a FIFO in the folder is no record of ours, whatever it points at.
    auto bytes = base::read_regular_file(path, kMaxQueueRecordBytes);
    if (!bytes) {
      items.push_back(unreadable_item(path, bytes.error().text));
      continue;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (auto item = read_queue_item(text)) {
      items.push_back(std::move(*item));
    } else {
      items.push_back(unreadable_item(path, undecodable_reason(text)));
    }
  }
  if (ec) return std::unexpected(base::app_error_from_io(ec));
  std::ranges::stable_sort(items, {}, &QueueItem::createdAt);
  return items;
}

std::vector<fs::path> sweep_queue_leftovers(const fs::path& folder, const fs::path& settings_file,
                                            std::chrono::seconds min_age) {
  auto removed = base::remove_leftover_temporaries(folder, {}, min_age);
  auto settings = base::remove_leftover_temporaries(settings_file.parent_path(),
                                                    settings_file.filename().string(), min_age);
  removed.insert(removed.end(), settings.begin(), settings.end());

  const auto now = fs::file_time_type::clock::now();
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& bin = it->path();
    std::error_code entry_ec;
    if (bin.extension() != ".bin" || !it->is_regular_file(entry_ec)) continue;
    fs::path record = bin;
    record.replace_extension(".json");
    // A record that cannot be looked at counts as present: only a sure orphan goes.
    const bool has_record = fs::symlink_status(record, entry_ec).type() != fs::file_type::not_found;
    const auto written = it->last_write_time(entry_ec);
    if (has_record || entry_ec || now - written < min_age) continue;
    if (fs::remove(bin, entry_ec)) removed.push_back(bin);
  }
  for (const auto& path : removed) base::log_info("kuyruk: artık dosya silindi: " + path.string());
  return removed;
}

std::expected<void, base::AppError> remove_queue_files(shell::App& app, std::string_view id) {
  if (!is_plain_file_name(id)) return {};
  auto folder = queue_dir(app);
  if (!folder) return std::unexpected(folder.error());
  auto& flight = in_flight();
  std::lock_guard lock(flight.mutex);
  if (auto found = flight.removed.find(id); found != flight.removed.end()) found->second = true;
  // The record first: a pass that meets the item after this never finds it without its image.
  std::error_code ignored;
  fs::remove(queue_json_path(*folder, id), ignored);
  fs::remove(queue_bin_path(*folder, id), ignored);
  return {};
}

std::expected<void, base::AppError> mark_attempt_failed(shell::App& app, QueueItem& item,
                                                        std::string error_text) {
  ++item.attempts;  // unsigned: wraps
  item.lastError = std::move(error_text);
  item.failed = item.attempts >= 3;
  auto folder = queue_dir(app);
  if (!folder) return std::unexpected(folder.error());
  return save_queue_item(*folder, item);
}

}  // namespace upload
