#include "foundations/geometry.h"

#include <cmath>

#include "foundations/angles.h"

namespace kvt {

namespace {

double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

}  // namespace

tdistance_azimuth inverseCoor(const coor_2& p1, const coor_2& p2) {
  const double dx = p2.x - p1.x;
  const double dy = p2.y - p1.y;
  const double s = std::sqrt(dx * dx + dy * dy);
  if (s == 0.0) return {0.0, 0.0};
  // atan2 is the well-conditioned form of arccos(Δx/S) mirrored for Δy < 0.
  double a = std::atan2(dy, dx);
  if (a < 0) a += kTwoPi;
  if (a >= kTwoPi) a = 0.0;  // a tiny negative angle rounds up to 2π
  return {s, a + 0.0};
}

coor_2 polarCoor(const coor_2& p, double s, double a) {
  return {p.x + s * std::cos(a), p.y + s * std::sin(a)};
}

double pointDist(const coor_2& p1, const coor_2& p2) {
  const double dx = p2.x - p1.x;
  const double dy = p2.y - p1.y;
  return std::sqrt(dx * dx + dy * dy);
}

coor_2 rotateXY(double theta, double x, double y) {
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  return {x * c + y * s, -x * s + y * c};
}

double alongDist(const coor_2& p1, const coor_2& p2, double beta) {
  const tdistance_azimuth v = inverseCoor(p1, p2);
  return std::abs(v.distance * std::cos(v.azimuth - beta));
}

double acrossDist(const coor_2& p1, const coor_2& p2, double beta) {
  const tdistance_azimuth v = inverseCoor(p1, p2);
  return std::abs(v.distance * std::sin(v.azimuth - beta));
}

double offsetFromLine(const coor_2& a, const coor_2& b, const coor_2& p) {
  const tdistance_azimuth ap = inverseCoor(a, p);
  const tdistance_azimuth ab = inverseCoor(a, b);
  return ap.distance * std::sin(ap.azimuth - ab.azimuth);
}

double polygonArea(const std::vector<coor_2>& points) {
  const std::size_t n = points.size();
  if (n < 3) return 0.0;
  // Relative to the first point: large grid coordinates would otherwise cancel badly.
  const coor_2 o = points[0];
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const coor_2& p = points[i];
    const coor_2& q = points[(i + 1) % n];
    sum += cross(p.x - o.x, p.y - o.y, q.x - o.x, q.y - o.y);
  }
  return sum / 2.0;
}

bool insideEarth(const coor_3& v) {
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) < 6371000.0;
}

double distPrecision(bool linear, double a, double b, double s) {
  const double rel = b * s / 1000.0;
  return linear ? a + rel : std::sqrt(a * a + rel * rel);
}

bool lineIntersect(const tPointBear& l1, const tPointBear& l2, coor_2& p) {
  const double c1 = std::cos(l1.b), s1 = std::sin(l1.b);
  const double c2 = std::cos(l2.b), s2 = std::sin(l2.b);
  const double det = cross(c1, s1, c2, s2);  // sin(b2 − b1)
  if (!(std::abs(det) >= 1e-9)) return false;
  const double t = cross(l2.x - l1.x, l2.y - l1.y, c2, s2) / det;
  p = {l1.x + t * c1, l1.y + t * s1};
  return true;
}

bool circle3Points(const coor_2& p1, const coor_2& p2, const coor_2& p3, coor_2& centre,
                   double& radius, double tolerance) {
  // Work relative to p2.
  const double ax = p1.x - p2.x, ay = p1.y - p2.y;
  const double bx = p3.x - p2.x, by = p3.y - p2.y;
  const double la = ax * ax + ay * ay;
  const double lb = bx * bx + by * by;
  const double d = cross(ax, ay, bx, by);
  if (la == 0.0 || lb == 0.0 || !(std::abs(d) >= tolerance * std::sqrt(la * lb))) return false;
  // Centre c (relative) satisfies 2·c·a = |a|² and 2·c·b = |b|².
  const double cx = (la * by - lb * ay) / (2.0 * d);
  const double cy = (ax * lb - bx * la) / (2.0 * d);
  centre = {p2.x + cx, p2.y + cy};
  radius = std::sqrt(cx * cx + cy * cy);
  return true;
}

double threePointTangent(const coor_2& prev, const coor_2& pnt, const coor_2& next,
                         double tolerance) {
  coor_2 c;
  double r = 0.0;
  if (!circle3Points(prev, pnt, next, c, r, tolerance)) return inverseCoor(prev, next).azimuth;
  const double h = inverseCoor(c, pnt).azimuth;
  const bool centreRight = offsetFromLine(prev, pnt, c) > 0;
  return normRadC(centreRight ? h + kPi / 2.0 : h - kPi / 2.0);
}

int distanceIntersect(const coor_2& a, double da, const coor_2& b, double db, coor_2& plus,
                      coor_2& minus) {
  if (!(da >= 0.0) || !(db >= 0.0)) return 0;
  const tdistance_azimuth ab = inverseCoor(a, b);
  const double e = ab.distance;
  if (da == 0.0 || db == 0.0) {
    plus = minus = da == 0.0 ? a : b;
    return 1;
  }
  if (!(e < da + db && e > std::abs(db - da))) return 0;  // also refuses e == 0
  double c = (e * e + da * da - db * db) / (2.0 * e * da);
  if (c > 1.0) c = 1.0;
  if (c < -1.0) c = -1.0;
  const double theta = std::acos(c);
  plus = polarCoor(a, da, ab.azimuth + theta);
  minus = polarCoor(a, da, ab.azimuth - theta);
  return 2;
}

bool resection(const coor_2& a, const coor_2& b, const coor_2& c, double angleAB, double angleBC,
               coor_2& p) {
  const double sa = std::sin(angleAB);
  const double sb = std::sin(angleBC);
  if (!(std::abs(sa) > 1e-12) || !(std::abs(sb) > 1e-12)) return false;
  const tdistance_azimuth bc = inverseCoor(b, c);
  const tdistance_azimuth ba = inverseCoor(b, a);
  const double h = bc.distance;
  const double l = ba.distance;
  if (h == 0.0 || l == 0.0) return false;
  const double t = angleAB + ba.azimuth - bc.azimuth;
  const double num = l * std::sin(t) / sa - h;
  const double den = h * std::cos(angleBC) / sb + l * std::cos(t) / sa;
  // Both vanish when the station lies on the circle through a, b and c.
  if (std::hypot(num, den) <= 1e-9 * (h + l)) return false;
  // φ is fixed up to π; either choice gives the same point.
  const double phi = std::atan2(num, den);
  const double dist = h * std::sin(angleBC + phi) / sb;
  p = polarCoor(b, dist, phi + bc.azimuth);
  return std::isfinite(p.x) && std::isfinite(p.y);
}

TlineFoot footOnLine(const tPointBear& line, const coor_2& p) {
  const double c = std::cos(line.b), s = std::sin(line.b);
  const double dx = p.x - line.x, dy = p.y - line.y;
  TlineFoot r;
  r.along = dx * c + dy * s;
  r.offset = -dx * s + dy * c;
  r.foot = {line.x + r.along * c, line.y + r.along * s};
  return r;
}

}  // namespace kvt
