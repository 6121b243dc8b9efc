// The report, queries, limit check, robust run and renaming of the plane window's adjustment.
#include <algorithm>
#include <cmath>
#include <exception>

#include "adjust/adjusting_data.h"
#include "adjust/precision.h"
#include "adjust/report_text.h"
#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"
#include "plane/plane_adjust.h"

namespace kvt {

using adjust_detail::intText;

namespace {

// c₁ = 10⁶/ρ and c₂ = c₁².
constexpr double kC1 = 4.848136811095359936;
constexpr double kC2 = 23.504386381829065854;

// A-posteriori fixed and proportional distance errors from the last two Helmert rounds; false
// when they cannot be told apart (fewer than two rounds, equal u, a negative root argument).
bool posteriorDistanceErrors(const std::vector<std::array<double, 2>>& msp, bool linear, double msa,
                             double msb, double& A, double& B) {
  // The divisions below need a positive proportional error, and the `!(>)` form also turns away a
  // NaN.
  if (msp.size() < 2 || !(msb > 0.0)) return false;
  // Only the last two Helmert rounds are used, as [0] and [1] pairs; any earlier rounds are
  // ignored.
  const auto& r1 = msp[msp.size() - 2];
  const auto& r2 = msp[msp.size() - 1];
  const double x1 = r1[0], y1 = r1[1], x2 = r2[0], y2 = r2[1];
  // A zero or negative entry in either round gives no result rather than a root of a negative
  // value or a zero term.
  if (!(y1 > 0.0) || !(y2 > 0.0) || !(x1 > 0.0) || !(x2 > 0.0)) return false;
  if (!linear) {
    // Each round gives y·c₂ = a₂ + u·b₂, so two rounds fix a line with slope b₂ and intercept a₂.
    // For example, u1 = 1, y1·c₂ = 4, u2 = 3, y2·c₂ = 10 gives b₂ = 3, a₂ = 1, so A = 1 and B ≈
    // 1.732.
    const double u1 = (x1 * kC2 - msa * msa) / (msb * msb);
    const double u2 = (x2 * kC2 - msa * msa) / (msb * msb);
    if (u1 == u2) return false;
    const double b2 = (y2 - y1) * kC2 / (u2 - u1);
    const double a2 = y1 * kC2 - u1 * b2;
    // A negative square, or a NaN that fails `>=`, would make the roots below meaningless.
    if (!(b2 >= 0.0) || !(a2 >= 0.0)) return false;
    A = std::sqrt(a2);
    B = std::sqrt(b2);
  } else {
    // In the linear model the same two-point line is fitted to √y·c₁ = A + u·B, so A and B come
    // out directly without roots.
    const double u1 = (std::sqrt(x1) * kC1 - msa) / msb;
    const double u2 = (std::sqrt(x2) * kC1 - msa) / msb;
    if (u1 == u2) return false;
    B = (std::sqrt(y2) - std::sqrt(y1)) * kC1 / (u2 - u1);
    A = std::sqrt(y1) * kC1 - u1 * B;
  }
  return std::isfinite(A) && std::isfinite(B);
}

}  // namespace

std::vector<std::string> TplaneAdjust::report() const {
  std::vector<std::string> out;
  // An adjustment that has not succeeded reports nothing at all.
  if (status <= 0) return out;
  const int n = w.sumpoint, u = w.sumunknownpoint;
  out.push_back("控制网平差综合信息：");
  const planeAdjustSettings& st = settings;
  if (st.coordSystemOutput) {
    out.push_back("坐标系名称:" + st.coordSystemName);
    out.push_back("基础椭球:" + st.ellipsoidName + ", 长半轴(m):" + st.semiMajor +
                  ", 扁率(分母):" + st.flatteningDenominator);
    out.push_back("中央子午线经度(d.ms):" + st.centralMeridian +
                  ", 投影面高程(m):" + st.projectionHeight + ", Y坐标加常数(km):" + st.yOffsetKm);
  }
  out.push_back("控制网精度等级：" + settings.gradeCaption);
  out.push_back("控制网总点数：" + intText(n) + "=  固定点数:" + intText(n - u) +
                " +  未知点数:" + intText(u));
  std::string l = "测站数:" + intText(sumstation) + "  方向观测数:" + intText(sumdirection) +
                  "  距离观测数:" + intText(sumdistance) + "(/" + intText(summeasureline) + ")";
  // With azimuths present, the first line is closed here so the fixed counts and redundancy start
  // a second line; otherwise all counts share one line.
  if (sumazimuth > 0) {
    l += " 方位观测数:" + intText(sumazimuth);
    out.push_back(l);
    l.clear();
  }
  if (sumknowndist > 0) l += " 固定距离数:" + intText(sumknowndist);
  if (sumknownazim > 0) l += " 固定方位数:" + intText(sumknownazim);
  l += "  多余观测数:" + intText(freedom);
  out.push_back(l);
  out.push_back("先验精度:方向观测精度:Ma=" + fmtNum(8, 2, Ma) + "\"");
  const bool linear = settings.distError == distErrorModel::linearSum;
  out.push_back("测距固定误差A=" + fmtNum(10, 1, Msa) + "mm, 比例误差B=" + fmtNum(10, 1, Msb) +
                "ppm, " + "距离误差计算方式:" + (linear ? "Ms=A+BS" : "Ms=√(AA+BBSS)"));
  if (settings.helmert) {
    out.push_back("赫尔默特法边角方差匹配后，方向方差=" + fmtNum(10, 4, segma_L) +
                  ", PlVlVl=" + fmtNum(10, 4, plvv));
    out.push_back("                        距离方差=" + fmtNum(10, 4, segma_S) +
                  ", PsVsVs=" + fmtNum(10, 4, psvv));
    double A = 0.0, B = 0.0;
    if (posteriorDistanceErrors(msp, linear, Msa, Msb, A, B))
      out.push_back("验后测距固定误差:" + fmtNum(10, 2, A) + "mm, 比例误差:" + fmtNum(10, 2, B) +
                    "ppm");
    else
      out.push_back("验后测距固定误差:-mm, 比例误差:-ppm (赫尔默特匹配少于两次或不能分解)");
  }
  out.push_back("验后单位权中误差:PVV=" + fmtNum(10, 4, pvv) + ",  Mo=" + fmtNum(10, 2, Mop) +
                "\"");
  if (settings.chiTest) {
    // The test passes only with at least one redundant observation and Mo inside the printed
    // interval, bounds included.
    const bool pass = freedom >= 1 && Mop >= moR && Mop <= moL;
    out.push_back("  单位权中误差95％的置信区间: (" + fmtNum(10, 4, moR) + " , " +
                  fmtNum(10, 4, moL) + "),  检验" + (pass ? "通过! " : "未通过!"));
  }
  // Prior when chosen, and when there is no redundancy to estimate the error from.
  const bool prior = !settings.posterior || freedom < 1;
  out.push_back(std::string("未知数及其函数精度评定采用") +
                (prior ? "先验精度输出！" : "后验精度输出！"));
  if (st.organisationOutput) {
    // Each inserted before the previous one: the people first, then the time, then the unit.
    out.insert(out.begin(), "测量单位：" + st.surveyUnit);
    out.insert(out.begin(), "测量时间：" + st.surveyTime);
    out.insert(out.begin(), "测量人员：" + st.surveyPeople);
  }
  return out;
}

TplaneAdjust::angleQuery TplaneAdjust::queryAngle(const std::string& station,
                                                  const std::string& back,
                                                  const std::string& fore) const {
  angleQuery a;
  const int s = w.indexOf(station), b = w.indexOf(back), f = w.indexOf(fore);
  // Only the first wrong name is reported, in the order station, back, fore.
  if (s < 0)
    a.error = "测站点名不正确";
  else if (b < 0)
    a.error = "后视点名不正确";
  else if (f < 0)
    a.error = "前视点名不正确";
  // When the names are valid but there is no adjustment, the answer keeps its default values.
  if (!a.error.empty() || status <= 0) return a;
  const tdistance_azimuth df = inverseCoor(coor(s), coor(f));
  const tdistance_azimuth db = inverseCoor(coor(s), coor(b));
  a.distFore = df.distance;
  a.azFore = rad2dms(normRad(df.azimuth));
  a.distBack = db.distance;
  a.azBack = rad2dms(normRad(db.azimuth));
  // The angle is turned clockwise from the back sight to the fore sight, as the fore azimuth minus
  // the back azimuth, passed through normRad.
  a.angle = rad2dms(normRad(df.azimuth - db.azimuth));
  // Q in mm² → the line errors' unit is metres with the factor 10⁻⁶.
  const int u = w.sumunknownpoint;
  // Indices below u are passed on as cofactor rows, and any other point is passed as -1.
  auto idx = [&](int i) { return i < u ? i : -1; };
  const cofactorLookup q = [this](std::size_t r, std::size_t c) { return qxx(r, c); };
  const lineErrorPair ef = lineErrors(q, idx(s), idx(f), 1e-6, coor(s), coor(f));
  const lineErrorPair eb = lineErrors(q, idx(s), idx(b), 1e-6, coor(s), coor(b));
  // Distance errors are multiplied by 1000 for millimetres; the azimuth and angle errors are only
  // scaled by Mo.
  a.msFore = Mo * 1000.0 * ef.distance;
  a.maFore = Mo * ef.azimuth;
  a.msBack = Mo * 1000.0 * eb.distance;
  a.maBack = Mo * eb.azimuth;
  a.mAngle = Mo * angleError(q, idx(s), idx(f), idx(b), 1e-6, coor(s), coor(f), coor(b));
  return a;
}

std::array<double, 2> TplaneAdjust::pointErrorInDirection(const planePointRow& row,
                                                          double betaDms) {
  // The result is the error along β and along β + 90°. For β = 0 it is {Mx, My}; for β = 90° it is
  // {My, −Mx}.
  const double b = dms2rad(betaDms);
  return {std::cos(b) * row.Mx + std::sin(b) * row.My,
          std::cos(b + kPi / 2) * row.Mx + std::sin(b + kPi / 2) * row.My};
}

std::vector<std::string> TplaneAdjust::checkLimits(const std::vector<planePointRow>& points,
                                                   const std::vector<planeDirectionRow>& directions,
                                                   const std::vector<planeDistAzimRow>& distances,
                                                   const std::vector<planeDARow>& relative,
                                                   const cp3CheckSettings& s) {
  // The prefix is upper-cased, but names are compared byte for byte, so a lower-case name never
  // counts as a control point.
  const std::string prefix = upperAscii(s.knownPrefix);
  auto isControl = [&](const std::string& name) {
    // An empty prefix makes no point a control point.
    return !prefix.empty() && name.size() >= prefix.size() &&
           name.compare(0, prefix.size(), prefix) == 0;
  };
  int known = 0;
  for (const auto& p : points)
    if (!p.unknown) ++known;
  // Fewer than three known points counts as a free network: the free limits apply and the point
  // and relative checks below are skipped.
  const bool constrained = known >= 3;
  auto limits = [&](const std::string& a, const std::string& b) -> std::array<double, 2> {
    if (!constrained) return {s.freeDirection, s.freeDistance};
    if (isControl(a) || isControl(b)) return {s.controlDirection, s.controlDistance};
    return {s.cp3Direction, s.cp3Distance};
  };
  std::vector<std::string> out;
  std::string last;
  bool first = true;
  for (const auto& d : directions) {
    // A correction equal to the limit, or NaN, is not flagged.
    if (!(std::fabs(d.VL) > limits(d.station, d.aim)[0])) continue;
    // A new heading is written whenever the station changes from the previous flagged row, so a
    // station that reappears later gets a second heading.
    if (first || d.station != last) out.push_back("测站 " + d.station + " 方向观测值改正数超限：");
    first = false;
    last = d.station;
    out.push_back("    方向" + d.aim + " V=" + fmtNum(12, 2, d.VL) + "\"");
  }
  // `last` is not reset here, but `first` forces a heading for the first flagged distance.
  first = true;
  for (const auto& d : distances) {
    // Azimuth rows of the distance table are not checked.
    if (d.isAzimuth || !(std::fabs(d.Vs) > limits(d.this_, d.that)[1])) continue;
    if (first || d.this_ != last) out.push_back("测站 " + d.this_ + " 距离观测值改正数超限：");
    first = false;
    last = d.this_;
    out.push_back("    方向" + d.that + " V=" + fmtNum(12, 2, d.Vs) + "mm");
  }
  if (constrained) {
    for (const auto& p : points)
      if (p.Mp > s.pointLimit) out.push_back("点位误差超限：" + p.name);
    for (const auto& r : relative)
      if (r.MS > s.relativeLimit)
        out.push_back(" 相对点位误差超限：" + r.station + "→" + r.target + ": " +
                      fmtNum(12, 2, r.MS) + "mm");
  }
  if (out.empty()) out.push_back("没有发现超限值！");
  return out;
}

std::vector<std::string> planeRobustRun(const std::vector<std::string>& text,
                                        const planeRobustSettings& s, bool& ok) {
  // The options are copied onto the adjuster before any run, since the run reads them.
  TplaneNetAdjust a(text);
  a.HelmertIterate = s.helmert;
  a.distAverage = s.distAverage;
  a.distWeightType = s.distWeightType;
  a.blunderTimes = s.blunderTimes;
  a.blunderType = s.blunderType;
  a.maxIteratevalue = s.coordLimit;
  try {
    if (s.robust)
      a.adjustRobust(s.blunderTimes, s.robustLimit);
    else
      a.adjust();
  } catch (const std::exception&) {
    // An exception from either run is turned into a failed status, so the caller gets a message
    // instead of an exception.
    a.adjustStatus = adjustComputeError;
  }
  ok = a.adjustStatus > 0;
  std::vector<std::string> out;
  // If the summary throws, `out` stays empty, because it is assigned only after outinfo returns.
  try {
    a.outinfo();
    out = a.runInfo;
  } catch (const std::exception&) {}
  if (!ok) {
    // A failed run says so instead of ending without a word.
    out.push_back("稳健估计平差失败：" + adjustStatusText(a.adjustStatus));
    return out;
  }
  // Each point is written as name, X and Y with four decimals, separated by commas.
  for (int i = 0; i < a.pntSum; ++i) {
    const coor_2 c = a.pointCoor(i);
    out.push_back(a.netPnts[static_cast<std::size_t>(i)] + "," + fmtNum(12, 4, c.x) + "," +
                  fmtNum(12, 4, c.y));
  }
  if (s.observationStats) {
    // With the final weights of the robust run.
    TobsStats st;
    if (obsStatistics(a, a.obsLayout(), st)) {
      const std::vector<std::string> lines = obsStatsLines(st, a.obsLayout(), [&a](std::size_t i) {
        return a.ReadableInputData(static_cast<int>(i));
      });
      out.insert(out.end(), lines.begin(), lines.end());
    } else {
      out.push_back("观测值统计检验无法计算(残差的协因数无法求得)。");
    }
  }
  return out;
}

std::string renamePoints(std::vector<planePointRow>& points,
                         const std::vector<std::string>& lines) {
  std::vector<std::pair<std::string, std::string>> map;  // old, new
  for (const auto& l : lines) {
    const TStrings f = splitAuto(trim(l));
    // Each line is "new old" in a format splitAuto can split; lines with fewer than two fields are
    // ignored.
    if (f.size() >= 2) map.push_back({trim(f[1]), trim(f[0])});
  }
  std::vector<std::string> left;
  for (auto& p : points) {
    bool done = false;
    for (const auto& [oldName, newName] : map)
      if (sameText(oldName, p.name)) {
        p.name = newName;
        done = true;
        break;
      }
    if (!done) left.push_back(p.name);
  }
  if (left.empty()) return "点名替换完成!";
  std::size_t longest = 0;
  for (const auto& n : left) longest = std::max(longest, n.size());
  std::string out = "有" + intText(static_cast<long long>(left.size())) + "个点名没有被替换：";
  // Names are printed five to a line, each padded with spaces to the longest byte length; 7 names
  // give a line of 5, then a line of 2.
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (i % 5 == 0) out += "\n";
    std::string n = left[i];
    n.resize(longest, ' ');
    out += n;
  }
  return out;
}

}  // namespace kvt
