#pragma once
#include <string>

namespace upload {

// A random version 4 UUID (RFC 4122 variant), lower-case 8-4-4-4-12 text.
std::string new_uuid_v4();

}  // namespace upload
