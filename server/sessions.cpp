#include "sessions.h"

#include <algorithm>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include "gathered_stream.h"
#include "http_route.h"
#include "metrics.h"
#include "peer.h"
#include "relay_frame.h"
#include "static_reply.h"
#include "switchboard.h"

namespace relay {

namespace {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// One WebSocket connection, over TCP or TLS. It reads one frame at a time and hands it to the
// lobby, or, for race traffic while it is paired with its partner, straight to the partner's
// session. It writes from its own queue with exactly one write in flight, which carries every
// frame queued when it starts (`GatheredStream`). The queue is capped in
// bytes: a client that stops reading is closed rather than allowed to grow the server's memory.
// Frames arrive under a rate limit (a token bucket); a client far beyond it is closed too.
// A message must arrive whole within its deadline of its first byte: trickling a frame in a byte
// at a time, often enough to pass for activity, does not keep a connection open. When the server
// stops, the session says so with a close frame (going away) after the write in flight, so the
// client reconnects at once. The session keeps itself alive through its pending operations
// (`shared_from_this`).
template <class Stream>
class WsSession : public Peer, public std::enable_shared_from_this<WsSession<Stream>> {
 public:
  WsSession(Stream&& stream, const Services& sv, Admission::Ticket ticket, std::string remote)
      : _ws(std::move(stream)),
        _lobby(sv.lobby),
        _limits(sv.limits),
        _metrics(sv.metrics),
        _ticket(std::move(ticket)),
        _remote(std::move(remote)),
        _deadline(_ws.get_executor()) {}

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

  // The lobby calls these from whichever I/O thread handed it a frame: the work runs on this
  // session's own loop, at once when that is the calling thread.
  void send(std::shared_ptr<const std::string> frame) override {
    _on_own_loop(
        [frame = std::move(frame)](WsSession& s) mutable { s._enqueue(std::move(frame), {}); });
  }
  void relay(std::shared_ptr<const std::string> frame) override {
    _on_own_loop([frame = std::move(frame), at = std::chrono::steady_clock::now()](
                     WsSession& s) mutable { s._enqueue(std::move(frame), at); });
  }
  void finish() override {
    _on_own_loop([](WsSession& s) {
      if (s._queue.empty()) return s._close();
      s._finishing = true;
    });
  }
  void close() override {
    _on_own_loop([](WsSession& s) { s._close(); });
  }
  std::weak_ptr<Peer> handle() override { return this->weak_from_this(); }
  void link(std::shared_ptr<const Pairing> pairing, bool identified) override {
    std::lock_guard lock(_link_mutex);
    _pairing = std::move(pairing);
    _identified = identified;
  }
  void relay_paired(std::shared_ptr<const Pairing> pairing,
                    std::shared_ptr<const std::string> frame) override {
    _on_own_loop([pairing = std::move(pairing), frame = std::move(frame),
                  at = std::chrono::steady_clock::now()](WsSession& s) mutable {
      // Checked where it is queued, so nothing the pair sent reaches this client after it
      // heard of the change that ended the pairing.
      if (pairing->live()) s._enqueue(std::move(frame), at);
    });
  }

 private:
  template <class F>
  void _on_own_loop(F&& f) {
    // Null while the session is being destroyed: it is detaching, nothing more reaches it.
    auto self = this->weak_from_this().lock();
    if (!self) return;
    boost::asio::dispatch(_ws.get_executor(),
                          [self, f = std::forward<F>(f)]() mutable { f(*self); });
  }

  void _close() {
    if (_closing) return;
    _closing = true;
    _deadline.cancel();
    beast::error_code ec;
    beast::get_lowest_layer(_ws).socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(_ws).socket().close(ec);
  }

  struct Out {
    std::shared_ptr<const std::string> frame;
    std::chrono::steady_clock::time_point relayed_at;  // set for race traffic only
  };

  void _enqueue(std::shared_ptr<const std::string> frame,
                std::chrono::steady_clock::time_point relayed_at) {
    if (_closing || _finishing || _going_away) return;
    if (_queued_bytes + frame->size() > _limits.max_queue_bytes) {
      _metrics.refused(Refusal::SlowReader);
      return _close();
    }
    _queued_bytes += frame->size();
    _queue.push_back({std::move(frame), relayed_at});
    if (_queue.size() == 1) _write_next();
  }

  // Runs on any thread: the close itself happens on the session's own.
  void _on_going_away() {
    boost::asio::post(_ws.get_executor(), [self = this->shared_from_this()] {
      if (self->_closing || self->_going_away) return;
      self->_going_away = true;
      if (self->_queue.empty()) self->_say_going_away();
      // otherwise after the write in flight (`_on_write`)
    });
  }

  void _say_going_away() {
    _queue.clear();
    _queued_bytes = 0;
    _ws.async_close(websocket::close_code::going_away,
                    [self = this->shared_from_this()](beast::error_code) {});
  }

  void _on_accept(beast::error_code ec) {
    if (ec) return;
    _ticket.on_going_away([weak = this->weak_from_this()] {
      if (auto self = weak.lock()) self->_on_going_away();
    });
    // Runs inside a read of this session, which holds the session alive.
    _ws.next_layer().on_bytes([this] { _bytes_came(); });
    _ws.control_callback([this](websocket::frame_type, beast::string_view) { _control_came(); });
    _conn = _lobby.attach(this, _remote);
    _attached = true;
    _last = std::chrono::steady_clock::now();
    _credit = _limits.burst;
    _read_next();
  }

  void _read_next() {
    _ws.async_read_some(_buffer, _limits.hard_message,
                        [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                          self->_on_read_some(ec);
                        });
  }

  // The deadline of a message runs from its first byte: from the first read that brings bytes
  // after the one before was whole (a byte of a header counts, though the WebSocket stream tells
  // of a message only once its header is in). Bytes that were a ping or a pong, not a message,
  // stop it again. What came in the same read as the end of the message before is counted from
  // the next read, or from the header.
  void _bytes_came() {
    _last_bytes_at = std::chrono::steady_clock::now();
    if (!_message_since) _arm(_last_bytes_at);
  }

  void _control_came() {
    if (_message_started) return;  // a control frame between the fragments of a message
    _message_since.reset();
    _deadline.cancel();
  }

  void _arm(std::chrono::steady_clock::time_point since) {
    _message_since = since;
    _deadline.expires_at(since + _limits.message_deadline);
    _deadline.async_wait([self = this->shared_from_this()](beast::error_code wec) {
      if (wec) return;
      self->_metrics.refused(Refusal::FrameDeadline);
      self->_close();
    });
  }

  void _on_read_some(beast::error_code ec) {
    if (ec) {
      _deadline.cancel();
      return _finish();
    }
    if (_ws.is_message_done()) {
      _message_started = false;
      _message_since.reset();
      _deadline.cancel();
      return _on_read();
    }
    if (!_message_started) {
      _message_started = true;
      if (!_message_since) _arm(_last_bytes_at);
    }
    _read_next();
  }

  void _on_read() {
    _metrics.message_in(_buffer.size());
    if (!_take_credit()) {
      _metrics.refused(Refusal::Flood);
      _close();
      return _finish();
    }
    if (!_ws.got_text()) {
      _metrics.refused(Refusal::Oversized);
      _lobby.refuse(_conn, tavro::protocol::RefusalCode::BadMessage);
    } else if (_buffer.size() > _limits.max_message) {
      _metrics.refused(Refusal::Oversized);
      _lobby.refuse(_conn, tavro::protocol::RefusalCode::TooLarge);
    } else {
      auto data = _buffer.cdata();
      const std::string_view text(static_cast<const char*>(data.data()), data.size());
      if (is_relay_frame(text))
        _relay(std::make_shared<const std::string>(text));
      else
        _lobby.handle(_conn, text);
    }
    _buffer.consume(_buffer.size());
    if (_closing) return _finish();
    _read_next();
  }

  void _relay(std::shared_ptr<const std::string> frame) {
    std::shared_ptr<const Pairing> pairing;
    bool identified;
    {
      std::lock_guard lock(_link_mutex);
      pairing = _pairing;
      identified = _identified;
    }
    if (pairing) {
      if (!pairing->live()) return;
      if (auto partner = pairing->other(this))
        partner->relay_paired(std::move(pairing), std::move(frame));
      return;
    }
    // Not yet a player: the lobby answers; a partner on another instance: the lobby passes it on.
    // A player with nobody connected to pair with has nowhere to send it.
    if (!identified) _lobby.relay(_conn, std::move(frame));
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

  // Every frame queued now goes in this write: each is framed by the WebSocket stream into the
  // gathering layer, which then writes them all at once.
  void _write_next() {
    _ws.next_layer().hold();
    _batch = _queue.size();
    _framed = 0;
    _frame_next();
  }

  void _frame_next() {
    _ws.text(true);
    _ws.async_write(boost::asio::buffer(*_queue[_framed].frame),
                    [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                      self->_on_framed(ec);
                    });
  }

  void _on_framed(beast::error_code ec) {
    if (!ec && ++_framed < _batch) return _frame_next();
    _ws.next_layer().flush([self = this->shared_from_this(), ec](beast::error_code fec) {
      self->_on_write(ec ? ec : fec);
    });
  }

  void _on_write(beast::error_code ec) {
    if (ec) {
      _queue.clear();
      _queued_bytes = 0;
      return _close();
    }
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < _batch; ++i) {
      const Out& done = _queue.front();
      _metrics.message_out(done.frame->size());
      if (done.relayed_at != std::chrono::steady_clock::time_point{})
        _metrics.relayed(now - done.relayed_at);
      _queued_bytes -= done.frame->size();
      _queue.pop_front();
    }
    if (_going_away) return _say_going_away();
    if (_queue.empty() && _finishing) return _close();
    if (!_queue.empty() && !_closing) _write_next();
  }

  // The read loop has ended: the lobby forgets this connection now, not when the last
  // handler lets go of the session.
  void _finish() {
    _deadline.cancel();
    if (!_attached) return;
    _attached = false;
    _lobby.detach(_conn);
  }

  websocket::stream<GatheredStream<Stream>> _ws;
  Switchboard& _lobby;
  const Limits& _limits;
  Metrics& _metrics;
  Admission::Ticket _ticket;
  std::string _remote;
  boost::asio::steady_timer _deadline;
  bool _message_started = false;  // the WebSocket stream has begun to hand over a message
  // When the bytes of the message being read began to come; none between messages.
  std::optional<std::chrono::steady_clock::time_point> _message_since;
  std::chrono::steady_clock::time_point _last_bytes_at{};
  beast::flat_buffer _buffer;
  std::deque<Out> _queue;
  std::size_t _queued_bytes = 0;
  std::size_t _batch = 0;   // frames from the queue's front in the write in flight
  std::size_t _framed = 0;  // of those, handed to the WebSocket stream so far
  // Set by the lobby from any thread, read by this session's own.
  std::mutex _link_mutex;
  std::shared_ptr<const Pairing> _pairing;
  bool _identified = false;
  bool _closing = false;
  bool _finishing = false;   // close once the queue is empty
  bool _going_away = false;  // the server is stopping: a close frame, then nothing more
  bool _attached = false;
  Switchboard::ConnId _conn = 0;
  double _credit = 0;
  std::chrono::steady_clock::time_point _last{};
};

// The first moments of a connection: the TLS handshake when the server has a certificate (a
// plain HTTP request there is answered in plain HTTP: sent on to https://), then HTTP requests
// read under a timeout and a size limit. An upgrade request for "/ws" becomes a `WsSession`;
// "GET /health" gets a small JSON of live rooms and connections, "GET /metrics" the Prometheus
// text, other GETs the --web files; anything else 404 (`page_for`, http_route.h). Each request must
// arrive whole within the handshake limit. The connection stays open for the next request unless
// the client asks to close it (a page's files come over one or two connections, not one each, which
// on a phone's link saves a round trip or two a file), up to KEEP_ALIVE_REQUESTS of them; an idle
// one is closed when the handshake limit runs out.
template <class Stream>
class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>> {
 public:
  static constexpr int KEEP_ALIVE_REQUESTS = 100;

  HttpSession(Stream&& stream, const Services& sv, Admission::Ticket ticket, std::string remote)
      : _stream(std::move(stream)),
        _sv(sv),
        _lobby(sv.lobby),
        _limits(sv.limits),
        _ticket(std::move(ticket)),
        _remote(std::move(remote)) {}

  void run() {
    beast::get_lowest_layer(_stream).expires_after(_limits.handshake);
    if constexpr (std::is_same_v<Stream, TlsStream>) {
      // The first bytes tell a TLS client hello from a plain HTTP request typed as http://.
      beast::async_detect_ssl(beast::get_lowest_layer(_stream), _buffer,
                              [self = this->shared_from_this()](beast::error_code ec, bool tls) {
                                if (ec) return;
                                if (!tls) return self->_plain_request();
                                self->_stream.async_handshake(
                                    boost::asio::ssl::stream_base::server, self->_buffer.data(),
                                    [self](beast::error_code hec, std::size_t used) {
                                      if (hec) return;
                                      self->_buffer.consume(used);
                                      self->_read();
                                    });
                              });
    } else {
      _read();
    }
  }

 private:
  void _new_parser() {
    _parser.emplace();
    limit_request(*_parser, _limits);
    beast::get_lowest_layer(_stream).expires_after(_limits.handshake);
  }

  void _read() {
    _new_parser();
    http::async_read(_stream, _buffer, *_parser,
                     [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                       self->_on_read(ec);
                     });
  }

  // A plain request on the TLS port, read and answered in plain HTTP under the TLS layer.
  void _plain_request() {
    _new_parser();
    auto& tcp = beast::get_lowest_layer(_stream);
    http::async_read(tcp, _buffer, *_parser,
                     [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return;
                       auto res = std::make_shared<http::response<http::string_body>>();
                       res->version(self->_parser->get().version());
                       res->set(http::field::server, "tavro-relay");
                       plain_on_tls_port(self->_parser->get(), *res);
                       res->prepare_payload();
                       if (self->_parser->get().method() == http::verb::head) res->body().clear();
                       http::async_write(
                           beast::get_lowest_layer(self->_stream), *res,
                           [self, res](beast::error_code, std::size_t) { self->_close(); });
                     });
  }

  void _on_read(beast::error_code ec) {
    if (ec) return;
    auto& req = _parser->get();
    const HttpPage page = page_for(req, _limits.web != nullptr);
    if (page == HttpPage::WebSocket) {
      std::make_shared<WsSession<Stream>>(std::move(_stream), _sv, std::move(_ticket), _remote)
          ->run(_parser->release());
      return;
    }
    auto res = std::make_shared<http::response<http::string_body>>();
    res->version(req.version());
    res->keep_alive(req.keep_alive() && ++_served < KEEP_ALIVE_REQUESTS);
    res->set(http::field::server, "tavro-relay");
    if (page == HttpPage::Health) {
      res->result(http::status::ok);
      res->set(http::field::content_type, "application/json");
      res->body() = "{\"rooms\":" + std::to_string(_lobby.room_count()) +
                    ",\"connections\":" + std::to_string(_lobby.connection_count()) +
                    ",\"reports_ranked\":" + std::to_string(_lobby.reports_ranked()) +
                    ",\"reports_refused\":" + std::to_string(_lobby.reports_refused()) + "}";
    } else if (page == HttpPage::Metrics) {
      res->result(http::status::ok);
      res->set(http::field::content_type, "text/plain; version=0.0.4; charset=utf-8");
      res->body() = _sv.metrics.text({_sv.admission.count(), _lobby.connection_count(),
                                      _lobby.room_count(), _lobby.player_count()});
    } else if (page == HttpPage::WebFile) {
      serve_static(*_limits.web, req, *res);
    } else {
      res->result(http::status::not_found);
      res->set(http::field::content_type, "text/plain");
      res->body() = "not found\n";
    }
    if (req.method() == http::verb::head) {
      // The length a GET would carry, without the body.
      if (!res->has_content_length()) res->content_length(res->body().size());
      res->body().clear();
    } else {
      res->prepare_payload();
    }
    http::async_write(_stream, *res,
                      [self = this->shared_from_this(), res](beast::error_code ec, std::size_t) {
                        if (ec || !res->keep_alive()) return self->_close();
                        self->_read();
                      });
  }

  void _close() {
    beast::error_code ec;
    beast::get_lowest_layer(_stream).socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both,
                                                       ec);
    beast::get_lowest_layer(_stream).socket().close(ec);
  }

  Stream _stream;
  const Services& _sv;
  Switchboard& _lobby;
  const Limits& _limits;
  Admission::Ticket _ticket;
  std::string _remote;
  beast::flat_buffer _buffer;
  std::optional<http::request_parser<http::string_body>> _parser;
  int _served = 0;  // requests answered on this connection
};

}  // namespace

void serve_connection(boost::asio::ip::tcp::socket socket,
                      std::shared_ptr<boost::asio::ssl::context> tls, const Services& services,
                      Admission::Ticket ticket, std::string remote) {
  if (tls) {
    std::make_shared<HttpSession<TlsStream>>(TlsStream(std::move(socket), *tls), services,
                                             std::move(ticket), std::move(remote))
        ->run();
  } else {
    std::make_shared<HttpSession<PlainStream>>(PlainStream(std::move(socket)), services,
                                               std::move(ticket), std::move(remote))
        ->run();
  }
}

}  // namespace relay
