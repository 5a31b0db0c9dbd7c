#pragma once
// The front end's built files, carried in the executable as brotli streams and decoded only when a
// web view asks for one, plus the script hashes the page policy needs.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "base/app_error.hpp"

namespace config {

struct EmbeddedAsset {
  std::string_view path;  // with a leading "/"
  std::span<const std::uint8_t> compressed;
  std::size_t decoded_size = 0;
};

struct PageScriptHashes {
  std::string_view page;
  std::span<const std::string_view> hashes;
};

struct EmbeddedAssets {
  std::span<const EmbeddedAsset> table;  // sorted by path
  // Hash sources ('sha256-...') that every page's policy allows.
  std::span<const std::string_view> every_page_script_hashes;
  std::span<const PageScriptHashes> page_script_hashes;
  // The script the shell places in every page; the every-page hash is its hash.
  std::string_view init_script;
};

// The table built into this program (generated from the front end at build time).
const EmbeddedAssets& embedded_assets();

// Exact match on the key; the URL's fragment and query must already be gone.
const EmbeddedAsset* find_asset(const EmbeddedAssets& assets, std::string_view path);

// Hash sources of one page beyond the every-page list; empty for a page without any.
std::span<const std::string_view> page_script_hashes(const EmbeddedAssets& assets,
                                                     std::string_view page);

// The file's bytes; OTHER when the stream is damaged or its length differs from the table's.
std::expected<std::vector<std::uint8_t>, base::AppError> decode_asset(const EmbeddedAsset& asset);

}  // namespace config
