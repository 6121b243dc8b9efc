// Transformations between coordinate systems: the seven-parameter similarity of geocentric
// frames (Bursa and Molodensky forms), the four-parameter scale/rotation set, the plane
// similarity or rigid fit, and the linearised fit of a free network onto given points. The
// parameters are estimated by least squares through TadjustingData.
//
// Seven-parameter sets are arrays in this order: m (scale correction, ppm), εx, εy, εz
// (rotations, seconds of arc), ΔX, ΔY, ΔZ (translations, m). The rotations follow the
// coordinate-frame convention: with R(ε) the small rotation matrix of the frame,
//   X' = X + m·X + R·X + ΔX,   R·X = (−εy·Z + εz·Y, εx·Z − εz·X, −εx·Y + εy·X)/ρ.
// Estimates carry further rows: the Bursa set σ̂0 as row 8 (index 7); the Molodensky set the
// centroid Xm, Ym, Zm of the source points as rows 8 to 10 and σ̂0 as row 11.
#pragma once

#include <string>

#include "foundations/matrix.h"
#include "foundations/survey_types.h"

namespace kvt {

// Bursa: X' = X + X·m/10⁶ − Z·εy/ρ + Y·εz/ρ + ΔX, and likewise for Y', Z'.
coor_3 bursaApply(const coor_3& P, const onearray& params);
// Molodensky: scale and rotation about the centroid (rows 8 to 10 of params):
// X' = X + ΔX + (X − Xm)·m/10⁶ − (Z − Zm)·εy/ρ + (Y − Ym)·εz/ρ, and likewise for Y', Z'.
// A set without the centroid rows rotates about the origin (as Bursa).
coor_3 molodenskyApply(const coor_3& P, const onearray& params);
// model 'B'/'b': bursaApply; 'M'/'m': molodenskyApply; any other letter: P unchanged.
coor_3 transform7(const coor_3& P, const onearray& params, char model);

// Least-squares seven parameters from corresponding source and target points, weighted with
// P = (Qs + Qt)⁻¹ (Qs, Qt the 3n × 3n covariance matrices of the two lists, rows X, Y, Z per
// point). Returns true with the estimate in `params` (rows as above). When the input does not
// fit together (lists of different length, empty lists, wrong matrix sizes, a covariance sum
// that cannot be inverted, a model other than B or M) `params` is emptied; when the
// adjustment does not succeed (for example fewer than three points, or points on one line)
// `params` is left as it was. Both return false.
// Matrices whose only non-zeros lie in the 3 × 3 blocks of the points are taken block by block
// (sevenParamsBlocks); covariances between points need the whole matrices.
bool sevenParams(const coor_3s& source, const coor_3s& target, const twoarray& Qs,
                 const twoarray& Qt, char model, onearray& params);
// The same with each point's own 3 × 3 covariance block, the points independent of each other:
// Qs and Qt are 3n × 3, rows 3i … 3i + 2 holding point i's block; the weights are
// Pᵢ = (Qsᵢ + Qtᵢ)⁻¹ per point, without any 3n × 3n matrix. Results and refusals as above.
bool sevenParamsBlocks(const coor_3s& source, const coor_3s& target, const twoarray& Qs,
                       const twoarray& Qt, char model, onearray& params);
// sevenParams with unit weights.
bool sevenParamsUnit(const coor_3s& source, const coor_3s& target, char model, onearray& params);

// Scale and rotations without translation, from the differences of every point to the first:
// (m, εx, εy, εz, σ̂0). Empty when the lists do not fit or the adjustment fails (at least
// three points not on one line are needed).
onearray scaleRotParams(const coor_3s& source, const coor_3s& target);
// The Bursa formulas with the four parameters (m, εx, εy, εz) and the translation T.
coor_3 scaleRotApply(const coor_3& P, const coor_3& T, const onearray& params);

// Plane similarity (freeScale) or rigid fit of source onto target, x' = a·x − b·y + d,
// y' = b·x + a·y + c, by iterated least squares. weights: one per point (a point with weight 0
// or less takes no part in the estimate but is transformed). Returns (d, c, θ, (k − 1)·10⁶,
// σ̂0) with θ = atan2(b, a) in (−π, π], k = √(a² + b²) and σ̂0 in the units of the
// coordinates, and replaces every source point by its transformed position. Empty (and source
// unchanged) with fewer than two weighted pairs, lists of different length, or two weighted
// source points that coincide.
onearray planeFit(coor_2s& source, const coor_2s& target, const onearray& weights, bool freeScale);
// x' = a·x − b·y + d; y' = b·x + a·y + c.
coor_2 planeApply(const coor_2& p, double a, double b, double c, double d);

// Linearised fit of a free network onto given coordinates (small rotation).
struct TcompareFit {
  // (dx, dy, θ[, k], 0): shift, rotation (radians) and, with scale, the scale correction k;
  // the model is free − given ≈ (dx − θ·yg + k·xg, dy + θ·xg + k·yg). Empty on failure.
  onearray params;
  // The residual projector I − B·(BᵀPB)⁻¹·BᵀP (2n × 2n, rows x, y per point).
  twoarray R;
};
// weights: one per point, applied to x and y. When no weight equals 1 every weight counts as
// 1; when exactly one equals 1 the fit is the pure shift onto that point. On success the free
// coordinates are replaced by the residuals R·(free − given); on failure (lists of different
// length, a singular normal matrix) they are left as they were.
TcompareFit compareFit(coor_2s& free, const coor_2s& given, const onearray& weights,
                       bool withScale);

}  // namespace kvt
