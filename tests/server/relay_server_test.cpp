// The relay over real sockets: HTTP paths, race traffic, size limits, TLS refusal by the server.

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <fstream>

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
  a.pair_with(b);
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
  a.pair_with(b);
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

// What a plain HTTP client reads back from `port` for this request: the status line and headers
// and body, whole (empty when the connection gave nothing).
std::string plain_exchange(unsigned short port, const std::string& request) {
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::socket sock(ioc);
  boost::system::error_code ec;
  sock.connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
  if (ec) return "";
  boost::asio::write(sock, boost::asio::buffer(request), ec);
  std::string got;
  char chunk[4096];
  for (;;) {
    const std::size_t n = sock.read_some(boost::asio::buffer(chunk), ec);
    got.append(chunk, n);
    if (ec) break;
  }
  return got;
}

// A browser pointed at http:// on the TLS port is sent to https:// on the same address, with
// the path and query kept; a ws:// upgrade or an odd Host gets a 400 that says why, never an
// empty reply. The port still speaks TLS to the next client.
TEST(RelayServer, PlainHttpOnTheTlsPortIsSentToHttps) {
  testing::TempDir dir;
  testing::TestPki pki(dir);
  ASSERT_TRUE(pki.ok);
  ServerOptions opt;
  opt.tls_cert = pki.cert;
  opt.tls_key = pki.key;
  RelayHarness relay(opt);
  ASSERT_TRUE(relay.ok);
  const std::string host = "127.0.0.1:" + std::to_string(relay.port());
  struct Case {
    std::string request, status, said;
  };
  for (const Case& c : std::vector<Case>{
           {"GET /?sala=ABCD HTTP/1.1\r\nHost: " + host + "\r\n\r\n", "301",
            "Location: https://" + host + "/?sala=ABCD\r\n"},
           {"HEAD / HTTP/1.1\r\nHost: " + host + "\r\n\r\n", "301",
            "Location: https://" + host + "/\r\n"},
           {"GET /a.js HTTP/1.1\r\nHost: [::1]:443\r\n\r\n", "301",
            "Location: https://[::1]:443/a.js\r\n"},
           {"GET /ws HTTP/1.1\r\nHost: " + host +
                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
            "400", "use https:// or wss://"},
           {"GET / HTTP/1.1\r\nHost: evil.example/x\r\n\r\n", "400", "use https://"},
           {"GET //evil.example/ HTTP/1.1\r\nHost: " + host + "\r\n\r\n", "400", "use https://"},
           {"POST /health HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: 0\r\n\r\n", "400",
            "TLS only"},
       }) {
    const std::string got = plain_exchange(relay.port(), c.request);
    EXPECT_EQ(got.substr(0, 12), "HTTP/1.1 " + c.status) << c.request << "\n" << got;
    EXPECT_NE(got.find(c.said), std::string::npos) << c.request << "\n" << got;
  }
  boost::asio::io_context ioc;
  boost::asio::ssl::context ctx(boost::asio::ssl::context::tls_client);
  ctx.load_verify_file(pki.ca);
  ctx.set_verify_mode(boost::asio::ssl::verify_peer);
  boost::asio::ssl::stream<boost::asio::ip::tcp::socket> secure(ioc, ctx);
  boost::system::error_code ec;
  secure.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), relay.port()}, ec);
  ASSERT_FALSE(ec) << ec.message();
  secure.handshake(boost::asio::ssl::stream_base::client, ec);
  EXPECT_FALSE(ec) << "TLS is still served: " << ec.message();
}

// Each TLS file that cannot be used stops the start with its name and the reason, as an operator
// needs to fix it: not "asio.ssl error".
TEST(RelayServer, BadCertificateFilesAreAClearStartErrorNamingTheFileAndWhy) {
  testing::TempDir dir;
  testing::TestPki pki(dir);
  ASSERT_TRUE(pki.ok);
  std::ofstream(dir.file("junk.pem")) << "not a certificate\n";
  std::ofstream(dir.file("empty.key")) << "";
  struct Case {
    std::string cert, key;
    std::vector<std::string> said;
  };
  for (const Case& c : std::vector<Case>{
           {dir.file("missing.pem"),
            pki.key,
            {dir.file("missing.pem"), "No such file or directory"}},
           {pki.cert, dir.file("missing.key"), {dir.file("missing.key"), "No such file"}},
           {dir.file("junk.pem"), pki.key, {"certificate " + dir.file("junk.pem"), "no PEM block"}},
           {pki.cert, dir.file("empty.key"), {"key " + dir.file("empty.key"), "empty"}},
           // The two files swapped.
           {pki.key, pki.cert, {"certificate " + pki.key, "a private key, not a certificate"}},
           // The certificate authority's own certificate with the server's key.
           {pki.ca, pki.key, {pki.key, pki.ca, "not the key of the certificate", "mismatch"}},
       }) {
    ServerOptions opt;
    opt.port = 0;
    opt.db = dir.file("r.db");
    opt.tls_cert = c.cert;
    opt.tls_key = c.key;
    opt.lobby.log = false;
    Server server(opt);
    std::string err;
    EXPECT_FALSE(server.start(err));
    for (const std::string& part : c.said)
      EXPECT_NE(err.find(part), std::string::npos) << "'" << part << "' not in: " << err;
    EXPECT_EQ(err.find("asio.ssl error"), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace relay
