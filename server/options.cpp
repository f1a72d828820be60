#include "options.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace relay {

namespace {

bool parse_seconds(const std::string& s, std::chrono::milliseconds& out) {
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v) || v < 0 || v > 1e7)
    return false;
  out = std::chrono::milliseconds(static_cast<long long>(std::llround(v * 1000)));
  return true;
}

bool parse_count(const std::string& s, std::size_t& out) {
  std::size_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v == 0 || v > 100000000) return false;
  out = v;
  return true;
}

const char* const WITH_VALUE[] = {
    "--bind",
    "--port",
    "--db",
    "--ranking",
    "--redis",
    "--tls-cert",
    "--tls-key",
    "--grace",
    "--idle",
    "--max-connections",
    "--max-connections-per-address",
    "--max-players-per-address",
    "--max-rooms-per-address",
    "--log-format",
    "--threads",
    "--message-deadline",
    "--web",
    "--proxy-from",
};
const char* const SWITCHES[] = {"--quiet", "--exempt-loopback", "--by-room"};

// An IPv4 or IPv6 address as the listener prints a peer's ("::1", "10.0.0.5"); none when it is
// not one.
std::optional<std::string> plain_address(const std::string& s) {
  unsigned char bytes[sizeof(in6_addr)];
  char text[INET6_ADDRSTRLEN] = {};
  for (int family : {AF_INET, AF_INET6})
    if (inet_pton(family, s.c_str(), bytes) == 1 && inet_ntop(family, bytes, text, sizeof text))
      return std::string(text);
  return std::nullopt;
}

// "--max-rooms-per-address" -> "TAVRO_RELAY_MAX_ROOMS_PER_ADDRESS"
std::string env_name(const char* flag) {
  std::string n = "TAVRO_RELAY_";
  for (const char* c = flag + 2; *c; ++c)
    n += *c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  return n;
}

// One flag with its value (empty for a switch); an error message, or empty.
std::string apply(ServerOptions& o, const std::string& a, const std::string& v) {
  if (a == "--quiet") {
    o.lobby.log = false;
  } else if (a == "--exempt-loopback") {
    o.lobby.per_address.exempt_loopback = true;
  } else if (a == "--by-room") {
    o.lobby.by_room = true;
  } else if (a == "--bind") {
    if (v.empty()) return "--bind needs an address";
    o.bind = v;
  } else if (a == "--port") {
    unsigned port = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
    if (ec != std::errc() || p != v.data() + v.size() || port > 65535)
      return "--port needs a number from 0 to 65535, not '" + v + "'";
    o.port = static_cast<unsigned short>(port);
  } else if (a == "--db") {
    if (v.empty()) return "--db needs a file name";
    o.db = v;
  } else if (a == "--ranking") {
    if (!v.starts_with("postgresql://") && !v.starts_with("postgres://"))
      return "--ranking needs a postgresql:// URL, not '" + v + "'";
    o.ranking = v;
  } else if (a == "--redis") {
    if (v.rfind("redis://", 0) != 0 && v.rfind("unix:", 0) != 0 && v.rfind("sentinel://", 0) != 0)
      return "--redis needs redis://HOST[:PORT], unix:PATH or sentinel://HOST:PORT[,...]/NAME, "
             "not '" +
             v + "'";
    o.redis = v;
  } else if (a == "--tls-cert") {
    o.tls_cert = v;
  } else if (a == "--tls-key") {
    o.tls_key = v;
  } else if (a == "--web") {
    if (v.empty()) return "--web needs a folder";
    o.web_dir = v;
  } else if (a == "--proxy-from") {
    o.proxy_from.clear();
    for (std::size_t at = 0; at <= v.size();) {
      const std::size_t comma = std::min(v.find(',', at), v.size());
      auto address = plain_address(v.substr(at, comma - at));
      if (!address) return "--proxy-from needs IP addresses separated by commas, not '" + v + "'";
      o.proxy_from.push_back(*address);
      at = comma + 1;
    }
  } else if (a == "--grace") {
    if (!parse_seconds(v, o.lobby.grace))
      return "--grace needs a number of seconds, not '" + v + "'";
  } else if (a == "--idle") {
    if (!parse_seconds(v, o.limits.idle) || o.limits.idle.count() == 0)
      return "--idle needs a positive number of seconds, not '" + v + "'";
  } else if (a == "--message-deadline") {
    if (!parse_seconds(v, o.limits.message_deadline) || o.limits.message_deadline.count() == 0)
      return "--message-deadline needs a positive number of seconds, not '" + v + "'";
  } else if (a == "--threads") {
    if (!parse_count(v, o.threads) || o.threads > 1024)
      return "--threads needs a number from 1 to 1024, not '" + v + "'";
  } else if (a == "--log-format") {
    if (v == "text")
      o.log_format = LogFormat::Text;
    else if (v == "json")
      o.log_format = LogFormat::Json;
    else
      return "--log-format is text or json, not '" + v + "'";
  } else {
    std::size_t* target = a == "--max-connections"               ? &o.limits.max_connections
                          : a == "--max-connections-per-address" ? &o.lobby.per_address.connections
                          : a == "--max-players-per-address"     ? &o.lobby.per_address.players
                                                                 : &o.lobby.per_address.rooms;
    if (!parse_count(v, *target)) return a + " needs a positive whole number, not '" + v + "'";
  }
  return {};
}

}  // namespace

std::string usage() {
  return "usage: tavro-relay [--bind ADDR] [--port N] [--db FILE] [--ranking URL] [--redis URL]\n"
         "                   [--tls-cert FILE --tls-key FILE]\n"
         "                   [--grace SECONDS] [--idle SECONDS] [limits] [--log-format FORMAT]\n"
         "                   [--web DIR]\n"
         "\n"
         "The relay server of Zuzida Tavro: rooms for two players, race traffic and the ranking.\n"
         "\n"
         "  --bind ADDR       address to listen on (default 127.0.0.1; 0.0.0.0 for every "
         "interface)\n"
         "  --port N          TCP port, 0 to let the system choose (default 8787)\n"
         "  --db FILE         ranking and rooms, created on first start (default tavro-relay.db);\n"
         "                    a relay started again on it takes its rooms back\n"
         "  --ranking URL     keep the ranking in PostgreSQL instead (postgresql://user@host/db),\n"
         "                    shared by every relay given the same URL\n"
         "  --redis URL       keep the rooms in Redis instead (redis://HOST[:PORT] or unix:PATH),\n"
         "                    shared with every instance started on the same Redis; or\n"
         "                    sentinel://HOST:PORT[,HOST:PORT...]/NAME: the primary the\n"
         "                    Sentinels watch under NAME, followed through a failover\n"
         "  --by-room         the front routes by the room code in the address (HAProxy's\n"
         "                    url_param room): clients come back with it once in a room\n"
         "  --tls-cert FILE   PEM certificate chain: serve wss:// instead of ws://\n"
         "  --tls-key FILE    PEM private key of that certificate (both read again on SIGHUP)\n"
         "  --grace SECONDS   how long a dropped player keeps its place in a room (default 120)\n"
         "  --idle SECONDS    ping a quiet connection after half of this, close it when nothing at "
         "all\n"
         "                    came for this long (default 6)\n"
         "  --message-deadline SECONDS  close a connection whose message has not arrived whole\n"
         "                    this long after its first bytes (default 10)\n"
         "  --max-connections N              connections at once (default 20000, and always\n"
         "                                   below the descriptor limit)\n"
         "  --max-connections-per-address N  from one address (default 256)\n"
         "  --max-players-per-address N      players created from one address (default 128)\n"
         "  --max-rooms-per-address N        open rooms created from one address (default 64)\n"
         "  --exempt-loopback                no per-address caps for 127.0.0.1 and ::1 (load "
         "runs)\n"
         "  --proxy-from ADDR[,ADDR...]      fronts (HAProxy's send-proxy-v2) whose connections "
         "begin\n"
         "                                   with a PROXY v2 header: the client it names is "
         "capped\n"
         "  --threads N       I/O threads (default one per core)\n"
         "  --log-format FORMAT  text (default) or json: one JSON object per line\n"
         "  --web DIR         also serve the files in DIR (the browser build) over HTTP\n"
         "  --quiet           no log lines on standard error\n"
         "  --version         the version\n"
         "  -h, --help        this text\n"
         "\n"
         "Every option can also be set in the environment: --max-rooms-per-address as\n"
         "TAVRO_RELAY_MAX_ROOMS_PER_ADDRESS, --quiet as TAVRO_RELAY_QUIET=1. The command line\n"
         "wins over the environment.\n";
}

ParsedArgs parse_args(const std::vector<std::string>& args,
                      const std::function<const char*(const char*)>& env) {
  ParsedArgs r;
  auto fail = [&](std::string msg) {
    r.kind = ParsedArgs::Kind::Error;
    r.message = std::move(msg);
    return r;
  };
  // The environment first, so that the command line overrides it.
  auto from_env = [&](const char* flag, bool is_switch) -> std::string {
    const std::string name = env_name(flag);
    const char* v = env ? env(name.c_str()) : nullptr;
    if (!v) return {};
    const std::string value = v;
    std::string err;
    if (is_switch) {
      if (value == "1" || value == "true" || value == "yes")
        err = apply(r.options, flag, "");
      else if (value != "0" && value != "false" && value != "no" && !value.empty())
        err = "needs 1 or 0, not '" + value + "'";
    } else {
      err = apply(r.options, flag, value);
    }
    return err.empty() ? err : name + ": " + err;
  };
  for (const char* f : WITH_VALUE)
    if (std::string e = from_env(f, false); !e.empty()) return fail(e);
  for (const char* f : SWITCHES)
    if (std::string e = from_env(f, true); !e.empty()) return fail(e);

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") {
      r.kind = ParsedArgs::Kind::Help;
      return r;
    }
    if (a == "--version") {
      r.kind = ParsedArgs::Kind::Version;
      return r;
    }
    bool is_switch = false, takes_value = false;
    for (const char* f : SWITCHES) is_switch = is_switch || a == f;
    for (const char* f : WITH_VALUE) takes_value = takes_value || a == f;
    if (is_switch) {
      apply(r.options, a, "");
      continue;
    }
    if (!takes_value) return fail("unknown argument '" + a + "'");
    if (i + 1 >= args.size()) return fail(a + " needs a value");
    if (std::string e = apply(r.options, a, args[++i]); !e.empty()) return fail(e);
  }
  if (r.options.tls_cert.empty() != r.options.tls_key.empty())
    return fail("--tls-cert and --tls-key must be given together");
  return r;
}

}  // namespace relay
