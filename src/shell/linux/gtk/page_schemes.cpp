// The two schemes every web view speaks: app:// serves the embedded pages, ipc:// carries the
// pages' command calls and answers each exactly once.
#include <libsoup/soup.h>

#include <string>
#include <vector>

#include "base/log.hpp"
#include "base/strict_json.hpp"
#include "shell/linux/gtk/gtk_host.hpp"
#include "shell/main_thread.hpp"

namespace shell::linux_backend {

namespace {
constexpr const char* kAppOrigin = "app://localhost";

// Finishes a scheme request with its whole body held in memory, its length given up front; status,
// type and extra headers are set before finishing, and each request may be finished only once.
void respond(WebKitURISchemeRequest* request, int status, const char* content_type,
             std::vector<std::uint8_t> body,
             const std::vector<std::pair<std::string, std::string>>& headers) {
  // g_bytes_new copies the body, so the vector may go when this returns; the stream holds its own
  // reference to the bytes.
  auto* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The headers given here replace the response's own, so the type goes in as well.
  soup_message_headers_append(h, "Content-Type", content_type);
  for (const auto& [name, value] : headers)
    soup_message_headers_append(h, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, h);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

std::vector<std::uint8_t> to_bytes(const std::string& s) { return {s.begin(), s.end()}; }

// With no hashes the configured policy is returned unchanged. Example: "default-src 'self'" with
// hashes {'sha256-A', 'sha256-B'} gives "default-src 'self'; script-src 'self' 'sha256-A'
// 'sha256-B'".
std::string policy_with_hashes(const Context& context) {
  std::string policy = context.content_security_policy;
  if (!context.script_hashes.empty()) {
    policy += "; script-src 'self'";
    for (const auto& hash : context.script_hashes) policy += " " + hash;
  }
  return policy;
}

std::vector<std::uint8_t> read_body(WebKitURISchemeRequest* request) {
  std::vector<std::uint8_t> body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return body;  // NULL when the request had no body
  // Reads to the end in 64 KiB chunks; end of stream or a read error (n <= 0) stops the loop, so a
  // failed read yields whatever arrived before it.
  std::uint8_t chunk[65536];
  for (;;) {
    gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
    if (n <= 0) break;
    body.insert(body.end(), chunk, chunk + n);
  }
  g_object_unref(stream);
  return body;
}

// Names are lower-cased so a lookup such as "content-type" matches whatever case the page sent; a
// name given twice keeps its last value.
std::map<std::string, std::string> read_headers(WebKitURISchemeRequest* request) {
  std::map<std::string, std::string> headers;
  SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request);
  if (!h) return headers;
  soup_message_headers_foreach(
      h,
      [](const char* name, const char* value, gpointer data) {
        auto* map = static_cast<std::map<std::string, std::string>*>(data);
        std::string key = name;
        for (auto& c : key) c = static_cast<char>(g_ascii_tolower(c));
        (*map)[key] = value;
      },
      &headers);
  return headers;
}

std::vector<std::pair<std::string, std::string>> cors_headers() {
  return {{"Access-Control-Allow-Origin", kAppOrigin},
          {"Access-Control-Allow-Methods", "POST, OPTIONS"},
          {"Access-Control-Allow-Headers", "*"},
          {"Access-Control-Expose-Headers", "*"},
          {"Cache-Control", "no-store"}};
}

// JSON and bytes go out as 200 and a failure as 400 with its JSON body.
void answer(WebKitURISchemeRequest* request, Reply reply) {
  switch (reply.kind) {
    case Reply::Kind::Json:
      respond(request, 200, "application/json", to_bytes(reply.json), cors_headers());
      break;
    case Reply::Kind::Bytes:
      respond(request, 200, "application/octet-stream", std::move(reply.bytes), cors_headers());
      break;
    case Reply::Kind::Failure:
      respond(request, 400, "application/json", to_bytes(reply.json), cors_headers());
      break;
  }
}

void run_plugin_operation(Host& host, CommandCall& call, bool local_page) {
  const std::string& name = call.name();
  // With no permissions configured, every operation is allowed.
  if (auto allowed = host.context().permissions ? host.context().permissions->check_operation(
                                                      call.window_label(), name, local_page)
                                                : std::expected<void, std::string>{};
      !allowed) {
    call.reply(Reply::fail_text(allowed.error()));
    return;
  }
  // The name is split after the 7-character "plugin:" prefix at the first '|'. Example:
  // "plugin:clipboard|read" gives group "clipboard" and op "read"; without a '|' both group and op
  // are empty.
  const auto bar = name.find('|');
  const std::string group = name.substr(7, bar == std::string::npos ? 0 : bar - 7);
  const std::string op = bar == std::string::npos ? std::string() : name.substr(bar + 1);
  // The first plugin with that name and operation takes the call and its reply.
  for (auto& plugin : host.builder().plugins()) {
    if (plugin.name != group) continue;
    if (auto it = plugin.operations.find(op); it != plugin.operations.end()) {
      it->second(host.app(), call);
      return;
    }
  }
  call.reply(Reply::fail_text("operation " + name + " is not available on this platform"));
}
}  // namespace

void serve_app_request(Host& host, WebKitURISchemeRequest* request) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty()) path = "/";
  // The shell's fallback: the path itself, then as a page, then the application page.
  std::optional<Asset> asset = host.context().lookup_asset(path);
  // Example: "/settings" tries "/settings", "/settings.html", "/settings/index.html", then
  // "/index.html"; only when even "/index.html" is missing does the page get a 404.
  for (const std::string& candidate :
       {path + ".html", path + "/index.html", std::string("/index.html")}) {
    if (asset) break;
    asset = host.context().lookup_asset(candidate);
  }
  if (!asset) {
    respond(request, 404, "text/plain", to_bytes("not found"), {});
    return;
  }
  respond(request, 200, asset->mime.c_str(), std::move(asset->bytes),
          {{"Content-Security-Policy", policy_with_hashes(host.context())}});
}

void serve_ipc_request(Host& host, WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // CORS preflights are answered at once with no body.
  if (method && g_strcmp0(method, "OPTIONS") == 0) {
    respond(request, 204, "text/plain", {}, cors_headers());
    return;
  }
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  PageWindow* page = view ? host.window_by_view(view) : nullptr;
  const char* page_uri = view ? webkit_web_view_get_uri(view) : nullptr;
  const bool local_page = page && page_uri && g_str_has_prefix(page_uri, "app://localhost/");

  // The command name is the unescaped path without its leading slash; no path gives an empty name.
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  char* unescaped =
      g_uri_unescape_string(raw_path && *raw_path == '/' ? raw_path + 1 : "", nullptr);
  std::string name = unescaped ? unescaped : "";
  g_free(unescaped);

  auto headers = read_headers(request);
  auto body = read_body(request);
  std::variant<nlohmann::json, RawBody> argument;
  const auto content_type = headers.contains("content-type") ? headers["content-type"] : "";
  // Raw bytes reach the command unparsed, with the request headers; any other body is parsed as
  // strict JSON, an empty one standing for an empty object.
  if (content_type.starts_with("application/octet-stream")) {
    argument = RawBody{std::move(body), std::move(headers)};
  } else {
    // A key given twice would silently keep one of the values: refuse it like any bad argument.
    auto parsed = body.empty()
                      ? std::expected<nlohmann::json, std::string>(nlohmann::json::object())
                      : base::parse_json_strict(std::string_view(
                            reinterpret_cast<const char*>(body.data()), body.size()));
    if (!parsed) {
      // A bad argument is answered here, before any check of the caller.
      answer(request, Reply::fail_text("invalid args for command " + name + ": " + parsed.error()));
      return;
    }
    argument = std::move(*parsed);
  }

  // The bridge's own report of an uncaught error, from any of our pages.
  if (name == kPageFaultPath && local_page) {
    // The message stays "error" unless the body is an object with a string "message"; the request
    // is answered before page_failed runs, which may reload the page.
    std::string message = "error";
    if (const auto* json = std::get_if<nlohmann::json>(&argument);
        json && json->is_object() && json->contains("message") && (*json)["message"].is_string()) {
      message = (*json)["message"].get<std::string>();
    }
    answer(request, Reply::null());
    host.page_failed(*page, "uncaught error: " + message);
    return;
  }

  // The reference keeps the request alive until the responder answers; the responder may run off
  // the main thread, so the answer and the release are posted to the main loop.
  g_object_ref(request);
  auto responder = [request](Reply reply) {
    // WebKit wants its answer on the main thread.
    post_to_main([request, reply = std::move(reply)]() mutable {
      answer(request, std::move(reply));
      g_object_unref(request);
    });
  };
  CommandCall call(name, std::move(argument), page ? page->label : std::string(), responder,
                   page != nullptr);
  // Refused calls still answer through the CommandCall, so the responder runs and the reference is
  // released.
  if (!local_page) {
    call.reply(Reply::fail_text("command " + name +
                                " refused: the caller is not a page of this application"));
    return;
  }
  if (name.starts_with("plugin:")) {
    run_plugin_operation(host, call, local_page);
    return;
  }
  // A missing handler, or one returning false, means the command is unknown.
  const auto& handler = host.builder().command_handler();
  if (!handler || !handler(host.app(), call)) {
    call.reply(Reply::fail_text(command_not_found_text(name)));
  }
}

}  // namespace shell::linux_backend
