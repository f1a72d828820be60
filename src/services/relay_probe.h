#pragma once
// A one-off check that a relay answers at an address, for the settings screen's "TESTAR". It
// opens a connection of its own (the game's own connection is left alone), sends a ping as soon
// as the connection is open and waits for the relay's pong. What came of it is a state: still
// trying, answered (with the round trip), no answer (nothing listens there, the TLS handshake or
// the WebSocket upgrade failed, or TIMEOUT passed), or an answer that was not a relay's (a
// WebSocket server that never pongs, or closes at once). Like `Net`, it moves only when
// `update(dt)` polls it from the frame, and never blocks.

#include <chrono>
#include <memory>
#include <string>

namespace tavro {

class NetLink;
class NetSocket;

class RelayProbe {
 public:
  enum class State { Idle, Trying, Answered, NoAnswer, NotARelay };
  static constexpr double TIMEOUT = 6.0;

  // `ca_file`: an extra trusted certificate authority for wss://, as the game's own connection
  // has (empty: the system's only).
  explicit RelayProbe(std::string ca_file = {});
  ~RelayProbe();
  RelayProbe(const RelayProbe&) = delete;
  RelayProbe& operator=(const RelayProbe&) = delete;

  // Starts over at `url` (ws:// or wss://); one that does not parse ends at once as NoAnswer.
  void start(const std::string& url);
  // Drops the connection and goes back to Idle.
  void cancel();
  void update(double dt);

  State state() const { return _state; }
  // The ping's round trip in milliseconds, once Answered.
  int round_trip_ms() const { return _ms; }

 private:
  void _end(State s);

  std::string _ca_file;
  std::unique_ptr<NetLink> _link;  // made with the first probe
  std::shared_ptr<NetSocket> _socket;
  State _state = State::Idle;
  double _elapsed = 0;
  bool _pinged = false;
  std::chrono::steady_clock::time_point _pinged_at;
  int _ms = 0;
};

}  // namespace tavro
