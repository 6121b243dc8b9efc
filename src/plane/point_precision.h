// The precision of an adjusted plane point: the standard errors of x, y and of the position and
// the error ellipse, from the point's cofactors and the unit-weight error. The plane window's
// point table and kvtc's print these numbers.
#pragma once

#include <cstddef>

#include "adjust/precision.h"

namespace kvt {

struct planePointPrecision {
  double Mx = 0.0, My = 0.0;  // standard errors of x and y, in the unit of sigma0
  double Mp = 0.0;            // of the position, √(Mx² + My²)
  ellipseAxes ellipse;        // semi-axes E ≥ F and the azimuth of E (radians), errorEllipse
};

// From the cofactors qxx, qyy, qxy of the point and the unit-weight error sigma0; a cofactor
// below zero (rounding) counts as zero.
planePointPrecision pointPrecision(double sigma0, double qxx, double qyy, double qxy);

// Of point `i` of a run whose unknowns are the (x, y) pairs of its first `unknownPoints` points
// in order, `q(row, column)` its cofactor matrix; zeros for a known point (i ≥ unknownPoints).
template <class Cofactor>
planePointPrecision pointPrecision(double sigma0, const Cofactor& q, int i, int unknownPoints) {
  if (i < 0 || i >= unknownPoints) return {};
  const std::size_t k = 2 * static_cast<std::size_t>(i);
  return pointPrecision(sigma0, q(k, k), q(k + 1, k + 1), q(k, k + 1));
}

}  // namespace kvt
