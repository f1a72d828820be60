// relay-load: drives a relay server with many rooms racing at once and reports what it sustains.
// In every room the pilot's client relays `--rate` payloads a second of about `--size` bytes to
// the deliverer's, which answers with a throw every second, for `--seconds`. Each payload carries
// its send time, so the receiving side measures the relay latency (both ends live in this
// process). With `--spawn BIN` the tool starts its own server (`--server-threads` I/O threads,
// default one per core; a throwaway database)
// and also reports that server's CPU use and peak memory; `--server-pid` samples a server started
// by hand. Only ws:// URLs.
//
// `--reports N` also has N local races reported halfway through the run, all at once, from
// connections of their own (three reports each, the most one connection may send at once): each
// on a seed the relay handed out and raced beforehand by the rules' bots, so the relay replays
// every one. The latency of the rooms meanwhile shows whether that work holds their traffic up.
//
//   relay-load --spawn build/bin/tavro-relay --rooms 2000 --seconds 20
//   relay-load --url ws://127.0.0.1:8787/ws --rooms 500 --server-pid 1234
//   relay-load --url ws://127.0.0.1:8787/ws --join-url ws://127.0.0.1:8788/ws --rooms 1000
//
// Through a front (HAProxy) to relays started with --by-room, the pilot connects again with the
// room's code once it has one, as the game does, and the deliverer comes with the code from the
// start (the game's joiner joins first, then connects again the same way), so both reach the
// instance the code leads to; `--metrics` names the instances (HOST:PORT of each), and the
// share of race frames that still crossed between them through Redis is reported:
//   relay-load --url ws://127.0.0.1:8080/ws --metrics 127.0.0.1:8787,127.0.0.1:8788 --rooms 2000

// clang-format off
#include <utility>  // before Boost.Asio 1.74, whose awaitable.hpp uses std::exchange
// clang-format on
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "protocol/codec.h"
#include "protocol/fields.h"
#include "rules/bot_race.h"
#include "rules/race_record.h"
#include "tavro_version.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
namespace proto = tavro::protocol;

struct Options {
  std::string url;
  std::string join_url;  // where the deliverers connect, when not to `url`
  std::string spawn;
  int server_pid = 0;
  int rooms = 100;
  double seconds = 10;
  double rate = 20;
  int size = 400;
  int threads = 4;
  int reports = 0;
  std::string server_threads;  // for a spawned server; empty for its default
  // --metrics HOST:PORT,...: the instances behind a front, whose /metrics say how many of the
  // race frames they wrote crossed between them through Redis.
  std::vector<std::string> metrics;
};

// Every frame the tool sends goes through the game's own codec, so it speaks exactly what the
// game speaks.
std::string frame_of(const proto::ClientMessage& m) {
  return proto::encode(m);
}

long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

struct Stats {
  std::vector<std::uint32_t> latency_us;
  std::uint64_t sent = 0, received = 0, errors = 0;
};

// One client connection: hello, then create or join, then race traffic.
class Client : public std::enable_shared_from_this<Client> {
 public:
  Client(asio::io_context& ioc, Stats& stats) : _ws(ioc), _stats(stats) {}

  void start(const tcp::resolver::results_type& ep, const std::string& host,
             const std::string& target, std::function<void(const proto::ServerMessage&)> on_msg) {
    _on_msg = std::move(on_msg);
    beast::get_lowest_layer(_ws).expires_after(std::chrono::seconds(30));
    beast::get_lowest_layer(_ws).async_connect(
        ep, [self = shared_from_this(), host, target](beast::error_code ec, const tcp::endpoint&) {
          if (ec) return self->_fail();
          beast::get_lowest_layer(self->_ws).expires_never();
          beast::get_lowest_layer(self->_ws).socket().set_option(tcp::no_delay(true));
          self->_ws.async_handshake(host, target, [self](beast::error_code hec) {
            if (hec) return self->_fail();
            self->_open = true;
            self->_read();
            if (self->_on_open) self->_on_open();
          });
        });
  }
  std::function<void()> _on_open;

  void send(std::string s) {
    if (!_open) return;
    _out.push_back(std::move(s));
    if (_out.size() == 1) _write();
  }
  bool open() const { return _open; }
  void close() {
    _open = false;
    _failed = true;  // a close of ours is no error
    beast::error_code ec;
    beast::get_lowest_layer(_ws).socket().close(ec);
  }

 private:
  void _write() {
    _ws.text(true);
    _ws.async_write(asio::buffer(_out.front()),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      if (ec) return self->_fail();
                      self->_out.pop_front();
                      if (!self->_out.empty()) self->_write();
                    });
  }
  void _read() {
    _ws.async_read(_buf, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->_fail();
      // The clock is read before decoding, so the latency is the relay's, not the parser's.
      const long long arrived = now_ns();
      auto data = self->_buf.cdata();
      const auto in = proto::decode_server(
          std::string_view(static_cast<const char*>(data.data()), data.size()));
      if (auto* r = in.ok() ? std::get_if<proto::Relay>(&in.message) : nullptr) {
        const auto d = nlohmann::json::parse(r->d, nullptr, false);
        if (auto ts =
                d.is_object() ? proto::fields::integer(d, "ts", 0, INT64_MAX) : std::nullopt) {
          long long us = (arrived - *ts) / 1000;
          self->_stats.latency_us.push_back(static_cast<std::uint32_t>(std::max(0LL, us)));
        }
        ++self->_stats.received;
      } else if (in.ok() && self->_on_msg) {
        self->_on_msg(in.message);
      }
      self->_buf.consume(self->_buf.size());
      self->_read();
    });
  }
  void _fail() {
    if (_failed) return;
    _failed = true;
    _open = false;
    ++_stats.errors;
  }

  websocket::stream<beast::tcp_stream> _ws;
  Stats& _stats;
  beast::flat_buffer _buf;
  std::deque<std::string> _out;
  bool _open = false, _failed = false;
  std::function<void(const proto::ServerMessage&)> _on_msg;
};

struct Room {
  std::shared_ptr<Client> pilot, deliverer;
  std::string code;
  // The relay's "joined" for the pilot: behind a front that routes by room code, both members
  // come (back) with the code in their address, as the game does.
  bool by_room = false;
  std::string pilot_token;
  bool ready = false;
  // Each side has seen both members: with the deliverer on another instance, the pilot's may
  // hear of the join a moment after the deliverer's does.
  bool pilot_sees_two = false, deliverer_sees_two = false;
  Clock::time_point next_payload, next_throw;
};

// One thread's share of the rooms, on its own io_context.
class Worker {
 public:
  Worker(const Options& opt, tcp::resolver::results_type ep, std::string host, std::string target,
         int rooms, tcp::resolver::results_type join_ep, std::string join_host)
      : _opt(opt),
        _ep(std::move(ep)),
        _host(std::move(host)),
        _target(std::move(target)),
        _join_ep(std::move(join_ep)),
        _join_host(std::move(join_host)),
        _rooms(rooms),
        _tick(_ioc) {
    _payload_pad = std::string(static_cast<std::size_t>(std::max(0, opt.size - 60)), 'x');
  }

  void connect_all() {
    _thread = std::thread([this] {
      for (int i = 0; i < static_cast<int>(_rooms.size()); ++i)
        asio::post(_ioc, [this, i] { _open_room(i); });
      auto guard = asio::make_work_guard(_ioc);
      _ioc.run();
    });
  }
  int ready() const { return _ready.load(); }
  void start_traffic(Clock::time_point until) {
    asio::post(_ioc, [this, until] {
      _until = until;
      auto now = Clock::now();
      for (std::size_t i = 0; i < _rooms.size(); ++i) {
        // Staggered so the rooms do not all send in the same instant.
        auto offset = std::chrono::microseconds(static_cast<long long>(
            1e6 / _opt.rate * static_cast<double>(i) / static_cast<double>(_rooms.size())));
        _rooms[i].next_payload = now + offset;
        _rooms[i].next_throw = now + offset * 20;
      }
      _schedule();
    });
  }
  void stop() {
    asio::post(_ioc, [this] {
      for (auto& r : _rooms) {
        if (r.pilot) r.pilot->close();
        if (r.deliverer) r.deliverer->close();
      }
      _ioc.stop();
    });
    if (_thread.joinable()) _thread.join();
  }
  Stats& stats() { return _stats; }

 private:
  void _open_room(int i) {
    Room& room = _rooms[i];
    room.pilot = std::make_shared<Client>(_ioc, _stats);
    room.deliverer = std::make_shared<Client>(_ioc, _stats);
    auto pilot = room.pilot;
    pilot->_on_open = [pilot] {
      pilot->send(frame_of(proto::Hello{"Piloto", ""}));
      pilot->send(frame_of(proto::CreateRoom{}));
    };
    pilot->start(_ep, _host, _target, [this, i](const proto::ServerMessage& m) {
      Room& r = _rooms[i];
      if (auto* j = std::get_if<proto::Joined>(&m)) {
        r.by_room = j->by_room;
        r.pilot_token = j->token;
        return;
      }
      auto* update = std::get_if<proto::RoomUpdate>(&m);
      if (!update) return;
      if (update->room.players.size() == static_cast<std::size_t>(proto::ROOM_SIZE)) {
        r.pilot_sees_two = true;
        _check_ready(r);
      }
      if (!r.code.empty()) return;
      r.code = update->room.code;
      std::string code = r.code;
      const std::string target =
          r.by_room
              ? _target + (_target.find('?') == std::string::npos ? "?room=" : "&room=") + code
              : _target;
      if (r.by_room) _come_back(i, target);
      auto del = r.deliverer;
      del->_on_open = [del, code] {
        del->send(frame_of(proto::Hello{"Entrega", ""}));
        del->send(frame_of(proto::JoinRoom{code}));
      };
      del->start(_join_ep, _join_host, target, [this, i](const proto::ServerMessage& dm) {
        Room& rr = _rooms[i];
        auto* joined = std::get_if<proto::RoomUpdate>(&dm);
        if (!joined) return;
        if (joined->room.players.size() == static_cast<std::size_t>(proto::ROOM_SIZE)) {
          rr.deliverer_sees_two = true;
          _check_ready(rr);
        }
      });
    });
  }

  // The pilot connects again with the room's code, under its token, and is taken back in its
  // room on the instance the code leads to.
  void _come_back(int i, const std::string& target) {
    Room& r = _rooms[i];
    r.pilot->close();
    r.pilot = std::make_shared<Client>(_ioc, _stats);
    auto pilot = r.pilot;
    const std::string token = r.pilot_token;
    pilot->_on_open = [pilot, token] { pilot->send(frame_of(proto::Hello{"Piloto", token})); };
    pilot->start(_ep, _host, target, [this, i](const proto::ServerMessage& m) {
      Room& rr = _rooms[i];
      auto* update = std::get_if<proto::RoomUpdate>(&m);
      if (!update) return;
      const auto& players = update->room.players;
      if (players.size() == static_cast<std::size_t>(proto::ROOM_SIZE) &&
          std::all_of(players.begin(), players.end(), [](const auto& p) { return p.online; })) {
        rr.pilot_sees_two = true;
        _check_ready(rr);
      }
    });
  }

  void _check_ready(Room& r) {
    if (r.ready || !r.pilot_sees_two || !r.deliverer_sees_two) return;
    r.ready = true;
    ++_ready;
  }

  void _schedule() {
    _tick.expires_after(std::chrono::milliseconds(2));
    _tick.async_wait([this](beast::error_code ec) {
      if (ec) return;
      auto now = Clock::now();
      if (now >= _until) return;
      const auto every = std::chrono::nanoseconds(static_cast<long long>(1e9 / _opt.rate));
      for (Room& r : _rooms) {
        if (!r.ready) continue;
        while (r.next_payload <= now) {
          r.pilot->send(frame_of(proto::Relay{
              nlohmann::json{{"k", "s"}, {"ts", now_ns()}, {"p", _payload_pad}}.dump()}));
          ++_stats.sent;
          r.next_payload += every;
        }
        while (r.next_throw <= now) {
          r.deliverer->send(frame_of(proto::Relay{
              nlohmann::json{{"k", "th"}, {"ts", now_ns()}, {"x", {412.5, -80.25}}, {"id", 100001}}
                  .dump()}));
          ++_stats.sent;
          r.next_throw += std::chrono::seconds(1);
        }
      }
      _schedule();
    });
  }

  const Options& _opt;
  tcp::resolver::results_type _ep;
  std::string _host, _target;
  tcp::resolver::results_type _join_ep;
  std::string _join_host;
  asio::io_context _ioc{1};
  std::vector<Room> _rooms;
  asio::steady_timer _tick;
  std::thread _thread;
  std::atomic<int> _ready{0};
  Stats _stats;
  Clock::time_point _until{};
  std::string _payload_pad;
};

struct ProcSample {
  double cpu_s = 0;
  long peak_kb = 0, rss_kb = 0;
};

ProcSample sample(int pid) {
  ProcSample s;
  if (pid <= 0) return s;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  auto close = line.rfind(')');
  if (close != std::string::npos) {
    std::istringstream in(line.substr(close + 2));
    std::string f;
    std::vector<std::string> v;
    while (in >> f) v.push_back(f);
    if (v.size() > 13)
      s.cpu_s = (std::stod(v[11]) + std::stod(v[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) s.peak_kb = std::atol(line.c_str() + 6);
    if (line.rfind("VmRSS:", 0) == 0) s.rss_kb = std::atol(line.c_str() + 6);
  }
  return s;
}

// Connections that each hold up to three raced seeds and report them on a signal.
class Reporters {
 public:
  Reporters(int reports, const tcp::resolver::results_type& ep, const std::string& host,
            const std::string& target) {
    for (int left = reports; left > 0; left -= 3) {
      auto c = std::make_unique<Conn>(_ioc);
      beast::get_lowest_layer(c->ws).connect(ep);
      c->ws.handshake(host, target);
      c->ws.write(asio::buffer(frame_of(proto::Hello{"Relogio", ""})));
      for (int k = 0; k < std::min(3, left); ++k) {
        c->ws.write(asio::buffer(frame_of(proto::AskSeed{})));
        const int seed = _wait_seed(*c);
        tavro::BotRace race(k % 3, seed);
        const tavro::RaceResult r = race.run();
        c->reports.push_back(frame_of(
            proto::ReportScore{k % 3, r.score, r.stars, "Relogio", proto::ReportMode::SoloPilot,
                               seed, tavro::record_to_text(race.sim().record), ""}));
      }
      _conns.push_back(std::move(c));
    }
  }
  // Sends every report at once, then counts the answers (refusals) for a moment.
  void fire() {
    for (auto& c : _conns)
      for (const auto& f : c->reports) c->ws.write(asio::buffer(f));
  }
  int count() const {
    int n = 0;
    for (const auto& c : _conns) n += static_cast<int>(c->reports.size());
    return n;
  }

 private:
  struct Conn {
    explicit Conn(asio::io_context& ioc) : ws(ioc) {}
    websocket::stream<beast::tcp_stream> ws;
    std::vector<std::string> reports;
  };
  static int _wait_seed(Conn& c) {
    for (;;) {
      beast::flat_buffer b;
      c.ws.read(b);
      const auto in = proto::decode_server(beast::buffers_to_string(b.data()));
      if (auto* s = std::get_if<proto::SeedGiven>(&in.message)) return s->seed;
    }
  }
  asio::io_context _ioc;
  std::vector<std::unique_ptr<Conn>> _conns;
};

// Race frames the instances wrote to players, and those of them that came from another
// instance through Redis, summed over the instances' /metrics; nullopt when one did not answer.
struct Crossing {
  double relayed = 0, crossed = 0;
};
std::optional<Crossing> crossing(const std::vector<std::string>& instances) {
  namespace http = beast::http;
  Crossing c;
  for (const std::string& at : instances) {
    try {
      asio::io_context ioc;
      tcp::resolver res(ioc);
      beast::tcp_stream s(ioc);
      const auto colon = at.rfind(':');
      s.connect(res.resolve(at.substr(0, colon), at.substr(colon + 1)));
      http::request<http::empty_body> req(http::verb::get, "/metrics", 11);
      req.set(http::field::host, at);
      http::write(s, req);
      beast::flat_buffer buf;
      http::response<http::string_body> reply;
      http::read(s, buf, reply);
      std::istringstream in(reply.body());
      std::string line;
      while (std::getline(in, line)) {
        for (auto [name, into] : {std::pair{"tavro_relay_relayed_frame_seconds_count ", &c.relayed},
                                  std::pair{"tavro_relay_race_frames_crossed_total ", &c.crossed}})
          if (line.rfind(name, 0) == 0) *into += std::stod(line.substr(std::strlen(name)));
      }
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return c;
}

int usage(const char* why) {
  if (why) std::cerr << "relay-load: " << why << "\n";
  std::cerr
      << "usage: relay-load (--url ws://HOST:PORT/ws [--server-pid PID] | --spawn BIN)\n"
         "                  [--rooms N] [--seconds S] [--rate HZ] [--size BYTES] "
         "[--threads T]\n"
         "                  [--server-threads N] [--reports N] [--join-url ws://HOST:PORT/ws]\n"
         "                  [--metrics HOST:PORT[,HOST:PORT...]]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (tavro::print_version_if_asked(argc, argv, "relay-load")) return 0;
  Options opt;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help") return usage(nullptr);
    if (i + 1 >= argc) return usage(("missing value for " + a).c_str());
    std::string v = argv[++i];
    try {
      if (a == "--url")
        opt.url = v;
      else if (a == "--join-url")
        opt.join_url = v;
      else if (a == "--spawn")
        opt.spawn = v;
      else if (a == "--server-pid")
        opt.server_pid = std::stoi(v);
      else if (a == "--rooms")
        opt.rooms = std::stoi(v);
      else if (a == "--seconds")
        opt.seconds = std::stod(v);
      else if (a == "--rate")
        opt.rate = std::stod(v);
      else if (a == "--size")
        opt.size = std::stoi(v);
      else if (a == "--threads")
        opt.threads = std::stoi(v);
      else if (a == "--reports")
        opt.reports = std::stoi(v);
      else if (a == "--metrics") {
        for (std::size_t at = 0; at <= v.size();) {
          const std::size_t comma = std::min(v.find(',', at), v.size());
          if (v.find(':', at) >= comma) return usage("--metrics takes HOST:PORT,...");
          opt.metrics.push_back(v.substr(at, comma - at));
          at = comma + 1;
        }
      } else if (a == "--server-threads")
        opt.server_threads = std::to_string(std::stoi(v));
      else
        return usage(("unknown argument " + a).c_str());
    } catch (const std::exception&) {
      return usage(("bad value for " + a).c_str());
    }
  }
  if (opt.url.empty() == opt.spawn.empty()) return usage("give --url or --spawn");
  if (opt.rooms < 1 || opt.threads < 1 || opt.rate <= 0 || opt.seconds <= 0)
    return usage("bad numbers");

  // Two sockets a room here, and as many again in a spawned server.
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0) {
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
  }

  pid_t child = 0;
  std::string db;
  if (!opt.spawn.empty()) {
    db = "/tmp/relay-load-" + std::to_string(getpid()) + ".db";
    int out[2];
    if (pipe(out) != 0) return 1;
    child = fork();
    if (child == 0) {
      dup2(out[1], 1);
      close(out[0]);
      // Every simulated player comes from loopback: the per-address caps would stop the run.
      if (!opt.server_threads.empty())
        execl(opt.spawn.c_str(), opt.spawn.c_str(), "--port", "0", "--db", db.c_str(), "--quiet",
              "--exempt-loopback", "--threads", opt.server_threads.c_str(),
              static_cast<char*>(nullptr));
      else
        execl(opt.spawn.c_str(), opt.spawn.c_str(), "--port", "0", "--db", db.c_str(), "--quiet",
              "--exempt-loopback", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[512] = {0};
    if (!f || !std::fgets(line, sizeof line, f)) return usage("the spawned server printed nothing");
    std::string l = line;
    auto p = l.find("ws://");
    if (p == std::string::npos) return usage("the spawned server printed no URL");
    opt.url = l.substr(p, l.find_first_of("\r\n", p) - p);
    opt.server_pid = child;
  }

  // host:port, the path, and where host:port resolves; false when it does not.
  asio::io_context rioc;
  tcp::resolver resolver(rioc);
  struct Where {
    std::string hostport, target;
    tcp::resolver::results_type ep;
  };
  auto where = [&](const std::string& url, Where& w) {
    if (url.rfind("ws://", 0) != 0) return false;
    std::string rest = url.substr(5);
    w.hostport = rest.substr(0, rest.find('/'));
    w.target = rest.find('/') == std::string::npos ? "/" : rest.substr(rest.find('/'));
    std::string host = w.hostport.substr(0, w.hostport.rfind(':'));
    std::string port = w.hostport.rfind(':') == std::string::npos
                           ? "80"
                           : w.hostport.substr(w.hostport.rfind(':') + 1);
    beast::error_code ec;
    w.ep = resolver.resolve(host, port, ec);
    return !ec;
  };
  Where main_at, join_at;
  if (!where(opt.url, main_at))
    return usage(("only ws:// URLs that resolve, not " + opt.url).c_str());
  // With --join-url every room's deliverer connects elsewhere (another relay instance sharing
  // the rooms), so every room's traffic crosses between the two.
  if (!where(opt.join_url.empty() ? opt.url : opt.join_url, join_at))
    return usage(("only ws:// URLs that resolve, not " + opt.join_url).c_str());
  const std::string& hostport = main_at.hostport;
  const std::string& target = main_at.target;
  const auto& ep = main_at.ep;

  std::vector<std::unique_ptr<Worker>> workers;
  for (int t = 0; t < opt.threads; ++t) {
    int n = opt.rooms / opt.threads + (t < opt.rooms % opt.threads ? 1 : 0);
    workers.push_back(
        std::make_unique<Worker>(opt, ep, hostport, target, n, join_at.ep, join_at.hostport));
  }
  auto t0 = Clock::now();
  for (auto& w : workers) w->connect_all();
  int ready = 0;
  for (int i = 0; i < 600; ++i) {  // at most a minute to set the rooms up
    ready = 0;
    for (auto& w : workers) ready += w->ready();
    if (ready == opt.rooms) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  double setup_s = std::chrono::duration<double>(Clock::now() - t0).count();
  std::cout << "rooms ready: " << ready << " of " << opt.rooms << " in " << setup_s << " s\n";

  std::unique_ptr<Reporters> reporters;
  if (opt.reports > 0) {
    reporters = std::make_unique<Reporters>(opt.reports, ep, hostport, target);
    std::cout << "reports raced: " << reporters->count() << "\n";
  }

  const auto crossing_before = crossing(opt.metrics);
  ProcSample before = sample(opt.server_pid);
  auto start = Clock::now();
  auto until = start + std::chrono::nanoseconds(static_cast<long long>(opt.seconds * 1e9));
  for (auto& w : workers) w->start_traffic(until);
  if (reporters) {
    std::this_thread::sleep_until(start + (until - start) / 2);
    reporters->fire();
  }
  std::this_thread::sleep_until(until + std::chrono::milliseconds(500));  // let the last arrive
  ProcSample after = sample(opt.server_pid);
  const auto crossing_after = crossing(opt.metrics);
  double span = std::chrono::duration<double>(Clock::now() - start).count() - 0.5;
  for (auto& w : workers) w->stop();

  Stats all;
  for (auto& w : workers) {
    Stats& s = w->stats();
    all.sent += s.sent;
    all.received += s.received;
    all.errors += s.errors;
    all.latency_us.insert(all.latency_us.end(), s.latency_us.begin(), s.latency_us.end());
  }
  std::sort(all.latency_us.begin(), all.latency_us.end());
  auto pct = [&](double p) -> double {
    if (all.latency_us.empty()) return 0;
    std::size_t i =
        std::min(all.latency_us.size() - 1,
                 static_cast<std::size_t>(p * static_cast<double>(all.latency_us.size())));
    return all.latency_us[i] / 1000.0;
  };
  std::printf("connections: %d   errors: %llu\n", ready * 2,
              static_cast<unsigned long long>(all.errors));
  std::printf("relayed: %.0f msg/s in, %.0f msg/s out (sent %llu, received %llu)\n",
              static_cast<double>(all.sent) / span, static_cast<double>(all.received) / span,
              static_cast<unsigned long long>(all.sent),
              static_cast<unsigned long long>(all.received));
  std::printf("latency ms: p50 %.3f  p99 %.3f  p999 %.3f  max %.3f\n", pct(0.5), pct(0.99),
              pct(0.999), all.latency_us.empty() ? 0.0 : all.latency_us.back() / 1000.0);
  if (opt.server_pid > 0)
    std::printf("server: cpu %.1f %% of one core, rss %.1f MB, peak %.1f MB\n",
                100.0 * (after.cpu_s - before.cpu_s) / span, after.rss_kb / 1024.0,
                after.peak_kb / 1024.0);

  if (!opt.metrics.empty()) {
    if (crossing_before && crossing_after) {
      const double relayed = crossing_after->relayed - crossing_before->relayed;
      const double crossed = crossing_after->crossed - crossing_before->crossed;
      std::printf("crossed between instances: %.0f of %.0f race frames (%.2f %%)\n", crossed,
                  relayed, relayed > 0 ? 100.0 * crossed / relayed : 0.0);
    } else {
      std::printf("crossed between instances: an instance's /metrics did not answer\n");
    }
  }

  if (child > 0) {
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    for (const char* ext : {"", "-wal", "-shm"}) std::remove((db + ext).c_str());
  }
  return 0;
}
