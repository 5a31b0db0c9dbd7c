#pragma once
// The running program's own file and command line, and starting it afresh in place.
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace shell::linux_backend {

// The program's file; read it at start, before an update can replace the file.
std::expected<std::filesystem::path, std::string> current_executable();

// The command line the process was started with, argv[0] first.
std::vector<std::string> current_arguments();

// Runs executable with args (args[0] being argv[0]) in place of this process, so the new
// program takes over the single-instance name the moment this one is gone. Returns only on
// failure, with the reason.
std::string restart_process(const std::filesystem::path& executable,
                            const std::vector<std::string>& args);

}  // namespace shell::linux_backend
