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
// the channel is read on a third. With Sentinels (`sentinel://`), each connection is made to the
// primary they name at that moment.
//
// A Redis that does not answer (down, failing over, a reply that says it takes no writes) makes
// the store unreachable at once: the lobby's requests then fail without waiting, until the sending
// thread's next beat (every second) gets through again. The beat also notices a Redis that lost
// what this instance wrote (it had to connect again, or the alive key is gone) and counts it
// (`generation`), for the lobby to write it back; the reading connection, which hears the beat on
// its own channel, subscribes again whenever it has been quiet for three beats.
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
  // `url` is redis://HOST[:PORT], unix:PATH or sentinel://HOST:PORT[,HOST:PORT...]/NAME. nullptr
  // with `error` set when Redis cannot be reached.
  static std::unique_ptr<RedisRoomStore> open(const std::string& url,
                                              std::chrono::milliseconds grace, std::string& error);
  ~RedisRoomStore() override;

  void put_player(const StoredPlayer& p) override;
  void drop_player(const StoredPlayer& p) override;
  StoreWrite put_room(const StoredRoom& r) override;
  StoreWrite drop_room(const std::string& code, std::uint64_t version) override;
  std::optional<StoredPlayer> player_by_token(const std::string& hash) override;
  std::optional<StoredPlayer> player(PlayerId id) override;
  std::optional<StoredRoom> room(const std::string& code) override;
  StoreWrite claim_code(const std::string& code) override;
  StoreWrite claim_player(const StoredPlayer& p) override;
  bool reachable() const override;
  std::uint64_t generation() const override;
  StoreWrite restore_room(const StoredRoom& r) override;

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
