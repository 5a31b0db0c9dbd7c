/*
 * Tests the embedded asset table in two ways. embedded_assets() is the program's own table, built
 * from whatever the front end produced, so its tests check only structure.
 * fixture::embedded_assets() comes from a known folder, so it is compared with the files
 * themselves. decode_asset must expand an asset's compressed bytes to exactly decoded_size bytes,
 * and find_asset looks up an asset by its exact path. hash_source recomputes a CSP script hash
 * with libsodium to check the table's hash lists.
 */
#include "config/assets.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace config {
namespace fixture {
const EmbeddedAssets& embedded_assets();
}

namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string decoded_text(const EmbeddedAsset& asset) {
  auto bytes = decode_asset(asset);
  // A decode failure becomes bracketed text, so a failed comparison prints the error message.
  if (!bytes) return "<" + bytes.error().message + ">";
  return {bytes->begin(), bytes->end()};
}

// SHA-256 of the script in standard base64, quoted as a CSP source: 8 + 44 + 1 = 53 characters.
std::string hash_source(std::string_view script) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()), script.size());
  // The length macro counts the terminating NUL that sodium_bin2base64 writes.
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

// The program's own table, whatever the front end built.
TEST(EmbeddedAssetTable, EveryStreamDecodesToItsRecordedSize) {
  const auto& assets = embedded_assets();
  ASSERT_FALSE(assets.table.empty());
  for (const auto& a : assets.table) {
    EXPECT_TRUE(a.path.starts_with("/")) << a.path;
    auto bytes = decode_asset(a);
    ASSERT_TRUE(bytes) << a.path;
    EXPECT_EQ(bytes->size(), a.decoded_size) << a.path;
    // Lookup returns the table entry itself, compared by address, not a copy.
    EXPECT_EQ(find_asset(assets, a.path), &a);
  }
}

TEST(EmbeddedAssetTable, PageNamesOneModuleScriptAndOneStylesheetFromTheTable) {
  const auto& assets = embedded_assets();
  const auto* page = find_asset(assets, "/index.html");
  ASSERT_NE(page, nullptr);
  auto html = decoded_text(*page);
  std::smatch m;
  // Captures the src path so the script it names can be looked up in the table.
  std::regex script(R"re(<script type="module" crossorigin src="([^"]+)")re");
  ASSERT_TRUE(std::regex_search(html, m, script)) << html;
  EXPECT_NE(find_asset(assets, m[1].str()), nullptr) << m[1];
  std::regex style(R"re(<link rel="stylesheet" crossorigin href="([^"]+)")re");
  ASSERT_TRUE(std::regex_search(html, m, style)) << html;
  EXPECT_NE(find_asset(assets, m[1].str()), nullptr) << m[1];
  EXPECT_NE(html.find(R"(<div id="root"></div>)"), std::string::npos);
}

TEST(EmbeddedAssetTable, OnlyExactKeysAreFound) {
  const auto& assets = embedded_assets();
  // Only exact keys match: no bare root, no relative path, query, fragment, trailing slash or case
  // folding.
  for (std::string_view path : {"/", "", "index.html", "/index.html#main", "/index.html?x=1",
                                "/INDEX.HTML", "/missing.js", "/index.htm", "/index.html/"}) {
    EXPECT_EQ(find_asset(assets, path), nullptr) << path;
  }
}

TEST(EmbeddedAssetTable, ScriptHashLists) {
  const auto& assets = embedded_assets();
  ASSERT_EQ(assets.every_page_script_hashes.size(), 1u);
  auto hash = assets.every_page_script_hashes[0];
  EXPECT_EQ(hash.size(), 53u);
  EXPECT_TRUE(hash.starts_with("'sha256-"));
  EXPECT_TRUE(hash.ends_with("'"));
  // Built from the current init script, which the table also carries verbatim.
  EXPECT_EQ(assets.init_script, read_text(ZEVRIK_SHELL_INIT_JS));
  EXPECT_EQ(hash, hash_source(assets.init_script));

  ASSERT_EQ(assets.page_script_hashes.size(), 1u);
  EXPECT_EQ(assets.page_script_hashes[0].page, "/index.html");
  // The page has an entry in the list, yet page_script_hashes returns nothing for it.
  EXPECT_TRUE(page_script_hashes(assets, "/index.html").empty());
}

TEST(EmbeddedAssetTable, DamagedStreamOrWrongSizeIsAnError) {
  const auto* page = find_asset(embedded_assets(), "/index.html");
  ASSERT_NE(page, nullptr);
  auto truncated = *page;
  // Keeps the first half of the compressed span.
  truncated.compressed = truncated.compressed.first(truncated.compressed.size() / 2);
  auto shorter = *page;
  // The recorded size is off by one in each direction; all three damaged copies must give the same
  // message, naming the path.
  shorter.decoded_size -= 1;
  auto longer = *page;
  longer.decoded_size += 1;
  for (const auto& bad : {truncated, shorter, longer}) {
    auto r = decode_asset(bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, base::ErrorKind::Other);
    EXPECT_EQ(r.error().message, "embedded asset /index.html could not be decoded");
  }
}

// The build tool on a known folder.
TEST(EmbedAssetsTool, FixtureFilesRoundTripByteForByte) {
  const auto& assets = fixture::embedded_assets();
  // Exactly the three files of the fixture folder.
  ASSERT_EQ(assets.table.size(), 3u);
  const std::string dir = ZEVRIK_FIXTURE_DIR "/dist";
  for (std::string_view key :
       {"/assets/index-fx000001.css", "/assets/index-fx000001.js", "/index.html"}) {
    const auto* a = find_asset(assets, key);
    ASSERT_NE(a, nullptr) << key;
    auto original = read_text(dir + std::string(key));
    // Sizes must match too, so a decoded stream that is padded or cut short fails.
    EXPECT_EQ(a->decoded_size, original.size());
    EXPECT_EQ(decoded_text(*a), original) << key;
  }
}

TEST(EmbedAssetsTool, FixtureHashListsAndInitScript) {
  const auto& assets = fixture::embedded_assets();
  // From `openssl dgst -sha256 -binary init.js | base64`.
  ASSERT_EQ(assets.every_page_script_hashes.size(), 1u);
  EXPECT_EQ(assets.every_page_script_hashes[0],
            "'sha256-QI8WvlTpUYxwlgmK3UgrkZFAufrH1BqTRmgoY2XKHWw='");
  EXPECT_EQ(assets.init_script, "window.__fixture=1;");
  ASSERT_EQ(assets.page_script_hashes.size(), 1u);
  EXPECT_EQ(assets.page_script_hashes[0].page, "/index.html");
  // The page's entry exists but holds no hashes, and a page with no entry also gives an empty
  // list.
  EXPECT_TRUE(assets.page_script_hashes[0].hashes.empty());
  EXPECT_TRUE(page_script_hashes(assets, "/other.html").empty());
}

}  // namespace
}  // namespace config
