#pragma once
// Connections to the Redis that relay instances share, as `--redis` names it: one server
// (redis://HOST[:PORT], unix:PATH), or a primary watched by Redis Sentinels
// (sentinel://HOST:PORT[,HOST:PORT...]/NAME). Sentinels are asked where the primary is on every
// connection, so a connection made after a failover reaches the replica that took over. A
// connection that reaches a Redis that takes no writes (an old primary back as a replica, one
// still loading its data) is no connection, just as one that reaches nothing, and a reply saying
// so later (`not_primary`) ends it. Every connection has timeouts: a Redis that stops answering
// costs its caller a second or two, never a hung thread.
//
// hiredis types stay behind the small wrappers here; the store speaks through `command` and
// `pipeline`.

#include <hiredis/hiredis.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace relay {

struct RedisReplyFree {
  void operator()(redisReply* r) const { freeReplyObject(r); }
};
using RedisReply = std::unique_ptr<redisReply, RedisReplyFree>;

struct RedisContextFree {
  void operator()(redisContext* c) const { redisFree(c); }
};
using RedisContext = std::unique_ptr<redisContext, RedisContextFree>;

class RedisEndpoint {
 public:
  // None when `url` is none of the three forms.
  static std::optional<RedisEndpoint> parse(const std::string& url);
  // A connection to the primary, whose commands give up after `timeout` (zero: never, for the
  // connection that waits for messages); null with `error` saying why.
  RedisContext connect(std::chrono::milliseconds timeout, std::string& error) const;
  // How the URL names it, for messages.
  const std::string& url() const { return _url; }

 private:
  struct Server {
    std::string host;
    int port = 6379;
    std::string path;  // a Unix socket, instead of host and port
  };
  static RedisContext _open(const Server& at, std::string& error);
  // Where the Sentinels say the primary is now; none when no Sentinel answers.
  std::optional<Server> _primary(std::string& error) const;

  std::string _url;
  Server _server;                  // without Sentinels
  std::vector<Server> _sentinels;  // with them, and the name they know the primary by
  std::string _name;
};

// One command from its words, binary-safe; null when the connection failed.
RedisReply redis_command(redisContext* c, const std::vector<std::string>& words);
// Several commands in one round trip; false when the connection failed on the way or a reply
// said this Redis takes no writes.
bool redis_pipeline(redisContext* c, const std::vector<std::vector<std::string>>& commands);
// Whether a reply says this Redis takes no writes now (READONLY, LOADING, MASTERDOWN): the
// primary is elsewhere, or not ready.
bool not_primary(const redisReply* r);

}  // namespace relay
