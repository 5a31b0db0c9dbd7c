#pragma once
// Environment variables set and removed by tests, on POSIX and on Windows (no setenv there).
#include <cstdlib>
#include <filesystem>
#include <string>

namespace test_env {

inline void set(const char* name, const std::string& value) {
#if defined(_WIN32)
  ::_putenv_s(name, value.c_str());
#else
  ::setenv(name, value.c_str(), 1);
#endif
}

// A path as the C runtime's narrow environment holds it.
inline void set(const char* name, const std::filesystem::path& value) { set(name, value.string()); }
inline void set(const char* name, const char* value) { set(name, std::string(value)); }

inline void unset(const char* name) {
#if defined(_WIN32)
  ::_putenv_s(name, "");
#else
  ::unsetenv(name);
#endif
}

}  // namespace test_env
