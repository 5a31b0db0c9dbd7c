#include "local_service.hpp"

#include <httplib.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "api/records.hpp"

namespace local_service {
namespace {

// A 16x16 grey PNG: a thumbnail that pages can show under a policy that allows data: images.
constexpr std::string_view kThumb =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAIAAACQkWg2AAAAFklEQVR42mOYs3g9SYhh"
    "VMOohuGrAQCMXO4QwBLIQQAAAABJRU5ErkJggg==";

// Encodes with libsodium's standard-alphabet padded base64.
std::string base64_of(std::string_view bytes) {
  // sodium_base64_encoded_len counts the terminating NUL too, so the buffer starts one byte longer
  // than the text.
  std::string encoded(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL),
                      '\0');
  sodium_bin2base64(encoded.data(), encoded.size(),
                    reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // Trims that NUL so the string holds only base64 characters.
  encoded.resize(std::strlen(encoded.c_str()));
  return encoded;
}

// Decodes standard padded base64; nullopt when libsodium rejects the text, e.g. for a character
// outside the alphabet.
std::optional<std::string> bytes_of_base64(std::string_view text) {
  // Decoded bytes are never more than the characters they came from, so text.size() is always a
  // large enough buffer.
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  // Shrinks to the count libsodium reports: "QUJD", four characters, gives length 3, "ABC".
  out.resize(length);
  return out;
}

// The image itself as its thumbnail, when it is small enough to travel in a list answer.
std::string thumb_of(const StoredImage& image) {
  constexpr std::size_t kMaxInline = 512 * 1024;
  if (image.bytes.size() > kMaxInline || !image.mime.starts_with("image/"))
    return std::string(kThumb);
  return "data:" + image.mime + ";base64," + base64_of(image.bytes);
}

// Case-insensitive equality; strings of different lengths never compare equal.
bool iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// n characters, each picked from alphabet by a per-thread generator seeded once from
// random_device, so threads never share generator state.
std::string random_text(std::size_t n, std::string_view alphabet) {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(alphabet[rng() % alphabet.size()]);
  return out;
}

// The error body every failure uses: {"error":{"code":...,"message":...}}.
std::string envelope(std::string_view code, std::string_view message) {
  return nlohmann::json{{"error", {{"code", code}, {"message", message}}}}.dump();
}

// Turns each %XX with two hex digits into that byte; a '%' not followed by two hex digits stays as
// it is, so "a%2Fb" gives "a/b" and "100%" stays "100%".
std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Form encoding: '+' becomes a space before percent decoding, so "a+b%2B" gives "a b+", the
// encoded plus surviving as '+'.
std::string form_decode(std::string_view s) {
  std::string plus(s);
  std::ranges::replace(plus, '+', ' ');
  return percent_decode(plus);
}

// Splits a query string on '&' and '=' into decoded pairs. A key without '=' maps to an empty
// value, and for a repeated key emplace keeps the first, so "a=1&a=2" gives a=1.
std::map<std::string, std::string> parse_query(std::string_view query) {
  std::map<std::string, std::string> out;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const auto eq = pair.find('=');
    out.emplace(form_decode(pair.substr(0, eq)),
                eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1)));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return out;
}

// File extension for the /i/ link; any mime not listed gives "bin".
std::string extension_of(std::string_view mime) {
  if (mime == "image/png") return "png";
  if (mime == "image/jpeg") return "jpg";
  if (mime == "image/gif") return "gif";
  if (mime == "image/webp") return "webp";
  return "bin";
}

// Reads four bytes at 'at' as a big-endian unsigned number; the caller checks that they exist.
std::uint32_t be32(std::string_view b, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

// Width and height from a PNG header or a JPEG frame header; zero for anything else.
std::pair<std::uint32_t, std::uint32_t> image_size(std::string_view b) {
  // PNG: the IHDR chunk follows the 8-byte signature with width at byte 16 and height at byte 20,
  // so 24 bytes are the least needed.
  if (b.size() >= 24 && b.starts_with("\x89PNG\r\n\x1a\n")) return {be32(b, 16), be32(b, 20)};
  // JPEG: after the FF D8 start marker, walk segment by segment to the first frame header.
  if (b.size() >= 4 && static_cast<unsigned char>(b[0]) == 0xFF &&
      static_cast<unsigned char>(b[1]) == 0xD8) {
    std::size_t i = 2;
    // i + 9 < size keeps bytes i to i+8, the marker, length, precision, height and width, inside
    // the buffer.
    while (i + 9 < b.size()) {
      // A byte other than FF where a marker should be ends the walk with no size.
      if (static_cast<unsigned char>(b[i]) != 0xFF) break;
      const auto marker = static_cast<unsigned char>(b[i + 1]);
      // The segment length counts its own two bytes but not the marker, hence the step of 2 +
      // length below.
      const std::size_t length =
          (static_cast<unsigned char>(b[i + 2]) << 8) | static_cast<unsigned char>(b[i + 3]);
      // C0 to CF are frame headers carrying the size, except C4, C8 and CC, which are other
      // segment types in the same range.
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
        // After the length (2 bytes) and precision (1 byte) come height then width, each 16-bit
        // big-endian.
        const std::uint32_t h =
            (static_cast<unsigned char>(b[i + 5]) << 8) | static_cast<unsigned char>(b[i + 6]);
        const std::uint32_t w =
            (static_cast<unsigned char>(b[i + 7]) << 8) | static_cast<unsigned char>(b[i + 8]);
        return {w, h};
      }
      // e.g. a segment at i=2 with length 16 moves i to 20.
      i += 2 + length;
    }
  }
  return {0, 0};
}

// A quoted-string parameter of a header block: name="value" with backslash escapes undone.
std::optional<std::string> quoted_param(std::string_view block, std::string_view name) {
  const std::string needle = std::string(name) + "=\"";
  std::size_t at = 0;
  // In `filename="a"; name="f"` the first hit of name=" sits after the 'e' of "file" and is
  // skipped; the loop ends at npos when no whole name is left.
  while ((at = block.find(needle, at)) != std::string_view::npos) {
    // Only a whole parameter name, not the tail of a longer one.
    if (at == 0 || block[at - 1] == ' ' || block[at - 1] == ';') break;
    at += needle.size();
  }
  if (at == std::string_view::npos) return std::nullopt;
  std::string out;
  // Reads up to the closing quote, a backslash taking the next character literally: a\"b gives
  // a"b.
  for (std::size_t i = at + needle.size(); i < block.size(); ++i) {
    if (block[i] == '\\' && i + 1 < block.size()) {
      out.push_back(block[++i]);
    } else if (block[i] == '"') {
      return out;
    } else {
      out.push_back(block[i]);
    }
  }
  // Without a closing quote the parameter counts as absent.
  return std::nullopt;
}

// One part of a multipart/form-data body: name and optional filename from its headers, its own
// Content-Type (empty if none) and its raw bytes.
struct FormPart {
  std::string name;
  std::optional<std::string> filename;
  std::string content_type;
  std::string content;
};

// Splits a multipart body by hand. It stops quietly at the first malformed spot and returns the
// parts read so far; a Content-Type without a boundary parameter gives no parts.
std::vector<FormPart> parse_multipart(std::string_view content_type, std::string_view body) {
  std::vector<FormPart> parts;
  const auto b = content_type.find("boundary=");
  if (b == std::string_view::npos) return parts;
  // 9 is the length of "boundary=".
  std::string boundary(content_type.substr(b + 9));
  if (const auto semi = boundary.find(';'); semi != std::string::npos) boundary.resize(semi);
  // A quoted boundary loses its two quotes: "xyz" in quotes becomes xyz.
  if (boundary.size() >= 2 && boundary.front() == '"')
    boundary = boundary.substr(1, boundary.size() - 2);
  // Parts are separated by "--" plus the boundary; the last delimiter is followed by "--".
  const std::string delimiter = "--" + boundary;
  std::size_t at = body.find(delimiter);
  while (at != std::string_view::npos) {
    at += delimiter.size();
    // "--" right after the delimiter closes the body: no more parts.
    if (body.substr(at, 2) == "--") break;
    if (body.substr(at, 2) != "\r\n") break;
    at += 2;
    // A part's headers end at the first blank line.
    const auto head_end = body.find("\r\n\r\n", at);
    if (head_end == std::string_view::npos) break;
    const std::string_view head = body.substr(at, head_end - at);
    // The content ends at the CRLF before the next delimiter; that CRLF belongs to the delimiter,
    // not to the content.
    const auto next = body.find("\r\n" + delimiter, head_end + 4);
    if (next == std::string_view::npos) break;
    FormPart part;
    // A part with no name parameter gets an empty name.
    part.name = quoted_param(head, "name").value_or("");
    part.filename = quoted_param(head, "filename");
    std::size_t line = 0;
    while (line < head.size()) {
      auto end = head.find("\r\n", line);
      if (end == std::string_view::npos) end = head.size();
      const std::string_view text = head.substr(line, end - line);
      // Header names ignore case, so "Content-Type:" and "content-type:" both match; 13 is the
      // length of "content-type:", and a line of exactly that length is skipped.
      if (text.size() > 13 && iequals(text.substr(0, 13), "content-type:")) {
        std::string_view value = text.substr(13);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        part.content_type = std::string(value);
      }
      // end + 2 steps over the CRLF; on the last line it passes head.size() and ends the loop.
      line = end + 2;
    }
    part.content = std::string(body.substr(head_end + 4, next - head_end - 4));
    parts.push_back(std::move(part));
    // Leaves 'at' on the next delimiter itself, past its CRLF, where the loop's next round expects
    // it.
    at = next + 2;
  }
  return parts;
}

// Escapes the four characters that could break HTML text or a double-quoted attribute; single
// quotes pass unchanged.
std::string html_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// The current UTC time to the second as YYYY-MM-DDTHH:MM:SSZ.
std::string now_text() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  // Flooring to days splits the instant into a calendar date and the time since midnight.
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

}  // namespace

// Header lookup ignoring case; when a name repeats, the first matching header wins.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

// Maps the control API's hostile names to the enum; nullopt for anything else, which
// set_answer_control answers with 400.
std::optional<CannedAnswer::Hostile> hostile_from_text(std::string_view text) {
  using Hostile = CannedAnswer::Hostile;
  if (text == "huge-body") return Hostile::HugeBody;
  if (text == "endless-body") return Hostile::EndlessBody;
  if (text == "slow-endless-body") return Hostile::SlowEndlessBody;
  if (text == "reset-during-upload") return Hostile::ResetDuringUpload;
  return std::nullopt;
}

// The JSON form of one recorded request for GET /_control/requests; headers become [name, value]
// pairs, so repeated names and their order survive.
nlohmann::json to_json(const RecordedRequest& r) {
  nlohmann::json headers = nlohmann::json::array();
  for (const auto& [name, value] : r.headers) headers.push_back({name, value});
  return {{"method", r.method}, {"path", r.path}, {"query", r.query},
          {"headers", headers}, {"body", r.body}, {"bodySize", r.body.size()}};
}

// A login started by start_login: its user code, the device token that started it, and once
// approved the display name and claimed count.
struct Login {
  std::string code;
  std::string token;
  enum class State { Pending, Approved, Expired } state = State::Pending;
  std::string display_name;
  std::uint64_t claimed = 0;
};

// A registered device; linked_user is set by approve and cleared by unlink.
struct Device {
  std::optional<std::string> linked_user;
};

struct Call;

// State and server of one LocalService. Fields from requests through polls_held are read and
// changed under mutex; server and thread change only under server_mutex.
struct LocalService::Impl {
  Options options;
  // Zero until listen binds; a port picked by the system is kept here, so going online again binds
  // the same port.
  int port = 0;

  mutable std::mutex mutex;
  // Notified when stopping is set or the poll delay changes; every timed wait in the service waits
  // on it.
  std::condition_variable wake;
  // True only while stop_listening tears the server down, so sleeping answers end early.
  bool stopping = false;
  std::vector<RecordedRequest> requests;
  // Canned answers in the order they were set; the first whose method and path match a request is
  // used, "*" matching any.
  std::vector<std::tuple<std::string, std::string, CannedAnswer>> answers;
  std::map<std::string, Device> devices;
  std::vector<Login> logins;
  std::vector<StoredImage> images;  // oldest first
  // Views per image id, counted by GET /i/.
  std::map<std::string, std::uint64_t> views;
  // How long a device-login poll is held after its answer is built; zero lets polls answer at
  // once.
  std::chrono::milliseconds poll_delay{0};
  // Polls now waiting in hold_poll, reported by /_control/state.
  int polls_held = 0;

  std::mutex server_mutex;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;

  // Back pointer that handle uses to reach control().
  LocalService* self = nullptr;

  void listen();
  void stop_listening();
  void handle(const httplib::Request& req, httplib::Response& res, std::string body);
  bool apply_answer(const std::string& method, const std::string& rel, httplib::Response& res);
  void hostile_answer(const CannedAnswer& answer, httplib::Response& res);
  // Whether the answer that the request will get drops the connection during the upload.
  bool resets_upload(const httplib::Request& req);
  void route(const std::string& method, const std::string& rel, const std::string& query,
             const httplib::Request& req, const std::string& body, httplib::Response& res);
  // Route handlers: each runs with the mutex held (Call::lock).
  void register_device(Call& call);
  void start_login(Call& call);
  void poll_login(Call& call);
  void unlink(Call& call);
  void upload(Call& call);
  void list_images(Call& call);
  void delete_image(Call& call);
  api::ImageDto image_dto(const StoredImage& image);
  // Both with mutex held (or before the service listens).
  void load_state();
  void save_state();
  void hold_poll(std::chrono::steady_clock::time_point arrival);
  // Waits up to delay but returns as soon as stopping is set, so a stop never waits out a long
  // canned delay.
  void sleep_for(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex);
    wake.wait_for(lock, delay, [&] { return stopping; });
  }
};

namespace {

// Indexed by Login::State, so the order must stay pending, approved, expired as in the enum;
// load_state and save_state convert through it.
constexpr std::array kLoginStateNames = {"pending", "approved", "expired"};

// httplib's default on Linux is SO_REUSEPORT, with which a second service on the same port
// starts beside the first and the kernel shares the connections between them.
[[maybe_unused]] void reuse_address_only(socket_t sock) {
  // Sets only SO_REUSEADDR, in place of httplib's default socket options.
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
}

// The update server's answer when the running version is the newest: no manifest at all.
void no_newer_release(httplib::Response& res) { res.status = 204; }

}  // namespace

// Applies reuse_address_only outside Windows so binding a port already in use fails rather than
// sharing it.
void listen_alone([[maybe_unused]] httplib::Server& server) {
#ifndef _WIN32  // Windows' default already takes the port exclusively
  server.set_socket_options(reuse_address_only);
#endif
}

void LocalService::Impl::load_state() {
  // With no state file the service starts empty and keeps nothing.
  if (options.state_file.empty()) return;
  std::ifstream in(options.state_file, std::ios::binary);
  if (!in) return;  // the first run
  const auto fail = [&](const std::string& why) {
    throw std::runtime_error("local service: " + options.state_file + ": " + why);
  };
  // Parsing with exceptions off gives a discarded value for bad JSON, which is_object then
  // rejects.
  const auto state = nlohmann::json::parse(in, nullptr, false);
  if (!state.is_object()) fail("not a JSON object");
  try {
    // Held here: a range over items() of a temporary would outlive it.
    const auto held_devices = state.value("devices", nlohmann::json::object());
    const auto held_logins = state.value("logins", nlohmann::json::array());
    const auto held_images = state.value("images", nlohmann::json::array());
    const auto held_views = state.value("views", nlohmann::json::object());
    for (const auto& [token, device] : held_devices.items()) {
      // at() throws for a missing member; the catch below turns that into the same runtime_error.
      const auto& user = device.at("linkedUser");
      devices[token] =
          Device{user.is_null() ? std::nullopt : std::optional(user.get<std::string>())};
    }
    for (const auto& l : held_logins) {
      // Pending is a placeholder; the real state is set below from its name.
      Login login{l.at("code"), l.at("token"), Login::State::Pending, l.at("displayName"),
                  l.at("claimed")};
      const auto name = l.at("state").get<std::string>();
      const auto at = std::ranges::find(kLoginStateNames, name);
      if (at == kLoginStateNames.end()) fail("unknown login state " + name);
      // The name's index in kLoginStateNames is the enum value: "expired", at index 2, becomes
      // State::Expired.
      login.state = static_cast<Login::State>(at - kLoginStateNames.begin());
      logins.push_back(std::move(login));
    }
    for (const auto& i : held_images) {
      auto bytes = bytes_of_base64(i.at("bytes").get<std::string>());
      // A broken image fails the whole file rather than being skipped.
      if (!bytes) fail("the bytes of image " + i.at("id").get<std::string>() + " are not base64");
      images.push_back(
          {i.at("id"), i.at("filename"), i.at("mime"), std::move(*bytes), i.at("deviceToken")});
    }
    for (const auto& [id, n] : held_views.items()) views[id] = n.get<std::uint64_t>();
  } catch (const nlohmann::json::exception& e) {
    // Any missing member or wrong type ends loading with the file's path in the message.
    fail(e.what());
  }
}

// Writes devices, logins, images with base64 bytes, and views in the shape load_state reads.
void LocalService::Impl::save_state() {
  if (options.state_file.empty()) return;
  nlohmann::json state = {{"devices", nlohmann::json::object()},
                          {"logins", nlohmann::json::array()},
                          {"images", nlohmann::json::array()},
                          {"views", views}};
  for (const auto& [token, device] : devices)
    state["devices"][token] = {{"linkedUser", device.linked_user
                                                  ? nlohmann::json(*device.linked_user)
                                                  : nlohmann::json()}};
  for (const auto& l : logins)
    state["logins"].push_back({{"code", l.code},
                               {"token", l.token},
                               {"state", kLoginStateNames[static_cast<int>(l.state)]},
                               {"displayName", l.display_name},
                               {"claimed", l.claimed}});
  for (const auto& i : images)
    state["images"].push_back({{"id", i.id},
                               {"filename", i.filename},
                               {"mime", i.mime},
                               {"bytes", base64_of(i.bytes)},
                               {"deviceToken", i.device_token}});
  // Replaced whole, so a service stopped mid-write leaves the previous state readable.
  const std::string next = options.state_file + ".new";
  {
    std::ofstream out(next, std::ios::binary | std::ios::trunc);
    // Invalid UTF-8 in a string is replaced instead of throwing, so a filename with bad bytes
    // cannot stop the save.
    out << state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // A failed write leaves the earlier state file in place.
    if (!out) return;
  }
  std::error_code ignored;
  // Rename errors are ignored; the .new file then stays beside the old one.
  std::filesystem::rename(next, options.state_file, ignored);
}

void LocalService::Impl::listen() {
  auto s = std::make_unique<httplib::Server>();
  listen_alone(*s);
  // Wide, so requests held by a slow answer never keep the others waiting here.
  s->new_task_queue = [] { return new httplib::ThreadPool(64); };
  // Short, so going offline or stopping does not wait long for idle connections.
  s->set_keep_alive_timeout(1);
  auto on_request = [this](const httplib::Request& req, httplib::Response& res) {
    handle(req, res, req.body);
  };
  // POST, PUT and DELETE read their body here, so an upload meant to be reset can be cut off while
  // it arrives.
  auto on_body = [this](const httplib::Request& req, httplib::Response& res,
                        const httplib::ContentReader& reader) {
    std::string body;
    // httplib hands a multipart body only to a part-by-part reader; the service must see the
    // raw bytes, so the type is hidden while reading. The request object itself is not const.
    auto& mutable_req = const_cast<httplib::Request&>(req);
    const std::string type = req.get_header_value("Content-Type");
    const bool multipart = req.is_multipart_form_data();
    if (multipart) {
      mutable_req.headers.erase("Content-Type");
      mutable_req.set_header("Content-Type", "application/octet-stream");
    }
    // Checked before reading, since the reset must happen while the body is still coming in.
    const bool reset = resets_upload(req);
    reader([&](const char* data, std::size_t n) {
      body.append(data, n);
      // Returning false stops httplib's reading: a reset upload stops once 64 KiB have arrived,
      // any other reads to the end.
      return !reset || body.size() < 64 * 1024;
    });
    // Restored so the handlers and the recorded request see the real multipart type with its
    // boundary.
    if (multipart) {
      mutable_req.headers.erase("Content-Type");
      mutable_req.set_header("Content-Type", type);
    }
    handle(req, res, std::move(body));
  };
  // ".*" hands every path to the service's own dispatch in handle.
  s->Get(".*", on_request);
  s->Post(".*", on_body);
  s->Put(".*", on_body);
  s->Delete(".*", on_body);
  // Port zero asks the system for any free port, kept in port for later listens.
  if (port == 0) {
    port = s->bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("local service: no free port");
  } else {
    bool bound = false;
    // Up to 50 tries 20 ms apart, about a second, while a port just released may still be held.
    for (int attempt = 0; attempt < 50 && !bound; ++attempt) {
      bound = s->bind_to_port("127.0.0.1", port);
      if (!bound) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!bound)
      throw std::runtime_error("local service: port " + std::to_string(port) + " is taken");
  }
  httplib::Server* raw = s.get();
  // Only the raw pointer goes to the thread; server keeps ownership, and stop_listening joins the
  // thread before releasing it.
  thread = std::thread([raw] { raw->listen_after_bind(); });
  // stop() is ignored until the accept loop runs; wait for it so going offline always works.
  while (!raw->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server = std::move(s);
}

// Wakes every waiting answer and held poll, stops the server, joins its thread and drops it.
// Callers hold server_mutex.
void LocalService::Impl::stop_listening() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  wake.notify_all();
  server->stop();
  thread.join();
  server.reset();
  std::lock_guard lock(mutex);
  // Cleared so answers after the next listen sleep and stream normally again.
  stopping = false;
}

// Serves the first matching canned answer, if any, and returns whether it did. The match is taken
// under the mutex; sleeping and writing happen after it is released.
bool LocalService::Impl::apply_answer(const std::string& method, const std::string& rel,
                                      httplib::Response& res) {
  std::optional<CannedAnswer> answer;
  {
    std::lock_guard lock(mutex);
    for (auto it = answers.begin(); it != answers.end(); ++it) {
      auto& [m, p, a] = *it;
      if ((m == "*" || m == method) && (p == "*" || p == rel)) {
        answer = a;
        // A positive times counts down and the answer is removed at zero, so times 2 serves two
        // requests; zero or negative keeps it until cleared.
        if (a.times > 0 && --a.times == 0) answers.erase(it);
        break;
      }
    }
  }
  if (!answer) return false;
  res.status = answer->status;
  for (const auto& [name, value] : answer->headers) res.set_header(name, value);
  if (answer->hostile != CannedAnswer::Hostile::None) {
    hostile_answer(*answer, res);
    return true;
  }
  if (!answer->stall_body) {
    // Whole-answer delay: the client sees nothing until it passes.
    if (answer->delay.count() > 0) sleep_for(answer->delay);
    res.set_content(answer->body, answer->content_type.c_str());
    return true;
  }
  // Stalled body: the full length is announced, half is sent, then the delay, then the rest; a
  // 10-byte body goes out as 5 bytes, a pause, 5 bytes.
  auto body = std::make_shared<std::string>(answer->body);
  const auto delay = answer->delay;
  res.set_content_provider(
      body->size(), answer->content_type.c_str(),
      [this, body, delay](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        // Everything is written on the first call; later calls have nothing to add.
        if (offset == 0) {
          const std::size_t half = body->size() / 2;
          if (!sink.write(body->data(), half)) return false;
          sleep_for(delay);
          return sink.write(body->data() + half, body->size() - half);
        }
        return true;
      });
  return true;
}

// Builds the hostile answers: a dropped connection, a huge declared body, or an endless chunked
// body, fast or slow.
void LocalService::Impl::hostile_answer(const CannedAnswer& answer, httplib::Response& res) {
  using Hostile = CannedAnswer::Hostile;
  const std::string type = answer.content_type;
  if (answer.hostile == Hostile::ResetDuringUpload) {
    // Nothing is written: httplib drops the connection with the request body half read.
    res.set_content_provider(1, type.c_str(),
                             [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
    return;
  }
  const bool slow = answer.hostile == Hostile::SlowEndlessBody;
  // Slow bodies send 1 KiB per 100 ms, about 10 KiB a second; the others send 256 KiB pieces as
  // fast as the client takes them.
  auto chunk = std::make_shared<std::string>(slow ? 1024 : 256 * 1024, '[');
  // Ends when the client goes away (the write fails) or the service stops.
  auto provide = [this, chunk, slow](std::size_t, httplib::DataSink& sink) {
    if (slow) sleep_for(std::chrono::milliseconds(100));
    {
      std::lock_guard lock(mutex);
      if (stopping) return false;
    }
    return sink.write(chunk->data(), chunk->size());
  };
  if (answer.hostile == Hostile::HugeBody) {
    // 2 << 30 bytes, 2 GiB, are announced; chunks keep coming regardless of offset until a write
    // fails or the service stops.
    res.set_content_provider(std::size_t{2} << 30, type.c_str(),
                             [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               (void)offset;
                               return provide(0, sink);
                             });
  } else {
    // No length at all: chunked transfer that never sends a final chunk.
    res.set_chunked_content_provider(
        type.c_str(),
        [provide](std::size_t offset, httplib::DataSink& sink) { return provide(offset, sink); });
  }
}

// Looks at the first canned answer matching the request, as apply_answer will later, without
// consuming it. Paths outside the base path never reset.
bool LocalService::Impl::resets_upload(const httplib::Request& req) {
  const std::string path = req.target.substr(0, req.target.find('?'));
  if (!path.starts_with(options.base_path)) return false;
  const std::string rel = path.substr(options.base_path.size());
  std::lock_guard lock(mutex);
  for (const auto& [m, p, a] : answers) {
    if ((m == "*" || m == req.method) && (p == "*" || p == rel)) {
      return a.hostile == CannedAnswer::Hostile::ResetDuringUpload;
    }
  }
  return false;
}

// Entry point of every request with its full body. Control paths go to control() unrecorded;
// everything else is recorded and then served in this order: image files, the update manifest
// path, the verify page, canned answers, the routes.
void LocalService::Impl::handle(const httplib::Request& req, httplib::Response& res,
                                std::string body) {
  const auto q = req.target.find('?');
  const std::string path = req.target.substr(0, q);
  const std::string query = q == std::string::npos ? std::string() : req.target.substr(q + 1);

  if (path.starts_with("/_control/")) {
    if (path == "/_control/offline") {
      res.status = 409;
      res.set_content(envelope("CONTROL", "go offline through the control port"),
                      "application/json");
      return;
    }
    // Other control paths run LocalService::control and answer with its status and JSON.
    auto [status, text] = self->control(req.method, path, body);
    res.status = status;
    res.set_content(text, "application/json");
    return;
  }

  RecordedRequest record{req.method, path, query, {}, body};
  // REMOTE_ADDR, REMOTE_PORT, LOCAL_ADDR and LOCAL_PORT are connection details httplib places
  // among the headers; the record leaves them out.
  for (const auto& [name, value] : req.headers) {
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT")
      continue;
    record.headers.emplace_back(name, value);
  }
  {
    std::lock_guard lock(mutex);
    requests.push_back(record);
  }

  if (path.starts_with("/i/")) {
    const std::string file = path.substr(3);
    // The id is the name before its first dot: "/i/abc123.png" and "/i/abc123" both find abc123.
    const std::string id = file.substr(0, file.find('.'));
    std::lock_guard lock(mutex);
    for (const auto& image : images) {
      if (image.id == id) {
        // Each fetch counts a view and saves it at once.
        ++views[id];
        save_state();
        res.set_content(image.bytes, image.mime.c_str());
        return;
      }
    }
    res.status = 404;
    return;
  }
  // kUpdateManifestPath is matched on the full path, outside the base path.
  if (path == kUpdateManifestPath) return no_newer_release(res);
  if (path == "/verify") {
    const auto params = parse_query(query);
    // The code from the query is escaped before it enters the page.
    const auto code = params.contains("code") ? params.at("code") : std::string();
    res.set_content("<!doctype html><title>Doğrulama</title><p>Kod: " + html_escape(code) + "</p>",
                    "text/html; charset=utf-8");
    return;
  }
  const std::string& base = options.base_path;
  if (!path.starts_with(base)) {
    res.status = 404;
    res.set_content(envelope("NOT_FOUND", "no such route"), "application/json");
    return;
  }
  // rel is what follows the base path: with base "/api/v1", "/api/v1/upload" gives "/upload".
  const std::string rel = path.substr(base.size());
  // A canned answer takes the place of the real route entirely.
  if (apply_answer(req.method, rel, res)) return;
  // Taken before routing, so the hold counts from when the poll came in.
  const auto arrival = std::chrono::steady_clock::now();
  route(req.method, rel, query, req, body, res);
  // The poll's answer is already built from the state at arrival; the hold only delays sending it.
  if (req.method == "POST" && rel == "/devices/auth/poll") hold_poll(arrival);
}

// Blocks until poll_delay has passed since arrival or the service stops.
void LocalService::Impl::hold_poll(std::chrono::steady_clock::time_point arrival) {
  std::unique_lock lock(mutex);
  ++polls_held;
  // The delay is read anew on every wake: a shorter one set meanwhile lets the poll go.
  while (!stopping && std::chrono::steady_clock::now() < arrival + poll_delay) {
    // Woken early by set_poll_delay or stop_listening; the loop also absorbs spurious wakeups.
    wake.wait_until(lock, arrival + poll_delay);
  }
  --polls_held;
}

api::ImageDto LocalService::Impl::image_dto(const StoredImage& image) {
  const std::string link = "http://127.0.0.1:" + std::to_string(port) + "/i/" + image.id + "." +
                           extension_of(image.mime);
  const auto [w, h] = image_size(image.bytes);
  api::ImageDto d;
  d.id = image.id;
  d.url = link;
  d.direct = link;
  d.thumb = thumb_of(image);
  d.medium = link;
  d.width = w;
  d.height = h;
  d.size = image.bytes.size();
  d.mime = image.mime;
  d.bbcode = "[img]" + link + "[/img]";
  d.html = "<img src=\"" + link + "\" alt=\"" + image.filename + "\">";
  d.markdown = "![" + image.filename + "](" + link + ")";
  d.createdAt = now_text();
  d.viewCount = views.contains(image.id) ? views.at(image.id) : 0;
  return d;
}

// One request to a service route: what came in, who sent it and the answer being built.
struct Call {
  const httplib::Request& req;
  const std::string& rel;
  const std::string& query;
  const std::string& body;
  httplib::Response& res;
  // Held while a handler runs; a handler may let it go for slow work that touches no state.
  std::unique_lock<std::mutex>& lock;
  // Empty when the header is missing; route then finds no device for it.
  std::string token;  // the X-Device-Token header
  // Set by route for routes that need a device; null only while registering.
  Device* device = nullptr;

  // Plain json sorts the members of every object, as the service's answers come.
  void reply(int status, const nlohmann::json& value) {
    res.status = status;
    // Invalid UTF-8 in a value is replaced instead of throwing.
    res.set_content(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                    "application/json");
  }
  // Error answer with the shared envelope as body.
  void fail(int status, std::string_view code, std::string_view message) {
    res.status = status;
    res.set_content(envelope(code, message), "application/json");
  }
  void no_content() { res.status = 204; }
};

// Creates a device with a fresh token and no user. The body must be a JSON object with appVersion
// and platform; their values are neither checked nor kept.
void LocalService::Impl::register_device(Call& call) {
  const auto request = nlohmann::json::parse(call.body, nullptr, false);
  if (!request.is_object() || !request.contains("appVersion") || !request.contains("platform"))
    return call.fail(400, "BAD_REQUEST", "appVersion and platform are required");
  // "dev-" followed by 32 hex characters.
  const std::string token = "dev-" + random_text(32, "0123456789abcdef");
  devices[token] = Device{};
  call.reply(201, {{"deviceToken", token}});
}

void LocalService::Impl::start_login(Call& call) {
  Login login;
  login.code = random_text(4, "ABCDEFGHJKLMNPQRSTUVWXYZ") + "-" + random_text(4, "0123456789");
  login.token = call.token;
  logins.push_back(login);
  call.reply(200, api::device_auth_start_to_json(
                      {login.code, "http://127.0.0.1:" + std::to_string(port) + "/verify",
                       options.login_expires_in, options.login_interval}));
}

// Answers from the newest login of this device. Without one, a device linked by an earlier
// approval is reported approved with claimed 0, otherwise "none".
void LocalService::Impl::poll_login(Call& call) {
  for (auto it = logins.rbegin(); it != logins.rend(); ++it) {
    if (it->token != call.token) continue;
    switch (it->state) {
      case Login::State::Pending:
        return call.reply(200, {{"status", "pending"}});
      case Login::State::Expired:
        return call.reply(200, {{"status", "expired"}});
      case Login::State::Approved:
        return call.reply(200, {{"status", "approved"},
                                {"user", {{"displayName", it->display_name}}},
                                {"claimed", it->claimed}});
    }
  }
  // call.device is set because the poll route needs a device.
  if (call.device->linked_user) {
    return call.reply(200, {{"status", "approved"},
                            {"user", {{"displayName", *call.device->linked_user}}},
                            {"claimed", 0}});
  }
  call.reply(200, {{"status", "none"}});
}

// Drops the link and every login of this device, so its next poll answers "none".
void LocalService::Impl::unlink(Call& call) {
  call.device->linked_user.reset();
  std::erase_if(logins, [&](const Login& l) { return l.token == call.token; });
  call.no_content();
}

// Stores the part named files[] as a new image of this device. The part must carry a filename; one
// without Content-Type is stored as application/octet-stream.
void LocalService::Impl::upload(Call& call) {
  // Splitting a large body touches no shared state: other requests go on meanwhile.
  call.lock.unlock();
  auto parts = parse_multipart(call.req.get_header_value("Content-Type"), call.body);
  const auto part =
      std::ranges::find_if(parts, [](const FormPart& p) { return p.name == "files[]"; });
  // Returns with the lock released; route takes that to mean nothing changed and skips saving.
  if (part == parts.end() || !part->filename) return call.fail(400, "NO_FILE", "no files[] part");
  // The id is 8 characters from an alphabet without l, o, 0 and 1.
  StoredImage image{random_text(8, "abcdefghijkmnpqrstuvwxyz23456789"), *part->filename,
                    part->content_type.empty() ? "application/octet-stream" : part->content_type,
                    std::move(part->content), call.token};
  // Relocked before images is touched; route then saves the state.
  call.lock.lock();
  images.push_back(image);
  call.reply(200, {{"results", nlohmann::json::array(
                                   {{{"image", api::image_dto_to_json(image_dto(image))}}})}});
}

// Pages through this device's images, newest first. Cursor "cN" starts at index N and limit
// defaults to 50: with 120 images, items 0 to 49 come with cursor c50, then 50 to 99 with c100,
// then 100 to 119 with no cursor.
void LocalService::Impl::list_images(Call& call) {
  const auto params = parse_query(call.query);
  std::size_t limit = 50;
  std::size_t offset = 0;
  try {
    if (params.contains("limit")) limit = std::stoul(params.at("limit"));
    // substr(1) drops the leading 'c'; an empty cursor throws out_of_range and a non-number
    // invalid_argument, both answered 400.
    if (params.contains("cursor")) offset = std::stoul(params.at("cursor").substr(1));
  } catch (const std::exception&) {
    return call.fail(400, "BAD_CURSOR", "bad limit or cursor");
  }
  std::vector<const StoredImage*> mine;
  for (auto it = images.rbegin(); it != images.rend(); ++it) {
    if (it->device_token == call.token) mine.push_back(&*it);
  }
  api::ListResponse list;
  for (std::size_t i = offset; i < mine.size() && i < offset + limit; ++i)
    list.items.push_back(image_dto(*mine[i]));
  // nextCursor is set only when images remain past this page.
  if (offset + limit < mine.size()) list.nextCursor = "c" + std::to_string(offset + limit);
  call.reply(200, api::list_response_to_json(list));
}

// Deletes one image of this device by the id after "/images/". An empty id, a deeper path, an
// unknown id or another device's image all answer 404.
void LocalService::Impl::delete_image(Call& call) {
  const std::string segment = call.rel.substr(std::string_view("/images/").size());
  if (segment.empty() || segment.find('/') != std::string::npos)
    return call.fail(404, "NOT_FOUND", "no such image");
  // The id may arrive percent-encoded.
  const std::string id = percent_decode(segment);
  const auto it = std::ranges::find_if(
      images, [&](const StoredImage& i) { return i.id == id && i.device_token == call.token; });
  if (it == images.end()) return call.fail(404, "NOT_FOUND", "no such image");
  images.erase(it);
  call.no_content();
}

namespace {

// The service's routes under the base path. A path ending in '/' takes any tail after it.
struct Route {
  std::string_view method;
  std::string_view path;
  bool needs_device;
  bool kept;  // what it changes is kept in the state file
  void (LocalService::Impl::*handle)(Call&);

  // Methods match exactly; "/images/" matches "/images/abc", while "/upload" matches only
  // "/upload".
  bool matches(std::string_view m, std::string_view rel) const {
    if (m != method) return false;
    return path.ends_with('/') ? rel.starts_with(path) : rel == path;
  }
};

using Impl = LocalService::Impl;
// Searched in order; the first match handles the request.
constexpr Route kRoutes[] = {
    {"POST", "/devices/register", false, true, &Impl::register_device},
    {"POST", "/devices/auth/start", true, true, &Impl::start_login},
    {"POST", "/devices/auth/poll", true, false, &Impl::poll_login},
    {"POST", "/devices/unlink", true, true, &Impl::unlink},
    {"POST", "/upload", true, true, &Impl::upload},
    {"GET", "/device/images", true, false, &Impl::list_images},
    {"DELETE", "/images/", true, true, &Impl::delete_image},
};

}  // namespace

// Dispatches a request under the base path with the mutex held for the handler's whole run unless
// it releases it. A token that is not registered answers 401 on unknown routes and device routes;
// routes marked kept save the state afterwards.
void LocalService::Impl::route(const std::string& method, const std::string& rel,
                               const std::string& query, const httplib::Request& req,
                               const std::string& body, httplib::Response& res) {
  // Held to the end, covering lookup, handler and save.
  std::unique_lock lock(mutex);
  Call call{req, rel, query, body, res, lock, req.get_header_value("X-Device-Token")};
  const auto route =
      std::ranges::find_if(kRoutes, [&](const Route& r) { return r.matches(method, rel); });
  // Only registering goes without a device; an unknown route tells a stranger no more than that.
  const bool known = route != std::end(kRoutes);
  if (!known || route->needs_device) {
    const auto device = devices.find(call.token);
    if (device == devices.end()) return call.fail(401, "UNAUTHORIZED", "unknown device token");
    call.device = &device->second;
  }
  if (!known) return call.fail(404, "NOT_FOUND", "no such route");
  (this->*route->handle)(call);
  // A handler that let the lock go ended before changing anything.
  if (route->kept && lock.owns_lock()) save_state();
}

// Options are in place and the state loaded before listen, since requests may arrive as soon as it
// returns; self is set first because handle uses it.
LocalService::LocalService(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->port = impl_->options.port;
  impl_->self = this;
  impl_->load_state();
  impl_->listen();
}

// Stops the server, if online, before impl_ and the state its handlers use are destroyed.
LocalService::~LocalService() {
  std::lock_guard lock(impl_->server_mutex);
  if (impl_->server) impl_->stop_listening();
}

int LocalService::port() const { return impl_->port; }
std::string LocalService::origin() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port);
}
std::string LocalService::api_url() const { return origin() + impl_->options.base_path; }

// Going offline when already offline does nothing.
void LocalService::go_offline() {
  std::lock_guard lock(impl_->server_mutex);
  if (impl_->server) impl_->stop_listening();
}

// Listens again on the same port as before, retrying while it is released.
void LocalService::go_online() {
  std::lock_guard lock(impl_->server_mutex);
  if (!impl_->server) impl_->listen();
}

bool LocalService::online() const {
  std::lock_guard lock(impl_->server_mutex);
  return impl_->server != nullptr;
}

// Appended last: an answer set earlier for the same method and path is used first.
void LocalService::set_answer(std::string method, std::string path, CannedAnswer answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->answers.emplace_back(std::move(method), std::move(path), std::move(answer));
}

void LocalService::clear_answers() {
  std::lock_guard lock(impl_->mutex);
  impl_->answers.clear();
}

// An error answer with the shared envelope as body; other fields keep their defaults.
CannedAnswer LocalService::error_answer(int status, std::string code, std::string message) {
  CannedAnswer a;
  a.status = status;
  a.body = envelope(code, message);
  return a;
}

CannedAnswer LocalService::plain_answer(int status, std::string body, std::string content_type) {
  CannedAnswer a;
  a.status = status;
  a.body = std::move(body);
  a.content_type = std::move(content_type);
  return a;
}

// Notifying makes held polls re-check at once, so a shorter delay releases polls already past it.
void LocalService::set_poll_delay(std::chrono::milliseconds delay) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->poll_delay = delay;
  }
  impl_->wake.notify_all();
}

int LocalService::polls_held() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->polls_held;
}

// Approves the newest pending login: records name and claimed count and links the user to the
// device that started it. False when no login is pending.
bool LocalService::approve(std::string display_name, std::uint64_t claimed) {
  std::lock_guard lock(impl_->mutex);
  for (auto it = impl_->logins.rbegin(); it != impl_->logins.rend(); ++it) {
    if (it->state != Login::State::Pending) continue;
    it->state = Login::State::Approved;
    it->display_name = display_name;
    it->claimed = claimed;
    // operator[] creates a device entry if the login's token is no longer registered.
    impl_->devices[it->token].linked_user = std::move(display_name);
    impl_->save_state();
    return true;
  }
  return false;
}

// Marks the newest pending login expired; false when none is pending.
bool LocalService::expire() {
  std::lock_guard lock(impl_->mutex);
  for (auto it = impl_->logins.rbegin(); it != impl_->logins.rend(); ++it) {
    if (it->state != Login::State::Pending) continue;
    it->state = Login::State::Expired;
    impl_->save_state();
    return true;
  }
  return false;
}

// The code of the newest pending login, for /_control/state.
std::optional<std::string> LocalService::pending_code() const {
  std::lock_guard lock(impl_->mutex);
  for (auto it = impl_->logins.rbegin(); it != impl_->logins.rend(); ++it) {
    if (it->state == Login::State::Pending) return it->code;
  }
  return std::nullopt;
}

// A copy, so callers read it without holding the mutex.
std::vector<RecordedRequest> LocalService::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

// path is relative to the base path; requests match by method and full path.
std::vector<RecordedRequest> LocalService::requests_to(std::string_view method,
                                                       std::string_view path) const {
  const std::string full = impl_->options.base_path + std::string(path);
  std::vector<RecordedRequest> out;
  // Iterates over a copy, so moving entries out is allowed.
  for (auto& r : requests()) {
    if (r.method == method && r.path == full) out.push_back(std::move(r));
  }
  return out;
}

void LocalService::clear_requests() {
  std::lock_guard lock(impl_->mutex);
  impl_->requests.clear();
}

std::vector<StoredImage> LocalService::images() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->images;
}

// Tokens in sorted order, as the map keeps them.
std::vector<std::string> LocalService::device_tokens() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<std::string> out;
  for (const auto& [token, device] : impl_->devices) out.push_back(token);
  return out;
}

namespace {

using ControlAnswer = std::pair<int, std::string>;

// A 200 control answer; invalid UTF-8 is replaced.
ControlAnswer control_ok(const nlohmann::json& value) {
  return {200, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

// 409 for approve and expire when no login is pending.
ControlAnswer no_login() { return {409, envelope("NO_LOGIN", "no pending login")}; }

// Builds a canned answer from a control body. Missing fields default to status 500, empty body,
// application/json, no delay, no stall, times -1 (kept until cleared), method and path "*". A
// field of the wrong type throws, and control answers that with 400.
ControlAnswer set_answer_control(LocalService& service, const nlohmann::json& request) {
  CannedAnswer a;
  a.status = request.value("status", 500);
  a.body = request.value("body", std::string());
  a.content_type = request.value("contentType", std::string("application/json"));
  a.delay = std::chrono::milliseconds(request.value("delayMs", 0));
  a.stall_body = request.value("stallBody", false);
  a.times = request.value("times", -1);
  if (request.contains("hostile")) {
    const auto hostile = hostile_from_text(request.at("hostile").get<std::string>());
    if (!hostile) return {400, envelope("BAD_REQUEST", "unknown hostile answer")};
    a.hostile = *hostile;
  }
  if (request.contains("headers")) {
    // headers must be an object whose values are strings.
    for (const auto& [name, value] : request.at("headers").items())
      a.headers.emplace_back(name, value.get<std::string>());
  }
  service.set_answer(request.value("method", std::string("*")),
                     request.value("path", std::string("*")), std::move(a));
  return control_ok({{"ok", true}});
}

// A summary: online flag, each image's id, filename, mime and size without its bytes, the device
// count, held polls, and the pending code or null.
ControlAnswer state_control(LocalService& service, const nlohmann::json&) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& i : service.images())
    list.push_back(
        {{"id", i.id}, {"filename", i.filename}, {"mime", i.mime}, {"size", i.bytes.size()}});
  const auto code = service.pending_code();
  return control_ok({{"online", service.online()},
                     {"images", list},
                     {"devices", service.device_tokens().size()},
                     {"pollsHeld", service.polls_held()},
                     {"pendingCode", code ? nlohmann::json(*code) : nlohmann::json()}});
}

// The control endpoints: a test's switches for the service, by method and full path.
struct Control {
  std::string_view method;
  std::string_view path;
  ControlAnswer (*handle)(LocalService&, const nlohmann::json& request);
};

// Matched by exact method and full path.
constexpr Control kControls[] = {
    {"POST", "/_control/offline",
     [](LocalService& s, const nlohmann::json&) {
       s.go_offline();
       return control_ok({{"online", false}});
     }},
    {"POST", "/_control/online",
     [](LocalService& s, const nlohmann::json&) {
       s.go_online();
       return control_ok({{"online", true}});
     }},
    {"POST", "/_control/approve",
     [](LocalService& s, const nlohmann::json& request) {
       // Defaults apply when the body omits displayName or claimed.
       const bool done = s.approve(request.value("displayName", std::string("Deneme Kullanıcı")),
                                   request.value("claimed", std::uint64_t{0}));
       return done ? control_ok({{"approved", true}}) : no_login();
     }},
    {"POST", "/_control/expire",
     [](LocalService& s, const nlohmann::json&) {
       return s.expire() ? control_ok({{"expired", true}}) : no_login();
     }},
    {"POST", "/_control/answer", &set_answer_control},
    {"POST", "/_control/poll-delay",
     [](LocalService& s, const nlohmann::json& request) {
       s.set_poll_delay(std::chrono::milliseconds(request.value("delayMs", 0)));
       return control_ok({{"ok", true}});
     }},
    {"POST", "/_control/clear-answers",
     [](LocalService& s, const nlohmann::json&) {
       s.clear_answers();
       return control_ok({{"ok", true}});
     }},
    {"GET", "/_control/requests",
     [](LocalService& s, const nlohmann::json&) {
       nlohmann::json list = nlohmann::json::array();
       for (const auto& r : s.requests()) list.push_back(to_json(r));
       return control_ok(list);
     }},
    {"DELETE", "/_control/requests",
     [](LocalService& s, const nlohmann::json&) {
       s.clear_requests();
       return control_ok({{"ok", true}});
     }},
    {"GET", "/_control/state", &state_control},
};

}  // namespace

// Runs one control request. An empty body counts as {}; any other must be a JSON object. An
// unknown method and path give 404, and any exception from a handler becomes a 400 carrying its
// message.
std::pair<int, std::string> LocalService::control(std::string_view method, std::string_view path,
                                                  std::string_view body) {
  // Parsing without exceptions marks bad JSON as discarded instead of throwing.
  const auto request =
      body.empty() ? nlohmann::json::object() : nlohmann::json::parse(body, nullptr, false);
  if (request.is_discarded() || !request.is_object())
    return {400, envelope("BAD_REQUEST", "body must be a JSON object")};
  const auto control = std::ranges::find_if(
      kControls, [&](const Control& c) { return c.method == method && c.path == path; });
  if (control == std::end(kControls)) return {404, envelope("NOT_FOUND", "no such control")};
  try {
    return control->handle(*this, request);
  } catch (const std::exception& e) {
    return {400, envelope("BAD_REQUEST", e.what())};
  }
}

}  // namespace local_service
