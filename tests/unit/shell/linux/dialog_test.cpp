// The file dialogs as the user answers them. Without a portal GtkFileChooserNative shows a
// GtkFileChooserDialog in our process, which the test finds and answers.
#include "gui_support.hpp"
#include "shell/linux/plugins/dialog_plugin.hpp"
#include "support/scratch_dir.hpp"
#include "test_permissions.hpp"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Pumps the main loop, up to the default ten seconds, until a visible file chooser dialog is among
// the toplevel windows. Returns it, or nullptr if none appeared in time.
GtkFileChooser* shown_chooser() {
  GtkFileChooser* found = nullptr;
  pump_until([&] {
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
      if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
        found = GTK_FILE_CHOOSER(w->data);
      }
    }
    // Only the list is freed; the windows themselves stay with GTK.
    g_list_free(windows);
    return found != nullptr;
  });
  return found;
}

void answer(GtkFileChooser* chooser, int response, RecordedCall& call) {
  // Emits the response as a click would, then waits for the call's answer.
  gtk_dialog_response(GTK_DIALOG(chooser), response);
  pump_until([&] { return call.answered(); });
  // Fifty more milliseconds of pumping let the answered dialog be hidden, so a later shown_chooser
  // does not find it again.
  pump_until([] { return false; }, std::chrono::milliseconds(50));  // let the dialog go away
}

nlohmann::json save_args() {
  // defaultPath should show up as the suggested file name and the single filter by its name; the
  // first save test checks both.
  return {{"defaultPath", "zevrik-20250131-140509.png"},
          {"filters", nlohmann::json::array({{{"name", "Görsel"}, {"extensions", {"png"}}}})}};
}

TEST(SaveDialog, AnswersThePickedFileAndGrantsItToTheFileScope) {
  REQUIRE_DISPLAY();
  const auto dir = scratch_dir();
  auto permissions = std::make_shared<FolderPermissions>(dir / "home");
  const auto target = dir / "elsewhere" / "zevrik-20250131-140509.png";
  fs::create_directories(target.parent_path());
  // The target starts outside the scope, so only the dialog's answer can grant it.
  ASSERT_FALSE(permissions->check_path(target.string()));

  RecordedCall c("plugin:dialog|save", save_args());
  shell::linux_backend::save_dialog_operation(nullptr, permissions, c.call);
  GtkFileChooser* chooser = shown_chooser();
  ASSERT_NE(chooser, nullptr) << "no file dialog appeared";
  // Once the dialog is up, the call is still pending: it answers only when the user does.
  EXPECT_FALSE(c.answered()) << "answered before the user did";

  char* name = gtk_file_chooser_get_current_name(chooser);
  EXPECT_STREQ(name, "zevrik-20250131-140509.png");
  g_free(name);
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  ASSERT_EQ(g_slist_length(filters), 1u);
  EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->data)), "Görsel");
  g_slist_free(filters);

  gtk_file_chooser_set_current_folder(chooser, target.parent_path().c_str());
  // Pumped so the chooser has taken the new folder before the accept reads its selection.
  pump_until([] { return false; }, std::chrono::milliseconds(100));
  answer(chooser, GTK_RESPONSE_ACCEPT, c);
  // The answer is the full path as a JSON string.
  EXPECT_EQ(c.text(), nlohmann::json(target.string()).dump());
  EXPECT_TRUE(permissions->check_path(target.string())) << "the picked file joins the scope";
}

TEST(SaveDialog, CancelAnswersNullAndGrantsNothing) {
  REQUIRE_DISPLAY();
  const auto dir = scratch_dir();
  auto permissions = std::make_shared<FolderPermissions>(dir / "home");
  RecordedCall c("plugin:dialog|save", save_args());
  shell::linux_backend::save_dialog_operation(nullptr, permissions, c.call);
  GtkFileChooser* chooser = shown_chooser();
  ASSERT_NE(chooser, nullptr);
  gtk_file_chooser_set_current_folder(chooser, dir.c_str());
  answer(chooser, GTK_RESPONSE_CANCEL, c);
  EXPECT_EQ(c.text(), "null");
  // After a cancel nothing joins the scope, not even the suggested name in the folder that was
  // shown.
  EXPECT_FALSE(permissions->check_path((dir / "zevrik-20250131-140509.png").string()));
}

TEST(FolderDialog, AnswersTheChosenFolderOrNull) {
  REQUIRE_DISPLAY();
  const auto dir = scratch_dir();
  fs::create_directories(dir / "Yerel kopya");
  // Both answers run in turn, each with a fresh call and its own dialog.
  for (int response : {GTK_RESPONSE_ACCEPT, GTK_RESPONSE_CANCEL}) {
    RecordedCall c("plugin:dialog|open", nlohmann::json{{"directory", true}, {"multiple", false}});
    shell::linux_backend::open_dialog_operation(nullptr, c.call);
    GtkFileChooser* chooser = shown_chooser();
    ASSERT_NE(chooser, nullptr);
    // "directory": true opens the chooser in folder mode.
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    gtk_file_chooser_set_current_folder(chooser, (dir / "Yerel kopya").c_str());
    pump_until([] { return false; }, std::chrono::milliseconds(100));
    answer(chooser, response, c);
    EXPECT_EQ(c.text(), response == GTK_RESPONSE_ACCEPT
                            ? nlohmann::json((dir / "Yerel kopya").string()).dump()
                            : "null");
  }
}

TEST(Dialogs, RefuseIllTypedArgumentsWithoutShowingAnything) {
  REQUIRE_DISPLAY();
  RecordedCall c("plugin:dialog|save", nlohmann::json{{"filters", "png"}});
  shell::linux_backend::save_dialog_operation(nullptr, nullptr, c.call);
  // The wrong type is answered at once, with no pumping, so no dialog can have been shown; the
  // message names the argument and the command.
  EXPECT_TRUE(c.text().starts_with("fail:\"invalid args `filters` for command plugin:dialog|save"))
      << c.text();
  RecordedCall d("plugin:dialog|open", nlohmann::json{{"directory", "yes"}});
  shell::linux_backend::open_dialog_operation(nullptr, d.call);
  EXPECT_TRUE(d.text().starts_with("fail:\"invalid args `directory`")) << d.text();
}

}  // namespace
