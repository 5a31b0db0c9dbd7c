#pragma once
// A fresh folder per test under one folder of this process, and whole-file reads and writes.
// Open stores live for the whole process, so no two tests share a path; the process's folder
// is removed at exit, after they have gone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testing_support {

inline std::filesystem::path scratch_dir() {
  struct Root {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("zevrik-tests-" + std::to_string(::getpid()));
    ~Root() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static Root root;
  static int counter = 0;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "suite";
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  auto dir = root.path / (name + "-" + std::to_string(counter++));
  // A folder left by an earlier process of the same id is not this test's.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  std::filesystem::create_directories(dir);
  return dir;
}

// Creates the parent folders first.
inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Empty for a file that cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace testing_support
