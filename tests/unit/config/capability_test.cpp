/*
 * Tests the access rules that config/capability exposes: which plugin operations a window may
 * call, which window labels and glob patterns match, which URLs may be opened, and which file
 * paths a FileScope admits. check_operation, check_url and FileScope::check_path each return a
 * result whose refusal text is compared word for word, so the messages the pages receive are
 * tested too. A FileScope is built from known folders, and allow_file adds single files to it. The
 * tests show that a picked file stays allowed only in the scope that picked it, and that picking
 * and checking may run at the same time on several threads.
 */
#include "config/capability.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/utf8_path.hpp"

namespace config {
namespace {

// The plugin operations the pages' sources name ("plugin:<group>|<operation>"), each once.
std::set<std::string> operations_the_pages_call() {
  // A set keeps each name once, however many files call it, and its sorted order keeps failure
  // output stable.
  std::set<std::string> names;
  // The group takes lowercase letters and hyphens, the operation lowercase letters and
  // underscores. For example, "plugin:global-shortcut|register" matches, but a name built at run
  // time from pieces is never seen.
  const std::regex name(R"(plugin:[a-z-]+\|[a-z_]+)");
  // The recursive iterator throws if the directory under ZEVRIK_WEB_DIR is missing, so a wrong
  // macro value fails the test rather than passing it.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           std::filesystem::path(ZEVRIK_WEB_DIR) / "src")) {
    // Only the file's own name is tested for ".test.", so a folder name containing it does not
    // hide a page.
    const auto file = entry.path().filename().string();
    // Tests and their doubles are not pages.
    if (file.find(".test.") != std::string::npos ||
        entry.path().parent_path().filename() == "testing" ||
        !(file.ends_with(".ts") || file.ends_with(".tsx")))
      continue;
    std::ifstream in(entry.path());
    // Reads the whole file at once, so a name split across lines by formatting still lies within
    // one text.
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Walks every match in the text, not only the first one.
    for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it)
      names.insert(it->str());
  }
  return names;
}

// A page that calls an operation the table leaves out fails at run time with "not allowed".
TEST(Capability, EveryOperationThePagesCallPassesFromEveryPageWindow) {
  const auto called = operations_the_pages_call();
  // Without one known name, an empty folder or a regex that never matches would leave the loop
  // below passing vacuously.
  EXPECT_TRUE(called.contains("plugin:clipboard|write_text")) << "the pages' sources were not read";
  // "overlay-12" shows that the wildcard in the overlay pattern spans more than one digit.
  for (std::string_view window : {"main", "toast", "overlay-0", "overlay-12"}) {
    for (const auto& name : called)
      EXPECT_TRUE(check_operation(window, name, true)) << window << " " << name;
  }
}

TEST(Capability, RefusesWhatIsNotGrantedWithTheCalledName) {
  for (std::string_view name :
       {"plugin:clipboard|read_text", "plugin:clipboard|read_image", "plugin:clipboard|clear",
        "plugin:global-shortcut|register", "plugin:global-shortcut|unregister_all",
        "plugin:log|log", "plugin:window|set_title", "plugin:window|start_resize_dragging",
        "plugin:window|create", "plugin:webview|create_webview", "plugin:app|app_hide",
        "plugin:app|default_window_icon", "plugin:fs|read_file", "plugin:fs|remove",
        "plugin:opener|open_path", "plugin:dialog|ask", "plugin:dialog|confirm",
        // malformed or unknown names
        "window|show", "plugin:window|", "plugin:|show", "plugin:window|show|x",
        "plugin:Window|show", "plugin:nope|show", "upload_bytes", ""}) {
    // Uses window "main" and one of the program's own pages, so each refusal comes from the
    // operation name alone. This covers names with no "plugin:" prefix, an empty part, a third
    // part, capitals and the empty string.
    auto r = check_operation("main", name, true);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), "Command " + std::string(name) + " not allowed by ACL");
  }
}

TEST(Capability, WindowPatterns) {
  struct Case {
    std::string_view label;
    bool allowed;
  };
  // "overlay-" alone matches: `*` also stands for the empty run, as in any glob.
  for (auto [label, allowed] :
       {Case{"main", true}, Case{"toast", true}, Case{"overlay-0", true}, Case{"overlay-12", true},
        Case{"overlay-", true}, Case{"overlay", false}, Case{"Main", false}, Case{"main2", false},
        Case{"xmain", false}, Case{"toast-1", false}, Case{"settings", false}, Case{"", false}}) {
    // The operation passes for allowed windows, so the result depends on the label alone. Matching
    // is case-sensitive ("Main") and covers the whole label ("main2", "xmain").
    EXPECT_EQ(check_operation(label, "plugin:window|show", true).has_value(), allowed) << label;
  }
}

TEST(Capability, RefusesPagesThatAreNotOurOwn) {
  // With false as the third argument, an operation and window that pass elsewhere are refused with
  // the same message.
  auto r = check_operation("main", "plugin:window|show", false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Command plugin:window|show not allowed by ACL");
}

TEST(Capability, PatternMatching) {
  struct Case {
    std::string_view pattern, text;
    bool match;
  };
  for (auto [pattern, text, match] :
       {Case{"a*", "a", true}, Case{"a*", "abc", true}, Case{"*c", "abc", true},
        Case{"a*c", "abbbc", true}, Case{"a*c", "abcb", false}, Case{"a*b*c", "axbxbxc", true},
        Case{"a*b*c", "axcxb", false}, Case{"abc", "abc", true}, Case{"abc", "ab", false},
        Case{"*", "", true}, Case{"", "", true}, Case{"", "a", false}}) {
    // "*" matches any run, including an empty one, and literal parts must fill the whole text.
    // "a*c" fails on "abcb" because the text must end in c, and "a*b*c" fails on "axcxb" because c
    // must come after a b.
    EXPECT_EQ(pattern_matches(pattern, text), match) << pattern << " ~ " << text;
  }
}

TEST(Capability, UrlScope) {
  struct Case {
    std::string_view url;
    bool allowed;
  };
  for (auto [url, allowed] :
       {Case{"https://dl.zevrik.app/verify?code=ABCD", true}, Case{"http://example.com", true},
        Case{"mailto:destek@example.com", true}, Case{"tel:+905551112233", true},
        Case{"ms-settings:keyboard", true}, Case{"ms-settings:display", false},
        Case{"ms-settings:keyboardx", false}, Case{"ms-settings:", false},
        Case{"file:///etc/passwd", false}, Case{"/home/u/shot.png", false},
        Case{"C:\\Windows\\notepad.exe", false}, Case{"javascript:alert(1)", false},
        Case{" https://example.com", false}, Case{"ftp://example.com", false}, Case{"", false}}) {
    // The schemes https, http, mailto and tel pass, but ms-settings passes only for exactly
    // "keyboard". A leading space is refused, so the URL is not trimmed.
    auto r = check_url(url);
    EXPECT_EQ(r.has_value(), allowed) << url;
    // The message is checked only for an expected refusal that did happen; a wrong acceptance was
    // already reported above.
    if (!allowed && !r) {
      EXPECT_EQ(r.error(), "Not allowed to open url " + std::string(url));
    }
  }
}

// Absolute paths of the platform: Windows's begin with a drive.
#if defined(_WIN32)
#define ROOT "C:"
#else
#define ROOT ""
#endif

// The desktop folder has a non-ASCII name and a trailing slash. The download folder is relative,
// and "relative/Downloads/x.png" is refused below.
FileScope sample_scope() {
  return FileScope({.home = ROOT "/home/u",
                    .desktop = base::path_from_utf8(ROOT "/home/u/Masaüstü/"),
                    .picture = ROOT "/media/pics",
                    .document = "",
                    .download = "relative/Downloads"});
}

TEST(FileScopeTest, AllowsBelowKnownFoldersOnly) {
  struct Case {
    std::string_view path;
    bool allowed;
  };
  auto scope = sample_scope();
  // A folder itself is refused; only paths strictly below it pass, and "/home/uv" shows that
  // matching works by component, not by string prefix. Paths are normalised lexically first:
  // "/home/u/../v/x.png" becomes "/home/v/x.png" and is refused, while
  // "/media/pics/../../home/u/x" becomes "/home/u/x" and passes.
  for (auto [path, allowed] :
       {Case{ROOT "/home/u/shot.png", true}, Case{ROOT "/home/u/Masaüstü/a/b.png", true},
        Case{ROOT "/media/pics/2024/x.jpg", true}, Case{ROOT "/media/pics/./x.jpg", true},
        Case{ROOT "/home/u/a/../b.png", true}, Case{ROOT "/etc/passwd", false},
        Case{ROOT "/home/u", false}, Case{ROOT "/home/u/", false}, Case{ROOT "/media/pics", false},
        Case{ROOT "/home/uv/x.png", false}, Case{ROOT "/home/u/../v/x.png", false},
        Case{ROOT "/home/u/Pictures/../../../etc/passwd", false},
        Case{ROOT "/media/pics/..", false}, Case{ROOT "/media/pics/../../home/u/x", true},
        Case{"shot.png", false}, Case{"relative/Downloads/x.png", false},
        Case{"../home/u/x.png", false}, Case{"", false}, Case{ROOT "/", false}}) {
    auto r = scope.check_path(path);
    EXPECT_EQ(r.has_value(), allowed) << path;
    if (!allowed && !r) {
      EXPECT_EQ(r.error(), "forbidden path: " + std::string(path));
    }
  }
}

TEST(FileScopeTest, GivesBackTheNormalisedPath) {
  // "." is dropped and "b/.." cancels, giving "/home/u/a/c.png"; the caller gets this normalised
  // form back.
  auto r = sample_scope().check_path(ROOT "/home/u/a/./b/../c.png");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, std::filesystem::path(ROOT "/home/u/a/c.png"));
}

TEST(FileScopeTest, RefusesPathWithNulThatNormalisesInside) {
  // The system would open ROOT "/etc/passwd"; the lexical form lands below the home folder.
  const std::string path = std::string(ROOT) + std::string("/etc/passwd\0/../../home/u/x", 27);
  auto scope = sample_scope();
  // The length 27 keeps the bytes after the NUL, which a plain literal would drop. The path is
  // refused both before and after allow_file, so picking it cannot admit it either.
  EXPECT_FALSE(scope.check_path(path));
  scope.allow_file(path);
  EXPECT_FALSE(scope.check_path(path));
}

TEST(FileScopeTest, PickedFileIsAllowedAloneForTheRestOfTheProcess) {
  auto scope = sample_scope();
  EXPECT_FALSE(scope.check_path(ROOT "/mnt/usb/shot.png"));
  // Only that one file is admitted, compared after normalisation. Its siblings, its folder and any
  // path below it stay refused.
  scope.allow_file(ROOT "/mnt/usb/shot.png");
  EXPECT_TRUE(scope.check_path(ROOT "/mnt/usb/shot.png"));
  EXPECT_TRUE(scope.check_path(ROOT "/mnt/usb/./x/../shot.png"));
  EXPECT_FALSE(scope.check_path(ROOT "/mnt/usb/other.png"));
  EXPECT_FALSE(scope.check_path(ROOT "/mnt/usb"));
  EXPECT_FALSE(scope.check_path(ROOT "/mnt/usb/shot.png/x"));
  // A fresh scope (the next start of the program) has forgotten it.
  EXPECT_FALSE(sample_scope().check_path(ROOT "/mnt/usb/shot.png"));
}

// Four threads share one scope by reference, each picking 200 distinct files and checking both its
// own file and one in a known folder.
TEST(FileScopeTest, PicksAndChecksFromSeveralThreads) {
  auto scope = sample_scope();
  std::vector<std::jthread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&scope, t] {
      for (int i = 0; i < 200; ++i) {
        auto path = ROOT "/mnt/t" + std::to_string(t) + "/" + std::to_string(i) + ".png";
        scope.allow_file(path);
        EXPECT_TRUE(scope.check_path(path));
        EXPECT_TRUE(scope.check_path(ROOT "/home/u/x.png"));
      }
    });
  }
  // Clearing the vector joins every jthread, so the last file of thread 3 must be visible to the
  // check after it.
  threads.clear();
  EXPECT_TRUE(scope.check_path(ROOT "/mnt/t3/199.png"));
}

// The file system's rule for names: Windows compares them without regard to case (any letter
// of UTF-16, not ASCII alone), Linux byte for byte; either way a UTF-8 name comes back as it was
// sent, never read in the ANSI code page.
TEST(FileScopeTest, ComparesNamesByThePlatformsRuleAndKeepsUtf8) {
  // A backslash separator marks Windows, whose file system ignores case.
  const bool folds_case = std::filesystem::path::preferred_separator == '\\';
  auto scope = sample_scope();
  // The name must come back through utf8_name byte for byte.
  auto exact = scope.check_path(ROOT "/home/u/Masaüstü/Görüntüler ş.png");
  ASSERT_TRUE(exact);
  EXPECT_EQ(base::utf8_name(exact->filename()), "Görüntüler ş.png");
  EXPECT_EQ(base::utf8_name(exact->parent_path().filename()), "Masaüstü");
  // Upper-casing "ü" needs folding beyond ASCII on Windows; other systems refuse any change of
  // case.
  EXPECT_EQ(scope.check_path(ROOT "/HOME/U/MASAÜSTÜ/x.png").has_value(), folds_case);
  EXPECT_EQ(scope.check_path(ROOT "/MEDIA/Pics/x.png").has_value(), folds_case);
  EXPECT_FALSE(scope.check_path(ROOT "/home/u2/x.png"));

  scope.allow_file(ROOT "/mnt/usb/Şekil.png");
  EXPECT_TRUE(scope.check_path(ROOT "/mnt/usb/Şekil.png"));
  EXPECT_EQ(scope.check_path(ROOT "/MNT/usb/şEKIL.PNG").has_value(), folds_case);
  // "S" and "Ş" are different letters, not a case change, so every platform refuses this.
  EXPECT_FALSE(scope.check_path(ROOT "/mnt/usb/Sekil.png"));
}

}  // namespace
}  // namespace config
