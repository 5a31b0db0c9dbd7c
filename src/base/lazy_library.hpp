#pragma once
// A shared library loaded with the program's first call into it instead of at start: the
// program's calls go through entries written at build time (cmake/lazy_entries.cmake), each of
// which binds itself here on its first call. Linux only.
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

#include "base/fatal.hpp"
#include "base/log.hpp"

namespace base {

struct LazyLibrary {
  const char* soname;
  const char* what;  // how the log names it
  void** slots;
  const char* const* names;
  std::once_flag once{};
  void* handle = nullptr;
};

inline void* bind_lazy_entry(LazyLibrary& library, std::size_t index) {
  std::call_once(library.once, [&library] {
    // Already there means something loaded it before its first use (linked into the program,
    // or loaded by another library): said in the log, since the start then pays for it.
    const bool already = dlopen(library.soname, RTLD_NOW | RTLD_NOLOAD) != nullptr;
    const auto start = std::chrono::steady_clock::now();
    library.handle = dlopen(library.soname, RTLD_NOW | RTLD_GLOBAL);
    if (!library.handle) fatal(std::string(library.what) + " did not load: " + dlerror());
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    if (already) {
      log_warn(std::string(library.what) + ": already loaded before its first use");
    } else {
      log_info(std::string(library.what) + ": loaded in " + std::to_string(ms) + " ms");
    }
  });
  const char* name = library.names[index];
  void* function = dlsym(library.handle, name);
  if (!function) fatal(std::string(library.what) + " has no " + name);
  std::atomic_ref<void*>(library.slots[index]).store(function, std::memory_order_release);
  return function;
}

}  // namespace base
