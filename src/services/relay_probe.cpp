#include "services/relay_probe.h"

#include <chrono>
#include <exception>
#include <variant>

#include "protocol/codec.h"
#include "services/net_socket.h"
#include "services/ws_url.h"

namespace tavro {

namespace {
// A marker the relay echoes: its pong carries it back, so no other frame counts as the answer.
constexpr double PROBE_MARK = 424242;
}  // namespace

RelayProbe::RelayProbe(std::string ca_file) : _ca_file(std::move(ca_file)) {}

RelayProbe::~RelayProbe() {
  if (_socket) _socket->close();
}

void RelayProbe::start(const std::string& url) {
  cancel();
  const auto parsed = WsUrl::parse(url);
  if (!parsed) return _end(State::NoAnswer);
  if (!_link) _link = NetLink::make(_ca_file);
  // A relay answers a quiet connection within its idle time; the probe's own limit is shorter.
  _socket = _link->open(*parsed, std::chrono::milliseconds(static_cast<long long>(TIMEOUT * 1000)));
  if (!_socket) return _end(State::NoAnswer);
  _state = State::Trying;
}

void RelayProbe::cancel() {
  _end(State::Idle);
}

void RelayProbe::_end(State s) {
  if (_socket) _socket->close();
  _socket.reset();
  _state = s;
  _elapsed = 0;
  _pinged = false;
}

void RelayProbe::update(double dt) {
  if (_state != State::Trying) return;
  try {
    _link->poll();
  } catch (const std::exception&) {
    return _end(State::NoAnswer);
  }
  _elapsed += dt;
  switch (_socket->ready()) {
    case NetSocket::Ready::Connecting:
      break;
    case NetSocket::Ready::Open:
      if (!_pinged) {
        _pinged =
            _socket->send(protocol::encode(protocol::ClientMessage{protocol::Ping{PROBE_MARK}}));
        _elapsed = 0;  // the time allowed for the answer counts from the ping
        _pinged_at = std::chrono::steady_clock::now();
      }
      while (auto frame = _socket->take()) {
        const protocol::ServerFrame in = protocol::decode_server(*frame);
        const auto* pong = std::get_if<protocol::Pong>(&in.message);
        if (in.ok() && pong && pong->c == PROBE_MARK) {
          // The clock, not the frames: a loopback relay answers well within one frame.
          _ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - _pinged_at)
                                     .count());
          return _end(State::Answered);
        }
      }
      break;
    case NetSocket::Ready::Closing:
    case NetSocket::Ready::Closed:
      // Open once and then closed without a pong: something else listens there.
      return _end(_pinged ? State::NotARelay : State::NoAnswer);
  }
  if (_state == State::Trying && _elapsed > TIMEOUT)
    _end(_pinged ? State::NotARelay : State::NoAnswer);
}

}  // namespace tavro
