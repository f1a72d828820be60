#include "relay_frame.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <system_error>

#include "protocol/limits.h"
#include "protocol/messages.h"

namespace relay {

namespace {

// A strict JSON scanner (RFC 8259: no comments, no trailing commas, UTF-8 checked) that only
// says yes or no and allocates nothing.
class Scanner {
 public:
  explicit Scanner(std::string_view s) : _p(s.data()), _end(s.data() + s.size()) {}

  // The whole input is {"d": <object>, "t": "r"} in either order, each key once, spelled
  // without escapes.
  bool relay_shape() {
    if (static_cast<std::size_t>(_end - _p) > tavro::protocol::FRAME_BYTES) return false;
    _ws();
    if (!_eat('{') || !_count()) return false;
    bool seen_d = false, seen_t = false;
    for (;;) {
      _ws();
      std::string_view key;
      if (!_count() || !_string(&key)) return false;
      _ws();
      if (!_eat(':')) return false;
      _ws();
      if (key == "d" && !seen_d) {
        seen_d = true;
        if (_p >= _end || *_p != '{' || !_value(2)) return false;
      } else if (key == "t" && !seen_t) {
        seen_t = true;
        std::string_view t;
        if (!_count() || !_string(&t) || t != tavro::protocol::Relay::kind) return false;
      } else {
        return false;
      }
      _ws();
      if (_eat('}')) break;
      if (!_eat(',')) return false;
    }
    _ws();
    return _p == _end && seen_d && seen_t;
  }

 private:
  // Every value and key counts one, as the codec counts them.
  bool _count() { return ++_values <= tavro::protocol::FRAME_VALUES; }

  void _ws() {
    while (_p < _end && (*_p == ' ' || *_p == '\t' || *_p == '\n' || *_p == '\r')) ++_p;
  }
  bool _eat(char c) {
    if (_p < _end && *_p == c) {
      ++_p;
      return true;
    }
    return false;
  }
  bool _lit(std::string_view w) {
    if (static_cast<std::size_t>(_end - _p) < w.size() || std::string_view(_p, w.size()) != w)
      return false;
    _p += w.size();
    return true;
  }

  // A value; `depth` is the nesting it has if it is an object or a list (the frame's own object
  // is the first level).
  bool _value(int depth) {
    if (_p >= _end || !_count()) return false;
    if ((*_p == '{' || *_p == '[') && depth > tavro::protocol::MAX_DEPTH) return false;
    switch (*_p) {
      case '{': {
        ++_p;
        _ws();
        if (_eat('}')) return true;
        for (;;) {
          _ws();
          if (!_count() || !_string(nullptr)) return false;
          _ws();
          if (!_eat(':')) return false;
          _ws();
          if (!_value(depth + 1)) return false;
          _ws();
          if (_eat('}')) return true;
          if (!_eat(',')) return false;
        }
      }
      case '[': {
        ++_p;
        _ws();
        if (_eat(']')) return true;
        for (;;) {
          _ws();
          if (!_value(depth + 1)) return false;
          _ws();
          if (_eat(']')) return true;
          if (!_eat(',')) return false;
        }
      }
      case '"':
        return _string(nullptr);
      case 't':
        return _lit("true");
      case 'f':
        return _lit("false");
      case 'n':
        return _lit("null");
      default:
        return _number();
    }
  }

  bool _digits() {
    const char* start = _p;
    while (_p < _end && *_p >= '0' && *_p <= '9') ++_p;
    return _p > start;
  }
  bool _number() {
    const char* start = _p;
    _eat('-');
    if (_eat('0')) {
      // no leading zeros
    } else if (_p < _end && *_p >= '1' && *_p <= '9') {
      _digits();
    } else {
      return false;
    }
    if (_eat('.') && !_digits()) return false;
    if (_p < _end && (*_p == 'e' || *_p == 'E')) {
      ++_p;
      if (!_eat('+')) _eat('-');
      if (!_digits()) return false;
    }
    return _finite(start, _p);
  }

  // Whether the number reads as a finite double, as the codec needs it: one too large for a
  // double is refused there. Too small is fine (it reads as zero there too).
  static bool _finite(const char* start, const char* end) {
    double v = 0;
    const auto [at, ec] = std::from_chars(start, end, v);
    if (ec != std::errc::result_out_of_range) return ec == std::errc() && at == end;
    // Out of range one way or the other: too large when the first significant digit stands at
    // a positive power of ten. Only the sign matters, so the exponent is held far from any
    // overflow of its own.
    const char* p = start + (*start == '-');
    const char* point = p;
    while (point < end && *point >= '0' && *point <= '9') ++point;
    long long lead = point - p - 1;  // the power of ten of the first significant digit
    if (*p == '0') {
      lead = -1;
      for (const char* f = point + 1; point < end && *point == '.' && f < end && *f == '0'; ++f)
        --lead;
    }
    p = point;
    while (p < end && *p != 'e' && *p != 'E') ++p;
    long long exp = 0;
    if (p < end) {
      ++p;
      const bool minus = *p == '-';
      if (*p == '-' || *p == '+') ++p;
      for (; p < end; ++p) exp = std::min(exp * 10 + (*p - '0'), 1'000'000'000LL);
      if (minus) exp = -exp;
    }
    return lead + exp <= 0;
  }

  static int _hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // The four hex digits after a backslash and a u; -1 when they are not.
  int _unit() {
    int unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = _p < _end ? _hex(*_p++) : -1;
      if (h < 0) return -1;
      unit = unit * 16 + h;
    }
    return unit;
  }

  // A string; `raw` gets its content when it has no escapes (and is left empty otherwise, so an
  // escaped key never matches).
  bool _string(std::string_view* raw) {
    if (!_eat('"')) return false;
    const char* start = _p;
    bool escaped = false;
    while (_p < _end) {
      const auto c = static_cast<unsigned char>(*_p);
      if (c == '"') {
        if (raw) *raw = escaped ? std::string_view() : std::string_view(start, _p - start);
        ++_p;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        escaped = true;
        if (++_p >= _end) return false;
        const char e = *_p++;
        if (e == 'u') {
          const int unit = _unit();
          // A surrogate only as the first half of a pair, followed by its second.
          if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (!_lit("\\u")) return false;
            const int low = _unit();
            if (low < 0xDC00 || low > 0xDFFF) return false;
          }
        } else if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' &&
                   e != 'r' && e != 't') {
          return false;
        }
        continue;
      }
      if (c < 0x80) {
        ++_p;
        continue;
      }
      if (!_utf8()) return false;
    }
    return false;
  }

  // One multi-byte UTF-8 character: no overlong forms, no surrogates, nothing past U+10FFFF.
  bool _utf8() {
    const auto b0 = static_cast<unsigned char>(*_p);
    int len;
    std::uint32_t cp;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
      cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      cp = b0 & 0x07;
    } else {
      return false;
    }
    if (_end - _p < len) return false;
    for (int i = 1; i < len; ++i) {
      const auto b = static_cast<unsigned char>(_p[i]);
      if ((b & 0xC0) != 0x80) return false;
      cp = cp << 6 | (b & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    _p += len;
    return true;
  }

  const char* _p;
  const char* _end;
  std::size_t _values = 0;
};

}  // namespace

bool is_relay_frame(std::string_view frame) {
  return Scanner(frame).relay_shape();
}

}  // namespace relay
