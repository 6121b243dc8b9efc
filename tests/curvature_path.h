// Independent references for the alignment tests: paths of linearly varying curvature integrated
// numerically (composite Simpson rule), written without the library's series or formulas.
#pragma once

#include <cmath>
#include <functional>

namespace kvt::test {

struct Pose {
  double x = 0.0, y = 0.0, b = 0.0;
};

// Integrates x' = cos θ(s), y' = sin θ(s) over [0, len] from p0 with Simpson's rule.
inline Pose integratePath(const Pose& p0, double len, const std::function<double(double)>& theta,
                          int intervals = 4000) {
  if (len == 0.0) return {p0.x, p0.y, theta(0.0)};
  const int n = intervals % 2 ? intervals + 1 : intervals;
  const double h = len / n;
  double sx = 0.0, sy = 0.0;
  for (int i = 0; i <= n; ++i) {
    const double w = (i == 0 || i == n) ? 1.0 : (i % 2 ? 4.0 : 2.0);
    const double t = theta(i * h);
    sx += w * std::cos(t);
    sy += w * std::sin(t);
  }
  return {p0.x + sx * h / 3.0, p0.y + sy * h / 3.0, theta(len)};
}

// A transition of length len whose curvature runs linearly from 1/r1 to 1/r2 (0 = straight),
// turning k (+1 right), from p0: the pose at distance s.
inline Pose transitionByIntegration(const Pose& p0, int k, double s, double len, double r1,
                                    double r2) {
  const double c1 = r1 != 0.0 ? 1.0 / r1 : 0.0;
  const double c2 = r2 != 0.0 ? 1.0 / r2 : 0.0;
  auto theta = [=](double u) { return p0.b + k * (c1 * u + (c2 - c1) * u * u / (2.0 * len)); };
  return integratePath(p0, s, theta);
}

}  // namespace kvt::test
