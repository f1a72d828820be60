#pragma once
// The game's integer formatter, for scores and bonuses wherever they are shown: groups of three
// digits separated by "." (1234567 reads "1.234.567").

#include <string>

namespace tavro {

std::string fmt_int(long long n);

}  // namespace tavro
