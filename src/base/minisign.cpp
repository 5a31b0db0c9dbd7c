/*
 * Splits key and signature texts into lines, decodes their base64 lines with libsodium and checks
 * the byte layouts before any cryptographic call. A public key is "Ed", an 8-byte id and a 32-byte
 * key; a signature is a two-letter algorithm, the id and 64 signature bytes, followed by a 64-byte
 * global signature. Verification checks the data signature first, then the global signature over
 * those signature bytes joined with the trusted comment.
 */
#include "base/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace base {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// Splits on '\n', removes one '\r' from each line's end and drops empty lines only at the end, so
// "a\r\nb\n\n" gives {"a", "b"}, while an empty line in the middle stays and changes the line
// count.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

bool sodium_ready() {
  // Initialised once per process; sodium_init returns 0, or 1 when already initialised, on success
  // and -1 on failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::expected<std::string, std::string> base64_decode(std::string_view text) {
  if (!sodium_ready()) return std::unexpected(std::string("libsodium could not be initialised"));
  // Room for three bytes per four characters plus slack; 56 characters give a 45-byte buffer.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), "\r\n", &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::unexpected(std::string("invalid base64"));
  }
  out.resize(length);
  return out;
}

std::string key_id_text(const std::array<std::uint8_t, 8>& id) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string s;
  // Walks from the last byte to the first, so id bytes 01 02 ... 08 print as "0807060504030201".
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    s += hex[*it >> 4];
    s += hex[*it & 15];
  }
  return s;
}

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view file) {
  auto lines = lines_of(file);
  // The comment line is optional and its text is not used.
  if (!lines.empty() && lines.front().starts_with(kUntrusted)) lines.erase(lines.begin());
  if (lines.size() != 1)
    return std::unexpected(std::string("the public key is not a minisign public key"));
  auto raw = base64_decode(lines.front());
  if (!raw || raw->size() != 2 + 8 + 32 || raw->compare(0, 2, "Ed") != 0) {
    return std::unexpected(std::string("the public key is not a minisign Ed25519 public key"));
  }
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

std::expected<void, std::string> verify_minisign(std::span<const std::uint8_t> data,
                                                 std::string_view signature_file,
                                                 const MinisignPublicKey& key) {
  if (!sodium_ready()) return std::unexpected(std::string("libsodium could not be initialised"));
  const auto lines = lines_of(signature_file);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return std::unexpected(std::string("the signature is not a minisign signature"));
  }
  auto sig = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  if (!sig || sig->size() != 2 + 8 + 64 || !global || global->size() != 64) {
    return std::unexpected(std::string("the signature is not a minisign signature"));
  }
  const std::string algorithm = sig->substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") {
    return std::unexpected("unsupported signature algorithm " + algorithm);
  }
  std::array<std::uint8_t, 8> key_id{};
  std::memcpy(key_id.data(), sig->data() + 2, 8);
  // A different key id is refused before any signature check, and the message names both ids in
  // minisign's printed form.
  if (key_id != key.key_id) {
    return std::unexpected("the signature was made with key " + key_id_text(key_id) +
                           ", not with the update key " + key_id_text(key.key_id));
  }
  const auto* signature = reinterpret_cast<const unsigned char*>(sig->data() + 10);

  int bad = 0;
  if (algorithm == "ED") {
    // crypto_generichash_BYTES_MAX is 64, so this is the BLAKE2b-512 digest that "ED" signatures
    // are made over.
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, data.data(), data.size(), nullptr, 0);
    bad = crypto_sign_verify_detached(signature, hash, sizeof hash, key.key.data());
  } else {
    bad = crypto_sign_verify_detached(signature, data.data(), data.size(), key.key.data());
  }
  if (bad != 0) return std::unexpected(std::string("the signature does not match the file"));

  // The trusted comment is signed together with the signature, so it cannot be swapped.
  const std::string_view comment = lines[2].substr(kTrusted.size());
  // The global signature covers the 64 raw signature bytes followed by the comment text without
  // its "trusted comment: " prefix.
  std::vector<unsigned char> signed_comment(signature, signature + 64);
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0) {
    return std::unexpected(std::string("the signature's trusted comment does not verify"));
  }
  return {};
}

}  // namespace base
