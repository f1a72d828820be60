#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tavro
