#include <gtest/gtest.h>

#include <cstdlib>

#include "services/ws_url.h"

namespace tavro {
namespace {

TEST(WsUrl, ParsesWhatAPlayerMightTypeAndRefusesTheRest) {
  struct Case {
    const char* url;
    bool ok;
    bool tls;
    const char* host;
    const char* port;
    const char* target;
  };
  const Case cases[] = {
      {"ws://127.0.0.1:8787/ws", true, false, "127.0.0.1", "8787", "/ws"},
      {"wss://relay.example.org/ws", true, true, "relay.example.org", "443", "/ws"},
      {"WS://Host:80", true, false, "Host", "80", "/"},
      {"ws://[::1]:9000/ws?x=1#frag", true, false, "::1", "9000", "/ws?x=1"},
      {"ws://h?q", true, false, "h", "80", "/?q"},
      {"http://h/ws", false, false, "", "", ""},
      {"ws://", false, false, "", "", ""},
      {"ws://:80/ws", false, false, "", "", ""},
      {"ws://h:/ws", false, false, "", "", ""},
      {"ws://h:0/ws", false, false, "", "", ""},
      {"ws://h:65536/ws", false, false, "", "", ""},
      {"ws://h:80x/ws", false, false, "", "", ""},
      {"ws://user@h/ws", false, false, "", "", ""},
      {"ws://h /ws", false, false, "", "", ""},
      {"ws://[::1/ws", false, false, "", "", ""},
      {"", false, false, "", "", ""},
  };
  for (const Case& c : cases) {
    auto u = WsUrl::parse(c.url);
    ASSERT_EQ(u.has_value(), c.ok) << c.url;
    if (!u) continue;
    EXPECT_EQ(u->tls, c.tls) << c.url;
    EXPECT_EQ(u->host, c.host) << c.url;
    EXPECT_EQ(u->port, c.port) << c.url;
    EXPECT_EQ(u->target, c.target) << c.url;
  }
  EXPECT_EQ(WsUrl::parse("ws://[::1]:9000/ws")->host_header(), "[::1]:9000");
  EXPECT_EQ(WsUrl::parse("wss://a.b:443/ws")->host_header(), "a.b");
}

// A join link leads to the page the relay serves beside its /ws, over the matching scheme, or to
// the page the game runs in when it plays on that page's relay.
TEST(JoinLink, LeadsToThePageBesideTheRelay) {
  struct Case {
    const char* server;
    const char* page;
    const char* link;
  };
  const Case cases[] = {
      {"ws://192.168.0.7:8787/ws", "", "http://192.168.0.7:8787/?sala=ABCD"},
      {"wss://relay.example.org/ws", "", "https://relay.example.org/?sala=ABCD"},
      {"wss://relay.example.org:8443/tavro/ws", "", "https://relay.example.org:8443/?sala=ABCD"},
      {"ws://[::1]:80/ws", "", "http://[::1]/?sala=ABCD"},
      {"ws://h:1/ws", "https://game.example.org/jogo/", "https://game.example.org/jogo/?sala=ABCD"},
      {"not a url", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(join_link(c.server, "ABCD", c.page), c.link) << c.server;
}

TEST(JoinLink, ThePageIsTheLinkOnlyWhileItPlaysOnItsOwnRelay) {
  setenv("TAVRO_PAGE_URL", "http://10.0.0.2:8787/jogo/index.html", 1);
  setenv("TAVRO_PAGE_SERVER", "ws://10.0.0.2:8787/ws", 1);
  EXPECT_EQ(join_link_here("ws://10.0.0.2:8787/ws", "WXYZ"),
            "http://10.0.0.2:8787/jogo/index.html?sala=WXYZ");
  EXPECT_EQ(join_link_here("wss://other.example.org/ws", "WXYZ"),
            "https://other.example.org/?sala=WXYZ");
  unsetenv("TAVRO_PAGE_URL");
  unsetenv("TAVRO_PAGE_SERVER");
  EXPECT_EQ(join_link_here("ws://10.0.0.2:8787/ws", "WXYZ"), "http://10.0.0.2:8787/?sala=WXYZ");
}

// What a player types in AJUSTES, and the relay address the game then uses ("" for refused).
TEST(WsUrl, ARelayAddressAsAPlayerTypesIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"ws://192.168.0.5:8787/ws", "ws://192.168.0.5:8787/ws"},
      {"  wss://relay.example.org/ws ", "wss://relay.example.org/ws"},
      {"ws://192.168.0.5:8787", "ws://192.168.0.5:8787/ws"},
      {"WSS://Relay.Example.org/", "wss://Relay.Example.org/ws"},
      {"wss://relay.example.org/tavro/ws", "wss://relay.example.org/tavro/ws"},
      // A page's address, as the lobby's join link gives it.
      {"http://192.168.0.5:8787/?sala=ABCD", "ws://192.168.0.5:8787/ws"},
      {"https://relay.example.org/", "wss://relay.example.org/ws"},
      // Just a machine: its own port means plain ws://, none (or 443) the web's TLS port.
      {"192.168.0.5:8787", "ws://192.168.0.5:8787/ws"},
      {"relay.example.org", "wss://relay.example.org/ws"},
      {"relay.example.org:443", "wss://relay.example.org:443/ws"},
      {"[::1]:8787", "ws://[::1]:8787/ws"},
      {"[::1]", "wss://[::1]/ws"},
      {"", ""},
      {"   ", ""},
      {"ftp://relay.example.org", ""},
      {"relay example", ""},
      {"host:99999", ""},
      {"ws://", ""},
      {"user@host", ""},
      {"::1", ""},
  };
  for (auto [typed, expected] : cases) {
    const auto got = relay_url_from_typed(typed);
    EXPECT_EQ(got.value_or(""), expected) << "'" << typed << "'";
  }
}

}  // namespace
// A watch link leads where a join link does, with the run's id; what a link or TAVRO_WATCH hands
// in is taken only as a plain positive number.
TEST(WatchLink, LeadsToThePageWithTheRunAndReadsBackOnlyAPlainId) {
  EXPECT_EQ(watch_link("wss://relay.example.org/ws", 42), "https://relay.example.org/?assistir=42");
  EXPECT_EQ(watch_link("ws://h:1/ws", 7, "http://10.0.0.2:8787/"),
            "http://10.0.0.2:8787/?assistir=7");
  EXPECT_EQ(watch_link("not a url", 7), "");
  setenv("TAVRO_PAGE_URL", "http://10.0.0.2:8787/", 1);
  setenv("TAVRO_PAGE_SERVER", "ws://10.0.0.2:8787/ws", 1);
  EXPECT_EQ(watch_link_here("ws://10.0.0.2:8787/ws", 9), "http://10.0.0.2:8787/?assistir=9");
  unsetenv("TAVRO_PAGE_URL");
  unsetenv("TAVRO_PAGE_SERVER");
  struct Case {
    const char* text;
    std::optional<int> id;
  };
  for (const Case& c :
       {Case{"42", 42}, Case{"1", 1}, Case{"000123", 123}, Case{"0", {}}, Case{"", {}},
        Case{"-3", {}}, Case{"12a", {}}, Case{" 12", {}}, Case{"1e3", {}}, Case{"9999999999", {}}})
    EXPECT_EQ(watch_id(c.text), c.id) << c.text;
}

}  // namespace tavro
