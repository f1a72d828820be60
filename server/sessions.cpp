#include "sessions.h"

#include <algorithm>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "peer.h"
#include "switchboard.h"

namespace relay {

namespace {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// One WebSocket connection, over TCP or TLS. It reads one frame at a time and hands it to the
// lobby, and writes from its own queue with exactly one write in flight. The queue is capped in
// bytes: a client that stops reading is closed rather than allowed to grow the server's memory.
// Frames arrive under a rate limit (a token bucket); a client far beyond it is closed too.
// The session keeps itself alive through its pending operations (`shared_from_this`).
template <class Stream>
class WsSession : public Peer, public std::enable_shared_from_this<WsSession<Stream>> {
 public:
  WsSession(Stream&& stream, Switchboard& lobby, const Limits& limits, std::string remote)
      : _ws(std::move(stream)), _lobby(lobby), _limits(limits), _remote(std::move(remote)) {}

  ~WsSession() override {
    if (_attached) _lobby.detach(_conn);
  }

  void run(http::request<http::string_body> req) {
    beast::get_lowest_layer(_ws).expires_never();
    websocket::stream_base::timeout t{};
    t.handshake_timeout = _limits.handshake;
    t.idle_timeout = _limits.idle;
    // A connection that says nothing is pinged at half the idle time; one that does not even
    // answer is a dead path (a phone out of reach), and its partner should know within seconds.
    t.keep_alive_pings = true;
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
  Switchboard& _lobby;
  const Limits& _limits;
  std::string _remote;
  beast::flat_buffer _buffer;
  std::deque<std::shared_ptr<const std::string>> _queue;
  std::size_t _queued_bytes = 0;
  bool _closing = false;
  bool _finishing = false;  // close once the queue is empty
  bool _attached = false;
  Switchboard::ConnId _conn = 0;
  double _credit = 0;
  std::chrono::steady_clock::time_point _last{};
};

// The first moments of a connection: the TLS handshake when the server has a certificate, then
// one HTTP request read under a timeout and a size limit. An upgrade request for "/ws" becomes a
// `WsSession`; "GET /health" gets a small JSON of live rooms and connections; anything else 404.
template <class Stream>
class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>> {
 public:
  HttpSession(Stream&& stream, Switchboard& lobby, const Limits& limits, std::string remote)
      : _stream(std::move(stream)), _lobby(lobby), _limits(limits), _remote(std::move(remote)) {}

  void run() {
    beast::get_lowest_layer(_stream).expires_after(_limits.handshake);
    if constexpr (std::is_same_v<Stream, TlsStream>) {
      _stream.async_handshake(boost::asio::ssl::stream_base::server,
                              [self = this->shared_from_this()](beast::error_code ec) {
                                if (!ec) self->_read();
                              });
    } else {
      _read();
    }
  }

 private:
  void _read() {
    _parser.emplace();
    _parser->body_limit(_limits.max_http_body);
    _parser->header_limit(8192);
    beast::get_lowest_layer(_stream).expires_after(_limits.handshake);
    http::async_read(_stream, _buffer, *_parser,
                     [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                       self->_on_read(ec);
                     });
  }

  void _on_read(beast::error_code ec) {
    if (ec) return;
    auto& req = _parser->get();
    std::string path(req.target());
    if (auto q = path.find('?'); q != std::string::npos) path.resize(q);

    if (websocket::is_upgrade(req) && path == "/ws") {
      std::make_shared<WsSession<Stream>>(std::move(_stream), _lobby, _limits, _remote)
          ->run(_parser->release());
      return;
    }
    auto res = std::make_shared<http::response<http::string_body>>();
    res->version(req.version());
    res->keep_alive(false);
    res->set(http::field::server, "tavro-relay");
    if (path == "/health" &&
        (req.method() == http::verb::get || req.method() == http::verb::head)) {
      res->result(http::status::ok);
      res->set(http::field::content_type, "application/json");
      res->body() = "{\"rooms\":" + std::to_string(_lobby.room_count()) +
                    ",\"connections\":" + std::to_string(_lobby.connection_count()) +
                    ",\"reports_ranked\":" + std::to_string(_lobby.reports_ranked()) +
                    ",\"reports_refused\":" + std::to_string(_lobby.reports_refused()) + "}";
    } else {
      res->result(http::status::not_found);
      res->set(http::field::content_type, "text/plain");
      res->body() = "not found\n";
    }
    res->prepare_payload();
    http::async_write(
        _stream, *res,
        [self = this->shared_from_this(), res](beast::error_code, std::size_t) { self->_close(); });
  }

  void _close() {
    beast::error_code ec;
    beast::get_lowest_layer(_stream).socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both,
                                                       ec);
    beast::get_lowest_layer(_stream).socket().close(ec);
  }

  Stream _stream;
  Switchboard& _lobby;
  const Limits& _limits;
  std::string _remote;
  beast::flat_buffer _buffer;
  std::optional<http::request_parser<http::string_body>> _parser;
};

}  // namespace

void serve_connection(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context* tls,
                      Switchboard& lobby, const Limits& limits, std::string remote) {
  if (tls) {
    std::make_shared<HttpSession<TlsStream>>(TlsStream(std::move(socket), *tls), lobby, limits,
                                             std::move(remote))
        ->run();
  } else {
    std::make_shared<HttpSession<PlainStream>>(PlainStream(std::move(socket)), lobby, limits,
                                               std::move(remote))
        ->run();
  }
}

}  // namespace relay
