#include "support/relay_harness.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>

namespace relay::testing {

namespace asio = boost::asio;

// `ioc` is declared first because `ws` is built on it and must be destroyed before it.
struct WsClient::Socket {
  asio::io_context ioc;
  boost::beast::websocket::stream<asio::ip::tcp::socket> ws{ioc};
};

WsClient::WsClient() : _s(std::make_unique<Socket>()) {}
// Defaulted here, where `Socket` is complete, as `unique_ptr` needs that to delete it.
WsClient::~WsClient() = default;

namespace {

// A socket bound to `from` (any port) before it connects, when `from` is given.
void connect_from(asio::ip::tcp::socket& s, unsigned short port, const std::string& from) {
  const asio::ip::tcp::endpoint to(asio::ip::make_address("127.0.0.1"), port);
  // Binding needs an open socket, so it is opened by hand rather than left to `connect`.
  s.open(to.protocol());
  if (!from.empty()) s.bind(asio::ip::tcp::endpoint(asio::ip::make_address(from), 0));
  s.connect(to);
}

}  // namespace

bool WsClient::connect(unsigned short port, const std::string& target, const std::string& from) {
  try {
    connect_from(_s->ws.next_layer(), port, from);
    _s->ws.handshake("127.0.0.1:" + std::to_string(port), target);
    _s->ws.read_message_max(1 << 20);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool WsClient::send(const std::string& text, bool binary) {
  boost::system::error_code ec;
  _s->ws.binary(binary);
  _s->ws.write(asio::buffer(text), ec);
  return !ec;
}

std::optional<std::string> WsClient::recv_raw() {
  // A blocking read would wait for ever: the read runs on the client's own loop for at most ten
  // seconds, and one that got nothing by then is cancelled.
  boost::beast::flat_buffer buf;
  bool done = false;
  boost::system::error_code ec;
  _s->ws.async_read(buf, [&](boost::system::error_code e, std::size_t) {
    done = true;
    ec = e;
  });
  // A context that ran out of work stays stopped; without the restart the next `run_for` would
  // return at once and read nothing.
  _s->ioc.restart();
  _s->ioc.run_for(std::chrono::seconds(10));
  if (!done) {
    boost::system::error_code ignored;
    _s->ws.next_layer().cancel(ignored);
    _s->ioc.restart();
    // Runs the cancelled read's handler now, while `buf`, `done` and `ec`, which the read uses by
    // reference, still exist.
    _s->ioc.run();
    return std::nullopt;
  }
  if (ec) return std::nullopt;
  return boost::beast::buffers_to_string(buf.cdata());
}

bool WsClient::is_open() const {
  return _s->ws.is_open();
}

int WsClient::close_code() const {
  return static_cast<int>(_s->ws.reason().code);
}

std::pair<int, std::string> http_get(unsigned short port, const std::string& target,
                                     const std::string& from) {
  namespace http = boost::beast::http;
  try {
    asio::io_context ioc;
    asio::ip::tcp::socket sock(ioc);
    connect_from(sock, port, from);
    // 11 is Beast's number for HTTP/1.1, which requires the Host header set next.
    http::request<http::empty_body> req(http::verb::get, target, 11);
    req.set(http::field::host, "127.0.0.1");
    http::write(sock, req);
    boost::beast::flat_buffer buf;
    http::response<http::string_body> resp;
    http::read(sock, buf, resp);
    return {static_cast<int>(resp.result_int()), resp.body()};
  } catch (const std::exception&) {
    return {0, ""};
  }
}

}  // namespace relay::testing
