#include "shell/linux/gtk/heap_policy.hpp"

#include <glib.h>
#include <malloc.h>

namespace shell::linux_backend {

namespace {
constexpr int kMmapThreshold = 1 << 20;
constexpr std::string_view kTunable = "glibc.malloc.mmap_threshold=";
}  // namespace

std::string tunables_with_mmap_threshold(std::string_view existing) {
  const std::string ours = std::string(kTunable) + std::to_string(kMmapThreshold);
  if (existing.empty()) return ours;
  if (existing.find(kTunable) != std::string_view::npos) return std::string(existing);
  return std::string(existing) + ":" + ours;
}

void keep_heaps_small() {
  // glibc raises its mmap threshold to the size of each large block freed, so after the first
  // capture every frame-sized block lands on a heap, and a heap keeps what was freed in it. A
  // fixed threshold stops that; the web process needs it most (a freed render buffer stayed on
  // its compositor thread's heap), and reads it from the environment when WebKit starts it.
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  const char* existing = g_getenv("GLIBC_TUNABLES");
  g_setenv("GLIBC_TUNABLES", tunables_with_mmap_threshold(existing ? existing : "").c_str(), TRUE);
  // Every thread that allocates gets a heap of its own by default, up to eight per core: the
  // runtime's pool and the encoder's workers each left one behind, mostly free, one more every
  // few captures. Two heaps are plenty for a program that waits most of the time.
  mallopt(M_ARENA_MAX, 2);
}

}  // namespace shell::linux_backend
