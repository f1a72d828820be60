#include "services/net.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "services/net_socket.h"
#include "services/settings.h"
#include "services/ws_url.h"

namespace tavro {

using nlohmann::json;

namespace {

// The program's clock for pings: milliseconds since start-up.
const auto PROGRAM_START = std::chrono::steady_clock::now();

long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               PROGRAM_START)
      .count();
}

// Numbers arrive as floats; ids and clocks are their integer part. Anything else gives `fallback`.
long long to_int(const json& v, long long fallback) {
  if (!v.is_number()) return fallback;
  const double d = v.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > 9e15) return fallback;
  return static_cast<long long>(std::trunc(d));
}

long long field_int(const json& obj, const char* key, long long fallback) {
  auto it = obj.find(key);
  return it == obj.end() ? fallback : to_int(*it, fallback);
}

}  // namespace

std::string NetConfig::ca_file_from_env() {
  const char* v = std::getenv("TAVRO_CA_FILE");
  return v ? std::string(v) : std::string();
}

NetConfig NetConfig::from(const Settings& settings) {
  NetConfig c;
  c.server_url = [&settings] { return settings.server_url; };
  c.player_name = [&settings] { return settings.player_name; };
  c.ca_file = ca_file_from_env();
  return c;
}

Net::Net(NetConfig config)
    : _config(std::move(config)), _ioc(std::make_unique<boost::asio::io_context>(1)) {}

Net::~Net() {
  if (_socket) _socket->close();
  _socket.reset();
  _ioc.reset();  // frees the socket's pending handlers before the TLS context goes
}

boost::asio::ssl::context* Net::_tls_context() {
  if (_tls) return _tls.get();
  try {
    auto ctx = std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
    ctx->set_options(boost::asio::ssl::context::default_workarounds |
                     boost::asio::ssl::context::no_sslv2 | boost::asio::ssl::context::no_sslv3 |
                     boost::asio::ssl::context::no_tlsv1 | boost::asio::ssl::context::no_tlsv1_1);
    ctx->set_default_verify_paths();
    if (!_config.ca_file.empty()) {
      boost::system::error_code ec;
      // A CA file that cannot be read only means fewer trusted servers.
      ctx->load_verify_file(_config.ca_file, ec);
    }
    _tls = std::move(ctx);
  } catch (const boost::system::system_error&) {
    return nullptr;
  }
  return _tls.get();
}

void Net::_set_state(const std::string& s) {
  if (_state == s) return;
  _state = s;
  status_changed.emit(_state);
}

void Net::connect_server() {
  if (_want) return;
  _want = true;
  _open();
}

void Net::reconnect_now() {
  _want = true;
  _open();
}

void Net::_open() {
  if (_socket) _socket->close();
  _socket.reset();
  const std::string url_text = _config.server_url ? _config.server_url() : std::string();
  auto url = WsUrl::parse(url_text);
  if (url)
    _socket =
        NetSocket::open(*_ioc, *url, url->tls ? _tls_context() : nullptr, _config.silence_limit);
  _set_state(_socket ? "connecting" : "offline");
  _retry = RETRY_AFTER_FAILED_START;
}

void Net::_send_text(std::string text) {
  if (_socket && _socket->ready() == NetSocket::Ready::Open) _socket->send(std::move(text));
}

void Net::send(const json& d) {
  if (!_socket || _socket->ready() != NetSocket::Ready::Open) return;
  _send_text(d.dump(-1, ' ', false, json::error_handler_t::replace));
}

void Net::relay(const json& d) {
  send({{"t", "r"}, {"d", d}});
}

void Net::leave_room() {
  send({{"t", "leave"}});
  _token.clear();
  _room = json::object();
}

bool Net::in_room() const {
  return _room.is_object() && !_room.empty();
}

json Net::me() const {
  auto players = _room.find("players");
  if (players == _room.end() || !players->is_array()) return json::object();
  for (const json& p : *players)
    if (p.is_object() && field_int(p, "id", -1) == _my_id) return p;
  return json::object();
}

json Net::partner() const {
  auto players = _room.find("players");
  if (players == _room.end() || !players->is_array()) return json::object();
  for (const json& p : *players)
    if (p.is_object() && field_int(p, "id", -1) != _my_id) return p;
  return json::object();
}

bool Net::is_owner() const {
  return field_int(_room, "owner", -1) == _my_id;
}

void Net::update(double dt) {
  if (!_want) return;
  try {
    _ioc->restart();
    _ioc->poll();
  } catch (const std::exception&) {
    // A handler never throws by design; should a library do so, the socket is given up.
    if (_socket) _socket->close();
  }
  const auto ready = _socket ? _socket->ready() : NetSocket::Ready::Closed;
  switch (ready) {
    case NetSocket::Ready::Open: {
      if (_state != "online") {
        _set_state("online");
        send({{"t", "hello"},
              {"name", _config.player_name ? _config.player_name() : std::string()},
              {"token", _token}});
      }
      // A subscriber may reconnect or leave while we walk the frames: stay on this socket.
      auto sock = _socket;
      while (sock == _socket) {
        auto frame = sock->take();
        if (!frame) break;
        _handle(*frame);
      }
      _ping_t -= dt;
      if (_ping_t <= 0) {
        _ping_t = PING_EVERY;
        send({{"t", "ping"}, {"c", now_ms()}});
      }
      break;
    }
    case NetSocket::Ready::Closed: {
      auto sock = _socket;
      if (_state != "offline") {
        _retry = RETRY_AFTER_DROP;
        _set_state("offline");
        // A subscriber that reconnected at once has started an attempt with its own pacing.
        if (sock != _socket) break;
      }
      _retry -= dt;
      if (_retry <= 0) _open();
      break;
    }
    case NetSocket::Ready::Connecting:
      _retry -= dt;
      if (_retry <= GIVE_UP_AT) _socket->close();
      break;
    case NetSocket::Ready::Closing:
      break;
  }
}

void Net::_handle(const std::string& frame) {
  // Our messages nest a few levels at most. A deeper frame is dropped before it is built, since
  // copying and freeing a document recurse once per level: a frame of brackets from a hostile
  // server or partner would otherwise run the game out of stack.
  bool too_deep = false;
  json m = json::parse(
      frame,
      [&too_deep](int depth, json::parse_event_t, json&) {
        if (depth > MAX_DEPTH) too_deep = true;
        return depth <= MAX_DEPTH;
      },
      false);
  if (too_deep || m.is_discarded() || !m.is_object()) return;
  std::string t;
  if (auto it = m.find("t"); it != m.end() && it->is_string()) t = it->get<std::string>();
  if (t == "joined") {
    _my_id = static_cast<int>(field_int(m, "id", _my_id));
    if (auto it = m.find("token"); it != m.end() && it->is_string())
      _token = it->get<std::string>();
  } else if (t == "room") {
    auto it = m.find("room");
    _room = it != m.end() && it->is_object() ? *it : json::object();
  } else if (t == "left") {
    _room = json::object();
  } else if (t == "pong") {
    auto it = m.find("c");
    if (it != m.end() && it->is_number())
      _ping_ms = static_cast<int>(now_ms() - to_int(*it, now_ms()));
  }
  message.emit(m);
}

}  // namespace tavro
