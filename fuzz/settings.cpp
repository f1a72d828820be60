// The settings file, as the game reads it at start-up: any bytes in settings.cfg. The reader of
// its text settles after one round (what it writes reads back as the same text), and the store
// loads it into values the game can use (volumes in range, a name the protocol takes, kept
// reports within their limits, a window of a sane size) that survive a save and a load unchanged.

#include "services/settings.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "protocol/names.h"
#include "services/config_file.h"

using namespace tavro;

namespace {

// A folder of this process's own, in memory where the system has one, gone when the run ends.
const std::filesystem::path& folder() {
  static const std::filesystem::path dir = [] {
    const std::filesystem::path shm = "/dev/shm";
    const auto base =
        std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
    return base / ("tavro_fuzz_settings_" + std::to_string(::getpid()));
  }();
  static const bool cleaned = std::atexit([] {
                                std::error_code ignored;
                                std::filesystem::remove_all(folder(), ignored);
                              }) == 0;
  (void)cleaned;
  return dir;
}

struct Kept {
  std::string name;
  float volume, music;
  bool vibration, tutorial;
  std::string server;
  std::map<std::string, BestResult> best;
  std::optional<WindowPlace> window;
  std::vector<std::string> reports;
  bool operator==(const Kept&) const = default;
};

Kept kept(const Settings& s) {
  return {s.player_name, s.volume, s.music,  s.vibration,   s.tutorial_done,
          s.server_url,  s.best,   s.window, s.kept_reports};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string once = ConfigFile::parse(text).write();
  FUZZ_CHECK(ConfigFile::parse(once).write() == once);

  std::error_code ec;
  std::filesystem::remove_all(folder(), ec);
  std::filesystem::create_directories(folder());
  std::ofstream(folder() / Settings::FILE_NAME, std::ios::binary) << text;
  Settings s(folder());
  s.load_settings();
  FUZZ_CHECK(s.volume >= 0.0f && s.volume <= 1.0f && s.music >= 0.0f && s.music <= 1.0f);
  FUZZ_CHECK(s.player_name.empty() || protocol::player_name(s.player_name) == s.player_name);
  FUZZ_CHECK(s.kept_reports.size() <= Settings::MAX_KEPT_REPORTS);
  for (const std::string& r : s.kept_reports)
    FUZZ_CHECK(!r.empty() && r.size() <= Settings::MAX_KEPT_REPORT_BYTES);
  if (s.window) FUZZ_CHECK(s.window->width >= 200 && s.window->height >= 200);
  if (!s.save()) return 0;
  Settings back(folder());
  FUZZ_CHECK(back.load_settings());
  FUZZ_CHECK(kept(back) == kept(s));
  return 0;
}
