#pragma once
// The lists of a route are sorted by x, so the items that can matter at some x are a contiguous run
// of each list. `x_window` finds that run by binary search. Callers still apply their own distance
// tests inside the run, and walk it in list order, so the window only skips items that the full
// scan would have skipped anyway: a step costs the same on a long route as on a short one.

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace tavro {

// The items whose item_x lies in [lo, hi], in list order. Requires the list sorted by item_x.
template <class T>
std::span<const T> x_window(const std::vector<T>& list, double lo, double hi) {
  auto first =
      std::partition_point(list.begin(), list.end(), [lo](const T& e) { return item_x(e) < lo; });
  auto last = std::partition_point(first, list.end(), [hi](const T& e) { return item_x(e) <= hi; });
  // Pointer and count: the iterator-pair constructor is missing from older standard libraries.
  return {list.data() + (first - list.begin()), static_cast<std::size_t>(last - first)};
}

}  // namespace tavro
