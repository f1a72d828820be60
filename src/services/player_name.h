#pragma once
// The one rule for the player's name as typed, on the settings screen and in the lobby: the
// protocol's name rule decides whether it can be a name (trimmed, 1 to NAME_LEN characters); a
// usable name that differs from the stored one is stored, saved and told to the relay. Told only
// when connected: otherwise the next connection's "hello" carries it.

#include <string>

namespace tavro {

class Net;
class Settings;

// True when the name changed (and the settings were saved). `net` may be null.
bool save_player_name(const std::string& typed, Settings& settings, Net* net);

}  // namespace tavro
