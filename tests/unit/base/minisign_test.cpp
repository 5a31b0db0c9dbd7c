// Our verifier against signatures made by the minisign tool.
#include "base/minisign.hpp"

#include <gtest/gtest.h>

#include "support/scratch_dir.hpp"
#include "support/signing_key.hpp"

namespace {

using namespace testing_support;

// Views the string's bytes as unsigned octets without copying; the span stays valid only while the
// string lives.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Makes two independent key pairs with the minisign tool in separate folders, plus a payload file
// that either key can sign.
class Minisign : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_dir();
    std::filesystem::create_directories(dir_ / "a");
    std::filesystem::create_directories(dir_ / "b");
    key_a_ = std::make_unique<SigningKey>(dir_ / "a");
    key_b_ = std::make_unique<SigningKey>(dir_ / "b");
    // A failed assertion here stops the test, since every case needs both keys.
    ASSERT_TRUE(key_a_->ok() && key_b_->ok()) << "minisign could not make keys";
    write_file(dir_ / "update.bin", payload_);
  }
  base::MinisignPublicKey key(const SigningKey& k) {
    // Decodes the key config into the public-key file text that the parser reads.
    auto file = base::base64_decode(k.pubkey_config());
    auto parsed = base::parse_minisign_public_key(*file);
    EXPECT_TRUE(parsed) << parsed.error();
    return *parsed;
  }

  std::filesystem::path dir_;
  std::unique_ptr<SigningKey> key_a_, key_b_;
  // A binary payload of a few thousand bytes, so the verifier is fed more than a short text.
  std::string payload_ = std::string(
                             "\x7f"
                             "ELF update payload\n") +
                         std::string(3000, 'x');
};

TEST_F(Minisign, AcceptsPrehashedAndLegacySignaturesOfTheTool) {
  // Runs once with a prehashed and once with a legacy signature, since the tool can make both.
  for (bool legacy : {false, true}) {
    const auto sig = key_a_->sign(dir_ / "update.bin", legacy);
    ASSERT_FALSE(sig.empty());
    auto ok = base::verify_minisign(bytes_of(payload_), sig, key(*key_a_));
    EXPECT_TRUE(ok) << (legacy ? "legacy: " : "prehashed: ") << ok.error();
  }
}

TEST_F(Minisign, RefusesTamperedFilesSignaturesAndComments) {
  for (bool legacy : {false, true}) {
    const auto sig = key_a_->sign(dir_ / "update.bin", legacy);
    std::string tampered = payload_;
    // Flipping one bit at offset 100 changes the file but not the signature, so the error names
    // the file mismatch.
    tampered[100] ^= 1;
    auto r = base::verify_minisign(bytes_of(tampered), sig, key(*key_a_));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "the signature does not match the file");

    // A changed trusted comment breaks the global signature even though the file is intact.
    std::string swapped = sig;
    // Six characters of the trusted comment are swapped for the six of "forged", so the signature
    // text keeps its shape and only the comment check can fail.
    swapped.replace(swapped.find("zevrik test release"), 6, "forged");
    r = base::verify_minisign(bytes_of(payload_), swapped, key(*key_a_));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "the signature's trusted comment does not verify");
  }
  // Malformed or empty signature text is refused, whatever the message.
  EXPECT_FALSE(base::verify_minisign(bytes_of(payload_), "untrusted comment: x\nnot base64\n",
                                     key(*key_a_)));
  EXPECT_FALSE(base::verify_minisign(bytes_of(payload_), "", key(*key_a_)));
}

TEST_F(Minisign, RefusesASignatureOfAnotherKey) {
  const auto sig = key_b_->sign(dir_ / "update.bin");
  auto r = base::verify_minisign(bytes_of(payload_), sig, key(*key_a_));
  ASSERT_FALSE(r);
  // The error names the key that was expected, by its id text.
  EXPECT_NE(r.error().find("not with the update key " + base::key_id_text(key(*key_a_).key_id)),
            std::string::npos)
      << r.error();
}

TEST_F(Minisign, KeyIdPrintsAsTheToolPrintsIt) {
  // The tool names its key in the public-key file's comment; leading zeros aside, ours matches.
  const auto file = read_file(dir_ / "a" / "key.pub");
  // Takes the text after "public key " up to the end of the first line, which is where the tool's
  // comment prints the key id.
  const auto printed =
      file.substr(file.find("public key ") + 11, file.find('\n') - file.find("public key ") - 11);
  std::string ours = base::key_id_text(key(*key_a_).key_id);
  // Leading zeros are stripped, since the tool's print leaves them out.
  ours.erase(0, ours.find_first_not_of('0'));
  EXPECT_EQ(ours, printed);
}

TEST(MinisignKey, RefusesWhatIsNotAnEd25519PublicKey) {
  // Empty text, a comment without a key line, a key line that is too short, and a longer line that
  // is still not a valid key are all refused.
  for (const char* file : {"", "untrusted comment: k\n", "untrusted comment: k\nAAAA\n",
                           "untrusted comment: k\nRWTqDijZkRFtDi9n/nVZRmAziQwQ36z9\n"}) {
    EXPECT_FALSE(base::parse_minisign_public_key(file)) << file;
  }
}

}  // namespace
