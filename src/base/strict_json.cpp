/*
 * Parses JSON through nlohmann's SAX interface with a depth guard in front of any handler.
 * sax_parse_limited wraps the caller's handler in DepthLimit, which counts open containers, stops
 * the parse when one more would pass kMaxJsonDepth, and keeps the parser's error text; the outcome
 * is reduced to one message. parse_json_limited uses ValueBuilder as that handler: it builds the
 * value through a stack of pointers to open containers and, with Refuse, a stack of key sets, one
 * per open object, noting the first repeated key.
 */
#include "base/strict_json.hpp"

#include <set>
#include <utility>
#include <vector>

namespace base {
namespace {

using nlohmann::json;
using Sax = nlohmann::json_sax<json>;

// Counts the open arrays and objects and stops the parser past the limit; everything else is
// handed to the inner handler.
class DepthLimit final : public Sax {
 public:
  explicit DepthLimit(Sax& inner) : inner_(inner) {}

  bool null() override { return inner_.null(); }
  bool boolean(bool v) override { return inner_.boolean(v); }
  bool number_integer(number_integer_t v) override { return inner_.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) override { return inner_.number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& s) override {
    return inner_.number_float(v, s);
  }
  bool string(string_t& v) override { return inner_.string(v); }
  bool binary(binary_t& v) override { return inner_.binary(v); }
  // The inner handler sees the container only once the depth check has passed.
  bool start_object(std::size_t n) override { return open() && inner_.start_object(n); }
  bool key(string_t& v) override { return inner_.key(v); }
  bool end_object() override {
    --depth_;
    return inner_.end_object();
  }
  bool start_array(std::size_t n) override { return open() && inner_.start_array(n); }
  bool end_array() override {
    --depth_;
    return inner_.end_array();
  }
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& e) override {
    // Kept so sax_parse_limited can report the parser's own message.
    error_ = e.what();
    return inner_.parse_error(position, token, e);
  }

  bool too_deep() const { return too_deep_; }
  const std::string& error() const { return error_; }

 private:
  bool open() {
    // Up to 128 containers may be open; opening the 129th stops the parse.
    if (depth_ >= kMaxJsonDepth) {
      too_deep_ = true;
      return false;
    }
    ++depth_;
    return true;
  }

  Sax& inner_;
  std::size_t depth_ = 0;
  bool too_deep_ = false;
  std::string error_;
};

// Builds the value; only the open containers are held by pointer, and a container's address
// stays put while it is open because its parent gets no new element meanwhile.
class ValueBuilder final : public Sax {
 public:
  explicit ValueBuilder(DuplicateKeys duplicates) : duplicates_(duplicates) {}

  bool null() override { return put(nullptr); }
  bool boolean(bool v) override { return put(v); }
  bool number_integer(number_integer_t v) override { return put(v); }
  bool number_unsigned(number_unsigned_t v) override { return put(v); }
  bool number_float(number_float_t v, const string_t&) override { return put(v); }
  bool string(string_t& v) override { return put(std::move(v)); }
  // A binary value stops the parse; JSON text produces none.
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(json::value_t::object); }
  bool key(string_t& v) override {
    // Only the first repeat is recorded; the parse goes on and the error is reported after it
    // ends. For {"a":1,"a":2}, the second "a" fails to insert and duplicate_ becomes "a".
    if (duplicates_ == DuplicateKeys::Refuse && !keys_.back().insert(v).second &&
        duplicate_.empty()) {
      duplicate_ = v;
    }
    // operator[] creates the member as null, or reuses it for a repeated key, so the later value
    // overwrites the earlier one; member_ marks the slot the next value fills.
    member_ = &(*open_.back())[v];
    return true;
  }
  bool end_object() override {
    open_.pop_back();
    // keys_ is pushed only for objects under Refuse, so it is popped only then to stay in step
    // with open_.
    if (duplicates_ == DuplicateKeys::Refuse) keys_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return open(json::value_t::array); }
  bool end_array() override {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  json take() { return std::move(root_); }
  const std::string& duplicate() const { return duplicate_; }

 private:
  template <class V>
  json* place(V&& v) {
    // With no container open, this value is the whole document.
    if (open_.empty()) {
      root_ = json(std::forward<V>(v));
      return &root_;
    }
    json& parent = *open_.back();
    if (parent.is_array()) {
      parent.emplace_back(std::forward<V>(v));
      return &parent.back();
    }
    *member_ = json(std::forward<V>(v));
    return member_;
  }
  template <class V>
  bool put(V&& v) {
    place(std::forward<V>(v));
    return true;
  }
  bool open(json::value_t kind) {
    // The new container's address goes on the stack so its children are placed into it.
    open_.push_back(place(kind));
    if (kind == json::value_t::object && duplicates_ == DuplicateKeys::Refuse) keys_.emplace_back();
    return true;
  }

  const DuplicateKeys duplicates_;
  json root_;
  std::vector<json*> open_;
  json* member_ = nullptr;
  std::vector<std::set<std::string>> keys_;
  std::string duplicate_;
};

}  // namespace

std::string too_deep_text() {
  return "the value is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
}

std::expected<void, std::string> sax_parse_limited(std::string_view text, Sax& sax) {
  DepthLimit limited(sax);
  // strict makes any text after the one value an error.
  if (json::sax_parse(text, &limited, json::input_format_t::json, /*strict=*/true)) return {};
  // A handler returning false stops the parse without parse_error, so a depth stop leaves error()
  // empty; too_deep is tested first and a bare refusal is the last case.
  if (limited.too_deep()) return std::unexpected(too_deep_text());
  if (!limited.error().empty()) return std::unexpected(limited.error());
  return std::unexpected(std::string("the value was refused"));
}

std::expected<json, std::string> parse_json_limited(std::string_view text,
                                                    DuplicateKeys duplicates) {
  ValueBuilder builder(duplicates);
  if (auto parsed = sax_parse_limited(text, builder); !parsed) {
    return std::unexpected(parsed.error());
  }
  // Duplicates are reported only after the parse itself succeeded.
  if (!builder.duplicate().empty()) {
    return std::unexpected("duplicate field `" + builder.duplicate() + "`");
  }
  return builder.take();
}

}  // namespace base
