#include "base/kv_store.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/app_error.hpp"
#include "base/file_create.hpp"
#include "base/file_read.hpp"
#include "base/file_replace.hpp"
#include "base/log_file.hpp"
#include "base/utf8_path.hpp"
#include "base/whole_file.hpp"
#include "support/scratch_dir.hpp"
#include "support/size_limit.hpp"

namespace {

using base::KvStore;
using nlohmann::json;
using testing_support::read_file;
using testing_support::scratch_dir;
using testing_support::write_file;

std::shared_ptr<KvStore> open_store(const std::filesystem::path& file,
                                    std::optional<std::chrono::milliseconds> auto_save = {}) {
  auto store = KvStore::open({file, auto_save});
  EXPECT_TRUE(store.has_value()) << store.error();
  return *store;
}

std::vector<std::string> folder_names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::ranges::sort(names);
  return names;
}

TEST(KvStore, OneOpenStorePerFileReadOnlyOnFirstOpen) {
  auto dir = scratch_dir();
  write_file(dir / "s.json", R"({"a": 1})");
  auto first = open_store(dir / "s.json");
  first->set("b", 2);

  // Edits of the file after the first open are not seen; the same path spelt differently
  // is the same store.
  write_file(dir / "s.json", R"({"a": 99})");
  auto again = open_store(dir / "." / "sub" / ".." / "s.json");
  EXPECT_EQ(again.get(), first.get());
  EXPECT_EQ(again->get("a"), json(1));
  EXPECT_EQ(again->get("b"), json(2));
  EXPECT_EQ(again->get("c"), std::nullopt);
}

TEST(KvStore, GetReturnsACopy) {
  auto dir = scratch_dir();
  auto store = open_store(dir / "s.json");
  store->set("k", json{{"x", 1}});
  auto copy = store->get("k");
  (*copy)["x"] = 2;
  EXPECT_EQ(store->get("k"), (json{{"x", 1}}));
}

TEST(KvStore, MissingOrUnreadableFileGivesEmptyStore) {
  const std::vector<std::optional<std::string>> files = {
      std::nullopt, "", "{not json", "[1, 2]", "\"text\"", R"({"a": 1} trailing)"};
  for (const auto& content : files) {
    SCOPED_TRACE(content.value_or("<missing>"));
    auto dir = scratch_dir();
    if (content) write_file(dir / "s.json", *content);
    auto store = open_store(dir / "s.json");
    EXPECT_EQ(store->get("a"), std::nullopt);
    // Saving replaces the unreadable file with a valid one.
    store->set("a", 1);
    ASSERT_TRUE(store->save().has_value());
    EXPECT_EQ(read_file(dir / "s.json"), "{\n  \"a\": 1\n}");
  }
}

TEST(KvStore, OpenRefusesAPathWithoutFileName) {
  for (const char* path : {"", "/tmp/folder/"}) {
    auto store = KvStore::open({path, std::nullopt});
    ASSERT_FALSE(store.has_value()) << path;
    EXPECT_FALSE(store.error().empty());
  }
}

TEST(KvStore, SaveWritesWholeFileSortedAndIndented) {
  auto dir = scratch_dir();
  auto file = dir / "deep" / "er" / "s.json";  // folders are created with parents
  auto store = open_store(file);
  store->set("zeta", json::parse(R"({"b": [1, {"d": null, "c": "ü"}], "a": true})"));
  store->set("Alpha", 1.5);
  store->set("alpha", json::object());
  ASSERT_TRUE(store->save().has_value());
  EXPECT_EQ(read_file(file),
            "{\n"
            "  \"Alpha\": 1.5,\n"
            "  \"alpha\": {},\n"
            "  \"zeta\": {\n"
            "    \"a\": true,\n"
            "    \"b\": [\n"
            "      1,\n"
            "      {\n"
            "        \"c\": \"ü\",\n"
            "        \"d\": null\n"
            "      }\n"
            "    ]\n"
            "  }\n"
            "}");
  EXPECT_EQ(folder_names(file.parent_path()), std::vector<std::string>{"s.json"});
}

TEST(KvStore, AutoSaveWritesShortlyAfterAChange) {
  auto dir = scratch_dir();
  auto store = open_store(dir / "s.json", std::chrono::milliseconds(100));
  store->set("k", "v");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The file is written in place, so it may be seen while its bytes are still going in: wait
  // for the whole record, not for the name.
  const std::string expected = "{\n  \"k\": \"v\"\n}";
  while (read_file(dir / "s.json") != expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(read_file(dir / "s.json"), expected);
}

TEST(KvStore, WithoutAutoSaveNothingIsWrittenUntilSave) {
  auto dir = scratch_dir();
  auto store = open_store(dir / "s.json");
  store->set("k", "v");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(std::filesystem::exists(dir / "s.json"));
}

TEST(KvStore, FailedSaveKeepsValuesAndReportsTheError) {
  auto dir = scratch_dir();
  write_file(dir / "blocker", "a file where a folder should be");
  auto store = open_store(dir / "blocker" / "s.json");
  store->set("k", "v");
  auto saved = store->save();
  ASSERT_FALSE(saved.has_value());
  EXPECT_NE(saved.error().find("blocker"), std::string::npos) << saved.error();
  EXPECT_EQ(store->get("k"), json("v"));
}

// A value that could not be written is not kept either: readers go on seeing what the file
// holds, and a key that was new is gone again.
TEST(KvStore, FailedSetAndSaveGivesBackThePreviousValue) {
  auto dir = scratch_dir();
  write_file(dir / "blocker", "a file where a folder should be");
  auto store = open_store(dir / "blocker" / "s.json");
  store->set("kept", "old");
  for (const char* key : {"kept", "new"}) {
    auto saved = store->set_and_save(key, "changed");
    ASSERT_FALSE(saved.has_value()) << key;
    EXPECT_NE(saved.error().find("blocker"), std::string::npos) << saved.error();
  }
  EXPECT_EQ(store->get("kept"), json("old"));
  EXPECT_EQ(store->get("new"), std::nullopt);

  // Once the file can be written, the same call keeps the value and the file holds it.
  std::filesystem::remove(dir / "blocker");
  std::filesystem::create_directories(dir / "blocker");
  ASSERT_TRUE(store->set_and_save("kept", "changed"));
  EXPECT_EQ(store->get("kept"), json("changed"));
  EXPECT_NE(read_file(dir / "blocker" / "s.json").find(R"("kept": "changed")"), std::string::npos);
}

// The old file must survive whole and nothing is left beside it.
TEST(FileReplace, WriteFailingPartWayLeavesOldFileIntact) {
  auto dir = scratch_dir();
  const std::string old_bytes = "{\n  \"old\": true\n}";
  write_file(dir / "s.json", old_bytes);
  std::expected<void, std::string> written;
  {
    testing_support::FileSizeLimit full_disk(8);
    written = base::replace_file(dir / "s.json", std::string(4096, 'x'));
  }
  ASSERT_FALSE(written.has_value());
  EXPECT_NE(written.error().find("s.json"), std::string::npos) << written.error();
  EXPECT_EQ(read_file(dir / "s.json"), old_bytes);
  EXPECT_EQ(folder_names(dir), std::vector<std::string>{"s.json"});
  // The next write goes through.
  ASSERT_TRUE(base::replace_file(dir / "s.json", "{}").has_value());
  EXPECT_EQ(read_file(dir / "s.json"), "{}");
}

// Names outside the ANSI code page: every write and read of a file reaches them (on Windows
// only the wide-character calls do; a narrow name is read in that code page there).
TEST(FileWrites, ReachFoldersNamedOutsideTheAnsiCodePage) {
  const auto dir = scratch_dir() / base::path_from_utf8("Masaüstü/Görüntüler şğı");
  std::filesystem::create_directories(dir);
  const std::vector<std::uint8_t> bytes{0x89, 'P', 'N', 'G'};

  ASSERT_TRUE(base::replace_file(dir / base::path_from_utf8("ayarlar.json"), "{}"));
  EXPECT_EQ(base::read_file(dir / base::path_from_utf8("ayarlar.json"), 100).value(), "{}");

  const auto copy = dir / base::path_from_utf8("ekran görüntüsü.png");
  ASSERT_TRUE(base::write_whole_file(copy, bytes));
  EXPECT_EQ(base::read_whole_file(copy, 100).value(), bytes);
  // A taken name is left as it is and the new file takes the next one.
  EXPECT_EQ(base::write_new_file(dir, "ekran görüntüsü", "png", bytes).value(),
            "ekran görüntüsü-1.png");
  EXPECT_EQ(base::read_whole_file(dir / base::path_from_utf8("ekran görüntüsü-1.png"), 100).value(),
            bytes);

  const auto log = dir / base::path_from_utf8("günlük.log");
  base::LogFile(log).append("satır\n");
  EXPECT_EQ(read_file(log), "satır\n");

  auto store = open_store(dir / base::path_from_utf8("mağaza.json"));
  ASSERT_TRUE(store);
  store->set("k", "değer");
  ASSERT_TRUE(store->save());
  EXPECT_NE(read_file(dir / base::path_from_utf8("mağaza.json")).find("değer"), std::string::npos);
}

}  // namespace
