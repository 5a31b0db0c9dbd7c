#include <gtest/gtest.h>

#include "upload/queue_store.hpp"
#include "upload_fixture.hpp"

namespace {

namespace fs = std::filesystem;

using upload_test::read_text;
using upload_test::UploadTest;
using zevrik::QueueItem;

constexpr const char* kItem =
    R"({"id":"a","filename":"f.png","mime":"image/png","createdAt":5,"attempts":1,)"
    R"("lastError":"x","failed":false})";

TEST(QueueItemJson, WrittenCompactInFieldOrder) {
  QueueItem item{"a", "\"q\"\\\n", "image/png", 5, 1, std::nullopt, true};
  EXPECT_EQ(zevrik::serialize_queue_item(item),
            R"({"id":"a","filename":"\"q\"\\\n","mime":"image/png","createdAt":5,"attempts":1,)"
            R"("lastError":null,"failed":true})");
  // The generic form sorts its keys.
  EXPECT_EQ(zevrik::queue_item_to_value(item).dump(),
            R"({"attempts":1,"createdAt":5,"failed":true,"filename":"\"q\"\\\n","id":"a",)"
            R"("lastError":null,"mime":"image/png"})");
  EXPECT_EQ(zevrik::read_queue_item(zevrik::serialize_queue_item(item)), item);
}

TEST(QueueItemJson, StrictReadForm) {
  struct Case {
    const char* text;
    bool readable;
  } cases[] = {
      {kItem, true},
      {R"( {"id":"a","filename":"f","mime":"m","createdAt":5,"attempts":1,"failed":false} )", true},
      {R"({"id":"a","filename":"f","mime":"m","createdAt":5,"attempts":1,"failed":false,"x":[1]})", true},
      {R"({"id":"a","filename":"f","mime":"m","createdAt":5,"failed":false})", false},  // no attempts
      {R"({"id":"a","id":"b","filename":"f","mime":"m","createdAt":5,"attempts":1,"failed":false})", false},
      {R"({"id":"a","filename":"f","mime":"m","createdAt":-5,"attempts":1,"failed":false})", false},
      {R"({"id":"a","filename":"f","mime":"m","createdAt":5.0,"attempts":1,"failed":false})", false},
      {R"({"id":"a","filename":"f","mime":"m","createdAt":5,"attempts":4294967296,"failed":false})", false},
      {R"({"id":"a","filename":"f","mime":"m","createdAt":5,"attempts":4294967295,"failed":false})", true},
      {R"({"id":"a","filename":"f","mime":"m","createdAt":5,"attempts":1,"failed":0})", false},
      {R"({"id":"a","filename":"f","mime":"m","createdAt":5,"attempts":1,"failed":false,"lastError":3})", false},
      {R"(["a","f","m",5,1,null,false])", false},
      {R"({"id":"../x","filename":"f","mime":"m","createdAt":5,"attempts":1,"failed":false})", false},
      {R"({"id":"a","filename":"f","mime":"m","createdAt":5,"attempts":1,"failed":false} {})", false},
      {R"({"id":"a","filename":"f","mime":"m","createdAt":5,"attempts":1,"fai)", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zevrik::read_queue_item(c.text).has_value(), c.readable) << c.text;
  }
  EXPECT_EQ(zevrik::read_queue_item(R"({"id":"a","filename":"f","mime":"m","createdAt":5,)"
                                    R"("attempts":1,"failed":false})")->lastError,
            std::nullopt);
}

class QueueStore : public UploadTest {};

TEST_F(QueueStore, ListingReadsOnlyJsonRecordsOldestFirst) {
  auto missing = zevrik::list_queue(app);  // the folder is created on first use
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->empty());
  EXPECT_TRUE(fs::is_directory(queue()));

  put_item("late", 30, "L");
  put_item("early", 10, "E");
  put_item("mid", 20, "M");
  std::ofstream(queue() / "upper.JSON") << kItem;
  std::ofstream(queue() / "broken.json") << "{\"id\":";
  std::ofstream(queue() / ".x.json.tmp-1-0") << kItem;  // a record still being written
  auto items = zevrik::list_queue(app);
  ASSERT_TRUE(items);
  std::vector<std::string> ids;
  for (const auto& i : *items) ids.push_back(i.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"early", "mid", "late"}));
}

TEST_F(QueueStore, UnreadableRecordFailsTheListing) {
  put_item("a", 1, "A");
  fs::create_directory(queue() / "dir.json");  // cannot be read as a file
  auto items = zevrik::list_queue(app);
  ASSERT_FALSE(items);
  EXPECT_EQ(items.error().kind, zevrik::ErrorKind::Storage);
}

TEST_F(QueueStore, SaveLeavesNoTemporaryFileAndReplacesTheRecord) {
  QueueItem item = put_item("a", 1, "A");
  item.attempts = 7;
  ASSERT_TRUE(zevrik::save_queue_item(queue(), item));
  EXPECT_EQ(queue_files(), (std::vector<std::string>{"a.bin", "a.json"}));
  EXPECT_EQ(stored("a")->attempts, 7U);
}

TEST_F(QueueStore, ImageWithoutItsRecordIsNotLeftBehind) {
  fs::create_directories(queue() / "a.json" / "in-the-way");  // the record cannot replace this
  QueueItem item{"a", "f", "m", 1, 1, "offline", false};
  auto saved = zevrik::save_queued_image(queue(), item, upload_test::bytes_of("IMG"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind, zevrik::ErrorKind::Storage);
  EXPECT_FALSE(fs::exists(queue() / "a.bin"));

  ASSERT_TRUE(zevrik::save_queued_image(queue(), {"b", "f", "m", 1, 1, "offline", false},
                                        upload_test::bytes_of("IMG")));
  EXPECT_EQ(read_text(queue() / "b.bin"), "IMG");
  EXPECT_EQ(stored("b")->id, "b");
}

TEST_F(QueueStore, RemoveDeletesBothFilesAndNothingOutsideTheFolder) {
  put_item("a", 1, "A");
  put_item("b", 2, "B");
  std::ofstream(root / "outside.json") << "keep";
  EXPECT_TRUE(zevrik::remove_queue_files(app, "a"));
  EXPECT_TRUE(zevrik::remove_queue_files(app, "a"));  // already gone: fine
  for (const char* id : {"", ".", "..", "../../outside", "b/..", "b\\x", "c:"}) {
    EXPECT_TRUE(zevrik::remove_queue_files(app, id)) << id;
  }
  EXPECT_EQ(queue_files(), (std::vector<std::string>{"b.bin", "b.json"}));
  EXPECT_TRUE(fs::exists(root / "outside.json"));
}

TEST_F(QueueStore, FailedAttemptsGiveUpAtTheThird) {
  QueueItem item = put_item("a", 1, "A");
  ASSERT_TRUE(zevrik::mark_attempt_failed(app, item, "one"));
  EXPECT_EQ(stored("a"), (QueueItem{"a", "a.png", "image/png", 1, 2, "one", false}));
  ASSERT_TRUE(zevrik::mark_attempt_failed(app, item, "two"));
  EXPECT_EQ(stored("a"), (QueueItem{"a", "a.png", "image/png", 1, 3, "two", true}));
  // The written form always carries lastError, null included.
  item.lastError.reset();
  ASSERT_TRUE(zevrik::save_queue_item(queue(), item));
  EXPECT_NE(read_text(queue() / "a.json").find(R"("lastError":null)"), std::string::npos);
}

}  // namespace
