#pragma once
// The offline queue on disk: per item, <id>.bin with the image bytes and <id>.json with its
// record. The files are the whole state; every operation reads the folder afresh.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_error.hpp"
#include "base/record.hpp"
#include "shell/app.hpp"

namespace upload {

// One waiting upload, as stored in its .json file and shown by the page.
#define ZEVRIK_QUEUE_ITEM_FIELDS(FIELD)        \
  FIELD(id, std::string)                       \
  FIELD(filename, std::string)                 \
  FIELD(mime, std::string)                     \
  FIELD(createdAt, std::uint64_t)              \
  FIELD(attempts, std::uint32_t)               \
  FIELD(lastError, std::optional<std::string>) \
  FIELD(failed, bool)

struct QueueItem {
  ZEVRIK_QUEUE_ITEM_FIELDS(ZEVRIK_RECORD_MEMBER)
  // In memory only: the record on disk could not be decoded. Listed as given up, with
  // lastError saying why, so the user can remove it; never tried and never written.
  bool unreadable = false;

  bool operator==(const QueueItem&) const = default;
};
ZEVRIK_DESCRIBE_RECORD(QueueItem, ZEVRIK_QUEUE_ITEM_FIELDS)

// The seven members in declaration order, lastError null when none.
nlohmann::ordered_json queue_item_to_json(const QueueItem& item);
// The same object as compact JSON text.
std::string serialize_queue_item(const QueueItem& item);
// The generic form, whose keys come out sorted (for the toast payload).
nlohmann::json queue_item_to_value(const QueueItem& item);

// The strict read form: one object with every required member of its type; lastError may be
// missing, other members are ignored, a member given twice is refused, and so is an id that is
// not a plain file name.
std::optional<QueueItem> read_queue_item(std::string_view text);

// <application data folder>/queue, created on every call.
std::expected<std::filesystem::path, base::AppError> queue_dir(shell::App& app);

std::filesystem::path queue_bin_path(const std::filesystem::path& folder, std::string_view id);
std::filesystem::path queue_json_path(const std::filesystem::path& folder, std::string_view id);

// Written beside its final name and renamed into place, so a reader never meets half a record.
// An item removed while a pass uploads it is not written (and that is no failure).
std::expected<void, base::AppError> save_queue_item(const std::filesystem::path& folder,
                                                    const QueueItem& item);

// Writes the image, then its record; the image is removed again when either write fails, so
// no image stays behind that nothing would ever list.
std::expected<void, base::AppError> save_queued_image(const std::filesystem::path& folder,
                                                      const QueueItem& item,
                                                      const std::vector<std::uint8_t>& bytes);

// A record file larger than this is not read (records are a few hundred bytes).
inline constexpr std::size_t kMaxQueueRecordBytes = std::size_t{1} << 20;

// Every record, oldest createdAt first; records with equal times keep listing order. A record
// that cannot be read or decoded (too large, not UTF-8, not a queue record, a folder) is
// listed as an unreadable item named after its file, and logged once per process.
std::expected<std::vector<QueueItem>, base::AppError> list_queue(shell::App& app);

// The longest one write of a queue item can take: a lone .bin older than this was left by a
// crash between the image and its record, not by an upload still writing.
inline constexpr std::chrono::seconds kQueueLeftoverAge{15 * 60};

// At the worker's start: removes what only a crash leaves behind, the temporaries of queue
// records and of the settings file, and every .bin without its .json older than min_age.
// Each removal is logged; gives back what was removed.
std::vector<std::filesystem::path> sweep_queue_leftovers(
    const std::filesystem::path& folder, const std::filesystem::path& settings_file,
    std::chrono::seconds min_age = kQueueLeftoverAge);

// While it lives, the item with this id is being uploaded by a pass: a removal meanwhile wins,
// and no later write brings the item's record back.
class UploadInFlight {
 public:
  explicit UploadInFlight(std::string id);
  ~UploadInFlight();
  UploadInFlight(const UploadInFlight&) = delete;
  UploadInFlight& operator=(const UploadInFlight&) = delete;
  // Whether the user removed the item since this began.
  bool removed() const;

 private:
  std::string id_;
};

// Deletes both files of an item; missing files are fine, an id that is not a plain file name
// deletes nothing.
std::expected<void, base::AppError> remove_queue_files(shell::App& app, std::string_view id);

// Counts one failed attempt (the item gives up at its third) and saves the item.
std::expected<void, base::AppError> mark_attempt_failed(shell::App& app, QueueItem& item,
                                                        std::string error_text);

}  // namespace upload
