/*
 * Feeds the library's parse events through a counting builder into a document. A callback that
 * returns false ends the parse, so broken syntax and a passed limit leave by the same path.
 */
#include "rules/json/bounded_json.h"

namespace tavro {

namespace {

using nlohmann::json;

// The library's own document builder behind a count of the nesting and of the values, which
// stops the parse at the first one past the limits.
class BoundedBuilder {
 public:
  BoundedBuilder(json& out, JsonLimits limits) : _dom(out, false), _limits(limits) {}

  bool null() { return _value() && _dom.null(); }
  bool boolean(bool v) { return _value() && _dom.boolean(v); }
  bool number_integer(json::number_integer_t v) { return _value() && _dom.number_integer(v); }
  bool number_unsigned(json::number_unsigned_t v) { return _value() && _dom.number_unsigned(v); }
  bool number_float(json::number_float_t v, const json::string_t& s) {
    return _value() && _dom.number_float(v, s);
  }
  bool string(json::string_t& v) { return _value() && _dom.string(v); }
  bool binary(json::binary_t& v) { return _value() && _dom.binary(v); }
  bool key(json::string_t& k) { return _value() && _dom.key(k); }
  bool start_object(std::size_t n) { return _open() && _dom.start_object(n); }
  bool end_object() { return --_depth, _dom.end_object(); }
  bool start_array(std::size_t n) { return _open() && _dom.start_array(n); }
  bool end_array() { return --_depth, _dom.end_array(); }
  bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

 private:
  // Runs before `_dom` sees the event, so the value past the limit is never stored. {"a":[1,2]}
  // costs five: object, key, list and two numbers.
  bool _value() { return ++_values <= _limits.max_values; }
  // With `max_depth` 32 the 33rd bracket open at once fails; siblings don't add up, as each close
  // takes one off.
  bool _open() { return _value() && ++_depth <= _limits.max_depth; }

  nlohmann::detail::json_sax_dom_parser<json> _dom;
  JsonLimits _limits;
  std::size_t _values = 0;
  int _depth = 0;
};

}  // namespace

json parse_json(std::string_view text, JsonLimits limits) {
  json out;
  BoundedBuilder builder(out, limits);
  // `out` may be half built when the parse stops, so a fresh discarded value is returned instead.
  if (!json::sax_parse(text, &builder)) return json(json::value_t::discarded);
  return out;
}

}  // namespace tavro
