#pragma once
// The player's preferences and best results, kept in "settings.cfg" in the player's data folder.
// At start-up `start()` loads the file, lets the TAVRO_SERVER environment variable choose the
// relay for this run, invents a name for a first-time player and applies the volumes. Screens
// and the race change the public fields directly and call `save()`, which rewrites the whole
// file crash-safely, applies the volumes again and emits `changed`. The relay's address is
// written only when it is not the built-in one (in a page, the page's own relay).
//
// The store never fails loudly: a missing or damaged file keeps the defaults for whatever cannot
// be read, and a failed write keeps the old file. A file that cannot be read at all, or is larger
// than MAX_FILE_BYTES (far more than the game ever writes), is refused whole: the defaults hold,
// `refusal()` says so in the player's words (once, at start-up) and a line goes to the log, and
// the refused file is never written over: the first save moves it aside (REFUSED_SUFFIX) and
// writes a new one beside it, or, when it cannot be moved, writes nothing. The name read back is
// held to the protocol's rule, cut as the name field would cut it; one it refuses is none.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/signal.h"
#include "services/volume_sink.h"

namespace tavro {

struct BestResult {
  int score = 0;
  int stars = 0;
  bool operator==(const BestResult&) const = default;
};

// The game window's place and size when it was last closed (window points), and whether it was
// full screen.
struct WindowPlace {
  int x = 0, y = 0, width = 0, height = 0;
  bool fullscreen = false;
  bool operator==(const WindowPlace&) const = default;
};

class Settings {
 public:
  static constexpr const char* FILE_NAME = "settings.cfg";
  static constexpr const char* SECTION = "p";
  static constexpr const char* SERVER_ENV = "TAVRO_SERVER";

  // `data_dir` is the per-user data folder (the app asks the platform for it); nothing is read
  // until `start()` or `load_settings()`. An empty path keeps everything in memory: nothing is
  // read and `save()` writes nothing (for a system that gives the player no writable folder).
  explicit Settings(std::filesystem::path data_dir);
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  // The volumes a first launch starts with.
  static constexpr float USUAL_VOLUME = 0.8f;
  static constexpr float USUAL_MUSIC = 0.55f;

  std::string player_name;
  float volume = USUAL_VOLUME;
  float music = USUAL_MUSIC;
  bool vibration = true;
  bool tutorial_done = false;
  std::string server_url = default_server_url();
  // Best result per route, keyed by the route number as text ("0", "1", "2").
  std::map<std::string, BestResult> best;
  // None until the game has been closed once (or when the stored one is unusable).
  std::optional<WindowPlace> window;
  // Results the relay has not acknowledged yet, as the relay client wrote them (it reads them
  // back and checks them): kept here so that a crash or a closed app does not lose a race.
  // At most MAX_KEPT_REPORTS of at most MAX_KEPT_REPORT_BYTES each are read back.
  std::vector<std::string> kept_reports;
  // The player's token at the relay, so that a game closed or killed mid-race comes back as the
  // same player, into its room and its race; empty when it has none.
  std::string player_token;
  static constexpr std::size_t MAX_KEPT_REPORTS = 16;
  static constexpr std::size_t MAX_KEPT_REPORT_BYTES = 96 * 1024;
  // The kept reports at their longest, escaped, and the rest: a file past this is no file of ours.
  static constexpr std::size_t MAX_FILE_BYTES = 4 << 20;
  static constexpr const char* REFUSED_SUFFIX = ".refused";

  eng::Signal<> changed;

  // Load, then an invented "Duende%d" name if there is none (saved at once unless `look_only`:
  // a run that only looks writes nothing), then the TAVRO_SERVER override (never written by this
  // call), then `apply()`.
  void start(bool look_only = false);
  // Reads the file over the current values. False when there was no readable file (or it had no
  // "p" section); every field then keeps its value.
  bool load_settings();
  // Rewrites the file, applies the volumes and emits `changed`. False when the write failed (the
  // old file is then intact); the volumes are applied and `changed` emitted either way.
  bool save();
  // Master volume in dB, mute at or below 0.001, and the music volume, to the volume sink.
  void apply();

  BestResult best_for(int route) const;
  // Keeps the larger score and, separately, the larger star count; saves. True exactly when
  // `score` beats the stored best score.
  bool record(int route, int score, int stars);
  // Vibrates the handheld when vibration is allowed and the app gave a vibrator (only mobile
  // builds do); otherwise nothing.
  void vibrate(int ms) const;

  // Links (not owned). Either may be null. Linking a sink applies the volumes to it at once, so
  // the services may start in either order.
  void set_volume_sink(VolumeSink* sink) {
    _sink = sink;
    apply();
  }
  void set_vibrator(std::function<void(int ms)> vibrator) { _vibrator = std::move(vibrator); }

  // Empty when the settings live in memory only.
  std::filesystem::path file_path() const { return _dir.empty() ? _dir : _dir / FILE_NAME; }
  // Why the file was not read, for the player; empty when it was (or there was none).
  const std::string& refusal() const { return _refusal; }
  // The relay a fresh install talks to, chosen when the game is built.
  static std::string default_server_url();

 private:
  std::string _to_text() const;
  void _refuse(const char* why);
  bool _set_aside();

  std::filesystem::path _dir;
  std::string _refusal;
  bool _refused = false;  // the file on disk was refused and is still there, not to be written over
  VolumeSink* _sink = nullptr;
  std::function<void(int)> _vibrator;
};

}  // namespace tavro
