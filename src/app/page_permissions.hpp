#pragma once
// The built-in capability as the shell's page permissions.
#include <memory>

#include "shell/builder.hpp"

namespace app {

std::shared_ptr<shell::PagePermissions> make_page_permissions();

}  // namespace app
