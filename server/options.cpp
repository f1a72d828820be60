#include "options.h"

#include <charconv>
#include <cmath>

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

}  // namespace

std::string usage() {
  return "usage: tavro-relay [--bind ADDR] [--port N] [--db FILE] [--tls-cert FILE --tls-key "
         "FILE]\n"
         "                   [--grace SECONDS] [--idle SECONDS]\n"
         "\n"
         "The relay server of Zuzida Tavro: rooms for two players, race traffic and the ranking.\n"
         "\n"
         "  --bind ADDR       address to listen on (default 127.0.0.1; 0.0.0.0 for every "
         "interface)\n"
         "  --port N          TCP port, 0 to let the system choose (default 8787)\n"
         "  --db FILE         ranking database, created on first start (default tavro-relay.db)\n"
         "  --tls-cert FILE   PEM certificate chain: serve wss:// instead of ws://\n"
         "  --tls-key FILE    PEM private key of that certificate\n"
         "  --grace SECONDS   how long a dropped player keeps its place in a room (default 120)\n"
         "  --idle SECONDS    ping a quiet connection after half of this, close it when nothing at "
         "all\n"
         "                    came for this long (default 6)\n"
         "  --quiet           no log lines on standard error\n"
         "  -h, --help        this text\n";
}

ParsedArgs parse_args(const std::vector<std::string>& args) {
  ParsedArgs r;
  auto fail = [&](std::string msg) {
    r.kind = ParsedArgs::Kind::Error;
    r.message = std::move(msg);
    return r;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") {
      r.kind = ParsedArgs::Kind::Help;
      return r;
    }
    if (a == "--quiet") {
      r.options.lobby.log = false;
      continue;
    }
    static const char* WITH_VALUE[] = {"--bind",    "--port",  "--db",  "--tls-cert",
                                       "--tls-key", "--grace", "--idle"};
    bool takes_value = false;
    for (const char* f : WITH_VALUE) takes_value = takes_value || a == f;
    if (!takes_value) return fail("unknown argument '" + a + "'");
    if (i + 1 >= args.size()) return fail(a + " needs a value");
    const std::string& v = args[++i];
    if (a == "--bind") {
      if (v.empty()) return fail("--bind needs an address");
      r.options.bind = v;
    } else if (a == "--port") {
      unsigned port = 0;
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
      if (ec != std::errc() || p != v.data() + v.size() || port > 65535)
        return fail("--port needs a number from 0 to 65535, not '" + v + "'");
      r.options.port = static_cast<unsigned short>(port);
    } else if (a == "--db") {
      if (v.empty()) return fail("--db needs a file name");
      r.options.db = v;
    } else if (a == "--tls-cert") {
      r.options.tls_cert = v;
    } else if (a == "--tls-key") {
      r.options.tls_key = v;
    } else if (a == "--grace") {
      if (!parse_seconds(v, r.options.lobby.grace))
        return fail("--grace needs a number of seconds, not '" + v + "'");
    } else if (a == "--idle") {
      if (!parse_seconds(v, r.options.limits.idle) || r.options.limits.idle.count() == 0)
        return fail("--idle needs a positive number of seconds, not '" + v + "'");
    }
  }
  if (r.options.tls_cert.empty() != r.options.tls_key.empty())
    return fail("--tls-cert and --tls-key must be given together");
  return r;
}

}  // namespace relay
