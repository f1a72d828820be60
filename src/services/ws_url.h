#pragma once
// A WebSocket URL taken apart: "ws://host[:port][/path]" or "wss://...". IPv6 hosts come in
// brackets ("ws://[::1]:8787/ws"). Anything else (another scheme, an empty host, a bad port,
// user info, white space) is refused, so a mistyped server address shows as "offline" rather than
// as a connection to somewhere unexpected.

#include <optional>
#include <string>
#include <string_view>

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

// The relay address a player typed, as the game will use it: "ws://" or "wss://" URLs as they
// are, a pasted page address ("http://host:8787/", "https://host/?sala=ABCD") turned into its
// relay's ("ws://host:8787/ws"), and a bare "host" or "host:port" given a scheme (wss:// on 443 or
// without a port, ws:// on any other port) and the relay's path /ws, which is also added to a URL
// without a path. Blanks around are ignored. nullopt when it cannot be a relay's address.
std::optional<std::string> relay_url_from_typed(std::string_view typed);

// The address that opens the game straight into room `code` (its "?sala=" parameter). When the
// game runs in a page that plays on the relay that served it, `page` is that page's address
// (without its query) and the link leads there; otherwise it leads to the page the relay at
// `server_url` serves beside its /ws, over http for ws:// and https for wss://. Empty when the
// server's address does not parse.
std::string join_link(const std::string& server_url, std::string_view code,
                      const std::string& page = "");
// The same for this run: in a browser, the page it was loaded from (the loader's TAVRO_PAGE_URL)
// while it plays on that page's relay (TAVRO_PAGE_SERVER).
std::string join_link_here(const std::string& server_url, std::string_view code);
// The address that opens the game straight into watching the ranked run `id` (its "?assistir="
// parameter), led to the same page as a join link; and the same for this run.
std::string watch_link(const std::string& server_url, int id, const std::string& page = "");
std::string watch_link_here(const std::string& server_url, int id);
// A run's id as a link's "?assistir=" (or TAVRO_WATCH) gives it: digits only, 1 or more; none
// for anything else.
std::optional<int> watch_id(std::string_view text);

}  // namespace tavro
