#pragma once
// Widgets in a grid filled row by row, two columns unless told otherwise (a label and its
// control, say). A column is as wide as its widest child and a row as tall as its tallest; spare
// width goes in equal shares to the columns holding a child that expands sideways, spare height
// to the rows holding one that expands downwards. Each child then follows its own flags inside
// its cell.

#include "engine/ui/widget.h"

namespace eng {

class Grid : public Widget {
 public:
  explicit Grid(int columns = 2, float h_sep = 4.0f, float v_sep = 4.0f);

  void set_columns(int n) { _cols = n < 1 ? 1 : n; }
  int columns() const { return _cols; }
  void set_separation(float h, float v) { _hsep = h, _vsep = v; }

  void layout() override;

 protected:
  Vec2 content_min_size() const override;

 private:
  struct Lines {
    std::vector<float> col_w, row_h;
    std::vector<bool> col_grow, row_grow;
  };
  Lines _measure() const;

  int _cols;
  float _hsep;
  float _vsep;
};

}  // namespace eng
