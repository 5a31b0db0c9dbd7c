// The updater against a release host on 127.0.0.1 and a stand-in executable file.
#include "shell/linux/updater/updater.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/minisign.hpp"
#include "config/app_config.hpp"
#include "release_server.hpp"
#include "support/scratch_dir.hpp"
#include "support/signing_key.hpp"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// expect_untouched compares the executable with this text to show that a refused update left it
// alone.
const std::string kOldProgram = "#!/bin/sh\necho old\n";

class Updater : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets fresh directories. key_ signs and its public key goes into the config, while
    // other_ makes signatures that the config does not trust. The app directory holds only the
    // executable, so counting its entries shows any leftover temporary file.
    dir_ = scratch_dir();
    fs::create_directories(dir_ / "key");
    fs::create_directories(dir_ / "other-key");
    fs::create_directories(dir_ / "app");
    key_ = std::make_unique<SigningKey>(dir_ / "key");
    other_ = std::make_unique<SigningKey>(dir_ / "other-key");
    ASSERT_TRUE(key_->ok() && other_->ok()) << "minisign could not make keys";
    exe_ = dir_ / "app" / "zevrik";
    write_file(exe_, kOldProgram);
    fs::permissions(exe_, fs::perms(0755));
    // check_for_update reads from the local host, and 0.1.5 is the version every offered release
    // is compared against.
    config_.endpoints = {server_.url("/latest.json")};
    config_.pubkey = key_->pubkey_config();
    config_.current_version = "0.1.5";
  }

  // Puts the file on the host and answers a manifest for it, signed with the given key.
  void publish(const std::string& version, const std::string& bytes, const SigningKey& signer,
               bool per_platform = true) {
    // Signing works on a file, so the bytes are written to release.bin, signed there, and the same
    // bytes are served as /app.bin.
    write_file(dir_ / "release.bin", bytes);
    server_.set_file(bytes);
    const nlohmann::json entry = {{"url", server_.url("/app.bin")},
                                  {"signature", base64(signer.sign(dir_ / "release.bin"))}};
    nlohmann::json manifest = {
        {"version", version}, {"notes", "Hata düzeltmeleri"}, {"pub_date", "2025-02-01T10:00:00Z"}};
    // With per_platform, the entry sits under linux-x86_64 next to a Windows entry that must be
    // ignored. Otherwise url and signature sit at the top level of the manifest.
    if (per_platform) {
      manifest["platforms"] = {
          {"linux-x86_64", entry},
          {"windows-x86_64", {{"url", "https://x/y.msi"}, {"signature", "c2ln"}}}};
    } else {
      manifest.update(entry);
    }
    server_.set_manifest(manifest.dump());
  }

  void expect_untouched() {
    EXPECT_EQ(read_file(exe_), kOldProgram);
    // The app directory must hold exactly one entry, so a temporary file left behind fails the
    // test.
    EXPECT_EQ(std::distance(fs::directory_iterator(exe_.parent_path()), fs::directory_iterator()),
              1)
        << "a temporary file was left beside the executable";
  }

  ReleaseServer server_;
  fs::path dir_, exe_;
  std::unique_ptr<SigningKey> key_, other_;
  shell::linux_backend::UpdaterConfig config_;
};

TEST_F(Updater, InstallsANewerSignedReleaseOverTheExecutable) {
  // Both manifest forms are installed in turn, and the executable is reset each round because the
  // previous round replaced it.
  for (bool per_platform : {true, false}) {
    SCOPED_TRACE(per_platform ? "platforms entry" : "top-level url");
    write_file(exe_, kOldProgram);
    const std::string program = "#!/bin/sh\necho 0.2.0\n" + std::string(50000, '#');
    publish("0.2.0", program, *key_, per_platform);

    auto found = shell::linux_backend::check_for_update(config_);
    ASSERT_TRUE(found) << found.error();
    ASSERT_TRUE(found->has_value());
    // The JSON given to callers renames pub_date to date and adds currentVersion from the config.
    EXPECT_EQ(
        shell::linux_backend::release_json(**found).dump(),
        R"({"version":"0.2.0","currentVersion":"0.1.5","notes":"Hata düzeltmeleri","date":"2025-02-01T10:00:00Z"})");

    // The installed file must carry the new bytes and keep mode 0755, and no temporary file may be
    // left beside it.
    auto installed = shell::linux_backend::download_and_install(config_, **found, exe_);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(read_file(exe_), program);
    struct stat st {};
    ASSERT_EQ(::stat(exe_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(std::distance(fs::directory_iterator(exe_.parent_path()), fs::directory_iterator()),
              1);
  }
}

TEST_F(Updater, RefusesATamperedFileOrAnotherKeyAndLeavesTheExecutable) {
  struct Case {
    const char* name;
    bool other_key;
    bool tamper;
    const char* error_part;
  };
  const Case cases[] = {
      {"tampered file", false, true,
       "the update was refused: the signature does not match the file"},
      {"signed with another key", true, false,
       "the update was refused: the signature was made with key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // For the tampered case the signature covers the published bytes, but set_file then serves
    // different bytes. For the other key the signature is valid but made by a key the config does
    // not hold.
    publish("0.2.0", "#!/bin/sh\necho evil\n", c.other_key ? *other_ : *key_);
    if (c.tamper) server_.set_file("#!/bin/sh\necho EVIL\n");
    auto found = shell::linux_backend::check_for_update(config_);
    ASSERT_TRUE(found && found->has_value());
    auto installed = shell::linux_backend::download_and_install(config_, **found, exe_);
    ASSERT_FALSE(installed);
    EXPECT_NE(installed.error().find(c.error_part), std::string::npos) << installed.error();
    expect_untouched();
  }
}

TEST_F(Updater, RefusesAManifestWithoutSignature) {
  const std::string url = server_.url("/app.bin");
  nlohmann::json platform_without_signature = {{"version", "0.2.0"}};
  platform_without_signature["platforms"]["linux-x86_64"]["url"] = url;
  // The signature is missing at the top level, present but empty, or missing from a platform entry
  // that has only a url. All three get the same refusal when the manifest is checked, so an empty
  // signature counts as none.
  const nlohmann::json unsigned_entries[] = {
      {{"version", "0.2.0"}, {"url", url}},
      {{"version", "0.2.0"}, {"url", url}, {"signature", ""}},
      platform_without_signature,
  };
  server_.set_file("#!/bin/sh\necho unsigned\n");
  for (const auto& manifest : unsigned_entries) {
    server_.set_manifest(manifest.dump());
    auto found = shell::linux_backend::check_for_update(config_);
    ASSERT_FALSE(found) << manifest.dump();
    EXPECT_EQ(found.error(), "the release manifest carries no signature for linux-x86_64");
  }
  // Even a release handed over without its signature is not installed.
  shell::linux_backend::Release release{"0.2.0", "0.1.5", {}, {}, server_.url("/app.bin"), ""};
  auto installed = shell::linux_backend::download_and_install(config_, release, exe_);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "the update carries no signature");
  expect_untouched();
}

TEST_F(Updater, OffersOnlyANewerVersion) {
  // The same version, an older one, a build-metadata variant and a prerelease of 0.1.5 are not
  // newer. A prerelease of 0.1.6, 0.10.0 (compared by number, not as text) and a version with a
  // leading v are. Each publish replaces the manifest, and nothing is installed.
  const std::pair<const char*, bool> cases[] = {
      {"0.1.5", false},         {"0.1.4", false},      {"0.0.9", false},
      {"0.1.5+rebuild", false}, {"0.1.5-rc.1", false}, {"0.1.6-beta.1", true},
      {"0.1.6", true},          {"0.10.0", true},      {"v1.0.0", true},
  };
  for (const auto& [version, newer] : cases) {
    publish(version, "#!/bin/sh\n", *key_);
    auto found = shell::linux_backend::check_for_update(config_);
    ASSERT_TRUE(found) << version << ": " << found.error();
    EXPECT_EQ(found->has_value(), newer) << version;
  }
  expect_untouched();
}

TEST_F(Updater, EndpointFailuresAreClearTexts) {
  // An answer of 204 is a success that carries no release.
  server_.set_manifest("", 204);
  auto found = shell::linux_backend::check_for_update(config_);
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->has_value()) << "204 means no update";

  server_.set_manifest("oops", 500);
  found = shell::linux_backend::check_for_update(config_);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(),
            "the update endpoint " + config_.endpoints[0] + " answered with status 500");

  // Text in which the key version appears twice is refused as invalid JSON.
  server_.set_manifest("{\"version\": \"0.2.0\", \"version\": \"0.3.0\"}");
  found = shell::linux_backend::check_for_update(config_);
  ASSERT_FALSE(found);
  EXPECT_TRUE(found.error().starts_with("the release manifest is not valid JSON")) << found.error();

  // A manifest is small; an endpoint that sends megabytes is cut off, not read into memory.
  server_.set_manifest(std::string(std::size_t{2} << 20, ' '));
  found = shell::linux_backend::check_for_update(config_);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), "request to " + config_.endpoints[0] +
                               " failed: the answer is longer than 1048576 bytes");

  // A request to port 1 on loopback fails, and the error must begin with the endpoint's address.
  config_.endpoints = {"http://127.0.0.1:1/latest.json"};
  found = shell::linux_backend::check_for_update(config_);
  ASSERT_FALSE(found);
  EXPECT_TRUE(found.error().starts_with("request to http://127.0.0.1:1/latest.json failed"))
      << found.error();
}

TEST(ReleaseManifest, ReadsTheFieldsAndRefusesBadOnes) {
  shell::linux_backend::UpdaterConfig config;
  config.current_version = "0.1.5";
  // The platforms object has no linux-x86_64 entry, so the top-level url and signature are used.
  // With no notes or pub_date, both optionals stay empty.
  auto r = shell::linux_backend::parse_release_manifest(
      R"({"version":"0.3.0","url":"https://top/app","signature":"c2lnLXRvcA==",
          "platforms":{"darwin-aarch64":{"url":"https://mac/app","signature":"bWFj"}}})",
      config);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->url, "https://top/app") << "no entry for this platform: the top level counts";
  EXPECT_FALSE(r->notes);
  EXPECT_FALSE(r->date);

  struct Case {
    const char* json;
    const char* error;
  };
  // Each bad manifest must give exactly one text. A missing url names the platform linux-x86_64,
  // and a wrong type is named by its field.
  const Case bad[] = {
      {R"([])", "the release manifest is not a JSON object"},
      {R"({"url":"u","signature":"s"})", "the release manifest has no version"},
      {R"({"version":"latest","url":"u","signature":"s"})",
       "the release manifest's version latest is not a semantic version"},
      {R"({"version":2,"url":"u","signature":"s"})",
       "the release manifest's version is not a text"},
      {R"({"version":"0.2.0","signature":"s"})",
       "the release manifest names no update file for linux-x86_64"},
      {R"({"version":"0.2.0","url":"u","signature":"s","notes":5})",
       "the release manifest's notes is not a text"},
      {R"({"version":"0.2.0","platforms":[]})",
       "the release manifest's platforms is not an object"},
  };
  for (const auto& c : bad) {
    auto parsed = shell::linux_backend::parse_release_manifest(c.json, config);
    ASSERT_FALSE(parsed) << c.json;
    EXPECT_EQ(parsed.error(), c.error);
  }
}

TEST(UpdaterConfig, ReadsTheBuiltInForm) {
  // Endpoints and pubkey are read from the JSON, while the current version is passed in
  // separately. Without endpoints the config is refused.
  auto config = shell::linux_backend::updater_config_from_json(
      nlohmann::json::parse(R"({"endpoints":["https://dl.example/latest.json"],"pubkey":"a2V5"})"),
      "0.1.5");
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->endpoints, std::vector<std::string>{"https://dl.example/latest.json"});
  EXPECT_EQ(config->pubkey, "a2V5");
  EXPECT_FALSE(shell::linux_backend::updater_config_from_json(
      nlohmann::json::parse(R"({"pubkey":"a2V5"})"), "0.1.5"));
}

TEST(UpdaterConfig, TheBuiltInKeyIsAMinisignKey) {
  // The updater section of the built app config must parse, and its pubkey must decode from base64
  // into a minisign public key file.
  const auto app = config::build_app_config();
  auto config = shell::linux_backend::updater_config_from_json(app.updater, app.identity.version);
  ASSERT_TRUE(config) << config.error();
  auto file = base::base64_decode(config->pubkey);
  ASSERT_TRUE(file);
  auto key = base::parse_minisign_public_key(*file);
  EXPECT_TRUE(key) << key.error();
  EXPECT_EQ(config->current_version, "0.1.5");
}

}  // namespace
