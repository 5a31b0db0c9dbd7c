/*
 * Tests that parse_semver reads semantic versions and that compare orders them by precedence. The
 * cases cover numeric and pre-release ordering, build metadata that takes no part in ordering, and
 * text that must be refused.
 */
#include "base/semver.hpp"

#include <gtest/gtest.h>

namespace {

using base::compare;
using base::parse_semver;

TEST(Semver, OrdersByPrecedence) {
  struct Case {
    const char* lower;
    const char* higher;
  };
  const Case cases[] = {
      {"0.1.5", "0.1.6"},
      {"0.1.5", "0.2.0"},
      {"0.1.10", "0.2.0"},
      {"0.9.0", "0.10.0"},
      {"0.1.5", "1.0.0"},
      {"1.0.0-alpha", "1.0.0"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-rc.1", "1.0.0"},
      {"0.1.5", "v0.1.6"},
  };
  for (const auto& c : cases) {
    auto a = parse_semver(c.lower), b = parse_semver(c.higher);
    ASSERT_TRUE(a && b) << c.lower << " " << c.higher;
    // Each pair is checked both ways, so compare cannot just answer less for every pair.
    EXPECT_EQ(compare(*a, *b), std::strong_ordering::less) << c.lower << " < " << c.higher;
    EXPECT_EQ(compare(*b, *a), std::strong_ordering::greater) << c.higher << " > " << c.lower;
  }
}

TEST(Semver, BuildMetadataTakesNoPartInOrder) {
  EXPECT_EQ(compare(*parse_semver("0.1.5+linux.7"), *parse_semver("0.1.5")),
            std::strong_ordering::equal);
  // text() drops both the leading "v" and the build metadata.
  EXPECT_EQ(parse_semver("v1.2.3-rc.1+b5")->text(), "1.2.3-rc.1");
}

TEST(Semver, RefusesWhatIsNotASemanticVersion) {
  for (const char* text :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "1.2.3+", "a.b.c",
        "1.2.x", " 1.2.3", "1.2.3-be$ta", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_semver(text)) << "'" << text << "'";
  }
}

}  // namespace
