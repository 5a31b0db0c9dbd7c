/*
 * Checks that tunables_with_mmap_threshold appends a glibc.malloc.mmap_threshold of 1048576 bytes
 * (1 MiB) to an existing tunables string, joined by a colon, and leaves any threshold already
 * present untouched.
 */
#include "shell/linux/gtk/heap_policy.hpp"

#include <gtest/gtest.h>

namespace {

using shell::linux_backend::tunables_with_mmap_threshold;

TEST(HeapPolicy, AddsTheThresholdAndKeepsWhatTheUserSet) {
  struct Case {
    const char* existing;
    const char* expected;
  };
  // An empty input gives the setting alone, with no leading colon.
  const Case cases[] = {
      {"", "glibc.malloc.mmap_threshold=1048576"},
      {"glibc.malloc.arena_max=4", "glibc.malloc.arena_max=4:glibc.malloc.mmap_threshold=1048576"},
      // The user's own threshold wins, and starting twice does not add ours again.
      {"glibc.malloc.mmap_threshold=65536", "glibc.malloc.mmap_threshold=65536"},
      {"glibc.malloc.mmap_threshold=1048576", "glibc.malloc.mmap_threshold=1048576"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tunables_with_mmap_threshold(c.existing), c.expected)
        << "from '" << c.existing << "'";
  }
}

}  // namespace
