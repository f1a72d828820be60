#include "redis_room_store.h"

#include <hiredis/hiredis.h>
#include <sys/socket.h>

#include <charconv>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <thread>

#include "entropy.h"

namespace relay {

namespace {

const std::string PREFIX = "tavro:";

struct ReplyFree {
  void operator()(redisReply* r) const { freeReplyObject(r); }
};
using Reply = std::unique_ptr<redisReply, ReplyFree>;

struct ContextFree {
  void operator()(redisContext* c) const { redisFree(c); }
};
using Context = std::unique_ptr<redisContext, ContextFree>;

// Where Redis listens, as the command line gave it.
struct Address {
  std::string host;
  int port = 6379;
  std::string path;  // a Unix socket, instead of host and port
};

std::optional<Address> parse_url(const std::string& url) {
  Address a;
  if (url.rfind("unix:", 0) == 0) {
    a.path = url.substr(5);
    if (a.path.rfind("//", 0) == 0) a.path = a.path.substr(2);
    return a.path.empty() ? std::nullopt : std::optional<Address>(a);
  }
  if (url.rfind("redis://", 0) != 0) return std::nullopt;
  std::string rest = url.substr(8);
  if (auto slash = rest.find('/'); slash != std::string::npos) rest.resize(slash);
  if (auto colon = rest.rfind(':'); colon != std::string::npos && rest.back() != ']') {
    const std::string p = rest.substr(colon + 1);
    int port = 0;
    auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), port);
    if (ec != std::errc() || end != p.data() + p.size() || port <= 0 || port > 65535)
      return std::nullopt;
    a.port = port;
    rest.resize(colon);
  }
  if (rest.size() > 2 && rest.front() == '[' && rest.back() == ']')
    rest = rest.substr(1, rest.size() - 2);
  a.host = rest;
  return a.host.empty() ? std::nullopt : std::optional<Address>(a);
}

Context connect(const Address& a, std::string& error) {
  const timeval tv{2, 0};
  Context c(a.path.empty() ? redisConnectWithTimeout(a.host.c_str(), a.port, tv)
                           : redisConnectUnixWithTimeout(a.path.c_str(), tv));
  if (!c || c->err) {
    error = std::string("cannot reach Redis: ") + (c ? c->errstr : "out of memory");
    return nullptr;
  }
  return c;
}

// One command from its words, binary-safe.
Reply command(redisContext* c, const std::vector<std::string>& words) {
  std::vector<const char*> argv;
  std::vector<std::size_t> lens;
  for (const auto& w : words) {
    argv.push_back(w.data());
    lens.push_back(w.size());
  }
  return Reply(static_cast<redisReply*>(
      redisCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lens.data())));
}

// Several commands in one round trip; false when the connection failed on the way.
bool pipeline(redisContext* c, const std::vector<std::vector<std::string>>& commands) {
  for (const auto& words : commands) {
    std::vector<const char*> argv;
    std::vector<std::size_t> lens;
    for (const auto& w : words) {
      argv.push_back(w.data());
      lens.push_back(w.size());
    }
    if (redisAppendCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lens.data()) !=
        REDIS_OK)
      return false;
  }
  for (std::size_t i = 0; i < commands.size(); ++i) {
    void* r = nullptr;
    if (redisGetReply(c, &r) != REDIS_OK) return false;
    freeReplyObject(r);
  }
  return true;
}

std::string text_of(const Reply& r) {
  return reply_text(r.get());
}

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
      body->type != REDIS_REPLY_STRING)
    return std::nullopt;
  return std::string(body->str, body->len);
}

struct RedisRoomStore::Impl {
  Address address;
  std::string instance = entropy::token().substr(0, 16);
  std::string grace_ms;

  std::mutex cmd_m;  // the lobby's reads and writes
  Context cmd;

  // Messages to other instances, and the heartbeat, on the sending thread.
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

  // `f` on the lobby's connection, which is made again once should Redis have dropped it; `f`
  // says whether it got through.
  template <class F>
  bool on_cmd(F&& f) {
    std::lock_guard lock(cmd_m);
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!cmd || cmd->err) {
        std::string ignored;
        cmd = connect(address, ignored);
        if (!cmd) continue;
      }
      if (f(cmd.get())) return true;
      cmd.reset();
    }
    return false;
  }
  Reply run(const std::vector<std::string>& words) {
    Reply r;
    on_cmd([&](redisContext* c) {
      r = command(c, words);
      return r != nullptr;
    });
    return r;
  }
  bool run_all(const std::vector<std::vector<std::string>>& commands) {
    return on_cmd([&](redisContext* c) { return pipeline(c, commands); });
  }

  void send_loop() {
    auto next_beat = std::chrono::steady_clock::now();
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
      if (stop) {
        commands.push_back({"DEL", key("alive", instance)});
      } else if (now >= next_beat) {
        commands.push_back({"SET", key("alive", instance), "1", "PX", "3000"});
        next_beat = now + std::chrono::seconds(1);
      }
      if (!commands.empty()) {
        if (!sender || sender->err) {
          std::string ignored;
          sender = connect(address, ignored);
        }
        if (sender && !pipeline(sender.get(), commands)) sender.reset();
      }
      lock.lock();
      if (stop && out.empty()) return;
    }
  }

  // A subscribed connection to this instance's channel; null when Redis cannot be reached.
  Context subscribe() {
    std::string ignored;
    Context c = connect(address, ignored);
    if (c && !command(c.get(), {"SUBSCRIBE", channel(instance)})) c.reset();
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
        // Redis went away for a moment (or the store is stopping): subscribe again, so race
        // traffic crosses once it is back.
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
  auto address = parse_url(url);
  if (!address) {
    error = "--redis needs redis://HOST[:PORT] or unix:PATH, not '" + url + "'";
    return nullptr;
  }
  impl->address = *address;
  impl->grace_ms = std::to_string(std::max<long long>(1, grace.count()));
  impl->cmd = connect(impl->address, error);
  if (!impl->cmd) return nullptr;
  Reply pong = command(impl->cmd.get(), {"PING"});
  if (!pong || pong->type == REDIS_REPLY_ERROR) {
    error = "Redis does not answer at " + url;
    return nullptr;
  }
  impl->sender = connect(impl->address, error);
  if (!impl->sender) return nullptr;
  // Alive before the first player can be told about this instance.
  pipeline(impl->sender.get(), {{"SET", impl->key("alive", impl->instance), "1", "PX", "3000"}});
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

void RedisRoomStore::put_room(const StoredRoom& r) {
  _impl->run({"SET", _impl->key("room", r.code), encode_room(r), "PX", _impl->grace_ms});
}

void RedisRoomStore::drop_room(const std::string& code) {
  _impl->run({"DEL", _impl->key("room", code)});
}

std::optional<StoredPlayer> RedisRoomStore::player_by_token(const std::string& hash) {
  const std::string id = text_of(_impl->run({"GET", _impl->key("token", hash)}));
  int n = 0;
  auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), n);
  if (id.empty() || ec != std::errc() || end != id.data() + id.size()) return std::nullopt;
  auto p = player(n);
  if (!p || p->token_hash != hash) return std::nullopt;
  return p;
}

std::optional<StoredPlayer> RedisRoomStore::player(int id) {
  return decode_player(text_of(_impl->run({"GET", _impl->key("player", std::to_string(id))})));
}

std::optional<StoredRoom> RedisRoomStore::room(const std::string& code) {
  return decode_room(text_of(_impl->run({"GET", _impl->key("room", code)})));
}

bool RedisRoomStore::claim_code(const std::string& code) {
  // A placeholder that reads as no room until the room itself is written over it.
  Reply r = _impl->run({"SET", _impl->key("room", code), "{}", "NX", "PX", _impl->grace_ms});
  return r && r->type == REDIS_REPLY_STATUS;
}

int RedisRoomStore::new_player_id() {
  Reply r = _impl->run({"INCR", PREFIX + "players"});
  if (!r || r->type != REDIS_REPLY_INTEGER || r->integer <= 0 || r->integer > 2'000'000'000)
    return 0;
  return static_cast<int>(r->integer);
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
