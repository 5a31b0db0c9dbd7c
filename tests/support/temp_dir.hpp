#pragma once
// A new folder of the test's own under the system's temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <process.h>

#include <atomic>
#include <random>
#else
#include <stdlib.h>
#endif

namespace testing_support {

inline std::filesystem::path fresh_temp_dir(const std::string& prefix) {
  const auto base = std::filesystem::temp_directory_path();
#if defined(_WIN32)
  // No mkdtemp there: a name no other run can have made, created or failed.
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto dir = base / (prefix + "-" + std::to_string(::_getpid()) + "-" +
                       std::to_string(counter++) + "-" + std::to_string(random()));
    std::error_code ec;
    if (std::filesystem::create_directory(dir, ec)) return dir;
  }
  ADD_FAILURE() << "no fresh folder under " << base;
  return {};
#else
  std::string pattern = (base / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp " << pattern;
  return pattern;
#endif
}

}  // namespace testing_support
