/*
 * Builds the answers a page call can give and reads its arguments. Reply turns JSON into compact
 * text, replacing invalid UTF-8 rather than throwing. A CommandCall holds its responder until
 * reply hands it off once. Moving a call empties the source, and the destructor answers any call
 * still open with a failure text. The readers look keys up only in an object argument and give
 * back the shell's error text naming the key and the command.
 */
#include "shell/command.hpp"

#include <utility>

#include "base/utf8.hpp"

namespace shell {

namespace {
template <class Json>
std::string lossy_dump(const Json& v) {
  // An indent of -1 gives compact text, and the replace handler turns invalid UTF-8 into U+FFFD
  // instead of throwing.
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}
}  // namespace

Reply Reply::ok(const nlohmann::json& v) { return {Kind::Json, lossy_dump(v), {}}; }
Reply Reply::ok(const nlohmann::ordered_json& v) { return {Kind::Json, lossy_dump(v), {}}; }
Reply Reply::fail(const nlohmann::ordered_json& v) { return {Kind::Failure, lossy_dump(v), {}}; }
Reply Reply::fail_text(const std::string& text) {
  // Wrapping the text in a JSON string gives a quoted, escaped failure; utf8_lossy cleans it first
  // because the default dump throws on invalid UTF-8.
  return {Kind::Failure, nlohmann::json(base::utf8_lossy(text)).dump(), {}};
}

CommandCall::CommandCall(std::string name, std::variant<nlohmann::json, RawBody> argument,
                         std::string window_label, Responder responder, bool single_page_window)
    : name_(std::move(name)),
      argument_(std::move(argument)),
      window_label_(std::move(window_label)),
      responder_(std::move(responder)),
      single_page_window_(single_page_window) {}

CommandCall::CommandCall(CommandCall&& other) noexcept
    : name_(std::move(other.name_)),
      argument_(std::move(other.argument_)),
      window_label_(std::move(other.window_label_)),
      responder_(std::exchange(other.responder_, nullptr)),
      single_page_window_(other.single_page_window_) {}

CommandCall::~CommandCall() {
  // A call dropped unanswered fails with "command <name> ended without an answer", so the page
  // stops waiting.
  if (responder_) reply(Reply::fail_text("command " + name_ + " ended without an answer"));
}

void CommandCall::reply(Reply r) {
  if (!responder_) return;
  // The responder is taken out before it runs, so a reply reached again from inside it finds none
  // and is ignored, and the destructor never answers a second time.
  auto responder = std::move(responder_);
  responder_ = nullptr;
  responder(std::move(r));
}

std::string command_not_found_text(const std::string& name) {
  return "command " + name + " not found";
}

std::string CommandCall::invalid(const char* key, const std::string& why) const {
  return "invalid args `" + std::string(key) + "` for command `" + name_ + "`: " + why;
}

const nlohmann::json* CommandCall::find(const char* key) const {
  const auto* obj = std::get_if<nlohmann::json>(&argument_);
  // A raw body or a JSON argument that is not an object has no keys, so every reader reports the
  // key as missing.
  if (!obj || !obj->is_object()) return nullptr;
  auto it = obj->find(key);
  return it == obj->end() ? nullptr : &*it;
}

std::expected<std::string, std::string> CommandCall::read_string(const char* key) const {
  const auto* v = find(key);
  if (!v) return std::unexpected(invalid(key, "command " + name_ + " missing required key " + key));
  if (!v->is_string()) return std::unexpected(invalid(key, "invalid type: expected a string"));
  return v->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> CommandCall::read_optional_string(
    const char* key) const {
  const auto* v = find(key);
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return std::unexpected(invalid(key, "invalid type: expected a string"));
  return std::optional<std::string>(v->get<std::string>());
}

std::expected<std::uint64_t, std::string> CommandCall::read_u64(const char* key) const {
  const auto* v = find(key);
  if (!v) return std::unexpected(invalid(key, "command " + name_ + " missing required key " + key));
  // Signed integers pass only when non-negative; -1 or a float such as 3.0 fails here, so the
  // conversion below never wraps a negative.
  const bool non_negative =
      v->is_number_unsigned() || (v->is_number_integer() && v->get<std::int64_t>() >= 0);
  if (!non_negative) {
    return std::unexpected(invalid(key, "invalid value: expected a non-negative integer"));
  }
  return v->get<std::uint64_t>();
}

std::expected<nlohmann::json, std::string> CommandCall::read_value(const char* key) const {
  const auto* v = find(key);
  if (!v) return std::unexpected(invalid(key, "command " + name_ + " missing required key " + key));
  return *v;
}

std::optional<std::string> CommandCall::read_header(const std::string& lower_name) const {
  const auto* raw = std::get_if<RawBody>(&argument_);
  if (!raw) return std::nullopt;
  // The lookup is exact and the names are stored in lower case, so a caller must pass a lower-case
  // name.
  auto it = raw->headers.find(lower_name);
  if (it == raw->headers.end()) return std::nullopt;
  return it->second;
}

}  // namespace shell
