#pragma once
// One WebSocket connection, over TCP or TLS. It reads one frame at a time and hands it to the
// lobby, and writes from its own queue with exactly one write in flight. The queue is capped in
// bytes: a client that stops reading is closed rather than allowed to grow the server's memory.
// Frames arrive under a rate limit (a token bucket); a client far beyond it is closed too.
// The session keeps itself alive through its pending operations (`shared_from_this`).

#include <algorithm>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <memory>
#include <string>

#include "lobby.h"
#include "peer.h"
#include "session_limits.h"

namespace relay {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;

template <class Stream>
class WsSession : public Peer, public std::enable_shared_from_this<WsSession<Stream>> {
 public:
  WsSession(Stream&& stream, Lobby& lobby, const Limits& limits, std::string remote)
      : _ws(std::move(stream)), _lobby(lobby), _limits(limits), _remote(std::move(remote)) {}

  ~WsSession() override {
    if (_attached) _lobby.detach(_conn);
  }

  void run(http::request<http::string_body> req) {
    beast::get_lowest_layer(_ws).expires_never();
    websocket::stream_base::timeout t{};
    t.handshake_timeout = _limits.handshake;
    t.idle_timeout = _limits.idle;
    t.keep_alive_pings = false;
    _ws.set_option(t);
    _ws.read_message_max(_limits.hard_message);
    _ws.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "tavro-relay"); }));
    _ws.async_accept(
        req, [self = this->shared_from_this()](beast::error_code ec) { self->_on_accept(ec); });
  }

  void send(std::shared_ptr<const std::string> frame) override {
    if (_closing || _finishing) return;
    if (_queued_bytes + frame->size() > _limits.max_queue_bytes) {
      close();
      return;
    }
    _queued_bytes += frame->size();
    _queue.push_back(std::move(frame));
    if (_queue.size() == 1) _write_next();
  }

  void finish() override {
    if (_queue.empty()) return close();
    _finishing = true;
  }

  void close() override {
    if (_closing) return;
    _closing = true;
    beast::error_code ec;
    beast::get_lowest_layer(_ws).socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(_ws).socket().close(ec);
  }

 private:
  void _on_accept(beast::error_code ec) {
    if (ec) return;
    _conn = _lobby.attach(this, _remote);
    _attached = true;
    _last = std::chrono::steady_clock::now();
    _credit = _limits.burst;
    _read_next();
  }

  void _read_next() {
    _ws.async_read(_buffer, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      self->_on_read(ec);
    });
  }

  void _on_read(beast::error_code ec) {
    if (ec) return _finish();
    if (!_take_credit()) {
      close();
      return _finish();
    }
    if (!_ws.got_text()) {
      _lobby.refuse(_conn, "Mensagem inválida.");
    } else if (_buffer.size() > _limits.max_message) {
      _lobby.refuse(_conn, "Mensagem grande demais.");
    } else {
      auto data = _buffer.cdata();
      _lobby.handle(_conn, std::string_view(static_cast<const char*>(data.data()), data.size()));
    }
    _buffer.consume(_buffer.size());
    if (_closing) return _finish();
    _read_next();
  }

  bool _take_credit() {
    const auto now = std::chrono::steady_clock::now();
    _credit = std::min(_limits.burst,
                       _credit + std::chrono::duration<double>(now - _last).count() * _limits.rate);
    _last = now;
    if (_credit < 1) return false;
    _credit -= 1;
    return true;
  }

  void _write_next() {
    _ws.text(true);
    _ws.async_write(boost::asio::buffer(*_queue.front()),
                    [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                      self->_on_write(ec);
                    });
  }

  void _on_write(beast::error_code ec) {
    if (ec) {
      _queue.clear();
      _queued_bytes = 0;
      close();
      return;
    }
    _queued_bytes -= _queue.front()->size();
    _queue.pop_front();
    if (_queue.empty() && _finishing) return close();
    if (!_queue.empty() && !_closing) _write_next();
  }

  // The read loop has ended: the lobby forgets this connection now, not when the last
  // handler lets go of the session.
  void _finish() {
    if (!_attached) return;
    _attached = false;
    _lobby.detach(_conn);
  }

  websocket::stream<Stream> _ws;
  Lobby& _lobby;
  const Limits& _limits;
  std::string _remote;
  beast::flat_buffer _buffer;
  std::deque<std::shared_ptr<const std::string>> _queue;
  std::size_t _queued_bytes = 0;
  bool _closing = false;
  bool _finishing = false;  // close once the queue is empty
  bool _attached = false;
  Lobby::ConnId _conn = 0;
  double _credit = 0;
  std::chrono::steady_clock::time_point _last{};
};

}  // namespace relay
