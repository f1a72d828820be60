#pragma once
// The rules' own sine, cosine, arctangent, exponential, logarithm and remainder. Libraries round
// these differently, and a route or a race built with one would drift from the same race built with
// another: the online partner, the server that checks a run and the browser build must all agree to
// the last bit. These use only + - * / and sqrt, which IEEE 754 rounds the same everywhere, in a
// fixed order (the rules are built without fused multiply-adds), so they give the same bits on
// every compiler, optimisation level and target.
//
// Accuracy: the largest difference from glibc's results (themselves within an ulp of the true
// value) over dense samples, which the tests check:
//   sin, cos   2 ulp for |x| <= 1e5 (beyond, the result stays deterministic but the reduction by
//              pi/2 loses digits as |x| grows; the rules never go past a few thousand)
//   atan2      2 ulp; signed zeros and infinities as in C
//   exp        1 ulp (results below the smallest normal double may round twice)
//   log        2 ulp, subnormal arguments included
//   fmod       exact, as C's: the remainder is computed with exact subtractions only
// NaN in gives NaN out; sin and cos of an infinity are NaN.

namespace tavro::xm {

double sin(double x);
double cos(double x);
double atan2(double y, double x);
double exp(double x);
double log(double x);
double fmod(double a, double b);

}  // namespace tavro::xm
