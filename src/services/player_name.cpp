/*
 * Reduces typed text to a valid name, updates and saves the settings, then hands that cleaned
 * name, not the typed text, to `net`.
 */
#include "services/player_name.h"

#include "protocol/names.h"
#include "services/net.h"
#include "services/settings.h"

namespace tavro {

bool save_player_name(const std::string& typed, Settings& settings, Net* net) {
  const auto name = protocol::player_name(typed);
  if (!name || *name == settings.player_name) return false;
  settings.player_name = *name;
  settings.save();
  if (net) net->rename(*name);
  return true;
}

}  // namespace tavro
