// The linearisation shared by the two plane adjustments (the independent network class
// TplaneNetAdjust and the plane window's run): coefficients and absolute terms of one
// direction, distance or azimuth from the current coordinates.
//
// Unknowns dx, dy in millimetres; point p owns the columns 2p and 2p + 1 when p < u (the
// unknown points come first in both point lists); a known point has no columns. Directions
// and azimuths are in seconds of arc, distances in millimetres.
#pragma once

#include <cmath>

#include "foundations/angles.h"
#include "foundations/survey_types.h"

namespace kvt::plane_linear {

constexpr double kRho = kSecondsPerRadian;

// Azimuth (and direction) coefficients of the line from → to with (S, α) = da into row `row`.
inline void azimuthRow(double* row, int from, int to, int u, const tdistance_azimuth& da) {
  const double a = kRho * std::sin(da.azimuth) / da.distance / 1000.0;
  const double b = -kRho * std::cos(da.azimuth) / da.distance / 1000.0;
  if (from >= 0 && from < u) {
    row[2 * from] = a;
    row[2 * from + 1] = b;
  }
  if (to >= 0 && to < u) {
    row[2 * to] = -a;
    row[2 * to + 1] = -b;
  }
}

// Distance coefficients of the line from → to.
inline void distanceRow(double* row, int from, int to, int u, const tdistance_azimuth& da) {
  const double c = std::cos(da.azimuth), s = std::sin(da.azimuth);
  if (from >= 0 && from < u) {
    row[2 * from] = -c;
    row[2 * from + 1] = -s;
  }
  if (to >= 0 && to < u) {
    row[2 * to] = c;
    row[2 * to + 1] = s;
  }
}

// Absolute term (seconds) of an angle `observed` against the computed azimuth: the difference
// taken within ±90° so that a full turn does not count.
inline double angleTerm(double observed, double azimuth) {
  return kRho * std::asin(std::sin(observed - azimuth));
}

// Absolute term (mm) of a distance.
inline double distanceTerm(double observed, double computed) {
  return (observed - computed) * 1000.0;
}

}  // namespace kvt::plane_linear
