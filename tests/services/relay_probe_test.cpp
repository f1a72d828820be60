// The settings screen's "TESTAR", against real servers: a relay answers its ping; nothing on the
// port, a bad address and a WebSocket server that never pongs each end in their own verdict.
#include "services/relay_probe.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <thread>

#include "support/hostile_server.h"
#include "support/relay_harness.h"

namespace tavro {
namespace {

using State = RelayProbe::State;

// Polls as the frame loop does (1/60 s a frame) until the probe has its verdict.
State verdict(RelayProbe& probe, int frames = 2000) {
  for (int i = 0; i < frames && probe.state() == State::Trying; ++i) {
    probe.update(1.0 / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return probe.state();
}

// A port that was free a moment ago, so nothing answers on it.
unsigned short closed_port() {
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::acceptor a(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return a.local_endpoint().port();
}

TEST(RelayProbe, SaysWhetherARelayAnswersAtTheAddress) {
  relay::testing::RelayHarness relay;
  ASSERT_TRUE(relay.ok);
  hostile::Server silent([](hostile::Peer& peer, int) {
    while (peer.read()) {
    }
  });
  RelayProbe probe;
  EXPECT_EQ(probe.state(), State::Idle);

  probe.start(relay.url());
  EXPECT_EQ(probe.state(), State::Trying);
  EXPECT_EQ(verdict(probe), State::Answered);
  // Measured from the ping, so never beyond the time the probe waits for its answer.
  EXPECT_GE(probe.round_trip_ms(), 0);
  EXPECT_LE(probe.round_trip_ms(), RelayProbe::TIMEOUT * 1000);

  probe.start("ws://127.0.0.1:" + std::to_string(closed_port()) + "/ws");
  EXPECT_EQ(verdict(probe), State::NoAnswer);

  probe.start("http://not-a-relay-address");
  EXPECT_EQ(probe.state(), State::NoAnswer) << "a bad address ends at once";

  // The relay's port, but a path it serves no WebSocket on: the upgrade fails.
  probe.start("ws://127.0.0.1:" + std::to_string(relay.port()) + "/nope");
  EXPECT_EQ(verdict(probe), State::NoAnswer);

  probe.start(silent.url());
  EXPECT_EQ(verdict(probe), State::NotARelay) << "open, but no pong within the time";

  probe.start(relay.url());
  probe.cancel();
  EXPECT_EQ(probe.state(), State::Idle);
  probe.update(1.0 / 60);
  EXPECT_EQ(probe.state(), State::Idle) << "a cancelled probe says nothing more";
}

}  // namespace
}  // namespace tavro
