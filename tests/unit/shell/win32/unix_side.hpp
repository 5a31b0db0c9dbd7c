#pragma once
// The X side of a test under Wine: Unix commands (xclip, ImageMagick) that Wine starts for us.
// Wine gives a Unix process neither our pipes nor a handle to wait on, so the command writes
// its output to files and the test waits for the file that says it has ended.
#include <optional>
#include <string>

namespace win32_test {

struct UnixResult {
  int status = -1;
  std::string output;  // standard output, bytes as they came
  std::string errors;  // standard error
};

// Runs the line with /bin/sh and waits for it to end; none when it never does.
std::optional<UnixResult> run_unix(const std::string& command_line);

// A fresh Unix folder for a test's files (under /tmp), and its Windows name.
std::string unix_temp_dir();
std::wstring windows_path(const std::string& unix_path);

}  // namespace win32_test
