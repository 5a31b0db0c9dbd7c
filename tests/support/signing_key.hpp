#pragma once
// A minisign key pair made with the minisign tool itself, so our verifier is checked against
// the real format rather than against a signer of our own.
#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "scratch_dir.hpp"

namespace testing_support {

inline std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

#if defined(_WIN32)

// No minisign tool on Windows: the same key pairs' public keys and the tool's signatures of
// the tests' payload, made by it once (fixtures/: key a, key b; update.bin is the payload).
class SigningKey {
 public:
  explicit SigningKey(const std::filesystem::path& dir)
      : fixture_(std::filesystem::path(ZEVRIK_MINISIGN_FIXTURES) / dir.filename()) {
    std::error_code ec;
    std::filesystem::copy_file(fixture_ / "key.pub", dir / "key.pub", ec);
    ok_ = !ec;
  }
  bool ok() const { return ok_; }

  std::string pubkey_config() const { return base64(read_file(fixture_ / "key.pub")); }

  // Signatures exist only for the payload they were made of.
  std::string sign(const std::filesystem::path& path, bool legacy = false) const {
    if (read_file(path) != read_file(fixture_.parent_path() / "update.bin")) return {};
    return read_file(fixture_ / (legacy ? "update.bin.legacy.minisig" : "update.bin.minisig"));
  }

 private:
  std::filesystem::path fixture_;
  bool ok_ = false;
};

#else

class SigningKey {
 public:
  explicit SigningKey(const std::filesystem::path& dir)
      : pub_(dir / "key.pub"), sec_(dir / "key.sec") {
    const std::string cmd =
        "minisign -G -f -W -p '" + pub_.string() + "' -s '" + sec_.string() + "' >/dev/null 2>&1";
    ok_ = std::system(cmd.c_str()) == 0;
  }
  bool ok() const { return ok_; }

  // The configuration's form: base64 of the whole public-key file.
  std::string pubkey_config() const { return base64(read_file(pub_)); }

  // The signature file's text for the file at path; legacy signs without the prehash ("Ed").
  std::string sign(const std::filesystem::path& path, bool legacy = false) const {
    const auto sig = path.string() + ".minisig";
    const std::string cmd = "minisign -S " + std::string(legacy ? "-l " : "") + "-s '" +
                            sec_.string() + "' -m '" + path.string() + "' -x '" + sig +
                            "' -t 'zevrik test release' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
    return read_file(sig);
  }

 private:
  std::filesystem::path pub_, sec_;
  bool ok_ = false;
};

#endif

}  // namespace testing_support
