#pragma once
#include <vector>

#include "shell/builder.hpp"

namespace shell::linux_backend {

// The shell's own page operations: events and the caller's window.
std::vector<Plugin> core_plugins();

}  // namespace shell::linux_backend
