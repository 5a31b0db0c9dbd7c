// The web engine (WebKitGTK with JavaScriptCore, libsoup and about ninety libraries under them)
// is loaded with the program's first call into it, once the tray shows, not when the program
// starts: loading and relocating them took most of the time to the tray icon.
#include <cstddef>

#include "base/lazy_library.hpp"

extern "C" {
extern void* zevrik_web_engine_slots[];
extern const char* const zevrik_web_engine_names[];
__attribute__((visibility("hidden"))) void* zevrik_web_engine_bind(std::size_t index);
}

void* zevrik_web_engine_bind(std::size_t index) {
  // The one library to load: it brings JavaScriptCore and libsoup.
  static base::LazyLibrary engine{ZEVRIK_WEB_ENGINE_LIBRARY, "web engine", zevrik_web_engine_slots,
                                  zevrik_web_engine_names};
  return base::bind_lazy_entry(engine, index);
}
