// wss:// to a relay with a throwaway certificate: trusted, untrusted, and for the wrong name.

#include <gtest/gtest.h>

#include "support/net_pump.h"
#include "support/relay_harness.h"

namespace tavro {
namespace {

using relay::testing::RelayHarness;
using relay::testing::TempDir;
using relay::testing::TestPki;
using testing::config;
using testing::pump;

// Tries TLS connections to a real relay with throwaway certificates, and sends race traffic over
// one that holds. attempt turns one connection into a pair of flags, so that a test can tell a
// connection that failed from a client that just never got online. The relay takes its certificate
// and key from ServerOptions when the harness is built, and the client takes the authority it
// trusts from its config.
struct Attempt {
  bool online = false;
  bool failed = false;  // went from connecting to offline
};

// Connects with `ca` trusted and pumps until the client is online or has failed once.
Attempt attempt(const std::string& url, const std::string& ca) {
  Net net(config(url, "Ana", ca));
  Attempt a;
  eng::Tracker tracker;
  // Offline counts as a failure only after Connecting, so an Offline told beforehand does not end
  // the attempt.
  bool was_connecting = false;
  net.status_changed.connect(tracker, [&](NetState s) {
    if (s == NetState::Connecting) was_connecting = true;
    if (s == NetState::Offline && was_connecting) a.failed = true;
    if (s == NetState::Online) a.online = true;
  });
  net.connect_server();
  pump({&net}, [&] { return (a.online && net.my_id() != 0) || a.failed; });
  return a;
}

TEST(NetTls, TrustedCaConnectsAndOthersAreRefused) {
  TempDir dir;
  TestPki pki(dir);
  ASSERT_TRUE(pki.ok);
  relay::ServerOptions opt;
  opt.tls_cert = pki.cert;
  opt.tls_key = pki.key;
  RelayHarness relay(opt);
  ASSERT_TRUE(relay.ok);
  const std::string url = relay.url();
  ASSERT_EQ(url.rfind("wss://127.0.0.1:", 0), 0u);

  Attempt trusted = attempt(url, pki.ca);
  EXPECT_TRUE(trusted.online);
  Attempt untrusted = attempt(url, pki.other_ca);
  EXPECT_FALSE(untrusted.online);
  EXPECT_TRUE(untrusted.failed);
  Attempt system_roots_only = attempt(url, "");
  EXPECT_FALSE(system_roots_only.online);
  // Plain ws:// to a TLS server fails too.
  std::string plain = "ws://" + url.substr(6);
  EXPECT_FALSE(attempt(plain, pki.ca).online);
}

TEST(NetTls, CertificateForAnotherNameIsRefused) {
  TempDir dir;
  TestPki pki(dir);
  ASSERT_TRUE(pki.ok);
  relay::ServerOptions opt;
  // The key and the trusted CA are those of the test that connects, so the certificate is what
  // makes the difference.
  opt.tls_cert = pki.wrong_name_cert;
  opt.tls_key = pki.key;
  RelayHarness relay(opt);
  ASSERT_TRUE(relay.ok);
  Attempt a = attempt(relay.url(), pki.ca);
  EXPECT_FALSE(a.online);
  EXPECT_TRUE(a.failed);
}

TEST(NetTls, RaceTrafficFlowsOverTls) {
  TempDir dir;
  TestPki pki(dir);
  ASSERT_TRUE(pki.ok);
  relay::ServerOptions opt;
  opt.tls_cert = pki.cert;
  opt.tls_key = pki.key;
  RelayHarness relay(opt);
  ASSERT_TRUE(relay.ok);
  Net a(config(relay.url(), "Ana", pki.ca)), b(config(relay.url(), "Bia", pki.ca));
  std::vector<int> got;
  eng::Tracker tracker;
  b.message.connect(tracker, [&](const protocol::ServerMessage& m) {
    if (auto* r = std::get_if<protocol::Relay>(&m)) got.push_back(nlohmann::json::parse(r->d)["i"]);
  });
  a.connect_server();
  b.connect_server();
  ASSERT_TRUE(pump({&a, &b}, [&] { return a.my_id() && b.my_id(); }));
  a.create_room();
  ASSERT_TRUE(pump({&a, &b}, [&] { return a.in_room(); }));
  b.join_room(a.room().code);
  ASSERT_TRUE(pump({&a, &b}, [&] { return a.room().players.size() == 2; }));
  // All 100 are handed over before the next pump, so the order has to hold for a burst as well.
  for (int i = 0; i < 100; ++i) a.relay(nlohmann::json{{"i", i}}.dump());
  ASSERT_TRUE(pump({&a, &b}, [&] { return got.size() == 100; }));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(got[i], i);
}

}  // namespace
}  // namespace tavro
