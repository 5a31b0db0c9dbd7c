#pragma once
// Readable failure output for AppError values.
#include <ostream>

#include "base/app_error.hpp"

namespace base {
inline void PrintTo(const AppError& e, std::ostream* os) {
  *os << error_code(e.kind) << " \"" << e.message << "\"";
}
}  // namespace base
