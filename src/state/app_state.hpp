#pragma once
// The program's only shared mutable state: three slots, each behind its own lock.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/slot.hpp"
#include "shell/state.hpp"

namespace zevrik {

struct CapturedMonitor {
  std::uint64_t index = 0;
  std::string name;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float scale_factor = 1.0F;
  bool is_primary = false;
  std::vector<std::uint8_t> png;
};

struct CaptureState {
  std::vector<CapturedMonitor> monitors;
  bool active = false;
};

struct AppState {
  shell::Slot<CaptureState> capture_state;
  shell::Slot<std::optional<nlohmann::json>> pending_toast;
  shell::Slot<std::optional<bool>> hotkey_registered;
};

}  // namespace zevrik

// The name under which a missing state is reported.
template <>
struct shell::StateName<zevrik::AppState> {
  static std::string get() { return "zevrik_desktop_lib::AppState"; }
};
