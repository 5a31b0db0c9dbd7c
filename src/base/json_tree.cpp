/*
 * Builds a Node tree from JSON text through nlohmann's SAX interface. Each parse event makes a
 * node, and containers still being filled wait on a stack. A finished node is attached to the
 * innermost open container or becomes the root. Parsing runs through sax_parse_limited, and
 * result() hands the tree back only if the parse reported no error and every container was closed.
 */
#include "base/json_tree.hpp"

#include <nlohmann/json.hpp>

#include "base/strict_json.hpp"

namespace base::json {
namespace {

class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return put(Node{}); }
  bool boolean(bool value) override {
    Node n;
    n.kind = Node::Kind::Boolean;
    n.boolean = value;
    return put(std::move(n));
  }
  // A signed integer keeps only its kind and its value is dropped, as a float's is, so readers can
  // tell such numbers apart and refuse them but never read them.
  bool number_integer(number_integer_t) override {
    Node n;
    n.kind = Node::Kind::Negative;
    return put(std::move(n));
  }
  bool number_unsigned(number_unsigned_t value) override {
    Node n;
    n.kind = Node::Kind::Unsigned;
    n.unsigned_value = value;
    return put(std::move(n));
  }
  bool number_float(number_float_t, const string_t&) override {
    Node n;
    n.kind = Node::Kind::Float;
    return put(std::move(n));
  }
  bool string(string_t& value) override {
    Node n;
    n.kind = Node::Kind::String;
    n.text = std::move(value);
    return put(std::move(n));
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(Node::Kind::Object); }
  // keys_ holds one slot per open container, kept in step with stack_ by open and close, and the
  // key waits there until put consumes it with the member's value.
  bool key(string_t& value) override {
    keys_.back() = std::move(value);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Node::Kind::Array); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    failed_ = true;
    return false;
  }

  std::optional<Node> result() {
    // A non-empty stack means the text ended inside a container that was never closed.
    if (failed_ || !root_ || !stack_.empty()) return std::nullopt;
    return std::move(*root_);
  }

 private:
  bool open(Node::Kind kind) {
    Node n;
    n.kind = kind;
    stack_.push_back(std::move(n));
    keys_.emplace_back();
    return true;
  }
  bool close() {
    Node done = std::move(stack_.back());
    stack_.pop_back();
    keys_.pop_back();
    return put(std::move(done));
  }
  bool put(Node n) {
    if (stack_.empty()) {
      root_ = std::move(n);
      return true;
    }
    Node& parent = stack_.back();
    if (parent.kind == Node::Kind::Array) {
      parent.items.push_back(std::move(n));
    } else {
      // Each member is appended, so a key given twice stays twice, in the order written.
      parent.members.emplace_back(std::move(keys_.back()), std::move(n));
    }
    return true;
  }

  std::vector<Node> stack_;
  std::vector<std::string> keys_;
  std::optional<Node> root_;
  bool failed_ = false;
};

}  // namespace

std::optional<Node> parse_tree(std::string_view text) {
  // nlohmann skips a leading byte-order mark; the answer must be the JSON value alone.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  // The depth limit keeps a hostile body from exhausting the stack when the tree is destroyed.
  TreeBuilder builder;
  if (!base::sax_parse_limited(text, builder)) return std::nullopt;
  return builder.result();
}

}  // namespace base::json
