#pragma once
// The game's one connection to the relay server, for the whole run. The shell asks it to connect
// once; from then on it keeps a WebSocket open by itself, re-opening it a second after it drops
// (four seconds when an attempt cannot even start). It gives up on an attempt that hangs for
// twelve seconds, and on an open connection that has heard nothing for 6 s: only a dead network
// path is that quiet. Every (re)connection begins with "hello" carrying the last token, so the
// server gives a returning player its place back. It pings every 2 s and keeps the round trip in
// `ping_ms`.
//
// It is driven from the frame: `update(dt)` polls the socket without blocking, applies each
// received message to its own state (identity, room, ping) and then passes it on through
// `message`, in arrival order. Connection changes come through `status_changed`. Nothing throws:
// a send while not connected is dropped, a frame that is not a JSON object is skipped, and a
// failure only shows as the state going "offline" before the next attempt.
//
// The server URL and the player's name are read when they are needed (each connection, each
// hello), so a changed setting applies on the next connection. wss:// verifies the server's
// certificate and name against the system's trusted roots, plus an extra CA file when one is set
// (TAVRO_CA_FILE), for self-hosted servers and tests.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/signal.h"

namespace tavro {

class NetSocket;
class Settings;

struct NetConfig {
  std::function<std::string()> server_url;
  std::function<std::string()> player_name;
  // An extra trusted CA (PEM); empty for the system's roots only.
  std::string ca_file;
  // An open connection that hears nothing (not even a WebSocket pong) for this long is dropped
  // and re-opened. The server answers our ping every 2 s, so only a dead path stays this quiet;
  // a player in a race should hear of it within seconds.
  std::chrono::milliseconds silence_limit{6000};
  // The ca_file from the environment variable TAVRO_CA_FILE, when it is set.
  static std::string ca_file_from_env();
  // The game's configuration: `settings.server_url` and `settings.player_name`, read live from
  // the store (which must outlive the Net), and the CA file from the environment.
  static NetConfig from(const Settings& settings);
};

class Net {
 public:
  static constexpr double RETRY_AFTER_DROP = 1.0;
  static constexpr double RETRY_AFTER_FAILED_START = 4.0;
  static constexpr double GIVE_UP_AT = -8.0;  // 4 s + 8 s: an attempt hangs at most 12 s
  static constexpr double PING_EVERY = 2.0;
  static constexpr int MAX_DEPTH = 64;  // nesting of an incoming frame beyond which it is dropped

  explicit Net(NetConfig config);
  // The game's Net: reads the server address and the player's name from `settings`.
  explicit Net(const Settings& settings) : Net(NetConfig::from(settings)) {}
  ~Net();
  Net(const Net&) = delete;
  Net& operator=(const Net&) = delete;

  // "offline", "connecting" or "online".
  const std::string& state() const { return _state; }
  int my_id() const { return _my_id; }
  const std::string& token() const { return _token; }
  int ping_ms() const { return _ping_ms; }
  // The room this client is in (RoomState); an empty object when in none.
  const nlohmann::json& room() const { return _room; }

  // Every decoded message, after Net has applied it to its own state.
  eng::Signal<const nlohmann::json&> message;
  // The new state, whenever it changes.
  eng::Signal<const std::string&> status_changed;

  // The first call marks the connection as wanted and opens it; later calls do nothing.
  void connect_server();
  // Drops the current socket and opens a new one at once.
  void reconnect_now();
  // One JSON object as one text frame; dropped silently when not online or the buffer is full.
  void send(const nlohmann::json& d);
  // {"t": "r", "d": d}: race traffic for the other member of the room.
  void relay(const nlohmann::json& d);
  // Tells the server, then forgets the room and the token at once.
  void leave_room();

  bool in_room() const;
  // The member of `room` that is this client, or an empty object.
  nlohmann::json me() const;
  // The first member that is not this client, or an empty object.
  nlohmann::json partner() const;
  bool is_owner() const;

  // Once per frame: polls the socket, handles what arrived, paces pings and reconnection.
  void update(double dt);

 private:
  void _open();
  void _set_state(const std::string& s);
  void _handle(const std::string& frame);
  void _send_text(std::string text);
  boost::asio::ssl::context* _tls_context();

  NetConfig _config;
  std::unique_ptr<boost::asio::ssl::context> _tls;  // made on the first wss:// connection
  std::unique_ptr<boost::asio::io_context> _ioc;
  std::shared_ptr<NetSocket> _socket;

  std::string _state = "offline";
  int _my_id = 0;
  std::string _token;
  int _ping_ms = 0;
  nlohmann::json _room = nlohmann::json::object();
  bool _want = false;
  double _retry = 0;
  double _ping_t = 0;
};

}  // namespace tavro
