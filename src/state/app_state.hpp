#pragma once
// The program's only shared mutable state: three slots, each behind its own lock.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "shell/command.hpp"
#include "shell/slot.hpp"
#include "shell/state.hpp"

namespace state {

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

// An overlay's PNG while it is being encoded after the overlays show: the overlay_image calls
// that wait for it, or the codec's error.
struct PendingPng {
  bool ready = false;
  std::optional<std::string> error;
  std::vector<shell::CommandCall> waiting;
};

struct CaptureState {
  std::vector<CapturedMonitor> monitors;
  bool active = false;
  // One per record of monitors; a record whose PNG is not ready has an empty png.
  std::vector<PendingPng> pngs;
  // Counts captures, so that an encoding that ends after its capture stores nothing.
  std::uint64_t generation = 0;
  // The overlay windows, built ahead of captures, are for these monitors (without images).
  std::vector<CapturedMonitor> overlay_layout;
  // Set while the overlays are built ahead; a capture asked for meanwhile runs right after.
  bool preparing = false;
  bool requested = false;
};

struct AppState {
  shell::Slot<CaptureState> capture_state;
  shell::Slot<std::optional<nlohmann::json>> pending_toast;
  shell::Slot<std::optional<bool>> hotkey_registered;
};

}  // namespace state

// The name under which a missing state is reported.
template <>
struct shell::StateName<state::AppState> {
  static std::string get() { return "zevrik_desktop_lib::AppState"; }
};
