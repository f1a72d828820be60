/*
 * Carries WebSocket text messages over TCP or TLS without blocking the frame loop. A link's open()
 * starts a socket on a shared io_context, and the handler of each finished step (resolve, connect,
 * TLS if used, upgrade) starts the next. Handlers run only inside poll(), so nothing advances
 * unless it is called regularly, and the queues, which have no lock, rely on one thread making all
 * the calls. A network step that fails ends in _teardown(), which leaves the socket Closed for
 * good.
 */
#include "services/net_socket.h"

#include <openssl/ssl.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <type_traits>

namespace tavro {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// One connection, used once: _ready never goes back, so reconnecting needs a new object. Each
// pending operation holds a shared_ptr to the socket, which keeps its buffers alive after the
// owner lets go.
template <class Stream>
class BasicSocket : public NetSocket, public std::enable_shared_from_this<BasicSocket<Stream>> {
 public:
  template <class... Args>
  BasicSocket(asio::io_context& ioc, WsUrl url, std::chrono::milliseconds silence,
              Args&&... stream_args)
      : _resolver(ioc),
        _ws(std::forward<Args>(stream_args)...),
        _url(std::move(url)),
        _silence(silence) {}

  // Separate from the constructor because shared_from_this() works only once a shared_ptr owns the
  // object.
  bool start() {
    if constexpr (std::is_same_v<Stream, TlsStream>) {
      auto& ssl = _ws.next_layer();
      boost::system::error_code ec;
      // An OpenSSL client does not insist on a valid certificate by default. The mode requires a
      // trusted chain, the callback a certificate made out to this host.
      ssl.set_verify_mode(asio::ssl::verify_peer, ec);
      if (!ec) ssl.set_verify_callback(asio::ssl::host_name_verification(_url.host), ec);
      if (ec) return false;
      // Name the server we want (SNI) so a shared host shows the right certificate; an address
      // is never sent as a name.
      boost::system::error_code addr_ec;
      // Parsing serves as a test: "localhost" fails, so addr_ec is set and the name is sent; a
      // numeric address parses and skips the call.
      asio::ip::make_address(_url.host, addr_ec);
      if (addr_ec && !SSL_set_tlsext_host_name(ssl.native_handle(), _url.host.c_str()))
        return false;
    }
    _ws.read_message_max(IN_LIMIT);
    _resolver.async_resolve(_url.host, _url.port,
                            [self = this->shared_from_this()](boost::system::error_code ec,
                                                              tcp::resolver::results_type res) {
                              self->_on_resolve(ec, res);
                            });
    return true;
  }

  Ready ready() const override { return _ready; }

  bool send(std::string text) override {
    if (_ready != Ready::Open || _out_bytes + text.size() > OUT_LIMIT) return false;
    _out_bytes += text.size();
    _out.push_back(std::move(text));
    // A size of one means no write is in flight. Otherwise the running write's handler takes the
    // next message, as Beast allows one async_write at a time.
    if (_out.size() == 1) _write_next();
    return true;
  }

  std::optional<std::string> take() override {
    if (_in.empty()) return std::nullopt;
    std::string s = std::move(_in.front());
    _in.pop_front();
    _in_bytes -= s.size();
    // A full queue left no read pending, so reading has to restart here. Testing _paused keeps a
    // second read from starting beside a pending one.
    if (_paused && _in_bytes < IN_QUEUE_LIMIT && _ready == Ready::Open) {
      _paused = false;
      _read_next();
    }
    return s;
  }

  void close() override {
    if (_ready == Ready::Closed || _ready == Ready::Closing) return;
    // With no write in flight _out is empty, so a closing handshake loses nothing queued. In the
    // other cases the connection is cut at once, along with any unsent messages.
    if (_ready == Ready::Open && !_writing) {
      _ready = Ready::Closing;
      _ws.async_close(
          websocket::close_code::normal,
          [self = this->shared_from_this()](boost::system::error_code) { self->_teardown(); });
      return;
    }
    _teardown();
  }

 private:
  void _on_resolve(boost::system::error_code ec, const tcp::resolver::results_type& res) {
    // close() may come when a successful result is already waiting to be handled; without the
    // state test the attempt would carry on. The later steps test it for the same reason.
    if (ec || _ready != Ready::Connecting) return _teardown();
    beast::get_lowest_layer(_ws).async_connect(
        res, [self = this->shared_from_this()](boost::system::error_code cec,
                                               const tcp::endpoint&) { self->_on_connect(cec); });
  }

  void _on_connect(boost::system::error_code ec) {
    if (ec || _ready != Ready::Connecting) return _teardown();
    boost::system::error_code ignored;
    beast::get_lowest_layer(_ws).socket().set_option(tcp::no_delay(true), ignored);
    if constexpr (std::is_same_v<Stream, TlsStream>) {
      _ws.next_layer().async_handshake(
          asio::ssl::stream_base::client,
          [self = this->shared_from_this()](boost::system::error_code hec) {
            if (hec || self->_ready != Ready::Connecting) return self->_teardown();
            self->_handshake();
          });
    } else {
      _handshake();
    }
  }

  void _handshake() {
    websocket::stream_base::timeout t{};
    // In Beast this also limits the closing handshake, so a silent peer cannot hold the socket in
    // Closing. The steps before the upgrade have no limit here; Net closes an attempt that hangs.
    t.handshake_timeout = std::chrono::seconds(10);
    t.idle_timeout = _silence;
    // Beast pings after half the idle time: with Net's default of 6000 ms, at 3 s of silence,
    // dropping the connection at 6 s.
    t.keep_alive_pings = true;
    _ws.set_option(t);
    _ws.async_handshake(_url.host_header(), _url.target,
                        [self = this->shared_from_this()](boost::system::error_code ec) {
                          if (ec || self->_ready != Ready::Connecting) return self->_teardown();
                          self->_ready = Ready::Open;
                          self->_read_next();
                        });
  }

  void _read_next() {
    _ws.async_read(_buffer,
                   [self = this->shared_from_this()](boost::system::error_code ec, std::size_t) {
                     if (ec) return self->_teardown();
                     self->_in.push_back(beast::buffers_to_string(self->_buffer.cdata()));
                     self->_in_bytes += self->_in.back().size();
                     self->_buffer.consume(self->_buffer.size());
                     // Checked after queuing, so the queue can pass its limit by one message: one
                     // byte below it, another read still starts.
                     if (self->_in_bytes < IN_QUEUE_LIMIT) {
                       self->_read_next();
                     } else {
                       self->_paused = true;
                     }
                   });
  }

  void _write_next() {
    _writing = true;
    _ws.text(true);
    // asio::buffer only points at the text, so the front must stay in place until the handler
    // runs; push_back on a deque does not move it.
    _ws.async_write(asio::buffer(_out.front()),
                    [self = this->shared_from_this()](boost::system::error_code ec, std::size_t) {
                      self->_writing = false;
                      if (ec || self->_ready != Ready::Open) {
                        self->_out.clear();
                        self->_out_bytes = 0;
                        if (ec) self->_teardown();
                        return;
                      }
                      self->_out_bytes -= self->_out.front().size();
                      self->_out.pop_front();
                      if (!self->_out.empty()) self->_write_next();
                    });
  }

  void _teardown() {
    // Closing the TCP socket makes pending operations fail, and their handlers call this again;
    // the test ends those calls.
    if (_ready == Ready::Closed) return;
    _ready = Ready::Closed;
    _resolver.cancel();
    boost::system::error_code ec;
    auto& sock = beast::get_lowest_layer(_ws).socket();
    if (sock.is_open()) {
      sock.shutdown(tcp::socket::shutdown_both, ec);
      sock.close(ec);
    }
    // The buffer of a write in flight stays until its handler runs.
    if (!_writing) {
      _out.clear();
      _out_bytes = 0;
    }
  }

  tcp::resolver _resolver;
  websocket::stream<Stream> _ws;
  WsUrl _url;
  std::chrono::milliseconds _silence;
  Ready _ready = Ready::Connecting;
  beast::flat_buffer _buffer;
  std::deque<std::string> _in;
  std::size_t _in_bytes = 0;
  bool _paused = false;  // no read in flight because the queue is full
  std::deque<std::string> _out;
  std::size_t _out_bytes = 0;
  bool _writing = false;
};

// The sockets' io_context and the TLS context they share; the context goes last, after the
// io_context has freed the handlers that still hold streams using it.
class AsioLink : public NetLink {
 public:
  explicit AsioLink(std::string ca_file) : _ca_file(std::move(ca_file)) {}
  ~AsioLink() override { _ioc.reset(); }

  std::shared_ptr<NetSocket> open(const WsUrl& url, std::chrono::milliseconds silence) override {
    try {
      if (url.tls) {
        auto* tls = _tls_context();
        if (!tls) return nullptr;
        auto s = std::make_shared<BasicSocket<TlsStream>>(*_ioc, url, silence, *_ioc, *tls);
        return s->start() ? s : nullptr;
      }
      auto s = std::make_shared<BasicSocket<PlainStream>>(*_ioc, url, silence, *_ioc);
      return s->start() ? s : nullptr;
    } catch (const std::exception&) {
      return nullptr;
    }
  }

  void poll() override {
    // An io_context that has run out of work is stopped, and without restart() poll() would run
    // nothing, even for a socket opened since.
    _ioc->restart();
    _ioc->poll();
  }

 private:
  // Stored only once complete, so after a failure the next wss open() builds it afresh.
  asio::ssl::context* _tls_context() {
    if (_tls) return _tls.get();
    try {
      auto ctx = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
      ctx->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                       asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                       asio::ssl::context::no_tlsv1_1);
      ctx->set_default_verify_paths();
      if (!_ca_file.empty()) {
        boost::system::error_code ec;
        // A CA file that cannot be read only means fewer trusted servers.
        ctx->load_verify_file(_ca_file, ec);
      }
      _tls = std::move(ctx);
    } catch (const boost::system::system_error&) {
      return nullptr;
    }
    return _tls.get();
  }

  std::string _ca_file;
  std::unique_ptr<asio::ssl::context> _tls;
  std::unique_ptr<asio::io_context> _ioc = std::make_unique<asio::io_context>(1);
};

}  // namespace

std::unique_ptr<NetLink> NetLink::make(std::string ca_file) {
  return std::make_unique<AsioLink>(std::move(ca_file));
}

}  // namespace tavro
