// tavro-relay as an operator runs it: options from the environment, its version, JSON log lines,
// readiness told to the service manager, a close frame to every client on SIGTERM, a certificate
// reloaded on SIGHUP without dropping anyone, and a connection cap kept under the descriptor limit.

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <map>
#include <sstream>

#include "options.h"
#include "support/relay_harness.h"
#include "support/relay_process.h"
#include "support/settle.h"

namespace relay {
namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace websocket = boost::beast::websocket;
using nlohmann::json;
using testing::RelayProcess;

// Runs parse_args against a made-up environment, then against single flags, then against one bad
// variable at a time, so the process's real environment never takes part.
TEST(RelayOptions, EveryOptionAlsoComesFromTheEnvironmentAndTheCommandLineWins) {
  std::map<std::string, std::string> env = {
      {"TAVRO_RELAY_PORT", "1234"},
      {"TAVRO_RELAY_BIND", "0.0.0.0"},
      {"TAVRO_RELAY_MAX_ROOMS_PER_ADDRESS", "7"},
      {"TAVRO_RELAY_MAX_CONNECTIONS", "900"},
      {"TAVRO_RELAY_QUIET", "1"},
      {"TAVRO_RELAY_LOG_FORMAT", "json"},
      {"TAVRO_RELAY_IDLE", "4.5"},
      {"TAVRO_RELAY_THREADS", "3"},
      {"TAVRO_RELAY_EXEMPT_LOOPBACK", "yes"},
  };
  // Looks names up in env by reference, so each later assignment to env changes what this same
  // lookup sees. A null return means the variable is unset. The pointer belongs to the map entry
  // and dies when env is next assigned.
  auto from = [&](const char* n) -> const char* {
    auto it = env.find(n);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  // The port is given in both places, 99 on the command line and 1234 in the environment; the
  // other options come from the environment alone.
  ParsedArgs r = parse_args({"--port", "99"}, from);
  ASSERT_EQ(r.kind, ParsedArgs::Kind::Run) << r.message;
  EXPECT_EQ(r.options.port, 99);
  EXPECT_EQ(r.options.bind, "0.0.0.0");
  EXPECT_EQ(r.options.lobby.per_address.rooms, 7u);
  EXPECT_EQ(r.options.limits.max_connections, 900u);
  // The variable says quiet while the option says log, so "1" has to arrive inverted as false.
  EXPECT_FALSE(r.options.lobby.log);
  EXPECT_EQ(r.options.log_format, LogFormat::Json);
  // Idle time is given in seconds and may have a fraction: "4.5" becomes 4500 ms.
  EXPECT_EQ(r.options.limits.idle, std::chrono::milliseconds(4500));
  EXPECT_EQ(r.options.threads, 3u);
  EXPECT_TRUE(r.options.lobby.per_address.exempt_loopback);
  // Each flag on the command line, and a bad value of each refused with the flag's name.
  struct Flag {
    std::vector<std::string> args;
    // Whether parse_args should accept args and answer Run.
    bool ok;
  };
  for (const Flag& f : std::vector<Flag>{
           {{"--threads", "2"}, true},
           {{"--threads", "0"}, false},
           {{"--max-connections", "10"}, true},
           {{"--max-connections", "-1"}, false},
           {{"--max-connections-per-address", "4"}, true},
           {{"--max-players-per-address", "x"}, false},
           {{"--max-rooms-per-address", "2"}, true},
           {{"--log-format", "json"}, true},
           {{"--log-format", "yaml"}, false},
           {{"--exempt-loopback"}, true},
           {{"--message-deadline", "2.5"}, true},
           {{"--message-deadline", "0"}, false},
           {{"--redis", "redis://127.0.0.1:6379"}, true},
           {{"--redis", "unix:/run/redis.sock"}, true},
           {{"--redis", "127.0.0.1:6379"}, false},
           {{"--proxy-from", "127.0.0.1"}, true},
           {{"--proxy-from", "10.0.0.5,::1"}, true},
           {{"--proxy-from", "10.0.0.5,"}, false},
           {{"--proxy-from", "haproxy.local"}, false},
       }) {
    // The lookup finds nothing, so the outcome rests on the flag alone.
    ParsedArgs p = parse_args(f.args, [](const char*) -> const char* { return nullptr; });
    EXPECT_EQ(p.kind == ParsedArgs::Kind::Run, f.ok) << f.args[0] << " " << p.message;
    if (!f.ok) {
      EXPECT_NE(p.message.find(f.args[0]), std::string::npos) << p.message;
    }
  }
  // With no arguments the environment's 1234 shows through, which proves the 99 above really
  // overrode it. This has to run before env is replaced below.
  EXPECT_EQ(parse_args({}, from).options.port, 1234);
  // The fronts as the listener prints a peer's address, so "0:0::1" is "::1".
  EXPECT_EQ(parse_args({"--proxy-from", "10.0.0.5,0:0::1"},
                       [](const char*) -> const char* { return nullptr; })
                .options.proxy_from,
            (std::vector<std::string>{"10.0.0.5", "::1"}));

  // A bad value says which variable it came from.
  for (auto [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"TAVRO_RELAY_PORT", "x"},
           {"TAVRO_RELAY_QUIET", "maybe"},
           {"TAVRO_RELAY_LOG_FORMAT", "xml"},
           {"TAVRO_RELAY_MAX_PLAYERS_PER_ADDRESS", "0"}}) {
    // Replaces the whole map, so the one bad variable is the only possible source of the error.
    env = {{name, value}};
    ParsedArgs bad = parse_args({}, from);
    EXPECT_EQ(bad.kind, ParsedArgs::Kind::Error) << name;
    EXPECT_NE(bad.message.find(name), std::string::npos) << bad.message;
  }
  // A variable that is set but false must not count as quiet: "0" leaves logging on.
  env = {{"TAVRO_RELAY_QUIET", "0"}};
  EXPECT_TRUE(parse_args({}, from).options.lobby.log);
}

TEST(RelayProgram, SaysItsVersion) {
  RelayProcess p({"--version"});
  EXPECT_EQ(p.line(), "tavro-relay " + std::string(TAVRO_TEST_RELAY_VERSION) + "\n");
  EXPECT_EQ(p.wait(), 0);
}

TEST(RelayProgram, JsonLogIsOneObjectPerLine) {
  testing::TempDir dir;
  RelayProcess p({"--port", "0", "--db", dir.file("r.db"), "--log-format", "json"});
  unsigned short port = p.port();
  ASSERT_NE(port, 0);
  {
    testing::WsClient a;
    ASSERT_TRUE(a.connect(port));
    // The quotes and the newline in this name would end a JSON string early or split an object
    // over two lines if they were ever logged unescaped.
    a.hello("Ana \"aspas\"\n");
    a.send(json{{"t", "create"}});
    // The create has to be handled before SIGTERM, because the log is searched for it afterwards.
    a.fence();
  }
  p.signal(SIGTERM);
  EXPECT_EQ(p.wait(), 0);
  std::istringstream log(p.all_stderr());
  std::string line;
  int lines = 0;
  bool created = false;
  while (std::getline(log, line)) {
    // With exceptions turned off, a malformed line parses to a discarded value, which is not an
    // object, so the assertion below can print the offending line.
    json j = json::parse(line, nullptr, false);
    ASSERT_TRUE(j.is_object()) << line;
    EXPECT_TRUE(j["time"].is_string()) << line;
    // Converting msg to a string throws when it is absent or of another type, so every line is
    // required to carry a text message.
    created = created || j["msg"].get<std::string>().find("created") != std::string::npos;
    ++lines;
  }
  EXPECT_GE(lines, 4);
  EXPECT_TRUE(created);
}

// The test plays the service manager: it binds a datagram socket, hands its path to the relay in
// NOTIFY_SOCKET and reads what arrives there.
TEST(RelayProgram, TellsTheServiceManagerWhenReady) {
  testing::TempDir dir;
  const std::string path = dir.file("notify");
  // The socket is bound before the relay starts, so the readiness message already has somewhere to
  // go.
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // A relay that never notifies makes recv fail after ten seconds instead of hanging the test.
  timeval tv{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setenv("NOTIFY_SOCKET", path.c_str(), 1);
  // NOTIFY_SOCKET is set only around this constructor, so processes started by later tests do not
  // inherit it.
  RelayProcess p({"--port", "0", "--db", dir.file("r.db"), "--quiet"});
  ::unsetenv("NOTIFY_SOCKET");
  char buf[256] = {};
  // Each recv takes one whole datagram, and n gives its length, so the text does not depend on a
  // terminating zero.
  ssize_t n = ::recv(fd, buf, sizeof buf - 1, 0);
  ASSERT_GT(n, 0);
  EXPECT_NE(std::string(buf, static_cast<std::size_t>(n)).find("READY=1"), std::string::npos);
  ASSERT_NE(p.port(), 0);
  p.signal(SIGTERM);
  // This reads the very next datagram after the readiness one, so the relay must send nothing else
  // in between for the check to hold.
  n = ::recv(fd, buf, sizeof buf - 1, 0);
  ASSERT_GT(n, 0);
  EXPECT_NE(std::string(buf, static_cast<std::size_t>(n)).find("STOPPING=1"), std::string::npos);
  EXPECT_EQ(p.wait(), 0);
  ::close(fd);
}

TEST(RelayProgram, SigtermSendsEveryClientAGoingAwayClose) {
  testing::TempDir dir;
  RelayProcess p({"--port", "0", "--db", dir.file("r.db"), "--quiet"});
  unsigned short port = p.port();
  ASSERT_NE(port, 0);
  // The three clients are in different states when the signal comes: a has created a room, b has
  // only said hello, and quiet has sent nothing since connecting.
  testing::WsClient a, b, quiet;
  ASSERT_TRUE(a.connect(port) && b.connect(port) && quiet.connect(port));
  a.hello("Ana");
  b.hello("Bia");
  a.send(json{{"t", "create"}});
  a.fence();
  b.fence();
  p.signal(SIGTERM);
  for (testing::WsClient* c : {&a, &b, &quiet}) {
    // No message has the type "never", so the null result means nothing matched before the read
    // gave up; only then is the close code examined.
    EXPECT_EQ(c->recv_type("never"), json());
    // 1001 is the WebSocket status for an endpoint that is going away.
    EXPECT_EQ(c->close_code(), 1001);
  }
  EXPECT_EQ(p.wait(), 0);
}

// A self-signed certificate whose common name says which one it is.
bool self_signed(const testing::TempDir& dir, const std::string& name) {
  // Writes name.key and name.pem into dir and succeeds only if openssl exits with 0. The -nodes
  // option leaves the key unencrypted, so it can be loaded without a passphrase.
  return std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                      "-keyout " +
                      dir.file(name + ".key") + " -out " + dir.file(name + ".pem") +
                      " -days 2 -subj /CN=" + name + " >/dev/null 2>&1")
                         .c_str()) == 0;
}

// A WebSocket over TLS that trusts any certificate and says whose it was shown.
struct TlsClient {
  // The order of these members matters: ws is built from ioc and ctx, so both must be declared
  // before it and are destroyed after it.
  asio::io_context ioc;
  ssl::context ctx{ssl::context::tls_client};
  // Three layers: next_layer() is the TLS stream, and next_layer() of that is the TCP socket.
  websocket::stream<ssl::stream<asio::ip::tcp::socket>> ws{ioc, ctx};
  // The one-line subject of the server's certificate, such as "/CN=first". It is filled in after
  // the TLS handshake, so it can be set even when connect() fails at the WebSocket step.
  std::string subject;

  // Connects from the bottom up, TCP, then TLS, then WebSocket, and turns an exception from any
  // step into false.
  bool connect(unsigned short port) {
    try {
      // The test certificates are self-signed, so verification would reject them.
      ctx.set_verify_mode(ssl::verify_none);
      ws.next_layer().next_layer().connect({asio::ip::make_address("127.0.0.1"), port});
      timeval tv{10, 0};
      ::setsockopt(ws.next_layer().next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv,
                   sizeof tv);
      ws.next_layer().handshake(ssl::stream_base::client);
      // The get1 call returns a reference the caller owns, so it must be freed once the subject
      // has been copied out.
      X509* cert = SSL_get1_peer_certificate(ws.next_layer().native_handle());
      if (!cert) return false;
      char buf[256];
      X509_NAME_oneline(X509_get_subject_name(cert), buf, sizeof buf);
      X509_free(cert);
      subject = buf;
      ws.handshake("localhost", "/ws");
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  // A ping answered by its pong: the connection still works.
  bool alive(int c) {
    // Reads a single message, so the reply must be the next thing the server sends, and it must
    // echo the same c.
    try {
      ws.write(asio::buffer(json{{"t", "ping"}, {"c", c}}.dump()));
      boost::beast::flat_buffer buf;
      ws.read(buf);
      return json::parse(boost::beast::buffers_to_string(buf.cdata()))["c"] == c;
    } catch (const std::exception&) {
      return false;
    }
  }
};

TEST(RelayProgram, SighupReloadsTheCertificateWithoutDroppingAnyone) {
  testing::TempDir dir;
  ASSERT_TRUE(self_signed(dir, "first") && self_signed(dir, "second"));
  // The relay is given these two paths once; the test then swaps the contents beneath them and
  // uses SIGHUP to have them read again.
  const std::string cert = dir.file("live.pem"), key = dir.file("live.key");
  std::filesystem::copy_file(dir.file("first.pem"), cert);
  std::filesystem::copy_file(dir.file("first.key"), key);
  RelayProcess p({"--port", "0", "--db", dir.file("r.db"), "--tls-cert", cert, "--tls-key", key});
  unsigned short port = p.port();
  ASSERT_NE(port, 0);
  // Stays open through both reloads, and is pinged at the end to show that neither dropped it.
  TlsClient before;
  ASSERT_TRUE(before.connect(port));
  EXPECT_NE(before.subject.find("CN=first"), std::string::npos) << before.subject;

  // A broken pair is refused and the old certificate stays.
  std::filesystem::copy_file(dir.file("second.pem"), cert,
                             std::filesystem::copy_options::overwrite_existing);
  // At this moment live.pem is the second certificate while live.key is still the first key, so
  // the pair does not match.
  p.signal(SIGHUP);
  TlsClient still_first;
  bool refused_seen = false;
  for (int i = 0; i < 100 && !refused_seen; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    TlsClient probe;
    refused_seen = probe.connect(port) && probe.subject.find("CN=first") != std::string::npos;
  }
  EXPECT_TRUE(refused_seen);

  std::filesystem::copy_file(dir.file("second.key"), key,
                             std::filesystem::copy_options::overwrite_existing);
  // Both files now come from the second pair, so this reload can succeed.
  p.signal(SIGHUP);
  std::string seen;
  // The signal is handled asynchronously, so new connections are tried up to 100 times, 20 ms
  // apart. A failed attempt leaves seen as it was.
  for (int i = 0; i < 100 && seen.find("CN=second") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    TlsClient after;
    if (after.connect(port)) seen = after.subject;
  }
  EXPECT_NE(seen.find("CN=second"), std::string::npos) << seen;
  EXPECT_TRUE(before.alive(7));
  p.signal(SIGTERM);
  EXPECT_EQ(p.wait(), 0);
  const std::string log = p.all_stderr();
  // The log tells the two reloads apart: the mismatched pair refused, the matching one taken.
  EXPECT_NE(log.find("TLS reload refused"), std::string::npos);
  EXPECT_NE(log.find("TLS certificate reloaded"), std::string::npos);
}

// A low descriptor limit and many loops, each of which holds descriptors of its own: the cap
// must leave room for them, so that every connection beyond it is accepted and closed at once
// rather than left waiting in the backlog because accept itself ran out.
TEST(RelayProgram, ConnectionCapStaysBelowTheDescriptorLimit) {
  testing::TempDir dir;
  constexpr rlim_t LIMIT = 160;
  RelayProcess p({"--port", "0", "--db", dir.file("r.db"), "--threads", "32"}, LIMIT);
  unsigned short port = p.port();
  ASSERT_NE(port, 0) << p.all_stderr();
  // More idle sockets than the process has descriptors.
  std::vector<std::unique_ptr<asio::ip::tcp::socket>> held;
  asio::io_context ioc;
  // Opens 160 + 40 = 200 connections. The kernel can complete a connect before the relay accepts
  // it, so all of them are expected to open, whatever the cap.
  for (rlim_t i = 0; i < LIMIT + 40; ++i) {
    auto s = std::make_unique<asio::ip::tcp::socket>(ioc);
    boost::system::error_code ec;
    s->connect({asio::ip::make_address("127.0.0.1"), port}, ec);
    if (!ec) held.push_back(std::move(s));
  }
  ASSERT_EQ(held.size(), LIMIT + 40);
  // The cap, as the relay worked it out at start (before it listened).
  const std::string start_log = p.stderr_until("connection cap ");
  const auto cap_at = start_log.find("connection cap ");
  ASSERT_NE(cap_at, std::string::npos) << start_log.substr(0, 400);
  // "connection cap " is 15 characters long, so the number starts right after it, and stoul stops
  // at the first character that is not a digit.
  const std::size_t cap = std::stoul(start_log.substr(cap_at + 15));
  EXPECT_GT(cap, 0u);
  // Every connection past the cap is closed as it is accepted: wait for that many closes (a
  // closed socket stays closed, so the count only grows), within a bound.
  std::vector<bool> seen_closed(held.size(), false);
  // Tries to read one byte from each socket not yet known to be closed. End of file or a reset
  // marks it closed for good, while "would block" means it is still open.
  auto count_closed = [&] {
    std::size_t n = 0;
    for (std::size_t i = 0; i < held.size(); ++i) {
      if (!seen_closed[i]) {
        // A blocking read on an idle connection that is still open would never return.
        held[i]->non_blocking(true);
        char byte;
        boost::system::error_code ec;
        held[i]->read_some(asio::buffer(&byte, 1), ec);
        seen_closed[i] = ec == asio::error::eof || ec == asio::error::connection_reset;
      }
      n += seen_closed[i];
    }
    return n;
  };
  // Saved because held is emptied before the later checks need the count.
  const std::size_t opened = held.size();
  // If the cap were 60, for example, 200 - 60 = 140 closes would be expected.
  const std::size_t closed = tavro::testing::settle(count_closed, opened - cap);
  // Closing the held sockets frees places under the cap, without which the request below would be
  // refused too.
  held.clear();
  // The server never ran out and serves again.
  std::pair<int, std::string> health;
  // The relay needs a moment to notice those closes, so a failed request is retried instead of
  // failing the test.
  for (int i = 0; i < 100 && health.first != 200; ++i) {
    health = testing::http_get(port, "/metrics");
    if (health.first != 200) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(health.first, 200);
  p.signal(SIGTERM);
  const int status = p.wait();
  const std::string log = p.all_stderr();
  EXPECT_EQ(status, 0) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
  // Confirms that the lowered limit really reached the relay, since the other numbers mean little
  // without it.
  ASSERT_NE(log.find("soft limit 160"), std::string::npos) << log.substr(0, 400);
  EXPECT_EQ(closed, opened - cap) << "every connection past the cap is closed at once";
  // The relay's own count of refusals must match exactly what the clients saw.
  EXPECT_NE(health.second.find("tavro_relay_refusals_total{reason=\"connections\"} " +
                               std::to_string(opened - cap)),
            std::string::npos);
}

// Too few descriptors for the loops asked for: a clear refusal to start, not a relay that
// cannot accept.
TEST(RelayProgram, TooFewDescriptorsForItsLoopsIsAnErrorAtStart) {
  testing::TempDir dir;
  // The same limit of 160 is enough for 32 loops in the test above, but not for 64.
  RelayProcess p({"--port", "0", "--db", dir.file("r.db"), "--threads", "64"}, 160);
  // The relay must give up before it listens, so there is no port to report.
  EXPECT_EQ(p.port(), 0);
  EXPECT_EQ(p.wait(), 1);
  EXPECT_NE(p.all_stderr().find("too few file descriptors"), std::string::npos) << p.all_stderr();
}

TEST(RelayDeploy, SampleHaproxyConfigurationIsValid) {
  // With -c haproxy only checks the file and starts nothing. The test needs haproxy on the path,
  // as a command that cannot be found also gives a non-zero status.
  const std::string cfg = std::string(TAVRO_SOURCE_DIR) + "/packaging/haproxy.cfg";
  EXPECT_EQ(std::system(("haproxy -c -q -f " + cfg + " >/dev/null 2>&1").c_str()), 0);
}

}  // namespace
}  // namespace relay
