// Peak resident memory of a process whose upload meets the answers a hostile service gives:
// a declared 2 GiB body, endless bodies, millions of nested brackets. The client cuts each off
// at its read limit, so the peak should stay near the start figure plus that limit (the local
// service's own buffers live in this same process). Prints figures; judges nothing.
//
//   build/ci/bench/hostile_memory
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "api/device_token.hpp"
#include "api/upload.hpp"
#include "local_service.hpp"
#include "shell/memory_credentials.hpp"

namespace {

using local_service::CannedAnswer;
using local_service::LocalService;

long peak_resident_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

CannedAnswer hostile(CannedAnswer::Hostile kind) {
  CannedAnswer a;
  a.status = 200;
  a.hostile = kind;
  return a;
}

}  // namespace

int main() {
  LocalService service;
  shell::MemoryCredentials credentials;
  const api::ApiOptions options{std::chrono::milliseconds(2000)};
  const auto token = api::ensure_device_token(service.api_url(), credentials, options);
  if (!token) {
    std::fprintf(stderr, "hostile_memory: no device token: %s\n", token.error().message.c_str());
    return 1;
  }

  const struct {
    const char* name;
    CannedAnswer answer;
  } cases[] = {
      {"5 000 000 nested brackets",
       LocalService::plain_answer(200, std::string(5'000'000, '['), "application/json")},
      {"2 GiB declared", hostile(CannedAnswer::Hostile::HugeBody)},
      {"endless chunked body", hostile(CannedAnswer::Hostile::EndlessBody)},
      {"endless slow body", hostile(CannedAnswer::Hostile::SlowEndlessBody)},
  };
  const std::vector<std::uint8_t> image(64, 0x5A);
  std::printf("%-28s %10s  %s\n", "answer", "peak KiB", "outcome");
  std::printf("%-28s %10ld\n", "(start)", peak_resident_kib());
  for (const auto& c : cases) {
    service.clear_answers();
    service.set_answer("*", "/upload", c.answer);
    const auto outcome = api::upload_image(api::new_api_client(service.api_url(), options), *token,
                                           image, "shot.png", "image/png");
    std::printf("%-28s %10ld  %s\n", c.name, peak_resident_kib(),
                outcome ? "accepted" : outcome.error().message.c_str());
  }
  return 0;
}
