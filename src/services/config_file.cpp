/*
 * Turns a sectioned text of `key = value` lines into typed values and back. `parse` goes line by
 * line, gives quoted and braced values to `ValueReader` and the rest to `bare_value`, and stores
 * the results through `set`; a line it cannot read is counted in `_skipped` and the reading goes
 * on. Sections and their entries sit in vectors in the order first seen, which is the order
 * `write` uses. Beside each vector an index maps names to positions, so elements may only be
 * appended or changed in place, or the positions go stale.
 */
#include "services/config_file.h"

#include <array>
#include <cmath>
#include <optional>

#include "services/float_text.h"

namespace tavro {

// Each of these makers sets `kind` together with the one field it selects; `write_value` looks
// only at that field.
ConfigValue ConfigValue::of_text(std::string s) {
  ConfigValue v;
  v.kind = Kind::text;
  v.text = std::move(s);
  return v;
}

ConfigValue ConfigValue::of_number(double n) {
  ConfigValue v;
  v.kind = Kind::number;
  v.number = n;
  return v;
}

ConfigValue ConfigValue::of_bool(bool b) {
  ConfigValue v;
  v.kind = Kind::boolean;
  v.flag = b;
  return v;
}

ConfigValue ConfigValue::of_map(std::vector<ConfigEntry> entries) {
  ConfigValue v;
  v.kind = Kind::map;
  v.map = std::move(entries);
  return v;
}

// Searches from the back because the reader keeps repeated keys: in {"a": 1, "a": 2} the key a
// gives 2. A value that is not a map has no keys and gives null.
const ConfigValue* ConfigValue::find(std::string_view key) const {
  if (kind != Kind::map) return nullptr;
  for (auto it = map.rbegin(); it != map.rend(); ++it)
    if (it->key == key) return &it->value;
  return nullptr;
}

namespace {

// Maps nest only as deep as a person would write them; a deeper one is a damaged line, and the
// limit keeps a hostile file from exhausting the stack.
constexpr int MAX_DEPTH = 8;

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Strips carriage returns too, so a file with CRLF line ends reads like one with plain newlines.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (is_blank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (is_blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<double> parse_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  if (s.front() == '+') s.remove_prefix(1);
  const auto v = read_double(s);
  // A result that is not finite is refused as a number, and `bare_value` then keeps the word as
  // text.
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// Tries the narrowest kind first and falls back to text, so only an empty word fails. The match on
// true and false is exact: True becomes text. Text that looks like a number needs quotes to stay
// text.
std::optional<ConfigValue> bare_value(std::string_view w) {
  if (w.empty()) return std::nullopt;
  if (w == "true") return ConfigValue::of_bool(true);
  if (w == "false") return ConfigValue::of_bool(false);
  if (auto n = parse_number(w)) return ConfigValue::of_number(*n);
  return ConfigValue::of_text(std::string(w));
}

// A cursor over one line's value text.
class ValueReader {
 public:
  explicit ValueReader(std::string_view s) : _s(s) {}

  // Reads one value at the cursor. `parse` starts it at depth 0 and `_map` calls it one deeper for
  // each nested value. After a nullopt the cursor may be anywhere, so callers give up the whole
  // line.
  std::optional<ConfigValue> value(int depth) {
    _skip_blanks();
    if (_done()) return std::nullopt;
    if (_peek() == '"') {
      auto s = quoted();
      if (!s) return std::nullopt;
      return ConfigValue::of_text(std::move(*s));
    }
    if (_peek() == '{') return _map(depth);
    return _word();
  }

  // Decodes the escapes that `write_quoted` produces and leaves the cursor just past the closing
  // quote. An unknown escape fails instead of being kept literally.
  std::optional<std::string> quoted() {
    if (_done() || _peek() != '"') return std::nullopt;
    ++_i;
    std::string out;
    while (!_done()) {
      char c = _s[_i++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (_done()) return std::nullopt;
      char e = _s[_i++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'x': {
          // Both hex digits must lie within the text before they are read; \x1f then gives 1 * 16
          // + 15 = 31.
          if (_i + 2 > _s.size()) return std::nullopt;
          int hi = hex_digit(_s[_i]), lo = hex_digit(_s[_i + 1]);
          if (hi < 0 || lo < 0) return std::nullopt;
          out += static_cast<char>(hi * 16 + lo);
          _i += 2;
          break;
        }
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;  // the closing quote is missing
  }

  // What is left may only be blanks or a comment.
  bool at_end_of_line() {
    _skip_blanks();
    return _done() || _peek() == '#';
  }

 private:
  std::optional<ConfigValue> _map(int depth) {
    // The outermost map has depth 0, so eight levels are read and a ninth fails the line.
    if (depth >= MAX_DEPTH) return std::nullopt;
    ++_i;  // '{'
    std::vector<ConfigEntry> entries;
    for (;;) {
      _skip_blanks();
      if (_done()) return std::nullopt;
      // Checking for the brace at the top of the loop accepts both an empty map and a comma before
      // the closing brace, as in {"a": 1,}.
      if (_peek() == '}') {
        ++_i;
        return ConfigValue::of_map(std::move(entries));
      }
      auto key = quoted();
      if (!key) return std::nullopt;
      _skip_blanks();
      if (_done() || _peek() != ':') return std::nullopt;
      ++_i;
      auto v = value(depth + 1);
      if (!v) return std::nullopt;
      entries.push_back({std::move(*key), std::move(*v)});
      _skip_blanks();
      if (_done()) return std::nullopt;
      if (_peek() == ',') {
        // Only the comma is consumed here; a closing brace is left for the top of the loop.
        ++_i;
      } else if (_peek() != '}') {
        return std::nullopt;
      }
    }
  }

  // A bare token: inside a map it ends at a comma or brace; at the top level it is the rest of
  // the line, so a hand-typed name with spaces stays whole.
  std::optional<ConfigValue> _word() {
    std::size_t start = _i;
    while (!_done() && _peek() != ',' && _peek() != '}') ++_i;
    // An empty token fails in `bare_value`, so {"a": } is refused.
    return bare_value(trim(_s.substr(start, _i - start)));
  }

  void _skip_blanks() {
    while (!_done() && is_blank(_peek())) ++_i;
  }
  bool _done() const { return _i >= _s.size(); }
  char _peek() const { return _s[_i]; }

  std::string_view _s;
  std::size_t _i = 0;
};

void write_quoted(std::string& out, std::string_view s) {
  static constexpr std::array<char, 16> HEX = {'0', '1', '2', '3', '4', '5', '6', '7',
                                               '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  out += '"';
  for (char c : s) {
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, do not compare as negative below and
    // get escaped as control characters.
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      // A raw newline would end the line for `parse`, which splits the text before it looks at
      // quotes.
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (u < 0x20 || u == 0x7f) {
          out += "\\x";
          out += HEX[u >> 4];
          out += HEX[u & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void write_number(std::string& out, double v) {
  // The shortest text that reads back as the same double; "0.8" rather than "0.80000000000000004".
  out += shortest_text(v);
}

void write_value(std::string& out, const ConfigValue& v) {
  switch (v.kind) {
    case ConfigValue::Kind::text:
      write_quoted(out, v.text);
      break;
    case ConfigValue::Kind::number:
      write_number(out, v.number);
      break;
    case ConfigValue::Kind::boolean:
      out += v.flag ? "true" : "false";
      break;
    // Written on a single line, as `parse` needs. Repeated keys go out in their stored order, so
    // `find` picks the same one after a reload.
    case ConfigValue::Kind::map: {
      out += '{';
      bool first = true;
      for (const auto& e : v.map) {
        if (!first) out += ", ";
        first = false;
        write_quoted(out, e.key);
        out += ": ";
        write_value(out, e.value);
      }
      out += '}';
      break;
    }
  }
}

bool is_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

// The allowed characters leave out blanks and the =, ] and # that `parse` splits on, so an
// accepted name can be written without quotes.
bool is_key(std::string_view k) {
  if (k.empty()) return false;
  for (char c : k)
    if (!is_key_char(c)) return false;
  return true;
}

}  // namespace

ConfigFile ConfigFile::parse(std::string_view text) {
  ConfigFile doc;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a BOM from a text editor
  std::string current;
  bool in_section = false;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a newline takes all that is left; npos + 1 would wrap to 0 and the loop
    // would never end.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    line = trim(line);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;

    if (line.front() == '[') {
      std::size_t close = line.find(']');
      std::string_view rest = close == std::string_view::npos ? "" : trim(line.substr(close + 1));
      std::string_view name =
          close == std::string_view::npos ? "" : trim(line.substr(1, close - 1));
      // Only a comment may follow the bracket: [audio] # loud is a header, [audio] loud is not.
      if (close == std::string_view::npos || !is_key(name) || !(rest.empty() || rest[0] == '#')) {
        // An unreadable header: its keys must not land in the section before it.
        in_section = false;
        ++doc._skipped;
        continue;
      }
      current = std::string(name);
      in_section = true;
      // A repeated header reopens the section already there, so its keys are merged. A new one is
      // stored at once, and thus exists even if no key follows.
      if (!doc._section(current)) {
        doc._index.emplace(current, doc._sections.size());
        doc._sections.push_back({current, {}, {}});
      }
      continue;
    }

    std::size_t eq = line.find('=');
    // Splits at the first equals sign, so the value may contain others. With no sign the key is
    // empty and `is_key` turns the line away.
    std::string_view key = eq == std::string_view::npos ? "" : trim(line.substr(0, eq));
    if (!in_section || !is_key(key)) {
      ++doc._skipped;
      continue;
    }
    std::string_view rest = trim(line.substr(eq + 1));
    ValueReader reader(rest);
    std::optional<ConfigValue> v;
    if (!rest.empty() && (rest.front() == '"' || rest.front() == '{')) {
      v = reader.value(0);
      // Text after the closing quote or brace drops the value; it is not read again as a bare
      // word.
      if (v && !reader.at_end_of_line()) v.reset();
    } else {
      // A bare value takes the rest of the line, commas and braces included, up to a comment.
      for (std::size_t i = 1; i < rest.size(); ++i) {
        // A # opens a comment only after a blank, and the scan starts at 1: red #1 becomes red,
        // while a#b and #fff stay whole.
        if (rest[i] == '#' && is_blank(rest[i - 1])) {
          rest = trim(rest.substr(0, i));
          break;
        }
      }
      v = bare_value(rest);
    }
    // An empty value also lands here, and any earlier value of the same key remains.
    if (!v) {
      ++doc._skipped;
      continue;
    }
    doc.set(current, key, std::move(*v));
  }
  return doc;
}

std::string ConfigFile::write() const {
  std::string out;
  for (const auto& s : _sections) {
    if (!out.empty()) out += '\n';
    out += '[';
    out += s.name;
    out += "]\n";
    for (const auto& e : s.entries) {
      out += e.key;
      out += " = ";
      write_value(out, e.value);
      out += '\n';
    }
  }
  return out;
}

bool ConfigFile::has_section(std::string_view section) const {
  return _section(section);
}

// The pointer leads into the stored entries; a later `set` may move or overwrite them, so it
// should not be kept across one.
const ConfigValue* ConfigFile::get(std::string_view section, std::string_view key) const {
  const Section* s = _section(section);
  if (!s) return nullptr;
  const auto at = s->index.find(key);
  return at == s->index.end() ? nullptr : &s->entries[at->second].value;
}

// Adds the section and the key as needed. An existing key gets the new value but keeps its place
// in the written order, so in a parsed file the last of several equal keys wins.
void ConfigFile::set(std::string_view section, std::string_view key, ConfigValue value) {
  Section* s = _section(section);
  if (!s) {
    // The size before the push is the position the new section will have: 0 for the first.
    _index.emplace(std::string(section), _sections.size());
    _sections.push_back({std::string(section), {}, {}});
    // Taken after the push, which may have moved the sections in memory.
    s = &_sections.back();
  }
  // One lookup either finds the key or reserves the next position for it, which the push at the
  // end fills; the third new key gets 2.
  const auto [at, added] = s->index.try_emplace(std::string(key), s->entries.size());
  if (!added) {
    s->entries[at->second].value = std::move(value);
    return;
  }
  s->entries.push_back({std::string(key), std::move(value)});
}

ConfigFile::Section* ConfigFile::_section(std::string_view name) {
  const auto at = _index.find(name);
  return at == _index.end() ? nullptr : &_sections[at->second];
}

const ConfigFile::Section* ConfigFile::_section(std::string_view name) const {
  const auto at = _index.find(name);
  return at == _index.end() ? nullptr : &_sections[at->second];
}

}  // namespace tavro
