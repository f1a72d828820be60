#pragma once
// Test support: a WebSocket server on 127.0.0.1 (a port the system chose) that speaks just enough
// of the relay's protocol to lead the real game into a room or a race, then does whatever its
// script says: floods, oversized values, messages out of place. Each connection runs the script
// on its own thread with blocking calls; the script ends when it returns or the game goes away.
//
// Frames arrive parsed (a frame that is not JSON reads as an empty object); a read waits for the
// game's next frame, and the game pings every two seconds, so a loop of reads always moves on.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace hostile {

class Peer {
 public:
  virtual ~Peer() = default;
  // The next frame from the game; nullopt once the connection is gone.
  virtual std::optional<nlohmann::json> read() = 0;
  // Reads until a frame of kind `t` arrives: false when the connection ends first.
  bool read_until(const std::string& t);
  // One text frame; false once the connection is gone.
  virtual bool send(const std::string& text) = 0;
  bool send(const nlohmann::json& j) { return send(j.dump()); }
  virtual void close() = 0;
};

// `connection` counts the game's connections from 0, so a script can tell a reconnection.
using Script = std::function<void(Peer& peer, int connection)>;

class Server {
 public:
  explicit Server(Script script);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int port() const;
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(port()) + "/ws"; }

  // The script says when its misbehaviour begins (the harness measures from there) and what it
  // found wrong in the game's answers, if anything.
  std::atomic<bool> started{false};
  std::atomic<int> connections{0};
  void fail(const std::string& why);
  std::string failure() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace hostile
