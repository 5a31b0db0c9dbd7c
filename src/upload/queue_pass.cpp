#include "upload/queue_pass.hpp"

#include <filesystem>
#include <mutex>
#include <vector>

#include "api/upload.hpp"
#include "base/log.hpp"
#include "base/regular_file.hpp"
#include "base/whole_file.hpp"
#include "shell/folder_watch.hpp"
#include "shell/paths.hpp"
#include "state/app_settings.hpp"
#include "upload/after_upload.hpp"
#include "upload/app_device_token.hpp"
#include "upload/queue_store.hpp"

namespace upload {

namespace {

// Passes wait for each other: a pass lists the folder afresh, so it never meets an item that
// the pass before it has already uploaded and removed.
std::mutex pass_mutex;

// A failure that no retry can mend: the item is stored as given up (attempts 4).
std::expected<void, base::AppError> give_up(shell::App& app, QueueItem& item,
                                            const base::AppError& error) {
  item.attempts = 3;
  return mark_attempt_failed(app, item, base::app_error_message(error));
}

enum class Step { Next, Stop };

std::expected<Step, base::AppError> try_item(shell::App& app, QueueItem& item, bool force,
                                             std::uint64_t& count, const api::ApiOptions& options,
                                             bool& tried) {
  if (item.unreadable || (item.failed && !force)) return Step::Next;
  auto folder = queue_dir(app);
  if (!folder) return std::unexpected(folder.error());
  // From here a removal by the user wins: nothing below writes the record back.
  const UploadInFlight flight(item.id);
  // The image stays claimed until the item is uploaded and removed: another process working
  // this folder passes it over meanwhile, and after that finds it gone.
  auto claimed = base::claim_regular_file(queue_bin_path(*folder, item.id), api::kMaxUploadBytes);
  std::error_code ec;
  const bool has_record = std::filesystem::exists(queue_json_path(*folder, item.id), ec);
  if (!has_record) return Step::Next;
  tried = true;  // even one another process holds: the next pass tries it again
  if (!claimed) {
    using Kind = base::RegularFileError::Kind;
    if (claimed.error().kind == Kind::Held || claimed.error().kind == Kind::Gone) {
      base::log_info("kuyruk: " + item.id + ": başka bir süreç yüklüyor, geçildi");
      return Step::Next;
    }
    // An image that cannot be read never will be (a link or a FIFO is not read at all): that
    // item gives up, the others go on.
    const base::AppError unreadable = base::AppError::storage(claimed.error().text);
    base::log_warn("kuyruk: " + item.id + ": görüntü okunamadı: " + claimed.error().text);
    if (auto marked = give_up(app, item, unreadable); !marked)
      return std::unexpected(marked.error());
    return Step::Next;
  }
  if (force) {
    item.attempts = 0;
    item.failed = false;
    if (auto saved = save_queue_item(*folder, item); !saved) return std::unexpected(saved.error());
  }
  const std::vector<std::uint8_t>* bytes = &claimed->bytes;
  const state::Settings settings = state::load_settings(app);
  auto token = device_token(app, settings.apiUrl, options);
  if (!token) return std::unexpected(token.error());
  auto uploaded = api::upload_image(api::new_api_client(settings.apiUrl, options), *token, *bytes,
                                    item.filename, item.mime);
  if (uploaded) {
    if (auto removed = remove_queue_files(app, item.id); !removed) {
      return std::unexpected(removed.error());
    }
    after_upload(app, *uploaded, *bytes);
    ++count;
    return Step::Next;
  }
  // A busy or broken service (5xx, 429) is waited out like a lost connection.
  if (api::is_transient_failure(uploaded.error())) {
    if (auto marked = mark_attempt_failed(app, item, base::app_error_message(uploaded.error()));
        !marked) {
      return std::unexpected(marked.error());
    }
    return Step::Stop;
  }
  if (auto marked = give_up(app, item, uploaded.error()); !marked)
    return std::unexpected(marked.error());
  return Step::Next;
}

// One pass; tried tells whether it met an item it could try (uploaded or not).
std::expected<std::uint64_t, base::AppError> run_pass(shell::App& app, bool force,
                                                      const api::ApiOptions& options, bool& tried) {
  std::lock_guard one_pass(pass_mutex);
  std::uint64_t count = 0;
  auto items = list_queue(app);
  if (!items) return std::unexpected(items.error());
  for (QueueItem& item : *items) {
    auto step = try_item(app, item, force, count, options, tried);
    if (!step) return std::unexpected(step.error());
    if (*step == Step::Stop) break;
  }
  (void)emit_queue_changed(app);
  return count;
}

// A pass of the worker that found nothing to try, while no page listens to its event, changed
// nothing anyone could see, and the next one would do the same until the folder changes. So the
// worker then waits for the folder to change (or for a page to ask for the queue) instead of its
// clock, and takes the clock up again at the next minute of it, as if it had kept time.
struct Pause {
  std::mutex mutex;
  bool paused = false;
  bool changed = false;  // the folder changed, or a page asked, since the last pass began
  std::chrono::steady_clock::time_point since;
  std::function<void(std::chrono::milliseconds)> schedule;  // the next pass, after a delay
  std::chrono::milliseconds interval{0};
};

void wake(const std::shared_ptr<Pause>& pause) {
  std::lock_guard lock(pause->mutex);
  pause->changed = true;
  if (!pause->paused) return;
  pause->paused = false;
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - pause->since);
  const auto into_minute = pause->interval.count() > 0 ? waited % pause->interval : waited;
  pause->schedule(pause->interval - into_minute);
}

// Watches the folder from before the pass lists it, so no change after the listing goes unseen.
bool watch_folder(shell::App& app, const std::shared_ptr<Pause>& pause) {
  shell::FolderWatch* watch = app.platform().folders;
  if (watch == nullptr) return false;
  auto folder = queue_dir(app);
  if (!folder) return false;
  const std::weak_ptr<Pause> weak = pause;
  return watch->watch(*folder, [weak] {
    if (auto p = weak.lock()) wake(p);
  });
}

void worker_pass(shell::App& app, const std::shared_ptr<Pause>& pause, api::ApiOptions options) {
  {
    std::lock_guard lock(pause->mutex);
    pause->changed = false;
  }
  const bool watched = watch_folder(app, pause);
  bool tried = false;
  auto done = run_pass(app, false, options, tried);
  if (!done) base::log_warn("kuyruk: " + base::app_error_message(done.error()));
  // A pass that failed keeps its minute: it is told in the log each time.
  if (done && !tried && watched && !app.events().listens("queue-changed")) {
    std::lock_guard lock(pause->mutex);
    if (!pause->changed) {
      pause->paused = true;
      pause->since = std::chrono::steady_clock::now();
      return;
    }
  }
  pause->schedule(pause->interval);
}

void wake_queue_worker(shell::App& app) {
  if (auto pause = app.find_state<Pause>()) wake(pause);
}

}  // namespace

std::expected<std::uint64_t, base::AppError> process_queue(shell::App& app, bool force,
                                                           const api::ApiOptions& options) {
  bool tried = false;
  return run_pass(app, force, options, tried);
}

std::expected<void, std::string> emit_queue_changed(shell::App& app) {
  return app.events().emit_app_event("queue-changed", "null");
}

void start_queue_worker(shell::App& app, std::chrono::milliseconds interval,
                        api::ApiOptions options) {
  auto pause = std::make_shared<Pause>();
  pause->interval = interval;
  const std::weak_ptr<Pause> weak = pause;
  pause->schedule = [&app, weak, options](std::chrono::milliseconds delay) {
    app.runtime().spawn_after(delay, [&app, weak, options] {
      if (auto p = weak.lock()) worker_pass(app, p, options);
    });
  };
  app.register_state(pause);  // held for the life of the program
  shell::spawn_async_task(app, [&app, weak, options] {
    if (auto folder = queue_dir(app)) {
      sweep_queue_leftovers(*folder, shell::app_data_dir() / state::kSettingsFile);
    }
    const state::Settings settings = state::load_settings(app);
    if (auto token = device_token(app, settings.apiUrl, options); !token) {
      base::log_warn("cihaz kaydı: " + base::app_error_message(token.error()));
    }
    if (auto p = weak.lock()) worker_pass(app, p, options);
  });
}

void queue_retry_command(shell::App& app, shell::CommandCall& call) {
  auto count = process_queue(app, true);
  if (!count) return call.reply(shell::Reply::fail(base::app_error_to_json(count.error())));
  call.reply(shell::Reply::ok(nlohmann::json(*count)));
}

void queue_list_command(shell::App& app, shell::CommandCall& call) {
  // A page that shows the queue hears of it every minute again.
  wake_queue_worker(app);
  auto items = list_queue(app);
  if (!items) return call.reply(shell::Reply::fail(base::app_error_to_json(items.error())));
  std::string text = "[";
  for (std::size_t i = 0; i < items->size(); ++i) {
    if (i != 0) text += ',';
    text += serialize_queue_item((*items)[i]);
  }
  text += ']';
  call.reply({shell::Reply::Kind::Json, std::move(text), {}});
}

void queue_remove_command(shell::App& app, shell::CommandCall& call) {
  auto id = call.read_string("id");
  if (!id) return call.reply(shell::Reply::fail_text(id.error()));
  if (auto removed = remove_queue_files(app, *id); !removed) {
    return call.reply(shell::Reply::fail(base::app_error_to_json(removed.error())));
  }
  (void)emit_queue_changed(app);
  call.reply(shell::Reply::null());
}

}  // namespace upload
