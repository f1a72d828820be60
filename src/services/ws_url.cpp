/*
 * Splits relay addresses into checked parts and builds the links that lead to a room or a race.
 * `WsUrl::parse` is the shared gate: a typed address is first completed with a scheme and a path
 * and then put through it, and a link made from a server address takes its host and port from it.
 * The link functions share one builder that appends a query to a page, and the `_here` variants
 * first ask the environment whether this run's page goes with the relay in use. Input that does
 * not fit gives an empty optional or an empty link.
 */
#include "ws_url.h"

#include <cctype>
#include <cstdlib>
#include <tuple>

namespace tavro {

std::optional<WsUrl> WsUrl::parse(const std::string& url) {
  WsUrl u;
  std::string rest;
  // Only `url` is lowered, so the prefix passed in must already be in lower case.
  auto starts = [&](const char* p) {
    std::string s(p);
    if (url.size() < s.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != s[i]) return false;
    return true;
  };
  if (starts("wss://")) {
    u.tls = true;
    rest = url.substr(6);
  } else if (starts("ws://")) {
    rest = url.substr(5);
  } else {
    return std::nullopt;
  }
  for (char c : rest)
    if (std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c)))
      return std::nullopt;
  const auto slash = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, slash);
  if (slash != std::string::npos) {
    u.target = rest.substr(slash);
    if (auto hash = u.target.find('#'); hash != std::string::npos) u.target.resize(hash);
    if (u.target.empty() || u.target[0] != '/') u.target = "/" + u.target;
  }
  if (authority.find('@') != std::string::npos) return std::nullopt;
  std::string port;
  if (!authority.empty() && authority[0] == '[') {
    auto close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    // The host is kept without its brackets, so "[::1]:8787" gives "::1" and "8787"; `host_header`
    // puts them back.
    u.host = authority.substr(1, close - 1);
    std::string after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else {
    auto colon = authority.find(':');
    u.host = authority.substr(0, colon);
    if (colon != std::string::npos) port = authority.substr(colon + 1);
  }
  if (u.host.empty()) return std::nullopt;
  if (port.empty()) {
    // No port means the scheme's default, but a colon with nothing after it is refused.
    if (authority.back() == ':') return std::nullopt;
    port = u.tls ? "443" : "80";
  }
  // Five digits reach 99999 at most, so the sum below cannot overflow before the range check.
  if (port.size() > 5) return std::nullopt;
  unsigned n = 0;
  for (char c : port) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n == 0 || n > 65535) return std::nullopt;
  // Writing the number back drops leading zeros: "0080" becomes "80", which `host_header` can
  // match as text against the default port.
  u.port = std::to_string(n);
  return u;
}

std::string WsUrl::host_header() const {
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (port != (tls ? "443" : "80")) h += ":" + port;
  return h;
}

std::optional<std::string> relay_url_from_typed(std::string_view typed) {
  while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.front())))
    typed.remove_prefix(1);
  while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.back())))
    typed.remove_suffix(1);
  std::string lower(typed);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The scheme typed, and the one the relay's address takes; a page's path is the page's.
  std::string scheme;
  bool page = false;
  std::string_view rest = typed;
  for (auto [typed_scheme, ws, is_page] : {std::tuple{"wss://", "wss://", false},
                                           {"ws://", "ws://", false},
                                           {"https://", "wss://", true},
                                           {"http://", "ws://", true}}) {
    if (lower.starts_with(typed_scheme)) {
      scheme = ws;
      page = is_page;
      rest.remove_prefix(std::string_view(typed_scheme).size());
      break;
    }
  }
  const std::string authority(rest.substr(0, rest.find_first_of("/?#")));
  std::string target(rest.substr(authority.size()));
  if (scheme.empty()) {
    if (lower.find("://") != std::string::npos) return std::nullopt;  // another scheme
    // Only a port says the relay is not on the web's own port, where it speaks TLS.
    const auto bracket = authority.rfind(']');
    // Searching from the closing bracket skips the colons inside an IPv6 address: "[::1]" has no
    // port and gets wss, "[::1]:8787" gets ws.
    const auto colon = authority.find(':', bracket == std::string::npos ? 0 : bracket);
    const bool other_port = colon != std::string::npos && authority.substr(colon + 1) != "443";
    scheme = other_port ? "ws://" : "wss://";
  }
  if (page || target.empty() || target == "/") target = "/ws";
  const auto url = WsUrl::parse(scheme + authority + target);
  if (!url) return std::nullopt;
  // The authority stays as typed, but the target is the parsed one, with its fragment cut and its
  // leading slash in place.
  return scheme + authority + url->target;
}

namespace {

// The game's page with `query`: `page` when given, else the one the relay at `server_url` serves.
std::string page_link(const std::string& server_url, const std::string& query,
                      const std::string& page) {
  if (!page.empty()) return page + query;
  const auto u = WsUrl::parse(server_url);
  if (!u) return "";
  return std::string(u->tls ? "https://" : "http://") + u->host_header() + "/" + query;
}

// This run's page, while it plays on the relay that served it; else empty.
std::string page_here(const std::string& server_url) {
  const char* page = std::getenv("TAVRO_PAGE_URL");
  const char* page_server = std::getenv("TAVRO_PAGE_SERVER");
  // The addresses must match exactly; with another relay chosen, the empty result makes
  // `page_link` build the link from that relay's address.
  const bool on_page_relay = page && *page && page_server && server_url == page_server;
  return on_page_relay ? std::string(page) : std::string();
}

}  // namespace

std::string join_link(const std::string& server_url, std::string_view code,
                      const std::string& page) {
  return page_link(server_url, "?sala=" + std::string(code), page);
}

std::string join_link_here(const std::string& server_url, std::string_view code) {
  return join_link(server_url, code, page_here(server_url));
}

std::string watch_link(const std::string& server_url, int id, const std::string& page) {
  return page_link(server_url, "?assistir=" + std::to_string(id), page);
}

std::string watch_link_here(const std::string& server_url, int id) {
  return watch_link(server_url, id, page_here(server_url));
}

std::optional<int> watch_id(std::string_view text) {
  // Nine digits reach 999999999 at most, which fits a 32-bit int.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1) return std::nullopt;
  return n;
}

}  // namespace tavro
