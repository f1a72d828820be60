// The command line of a tool as a table: each option names the variable it fills and how its
// value is read (the strict readers of cli_values.h). `parse` refuses an unknown option, a
// missing or badly typed value and a missing required option alike, so the tool prints its
// usage instead of running on half of what was asked.
//
//   cli::Options o;
//   o.integer("--route", 0, 2, a.route).required();
//   o.flag("--aim", a.aim);
//   if (!o.parse(argc, argv)) { usage(); return 2; }
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cli_values.h"
#include "rules/route.h"

namespace cli {

class Options {
 public:
  // A switch without a value: present sets it.
  Options& flag(const char* name, bool& out) {
    return _add(name, false, [&out](const char*) { return out = true; });
  }
  template <class Int>
  Options& integer(const char* name, long long lo, long long hi, Int& out) {
    return _add(name, true, [lo, hi, &out](const char* v) {
      auto n = cli::integer(v, lo, hi);
      if (n) out = static_cast<Int>(*n);
      return n.has_value();
    });
  }
  Options& number(const char* name, double lo, double hi, double& out) {
    return _add(name, true, [lo, hi, &out](const char* v) {
      auto n = cli::number(v, lo, hi);
      if (n) out = *n;
      return n.has_value();
    });
  }
  // "WxH", each side within [lo, hi].
  Options& size(const char* name, int lo, int hi, int& w, int& h) {
    return _add(name, true, [lo, hi, &w, &h](const char* v) {
      auto wh = cli::size(v, lo, hi);
      if (wh) std::tie(w, h) = *wh;
      return wh.has_value();
    });
  }
  // Any text but the empty one.
  Options& text(const char* name, std::string& out) {
    return _add(name, true, [&out](const char* v) {
      if (!*v) return false;
      out = v;
      return true;
    });
  }
  // Any other kind of value: `read` takes the text and says whether it was good.
  Options& value(const char* name, std::function<bool(const char*)> read) {
    return _add(name, true, std::move(read));
  }
  // The option added last must be given.
  Options& required() {
    _opts.back().required = true;
    return *this;
  }

  bool parse(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
      Opt* o = _find(argv[i]);
      if (!o) return false;
      const char* v = "";
      if (o->takes_value) {
        if (i + 1 >= argc) return false;
        v = argv[++i];
      }
      if (!o->read(v)) return false;
      o->seen = true;
    }
    for (const Opt& o : _opts)
      if (o.required && !o.seen) return false;
    return true;
  }
  // Whether `name` was on the command line (after `parse`).
  bool given(const std::string& name) const {
    for (const Opt& o : _opts)
      if (o.name == name) return o.seen;
    return false;
  }

 private:
  struct Opt {
    std::string name;
    bool takes_value = false;
    std::function<bool(const char*)> read;
    bool required = false;
    bool seen = false;
  };
  Options& _add(const char* name, bool takes_value, std::function<bool(const char*)> read) {
    _opts.push_back({name, takes_value, std::move(read)});
    return *this;
  }
  Opt* _find(const std::string& name) {
    for (Opt& o : _opts)
      if (o.name == name) return &o;
    return nullptr;
  }

  std::vector<Opt> _opts;
};

// The moment of a race a picture is taken at, as race-shot and world-shot read it.
struct RaceMoment {
  int route = 0;
  long long seed = 1;
  // The seed of the decoration's chance (snow, smoke, confetti, the camera's shake): a fresh one
  // each run unless given, so the same --fx-seed gives the same picture.
  std::optional<long long> fx_seed;
  double at = 0.0;
  int w = 1280;
  int h = 720;
  // The device pixel ratio (--scale): with it --size is in CSS pixels, as a phone's browser
  // gives them, and the picture is W*R x H*R pixels.
  double ratio = 1.0;
  std::string out;

  // The picture's size in pixels, cut to whole pixels as SDL does in a browser.
  int pixel_w() const { return int(w * ratio); }
  int pixel_h() const { return int(h * ratio); }

  // The decoration's seed of this run: --fx-seed's, or else one from the system's entropy.
  std::uint64_t fx_seed_of_run() const {
    if (fx_seed) return static_cast<std::uint64_t>(*fx_seed);
    std::random_device rd;
    return (std::uint64_t{rd()} << 32) ^ rd();
  }
};

inline void race_moment_options(Options& o, RaceMoment& m) {
  o.integer("--route", 0, tavro::Route::COUNT - 1, m.route);
  o.integer("--seed", tavro::Route::SEED_MIN, tavro::Route::SEED_MAX, m.seed);
  o.value("--fx-seed", [&m](const char* v) {
    auto n = cli::integer(v, 0, 1000000000000000000LL);
    if (n) m.fx_seed = *n;
    return n.has_value();
  });
  o.number("--at", 0, 200, m.at);
  o.size("--size", 64, 4096, m.w, m.h);
  o.number("--scale", 1, 4, m.ratio);
  o.text("--out", m.out);
}

}  // namespace cli
