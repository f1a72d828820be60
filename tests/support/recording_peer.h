#pragma once
// A lobby peer that keeps every frame it is sent, decoded, so tests read a connection's traffic
// as a list of messages.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "peer.h"

namespace relay::testing {

class RecordingPeer : public Peer {
 public:
  void send(std::shared_ptr<const std::string> frame) override {
    raw.push_back(*frame);
    got.push_back(nlohmann::json::parse(*frame));
  }
  void close() override { closed = true; }
  void finish() override { finished = true; }

  // Messages of type `t`, oldest first.
  std::vector<nlohmann::json> of(const std::string& t) const {
    std::vector<nlohmann::json> out;
    for (const auto& m : got)
      if (m.value("t", "") == t) out.push_back(m);
    return out;
  }
  nlohmann::json last(const std::string& t) const {
    auto v = of(t);
    return v.empty() ? nlohmann::json() : v.back();
  }
  void clear() {
    got.clear();
    raw.clear();
  }

  std::vector<nlohmann::json> got;
  std::vector<std::string> raw;
  bool closed = false;
  bool finished = false;
};

}  // namespace relay::testing
