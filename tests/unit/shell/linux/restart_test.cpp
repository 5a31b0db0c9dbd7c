// Restart after an update: the process is replaced by the new file, with the same arguments.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/scratch_dir.hpp"

#ifndef RESTART_PROBE
#error RESTART_PROBE names the probe program
#endif

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

TEST(Restart, RunsTheInstalledFileWithTheSameArguments) {
  const auto dir = scratch_dir();
  const fs::path program = dir / "zevrik app";
  fs::copy_file(RESTART_PROBE, program);
  fs::permissions(program, fs::perms(0755));
  // The "new version": records what it was started with.
  const fs::path replacement = dir / "new";
  const fs::path record = dir / "record";
  write_file(replacement,
             "#!/bin/sh\nprintf 'new' >> \"$2\"\nfor a in \"$@\"; do printf ' [%s]' \"$a\" >> "
             "\"$2\"; done\necho >> \"$2\"\n");

  const std::string cmd = "'" + program.string() + "' '" + replacement.string() + "' '" +
                          record.string() + "' --minimized 'two words' ''";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string args =
      " [" + replacement.string() + "] [" + record.string() + "] [--minimized] [two words] []";
  EXPECT_EQ(read_file(record), "old" + args + "\nnew" + args + "\n");
  EXPECT_EQ(read_file(program), read_file(replacement));
}

}  // namespace
