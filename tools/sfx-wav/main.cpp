// tavro-sfx-wav OUT_DIR
//
// Writes what the sound service makes, so it can be listened to (or looked at) without running
// the game or having speakers: one WAV per effect at 22050 Hz, the music loop at 16000 Hz, and
// "mix.wav", eight seconds of the mixer's own output at 48000 Hz with the music under a
// countdown and a run of race sounds, at the default volumes.

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "engine/audio/mixer.h"
#include "services/effect_synth.h"
#include "services/sfx.h"
#include "tavro_version.h"

namespace {

void put16(std::ofstream& out, std::uint16_t v) {
  const char b[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
  out.write(b, 2);
}

void put32(std::ofstream& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A mono 16-bit PCM WAV file.
bool write_wav(const std::filesystem::path& path, const std::vector<std::int16_t>& samples,
               int rate) {
  std::ofstream out(path, std::ios::binary);
  if (!out) return false;
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  put32(out, 36 + data_bytes);
  out.write("WAVEfmt ", 8);
  put32(out, 16);  // size of the format chunk
  put16(out, 1);   // PCM
  put16(out, 1);   // mono
  put32(out, static_cast<std::uint32_t>(rate));
  put32(out, static_cast<std::uint32_t>(rate) * 2);  // bytes per second
  put16(out, 2);                                     // bytes per frame
  put16(out, 16);                                    // bits per sample
  out.write("data", 4);
  put32(out, data_bytes);
  for (auto s : samples) put16(out, static_cast<std::uint16_t>(s));
  out.close();
  return !out.fail();
}

struct Cue {
  double at;  // seconds into the mix
  tavro::SoundEffect effect;
  double pitch;
  double vol_db;
};

// A race in miniature: the countdown, a jump, a run of deliveries with the combo's rising
// pitch, a crash, a scrape, a quack, a refused throw, then the win jingle.
using E = tavro::SoundEffect;
const Cue CUES[] = {
    {0.5, E::Tick, 1.0, 0.0},     {1.5, E::Tick, 1.0, 0.0},    {2.5, E::Tick, 1.0, 0.0},
    {3.5, E::Go, 1.0, 0.0},       {4.0, E::Throw, 1.0, 0.0},   {4.3, E::Deliver, 1.0, 0.0},
    {4.5, E::Jump, 1.0, 0.0},     {4.7, E::Throw, 1.0, 0.0},   {4.85, E::Land, 1.0, 0.0},
    {5.0, E::Deliver, 1.04, 0.0}, {5.0, E::Combo, 1.0, 0.0},   {5.3, E::Turbo, 1.0, 0.0},
    {5.6, E::Crash, 1.0, 0.0},    {5.9, E::Scrape, 1.0, -6.0}, {6.1, E::Quack, 1.0, 0.0},
    {6.3, E::Miss, 0.7, 0.0},     {6.5, E::Pickup, 1.0, 0.0},  {6.8, E::Bell, 1.0, 0.0},
    {7.0, E::Win, 1.0, 0.0},
};

}  // namespace

int main(int argc, char** argv) {
  if (tavro::print_version_if_asked(argc, argv, "tavro-sfx-wav")) return 0;
  if (argc != 2) {
    std::fprintf(stderr, "usage: tavro-sfx-wav OUT_DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "tavro-sfx-wav: cannot create %s: %s\n", dir.c_str(),
                 ec.message().c_str());
    return 1;
  }

  eng::Mixer mixer(48000);
  tavro::Sfx sfx(mixer);
  int failures = 0;
  auto save = [&](const std::string& file, const std::vector<std::int16_t>& s, int rate) {
    const auto path = dir / file;
    if (write_wav(path, s, rate)) {
      std::printf("%s  %zu samples at %d Hz (%.3f s)\n", path.c_str(), s.size(), rate,
                  double(s.size()) / rate);
    } else {
      std::fprintf(stderr, "tavro-sfx-wav: cannot write %s: %s\n", path.c_str(),
                   std::strerror(errno));
      ++failures;
    }
  };

  for (const auto& e : tavro::EFFECTS)
    save(std::string(e.name) + ".wav", sfx.effect(e.effect)->samples, tavro::Sfx::RATE);

  sfx.wait_for_music();
  save("music.wav", sfx.music_sound().samples, tavro::Sfx::MUSIC_RATE);

  // The mix, pulled from the mixer in device-sized blocks, cues landing on block boundaries as
  // they would between frames.
  sfx.set_master_volume_db(static_cast<float>(20.0 * std::log10(0.8)));
  sfx.set_music_volume(tavro::Sfx::DEFAULT_MUSIC_VOLUME);
  sfx.music(true);
  constexpr int RATE = 48000;
  constexpr std::size_t BLOCK = 800;  // one frame at 60 Hz
  std::vector<std::int16_t> mix;
  std::vector<float> block(BLOCK);
  std::size_t next_cue = 0;
  for (std::size_t done = 0; done < 8 * RATE; done += BLOCK) {
    const double now = double(done) / RATE;
    while (next_cue < std::size(CUES) && CUES[next_cue].at <= now) {
      const Cue& c = CUES[next_cue++];
      sfx.play(c.effect, c.pitch, c.vol_db);
    }
    mixer.mix(block.data(), block.size());
    for (float v : block) mix.push_back(static_cast<std::int16_t>(std::lround(v * 32767.0f)));
  }
  save("mix.wav", mix, RATE);
  return failures == 0 ? 0 : 1;
}
