#pragma once
// AppError by name only, for headers that declare functions returning or taking it; a file that
// builds, reads or returns one includes base/app_error.hpp.
namespace base {

struct AppError;

}  // namespace base
