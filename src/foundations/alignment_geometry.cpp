#include "foundations/alignment_geometry.h"

#include <cmath>

#include "foundations/angles.h"

namespace kvt {

namespace {

constexpr double kHalfPi = kPi / 2.0;

int signOf(double x) { return x > 0.0 ? 1 : (x < 0.0 ? -1 : 0); }

tPointBear moved(const tPointBear& p, double d, double az) {
  return {p.x + d * std::cos(az), p.y + d * std::sin(az), p.b};
}

}  // namespace

tPointBear linePoint(const tPointBear& start, double s) { return moved(start, s, start.b); }

tPointBear arcPoint(const tPointBear& start, int k, double s, double r) {
  if (r == 0.0) return linePoint(start, s);
  const double phi = s / r;
  const double chord = 2.0 * r * std::sin(phi / 2.0);
  tPointBear p = moved(start, chord, start.b + k * phi / 2.0);
  p.b = start.b + k * phi;
  return p;
}

namespace {
// Bound on the terms of the clothoid series; τ up to about 100 needs fewer.
constexpr int kClothoidMaxTerms = 400;
}  // namespace

TclothoidLocal clothoidLocal(double l, double ls, double r) {
  const double a2 = ls * r;
  if (a2 == 0.0) return {};
  if (l < 0.0) return {l, 0.0, 0.0};
  if (l > ls) {
    const TclothoidLocal e = clothoidLocal(ls, ls, r);
    const tPointBear p = arcPoint({e.x, e.y, e.tau}, 1, l - ls, r);
    return {p.x, p.y, p.b};
  }
  // x = l·Σ (−1)ⁿ τ²ⁿ/((4n+1)(2n)!), y = l·Σ (−1)ⁿ τ²ⁿ⁺¹/((4n+3)(2n+1)!): term k of the
  // common power series τᵏ/k!/(2k+1) goes to x for even k and to y for odd k, the signs
  // alternating in pairs. Summed until the terms, past their largest, fall below 1e-12 of l.
  TclothoidLocal c;
  c.tau = l * l / (2.0 * a2);
  double x = 0.0, y = 0.0;
  double p = 1.0;  // τᵏ/k!
  for (int k = 0; k < kClothoidMaxTerms; ++k) {
    if (k > 0) p *= c.tau / k;
    const double t = p / (2 * k + 1);
    const double signed_ = (k / 2) % 2 == 0 ? t : -t;
    if (k % 2 == 0)
      x += signed_;
    else
      y += signed_;
    if (k > c.tau && t < 1e-12) break;
  }
  c.x = l * x;
  c.y = l * y;
  return c;
}

tPointBear spiralPoint(const tPointBear& start, int k, double s, double len, double r1, double r2) {
  const bool wantOrigin = (k == 3 || k == -3);
  const int kk = wantOrigin ? k / 3 : k;
  // Degenerate transitions: no clothoid joins them, so compute them as what they are.
  if (len <= 0.0 || r1 == r2) {
    if (wantOrigin) return start;
    return r2 != 0.0 ? arcPoint(start, kk, s, r2) : linePoint(start, s);
  }
  double l1 = 0.0;
  int h = 1;
  double q = start.b;
  double ls = len, rr = r2;
  if (r1 != 0.0) {
    if (r2 != 0.0) {
      l1 = r2 * len / std::abs(r1 - r2);
      h = signOf(r1 - r2);
    } else {
      l1 = len;
      h = -1;
    }
    q = start.b - kk * h * l1 / (2.0 * r1);
    if (h == -1) q += kPi;
    ls = l1;
    rr = r1;
  }
  // Origin of the clothoid.
  const TclothoidLocal cs = clothoidLocal(l1, ls, rr);
  const double qn = q + kk * h * kHalfPi;
  const coor_2 origin{start.x - cs.x * std::cos(q) - cs.y * std::cos(qn),
                      start.y - cs.x * std::sin(q) - cs.y * std::sin(qn)};
  if (wantOrigin) return {origin.x, origin.y, q};
  if (h == 1) {
    ls = len + l1;
    rr = r2;
  } else {
    ls = l1;
    rr = r1;
  }
  const double a = l1 + h * s;
  const TclothoidLocal c = clothoidLocal(a, ls, rr);
  tPointBear p{origin.x + c.x * std::cos(q) + c.y * std::cos(qn),
               origin.y + c.x * std::sin(q) + c.y * std::sin(qn), q + kk * h * c.tau};
  if (h == -1) p.b -= kPi;
  return p;
}

double spiralRadiusAt(double s, double len, double r2, double r1) {
  if (r1 != 0.0 && r2 != 0.0) return len * r1 * r2 / (r2 * len + s * (r1 - r2));
  if (r1 != 0.0) return (s >= 0.0 && s < len) ? r1 * len / (len - s) : 0.0;
  if (r2 != 0.0) return (s > 0.0 && s <= len) ? r2 * len / s : 0.0;
  return 0.0;
}

double spiralAngle(double len, double r1, double r2) {
  if (r1 != 0.0 && r2 != 0.0) return (r1 + r2) * len / (2.0 * r1 * r2);
  if (r1 != 0.0) return len / (2.0 * r1);
  if (r2 != 0.0) return len / (2.0 * r2);
  return 0.0;
}

}  // namespace kvt
