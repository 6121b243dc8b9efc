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

TclothoidLocal clothoidLocal(double l, double ls, double r) {
  const double a2 = ls * r;
  if (a2 == 0.0) return {};
  if (l < 0.0) return {l, 0.0, 0.0};
  if (l > ls) {
    const TclothoidLocal e = clothoidLocal(ls, ls, r);
    const tPointBear p = arcPoint({e.x, e.y, e.tau}, 1, l - ls, r);
    return {p.x, p.y, p.b};
  }
  const double a4 = a2 * a2, a6 = a4 * a2, a8 = a4 * a4, a10 = a8 * a2;
  const double l2 = l * l, l3 = l2 * l, l5 = l3 * l2, l7 = l5 * l2, l9 = l7 * l2, l11 = l9 * l2;
  TclothoidLocal c;
  c.x = l - l5 / (40.0 * a4) + l9 / (3456.0 * a8);
  c.y = l3 / (6.0 * a2) - l7 / (336.0 * a6) + l11 / (42240.0 * a10);
  c.tau = l2 / (2.0 * a2);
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
