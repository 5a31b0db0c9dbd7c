#pragma once
// Where the capture road stands, and the only ways it moves on.

namespace state {

class CapturePhase {
 public:
  // The test-and-set at the start of a capture: true when this capture goes ahead, which it
  // does only from idle. A request while the overlays are built ahead is kept for prepared().
  bool begin_capture() {
    if (phase_ == Phase::Preparing) phase_ = Phase::PreparingAsked;
    if (phase_ != Phase::Idle) return false;
    phase_ = Phase::Capturing;
    return true;
  }

  // Idle to building the overlay windows ahead of any capture; false when anything else runs.
  bool begin_preparing() {
    if (phase_ != Phase::Idle) return false;
    phase_ = Phase::Preparing;
    return true;
  }

  // The overlays are built: back to idle. True when a capture was asked for meanwhile.
  bool prepared() {
    const bool asked = phase_ == Phase::PreparingAsked;
    if (phase_ == Phase::Preparing || asked) phase_ = Phase::Idle;
    return asked;
  }

  // The capture's overlays closed, or it showed nothing: back to idle. While the overlays are
  // built ahead this changes nothing; prepared() ends that.
  void ended() {
    if (phase_ == Phase::Capturing) phase_ = Phase::Idle;
  }

  // The capture-active flag: while it is set, a capture request starts nothing.
  bool active() const { return phase_ != Phase::Idle; }
  // A capture is taken and its overlays are up or going up.
  bool capturing() const { return phase_ == Phase::Capturing; }

 private:
  enum class Phase { Idle, Preparing, PreparingAsked, Capturing };
  Phase phase_ = Phase::Idle;
};

}  // namespace state
