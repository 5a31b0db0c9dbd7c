// The local service as a process, for end-to-end tests and the demo:
//   zevrik-local-service [--port N] [--control-port M] [--state FILE]
// With --state it keeps its devices, logins and images in FILE across runs. It refuses to start
// when a port is taken. It prints the API and control addresses on two lines, then serves until
// SIGINT or SIGTERM. Control requests: POST
// /_control/{offline,online,approve,expire,answer,clear-answers,poll-delay} with a JSON body ("{}"
// when there is nothing to say; {"delayMs": N} for poll-delay), GET /_control/{requests,state},
// DELETE /_control/requests. An answer may be hostile: {"hostile": "huge-body" | "endless-body" |
// "slow-endless-body" | "reset-during-upload"}.
#include <httplib.h>
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "local_service.hpp"

namespace {

std::string text_argument(int argc, char** argv, std::string_view name) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (argv[i] == name) return argv[i + 1];
  }
  return {};
}

int port_argument(int argc, char** argv, std::string_view name) {
  return std::atoi(text_argument(argc, argv, name).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << "usage: zevrik-local-service [--port N] [--control-port M] [--state FILE]\n";
      return 0;
    }
  }
  // Signals are taken by sigwait below, not by whichever thread happens to run.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  local_service::Options options;
  options.port = port_argument(argc, argv, "--port");
  options.state_file = text_argument(argc, argv, "--state");
  std::unique_ptr<local_service::LocalService> started;
  try {
    started = std::make_unique<local_service::LocalService>(options);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  local_service::LocalService& service = *started;

  // Control stays reachable while the API port is offline.
  httplib::Server control;
  control.set_keep_alive_timeout(1);
  local_service::listen_alone(control);
  auto handle = [&](const httplib::Request& req, httplib::Response& res) {
    const auto q = req.target.find('?');
    auto [status, body] = service.control(req.method, req.target.substr(0, q), req.body);
    res.status = status;
    res.set_content(body, "application/json");
  };
  control.Get("/_control/.*", handle);
  control.Post("/_control/.*", handle);
  control.Delete("/_control/.*", handle);
  int control_port = port_argument(argc, argv, "--control-port");
  if (control_port == 0) {
    control_port = control.bind_to_any_port("127.0.0.1");
  } else if (!control.bind_to_port("127.0.0.1", control_port)) {
    control_port = -1;
  }
  if (control_port <= 0) {
    std::cerr << "zevrik-local-service: cannot listen for control requests\n";
    return 1;
  }
  std::thread control_thread([&] { control.listen_after_bind(); });

  std::cout << "api " << service.api_url() << "\ncontrol http://127.0.0.1:" << control_port
            << std::endl;

  int signal = 0;
  sigwait(&signals, &signal);
  control.stop();
  control_thread.join();
  return 0;
}
