#pragma once
// Rooms in Redis, shared by every relay instance started with the same `--redis` address: the
// records expire after the grace unless the instance serving their players keeps them, so what
// an instance that died was holding times out as a dropped player does. Each instance has a
// channel of its own ("tavro:to:<instance>") on which the others send it race traffic for its
// players and news of rooms it holds; it says it is alive every second ("tavro:alive:<instance>",
// gone 3 s after it stops).
//
// Reads and writes are made at once on one connection (the lobby needs their answers before it
// replies); messages to other instances go out on a thread of their own, pipelined in order, and
// the channel is read on a third.
//
// hiredis writes with write(2), so a Redis that went away raises SIGPIPE in the writing thread:
// the process that opens a store must ignore that signal (the relay's `main` does, at start-up),
// so that a lost Redis costs a reconnection, not the process.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "room_store.h"

struct redisReply;

namespace relay {

// What the store takes from Redis's replies. Whatever sent them, hiredis has checked only their
// framing: each reader takes any reply and gives nothing for one of another shape.
// A bulk string's bytes (a record, a token's player id as text); empty for anything else.
std::string reply_text(const redisReply* r);
// The body of a message pushed on a subscribed channel; nothing for any other reply.
std::optional<std::string> reply_message(const redisReply* r);

class RedisRoomStore : public RoomStore {
 public:
  // `url` is redis://HOST[:PORT] or unix:PATH. nullptr with `error` set when Redis cannot be
  // reached.
  static std::unique_ptr<RedisRoomStore> open(const std::string& url,
                                              std::chrono::milliseconds grace, std::string& error);
  ~RedisRoomStore() override;

  void put_player(const StoredPlayer& p) override;
  void drop_player(const StoredPlayer& p) override;
  void put_room(const StoredRoom& r) override;
  void drop_room(const std::string& code) override;
  std::optional<StoredPlayer> player_by_token(const std::string& hash) override;
  std::optional<StoredPlayer> player(int id) override;
  std::optional<StoredRoom> room(const std::string& code) override;
  bool claim_code(const std::string& code) override;
  int new_player_id() override;

  const std::string& instance() const override;
  void publish(const std::string& instance, std::string message) override;
  bool alive(const std::string& instance) override;
  void refresh(const std::vector<StoredPlayer>& players,
               const std::vector<std::string>& rooms) override;

  // Starts reading this instance's channel: each message is handed to `on_message` on the
  // reading thread, in order.
  void listen(std::function<void(std::string)> on_message);
  // Stops reading it (before whatever `on_message` reaches goes away).
  void stop_listening();

 private:
  struct Impl;
  explicit RedisRoomStore(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> _impl;
};

}  // namespace relay
