#pragma once
// One call of a page command, and its answer. Every call is answered exactly once: a call
// dropped without an answer answers itself with a plain text, so no page waits for ever.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace shell {

using Bytes = std::vector<std::uint8_t>;

// Every text that leaves as an answer is made valid UTF-8 here (invalid bytes become U+FFFD):
// a page body, a path or a service text with stray bytes must never end the program.
struct Reply {
  enum class Kind { Json, Bytes, Failure };
  Kind kind = Kind::Json;
  std::string json;  // compact JSON text for Json and Failure
  Bytes bytes;       // for Bytes

  static Reply ok(const nlohmann::json& v);
  static Reply ok(const nlohmann::ordered_json& v);
  static Reply null() { return {Kind::Json, "null", {}}; }
  static Reply raw(Bytes b) { return {Kind::Bytes, {}, std::move(b)}; }
  static Reply fail(const nlohmann::ordered_json& v);
  static Reply fail_text(const std::string& text);
};

struct RawBody {
  Bytes bytes;
  std::map<std::string, std::string> headers;  // names in lower case
};

class CommandCall {
 public:
  using Responder = std::function<void(Reply)>;

  CommandCall(std::string name, std::variant<nlohmann::json, RawBody> argument,
              std::string window_label, Responder responder, bool single_page_window = true);
  // A moved-from call has no answer left to give.
  CommandCall(CommandCall&& other) noexcept;
  CommandCall& operator=(CommandCall&& other) = delete;
  CommandCall(const CommandCall&) = delete;
  ~CommandCall();

  const std::string& name() const { return name_; }
  const std::string& window_label() const { return window_label_; }
  bool single_page_window() const { return single_page_window_; }
  const std::variant<nlohmann::json, RawBody>& argument() const { return argument_; }
  bool answered() const { return !responder_; }

  // Answers the call; a second answer is ignored.
  void reply(Reply r);

  // Argument readers; an error is the shell's own text, naming the argument and the command.
  std::expected<std::string, std::string> read_string(const char* key) const;
  // A text, or null/absent as none.
  std::expected<std::optional<std::string>, std::string> read_optional_string(
      const char* key) const;
  std::expected<std::uint64_t, std::string> read_u64(const char* key) const;
  std::expected<nlohmann::json, std::string> read_value(const char* key) const;

  const RawBody* raw() const { return std::get_if<RawBody>(&argument_); }
  std::optional<std::string> read_header(const std::string& lower_name) const;

 private:
  std::string invalid(const char* key, const std::string& why) const;
  const nlohmann::json* find(const char* key) const;

  std::string name_;
  std::variant<nlohmann::json, RawBody> argument_;
  std::string window_label_;
  Responder responder_;
  bool single_page_window_ = true;
};

// What the dispatcher returns for a name it does not know; the shell then answers itself.
std::string command_not_found_text(const std::string& name);

}  // namespace shell
