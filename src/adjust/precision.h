// Precision helpers: error ellipses, distance, azimuth and angle errors from a cofactor matrix
// of plane coordinates, and the acceptance interval of an a-posteriori unit-weight error.
//
// A coordinate cofactor matrix Q has the rows and columns (x₀, y₀, x₁, y₁, …): point i owns rows
// 2i and 2i + 1. A negative point index stands for a fixed point that has no rows in Q.
// An index past the end of Q throws std::out_of_range.
#pragma once

#include <cstddef>
#include <functional>

#include "foundations/matrix.h"
#include "foundations/survey_types.h"

namespace kvt {

// Semi-axes E ≥ F and the azimuth φ of E in (0, π] (radians, from +x towards +y).
struct ellipseAxes {
  double E = 0.0;
  double F = 0.0;
  double phi = 0.0;
};

// Error ellipse of one point scaled by σ: φ = ½·atan2(2·Qxy, Qxx − Qyy) taken into (0, π], so
// Qxy = 0 gives π when Qxx ≥ Qyy (north–south) and π/2 when Qxx < Qyy (east–west).
ellipseAxes errorEllipse(double sigma, double Qxx, double Qyy, double Qxy);

// Relative error ellipse (σ = 1) of points i and j.
ellipseAxes relativeEllipse(const twoarray& Q, int i, int j);

struct lineErrorPair {
  double distance = 0.0;  // in the unit of the coordinates (√ of k·Q)
  double azimuth = 0.0;   // seconds of arc
};

// Distance and azimuth errors of the line from point i (at pi) to point j (at pj), with the
// variance factor k. A zero-length line gives zeros.
lineErrorPair lineErrors(const twoarray& Q, int i, int j, double k, const coor_2& pi,
                         const coor_2& pj);

// Error in seconds of the angle at vertex v from the direction to b to the direction to a
// (azimuth v→a minus azimuth v→b), with the variance factor k. A zero-length leg gives 0.
double angleError(const twoarray& Q, int v, int a, int b, double k, const coor_2& pv,
                  const coor_2& pa, const coor_2& pb);

// The same from a cofactor lookup q(r, c) over the rows of Q (for a network too large for the
// whole matrix, whose entries come one by one from the sparse factor).
using cofactorLookup = std::function<double(std::size_t, std::size_t)>;
lineErrorPair lineErrors(const cofactorLookup& q, int i, int j, double k, const coor_2& pi,
                         const coor_2& pj);
double angleError(const cofactorLookup& q, int v, int a, int b, double k, const coor_2& pv,
                  const coor_2& pa, const coor_2& pb);
ellipseAxes relativeEllipse(const cofactorLookup& q, int i, int j);

// Acceptance interval of an a-posteriori unit-weight error for r degrees of freedom and the
// a-priori error σ: x = σ·√(χ²₀.₉₇₅(r)/r) (upper), y = σ·√(χ²₀.₀₂₅(r)/r) (lower), b = 0.
// Zeros when r < 1.
tPointBear chiInterval(int r, double sigma);

}  // namespace kvt
