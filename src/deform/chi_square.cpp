#include "deform/chi_square.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kvt {

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Σ xⁿ/(a(a+1)…(a+n)), times xᵃe⁻ˣ/Γ(a): converges fast for x < a + 1.
double gammaSeries(double a, double x) {
  double term = 1.0 / a, sum = term;
  for (int n = 1; n < 10000; ++n) {
    term *= x / (a + n);
    sum += term;
    if (std::fabs(term) < std::fabs(sum) * 1e-17) break;
  }
  return sum * std::exp(-x + a * std::log(x) - std::lgamma(a));
}

// Q(a, x) = 1 − P(a, x) by the continued fraction (modified Lentz), for x ≥ a + 1.
double gammaContinuedFraction(double a, double x) {
  constexpr double tiny = 1e-300;
  double b = x + 1.0 - a, c = 1.0 / tiny, d = 1.0 / b, h = d;
  for (int i = 1; i < 10000; ++i) {
    const double an = -i * (i - a);
    b += 2.0;
    d = an * d + b;
    if (std::fabs(d) < tiny) d = tiny;
    c = b + an / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1.0 / d;
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1.0) < 1e-16) break;
  }
  return std::exp(-x + a * std::log(x) - std::lgamma(a)) * h;
}

}  // namespace

double regularisedGammaP(double a, double x) {
  if (!(a > 0.0) || !(x >= 0.0) || !std::isfinite(a)) return kNan;
  if (x == 0.0) return 0.0;
  if (std::isinf(x)) return 1.0;
  if (x < a + 1.0) return gammaSeries(a, x);
  return 1.0 - gammaContinuedFraction(a, x);
}

double regularisedGammaQ(double a, double x) {
  if (!(a > 0.0) || !(x >= 0.0) || !std::isfinite(a)) return kNan;
  if (x == 0.0) return 1.0;
  if (std::isinf(x)) return 0.0;
  if (x < a + 1.0) return 1.0 - gammaSeries(a, x);
  return gammaContinuedFraction(a, x);
}

double chiSquareCdf(double x, double dof) {
  if (x <= 0.0) return dof > 0.0 ? 0.0 : kNan;
  return regularisedGammaP(dof / 2.0, x / 2.0);
}

double chiSquareQuantile(double p, double dof) {
  if (!(p > 0.0 && p < 1.0) || !(dof > 0.0) || !std::isfinite(dof)) return kNan;
  // Below the median the distribution function is compared with p, above it the upper tail
  // with 1 − p (exact in floating point there), so that a small α keeps its digits.
  const bool upper = p > 0.5;
  const double q = 1.0 - p;
  // Negative while x is below the quantile.
  auto below = [&](double x) {
    return upper ? q - regularisedGammaQ(dof / 2.0, x / 2.0) : chiSquareCdf(x, dof) - p;
  };
  double lo = 0.0, hi = std::max(1.0, dof);
  while (below(hi) < 0.0) {
    lo = hi;
    hi *= 2.0;
    if (hi > 1e12) return kNan;
  }
  // Bisection to a narrow bracket; the cdf is increasing.
  for (int i = 0; i < 200 && hi - lo > 1e-13 * hi; ++i) {
    const double mid = 0.5 * (lo + hi);
    (below(mid) < 0.0 ? lo : hi) = mid;
  }
  double x = 0.5 * (lo + hi);
  // Newton on the density polishes the last digits; a step that leaves the bracket is not taken.
  const double k = dof / 2.0;
  for (int i = 0; i < 3; ++i) {
    const double f = below(x);
    const double pdf = std::exp((k - 1.0) * std::log(x / 2.0) - x / 2.0 - std::lgamma(k)) / 2.0;
    if (!(pdf > 0.0) || !std::isfinite(pdf)) break;
    const double next = x - f / pdf;
    if (!(next > lo && next < hi)) break;
    x = next;
  }
  return x;
}

}  // namespace kvt
