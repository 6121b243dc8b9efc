// The χ² distribution for the congruence test: its distribution function through the
// regularised incomplete gamma function, and its quantile.
#pragma once

namespace kvt {

// P(a, x) = γ(a, x)/Γ(a), the regularised lower incomplete gamma function, for a > 0 and
// x ≥ 0 (series below a + 1, continued fraction above). NaN for arguments outside.
double regularisedGammaP(double a, double x);
// Q(a, x) = 1 − P(a, x), computed as the upper tail itself where it is the smaller part.
double regularisedGammaQ(double a, double x);

// The probability that χ² with `dof` degrees of freedom stays at or below x.
double chiSquareCdf(double x, double dof);

// The x with chiSquareCdf(x, dof) = p, for 0 < p < 1 and dof > 0 (bisection on a bracket, then
// Newton steps); NaN outside.
double chiSquareQuantile(double p, double dof);

}  // namespace kvt
