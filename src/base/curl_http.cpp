// The HTTP client on libcurl's easy interface: one handle per request, so nothing is shared
// between threads or kept between operations.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "base/fatal.hpp"
#include "base/http.hpp"
#include "base/outgoing_check.hpp"

namespace base {
namespace {

// curl_global_init must finish before any handle is made; call_once makes clients started at the
// same moment wait for a single set-up, and a failed set-up ends the process.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) fatal("the HTTP client cannot start");
  });
}

// Text that curl_url_get hands out must be released with curl_free, so CurlText owns each such
// string until it is copied into a std::string.
struct CurlFree {
  void operator()(char* p) const { curl_free(p); }
};
using CurlText = std::unique_ptr<char, CurlFree>;

// Compares ASCII letters without regard to case; std::ranges::equal also compares lengths, so
// "Location" and "Locations" differ.
bool iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// The request URL in its normal form, or the builder error for a URL that cannot be sent.
std::expected<std::string, HttpError> checked_url(const std::string& text) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url) fatal("the HTTP client cannot start");
  // CURLU_NON_SUPPORT_SCHEME lets any scheme parse, so the scheme test below decides and can
  // report the normalized URL; a URL that does not parse at all gives a Builder error with no URL.
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::unexpected(HttpError{HttpErrorKind::Builder, {}});
  }
  char* raw = nullptr;
  std::string full = text;
  if (curl_url_get(url.get(), CURLUPART_URL, &raw, CURLU_NO_DEFAULT_PORT) == CURLUE_OK) {
    full = CurlText(raw).get();
  }
  raw = nullptr;
  std::string scheme;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &raw, 0) == CURLUE_OK) scheme = CurlText(raw).get();
  raw = nullptr;
  std::string host;
  if (curl_url_get(url.get(), CURLUPART_HOST, &raw, 0) == CURLUE_OK) host = CurlText(raw).get();
  if (!(iequals(scheme, "http") || iequals(scheme, "https")) || host.empty()) {
    return std::unexpected(HttpError{HttpErrorKind::Builder, full});
  }
  return full;
}

struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  bool operator==(const Origin&) const = default;
};

std::optional<Origin> origin_of(const std::string& text) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url ||
      curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  auto part = [&](CURLUPart which, unsigned flags) {
    char* raw = nullptr;
    if (curl_url_get(url.get(), which, &raw, flags) != CURLUE_OK) return std::string();
    std::string value = CurlText(raw).get();
    for (auto& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return value;
  };
  return Origin{part(CURLUPART_SCHEME, 0), part(CURLUPART_HOST, 0),
                part(CURLUPART_PORT, CURLU_DEFAULT_PORT)};
}

// A URL on either side that does not parse counts as another origin, so a redirect that cannot be
// parsed is refused.
bool same_origin(const std::string& a, const std::string& b) {
  auto from = origin_of(a);
  auto to = origin_of(b);
  return from && to && *from == *to;
}

// State the two callbacks share during one attempt: head_bytes totals every head of the attempt,
// while the current_ fields describe only the head being read.
struct Transfer {
  std::size_t max_body = 0;
  std::size_t head_bytes = 0;
  HttpResponse response;
  long current_status = 0;
  bool current_has_location = false;
  bool head_done = false;
};

// Called once for each header line of each head curl reads, including the heads of 1xx answers and
// of redirects curl follows, so the response must be reset at every status line.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t.head_bytes += n;
  if (t.head_bytes > kMaxHeadBytes) return 0;  // curl stops the transfer
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    const auto space = line.find(' ');
    // The status is read from the three characters after the first space, so "HTTP/1.1 404 Not
    // Found" gives 404 and a line without a space gives 0; clearing the headers keeps only those
    // of the last head.
    t.current_status = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
    t.current_has_location = false;
    t.response.headers.clear();
  } else if (line.empty()) {
    // End of one head: informational and followed redirects are not the answer.
    const bool informational = t.current_status >= 100 && t.current_status < 200;
    // A 3xx counts as a redirect only with a Location header and never as a 304; a 302 without
    // Location is therefore the answer.
    const bool redirect = t.current_status >= 300 && t.current_status < 400 &&
                          t.current_status != 304 && t.current_has_location;
    if (!informational && !redirect) {
      t.head_done = true;
      t.response.status = t.current_status;
    }
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string name(line.substr(0, colon));
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    if (iequals(name, "location")) t.current_has_location = true;
    t.response.headers.push_back({std::move(name), std::string(value)});
  }
  return n;
}

// body.size() never exceeds max_body, so the subtraction cannot wrap: with max_body 10, 8 bytes
// kept and a 5-byte chunk, 5 > 2 stops the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Returning less than given makes curl stop with a write error.
  if (n > t.max_body - t.response.body.size()) return 0;
  t.response.body.append(data, n);
  return n;
}

bool has_header(const HttpRequest& r, std::string_view name) {
  return std::ranges::any_of(r.headers, [&](const HttpHeader& h) { return iequals(h.name, name); });
}

}  // namespace

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) { init_curl_once(); }

// The URL is checked and normalized first, then the request's own validity and the outgoing check,
// so a URL that is refused never reaches curl.
std::expected<HttpResponse, HttpError> HttpClient::send(const HttpRequest& request) const {
  auto url = checked_url(request.url);
  if (!url) return std::unexpected(url.error());
  if (request.invalid) return std::unexpected(HttpError{HttpErrorKind::Builder, {}});
  if (refuse_outgoing(*url)) return std::unexpected(HttpError{HttpErrorKind::Send, *url});

  // The header list is built once and shared by every hop below; headers owns it until send
  // returns.
  curl_slist* list = nullptr;
  for (const auto& header : request.headers) {
    // "Name;" is curl's way of sending a header with an empty value.
    const std::string line =
        header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
    list = curl_slist_append(list, line.c_str());
  }
  // Do not wait for 100-continue before a large body.
  list = curl_slist_append(list, "Expect:");
  // curl would otherwise label every POST as a form, also one without a body.
  if (!has_header(request, "Content-Type")) list = curl_slist_append(list, "Content-Type:");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list, &curl_slist_free_all);

  // curl sends the request's own headers to wherever a redirect leads; when that must stay on
  // one origin, each redirect is checked and followed here instead.
  const bool curl_follows = options_.cross_origin_redirects;
  // A single deadline covers every hop, and each hop gets what is left; at least 1 ms is passed,
  // because curl reads 0 as no time-out at all.
  const auto deadline = std::chrono::steady_clock::now() + options_.timeout;
  std::string target = *url;
  std::string method = request.method;
  const std::string* body = request.body ? &*request.body : nullptr;
  // Each pass sends to one target with a fresh handle; when curl does not follow redirects itself,
  // a same-origin Location starts the next pass.
  for (long hops = 0;; ++hops) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(),
                                                               &curl_easy_cleanup);
    if (!handle) fatal("the HTTP client cannot start");
    CURL* h = handle.get();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    curl_easy_setopt(h, CURLOPT_URL, target.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, options_.user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, std::max<long>(1, static_cast<long>(left.count())));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, curl_follows ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, options_.max_redirects);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    // A POST without a body still says "Content-Length: 0", as HTTP asks of a method that
    // expects content; servers may refuse it (411) or wait for a body without it.
    static const std::string kNoBody;
    // CURLOPT_POSTFIELDS keeps only a pointer, so the data must outlive curl_easy_perform; both
    // the request's body and the static kNoBody do.
    if (body || method == "POST") {
      const std::string& data = body ? *body : kNoBody;
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, data.data());
    }
    // A GET without a body is forced back to GET, because setting post fields would otherwise make
    // it a POST; any other method but POST is named through CURLOPT_CUSTOMREQUEST.
    if (method == "GET" && !body) {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (method != "POST") {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // A fresh Transfer for each hop, so a redirect's head, body and byte count do not carry into
    // the next attempt.
    Transfer transfer;
    transfer.max_body = options_.max_body_bytes;
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

    const CURLcode rc = curl_easy_perform(h);
    if (rc == CURLE_OK) {
      long status = 0;
      curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
      char* next = nullptr;
      // CURLINFO_REDIRECT_URL is set when the answer is a redirect curl did not follow; it is read
      // only in the mode where this loop follows them.
      curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next);
      if (!curl_follows && next != nullptr) {
        const std::string location = next;
        if (!same_origin(target, location)) {
          return std::unexpected(HttpError{HttpErrorKind::OtherOrigin, *url});
        }
        // hops counts redirects already followed: with max_redirects 3, the first three are
        // followed and a fourth gives a Redirect error.
        if (hops >= options_.max_redirects) {
          return std::unexpected(HttpError{HttpErrorKind::Redirect, *url});
        }
        // As curl does: 303 always, and 301 or 302 after a POST, continue as a GET.
        if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
          method = "GET";
          body = nullptr;
        }
        target = location;
        continue;
      }
      // curl's own response code replaces the one parsed from the heads.
      transfer.response.status = status;
      return std::move(transfer.response);
    }
    if (rc == CURLE_TOO_MANY_REDIRECTS)
      return std::unexpected(HttpError{HttpErrorKind::Redirect, *url});
    // The head arrived but the body did not finish, as when it grew past max_body_bytes or time
    // ran out: the partial response is returned marked incomplete rather than as an error.
    if (transfer.head_done) {
      transfer.response.body_complete = false;
      return std::move(transfer.response);
    }
    return std::unexpected(HttpError{HttpErrorKind::Send, *url});
  }
}

}  // namespace base
