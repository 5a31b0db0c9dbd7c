// Stands in for the program in the restart test: installs the replacement file over its own
// executable, as an update does, records its arguments, and restarts into the new file.
// Usage: restart_probe <replacement> <record> [arguments...]
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/linux/plugins/process_control.hpp"
#include "shell/linux/updater/updater.hpp"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  auto self = shell::linux_backend::current_executable();
  const auto args = shell::linux_backend::current_arguments();
  if (!self) return 3;
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (auto done = shell::linux_backend::install_executable(
          *self, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
      !done) {
    std::fprintf(stderr, "%s\n", done.error().c_str());
    return 4;
  }
  {
    std::ofstream record(argv[2], std::ios::app);
    record << "old";
    for (std::size_t i = 1; i < args.size(); ++i) record << " [" << args[i] << "]";
    record << "\n";
  }
  const std::string error = shell::linux_backend::restart_process(*self, args);
  std::fprintf(stderr, "%s\n", error.c_str());
  return 5;
}
