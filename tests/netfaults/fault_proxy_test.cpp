// The bad network of the online tests: each fault of FaultProxy, seen from a client talking to an
// echo server through it.

#include "support/fault_proxy.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "support/settle.h"

namespace tavro::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tavro::testing::settle;

// Sends back whatever each connection says, until stopped.
class EchoServer {
 public:
  EchoServer() {
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(_fd, 16);
    ::getsockname(_fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    _thread = std::thread([this] {
      while (!_stop) {
        pollfd p{_fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const int c = ::accept(_fd, nullptr, nullptr);
        if (c < 0) continue;
        _echoers.emplace_back([this, c] {
          char buf[4096];
          while (!_stop) {
            pollfd q{c, POLLIN, 0};
            if (::poll(&q, 1, 20) <= 0) continue;
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            ::send(c, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL);
          }
          ::close(c);
        });
      }
    });
  }
  ~EchoServer() {
    _stop = true;
    _thread.join();
    for (auto& t : _echoers) t.join();
    ::close(_fd);
  }
  unsigned short port = 0;

 private:
  int _fd = -1;
  std::atomic<bool> _stop{false};
  std::thread _thread;
  std::vector<std::thread> _echoers;
};

int dial(unsigned short port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads `n` bytes within `limit`; what came, or less when the connection ended or time ran out.
std::string read_n(int fd, std::size_t n, std::chrono::milliseconds limit) {
  std::string got;
  const auto end = Clock::now() + limit;
  while (got.size() < n && Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0) continue;
    char buf[4096];
    const ssize_t k = ::recv(fd, buf, std::min(sizeof buf, n - got.size()), 0);
    if (k <= 0) break;
    got.append(buf, static_cast<std::size_t>(k));
  }
  return got;
}

double secs_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

TEST(FaultProxy, CarriesBytesBothWaysAndCountsThem) {
  EchoServer echo;
  FaultProxy proxy(echo.port);
  ASSERT_TRUE(proxy.ok());
  const int fd = dial(proxy.port());
  ASSERT_GE(fd, 0);
  ::send(fd, "hello", 5, 0);
  EXPECT_EQ(read_n(fd, 5, 2s), "hello");
  // The proxy counts a write once it is done, which may be a moment after the reader saw it.
  for (int i = 0; i < 100 && proxy.down_bytes() < 5; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(proxy.up_bytes(), 5u);
  EXPECT_EQ(proxy.down_bytes(), 5u);
  ::close(fd);
}

TEST(FaultProxy, LatencyDelaysEachWayAndKeepsTheOrder) {
  EchoServer echo;
  FaultProxy proxy(echo.port);
  proxy.set_latency(150ms, 50ms);
  const int fd = dial(proxy.port());
  const auto t0 = Clock::now();
  std::string sent;
  for (char c = 'a'; c <= 'j'; ++c) {
    ::send(fd, &c, 1, 0);
    sent += c;
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(read_n(fd, sent.size(), 3s), sent);
  // There and back, each way at least latency less jitter.
  EXPECT_GE(secs_since(t0), 0.2);
  ::close(fd);
}

TEST(FaultProxy, BandwidthLimitPacesALargeWrite) {
  EchoServer echo;
  FaultProxy proxy(echo.port);
  proxy.set_bandwidth(20000);
  const int fd = dial(proxy.port());
  const std::string block(30000, 'x');
  const auto t0 = Clock::now();
  std::thread writer([&] { ::send(fd, block.data(), block.size(), MSG_NOSIGNAL); });
  EXPECT_EQ(read_n(fd, block.size(), 10s).size(), block.size());
  writer.join();
  // 30 kB at 20 kB/s: well over a second, whatever the machine.
  EXPECT_GE(secs_since(t0), 1.2);
  ::close(fd);
}

TEST(FaultProxy, CutResetsCarriedConnectionsAndRefusesNewOnesForAWhile) {
  EchoServer echo;
  FaultProxy proxy(echo.port);
  const int before = dial(proxy.port());
  ::send(before, "a", 1, 0);
  ASSERT_EQ(read_n(before, 1, 2s), "a");
  proxy.cut(600ms);
  EXPECT_EQ(read_n(before, 1, 1s), "") << "the carried connection ends";
  ::close(before);

  const int during = dial(proxy.port());
  ::send(during, "b", 1, MSG_NOSIGNAL);
  EXPECT_EQ(read_n(during, 1, 300ms), "") << "a new one is reset";
  ::close(during);

  // Once the cut is over, a new connection carries again.
  auto carries = [&] {
    const int after = dial(proxy.port());
    ::send(after, "c", 1, MSG_NOSIGNAL);
    const std::string got = read_n(after, 1, 500ms);
    ::close(after);
    return got;
  };
  EXPECT_EQ(settle(carries, std::string("c"), 5s), "c");
}

TEST(FaultProxy, BlackHoleHoldsEverythingSilentlyThenLetsItThrough) {
  EchoServer echo;
  FaultProxy proxy(echo.port);
  const int fd = dial(proxy.port());
  proxy.black_hole(800ms);
  EXPECT_TRUE(proxy.in_fault());
  ::send(fd, "held", 4, 0);
  const int fresh = dial(proxy.port());  // the TCP handshake itself still completes
  ::send(fresh, "new", 3, 0);
  EXPECT_EQ(read_n(fd, 4, 500ms), "") << "nothing moves, and nothing closes";
  EXPECT_EQ(read_n(fd, 4, 2s), "held");
  EXPECT_EQ(read_n(fresh, 3, 2s), "new");
  EXPECT_FALSE(proxy.in_fault());
  ::close(fd);
  ::close(fresh);
}

}  // namespace
}  // namespace tavro::testing
