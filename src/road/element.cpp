#include "road/element.h"

#include <algorithm>
#include <cmath>

#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"

namespace kvt {

namespace {

constexpr double kHalfPi = kPi / 2.0;

int signOf(double x) { return x > 0.0 ? 1 : (x < 0.0 ? -1 : 0); }

tPointBear moved(const tPointBear& p, double d, double az) {
  return {p.x + d * std::cos(az), p.y + d * std::sin(az), p.b};
}

}  // namespace

tPointBear unitPoint(const TCurveUnit& unit, double theta, double e, double s) {
  tPointBear p;
  switch (unit.curvetype) {
    case Tcurvetype::beeline: p = linePoint(unit.startpnt, s); break;
    case Tcurvetype::arc: p = arcPoint(unit.startpnt, unit.kLR, s, unit.r1); break;
    case Tcurvetype::spiral:
      p = spiralPoint(unit.startpnt, unit.kLR, s, unit.s0, unit.r1, unit.r2);
      break;
  }
  const double b = p.b;
  p = moved(p, e, b + kHalfPi + theta);
  p.b = b;
  return p;
}

TunitStation unitReverse(const TCurveUnit& unitIn, const coor_2& pnt, double tol) {
  TCurveUnit u = unitIn;  // the caller's record is never changed
  TunitStation r;
  const coor_2 start{u.startpnt.x, u.startpnt.y};
  switch (u.curvetype) {
    case Tcurvetype::beeline: {
      const tdistance_azimuth da = inverseCoor(start, pnt);
      const double f = da.azimuth - u.startpnt.b;
      r.along = da.distance * std::cos(f);
      const double off = da.distance * std::sin(f);
      r.offset = std::abs(off);
      r.side = signOf(off);
      return r;
    }
    case Tcurvetype::arc: {
      if (u.r1 == 0.0) {
        u.curvetype = Tcurvetype::beeline;
        return unitReverse(u, pnt, tol);
      }
      const int k = u.kLR;
      const double rad = u.r1;
      const double f = u.startpnt.b - k * kHalfPi;  // azimuth from the centre to the start
      const coor_2 centre{start.x - rad * std::cos(f), start.y - rad * std::sin(f)};
      const tdistance_azimuth da = inverseCoor(centre, pnt);
      double t = normRadC(k * (da.azimuth - f));
      // Of the two readings of the angle, take the one nearer the arc itself, so that a point
      // just behind the start comes out slightly negative rather than a full turn ahead.
      const double phi = u.s0 / rad;
      if (t > phi / 2.0 + kPi) t -= kTwoPi;
      if (std::abs(std::sin(t)) < 1e-10 && std::cos(t) > 0.0) t = 0.0;
      r.along = rad * t;
      const double off = da.distance - rad;  // positive outside the arc
      r.offset = std::abs(off);
      r.side = k * -signOf(off);
      return r;
    }
    case Tcurvetype::spiral: break;
  }
  // Transition: iterate on the osculating circle from the end with the larger radius.
  bool reversed = false;
  if (u.r1 > 0.0 && (u.r2 == 0.0 || u.r1 < u.r2)) {
    tPointBear e = spiralPoint(u.startpnt, u.kLR, u.s0, u.s0, u.r1, u.r2);
    e.b += kPi;
    u.startpnt = e;
    std::swap(u.r1, u.r2);
    u.kLR = -u.kLR;
    reversed = true;
  }
  const int k = u.kLR;
  double s = 0.0;
  for (int step = 0; step < 2001; ++step) {
    const tPointBear q = spiralPoint(u.startpnt, k, s, u.s0, u.r1, u.r2);
    const double rho = spiralRadiusAt(s, u.s0, u.r2, u.r1);
    const tdistance_azimuth da = inverseCoor({q.x, q.y}, pnt);
    const double v = k * (da.azimuth - (q.b - k * kHalfPi));
    double delta = std::sin(v) * da.distance;
    if (rho != 0.0) {
      // Near the centre of curvature the projection is not defined; keep the step bounded.
      const double den = std::max(std::cos(v) * da.distance / rho + 1.0, 0.1);
      delta /= den;
    }
    if (!std::isfinite(delta)) break;
    s += delta;
    if (std::abs(delta) < tol) break;
  }
  const tPointBear q = spiralPoint(u.startpnt, k, s, u.s0, u.r1, u.r2);
  const tdistance_azimuth da = inverseCoor({q.x, q.y}, pnt);
  // Positive outside the bend.
  const double c = std::cos(q.b - k * kHalfPi - da.azimuth);
  const double off = (c > 0.0 ? 1.0 : (c < 0.0 ? -1.0 : 0.0)) * da.distance;
  int kOrig = k;
  if (reversed) {
    kOrig = -k;
    s = u.s0 - s;
  }
  r.along = s;
  r.offset = std::abs(off);
  r.side = kOrig * -signOf(off);
  return r;
}

// ---- TCurve ----

TCurve TCurve::create(const tPointBear& startpnt_, double length_, double startChainage_,
                      const std::string& name) {
  TCurve c;
  c.curveType = Tcurvetype::beeline;
  c.startPnt = startpnt_;
  c.unitLength = length_;
  c.startChainage = startChainage_;
  c.curvename = name;
  c.KLR = 0;
  return c;
}

TCurve TCurve::create(double r_, const tPointBear& startpnt_, double length_, int klr_,
                      double startChainage_, const std::string& name) {
  TCurve c = create(startpnt_, length_, startChainage_, name);
  c.curveType = Tcurvetype::arc;
  c.R1 = r_;
  c.KLR = klr_;
  return c;
}

TCurve TCurve::create(double r1_, double r2_, double length_, const tPointBear& startpnt_, int klr_,
                      double startChainage_, const std::string& name) {
  TCurve c = create(startpnt_, length_, startChainage_, name);
  c.curveType = Tcurvetype::spiral;
  c.R1 = r1_;
  c.r2 = r2_;
  c.KLR = klr_;
  if (r1_ != 0.0 && r2_ != 0.0)
    c.spiralConstant = r1_ != r2_ ? r1_ * r2_ * length_ / std::abs(r2_ - r1_) : 0.0;
  else if (r1_ != 0.0)
    c.spiralConstant = r1_ * length_;
  else
    c.spiralConstant = r2_ * length_;
  return c;
}

TCurveUnit TCurve::unit() const {
  TCurveUnit u;
  u.curvetype = curveType;
  u.r1 = R1;
  u.r2 = r2;
  u.s0 = unitLength;
  u.startpnt = startPnt;
  u.startchainage = startChainage;
  u.kLR = KLR == 0 ? 1 : KLR;
  return u;
}

tPointBear TCurve::coordinate(double s, double e, bool byLength, double offsetAngle) const {
  const double d = byLength ? s : s - startChainage;
  const int t = KLR == 0 ? 1 : KLR;
  tPointBear p;
  switch (curveType) {
    case Tcurvetype::beeline: p = linePoint(startPnt, d); break;
    case Tcurvetype::arc: p = arcPoint(startPnt, t, d, R1); break;
    case Tcurvetype::spiral: p = spiralPoint(startPnt, t, d, unitLength, R1, r2); break;
  }
  const double b = p.b;
  p = moved(p, e, b - t * kHalfPi + offsetAngle);
  p.b = b;
  return p;
}

coor_3 TCurve::reverse(const coor_2& coor, double maxds) const {
  const TunitStation st = unitReverse(unit(), coor, maxds);
  return {startChainage + st.along, st.offset, static_cast<double>(st.side)};
}

// ---- TJDCurve ----

void TJDCurve::build() {
  haveError = false;
  errorText.clear();
  const double alpha = turningAngle;
  // Exit transition in a local frame (start at the origin, azimuth 0, turning right).
  const tPointBear origin{0.0, 0.0, 0.0};
  bear2 = SPL2 > 0.0 ? spiralPoint(origin, 1, SPL2, SPL2, Radius, radiusD).b : 0.0;
  // Entry transition in the same kind of frame.
  tPointBear b = origin;
  if (SPL1 > 0.0) b = spiralPoint(origin, 1, SPL1, SPL1, radiusA, Radius);
  bear1 = SPL1 > 0.0 ? b.b : 0.0;
  bear = alpha - bear1 - bear2;
  if (Radius <= 0.0) {
    haveError = true;
    errorText = "曲线半径必须大于0";
  }
  if (bear < 0.0) {
    haveError = true;
    errorText = "缓和曲线的转角之和大于交点转角";
  }
  ARCLength = bear * Radius;
  curveLength = SPL1 + SPL2 + ARCLength;
  const tPointBear c = arcPoint(b, 1, ARCLength, Radius);
  const tPointBear d = SPL2 > 0.0 ? spiralPoint(c, 1, SPL2, SPL2, Radius, radiusD) : c;
  const double sa = std::sin(alpha);
  if (alpha <= 1e-12 || std::abs(sa) < 1e-12) {
    haveError = true;
    errorText = "交点转角为0，不能构成曲线";
    T1 = T2 = 0.0;
  } else {
    T2 = d.y / sa;
    T1 = d.x - d.y / std::tan(alpha);
    if (T1 < 0.0 || T2 < 0.0) {
      haveError = true;
      if (errorText.empty()) errorText = "切线长为负";
    }
  }
  // Placing the three elements on the tangents.
  const double chnA = JDChainage - T1;
  const tPointBear pa{JDCoor.x - T1 * std::cos(azimA), JDCoor.y - T1 * std::sin(azimA), azimA};
  curveAB = SPL1 > 0.0 ? TCurve::create(radiusA, Radius, SPL1, pa, KLR, chnA, JDName)
                       : TCurve::create(pa, 0.0, chnA, JDName);
  curveAB.KLR = KLR;
  const tPointBear pb = curveAB.coordinate(SPL1, 0.0, true);
  curveBC = TCurve::create(Radius, pb, ARCLength, KLR, chnA + SPL1, JDName);
  const tPointBear pc = curveBC.coordinate(ARCLength, 0.0, true);
  curveCD = SPL2 > 0.0
                ? TCurve::create(Radius, radiusD, SPL2, pc, KLR, chnA + SPL1 + ARCLength, JDName)
                : TCurve::create(pc, 0.0, chnA + SPL1 + ARCLength, JDName);
  curveCD.KLR = KLR;
  const double azD = azimA + KLR * alpha;
  pntD = {JDCoor.x + T2 * std::cos(azD), JDCoor.y + T2 * std::sin(azD), azD};
}

TJDCurve TJDCurve::create(const coor_2& JDCoor_, double a, double r, double l1, double l2,
                          double rA, double rD, double azim0, double chainage,
                          const std::string& name) {
  TJDCurve c;
  c.JDCoor = JDCoor_;
  c.turningAngle = std::abs(a);
  c.KLR = signOf(a);
  c.Radius = r;
  c.SPL1 = l1;
  c.SPL2 = l2;
  c.radiusA = rA;
  c.radiusD = rD;
  c.azimA = azim0;
  c.JDChainage = chainage;
  c.JDName = name;
  c.build();
  return c;
}

TJDCurve TJDCurve::create(const coor_2& JDCoor_, double r, double l1, double l2, double A0,
                          double A1, double jdCHN, const std::string& jdname_) {
  // The turning angle is the change of direction, taken into (-π, π].
  const double a = normSigned(false, A1 - A0);
  return create(JDCoor_, a, r, l1, l2, 0.0, 0.0, A0, jdCHN, jdname_);
}

TJDCurve TJDCurve::create(const coor_2& JDCoor_, const coor_2& CoorB, const coor_2& coorC, double r,
                          double l1, double l2, double A1, double A2, double azimuth, double angle,
                          double JDC, double T1_, double T2_, double BearB, double bearC,
                          double arc, const std::string& name) {
  TJDCurve c;
  c.JDCoor = JDCoor_;
  c.JDName = name;
  c.Radius = r;
  c.SPL1 = l1;
  c.SPL2 = l2;
  c.azimA = azimuth - angle;
  c.KLR = signOf(angle);
  c.turningAngle = std::abs(angle);
  c.JDChainage = JDC;
  c.T1 = T1_;
  c.T2 = T2_;
  auto outer = [r](double aa, double ls) {
    if (r == 0.0) return 0.0;
    const double den = aa * aa / r - ls;
    return den != 0.0 ? aa * aa / den : 0.0;
  };
  c.radiusA = outer(A1, l1);
  c.radiusD = outer(A2, l2);
  auto turn = [r](double ls, double ro) {
    if (ls <= 0.0 || r == 0.0) return 0.0;
    return ro != 0.0 ? ls * (ro + r) / (2.0 * ro * r) : ls / (2.0 * r);
  };
  c.bear1 = turn(l1, c.radiusA);
  c.bear2 = turn(l2, c.radiusD);
  c.bear = r != 0.0 ? arc / r : 0.0;
  c.ARCLength = arc;
  c.curveLength = l1 + l2 + arc;
  c.haveError = c.radiusA < 0.0 || c.radiusD < 0.0;
  if (c.haveError) c.errorText = "缓和曲线参数A小于其完整缓和曲线的参数";
  c.pntD = {JDCoor_.x + T2_ * std::cos(azimuth), JDCoor_.y + T2_ * std::sin(azimuth), azimuth};
  const double chnA = JDC - T1_;
  const tPointBear pa{JDCoor_.x - T1_ * std::cos(c.azimA), JDCoor_.y - T1_ * std::sin(c.azimA),
                      c.azimA};
  c.curveAB = l1 > 0.0 ? TCurve::create(c.radiusA, r, l1, pa, c.KLR, chnA, name)
                       : TCurve::create(pa, 0.0, chnA, name);
  c.curveAB.KLR = c.KLR;
  c.curveBC = TCurve::create(r, {CoorB.x, CoorB.y, BearB}, arc, c.KLR, chnA + l1, name);
  const tPointBear pc{coorC.x, coorC.y, bearC};
  c.curveCD = l2 > 0.0 ? TCurve::create(r, c.radiusD, l2, pc, c.KLR, chnA + l1 + arc, name)
                       : TCurve::create(pc, 0.0, chnA + l1 + arc, name);
  c.curveCD.KLR = c.KLR;
  return c;
}

tPointBear TJDCurve::coordinate(double s, double e, bool byLength) const {
  const double chn = byLength ? s + JDChainage - T1 : s;
  const double start = JDChainage - T1;
  const double end = start + curveLength;
  if (chn < end) {
    if (chn > curveCD.startChainage) return curveCD.coordinate(chn, e, false);
    if (chn >= curveBC.startChainage) return curveBC.coordinate(chn, e, false);
    if (chn > curveAB.startChainage) return curveAB.coordinate(chn, e, false);
    // The tangents carry the curve's turn so that a positive offset stays on the outer side.
    TCurve before = TCurve::create({curveAB.startPnt.x, curveAB.startPnt.y, azimA}, 0.0, start);
    before.KLR = KLR;
    return before.coordinate(chn, e, false);
  }
  const double azD = azimA + KLR * turningAngle;
  TCurve after = TCurve::create({JDCoor.x, JDCoor.y, azD}, 0.0, end - T2);
  after.KLR = KLR;
  return after.coordinate(chn, e, false);
}

coor_3 TJDCurve::reverse(const coor_2& coor, double maxds) const {
  // Each element takes the points along its own length; the entry transition also takes those
  // before the curve and the exit transition those after it (their extensions are the
  // tangents). Among the elements that take the point the smallest offset wins; on equal
  // offsets the arc wins over the entry transition, the exit transition only when smaller.
  const double tol = 1e-6;
  const coor_3 ab = curveAB.reverse(coor, maxds);
  const coor_3 bc = curveBC.reverse(coor, maxds);
  const coor_3 cd = curveCD.reverse(coor, maxds);
  const bool takeAB = ab.x - curveAB.startChainage <= curveAB.unitLength + tol;
  const bool takeBC = bc.x - curveBC.startChainage >= -tol &&
                      bc.x - curveBC.startChainage <= curveBC.unitLength + tol;
  const bool takeCD = cd.x - curveCD.startChainage >= -tol;
  const coor_3* best = nullptr;
  if (takeAB) best = &ab;
  if (takeBC && (!best || bc.y <= best->y)) best = &bc;
  if (takeCD && (!best || cd.y < best->y)) best = &cd;
  if (best) return *best;
  // In the gap on the inside of the bend: the smallest offset of all.
  best = &ab;
  if (bc.y <= best->y) best = &bc;
  if (cd.y < best->y) best = &cd;
  return *best;
}

std::optional<TJDElements> calcJDElements(double alpha, double r, double ls1, double ls2) {
  const double a = std::abs(alpha);
  if (r == 0.0 || std::abs(std::sin(a)) < 1e-12) return std::nullopt;
  TJDElements e;
  const double r3 = r * r * r;
  e.p1 = ls1 * ls1 / (24.0 * r) - std::pow(ls1, 4) / (2688.0 * r3);
  e.q1 = ls1 / 2.0 - ls1 * ls1 * ls1 / (240.0 * r * r);
  e.p2 = ls2 * ls2 / (24.0 * r) - std::pow(ls2, 4) / (2688.0 * r3);
  e.q2 = ls2 / 2.0 - ls2 * ls2 * ls2 / (240.0 * r * r);
  const double ta = std::tan(a / 2.0), sa = std::sin(a);
  e.T1 = (r + e.p1) * ta + e.q1 - (e.p1 - e.p2) / sa;
  e.T2 = (r + e.p2) * ta + e.q2 + (e.p1 - e.p2) / sa;
  e.L = (ls1 + ls2) / 2.0 + a * r;
  return e;
}

}  // namespace kvt
