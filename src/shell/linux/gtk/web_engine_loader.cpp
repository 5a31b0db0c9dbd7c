// The web engine (WebKitGTK with JavaScriptCore, libsoup and about ninety libraries under them)
// is loaded with the program's first call into it, once the tray shows, not when the program
// starts: loading and relocating them took most of the time to the tray icon. The program's
// calls into the engine go through entries written at build time (web_engine_entries.cmake);
// each binds itself here on its first call.
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

#include "base/fatal.hpp"
#include "base/log.hpp"

extern "C" {
extern void* zevrik_web_engine_slots[];
extern const char* const zevrik_web_engine_names[];
__attribute__((visibility("hidden"))) void* zevrik_web_engine_bind(std::size_t index);
}

namespace {

void* load_engine() {
  // Already there means something loaded it before its first use: linked into the program, or
  // loaded by another library. Said in the log, since the start then pays for it.
  const bool already = dlopen(ZEVRIK_WEB_ENGINE_LIBRARY, RTLD_NOW | RTLD_NOLOAD) != nullptr;
  const auto start = std::chrono::steady_clock::now();
  void* engine = dlopen(ZEVRIK_WEB_ENGINE_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
  if (!engine) base::fatal(std::string("the web engine did not load: ") + dlerror());
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  if (already) {
    base::log_warn("web engine: already loaded before its first use");
  } else {
    base::log_info("web engine: loaded in " + std::to_string(ms) + " ms");
  }
  return engine;
}

}  // namespace

void* zevrik_web_engine_bind(std::size_t index) {
  static void* const engine = load_engine();
  const char* name = zevrik_web_engine_names[index];
  void* function = dlsym(engine, name);
  if (!function) base::fatal(std::string("the web engine has no ") + name);
  std::atomic_ref<void*>(zevrik_web_engine_slots[index]).store(function, std::memory_order_release);
  return function;
}
