#pragma once
// The picture beside each of the guided first race's hints: how to make its gesture on this
// device, drawn in code. Steering: a finger on the left half of a phone held sideways, the arrow
// keys and W / S, or a controller's left stick, each with its up and down arrows. Throwing: a
// finger dragging on the right half to a chimney's ring, the mouse doing the same, or the right
// stick aiming and its trigger lit. The run to the finish shows the finish flag, and the lesson's
// end three stars. It fits any size, drawn for DESIGN_W x DESIGN_H and scaled, and ignores the
// pointer.

#include "engine/ui/font_face.h"
#include "engine/ui/widget.h"
#include "game/lesson_cue.h"

namespace tavro {

class GesturePicture : public eng::Widget {
 public:
  static constexpr float DESIGN_W = 160.0f;
  static constexpr float DESIGN_H = 130.0f;

  // What is shown: the steering or the throwing gesture, the flag or the stars.
  enum class Kind { None, Steer, Throw, Finish, Done };
  static Kind kind_for(LessonStep step);

  // The letters on the keys and the trigger are in `font` (none: keys without letters).
  GesturePicture(LessonStep step, Gesture gesture, eng::FontFace font = {});
  Kind kind() const { return _kind; }
  Gesture gesture() const { return _gesture; }

 protected:
  void draw(eng::Canvas& c) override;

 private:
  void _phone(eng::Canvas& c, bool right_half) const;
  void _keys(eng::Canvas& c) const;
  void _mouse(eng::Canvas& c) const;
  void _pad(eng::Canvas& c, bool right) const;
  void _flag(eng::Canvas& c) const;
  void _letter(eng::Canvas& c, eng::Vec2 centre, const char* text, float size,
               const eng::Color& col) const;

  Kind _kind;
  Gesture _gesture;
  eng::FontFace _font;
  float _k = 1.0f;  // the drawing's scale, for the letters' sharpness
};

}  // namespace tavro
