#include "rules/race_record.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rules/route.h"
#include "rules/same_bits.h"

namespace tavro {

namespace {

// The version names the rules as much as the bytes: a record replays to its race only under the
// rules it was played with, so a change to what a race gives (the road's shape, a collision) moves
// it on, and a record from other rules is refused as such instead of replaying to another race.
// 2: the road's waves ease in where the curves begin.
constexpr uint8_t VERSION = 2;

// Pilot tokens, one byte each but for the long forms. The pilot's input mostly moves one level of
// steering at a time and holds it a few steps, so the commonest token, PAIR, holds two such runs:
// each a steering change of one level up or down, with the throttle kept, the first lasting 1 to
// 8 steps and the second 1 to 4. SINGLE holds one run changed by at most 2 levels per axis,
// lasting 1 to 4 steps. A longer run continues with EXTEND and the steps left; a bigger change is
// ABSOLUTE, with both levels and the run's length.
constexpr int SMALL = 2;
constexpr int SIDE = 2 * SMALL + 1;
constexpr int PAIR_FIRST = 8;
constexpr int PAIR_SECOND = 4;
constexpr int SINGLE_RUN = 4;
constexpr uint8_t SINGLE = 128;
constexpr uint8_t EXTEND = SINGLE + SIDE * SIDE * SINGLE_RUN;  // 228
constexpr uint8_t ABSOLUTE = EXTEND + 1;

enum ThrowFlag : uint8_t { AT_SLED = 1, HAS_TL = 2, HAS_FID = 4, ALL_FLAGS = 7 };

class Writer {
 public:
  void byte(uint8_t b) { out.push_back(static_cast<char>(b)); }
  void varint(uint64_t v) {
    while (v >= 0x80) {
      byte(static_cast<uint8_t>(v | 0x80));
      v >>= 7;
    }
    byte(static_cast<uint8_t>(v));
  }
  void f32(float f) { fixed(same_bits<uint32_t>(f), 4); }
  void f64(double d) { fixed(same_bits<uint64_t>(d), 8); }
  std::string out;

 private:
  void fixed(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) byte(static_cast<uint8_t>(v >> (8 * i)));
  }
};

class Reader {
 public:
  explicit Reader(std::string_view s) : _s(s) {}
  bool at_end() const { return _i == _s.size(); }
  RecordError error = RecordError::None;

  uint8_t byte() {
    if (_i >= _s.size()) {
      fail(RecordError::Truncated);
      return 0;
    }
    return static_cast<uint8_t>(_s[_i++]);
  }
  // Refuses overlong forms (a last byte of 0 after the first) and values over `max`.
  uint64_t varint(uint64_t max) {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const uint8_t b = byte();
      if (error != RecordError::None) return 0;
      if (shift > 0 && b == 0) return fail(RecordError::Malformed), 0;
      if (shift == 63 && b > 1) return fail(RecordError::Malformed), 0;
      v |= uint64_t(b & 0x7F) << shift;
      if (!(b & 0x80)) {
        if (v > max) return fail(RecordError::Malformed), 0;
        return v;
      }
    }
    return fail(RecordError::Malformed), 0;
  }
  float f32() { return same_bits<float>(static_cast<uint32_t>(fixed(4))); }
  double f64() { return same_bits<double>(fixed(8)); }
  void fail(RecordError e) {
    if (error == RecordError::None) error = e;
  }

 private:
  uint64_t fixed(int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint64_t(byte()) << (8 * i);
    return v;
  }
  std::string_view _s;
  size_t _i = 0;
};

uint64_t zigzag(int64_t v) {
  return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
int64_t unzigzag(uint64_t v) {
  return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}

struct Run {
  PilotLevel v;
  size_t n = 0;
  int dx = 0;
  int dy = 0;
  // A change of one steering level, the throttle kept: a half of a PAIR.
  bool one_step() const { return dx == 0 && (dy == 1 || dy == -1); }
};

std::vector<Run> runs_of(const std::vector<PilotLevel>& pilot) {
  std::vector<Run> runs;
  PilotLevel cur;
  for (size_t i = 0; i < pilot.size();) {
    Run r{pilot[i], 1, 0, 0};
    while (i + r.n < pilot.size() && pilot[i + r.n] == r.v) ++r.n;
    r.dx = r.v.x - cur.x;
    r.dy = r.v.y - cur.y;
    runs.push_back(r);
    cur = r.v;
    i += r.n;
  }
  return runs;
}

void write_extend(Writer& w, size_t left) {
  if (left == 0) return;
  w.byte(EXTEND);
  w.varint(left);
}

void write_pilot(Writer& w, const std::vector<PilotLevel>& pilot) {
  const std::vector<Run> runs = runs_of(pilot);
  for (size_t i = 0; i < runs.size(); ++i) {
    const Run& r = runs[i];
    if (r.one_step() && r.n <= PAIR_FIRST && i + 1 < runs.size() && runs[i + 1].one_step()) {
      const Run& r2 = runs[++i];
      const size_t n2 = std::min<size_t>(r2.n, PAIR_SECOND);
      w.byte(static_cast<uint8_t>((r.dy > 0 ? 64 : 0) | (r.n - 1) << 3 | (r2.dy > 0 ? 4 : 0) |
                                  (n2 - 1)));
      write_extend(w, r2.n - n2);
    } else if (std::abs(r.dx) <= SMALL && std::abs(r.dy) <= SMALL) {
      const size_t n = std::min<size_t>(r.n, SINGLE_RUN);
      w.byte(static_cast<uint8_t>(SINGLE + ((r.dx + SMALL) * SIDE + r.dy + SMALL) * SINGLE_RUN + n -
                                  1));
      write_extend(w, r.n - n);
    } else {
      w.byte(ABSOLUTE);
      w.byte(static_cast<uint8_t>(r.v.x + RaceRecord::PILOT_LEVELS));
      w.byte(static_cast<uint8_t>(r.v.y + RaceRecord::PILOT_LEVELS));
      w.varint(r.n);
    }
  }
}

bool level_ok(int v) {
  return v >= -RaceRecord::PILOT_LEVELS && v <= RaceRecord::PILOT_LEVELS;
}

void read_pilot(Reader& r, size_t steps, std::vector<PilotLevel>& pilot) {
  pilot.reserve(steps);
  PilotLevel cur;
  // Moves to a new value and holds it n steps.
  auto run = [&](int x, int y, uint64_t n) {
    if (!level_ok(x) || !level_ok(y)) return r.fail(RecordError::Malformed);
    cur = {static_cast<int8_t>(x), static_cast<int8_t>(y)};
    if (n == 0 || n > steps - pilot.size()) return r.fail(RecordError::Malformed);
    pilot.insert(pilot.end(), n, cur);
  };
  while (pilot.size() < steps && r.error == RecordError::None) {
    const uint8_t b = r.byte();
    if (r.error != RecordError::None) return;
    if (b < SINGLE) {
      run(cur.x, cur.y + ((b & 64) ? 1 : -1), ((b >> 3) & 7) + 1);
      if (r.error == RecordError::None) run(cur.x, cur.y + ((b & 4) ? 1 : -1), (b & 3) + 1);
    } else if (b < EXTEND) {
      const int combo = (b - SINGLE) / SINGLE_RUN;
      run(cur.x + combo / SIDE - SMALL, cur.y + combo % SIDE - SMALL,
          (b - SINGLE) % SINGLE_RUN + 1);
    } else if (b == EXTEND) {
      if (pilot.empty()) return r.fail(RecordError::Malformed);
      const uint64_t n = r.varint(steps);
      if (r.error == RecordError::None) run(cur.x, cur.y, n);
    } else if (b == ABSOLUTE) {
      const int x = int(r.byte()) - RaceRecord::PILOT_LEVELS;
      const int y = int(r.byte()) - RaceRecord::PILOT_LEVELS;
      const uint64_t n = r.varint(steps);
      if (r.error == RecordError::None) run(x, y, n);
    } else {
      return r.fail(RecordError::Malformed);
    }
  }
}

bool finite(Vec2 v) {
  return std::isfinite(v.x) && std::isfinite(v.y);
}

}  // namespace

PilotLevel RaceRecord::level(Vec2 in) {
  auto q = [](float v) {
    if (!std::isfinite(v)) return int8_t{0};
    const double c = std::clamp(double(v), -1.0, 1.0);
    return static_cast<int8_t>(std::lround(c * PILOT_LEVELS));
  };
  return {q(in.x), q(in.y)};
}

Vec2 RaceRecord::input(PilotLevel l) {
  return {double(l.x) / PILOT_LEVELS, double(l.y) / PILOT_LEVELS};
}

std::string_view record_error_name(RecordError e) {
  switch (e) {
    case RecordError::None:
      return "none";
    case RecordError::Empty:
      return "empty";
    case RecordError::TooLong:
      return "too long";
    case RecordError::BadText:
      return "bad text";
    case RecordError::Version:
      return "unknown version";
    case RecordError::Truncated:
      return "truncated";
    case RecordError::Trailing:
      return "trailing bytes";
    case RecordError::Malformed:
      return "malformed";
    case RecordError::NotCanonical:
      return "not canonical";
  }
  return "?";
}

std::string encode_record(const RaceRecord& r) {
  Writer w;
  w.byte(VERSION);
  w.varint(static_cast<uint64_t>(r.route));
  w.varint(zigzag(r.seed));
  w.varint(static_cast<uint64_t>(r.limit_ms));
  w.varint(r.pilot.size());
  write_pilot(w, r.pilot);
  w.varint(r.throws.size());
  int last = 0;
  for (const RecordedThrow& t : r.throws) {
    w.varint(static_cast<uint64_t>(t.step - last));
    last = t.step;
    const bool has_tl = same_bits<uint64_t>(t.tl) != same_bits<uint64_t>(-1.0);
    const bool has_fid = t.fid >= 0;
    w.byte(static_cast<uint8_t>((t.at_sled ? AT_SLED : 0) | (has_tl ? HAS_TL : 0) |
                                (has_fid ? HAS_FID : 0)));
    if (!t.at_sled) {
      w.f32(t.from.x);
      w.f32(t.from.y);
    }
    w.f32(t.to.x);
    w.f32(t.to.y);
    if (has_tl) w.f64(t.tl);
    if (has_fid) w.varint(static_cast<uint64_t>(t.fid));
  }
  return std::move(w.out);
}

RecordDecode decode_record(std::string_view bytes) {
  RecordDecode d;
  if (bytes.empty()) return d.error = RecordError::Empty, d;
  if (bytes.size() > RaceRecord::MAX_BYTES) return d.error = RecordError::TooLong, d;
  Reader r(bytes);
  RaceRecord& rec = d.record;
  if (r.byte() != VERSION) return d.error = RecordError::Version, d;
  rec.route = static_cast<int>(r.varint(static_cast<uint64_t>(Route::route_count() - 1)));
  rec.seed = unzigzag(r.varint(std::numeric_limits<uint64_t>::max()));
  if (!Route::seed_ok(rec.seed)) r.fail(RecordError::Malformed);
  rec.limit_ms = static_cast<int>(r.varint(180'000));
  const size_t steps = r.varint(RaceRecord::MAX_STEPS);
  if (r.error == RecordError::None) read_pilot(r, steps, rec.pilot);
  const size_t n = r.varint(RaceRecord::MAX_THROWS);
  for (size_t i = 0; i < n && r.error == RecordError::None; ++i) {
    RecordedThrow t;
    const int last = rec.throws.empty() ? 0 : rec.throws.back().step;
    t.step = last + static_cast<int>(r.varint(steps - static_cast<size_t>(last)));
    const uint8_t flags = r.byte();
    if (flags & ~ALL_FLAGS) r.fail(RecordError::Malformed);
    t.at_sled = flags & AT_SLED;
    if (!t.at_sled) t.from = {r.f32(), r.f32()};
    t.to = {r.f32(), r.f32()};
    if (flags & HAS_TL) t.tl = r.f64();
    if (flags & HAS_FID) {
      t.fid = static_cast<int>(r.varint(std::numeric_limits<int>::max()));
    }
    if (!finite(t.from) || !finite(t.to) || !std::isfinite(t.tl)) r.fail(RecordError::Malformed);
    rec.throws.push_back(t);
  }
  if (r.error != RecordError::None) return d.error = r.error, d;
  if (!r.at_end()) return d.error = RecordError::Trailing, d;
  // Every field was in range; what is left is another spelling of the same record (a run cut in
  // two, a tl of exactly -1 written out, an absolute token for a small change).
  if (encode_record(rec) != bytes) d.error = RecordError::NotCanonical;
  return d;
}

std::string record_to_text(const RaceRecord& r) {
  return base64_encode(encode_record(r));
}

RecordDecode record_from_text(std::string_view text) {
  RecordDecode d;
  if (text.empty()) return d.error = RecordError::Empty, d;
  if (text.size() > RaceRecord::MAX_TEXT) return d.error = RecordError::TooLong, d;
  std::string bytes;
  if (!base64_decode(text, bytes)) return d.error = RecordError::BadText, d;
  return decode_record(bytes);
}

namespace {
constexpr std::string_view B64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
int b64_value(char c) {
  const size_t i = B64.find(c);
  return i == std::string_view::npos ? -1 : static_cast<int>(i);
}
}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t v = 0;
    for (size_t k = 0; k < 3; ++k) {
      v = (v << 8) | (k < n ? static_cast<uint8_t>(bytes[i + k]) : 0u);
    }
    for (size_t k = 0; k < 4; ++k) {
      out.push_back(k <= n ? B64[(v >> (18 - 6 * k)) & 63] : '=');
    }
  }
  return out;
}

bool base64_decode(std::string_view text, std::string& out) {
  out.clear();
  if (text.size() % 4 != 0) return false;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int pad = 0;
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      if (c == '=' && last && k >= 2) {
        ++pad;
        v <<= 6;
        continue;
      }
      const int x = b64_value(c);
      if (x < 0 || pad > 0) return false;
      v = (v << 6) | static_cast<uint32_t>(x);
    }
    // The bits the padding leaves over must be zero, or two texts would spell the same bytes.
    if ((pad == 1 && (v & 0xFF)) || (pad == 2 && (v & 0xFFFF))) return false;
    for (int k = 0; k < 3 - pad; ++k) out.push_back(static_cast<char>((v >> (16 - 8 * k)) & 0xFF));
  }
  return true;
}

}  // namespace tavro
