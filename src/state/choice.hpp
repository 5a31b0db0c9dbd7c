#pragma once
// A text setting whose known values form an enum. Any other text is kept as it was stored and
// handed on unchanged; each user says what an unknown value means.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace state {

// What an enum E declares through `constexpr ChoiceTexts<N> choice_texts(E)`: the name of its
// page type and the text of each enumerator, in enumerator order from zero.
template <std::size_t N>
struct ChoiceTexts {
  std::string_view type_name;
  std::array<std::string_view, N> values;
};

template <typename E>
class Choice {
 public:
  Choice(E value) : text_(texts().values[static_cast<std::size_t>(value)]) {}
  Choice(std::string text) : text_(std::move(text)) {}
  Choice(const char* text) : text_(text) {}

  // None for a text outside the known values.
  std::optional<E> known() const {
    for (std::size_t i = 0; i < texts().values.size(); ++i) {
      if (texts().values[i] == text_) return static_cast<E>(i);
    }
    return std::nullopt;
  }
  const std::string& text() const { return text_; }

  static constexpr auto texts() { return choice_texts(E{}); }

  bool operator==(const Choice&) const = default;

 private:
  std::string text_;
};

}  // namespace state
