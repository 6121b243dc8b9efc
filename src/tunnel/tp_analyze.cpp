/*
 * Compares measured points with the design section. geometry turns chained design rows into
 * straights and arcs with a parameter t: 0…1 along a straight, radians from the start along an
 * arc. nearestGeom finds for each point the closest countable element and a signed distance, which
 * overUnderValues stores as the point's a and summarises. overUnderAreas walks the measured
 * polyline and collects its crossings with the design. For each stretch between two crossings it
 * closes a polygon back along the design and adds the area to over or under by its sign.
 */
#include "tunnel/tp_analyze.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundations/angles.h"
#include "foundations/numtext.h"

namespace kvt {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kOnTolerance = 1e-6;  // metres along a segment, radians along an arc

// Zero counts as positive, so a point exactly on an element's line takes the + side.
double sgn(double x) { return x < 0 ? -1.0 : 1.0; }

// One design row as a piece of geometry.
struct Tgeom {
  // Index of the source row in the design vector, which differs from the index in the geometry
  // list.
  int row = 0;
  int num = 0;
  bool arc = false;
  bool countable = true;  // not a "P" row
  TsecPoint A, E, C;
  double R = 0.0;
  double sweep = 0.0;  // radians, clockwise in the picture
  double azA = 0.0;    // azimuth centre -> start

  // Parameter at the element's end: 1 for a straight, the signed sweep for an arc.
  double endT() const { return arc ? sweep : 1.0; }
  TsecPoint at(double t) const {
    if (!arc) return {A.H + t * (E.H - A.H), A.S + t * (E.S - A.S)};
    const double th = azA + t;
    return {C.H + R * std::cos(th), C.S + R * std::sin(th)};
  }
  // Position of a point of the element (its projection for a straight).
  double pos(const TsecPoint& q) const {
    if (!arc) {
      const double dH = E.H - A.H, dS = E.S - A.S, l2 = dH * dH + dS * dS;
      // Unclamped projection fraction; a zero-length straight gives 0.
      return l2 > 0 ? ((q.H - A.H) * dH + (q.S - A.S) * dS) / l2 : 0.0;
    }
    double t = sectionAzimuth(C, q) - azA;
    while (t < 0) t += 2 * kPi;
    while (t >= 2 * kPi) t -= 2 * kPi;
    // The angle is first brought into [0, 2π). With a positive sweep, a point just before the
    // start (2π − 1e-7 for sweep π/2) becomes a small negative t, which onArc accepts within
    // tolerance. With a negative sweep, t moves into (−2π, 0], and an angle just after the start
    // returns to near 0.
    if (sweep >= 0) {
      if (t > sweep && 2 * kPi - t < kOnTolerance + 1e-12) t -= 2 * kPi;
    } else {
      t -= 2 * kPi;
      if (t < sweep && t + 2 * kPi < kOnTolerance + 1e-12) t += 2 * kPi;
    }
    return t;
  }
  bool onArc(double t) const {
    // The range [min(0, sweep), max(0, sweep)] is widened by kOnTolerance, so either sign of sweep
    // works.
    return t >= std::min(0.0, sweep) - kOnTolerance && t <= std::max(0.0, sweep) + kOnTolerance;
  }
};

std::vector<Tgeom> geometry(const TdesignRows& design) {
  std::vector<Tgeom> g;
  // Row 0 is the starting P and forms no element; rows not chained by buildDesignSection or of
  // unknown type are skipped. P rows are kept but marked not countable, so list indices still
  // follow design order for the area walk.
  for (std::size_t i = 1; i < design.size(); ++i) {
    const TdesignRow& r = design[i];
    if (!r.hasStart || r.kind() == TdesignType::none) continue;
    Tgeom e;
    e.row = static_cast<int>(i);
    e.num = r.num;
    e.countable = r.kind() != TdesignType::P;
    e.arc = isArc(r.kind());
    e.A = {r.H_, r.S_};
    if (e.arc) {
      e.C = {r.H, r.S};
      // The radius is measured from the centre to the start rather than taken from R, so the arc
      // passes through the start for both arc types.
      e.R = sectionDistance(e.C, e.A);
      e.sweep = dms2rad(r.a);
      e.azA = sectionAzimuth(e.C, e.A);
      e.E = e.at(e.sweep);
    } else {
      e.E = {r.H, r.S};
    }
    g.push_back(e);
  }
  return g;
}

struct Tnear {
  double value = 0.0;
  TsecPoint foot;
};

Tnear nearestOn(const Tgeom& e, const TsecPoint& p) {
  if (!e.arc) {
    const double lAE = sectionDistance(e.A, e.E), lAP = sectionDistance(e.A, p);
    const double f = sectionAzimuth(e.A, p) - sectionAzimuth(e.A, e.E);
    // f is the angle at A from A→E to A→P. Behind A (cos f < 0) or on a zero-length element, the
    // distance to A is used; beyond E, the distance to E; otherwise the perpendicular sin f·|AP|.
    // The value is positive when P lies clockwise of the element's direction. Example: A (H 0, S
    // 0), E (H 0, S 10), P (H −1, S 5) give f ≈ 0.197, projection 5, value +1 and the foot at t
    // 0.5.
    if (lAE <= 0 || std::cos(f) < 0) return {sgn(std::sin(f)) * lAP, e.A};
    if (std::cos(f) * lAP > lAE) return {sgn(std::sin(f)) * sectionDistance(e.E, p), e.E};
    return {std::sin(f) * lAP, e.at(std::cos(f) * lAP / lAE)};
  }
  const double dCP = sectionDistance(e.C, p);
  // Inside the arc's angular range, the value is R − |CP|, positive inside the circle, and the
  // foot is P projected radially onto the arc. At the centre itself or outside the range, the
  // nearer end is used, signed by the side of the chord A→E.
  if (dCP > 0 && e.onArc(e.pos(p)))
    return {e.R - dCP, {e.C.H + e.R * (p.H - e.C.H) / dCP, e.C.S + e.R * (p.S - e.C.S) / dCP}};
  const double side = sgn(std::sin(sectionAzimuth(e.A, p) - sectionAzimuth(e.A, e.E)));
  const double dA = sectionDistance(e.A, p), dE = sectionDistance(e.E, p);
  return dA <= dE ? Tnear{side * dA, e.A} : Tnear{side * dE, e.E};
}

struct TnearG {
  int g = -1;
  Tnear n;
};

TnearG nearestGeom(const std::vector<Tgeom>& g, const TsecPoint& p) {
  TnearG best;
  double bestAbs = 0.0;
  for (std::size_t i = 0; i < g.size(); ++i) {
    if (!g[i].countable) continue;
    const Tnear n = nearestOn(g[i], p);
    const double d = std::fabs(n.value);
    // Distances within a relative 1e-12 count as equal, and then the lower num wins, so the result
    // does not depend on list order; best.g stays −1 when no element is countable.
    const bool tie = best.g >= 0 && std::fabs(d - bestAbs) <= 1e-12 * std::max(1.0, d);
    if (best.g < 0 || (!tie && d < bestAbs) ||
        (tie && g[i].num < g[static_cast<std::size_t>(best.g)].num)) {
      best = {static_cast<int>(i), n};
      bestAbs = d;
    }
  }
  return best;
}

// Gives s1·h2 − h1·s2, the cross product in the (S, H) sense used by shoelace; it is zero for
// parallel vectors.
double cross(double h1, double s1, double h2, double s2) { return s1 * h2 - h1 * s2; }

// Crossings of segment p0 -> p1 with one element: (position along the segment, point, t).
struct Thit {
  double u;
  TsecPoint p;
  double t;
};

void segmentHits(const Tgeom& e, const TsecPoint& p0, const TsecPoint& p1,
                 std::vector<Thit>& hits) {
  const double dH = p1.H - p0.H, dS = p1.S - p0.S, len = std::hypot(dH, dS);
  if (len <= 0) return;
  // Converts kOnTolerance metres into a fraction of the segment, so crossings just beyond either
  // end still count.
  const double tolU = kOnTolerance / len;
  if (!e.arc) {
    const double eH = e.E.H - e.A.H, eS = e.E.S - e.A.S, elen = std::hypot(eH, eS);
    const double den = cross(dH, dS, eH, eS);
    // Nearly parallel lines (relative 1e-15) and zero-length elements give no crossing, even where
    // they overlap.
    if (elen <= 0 || std::fabs(den) < 1e-15 * len * elen) return;
    const double aH = e.A.H - p0.H, aS = e.A.S - p0.S;
    // Solves p0 + u·d = A + v·e, where u is the fraction along the segment and v the fraction
    // along the element; v is clamped so t stays within the element.
    const double u = cross(aH, aS, eH, eS) / den;
    const double v = cross(aH, aS, dH, dS) / den;
    if (u < -tolU || u > 1 + tolU || v < -kOnTolerance / elen || v > 1 + kOnTolerance / elen)
      return;
    hits.push_back({u, {p0.H + u * dH, p0.S + u * dS}, std::clamp(v, 0.0, 1.0)});
    return;
  }
  // |p0 + u·d − C|² = R²
  const double fH = p0.H - e.C.H, fS = p0.S - e.C.S;
  // The quadratic qa·u² + qb·u + qc = 0 gives where the segment meets the circle; a tangent (disc
  // 0) gives one root, and a miss gives none.
  const double qa = len * len, qb = 2 * (fH * dH + fS * dS), qc = fH * fH + fS * fS - e.R * e.R;
  const double disc = qb * qb - 4 * qa * qc;
  if (disc < 0) return;
  const double root = std::sqrt(disc);
  const double us[2] = {(-qb - root) / (2 * qa), (-qb + root) / (2 * qa)};
  for (int k = 0; k < (disc > 0 ? 2 : 1); ++k) {
    const double u = us[k];
    if (u < -tolU || u > 1 + tolU) continue;
    const TsecPoint q{p0.H + u * dH, p0.S + u * dS};
    const double t = e.pos(q);
    // A root on the circle but outside the swept range is not a crossing.
    if (!e.onArc(t)) continue;
    hits.push_back({u, q, t});
  }
}

// Adds the piece of element e from t0 to t1: its end vertex, and for an arc the circular
// segment between chord and arc to `corr` (x = S, y = H, anticlockwise positive).
void addPiece(const Tgeom& e, double t0, double t1, std::vector<TsecPoint>& poly, double& corr) {
  poly.push_back(e.at(t1));
  if (e.arc) {
    // t runs clockwise in the picture, so forward travel gives a negative, anticlockwise angle.
    // Example: R 1 from t 0 to π/2 gives dphi −π/2 and corr (−1.571 + 1)/2 ≈ −0.285, the area
    // between arc and chord with the sign of a clockwise ring.
    const double dphi = -(t1 - t0);
    corr += e.R * e.R * (dphi - std::sin(dphi)) / 2;
  }
}

double shoelace(const std::vector<TsecPoint>& poly) {
  double sum = 0.0;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const TsecPoint& p = poly[i];
    const TsecPoint& q = poly[(i + 1) % poly.size()];
    // x = S and y = H, so anticlockwise in the picture is positive, the opposite sign to
    // sectionSignedArea.
    sum += p.S * q.H - q.S * p.H;
  }
  return sum / 2;
}

}  // namespace

std::optional<TnearestElement> nearestDesignElement(const TdesignRows& design, TsecPoint p) {
  const std::vector<Tgeom> g = geometry(design);
  const TnearG n = nearestGeom(g, p);
  if (n.g < 0) return std::nullopt;
  const Tgeom& e = g[static_cast<std::size_t>(n.g)];
  return TnearestElement{n.n.value, e.row, e.num, n.n.foot};
}

TvalueSummary overUnderValues(TsurveyPoints& points, const TdesignRows& design,
                              std::vector<int>* elements, std::vector<double>* footAzimuths) {
  TvalueSummary s;
  const std::vector<Tgeom> g = geometry(design);
  if (elements) elements->clear();
  if (footAzimuths) footAzimuths->clear();
  double minV = 0.0, maxV = 0.0, neg = 0.0, pos = 0.0;
  bool any = false;
  for (TsurveyPoint& p : points) {
    const TnearG n = nearestGeom(g, {p.H, p.S});
    if (n.g < 0) {
      // A point with no countable element loses its value, and both optional lists get a 0 entry,
      // so they stay aligned with points index by index.
      p.a.reset();
      if (elements) elements->push_back(0);
      if (footAzimuths) footAzimuths->push_back(0.0);
      continue;
    }
    const double v = roundTo(4, n.n.value);
    p.a = v;
    if (elements) elements->push_back(g[static_cast<std::size_t>(n.g)].num);
    if (footAzimuths) footAzimuths->push_back(sectionAzimuth({p.H, p.S}, n.n.foot));
    // The first value seeds both min and max.
    minV = any ? std::min(minV, v) : v;
    maxV = any ? std::max(maxV, v) : v;
    any = true;
    (v < 0 ? neg : pos) += v;
  }
  if (!points.empty()) {
    const double n = static_cast<double>(points.size());
    // maxOver is the most negative value and maxUnder the most positive, each 0 when no value has
    // that sign. The means divide by all points, including those without an element: values −0.1,
    // 0.2 and 0.05 give meanOver ≈ −0.033 and meanUnder ≈ 0.083.
    s.maxOver = std::min(minV, 0.0);
    s.maxUnder = std::max(maxV, 0.0);
    s.meanOver = neg / n;
    s.meanUnder = pos / n;
  }
  return s;
}

TareaResult overUnderAreas(const TsurveyPoints& input, const TdesignRows& design,
                           bool nearestEnds) {
  TareaResult r;
  TsurveyPoints points = input;
  sortByNum(points);
  const std::vector<Tgeom> g = geometry(design);
  // There is no result (computed stays false) unless the design has two rows or more, there is a
  // point, and at least one element was built.
  if (design.size() < 2 || points.empty() || g.empty()) return r;
  const int n = static_cast<int>(points.size());
  std::vector<TnearG> near;
  for (const TsurveyPoint& p : points) near.push_back(nearestGeom(g, {p.H, p.S}));
  // M_n is the 1-based number of the first measured point after the crossing, gi the geometry
  // index, and t the element parameter at the crossing. A crossing within 1e-9 of the one before
  // is dropped.
  auto add = [&](const TsecPoint& p, int M_n, int gi, double t) {
    const Tgeom& e = g[static_cast<std::size_t>(gi)];
    if (!r.crossings.empty()) {
      const Tcrossing& last = r.crossings.back();
      if (sectionDistance(last.p, p) < 1e-9) return;  // a junction or a vertex met twice
    }
    r.crossings.push_back({p, M_n, e.num, gi, t});
  };
  // With nearestEnds, the foot of the first point opens the chain before point 1, so the stretch
  // between the design and the first point is enclosed too.
  if (nearestEnds && near.front().g >= 0) {
    const Tgeom& e = g[static_cast<std::size_t>(near.front().g)];
    add(near.front().n.foot, 1, near.front().g, e.pos(near.front().n.foot));
  }
  for (int k = 1; k < n; ++k) {
    const int a = near[static_cast<std::size_t>(k - 1)].g, b = near[static_cast<std::size_t>(k)].g;
    if (a < 0 || b < 0) continue;
    std::vector<std::pair<Thit, int>> hits;
    // Only elements whose indices lie between the two points' nearest elements are tested, so a
    // segment is never matched against distant parts of the design.
    for (int gi = std::min(a, b); gi <= std::max(a, b); ++gi) {
      const Tgeom& e = g[static_cast<std::size_t>(gi)];
      if (!e.countable) continue;
      std::vector<Thit> h;
      segmentHits(
          e, {points[static_cast<std::size_t>(k - 1)].H, points[static_cast<std::size_t>(k - 1)].S},
          {points[static_cast<std::size_t>(k)].H, points[static_cast<std::size_t>(k)].S}, h);
      for (const Thit& x : h) hits.push_back({x, gi});
    }
    // Crossings on one segment are kept in the order they are met along it.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const auto& x, const auto& y) { return x.first.u < y.first.u; });
    for (const auto& h : hits) add(h.first.p, k + 1, h.second, h.first.t);
  }
  // The closing foot gets M_n n + 1, after the last point; the polygon loop below stops at n.
  if (nearestEnds && near.back().g >= 0) {
    const Tgeom& e = g[static_cast<std::size_t>(near.back().g)];
    add(near.back().n.foot, n + 1, near.back().g, e.pos(near.back().n.foot));
  }
  // Fewer than two crossings enclose no region.
  if (r.crossings.size() < 2) return r;
  r.computed = true;
  for (std::size_t j = 1; j < r.crossings.size(); ++j) {
    const Tcrossing& q0 = r.crossings[j - 1];
    const Tcrossing& q1 = r.crossings[j];
    std::vector<TsecPoint> poly{q0.p};
    // Adds the points numbered from q0's M_n up to q1's M_n minus 1, those lying between the two
    // crossings.
    for (int m = q0.M_n; m < q1.M_n && m <= n; ++m) {
      const TsurveyPoint& p = points[static_cast<std::size_t>(m - 1)];
      poly.push_back({p.H, p.S});
    }
    poly.push_back(q1.p);
    double corr = 0.0;
    const int e1 = q0.element, e2 = q1.element;
    auto ge = [&](int i) -> const Tgeom& { return g[static_cast<std::size_t>(i)]; };
    // The polygon returns from q1 to q0 along the design. On the same element it goes directly;
    // otherwise it walks elements backwards (e2 > e1) or forwards (e2 < e1), including any
    // non-countable P element between them, and each element adds its end vertex and arc segment.
    if (e2 == e1) {
      addPiece(ge(e2), q1.t, q0.t, poly, corr);
    } else if (e2 > e1) {
      addPiece(ge(e2), q1.t, 0.0, poly, corr);
      for (int i = e2 - 1; i > e1; --i) addPiece(ge(i), ge(i).endT(), 0.0, poly, corr);
      addPiece(ge(e1), ge(e1).endT(), q0.t, poly, corr);
    } else {
      addPiece(ge(e2), q1.t, ge(e2).endT(), poly, corr);
      for (int i = e2 + 1; i < e1; ++i) addPiece(ge(i), 0.0, ge(i).endT(), poly, corr);
      addPiece(ge(e1), 0.0, q0.t, poly, corr);
    }
    // A non-positive area adds to over and a positive one to under; the sign follows the loop's
    // direction, measured points first and then the design back.
    const double area = shoelace(poly) + corr;
    (area <= 0 ? r.over : r.under) += area;
  }
  return r;
}

}  // namespace kvt
