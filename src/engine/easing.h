#pragma once
// Easing curves for tweens. Every curve maps 0 to 0 and 1 to 1; "back" and "elastic" overshoot
// past 1 (out forms) or dip below 0 (in forms) on the way. The out form of a curve is its in form
// turned round: it starts fast and settles.

namespace eng {

enum class Trans { Linear, Quad, Cubic, Sine, Back, Elastic, Bounce };
enum class Ease { In, Out, InOut, OutIn };

// The eased progress for a linear progress `t` in 0..1 (clamped).
float ease(float t, Trans trans, Ease e);

}  // namespace eng
