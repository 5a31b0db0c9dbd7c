#pragma once
// Queue passes work off the offline queue: the worker's every 60 seconds and the page's forced
// retry. Only one pass runs at a time, so no item is uploaded twice.
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include "api/api_client.hpp"
#include "base/app_error_fwd.hpp"
#include "shell/app.hpp"

namespace upload {

inline constexpr std::chrono::milliseconds kQueueInterval{60'000};

// One pass over the queue in createdAt order; the number of items uploaded. A forced pass
// also tries items that have given up, each from a fresh start.
std::expected<std::uint64_t, base::AppError> process_queue(shell::App& app, bool force,
                                                           const api::ApiOptions& options = {});

// "queue-changed" with the payload null to every page.
std::expected<void, std::string> emit_queue_changed(shell::App& app);

// Started once by the setup hook: registers the device if needed, then a pass at once and
// another `interval` after the end of each pass, for the life of the process. No thread sleeps
// in between: the next pass is a timer on the runtime. While the passes find nothing to try and
// no page listens to "queue-changed", where the platform watches folders, the next pass waits
// for the queue folder to change (or for `queue_list`) and comes at the minute it would have.
void start_queue_worker(shell::App& app, std::chrono::milliseconds interval = kQueueInterval,
                        api::ApiOptions options = {});

void queue_retry_command(shell::App& app, shell::CommandCall& call);
void queue_list_command(shell::App& app, shell::CommandCall& call);
void queue_remove_command(shell::App& app, shell::CommandCall& call);

}  // namespace upload
