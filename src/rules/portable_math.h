#pragma once
// The elementary functions the rules need, computed from + - * / and sqrt alone. Those five are
// rounded the same way on every IEEE machine; the C library's sin, exp, log and atan2 are not (each
// library has its own last bit), and one bit of difference in a sled's position is a different race
// on the two devices of an online race. Accurate to a few units in the last place.

namespace tavro::pm {

double sin(double x);
double cos(double x);
double exp(double x);
// x > 0; 0 gives -infinity, below it NaN.
double log(double x);
double atan2(double y, double x);

}  // namespace tavro::pm
