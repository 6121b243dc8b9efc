/*
 * Compares a re-survey with an earlier survey of the same points, kept as rows of earlier (xd, yd)
 * and new (xf, yf) coordinates. Rows come from pasted text or from an adjustment's points, can be
 * cleaned, and are then compared directly, after a stable-point fit, or after a similarity fit;
 * each comparison writes transformed x, y and millimetre differences dx, dy back into the same
 * rows. splitAlongAcross projects those differences onto a per-row azimuth, and showFreeRows and
 * freeChart present the table. compareStable fills a TfreeFit that adoptFreeFit can write into a
 * plane adjustment. The station checks (checkStation, compareStations) work on raw observations
 * and do not use the rows.
 */
#include "plane/resurvey.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "adjust/report_text.h"
#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"
#include "geodesy/coord_trans.h"
#include "table/table_exchange.h"
#include "storage/rounding.h"

namespace kvt {

using adjust_detail::intText;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Radians to arc seconds; every angular difference and σ shown in seconds passes through this
// factor.
constexpr double kRho = kSecondsPerRadian;

bool finite2(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

// "旋转参数:" in d.mmss from a minute on, else in seconds.
std::string rotationText(double theta) {
  // One arc minute is the switch: θ = 1e-4 rad is about 20.6", so it prints in seconds with three
  // decimals, while 1e-3 rad (about 206") prints in d.mmss.
  if (std::fabs(theta) * kRho >= 60.0)
    return "旋转参数:" + fmtNum(12, 8, rad2dms(theta)) + "(d.ms)";
  return "旋转参数:" + fmtNum(12, 3, theta * kRho) + "\"";
}

}  // namespace

// Every coordinate and result starts as NaN, so a blank cell stays distinguishable from a real 0;
// hasGiven, hasNew and the comparisons test for this.
freeRow::freeRow()
    : xd(kNaN),
      yd(kNaN),
      xf(kNaN),
      yf(kNaN),
      x(kNaN),
      y(kNaN),
      dx(kNaN),
      dy(kNaN),
      T(kNaN),
      N(kNaN) {}

bool freeRow::hasGiven() const { return finite2(xd, yd); }
bool freeRow::hasNew() const { return finite2(xf, yf); }

std::vector<std::pair<std::string, std::string>> TresurveySettings::registryValues() const {
  // Flags are stored as "1"/"0", which is the only text readRegistry accepts back for them.
  const auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
  return {{"freeFields", fieldList},
          {"freeOverwrite", flag(overwrite)},
          {"onlyInvalid", flag(onlyInvalid)},
          {"stableFirst", flag(stableFirst)},
          {"freeScale", flag(freeScale)},
          {"splitTyped", flag(splitTyped)},
          {"splitAzimuth", splitAzimuth},
          {"checkKind", intText(checkKind)},
          {"angleLimit", angleLimit},
          {"distanceFactor", distanceFactor},
          {"distanceA", distanceA},
          {"distanceB", distanceB},
          {"cp3Limit", cp3Limit},
          {"allNeighbours", flag(allNeighbours)}};
}

void TresurveySettings::readRegistry(
    const std::function<std::optional<std::string>(const std::string&)>& read) {
  // A flag changes only on a trimmed "0" or "1"; any other text, or no stored value, keeps the
  // current setting.
  const auto flag = [&](const char* name, bool& v) {
    const auto t = read(name);
    if (t && (trim(*t) == "0" || trim(*t) == "1")) v = trim(*t) == "1";
  };
  // A numeric setting keeps its trimmed text rather than the parsed double, so the typed form
  // survives the round trip; non-finite or unreadable text is ignored.
  const auto number = [&](const char* name, std::string& v) {
    double d = 0.0;
    const auto t = read(name);
    if (t && tryTxtToFloat(trim(*t), d) && std::isfinite(d)) v = trim(*t);
  };
  if (const auto t = read("freeFields"); t && !trim(*t).empty()) fieldList = trim(*t);
  flag("freeOverwrite", overwrite);
  flag("onlyInvalid", onlyInvalid);
  flag("stableFirst", stableFirst);
  flag("freeScale", freeScale);
  flag("splitTyped", splitTyped);
  number("splitAzimuth", splitAzimuth);
  if (const auto t = read("checkKind")) {
    const std::string k = trim(*t);
    // Only kinds 0 to 2 are taken, matching the three stationCheckKind values; "3" or "-1" leave
    // checkKind unchanged.
    if (k == "0" || k == "1" || k == "2") checkKind = k[0] - '0';
  }
  number("angleLimit", angleLimit);
  number("distanceFactor", distanceFactor);
  number("distanceA", distanceA);
  number("distanceB", distanceB);
  number("cp3Limit", cp3Limit);
  flag("allNeighbours", allNeighbours);
}

bool fieldListNamesGiven(std::string_view fieldList) {
  // Looks for any adjacent x then d, in either case, anywhere in the list: "NAME,XD,YD" gives
  // true, "name,xf,yf" false.
  for (std::size_t i = 0; i + 1 < fieldList.size(); ++i)
    if ((fieldList[i] == 'x' || fieldList[i] == 'X') &&
        (fieldList[i + 1] == 'd' || fieldList[i + 1] == 'D'))
      return true;
  return false;
}

namespace {

// The columns of ADO_free a load may fill.
enum class freeColumn { name, pf, xd, yd, xf, yf, x, y, dx, dy, T, N };

std::optional<freeColumn> freeColumnOf(std::string_view name) {
  static const std::pair<const char*, freeColumn> columns[] = {
      {"name", freeColumn::name}, {"pf", freeColumn::pf}, {"xd", freeColumn::xd},
      {"yd", freeColumn::yd},     {"xf", freeColumn::xf}, {"yf", freeColumn::yf},
      {"x", freeColumn::x},       {"y", freeColumn::y},   {"dx", freeColumn::dx},
      {"dy", freeColumn::dy},     {"T", freeColumn::T},   {"N", freeColumn::N}};
  // An unknown name gives nullopt, which freeColumns reports as an unusable field list.
  for (const auto& [n, c] : columns)
    if (sameText(n, name)) return c;
  return std::nullopt;
}

double& realOf(freeRow& r, freeColumn c) {
  // name and pf fall to the default and would alias N; freeLineValues handles both before it
  // reaches realOf, so only the numeric columns arrive here.
  switch (c) {
    case freeColumn::xd: return r.xd;
    case freeColumn::yd: return r.yd;
    case freeColumn::xf: return r.xf;
    case freeColumn::yf: return r.yf;
    case freeColumn::x: return r.x;
    case freeColumn::y: return r.y;
    case freeColumn::dx: return r.dx;
    case freeColumn::dy: return r.dy;
    case freeColumn::T: return r.T;
    default: return r.N;
  }
}

// A stable-point mark as a surveyor types it.
std::optional<bool> flagOf(const std::string& t) {
  // Tokens are compared with sameText; anything outside both lists is nullopt, and freeLineValues
  // reports it as a bad mark.
  for (const char* yes : {"1", "√", "是", "true", "y", "yes"})
    if (sameText(t, yes)) return true;
  for (const char* no : {"0", "否", "false", "n", "no"})
    if (sameText(t, no)) return false;
  return std::nullopt;
}

// The columns of the field list (an empty entry: a column passed over) and the place k of
// the name column, which must come first. The reason when the list cannot be used, or empty.
std::string freeColumns(std::string_view fieldList, std::vector<std::optional<freeColumn>>& columns,
                        std::size_t& k) {
  // Trailing empty entries are dropped, but inner empty entries stay as nullopt columns, so
  // ",name,xd" gives k = 1 and skips the line's first field.
  TStrings entries = splitStr(fieldList, ",");
  for (std::string& e : entries) e = trim(e);
  while (!entries.empty() && entries.back().empty()) entries.pop_back();
  for (const std::string& e : entries) {
    if (e.empty()) {
      columns.emplace_back();
      continue;
    }
    const auto c = freeColumnOf(e);
    if (!c) return "字段列表中的“" + e + "”不是比较表的字段（可用：name,pf,xd,yd,xf,yf）";
    columns.push_back(c);
  }
  // k is the first listed column; an empty list or one starting with another field fails, because
  // the key must be the name.
  k = 0;
  while (k < columns.size() && !columns[k]) ++k;
  if (k == columns.size() || *columns[k] != freeColumn::name)
    return "字段列表的第一个字段应是点名name，例如“name,xd,yd”";
  return {};
}

// The values of one line's fields after the name: those that read (`set`), the stable-point
// mark, how many listed fields are not empty, and what did not read.
struct TfreeLineValues {
  // Only the fields recorded in `set` are meaningful here; the rest stay NaN from freeRow's
  // constructor.
  freeRow values;
  std::vector<freeColumn> set;
  std::optional<bool> pf;
  // Counts every non-empty listed field, including a repeated name and the pf mark, so a line with
  // only a name has listed 0 and is still loaded.
  int listed = 0;
  std::vector<std::string> bad;
};

TfreeLineValues freeLineValues(const TStrings& f,
                               const std::vector<std::optional<freeColumn>>& columns,
                               std::size_t k) {
  TfreeLineValues l;
  // Fields past the end of the list, and list entries past the end of the line, are ignored.
  for (std::size_t i = k + 1; i < std::min(columns.size(), f.size()); ++i) {
    if (!columns[i] || f[i].empty()) continue;
    ++l.listed;
    if (*columns[i] == freeColumn::name) continue;
    if (*columns[i] == freeColumn::pf) {
      l.pf = flagOf(f[i]);
      if (!l.pf)
        l.bad.push_back("第" + intText(static_cast<int>(i) + 1) + "项“" + f[i] + "”不是拟稳点标记");
      continue;
    }
    double v = 0.0;
    // Only finite numbers are taken; a bad value is reported and its column keeps its old content.
    if (tryTxtToFloat(f[i], v) && std::isfinite(v)) {
      realOf(l.values, *columns[i]) = v;
      l.set.push_back(*columns[i]);
    } else {
      l.bad.push_back("第" + intText(static_cast<int>(i) + 1) + "项“" + f[i] + "”不是数值");
    }
  }
  return l;
}

}  // namespace

TfreeLoadResult loadFreeRows(std::vector<freeRow>& rows, std::string_view fieldList, bool overwrite,
                             std::string_view text) {
  TfreeLoadResult res;
  std::vector<std::optional<freeColumn>> columns;
  std::size_t k = 0;
  res.error = freeColumns(fieldList, columns, k);
  // A bad field list stops the load before any row is touched.
  if (!res.error.empty()) return res;
  const TStrings lines = splitStr(text, "\n");
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string where = "剪贴板第" + intText(static_cast<int>(n) + 1) + "行";
    std::string line = replaceAll(lines[n], "\r", "");
    if (trim(line).empty()) continue;
    line = replaceAll(line, "\t", ",");
    // Tabs have already become commas, so a tab-separated line is cut like a comma one; only lines
    // with neither are cut at spaces.
    TStrings f = splitStr(line, line.find(',') != std::string::npos ? "," : " ");
    for (std::string& x : f) x = trim(x);
    // The key must sit at the same place k as in the field list; a short line or an empty name is
    // rejected.
    if (f.size() <= k || f[k].empty()) {
      res.problems.push_back(where + "没有点名，未载入");
      continue;
    }
    // The values first: a line none of whose listed values reads is no data line.
    TfreeLineValues l = freeLineValues(f, columns, k);
    // A line whose listed fields are all unreadable (typically a header) is skipped. Bad items on
    // an otherwise good line are reported, and the line is still loaded.
    if (l.listed > 0 && l.set.empty() && !l.pf) {
      res.problems.push_back(where + "没有可读的数值，未载入：" + trim(lines[n]));
      continue;
    }
    for (const std::string& b : l.bad) res.problems.push_back(where + b + "，未载入该项");
    // Without overwrite the search is skipped, so every line appends a row, even for a name
    // already present. With it, names match exactly (case-sensitive).
    auto it = overwrite ? std::find_if(rows.begin(), rows.end(),
                                       [&](const freeRow& r) { return r.name == f[k]; })
                        : rows.end();
    if (it == rows.end()) {
      rows.emplace_back();
      it = rows.end() - 1;
      it->name = f[k];
      ++res.appended;
    } else {
      ++res.updated;
    }
    // Only columns that read are written, so an empty field leaves an existing row's value in
    // place.
    for (freeColumn c : l.set) realOf(*it, c) = realOf(l.values, c);
    if (l.pf) it->pf = *l.pf;
  }
  return res;
}

void copyAdjustedPoints(std::vector<freeRow>& rows, const std::vector<planePointRow>& points,
                        bool toGiven) {
  for (const auto& p : points) {
    // Matching is by exact name; a point not yet in the table gets a new row whose other pair
    // stays NaN.
    auto it =
        std::find_if(rows.begin(), rows.end(), [&](const freeRow& r) { return r.name == p.name; });
    if (it == rows.end()) {
      rows.emplace_back();
      rows.back().name = p.name;
      it = rows.end() - 1;
    }
    (toGiven ? it->xd : it->xf) = p.X;
    (toGiven ? it->yd : it->yf) = p.Y;
  }
}

void cleanFreeRows(std::vector<freeRow>& rows, bool onlyInvalid) {
  // Walks backwards so that erasing row i does not shift the rows still to be visited.
  for (std::size_t i = rows.size(); i-- > 0;) {
    const freeRow& r = rows[i];
    // A pair counts as missing only when both coordinates are NaN; a row with just xd is not
    // treated as lacking earlier coordinates.
    const bool noGiven = std::isnan(r.xd) && std::isnan(r.yd);
    const bool noNew = std::isnan(r.xf) && std::isnan(r.yf);
    if (onlyInvalid ? (noGiven && noNew) : (noGiven || noNew))
      rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void compareDirect(std::vector<freeRow>& rows) {
  for (freeRow& r : rows) {
    // Rows without an earlier x are left untouched. A row with earlier but no new coordinates gets
    // NaN x, y, dx and dy.
    if (!std::isfinite(r.xd)) continue;
    r.x = r.xf;
    r.y = r.yf;
    r.dx = (r.xf - r.xd) * 1000.0;
    r.dy = (r.yf - r.yd) * 1000.0;
  }
}

std::vector<std::string> compareStable(std::vector<freeRow>& rows,
                                       const std::vector<std::string>& netpoint, TfreeFit& fit) {
  // Reset first so that an early exception leaves no result from a previous call.
  fit = TfreeFit{};
  std::vector<std::string> pane;
  // The fit takes the rows with both coordinate pairs; the network's order when the table holds
  // exactly the network's points.
  std::vector<std::size_t> used;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].hasGiven() && rows[i].hasNew()) used.push_back(i);
  std::vector<std::size_t> order = used;  // order[k] = row at fit position k
  // The network order is tried only when every row has both pairs and the row count equals the
  // network's point count.
  if (!netpoint.empty() && used.size() == rows.size() && rows.size() == netpoint.size()) {
    std::vector<std::size_t> at(netpoint.size(), rows.size());
    bool all = true;
    for (std::size_t i = 0; i < rows.size() && all; ++i) {
      std::size_t k = netpoint.size();
      // Names match by sameText and the last matching network entry wins. A row with no match, or
      // two rows on one entry, leaves `all` false, and the table order is kept.
      for (std::size_t j = 0; j < netpoint.size(); ++j)
        if (sameText(netpoint[j], rows[i].name)) k = j;
      if (k == netpoint.size() || at[k] != rows.size())
        all = false;
      else
        at[k] = i;
    }
    if (all) {
      // order[k] is now the row of network point k, so freeCoor and freeH line up with the
      // adjustment's point indices, which adoptFreeFit relies on.
      order = at;
      fit.netOrder = true;
    }
  }
  try {
    coor_2s freeC, given;
    onearray w;
    for (std::size_t r : order) {
      freeC.push_back({rows[r].xf, rows[r].yf});
      given.push_back({rows[r].xd, rows[r].yd});
      // pf rows weigh 1 and the others 0; with no pf row at all, σ̂ below falls back to every
      // point.
      w.push_back(rows[r].pf ? 1.0 : 0.0);
    }
    if (freeC.size() < 2) throw std::runtime_error("too few");
    // After this call, the code reads freeC[k] as point k's remaining difference in metres, not as
    // its new coordinates.
    const TcompareFit f = compareFit(freeC, given, w, true);
    if (f.params.empty()) throw std::runtime_error("failed");
    // σ̂ of the stable points' residuals (the stable points: pf rows, all when none is set).
    bool anyStable = false;
    for (double v : w) anyStable = anyStable || v == 1.0;
    double ss = 0.0;
    int m = 0;
    for (std::size_t k = 0; k < freeC.size(); ++k)
      if (!anyStable || w[k] == 1.0) {
        ss += freeC[k].x * freeC[k].x + freeC[k].y * freeC[k].y;
        ++m;
      }
    // Four parameters leave 2m − 4 degrees of freedom. With 3 stable points and ss = 8e-6 m², σ̂ =
    // √(8e-6 / 2) = 0.002 m, shown as 2.0000 mm. Two points give 0.
    const int red = 2 * m - 4;
    const double sigma = red > 0 ? std::sqrt(ss / red) : 0.0;
    fit.params = {f.params[0], f.params[1], f.params[2], f.params[3], sigma};
    fit.freeH = f.R;
    for (std::size_t k = 0; k < order.size(); ++k) {
      freeRow& r = rows[order[k]];
      r.dx = freeC[k].x * 1000.0;
      r.dy = freeC[k].y * 1000.0;
      // The transformed new position is the earlier position plus the remaining difference; dx, dy
      // are that difference in mm.
      r.x = r.xd + freeC[k].x;
      r.y = r.yd + freeC[k].y;
      fit.freeCoor.push_back({r.x, r.y});
    }
    fit.ok = true;
    pane.push_back("复测网比较的变换参数：");
    // The pane shows the fit's shift, rotation and scale with their signs reversed, and the scale
    // multiplied by 1e6 as ppm.
    pane.push_back("平移参数:" + fmtNum(12, 4, -fit.params[0]) + "," +
                   fmtNum(12, 4, -fit.params[1]) + " (m)");
    pane.push_back(rotationText(-fit.params[2]));
    pane.push_back("尺度参数:" + fmtNum(12, 4, -fit.params[3] * 1e6) + "ppm");
    pane.push_back("转换坐标中误差:" + fmtNum(12, 4, sigma * 1000.0) + "mm");
  } catch (const std::exception&) {
    // Any failure, including fewer than two rows or an empty fit, yields a cleared fit and the
    // single error line.
    fit = TfreeFit{};
    pane = {"自由网变换错误!"};
  }
  return pane;
}

std::vector<std::string> compareSimilarity(std::vector<freeRow>& rows, bool freeScale,
                                           onearray& params) {
  params.clear();
  coor_2s src, dst;
  onearray w;
  for (const freeRow& r : rows)
    if (r.pf && r.hasGiven() && r.hasNew()) {
      src.push_back({r.xf, r.yf});
      dst.push_back({r.xd, r.yd});
      w.push_back(1.0);
    }
  // With fewer than two fit points nothing changes: empty pane and empty params.
  if (src.size() < 2) return {};
  const onearray p = planeFit(src, dst, w, freeScale);
  if (p.size() < 5) return {"自由网变换错误!"};
  params = p;
  // p[3] is in ppm: 10 gives s = 1.00001. a and b are the scaled rotation, so (x, y) = shift +
  // sR·(xf, yf).
  const double s = 1.0 + p[3] / 1e6;
  const double a = std::cos(p[2]) * s, b = std::sin(p[2]) * s;
  // Every row with new coordinates is transformed, even rows that were not fit points.
  for (freeRow& r : rows) {
    if (!r.hasNew()) continue;
    r.x = p[0] + a * r.xf - b * r.yf;
    r.y = p[1] + b * r.xf + a * r.yf;
    // Rows without an earlier x keep their previous dx, dy.
    if (std::isfinite(r.xd)) {
      r.dx = (r.x - r.xd) * 1000.0;
      r.dy = (r.y - r.yd) * 1000.0;
    }
  }
  return {"变换参数：", "平移参数:" + fmtNum(12, 4, p[0]) + "," + fmtNum(12, 4, p[1]) + "(m)",
          rotationText(p[2]), "尺度参数:" + fmtNum(12, 4, p[3]) + "ppm",
          "转换坐标中误差:" + fmtNum(12, 4, p[4] * 1000.0) + "mm"};
}

bool adoptFreeFit(TplaneAdjust& a, const TfreeFit& fit, std::string& why) {
  const std::size_t n = static_cast<std::size_t>(a.w.sumpoint);
  if (!fit.ok) {
    why = "没有自由网变换结果";
    return false;
  }
  // A solved adjustment must have its full cofactor matrix; the reason text comes from the
  // adjustment itself.
  if (a.status > 0 && !a.fullQxxAvailable()) {
    why = a.fullQxxMissingText();
    return false;
  }
  // All checks come before any write, so a refusal leaves the adjustment unchanged.
  if (!fit.netOrder || fit.freeCoor.size() != n || fit.freeH.rows() != 2 * n ||
      a.Qxx.rows() != 2 * n) {
    why = "比较表中的点与控制网的点不一一对应或坐标不全，不能采用变换结果";
    return false;
  }
  // x′ = H·x gives Q′ = H·Q·Hᵀ (H is not symmetric when only some points are stable).
  a.Qxx = mul_matrix1(mul_matrix1(fit.freeH, a.Qxx), matrixT(fit.freeH));
  // Index i is valid here only because netOrder ensured freeCoor follows the network's point
  // order.
  for (std::size_t i = 0; i < n; ++i) a.w.approxiatecoor[i] = fit.freeCoor[i];
  return true;
}

std::string splitAlongAcross(std::vector<freeRow>& rows, bool typed, double betaDms) {
  const std::size_t n = rows.size();
  for (std::size_t i = 0; i < n; ++i) {
    double beta = 0.0;
    // A typed azimuth applies to every row. A single row gets β = 0, so T = dx and N = dy.
    if (typed) {
      beta = dms2rad(betaDms);
    } else if (n < 2) {
      beta = 0.0;
    } else if (i == 0) {
      // The end rows take the azimuth of their one neighbouring segment, pointing from the first
      // row towards the last.
      beta = inverseCoor({rows[0].xf, rows[0].yf}, {rows[1].xf, rows[1].yf}).azimuth;
    } else if (i + 1 == n) {
      beta =
          inverseCoor({rows[n - 2].xf, rows[n - 2].yf}, {rows[n - 1].xf, rows[n - 1].yf}).azimuth;
    } else {
      const coor_2 p{rows[i - 1].xf, rows[i - 1].yf}, q{rows[i].xf, rows[i].yf},
          r{rows[i + 1].xf, rows[i + 1].yf};
      // Circle through the three points (x north, y east).
      const double ax = q.x - p.x, ay = q.y - p.y, bx = r.x - p.x, by = r.y - p.y;
      const double d = 2.0 * (ax * by - ay * bx);
      const double scale = std::hypot(ax, ay) * std::hypot(bx, by);
      // d is twice the cross product, so this tests whether the angle at p between q and r has a
      // sine of at most 1e-6. Nearly straight or coincident points use the chord p → r.
      if (std::fabs(d) <= 2e-6 * scale || !(scale > 0.0)) {
        beta = inverseCoor(p, r).azimuth;
      } else {
        const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by;
        const coor_2 c{p.x + (by * a2 - ay * b2) / d, p.y + (ax * b2 - bx * a2) / d};
        // c right of the direction p → q: cross product of (q − p) and (c − p) negative in a
        // frame with x north and y east (clockwise azimuths).
        const double cross = ax * (c.y - p.y) - ay * (c.x - p.x);
        const double toPoint = inverseCoor(c, q).azimuth;
        // The tangent at q lies ±90° from the radius. For p(0,0), q(0.1,1), r(0,2): c = (−4.95,
        // 1), cross = 5.05 > 0, the centre-to-q azimuth is 0, and β = 90°, along the direction
        // from p to r.
        beta = cross > 0.0 ? toPoint + kPi / 2 : toPoint - kPi / 2;
      }
    }
    freeRow& row = rows[i];
    // Rows without both differences keep their old T and N, but still serve as neighbours for the
    // azimuths of other rows.
    if (!finite2(row.dx, row.dy)) continue;
    // T is the component along azimuth β (x north, y east) and N the component 90° clockwise from
    // it.
    row.T = std::cos(beta) * row.dx + std::sin(beta) * row.dy;
    row.N = -std::sin(beta) * row.dx + std::cos(beta) * row.dy;
  }
  return "已将坐标差异投影到纵横向。";
}

bool showFreeRow(const freeRow& row, int which) {
  if (which == 0) return true;
  if (row.name.empty()) return false;
  const char c = row.name.back();
  // Only the last character counts: "K12" ends in an even digit, so it is shown for 2. A name not
  // ending in a digit is hidden for both 1 and 2.
  if (c < '0' || c > '9') return false;
  return ((c - '0') % 2 == 1) == (which == 1);
}

void showFreeRows(Table& free, int which) {
  if (which == 0) {
    free.clearFilter();
    return;
  }
  free.setFilter(which == 1 ? "奇数点(左侧)" : "偶数点(右侧)", [which](const RowRef& r) {
    // A scratch row holding only the name lets the table filter share showFreeRow's rule.
    freeRow row;
    row.name = r.text("name");
    return showFreeRow(row, which);
  });
}

std::optional<kvt::ChartRequest> freeChart(const Table& free, std::string_view roundingSpec) {
  // The rounding works on a copy, so the caller's table keeps its full-precision values.
  Table t(free);
  applyRounding(t, roundingSpec);
  // The spread of the earlier coordinates of the rows that have differences.
  double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
  int used = 0;
  auto num = [&](int r, const char* f) -> std::optional<double> {
    const Value& v = t.cell(r, f);
    // Only cells holding a double count; blank or text cells read as absent.
    if (const double* d = std::get_if<double>(&v)) return *d;
    return std::nullopt;
  };
  for (int r = 0; r < t.rowCount(); ++r) {
    const auto xd = num(r, "xd"), yd = num(r, "yd");
    if (!xd || !yd || (!num(r, "dx") && !num(r, "dy"))) continue;
    ++used;
    minX = std::min(minX, *xd);
    maxX = std::max(maxX, *xd);
    minY = std::min(minY, *yd);
    maxY = std::max(maxY, *yd);
  }
  if (used == 0) return std::nullopt;
  // The axis follows the larger spread: xd spanning 500 m and yd spanning 120 m chooses "xd".
  const char* axis = maxX - minX > maxY - minY ? "xd" : "yd";
  // These three columns are made visible so that gridToTypedText includes them even when the user
  // hid them.
  for (const char* f : {axis, "dx", "dy"}) t.setFieldVisible(t.fieldIndex(f), true);
  kvt::ChartRequest c;
  c.lines = kvt::gridToTypedText(t, true);
  c.title = "复测比较图";
  c.xLabel = "点名";
  c.xColumn = t.field(axis).caption();
  c.series1 = t.field("dx").caption();
  c.series2 = t.field("dy").caption();
  return c;
}

void stationCheckDefaults(stationCheckSettings& s, const std::string& grade) {
  int g = 3;
  // Grades are found by substring; anything else is column 3.
  if (grade.find("二等") != std::string::npos)
    g = 0;
  else if (grade.find("三等") != std::string::npos)
    g = 1;
  else if (grade.find("四等") != std::string::npos)
    g = 2;
  // limits is indexed by kind, then grade: gnssOnGnss (1) with "三等" (1) gives an angle limit of 6
  // and a factor of 2.82. kind's enum values 0 to 2 are the row indices.
  static const double limits[3][4] = {{4, 5, 6, 3}, {5, 6, 7, 4}, {2.8, 5.0, 7.0, 3.6}};
  static const double factors[3] = {1.41, 2.82, 2.0};
  const int k = static_cast<int>(s.kind);
  s.distanceFactor = factors[k];
  s.angleLimit = limits[k][g];
}

void stationCheckErrors(stationCheckSettings& s, double typedA, double typedB,
                        double firstRowDistanceError, double firstRowSecondError) {
  const bool own = s.kind == stationCheckKind::totalStationOnTotalStation;
  // Only the total-station-on-total-station kind takes the first observation row's errors; the
  // other kinds use the typed A and B.
  s.A = own ? firstRowDistanceError : typedA;
  s.B = own ? firstRowSecondError : typedB;
}

std::vector<distAngleRow> checkStation(const std::string& station, const std::vector<rawObs>& obs,
                                       const std::vector<std::pair<std::string, coor_2>>& known,
                                       const stationCheckSettings& s, std::string& pane) {
  pane.clear();
  // The first known entry whose name matches by sameText wins.
  auto find = [&](const std::string& name, coor_2& c) {
    for (const auto& [n, p] : known)
      if (sameText(n, name)) {
        c = p;
        return true;
      }
    return false;
  };
  coor_2 st;
  if (!find(station, st)) {
    pane = station + " 没有已知坐标";
    return {};
  }
  std::vector<distAngleRow> out;
  bool oriented = false;
  double a0 = 0.0, l0 = 0.0;
  for (const rawObs& o : obs) {
    // Observations without a target are dropped. Targets without known coordinates still give a
    // row, with hasKnown false and only measured values.
    if (o.target.empty()) continue;
    distAngleRow r;
    r.station = station;
    r.target = o.target;
    r.measuredDistance = o.distance;
    r.measuredDirection = rad2dms(o.direction);
    coor_2 t;
    if (find(o.target, t)) {
      const tdistance_azimuth da = inverseCoor(st, t);
      r.hasKnown = true;
      r.knownDistance = da.distance;
      r.distanceDiff = (o.distance - da.distance) * 1000.0;
      // The errors stay reals: 0.6 mm is not 0.
      const double sigma =
          s.linear ? s.A + s.B * da.distance / 1000.0 : std::hypot(s.A, s.B * da.distance / 1000.0);
      r.distanceLimit = s.distanceFactor * sigma;
      r.distanceOk = std::fabs(r.distanceDiff) < r.distanceLimit ? "" : "否";
      // The first target with known coordinates orients the station, so its own angleDiff is
      // always 0.
      if (!oriented) {
        oriented = true;
        a0 = da.azimuth;
        l0 = o.direction;
      }
      const double u = normRad(da.azimuth - a0 + l0);
      r.knownDirection = rad2dms(u);
      // asin(sin(·)) folds the difference into ±90°, so 359°59′59″ against 0° gives −1″ instead of
      // nearly a full turn.
      r.angleDiff = kRho * std::asin(std::sin(o.direction - u));
      r.angleLimit = s.angleLimit;
      r.angleOk = std::fabs(r.angleDiff) < r.angleLimit ? "" : "否";
    }
    out.push_back(r);
  }
  return out;
}

std::vector<cp3Row> compareStations(const std::string& first, const std::vector<rawObs>& a,
                                    const std::string& second, const std::vector<rawObs>& b,
                                    double limitMm, int& over, std::string& pane) {
  over = 0;
  pane.clear();
  auto local = [](const rawObs& o) {
    // Each observation becomes local coordinates in its station's frame: x = S·cosα, y = S·sinα.
    return coor_2{o.distance * std::cos(o.direction), o.distance * std::sin(o.direction)};
  };
  coor_2s pa, pb;
  std::vector<std::string> names;
  for (const rawObs& o : a) {
    // Each target of the first station is paired at most once, with the first target of the second
    // station that matches by sameText.
    if (std::find(names.begin(), names.end(), o.target) != names.end()) continue;
    for (const rawObs& q : b)
      if (sameText(q.target, o.target)) {
        pa.push_back(local(o));
        pb.push_back(local(q));
        names.push_back(o.target);
        break;
      }
  }
  std::vector<cp3Row> rows;
  // Fewer than three common targets, or an empty fit, give no rows, and over stays 0.
  if (pa.size() <= 2) return rows;
  const onearray p = planeFit(pb, pa, onearray(pa.size(), 1.0), false);
  if (p.empty()) return rows;
  for (std::size_t i = 0; i < pa.size(); ++i) {
    cp3Row r;
    r.num = static_cast<int>(i) + 1;
    r.pntname = names[i];
    // dx, dy are the differences of the two stations' local coordinates for the same target, in
    // mm. dp is their length, and cx is true when dp ≤ limitMm.
    r.dx = (pb[i].x - pa[i].x) * 1000.0;
    r.dy = (pb[i].y - pa[i].y) * 1000.0;
    r.dp = std::hypot(r.dx, r.dy);
    r.cx = r.dp <= limitMm;
    if (!r.cx) ++over;
    rows.push_back(r);
  }
  if (over > 0)
    pane = "测站 " + first + " 与 " + second + " 比较，有" + intText(over) + "个超限点。";
  return rows;
}

}  // namespace kvt
