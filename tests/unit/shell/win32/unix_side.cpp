/*
 * Runs Unix shell commands from a Windows test process and collects their results through files in
 * a fresh Unix folder. windows_path turns a Unix path into a Z: path, unix_temp_dir makes a folder
 * unique to the process and the call, and run_unix wraps the command so the shell writes standard
 * output, standard error and finally the exit status into that folder. The caller polls for the
 * status file and only then reads the other two, so the status file marks the end of the command.
 */
#include "unix_side.hpp"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace win32_test {

// Each byte is widened on its own and never decoded, so "/tmp/a" becomes "Z:\tmp\a" and a
// multibyte character turns into several wide characters.
std::wstring windows_path(const std::string& unix_path) {
  std::wstring path = L"Z:";
  for (char c : unix_path) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return path;
}

std::string unix_temp_dir() {
  // Shared by all calls, so two calls in one process still get different folders, ending "-42-0"
  // and then "-42-1" for process 42.
  static std::atomic<int> counter{0};
  // Wine hands the Unix environment on, so TMPDIR is the Unix side's temporary folder.
  const char* tmp = std::getenv("TMPDIR");
  // Only an absolute TMPDIR is taken; an unset, empty or relative one falls back to /tmp.
  const std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
  const std::string dir = base + "/zevrik-wine-" + std::to_string(GetCurrentProcessId()) + "-" +
                          std::to_string(counter++);
  // The result is not checked, so an existing folder is reused without notice.
  CreateDirectoryW(windows_path(dir).c_str(), nullptr);
  return dir;
}

namespace {

std::optional<std::string> read_file(const std::string& unix_path) {
  std::ifstream in(std::filesystem::path(windows_path(unix_path)), std::ios::binary);
  // A missing file gives none; run_unix reads that as "not finished yet".
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// One argument of a Windows command line, which Wine splits into the Unix argv.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : s) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

}  // namespace

std::optional<UnixResult> run_unix(const std::string& command_line) {
  const std::string dir = unix_temp_dir();
  // The braces make both redirections cover the whole command, and the newline before "}" closes
  // the group even when the command ends in a comment. The status goes to status.part and is then
  // moved, so a poller never reads a half-written status.
  const std::string script = "{ " + command_line + "\n} >" + dir + "/out 2>" + dir +
                             "/err; echo $? >" + dir + "/status.part; mv " + dir + "/status.part " +
                             dir + "/status";
  std::wstring line = L"/bin/sh -c ";
  // The cast through unsigned char keeps bytes of 0x80 and above from turning into negative wide
  // characters.
  for (char c : quoted(script)) line += static_cast<wchar_t>(static_cast<unsigned char>(c));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    return std::nullopt;
  }
  // The process is never waited on, so both handles are closed at once.
  if (pi.hProcess) CloseHandle(pi.hProcess);
  if (pi.hThread) CloseHandle(pi.hThread);
  // A bound that only a hung command reaches: then the test fails instead of hanging.
  for (int i = 0; i < 6000; ++i) {
    if (auto status = read_file(dir + "/status")) {
      UnixResult result;
      // The status is echo's text, such as "1\n", which gives 1.
      result.status = std::stoi(*status);
      result.output = read_file(dir + "/out").value_or("");
      result.errors = read_file(dir + "/err").value_or("");
      return result;
    }
    Sleep(10);
  }
  return std::nullopt;
}

}  // namespace win32_test
