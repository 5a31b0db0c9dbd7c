#pragma once
// Media types by RFC 9110: type "/" subtype *( OWS ";" OWS [ name "=" ( token / quoted ) ] ).
#include <optional>
#include <string>
#include <string_view>

namespace api {

// The media type with type and subtype in lower case and its parameters as given;
// none when the text is not a media type.
std::optional<std::string> normalize_media_type(std::string_view text);

}  // namespace api
