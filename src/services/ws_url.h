#pragma once
// A WebSocket URL taken apart: "ws://host[:port][/path]" or "wss://...". IPv6 hosts come in
// brackets ("ws://[::1]:8787/ws"). Anything else (another scheme, an empty host, a bad port,
// user info, white space) is refused, so a mistyped server address shows as "offline" rather than
// as a connection to somewhere unexpected.

#include <optional>
#include <string>

namespace tavro {

struct WsUrl {
  bool tls = false;
  std::string host;          // without brackets
  std::string port;          // always set: 80 / 443 when the URL has none
  std::string target = "/";  // path and query

  static std::optional<WsUrl> parse(const std::string& url);
  // The Host header: the host as written, with the port when it is not the scheme's default.
  std::string host_header() const;
};

}  // namespace tavro
