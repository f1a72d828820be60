/*
 * Reduces the children to column widths, row heights and grow flags in _measure, which both the
 * minimum size and the layout start from. The minimum adds up those lengths and the gaps; layout
 * shares out what the grid has beyond that minimum, then turns lengths into cell positions. Both
 * walks must number the children alike, since child i belongs to column i % columns and row i /
 * columns.
 */
#include "engine/ui/grid.h"

#include <algorithm>

#include "engine/ui/box_container.h"

namespace eng {

// At least one column is kept because _measure divides by the count.
Grid::Grid(int columns, float h_sep, float v_sep)
    : _cols(columns < 1 ? 1 : columns), _hsep(h_sep), _vsep(v_sep) {
  set_mouse_filter(MouseFilter::Pass);
}

Grid::Lines Grid::_measure() const {
  auto kids = laid_out_children(const_cast<Grid&>(*this));
  Lines l;
  std::size_t cols = std::size_t(_cols);
  // Rounds up, so 5 children in 2 columns make (5 + 1) / 2 = 3 rows.
  std::size_t rows = (kids.size() + cols - 1) / cols;
  // With fewer children than columns, the unused columns get no entry and so add no gaps.
  l.col_w.assign(std::min(cols, kids.size()), 0.0f);
  l.col_grow.assign(l.col_w.size(), false);
  l.row_h.assign(rows, 0.0f);
  l.row_grow.assign(rows, false);
  for (std::size_t i = 0; i < kids.size(); ++i) {
    std::size_t c = i % cols, r = i / cols;
    Vec2 m = kids[i]->min_size();
    l.col_w[c] = std::max(l.col_w[c], m.x);
    l.row_h[r] = std::max(l.row_h[r], m.y);
    if (kids[i]->h_expand()) l.col_grow[c] = true;
    if (kids[i]->v_expand()) l.row_grow[r] = true;
  }
  return l;
}

Vec2 Grid::content_min_size() const {
  Lines l = _measure();
  float w = 0, h = 0;
  for (float x : l.col_w) w += x;
  for (float y : l.row_h) h += y;
  // The size is unsigned, so without the empty check 0 - 1 would wrap to a huge gap count.
  if (!l.col_w.empty()) w += _hsep * float(l.col_w.size() - 1);
  if (!l.row_h.empty()) h += _vsep * float(l.row_h.size() - 1);
  return {std::max(0.0f, w), std::max(0.0f, h)};
}

void Grid::layout() {
  auto kids = laid_out_children(*this);
  if (kids.empty()) return;
  Lines l = _measure();
  Vec2 need = content_min_size();
  // When nothing grows or space is short, lengths stay at their minimums and cells may run past
  // the grid's edge.
  auto spread = [](std::vector<float>& len, const std::vector<bool>& grow, float spare) {
    int n = int(std::count(grow.begin(), grow.end(), true));
    if (n == 0 || spare <= 0) return;
    for (std::size_t i = 0; i < len.size(); ++i)
      if (grow[i]) len[i] += spare / float(n);
  };
  spread(l.col_w, l.col_grow, size().x - need.x);
  spread(l.row_h, l.row_grow, size().y - need.y);
  std::vector<float> x(l.col_w.size()), y(l.row_h.size());
  // Needs the lengths after spreading: widths 40 and 60 with a gap of 4 start at 0 and 44.
  for (std::size_t c = 1; c < x.size(); ++c) x[c] = x[c - 1] + l.col_w[c - 1] + _hsep;
  for (std::size_t r = 1; r < y.size(); ++r) y[r] = y[r - 1] + l.row_h[r - 1] + _vsep;
  std::size_t cols = std::size_t(_cols);
  for (std::size_t i = 0; i < kids.size(); ++i) {
    std::size_t c = i % cols, r = i / cols;
    fit_child(*kids[i], {x[c], y[r], l.col_w[c], l.row_h[r]});
  }
}

}  // namespace eng
