#pragma once
// A stream layer under the WebSocket stream that lets a session put every frame of its queue on
// the wire in one write: while the session holds it, what the WebSocket stream writes (each
// message framed by Beast as usual) is gathered into one buffer and reported written at once;
// `flush` then writes the lot and calls back. Writes made while nothing is held (control frames,
// the close) go out as soon as the write in flight ends, their callers waiting for it. Reads pass
// straight through, and each one that brought bytes is told (`on_bytes`) before the WebSocket
// stream sees them: the first byte of a message is known here, while the stream above says
// nothing of a message until its header is whole. At most one write of the layer below is in
// flight, so held frames, pings and the close can never interleave on the socket.

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace relay {

template <class Next>
class GatheredStream {
 public:
  using executor_type = typename Next::executor_type;

  explicit GatheredStream(Next&& next) : _next(std::move(next)) {}

  executor_type get_executor() noexcept { return _next.get_executor(); }
  Next& next_layer() noexcept { return _next; }
  const Next& next_layer() const noexcept { return _next; }

  // Called on every read that brought bytes, before its caller hears of them.
  void on_bytes(std::function<void()> f) { _on_bytes = std::move(f); }

  template <class Buffers, class Handler>
  void async_read_some(const Buffers& buffers, Handler&& handler) {
    if (!_on_bytes) return _next.async_read_some(buffers, std::forward<Handler>(handler));
    _next.async_read_some(buffers, [this, h = std::forward<Handler>(handler)](
                                       boost::beast::error_code ec, std::size_t n) mutable {
      if (n > 0) _on_bytes();
      std::move(h)(ec, n);
    });
  }

  template <class Buffers, class Handler>
  void async_write_some(const Buffers& buffers, Handler&& handler) {
    namespace beast = boost::beast;
    if (_failed) {
      boost::asio::post(get_executor(),
                        beast::bind_front_handler(std::forward<Handler>(handler), _failed, 0));
      return;
    }
    std::size_t n = 0;
    for (auto it = boost::asio::buffer_sequence_begin(buffers);
         it != boost::asio::buffer_sequence_end(buffers); ++it) {
      const boost::asio::const_buffer b(*it);
      _pending.append(static_cast<const char*>(b.data()), b.size());
      n += b.size();
    }
    if (_holding) {
      boost::asio::post(get_executor(), beast::bind_front_handler(std::forward<Handler>(handler),
                                                                  beast::error_code{}, n));
      return;
    }
    // Its caller's handler keeps the session (and so this layer) alive until the write ends.
    _waiters.emplace_back([h = std::forward<Handler>(handler), n](beast::error_code ec) mutable {
      std::move(h)(ec, ec ? 0 : n);
    });
    if (!_writing) _write();
  }

  // From now until `flush`, writes are gathered.
  void hold() { _holding = true; }
  // Writes what was gathered; `done` (which must keep the session alive) hears how it went.
  template <class Handler>
  void flush(Handler&& done) {
    _holding = false;
    if (_failed) {
      boost::asio::post(get_executor(),
                        boost::beast::bind_front_handler(std::forward<Handler>(done), _failed));
      return;
    }
    _waiters.emplace_back(std::forward<Handler>(done));
    if (!_writing) _write();
  }

 private:
  // A caller's completion handler; Beast's are move-only, so std::function cannot hold them.
  class Waiter {
   public:
    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, Waiter>) Waiter(F&& f)
        : _f(std::make_unique<Impl<std::decay_t<F>>>(std::forward<F>(f))) {}
    void operator()(boost::beast::error_code ec) { _f->call(ec); }

   private:
    struct Base {
      virtual ~Base() = default;
      virtual void call(boost::beast::error_code ec) = 0;
    };
    template <class F>
    struct Impl : Base {
      template <class G>
      explicit Impl(G&& g) : f(std::forward<G>(g)) {}
      void call(boost::beast::error_code ec) override { std::move(f)(ec); }
      F f;
    };
    std::unique_ptr<Base> _f;
  };

  void _write() {
    if (_pending.empty()) {
      // Nothing to write (a flush of an empty hold): answer on the next turn, never inline.
      auto waiters = std::move(_waiters);
      _waiters.clear();
      boost::asio::post(get_executor(), [waiters = std::move(waiters)]() mutable {
        for (auto& w : waiters) w({});
      });
      return;
    }
    _writing = true;
    _out.swap(_pending);
    _pending.clear();
    boost::asio::async_write(
        _next, boost::asio::buffer(_out),
        [this, waiters = std::move(_waiters)](boost::beast::error_code ec, std::size_t) mutable {
          _writing = false;
          _out.clear();
          if (ec) _failed = ec;
          // Anything written meanwhile goes next, unless a hold is still gathering it.
          if (!_holding && !_waiters.empty()) _write();
          for (auto& w : waiters) w(ec);
        });
    _waiters.clear();
  }

  Next _next;
  std::function<void()> _on_bytes;
  std::string _pending, _out;
  std::vector<Waiter> _waiters;  // callers waiting for what is pending to be written
  bool _holding = false;
  bool _writing = false;
  boost::beast::error_code _failed;
};

// The WebSocket close ends with a teardown of the layer below, once what is pending is written.
template <class Next, class Handler>
void async_teardown(boost::beast::role_type role, GatheredStream<Next>& s, Handler&& handler) {
  s.flush([&s, role, h = std::forward<Handler>(handler)](boost::beast::error_code) mutable {
    using boost::beast::websocket::async_teardown;
    async_teardown(role, s.next_layer(), std::move(h));
  });
}

template <class Next>
void teardown(boost::beast::role_type role, GatheredStream<Next>& s, boost::beast::error_code& ec) {
  using boost::beast::websocket::teardown;
  teardown(role, s.next_layer(), ec);
}

}  // namespace relay
