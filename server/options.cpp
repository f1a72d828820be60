/*
 * Turns the environment and the command line into `ServerOptions`, and prints the help from the
 * same table. A row's `apply` checks one value and stores it, returning an empty string on success
 * or the end of a sentence such as "needs a value", which `parse_args` completes with the option's
 * name. `parse_args` applies the environment, then the arguments, stops at the first error and
 * checks last what involves two options. `usage` walks the same rows and shows defaults taken from
 * a fresh `ServerOptions`.
 */
#include "options.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace relay {

namespace {

// The whole string must be a number: "1.5s" stops before the end and is refused, as are a leading
// space or plus sign. `from_chars` does accept "inf" and "nan", hence the check for a finite
// value. The cap of 1e7 seconds keeps the conversion to milliseconds far from overflow. On failure
// `out` is left alone.
bool parse_seconds(const std::string& s, std::chrono::milliseconds& out) {
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v) || v < 0 || v > 1e7)
    return false;
  // Rounds to the nearest millisecond, so "0.0004" becomes 0. That is why `seconds` tests for zero
  // after the conversion and not on the text.
  out = std::chrono::milliseconds(static_cast<long long>(std::llround(v * 1000)));
  return true;
}

// Accepts 1 to 100000000. A minus sign does not parse into an unsigned type, and a number too
// large for `size_t` comes back as an error in `ec`. `out` changes only on success.
bool parse_count(const std::string& s, std::size_t& out) {
  std::size_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v == 0 || v > 100000000) return false;
  out = v;
  return true;
}

// 6000 ms -> "6", 2500 ms -> "2.5".
std::string seconds_text(std::chrono::milliseconds ms) {
  // The shortest text that reads back as the same double takes at most 24 characters, so 32 are
  // enough.
  std::array<char, 32> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), ms.count() / 1000.0);
  return ec == std::errc() ? std::string(buf.data(), end) : std::string();
}

// With `positive`, a value that rounds to 0 ms is refused too. The field has been written by then,
// which does not matter as long as the caller gives up on an error, as `parse_args` does.
std::string seconds(std::chrono::milliseconds& field, const std::string& v, bool positive) {
  if (!parse_seconds(v, field) || (positive && field.count() == 0))
    return std::string(positive ? "needs a positive number of seconds"
                                : "needs a number of seconds") +
           ", not '" + v + "'";
  return {};
}

std::string count(std::size_t& field, const std::string& v) {
  return parse_count(v, field) ? std::string() : "needs a positive whole number, not '" + v + "'";
}

// `what` finishes the message, as in "needs a file name". An empty value is an error and not a way
// to unset: TAVRO_RELAY_DB set to nothing stops the parse.
std::string text(std::string& field, const std::string& v, const char* what) {
  if (v.empty()) return std::string("needs ") + what;
  field = v;
  return {};
}

// An IPv4 or IPv6 address as the listener prints a peer's ("::1", "10.0.0.5"); none when it is
// not one.
std::optional<std::string> plain_address(const std::string& s) {
  // Sized for IPv6; an IPv4 address fills only the first four bytes.
  unsigned char bytes[sizeof(in6_addr)];
  char text[INET6_ADDRSTRLEN] = {};
  // Parsing and printing again gives one spelling per address: "0:0:0:0:0:0:0:1" becomes "::1".
  // Host names and surrounding spaces fail in both families.
  for (int family : {AF_INET, AF_INET6})
    if (inet_pton(family, s.c_str(), bytes) == 1 && inet_ntop(family, bytes, text, sizeof text))
      return std::string(text);
  return std::nullopt;
}

// Captureless lambdas, so that each row is plain data.
using O = ServerOptions;
using V = const std::string&;

// The order of the rows is the order of the help, and also the order in which the environment is
// applied. A row without a value name is a switch: its `apply` gets an empty string, and
// `parse_args` takes no value after it.
const OptionSpec OPTIONS[] = {
    {"--bind", "ADDR",
     "The address to listen on; 0.0.0.0 for every IPv4 interface, :: for every one.",
     [](const O& d) { return d.bind; }, [](O& o, V v) { return text(o.bind, v, "an address"); }},
    {"--port", "N", "The TCP port; 0 lets the system choose one, which is then printed.",
     [](const O& d) { return std::to_string(d.port); },
     [](O& o, V v) -> std::string {
       // Not `parse_count`, which refuses the 0 that is allowed here. Parsing into a wider type
       // lets the range check catch 70000 before the cast would cut it down.
       unsigned port = 0;
       auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
       if (ec != std::errc() || p != v.data() + v.size() || port > 65535)
         return "needs a number from 0 to 65535, not '" + v + "'";
       o.port = static_cast<unsigned short>(port);
       return {};
     }},
    {"--db", "FILE",
     "The ranking and the rooms, an SQLite file created on first start. A relay started again "
     "on the same file takes its rooms back: players returning within the grace find their room "
     "and race as they left them.",
     [](const O& d) { return d.db; }, [](O& o, V v) { return text(o.db, v, "a file name"); }},
    {"--ranking", "URL",
     "Keep the ranking in PostgreSQL instead (postgresql://USER@HOST[:PORT]/DB), shared by "
     "every relay given the same URL; each reads it again every 5 s while no report comes.",
     nullptr,
     [](O& o, V v) -> std::string {
       // Only the scheme is checked here, so a mistake further on in the URL passes the parse.
       if (!v.starts_with("postgresql://") && !v.starts_with("postgres://"))
         return "needs a postgresql:// URL, not '" + v + "'";
       o.ranking = v;
       return {};
     }},
    {"--redis", "URL",
     "Keep the rooms in Redis instead (redis://HOST[:PORT] or unix:PATH), shared by every "
     "instance started on the same Redis: several instances behind one front serve the same "
     "rooms, and a player whose instance stops reconnects to another. Or "
     "sentinel://HOST:PORT[,HOST:PORT...]/NAME: the primary the Sentinels watch under NAME, "
     "followed through a failover.",
     nullptr,
     [](O& o, V v) -> std::string {
       if (!v.starts_with("redis://") && !v.starts_with("unix:") && !v.starts_with("sentinel://"))
         return "needs redis://HOST[:PORT], unix:PATH or sentinel://HOST:PORT[,...]/NAME, not '" +
                v + "'";
       o.redis = v;
       return {};
     }},
    {"--by-room", nullptr,
     "The front picks the instance by the room code in the address (HAProxy's balance "
     "url_param room): every client is told to come back with ?room=CODE once in a room, so "
     "both members of a room race on one instance.",
     nullptr,
     [](O& o, V) {
       o.lobby.by_room = true;
       return std::string();
     }},
    {"--tls-cert", "FILE",
     "A PEM certificate chain: serve wss:// and https:// instead of ws:// and http://. Needs "
     "--tls-key. A plain http:// request on that port is sent to https://.",
     nullptr, [](O& o, V v) { return text(o.tls_cert, v, "a file name"); }},
    {"--tls-key", "FILE", "The PEM private key of that certificate. Both are read again on SIGHUP.",
     nullptr, [](O& o, V v) { return text(o.tls_key, v, "a file name"); }},
    {"--grace", "SECONDS", "How long a dropped player keeps its place in a room.",
     [](const O& d) { return seconds_text(d.lobby.grace); },
     [](O& o, V v) { return seconds(o.lobby.grace, v, false); }},
    {"--idle", "SECONDS",
     "A quiet connection is pinged after half of this and closed when nothing at all, not even "
     "the ping's answer, came for this long.",
     [](const O& d) { return seconds_text(d.limits.idle); },
     [](O& o, V v) { return seconds(o.limits.idle, v, true); }},
    {"--message-deadline", "SECONDS",
     "Close a connection whose message has not arrived whole this long after its first bytes.",
     [](const O& d) { return seconds_text(d.limits.message_deadline); },
     [](O& o, V v) { return seconds(o.limits.message_deadline, v, true); }},
    {"--max-connections", "N",
     "Connections at once, counted from the accept; always kept below the descriptor limit.",
     [](const O& d) { return std::to_string(d.limits.max_connections); },
     [](O& o, V v) { return count(o.limits.max_connections, v); }},
    {"--max-connections-per-address", "N", "Connections at once from one address.",
     [](const O& d) { return std::to_string(d.lobby.per_address.connections); },
     [](O& o, V v) { return count(o.lobby.per_address.connections, v); }},
    {"--max-players-per-address", "N",
     "Players (live or within their grace) created from one address.",
     [](const O& d) { return std::to_string(d.lobby.per_address.players); },
     [](O& o, V v) { return count(o.lobby.per_address.players, v); }},
    {"--max-rooms-per-address", "N", "Open rooms created from one address.",
     [](const O& d) { return std::to_string(d.lobby.per_address.rooms); },
     [](O& o, V v) { return count(o.lobby.per_address.rooms, v); }},
    {"--exempt-loopback", nullptr, "No per-address caps for 127.0.0.1 and ::1: for load runs.",
     nullptr,
     [](O& o, V) {
       o.lobby.per_address.exempt_loopback = true;
       return std::string();
     }},
    {"--proxy-from", "ADDR[,ADDR...]",
     "The fronts (HAProxy with send-proxy-v2) whose connections begin with a PROXY protocol v2 "
     "header naming the client: every per-address cap then counts that client's address, as "
     "does the log. A header is read only from these addresses, and one of them may also "
     "connect without one, as itself.",
     nullptr,
     [](O& o, V v) -> std::string {
       // A list on the command line replaces the one from the environment instead of adding to it.
       o.proxy_from.clear();
       for (std::size_t at = 0; at <= v.size();) {
         // `find` gives `npos` when no comma is left; the minimum turns that into the end of the
         // string.
         const std::size_t comma = std::min(v.find(',', at), v.size());
         auto address = plain_address(v.substr(at, comma - at));
         if (!address) return "needs IP addresses separated by commas, not '" + v + "'";
         o.proxy_from.push_back(*address);
         at = comma + 1;
       }
       return {};
     }},
    {"--threads", "N", "I/O threads, each with an event loop of its own.",
     [](const O& d) { return d.threads ? std::to_string(d.threads) : std::string("one per core"); },
     [](O& o, V v) -> std::string {
       // `parse_count` refuses 0, so the "one per core" setting cannot be typed as a number; it is
       // had by leaving the option out.
       if (!parse_count(v, o.threads) || o.threads > 1024)
         return "needs a number from 1 to 1024, not '" + v + "'";
       return {};
     }},
    {"--log-format", "FORMAT", "text, or json: one JSON object per line.",
     [](const O& d) { return std::string(d.log_format == LogFormat::Json ? "json" : "text"); },
     [](O& o, V v) -> std::string {
       if (v == "text")
         o.log_format = LogFormat::Text;
       else if (v == "json")
         o.log_format = LogFormat::Json;
       else
         return "is text or json, not '" + v + "'";
       return {};
     }},
    {"--web", "DIR",
     "Also serve the files in DIR (the browser build of the game): over https with --tls-cert, "
     "else over http.",
     nullptr, [](O& o, V v) { return text(o.web_dir, v, "a folder"); }},
    {"--quiet", nullptr, "No log lines on standard error.", nullptr,
     [](O& o, V) {
       o.lobby.log = false;
       return std::string();
     }},
};

// Matches the whole argument, so "--port=80" is unknown: a value has to be the next argument.
const OptionSpec* find_option(const std::string& flag) {
  for (const OptionSpec& o : OPTIONS)
    if (flag == o.flag) return &o;
  return nullptr;
}

// `text` broken into lines of at most `width` characters, each after `indent` spaces but the
// first, which continues a line already `start` characters long.
std::string wrapped(const std::string& text, std::size_t start, std::size_t indent,
                    std::size_t width) {
  // Fills lines greedily. `column > indent` means that the line already holds a word, so the first
  // word goes in without a space or a break, and a word longer than the width gets a line to
  // itself instead of looping.
  std::string out;
  std::size_t column = start, at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    // The 1 is the space before the word. At width 100 and column 95, a word of 4 characters just
    // fits and one of 5 moves to the next line.
    if (column > indent && column + 1 + word.size() > width) {
      out += '\n';
      out.append(indent, ' ');
      column = indent;
    } else if (column > indent) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    at = end + 1;
  }
  return out;
}

}  // namespace

// The span points at a static array, so it stays valid for the whole run.
std::span<const OptionSpec> option_table() {
  return OPTIONS;
}

std::string option_help(const OptionSpec& o) {
  std::string help = o.help;
  if (o.shown_default)
    help.append(" Default: ").append(o.shown_default(ServerOptions{})).append(".");
  return help;
}

// Skips two characters without looking at them, so a flag must begin with "--". `toupper` is
// undefined for negative values, hence the cast through `unsigned char`.
std::string env_name(const char* flag) {
  std::string n = "TAVRO_RELAY_";
  for (const char* c = flag + 2; *c; ++c)
    n += *c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  return n;
}

std::string usage() {
  constexpr std::size_t COLUMN = 24, WIDTH = 100;
  std::string out =
      "usage: tavro-relay [OPTION...]\n\n"
      "The relay server of Zuzida Tavro: rooms for two players, race traffic and "
      "the ranking.\n\n";
  auto row = [&](std::string head, std::string help) {
    out.append(2, ' ').append(head);
    // Keeps at least one space between head and help. A head of 21 characters still fits after its
    // two-space margin; from 22 on, the help starts on the next line. This also keeps the unsigned
    // subtraction below from wrapping round.
    if (head.size() + 3 > COLUMN)
      out.append("\n").append(COLUMN, ' ');
    else
      out.append(COLUMN - 2 - head.size(), ' ');
    out += wrapped(help, COLUMN, COLUMN, WIDTH) + "\n";
  };
  for (const OptionSpec& o : OPTIONS) {
    std::string head = o.flag;
    if (o.value) head.append(" ").append(o.value);
    row(head, option_help(o));
  }
  // These two are not in the table: `parse_args` handles them itself, and they have no environment
  // variable.
  row("--version", "Print the version and quit.");
  row("-h, --help", "Print this text and quit.");
  out += '\n';
  out += wrapped(
      "Every option can also be set in the environment: --max-rooms-per-address as "
      "TAVRO_RELAY_MAX_ROOMS_PER_ADDRESS=N, --quiet as TAVRO_RELAY_QUIET=1. The command line "
      "wins over the environment.",
      0, 0, WIDTH);
  out += '\n';
  return out;
}

// The environment is read in full before the arguments, so a bad value there is reported even when
// the arguments ask for help. The options in the result are meant for `Kind::Run`; after an error
// they hold whatever had been applied so far.
ParsedArgs parse_args(const std::vector<std::string>& args,
                      const std::function<const char*(const char*)>& env) {
  ParsedArgs r;
  auto fail = [&](std::string msg) {
    r.kind = ParsedArgs::Kind::Error;
    r.message = std::move(msg);
    return r;
  };
  // The environment first, so that the command line overrides it.
  for (const OptionSpec& o : OPTIONS) {
    const std::string name = env_name(o.flag);
    // An empty `env` function means that no environment is read at all.
    const char* v = env ? env(name.c_str()) : nullptr;
    if (!v) continue;
    // Copied at once, because a later `getenv` call may overwrite the text it returned.
    const std::string value = v;
    std::string err;
    // A switch's "off" words, and an empty value, leave the default alone without calling `apply`.
    // The words are case-sensitive, so "TRUE" is an error.
    if (!o.value) {
      if (value == "1" || value == "true" || value == "yes")
        err = o.apply(r.options, "");
      else if (value != "0" && value != "false" && value != "no" && !value.empty())
        err = "needs 1 or 0, not '" + value + "'";
    } else {
      err = o.apply(r.options, value);
    }
    // Names both the variable and the option: "TAVRO_RELAY_PORT: --port needs a number from 0 to
    // 65535, not 'x'".
    if (!err.empty()) return fail(name + ": " + o.flag + " " + err);
  }

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes effect where it stands: arguments after it are not looked at, but an error before it
    // has already ended the parse.
    if (a == "-h" || a == "--help") {
      r.kind = ParsedArgs::Kind::Help;
      return r;
    }
    if (a == "--version") {
      r.kind = ParsedArgs::Kind::Version;
      return r;
    }
    const OptionSpec* o = find_option(a);
    if (!o) return fail("unknown argument '" + a + "'");
    if (!o->value) {
      o->apply(r.options, "");
      continue;
    }
    if (i + 1 >= args.size()) return fail(a + " needs a value");
    // The next argument is the value whatever it looks like, so "--bind --quiet" takes "--quiet"
    // as the address. The increment keeps it from being read again as a flag. An option given
    // twice keeps its last value.
    if (std::string e = o->apply(r.options, args[++i]); !e.empty()) return fail(a + " " + e);
  }
  // Checked after both sources, so the certificate may come from the environment and the key from
  // the command line.
  if (r.options.tls_cert.empty() != r.options.tls_key.empty())
    return fail("--tls-cert and --tls-key must be given together");
  return r;
}

}  // namespace relay
