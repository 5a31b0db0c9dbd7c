// The page's types of the wire records and the page's samples of them are held to the
// records' descriptions: a field added, renamed or retyped on one side only fails here, and
// the message holds the text to paste.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "api/account_commands.hpp"
#include "api/records.hpp"
#include "state/app_state.hpp"
#include "state/settings.hpp"
#include "support/record_samples.hpp"
#include "upload/queue_store.hpp"
#include "upload/toast_payload.hpp"
#include "upload/upload_command.hpp"

namespace {

using base::record::typescript;

// Reads a file under ZEVRIK_WEB_SRC whole; a file that cannot be opened reads as empty text, so
// the tests below fail and print the expected text instead of crashing.
std::string web_file(const std::string& name) {
  std::ifstream in(std::filesystem::path(ZEVRIK_WEB_SRC) / name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every record the page and the native side exchange, in the order records.ts holds them.
std::string wire_typescript() {
  // The order matters because the page's file is searched for this exact block: each record's
  // declaration is separated by one newline, and the ToastPayload union comes last, after the
  // three toast records it joins.
  return typescript<api::ImageDto>() + "\n" + typescript<upload::QueueItem>() + "\n" +
         typescript<state::CapturedMonitor>() + "\n" + typescript<api::AuthStatus>() + "\n" +
         typescript<api::DeviceAuthStart>() + "\n" + typescript<api::ListResponse>() + "\n" +
         typescript<upload::UploadOutcome>() + "\n" + typescript<upload::UploadedToast>() + "\n" +
         typescript<upload::QueuedToast>() + "\n" + typescript<upload::UnsavedToast>() + "\n" +
         "export type ToastPayload = UploadedToast | QueuedToast | UnsavedToast;\n";
}

// Only the two service addresses differ from the default settings, so the Settings sample in
// samples.ts always carries these loopback addresses.
state::Settings loopback_settings() {
  state::Settings s;
  s.apiUrl = "http://127.0.0.1:9/api/v1";
  s.webUrl = "http://127.0.0.1:9";
  return s;
}

// The header comment and the import list are fixed text, so a record that gains a sample here
// needs its name added to the imports by hand. Settings has no record description of its own, so
// its sample is built from the settings' JSON.
std::string samples_typescript() {
  using support::sample_typescript;
  return "// Samples of the records for the page's tests, made from the records' descriptions on "
         "the\n"
         "// native side (a unit test prints this file anew when they differ): every text is its\n"
         "// field's name, every number 1, every boolean false, every optional null, every list\n"
         "// empty; the settings are their defaults, with the service's addresses on loopback.\n"
         "import type {\n"
         "  AuthStatus,\n"
         "  DeviceAuthStart,\n"
         "  ImageDto,\n"
         "  ListResponse,\n"
         "  OverlayInfo,\n"
         "  QueueItem,\n"
         "  QueuedToast,\n"
         "  Settings,\n"
         "  UnsavedToast,\n"
         "  UploadedToast,\n"
         "  UploadOutcome,\n"
         "} from '../records';\n\n" +
         sample_typescript<api::ImageDto>() + "\n" + sample_typescript<upload::QueueItem>() + "\n" +
         sample_typescript<state::CapturedMonitor>() + "\n" + sample_typescript<api::AuthStatus>() +
         "\n" + sample_typescript<api::DeviceAuthStart>() + "\n" +
         sample_typescript<api::ListResponse>() + "\n" +
         sample_typescript<upload::UploadOutcome>() + "\n" +
         sample_typescript<upload::UploadedToast>() + "\n" +
         sample_typescript<upload::QueuedToast>() + "\n" +
         sample_typescript<upload::UnsavedToast>() + "\n" +
         sample_typescript("Settings", state::settings_to_json(loopback_settings()));
}

// A substring search rather than equality: records.ts may hold other declarations around this
// block, but the block itself must appear unbroken and in this order.
TEST(RecordsDescription, ThePageDeclaresEveryRecordAsDescribed) {
  const std::string expected = wire_typescript();
  EXPECT_NE(web_file("records.ts").find(expected), std::string::npos)
      << "web/src/records.ts must hold, verbatim:\n"
      << expected;
}

// Whole-file equality: unlike records.ts, samples.ts may hold nothing but the generated text.
TEST(RecordsDescription, ThePageSamplesAreTheDescribedSamples) {
  const std::string expected = samples_typescript();
  EXPECT_TRUE(web_file("testing/samples.ts") == expected)
      << "web/src/testing/samples.ts must be, whole:\n"
      << expected;
}

// What the pages are handed reads back through the native readers as it was written.
TEST(RecordsDescription, ReadersTakeWhatTheWritersGive) {
  // Each sample sets one optional field to a value, so the round trip covers a present optional as
  // well as absent ones.
  const auto image = support::sample<api::ImageDto>([](auto& d) { d.expiresAt = "later"; });
  EXPECT_EQ(api::read_record(api::serialize_image_dto(image), &api::read_image_dto), image);
  const auto item = support::sample<upload::QueueItem>([](auto& q) { q.lastError = "e"; });
  EXPECT_EQ(upload::read_queue_item(upload::serialize_queue_item(item)), item);
  // Two equal items and a cursor of "c2"; items and nextCursor are compared separately rather than
  // as whole records.
  const api::ListResponse list{{image, image}, "c2"};
  const auto read =
      api::read_record(api::list_response_to_json(list).dump(), &api::read_list_response);
  // ASSERT stops the test here, so the read-> accesses below never touch an empty result.
  ASSERT_TRUE(read);
  EXPECT_EQ(read->items, list.items);
  EXPECT_EQ(read->nextCursor, list.nextCursor);
}

}  // namespace
