#pragma once
// How glibc's allocator keeps memory in this process and in the web engine's processes.
#include <string>
#include <string_view>

namespace shell::linux_backend {

// Large blocks (captured frames, PNGs, the web engine's full-screen render buffers) get mappings
// of their own at every size, and this process's threads share two heaps instead of one each.
// Call first thing: the web engine's processes take the setting from the environment.
void keep_heaps_small();

// GLIBC_TUNABLES as it was plus the fixed mmap threshold; one the user set stays as it is.
std::string tunables_with_mmap_threshold(std::string_view existing);

}  // namespace shell::linux_backend
