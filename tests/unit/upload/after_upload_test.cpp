#include <gtest/gtest.h>

#include "base/image_codec.hpp"
#include "upload/after_upload.hpp"
#include "upload_fixture.hpp"

namespace {

namespace fs = std::filesystem;

using upload_test::bytes_of;
using upload_test::read_text;
using upload_test::UploadTest;

zevrik::ImageDto record(std::string id = "abc", std::string mime = "image/png") {
  zevrik::ImageDto d;
  d.id = std::move(id);
  d.mime = std::move(mime);
  d.direct = "D";
  d.bbcode = "B";
  d.markdown = "M";
  d.html = "H";
  return d;
}

TEST(LinkText, FormatPicksTheLink) {
  const std::pair<const char*, const char*> cases[] = {
      {"bbcode", "B"}, {"markdown", "M"}, {"url", "D"}, {"html", "D"}, {"Markdown", "D"}, {"", "D"}};
  for (const auto& [format, link] : cases) EXPECT_EQ(zevrik::link_text(format, record()), link) << format;
}

TEST(LocalCopyName, ExtensionFromTheServicesMimeAndPlainIdsOnly) {
  EXPECT_EQ(zevrik::local_copy_name(record("abc", "image/jpeg")), "abc.jpg");
  EXPECT_EQ(zevrik::local_copy_name(record("abc", "IMAGE/JPEG")), "abc.png");
  EXPECT_EQ(zevrik::local_copy_name(record("abc", "image/webp")), "abc.png");
  for (const char* id : {"", ".", "..", "../x", "a\\b", "c:d"}) {
    EXPECT_EQ(zevrik::local_copy_name(record(id)), std::nullopt) << id;
  }
}

TEST(UploadedToast, RecordKeysSortedAndNullExpiry) {
  EXPECT_EQ(zevrik::uploaded_toast_payload(record(), "D").dump(),
            R"({"image":{"bbcode":"B","createdAt":"","direct":"D","expiresAt":null,"height":0,)"
            R"("html":"H","id":"abc","markdown":"M","medium":"","mime":"image/png","size":0,)"
            R"("thumb":"","url":"","viewCount":0,"width":0},"kind":"uploaded","link":"D"})");
}

class AfterUpload : public UploadTest {
 protected:
  void run(const std::string& after, const std::string& format, std::vector<std::uint8_t> bytes,
           zevrik::ImageDto image = record()) {
    auto s = settings();
    s.afterUpload = after;
    s.linkFormat = format;
    save(s);
    zevrik::after_upload(app, image, bytes);
  }
  std::vector<std::uint8_t> png() {
    std::vector<std::uint8_t> rgba(2 * 2 * 4, 0xFF);
    return *shell::encode_png(rgba, 2, 2);
  }
  std::string toast_link() {
    auto t = events("toast");
    return t.empty() ? "<none>" : nlohmann::json::parse(t.back())["link"].get<std::string>();
  }
};

TEST_F(AfterUpload, ClipboardFollowsTheSettings) {
  struct Case {
    const char* after;
    const char* format;
    std::vector<std::string> writes;
    const char* link;
  } cases[] = {
      {"link", "markdown", {"text:M"}, "M"},
      {"image", "bbcode", {"image:2x2"}, "B"},
      {"both", "url", {"text:D", "image:2x2+text:D"}, "D"},
      {"Both", "url", {}, "D"},
      {"none", "markdown", {}, "M"},
  };
  for (const auto& c : cases) {
    testing_support::RecordingClipboard fresh;
    app.platform().clipboard = &fresh;
    run(c.after, c.format, png());
    EXPECT_EQ(fresh.writes(), c.writes) << c.after;
    EXPECT_EQ(toast_link(), c.link) << c.after;
  }
}

TEST_F(AfterUpload, FailedSideActionsStillToast) {
  clipboard.fail = true;
  run("both", "url", bytes_of("not an image"));
  EXPECT_EQ(clipboard.writes(), std::vector<std::string>{"text:D"});  // no picture to write
  EXPECT_EQ(events("toast").size(), 1U);

  auto s = settings();
  s.localCopyDir = (root / "missing").string();
  save(s);
  zevrik::after_upload(app, record(), bytes_of("X"));
  EXPECT_FALSE(fs::exists(root / "missing"));
  EXPECT_EQ(events("toast").size(), 2U);
}

TEST_F(AfterUpload, LocalCopyReplacesAnEarlierOne) {
  auto s = settings();
  s.localCopyDir = root.string();
  save(s);
  std::ofstream(root / "abc.jpg") << "older and longer";
  zevrik::after_upload(app, record("abc", "image/jpeg"), bytes_of("NEW"));
  EXPECT_EQ(read_text(root / "abc.jpg"), "NEW");
}

}  // namespace
