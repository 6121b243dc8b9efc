/*
 * Precision measures of adjusted 2-D points are computed from a cofactor matrix that has two rows
 * per point, x then y: absolute and relative error ellipses, the errors of a line's distance and
 * azimuth, the error of an angle, and a chi-square interval for σ. Each twoarray overload wraps
 * the matrix in a bounds-checking lookup and forwards to the cofactorLookup version. A negative
 * point index stands for a fixed point and contributes zero cofactors.
 */
#include "adjust/precision.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "adjust/adjusting_data.h"
#include "foundations/angles.h"

namespace kvt {

namespace {

constexpr double kRho = kSecondsPerRadian;

// Q[row of coordinate c of point p][row of coordinate d of point q]; 0 for fixed points.
double qAt(const cofactorLookup& Q, int p, int c, int q, int d) {
  if (p < 0 || q < 0) return 0.0;
  return Q(2 * static_cast<std::size_t>(p) + c, 2 * static_cast<std::size_t>(q) + d);
}

cofactorLookup lookupOf(const twoarray& Q) {
  // The lambda refers to Q, so the lookup is valid only while the matrix lives; the overloads use
  // it within the same call.
  return [&Q](std::size_t r, std::size_t s) {
    if (r >= Q.rows() || s >= Q.cols())
      throw std::out_of_range("point index outside the cofactor matrix");
    return Q[r][s];
  };
}

// F·(k·Q)·Fᵀ for F over the coordinates (x, y) of the given points.
double quadForm(const cofactorLookup& Q, const std::vector<int>& pts, const std::vector<double>& f,
                double k) {
  double sum = 0.0;
  // Entries 2k and 2k+1 of f are the x and y weights of pts[k]; zero weights skip their row and
  // column.
  for (std::size_t a = 0; a < f.size(); ++a) {
    if (f[a] == 0.0) continue;
    for (std::size_t b = 0; b < f.size(); ++b) {
      if (f[b] == 0.0) continue;
      sum += f[a] * f[b] *
             qAt(Q, pts[a / 2], static_cast<int>(a % 2), pts[b / 2], static_cast<int>(b % 2));
    }
  }
  return k * sum;
}

double rootOrZero(double v) { return v > 0.0 ? std::sqrt(v) : 0.0; }

}  // namespace

ellipseAxes errorEllipse(double sigma, double Qxx, double Qyy, double Qxy) {
  const double d = Qxx - Qyy;
  // (g ± f)/2 are the eigenvalues of [[Qxx, Qxy], [Qxy, Qyy]]; rootOrZero clips rounding
  // negatives. With Qxx=4, Qyy=1, Qxy=0: E=2σ, F=σ, and φ=0 becomes π.
  const double f = std::sqrt(4.0 * Qxy * Qxy + d * d);
  const double g = Qxx + Qyy;
  ellipseAxes e;
  e.E = sigma * rootOrZero((g + f) / 2.0);
  e.F = sigma * rootOrZero((g - f) / 2.0);
  double phi = 0.5 * std::atan2(2.0 * Qxy, d);  // (−π/2, π/2]
  if (phi <= 0.0) phi += std::numbers::pi;
  e.phi = phi;
  return e;
}

ellipseAxes relativeEllipse(const twoarray& Qm, int i, int j) {
  return relativeEllipse(lookupOf(Qm), i, j);
}

ellipseAxes relativeEllipse(const cofactorLookup& Q, int i, int j) {
  // The cofactors of the coordinate differences are Q_ii + Q_jj − 2·Q_ij per axis.
  const double qxx = qAt(Q, i, 0, i, 0) + qAt(Q, j, 0, j, 0) - 2.0 * qAt(Q, i, 0, j, 0);
  const double qyy = qAt(Q, i, 1, i, 1) + qAt(Q, j, 1, j, 1) - 2.0 * qAt(Q, i, 1, j, 1);
  const double qxy =
      qAt(Q, i, 0, i, 1) - qAt(Q, j, 0, i, 1) - qAt(Q, i, 0, j, 1) + qAt(Q, j, 0, j, 1);
  return errorEllipse(1.0, qxx, qyy, qxy);
}

lineErrorPair lineErrors(const twoarray& Q, int i, int j, double k, const coor_2& pi,
                         const coor_2& pj) {
  return lineErrors(lookupOf(Q), i, j, k, pi, pj);
}

lineErrorPair lineErrors(const cofactorLookup& Q, int i, int j, double k, const coor_2& pi,
                         const coor_2& pj) {
  const double dx = pi.x - pj.x, dy = pi.y - pj.y;
  const double s2 = dx * dx + dy * dy;
  lineErrorPair r;
  // Coincident points, or NaN coordinates, return r unchanged.
  if (!(s2 > 0.0)) return r;
  const double s = std::sqrt(s2);
  const std::vector<int> pts{i, j};
  // The two vectors are the gradients of the distance and of the direction; a common sign does not
  // change the quadratic form, and the azimuth result is converted from radians by kRho.
  r.distance = rootOrZero(quadForm(Q, pts, {-dx / s, -dy / s, dx / s, dy / s}, k));
  r.azimuth = rootOrZero(quadForm(Q, pts, {dy / s2, -dx / s2, -dy / s2, dx / s2}, k)) * kRho;
  return r;
}

double angleError(const twoarray& Q, int v, int a, int b, double k, const coor_2& pv,
                  const coor_2& pa, const coor_2& pb) {
  return angleError(lookupOf(Q), v, a, b, k, pv, pa, pb);
}

double angleError(const cofactorLookup& Q, int v, int a, int b, double k, const coor_2& pv,
                  const coor_2& pa, const coor_2& pb) {
  const double dxa = pa.x - pv.x, dya = pa.y - pv.y;
  const double dxb = pb.x - pv.x, dyb = pb.y - pv.y;
  const double sa = dxa * dxa + dya * dya, sb = dxb * dxb + dyb * dyb;
  // A side of zero length gives 0.
  if (!(sa > 0.0) || !(sb > 0.0)) return 0.0;
  const std::vector<double> f{
      dya / sa - dyb / sb, -dxa / sa + dxb / sb, -dya / sa, dxa / sa, dyb / sb, -dxb / sb};
  return rootOrZero(quadForm(Q, {v, a, b}, f, k)) * kRho;
}

tPointBear chiInterval(int r, double sigma) {
  tPointBear p;
  if (r < 1) return p;
  // Both bounds are σ·√(χ²/r), taken from the two chi-square functions.
  p.x = sigma * std::sqrt(chiSquare975(r) / r);
  p.y = sigma * std::sqrt(chiSquare025(r) / r);
  return p;
}

}  // namespace kvt
