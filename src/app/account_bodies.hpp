#pragma once
// The command bodies that call the service: each reads the settings for the service's address
// and answers from a runtime worker.
#include "shell/app.hpp"

namespace app {

void auth_status_command(shell::App& app, shell::CommandCall& call);
void auth_logout_command(shell::App& app, shell::CommandCall& call);
void auth_start_command(shell::App& app, shell::CommandCall& call);
void auth_poll_command(shell::App& app, shell::CommandCall& call);
void recent_uploads_command(shell::App& app, shell::CommandCall& call);
void delete_upload_command(shell::App& app, shell::CommandCall& call);

}  // namespace app
