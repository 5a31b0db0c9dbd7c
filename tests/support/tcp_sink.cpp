// tcp-sink: listens on a free loopback port, prints "port <n>", then takes every connection
// (printing "connection <count>") and never answers, as a stalled service does.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

int main() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(fd, 128) != 0) {
    std::perror("tcp-sink");
    return 1;
  }
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  std::printf("port %d\n", ntohs(addr.sin_port));
  std::fflush(stdout);
  std::vector<int> held;
  for (;;) {
    const int c = accept(fd, nullptr, nullptr);
    if (c < 0) continue;
    held.push_back(c);
    std::printf("connection %zu\n", held.size());
    std::fflush(stdout);
  }
}
