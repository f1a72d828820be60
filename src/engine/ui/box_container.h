#pragma once
// A row (HBox) or a column (VBox) of widgets with a fixed gap between them, which may be negative
// so neighbours overlap. Each child gets at least its minimum length along the box; the room left
// over goes to the children that expand along the box, in equal shares (a child whose share would
// fall below its minimum keeps its minimum and the rest share what remains). With no expanding
// child the row sits at the box's start, centre or end. Across the box each child follows its own
// flags: it fills the box, or keeps its minimum at the start, centre or end.

#include "engine/ui/widget.h"

namespace eng {

class BoxContainer : public Widget {
 public:
  explicit BoxContainer(bool vertical, float separation = 4.0f);

  bool vertical() const { return _vertical; }
  void set_separation(float s) { _sep = s; }
  float separation() const { return _sep; }
  // Where the children go when none expands: Begin, Center or End.
  void set_alignment(Align a) { _align = a; }

  void layout() override;

 protected:
  Vec2 content_min_size() const override;

 private:
  bool _vertical;
  float _sep;
  Align _align = Align::Begin;
};

class HBox : public BoxContainer {
 public:
  explicit HBox(float separation = 4.0f) : BoxContainer(false, separation) {}
};

class VBox : public BoxContainer {
 public:
  explicit VBox(float separation = 4.0f) : BoxContainer(true, separation) {}
};

// The child widgets a container lays out: visible and not on their way out.
std::vector<Widget*> laid_out_children(Item& item);

}  // namespace eng
