// The page's sockets: the browser's own WebSocket, which connects, speaks TLS and answers the
// relay's pings by itself. Its events arrive between frames from the browser's event loop; they
// only fill the queue and the state, which the frame reads as it reads the desktop socket's.

#include <emscripten/emscripten.h>
#include <emscripten/websocket.h>

#include <algorithm>
#include <vector>

#include "services/net_socket.h"

namespace tavro {

namespace {

std::string url_text(const WsUrl& url) {
  const bool v6 = url.host.find(':') != std::string::npos;
  std::string s = url.tls ? "wss://" : "ws://";
  s += v6 ? "[" + url.host + "]" : url.host;
  s += ":" + url.port + url.target;
  return s;
}

class BrowserSocket : public NetSocket {
 public:
  BrowserSocket(EMSCRIPTEN_WEBSOCKET_T handle, std::chrono::milliseconds silence)
      : _handle(handle), _silence_ms(static_cast<double>(silence.count())) {
    emscripten_websocket_set_onopen_callback(_handle, this, on_open);
    emscripten_websocket_set_onmessage_callback(_handle, this, on_message);
    emscripten_websocket_set_onerror_callback(_handle, this, on_error);
    emscripten_websocket_set_onclose_callback(_handle, this, on_close);
    _heard_at = emscripten_get_now();
  }
  ~BrowserSocket() override {
    if (_ready != Ready::Closed) emscripten_websocket_close(_handle, 1000, "");
    emscripten_websocket_delete(_handle);  // unhooks the callbacks that point here
  }
  BrowserSocket(const BrowserSocket&) = delete;
  BrowserSocket& operator=(const BrowserSocket&) = delete;

  Ready ready() const override { return _ready; }

  bool send(std::string text) override {
    if (_ready != Ready::Open) return false;
    unsigned long long queued = 0;
    emscripten_websocket_get_buffered_amount(_handle, &queued);
    if (queued + text.size() > OUT_LIMIT) return false;
    return emscripten_websocket_send_utf8_text(_handle, text.c_str()) == EMSCRIPTEN_RESULT_SUCCESS;
  }

  std::optional<std::string> take() override {
    if (_in.empty()) return std::nullopt;
    std::string s = std::move(_in.front());
    _in.pop_front();
    return s;
  }

  void close() override {
    if (_ready == Ready::Closed || _ready == Ready::Closing) return;
    if (_ready == Ready::Open) {
      _ready = Ready::Closing;
      emscripten_websocket_close(_handle, 1000, "");
      return;
    }
    // Still connecting: the browser gives up the attempt, and nothing of it is heard again.
    emscripten_websocket_close(_handle, 1000, "");
    _ready = Ready::Closed;
  }

  // The browser answers pings but never tells of them: a relay that says nothing for the whole
  // allowance (the game's own pings are answered well within it) is taken as gone.
  void watch(double now) {
    if (_ready == Ready::Open && now - _heard_at > _silence_ms) {
      emscripten_websocket_close(_handle, 1000, "");
      _ready = Ready::Closed;
    }
  }

 private:
  static EM_BOOL on_open(int, const EmscriptenWebSocketOpenEvent*, void* self) {
    auto* s = static_cast<BrowserSocket*>(self);
    if (s->_ready == Ready::Connecting) s->_ready = Ready::Open;
    s->_heard_at = emscripten_get_now();
    return EM_TRUE;
  }
  static EM_BOOL on_message(int, const EmscriptenWebSocketMessageEvent* e, void* self) {
    auto* s = static_cast<BrowserSocket*>(self);
    if (s->_ready != Ready::Open) return EM_TRUE;
    // Text arrives with its terminating zero; the relay never sends binary frames.
    const std::uint32_t n = e->isText && e->numBytes > 0 ? e->numBytes - 1 : e->numBytes;
    if (!e->isText || n > IN_LIMIT) {
      s->close();
      return EM_TRUE;
    }
    s->_in.emplace_back(reinterpret_cast<const char*>(e->data), n);
    s->_heard_at = emscripten_get_now();
    return EM_TRUE;
  }
  static EM_BOOL on_error(int, const EmscriptenWebSocketErrorEvent*, void* self) {
    static_cast<BrowserSocket*>(self)->_ready = Ready::Closed;
    return EM_TRUE;
  }
  static EM_BOOL on_close(int, const EmscriptenWebSocketCloseEvent*, void* self) {
    static_cast<BrowserSocket*>(self)->_ready = Ready::Closed;
    return EM_TRUE;
  }

  EMSCRIPTEN_WEBSOCKET_T _handle;
  double _silence_ms;
  double _heard_at = 0;
  Ready _ready = Ready::Connecting;
  std::deque<std::string> _in;
};

class BrowserLink : public NetLink {
 public:
  std::shared_ptr<NetSocket> open(const WsUrl& url, std::chrono::milliseconds silence) override {
    if (!emscripten_websocket_is_supported()) return nullptr;
    const std::string text = url_text(url);
    EmscriptenWebSocketCreateAttributes attr;
    emscripten_websocket_init_create_attributes(&attr);
    attr.url = text.c_str();
    attr.protocols = nullptr;
    const EMSCRIPTEN_WEBSOCKET_T h = emscripten_websocket_new(&attr);
    if (h <= 0) return nullptr;
    auto s = std::make_shared<BrowserSocket>(h, silence);
    _sockets.push_back(s);
    return s;
  }

  void poll() override {
    const double now = emscripten_get_now();
    std::erase_if(_sockets, [now](const std::weak_ptr<BrowserSocket>& w) {
      auto s = w.lock();
      if (s) s->watch(now);
      return !s;
    });
  }

 private:
  std::vector<std::weak_ptr<BrowserSocket>> _sockets;
};

}  // namespace

std::unique_ptr<NetLink> NetLink::make(std::string) {
  return std::make_unique<BrowserLink>();
}

}  // namespace tavro
