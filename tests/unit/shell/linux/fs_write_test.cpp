// The pages' whole-file write: the scope decides, the decoded path is the one written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <thread>

#include "shell/linux/plugins/fs_plugin.hpp"
#include "support/scratch_dir.hpp"
#include "test_permissions.hpp"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// As the page's encodeURIComponent makes it.
std::string encode_uri_component(const std::string& s) {
  static const std::string keep = "-_.!~*'()";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || keep.find(static_cast<char>(c)) != std::string::npos) {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// Each test gets a fresh scratch folder whose home is the granted scope, with Pictures inside it
// and elsewhere outside it.
class FsWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_dir();
    fs::create_directories(dir_ / "home" / "Pictures");
    fs::create_directories(dir_ / "elsewhere");
    permissions_ = std::make_unique<FolderPermissions>(dir_ / "home");
  }
  std::string write(const std::string& path, const std::string& bytes) {
    // The bytes are the raw body, and the encoded path travels in the x-path header.
    shell::RawBody body{{bytes.begin(), bytes.end()}, {{"x-path", encode_uri_component(path)}}};
    RecordedCall c("plugin:fs|write_file", std::move(body));
    shell::linux_backend::write_file_operation(permissions_.get(), c.call);
    // Read right after the call returns, so the operation has to answer before returning: "null"
    // on success, otherwise "fail:" and a JSON message.
    return c.text();
  }

  fs::path dir_;
  std::unique_ptr<FolderPermissions> permissions_;
};

TEST_F(FsWrite, WritesTheWholeFileInsideTheScope) {
  // Spaces, non-ASCII letters and a literal % all have to survive encoding and decoding.
  const auto target = dir_ / "home" / "Pictures" / "Görsel ünlü 100%.png";
  write_file(target, std::string(10000, 'o'));  // an older, longer file is replaced whole
  // The length is given because the literal holds NUL bytes. Reading back exactly these 16 bytes
  // shows the 10000-byte file was truncated, not overwritten in part.
  const std::string png("\x89PNG\r\n\x1a\n\0\0binary", 16);
  EXPECT_EQ(write(target.string(), png), "null");
  EXPECT_EQ(read_file(target), png);
}

TEST_F(FsWrite, RefusesPathsOutsideTheScopeAndWritesNothing) {
  const std::string outside = (dir_ / "elsewhere" / "x.png").string();
  // Lexically it starts under home, but .. leads out of it.
  const std::string escaping = (dir_ / "home" / ".." / "elsewhere" / "y.png").string();
  for (const auto& path :
       {outside, escaping, std::string("relative.png"), std::string("/etc/zevrik-x.png")}) {
    EXPECT_TRUE(write(path, "data").starts_with("fail:\"forbidden path: ")) << path;
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
}

// The scope is checked on the place the system really opens: a link in the folder part is
// resolved and checked again, a link as the last component is never followed.
TEST_F(FsWrite, SymbolicLinksOutOfTheScopeAreRefusedAndNothingIsWritten) {
  const auto home = dir_ / "home";
  const auto elsewhere = dir_ / "elsewhere";
  fs::create_directory_symlink(elsewhere, home / "out");
  fs::create_symlink(elsewhere / "target.png", home / "file-link.png");
  fs::create_directory_symlink(home / "Pictures", home / "pics");
  write_file(elsewhere / "kept.png", "old");
  fs::create_symlink(elsewhere / "kept.png", home / "Pictures" / "existing-link.png");

  // In turn: a folder link leading out, the same link onto an existing file, a link as the final
  // name, a link inside Pictures to an outside file, and pics/.. resolving to home before out
  // leads away.
  const std::string refused[] = {
      (home / "out" / "x.png").string(),
      (home / "out" / "kept.png").string(),
      (home / "file-link.png").string(),
      (home / "Pictures" / "existing-link.png").string(),
      (home / "pics" / ".." / "out" / "y.png").string(),
  };
  for (const auto& path : refused) {
    // The message quotes the path exactly as requested, not its resolved form.
    EXPECT_EQ(write(path, "data"), "fail:\"forbidden path: " + path + "\"") << path;
  }
  EXPECT_EQ(read_file(elsewhere / "kept.png"), "old");
  EXPECT_FALSE(fs::exists(elsewhere / "x.png"));
  EXPECT_FALSE(fs::exists(elsewhere / "target.png"));
  // The refused link is still a link; it was not replaced by a file either.
  EXPECT_TRUE(fs::is_symlink(home / "file-link.png"));

  // A link that stays inside the scope is fine.
  EXPECT_EQ(write((home / "pics" / "in.png").string(), "inside"), "null");
  EXPECT_EQ(read_file(home / "Pictures" / "in.png"), "inside");
}

TEST_F(FsWrite, AScopeFolderReachedThroughALinkStillGrantsItsFiles) {
  fs::create_directory_symlink(dir_ / "home", dir_ / "home-link");
  // The scope itself is named through a link, and a write under it still has to work, landing in
  // the real home.
  FolderPermissions linked(dir_ / "home-link");
  shell::RawBody body{{'o', 'k'},
                      {{"x-path", encode_uri_component((dir_ / "home-link" / "a.png").string())}}};
  RecordedCall c("plugin:fs|write_file", std::move(body));
  shell::linux_backend::write_file_operation(&linked, c.call);
  EXPECT_EQ(c.text(), "null");
  EXPECT_EQ(read_file(dir_ / "home" / "a.png"), "ok");
}

TEST_F(FsWrite, AFilePickedInTheSaveDialogMayBeWritten) {
  const auto picked = dir_ / "elsewhere" / "picked.jpg";
  ASSERT_TRUE(write(picked.string(), "a").starts_with("fail:\"forbidden path: "));
  // allow_path grants that one file; its sibling stays refused.
  permissions_->allow_path(picked.string());
  EXPECT_EQ(write(picked.string(), "jpeg"), "null");
  EXPECT_EQ(read_file(picked), "jpeg");
  EXPECT_TRUE(write((dir_ / "elsewhere" / "other.jpg").string(), "a")
                  .starts_with("fail:\"forbidden path: "));

  // Picked through a linked folder: the real place is granted with it.
  fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "via");
  permissions_->allow_path((dir_ / "via" / "through.jpg").string());
  EXPECT_EQ(write((dir_ / "via" / "through.jpg").string(), "jpeg"), "null");
  EXPECT_EQ(read_file(dir_ / "elsewhere" / "through.jpg"), "jpeg");
}

TEST_F(FsWrite, BadCallsAndFailedWritesAnswerWithTexts) {
  const std::string missing_folder = (dir_ / "home" / "no such folder" / "a.png").string();
  // An open failure reports the path together with the system's error text.
  EXPECT_EQ(write(missing_folder, "x"), "fail:\"failed to open file at path: " + missing_folder +
                                            ": No such file or directory\"");

  RecordedCall json_body("plugin:fs|write_file",
                         nlohmann::json{{"path", (dir_ / "home" / "a").string()}});
  shell::linux_backend::write_file_operation(permissions_.get(), json_body.call);
  EXPECT_EQ(json_body.text(), "fail:\"write_file expects the file's bytes as the request body\"");

  RecordedCall no_header("plugin:fs|write_file", shell::RawBody{{'x'}, {}});
  shell::linux_backend::write_file_operation(permissions_.get(), no_header.call);
  EXPECT_EQ(no_header.text(), "fail:\"write_file needs the path in the x-path header\"");

  RecordedCall no_scope("plugin:fs|write_file", shell::RawBody{{'x'}, {{"x-path", "%2Ftmp%2Fa"}}});
  // With no permissions at all, every path is forbidden; the message shows the decoded path.
  shell::linux_backend::write_file_operation(nullptr, no_scope.call);
  EXPECT_EQ(no_scope.text(), "fail:\"forbidden path: /tmp/a\"");
}

// A write changes the file it names and nothing else: a hard link out of the scope keeps its
// content, and a FIFO, socket or device is refused at once, never opened.
TEST_F(FsWrite, TargetsThatAreNotThisOneRegularFileAreNeverWrittenThrough) {
  const auto home = dir_ / "home";
  write_file(dir_ / "elsewhere" / "o.txt", "outside");
  fs::create_hard_link(dir_ / "elsewhere" / "o.txt", home / "x.png");
  // The new content sits under x.png while o.txt keeps "outside", so the inode the two names
  // shared was not written into.
  EXPECT_EQ(write((home / "x.png").string(), "new"), "null");
  EXPECT_EQ(read_file(home / "x.png"), "new");
  EXPECT_EQ(read_file(dir_ / "elsewhere" / "o.txt"), "outside");

  ASSERT_EQ(::mkfifo((home / "pipe.png").c_str(), 0600), 0);
  const struct { fs::path target; } refused[] = {{home / "pipe.png"}, {"/dev/null"}};
  // /dev/null is granted, so its refusal can only come from its file type, not from the scope.
  permissions_->allow_path("/dev/null");
  for (const auto& [target] : refused) {
    EXPECT_EQ(write(target.string(), "x"),
              "fail:\"failed to write file at path: " + target.string() + ": not a regular file\"")
        << target;
  }
  EXPECT_EQ(fs::status(home / "pipe.png").type(), fs::file_type::fifo);
  // Nothing is left beside the targets.
  for (const auto& entry : fs::directory_iterator(home)) {
    // Any name starting with a dot here would be something the writes left behind.
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
  }
}

TEST_F(FsWrite, TheWriteRunsOffTheCallingThreadAndAnswersOnce) {
  // A FIFO makes the write fail quickly with a known message while it still goes through the
  // asynchronous path.
  ASSERT_EQ(::mkfifo((dir_ / "home" / "pipe.png").c_str(), 0600), 0);
  std::promise<std::pair<std::thread::id, std::string>> answered;
  shell::RawBody body{{'x'},
                      {{"x-path", encode_uri_component((dir_ / "home" / "pipe.png").string())}}};
  shell::CommandCall call("plugin:fs|write_file", std::move(body), "overlay-0",
                          [&answered](shell::Reply r) {
                            answered.set_value({std::this_thread::get_id(), r.json});
                          });
  std::shared_ptr<const shell::PagePermissions> permissions =
      std::make_shared<FolderPermissions>(dir_ / "home");
  shell::linux_backend::write_file_async(bare_app(), permissions, call);
  auto future = answered.get_future();
  // Waited on without pumping, so the answer must not depend on the main loop turning.
  ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  auto [thread, text] = future.get();
  EXPECT_NE(thread, std::this_thread::get_id());
  EXPECT_NE(text.find("not a regular file"), std::string::npos) << text;
}

// A name the page cannot spell: raw bytes reach the path as %XX, and a picked file whose name
// is not UTF-8 is found again from the U+FFFD text the page was given.
TEST_F(FsWrite, FileNamesThatAreNotUtf8StillWorkAsPaths) {
  // A folder name of two bytes that are not valid UTF-8. The encoder sends each byte as %XX, and
  // the decoded path has to reach those exact bytes.
  const fs::path odd = dir_ / "home" / "ad\xff\xfe";
  fs::create_directories(odd);
  EXPECT_EQ(write((odd / "a.png").string(), "raw"), "null");
  EXPECT_EQ(read_file(odd / "a.png"), "raw");

  const fs::path picked = dir_ / "elsewhere" / "g\xc0\xae.png";
  permissions_->allow_path(picked.string());
  // The page was shown each invalid byte of the picked name as U+FFFD, and the write still has to
  // map that text back to the granted file.
  const std::string shown = (dir_ / "elsewhere").string() + "/g\uFFFD\uFFFD.png";
  EXPECT_EQ(write(shown, "picked"), "null");
  EXPECT_EQ(read_file(picked), "picked");

  // Overlong dots decode to bytes, not to "..": the answer names them and the program lives.
  shell::RawBody body{{'x'}, {{"x-path", "%2Ftmp%2F%c0%ae%c0%ae%2Fx"}}};
  RecordedCall c("plugin:fs|write_file", std::move(body));
  shell::linux_backend::write_file_operation(permissions_.get(), c.call);
  // Each of the four raw bytes appears as one U+FFFD in the message, and the path is refused as
  // outside the scope.
  EXPECT_EQ(c.text(), "fail:\"forbidden path: /tmp/\uFFFD\uFFFD\uFFFD\uFFFD/x\"");
}

TEST(PercentDecode, UndoesEncodeUriComponent) {
  // Multi-byte escapes come back as the UTF-8 bytes they stand for.
  EXPECT_EQ(shell::linux_backend::percent_decode("%2Fhome%2Fa%20b%2FG%C3%B6rsel.png"),
            "/home/a b/Görsel.png");
  EXPECT_EQ(shell::linux_backend::percent_decode("plain-name_1.png"), "plain-name_1.png");
  // A lone %, a cut-off escape and non-hex digits all fail instead of passing through.
  for (const char* bad : {"%", "%2", "%zz", "a%G1"}) {
    EXPECT_FALSE(shell::linux_backend::percent_decode(bad)) << bad;
  }
}

}  // namespace
