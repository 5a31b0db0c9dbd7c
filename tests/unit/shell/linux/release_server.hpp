/*
 * Both request handlers run on the server's own thread and read the manifest, its status and the
 * file under one mutex, so the setters can be called from the test thread at any time. The
 * constructor binds a free port, starts listening on another thread and polls until the server
 * runs. The destructor stops it and joins that thread.
 */
#pragma once
// An update host on 127.0.0.1: serves a release manifest and an update file, both settable.
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace testing_support {

class ReleaseServer {
 public:
  ReleaseServer() {
    server_.Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      res.status = manifest_status_;
      // A 204 answer goes out with no body.
      if (manifest_status_ != 204) res.set_content(manifest_, "application/json");
    });
    server_.Get("/app.bin", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      res.set_content(file_, "application/octet-stream");
    });
    // The system picks the port, and url() builds every address from it.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~ReleaseServer() {
    server_.stop();
    thread_.join();
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  void set_manifest(std::string json, int status = 200) {
    std::lock_guard lock(mutex_);
    manifest_ = std::move(json);
    manifest_status_ = status;
  }
  void set_file(std::string bytes) {
    std::lock_guard lock(mutex_);
    file_ = std::move(bytes);
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::string manifest_ = "{}";
  int manifest_status_ = 200;
  std::string file_;
};

}  // namespace testing_support
