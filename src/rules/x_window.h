#pragma once
// The lists of a route are sorted by x, so the items that can matter at some x are a contiguous run
// of each list. `x_window` finds that run by binary search. Callers still apply their own distance
// tests inside the run, and walk it in list order, so the window only skips items that the full
// scan would have skipped anyway: a step costs the same on a long route as on a short one.

#include <algorithm>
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

}  // namespace tavro
