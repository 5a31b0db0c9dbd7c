#pragma once
// An in-process stand-in for the image-hosting service on 127.0.0.1: registration, device-code
// login, upload, list, delete and unlink, with switches for failure. It records every request
// it receives so tests can check what went over the wire.
#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace local_service {

// Where the stand-in answers the updater's manifest request, relative to its origin.
inline constexpr std::string_view kUpdateManifestPath = "/update/latest.json";

// Lets a server bind only a port that no other socket listens on.
void listen_alone(httplib::Server& server);

using Headers = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
  std::string method;
  std::string path;   // as sent, percent escapes kept, without the query
  std::string query;  // as sent, without "?"
  Headers headers;
  std::string body;

  // The first value of a header, matched without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

// A fixed answer for one route, replacing the service's own.
struct CannedAnswer {
  int status = 500;
  std::string body;
  std::string content_type = "application/json";
  Headers headers;
  // Waited before the head is sent; with stall_body, after half the body instead.
  std::chrono::milliseconds delay{0};
  bool stall_body = false;
  // How many requests it answers; negative for all of them.
  int times = -1;

  // Answers no well-behaved service gives: a head that declares 2 GiB and a body that comes
  // as fast as it is read; a chunked body without end, fast or 1 KiB every 100 ms; a
  // connection dropped after 64 KiB of the request body, the rest left unread (so the client
  // meets a reset while it still sends).
  enum class Hostile { None, HugeBody, EndlessBody, SlowEndlessBody, ResetDuringUpload };
  Hostile hostile = Hostile::None;
};

// "huge-body", "endless-body", "slow-endless-body", "reset-during-upload"; none for another text.
std::optional<CannedAnswer::Hostile> hostile_from_text(std::string_view text);

struct StoredImage {
  std::string id;
  std::string filename;
  std::string mime;
  std::string bytes;
  std::string device_token;
};

struct Options {
  int port = 0;  // 0 picks a free port
  std::string base_path = "/api/v1";
  std::uint64_t login_interval = 1;
  std::uint64_t login_expires_in = 600;
  // Where devices, logins and images are kept between runs (read at start, written on every
  // change); empty keeps them in memory only.
  std::string state_file;
};

class LocalService {
 public:
  explicit LocalService(Options options = {});
  ~LocalService();
  LocalService(const LocalService&) = delete;
  LocalService& operator=(const LocalService&) = delete;

  int port() const;
  // http://127.0.0.1:<port><base_path>
  std::string api_url() const;
  std::string origin() const;

  // Offline closes the listening socket, so connections are refused; online listens again
  // on the same port.
  void go_offline();
  void go_online();
  bool online() const;

  // method "*" or path "*" match any request under the base path; path is relative to it.
  void set_answer(std::string method, std::string path, CannedAnswer answer);
  void clear_answers();
  // A status with the service's error envelope, or with a body that is not one.
  static CannedAnswer error_answer(int status, std::string code, std::string message);
  static CannedAnswer plain_answer(int status, std::string body,
                                   std::string content_type = "text/html");

  // Login polls are answered as they stand on arrival, but only after this delay, as from a
  // slow service; a new delay (0 among them) counts for the polls already waiting too.
  void set_poll_delay(std::chrono::milliseconds delay);
  // Polls that have their answer and wait out the delay.
  int polls_held() const;

  // Approves the newest pending login code; false when none is pending.
  bool approve(std::string display_name, std::uint64_t claimed);
  bool expire();
  std::optional<std::string> pending_code() const;

  std::vector<RecordedRequest> requests() const;
  // Requests of one method to one path relative to the base path.
  std::vector<RecordedRequest> requests_to(std::string_view method, std::string_view path) const;
  void clear_requests();

  std::vector<StoredImage> images() const;
  std::vector<std::string> device_tokens() const;

  // The control endpoints (/_control/...) as the executable and the API port serve them:
  // answers status and JSON body for a method, a path and a request body.
  std::pair<int, std::string> control(std::string_view method, std::string_view path,
                                      std::string_view body);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

nlohmann::json to_json(const RecordedRequest& request);

}  // namespace local_service
