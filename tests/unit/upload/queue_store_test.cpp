/*
 * Tests the on-disk upload queue, where each item is an id.json record beside an id.bin image.
 * Records are written in a compact, field-ordered form and read back by a strict reader that turns
 * any doubtful text into a failure instead of a guess. Listing, sweeping, saving, removing and
 * failure marking are driven through the UploadTest fixture, whose put_item writes both files and
 * whose stored reads a record back. Entries that cannot be read are kept and shown as given up,
 * never dropped, so the user can still remove them by the id shown.
 */
#include "upload/queue_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "base/log_file.hpp"
#include "shell/paths.hpp"
#include "upload_fixture.hpp"

namespace {

namespace fs = std::filesystem;

using upload::QueueItem;
using upload_test::read_file;
using upload_test::UploadTest;

// A well-formed record carrying every field. It serves both as a readable case and as content
// placed under other file names, where its own id "a" must not decide what is listed.
constexpr const char* kItem =
    R"({"id":"a","filename":"f.png","mime":"image/png","createdAt":5,"attempts":1,)"
    R"("lastError":"x","failed":false})";

TEST(QueueItemJson, WrittenCompactInFieldOrder) {
  // The filename holds a quote, a backslash and a newline so escaping is checked; lastError is
  // empty, so it must be written as null.
  QueueItem item{"a", "\"q\"\\\n", "image/png", 5, 1, std::nullopt, true};
  EXPECT_EQ(upload::serialize_queue_item(item),
            R"({"id":"a","filename":"\"q\"\\\n","mime":"image/png","createdAt":5,"attempts":1,)"
            R"("lastError":null,"failed":true})");
  // The generic form sorts its keys.
  EXPECT_EQ(upload::queue_item_to_value(item).dump(),
            R"({"attempts":1,"createdAt":5,"failed":true,"filename":"\"q\"\\\n","id":"a",)"
            R"("lastError":null,"mime":"image/png"})");
  // Reading the serialized text must give back an equal item, so the writer and the strict reader
  // agree on every field.
  EXPECT_EQ(upload::read_queue_item(upload::serialize_queue_item(item)), item);
}

// Whitespace around the object and unknown members are accepted. Missing attempts, duplicate keys,
// a negative or fractional createdAt, attempts above 4294967295, a non-boolean failed, a
// non-string lastError, arrays, an id with a path in it, trailing text and truncated text are all
// refused.
TEST(QueueItemJson, StrictReadForm) {
  struct Case {
    const char* text;
    bool readable;
  } cases[] = {
      {kItem, true},
      {R"( {"id":"a","filename":"f","mime":"m","createdAt":5,"attempts":1,"failed":false} )", true},
      {R"({"id":"a","filename":"f","mime":"m","createdAt":5,"attempts":1,"failed":false,"x":[1]})",
       true},
      {R"({"id":"a","filename":"f","mime":"m","createdAt":5,"failed":false})",
       false},  // no attempts
      {R"({"id":"a","id":"b","filename":"f","mime":"m","createdAt":5,"attempts":1,"failed":false})",
       false},
      {R"({"id":"a","filename":"f","mime":"m","createdAt":-5,"attempts":1,"failed":false})", false},
      {R"({"id":"a","filename":"f","mime":"m","createdAt":5.0,"attempts":1,"failed":false})",
       false},
      {R"({"id":"a","filename":"f","mime":"m","createdAt":5,"attempts":4294967296,"failed":false})",
       false},
      {R"({"id":"a","filename":"f","mime":"m","createdAt":5,"attempts":4294967295,"failed":false})",
       true},
      {R"({"id":"a","filename":"f","mime":"m","createdAt":5,"attempts":1,"failed":0})", false},
      {R"({"id":"a","filename":"f","mime":"m","createdAt":5,"attempts":1,"failed":false,"lastError":3})",
       false},
      {R"(["a","f","m",5,1,null,false])", false},
      {R"({"id":"../x","filename":"f","mime":"m","createdAt":5,"attempts":1,"failed":false})",
       false},
      {R"({"id":"a","filename":"f","mime":"m","createdAt":5,"attempts":1,"failed":false} {})",
       false},
      {R"({"id":"a","filename":"f","mime":"m","createdAt":5,"attempts":1,"fai)", false},
  };
  // The text is streamed into the failure message so the failing case can be told apart.
  for (const auto& c : cases) {
    EXPECT_EQ(upload::read_queue_item(c.text).has_value(), c.readable) << c.text;
  }
  // lastError may be left out entirely and then reads as empty, not as an error.
  EXPECT_EQ(upload::read_queue_item(R"({"id":"a","filename":"f","mime":"m","createdAt":5,)"
                                    R"("attempts":1,"failed":false})")
                ->lastError,
            std::nullopt);
}

class QueueStore : public UploadTest {};

TEST_F(QueueStore, ListingReadsOnlyJsonRecordsOldestFirst) {
  auto missing = upload::list_queue(app);  // the folder is created on first use
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->empty());
  EXPECT_TRUE(fs::is_directory(queue()));

  put_item("late", 30, "L");
  put_item("early", 10, "E");
  put_item("mid", 20, "M");
  // upper.JSON is not listed, because only a lowercase .json name counts as a record, and the .tmp
  // file is skipped as well.
  std::ofstream(queue() / "upper.JSON") << kItem;
  std::ofstream(queue() / "broken.json") << "{\"id\":";
  std::ofstream(queue() / ".x.json.tmp-1-0") << kItem;  // a record still being written
  auto items = upload::list_queue(app);
  ASSERT_TRUE(items);
  std::vector<std::string> ids;
  // A "?" marks unreadable entries, so one comparison checks both the order and which entries
  // could be read.
  for (const auto& i : *items) ids.push_back(i.id + (i.unreadable ? "?" : ""));
  // The broken record is shown too, last (its time is the file's), so it can be removed.
  EXPECT_EQ(ids, (std::vector<std::string>{"early", "mid", "late", "broken?"}));
}

// Entries that cannot be read or decoded hold nothing back and never vanish: each is listed as
// given up under its file's name, with lastError saying why, and logged once. Tests run as
// root, so permissions cannot make a file unreadable: a folder, links (a loop, a dangling one,
// one to a good record elsewhere) and a pipe in a record's place do.
TEST_F(QueueStore, EntriesThatCannotBeReadAreListedAsGivenUp) {
  // The log is opened here so the test can later count how often each unreadable entry was
  // reported.
  const auto log_path = root / "queue-test.log";
  base::open_log_file(log_path);
  put_item("a", 2, "A");
  put_item("b", 1, "B");
  // The start of a record that is valid up to its last members; each case below finishes it in its
  // own way.
  const std::string record_head = R"({"id":"d","filename":"f","mime":"m","createdAt":0,)";
  const struct {
    const char* id;
    std::function<void(const fs::path&)> make;
    const char* why;
  } cases[] = {
    {"dir", [](const fs::path& f) { fs::create_directory(f); }, "not a regular file"},
#if !defined(_WIN32)  // links and pipes in a folder are POSIX's
    {"loop", [](const fs::path& f) { fs::create_symlink(f.filename(), f); }, "symbolic link"},
    {"gone", [this](const fs::path& f) { fs::create_symlink(root / "gone", f); }, "symbolic link"},
    // A link to a good record elsewhere is still no record of this folder.
    {"outside",
     [this](const fs::path& f) {
       std::ofstream(root / "elsewhere.json")
           << R"({"id":"outside","filename":"f","mime":"m","createdAt":0,"attempts":1,"failed":false})";
       fs::create_symlink(root / "elsewhere.json", f);
     },
     "symbolic link"},
    {"pipe", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
     "not a regular file"},
#endif
    {"deep",
     [](const fs::path& f) {
       // 50000 nested brackets must be refused as not a queue record, not parsed to their full
       // depth.
       std::ofstream(f) << std::string(50000, '[') + std::string(50000, ']');
     },
     "kuyruk kaydı değil"},
    {"deep-member",
     [&](const fs::path& f) {
       // The same depth limit holds inside an unknown member, even though unknown members are
       // otherwise accepted.
       std::ofstream(f) << record_head + R"("attempts":1,"failed":false,"x":)" +
                               std::string(300000, '[') + std::string(300000, ']') + "}";
     },
     "kuyruk kaydı değil"},
    {"latin",
     [&](const fs::path& f) {
       // The byte 0xff inside lastError is not valid UTF-8, so the whole record is refused.
       std::ofstream(f) << record_head + "\"attempts\":1,\"failed\":false,\"lastError\":\"\xff\"}";
     },
     "UTF-8 olmayan bayt"},
    {"huge",
     [](const fs::path& f) {
       std::ofstream(f) << kItem;
       // The file grows to 2 GiB (2 << 30 bytes) and must be refused by its size before its
       // content is read.
       fs::resize_file(f, std::uintmax_t{2} << 30);
     },
     "File too large"},
  };
  for (const auto& c : cases) c.make(queue() / (std::string(c.id) + ".json"));

  // Listing twice checks that listing neither deletes nor rewrites the unreadable entries, and
  // that the second listing does not log them again.
  for (int listing = 0; listing < 2; ++listing) {
    auto items = upload::list_queue(app);
    ASSERT_TRUE(items) << items.error().message;
    // Every bad case is listed along with the two good items, so no entry is hidden.
    ASSERT_EQ(items->size(), std::size(cases) + 2);
    std::vector<std::string> readable;
    for (const auto& i : *items) {
      if (!i.unreadable) readable.push_back(i.id);
    }
    // b comes before a because its createdAt is 1 against 2.
    EXPECT_EQ(readable, (std::vector<std::string>{"b", "a"}));
    for (const auto& c : cases) {
      SCOPED_TRACE(c.id);
      // An unreadable entry is found by the id shown for it, which is its file name without .json.
      auto found = std::ranges::find(*items, std::string(c.id), &upload::QueueItem::id);
      ASSERT_NE(found, items->end());
      EXPECT_TRUE(found->unreadable);
      EXPECT_TRUE(found->failed);
      ASSERT_TRUE(found->lastError);
      EXPECT_TRUE(found->lastError->starts_with("kayıt okunamadı: ")) << *found->lastError;
      EXPECT_NE(found->lastError->find(c.why), std::string::npos) << *found->lastError;
    }
  }
  const std::string log = read_file(log_path);
  for (const auto& c : cases) {
    const std::string line = std::string("kuyruk: ") + c.id + ": kayıt okunamadı";
    EXPECT_NE(log.find(line), std::string::npos) << c.id;
    // The first and last match sitting at the same place means the line appears exactly once over
    // both listings.
    EXPECT_EQ(log.find(line), log.rfind(line)) << c.id << " logged more than once";
  }
  // Removing one by the id it was shown under takes its files away.
  ASSERT_TRUE(upload::remove_queue_files(app, "latin"));
  EXPECT_FALSE(fs::exists(queue() / "latin.json"));
}

// What only a crash leaves goes; everything else stays, the young and the unreadable included.
TEST_F(QueueStore, SweepRemovesOnlyWhatACrashLeavesBehind) {
  // Files dated an hour back count as old; fresh ones may belong to a write that is still going
  // on.
  const auto hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const auto data = shell::app_data_dir();
  const std::string self = std::to_string(::getpid());
  // Temporary names carry a process id. Ones from another process are removed even when young,
  // while this process's own are removed only once old.
  const std::string other = std::to_string(::getpid() + 100000);
  put_item("good", 1, "G");
  // An old image is still kept while its record exists.
  fs::last_write_time(queue() / "good.bin", hour_ago);
  auto file = [&](const fs::path& path, bool old) {
    std::ofstream(path) << "x";
    if (old) fs::last_write_time(path, hour_ago);
  };
  struct Entry {
    fs::path path;
    bool old;
    bool removed;
  } entries[] = {
      {queue() / "orphan.bin", true, true},
      {queue() / "young.bin", false, false},  // its record may be on its way
      {queue() / (".a.json.tmp-" + other + "-0"), false, true},
      {queue() / ("." + std::string("b.json.tmp-") + self + "-3"), false,
       false},  // a write under way
      {queue() / ("." + std::string("c.json.tmp-") + self + "-4"), true, true},
      {queue() / ".d.json.tmp-7", true, true},
      {queue() / "notes.txt", true, false},
      {queue() / ".hidden.tmp-x", true, false},
      {data / ("." + std::string("settings.json.tmp-") + other + "-1"), false, true},
      {data / ("." + std::string("other.json.tmp-") + other + "-1"), false, false},
  };
  for (const auto& e : entries) file(e.path, e.old);
  fs::create_directory(queue() / "dir.json");
  // Its record, a folder, cannot be read, but it is there, so the image stays.
  file(queue() / "dir.bin", true);  // its record is unreadable, yet there
  std::ofstream(queue() / "deep.json") << std::string(1000, '[');

  // The removed paths come back in no fixed order, so both lists are sorted before they are
  // compared.
  auto removed = upload::sweep_queue_leftovers(queue(), data / "settings.json");
  std::ranges::sort(removed);
  std::vector<fs::path> expected;
  for (const auto& e : entries) {
    EXPECT_EQ(fs::exists(e.path), !e.removed) << e.path;
    if (e.removed) expected.push_back(e.path);
  }
  std::ranges::sort(expected);
  EXPECT_EQ(removed, expected);
  EXPECT_TRUE(fs::exists(data / "settings.json"));
  EXPECT_TRUE(fs::is_directory(queue() / "dir.json"));
  EXPECT_TRUE(fs::exists(queue() / "dir.bin"));
  EXPECT_TRUE(fs::exists(queue() / "deep.json"));
  EXPECT_EQ(stored("good")->id, "good");
  EXPECT_EQ(read_file(queue() / "good.bin"), "G");
}

TEST_F(QueueStore, SaveLeavesNoTemporaryFileAndReplacesTheRecord) {
  QueueItem item = put_item("a", 1, "A");
  item.attempts = 7;
  ASSERT_TRUE(upload::save_queue_item(queue(), item));
  // Only the two item files remain, so the temporary file used for the write is gone.
  EXPECT_EQ(queue_files(), (std::vector<std::string>{"a.bin", "a.json"}));
  EXPECT_EQ(stored("a")->attempts, 7U);
}

TEST_F(QueueStore, ImageWithoutItsRecordIsNotLeftBehind) {
  // A non-empty folder where a.json belongs stops the record from being written.
  fs::create_directories(queue() / "a.json" / "in-the-way");  // the record cannot replace this
  QueueItem item{"a", "f", "m", 1, 1, "offline", false};
  auto saved = upload::save_queued_image(queue(), item, upload_test::bytes_of("IMG"));
  // The save fails as a Storage error and leaves no a.bin behind, so an image never stays without
  // its record.
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind, base::ErrorKind::Storage);
  EXPECT_FALSE(fs::exists(queue() / "a.bin"));

  ASSERT_TRUE(upload::save_queued_image(queue(), {"b", "f", "m", 1, 1, "offline", false},
                                        upload_test::bytes_of("IMG")));
  EXPECT_EQ(read_file(queue() / "b.bin"), "IMG");
  EXPECT_EQ(stored("b")->id, "b");
}

TEST_F(QueueStore, RemoveDeletesBothFilesAndNothingOutsideTheFolder) {
  put_item("a", 1, "A");
  put_item("b", 2, "B");
  std::ofstream(root / "outside.json") << "keep";
  EXPECT_TRUE(upload::remove_queue_files(app, "a"));
  // Removing an id whose files are already gone still reports success.
  EXPECT_TRUE(upload::remove_queue_files(app, "a"));  // already gone: fine
  // Ids that are empty, dots, path climbs, or that hold separators or a drive prefix report
  // success but delete nothing, and b and outside.json survive.
  for (const char* id : {"", ".", "..", "../../outside", "b/..", "b\\x", "c:"}) {
    EXPECT_TRUE(upload::remove_queue_files(app, id)) << id;
  }
  EXPECT_EQ(queue_files(), (std::vector<std::string>{"b.bin", "b.json"}));
  EXPECT_TRUE(fs::exists(root / "outside.json"));
}

TEST_F(QueueStore, FailedAttemptsGiveUpAtTheThird) {
  QueueItem item = put_item("a", 1, "A");
  ASSERT_TRUE(upload::mark_attempt_failed(app, item, "one"));
  // The first failure raises attempts from 1 to 2 and keeps the item active.
  EXPECT_EQ(stored("a"), (QueueItem{"a", "a.png", "image/png", 1, 2, "one", false}));
  ASSERT_TRUE(upload::mark_attempt_failed(app, item, "two"));
  // Reaching 3 attempts marks the item failed, so passes stop trying it.
  EXPECT_EQ(stored("a"), (QueueItem{"a", "a.png", "image/png", 1, 3, "two", true}));
  // The written form always carries lastError, null included.
  item.lastError.reset();
  // With lastError cleared, the saved text must still name the field, as null.
  ASSERT_TRUE(upload::save_queue_item(queue(), item));
  EXPECT_NE(read_file(queue() / "a.json").find(R"("lastError":null)"), std::string::npos);
}

}  // namespace
