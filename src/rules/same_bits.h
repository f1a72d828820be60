#pragma once
// A value's bits as another type of the same size: std::bit_cast, which some standard libraries
// the game is built with still lack.

#include <cstring>

namespace tavro {

template <class To, class From>
To same_bits(From from) {
  static_assert(sizeof(To) == sizeof(From));
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

}  // namespace tavro
