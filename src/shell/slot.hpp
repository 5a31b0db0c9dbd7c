#pragma once
// A value behind its own blocking lock. A holder that leaves by an exception poisons the slot;
// every later lock of a poisoned slot is fatal instead of reading half-written content.
#include <exception>
#include <mutex>
#include <utility>

#include "base/fatal.hpp"

namespace shell {

template <class T>
class Slot {
 public:
  Slot() = default;
  explicit Slot(T initial) : value_(std::move(initial)) {}
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

  class Guard {
   public:
    explicit Guard(Slot& slot)
        : slot_(slot), lock_(slot.mutex_), unwinding_(std::uncaught_exceptions()) {
      if (slot_.poisoned_) base::fatal("a slot's lock is poisoned: its holder ended abnormally");
    }
    ~Guard() {
      if (std::uncaught_exceptions() > unwinding_) slot_.poisoned_ = true;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    T& operator*() { return slot_.value_; }
    T* operator->() { return &slot_.value_; }

   private:
    Slot& slot_;
    std::unique_lock<std::mutex> lock_;
    int unwinding_;
  };

  Guard lock() { return Guard(*this); }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  T value_{};
};

}  // namespace shell
