// Net's own rules, against a scripted server that sends what a real relay never would.

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "services/settings.h"
#include "support/net_pump.h"

namespace tavro {
namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using nlohmann::json;
using testing::config;
using testing::pump;

// Accepts `connections` clients one after the other; to each "hello" it answers with `script`,
// to each "ping" with a "pong" echoing "c". Keeps everything it received.
class ScriptedServer {
 public:
  ScriptedServer(std::vector<std::string> script, int connections)
      : _script(std::move(script)), _acceptor(_ioc, {asio::ip::make_address("127.0.0.1"), 0}) {
    _thread = std::thread([this, connections] {
      for (int i = 0; i < connections; ++i) _serve();
    });
  }
  ~ScriptedServer() {
    boost::system::error_code ec;
    _acceptor.close(ec);
    if (_thread.joinable()) _thread.join();
  }
  std::string url() const {
    return "ws://127.0.0.1:" + std::to_string(_acceptor.local_endpoint().port()) + "/ws";
  }
  std::vector<json> received() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _received;
  }

 private:
  void _serve() {
    try {
      websocket::stream<asio::ip::tcp::socket> ws(_acceptor.accept());
      ws.accept();
      for (;;) {
        boost::beast::flat_buffer buf;
        ws.read(buf);
        json m = json::parse(boost::beast::buffers_to_string(buf.cdata()));
        {
          std::lock_guard<std::mutex> lock(_mutex);
          _received.push_back(m);
        }
        ws.text(true);
        if (m["t"] == "hello") {
          for (const auto& s : _script) ws.write(asio::buffer(s));
        } else if (m["t"] == "ping") {
          ws.write(asio::buffer(json{{"t", "pong"}, {"c", m["c"]}}.dump()));
        }
      }
    } catch (const std::exception&) {
      // the client went away: serve the next one
    }
  }

  std::vector<std::string> _script;
  asio::io_context _ioc;
  asio::ip::tcp::acceptor _acceptor;
  std::thread _thread;
  std::mutex _mutex;
  std::vector<json> _received;
};

TEST(NetClient, AppliesAndEmitsWhatDecodesAndSkipsTheRest) {
  ScriptedServer server(
      {"[1,2]", "42", "not json", "\"text\"",
       "{\"t\":\"deep\",\"d\":" + std::string(30000, '[') + std::string(30000, ']') + "}",
       R"({"t":"joined","id":7.9,"token":"frac"})", R"({"t":"joined","id":7,"token":"tok"})",
       R"({"t":"mystery","x":1})", R"({"no_t":1})",
       // Known kinds with bad fields change nothing.
       R"({"t":"joined","id":-3,"token":"bad"})", R"({"t":"room","room":{"code":"abc"}})",
       R"({"t":"room","room":{"code":"ABCD","owner":7,"route":1,"players":[)"
       R"({"id":3,"name":"Bia","role":"pilot","online":true},)"
       R"({"id":7,"name":"Ana","role":"deliverer","online":true}]}})"},
      3);
  Net net(config(server.url(), "Ana"));
  std::vector<std::string> types;
  eng::Tracker tracker;
  net.message.connect(
      tracker, [&](const protocol::ServerMessage& m) { types.emplace_back(protocol::kind_of(m)); });
  net.connect_server();
  ASSERT_TRUE(pump({&net}, [&] { return types.size() >= 3; }));
  EXPECT_EQ(types, (std::vector<std::string>{"joined", "room", "pong"}));
  EXPECT_EQ(net.my_id(), 7);
  EXPECT_EQ(net.token(), "tok");
  EXPECT_TRUE(net.is_owner());
  ASSERT_TRUE(net.me() && net.partner());
  EXPECT_EQ(net.me()->name, "Ana");
  EXPECT_EQ(net.partner()->id, 3);
  EXPECT_GE(net.ping_ms(), 0);

  // The first frames of a connection: hello with the name and no token, then a ping.
  auto rx = server.received();
  ASSERT_GE(rx.size(), 2u);
  EXPECT_EQ(rx[0], json({{"t", "hello"}, {"name", "Ana"}, {"token", ""}}));
  EXPECT_EQ(rx[1]["t"], "ping");
  EXPECT_TRUE(rx[1]["c"].is_number_integer());

  // Once joined it asks ahead for a seed to race a ranked local race with.
  ASSERT_TRUE(pump({&net}, [&] { return server.received().size() >= 3; }));
  EXPECT_EQ(server.received()[2], json({{"t", "seed"}}));

  // A reconnection says hello with the token it was given...
  net.reconnect_now();
  ASSERT_TRUE(pump({&net}, [&] { return server.received().size() >= 4; }));
  EXPECT_EQ(server.received()[3], json({{"t", "hello"}, {"name", "Ana"}, {"token", "tok"}}));
  ASSERT_TRUE(pump({&net}, [&] { return net.online(); }));
  // ...and after leaving, with none; the room is gone at once.
  net.leave_room();
  EXPECT_FALSE(net.in_room());
  EXPECT_EQ(net.me(), nullptr);
  EXPECT_FALSE(net.is_owner());
  std::size_t before = server.received().size();
  net.reconnect_now();
  ASSERT_TRUE(pump({&net}, [&] {
    auto r = server.received();
    for (std::size_t i = before; i < r.size(); ++i)
      if (r[i]["t"] == "hello") return true;
    return false;
  }));
  auto r = server.received();
  json last_hello;
  for (const auto& m : r)
    if (m["t"] == "hello") last_hello = m;
  EXPECT_EQ(last_hello["token"], "");
}

// The relay keeps a player's newest few seeds only: a client that asked again at every turn
// while the answer was on its way would see the seed it then raced pushed out. So one request is
// out at a time, however often a seed is wanted.
TEST(NetClient, AsksForOneSeedAtATime) {
  ScriptedServer server({R"({"t":"joined","id":4,"token":"tok"})"}, 1);
  Net net(config(server.url(), "Ana"));
  net.connect_server();
  auto asks = [&] {
    int n = 0;
    for (const json& m : server.received()) n += m["t"] == "seed";
    return n;
  };
  ASSERT_TRUE(pump({&net}, [&] { return asks() == 1; }));
  for (int i = 0; i < 40; ++i) {
    EXPECT_FALSE(net.take_seed());
    net.seed_ahead();
    net.update(1.0 / 60);
  }
  // Pings keep flowing meanwhile, so the server has read whatever was sent before them.
  const std::size_t seen = server.received().size();
  ASSERT_TRUE(pump({&net}, [&] { return server.received().size() >= seen + 1; }));
  EXPECT_EQ(asks(), 1);
}

TEST(NetClient, RetriesAfterAFailedAttemptAndStaysOfflineOnABadUrl) {
  // A port with nobody listening: take one from the system and close it again.
  unsigned short port;
  {
    asio::io_context ioc;
    asio::ip::tcp::acceptor a(ioc, {asio::ip::make_address("127.0.0.1"), 0});
    port = a.local_endpoint().port();
  }
  Net net(config("ws://127.0.0.1:" + std::to_string(port) + "/ws", "Ana"));
  std::vector<std::string> states;
  eng::Tracker tracker;
  net.status_changed.connect(tracker, [&](NetState s) { states.emplace_back(net_state_name(s)); });
  net.update(1.0);  // nothing happens before connect_server
  EXPECT_TRUE(states.empty());
  net.connect_server();
  ASSERT_TRUE(pump({&net}, [&] { return states.size() >= 3; }));
  EXPECT_EQ(states[0], "connecting");
  EXPECT_EQ(states[1], "offline");
  EXPECT_EQ(states[2], "connecting");

  Net bad(config("http://nowhere", "Ana"));
  std::vector<std::string> bad_states;
  bad.status_changed.connect(tracker,
                             [&](NetState s) { bad_states.emplace_back(net_state_name(s)); });
  bad.connect_server();
  for (int i = 0; i < 600; ++i) bad.update(1.0 / 60);  // ten seconds of frames
  EXPECT_EQ(bad.state(), NetState::Offline);
  EXPECT_TRUE(bad_states.empty());  // it never left "offline"
}

TEST(NetClient, AnAttemptThatHangsIsAbandonedAfterTwelveSeconds) {
  // The listen queue accepts the connection; nobody ever answers the WebSocket handshake.
  asio::io_context ioc;
  asio::ip::tcp::acceptor silent(ioc, {asio::ip::make_address("127.0.0.1"), 0});
  Net net(
      config("ws://127.0.0.1:" + std::to_string(silent.local_endpoint().port()) + "/ws", "Ana"));
  std::vector<std::string> states;
  eng::Tracker tracker;
  net.status_changed.connect(tracker, [&](NetState s) { states.emplace_back(net_state_name(s)); });
  net.connect_server();
  int frames = 0;
  const double dt = 0.125;  // exact in binary, so the count of frames is exact too
  while (states.size() < 2 && frames < 1000) {
    net.update(dt);
    ++frames;
  }
  ASSERT_EQ(states, (std::vector<std::string>{"connecting", "offline"}));
  // Given up 12 s into the attempt (frame time), never earlier.
  EXPECT_GE(frames * dt, 12.0 - 1e-6);
  EXPECT_LE(frames * dt, 12.0 + 2 * dt);
}

TEST(NetClient, AConnectionThatFallsSilentIsDroppedAndReopened) {
  // The handshake completes, then the server's side goes quiet without closing, as a path that
  // died under a phone would: nothing is read, so not even a WebSocket ping is answered.
  asio::io_context ioc;
  auto work = asio::make_work_guard(ioc);
  asio::ip::tcp::acceptor acceptor(ioc, {asio::ip::make_address("127.0.0.1"), 0});
  asio::ip::tcp::socket sock(ioc);
  std::optional<websocket::stream<asio::ip::tcp::socket>> ws;
  acceptor.async_accept(sock, [&](boost::system::error_code ec) {
    if (ec) return;
    ws.emplace(std::move(sock));
    ws->async_accept([](boost::system::error_code) {});
  });
  std::thread mute([&] { ioc.run(); });
  struct Stop {
    asio::io_context& ioc;
    std::thread& t;
    ~Stop() {
      ioc.stop();
      t.join();
    }
  } stop{ioc, mute};
  NetConfig c =
      config("ws://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port()) + "/ws", "Ana");
  c.silence_limit = std::chrono::milliseconds(300);
  Net net(c);
  std::vector<std::string> states;
  eng::Tracker tracker;
  net.status_changed.connect(tracker, [&](NetState s) { states.emplace_back(net_state_name(s)); });
  net.connect_server();
  ASSERT_TRUE(pump({&net}, [&] { return states.size() >= 4; }));
  EXPECT_EQ(states, (std::vector<std::string>{"connecting", "online", "offline", "connecting"}));
}

TEST(NetClient, TheGamesNetReadsAddressAndNameFromSettingsAtEachConnection) {
  ScriptedServer server({R"({"t":"joined","id":1,"token":"t1"})"}, 2);
  Settings settings(std::filesystem::temp_directory_path() / "tavro_net_settings_unused");
  settings.server_url = server.url();
  settings.player_name = "Ana";
  Net net(settings);
  net.connect_server();
  ASSERT_TRUE(pump({&net}, [&] { return net.my_id() == 1; }));
  settings.player_name = "Ana Clara";
  net.reconnect_now();
  // The hellos of both connections (a seed is asked for between them).
  auto hellos = [&] {
    std::vector<json> h;
    for (const auto& m : server.received())
      if (m["t"] == "hello") h.push_back(m);
    return h;
  };
  ASSERT_TRUE(pump({&net}, [&] { return hellos().size() >= 2; }));
  EXPECT_EQ(hellos().front()["name"], "Ana");
  EXPECT_EQ(hellos().back()["name"], "Ana Clara");
  EXPECT_EQ(hellos().back()["token"], "t1");
}

}  // namespace
}  // namespace tavro
