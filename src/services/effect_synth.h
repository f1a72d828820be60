#pragma once
// The game's sound effects, each computed from a formula of time into a short mono buffer at
// 22050 Hz. An effect is a `SoundEffect`, so playing one that does not exist does not build; its
// record in `EFFECTS` (at its own place, the order they are made in at start-up) gives its
// spelling and length, and its formula is a case of `synth_effect`, which does not build without
// one either. An effect of `ms` milliseconds holds exactly ms * 22050 / 1000 samples (the whole
// part). Effects with noise draw it from the generator they are given, one value per sample, in
// sample order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "services/noise_rng.h"

namespace tavro {

enum class SoundEffect {
  Click,
  Throw,
  Deliver,
  Miss,
  Burn,
  Crash,
  Splash,
  Pickup,
  Bonk,
  Snowball,
  Hit,
  Jump,
  Land,
  Tick,
  Go,
  Win,
  Lose,
  Combo,
  Turbo,
  Scrape,
  Quack,
  Bell,
  Star,
  Count,  // not an effect: how many there are (a new one goes before it)
};

struct EffectSpec {
  SoundEffect effect;
  std::string_view name;  // for people and files (sfx-wav names its files by it)
  int ms;                 // duration in milliseconds
};

inline constexpr int EFFECT_RATE = 22050;

inline constexpr auto EFFECTS = std::to_array<EffectSpec>({
    {SoundEffect::Click, "click", 50},      {SoundEffect::Throw, "throw", 220},
    {SoundEffect::Deliver, "deliver", 600}, {SoundEffect::Miss, "miss", 250},
    {SoundEffect::Burn, "burn", 600},       {SoundEffect::Crash, "crash", 450},
    {SoundEffect::Splash, "splash", 800},   {SoundEffect::Pickup, "pickup", 450},
    {SoundEffect::Bonk, "bonk", 350},       {SoundEffect::Snowball, "snowball", 300},
    {SoundEffect::Hit, "hit", 350},         {SoundEffect::Jump, "jump", 350},
    {SoundEffect::Land, "land", 200},       {SoundEffect::Tick, "tick", 90},
    {SoundEffect::Go, "go", 500},           {SoundEffect::Win, "win", 1100},
    {SoundEffect::Lose, "lose", 900},       {SoundEffect::Combo, "combo", 300},
    {SoundEffect::Turbo, "turbo", 500},     {SoundEffect::Scrape, "scrape", 250},
    {SoundEffect::Quack, "quack", 300},     {SoundEffect::Bell, "bell", 500},
    {SoundEffect::Star, "star", 400},
});

// One row per effect, each at its effect's place: an effect added to the enum without its row
// (or a row out of place) does not build.
constexpr bool effects_in_order() {
  if (EFFECTS.size() != static_cast<std::size_t>(SoundEffect::Count)) return false;
  for (std::size_t i = 0; i < EFFECTS.size(); ++i)
    if (static_cast<std::size_t>(EFFECTS[i].effect) != i) return false;
  return true;
}
static_assert(effects_in_order(), "EFFECTS: one row per SoundEffect, in the enum's order");

constexpr const EffectSpec& effect_spec(SoundEffect e) {
  return EFFECTS[static_cast<std::size_t>(e)];
}
// The exact spelling only; anything else is nothing.
constexpr std::optional<SoundEffect> parse_effect(std::string_view name) {
  for (const EffectSpec& s : EFFECTS)
    if (s.name == name) return s.effect;
  return std::nullopt;
}

// Samples in an effect of `ms` milliseconds.
constexpr std::size_t effect_length(int ms) {
  return static_cast<std::size_t>(ms) * EFFECT_RATE / 1000;
}

// A formula's value as a stored sample: clamped to -1..1, times 30000, truncated towards zero.
std::int16_t effect_sample(double v);

// The samples of effect `e` (none for `Count`).
std::vector<std::int16_t> synth_effect(SoundEffect e, NoiseRng& rng);

}  // namespace tavro
