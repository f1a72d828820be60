// The relay over real sockets: HTTP paths, race traffic, size limits, TLS refusal by the server.

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include "support/fault_proxy.h"
#include "support/relay_harness.h"

namespace relay {
namespace {

using nlohmann::json;
using testing::RelayHarness;
using testing::WsClient;

TEST(RelayServer, HealthCountsRoomsAndConnectionsAndOtherPathsAre404) {
  RelayHarness relay;
  ASSERT_TRUE(relay.ok);
  WsClient a;
  ASSERT_TRUE(a.connect(relay.port()));
  a.hello("Ana");
  a.send(json{{"t", "create"}});
  a.fence();
  auto [status, body] = testing::http_get(relay.port(), "/health");
  EXPECT_EQ(status, 200);
  json h = json::parse(body, nullptr, false);
  EXPECT_EQ(h["rooms"], 1);
  EXPECT_EQ(h["connections"], 1);
  EXPECT_EQ(h["reports_ranked"], 0);
  EXPECT_EQ(h["reports_refused"], 0);
  for (const char* path : {"/", "/index.html", "/ws/x", "/healthz", "/../etc/passwd"})
    EXPECT_EQ(testing::http_get(relay.port(), path).first, 404) << path;
  // A plain GET of the WebSocket path is no upgrade.
  EXPECT_EQ(testing::http_get(relay.port(), "/ws").first, 404);
  WsClient wrong;
  EXPECT_FALSE(wrong.connect(relay.port(), "/other"));
}

TEST(RelayServer, RaceTrafficArrivesUnchangedAndInOrder) {
  RelayHarness relay;
  ASSERT_TRUE(relay.ok);
  WsClient a, b;
  ASSERT_TRUE(a.connect(relay.port()) && b.connect(relay.port()));
  a.hello("Ana");
  b.hello("Bia");
  a.send(json{{"t", "create"}});
  std::string code = a.recv_type("room")["room"]["code"];
  b.send(json{{"t", "join"}, {"code", code}});
  b.recv_type("room");
  a.fence();
  std::vector<std::string> sent;
  const std::string pad(380, 'x');
  for (int i = 0; i < 400; ++i) {
    sent.push_back(R"({"t":"r","d":{"k":"s","i":)" + std::to_string(i) + R"(,"p":")" + pad +
                   R"(","f":0.1000}})");
    ASSERT_TRUE(a.send(sent.back()));
  }
  for (const std::string& s : sent) EXPECT_EQ(b.recv_raw().value_or(""), s);
}

TEST(RelayServer, OversizedAndBinaryFramesAreRefusedAndTheSessionLivesOn) {
  RelayHarness relay;
  ASSERT_TRUE(relay.ok);
  WsClient a;
  ASSERT_TRUE(a.connect(relay.port()));
  a.hello("Ana");
  a.send(json{{"t", "name"}, {"name", std::string(70 * 1024, 'a')}});
  auto before = a.fence();
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0]["t"], "err");
  a.send("{\"t\":\"ping\",\"c\":1}", true);
  before = a.fence();
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0]["t"], "err");
  // Far beyond the limit the connection is closed instead.
  a.send(std::string(300 * 1024, ' '));
  EXPECT_FALSE(a.recv().has_value());
  WsClient b;
  ASSERT_TRUE(b.connect(relay.port()));
  EXPECT_EQ(b.hello("Bia")["t"], "joined");
}

TEST(RelayServer, FloodingClientIsClosedAndOthersAreServed) {
  ServerOptions opt;
  opt.limits.rate = 50;
  opt.limits.burst = 100;
  RelayHarness relay(opt);
  ASSERT_TRUE(relay.ok);
  WsClient a;
  ASSERT_TRUE(a.connect(relay.port()));
  a.hello("Ana");
  for (int i = 0; i < 2000 && a.send(json{{"t", "rank"}}); ++i) {
  }
  bool closed = false;
  for (int i = 0; i < 3000 && !closed; ++i) closed = !a.recv_raw().has_value();
  EXPECT_TRUE(closed);
  WsClient b;
  ASSERT_TRUE(b.connect(relay.port()));
  EXPECT_EQ(b.hello("Bia")["t"], "joined");
}

TEST(RelayServer, ClientThatStopsReadingIsClosedByItsQueueCap) {
  ServerOptions opt;
  opt.limits.max_queue_bytes = 64 * 1024;
  opt.limits.rate = 1e9;
  opt.limits.burst = 1e9;
  RelayHarness relay(opt);
  ASSERT_TRUE(relay.ok);
  WsClient a, b;
  ASSERT_TRUE(a.connect(relay.port()) && b.connect(relay.port()));
  a.hello("Ana");
  b.hello("Bia");
  a.send(json{{"t", "create"}});
  std::string code = a.recv_type("room")["room"]["code"];
  b.send(json{{"t", "join"}, {"code", code}});
  a.recv_type("room");
  // Bia never reads again; Ana streams until the server gives up on Bia.
  const std::string frame = R"({"t":"r","d":{"p":")" + std::string(4000, 'x') + R"("}})";
  bool bia_dropped = false;
  for (int batch = 0; batch < 2000 && !bia_dropped; ++batch) {
    for (int i = 0; i < 50; ++i) a.send(frame);
    for (const json& m : a.fence())
      if (m["t"] == "room" && m["room"]["players"].size() == 2 &&
          m["room"]["players"][1]["online"] == false)
        bia_dropped = true;
  }
  EXPECT_TRUE(bia_dropped);
}

TEST(RelayServer, SilentConnectionsAreClosed) {
  ServerOptions opt;
  opt.limits.idle = std::chrono::milliseconds(300);
  opt.limits.handshake = std::chrono::milliseconds(300);
  RelayHarness relay(opt);
  ASSERT_TRUE(relay.ok);
  // A client on a path that went dead: not even the server's ping gets an answer.
  tavro::testing::FaultProxy path(relay.port());
  WsClient quiet;
  ASSERT_TRUE(quiet.connect(path.port()));
  quiet.hello("Ana");
  path.black_hole(std::chrono::milliseconds(1500));
  EXPECT_FALSE(quiet.recv().has_value());  // the server ended it meanwhile
  // A TCP connection that never sends its HTTP request is closed too.
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::socket raw(ioc);
  raw.connect({boost::asio::ip::make_address("127.0.0.1"), relay.port()});
  timeval tv{10, 0};
  ::setsockopt(raw.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char c;
  boost::system::error_code ec;
  raw.read_some(boost::asio::buffer(&c, 1), ec);
  EXPECT_EQ(ec, boost::asio::error::eof);
}

TEST(RelayServer, AFullServerRefusesTheHelloThenEndsTheConnection) {
  ServerOptions opt;
  opt.lobby.max_players = 0;
  RelayHarness relay(opt);
  ASSERT_TRUE(relay.ok);
  WsClient late;
  ASSERT_TRUE(late.connect(relay.port()));
  late.send(json{{"t", "hello"}, {"name", "Ana"}, {"token", ""}});
  auto refusal = late.recv();
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ((*refusal)["t"], "err");
  // The game's client says hello once per connection, so only a new one can try again: this
  // one is over, and a ping on it goes unanswered.
  late.send(json{{"t", "ping"}, {"c", 1}});
  EXPECT_FALSE(late.recv().has_value());
}

TEST(RelayServer, TlsServerRefusesPlainWebSocket) {
  testing::TempDir dir;
  testing::TestPki pki(dir);
  ASSERT_TRUE(pki.ok);
  ServerOptions opt;
  opt.tls_cert = pki.cert;
  opt.tls_key = pki.key;
  RelayHarness relay(opt);
  ASSERT_TRUE(relay.ok);
  EXPECT_EQ(relay.url().rfind("wss://", 0), 0u);
  WsClient plain;
  EXPECT_FALSE(plain.connect(relay.port()));
}

TEST(RelayServer, BadCertificateFilesAreAClearStartError) {
  testing::TempDir dir;
  ServerOptions opt;
  opt.port = 0;
  opt.db = dir.file("r.db");
  opt.tls_cert = dir.file("missing.pem");
  opt.tls_key = dir.file("missing.key");
  opt.lobby.log = false;
  Server server(opt);
  std::string err;
  EXPECT_FALSE(server.start(err));
  EXPECT_NE(err.find("TLS"), std::string::npos);
}

}  // namespace
}  // namespace relay
