#include "capture/own_windows.hpp"

#include <string_view>

#include "app/main_window.hpp"
#include "app/toast.hpp"

namespace zevrik {

void hide_own_windows(shell::App& app) {
  static constexpr std::string_view kLabels[] = {kToastLabel, kMainLabel};
  (void)app.windows().hide_from_screen(kLabels);
}

}  // namespace zevrik
