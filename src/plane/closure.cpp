/*
 * Computes closure errors in a plane control network held in w_: closed loops, connecting
 * traverses between two pairs of fixed points, traverses that end on a single fixed point, and
 * azimuth connections. search() finds routes by breadth-first search over each station's direction
 * list. Each route goes through buildTerrors, which takes angles and distances from the
 * observations, and then computeTraverse, which carries azimuths, coordinate increments and
 * variances along it. add() keeps every tLoopClosureResult both in results and as a numbered row
 * of ADOClosure. search() clears both before it runs, the manual entry points only append, and
 * textOutput and angularPrecision read results afterwards.
 */
#include "plane/closure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <set>
#include <utility>

#include "adjust/point_names.h"
#include "adjust/report_text.h"
#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"
#include "plane/work_tables.h"

namespace kvt {

using adjust_detail::intText;

namespace {

// Tests whether a value carries the unknown mark; the route checks use it to find angles and
// distances that buildTerrors could not fill.
bool known(double v) { return !isUnknownValue(v); }

// The closure fa of the azimuth a against the reference b, reduced to a small angle (rad).
double smallAngle(double a, double b) { return std::asin(std::sin(a - b)); }

// Tolerance text: " < " only for a strict pass, so a closure equal to its tolerance shows " > ".
std::string compare(bool within) { return within ? " < " : " > "; }

// A K of zero or less is shown as infinity; the callers store 0 when the coordinate closure is
// exactly zero.
std::string kText(double K) { return K > 0.0 ? fmtNum(20, 0, K) : std::string("∞"); }

}  // namespace

// ---------------------------------------------------------------- grades

const std::vector<angleGrade>& angleGrades() {
  // Each grade pairs a display name, with its value in brackets, and the angle error in seconds
  // that angleGradeSeconds returns for it.
  static const std::vector<angleGrade> g{
      {"二等(1.0\")", 1.0}, {"三等(1.8\")", 1.8}, {"四等(2.5\")", 2.5}, {"五等(4.0\")", 4.0},
      {"5\"级", 5.0},       {"7.5\"级", 7.5},     {"10\"级", 10.0}};
  return g;
}

// Accepts either the full name or the part before '('. Names without a bracket, such as the last
// three, give find() npos, so their short form equals the full name.
bool angleGradeSeconds(const std::string& name, double& seconds) {
  const std::string n = trim(name);
  for (const auto& g : angleGrades()) {
    const std::string full = g.name;
    const std::string shortName = full.substr(0, full.find('('));
    if (n == full || n == shortName) {
      seconds = g.seconds;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- the traverse computation

traverseSums computeTraverse(Terrors& e, bool lastLeg, double c) {
  // e[0].alpha must be set by the caller. For each interior point i, the forward azimuth is the
  // previous azimuth plus π plus the angle β_i plus the per-angle correction c, and Qa accumulates
  // the squared angle errors. lastLeg decides whether the leg into the final point counts toward
  // the coordinates. In a connecting traverse (orientation, start, ..., end, orientation) the
  // coordinate legs are 1..n-3; in a traverse to a point they are 1..n-2.
  traverseSums r;
  const int n = static_cast<int>(e.size());
  // With fewer than three points there is no angle, so all sums stay zero.
  if (n < 3) return r;
  const int lastCoordinateLeg = lastLeg ? n - 2 : n - 3;
  for (int i = 1; i <= n - 2; ++i) {
    e[i].alpha = normRadC(e[i - 1].alpha + kPi + e[i].beta + c);
    e[i].Qa = e[i].mb * e[i].mb + e[i - 1].Qa;
    const double s = known(e[i].s) ? e[i].s : 0.0;
    e[i].dx = s * std::cos(e[i].alpha);
    e[i].dy = s * std::sin(e[i].alpha);
    // The distance error split into its x and y parts by the leg's azimuth.
    e[i].qx = std::pow(std::cos(e[i].alpha) * e[i].ms, 2);
    e[i].qy = std::pow(std::sin(e[i].alpha) * e[i].ms, 2);
    // The leg left out (to the end's orientation point) adds neither length nor variance.
    if (i > lastCoordinateLeg) continue;
    r.S += s;
    r.Vx += e[i].qx;
    r.Vy += e[i].qy;
  }
  // Walking backwards makes X and Y the vector from point i to the end of the coordinate legs. An
  // angle error at i rotates that whole remaining vector, so it adds (Y·mb/ρ)² to the x variance
  // and (X·mb/ρ)² to the y variance. The factor 1000 is the one the callers divide back out of
  // √Vx.
  for (int i = lastCoordinateLeg; i >= 1; --i) {
    r.X += e[i].dx;
    r.Y += e[i].dy;
    r.Vx += std::pow(r.Y * 1000.0 / kClosureRho * e[i].mb, 2);
    r.Vy += std::pow(r.X * 1000.0 / kClosureRho * e[i].mb, 2);
  }
  // Variance of the last propagated azimuth, the one compared with the known closing azimuth.
  r.Qa = e[n - 2].Qa;
  return r;
}

// ---------------------------------------------------------------- result rows

std::vector<std::string> tLoopClosureResult::columns() const {
  // Seven display columns: type with count and tick or cross, fx, fy, fa, route length, K, route.
  // A column stays empty when its flag is off.
  std::vector<std::string> c(7);
  c[0] = loopType + "(" + intText(sum) + ") " + (ok ? "√" : "×");
  if (hasXY) {
    c[1] = fmtNum(16, 4, fx) + compare(std::fabs(fx) < tx) + fmtNum(16, 4, tx);
    c[2] = fmtNum(16, 4, fy) + compare(std::fabs(fy) < ty) + fmtNum(16, 4, ty);
    c[4] = fmtNum(16, 3, routeLength);
  }
  if (hasA) c[3] = fmtNum(16, 2, fa) + compare(std::fabs(fa) < ta) + fmtNum(16, 2, ta);
  // A larger denominator is better, so passing shows " < ". Example: fk 15000 against tk 10000
  // gives "1/15000 < 1/10000"; a zero fk (exact closure) also passes.
  if (hasK) c[5] = "1/" + kText(fk) + compare(fk == 0.0 || fk > tk) + "1/" + kText(tk);
  c[6] = route;
  return c;
}

// Produces two lines split by '\n', which textOutput relies on. The x and y values are reformatted
// in millimetres rather than taken from the metre columns.
std::string tLoopClosureResult::text(int caption) const {
  const std::vector<std::string> c = columns();
  std::string s = intText(caption) + "  " + c[0] + ":";
  // The coordinate closures in millimetres, as their labels say.
  if (hasXY) {
    s += " Fx(mm)=" + fmtNum(16, 1, fx * 1000.0) + compare(std::fabs(fx) < tx) +
         fmtNum(16, 1, tx * 1000.0);
    s += ", Fy(mm)=" + fmtNum(16, 1, fy * 1000.0) + compare(std::fabs(fy) < ty) +
         fmtNum(16, 1, ty * 1000.0);
  }
  if (!c[3].empty()) s += ", Fa(\")=" + c[3];
  if (!c[4].empty()) s += ", 距离(m)=" + c[4];
  if (!c[5].empty()) s += ", 相对精度K=" + c[5];
  s += "\n环线:  " + route;
  return s;
}

// ---------------------------------------------------------------- TplaneClosure

TplaneClosure::TplaneClosure(const TplaneWorkNet& w, closureSettings s)
    : settings(s), ADOClosure(makePlaneClosureTable()), w_(w) {}

// A point counts as fixed only when its index is in range and both coordinates are finite.
bool TplaneClosure::fixed(int i) const {
  return i >= 0 && i < w_.sumpoint && std::isfinite(w_.netcoor[i].x) &&
         std::isfinite(w_.netcoor[i].y);
}

coor_2 TplaneClosure::coor(int i) const { return w_.netcoor[i]; }

// Uses only distances greater than zero. When the leg was measured from both ends, the result is
// the mean weighted by 1/err², with a zero error given the weight 1e10. Example: 100.000 and
// 100.006 with errors 2 and 2 give weights 0.25 each, d = 100.003 and e = 1/√0.5 ≈ 1.414.
bool TplaneClosure::legDistance(int a, int b, double& d, double& e) const {
  const tstation& sa = w_.Net[a];
  const tstation& sb = w_.Net[b];
  const int k = sa.findAim(b), j = sb.findAim(a);
  const bool hasAB = k >= 0 && sa.hasDistance(k) && sa.lines[k].distance > 0.0;
  const bool hasBA = j >= 0 && sb.hasDistance(j) && sb.lines[j].distance > 0.0;
  if (hasAB && hasBA) {
    auto weight = [](double err) { return err == 0.0 ? 1e10 : 1.0 / (err * err); };
    const double w1 = weight(sa.ms[k]), w2 = weight(sb.ms[j]);
    d = (w1 * sa.lines[k].distance + w2 * sb.lines[j].distance) / (w1 + w2);
    e = 1.0 / std::sqrt(w1 + w2);
    return true;
  }
  if (hasAB) {
    d = sa.lines[k].distance;
    e = sa.ms[k];
    return true;
  }
  if (hasBA) {
    d = sb.lines[j].distance;
    e = sb.ms[j];
    return true;
  }
  return false;
}

// Tries three sources in order: the inverse of two fixed coordinates, an azimuth observed from a
// to b, then one observed from b to a turned by π. Two fixed points at zero distance return false
// without trying the observations.
bool TplaneClosure::knownAzimuth(int a, int b, double& az) const {
  if (fixed(a) && fixed(b)) {
    const tdistance_azimuth da = inverseCoor(coor(a), coor(b));
    if (!(da.distance > 0.0)) return false;
    az = da.azimuth;
    return true;
  }
  const tstation& sa = w_.Net[a];
  const int k = sa.findAim(b);
  if (k >= 0 && sa.hasAzimuth(k)) {
    az = sa.lines[k].azimuth;
    return true;
  }
  const tstation& sb = w_.Net[b];
  const int j = sb.findAim(a);
  if (j >= 0 && sb.hasAzimuth(j)) {
    az = normRadC(sb.lines[j].azimuth + kPi);
    return true;
  }
  return false;
}

// The end points get no angle and the last point gets no distance. The angle at i is the direction
// to the next point minus the direction to the previous one, and its error combines both direction
// errors. If either direction is missing, beta keeps its initial value, which the callers test
// with known().
Terrors TplaneClosure::buildTerrors(const std::vector<int>& route) const {
  const int n = static_cast<int>(route.size());
  Terrors e(n);
  for (int i = 0; i < n; ++i) {
    e[i].point = route[i];
    if (i > 0 && i < n - 1) {
      const tstation& st = w_.Net[route[i]];
      const int jp = st.findAimL(route[i - 1]), jn = st.findAimL(route[i + 1]);
      if (jp >= 0 && jn >= 0) {
        e[i].beta = normRadC(st.L[jn] - st.L[jp]);
        e[i].mb = std::sqrt(st.ml[jp] * st.ml[jp] + st.ml[jn] * st.ml[jn]);
      }
    }
    if (i < n - 1) {
      double d = 0.0, err = 0.0;
      if (legDistance(route[i], route[i + 1], d, err)) {
        e[i].s = d;
        e[i].ms = err;
      }
    }
  }
  return e;
}

std::string TplaneClosure::routeText(const std::vector<int>& route) const {
  std::string s;
  for (std::size_t k = 0; k < route.size(); ++k) s += (k ? "," : "") + w_.netpoint[route[k]];
  return s;
}

// The row number continues from the rows already stored in the table. Fields not set here keep the
// row's default Value, so a result without coordinates leaves the fx to s columns empty.
void TplaneClosure::add(const tLoopClosureResult& r) {
  results.push_back(r);
  std::vector<Value> row(ADOClosure.fieldCount());
  auto set = [&](const char* f, Value v) { row[ADOClosure.fieldIndex(f)] = std::move(v); };
  set("num", static_cast<std::int64_t>(ADOClosure.storedRowCount() + 1));
  set("looptype", r.loopType + "(" + intText(r.sum) + ")");
  if (r.hasXY) {
    set("fx", roundTo(4, r.fx));
    set("torx", compare(std::fabs(r.fx) < r.tx));
    set("tx", roundTo(4, r.tx));
    set("fy", roundTo(4, r.fy));
    set("tory", compare(std::fabs(r.fy) < r.ty));
    set("ty", roundTo(4, r.ty));
    set("s", roundTo(3, r.routeLength));
  }
  if (r.hasA) {
    set("fa", roundTo(2, r.fa));
    set("tora", compare(std::fabs(r.fa) < r.ta));
    set("ta", roundTo(2, r.ta));
  }
  if (r.hasK) {
    // An exact closure (fk 0) leaves the K column empty but still records the comparison.
    if (r.fk > 0.0) set("ppmk", roundTo(0, r.fk));
    set("tork", compare(r.fk == 0.0 || r.fk > r.tk));
    set("tk", r.tk);
  }
  set("route", r.route);
  ADOClosure.appendStoredRow(row);
}

// Needs at least four points with the first two and the last two fixed. Angles are needed at every
// interior point, including the end station's angle to its orientation point; distances are needed
// only for the legs between start and end. With distribute on, the traverse is recomputed with -fa
// spread evenly over the n-2 angles before the coordinate closure is taken, while the reported fa
// stays the unadjusted one.
bool TplaneClosure::connectingTraverse(const std::vector<int>& route, bool list,
                                       tLoopClosureResult* out) {
  const int n = static_cast<int>(route.size());
  if (n < 4 || !fixed(route[0]) || !fixed(route[1]) || !fixed(route[n - 2]) || !fixed(route[n - 1]))
    return false;
  Terrors e = buildTerrors(route);
  for (int i = 1; i <= n - 2; ++i)
    if (!known(e[i].beta)) return false;
  for (int i = 1; i <= n - 3; ++i)
    if (!known(e[i].s)) return false;
  e[0].alpha = inverseCoor(coor(route[0]), coor(route[1])).azimuth;
  const double a = inverseCoor(coor(route[n - 2]), coor(route[n - 1])).azimuth;
  traverseSums t = computeTraverse(e, false, 0.0);
  const double fa = smallAngle(e[n - 2].alpha, a);
  if (settings.distribute) t = computeTraverse(e, false, -fa / (n - 2));
  tLoopClosureResult r;
  r.loopType = "附合导线";
  r.sum = n - 2;
  r.fx = coor(route[1]).x + t.X - coor(route[n - 2]).x;
  r.fy = coor(route[1]).y + t.Y - coor(route[n - 2]).y;
  // Each tolerance is twice the propagated standard error, with the 1000 scaling divided back out.
  r.tx = 2.0 * std::sqrt(t.Vx) / 1000.0;
  r.ty = 2.0 * std::sqrt(t.Vy) / 1000.0;
  r.fa = fa * kClosureRho;
  r.ta = 2.0 * std::sqrt(t.Qa);
  r.routeLength = t.S;
  const double f = std::hypot(r.fx, r.fy);
  // Relative precision as a denominator. Example: S = 1500 m and a closure of 0.1 m give 15000; a
  // zero closure is stored as 0.
  r.fk = f > 0.0 ? t.S / f : 0.0;
  r.tk = settings.limitK;
  r.hasXY = r.hasA = r.hasK = true;
  r.ok = std::fabs(r.fa) < r.ta && (r.fk == 0.0 || r.fk > r.tk);
  r.route = routeText(route);
  // out lets search compute both directions first and list only the one it chooses; with list
  // false the result is not stored.
  if (out) *out = r;
  if (list) add(r);
  return true;
}

// Has no closing orientation, so there is no angular check. Every interior point needs an angle
// and every leg a distance, the last leg counts (lastLeg true), and ok depends on K alone.
bool TplaneClosure::traverseToPoint(const std::vector<int>& route) {
  const int n = static_cast<int>(route.size());
  if (n < 3 || !fixed(route[0]) || !fixed(route[1]) || !fixed(route[n - 1])) return false;
  Terrors e = buildTerrors(route);
  for (int i = 1; i <= n - 2; ++i)
    if (!known(e[i].beta) || !known(e[i].s)) return false;
  e[0].alpha = inverseCoor(coor(route[0]), coor(route[1])).azimuth;
  const traverseSums t = computeTraverse(e, true, 0.0);
  tLoopClosureResult r;
  r.loopType = "附合点";
  r.sum = n - 2;
  r.fx = coor(route[1]).x + t.X - coor(route[n - 1]).x;
  r.fy = coor(route[1]).y + t.Y - coor(route[n - 1]).y;
  r.tx = 2.0 * std::sqrt(t.Vx) / 1000.0;
  r.ty = 2.0 * std::sqrt(t.Vy) / 1000.0;
  r.routeLength = t.S;
  const double f = std::hypot(r.fx, r.fy);
  r.fk = f > 0.0 ? t.S / f : 0.0;
  r.tk = settings.limitK;
  r.hasXY = r.hasK = true;
  r.ok = r.fk == 0.0 || r.fk > r.tk;
  r.route = routeText(route);
  add(r);
  return true;
}

// Azimuths at both ends may come from coordinates or from observations. Distances are zeroed so
// only the angles propagate. Unlike the other checks, a closure equal to the tolerance passes
// here.
bool TplaneClosure::azimuthConnection(const std::vector<int>& route) {
  const int n = static_cast<int>(route.size());
  if (n < 4) return false;
  double a0 = 0.0, a = 0.0;
  if (!knownAzimuth(route[0], route[1], a0) || !knownAzimuth(route[n - 2], route[n - 1], a))
    return false;
  Terrors e = buildTerrors(route);
  for (int i = 1; i <= n - 2; ++i) {
    if (!known(e[i].beta)) return false;
    e[i].s = 0.0;
    e[i].ms = 0.0;
  }
  e[0].alpha = a0;
  const traverseSums t = computeTraverse(e, false, 0.0);
  tLoopClosureResult r;
  r.loopType = "附合方位";
  r.sum = n - 2;
  r.fa = smallAngle(e[n - 2].alpha, a) * kSecondsPerRadian;
  r.ta = 2.0 * std::sqrt(t.Qa);
  r.hasA = true;
  r.ok = !(std::fabs(r.fa) > r.ta);
  r.route = routeText(route);
  add(r);
  return true;
}

// The extended route P0..Pk-1 P0 P1 gives angles at all k points (indices 1..k, where k is P0
// again) and distances on legs 0..k-1. All observations give the full loop. Missing distances with
// every angle present give an angular closure only. One missing angle with every distance present
// gives a coordinate closure through that point. Anything else is rejected.
bool TplaneClosure::loopClosure(const std::vector<int>& loop, bool* angularOver) {
  const int k = static_cast<int>(loop.size());
  if (k < 3) return false;
  auto rotated = [&](int start, int extra) {
    std::vector<int> r;
    for (int i = 0; i < k + extra; ++i) r.push_back(loop[(start + i) % k]);
    return r;
  };
  const std::vector<int> ext = rotated(0, 2);  // P0 .. Pk−1 P0 P1
  Terrors e = buildTerrors(ext);
  int missingA = 0, missingS = 0, angleAt = -1;
  for (int i = 1; i <= k; ++i)
    if (!known(e[i].beta)) {
      ++missingA;
      // Index k in the extended route is P0, so the modulo maps it back to loop position 0.
      angleAt = i % k;
    }
  for (int i = 0; i < k; ++i)
    if (!known(e[i].s)) ++missingS;
  if (missingA >= 2 || (missingA == 1 && missingS >= 1)) return false;

  tLoopClosureResult r;
  r.sum = k;
  r.tk = settings.limitK;
  if (missingS >= 1) {  // angular closure only
    // The start azimuth is arbitrary: after k angles the computed azimuth of leg P0→P1 should
    // return to it.
    e[0].alpha = 0.0;
    const traverseSums t = computeTraverse(e, false, 0.0);
    r.loopType = "闭合角度";
    r.fa = smallAngle(e[k].alpha, 0.0) * kClosureRho;
    r.ta = 2.0 * std::sqrt(t.Qa);
    r.hasA = true;
    r.ok = std::fabs(r.fa) < r.ta;
    r.route = routeText(ext);
    if (angularOver) *angularOver = !r.ok;
    add(r);
    return true;
  }
  if (missingA == 1) {  // coordinate closure only, closed on the point without an angle
    // The route starts and ends at the point without an angle (k+1 points). Leg 0 has azimuth 0,
    // so its whole length goes into x, and it is added by hand because computeTraverse sums legs
    // only from 1.
    const std::vector<int> route = rotated(angleAt, 1);
    Terrors er = buildTerrors(route);
    er[0].alpha = 0.0;
    const traverseSums t = computeTraverse(er, true, 0.0);
    r.loopType = "闭合点";
    r.fx = t.X + er[0].s;
    r.fy = t.Y;
    r.tx = 2.0 * std::sqrt(t.Vx) / 1000.0;
    r.ty = 2.0 * std::sqrt(t.Vy) / 1000.0;
    r.routeLength = t.S + er[0].s;
    const double f = std::hypot(r.fx, r.fy);
    r.fk = f > 0.0 ? r.routeLength / f : 0.0;
    r.hasXY = r.hasK = true;
    r.ok = r.fk == 0.0 || r.fk > r.tk;
    r.route = routeText(route);
    add(r);
    return true;
  }
  // The full loop: its coordinate closure depends on the start point, so every rotation.
  e[0].alpha = 0.0;
  const traverseSums t0 = computeTraverse(e, false, 0.0);
  const double fa = smallAngle(e[k].alpha, 0.0);
  const double ta = 2.0 * std::sqrt(t0.Qa);
  if (angularOver) *angularOver = !(std::fabs(fa * kClosureRho) < ta);
  std::vector<double> f(k);
  // Each rotation takes its own start point. Coordinate legs 1..k-1 come from computeTraverse, and
  // leg 0 is added along x.
  for (int rot = 0; rot < k; ++rot) {
    Terrors er = buildTerrors(rotated(rot, 2));
    er[0].alpha = 0.0;
    const traverseSums t = computeTraverse(er, false, 0.0);
    f[rot] = std::hypot(t.X + er[0].s, t.Y);
  }
  std::vector<int> listed;
  // maxClosure lists the rotation with the largest closure and minClosure the one with the
  // smallest, and a rotation chosen by both is listed once. With neither setting, the full loop
  // adds no row but still reports its angular result through angularOver.
  if (settings.maxClosure)
    listed.push_back(static_cast<int>(std::max_element(f.begin(), f.end()) - f.begin()));
  if (settings.minClosure) {
    const int m = static_cast<int>(std::min_element(f.begin(), f.end()) - f.begin());
    if (listed.empty() || listed[0] != m) listed.push_back(m);
  }
  for (int rot : listed) {
    const std::vector<int> route = rotated(rot, 2);
    Terrors er = buildTerrors(route);
    er[0].alpha = 0.0;
    traverseSums t = computeTraverse(er, false, 0.0);
    if (settings.distribute) t = computeTraverse(er, false, -fa / k);
    // Copies r so the point count and the K limit set above carry over.
    tLoopClosureResult lr = r;
    lr.loopType = "闭合环";
    lr.fx = t.X + er[0].s;
    lr.fy = t.Y;
    lr.tx = 2.0 * std::sqrt(t.Vx) / 1000.0;
    lr.ty = 2.0 * std::sqrt(t.Vy) / 1000.0;
    lr.fa = fa * kClosureRho;
    lr.ta = ta;
    lr.routeLength = t.S + er[0].s;
    const double ff = std::hypot(lr.fx, lr.fy);
    lr.fk = ff > 0.0 ? lr.routeLength / ff : 0.0;
    lr.hasXY = lr.hasA = lr.hasK = true;
    lr.ok = std::fabs(lr.fa) < lr.ta && (lr.fk == 0.0 || lr.fk > lr.tk);
    lr.route = routeText(route);
    add(lr);
  }
  return true;
}

// Breadth-first search from start, with startPrev already treated as visited, returning startPrev,
// start, ..., end followed by endNext; it returns empty when end is unreachable. pred holds -2 for
// unvisited, -1 at the chain's head, and -3 on endNext so the search never passes through it.
// Every step needs y to have a direction back to x, except the final step into end when
// needReturnAtEnd is false; with needDistance set, every leg must also have a distance.
std::vector<int> TplaneClosure::findRoute(int startPrev, int start, int end, int endNext,
                                          bool needDistance, bool needReturnAtEnd) const {
  const int n = w_.sumpoint;
  std::vector<int> pred(n, -2);
  pred[startPrev] = -1;
  pred[start] = startPrev;
  if (endNext >= 0 && pred[endNext] == -2) pred[endNext] = -3;  // never entered
  std::deque<int> queue{start};
  bool found = start == end;
  while (!queue.empty() && !found) {
    const int x = queue.front();
    queue.pop_front();
    const tstation& st = w_.Net[x];
    const int m = static_cast<int>(st.aim_L.size());
    // Neighbours are scanned in the station's direction order, starting just after the direction
    // back to the predecessor; without a predecessor the scan starts at index 0.
    int from = pred[x] >= 0 ? st.findAimL(pred[x]) : -1;
    for (int q = 1; q <= m && !found; ++q) {
      const int y = st.aim_L[(from + q + m) % m];
      if (pred[y] != -2) continue;
      double d = 0.0, err = 0.0;
      if (needDistance && !legDistance(x, y, d, err)) continue;
      if (!hasDirection(y, x) && (y != end || needReturnAtEnd)) continue;
      pred[y] = x;
      if (y == end)
        found = true;
      else
        queue.push_back(y);
    }
  }
  if (!found) return {};
  std::vector<int> route;
  for (int v = end; v != -1; v = pred[v]) route.push_back(v);
  std::reverse(route.begin(), route.end());
  if (endNext >= 0) route.push_back(endNext);
  return route;
}

// Clears results and the table, then computes the loops and the traverses selected in the
// settings, counting angular closures over their limits for the summary lines.
void TplaneClosure::search() {
  results.clear();
  ADOClosure.emptyTable();
  const int n = w_.sumpoint;
  int loopsOver = 0, traversesOver = 0;

  if (settings.loops) {
    // Breadth-first spanning tree over the directions; every further direction to a point
    // already reached gives a triple (its discoverer, the other neighbour, the point).
    std::vector<std::array<int, 3>> triples;
    // The tree is rooted at the first point that has any direction observations; points not
    // reachable from it yield no loops.
    int start = -1;
    for (int i = 0; i < n && start < 0; ++i)
      if (!w_.Net[i].aim_L.empty()) start = i;
    std::vector<int> parent(n, -2);
    if (start >= 0) {
      parent[start] = -1;
      std::deque<int> queue{start};
      while (!queue.empty()) {
        const int u = queue.front();
        queue.pop_front();
        const tstation& st = w_.Net[u];
        const int m = static_cast<int>(st.aim_L.size());
        const int from = parent[u] >= 0 ? st.findAimL(parent[u]) : -1;
        for (int q = 1; q <= m; ++q) {
          const int v = st.aim_L[(from + q + m) % m];
          if (parent[v] == -2) {
            parent[v] = u;
            queue.push_back(v);
          } else if (v != parent[u] && parent[v] >= 0) {
            triples.push_back({parent[v], u, v});
          }
        }
      }
    }
    std::set<std::vector<int>> seen;
    for (const auto& tri : triples) {
      // Two-sided breadth-first search from the point through each neighbour; it ends when
      // one side reaches a point the other holds, or when neither can grow.
      const int p = tri[2];
      // side holds 0 for unvisited, 1 or 2 for the side that reached the point, and 3 for p
      // itself. The sides grow one layer at a time in turn, and pred leads each point back toward
      // p.
      std::vector<int> side(n, 0), pred(n, -1);
      side[p] = 3;
      side[tri[0]] = 1;
      side[tri[1]] = 2;
      pred[tri[0]] = p;
      pred[tri[1]] = p;
      std::deque<int> fr[2] = {{tri[0]}, {tri[1]}};
      int meetA = -1, meetB = -1;
      while ((!fr[0].empty() || !fr[1].empty()) && meetA < 0) {
        for (int sd = 0; sd < 2 && meetA < 0; ++sd) {
          std::deque<int> next;
          while (!fr[sd].empty() && meetA < 0) {
            const int x = fr[sd].front();
            fr[sd].pop_front();
            const tstation& st = w_.Net[x];
            const int m = static_cast<int>(st.aim_L.size());
            const int from = st.findAimL(pred[x]);
            for (int q = 1; q <= m && meetA < 0; ++q) {
              const int y = st.aim_L[(from + q + m) % m];
              if (side[y] == sd + 1 || side[y] == 3) continue;
              if (side[y] != 0) {
                meetA = sd == 0 ? x : y;
                meetB = sd == 0 ? y : x;
                break;
              }
              side[y] = sd + 1;
              pred[y] = x;
              next.push_back(y);
            }
          }
          if (meetA < 0) fr[sd] = std::move(next);
        }
      }
      if (meetA < 0) continue;
      std::vector<int> loop;
      // p, then the path out to meetA, then back from meetB toward p. Example: side 1 is 5→2→7
      // with meetA 7, side 2 is 5→3 with meetB 3, so the loop is 5,2,7,3.
      for (int v = meetA; v != p; v = pred[v]) loop.push_back(v);
      loop.push_back(p);
      std::reverse(loop.begin(), loop.end());  // p, ..., meetA
      for (int v = meetB; v != p; v = pred[v]) loop.push_back(v);
      if (loop.size() < 3) continue;
      // One computation a loop, however often the search finds it.
      std::vector<int> key = loop;
      // Canonical key: rotate the smallest index to the front, then reverse the tail if needed so
      // the second element is the smaller neighbour. Example: 7,3,5,2 becomes 2,7,3,5 and then
      // 2,5,3,7, the same key that 5,3,7,2 gives.
      const auto mi = std::min_element(key.begin(), key.end()) - key.begin();
      std::rotate(key.begin(), key.begin() + mi, key.end());
      if (key.size() > 2 && key[1] > key.back()) std::reverse(key.begin() + 1, key.end());
      if (!seen.insert(key).second) continue;
      bool over = false;
      if (loopClosure(loop, &over) && over) ++loopsOver;
    }
  }

  if (settings.traverses) {
    // Each pair is a fixed station together with a fixed point it has a direction to, usable as a
    // start or end orientation.
    std::vector<std::pair<int, int>> pairs;  // (station, oriented point)
    for (int k : w_.knownpoint)
      for (int t : w_.Net[k].aim_L)
        if (fixed(k) && fixed(t)) pairs.emplace_back(k, t);
    std::set<std::pair<int, int>> joined;  // pair indices joined by a connecting traverse
    // The pairs are taken in both orders, and a connecting traverse is computed both ways
    // anyway: each route is listed once, from whichever end it was found first.
    std::set<std::vector<int>> traverseRoutes, azimuthRoutes;
    const auto firstTime = [](std::set<std::vector<int>>& seen, const std::vector<int>& route) {
      const std::vector<int> reversed(route.rbegin(), route.rend());
      return seen.insert(std::min(route, reversed)).second;
    };
    for (std::size_t i = 0; i < pairs.size(); ++i)
      for (std::size_t j = 0; j < pairs.size(); ++j) {
        if (i == j) continue;
        const auto [k1, o1] = pairs[i];
        const auto [k2, o2] = pairs[j];
        // Skips a pair compared with its own reverse and two pairs on the same station.
        if (k1 == o2 && o1 == k2) continue;
        if (k1 == k2) continue;
        const std::vector<int> route = findRoute(o1, k1, k2, o2, true, false);
        // Size 4 is only o1,k1,k2,o2, with no new point in between.
        if (route.size() < 5) continue;  // a new point between the two known stations
        if (!firstTime(traverseRoutes, route)) continue;
        std::vector<int> reversed(route.rbegin(), route.rend());
        tLoopClosureResult fwd, rev;
        const bool hasF = connectingTraverse(route, false, &fwd);
        const bool hasR = connectingTraverse(reversed, false, &rev);
        if (!hasF && !hasR) continue;
        // Joined pair indices are stored in both orders so the azimuth stage below skips these
        // pairs.
        joined.insert({static_cast<int>(i), static_cast<int>(j)});
        joined.insert({static_cast<int>(j), static_cast<int>(i)});
        if (hasF && !(std::fabs(fwd.fa) < fwd.ta)) ++traversesOver;
        const double ff = hasF ? std::hypot(fwd.fx, fwd.fy) : -1.0;
        const double fr = hasR ? std::hypot(rev.fx, rev.fy) : -1.0;
        // Picks the direction whose closure is larger, or smaller when larger is false, falling
        // back to whichever direction was computed. Example: ff 0.03 and fr 0.05 list reversed for
        // larger and route for smaller.
        auto list = [&](bool larger) {
          if (!hasR || (hasF && (larger ? ff > fr : ff < fr)))
            connectingTraverse(route);
          else
            connectingTraverse(reversed);
        };
        // With neither max nor min set, the larger closure is listed.
        if (settings.maxClosure || !settings.minClosure) list(true);
        if (settings.minClosure) list(false);
      }

    // Traverses to a point: to every known point that observed no known point.
    for (int b : w_.knownpoint) {
      if (!fixed(b)) continue;
      bool observesFixed = false;
      for (int t : w_.Net[b].aim_L) observesFixed = observesFixed || fixed(t);
      // A known point that observed a fixed point is already a station of some pair, so it is
      // skipped here.
      if (observesFixed) continue;
      for (const auto& [k, o] : pairs) {
        if (b == k || b == o) continue;
        const std::vector<int> route = findRoute(o, k, b, -1, true, false);
        // At least four points means at least one new point lies between k and b.
        if (route.size() >= 4) traverseToPoint(route);
      }
    }

    // Azimuth connections, directions only, between pairs not joined by a traverse.
    std::vector<std::pair<int, int>> azPairs = pairs;
    for (int s = 0; s < n; ++s)
      for (std::size_t k = 0; k < w_.Net[s].aim.size(); ++k)
        if (w_.Net[s].hasAzimuth(static_cast<int>(k))) {
          const std::pair<int, int> p{s, w_.Net[s].aim[k]};
          if (std::find(azPairs.begin(), azPairs.end(), p) == azPairs.end()) azPairs.push_back(p);
        }
    for (std::size_t i = 0; i < azPairs.size(); ++i)
      for (std::size_t j = 0; j < azPairs.size(); ++j) {
        if (i == j) continue;
        if (i < pairs.size() && j < pairs.size() &&
            joined.count({static_cast<int>(i), static_cast<int>(j)}))
          continue;
        const auto [k1, o1] = azPairs[i];
        const auto [k2, o2] = azPairs[j];
        if ((k1 == o2 && o1 == k2) || k1 == k2) continue;
        // Directions only, and every step, including the one into k2, needs a direction back.
        const std::vector<int> route = findRoute(o1, k1, k2, o2, false, true);
        if (route.size() < 5 || !firstTime(azimuthRoutes, route)) continue;
        azimuthConnection(route);
      }
  }

  if (settings.loops) runInfo.push_back("闭合环角度超限：" + intText(loopsOver) + "个;");
  if (settings.traverses) runInfo.push_back("附合路线方位超限：" + intText(traversesOver) + "个;");
  runInfo.push_back("闭合环搜索完毕,闭合差计算完成!");
}

// Names are trimmed and blanks skipped. An unknown name is reported and ends the reading, yet a
// loop of three or more points read before it is still computed.
bool TplaneClosure::manualLoop(const std::vector<std::string>& names) {
  std::vector<int> loop;
  for (const auto& raw : names) {
    const std::string name = trim(raw);
    if (name.empty()) continue;
    const int i = w_.indexOf(name);
    if (i < 0) {
      runInfo.push_back("环点名错误:  " + name);
      break;
    }
    // The first point again closes the loop; any other repeat ends the reading.
    if (std::find(loop.begin(), loop.end(), i) != loop.end()) {
      if (i != loop[0]) runInfo.push_back("环点名重复:  " + name);
      if (i != loop[0] || loop.size() < 3) return false;
      break;
    }
    loop.push_back(i);
  }
  if (loop.size() < 3) return false;
  return loopClosure(loop);
}

// Any repeated point silently ends the reading, while an unknown name fails at once.
bool TplaneClosure::manualTraverseToPoint(const std::vector<std::string>& names) {
  std::vector<int> route;
  for (const auto& raw : names) {
    const std::string name = trim(raw);
    if (name.empty()) continue;
    const int i = w_.indexOf(name);
    if (i < 0) {
      runInfo.push_back("路线点名错误:  " + name);
      return false;
    }
    if (std::find(route.begin(), route.end(), i) != route.end()) break;
    route.push_back(i);
  }
  if (route.size() < 3) {
    runInfo.push_back("闭合到点的路线至少要有三个点：定向点、起点和终点。");
    return false;
  }
  if (!fixed(route[0]) || !fixed(route[1]) || !fixed(route.back())) {
    runInfo.push_back("闭合到点的路线须从两个已知点(定向点、起点)开始，到已知点结束：" +
                      routeText(route));
    return false;
  }
  if (!traverseToPoint(route)) {
    runInfo.push_back("路线缺少角度或距离观测值，不能计算：" + routeText(route));
    return false;
  }
  return true;
}

// distribute and minClosure exclude each other. Turning distribute on clears min, having both max
// and min on clears distribute, and otherwise distribute wins. Example: max and min on, distribute
// switched on: min is cleared and distribute stays.
void applyClosureChecks(closureSettings& s, closureCheck changed) {
  if (changed == closureCheck::distribute && s.distribute) s.minClosure = false;
  if (s.maxClosure && s.minClosure) s.distribute = false;
  if (s.distribute) s.minClosure = false;
}

// Returns each point that shares a distance or a direction with the named point, in either
// direction, once and without the point itself; the point's own observations come first.
std::vector<std::string> routeNeighbours(const TplaneWorkNet& w, const std::string& name) {
  const int p = w.indexOf(trim(name));
  std::vector<std::string> out;
  if (p < 0) return out;
  std::vector<int> seen;
  const auto take = [&](int t) {
    if (t < 0 || t >= w.sumpoint || t == p) return;
    if (std::find(seen.begin(), seen.end(), t) != seen.end()) return;
    seen.push_back(t);
    out.push_back(w.netpoint[static_cast<std::size_t>(t)]);
  };
  const tstation& own = w.Net[static_cast<std::size_t>(p)];
  for (std::size_t k = 0; k < own.aim.size(); ++k)
    if (own.hasDistance(static_cast<int>(k))) take(own.aim[k]);
  for (int t : own.aim_L) take(t);
  for (int s = 0; s < w.sumpoint; ++s) {
    const tstation& st = w.Net[static_cast<std::size_t>(s)];
    for (std::size_t k = 0; k < st.aim.size(); ++k)
      if (st.aim[k] == p && st.hasDistance(static_cast<int>(k))) take(s);
    for (int t : st.aim_L)
      if (t == p) take(s);
  }
  return out;
}

// m = √(Σ(fa²/n)/N) over the results with an angular closure, where n is the number of angles in
// each. Example: fa 6 over 9 angles and fa 4 over 4 angles give (4 + 4)/2 = 4, so m = 2. The loop
// count matches a substring found only in the loop types.
double TplaneClosure::angularPrecision(std::string* caption, std::string* comparison) const {
  double sum = 0.0;
  int N = 0, loops = 0;
  for (const auto& r : results) {
    if (!r.hasA || r.sum <= 0) continue;
    sum += r.fa * r.fa / r.sum;
    ++N;
    if (r.loopType.find("闭合") != std::string::npos) ++loops;
  }
  if (N == 0) {
    if (caption) caption->clear();
    if (comparison) comparison->clear();
    return 0.0;
  }
  const double m = std::sqrt(sum / N);
  const int others = N - loops;
  if (caption) {
    std::string c = "由";
    if (loops > 0) c += intText(loops) + "个闭合环角度";
    if (loops > 0 && others > 0) c += "与";
    if (others > 0) c += intText(others) + "个附合方位";
    if (loops > 0 && others > 0) c += "共" + intText(N) + "个";
    *caption = c + "闭合差计算的测角中误差(\")=";
  }
  if (comparison)
    *comparison =
        std::string(m <= settings.gradeSeconds ? "<" : ">") + fmtNum(12, 2, settings.gradeSeconds);
  return m;
}

// Two lines for each result, then a blank line and the precision line when at least one result had
// an angular closure.
std::vector<std::string> TplaneClosure::textOutput() const {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const std::string t = results[i].text(static_cast<int>(i) + 1);
    const std::size_t nl = t.find('\n');
    out.push_back(t.substr(0, nl));
    out.push_back(t.substr(nl + 1));
  }
  std::string caption, comparison;
  const double m = angularPrecision(&caption, &comparison);
  if (!caption.empty()) {
    out.push_back("");
    out.push_back(caption + fmtNum(12, 2, m) + comparison);
  }
  return out;
}

}  // namespace kvt
