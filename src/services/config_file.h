#pragma once
// The game's own settings text: sections in brackets, one `key = value` per line, `#` comments.
//
//   [p]
//   name = "Duende 421"
//   volume = 0.8
//   vibration = true
//   best = {"0": {"score": 800, "stars": 2}}
//
// A value is a quoted string (\" \\ \n \t \r and \xHH escapes, so any bytes round-trip), a number,
// true or false, or a map in braces of quoted keys and values. A bare word that is none of these is
// read as text up to a ` #` comment, so a person may write `name = Zé` by hand. Reading is
// forgiving: a line that cannot be read is skipped on its own and every other line still counts, so
// a damaged file loses only what is damaged. It is also linear: each section and each key is found
// through an index, so a file of a hundred thousand keys costs a hundred thousand lookups, not the
// square of it.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

struct ConfigEntry;

struct ConfigValue {
  enum class Kind { text, number, boolean, map };

  Kind kind = Kind::text;
  std::string text;
  double number = 0.0;
  bool flag = false;
  std::vector<ConfigEntry> map;

  static ConfigValue of_text(std::string s);
  static ConfigValue of_number(double v);
  static ConfigValue of_bool(bool b);
  static ConfigValue of_map(std::vector<ConfigEntry> entries);

  // The entry under `key` of a map (the last one when a key repeats), or null.
  const ConfigValue* find(std::string_view key) const;
};

struct ConfigEntry {
  std::string key;
  ConfigValue value;
};

class ConfigFile {
 public:
  // Never fails: unreadable lines are skipped and counted.
  static ConfigFile parse(std::string_view text);
  std::string write() const;

  bool has_section(std::string_view section) const;
  // The value of `key` in `section` (the last one when a key repeats), or null.
  const ConfigValue* get(std::string_view section, std::string_view key) const;
  // Replaces the key's value, or appends the key (and the section) when new.
  void set(std::string_view section, std::string_view key, ConfigValue value);

  int skipped_lines() const { return _skipped; }

 private:
  struct Section {
    std::string name;
    std::vector<ConfigEntry> entries;
    std::map<std::string, std::size_t, std::less<>> index;  // key -> its entry
  };

  Section* _section(std::string_view name);
  const Section* _section(std::string_view name) const;

  std::vector<Section> _sections;                          // in the order they first appear
  std::map<std::string, std::size_t, std::less<>> _index;  // name -> its section
  int _skipped = 0;
};

}  // namespace tavro
