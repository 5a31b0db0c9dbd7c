/*
 * Looks up and unpacks the embedded front-end files: find_asset binary-searches the path-sorted
 * table, page_script_hashes scans the per-page hash list, and decode_asset inflates one brotli
 * stream into a buffer of its recorded size.
 */
#include "config/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <string>

namespace config {

const EmbeddedAsset* find_asset(const EmbeddedAssets& assets, std::string_view path) {
  // lower_bound relies on the table being sorted by path; the equality check then rejects the next
  // larger key when the path is absent.
  auto it = std::ranges::lower_bound(assets.table, path, {}, &EmbeddedAsset::path);
  return it != assets.table.end() && it->path == path ? &*it : nullptr;
}

std::span<const std::string_view> page_script_hashes(const EmbeddedAssets& assets,
                                                     std::string_view page) {
  auto it = std::ranges::find(assets.page_script_hashes, page, &PageScriptHashes::page);
  if (it == assets.page_script_hashes.end()) return {};
  return it->hashes;
}

std::expected<std::vector<std::uint8_t>, base::AppError> decode_asset(const EmbeddedAsset& asset) {
  std::vector<std::uint8_t> out(asset.decoded_size);
  std::size_t size = out.size();
  // A stream that would decode to more than the recorded size fails here too: no room for it.
  auto result =
      BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &size, out.data());
  // A stream that ends early leaves size below decoded_size, and that is refused too.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset.decoded_size) {
    return std::unexpected(base::AppError::other("embedded asset " + std::string(asset.path) +
                                                 " could not be decoded"));
  }
  return out;
}

}  // namespace config
