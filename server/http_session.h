/*
 * Each step of a connection starts the next from its completion handler: `run`, `_read`,
 * `_on_read`, then either a handover to `WsSession` or one response and `_close`. The handlers
 * hold a shared pointer to the session, which keeps the stream, buffer and parser alive while an
 * operation is pending; when a step fails and starts nothing more, the last pointer goes and the
 * session ends with it.
 */
#pragma once
// The first moments of a connection: the TLS handshake when the server has a certificate, then
// one HTTP request read under a timeout and a size limit. An upgrade request for "/ws" becomes a
// `WsSession`; "GET /health" gets a small JSON of live rooms and connections; anything else 404.

#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "lobby.h"
#include "session_limits.h"
#include "ws_session.h"

namespace relay {

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// Must be owned by a `shared_ptr` before `run`, since `shared_from_this` needs one. The lobby and
// limits are held by reference and must outlive the session.
template <class Stream>
class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>> {
 public:
  HttpSession(Stream&& stream, Lobby& lobby, const Limits& limits, std::string remote)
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
    // A Beast parser reads one message only, so it sits in an optional and is built afresh here,
    // with its limits set before the read begins.
    _parser.emplace();
    _parser->body_limit(_limits.max_http_body);
    _parser->header_limit(8192);
    // Restarts the clock, so a TLS client gets the full `handshake` time for its handshake and
    // again for its request.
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
      // The stream is moved out, so nothing here may touch `_stream` afterwards; returning without
      // a new operation lets this session go.
      std::make_shared<WsSession<Stream>>(std::move(_stream), _lobby, _limits, _remote)
          ->run(_parser->release());
      return;
    }
    auto res = std::make_shared<http::response<http::string_body>>();
    res->version(req.version());
    // One request per connection: `_close` follows the write whatever its result.
    res->keep_alive(false);
    res->set(http::field::server, "tavro-relay");
    if (path == "/health" &&
        (req.method() == http::verb::get || req.method() == http::verb::head)) {
      res->result(http::status::ok);
      res->set(http::field::content_type, "application/json");
      res->body() = "{\"rooms\":" + std::to_string(_lobby.room_count()) +
                    ",\"connections\":" + std::to_string(_lobby.connection_count()) + "}";
    } else {
      res->result(http::status::not_found);
      res->set(http::field::content_type, "text/plain");
      res->body() = "not found\n";
    }
    // Sets Content-Length from the body, so it has to come after the body is filled in.
    res->prepare_payload();
    // `async_write` keeps only a reference to the response, so the handler holds `res` until the
    // write is done.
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
  Lobby& _lobby;
  const Limits& _limits;
  std::string _remote;
  beast::flat_buffer _buffer;
  std::optional<http::request_parser<http::string_body>> _parser;
};

}  // namespace relay
