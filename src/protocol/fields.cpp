/*
 * Turns values of a parsed JSON document into checked C++ values, with an empty result for
 * whatever does not fit. The keyed readers find their value through `any`, then check its type,
 * the numeric ones by way of `value_number` or `value_integer`. No state is kept between calls.
 * Pointers handed back refer into the caller's document and last no longer than it does.
 */
#include "protocol/fields.h"

#include <cmath>

#include "protocol/names.h"

namespace tavro::protocol::fields {

using nlohmann::json;

std::optional<double> value_number(const json& v) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<std::int64_t> value_integer(const json& v, std::int64_t lo, std::int64_t hi) {
  // Compared as unsigned before the cast, so a number of 2^63 or more cannot turn negative and
  // slip under `hi`. A negative `hi` is refused first, since its own cast would make it a huge
  // bound.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (hi < 0 || u > static_cast<std::uint64_t>(hi)) return std::nullopt;
    const auto i = static_cast<std::int64_t>(u);
    return i >= lo ? std::optional(i) : std::nullopt;
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    return i >= lo && i <= hi ? std::optional(i) : std::nullopt;
  }
  auto d = value_number(v);
  // 7.5 truncates to 7, differs from itself and is refused; 7.0 goes on.
  if (!d || std::trunc(*d) != *d) return std::nullopt;
  // Within the 64-bit integers before the conversion, which past them is undefined.
  constexpr double TWO_63 = 9223372036854775808.0;
  // The upper test is `>=` because 2^63 is one past the largest integer, while -2^63 is itself a
  // valid one.
  if (*d < -TWO_63 || *d >= TWO_63) return std::nullopt;
  const auto i = static_cast<std::int64_t>(*d);
  return i >= lo && i <= hi ? std::optional(i) : std::nullopt;
}

const json* any(const json& obj, std::string_view key) {
  // A value that is no object reads as having no keys, so callers may pass list elements
  // unchecked.
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

std::optional<double> number(const json& obj, std::string_view key) {
  const json* v = any(obj, key);
  return v ? value_number(*v) : std::nullopt;
}

std::optional<std::int64_t> integer(const json& obj, std::string_view key, std::int64_t lo,
                                    std::int64_t hi) {
  const json* v = any(obj, key);
  return v ? value_integer(*v, lo, hi) : std::nullopt;
}

std::optional<int> small_int(const json& obj, std::string_view key, int lo, int hi) {
  // The bounds are ints, so whatever passes them fits the cast below.
  auto v = integer(obj, key, lo, hi);
  return v ? std::optional<int>(static_cast<int>(*v)) : std::nullopt;
}

std::optional<bool> boolean(const json& obj, std::string_view key) {
  const json* v = any(obj, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<std::string> text(const json& obj, std::string_view key, std::size_t max_bytes) {
  const json* v = any(obj, key);
  if (!v || !v->is_string()) return std::nullopt;
  const auto& s = v->get_ref<const std::string&>();
  // Counts bytes, not characters, and refuses a long string before copying it.
  if (s.size() > max_bytes) return std::nullopt;
  return s;
}

std::optional<std::string> name(const json& obj, std::string_view key, std::size_t max_chars) {
  const json* v = any(obj, key);
  if (!v || !v->is_string()) return std::nullopt;
  return clean_name(v->get_ref<const std::string&>(), max_chars);
}

const json* object(const json& obj, std::string_view key) {
  const json* v = any(obj, key);
  return v && v->is_object() ? v : nullptr;
}

const json* list(const json& obj, std::string_view key) {
  const json* v = any(obj, key);
  return v && v->is_array() ? v : nullptr;
}

}  // namespace tavro::protocol::fields
