#pragma once
#include <expected>
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace shell::linux_backend {

// Calls the single-instance plugin's callback on the running instance.
void notify_second_instance(App& app, std::vector<std::string> args, std::string cwd);

// The session bus tells only the starts of one session apart; two sessions (or a start without
// a bus) on one profile would run two instances over the same queue and settings. A lock file
// in the data folder holds the profile for the life of the process.
inline constexpr const char* kProfileLockFile = "instance.lock";

struct ProfileLock {
  bool held = false;       // this process holds it now
  std::string holder_pid;  // otherwise: who does, and the bus address it can be reached on
  std::string holder_bus;  // (empty when it runs without a bus)
};

// Takes the lock, recording this process and its bus address (empty without one).
std::expected<ProfileLock, std::string> hold_profile_lock(const std::string& bus_address);

}  // namespace shell::linux_backend
