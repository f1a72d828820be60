#include "services/settings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>

#include "protocol/limits.h"
#include "protocol/names.h"
#include "services/config_file.h"
#include "services/float_text.h"
#include "services/safe_file.h"

#ifndef TAVRO_DEFAULT_SERVER_URL
#define TAVRO_DEFAULT_SERVER_URL "ws://127.0.0.1:8787/ws"
#endif

namespace tavro {

namespace {

std::optional<double> as_number(const ConfigValue& v) {
  switch (v.kind) {
    case ConfigValue::Kind::number:
      return v.number;
    case ConfigValue::Kind::boolean:
      return v.flag ? 1.0 : 0.0;
    case ConfigValue::Kind::text: {
      const auto d = read_double(v.text);
      if (!d || !std::isfinite(*d)) return std::nullopt;
      return d;
    }
    case ConfigValue::Kind::map:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<bool> as_bool(const ConfigValue& v) {
  switch (v.kind) {
    case ConfigValue::Kind::boolean:
      return v.flag;
    case ConfigValue::Kind::number:
      return v.number != 0.0;
    case ConfigValue::Kind::text:
      if (v.text == "true" || v.text == "1") return true;
      if (v.text == "false" || v.text == "0") return false;
      return std::nullopt;
    case ConfigValue::Kind::map:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> as_text(const ConfigValue& v) {
  switch (v.kind) {
    case ConfigValue::Kind::text:
      return v.text;
    case ConfigValue::Kind::boolean:
      return std::string(v.flag ? "true" : "false");
    case ConfigValue::Kind::number:
      return shortest_text(v.number);
    case ConfigValue::Kind::map:
      return std::nullopt;
  }
  return std::nullopt;
}

// Volumes feed a decibel conversion; a hand-edited 7 or -1 must not blast or break the output.
float volume_from(const ConfigValue* v, float fallback) {
  if (!v) return fallback;
  auto n = as_number(*v);
  if (!n) return fallback;
  return static_cast<float>(std::clamp(*n, 0.0, 1.0));
}

bool bool_from(const ConfigValue* v, bool fallback) {
  if (!v) return fallback;
  return as_bool(*v).value_or(fallback);
}

// A name as the name field would take it typed: trimmed and cut to NAME_LEN characters. Broken
// UTF-8 or a control character makes it none (a hand-edited 1 MB name, or one accent repeated
// ten thousand times, is cut like a long one).
std::optional<std::string> as_name(const ConfigValue* v) {
  const auto text = v ? as_text(*v) : std::nullopt;
  return text ? protocol::fit_name(*text, protocol::NAME_LEN) : std::nullopt;
}

std::string text_from(const ConfigValue* v, const std::string& fallback) {
  if (!v) return fallback;
  return as_text(*v).value_or(fallback);
}

// Scores are whole numbers; a value out of int range is held at the range's end.
int to_int(double d) {
  constexpr double lo = std::numeric_limits<int>::min();
  constexpr double hi = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(std::trunc(d), lo, hi));
}

std::map<std::string, BestResult> best_from(const ConfigValue& v) {
  std::map<std::string, BestResult> out;
  if (v.kind != ConfigValue::Kind::map) return out;
  for (const auto& entry : v.map) {
    const ConfigValue* score = entry.value.find("score");
    std::optional<double> s;
    if (score && score->kind != ConfigValue::Kind::boolean) s = as_number(*score);
    if (!s) continue;  // a result without a readable score means nothing
    BestResult r;
    r.score = to_int(*s);
    const ConfigValue* stars = entry.value.find("stars");
    if (stars && stars->kind != ConfigValue::Kind::boolean) {
      if (auto n = as_number(*stars)) r.stars = to_int(*n);
    }
    out[entry.key] = r;
  }
  return out;
}

std::vector<std::string> reports_from(const ConfigValue& v) {
  std::vector<std::string> out;
  if (v.kind != ConfigValue::Kind::map) return out;
  for (const auto& entry : v.map) {
    if (out.size() >= Settings::MAX_KEPT_REPORTS) break;
    if (entry.value.kind != ConfigValue::Kind::text) continue;
    if (entry.value.text.empty() || entry.value.text.size() > Settings::MAX_KEPT_REPORT_BYTES)
      continue;
    out.push_back(entry.value.text);
  }
  return out;
}

// A window narrower or lower than this, or larger than any display, is a damaged entry.
constexpr double MIN_WINDOW_SIDE = 200, MAX_WINDOW_SIDE = 16384, MAX_WINDOW_POS = 65536;

std::optional<WindowPlace> window_from(const ConfigValue& v) {
  if (v.kind != ConfigValue::Kind::map) return std::nullopt;
  auto num = [&](const char* key, double lo, double hi) -> std::optional<int> {
    const ConfigValue* f = v.find(key);
    if (!f || f->kind != ConfigValue::Kind::number) return std::nullopt;
    if (!(f->number >= lo && f->number <= hi)) return std::nullopt;
    return static_cast<int>(f->number);
  };
  auto x = num("x", -MAX_WINDOW_POS, MAX_WINDOW_POS), y = num("y", -MAX_WINDOW_POS, MAX_WINDOW_POS);
  auto w = num("w", MIN_WINDOW_SIDE, MAX_WINDOW_SIDE),
       h = num("h", MIN_WINDOW_SIDE, MAX_WINDOW_SIDE);
  if (!x || !y || !w || !h) return std::nullopt;
  return WindowPlace{*x, *y, *w, *h, bool_from(v.find("fullscreen"), false)};
}

// The double whose shortest text is the float's shortest text, so 0.8f is written "0.8" and not
// "0.800000011920929".
double tidy(float f) {
  return read_double(shortest_text(f)).value_or(f);
}

}  // namespace

Settings::Settings(std::filesystem::path data_dir) : _dir(std::move(data_dir)) {}

std::string Settings::default_server_url() {
#ifdef __EMSCRIPTEN__
  // A page plays on the relay that served it (its origin + /ws, set by the page's loader).
  const char* page = std::getenv("TAVRO_PAGE_SERVER");
  if (page && *page) return page;
#endif
  return TAVRO_DEFAULT_SERVER_URL;
}

void Settings::start(bool look_only) {
  load_settings();
  if (player_name.empty()) {
    // Written at once, so the partner and the ranking meet the same elf on the next launch; it
    // is saved before the run's server override, which must never outlive the run.
    std::random_device rd;
    player_name = "Duende" + std::to_string(100 + rd() % 900);
    if (!look_only) save();
  }
  const char* env = std::getenv(SERVER_ENV);
  if (env && *env) server_url = env;
  apply();
}

bool Settings::load_settings() {
  if (_dir.empty()) return false;
  const CappedRead file = read_file_capped(file_path(), MAX_FILE_BYTES);
  if (file.status == CappedRead::Status::TooLarge) _refuse("is larger than 4 MiB");
  if (file.status == CappedRead::Status::Unreadable) _refuse("cannot be read");
  if (file.status != CappedRead::Status::Read) return false;
  ConfigFile doc = ConfigFile::parse(file.text);
  if (!doc.has_section(SECTION)) return false;
  auto get = [&](const char* key) { return doc.get(SECTION, key); };

  if (const auto name = as_name(get("name"))) player_name = *name;
  volume = volume_from(get("volume"), volume);
  music = volume_from(get("music"), music);
  vibration = bool_from(get("vibration"), vibration);
  tutorial_done = bool_from(get("tutorial"), tutorial_done);
  server_url = text_from(get("server"), server_url);
  if (const ConfigValue* b = get("best")) best = best_from(*b);
  if (const ConfigValue* w = get("window")) window = window_from(*w);
  if (const ConfigValue* r = get("reports")) kept_reports = reports_from(*r);
  player_token = text_from(get("token"), std::string());
  return true;
}

std::string Settings::_to_text() const {
  ConfigFile doc;
  doc.set(SECTION, "name", ConfigValue::of_text(player_name));
  doc.set(SECTION, "volume", ConfigValue::of_number(tidy(volume)));
  doc.set(SECTION, "music", ConfigValue::of_number(tidy(music)));
  doc.set(SECTION, "vibration", ConfigValue::of_bool(vibration));
  doc.set(SECTION, "tutorial", ConfigValue::of_bool(tutorial_done));
  // The built-in address (in a page: the page's own relay) is not written down, so the file only
  // ever holds an address the player chose, and a page served from elsewhere later plays there.
  if (server_url != default_server_url())
    doc.set(SECTION, "server", ConfigValue::of_text(server_url));
  std::vector<ConfigEntry> routes;
  for (const auto& [key, r] : best) {
    routes.push_back({key, ConfigValue::of_map({{"score", ConfigValue::of_number(r.score)},
                                                {"stars", ConfigValue::of_number(r.stars)}})});
  }
  doc.set(SECTION, "best", ConfigValue::of_map(std::move(routes)));
  if (window) {
    doc.set(SECTION, "window",
            ConfigValue::of_map({{"x", ConfigValue::of_number(window->x)},
                                 {"y", ConfigValue::of_number(window->y)},
                                 {"w", ConfigValue::of_number(window->width)},
                                 {"h", ConfigValue::of_number(window->height)},
                                 {"fullscreen", ConfigValue::of_bool(window->fullscreen)}}));
  }
  if (!player_token.empty()) doc.set(SECTION, "token", ConfigValue::of_text(player_token));
  if (!kept_reports.empty()) {
    std::vector<ConfigEntry> reports;
    for (const std::string& r : kept_reports)
      reports.push_back({std::to_string(reports.size()), ConfigValue::of_text(r)});
    doc.set(SECTION, "reports", ConfigValue::of_map(std::move(reports)));
  }
  return "# Zuzida Tavro: player settings and best results. Edit with the game closed.\n" +
         doc.write();
}

void Settings::_refuse(const char* why) {
  if (!_refused)
    std::fprintf(stderr,
                 "settings: %s %s: the defaults hold, and the file is moved to %s%s before the "
                 "first save\n",
                 file_path().c_str(), why, file_path().filename().c_str(), REFUSED_SUFFIX);
  _refused = true;
  _refusal = "Os ajustes salvos não puderam ser lidos: o jogo usa os de fábrica.";
}

bool Settings::_set_aside() {
  const std::filesystem::path file = file_path();
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return true;
  // The first free name: an earlier refused file stays as it was too.
  for (int n = 1; n <= 99; ++n) {
    std::string name = file.filename().string();
    name += REFUSED_SUFFIX;
    if (n > 1) name.append(1, '-').append(std::to_string(n));
    const std::filesystem::path aside = file.parent_path() / name;
    if (std::filesystem::exists(std::filesystem::symlink_status(aside, ec))) continue;
    std::filesystem::rename(file, aside, ec);
    if (ec) break;
    std::fprintf(stderr, "settings: the refused file is kept as %s\n", aside.c_str());
    return true;
  }
  return false;
}

bool Settings::save() {
  if (_refused && !_dir.empty() && _set_aside()) _refused = false;
  const bool ok = !_dir.empty() && !_refused && write_file_atomically(file_path(), _to_text());
  apply();
  changed.emit();
  return ok;
}

void Settings::apply() {
  if (!_sink) return;
  _sink->set_master_volume_db(20.0f * std::log10(std::max(volume, 0.0001f)));
  _sink->set_master_mute(volume <= 0.001f);
  _sink->set_music_volume(music);
}

BestResult Settings::best_for(int route) const {
  auto it = best.find(std::to_string(route));
  return it == best.end() ? BestResult{} : it->second;
}

bool Settings::record(int route, int score, int stars) {
  const BestResult old = best_for(route);
  best[std::to_string(route)] = {std::max(score, old.score), std::max(stars, old.stars)};
  save();
  return score > old.score;
}

void Settings::vibrate(int ms) const {
  if (vibration && _vibrator) _vibrator(ms);
}

}  // namespace tavro
