#pragma once
// The lists of a route are sorted by x, so the items that can matter at some x are a contiguous run
// of each list. `x_window` finds that run by binary search. Callers still apply their own distance
// tests inside the run, and walk it in list order, so the window only skips items that the full
// scan would have skipped anyway: a step costs the same on a long route as on a short one.

#include <algorithm>
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

namespace tavro {

// The items whose item_x lies in [lo, hi], in list order. Requires the list sorted by item_x.
template <class T>
std::span<const T> x_window(const std::vector<T>& list, double lo, double hi) {
  // Pointer and size: some standard libraries still lack span's iterator-pair constructor.
  const T* begin = list.data();
  const T* end = begin + list.size();
  const T* first = std::partition_point(begin, end, [lo](const T& e) { return item_x(e) < lo; });
  const T* last = std::partition_point(first, end, [hi](const T& e) { return item_x(e) <= hi; });
  return {first, static_cast<size_t>(last - first)};
}

// x_window for a window that moves a little from one call to the next, as the sled's does from step
// to step: the start of the last window is kept and the new one is found by walking from there,
// which costs a step or two instead of two binary searches. The items are exactly x_window's for
// any lo and hi, wherever the last window was and whatever list it was on; an infinite hi takes
// the rest of the list without walking it.
class XCursor {
 public:
  template <class T>
  std::span<const T> window(const std::vector<T>& list, double lo, double hi) {
    const T* items = list.data();
    const size_t n = list.size();
    size_t first = std::min(_first, n);
    while (first > 0 && !(item_x(items[first - 1]) < lo)) --first;
    while (first < n && item_x(items[first]) < lo) ++first;
    size_t last = first;
    if (hi == std::numeric_limits<double>::infinity()) {
      last = n;
    } else {
      while (last < n && item_x(items[last]) <= hi) ++last;
    }
    _first = first;
    return {items + first, last - first};
  }

 private:
  size_t _first = 0;
};

}  // namespace tavro
