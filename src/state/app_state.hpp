#pragma once
// The program's only shared mutable state: three slots, each behind its own lock.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/record.hpp"
#include "shell/command.hpp"
#include "shell/slot.hpp"
#include "shell/state.hpp"
#include "state/capture_phase.hpp"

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

// What an overlay page learns of its monitor: the record without its image. A scale factor
// that is not finite is written null.
constexpr auto describe_record(std::type_identity<CapturedMonitor>) {
  using base::record::field;
  using M = CapturedMonitor;
  return base::record::describe<M>(
      "OverlayInfo", field("index", &M::index), field("name", &M::name), field("x", &M::x),
      field("y", &M::y), field("width", &M::width), field("height", &M::height),
      field("scaleFactor", &M::scale_factor), field("isPrimary", &M::is_primary));
}

// An overlay's PNG while it is being encoded after the overlays show: the overlay_image calls
// that wait for it, or the codec's error.
struct PendingPng {
  bool ready = false;
  std::optional<std::string> error;
  std::vector<shell::CommandCall> waiting;
};

struct CaptureState {
  std::vector<CapturedMonitor> monitors;
  CapturePhase phase;
  // One per record of monitors; a record whose PNG is not ready has an empty png.
  std::vector<PendingPng> pngs;
  // Counts the captures taken, so that an encoding that ends after its capture, when another
  // may hold the records, stores nothing.
  std::uint64_t generation = 0;
  // The overlay windows, built ahead of captures, are for these monitors (without images).
  std::vector<CapturedMonitor> overlay_layout;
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
