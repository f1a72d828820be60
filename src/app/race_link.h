#pragma once
// Where the shell meets the race. With the race built into the game this only brings its class
// in and says how one is made; a build without it gets a stand-in with the same public face (the
// fields the shell sets, `done`, `open_pause`, `on_net`, `finished`), so the menus, the flow
// between them and their tests work on their own.

#include <memory>

#include "services/services.h"

#if __has_include("game/race.h")
#include "game/online_race_link.h"
#include "game/race.h"

namespace tavro {
inline std::unique_ptr<Race> make_race(const Services& s) {
  return std::make_unique<Race>(s);
}
// Gives a race of the modes "host" and "guest" its online sync; other modes need none.
inline void link_online(Race& r) {
  r.set_link(OnlineRaceLink::make(r.mode));
}
}  // namespace tavro

#else
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/item.h"
#include "engine/signal.h"

namespace tavro {

class Race : public eng::Item {
 public:
  explicit Race(const Services&) {}

  std::string mode = "local";
  int route_id = 0;
  long long seed = 1;
  std::string pilot_name = "Tavro";
  std::string deliver_name = "Rerer";
  bool paused = false;
  bool started = false;
  bool finished = false;
  static inline bool log_events = false;

  eng::Signal<const std::string&> done;

  void open_pause() {
    if (!finished) paused = true;
  }
  void close_pause() { paused = false; }
  void on_net(const nlohmann::json& m) { net_seen.push_back(m); }

  // What reached the stand-in through `on_net`.
  std::vector<nlohmann::json> net_seen;
};

inline std::unique_ptr<Race> make_race(const Services& s) {
  return std::make_unique<Race>(s);
}
inline void link_online(Race&) {}

}  // namespace tavro
#endif
