// The game's global services, handed down explicitly instead of being reached through globals.
//
// `Main` owns the real objects for the whole run (the app, the game's files, the sound service, the
// settings store and the relay client) and gives every screen and race this bundle of links. Any
// link may be empty: a tool or a test that runs a race without sound or network leaves it null, and
// the code that uses a service checks before it calls.
#pragma once

namespace eng {
class App;
}

namespace tavro {

class Assets;
class Sfx;
class Settings;
class Net;

struct Services {
  eng::App* app = nullptr;
  Sfx* sfx = nullptr;
  Settings* settings = nullptr;
  Net* net = nullptr;
  // Without it fonts are missing and pictures are placeholders: only tests leave it out.
  const Assets* assets = nullptr;
};

}  // namespace tavro
