#pragma once
// Drives `Net` clients the way the game's frame loop does, for a bounded number of frames.

#include <chrono>
#include <functional>
#include <initializer_list>
#include <thread>

#include "services/net.h"

namespace tavro::testing {

// Updates every client once per "frame" until `done` holds; false if it never did.
inline bool pump(std::initializer_list<Net*> nets, const std::function<bool()>& done,
                 int frames = 4000, double dt = 1.0 / 60) {
  for (int i = 0; i < frames; ++i) {
    for (Net* n : nets) n->update(dt);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

inline NetConfig config(const std::string& url, const std::string& name,
                        const std::string& ca = {}) {
  NetConfig c;
  c.server_url = [url] { return url; };
  c.player_name = [name] { return name; };
  c.ca_file = ca;
  return c;
}

}  // namespace tavro::testing
