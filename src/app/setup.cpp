#include "app/setup.hpp"

namespace zevrik {

std::expected<void, std::string> setup(shell::App&) { return {}; }

}  // namespace zevrik
