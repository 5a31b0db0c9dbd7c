#pragma once
// Labels of the program's own fixed windows, for the layers that must find them without
// reaching up to the code that builds them.

namespace state {

inline constexpr const char* kMainLabel = "main";
inline constexpr const char* kToastLabel = "toast";

}  // namespace state
