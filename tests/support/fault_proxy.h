#pragma once
// Test support: a TCP proxy on 127.0.0.1 that plays a bad network between a client and a server,
// steered by the test while it runs. Every connection made to `port()` is carried to the target
// port, through faults that can be changed at any moment:
//
// - latency with jitter: every chunk read waits `latency` ± `jitter` before it is written on, in
//   order (a late chunk holds back the ones behind it, as TCP does);
// - a bandwidth limit in bytes per second, each way;
// - a cut: every carried connection is reset at once and, for the given time, new connections
//   are reset as soon as they arrive (the client sees its attempts refused);
// - a black hole: for the given time nothing moves either way and new connections hang, without
//   a close or a reset, as when a phone's radio goes silent. What was held then moves on, unless
//   one side gave up on the connection meanwhile.
//
// The proxy counts the bytes it carried each way (`up`: client to server). It runs on its own
// threads, one for accepting and one per connection, all stopped with the object.

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tavro::testing {

class FaultProxy {
 public:
  using Clock = std::chrono::steady_clock;
  using ms = std::chrono::milliseconds;

  explicit FaultProxy(unsigned short target) : _target(target) {
    _listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    if (::bind(_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(_listen, 64) != 0 ||
        ::getsockname(_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      ::close(_listen);
      _listen = -1;
      return;
    }
    _port = ntohs(a.sin_port);
    _acceptor = std::thread([this] { _accept_loop(); });
  }
  ~FaultProxy() {
    _stop = true;
    if (_acceptor.joinable()) _acceptor.join();
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(_mu);
      threads.swap(_threads);
    }
    for (auto& t : threads) t.join();
    if (_listen >= 0) ::close(_listen);
  }
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  bool ok() const { return _listen >= 0; }
  unsigned short port() const { return _port; }
  // Points the proxy at another server port (a relay started again elsewhere); new connections
  // only.
  void retarget(unsigned short target) { _target = target; }

  void set_latency(ms latency, ms jitter = ms{0}) {
    std::lock_guard lock(_mu);
    _latency = latency;
    _jitter = jitter;
  }
  // Bytes per second each way; 0 for no limit.
  void set_bandwidth(std::size_t bytes_per_s) { _bandwidth = bytes_per_s; }
  void cut(ms length) {
    std::lock_guard lock(_mu);
    _cut_until = Clock::now() + length;
    _cut_epoch += 1;
  }
  void black_hole(ms length) {
    std::lock_guard lock(_mu);
    _hole_until = Clock::now() + length;
  }
  bool in_fault() const {
    std::lock_guard lock(_mu);
    const auto now = Clock::now();
    return now < _cut_until || now < _hole_until;
  }

  std::size_t up_bytes() const { return _up; }
  std::size_t down_bytes() const { return _down; }
  int connections() const { return _accepted; }

 private:
  struct Chunk {
    Clock::time_point due;
    std::string bytes;
  };
  // One way of one connection.
  struct Way {
    int from = -1, to = -1;
    std::deque<Chunk> queue;
    std::size_t queued = 0;
    bool eof = false;
    double tokens = 0;
    Clock::time_point refill = Clock::now();
    std::atomic<std::size_t>* count = nullptr;
  };

  static sockaddr_in loopback(unsigned short port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
  }
  // A close that the other side sees as a reset, not an orderly end.
  static void reset(int fd) {
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
  }
  static void nonblocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }

  bool _cut_now() const {
    std::lock_guard lock(_mu);
    return Clock::now() < _cut_until;
  }
  bool _hole_now() const {
    std::lock_guard lock(_mu);
    return Clock::now() < _hole_until;
  }
  Clock::time_point _due() {
    std::lock_guard lock(_mu);
    const long j = _jitter.count();
    const long extra = j > 0 ? std::uniform_int_distribution<long>(-j, j)(_rng) : 0;
    return Clock::now() + ms{std::max(0L, _latency.count() + extra)};
  }

  void _accept_loop() {
    while (!_stop) {
      pollfd p{_listen, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int client = ::accept4(_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      if (_cut_now()) {
        reset(client);
        continue;
      }
      _accepted += 1;
      std::lock_guard lock(_mu);
      _threads.emplace_back([this, client] { _carry(client); });
    }
  }

  // Reads what `w.from` has for us, unless the queue is already long (the sender then waits).
  void _read(Way& w) {
    if (w.eof || w.queued > (1u << 20)) return;
    char buf[16384];
    const ssize_t n = ::recv(w.from, buf, sizeof buf, 0);
    if (n > 0) {
      w.queue.push_back({_due(), std::string(buf, static_cast<std::size_t>(n))});
      // Later chunks never overtake earlier ones.
      if (w.queue.size() > 1) {
        auto& prev = w.queue[w.queue.size() - 2];
        w.queue.back().due = std::max(w.queue.back().due, prev.due);
      }
      w.queued += static_cast<std::size_t>(n);
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      w.eof = true;
    }
  }
  // Writes what is due, within the bandwidth. False when the far side is gone.
  bool _write(Way& w) {
    const auto now = Clock::now();
    const std::size_t bw = _bandwidth;
    if (bw > 0) {
      const double dt = std::chrono::duration<double>(now - w.refill).count();
      // A little burst at most: a limit of N bytes/s moves about N/20 bytes at a time.
      w.tokens = std::min(static_cast<double>(bw) / 20.0 + 1.0, w.tokens + dt * bw);
    }
    w.refill = now;
    while (!w.queue.empty() && w.queue.front().due <= now) {
      Chunk& c = w.queue.front();
      std::size_t n = c.bytes.size();
      if (bw > 0) n = std::min(n, static_cast<std::size_t>(w.tokens));
      if (n == 0) break;
      const ssize_t sent = ::send(w.to, c.bytes.data(), n, MSG_NOSIGNAL);
      if (sent < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
      const auto k = static_cast<std::size_t>(sent);
      if (bw > 0) w.tokens -= static_cast<double>(k);
      *w.count += k;
      w.queued -= k;
      c.bytes.erase(0, k);
      if (c.bytes.empty()) w.queue.pop_front();
      if (k < n) break;
    }
    return true;
  }

  void _carry(int client) {
    int epoch;
    {
      std::lock_guard lock(_mu);
      epoch = _cut_epoch;
    }
    // A new connection waits out a black hole before it even reaches the server.
    while (!_stop && _hole_now()) std::this_thread::sleep_for(ms{5});
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(_target);
    if (_stop || ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      reset(client);
      ::close(server);
      return;
    }
    nonblocking(client);
    nonblocking(server);
    Way up, down;
    up.from = down.to = client;
    up.to = down.from = server;
    up.count = &_up;
    down.count = &_down;
    bool alive = true;
    while (!_stop && alive) {
      {
        std::lock_guard lock(_mu);
        if (_cut_epoch != epoch && Clock::now() < _cut_until) break;
      }
      if (_hole_now()) {
        std::this_thread::sleep_for(ms{5});
        continue;
      }
      pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      ::poll(p, 2, 2);
      if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) _read(up);
      if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) _read(down);
      alive = _write(up) && _write(down);
      // One side ended: the other hears of it once everything before the end is through.
      if ((up.eof && up.queue.empty()) || (down.eof && down.queue.empty())) break;
    }
    reset(client);
    reset(server);
  }

  std::atomic<unsigned short> _target;
  int _listen = -1;
  unsigned short _port = 0;
  std::atomic<bool> _stop{false};
  std::atomic<std::size_t> _bandwidth{0};
  std::atomic<std::size_t> _up{0}, _down{0};
  std::atomic<int> _accepted{0};

  mutable std::mutex _mu;
  ms _latency{0}, _jitter{0};
  Clock::time_point _cut_until{}, _hole_until{};
  int _cut_epoch = 0;
  std::mt19937 _rng{12345};
  std::thread _acceptor;
  std::vector<std::thread> _threads;
};

}  // namespace tavro::testing
