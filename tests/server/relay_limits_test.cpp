// The relay's limits over real sockets, each shown by its refusal: connections counted before
// the upgrade (in total and per address), players and rooms per address, a whole message within
// its deadline, results paced per player across reconnections; and /metrics, parsed as
// Prometheus text, counting what happened.

#include <gtest/gtest.h>
#include <poll.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <map>
#include <sstream>
#include <thread>

#include "metrics.h"
#include "rules/bot_race.h"
#include "rules/race_record.h"
#include "support/quick_race.h"
#include "support/relay_harness.h"
#include "support/settle.h"
#include "support/shared_rooms.h"

namespace relay {
namespace {

namespace asio = boost::asio;
using nlohmann::json;
using testing::RelayHarness;
using testing::WsClient;

// A report of a race the bots really ran on route 1, on a seed the relay handed to `c`: one the
// relay replays and ranks.
json genuine_score(WsClient& c, const std::string& team) {
  c.send(json{{"t", "seed"}});
  const long long seed = c.recv_type("seed")["seed"];
  tavro::BotRace race(1, seed, tavro::testing::QUICK_RACE_S);
  const tavro::RaceResult res = race.run();
  return json{{"t", "score"},       {"route", 1},
              {"score", res.score}, {"stars", res.stars},
              {"team", team},       {"mode", "solo_pilot"},
              {"seed", seed},       {"record", tavro::record_to_text(race.sim().record)}};
}

// A TCP connection that never says anything: what an attacker holding sockets looks like.
struct IdleSocket {
  asio::io_context ioc;
  asio::ip::tcp::socket s{ioc};
  explicit IdleSocket(unsigned short port) {
    s.connect({asio::ip::make_address("127.0.0.1"), port});
  }
  // True when the server closed it (a read ends) within a few seconds.
  bool closed_by_server() {
    timeval tv{5, 0};
    ::setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char c;
    boost::system::error_code ec;
    s.read_some(asio::buffer(&c, 1), ec);
    return ec == asio::error::eof || ec == asio::error::connection_reset;
  }
};

// Prometheus text exposition: every sample by its name and labels as printed, e.g.
// `tavro_relay_refusals_total{reason="rooms"}`. A line that is neither a comment nor a valid
// sample fails the test, and every sample's family must have been typed before it.
std::map<std::string, double> parse_metrics(const std::string& text) {
  std::map<std::string, double> out;
  std::map<std::string, std::string> types;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line.rfind("# TYPE ", 0) == 0) {
      std::istringstream t(line.substr(7));
      std::string name, type;
      t >> name >> type;
      types[name] = type;
      continue;
    }
    if (line[0] == '#') continue;
    const auto space = line.rfind(' ');
    EXPECT_NE(space, std::string::npos) << line;
    if (space == std::string::npos) continue;
    const std::string key = line.substr(0, space);
    const std::string name = key.substr(0, key.find('{'));
    bool typed = types.count(name) > 0;
    for (const char* suffix : {"_bucket", "_sum", "_count"}) {
      const std::string s = suffix;
      if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0)
        typed = typed || types.count(name.substr(0, name.size() - s.size())) > 0;
    }
    EXPECT_TRUE(typed) << "untyped sample: " << line;
    std::size_t used = 0;
    const std::string value = line.substr(space + 1);
    double v = value == "+Inf" ? INFINITY : std::stod(value, &used);
    EXPECT_TRUE(value == "+Inf" || used == value.size()) << line;
    out[key] = v;
  }
  return out;
}

std::map<std::string, double> scrape(unsigned short port) {
  auto [status, body] = testing::http_get(port, "/metrics");
  EXPECT_EQ(status, 200);
  return parse_metrics(body);
}

double refusals(unsigned short port, const std::string& reason) {
  return scrape(port)["tavro_relay_refusals_total{reason=\"" + reason + "\"}"];
}

TEST(RelayLimits, ConnectionsAreCountedBeforeTheUpgradeInTotalAndPerAddress) {
  struct Case {
    const char* reason;
    std::size_t total, per_address;
    bool exempt_loopback;
  };
  for (const Case& c :
       {Case{"connections", 3, 100, true}, Case{"address_connections", 100, 3, false}}) {
    ServerOptions opt;
    opt.limits.max_connections = c.total;
    opt.lobby.per_address.connections = c.per_address;
    opt.lobby.per_address.exempt_loopback = c.exempt_loopback;
    RelayHarness relay(opt);
    ASSERT_TRUE(relay.ok);
    std::vector<std::unique_ptr<IdleSocket>> held;
    for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<IdleSocket>(relay.port()));
    // The fourth is closed at once, before it could send a byte.
    IdleSocket extra(relay.port());
    EXPECT_TRUE(extra.closed_by_server()) << c.reason;
    WsClient refused;
    EXPECT_FALSE(refused.connect(relay.port())) << c.reason;
    // Idle sockets are not upgraded WebSockets, and still they counted. Once they go, the
    // server takes connections again.
    held.clear();
    // The closes reach the server in their own time: a connection is tried, on a fresh client
    // each time, until one is taken.
    std::unique_ptr<WsClient> ok;
    auto taken = [&] {
      ok = std::make_unique<WsClient>();
      return ok->connect(relay.port());
    };
    EXPECT_TRUE(tavro::testing::settle(taken, true)) << c.reason;
    ok->hello("Ana");
    ok->send(json{{"t", "rank"}});
    EXPECT_FALSE(ok->recv_type("rank").is_null());
    // The scrape is a connection too, taken once the other held sockets' closes are in.
    const std::string key = "tavro_relay_refusals_total{reason=\"" + std::string(c.reason) + "\"}";
    auto refused_twice = [&] {
      auto [status, body] = testing::http_get(relay.port(), "/metrics");
      return status == 200 && parse_metrics(body)[key] >= 2;
    };
    EXPECT_TRUE(tavro::testing::settle(refused_twice, true)) << c.reason;
  }
}

TEST(RelayLimits, PlayersAndRoomsPerAddressAreCapped) {
  ServerOptions opt;
  opt.lobby.per_address.players = 2;
  opt.lobby.per_address.rooms = 1;
  RelayHarness relay(opt);
  ASSERT_TRUE(relay.ok);
  WsClient a, c;
  auto b = std::make_unique<WsClient>();
  ASSERT_TRUE(a.connect(relay.port()) && b->connect(relay.port()) && c.connect(relay.port()));
  a.hello("Ana");
  const std::string b_token = b->hello("Bia")["token"];
  // A third player from the same address: refused, and its connection ended.
  c.send(json{{"t", "hello"}, {"name", "Caio"}, {"token", ""}});
  json refusal = c.recv_type("err");
  EXPECT_EQ(refusal["code"], "server_full") << refusal;
  EXPECT_FALSE(c.recv_raw());

  a.send(json{{"t", "create"}});
  a.recv_type("room");
  b->send(json{{"t", "create"}});
  EXPECT_EQ(b->recv_type("err")["code"], "too_many_rooms");
  // The room closes with its last member, and the address may open another.
  a.send(json{{"t", "leave"}});
  a.fence();
  b->send(json{{"t", "create"}});
  EXPECT_FALSE(b->recv_type("room").is_null());

  // A returning player (by token) is no new player.
  b.reset();
  WsClient b2;
  ASSERT_TRUE(b2.connect(relay.port()));
  EXPECT_EQ(b2.hello("Bia", b_token)["token"], b_token);
  EXPECT_EQ(refusals(relay.port(), "address_players"), 1);
  EXPECT_EQ(refusals(relay.port(), "address_rooms"), 1);
}

TEST(RelayLimits, LoopbackIsExemptOnlyWhenAsked) {
  ServerOptions opt;
  opt.lobby.per_address.players = 1;
  opt.lobby.per_address.exempt_loopback = true;
  RelayHarness relay(opt);
  ASSERT_TRUE(relay.ok);
  WsClient a, b;
  ASSERT_TRUE(a.connect(relay.port()) && b.connect(relay.port()));
  EXPECT_FALSE(a.hello("Ana").is_null());
  EXPECT_FALSE(b.hello("Bia").is_null());
}

// Behind HAProxy (send-proxy-v2), every player reaches the relay from the front's address; the
// front names the real client in a PROXY header, and the per-address caps apply to that one. Here
// two clients are 127.0.0.2 and 127.0.0.3: one opening socket after socket gets its own share and
// no more, so the relay's whole cap is never filled by it and the other has all of its own.
TEST(RelayLimits, PerAddressCapsApplyToTheClientTheFrontNames) {
  testing::TempDir dir;
  ServerOptions opt;
  opt.limits.max_connections = 6;
  opt.lobby.per_address.connections = 3;
  opt.lobby.per_address.rooms = 1;
  opt.proxy_from = {"127.0.0.1"};
  RelayHarness relay(opt);
  ASSERT_TRUE(relay.ok);
  testing::HaproxyFront front(dir.path(), {relay.port()}, {.proxy_header = true});
  ASSERT_TRUE(front.ok) << front.log();

  std::vector<std::unique_ptr<WsClient>> greedy;
  for (int i = 0; i < 3; ++i) {
    greedy.push_back(std::make_unique<WsClient>());
    ASSERT_TRUE(greedy.back()->connect(front.port, "/ws", "127.0.0.2")) << i;
    EXPECT_FALSE(greedy.back()->hello("Gula").is_null());
  }
  // Twice the relay's whole cap more, every one refused: they are the same client's.
  for (int i = 0; i < 12; ++i) {
    WsClient more;
    EXPECT_FALSE(more.connect(front.port, "/ws", "127.0.0.2")) << i;
  }
  greedy[0]->send(json{{"t", "create"}});
  EXPECT_FALSE(greedy[0]->recv_type("room").is_null());
  greedy[1]->send(json{{"t", "create"}});
  EXPECT_EQ(greedy[1]->recv_type("err")["code"], "too_many_rooms");

  // The neighbour still has all of its own.
  EXPECT_EQ(testing::http_get(front.port, "/health", "127.0.0.3").first, 200);
  WsClient other;
  ASSERT_TRUE(other.connect(front.port, "/ws", "127.0.0.3"));
  other.hello("Vizinho");
  other.send(json{{"t", "create"}});
  EXPECT_FALSE(other.recv_type("room").is_null());
  EXPECT_GE(refusals(relay.port(), "address_connections"), 1);
}

// Only the fronts named may speak for a client: anyone else's header is only the start of a bad
// request, and gains nothing. The front's own address may still speak for itself (an operator's
// check from that machine, without a header).
TEST(RelayLimits, AHeaderFromAnAddressNotTrustedNamesNobody) {
  ServerOptions opt;
  opt.proxy_from = {"127.0.0.1"};
  RelayHarness relay(opt);
  ASSERT_TRUE(relay.ok);
  // 127.0.0.2 claims to be a front speaking for 203.0.113.7, then asks for /health.
  const std::string header(
      "\x0D\x0A\x0D\x0A\x00\x0D\x0A\x51\x55\x49\x54\x0A\x21\x11\x00\x0C"
      "\xCB\x00\x71\x07\x7F\x00\x00\x01\x9C\xB0\x22\x53",
      28);
  asio::io_context ioc;
  asio::ip::tcp::socket s(ioc);
  s.open(asio::ip::tcp::v4());
  s.bind({asio::ip::make_address("127.0.0.2"), 0});
  s.connect({asio::ip::make_address("127.0.0.1"), relay.port()});
  asio::write(s, asio::buffer(header + "GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::string reply;
  boost::system::error_code ec;
  asio::read_until(s, asio::dynamic_buffer(reply), "\r\n", ec);
  EXPECT_EQ(reply.find("200 OK"), std::string::npos) << reply;
  // The trusted address without a header is served as itself.
  EXPECT_EQ(testing::http_get(relay.port(), "/health").first, 200);
}

// A bare socket upgraded to a WebSocket by hand, for frames no client library would send.
bool upgraded(asio::ip::tcp::socket& s, unsigned short port) {
  s.connect({asio::ip::make_address("127.0.0.1"), port});
  const std::string upgrade =
      "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  asio::write(s, asio::buffer(upgrade));
  std::string response;
  asio::read_until(s, asio::dynamic_buffer(response), "\r\n\r\n");
  return response.find(" 101 ") != std::string::npos;
}

TEST(RelayLimits, AMessageTrickledInAByteAtATimeIsCutOffAtItsDeadline) {
  ServerOptions opt;
  opt.limits.message_deadline = std::chrono::milliseconds(800);
  RelayHarness relay(opt);
  ASSERT_TRUE(relay.ok);
  asio::io_context ioc;
  asio::ip::tcp::socket s(ioc);
  ASSERT_TRUE(upgraded(s, relay.port()));
  // A masked text frame announcing 100 bytes, then its payload a byte every 150 ms: far more
  // often than the idle limit, so only a deadline for the whole message ends it.
  const unsigned char header[] = {0x81, 0x80 | 100, 1, 2, 3, 4};
  asio::write(s, asio::buffer(header));
  const auto t0 = std::chrono::steady_clock::now();
  bool closed = false;
  for (int i = 0; i < 100 && !closed; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const char byte = 'x' ^ header[2 + i % 4];
    boost::system::error_code ec;
    asio::write(s, asio::buffer(&byte, 1), ec);
    s.non_blocking(true);
    char c;
    s.read_some(asio::buffer(&c, 1), ec);
    s.non_blocking(false);
    closed = ec && ec != asio::error::would_block;
  }
  EXPECT_TRUE(closed);
  // Closed long before the 15 s the whole frame would take.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_EQ(refusals(relay.port(), "frame_deadline"), 1);
}

// The deadline runs from a message's first byte, not from the end of its header: a header
// dripped a byte a second is cut off before its six bytes are in.
TEST(RelayLimits, AMessageDeadlineRunsFromItsFirstByte) {
  ServerOptions opt;
  opt.limits.message_deadline = std::chrono::milliseconds(800);
  RelayHarness relay(opt);
  ASSERT_TRUE(relay.ok);
  asio::io_context ioc;
  asio::ip::tcp::socket s(ioc);
  ASSERT_TRUE(upgraded(s, relay.port()));
  const unsigned char header[] = {0x81, 0x80 | 100, 1, 2, 3, 4};
  // Each byte, then up to a second for the relay to close: the close comes after the first.
  std::size_t sent = 0;
  bool closed = false;
  for (; sent < sizeof header && !closed; ++sent) {
    boost::system::error_code ec;
    asio::write(s, asio::buffer(&header[sent], 1), ec);
    if (ec) break;
    pollfd p{s.native_handle(), POLLIN, 0};
    if (::poll(&p, 1, 1000) > 0) {
      char c;
      s.read_some(asio::buffer(&c, 1), ec);
      closed = ec.failed();
    }
  }
  EXPECT_TRUE(closed);
  EXPECT_LT(sent, sizeof header) << "the header was whole before the relay closed";
  EXPECT_EQ(refusals(relay.port(), "frame_deadline"), 1);
}

TEST(RelayLimits, ReportsArePacedPerPlayerAcrossReconnections) {
  ServerOptions opt;
  opt.lobby.reports_burst = 1;
  opt.lobby.report_every = std::chrono::hours(1);
  RelayHarness relay(opt);
  ASSERT_TRUE(relay.ok);
  std::string token;
  json score;
  {
    WsClient a;
    ASSERT_TRUE(a.connect(relay.port()));
    token = a.hello("Ana")["token"];
    score = genuine_score(a, "A & B");
    a.send(score);
    ASSERT_EQ(a.rank_until(1, 1).size(), 1u);  // accepted and ranked
  }
  WsClient again;
  ASSERT_TRUE(again.connect(relay.port()));
  again.hello("Ana", token);
  again.send(score);
  auto before = again.fence();
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0]["t"], "err");
  EXPECT_EQ(before[0]["code"], "reports_too_fast");
  EXPECT_EQ(refusals(relay.port(), "reports"), 1);
}

TEST(RelayMetrics, CountsTrafficRelayedFramesCommitsAndOpenThings) {
  RelayHarness relay;
  ASSERT_TRUE(relay.ok);
  auto m0 = scrape(relay.port());
  // Every refusal reason is there from the start, at zero.
  for (const char* r : {"connections", "address_rooms", "frame_deadline", "reports", "flood",
                        "result_mismatch", "bad_record", "bad_seed"})
    EXPECT_EQ(m0.count("tavro_relay_refusals_total{reason=\"" + std::string(r) + "\"}"), 1u) << r;

  WsClient a, b;
  ASSERT_TRUE(a.connect(relay.port()) && b.connect(relay.port()));
  a.hello("Ana");
  b.hello("Bia");
  a.pair_with(b);
  constexpr int FRAMES = 50;
  const std::string frame = R"({"t":"r","d":{"k":"s","i":1}})";
  for (int i = 0; i < FRAMES; ++i) a.send(frame);
  for (int i = 0; i < FRAMES; ++i) ASSERT_EQ(b.recv_raw().value_or(""), frame);
  a.send(genuine_score(a, "Ana & Bia"));
  // Ranked once its replay's row shows.
  ASSERT_EQ(a.rank_until(1, 1).size(), 1u);

  auto m = scrape(relay.port());
  EXPECT_EQ(m["tavro_relay_open{what=\"rooms\"}"], 1);
  EXPECT_EQ(m["tavro_relay_open{what=\"players\"}"], 2);
  EXPECT_EQ(m["tavro_relay_open{what=\"websockets\"}"], 2);
  // The two WebSockets and this scrape's own connection.
  EXPECT_EQ(m["tavro_relay_open{what=\"connections\"}"], 3);
  EXPECT_EQ(m["tavro_relay_relayed_frame_seconds_count"], FRAMES);
  EXPECT_EQ(m["tavro_relay_relayed_frame_seconds_bucket{le=\"+Inf\"}"], FRAMES);
  double last = 0;
  for (const auto& [key, v] : m)
    if (key.rfind("tavro_relay_relayed_frame_seconds_bucket", 0) == 0) last = std::max(last, v);
  EXPECT_EQ(last, FRAMES);
  EXPECT_GT(m["tavro_relay_relayed_frame_seconds_sum"], 0);
  EXPECT_EQ(m["tavro_relay_rank_commits_total"], 1);
  EXPECT_EQ(m["tavro_relay_rank_commit_seconds_count"], 1);
  // hello, hello, create, join, a fence ping, the frames, the seed, the score, the rankings.
  EXPECT_GE(m["tavro_relay_messages_total{direction=\"in\"}"], FRAMES + 7);
  EXPECT_GE(m["tavro_relay_messages_total{direction=\"out\"}"], FRAMES + 6);
  EXPECT_GE(m["tavro_relay_message_bytes_total{direction=\"out\"}"], FRAMES * frame.size());
}

// Counted per thread and added up at each scrape: more threads than the counters have slots,
// two scrapes (the second must add only what came since the first), waits on bucket bounds.
TEST(RelayMetrics, CountsFromManyThreadsAddUpExactlyAcrossScrapes) {
  Metrics metrics;
  const auto wait_ms = [](int ms) { return std::chrono::milliseconds(ms); };
  const auto burst = [&](int threads, int each) {
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&] {
        for (int i = 0; i < each; ++i) {
          metrics.message_in(10);
          metrics.message_out(30);
          metrics.relayed(wait_ms(1));  // exactly on the bound 0.001: "le=0.001"
        }
      });
    for (auto& t : pool) t.join();
  };
  burst(70, 100);
  auto m = parse_metrics(metrics.text({}));
  EXPECT_EQ(m["tavro_relay_messages_total{direction=\"in\"}"], 7000);
  EXPECT_EQ(m["tavro_relay_message_bytes_total{direction=\"out\"}"], 7000 * 30);
  EXPECT_EQ(m["tavro_relay_relayed_frame_seconds_bucket{le=\"0.0005\"}"], 0);
  EXPECT_EQ(m["tavro_relay_relayed_frame_seconds_bucket{le=\"0.001\"}"], 7000);

  burst(3, 1000);
  metrics.relayed(wait_ms(400));  // beyond the last bound
  m = parse_metrics(metrics.text({}));
  EXPECT_EQ(m["tavro_relay_messages_total{direction=\"in\"}"], 10000);
  EXPECT_EQ(m["tavro_relay_message_bytes_total{direction=\"in\"}"], 10000 * 10);
  EXPECT_EQ(m["tavro_relay_relayed_frame_seconds_bucket{le=\"0.25\"}"], 10000);
  EXPECT_EQ(m["tavro_relay_relayed_frame_seconds_bucket{le=\"+Inf\"}"], 10001);
  EXPECT_EQ(m["tavro_relay_relayed_frame_seconds_count"], 10001);
  EXPECT_NEAR(m["tavro_relay_relayed_frame_seconds_sum"], 10000 * 0.001 + 0.4, 1e-6);
}

}  // namespace
}  // namespace relay
