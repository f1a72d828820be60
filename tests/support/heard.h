#pragma once
// Test support for clients of relays that share their rooms: what each `WsClient` heard and the
// test has not looked at yet, and waits for the first message of a kind that passes a test. News
// from another instance comes a moment after the change that made it, so a test waits for what
// it expects (within 45 s), never reads once. The client asks for a pong every 50 ms, so a wait
// never blocks on a silent server.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/relay_harness.h"

namespace relay::testing {

// Every client's unheard messages, oldest first; a test clears it at its start (a client of an
// earlier case may have had the same address).
inline std::map<WsClient*, std::deque<nlohmann::json>>& all_unread() {
  static std::map<WsClient*, std::deque<nlohmann::json>> all;
  return all;
}
inline std::deque<nlohmann::json>& unread(WsClient& c) {
  return all_unread()[&c];
}

// The first message of kind `t` that `c` hears within 45 s and that `pass` accepts (those
// before it are passed over); null when none. (A failover under the sanitizers, with other tests
// beside it, has taken more than 20 s to be heard of.)
inline nlohmann::json first_heard(WsClient& c, const std::string& t,
                                  const std::function<bool(const nlohmann::json&)>& pass) {
  auto& q = unread(c);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(45);
  for (;;) {
    while (!q.empty()) {
      nlohmann::json m = std::move(q.front());
      q.pop_front();
      if (m.is_object() && m.value("t", "") == t && pass(m)) return m;
    }
    if (std::chrono::steady_clock::now() >= until) return {};
    for (nlohmann::json& m : c.fence()) q.push_back(std::move(m));
    if (q.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The first `n` messages of kind `t` that `c` hears within 45 s (fewer when no more came).
inline std::vector<nlohmann::json> heard(WsClient& c, const std::string& t, std::size_t n) {
  std::vector<nlohmann::json> got;
  while (got.size() < n) {
    nlohmann::json m = first_heard(c, t, [](const nlohmann::json&) { return true; });
    if (m.is_null()) break;
    got.push_back(std::move(m));
  }
  return got;
}
inline nlohmann::json next(WsClient& c, const std::string& t) {
  return first_heard(c, t, [](const nlohmann::json&) { return true; });
}

// The room as `c` is next told, once it holds `players` members.
// The room a "room" message carries; null when nothing came.
inline nlohmann::json room_of(const nlohmann::json& m) {
  return m.is_object() ? m.value("room", nlohmann::json()) : nlohmann::json();
}

inline nlohmann::json room_with(WsClient& c, std::size_t players) {
  return room_of(first_heard(
      c, "room", [&](const nlohmann::json& r) { return r["room"]["players"].size() == players; }));
}

// `owner` makes a room and `guest` joins it by its code, each on its own instance or both on
// one: the code once both have been told of the room of two, empty when either was not.
inline std::string pair_across(WsClient& owner, WsClient& guest) {
  owner.send(nlohmann::json{{"t", "create"}});
  const nlohmann::json room = room_of(next(owner, "room"));
  const std::string code = room.is_object() ? room.value("code", "") : "";
  guest.send(nlohmann::json{{"t", "join"}, {"code", code}});
  const bool both = !room_with(guest, 2).is_null() && !room_with(owner, 2).is_null();
  return both ? code : std::string();
}

// The next room `c` hears in which member `id` is (or is not) online.
inline nlohmann::json room_when(WsClient& c, std::int64_t id, bool online) {
  return room_of(first_heard(c, "room", [&](const nlohmann::json& r) {
    for (const nlohmann::json& p : r["room"]["players"])
      if (p["id"] == id && p["online"] == online) return true;
    return false;
  }));
}

}  // namespace relay::testing
