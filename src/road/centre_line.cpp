/*
 * Turns the two intersection-point tables into element rows and recomputes the element chain.
 * calcRoadJDImpl fills a TjdGeometry (points, azimuths, turning angles, straights) and the curve
 * table, and roadJDToElementsImpl reads that geometry to emit straight, spiral and arc rows.
 * calcHwjdImpl computes each curve through TJDCurve and the chainage breaks, and
 * hwjdToElementsImpl emits rows from the rows it wrote back. Both converters record where each
 * curve's exit point should land (ThzCheck). transform_elmDef picks the source by page, then calls
 * closeElementChain, recalcElementChain and fillElementChnOuter in that order, and finally
 * compares the walked chain against the recorded exit points.
 */
#include "road/centre_line.h"

#include <cmath>

#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"

namespace kvt {

namespace {

constexpr double kOverlapTolerance = 1e-6;  // m: touching curves are not overlapping
constexpr double kHzTolerance = 0.001;      // m: element chain against the curve elements

std::string m3(double x) { return fmtNum(16, 3, x); }

// A row without a name is labelled by its number, so every message can point at a row.
std::string rowLabel(int num, const std::string& name) {
  return name.empty() ? "第" + std::to_string(num) + "行" : name;
}

// Where the element chain should arrive after a curve: the start of row `row` at `hz`.
struct ThzCheck {
  std::string name;
  // Set to rows.size() just before the straight after the curve is added, so it indexes that
  // straight, whose start point is the curve's exit.
  std::size_t row = 0;
  coor_2 hz;
};

// Filled by calcRoadJDImpl and read by roadJDToElementsImpl; the vectors are indexed by point
// (dir, alpha) or by curve (straight, hasElements), where curve c sits at point c+1.
struct TjdGeometry {
  std::vector<coor_2> pnt;       // all points, start and end included
  std::vector<double> dir;       // dir[i]: azimuth from point i-1 to i (i >= 1)
  std::vector<double> alpha;     // alpha[i]: signed turning angle at point i (1..n-2)
  std::vector<double> straight;  // straight[c]: straight before curve c; last one after the last
  // False for a curve refused for its radius, transition lengths or turning angle; straight stays
  // empty unless every entry is true.
  std::vector<bool> hasElements;
};

// Errors on single curves are collected with continue, so one call reports every bad curve; cal is
// assigned at the end whenever none of the early returns is taken, while straights and internal
// chainages are only computed when every curve has elements.
TroadRun calcRoadJDImpl(const TroadJDRows& jd, TroadCalRows& cal, TjdGeometry& g,
                        tPointBear* calFirstPnt, tPointBear* callastPnt) {
  TroadRun run;
  const std::size_t n = jd.size();
  if (n < 2) {
    run.error("交点表至少需要起点和终点两行");
    return run;
  }
  for (const TroadJDRow& r : jd) {
    if (!r.X || !r.Y) {
      run.error("交点表" + rowLabel(r.num, r.jdName) + "缺少坐标");
      return run;
    }
    g.pnt.push_back({*r.X, *r.Y});
  }
  // dir[0] stays 0 because the start has no incoming azimuth; alpha stays 0 at the start and end
  // because only interior points turn.
  g.dir.assign(n, 0.0);
  g.alpha.assign(n, 0.0);
  for (std::size_t i = 1; i < n; ++i) {
    const tdistance_azimuth da = inverseCoor(g.pnt[i - 1], g.pnt[i]);
    // A zero distance has no azimuth, so it is refused before the azimuth is used.
    if (da.distance <= 0.0) {
      run.error("交点 " + rowLabel(jd[i].num, jd[i].jdName) + " 与前一点重合");
      return run;
    }
    g.dir[i] = da.azimuth;
  }
  TroadCalRows out;
  // One row per point after the start; the end point's row is built and then dropped at the
  // pop_back, leaving n-2 rows, row c for point c+1.
  for (std::size_t i = 1; i < n; ++i) {
    TroadCalRow c;
    c.jdName = jd[i].jdName;
    c.X = jd[i].X;
    c.Y = jd[i].Y;
    c.R = jd[i].R;
    c.L1 = jd[i].L1;
    // An empty L2 repeats L1, giving a symmetric curve.
    c.L2 = jd[i].L2 ? jd[i].L2 : jd[i].L1;
    c.direction = rad2dms(g.dir[i]);
    if (i + 1 < n) {
      // Turn is outgoing minus incoming azimuth, normalised to a signed angle; a positive value
      // becomes kTurnRight when rows are emitted.
      g.alpha[i] = normSigned(false, g.dir[i + 1] - g.dir[i]);
      c.angle = rad2dms(g.alpha[i]);
    }
    out.push_back(c);
  }
  out.pop_back();  // the end point
  // n >= 2 here, so this cannot wrap around; with two rows there are no curves.
  const std::size_t curves = n - 2;
  std::vector<TJDElements> el(curves);
  g.hasElements.assign(curves, false);
  for (std::size_t c = 0; c < curves; ++c) {
    const std::size_t i = c + 1;
    TroadCalRow& row = out[c];
    const std::string name = rowLabel(jd[i].num, jd[i].jdName);
    const double r = row.R.value_or(0.0);
    // Missing transition lengths count as 0, that is, no transition.
    const double l1 = row.L1.value_or(0.0), l2 = row.L2.value_or(0.0);
    if (r <= 0.0) {
      run.error("交点 " + name + " 的曲线半径为0或负数，没有曲线要素");
      continue;
    }
    if (l1 < 0.0 || l2 < 0.0) {
      run.error("交点 " + name + " 的缓和曲线长度为负数");
      continue;
    }
    const auto e = calcJDElements(g.alpha[i], r, l1, l2);
    // An empty result is reported as a zero turning angle.
    if (!e) {
      run.error("交点 " + name + " 的转角为0，不能构成曲线");
      continue;
    }
    el[c] = *e;
    g.hasElements[c] = true;
    row.T = e->T1;
    row.L = e->L;
    row.T2 = e->T2;
    // ZH lies T1 back from the intersection point along the incoming azimuth (dir[i] - π); HZ lies
    // T2 forward along the outgoing azimuth dir[i] + alpha[i].
    const coor_2 zh = polarCoor(g.pnt[i], e->T1, g.dir[i] - kPi);
    const coor_2 hz = polarCoor(g.pnt[i], e->T2, g.dir[i] + g.alpha[i]);
    row.zhX = zh.x;
    row.zhY = zh.y;
    row.hzX = hz.x;
    row.hzY = hz.y;
  }
  // First and last point of the line with their azimuths.
  tPointBear first{g.pnt[0].x, g.pnt[0].y, g.dir[1]};
  tPointBear last{g.pnt[n - 1].x, g.pnt[n - 1].y, g.dir[n - 1]};
  // When the direction from the start point to the first ZH disagrees with the line's azimuth, as
  // judged by sameDirection(0.5, ...), the start lies past ZH, so the drawn start is moved 100 m
  // back from ZH along the azimuth.
  if (curves > 0 && g.hasElements[0]) {
    const coor_2 zh{*out[0].zhX, *out[0].zhY};
    if (!sameDirection(0.5, inverseCoor(g.pnt[0], zh).azimuth, first.b)) {
      const coor_2 p = polarCoor(zh, -100.0, first.b);
      first.x = p.x;
      first.y = p.y;
    }
  }
  // Same rule at the end: if the end point lies before the last HZ, the drawn end is placed 100 m
  // beyond HZ.
  if (curves > 0 && g.hasElements[curves - 1]) {
    const coor_2 hz{*out[curves - 1].hzX, *out[curves - 1].hzY};
    if (!sameDirection(0.5, inverseCoor(hz, g.pnt[n - 1]).azimuth, last.b)) {
      const coor_2 p = polarCoor(hz, 100.0, last.b);
      last.x = p.x;
      last.y = p.y;
    }
  }
  if (calFirstPnt) *calFirstPnt = first;
  if (callastPnt) *callastPnt = last;
  // Straights between the curves; neighbouring tangents must not overlap.
  bool allCurves = true;
  for (bool h : g.hasElements) allCurves = allCurves && h;
  // Straights need every tangent length, so they are skipped when a curve failed; the run has then
  // already failed.
  if (allCurves) {
    g.straight.assign(curves + 1, 0.0);
    // There are curves+1 straights: c = 0 runs from the start to the first curve, c = curves from
    // the last curve to the end. Example: d = 500, T2 of the curve before = 120, T1 of the curve
    // after = 150 gives a straight of 230; anything below -1e-6 means the tangents overlap.
    for (std::size_t c = 0; c <= curves; ++c) {
      const std::size_t i = c + 1;  // the straight ends at point i
      const double d = pointDist(g.pnt[i - 1], g.pnt[i]);
      const double tBefore = c > 0 ? el[c - 1].T2 : 0.0;
      const double tAfter = c < curves ? el[c].T1 : 0.0;
      g.straight[c] = d - tBefore - tAfter;
      if (g.straight[c] < -kOverlapTolerance) {
        const std::string a = rowLabel(jd[i - 1].num, jd[i - 1].jdName);
        const std::string b = rowLabel(jd[i].num, jd[i].jdName);
        if (c == 0)
          run.error("起点 " + a + " 与交点 " + b + " 的曲线重叠：切线长 " + m3(tAfter) +
                    " 大于两点间距 " + m3(d));
        else if (c == curves)
          run.error("交点 " + a + " 的曲线与终点 " + b + " 重叠：切线长 " + m3(tBefore) +
                    " 大于两点间距 " + m3(d));
        else
          run.error("交点 " + a + " 与 " + b + " 的曲线重叠：切线长之和 " + m3(tBefore + tAfter) +
                    " 大于交点间距 " + m3(d));
      }
    }
    // Internal chainage is 10000 at the first ZH, not at the start point; each later ZH is the
    // previous HZ plus the straight between. Example: first curve L = 200 gives hzC 10200, and a
    // 230 m straight puts the next ZH at 10430.
    double hzPrev = 0.0;
    for (std::size_t c = 0; c < curves; ++c) {
      const double zhC = c == 0 ? 10000.0 : hzPrev + g.straight[c];
      out[c].zhC = zhC;
      out[c].hzC = zhC + el[c].L;
      hzPrev = zhC + el[c].L;
    }
  }
  cal = std::move(out);
  return run;
}

// Emits a start straight, then per curve an optional entry spiral, an arc, an optional exit
// spiral, a check and a straight. It relies on calcRoadJDImpl having succeeded, which guarantees
// g.straight and each curve's R, hzX and hzY are set.
TroadRun roadJDToElementsImpl(const TroadJDRows& jd, TroadCalRows& cal, TelmRows& elements,
                              std::vector<ThzCheck>& checks, tPointBear* calFirstPnt,
                              tPointBear* callastPnt) {
  TjdGeometry g;
  TroadRun run = calcRoadJDImpl(jd, cal, g, calFirstPnt, callastPnt);
  // Stops when the curve table failed, since g.straight may then be empty.
  if (!run.ok) {
    run.runInfo.push_back("交点法定义没有转换到积木法");
    return run;
  }
  const std::size_t curves = jd.size() - 2;
  TelmRows rows;
  int num = 0;
  // Rows are numbered from 0 in the order they are added.
  auto add = [&rows, &num](TelmRow r) {
    r.num = num++;
    rows.push_back(std::move(r));
  };
  TelmRow start;
  start.crvname = jd[0].jdName;
  start.X = g.pnt[0].x;
  start.Y = g.pnt[0].y;
  start.b = rad2dms(g.dir[1]);
  // The start row's R holds the continuous chainage of the start.
  start.Chainage = jd[0].R.value_or(0.0);
  start.linetype = kLineStraight;
  start.R = 0.0;
  start.S = g.straight[0];
  add(start);
  for (std::size_t c = 0; c < curves; ++c) {
    const std::size_t i = c + 1;
    const TroadCalRow& cr = cal[c];
    const std::string lr = g.alpha[i] > 0.0 ? kTurnRight : kTurnLeft;
    const double r = *cr.R;
    // The entry spiral starts on the straight (R 0); recalcElementChain takes its end radius from
    // the arc row that follows.
    if (cr.L1.value_or(0.0) > 0.0) {
      TelmRow t;
      t.crvname = cr.jdName;
      t.linetype = kLineSpiral;
      t.LR = lr;
      t.R = 0.0;
      t.S = *cr.L1;
      add(t);
    }
    // The arc gets no length; recalcElementChain derives it from the negative total angle after
    // subtracting the spirals' own turning.
    TelmRow a;
    a.crvname = cr.jdName;
    a.linetype = kLineArc;
    a.LR = lr;
    a.R = r;
    a.angle = rad2dms(-std::abs(g.alpha[i]));  // negative: the total turning of the curve
    add(a);
    if (cr.L2.value_or(0.0) > 0.0) {
      TelmRow t;
      t.crvname = cr.jdName;
      t.linetype = kLineSpiral;
      t.LR = lr;
      // The exit spiral starts at the arc radius and ends on the following straight (radius 0).
      t.R = r;
      t.S = *cr.L2;
      add(t);
    }
    checks.push_back({rowLabel(jd[i].num, jd[i].jdName), rows.size(), {*cr.hzX, *cr.hzY}});
    TelmRow s;
    s.linetype = kLineStraight;
    s.R = 0.0;
    // Straight c+1 runs from this curve to the next one, or to the end point after the last curve.
    s.S = g.straight[c + 1];
    add(s);
  }
  elements = std::move(rows);
  return run;
}

// One accepted highway curve: its row index, signed turn, radius, transition lengths, the radius
// where the entry transition starts (rA) and where the exit transition ends (rD), and the computed
// TJDCurve.
struct ThwCurve {
  std::size_t row = 0;
  double alpha = 0.0, r = 0.0, ls1 = 0.0, ls2 = 0.0, rA = 0.0, rD = 0.0;
  TJDCurve curve;
};

// Works on a copy and writes rowsIn back only when everything succeeded. Order: azimuths and
// distances, turning angles, start chainage through the breaks, curves walking forward with the
// running chainage q, then the straights (BL) between curves.
TroadRun calcHwjdImpl(ThwjdRows& rowsIn, const TchnRows& breaks, bool ignoreDKPrix,
                      std::vector<ThwCurve>& curves) {
  TroadRun run;
  ThwjdRows rows = rowsIn;
  const std::size_t n = rows.size();
  if (n < 2) {
    run.error("公路交点表至少需要起点和终点两行");
    return run;
  }
  std::vector<coor_2> p;
  for (const ThwjdRow& r : rows) {
    if (!r.JDX || !r.JDY) {
      run.error("公路交点表" + rowLabel(r.num, r.JDname) + "缺少坐标");
      return run;
    }
    p.push_back({*r.JDX, *r.JDY});
  }
  std::vector<double> az(n, 0.0), alpha(n, 0.0);
  // Runs from the last segment back to the first; az[i] is the azimuth from point i to i+1, and
  // JDL of row i is the distance to the next point.
  for (std::size_t i = n - 1; i-- > 0;) {
    const tdistance_azimuth da = inverseCoor(p[i], p[i + 1]);
    if (da.distance <= 0.0) {
      run.error("交点 " + rowLabel(rows[i + 1].num, rows[i + 1].JDname) + " 与前一点重合");
      return run;
    }
    az[i] = da.azimuth;
    rows[i].azimuth = rad2dms(da.azimuth);
    rows[i].JDL = da.distance;
  }
  for (std::size_t i = 1; i + 1 < n; ++i) {
    // Turn is outgoing az[i] minus incoming az[i-1].
    alpha[i] = normSigned(false, az[i] - az[i - 1]);
    rows[i].angle = rad2dms(alpha[i]);
  }
  const std::string startText = trim(rows[0].JDCOuter);
  if (startText.empty()) {
    run.error("公路交点表第一行须输入起点的交点桩号");
    return run;
  }
  // The printed start chainage is converted to continuous chainage through the break table.
  const auto jdc0 = chainageIner(breaks, startText, ignoreDKPrix);
  if (!jdc0) {
    run.error("起点交点桩号 " + startText + " 不在断链表的任何一链内");
    return run;
  }
  rows[0].JDC = *jdc0;
  // q becomes the chainage of the first intersection point: start chainage plus the first segment
  // length.
  double q = *jdc0 + *rows[0].JDL;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    ThwjdRow& row = rows[i];
    const std::string name = rowLabel(row.num, row.JDname);
    row.JDC = q;
    ThwCurve c;
    c.row = i;
    c.alpha = alpha[i];
    c.r = row.R.value_or(0.0);
    c.ls1 = row.LS1.value_or(0.0);
    c.ls2 = row.LS2.value_or(0.0);
    if (c.r <= 0.0) {
      run.error("交点 " + name + " 的半径R为0或负数");
      continue;
    }
    // Radius at the straight-side end of a transition. With no transition it returns r, which is
    // only refused further down when a length is given. An empty A, or one with A²/R within 0.01
    // of the length, gives 0 for a complete transition; otherwise the transition is incomplete and
    // starts at the neighbour row's R. Example: R = 400, LS = 100, A = 200 gives 100, complete; A
    // = 250 gives 156.25, so it takes the neighbour's R.
    auto outer = [&c](double ls, const std::optional<double>& aa,
                      const std::optional<double>& neighbourR) {
      if (ls <= 0.0) return c.r;
      const double a = aa.value_or(0.0);
      if (a <= 0.0 || std::abs(a * a / c.r - ls) <= 0.01) return 0.0;
      return neighbourR.value_or(0.0);
    };
    // Rows i-1 and i+1 exist because i runs from 1 to n-2.
    c.rA = outer(c.ls1, row.A1, rows[i - 1].R);
    c.rD = outer(c.ls2, row.A2, rows[i + 1].R);
    // With a transition present, rA equals r only when the neighbour's radius equals this curve's
    // radius.
    if (c.ls1 > 0.0 && c.rA == c.r) {
      run.error("交点 " + name + " 的第一缓和曲线两端半径相等(R=" + m3(c.r) +
                ")，那是圆曲线，不是缓和曲线");
      continue;
    }
    if (c.ls2 > 0.0 && c.rD == c.r) {
      run.error("交点 " + name + " 的第二缓和曲线两端半径相等(R=" + m3(c.r) +
                ")，那是圆曲线，不是缓和曲线");
      continue;
    }
    // az[i] - alpha equals the incoming azimuth az[i-1], and q is this intersection point's
    // chainage.
    c.curve = TJDCurve::create(p[i], c.alpha, c.r, c.ls1, c.ls2, c.rA, c.rD, az[i] - c.alpha, q,
                               row.JDname);
    if (c.curve.haveError) {
      run.error("交点 " + name + "：" + c.curve.errorText);
      continue;
    }
    const TJDCurve& jc = c.curve;
    row.T1 = jc.T1;
    row.T2 = jc.T2;
    row.L = jc.curveLength;
    // Example: q = 1500, T1 = 210, LS1 = 100, arc 150, LS2 = 100 gives TS 1290, SC 1390, CS 1540,
    // ST 1640.
    row.TS = q - jc.T1;
    row.SC = *row.TS + c.ls1;
    row.CS = *row.SC + jc.ARCLength;
    row.ST = *row.CS + c.ls2;
    row.Xa = jc.curveAB.startPnt.x;
    row.Ya = jc.curveAB.startPnt.y;
    row.Xb = jc.curveBC.startPnt.x;
    row.Yb = jc.curveBC.startPnt.y;
    row.AzimB = rad2dms(normRadC(jc.curveBC.startPnt.b));
    row.Xc = jc.curveCD.startPnt.x;
    row.Yc = jc.curveCD.startPnt.y;
    row.azimC = rad2dms(normRadC(jc.curveCD.startPnt.b));
    const coor_2 hz = polarCoor(p[i], jc.T2, az[i]);
    row.Xd = hz.x;
    row.Yd = hz.y;
    // Next chainage: back to TS, along the whole curve, back by T2 to the intersection point, then
    // the full distance on. Example: 1500 - 210 + 350 - 210 + 800 = 2230.
    q = q - jc.T1 + jc.curveLength - jc.T2 + *row.JDL;
    curves.push_back(c);
  }
  // Straights need TS and ST of every curve, so any curve error stops here.
  if (!run.ok) return run;
  rows[n - 1].JDC = q;
  // Straights between the curves.
  const std::size_t nc = n - 2;
  auto label = [&rows](std::size_t i) { return rowLabel(rows[i].num, rows[i].JDname); };
  // The first straight runs from the start to the first TS, or to the end point when there are no
  // curves.
  rows[0].BL = (nc > 0 ? *rows[1].TS : *rows[n - 1].JDC) - *rows[0].JDC;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    // Row i's straight runs from its ST to the next TS or to the end; row 0 has no ST, hence i >
    // 0.
    if (i > 0) rows[i].BL = (i + 1 < n - 1 ? *rows[i + 1].TS : *rows[n - 1].JDC) - *rows[i].ST;
    if (*rows[i].BL < -kOverlapTolerance) {
      // Sums the tangents that share this segment, for the message.
      const double t = (i > 0 ? *rows[i].T2 : 0.0) + (i + 1 < n - 1 ? *rows[i + 1].T1 : 0.0);
      const std::string what = i == 0           ? "起点 " + label(0) + " 与交点 " + label(1)
                               : i + 1 == n - 1 ? "交点 " + label(i) + " 与终点 " + label(i + 1)
                                                : "交点 " + label(i) + " 与 " + label(i + 1);
      run.error(what + " 的曲线重叠：切线长之和 " + m3(t) + " 大于交点间距 " + m3(*rows[i].JDL));
    }
  }
  if (run.ok) rowsIn = std::move(rows);
  return run;
}

// Reads hw after calcHwjdImpl has written it back, so JDC, BL, L and Xd/Yd are filled for every
// curve row.
TroadRun hwjdToElementsImpl(ThwjdRows& hw, const TchnRows& breaks, bool ignoreDKPrix,
                            TelmRows& elements, std::vector<ThzCheck>& checks) {
  std::vector<ThwCurve> curves;
  TroadRun run = calcHwjdImpl(hw, breaks, ignoreDKPrix, curves);
  if (!run.ok) {
    run.runInfo.push_back("公路交点法定义没有转换到积木法");
    return run;
  }
  TelmRows rows;
  int num = 0;
  auto add = [&rows, &num](TelmRow r) {
    r.num = num++;
    rows.push_back(std::move(r));
  };
  TelmRow start;
  start.crvname = hw[0].JDname;
  start.X = hw[0].JDX;
  start.Y = hw[0].JDY;
  start.b = hw[0].azimuth;
  start.Chainage = hw[0].JDC;
  start.S = hw[0].BL;
  start.R = 0.0;
  start.linetype = kLineStraight;
  start.Tp = "起点";
  add(start);
  for (std::size_t k = 0; k < curves.size(); ++k) {
    const ThwCurve& c = curves[k];
    const ThwjdRow& row = hw[c.row];
    const std::string lr = c.alpha > 0.0 ? kTurnRight : kTurnLeft;
    if (c.ls1 > 0.0) {
      // The start radius is written also when it is 0 (a complete transition), so that a
      // transition right after the arc of the curve before does not take that arc's radius.
      TelmRow t;
      t.crvname = row.JDname;
      t.linetype = kLineSpiral;
      t.LR = lr;
      t.R = c.rA;
      t.S = c.ls1;
      add(t);
    }
    TelmRow a;
    a.crvname = row.JDname;
    a.linetype = kLineArc;
    a.LR = lr;
    a.R = c.r;
    // Arc length is the curve length minus both transitions.
    a.S = *row.L - c.ls1 - c.ls2;
    add(a);
    if (c.ls2 > 0.0) {
      TelmRow t;
      t.crvname = row.JDname;
      t.linetype = kLineSpiral;
      t.LR = lr;
      t.R = c.r;
      t.S = c.ls2;
      add(t);
      if (c.rD != 0.0) {
        // A transition ends at the radius of the next row: an incomplete exit transition
        // gets an arc of length 0 with its end radius.
        TelmRow e;
        e.crvname = row.JDname;
        e.linetype = kLineArc;
        e.LR = lr;
        e.R = c.rD;
        e.S = 0.0;
        add(e);
      }
    }
    checks.push_back({rowLabel(row.num, row.JDname), rows.size(), {*row.Xd, *row.Yd}});
    const double bl = row.BL.value_or(0.0);
    const bool lastCurve = k + 1 == curves.size();
    // A zero straight between touching curves is left out, but after the last curve a straight is
    // always added, at least 0.0001 m long.
    if (bl > 0.0 || lastCurve) {
      TelmRow s;
      s.linetype = kLineStraight;
      s.R = 0.0;
      s.S = bl > 0.0 ? bl : 0.0001;
      add(s);
    }
  }
  elements = std::move(rows);
  return run;
}

// Gives the letters that main-point names are built from, previous letter then current, e.g. "ZH"
// for a spiral after a straight.
char elementLetter(Tcurvetype t) {
  switch (t) {
    case Tcurvetype::arc: return 'Y';
    case Tcurvetype::spiral: return 'H';
    default: return 'Z';
  }
}

// Same turn as the neighbour: equal given turns, or either left empty ("as the row before").
bool sameTurn(const TelmRow& a, const TelmRow& b) {
  return a.LR.empty() || b.LR.empty() || a.LR == b.LR;
}

}  // namespace

// The public wrappers drop the geometry and exit-point checks, which only transform_elmDef uses.
TroadRun calcRoadJD(const TroadJDRows& jd, TroadCalRows& cal, tPointBear* calFirstPnt,
                    tPointBear* callastPnt) {
  TjdGeometry g;
  return calcRoadJDImpl(jd, cal, g, calFirstPnt, callastPnt);
}

TroadRun roadJDToElements(const TroadJDRows& jd, TroadCalRows& cal, TelmRows& elements) {
  std::vector<ThzCheck> checks;
  return roadJDToElementsImpl(jd, cal, elements, checks, nullptr, nullptr);
}

TroadRun calcHwjd(ThwjdRows& rows, const TchnRows& breaks, bool ignoreDKPrix) {
  std::vector<ThwCurve> curves;
  return calcHwjdImpl(rows, breaks, ignoreDKPrix, curves);
}

TroadRun hwjdToElements(ThwjdRows& rows, const TchnRows& breaks, bool ignoreDKPrix,
                        TelmRows& elements) {
  std::vector<ThzCheck> checks;
  return hwjdToElementsImpl(rows, breaks, ignoreDKPrix, elements, checks);
}

// Works on a copy: spiral radii and angles or lengths first, then arc lengths (which need the
// spiral angles), then checks, then the walk from the first row's point and azimuth. rowsIn is
// replaced only when no error was raised.
TroadRun recalcElementChain(TelmRows& rowsIn, bool recomputeCoords, bool writeAngles,
                            bool fromIntersectionPoints) {
  TroadRun run;
  if (rowsIn.empty()) return run;
  TelmRows rows = rowsIn;
  const std::size_t n = rows.size();
  auto label = [&rows, fromIntersectionPoints](std::size_t i) {
    if (fromIntersectionPoints && !rows[i].crvname.empty()) return "交点 " + rows[i].crvname;
    return "元素表第" + std::to_string(rows[i].num) + "行";
  };
  // Turn direction of every row: an empty LR repeats the last given one.
  std::vector<int> k(n, 1);
  int last = 1;
  for (std::size_t i = 0; i < n; ++i) {
    // Only a non-zero turn updates last, so rows before any given turn use 1.
    if (const int t = turnOf(rows[i].LR); t != 0) last = t;
    k[i] = last;
  }
  std::vector<Tcurvetype> type(n);
  for (std::size_t i = 0; i < n; ++i) type[i] = lineTypeOf(rows[i].linetype);

  // 1. Transitions: start radius, angle or length.
  std::vector<double> theta(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    if (type[i] != Tcurvetype::spiral) continue;
    TelmRow& r = rows[i];
    double r1 = 0.0;
    // Start radius: the given one, else the preceding arc's radius when it turns the same way,
    // else 0 (straight). It is written back, so later steps and the radius check see it.
    if (r.R) {
      r1 = *r.R;
    } else if (i > 0 && type[i - 1] == Tcurvetype::arc && sameTurn(rows[i - 1], r)) {
      r1 = rows[i - 1].R.value_or(0.0);
    }
    r.R = r1;
    double r2 = 0.0;
    if (i + 1 < n && type[i + 1] == Tcurvetype::arc && sameTurn(rows[i + 1], r))
      r2 = rows[i + 1].R.value_or(0.0);
    if (r1 < 0.0 || r2 < 0.0) {
      run.error(label(i) + "：缓和曲线的半径不能为负数");
      continue;
    }
    if (r.S) {
      // With a length, the angle follows from the length and both end radii.
      theta[i] = spiralAngle(*r.S, r1, r2);
      if (writeAngles) r.angle = rad2dms(theta[i]);
    } else {
      // Without a length it is derived from the angle; with one radius 0 this is S = 2Rθ, e.g. r1
      // = 0, r2 = 400, θ = 0.125 rad gives S = 100.
      theta[i] = dms2radC(r.angle.value_or(0.0));
      if (r1 != 0.0 && r2 != 0.0)
        r.S = 2.0 * r1 * r2 * theta[i] / (r1 + r2);
      else if (r1 != 0.0)
        r.S = 2.0 * r1 * theta[i];
      else
        r.S = 2.0 * r2 * theta[i];
    }
  }
  // 2. Arcs: angle or length; a negative angle is the total turning of the curve, of which
  // the adjacent transitions of the same turn take their own share.
  for (std::size_t i = 0; i < n; ++i) {
    if (type[i] != Tcurvetype::arc) continue;
    TelmRow& r = rows[i];
    const double rad = r.R.value_or(0.0);
    if (rad <= 0.0) {
      run.error(label(i) + "：圆曲线的半径必须大于0");
      continue;
    }
    // A given length wins over any given angle.
    if (r.S) {
      if (writeAngles) r.angle = rad2dms(*r.S / rad);
      continue;
    }
    double th = dms2radC(r.angle.value_or(0.0));
    // Example: total 0.6 rad with spirals of 0.125 rad on both sides leaves 0.35 rad; with R = 400
    // the arc is 140 m.
    if (th < 0.0) {
      const double before = i > 0 && type[i - 1] == Tcurvetype::spiral && sameTurn(rows[i - 1], r)
                                ? theta[i - 1]
                                : 0.0;
      const double after =
          i + 1 < n && type[i + 1] == Tcurvetype::spiral && sameTurn(rows[i + 1], r) ? theta[i + 1]
                                                                                     : 0.0;
      th = std::abs(th) - before - after;
      if (th < 0.0) {
        run.error(label(i) + "：两端缓和曲线的转角之和大于曲线的总转角");
        continue;
      }
      if (writeAngles) r.angle = rad2dms(th);
    }
    r.S = rad * th;
  }
  // A transition needs two different radii at its ends.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (type[i] != Tcurvetype::spiral) continue;
    // The next row's R is the end radius, 0 when a straight follows.
    const double r1 = rows[i].R.value_or(0.0), r2 = rows[i + 1].R.value_or(0.0);
    if (r1 == r2 && r1 != 0.0)
      run.error(label(i) + "：缓和曲线两端半径相等(R=" + m3(r1) + ")，那是圆曲线，不是缓和曲线");
    else if (r1 == 0.0 && r2 == 0.0)
      run.error(label(i) + "：缓和曲线两端都接直线(半径都为无穷大)");
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (rows[i].S && (!std::isfinite(*rows[i].S) || *rows[i].S < 0.0))
      run.error(label(i) + "：长度为负数");
  }
  const TelmRow& first = rows[0];
  if (!first.X || !first.Y || !first.b) run.error("元素表第一行须输入起点坐标和起点处的切线方位");
  if (!run.ok) return run;

  // 3. Coordinates, azimuths and chainages from the first row.
  tPointBear p{*first.X, *first.Y, dms2radC(*first.b)};
  double chn = first.Chainage.value_or(0.0);
  char prevLetter = 'Z';
  for (std::size_t i = 0; i < n; ++i) {
    TelmRow& r = rows[i];
    // Without recomputeCoords, typed coordinates reset the walk, so the chain restarts at each
    // given point.
    if (recomputeCoords || !r.X || !r.Y) {
      r.X = p.x;
      r.Y = p.y;
    } else {
      p.x = *r.X;
      p.y = *r.Y;
    }
    r.b = rad2dms(normRadC(p.b));
    r.Chainage = chn;
    const char letter = elementLetter(type[i]);
    // A typed main-point name is kept; prevLetter starts at 'Z', so the first row is named as if a
    // straight came before it.
    if (r.Tp.empty()) r.Tp = std::string{prevLetter, letter};
    prevLetter = letter;
    const double s = r.S.value_or(0.0);
    if (type[i] == Tcurvetype::arc) {
      // R is set here because every arc passed the radius check.
      p = arcPoint(p, k[i], s, *r.R);
    } else if (type[i] == Tcurvetype::spiral) {
      // A spiral in the last row has no end radius, so the walk stops there without advancing the
      // chainage.
      if (i + 1 == n) break;
      p = spiralPoint(p, k[i], s, s, r.R.value_or(0.0), rows[i + 1].R.value_or(0.0));
    } else {
      p = linePoint(p, s);
    }
    chn += s;
  }
  rowsIn = std::move(rows);
  return run;
}

// Appends a zero-length straight to carry the end point, unless the last row already is one, so
// repeated calls add at most one row.
void closeElementChain(TelmRows& rows) {
  if (!rows.empty() && lineTypeOf(rows.back().linetype) == Tcurvetype::beeline &&
      rows.back().S.value_or(0.0) == 0.0) {
    return;
  }
  TelmRow r;
  r.num = rows.empty() ? 0 : rows.back().num + 1;
  r.linetype = kLineStraight;
  r.R = 0.0;
  r.S = 0.0;
  rows.push_back(r);
}

void fillElementChnOuter(TelmRows& rows, const TchnRows& breaks) {
  for (TelmRow& r : rows) {
    // A chainage that no chain holds gets an empty string.
    const auto t = r.Chainage ? chainageOuter(breaks, *r.Chainage) : std::nullopt;
    r.chnOuter = t ? *t : std::string();
  }
}

// Rows are built in a local table and the element table is replaced only after conversion and
// recomputation both succeeded.
TtransformResult transform_elmDef(TroadTables& t, TroadPage page, bool ignoreDKPrix) {
  TtransformResult res;
  TelmRows rows;
  std::vector<ThzCheck> checks;
  TroadRun conv;
  auto fromJD = [&] {
    conv =
        roadJDToElementsImpl(t.roadJD, t.roadcal, rows, checks, &res.calFirstPnt, &res.callastPnt);
    res.CenterLineDefType = defRoadJD;
  };
  auto fromHwjd = [&] {
    conv = hwjdToElementsImpl(t.hwjd, t.chn, ignoreDKPrix, rows, checks);
    res.CenterLineDefType = defHwjd;
  };
  switch (page) {
    case TroadPage::jd: fromJD(); break;
    case TroadPage::hwjd: fromHwjd(); break;
    case TroadPage::elements:
      // The elements page prefers the intersection-point table when it has at least two rows, then
      // the highway table, and only then uses the typed element table as is.
      if (t.roadJD.size() >= 2)
        fromJD();
      else if (t.hwjd.size() >= 2)
        fromHwjd();
      else {
        rows = t.elm;
        res.CenterLineDefType = defElements;
      }
      break;
    case TroadPage::other: return res;
  }
  res.runInfo = conv.runInfo;
  if (!conv.ok) {
    res.ok = false;
    return res;
  }
  if (rows.empty()) {
    res.error("元素表为空，没有可计算的线路");
    return res;
  }
  // Closed before recomputation, so the final empty straight receives the end point's coordinates
  // and chainage.
  closeElementChain(rows);
  const TroadRun rc = recalcElementChain(rows, true, true, res.CenterLineDefType != defElements);
  for (const std::string& l : rc.runInfo) res.runInfo.push_back(l);
  if (!rc.ok) {
    res.ok = false;
    return res;
  }
  // Each curve's exit from the closed-form elements is compared with the walked start of the
  // straight after it; differences over 1 mm are reported but do not fail the result.
  for (const ThzCheck& c : checks) {
    if (c.row >= rows.size()) continue;
    const double d = pointDist({rows[c.row].X.value_or(0.0), rows[c.row].Y.value_or(0.0)}, c.hz);
    if (d > kHzTolerance)
      res.runInfo.push_back("交点 " + c.name + "：积木法推算的HZ点与曲线要素计算的HZ点相差 " +
                            fmtNum(16, 4, d) + " m");
  }
  fillElementChnOuter(rows, t.chn);
  t.elm = std::move(rows);
  return res;
}

}  // namespace kvt
