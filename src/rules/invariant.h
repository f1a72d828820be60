#pragma once
// Invariants: what the code's own logic guarantees, stated where it matters (a room holds at most
// two members in different roles, a race has one pilot), so a change that breaks one fails at the
// breach instead of somewhere later.
//
// `TAVRO_INVARIANT(condition, what)`: in a checked build (the test command's and the sanitizer
// builds, `-DTAVRO_CHECKED=ON`) a false condition prints the place, the condition and `what`,
// and aborts, so the test that reached it fails there. In other builds it is not evaluated at
// all: an invariant is no way to handle outside input, which is checked where it enters and
// refused as a value.
//
// `TAVRO_ALWAYS(condition)` is for the places that can still carry on past a breach: it is the
// condition's value in every build (so the code can handle it), and aborts a checked build when
// it is false.

#include <cstdio>
#include <cstdlib>

namespace tavro::detail {

[[noreturn]] inline void invariant_broken(const char* file, int line, const char* cond,
                                          const char* what) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s (%s)\n", file, line, cond, what);
  std::fflush(stderr);
  std::abort();
}

}  // namespace tavro::detail

#if defined(TAVRO_CHECKED) && TAVRO_CHECKED
#define TAVRO_INVARIANT(cond, what)                                                  \
  do {                                                                               \
    if (!(cond)) ::tavro::detail::invariant_broken(__FILE__, __LINE__, #cond, what); \
  } while (false)
#define TAVRO_ALWAYS(cond) \
  ((cond) ? true : (::tavro::detail::invariant_broken(__FILE__, __LINE__, #cond, "always"), false))
#else
#define TAVRO_INVARIANT(cond, what) \
  do {                              \
    (void)sizeof(!(cond));          \
  } while (false)
#define TAVRO_ALWAYS(cond) static_cast<bool>(cond)
#endif
