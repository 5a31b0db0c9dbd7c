/*
 * Hides the program's own windows, chosen by label, before a screen read.
 */
#include "capture/own_windows.hpp"

#include <span>
#include <string_view>

#include "state/window_labels.hpp"

namespace capture {

void hide_own_windows(shell::App& app, bool with_main) {
  // The toast comes first, so first(1) takes it alone and first(2) adds the main window.
  static constexpr std::string_view kLabels[] = {state::kToastLabel, state::kMainLabel};
  (void)app.windows().hide_from_screen(std::span(kLabels).first(with_main ? 2 : 1));
}

}  // namespace capture
