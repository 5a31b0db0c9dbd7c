/*
 * Tests loading, saving and reading the settings record stored as settings.json in a data folder.
 * They cover the defaults, how each shape of stored file is read, the exact bytes written,
 * closed-choice fields that keep unknown text, the TypeScript text the page must hold, and
 * failures from unreadable, oversized or blocked files. They also cover interrupted saves, loads
 * running beside saves and strict reading of raw text. Each test uses its own scratch_dir, so no
 * state passes between tests.
 */
#include "state/settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/strict_json.hpp"
#include "support/scratch_dir.hpp"
#include "support/size_limit.hpp"

namespace state {
// Failures show the record as JSON instead of bytes.
void PrintTo(const Settings& s, std::ostream* os) { *os << settings_to_json(s).dump(); }
}  // namespace state

namespace {

using state::Settings;
using testing_support::read_file;
using testing_support::scratch_dir;
using testing_support::write_file;

// Starts from the defaults and applies one change, so an expected record differs from Settings{}
// only in the fields the lambda sets.
Settings with(auto change) {
  Settings s;
  change(s);
  return s;
}

TEST(Settings, DefaultsAreTheDocumentedValues) {
  const Settings s;
  EXPECT_EQ(s.hotkey, "PrintScreen");
  EXPECT_EQ(s.afterUpload, "link");
  EXPECT_EQ(s.linkFormat, "url");
  EXPECT_TRUE(s.sound);
  EXPECT_EQ(s.quality, "png");
  EXPECT_EQ(s.localCopyDir, std::nullopt);
  // Only the shape and length of the service addresses are pinned here, not their full text.
  EXPECT_TRUE(s.apiUrl.starts_with("https://") && s.apiUrl.ends_with("/api/v1"));
  EXPECT_EQ(s.apiUrl.size(), 29u);
  EXPECT_TRUE(s.webUrl.starts_with("https://"));
  EXPECT_EQ(s.webUrl.size(), 18u);
}

// One stored-file case: its name for the trace, the file text (none means no file is written) and
// the record a load must give.
struct StoredCase {
  const char* name;
  std::optional<std::string> file;  // none: no file at all
  Settings expected;
};

// A load is all or nothing: one member of the wrong type, such as sound as text, a null hotkey or
// a numeric localCopyDir, drops the whole record back to the defaults, even its valid members.
// Unknown members are skipped, key names match case-sensitively, and values of the right type are
// taken without checking them. A null localCopyDir gives the same record as no member at all.
TEST(Settings, LoadFromStoredFile) {
  const StoredCase cases[] = {
      {"no file", std::nullopt, Settings{}},
      {"only hotkey", R"({"settings": {"hotkey": "F8"}})",
       with([](Settings& s) { s.hotkey = "F8"; })},
      {"sound as a string drops the valid hotkey too",
       R"({"settings": {"hotkey": "F8", "sound": "yes"}})", Settings{}},
      {"extra member", R"({"settings": {"theme": "dark", "quality": "jpg"}})",
       with([](Settings& s) { s.quality = "jpg"; })},
      {"localCopyDir empty text", R"({"settings": {"localCopyDir": ""}})",
       with([](Settings& s) { s.localCopyDir = ""; })},
      {"localCopyDir null", R"({"settings": {"localCopyDir": null}})", Settings{}},
      {"localCopyDir a number", R"({"settings": {"localCopyDir": 3}})", Settings{}},
      {"hotkey null", R"({"settings": {"hotkey": null, "quality": "jpg"}})", Settings{}},
      {"keys are case-sensitive", R"({"settings": {"Hotkey": "F8"}})", Settings{}},
      {"settings not an object", R"({"settings": ["F8"]})", Settings{}},
      {"no settings key", R"({"other": {"hotkey": "F8"}})", Settings{}},
      {"file not JSON", "{\"settings\": {\"hotkey\": \"F8\"", Settings{}},
      {"values not checked",
       R"({"settings": {"afterUpload": "x", "linkFormat": "html", "sound": false}})",
       with([](Settings& s) {
         s.afterUpload = "x";
         s.linkFormat = "html";
         s.sound = false;
       })},
      {"every field",
       R"({"settings": {"afterUpload": "both", "apiUrl": "http://127.0.0.1:9/api/v1", "hotkey": "Alt+S",
           "linkFormat": "bbcode", "localCopyDir": "/tmp/k", "quality": "jpg", "sound": false,
           "webUrl": "http://127.0.0.1:9"}})",
       Settings{"Alt+S", "both", "bbcode", false, "jpg", "/tmp/k", "http://127.0.0.1:9/api/v1",
                "http://127.0.0.1:9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto dir = scratch_dir();
    if (c.file) write_file(dir / "settings.json", *c.file);
    // A fresh folder per case keeps one case's file from leaking into the next.
    EXPECT_EQ(state::load_settings(dir), c.expected);
  }
}

// The expected text shows that top-level keys of the store outside "settings" survive a save, that
// keys sort by byte value ("Aa" before "settings" before "zz", since capitals come first), and
// that indenting is two spaces. The backslash and the quotes of localCopyDir are escaped, while
// the non-ASCII letter is written as it is.
TEST(Settings, SavedFileHasExactBytes) {
  auto dir = scratch_dir();
  // Other keys of the store are kept; every object is written in byte order of its keys.
  write_file(dir / "settings.json", R"({"zz": 1, "Aa": [true], "settings": {"hotkey": "F8"}})");
  auto s = with([](Settings& x) {
    x.hotkey = "Ctrl+Shift+S";
    x.localCopyDir = "C:\\Kopya \"ş\"";
  });
  ASSERT_EQ(state::save_settings(dir, s), std::nullopt);
  EXPECT_EQ(read_file(dir / "settings.json"),
            "{\n"
            "  \"Aa\": [\n"
            "    true\n"
            "  ],\n"
            "  \"settings\": {\n"
            "    \"afterUpload\": \"link\",\n"
            "    \"apiUrl\": \"https://api.zevrik.app/api/v1\",\n"
            "    \"hotkey\": \"Ctrl+Shift+S\",\n"
            "    \"linkFormat\": \"url\",\n"
            "    \"localCopyDir\": \"C:\\\\Kopya \\\"ş\\\"\",\n"
            "    \"quality\": \"png\",\n"
            "    \"sound\": true,\n"
            "    \"webUrl\": \"https://zevrik.app\"\n"
            "  },\n"
            "  \"zz\": 1\n"
            "}");
  // The exact bytes must also load back into the same record.
  EXPECT_EQ(state::load_settings(dir), s);
}

// A save writes the record from Settings, so members it has no field for are lost, and an unset
// localCopyDir is written as null instead of being left out.
TEST(Settings, UnknownMemberIsGoneAfterNextSave) {
  auto dir = scratch_dir();
  write_file(dir / "settings.json", R"({"settings": {"theme": "dark", "hotkey": "F9"}})");
  auto loaded = state::load_settings(dir);
  EXPECT_EQ(loaded.hotkey, "F9");
  ASSERT_EQ(state::save_settings(dir, loaded), std::nullopt);
  const auto file = read_file(dir / "settings.json");
  EXPECT_EQ(file.find("theme"), std::string::npos) << file;
  EXPECT_NE(file.find("\"localCopyDir\": null"), std::string::npos) << file;
}

// A closed field's text names its enumerator; any other text is kept through a load and a save.
TEST(SettingsChoices, KnownTextsNameTheirValueAndOthersStayAsTheyWere) {
  using state::AfterUpload;
  using state::Choice;
  // Matching is exact: a capital letter, a trailing space or empty text gives no known value. Only
  // known values are checked for the text they give back.
  const std::pair<const char*, std::optional<AfterUpload>> cases[] = {
      {"link", AfterUpload::Link}, {"image", AfterUpload::Image},
      {"both", AfterUpload::Both}, {"Both", std::nullopt},
      {"", std::nullopt},          {"link ", std::nullopt}};
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(Choice<AfterUpload>(text).known(), value) << '"' << text << '"';
    if (value) {
      EXPECT_EQ(Choice<AfterUpload>(*value).text(), text);
    }
  }
  EXPECT_EQ(Choice<state::LinkFormat>(state::LinkFormat::Bbcode).text(), "bbcode");
  EXPECT_EQ(Choice<state::Quality>("jpg").known(), state::Quality::Jpg);

  // Unknown texts survive a load and a save, because the record keeps the text and not only the
  // enumerator.
  auto dir = scratch_dir();
  write_file(
      dir / "settings.json",
      R"({"settings": {"afterUpload": "clipboard", "linkFormat": "html", "quality": "webp"}})");
  const auto loaded = state::load_settings(dir);
  ASSERT_EQ(state::save_settings(dir, loaded), std::nullopt);
  const auto file = read_file(dir / "settings.json");
  for (const char* kept :
       {R"("afterUpload": "clipboard")", R"("linkFormat": "html")", R"("quality": "webp")"}) {
    EXPECT_NE(file.find(kept), std::string::npos) << file;
  }
}

// A field added on one side only would reach the page under a type that does not say so.
TEST(SettingsDescription, ThePageDeclaresTheDescribedRecord) {
  // The web source folder comes from a build definition; the generated TypeScript must appear word
  // for word in records.ts.
  std::ifstream in(std::filesystem::path(ZEVRIK_WEB_SRC) / "records.ts");
  ASSERT_TRUE(in) << "web/src/records.ts";
  std::stringstream text;
  text << in.rdbuf();
  const std::string expected = state::settings_typescript();
  EXPECT_NE(text.str().find(expected), std::string::npos)
      << "web/src/records.ts must hold, verbatim:\n"
      << expected;
}

TEST(Settings, SaveFailureReturnsTextAndChangesNothing) {
  auto dir = scratch_dir();
  // A regular file named blocker makes the path under it impossible to create, so the save must
  // fail with text and leave nothing that a later load could find.
  write_file(dir / "blocker", "x");
  const auto data_dir = dir / "blocker" / "data";
  auto s = with([](Settings& x) { x.hotkey = "F7"; });
  auto error = state::save_settings(data_dir, s);
  ASSERT_TRUE(error.has_value());
  EXPECT_FALSE(error->empty());
  EXPECT_EQ(state::load_settings(data_dir), Settings{});
}

// A settings file that cannot be read gives the defaults and is left as it is until the next
// save; the program neither throws nor overflows its stack. Tests run as root, so permissions
// cannot make a file unreadable: a folder, a link loop (ELOOP) and a pipe in its place do.
TEST(Settings, HostileFilesGiveDefaultsAndStayUntouchedUntilTheNextSave) {
  // 200000 nested brackets test that the reader does not recurse without limit; 16 << 20 is
  // 16777216 bytes of text.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  const std::string huge_text(16 << 20, 'x');
  struct Case {
    const char* name;
    void (*make)(const std::filesystem::path& file, const std::string& deep,
                 const std::string& huge);
    Settings expected;
    // Whether a save over the obstacle is expected to succeed; of these cases, only a folder in
    // the file's place is expected to refuse it.
    bool saves;
  } cases[] = {
    {"a folder", [](const auto& f, auto&, auto&) { std::filesystem::create_directory(f); },
     Settings{}, false},
#if !defined(_WIN32)  // links and pipes in a folder are POSIX's
    {"a link to itself",
     [](const auto& f, auto&, auto&) { std::filesystem::create_symlink(f.filename(), f); },
     Settings{}, true},
    {"a pipe", [](const auto& f, auto&, auto&) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
     Settings{}, true},
#endif
    {"nested 200000 levels under an unknown key",
     [](const auto& f, const std::string& d, auto&) {
       write_file(f, R"({"settings": {"hotkey": "F8"}, "junk": )" + d + "}");
     },
     Settings{}, true},
    // Larger than any store: refused before it is read, so nothing of it is used.
    {"16 MiB under an unknown key",
     [](const auto& f, auto&, const std::string& h) {
       write_file(f, R"({"settings": {"hotkey": "F8"}, "junk": ")" + h + "\"}");
     },
     Settings{}, true},
    {"a sparse file of 2 GiB",
     [](const auto& f, auto&, auto&) {
       write_file(f, R"({"settings": {"hotkey": "F8"}})");
       // 2 << 30 bytes, mostly a hole: the size alone must lead to refusal, without reading the
       // file.
       std::filesystem::resize_file(f, std::uintmax_t{2} << 30);
     },
     Settings{}, true},
    {"one byte over 1 MiB",
     [](const auto& f, auto&, auto&) {
       const std::string record = R"({"settings": {"hotkey": "F8"}})";
       // The record padded with spaces to 1048577 bytes, one over 1 << 20, gives the defaults.
       write_file(f, record + std::string((1 << 20) + 1 - record.size(), ' '));
     },
     Settings{}, true},
    {"exactly 1 MiB",
     [](const auto& f, auto&, auto&) {
       const std::string record = R"({"settings": {"hotkey": "F8"}})";
       // Padded to exactly 1048576 bytes, the file is still read: the limit includes its own size.
       write_file(f, record + std::string((1 << 20) - record.size(), ' '));
     },
     with([](Settings& s) { s.hotkey = "F8"; }), true},
  };
  auto regular = [](const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto dir = scratch_dir();
    const auto file = dir / "settings.json";
    c.make(file, deep, huge_text);
    // symlink_status does not follow the link, so the link loop can be checked without an ELOOP
    // error.
    const auto before = std::filesystem::symlink_status(file).type();
    // A file too large to hold is compared by its size instead.
    auto small = [&] { return regular(file) && std::filesystem::file_size(file) < (64 << 20); };
    const auto size = regular(file) ? std::filesystem::file_size(file) : 0;
    const auto bytes = small() ? read_file(file) : std::string();

    EXPECT_EQ(state::load_settings(dir), c.expected);
    // get_settings must give the same defaults as JSON as load_settings gives as a record.
    EXPECT_EQ(state::get_settings(dir), state::settings_to_json(c.expected));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // past the automatic save
    // The kind of entry in the file's place, such as folder, link or pipe, must not change.
    EXPECT_EQ(std::filesystem::symlink_status(file).type(), before);
    if (small()) {
      EXPECT_EQ(read_file(file), bytes);
    } else if (regular(file)) {
      EXPECT_EQ(std::filesystem::file_size(file), size);
    }

    auto next = with([](Settings& s) { s.hotkey = "F9"; });
    auto error = state::save_settings(dir, next);
    // On failure the message is the save's error text.
    EXPECT_EQ(!error.has_value(), c.saves) << error.value_or("saved");
    // A save that failed changed nothing.
    EXPECT_EQ(state::load_settings(dir), c.saves ? next : c.expected);
    if (c.saves) {
      // The file is parsed directly, apart from load_settings, to show that the new record is
      // really on disk.
      EXPECT_EQ(state::read_settings(nlohmann::json::parse(read_file(file))["settings"]), next);
    }
  }
}

TEST(Settings, UnopenableStoreGivesDefaultsAndSaveError) {
  // An empty path stands for a data folder that could not be found.
  const std::filesystem::path unknown;  // the application data folder was not found
  EXPECT_EQ(state::load_settings(unknown), Settings{});
  EXPECT_EQ(state::get_settings(unknown), state::settings_to_json(Settings{}));
  EXPECT_TRUE(state::save_settings(unknown, Settings{}).has_value());
}

TEST(Settings, GetSettingsAnswersInDeclarationOrder) {
  auto dir = scratch_dir();
  write_file(dir / "settings.json", R"({"settings": {"localCopyDir": "/k", "sound": false}})");
  // get_settings gives keys in declaration order, unlike the sorted keys of the saved file.
  EXPECT_EQ(state::get_settings(dir).dump(),
            R"({"hotkey":"PrintScreen","afterUpload":"link","linkFormat":"url","sound":false,)"
            R"("quality":"png","localCopyDir":"/k","apiUrl":"https://api.zevrik.app/api/v1",)"
            R"("webUrl":"https://zevrik.app"})");
  // With no file, an unset localCopyDir is answered as JSON null.
  EXPECT_EQ(state::get_settings(scratch_dir())["localCopyDir"], nullptr);
}

// The disk fills up while the new file is written: the write fails part way and the rename
// never happens. The old file stays whole, later loads see the old record, and no automatic
// save brings the refused one back.
TEST(Settings, InterruptedSaveLeavesOldFileAndRecordIntact) {
  auto dir = scratch_dir();
  const auto old = with([](Settings& s) { s.hotkey = "F8"; });
  ASSERT_EQ(state::save_settings(dir, old), std::nullopt);
  const auto old_bytes = read_file(dir / "settings.json");
  const auto next = with([](Settings& s) { s.hotkey = "F9"; });
  std::optional<std::string> error;
  {
    // The block ends the limit before the checks, so they read and load without it.
    testing_support::FileSizeLimit full_disk(16);
    error = state::save_settings(dir, next);
  }
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(read_file(dir / "settings.json"), old_bytes);
  // Only settings.json is in the folder: the failed save left no temporary behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  EXPECT_EQ(state::load_settings(dir), old);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past the automatic save
  EXPECT_EQ(read_file(dir / "settings.json"), old_bytes);
}

// a and b differ in two fields, so a load that saw part of each would show F1 with jpg or F2 with
// png and count as mixed.
TEST(Settings, ConcurrentLoadsSeeOldOrNewRecordNeverAMixture) {
  auto dir = scratch_dir();
  const auto a = with([](Settings& s) {
    s.hotkey = "F1";
    s.quality = "png";
  });
  const auto b = with([](Settings& s) {
    s.hotkey = "F2";
    s.quality = "jpg";
  });
  ASSERT_EQ(state::save_settings(dir, a), std::nullopt);
  std::atomic<bool> done{false};
  std::atomic<int> mixed{0};
  std::vector<std::jthread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!done) {
        auto s = state::load_settings(dir);
        if (s != a && s != b) ++mixed;
      }
    });
  }
  // The first save (i = 0) writes b, and then a and b take turns 200 times while four readers
  // load.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(state::save_settings(dir, i % 2 ? a : b), std::nullopt);
  done = true;
  // Clearing the vector joins each jthread, which ends only after done is set.
  readers.clear();
  EXPECT_EQ(mixed, 0);
}

// The error text must name the offending key or problem. Duplicate keys are refused even inside an
// unknown member, while wrong types are refused only for known fields.
TEST(Settings, ReadSettingsTextRefusesDuplicatesAndWrongTypes) {
  struct Case {
    const char* text;
    bool ok;
    const char* error_part;
  };
  const Case cases[] = {
      {"{}", true, ""},
      {R"({"hotkey": "F8", "theme": 1})", true, ""},
      {R"({"hotkey": "F8", "hotkey": "F9"})", false, "hotkey"},
      {R"({"theme": {"a": 1, "a": 2}})", false, "`a`"},
      {R"({"sound": "yes"})", false, "sound"},
      {R"({"localCopyDir": 1})", false, "localCopyDir"},
      {"[]", false, "object"},
      {R"({"hotkey": )", false, "parse"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = state::read_settings_text(c.text);
    ASSERT_EQ(read.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_NE(read.error().find(c.error_part), std::string::npos) << read.error();
    }
  }
  EXPECT_EQ(state::read_settings_text(R"({"hotkey": "F8"})")->hotkey, "F8");
  // The same key in two different objects is not a duplicate.
  EXPECT_TRUE(base::parse_json_strict(R"([{"a": 1}, {"a": 2}])").has_value());
}

}  // namespace
