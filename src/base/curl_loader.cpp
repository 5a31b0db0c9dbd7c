// libcurl and the libraries under it (TLS, Kerberos, LDAP, SSH, ...: a quarter of what the
// program would map at start) are loaded with the first request, not when the program starts.
#include <cstddef>

#include "base/lazy_library.hpp"

extern "C" {
extern void* zevrik_http_client_slots[];
extern const char* const zevrik_http_client_names[];
__attribute__((visibility("hidden"))) void* zevrik_http_client_bind(std::size_t index);
}

void* zevrik_http_client_bind(std::size_t index) {
  static base::LazyLibrary client{ZEVRIK_HTTP_CLIENT_LIBRARY, "HTTP client",
                                  zevrik_http_client_slots, zevrik_http_client_names};
  return base::bind_lazy_entry(client, index);
}
