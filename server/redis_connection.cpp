/*
 * Turns a Redis URL into a connection to a primary, and sends commands over it. `parse` settles
 * the form of the address once; a list of Sentinels, where there is one, takes the place of the
 * fixed server. `connect` then finds the primary afresh, opens it through `_open` and asks its
 * role before handing the connection over. `redis_command` and `redis_pipeline` keep no state of
 * their own, so after a failed connection the caller has to drop the context and connect again.
 */
#include "redis_connection.h"

#include <charconv>
#include <string_view>

namespace relay {

namespace {

// How long a connection may take to open, and a Sentinel to say where the primary is: short,
// since the lobby waits on the first and each Sentinel is asked in turn.
const timeval CONNECT_TIMEOUT{1, 0};
// Bounds the wait for a Sentinel's answer; opening the connection to it still falls under
// CONNECT_TIMEOUT.
const timeval SENTINEL_TIMEOUT{0, 500000};

timeval to_timeval(std::chrono::milliseconds ms) {
  // The remainder goes into microseconds: 1500 ms becomes {1, 500000}.
  return {static_cast<time_t>(ms.count() / 1000),
          static_cast<suseconds_t>(ms.count() % 1000 * 1000)};
}

// "HOST[:PORT]" (the host may be "[v6]"); none when the port is not a port.
template <class Server>
std::optional<Server> host_port(std::string rest, int default_port) {
  Server s;
  s.port = default_port;
  // A closing bracket at the end means the last colon belongs to the v6 address: "[::1]" keeps the
  // default port, "[::1]:6380" is split.
  if (auto colon = rest.rfind(':'); colon != std::string::npos && rest.back() != ']') {
    const std::string p = rest.substr(colon + 1);
    int port = 0;
    auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), port);
    // `from_chars` stops at the first character that is no digit, so the check on `end` is what
    // refuses "6379x"; an empty port fails through `ec`.
    if (ec != std::errc() || end != p.data() + p.size() || port <= 0 || port > 65535)
      return std::nullopt;
    s.port = port;
    rest.resize(colon);
  }
  if (rest.size() > 2 && rest.front() == '[' && rest.back() == ']')
    rest = rest.substr(1, rest.size() - 2);
  s.host = rest;
  if (s.host.empty()) return std::nullopt;
  return s;
}

}  // namespace

std::optional<RedisEndpoint> RedisEndpoint::parse(const std::string& url) {
  RedisEndpoint e;
  e._url = url;
  if (url.rfind("unix:", 0) == 0) {
    e._server.path = url.substr(5);
    if (e._server.path.rfind("//", 0) == 0) e._server.path = e._server.path.substr(2);
    if (e._server.path.empty()) return std::nullopt;
    return e;
  }
  if (url.rfind("redis://", 0) == 0) {
    std::string rest = url.substr(8);
    if (auto slash = rest.find('/'); slash != std::string::npos) rest.resize(slash);
    auto s = host_port<Server>(rest, 6379);
    if (!s) return std::nullopt;
    e._server = *s;
    return e;
  }
  if (url.rfind("sentinel://", 0) != 0) return std::nullopt;
  std::string rest = url.substr(11);
  const auto slash = rest.find('/');
  if (slash == std::string::npos || slash + 1 >= rest.size()) return std::nullopt;
  e._name = rest.substr(slash + 1);
  rest.resize(slash);
  // `<=` lets an empty list or a trailing comma yield one empty entry, which `host_port` refuses.
  // So a sentinel URL that parses has at least one Sentinel, and `connect` relies on that to tell
  // the forms apart.
  for (std::size_t at = 0; at <= rest.size();) {
    const auto comma = std::min(rest.find(',', at), rest.size());
    auto s = host_port<Server>(rest.substr(at, comma - at), 26379);
    if (!s) return std::nullopt;
    e._sentinels.push_back(*s);
    at = comma + 1;
  }
  return e;
}

RedisContext RedisEndpoint::_open(const Server& at, std::string& error) {
  RedisContext c(at.path.empty()
                     ? redisConnectWithTimeout(at.host.c_str(), at.port, CONNECT_TIMEOUT)
                     : redisConnectUnixWithTimeout(at.path.c_str(), CONNECT_TIMEOUT));
  // hiredis reports a failed connection in a context with `err` set, and gives null only when it
  // could not allocate one.
  if (!c || c->err) {
    error = std::string("cannot reach Redis: ") + (c ? c->errstr : "out of memory");
    return nullptr;
  }
  return c;
}

// The first well-formed answer wins. `error` may hold an earlier Sentinel's failure even then, so
// judge by the return value.
std::optional<RedisEndpoint::Server> RedisEndpoint::_primary(std::string& error) const {
  for (const Server& s : _sentinels) {
    RedisContext c = _open(s, error);
    if (!c) continue;
    redisSetTimeout(c.get(), SENTINEL_TIMEOUT);
    RedisReply r = redis_command(c.get(), {"SENTINEL", "get-master-addr-by-name", _name});
    if (!r || r->type != REDIS_REPLY_ARRAY || r->elements != 2 ||
        r->element[0]->type != REDIS_REPLY_STRING || r->element[1]->type != REDIS_REPLY_STRING) {
      error = "the Sentinel at " + s.host + ":" + std::to_string(s.port) + " knows no primary '" +
              _name + "'";
      continue;
    }
    Server primary;
    primary.host.assign(r->element[0]->str, r->element[0]->len);
    const std::string_view port(r->element[1]->str, r->element[1]->len);
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), primary.port);
    if (ec == std::errc() && end == port.data() + port.size()) return primary;
  }
  return std::nullopt;
}

RedisContext RedisEndpoint::connect(std::chrono::milliseconds timeout, std::string& error) const {
  Server at = _server;
  if (!_sentinels.empty()) {
    auto primary = _primary(error);
    if (!primary) return nullptr;
    at = *primary;
  }
  RedisContext c = _open(at, error);
  if (!c) return nullptr;
  // Commands answer within this, or the connection is given up.
  redisSetTimeout(c.get(),
                  to_timeval(timeout.count() > 0 ? timeout : std::chrono::milliseconds(0)));
  // A Sentinel may still name the primary that just failed over (or one back as a replica):
  // only a primary that takes writes will do.
  RedisReply role = redis_command(c.get(), {"ROLE"});
  // Returning null here also closes the connection, since `c` owns it.
  if (!role || role->type != REDIS_REPLY_ARRAY || role->elements == 0 ||
      role->element[0]->type != REDIS_REPLY_STRING ||
      std::string_view(role->element[0]->str, role->element[0]->len) != "master") {
    error = "Redis at " + (at.path.empty() ? at.host + ":" + std::to_string(at.port) : at.path) +
            " is not a primary";
    return nullptr;
  }
  return c;
}

RedisReply redis_command(redisContext* c, const std::vector<std::string>& words) {
  std::vector<const char*> argv;
  std::vector<std::size_t> lens;
  for (const auto& w : words) {
    argv.push_back(w.data());
    lens.push_back(w.size());
  }
  // An error reply from Redis comes back as a reply, not as null, so callers check its type too.
  return RedisReply(static_cast<redisReply*>(
      redisCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lens.data())));
}

bool redis_pipeline(redisContext* c, const std::vector<std::vector<std::string>>& commands) {
  for (const auto& words : commands) {
    std::vector<const char*> argv;
    std::vector<std::size_t> lens;
    for (const auto& w : words) {
      argv.push_back(w.data());
      lens.push_back(w.size());
    }
    // This only queues the command, copied into the context's buffer; the first `redisGetReply`
    // sends them all.
    if (redisAppendCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lens.data()) !=
        REDIS_OK)
      return false;
  }
  bool primary = true;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    void* r = nullptr;
    if (redisGetReply(c, &r) != REDIS_OK) return false;
    // Reading goes on after a refusal: a reply left behind would be taken for the answer to the
    // next command. Other error replies do not make the result false.
    primary = primary && !not_primary(static_cast<redisReply*>(r));
    freeReplyObject(r);
  }
  return primary;
}

bool not_primary(const redisReply* r) {
  // Null gives false, so a lost connection has to be tested for separately.
  if (!r || r->type != REDIS_REPLY_ERROR) return false;
  const std::string_view e(r->str, r->len);
  return e.starts_with("READONLY") || e.starts_with("LOADING") || e.starts_with("MASTERDOWN");
}

}  // namespace relay
