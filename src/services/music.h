#pragma once
// The background loop: the chorus of Jingle Bells, 64 beats at 156 beats per minute, for four
// voices (a square-and-sine melody, a triangle bass walking root and fifth, off-beat sine chord
// stabs, a bell-like hi-hat) at 16000 Hz. The score is a set of constant tables and the
// percussion noise comes from a generator seeded with 7, so every run renders the same samples;
// `render()` touches nothing else and may run on any thread; a Synthesis makes the same samples a
// little at a time, for a program with no thread to give it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tavro {

class Music {
 public:
  static constexpr int RATE = 16000;
  static constexpr int BPM = 156;
  static constexpr int BEATS = 64;
  static constexpr double BEAT = 60.0 / BPM;
  static constexpr double NOTE_CAP = 0.9;  // no melody note sounds longer, in seconds
  static constexpr std::uint64_t NOISE_SEED = 7;

  struct Note {
    double freq;
    double beats;
  };

  // Layers, for listening to (and testing) one voice on its own.
  enum Layer : unsigned {
    LAYER_MELODY = 1,
    LAYER_BASS_AND_CHORDS = 2,
    LAYER_PERCUSSION = 4,
    LAYER_ALL = 7,
  };

  // Samples in the loop: the whole part of 64 beats times 16000.
  static std::size_t length();
  static const std::array<Note, 51>& melody();

  // The loop as 16-bit samples.
  static std::vector<std::int16_t> render(unsigned layers = LAYER_ALL);
  // The layers' sum before conversion, for tests that look at one layer.
  static std::vector<float> mix(unsigned layers);

  // The loop made in pieces: each step() works for about `budget_s` seconds (at least one note)
  // and says whether the loop is whole; take() finishes it and hands over what render() gives.
  class Synthesis {
   public:
    explicit Synthesis(unsigned layers = LAYER_ALL);
    ~Synthesis();
    Synthesis(Synthesis&&) noexcept;
    Synthesis& operator=(Synthesis&&) noexcept;

    bool step(double budget_s);
    bool done() const;
    std::vector<std::int16_t> take();

   private:
    friend class Music;
    struct State;
    bool _mixed() const;
    std::unique_ptr<State> _s;
  };
};

}  // namespace tavro
