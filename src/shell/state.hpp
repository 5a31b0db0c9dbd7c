#pragma once
// Values managed by type for the life of the process.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>

#include "base/fatal.hpp"

namespace shell {

// The name under which a missing state is reported.
template <class T>
struct StateName {
  static std::string get() { return typeid(T).name(); }
};

class StateRegistry {
 public:
  template <class T>
  void register_state(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    values_[std::type_index(typeid(T))] = std::move(value);
  }

  // A missing state is a broken invariant: fatal.
  template <class T>
  T& lookup_state() {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) {
      base::fatal("state not managed for field `" + StateName<T>::get() +
                  "`; call register_state before using it");
    }
    return *static_cast<T*>(it->second.get());
  }

  // For a state that only some runs have: nullptr when missing.
  template <class T>
  std::shared_ptr<T> find_state() {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

 private:
  std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace shell
