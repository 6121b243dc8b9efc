/*
 * Computes statistics and comparisons over the tables of a GNSS adjustment: side and angle errors
 * from adjusted grid coordinates and their cofactors, the weakest point and sides against a
 * precision grade, re-survey comparisons of original (XD, YD) and new (XF, YF) coordinates,
 * three-dimensional transformations with four or seven parameters, and height fitting. Every
 * public function reads and writes cells by field name through the small helpers below, visits
 * rows in view order, and holds a Table::UpdateGuard while it writes. Some calls feed others: the
 * pair fillers build the rows that sideStatistics and compareSides fill, and the X, Y, dx and dy
 * written by compareCoordinates or compareBySimilarity are what compareSides, splitAlongAcross and
 * countOver read. The two height functions share heightRows for their rows and samples.
 */
#include "gnss/gps_stats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "adjust/point_names.h"
#include "adjust/precision.h"
#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"
#include "geodesy/coord_trans.h"
#include "table/table_exchange.h"
#include "storage/rounding.h"

namespace kvt {

namespace {

// Names are trimmed and folded through foldPointName before comparison, so two spellings that fold
// alike are the same point in every map and set below.
std::string key(std::string_view s) { return foldPointName(trim(s)); }

// A field the table lacks reads as an empty string, as does a cell whose text is only blanks.
std::string text(const Table& t, int row, std::string_view f) {
  const int i = t.fieldIndex(f);
  if (i < 0) return {};
  return trim(valueToText(t.storedValue(row, i)));
}

// A number of a stored cell; nullopt when empty or not a finite number.
std::optional<double> num(const Table& t, int row, std::string_view f) {
  // A missing field gives nullopt. A stored double is taken as it is, a 64-bit integer is
  // converted, and anything else goes through its text. A NaN or infinite value is refused, so
  // such a cell counts as empty everywhere below.
  const int i = t.fieldIndex(f);
  if (i < 0) return std::nullopt;
  const Value& v = t.storedValue(row, i);
  if (isNull(v)) return std::nullopt;
  double out = 0;
  if (const double* d = std::get_if<double>(&v))
    out = *d;
  else if (const std::int64_t* n = std::get_if<std::int64_t>(&v))
    out = static_cast<double>(*n);
  else if (!tryTxtToFloat(trim(valueToText(v)), out))
    return std::nullopt;
  if (!std::isfinite(out)) return std::nullopt;
  return out;
}

// A missing field, or any text other than the four accepted ones, reads as false.
bool flag(const Table& t, int row, std::string_view f) {
  const int i = t.fieldIndex(f);
  if (i < 0) return false;
  const Value& v = t.storedValue(row, i);
  if (const bool* b = std::get_if<bool>(&v)) return *b;
  const std::string s = trim(valueToText(v));
  return s == "1" || s == "true" || s == "True" || s == "√";
}

void put(Table& t, int row, std::string_view f, const Value& v) {
  t.setStoredValue(row, t.fieldIndex(f), v);
}
void putNum(Table& t, int row, std::string_view f, double v) { put(t, row, f, Value{v}); }
// Writes a default-constructed Value into the cell.
void clear(Table& t, int row, std::string_view f) { put(t, row, f, Value{}); }

// Stored rows in view order (the order the user sees).
std::vector<int> viewRows(const Table& t) {
  // Maps each view position through storedIndex, so callers follow the order the user sees while
  // writing with stored indices.
  std::vector<int> r;
  for (int i = 0; i < t.rowCount(); ++i) r.push_back(t.storedIndex(i));
  return r;
}

// Converts to d.mmss through rad2dmsC and rounds. With 6 decimals, the last two digits hold
// hundredths of a second.
double dmsOf(double rad, int decimals) { return roundTo(decimals, rad2dmsC(rad, false)); }

// Angle into (−π, π].
double wrapSigned(double a) {
  // fmod keeps the sign of a, so both ends need a turn added or taken away. For example 3π/2
  // becomes −π/2, and −π becomes +π.
  a = std::fmod(a, kTwoPi);
  if (a > kPi) a -= kTwoPi;
  if (a <= -kPi) a += kTwoPi;
  return a;
}

// q is the point's position in the point list. The code takes rows 2q and 2q+1 of the cofactor
// matrix as belonging to the point.
struct GridPoint {
  coor_2 p;
  int q = -1;  // index into Q (−1: no rows)
};

// The grid points by name with their Q index.
std::map<std::string, GridPoint> gridPoints(const TgridCov& g) {
  // Without a grid table there are no points, and every statistic below skips its rows.
  std::map<std::string, GridPoint> out;
  if (!g.grid) return out;
  // order is each point's index in g.pnts, which is the order the cofactor rows follow.
  std::map<std::string, int> order;
  if (g.pnts)
    for (std::size_t i = 0; i < g.pnts->size(); ++i)
      order.emplace(key((*g.pnts)[i]), static_cast<int>(i));
  // The usable size is the smaller dimension of Q when Q is present, qRows when only the entry
  // function is set, and 0 when neither is set.
  const std::size_t qn = g.Q ? std::min(g.Q->rows(), g.Q->cols()) : g.q ? g.qRows : 0;
  for (int r : viewRows(*g.grid)) {
    const auto x = num(*g.grid, r, "x"), y = num(*g.grid, r, "y");
    const std::string n = key(text(*g.grid, r, "pntName"));
    // Rows lacking either coordinate or a name give no point.
    if (!x || !y || n.empty()) continue;
    GridPoint gp;
    gp.p = {*x, *y};
    const auto it = order.find(n);
    // q is set only when both of the point's rows exist. Index 4, for example, needs qn ≥ 10. A
    // point without rows still has its position, so its distances and azimuths are still computed.
    if (it != order.end() && static_cast<std::size_t>(2 * it->second + 1) < qn) gp.q = it->second;
    // emplace keeps the first row of a name that appears twice.
    out.emplace(n, gp);
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- side and angle statistics

int fillSidePairs(Table& da, const Table& vct) {
  // Rebuilds da from the vector table: it is emptied, then one row is added per distinct ordered
  // (this, that) pair of folded names, numbered 1, 2, … in view order. A→B and B→A are separate
  // pairs, and vectors with an empty end are skipped. Returns the number of rows written.
  Table::UpdateGuard guard(da);
  da.emptyTable();
  std::set<std::pair<std::string, std::string>> seen;
  std::int64_t n = 0;
  for (int r : viewRows(vct)) {
    const std::string a = text(vct, r, "this"), b = text(vct, r, "that");
    if (a.empty() || b.empty()) continue;
    if (!seen.emplace(key(a), key(b)).second) continue;
    const int row = da.appendStoredRow({});
    put(da, row, "num", Value{++n});
    put(da, row, "this", Value{a});
    put(da, row, "that", Value{b});
  }
  return static_cast<int>(n);
}

// Fills each side of da with distance and azimuth from the grid points and, when errors is set,
// with its precision. mode picks what the three error columns hold, absolute side errors or
// relative ellipse axes and orientation, and their labels change with it. Sides whose ends are not
// both grid points are left as they are.
void sideStatistics(Table& da, const TgridCov& g, TsideErrMode mode, bool errors) {
  const bool rel = mode == TsideErrMode::relEllipse;
  da.setFieldLabel(da.fieldIndex("derr"), rel ? "E(mm)" : "Ms(mm)");
  da.setFieldLabel(da.fieldIndex("aerr"), rel ? "F(mm)" : "Ma(\")");
  da.setFieldLabel(da.fieldIndex("ppm"), rel ? "T(d.m)" : "ppm(mm/km)");
  const auto pts = gridPoints(g);
  Table::UpdateGuard guard(da);
  for (int r = 0; r < da.storedRowCount(); ++r) {
    const auto a = pts.find(key(text(da, r, "this")));
    const auto b = pts.find(key(text(da, r, "that")));
    if (a == pts.end() || b == pts.end()) continue;
    const tdistance_azimuth s = inverseCoor(a->second.p, b->second.p);
    putNum(da, r, "dist", roundTo(4, s.distance));
    putNum(da, r, "azim", dmsOf(s.azimuth, 6));
    if (!errors) continue;
    // The error cells are cleared first, so a side skipped below shows no value from an earlier
    // run.
    for (const char* f : {"derr", "aerr", "K", "ppm"}) clear(da, r, f);
    // A side goes on when at least one end has cofactor rows; the other end is then passed with q
    // = −1.
    if ((!g.Q && !g.q) || (a->second.q < 0 && b->second.q < 0)) continue;
    try {
      if (!rel) {
        const lineErrorPair e =
            g.Q ? lineErrors(*g.Q, a->second.q, b->second.q, g.k, a->second.p, b->second.p)
                : lineErrors(g.q, a->second.q, b->second.q, g.k, a->second.p, b->second.p);
        // Non-finite or vanishing errors leave the cells empty rather than writing zeros or
        // infinite ratios.
        if (!std::isfinite(e.distance) || !std::isfinite(e.azimuth) || e.distance < 1e-20 ||
            e.azimuth < 1e-20)
          continue;
        // Worked example: a side of 2000 m with e.distance 0.004 m gives derr 4.00 mm, K 500000.0
        // and ppm 2.00.
        putNum(da, r, "derr", roundTo(2, e.distance * 1000));
        putNum(da, r, "aerr", roundTo(2, e.azimuth));
        putNum(da, r, "K", roundTo(1, s.distance / e.distance));
        putNum(da, r, "ppm", roundTo(2, e.distance / s.distance * 1e6));
      } else {
        const ellipseAxes e = g.Q ? relativeEllipse(*g.Q, a->second.q, b->second.q)
                                  : relativeEllipse(g.q, a->second.q, b->second.q);
        // The ellipse axes are scaled by √k and turned into millimetres. With the independent
        // grid's k = 1e-6, f is 1, so the axes are written unscaled.
        const double f = std::sqrt(g.k) * 1000;
        if (!std::isfinite(e.E) || !std::isfinite(e.F) || e.E < 1e-20 || e.F < 1e-20) continue;
        putNum(da, r, "derr", roundTo(2, e.E * f));
        putNum(da, r, "aerr", roundTo(2, e.F * f));
        // The orientation phi goes into the ppm column as d.mm with 2 decimals, which matches the
        // "T(d.m)" label set above.
        putNum(da, r, "ppm", dmsOf(e.phi, 2));
      }
    } catch (const std::out_of_range&) {
      // a point without rows in Q: the errors stay empty
    }
  }
}

// The angle at stn is the azimuth stn→fore minus the azimuth stn→back, brought into range by
// normRadC. For example, a fore azimuth of 100° and a back azimuth of 30° give 70°.
void angleStatistics(Table& angle, const TgridCov& g) {
  const auto pts = gridPoints(g);
  Table::UpdateGuard guard(angle);
  for (int r = 0; r < angle.storedRowCount(); ++r) {
    const auto b = pts.find(key(text(angle, r, "back")));
    const auto s = pts.find(key(text(angle, r, "stn")));
    const auto f = pts.find(key(text(angle, r, "fore")));
    if (b == pts.end() || s == pts.end() || f == pts.end()) continue;
    const double a = normRadC(inverseCoor(s->second.p, f->second.p).azimuth -
                              inverseCoor(s->second.p, b->second.p).azimuth);
    putNum(angle, r, "angle", dmsOf(a, 6));
    // ma is cleared before it is recomputed. A non-finite result or an out_of_range from a point
    // without rows leaves it empty.
    clear(angle, r, "ma");
    if (!g.Q && !g.q) continue;
    try {
      // angleError takes the station first, then fore, then back, for both the indices and the
      // positions.
      const double m = g.Q ? angleError(*g.Q, s->second.q, f->second.q, b->second.q, g.k,
                                        s->second.p, f->second.p, b->second.p)
                           : angleError(g.q, s->second.q, f->second.q, b->second.q, g.k,
                                        s->second.p, f->second.p, b->second.p);
      if (std::isfinite(m)) putNum(angle, r, "ma", roundTo(2, m));
    } catch (const std::out_of_range&) {}
  }
}

// show = true removes the filter. Otherwise only rows whose derr reads as a number above 0 stay
// visible, which hides sides without computed errors.
void showKnownSides(Table& da, bool show) {
  if (show) {
    da.setFiltered(false);
    return;
  }
  da.setFilter("derr>0", [](const RowRef& r) {
    const Value& v = r.value("derr");
    if (isNull(v)) return false;
    double d = 0;
    return tryTxtToFloat(valueToText(v), d) && d > 0;
  });
  da.setFiltered(true);
}

// Uses the Gauss grid table, Qxy, the 3D point list and variance factor 1.0. When runs supplies
// cofactors entry by entry, Q is dropped and q reads them through qxyEntry, two rows per point.
// The lambda captures runs by reference, so the result must not outlive runs.
TgridCov gaussGridCov(const TGPSDM& dm, const TGPSRuns& runs) {
  TgridCov g{&dm.ado_gxy, &runs.Qxy, &runs.GPS3Dpnts, 1.0};
  if (runs.cofactorsByEntry()) {
    g.Q = nullptr;
    g.q = [&runs](std::size_t r, std::size_t c) { return runs.qxyEntry(r, c); };
    g.qRows = 2 * runs.GPS3Dpnts.size();
  }
  return g;
}

// Same as above for the independent two-dimensional run: ADO_cxy, Qxx2, the 2D point list and
// variance factor 1e-6.
TgridCov independentGridCov(const TGPSDM& dm, const TGPSRuns& runs) {
  TgridCov g{&dm.ADO_cxy, &runs.Qxx2, &runs.GPS2dpnts, 1e-6};
  if (runs.cofactors2ByEntry()) {
    g.Q = nullptr;
    g.q = [&runs](std::size_t r, std::size_t c) { return runs.qxx2Entry(r, c); };
    g.qRows = 2 * runs.GPS2dpnts.size();
  }
  return g;
}

// Only a finished Gauss grid of run 3, or run 2, leads to statistics. Each rebuilds its side table
// from its vectors before filling it, and both write the same angle table. Any other state changes
// nothing and returns false.
bool statisticsAfterRun(TGPSDM& dm, const TGPSRuns& runs, TsideErrMode mode) {
  if (runs.lastRun == 3 && runs.gridDone) {
    fillSidePairs(dm.ADO_gDA, dm.ADO_vct);
    const TgridCov g = gaussGridCov(dm, runs);
    sideStatistics(dm.ADO_gDA, g, mode);
    angleStatistics(dm.ADO_angle, g);
    return true;
  }
  if (runs.lastRun == 2) {
    fillSidePairs(dm.ADO_cDA, dm.ado_vct2d);
    const TgridCov g = independentGridCov(dm, runs);
    sideStatistics(dm.ADO_cDA, g, mode);
    angleStatistics(dm.ADO_angle, g);
    return true;
  }
  return false;
}

// The verdict word is chosen by ok(), and the shared tail is appended to it.
std::string TweakStats::verdict() const {
  return std::string(ok() ? "达到" : "未达到") + "规范精度标准";
}

// Finds the point with the largest Mp and, on the side table, the weakest sides. For sides of 500
// m or more it takes the largest aerr and the smallest positive K; for shorter sides it takes the
// largest derr. Ties keep the first row in view order, because only strictly worse values replace
// it. Example: sides of 800 m with K 90000 and 1200 m with K 60000 make the 1200 m side the rel
// entry.
TweakStats weakestStats(const Table& grid, const Table& da, const TRailGNSSnetPrecision& grade) {
  TweakStats w;
  w.bearLimit = grade.bearErr;
  w.relLimit = grade.distRelatePrecision;
  w.distLimit = grade.distErrOfLess500m;
  for (int r : viewRows(grid)) {
    const auto mp = num(grid, r, "Mp");
    // Rows without a readable Mp are ignored. A grid with none leaves pointFound false.
    if (!mp || (w.pointFound && *mp <= w.Mp)) continue;
    w.pointFound = true;
    w.pointName = text(grid, r, "pntName");
    w.Mp = *mp;
    w.Mx = num(grid, r, "Mx").value_or(0);
    w.My = num(grid, r, "My").value_or(0);
  }
  auto sideOf = [&](int r) {
    TweakSide s;
    s.found = true;
    s.num = static_cast<int>(num(da, r, "num").value_or(0));
    s.this_ = text(da, r, "this");
    s.that = text(da, r, "that");
    s.dist = num(da, r, "dist").value_or(0);
    s.derr = num(da, r, "derr").value_or(0);
    s.azim = num(da, r, "azim").value_or(0);
    s.aerr = num(da, r, "aerr").value_or(0);
    s.K = num(da, r, "K").value_or(0);
    return s;
  };
  for (int r : viewRows(da)) {
    const auto dist = num(da, r, "dist");
    // Sides without a distance belong to neither class.
    if (!dist) continue;
    if (*dist >= 500.0) {
      if (const auto a = num(da, r, "aerr"); a && (!w.azim.found || *a > w.azim.aerr))
        w.azim = sideOf(r);
      if (const auto k = num(da, r, "K"); k && *k > 0 && (!w.rel.found || *k < w.rel.K))
        w.rel = sideOf(r);
    } else if (const auto d = num(da, r, "derr"); d && (!w.dist.found || *d > w.dist.derr)) {
      w.dist = sideOf(r);
    }
  }
  // A limit of 0 (the top grade has none for these) is not checked.
  w.azimOk = !w.azim.found || w.bearLimit <= 0 || w.azim.aerr <= w.bearLimit;
  w.relOk = !w.rel.found || w.relLimit <= 0 || w.rel.K >= w.relLimit;
  w.distOk = !w.dist.found || w.distLimit <= 0 || w.dist.derr <= w.distLimit;
  return w;
}

// ---------------------------------------------------------------- re-survey comparison

std::optional<double> relativePrecision(double Sd, double dsMetres, bool capMillion) {
  // Returns Sd/|ds| rounded to a whole number, and nothing when ds is 0 or not finite. Example: Sd
  // 1000 m and ds 0.004 m give 250000. With capMillion, ds 0.0005 m would give 2000000 and returns
  // 1e6 instead.
  if (dsMetres == 0.0 || !std::isfinite(dsMetres)) return std::nullopt;
  const double k = Sd / std::fabs(dsMetres);
  if (capMillion && k > 1e6) return 1e6;
  return std::round(k);
}

namespace {

// With showOk off, only failures are marked (×) and passes stay blank. With it on, both outcomes
// get their word.
std::string okText(bool ok, bool showOk) {
  if (ok) return showOk ? "合限" : "";
  return showOk ? "超限" : "×";
}

}  // namespace

// Compares original and new coordinates for rows that have all four. With fitFirst, the new points
// are first fitted to the original ones, weighted 1 for rows marked pf and 0 for the rest. If that
// is not chosen, or the fit fails, the raw differences are used. Then each row gets a limit
// verdict in cx, and consecutive rows get a relative precision. Returns the report lines.
std::vector<std::string> compareCoordinates(Table& compare, const TcompareOptions& o) {
  std::vector<std::string> report;
  Table::UpdateGuard guard(compare);
  const std::vector<int> rows = viewRows(compare);
  std::vector<int> both;
  for (int r : rows)
    if (num(compare, r, "XD") && num(compare, r, "YD") && num(compare, r, "XF") &&
        num(compare, r, "YF"))
      both.push_back(r);
  if (both.empty()) report.push_back("没有同时有原测和复测坐标的点，不能比较坐标。");
  bool fitted = false;
  if (o.fitFirst && !both.empty()) {
    coor_2s fr, given;
    onearray w;
    for (int r : both) {
      // After compareFit the code reads fr[i] as the point's difference in metres: dx is fr·1000
      // and X is the given coordinate plus fr.
      fr.push_back({*num(compare, r, "XF"), *num(compare, r, "YF")});
      given.push_back({*num(compare, r, "XD"), *num(compare, r, "YD")});
      w.push_back(flag(compare, r, "pf") ? 1.0 : 0.0);
    }
    const TcompareFit fit = compareFit(fr, given, w, true);
    if (!fit.params.empty()) {
      fitted = true;
      for (std::size_t i = 0; i < both.size(); ++i) {
        const int r = both[i];
        putNum(compare, r, "dx", roundTo(2, fr[i].x * 1000));
        putNum(compare, r, "dy", roundTo(2, fr[i].y * 1000));
        putNum(compare, r, "X", roundTo(4, given[i].x + fr[i].x));
        putNum(compare, r, "Y", roundTo(4, given[i].y + fr[i].y));
      }
      const onearray& p = fit.params;
      report.push_back("复测网比较的变换参数：");
      // The parameters are reported with their signs reversed, with rotation in seconds and scale
      // in ppm. A fit with only three parameters reports scale 0.
      report.push_back("平移参数:" + fmtNum(1, 4, -p[0]) + "," + fmtNum(1, 4, -p[1]));
      report.push_back("旋转参数:" + fmtNum(1, 3, -p[2] * kSecondsPerRadian) + "\"");
      report.push_back("尺度参数:" + fmtNum(1, 4, -(p.size() > 3 ? p[3] : 0.0) * 1e6) + "ppm");
    } else {
      report.push_back("复测网比较的变换参数计算失败，按直接比较。");
    }
  }
  // Direct comparison: X, Y take the new coordinates as they are. Example: XF 100.0123 against XD
  // 100.0100 gives dx 2.30 mm.
  if (!fitted)
    for (int r : both) {
      const double xf = *num(compare, r, "XF"), yf = *num(compare, r, "YF");
      putNum(compare, r, "X", xf);
      putNum(compare, r, "Y", yf);
      putNum(compare, r, "dx", roundTo(2, (xf - *num(compare, r, "XD")) * 1000));
      putNum(compare, r, "dy", roundTo(2, (yf - *num(compare, r, "YD")) * 1000));
    }
  // A point is over the limit when either |dx| or |dy| in millimetres exceeds limitMm.
  for (int r : both) {
    const bool over = std::fabs(*num(compare, r, "dx")) > o.limitMm ||
                      std::fabs(*num(compare, r, "dy")) > o.limitMm;
    put(compare, r, "cx",
        Value{std::string(over ? (o.showOver ? "超限" : "×") : (o.showOver ? "合限" : ""))});
  }
  // Consecutive points: each row with the one after it. The verdict of this comparison is
  // read from relpre; cx keeps the coordinate verdict.
  for (std::size_t i = rows.size(); i-- > 1;) {
    // Each pair's results go on the earlier row a. The loop walks from the last pair back to the
    // first.
    const int a = rows[i - 1], b = rows[i];
    for (const char* f : {"Sd", "ddx", "ddy", "relpre"}) clear(compare, a, f);
    const auto xa = num(compare, a, "X"), ya = num(compare, a, "Y");
    const auto xb = num(compare, b, "X"), yb = num(compare, b, "Y");
    const auto xda = num(compare, a, "XD"), yda = num(compare, a, "YD");
    const auto xdb = num(compare, b, "XD"), ydb = num(compare, b, "YD");
    if (!xa || !ya || !xb || !yb || !xda || !yda || !xdb || !ydb) continue;
    // Sd is the original distance. ddx and ddy are, in mm, how the coordinate differences between
    // the two points changed. Method 0 takes ds as the change of distance; otherwise ds is the
    // length of (ddx, ddy) in metres. Example: 1000 m apart originally and 1000.002 m now gives ds
    // 0.002 and relpre 500000.
    const double Sd = std::hypot(*xdb - *xda, *ydb - *yda);
    const double ddx = ((*xb - *xa) - (*xdb - *xda)) * 1000;
    const double ddy = ((*yb - *ya) - (*ydb - *yda)) * 1000;
    const double ds =
        o.dsMethod == 0 ? std::hypot(*xb - *xa, *yb - *ya) - Sd : std::hypot(ddx, ddy) / 1000;
    putNum(compare, a, "Sd", roundTo(4, Sd));
    putNum(compare, a, "ddx", roundTo(2, ddx));
    putNum(compare, a, "ddy", roundTo(2, ddy));
    // ds is rounded to 0.1 mm before the ratio, so a change under 0.05 mm leaves relpre empty.
    if (const auto k = relativePrecision(Sd, roundTo(4, ds), o.capMillion))
      putNum(compare, a, "relpre", *k);
  }
  return report;
}

// Fills each side of compDA from the compare table, looked up by folded name (the first row of a
// name wins). It needs original XD, YD and compared X, Y, so it runs after compareCoordinates or
// compareBySimilarity. Sides missing any of the four points are left untouched.
void compareSides(Table& compDA, const Table& compare, const TcompareOptions& o) {
  std::map<std::string, int> byName;
  for (int r : viewRows(compare)) byName.emplace(key(text(compare, r, "name")), r);
  auto coords = [&](const std::string& n, const char* fx, const char* fy) -> std::optional<coor_2> {
    const auto it = byName.find(key(n));
    if (it == byName.end()) return std::nullopt;
    const auto x = num(compare, it->second, fx), y = num(compare, it->second, fy);
    if (!x || !y) return std::nullopt;
    return coor_2{*x, *y};
  };
  Table::UpdateGuard guard(compDA);
  for (int r = 0; r < compDA.storedRowCount(); ++r) {
    const std::string a = text(compDA, r, "this"), b = text(compDA, r, "that");
    const auto da = coords(a, "XD", "YD"), db = coords(b, "XD", "YD");
    const auto ca = coords(a, "X", "Y"), cb = coords(b, "X", "Y");
    if (!da || !db || !ca || !cb) continue;
    const tdistance_azimuth d = inverseCoor(*da, *db), c = inverseCoor(*ca, *cb);
    const double Sd = roundTo(4, d.distance), Sc = roundTo(4, c.distance);
    putNum(compDA, r, "Sd", Sd);
    putNum(compDA, r, "Sc", Sc);
    putNum(compDA, r, "Ad", dmsOf(d.azimuth, 6));
    putNum(compDA, r, "Ac", dmsOf(c.azimuth, 6));
    double ds = Sc - Sd;
    if (o.dsMethod != 0)
      ds = std::hypot((cb->x - ca->x) - (db->x - da->x), (cb->y - ca->y) - (db->y - da->y));
    ds = roundTo(4, ds);
    putNum(compDA, r, "ds", roundTo(1, ds * 1000));
    // The azimuth difference is taken into (−π, π]: a side near north does not jump a turn.
    putNum(compDA, r, "da", roundTo(2, wrapSigned(c.azimuth - d.azimuth) * kSecondsPerRadian));
    const auto k = relativePrecision(Sd, ds, o.capMillion);
    if (k) {
      putNum(compDA, r, "relpre", *k);
      // The verdict uses the unrounded and uncapped ratio. Example: K 100000, Sd 500 m and ds
      // 0.004 m give 125000, which passes.
      put(compDA, r, "cx", Value{okText(Sd / std::fabs(ds) >= o.K, o.showOk)});
    } else {
      clear(compDA, r, "relpre");  // no difference: better than any K
      put(compDA, r, "cx", Value{okText(true, o.showOk)});
    }
    // The components are rebuilt from the rounded distances and the stored d.mmss azimuths read
    // back. ddx and ddy therefore follow the values the table shows.
    const double ad = dms2rad(*num(compDA, r, "Ad")), ac = dms2rad(*num(compDA, r, "Ac"));
    const double dxd = Sd * std::cos(ad), dyd = Sd * std::sin(ad);
    const double dxc = Sc * std::cos(ac), dyc = Sc * std::sin(ac);
    putNum(compDA, r, "dxd", roundTo(4, dxd));
    putNum(compDA, r, "dyd", roundTo(4, dyd));
    putNum(compDA, r, "dxc", roundTo(4, dxc));
    putNum(compDA, r, "dyc", roundTo(4, dyc));
    putNum(compDA, r, "ddx", roundTo(4, dxc - dxd));
    putNum(compDA, r, "ddy", roundTo(4, dyc - dyd));
  }
}

// Empties compDA and writes one side per consecutive pair of compare rows in view order, with
// names copied as text. n rows give n − 1 sides; fewer than two give none.
int consecutivePairs(Table& compDA, const Table& compare) {
  Table::UpdateGuard guard(compDA);
  compDA.emptyTable();
  const std::vector<int> rows = viewRows(compare);
  int n = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const int r = compDA.appendStoredRow({});
    put(compDA, r, "this", Value{text(compare, rows[i - 1], "name")});
    put(compDA, r, "that", Value{text(compare, rows[i], "name")});
    ++n;
  }
  return n;
}

// Fits a similarity transform from the pf-marked rows that have both coordinate sets, taking new
// as source and original as target. The transform is applied to every stored row with new
// coordinates, marked or not. done is set only once the fit succeeds. The report is the
// parameters, or why nothing was done.
std::vector<std::string> compareBySimilarity(Table& compare, bool& done) {
  done = false;
  std::vector<std::string> report;
  coor_2s src, tgt;
  onearray w;
  for (int r : viewRows(compare)) {
    if (!flag(compare, r, "pf")) continue;
    const auto xf = num(compare, r, "XF"), yf = num(compare, r, "YF");
    const auto xd = num(compare, r, "XD"), yd = num(compare, r, "YD");
    if (!xf || !yf || !xd || !yd) continue;
    src.push_back({*xf, *yf});
    tgt.push_back({*xd, *yd});
    w.push_back(1.0);
  }
  if (src.size() < 2) {
    report.push_back("相似变换比较至少需要两个拟稳点（有原测和复测坐标），没有进行变换。");
    return report;
  }
  // The code takes p as translation p[0], p[1] (m), rotation p[2] (rad), scale p[3] (ppm) and unit
  // error p[4] (m).
  const onearray p = planeFit(src, tgt, w, true);
  if (p.size() < 5) {
    report.push_back("相似变换参数计算失败，没有进行变换。");
    return report;
  }
  done = true;
  // Scale in ppm becomes a factor; for example, 2 ppm gives f = 1.000002. a and b are the scaled
  // cosine and sine of the rotation.
  const double f = 1 + p[3] / 1e6;
  const double a = std::cos(p[2]) * f, b = std::sin(p[2]) * f;
  Table::UpdateGuard guard(compare);
  for (int r = 0; r < compare.storedRowCount(); ++r) {
    const auto xf = num(compare, r, "XF"), yf = num(compare, r, "YF");
    if (!xf || !yf) continue;
    const coor_2 q = planeApply({*xf, *yf}, a, b, p[1], p[0]);
    putNum(compare, r, "X", roundTo(4, q.x));
    putNum(compare, r, "Y", roundTo(4, q.y));
    const auto xd = num(compare, r, "XD"), yd = num(compare, r, "YD");
    if (!xd || !yd) continue;
    putNum(compare, r, "dx", roundTo(2, (q.x - *xd) * 1000));
    putNum(compare, r, "dy", roundTo(2, (q.y - *yd) * 1000));
  }
  report.push_back("变换参数：");
  report.push_back("平移参数:" + fmtNum(1, 4, p[0]) + "," + fmtNum(1, 4, p[1]) + "(m)");
  // A rotation of a minute or more is shown as d.mmss with 8 decimals; a smaller one is shown in
  // seconds.
  if (std::fabs(p[2]) * kSecondsPerRadian >= 60)
    report.push_back("旋转参数:" + fmtNum(1, 8, rad2dmsC(p[2], false)) + "(d.ms)");
  else
    report.push_back("旋转参数:" + fmtNum(1, 3, p[2] * kSecondsPerRadian) + "\"");
  report.push_back("尺度参数:" + fmtNum(1, 4, p[3]) + "ppm");
  report.push_back("转换坐标中误差:" + fmtNum(1, 4, p[4] * 1000) + "mm");
  return report;
}

// Splits each row's dx, dy into T along the line and N across it by rotating them through rotateXY
// by a direction beta. With typed, beta is the given d.mmss angle for every view row. Otherwise
// beta follows the line of rows with new coordinates: the first row faces its successor, the last
// row comes from its predecessor, and middle rows use threePointTangent. Fewer than two points on
// the line leave T and N empty. Returns the report line.
std::string splitAlongAcross(Table& compare, bool typed, double betaDms) {
  // The line runs through the rows that have new coordinates, in table order; a row without
  // them has no place on it.
  std::vector<int> rows;
  std::vector<coor_2> pos;
  for (int r : viewRows(compare)) {
    const auto x = num(compare, r, "XF"), y = num(compare, r, "YF");
    if (typed || (x && y)) {
      rows.push_back(r);
      // A typed row without coordinates gets a zero position, which is never used because its beta
      // is the typed one.
      pos.push_back(x && y ? coor_2{*x, *y} : coor_2{});
    } else {
      clear(compare, r, "T");
      clear(compare, r, "N");
    }
  }
  Table::UpdateGuard guard(compare);
  const std::size_t n = rows.size();
  for (std::size_t i = 0; i < n; ++i) {
    const int r = rows[i];
    clear(compare, r, "T");
    clear(compare, r, "N");
    const auto dx = num(compare, r, "dx"), dy = num(compare, r, "dy");
    if (!dx || !dy) continue;
    double beta = 0;
    if (typed) {
      beta = dms2rad(betaDms);
    } else if (n < 2) {
      continue;
    } else if (i == 0) {
      beta = inverseCoor(pos[0], pos[1]).azimuth;
    } else if (i == n - 1) {
      beta = inverseCoor(pos[i - 1], pos[i]).azimuth;
    } else {
      // On a straight run (no circle) the tangent is the direction previous → next.
      beta = threePointTangent(pos[i - 1], pos[i], pos[i + 1]);
    }
    const coor_2 tn = rotateXY(beta, *dx, *dy);
    putNum(compare, r, "T", roundTo(2, tn.x));
    putNum(compare, r, "N", roundTo(2, tn.y));
  }
  return "已将坐标差异投影到纵横向。";
}

// A missing component is not counted as over the limit.
bool coordOver(const Table& compare, int r, double limitMm) {
  const auto dx = num(compare, r, "dx"), dy = num(compare, r, "dy");
  return (dx && std::fabs(*dx) > limitMm) || (dy && std::fabs(*dy) > limitMm);
}

bool relOver(const Table& compare, int r, double K) {
  // Rows without a consecutive comparison, and comparisons without a difference, have no
  // relpre: they are not beyond the limit.
  const auto k = num(compare, r, "relpre");
  return k && *k < K;
}

// Counts view rows beyond the coordinate limit and beyond the relative limit separately, so one
// row can count in both.
TcompareOver countOver(const Table& compare, double limitMm, double K) {
  TcompareOver c;
  for (int r : viewRows(compare)) {
    c.coord += coordOver(compare, r, limitMm) ? 1 : 0;
    c.rel += relOver(compare, r, K) ? 1 : 0;
  }
  return c;
}

kvt::ChartRequest compareChart(const Table& compare) {
  // The rounding is applied to a copy, so the chart's text shows rounded values while the table
  // itself is left unchanged.
  Table rounded(compare);
  applyRounding(rounded, gpsRoundingSpec("compare"));
  kvt::ChartRequest c;
  c.lines = kvt::gridToTypedText(rounded, true);
  c.xLabel = "点名";
  c.xColumn = "原Y";
  c.series1 = "Δx(mm)";
  c.series2 = "Δy(mm)";
  return c;
}

// ---------------------------------------------------------------- transformation page

namespace {
std::optional<coor_3> xyzOf(const Table& t, int r, const char* fx, const char* fy, const char* fz) {
  const auto x = num(t, r, fx), y = num(t, r, fy), z = num(t, r, fz);
  if (!x || !y || !z) return std::nullopt;
  return coor_3{*x, *y, *z};
}

// The common points of the transformation: the marked rows with both coordinates; the first
// of them is the origin of the four parameters, estimated and applied about the same point.
struct TcommonPoints {
  std::optional<coor_3> src0, tgt0;
  coor_3s src, tgt;
};

// Collects the cyd-marked rows that have both source (X1..Z1) and target (X2..Z2), in view order.
// The first of them is kept as src0/tgt0.
TcommonPoints commonPoints(const Table& t, const std::vector<int>& rows) {
  TcommonPoints c;
  for (int r : rows) {
    if (!flag(t, r, "cyd")) continue;
    const auto s = xyzOf(t, r, "X1", "Y1", "Z1"), g = xyzOf(t, r, "X2", "Y2", "Z2");
    if (!s || !g) continue;
    if (!c.src0) {
      c.src0 = s;
      c.tgt0 = g;
    }
    c.src.push_back(*s);
    c.tgt.push_back(*g);
  }
  return c;
}

// The report lines of estimated parameters with the unit-weight error sigma (m).
void transformReport(const TtransOptions& o, char model, const onearray& params, double sigma,
                     std::vector<std::string>& report) {
  // params[0] is scale in ppm and params[1..3] are rotations in seconds. With seven parameters,
  // params[4..6] are translations, and model M adds the rotation centre in params[7..9].
  report.push_back(!o.seven       ? "4参数转换结果:"
                   : model == 'M' ? "莫洛金斯基模型7参数转换结果："
                                  : "布尔莎模型7参数转换结果：");
  report.push_back("尺度：" + fmtNum(1, 9, params[0]) + "(ppm)");
  report.push_back("εX：" + fmtNum(1, 9, params[1]) + "\"");
  report.push_back("εY：" + fmtNum(1, 9, params[2]) + "\"");
  report.push_back("εZ：" + fmtNum(1, 9, params[3]) + "\"");
  if (o.seven) {
    report.push_back("ΔX：" + fmtNum(1, 9, params[4]));
    report.push_back("ΔY：" + fmtNum(1, 9, params[5]));
    report.push_back("ΔZ：" + fmtNum(1, 9, params[6]));
  }
  report.push_back("单位权中误差：" + fmtNum(1, 4, sigma) + "m");
  if (o.seven && model == 'M')
    report.push_back("旋转中心(网重心)坐标：Xr=" + fmtNum(1, 4, params[7]) +
                     " Yr=" + fmtNum(1, 4, params[8]) + " Zr=" + fmtNum(1, 4, params[9]));
}

// The parameters estimated from the common points, reported and kept in o.params. False (the
// lines saying why in `report`) when they cannot be had.
bool estimateTransform(const TcommonPoints& c, char model, TtransOptions& o, onearray& params,
                       std::vector<std::string>& report) {
  // Fewer than three common points are refused before any estimation.
  if (c.src.size() < 3) {
    report.push_back("坐标转换的公共点数不足（至少需要3个）!");
    return false;
  }
  double sigma = 0;
  if (o.seven) {
    if (!sevenParamsUnit(c.src, c.tgt, model, params) || params.size() < 8) {
      report.push_back("计算转换参数失败！");
      report.push_back("转换失败！");
      return false;
    }
    // The unit-weight error comes after the parameters: index 10 for M, which has three centre
    // coordinates, and index 7 for the other model.
    sigma = model == 'M' ? params[10] : params[7];
  } else {
    // Both sides are reduced to the first common point, so the four parameters are scale and
    // rotations about that origin; their error is in params[4].
    coor_3s ds, dt;
    for (std::size_t i = 0; i < c.src.size(); ++i) {
      ds.push_back({c.src[i].x - c.src0->x, c.src[i].y - c.src0->y, c.src[i].z - c.src0->z});
      dt.push_back({c.tgt[i].x - c.tgt0->x, c.tgt[i].y - c.tgt0->y, c.tgt[i].z - c.tgt0->z});
    }
    params = scaleRotParams(ds, dt);
    if (params.size() < 5) {
      report.push_back("计算转换参数失败！");
      report.push_back("转换失败！");
      return false;
    }
    sigma = params[4];
  }
  transformReport(o, model, params, sigma, report);
  // o.params is zeroed before it is filled: 4 entries for four parameters, 7 for model B, 10 for
  // M. Entries of an earlier model therefore do not linger.
  for (double& p : o.params) p = 0;
  for (int i = 0; i < 4; ++i) o.params[i] = params[static_cast<std::size_t>(i)];
  if (o.seven)
    for (int i = 4; i < 7; ++i) o.params[i] = params[static_cast<std::size_t>(i)];
  if (o.seven && model == 'M')
    for (int i = 7; i < 10; ++i) o.params[i] = params[static_cast<std::size_t>(i)];
  return true;
}

// The typed parameters; four of them need an origin: the first common point, else the first
// row with a target. False (the lines saying why) without one.
bool givenTransform(const Table& t, const std::vector<int>& rows, char model,
                    const TtransOptions& o, TcommonPoints& c, onearray& params,
                    std::vector<std::string>& report) {
  if (o.seven) {
    // Given seven parameters are read straight from o.params, with 10 for M so the rotation centre
    // is included.
    params.assign(o.params, o.params + (model == 'M' ? 10 : 7));
    return true;
  }
  params.assign(o.params, o.params + 4);
  // Typed four parameters: the translation is the first row with a target.
  if (!c.src0)
    for (int r : rows) {
      const auto s = xyzOf(t, r, "X1", "Y1", "Z1"), g = xyzOf(t, r, "X2", "Y2", "Z2");
      if (s && g) {
        c.src0 = s;
        c.tgt0 = g;
        break;
      }
    }
  if (!c.src0) {
    report.push_back("4参数转换需要一个有目标坐标的点作为原点！");
    report.push_back("转换失败！");
    return false;
  }
  return true;
}

}  // namespace

// Transforms every view row with source coordinates, using estimated or given parameters. Model
// letters M or m choose M; anything else chooses B. X, Y, Z are cleared first, so rows without
// source coordinates end up blank. Where a target exists, its residual goes into dx, dy, dz in mm.
// Returns false, with the reasons in report, when no parameters can be had.
bool coordTransform(Table& t, TtransOptions& o, std::vector<std::string>& report) {
  const std::vector<int> rows = viewRows(t);
  TcommonPoints c = commonPoints(t, rows);
  const char model = o.model == 'M' || o.model == 'm' ? 'M' : 'B';
  onearray params;
  if (!(o.useGiven ? givenTransform(t, rows, model, o, c, params, report)
                   : estimateTransform(c, model, o, params, report)))
    return false;
  Table::UpdateGuard guard(t);
  for (int r : rows) {
    const auto s = xyzOf(t, r, "X1", "Y1", "Z1");
    for (const char* f : {"X", "Y", "Z", "dx", "dy", "dz"}) clear(t, r, f);
    if (!s) continue;
    coor_3 q;
    if (o.seven) {
      q = transform7(*s, params, model);
    } else {
      // Four parameters act on the offset from the source origin, and the result is placed about
      // the target origin, the same way they were estimated.
      const coor_3 d{s->x - c.src0->x, s->y - c.src0->y, s->z - c.src0->z};
      q = scaleRotApply(d, *c.tgt0, params);
    }
    // The transformed coordinates are written unrounded; only the residuals are rounded.
    putNum(t, r, "X", q.x);
    putNum(t, r, "Y", q.y);
    putNum(t, r, "Z", q.z);
    if (const auto g = xyzOf(t, r, "X2", "Y2", "Z2")) {
      putNum(t, r, "dx", roundTo(2, (q.x - g->x) * 1000));
      putNum(t, r, "dy", roundTo(2, (q.y - g->y) * 1000));
      putNum(t, r, "dz", roundTo(2, (q.z - g->z) * 1000));
    }
  }
  return true;
}

// ---------------------------------------------------------------- GNSS heights

namespace {

// A row of the height table with both heights: its row, position S (m), geodetic height H and
// normal height H1 (m), and whether it is a sample.
struct TheightRow {
  int r;
  double S, H, H1;
  bool sample;
};

// The rows of the height table in view with both heights. When every S is 0 the rows are
// placed 1000 m apart in view order (allZero). The samples are the marked rows, or all of them
// when none is marked (anyMarked false).
struct TheightRows {
  std::vector<TheightRow> list;
  bool allZero = true, anyMarked = false;
  bool isSample(const TheightRow& w) const { return w.sample || !anyMarked; }
  std::vector<const TheightRow*> samples() const {
    std::vector<const TheightRow*> out;
    for (const TheightRow& w : list)
      if (isSample(w)) out.push_back(&w);
    return out;
  }
};

// The first pass decides allZero over every view row, including rows without heights, and a
// missing S counts as 0. Placed positions use the view index, so a skipped row leaves a gap.
// Example: three rows with S 0 where the second lacks H1 give S 1000 and 3000.
TheightRows heightRows(const Table& t) {
  const std::vector<int> rows = viewRows(t);
  TheightRows h;
  for (int r : rows)
    if (num(t, r, "S").value_or(0) != 0) h.allZero = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int r = rows[i];
    const auto H = num(t, r, "H"), H1 = num(t, r, "H1");
    if (!H || !H1) continue;
    const double S = h.allZero ? static_cast<double>(i + 1) * 1000 : num(t, r, "S").value_or(0);
    h.list.push_back({r, S, *H, *H1, flag(t, r, "cyd")});
    // anyMarked turns true at the first cyd-marked row kept. Until then, isSample treats every row
    // as a sample.
    h.anyMarked = h.anyMarked || h.list.back().sample;
  }
  return h;
}

}  // namespace

// Fits normal heights H1 to geodetic heights H with an optional mean shift and an optional linear
// tilt along S over the samples. It writes H2 and dh for every listed row and reports two unit
// errors. Fewer than two samples, or all samples at one S while tilt is on, are refused.
bool heightCompare(Table& t, const THeightOptions& o, std::vector<std::string>& report) {
  using Row = TheightRow;
  TheightRows rowsH = heightRows(t);
  std::vector<Row>& list = rowsH.list;
  const bool allZero = rowsH.allZero;
  // The sort comes before samples() takes pointers into list, so those pointers stay valid and run
  // by S, which the consecutive differences below rely on. stable_sort keeps view order for equal
  // S.
  std::stable_sort(list.begin(), list.end(), [](const Row& a, const Row& b) { return a.S < b.S; });
  const std::vector<const Row*> samples = rowsH.samples();
  const std::size_t n = samples.size();
  // One sample gives no error (n − 1 = 0) and no tilt: refused.
  if (n < 2) {
    report.push_back("高程拟合至少需要两个有大地高和正常高的采样点！");
    return false;
  }
  double mS = 0, mH = 0, mH1 = 0;
  for (const Row* s : samples) {
    mS += s->S;
    mH += s->H;
    mH1 += s->H1;
  }
  mS /= static_cast<double>(n);
  mH /= static_cast<double>(n);
  mH1 /= static_cast<double>(n);
  // The shift is the mean difference H − H1 of the samples. Example: means 52.300 and 50.100 give
  // c = 2.200 m.
  const double c = o.freeShift ? mH - mH1 : 0.0;
  double tilt = 0;
  if (o.tilt) {
    double num1 = 0, den = 0;
    for (const Row* s : samples) {
      // This is the least-squares slope of H − H1 − c against S; dividing by den turns the sum
      // into that slope, negated below.
      num1 += (s->S - mS) * (s->H1 + c - s->H);
      den += (s->S - mS) * (s->S - mS);
    }
    if (!(den > 0)) {
      report.push_back("采样点的位置S都相同，不能计算倾斜参数！");
      return false;
    }
    // Carried in seconds of arc as the page shows it, and back.
    tilt = (-num1 / den * kSecondsPerRadian) / kSecondsPerRadian;
  }
  Table::UpdateGuard guard(t);
  for (const Row& w : list) {
    if (allZero) putNum(t, w.r, "S", w.S);
    // With neither option, H2 is H1 itself and dh shows the raw difference.
    const double H2 = (o.freeShift || o.tilt) ? w.H1 + c + tilt * (w.S - mS) : w.H1;
    putNum(t, w.r, "H2", roundTo(4, H2));
    putNum(t, w.r, "dh", roundTo(2, (H2 - w.H) * 1000));
  }
  double sum = 0, sumD = 0;
  const Row* prev = nullptr;
  double prevDh = 0;
  for (const Row* s : samples) {
    // dh is read back from its rounded cell, so the errors use the values shown.
    const double dh = *num(t, s->r, "dh");
    sum += dh * dh;
    // Squared changes of dh between successive samples are scaled to 1 km of separation, and equal
    // positions are skipped. Example: dh 4 and 1 mm 500 m apart add 9·1000/500 = 18.
    if (prev && s->S != prev->S) sumD += (dh - prevDh) * (dh - prevDh) * 1000 / (s->S - prev->S);
    prev = s;
    prevDh = dh;
  }
  // Example: two samples with dh 3 and −1 mm give sum 10 and sH = √(10/2/1) ≈ 2.24 mm. A zero
  // result is not reported.
  const double sH = std::sqrt(sum / 2 / static_cast<double>(n - 1));
  const double sD = std::sqrt(sumD / 4 / static_cast<double>(n - 1));
  if (sH != 0) report.push_back("单位权高程中误差：" + fmtNum(1, 2, sH) + "mm;");
  if (sD != 0) report.push_back("单位权高差中误差：" + fmtNum(1, 2, sD) + "mm/km");
  return true;
}

const char* heightModelName(THeightModel m) {
  switch (m) {
    case THeightModel::line: return "直线型";
    case THeightModel::quadratic: return "二次型";
    case THeightModel::cubic: return "三次型";
  }
  return "";
}

// The count is the enumerator's value plus 2. heightFit accepts only 2 to 4, the size of the fixed
// arrays below.
int heightModelParams(THeightModel m) { return static_cast<int>(m) + 2; }

namespace {

// The polynomial basis 1, x, x², x³ (the first u of them) at the centred and scaled position
// x = (S − mS)/h.
struct TheightBasis {
  // Centring on mS and dividing by the largest distance from it puts every sample's x in [−1, 1].
  // For example, S of 1000, 2000 and 3000 give x of −1, 0 and 1.
  int u;
  double mS, h;
  void operator()(double S, double* f) const {
    const double x = (S - mS) / h;
    f[0] = 1;
    for (int k = 1; k < u; ++k) f[k] = f[k - 1] * x;
  }
};

// The least-squares coefficients of the height anomaly H − H1 of the samples in the basis;
// nothing when the positions cannot determine them.
std::optional<std::array<double, 4>> fitHeightAnomaly(const std::vector<const TheightRow*>& samples,
                                                      const TheightBasis& basis) {
  const int u = basis.u;
  // Normal equations, solved by elimination with partial pivoting.
  double N[4][5] = {};
  for (const TheightRow* s : samples) {
    double f[4];
    basis(s->S, f);
    const double z = s->H - s->H1;
    for (int i = 0; i < u; ++i) {
      for (int j = 0; j < u; ++j) N[i][j] += f[i] * f[j];
      N[i][u] += f[i] * z;
    }
  }
  // The pivot threshold is relative to the largest diagonal entry, so the test does not depend on
  // units. A NaN pivot also fails, because the comparison is negated.
  double scale = 0;
  for (int i = 0; i < u; ++i) scale = std::max(scale, std::fabs(N[i][i]));
  for (int c = 0; c < u; ++c) {
    int p = c;
    for (int i = c + 1; i < u; ++i)
      if (std::fabs(N[i][c]) > std::fabs(N[p][c])) p = i;
    if (!(std::fabs(N[p][c]) > 1e-12 * scale)) return std::nullopt;
    if (p != c)
      for (int j = 0; j <= u; ++j) std::swap(N[c][j], N[p][j]);
    for (int i = c + 1; i < u; ++i) {
      const double m = N[i][c] / N[c][c];
      for (int j = c; j <= u; ++j) N[i][j] -= m * N[c][j];
    }
  }
  std::array<double, 4> a{};
  // Back substitution from the last row up, after elimination has made N upper triangular.
  for (int i = u; i-- > 0;) {
    double v = N[i][u];
    for (int j = i + 1; j < u; ++j) v -= N[i][j] * a[static_cast<std::size_t>(j)];
    a[static_cast<std::size_t>(i)] = v / N[i][i];
  }
  for (int i = 0; i < u; ++i)
    if (!std::isfinite(a[static_cast<std::size_t>(i)])) return std::nullopt;
  return a;
}

}  // namespace

// Fits the height anomaly H − H1 with a 2-, 3- or 4-term polynomial in S over the samples, and
// writes H2 = H1 + fitted anomaly and dh for every listed row. Samples give the fit error when
// there are more of them than parameters. Unmarked rows, which only exist when some row is marked,
// act as checks. The list is not sorted here, because the fit does not depend on order.
bool heightFit(Table& t, THeightModel model, std::vector<std::string>& report) {
  using Row = TheightRow;
  const int u = heightModelParams(model);
  if (u < 2 || u > 4) return false;
  const TheightRows rowsH = heightRows(t);
  const std::vector<Row>& list = rowsH.list;
  const bool allZero = rowsH.allZero;
  const std::vector<const Row*> samples = rowsH.samples();
  const std::size_t n = samples.size();
  const std::string name = heightModelName(model);
  if (n < static_cast<std::size_t>(u)) {
    report.push_back("高程拟合（" + name + "）至少需要" + fmtNum(1, 0, u) +
                     "个有大地高和正常高的采样点，现有" + fmtNum(1, 0, static_cast<double>(n)) +
                     "个！");
    return false;
  }
  // Centred and scaled position: the normal equations stay well conditioned.
  double mS = 0;
  for (const Row* s : samples) mS += s->S;
  mS /= static_cast<double>(n);
  double h = 0;
  for (const Row* s : samples) h = std::max(h, std::fabs(s->S - mS));
  std::set<double> distinct;
  for (const Row* s : samples) distinct.insert(s->S);
  // Distinct positions must be at least as many as parameters. Three samples at two positions
  // cannot fix a quadratic, for example.
  if (!(h > 0) || !std::isfinite(h) || distinct.size() < static_cast<std::size_t>(u)) {
    report.push_back("采样点的位置S不足以确定" + name + "拟合的参数（不同的S至少需要" +
                     fmtNum(1, 0, u) + "个）！");
    return false;
  }
  const TheightBasis basis{u, mS, h};
  const std::optional<std::array<double, 4>> a = fitHeightAnomaly(samples, basis);
  if (!a) {
    report.push_back("采样点的位置S不足以确定" + name + "拟合的参数！");
    return false;
  }
  Table::UpdateGuard guard(t);
  double sumS = 0, sumC = 0;
  std::size_t checks = 0;
  for (const Row& w : list) {
    if (allZero) putNum(t, w.r, "S", w.S);
    double f[4];
    basis(w.S, f);
    double zeta = 0;
    for (int i = 0; i < u; ++i) zeta += (*a)[static_cast<std::size_t>(i)] * f[i];
    // zeta estimates H − H1, so H2 estimates the geodetic height and dh is its miss in mm.
    const double H2 = w.H1 + zeta;
    const double dh = (H2 - w.H) * 1000;
    putNum(t, w.r, "H2", roundTo(4, H2));
    putNum(t, w.r, "dh", roundTo(2, dh));
    if (rowsH.isSample(w)) {
      sumS += dh * dh;
    } else {
      sumC += dh * dh;
      ++checks;
    }
  }
  report.push_back("高程拟合模型：" + name + "，采样点" + fmtNum(1, 0, static_cast<double>(n)) +
                   "个");
  // The fit error divides by the redundancy n − u and is reported only when that is positive. The
  // check error is a plain root mean square over the check rows.
  if (n > static_cast<std::size_t>(u))
    report.push_back("拟合中误差：" + fmtNum(1, 2, std::sqrt(sumS / static_cast<double>(n - u))) +
                     "mm");
  if (checks > 0)
    report.push_back("检查点中误差：" +
                     fmtNum(1, 2, std::sqrt(sumC / static_cast<double>(checks))) + "mm");
  return true;
}

}  // namespace kvt
