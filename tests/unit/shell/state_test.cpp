/*
 * Checks shell::Slot, a value that is reached only through the guard its lock() returns, and
 * StateRegistry, which hands back state registered by type. A second locker blocks until the first
 * guard leaves scope. AppState's slots lock separately from one another. Locking again after a
 * guard was dropped by a thrown exception exits the process with code 101 and prints "poisoned".
 * Looking up a type that was never registered also exits with 101 and names the type.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "shell/state.hpp"
#include "state/app_state.hpp"

namespace {

TEST(Slot, SecondLockerWaitsForTheFirst) {
  shell::Slot<int> slot(0);
  std::atomic<bool> second_done{false};
  std::thread second;
  {
    auto guard = slot.lock();
    second = std::thread([&] {
      auto g = slot.lock();
      *g += 1;
      second_done = true;
    });
    // Gives the second thread time to reach its lock(); second_done can only still be false here
    // if that lock() blocks while guard is alive.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(second_done);
    *guard = 41;
  }
  second.join();
  // The result is 42 only if the second thread added its 1 after the first guard wrote 41 and was
  // released.
  EXPECT_EQ(*slot.lock(), 42);
}

TEST(Slot, SlotsLockIndependently) {
  state::AppState state;
  auto capture = state.capture_state.lock();
  // Another slot can be taken from another thread while capture_state is held.
  std::thread other([&] { *state.hotkey_registered.lock() = true; });
  other.join();
  EXPECT_EQ(*state.hotkey_registered.lock(), std::optional<bool>(true));
}

TEST(SlotDeathTest, LockAfterAnAbnormalEndIsFatal) {
  EXPECT_EXIT(
      {
        shell::Slot<int> slot(1);
        try {
          auto guard = slot.lock();
          *guard = 2;
          throw std::runtime_error("holder failed");
        } catch (const std::runtime_error&) {
        }
        (void)slot.lock();
      },
      ::testing::ExitedWithCode(101), "poisoned");
}

TEST(StateDeathTest, MissingStateIsFatalAndNamesTheType) {
  EXPECT_EXIT(
      {
        shell::StateRegistry registry;
        (void)registry.lookup_state<state::AppState>();
      },
      ::testing::ExitedWithCode(101), "zevrik_desktop_lib::AppState");
}

TEST(State, LookupFindsTheRegisteredValue) {
  shell::StateRegistry registry;
  auto state = std::make_shared<state::AppState>();
  registry.register_state(state);
  EXPECT_EQ(&registry.lookup_state<state::AppState>(), state.get());
  EXPECT_FALSE(registry.lookup_state<state::AppState>().capture_state.lock()->active);
  EXPECT_FALSE(registry.lookup_state<state::AppState>().pending_toast.lock()->has_value());
}

}  // namespace
