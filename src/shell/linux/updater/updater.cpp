/*
 * Checks for and installs self-updates. updater_config_from_json builds the configuration.
 * check_for_update asks each endpoint for a release manifest and hands the body to
 * parse_release_manifest. download_and_install fetches the named file, verifies it with minisign
 * against the configured key and passes it to install_executable. Every step reports failure as
 * text in std::expected, and nothing is written to disk before the signature has verified.
 */
#include "shell/linux/updater/updater.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/http_get.hpp"
#include "base/minisign.hpp"
#include "base/semver.hpp"
#include "base/strict_json.hpp"

namespace shell::linux_backend {

namespace {

// The download gets a far longer limit than the manifest because the file is the whole program;
// each limit goes to base::http_get with its byte cap.
constexpr std::chrono::seconds kManifestTimeout{30};
constexpr std::chrono::seconds kDownloadTimeout{600};
// A manifest is a few hundred bytes; the update file is the program itself (tens of MB).
constexpr std::size_t kManifestMaxBytes = std::size_t{1} << 20;
constexpr std::size_t kDownloadMaxBytes = std::size_t{512} << 20;

// There are three outcomes: a missing or null key gives success with no value, a string gives
// success with it, and any other type gives an error naming the key. For example, {"notes": 3} is
// an error and {"notes": null} gives no notes.
std::expected<std::optional<std::string>, std::string> optional_text(const nlohmann::json& object,
                                                                     const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string())
    return std::unexpected(std::string("the release manifest's ") + key + " is not a text");
  return it->get<std::string>();
}

// Must run before anything else can change errno, which is why callers build their message before
// closing or unlinking.
std::string errno_text() { return std::strerror(errno); }

}  // namespace

std::expected<Release, std::string> parse_release_manifest(std::string_view json,
                                                           const UpdaterConfig& config) {
  auto parsed = base::parse_json_strict(json);
  if (!parsed) return std::unexpected("the release manifest is not valid JSON: " + parsed.error());
  const nlohmann::json& m = *parsed;
  if (!m.is_object())
    return std::unexpected(std::string("the release manifest is not a JSON object"));

  auto version = optional_text(m, "version");
  if (!version) return std::unexpected(version.error());
  // The version is required and must parse as a semantic version, because check_for_update later
  // dereferences that parse unchecked.
  if (!*version) return std::unexpected(std::string("the release manifest has no version"));
  if (!base::parse_semver(**version)) {
    return std::unexpected("the release manifest's version " + **version +
                           " is not a semantic version");
  }
  Release r;
  r.version = **version;
  r.current_version = config.current_version;
  auto notes = optional_text(m, "notes");
  auto date = optional_text(m, "pub_date");
  if (!notes) return std::unexpected(notes.error());
  if (!date) return std::unexpected(date.error());
  r.notes = *notes;
  r.date = *date;

  // url and signature come from platforms[target] when that entry exists, else from the top level.
  // A platforms object without the target falls back silently to the top-level url.
  const nlohmann::json* source = &m;
  if (auto platforms = m.find("platforms"); platforms != m.end() && !platforms->is_null()) {
    if (!platforms->is_object())
      return std::unexpected(std::string("the release manifest's platforms is not an object"));
    if (auto entry = platforms->find(config.target); entry != platforms->end()) {
      if (!entry->is_object())
        return std::unexpected("the release manifest's entry for " + config.target +
                               " is not an object");
      source = &*entry;
    }
  }
  auto url = optional_text(*source, "url");
  auto signature = optional_text(*source, "signature");
  if (!url) return std::unexpected(url.error());
  if (!signature) return std::unexpected(signature.error());
  // An empty string counts as absent, so "url": "" is refused rather than yielding an empty
  // download address.
  if (!*url || (*url)->empty()) {
    return std::unexpected("the release manifest names no update file for " + config.target);
  }
  if (!*signature || (*signature)->empty()) {
    return std::unexpected("the release manifest carries no signature for " + config.target);
  }
  r.url = **url;
  r.signature = **signature;
  return r;
}

std::expected<std::optional<Release>, std::string> check_for_update(const UpdaterConfig& config) {
  const auto current = base::parse_semver(config.current_version);
  if (!current)
    return std::unexpected("the running version " + config.current_version +
                           " is not a semantic version");
  if (config.endpoints.empty())
    return std::unexpected(std::string("no update endpoint is configured"));
  std::string last_error;
  // Endpoints are tried in order and the first usable answer decides. A transport error, a non-2xx
  // status or a bad manifest only moves on to the next one, and if all of them fail, the last
  // endpoint's error is returned.
  for (const auto& endpoint : config.endpoints) {
    auto answer = base::http_get(endpoint, config.user_agent, kManifestTimeout, kManifestMaxBytes);
    if (!answer) {
      last_error = answer.error();
      continue;
    }
    if (answer->status == 204) return std::nullopt;  // the endpoint's way of saying "up to date"
    if (answer->status < 200 || answer->status > 299) {
      last_error = "the update endpoint " + endpoint + " answered with status " +
                   std::to_string(answer->status);
      continue;
    }
    auto release = parse_release_manifest(answer->body, config);
    if (!release) {
      last_error = release.error();
      continue;
    }
    // Only a strictly greater version is offered: running 1.2.0, a manifest of 1.2.0 or 1.1.9
    // gives none and 1.3.0 gives the release.
    if (base::compare(*base::parse_semver(release->version), *current) !=
        std::strong_ordering::greater)
      return std::nullopt;
    return *release;
  }
  return std::unexpected(last_error);
}

std::expected<void, std::string> download_and_install(const UpdaterConfig& config,
                                                      const Release& release,
                                                      const std::filesystem::path& executable) {
  // The key is base64 of a whole minisign public-key file, decoded and then parsed; either failure
  // stops before any network traffic.
  auto key_file = base::base64_decode(config.pubkey);
  if (!key_file) return std::unexpected(std::string("the update public key is not valid base64"));
  auto key = base::parse_minisign_public_key(*key_file);
  if (!key) return std::unexpected("the update public key is invalid: " + key.error());
  if (release.signature.empty())
    return std::unexpected(std::string("the update carries no signature"));
  // The manifest carries the signature file base64-encoded; its plain text is taken as well.
  std::string signature = release.signature;
  // A value starting with minisign's untrusted comment line is already the signature file's text
  // and is used as is; anything else must decode from base64.
  if (!signature.starts_with("untrusted comment:")) {
    auto decoded = base::base64_decode(signature);
    if (!decoded) return std::unexpected(std::string("the update's signature is not valid base64"));
    signature = std::move(*decoded);
  }

  auto file = base::http_get(release.url, config.user_agent, kDownloadTimeout, kDownloadMaxBytes);
  if (!file) return std::unexpected("cannot download the update: " + file.error());
  if (file->status < 200 || file->status > 299) {
    return std::unexpected("cannot download the update: " + release.url + " answered with status " +
                           std::to_string(file->status));
  }
  const std::span<const std::uint8_t> bytes(
      reinterpret_cast<const std::uint8_t*>(file->body.data()), file->body.size());
  // Verification covers the bytes exactly as downloaded, and install_executable is reached only
  // when it succeeds, so a refused download never writes to disk.
  if (auto verified = base::verify_minisign(bytes, signature, *key); !verified) {
    return std::unexpected("the update was refused: " + verified.error());
  }
  return install_executable(executable, bytes);
}

std::expected<void, std::string> install_executable(const std::filesystem::path& target,
                                                    std::span<const std::uint8_t> bytes) {
  // The temporary file sits in the target's own directory, for example .app.update-4242 for target
  // app and pid 4242, so the final rename stays within one file system.
  const std::filesystem::path temporary =
      target.parent_path() /
      ("." + target.filename().string() + ".update-" + std::to_string(::getpid()));
  mode_t mode = 0755;
  // Keeps the target's permission bits and adds execute for everyone: 0644 becomes 0755 and 0700
  // becomes 0711. When stat fails, 0755 is used.
  if (struct stat st{}; ::stat(target.c_str(), &st) == 0) mode = (st.st_mode & 07777) | 0111;
  ::unlink(temporary.c_str());  // a leftover of an earlier, interrupted try
  // O_EXCL refuses an existing file, which is why the unlink must come first; the 0700 creation
  // mode is replaced through fchmod after writing.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
  if (fd < 0)
    return std::unexpected("cannot install the update: cannot create " + temporary.string() + ": " +
                           errno_text());
  // The message is built first so errno still reflects the failed call; then the descriptor is
  // closed and the partial file removed, leaving the target untouched.
  auto fail = [&](const std::string& what) -> std::expected<void, std::string> {
    const std::string text = "cannot install the update: " + what + ": " + errno_text();
    ::close(fd);
    ::unlink(temporary.c_str());
    return std::unexpected(text);
  };
  std::size_t done = 0;
  // write may store fewer bytes than asked, so the loop resumes at done. An interrupted call is
  // retried, and a zero return counts as failure so the loop cannot spin.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot write " + temporary.string());
    done += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd, mode) != 0) return fail("cannot make " + temporary.string() + " executable");
  // Flushing before the rename means the target name is attached only to content that fsync
  // reported as stored.
  if (::fsync(fd) != 0) return fail("cannot flush " + temporary.string());
  if (::close(fd) != 0) {
    const std::string text =
        "cannot install the update: cannot close " + temporary.string() + ": " + errno_text();
    ::unlink(temporary.c_str());
    return std::unexpected(text);
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const std::string text =
        "cannot install the update: cannot replace " + target.string() + ": " + errno_text();
    ::unlink(temporary.c_str());
    return std::unexpected(text);
  }
  return {};
}

// ordered_json keeps the keys in insertion order; absent notes or date become JSON null instead of
// being left out.
nlohmann::ordered_json release_json(const Release& release) {
  nlohmann::ordered_json j;
  j["version"] = release.version;
  j["currentVersion"] = release.current_version;
  j["notes"] =
      release.notes ? nlohmann::ordered_json(*release.notes) : nlohmann::ordered_json(nullptr);
  j["date"] =
      release.date ? nlohmann::ordered_json(*release.date) : nlohmann::ordered_json(nullptr);
  return j;
}

// current_version is stored before any check, target keeps its default and user_agent stays empty
// for the caller. An empty endpoints array passes here and is refused later by check_for_update.
std::expected<UpdaterConfig, std::string> updater_config_from_json(const nlohmann::json& updater,
                                                                   std::string current_version) {
  UpdaterConfig config;
  config.current_version = std::move(current_version);
  if (!updater.is_object())
    return std::unexpected(std::string("the updater configuration is not an object"));
  auto endpoints = updater.find("endpoints");
  auto pubkey = updater.find("pubkey");
  if (endpoints == updater.end() || !endpoints->is_array()) {
    return std::unexpected(std::string("the updater configuration has no endpoints"));
  }
  for (const auto& e : *endpoints) {
    if (!e.is_string()) return std::unexpected(std::string("an updater endpoint is not a text"));
    config.endpoints.push_back(e.get<std::string>());
  }
  if (pubkey == updater.end() || !pubkey->is_string()) {
    return std::unexpected(std::string("the updater configuration has no pubkey"));
  }
  config.pubkey = pubkey->get<std::string>();
  return config;
}

}  // namespace shell::linux_backend
