#pragma once
// Semantic versions (semver 2.0) as release manifests give them, with their precedence order.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

struct Semver {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers; empty for a release
  // Build metadata is read and dropped: it takes no part in precedence.

  std::string text() const;
};

// "1.2.3", "1.2.3-beta.2", "1.2.3+build.5"; a leading "v" is allowed.
std::optional<Semver> parse_semver(std::string_view text);

// Precedence: numbers first, then a pre-release sorts before its release.
std::strong_ordering compare(const Semver& a, const Semver& b);

}  // namespace base
