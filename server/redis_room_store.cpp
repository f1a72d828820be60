#include "redis_room_store.h"

#include <openssl/evp.h>
#include <sys/socket.h>

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <thread>

#include "entropy.h"
#include "redis_connection.h"

namespace relay {

namespace {

const std::string PREFIX = "tavro:";

using Reply = RedisReply;
using Context = RedisContext;

// How long the lobby's requests and the sending thread's may wait on Redis before it counts as
// out of reach.
constexpr std::chrono::milliseconds COMMAND_TIMEOUT{1000};
// The sending thread says the instance is alive this often, on its own channel too, so the
// reading connection hears something at least as often: quiet for READ_SILENCE, it is made again
// (a Redis that vanished without closing the connection, a failover).
constexpr std::chrono::milliseconds BEAT_EVERY{1000};
constexpr std::chrono::milliseconds READ_SILENCE{3000};

// `redis_pipeline`, with the last command's reply handed to `last` before it is freed.
template <class F>
bool pipeline_with_last(redisContext* c, const std::vector<std::vector<std::string>>& commands,
                        F&& last) {
  if (commands.empty()) return true;
  std::vector<std::vector<std::string>> head(commands.begin(), commands.end() - 1);
  if (!redis_pipeline(c, head)) return false;
  Reply r = redis_command(c, commands.back());
  if (!r || not_primary(r.get())) return false;
  last(r.get());
  return true;
}

std::string text_of(const Reply& r) {
  return reply_text(r.get());
}

// A room's value in Redis: its version, a space, its record; a code claimed for a room not yet
// written holds "0". The version leads, so the scripts read it without decoding the record.
std::string room_value(const StoredRoom& r) {
  return std::to_string(r.version) + " " + encode_room(r);
}

std::optional<StoredRoom> room_from(const std::string& value) {
  const auto space = value.find(' ');
  if (space == std::string::npos) return std::nullopt;
  std::uint64_t version = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + space, version);
  if (ec != std::errc() || end != value.data() + space) return std::nullopt;
  auto r = decode_room(value.substr(space + 1));
  if (r) r->version = version;
  return r;
}

// A Lua script Redis runs as one step, nothing else between its commands: sent by its SHA-1
// (`EVALSHA`), and whole (`EVAL`) when Redis does not know it yet (first use, or a Redis started
// afresh).
struct Script {
  std::string text;
  std::string sha1;

  explicit Script(std::string source) : text(std::move(source)) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha1(), nullptr);
    static const char* HEX = "0123456789abcdef";
    for (unsigned int i = 0; i < len; ++i) {
      sha1 += HEX[digest[i] >> 4];
      sha1 += HEX[digest[i] & 15];
    }
  }
};

// A room's change, written (or, with an empty value, the room deleted) only if the room still
// holds the version the change was made from; a room Redis does not hold (lost with a Redis that
// restarted empty) is taken back from whoever still has it. 1 when written, 0 when another
// version is there.
//   KEYS[1] the room   ARGV[1] the version it was read at   ARGV[2] its value   ARGV[3] ms to live
const Script CHANGE_ROOM(R"lua(
local held = redis.call('GET', KEYS[1])
if held and (tonumber(string.match(held, '^%d+')) or -1) ~= tonumber(ARGV[1]) then return 0 end
if ARGV[2] == '' then redis.call('DEL', KEYS[1])
else redis.call('SET', KEYS[1], ARGV[2], 'PX', ARGV[3]) end
return 1
)lua");

}  // namespace

std::string reply_text(const redisReply* r) {
  return r && r->type == REDIS_REPLY_STRING ? std::string(r->str, r->len) : std::string();
}

std::optional<std::string> reply_message(const redisReply* r) {
  if (!r || r->type != REDIS_REPLY_ARRAY || r->elements != 3) return std::nullopt;
  const redisReply* kind = r->element[0];
  const redisReply* body = r->element[2];
  if (!kind || kind->type != REDIS_REPLY_STRING ||
      std::string_view(kind->str, kind->len) != "message" || !body ||
      body->type != REDIS_REPLY_STRING || body->len == 0)  // the beat's empty word: only alive
    return std::nullopt;
  return std::string(body->str, body->len);
}

struct RedisRoomStore::Impl {
  RedisEndpoint endpoint;
  std::string instance = entropy::token().substr(0, 16);
  std::string grace_ms;

  std::mutex cmd_m;  // the lobby's reads and writes
  Context cmd;
  // Whether Redis answers: cleared by any request that got no answer, set again by the sending
  // thread's next beat that gets one. While it is clear the lobby's requests fail at once.
  std::atomic<bool> up{true};
  // Bumped each time Redis may have lost what this instance wrote: the sending thread had to
  // connect again (an outage, a failover), or found the instance's alive key gone.
  std::atomic<std::uint64_t> generation{0};

  // Messages to other instances, and the beat, on the sending thread.
  std::mutex out_m;
  std::condition_variable out_cv;
  std::deque<std::pair<std::string, std::string>> out;  // channel, message
  bool stopping = false;
  Context sender;
  std::thread sending;

  std::mutex reader_m;  // the reading connection, replaced when Redis dropped it
  Context reader;
  bool reader_stop = false;
  std::thread reading;
  std::function<void(std::string)> on_message;

  std::string key(const std::string& kind, const std::string& id) const {
    return PREFIX + kind + ":" + id;
  }
  std::string channel(const std::string& inst) const { return key("to", inst); }

  // `f` on the lobby's connection, which is made again once should Redis have dropped it (at the
  // primary the Sentinels name now); `f` says whether it got through.
  template <class F>
  bool on_cmd(F&& f) {
    std::lock_guard lock(cmd_m);
    // Known to be out of reach: the lobby does not wait on it; the sending thread finds it back.
    if (!up) return false;
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!cmd || cmd->err) {
        std::string ignored;
        cmd = endpoint.connect(COMMAND_TIMEOUT, ignored);
        if (!cmd) break;
      }
      if (f(cmd.get())) return true;
      cmd.reset();
    }
    up = false;
    return false;
  }
  // The script with its keys and arguments; Redis runs it once whether it knew it or not.
  Reply run_script(const Script& script, const std::vector<std::string>& keys,
                   const std::vector<std::string>& args) {
    std::vector<std::string> words{"EVALSHA", script.sha1, std::to_string(keys.size())};
    words.insert(words.end(), keys.begin(), keys.end());
    words.insert(words.end(), args.begin(), args.end());
    Reply r = run(words);
    if (r && r->type == REDIS_REPLY_ERROR &&
        std::string_view(r->str, r->len).starts_with("NOSCRIPT")) {
      words[0] = "EVAL";
      words[1] = script.text;
      r = run(words);
    }
    return r;
  }
  // What a script's 1-or-0 answer says of a write.
  static StoreWrite written(const Reply& r) {
    if (!r || r->type != REDIS_REPLY_INTEGER) return StoreWrite::Unreachable;
    return r->integer == 1 ? StoreWrite::Done : StoreWrite::Conflict;
  }
  Reply run(const std::vector<std::string>& words) {
    Reply r;
    on_cmd([&](redisContext* c) {
      r = redis_command(c, words);
      return r != nullptr && !not_primary(r.get());
    });
    return r;
  }
  bool run_all(const std::vector<std::vector<std::string>>& commands) {
    return on_cmd([&](redisContext* c) { return redis_pipeline(c, commands); });
  }

  // The queued messages and, once a second, the beat: a word on this instance's own channel for
  // its reader, and the alive key, whose old value says whether Redis still held it.
  void send_loop() {
    auto next_beat = std::chrono::steady_clock::now();
    bool beaten = false;  // a beat got through since the store opened
    std::unique_lock lock(out_m);
    for (;;) {
      out_cv.wait_until(lock, next_beat, [&] { return stopping || !out.empty(); });
      std::deque<std::pair<std::string, std::string>> batch;
      batch.swap(out);
      const bool stop = stopping;
      lock.unlock();
      std::vector<std::vector<std::string>> commands;
      for (auto& [ch, msg] : batch) commands.push_back({"PUBLISH", ch, std::move(msg)});
      const auto now = std::chrono::steady_clock::now();
      const bool beat = !stop && now >= next_beat;
      if (stop) {
        commands.push_back({"DEL", key("alive", instance)});
      } else if (beat) {
        commands.push_back({"PUBLISH", channel(instance), ""});
        commands.push_back({"SET", key("alive", instance), "1", "PX", "3000", "GET"});
        next_beat = now + BEAT_EVERY;
      }
      if (!commands.empty()) send(commands, beat, beaten);
      lock.lock();
      if (stop && out.empty()) return;
    }
  }

  // One round trip of the sending thread; what it finds says whether Redis is up, and whether it
  // may have lost this instance's records.
  void send(const std::vector<std::vector<std::string>>& commands, bool beat, bool& beaten) {
    if (!sender || sender->err) {
      std::string ignored;
      sender = endpoint.connect(COMMAND_TIMEOUT, ignored);
      if (!sender) {
        up = false;
        return;
      }
      // Connected again after being cut off: what Redis holds of this instance is to be
      // written back, wherever the connection now leads.
      if (beaten) ++generation;
    }
    const bool through = pipeline_with_last(sender.get(), commands, [&](const redisReply* r) {
      // No old value: Redis no longer held the key written a second ago.
      if (beat && beaten && r->type == REDIS_REPLY_NIL) ++generation;
    });
    if (!through) {
      sender.reset();
      up = false;
      return;
    }
    if (beat) {
      beaten = true;
      up = true;
    }
  }

  // A subscribed connection to this instance's channel; null when Redis cannot be reached.
  Context subscribe() {
    std::string ignored;
    Context c = endpoint.connect(READ_SILENCE, ignored);
    if (c && !redis_command(c.get(), {"SUBSCRIBE", channel(instance)})) c.reset();
    return c;
  }

  void read_loop() {
    for (;;) {
      redisContext* c = nullptr;
      {
        std::lock_guard lock(reader_m);
        if (reader_stop) return;
        c = reader.get();
      }
      void* raw = nullptr;
      if (!c || redisGetReply(c, &raw) != REDIS_OK) {
        // Redis went away, or said nothing for longer than the beat allows (or the store is
        // stopping): subscribe again, so race traffic crosses once it is back.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Context fresh = subscribe();
        std::lock_guard lock(reader_m);
        if (reader_stop) return;
        reader = std::move(fresh);
        continue;
      }
      Reply r(static_cast<redisReply*>(raw));
      if (auto body = reply_message(r.get())) on_message(std::move(*body));
    }
  }
};

RedisRoomStore::RedisRoomStore(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

RedisRoomStore::~RedisRoomStore() {
  {
    std::lock_guard lock(_impl->out_m);
    _impl->stopping = true;
  }
  _impl->out_cv.notify_all();
  if (_impl->sending.joinable()) _impl->sending.join();
  stop_listening();
}

void RedisRoomStore::stop_listening() {
  {
    std::lock_guard lock(_impl->reader_m);
    _impl->reader_stop = true;
    if (_impl->reader) ::shutdown(_impl->reader->fd, SHUT_RDWR);
  }
  if (_impl->reading.joinable()) _impl->reading.join();
}

std::unique_ptr<RedisRoomStore> RedisRoomStore::open(const std::string& url,
                                                     std::chrono::milliseconds grace,
                                                     std::string& error) {
  auto impl = std::make_unique<Impl>();
  auto endpoint = RedisEndpoint::parse(url);
  if (!endpoint) {
    error =
        "--redis needs redis://HOST[:PORT], unix:PATH or sentinel://HOST:PORT[,...]/NAME, "
        "not '" +
        url + "'";
    return nullptr;
  }
  impl->endpoint = *endpoint;
  impl->grace_ms = std::to_string(std::max<long long>(1, grace.count()));
  impl->cmd = impl->endpoint.connect(COMMAND_TIMEOUT, error);
  if (!impl->cmd) return nullptr;
  Reply pong = redis_command(impl->cmd.get(), {"PING"});
  if (!pong || pong->type == REDIS_REPLY_ERROR) {
    error = "Redis does not answer at " + url;
    return nullptr;
  }
  impl->sender = impl->endpoint.connect(COMMAND_TIMEOUT, error);
  if (!impl->sender) return nullptr;
  // Alive before the first player can be told about this instance.
  redis_pipeline(impl->sender.get(),
                 {{"SET", impl->key("alive", impl->instance), "1", "PX", "3000"}});
  Impl* raw = impl.get();
  impl->sending = std::thread([raw] { raw->send_loop(); });
  return std::unique_ptr<RedisRoomStore>(new RedisRoomStore(std::move(impl)));
}

void RedisRoomStore::listen(std::function<void(std::string)> on_message) {
  _impl->reader = _impl->subscribe();
  _impl->on_message = std::move(on_message);
  Impl* raw = _impl.get();
  _impl->reading = std::thread([raw] { raw->read_loop(); });
}

void RedisRoomStore::put_player(const StoredPlayer& p) {
  const std::string id = std::to_string(p.id);
  _impl->run_all({{"SET", _impl->key("player", id), encode_player(p), "PX", _impl->grace_ms},
                  {"SET", _impl->key("token", p.token_hash), id, "PX", _impl->grace_ms}});
}

void RedisRoomStore::drop_player(const StoredPlayer& p) {
  _impl->run(
      {"DEL", _impl->key("player", std::to_string(p.id)), _impl->key("token", p.token_hash)});
}

StoreWrite RedisRoomStore::put_room(const StoredRoom& r) {
  return Impl::written(
      _impl->run_script(CHANGE_ROOM, {_impl->key("room", r.code)},
                        {std::to_string(r.version - 1), room_value(r), _impl->grace_ms}));
}

StoreWrite RedisRoomStore::drop_room(const std::string& code, std::uint64_t version) {
  return Impl::written(_impl->run_script(CHANGE_ROOM, {_impl->key("room", code)},
                                         {std::to_string(version), "", _impl->grace_ms}));
}

std::optional<StoredPlayer> RedisRoomStore::player_by_token(const std::string& hash) {
  const std::string id = text_of(_impl->run({"GET", _impl->key("token", hash)}));
  PlayerId n = 0;
  auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), n);
  if (id.empty() || ec != std::errc() || end != id.data() + id.size()) return std::nullopt;
  auto p = player(n);
  if (!p || p->token_hash != hash) return std::nullopt;
  return p;
}

std::optional<StoredPlayer> RedisRoomStore::player(PlayerId id) {
  return decode_player(text_of(_impl->run({"GET", _impl->key("player", std::to_string(id))})));
}

std::optional<StoredRoom> RedisRoomStore::room(const std::string& code) {
  return room_from(text_of(_impl->run({"GET", _impl->key("room", code)})));
}

StoreWrite RedisRoomStore::claim_code(const std::string& code) {
  // Version 0, which reads as no room until the room's first version is written over it.
  Reply r = _impl->run({"SET", _impl->key("room", code), "0", "NX", "PX", _impl->grace_ms});
  if (!r || r->type == REDIS_REPLY_ERROR) return StoreWrite::Unreachable;
  return r->type == REDIS_REPLY_STATUS ? StoreWrite::Done : StoreWrite::Conflict;
}

StoreWrite RedisRoomStore::claim_player(const StoredPlayer& p) {
  const std::string id = std::to_string(p.id);
  // The player's own key, written only where none is: another instance's player of this id
  // keeps its record, and this one draws again.
  Reply r =
      _impl->run({"SET", _impl->key("player", id), encode_player(p), "NX", "PX", _impl->grace_ms});
  if (!r || r->type == REDIS_REPLY_ERROR) return StoreWrite::Unreachable;
  if (r->type != REDIS_REPLY_STATUS) return StoreWrite::Conflict;
  _impl->run({"SET", _impl->key("token", p.token_hash), id, "PX", _impl->grace_ms});
  return StoreWrite::Done;
}

bool RedisRoomStore::reachable() const {
  return _impl->up;
}

std::uint64_t RedisRoomStore::generation() const {
  return _impl->generation;
}

StoreWrite RedisRoomStore::restore_room(const StoredRoom& r) {
  // Only where Redis holds no version of the room: one it holds is the one that counts.
  Reply w =
      _impl->run({"SET", _impl->key("room", r.code), room_value(r), "NX", "PX", _impl->grace_ms});
  if (!w || w->type == REDIS_REPLY_ERROR) return StoreWrite::Unreachable;
  return w->type == REDIS_REPLY_STATUS ? StoreWrite::Done : StoreWrite::Conflict;
}

const std::string& RedisRoomStore::instance() const {
  return _impl->instance;
}

void RedisRoomStore::publish(const std::string& instance, std::string message) {
  {
    std::lock_guard lock(_impl->out_m);
    _impl->out.emplace_back(_impl->channel(instance), std::move(message));
  }
  _impl->out_cv.notify_one();
}

bool RedisRoomStore::alive(const std::string& instance) {
  if (instance == _impl->instance) return true;
  // Out of reach, it carries nothing to or from that instance: its players are as good as away.
  if (!_impl->up) return false;
  Reply r = _impl->run({"EXISTS", _impl->key("alive", instance)});
  // Redis out of reach says nothing of the other instance: it is not given up for that.
  return !r || r->type != REDIS_REPLY_INTEGER || r->integer > 0;
}

void RedisRoomStore::refresh(const std::vector<StoredPlayer>& players,
                             const std::vector<std::string>& rooms) {
  std::vector<std::vector<std::string>> commands;
  for (const StoredPlayer& p : players) {
    commands.push_back({"PEXPIRE", _impl->key("player", std::to_string(p.id)), _impl->grace_ms});
    commands.push_back({"PEXPIRE", _impl->key("token", p.token_hash), _impl->grace_ms});
  }
  for (const std::string& code : rooms)
    commands.push_back({"PEXPIRE", _impl->key("room", code), _impl->grace_ms});
  if (!commands.empty()) _impl->run_all(commands);
}

}  // namespace relay
