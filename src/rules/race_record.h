#pragma once
// What drives one race, written down while it runs: the route and seed, the pilot's input of every
// step and every throw the simulation accepted, with the step it came before and its vectors. The
// simulation keeps the record itself (RaceSim::record), so whatever drove it, a keyboard, a
// joystick, a bot or an online partner's throws applied by the host, is what the record holds:
// running a new RaceSim from it (RecordPlayer) gives the same events and the same result.
//
// The pilot's input is taken in steps of 1/PILOT_LEVELS per axis; the simulation rounds what it is
// given before using it, so the live race and its replay see the same values.
//
// The compact form (encode_record) is bytes; record_to_text wraps it in base64 for JSON. Decoding
// takes bytes from anybody and refuses, as a RecordError, anything the encoder would not have
// written: a bad or overlong number, a cut or padded text, values out of range (a route, or a seed
// outside Route::SEED_MIN..SEED_MAX, that no race is played with), more steps or
// throws than a race can hold, and every other spelling of a valid record (the bytes must be the
// encoding of what they decode to).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rules/vec2.h"

namespace tavro {

// The pilot's input of one step, in levels of 1/PILOT_LEVELS.
struct PilotLevel {
  int8_t x = 0;
  int8_t y = 0;
  bool operator==(const PilotLevel&) const = default;
};

struct RecordedThrow {
  int step = 0;          // the steps the race had made when the throw came
  bool at_sled = false;  // thrown from the sled's position then (`from` is left at 0, 0)
  Vec2 from;
  Vec2 to;           // as thrown, before the simulation shortens a throw beyond its limit
  double tl = -1.0;  // the landing time the thrower saw, -1 for none
  int fid = -1;      // the flight id the thrower chose, -1 for the simulation's own
  bool operator==(const RecordedThrow&) const = default;
};

struct RaceRecord {
  static constexpr int PILOT_LEVELS = 16;
  // A race lasts at most 180 s and 1.4 s of run-out: 10 884 steps of 1/60 s.
  static constexpr int MAX_STEPS = 11000;
  // Throws are at least 0.32 s apart.
  static constexpr int MAX_THROWS = 600;
  // A report carries the record's text in one message, so the bound is also what a message may
  // hold: far above any race played by hand (under 8 KiB), below an input that jumps at every
  // step for the whole race.
  static constexpr size_t MAX_BYTES = 40 * 1024;
  static constexpr size_t MAX_TEXT = (MAX_BYTES + 2) / 3 * 4;

  int route = 0;
  int64_t seed = 0;
  // A race clock shortened by a driver (tests of whole races), in milliseconds; 0 for the
  // rules' own. Never longer than the rules' own.
  int limit_ms = 0;
  std::vector<PilotLevel> pilot;  // one per step
  std::vector<RecordedThrow> throws;

  bool operator==(const RaceRecord&) const = default;

  // The level nearest to an input (each axis clamped to -1 .. 1; not a number counts as 0), and
  // the input a level stands for.
  static PilotLevel level(Vec2 in);
  static Vec2 input(PilotLevel l);
  // The input the simulation uses for `in`.
  static Vec2 quantise(Vec2 in) { return input(level(in)); }
};

enum class RecordError {
  None,
  Empty,
  TooLong,    // over MAX_BYTES (or MAX_TEXT)
  BadText,    // not canonical base64
  Version,    // a format this build does not read
  Truncated,  // ends inside a field
  Trailing,   // bytes after the end
  Malformed,  // a field out of range or a token that does not exist
  NotCanonical,
};
std::string_view record_error_name(RecordError e);

std::string encode_record(const RaceRecord& r);
struct RecordDecode {
  RaceRecord record;
  RecordError error = RecordError::None;
  explicit operator bool() const { return error == RecordError::None; }
};
RecordDecode decode_record(std::string_view bytes);

// The record as base64 text (RFC 4648, with padding), and back.
std::string record_to_text(const RaceRecord& r);
RecordDecode record_from_text(std::string_view text);

// Plain base64 (RFC 4648 alphabet and padding); decoding refuses any other spelling.
std::string base64_encode(std::string_view bytes);
bool base64_decode(std::string_view text, std::string& out);

}  // namespace tavro
