#pragma once
// The game's sound effects, each computed from a formula of time into a short mono buffer at
// 22050 Hz. `EFFECTS` lists them in the order they are made at start-up; an effect of `ms`
// milliseconds holds exactly ms * 22050 / 1000 samples (the whole part). Effects with noise draw
// it from the generator they are given, one value per sample, in sample order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "services/noise_rng.h"

namespace tavro {

struct EffectSpec {
  std::string_view name;
  int ms;  // duration in milliseconds
};

inline constexpr int EFFECT_RATE = 22050;

inline constexpr std::array<EffectSpec, 22> EFFECTS = {{
    {"click", 50},  {"throw", 220},  {"deliver", 600}, {"miss", 250},  {"burn", 600},
    {"crash", 450}, {"splash", 800}, {"pickup", 450},  {"bonk", 350},  {"snowball", 300},
    {"hit", 350},   {"jump", 350},   {"land", 200},    {"tick", 90},   {"go", 500},
    {"win", 1100},  {"lose", 900},   {"combo", 300},   {"turbo", 500}, {"scrape", 250},
    {"quack", 300}, {"bell", 500},
}};

// Samples in an effect of `ms` milliseconds.
constexpr std::size_t effect_length(int ms) {
  return static_cast<std::size_t>(ms) * EFFECT_RATE / 1000;
}

// A formula's value as a stored sample: clamped to -1..1, times 30000, truncated towards zero.
std::int16_t effect_sample(double v);

// The samples of effect number `index` of `EFFECTS` (empty for an index past the table).
std::vector<std::int16_t> synth_effect(std::size_t index, NoiseRng& rng);

}  // namespace tavro
