#include "upload/after_upload.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "base/image_codec.hpp"
#include "upload_fixture.hpp"

namespace {

namespace fs = std::filesystem;

using upload_test::bytes_of;
using upload_test::read_file;
using upload_test::UploadTest;

api::ImageDto record(std::string id = "abc", std::string mime = "image/png") {
  api::ImageDto d;
  d.id = std::move(id);
  d.mime = std::move(mime);
  d.direct = "D";
  d.bbcode = "B";
  d.markdown = "M";
  d.html = "H";
  return d;
}

TEST(LinkText, FormatPicksTheLink) {
  const std::pair<const char*, const char*> cases[] = {{"bbcode", "B"},   {"markdown", "M"},
                                                       {"url", "D"},      {"html", "D"},
                                                       {"Markdown", "D"}, {"", "D"}};
  for (const auto& [format, link] : cases)
    EXPECT_EQ(upload::link_text(format, record()), link) << format;
}

// The service never names the file: an id that is not 1 to 64 letters, digits, "-" and "_"
// gives a fresh random name.
TEST(LocalCopyName, OnlyPlainShortIdsNameTheCopy) {
  for (const std::string& id : {std::string("abc"), std::string("A-b_9"), std::string(64, 'x')}) {
    EXPECT_EQ(upload::local_copy_stem(id), id);
  }
  const std::string hostile[] = {"",
                                 ".",
                                 "..",
                                 "../x",
                                 "a\\b",
                                 "c:d",
                                 "a b",
                                 "ünlü",
                                 "x.png",
                                 "/etc/passwd",
                                 std::string("a\0b", 3),
                                 std::string("victim.txt\0", 11),
                                 std::string(65, 'x'),
                                 std::string(300, 'y')};
  for (const auto& id : hostile) {
    const auto stem = upload::local_copy_stem(id);
    EXPECT_EQ(stem.size(), 36U) << id;  // a fresh UUID
    EXPECT_EQ(stem.find_first_not_of("0123456789abcdef-"), std::string::npos) << stem;
  }
}

std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// The page gets the whole record, with the keys of every object in ascending order.
TEST(UploadedToast, WholeRecordWithSortedKeys) {
  const auto payload =
      nlohmann::ordered_json::parse(upload::uploaded_toast_payload(record(), "D").dump());
  EXPECT_EQ(keys_of(payload), (std::vector<std::string>{"image", "kind", "link"}));
  EXPECT_EQ(payload["kind"], "uploaded");
  EXPECT_EQ(payload["link"], "D");
  EXPECT_TRUE(std::ranges::is_sorted(keys_of(payload["image"])));
  EXPECT_TRUE(payload["image"]["expiresAt"].is_null());
  EXPECT_EQ(api::read_record(payload["image"].dump(), &api::read_image_dto), record());
}

class AfterUpload : public UploadTest {
 protected:
  void run(const std::string& after, const std::string& format, std::vector<std::uint8_t> bytes,
           api::ImageDto image = record()) {
    auto s = settings();
    s.afterUpload = after;
    s.linkFormat = format;
    save(s);
    upload::after_upload(app, image, bytes);
  }
  std::vector<std::uint8_t> png() {
    std::vector<std::uint8_t> rgba(2 * 2 * 4, 0xFF);
    return *base::encode_png(rgba, 2, 2);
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
  upload::after_upload(app, record(), bytes_of("X"));
  EXPECT_FALSE(fs::exists(root / "missing"));
  EXPECT_EQ(events("toast").size(), 2U);
}

// The toast tells when what the settings ask for is not on the clipboard: refused at once, or
// reported late by a backend that copies later (and taken back once the copy is made); a late
// report of an older upload leaves the newer toast alone.
TEST_F(AfterUpload, ToastSaysWhenTheCopyIsNotMade) {
  const auto copy_failed = [&] {
    const auto payload = nlohmann::json::parse(events("toast").back());
    return payload.contains("copyFailed") ? payload["copyFailed"].dump() : "absent";
  };
  run("link", "url", png());
  EXPECT_EQ(copy_failed(), "absent");
  const auto first = clipboard.late();
  ASSERT_TRUE(first);
  first(false);
  EXPECT_EQ(copy_failed(), "true");
  first(true);
  EXPECT_EQ(copy_failed(), "absent");

  run("image", "url", png(), record("newer"));
  const auto shown = events("toast").size();
  first(false);
  EXPECT_EQ(events("toast").size(), shown);

  struct Case {
    const char* after;
    std::vector<std::uint8_t> bytes;
    const char* failed;
  } refused[] = {
      {"link", png(), "true"},
      {"both", png(), "true"},
      {"image", bytes_of("not an image"), "true"},
      {"none", png(), "absent"},
  };
  clipboard.fail = true;
  for (const auto& c : refused) {
    run(c.after, "url", c.bytes);
    EXPECT_EQ(copy_failed(), c.failed) << c.after;
  }
}

// The local copy is always a new regular file in the chosen folder: what is there already (a
// file, a FIFO that would block the writer, a link to elsewhere) stays as it was, the copy gets
// a numbered name, and a hostile id names nothing at all.
TEST_F(AfterUpload, LocalCopyNeverReplacesOrBlocksAndPicksItsOwnName) {
  const auto folder = root / "copies";
  const auto outside = root / "outside";
  fs::create_directories(folder);
  fs::create_directories(outside);
  auto s = settings();
  s.localCopyDir = folder.string();
  save(s);
  std::ofstream(folder / "abc.jpg") << "older";
  std::ofstream(outside / "victim.txt") << "victim";
#if defined(_WIN32)
  // No FIFOs there, and links need a privilege: the other taken names are a file and a folder.
  std::ofstream(folder / "abc-1.jpg") << "older";
  fs::create_directory(folder / "abc-2.jpg");
#else
  ASSERT_EQ(::mkfifo((folder / "abc-1.jpg").c_str(), 0600), 0);
  fs::create_symlink(outside / "victim.txt", folder / "abc-2.jpg");
#endif

  upload::after_upload(app, record("abc", "image/jpeg"), bytes_of("NEW"));
  EXPECT_EQ(read_file(folder / "abc.jpg"), "older");
#if defined(_WIN32)
  EXPECT_EQ(read_file(folder / "abc-1.jpg"), "older");
#else
  EXPECT_EQ(fs::status(folder / "abc-1.jpg").type(), fs::file_type::fifo);
#endif
  EXPECT_EQ(read_file(outside / "victim.txt"), "victim");
  EXPECT_EQ(read_file(folder / "abc-3.jpg"), "NEW");

  for (const std::string& id :
       {std::string("../outside/victim"), std::string("victim.txt\0", 11)}) {
    upload::after_upload(app, record(id, "image/png"), bytes_of("HOSTILE"));
  }
  EXPECT_EQ(read_file(outside / "victim.txt"), "victim");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names.size(), 6U);
  EXPECT_EQ(std::ranges::count_if(names, [](const std::string& n) { return n.starts_with("."); }),
            0)
      << "no temporary is left behind";
  EXPECT_EQ(events("toast").size(), 3U) << "the upload went on each time";
}

}  // namespace
