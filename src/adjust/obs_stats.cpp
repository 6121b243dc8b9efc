#include "adjust/obs_stats.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "adjust/obs_stats_ext.h"
#include "adjust/report_text.h"
#include "foundations/numtext.h"

namespace kvt {

using adjust_detail::intText;

const char* const kObsStatsHead = "观测值统计检验";

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Continued fraction of the incomplete beta function (modified Lentz), bounded.
double betaFraction(double a, double b, double x) {
  constexpr double tiny = 1e-300, eps = 1e-16;
  const double qab = a + b, qap = a + 1.0, qam = a - 1.0;
  double c = 1.0, d = 1.0 - qab * x / qap;
  if (std::fabs(d) < tiny) d = tiny;
  d = 1.0 / d;
  double h = d;
  for (int m = 1; m <= 1000; ++m) {
    const double m2 = 2.0 * m;
    double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
    d = 1.0 + aa * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1.0 + aa / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1.0 / d;
    h *= d * c;
    aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
    d = 1.0 + aa * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1.0 + aa / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1.0 / d;
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1.0) < eps) break;
  }
  return h;
}

// (P⁻¹)_ii of every observation, from the weights in any of their forms; empty on failure.
onearray inverseWeightDiagonal(const TadjustingData& a) {
  const std::size_t n = a.Pt.rows();
  onearray d(n, kNaN);
  if (a.diagonalWeights()) {
    for (std::size_t i = 0; i < n; ++i) d[i] = 1.0 / a.weight(i);
    return d;
  }
  if (a.blockWeights()) {
    const std::size_t k = a.weightBlock;
    if (n % k != 0) return {};
    twoarray blk(k, k), inv;
    for (std::size_t b0 = 0; b0 < n; b0 += k) {
      for (std::size_t r = 0; r < k; ++r)
        for (std::size_t c = 0; c < k; ++c) blk[r][c] = a.Pt[b0 + r][c];
      if (!matrix_1(blk, inv)) return {};
      for (std::size_t r = 0; r < k; ++r) d[b0 + r] = inv[r][r];
    }
    return d;
  }
  twoarray inv;
  if (!matrix_1(a.fullWeights(), inv)) return {};
  for (std::size_t i = 0; i < n; ++i) d[i] = inv[i][i];
  return d;
}

double scaleOf(const std::function<double(std::size_t)>& f, std::size_t i) {
  return f ? f(i) : 1.0;
}

std::string unitOf(const std::function<std::string(std::size_t)>& f, std::size_t i) {
  return f ? f(i) : std::string();
}

}  // namespace

double incompleteBeta(double a, double b, double x) {
  if (!(a > 0.0) || !(b > 0.0) || !(x >= 0.0) || !(x <= 1.0)) return kNaN;
  if (x == 0.0 || x == 1.0) return x;
  const double lnFront =
      std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x);
  const double front = std::exp(lnFront);
  if (x < (a + 1.0) / (a + b + 2.0)) return front * betaFraction(a, b, x) / a;
  return 1.0 - front * betaFraction(b, a, 1.0 - x) / b;
}

double studentQuantile(double p, double dof) {
  if (!(p > 0.0) || !(p < 1.0) || !(dof > 0.0)) return kNaN;
  if (p == 0.5) return 0.0;
  if (p < 0.5) return -studentQuantile(1.0 - p, dof);
  // Upper tail q = ½·I_x(ν/2, ½) with x = ν/(ν + t²), increasing in x: bisection on x.
  const double q = 1.0 - p;
  double lo = 0.0, hi = 1.0;
  for (int it = 0; it < 200; ++it) {
    const double mid = 0.5 * (lo + hi);
    if (mid <= lo || mid >= hi) break;
    if (0.5 * incompleteBeta(0.5 * dof, 0.5, mid) < q)
      lo = mid;
    else
      hi = mid;
  }
  const double x = 0.5 * (lo + hi);
  return std::sqrt(dof * (1.0 - x) / x);
}

double tauCritical(int f, double alpha0) {
  if (f < 2 || !(alpha0 > 0.0) || !(alpha0 < 1.0)) return kNaN;
  const double t = studentQuantile(1.0 - alpha0 / 2.0, f - 1.0);
  return std::sqrt(static_cast<double>(f)) * t / std::sqrt(f - 1.0 + t * t);
}

std::string TobsStat::flag() const {
  if (uncontrolled) return "uncontrolled";
  if (wRejected) return "w";
  if (tauRejected) return "tau";
  return {};
}

std::string obsFlagText(const TobsStat& o) {
  if (o.uncontrolled) return "不可控";
  if (o.wRejected) return "w检验超限";
  if (o.tauRejected) return "τ检验超限";
  return {};
}

bool obsStatistics(const TadjustingData& a, const TobsLayout& layout, TobsStats& out) {
  return obs_detail::obsStatistics(a, layout, out, obs_detail::shiftWindow(a.designCols()));
}

namespace obs_detail {

bool obsStatistics(const TadjustingData& a, const TobsLayout& layout, TobsStats& out, long window) {
  if (a.adjustStatus <= 0) return false;
  try {
    const std::size_t n = a.Vt.rows();
    const onearray pinv = inverseWeightDiagonal(a);
    if (pinv.size() != n || a.Pt.rows() != n) return false;
    const std::size_t t = a.designCols();
    // Solutions with the factorisation are made for the external reliability (and for the
    // residual cofactors when the solver cannot give them entry by entry).
    const bool canSolve = !(a.sparseSolved && t > kObsExtMaxUnknowns);
    TshiftGeometry geo;
    geo.pointUnknowns = std::min(layout.pointUnknowns, t);
    geo.perPoint = std::max<std::size_t>(1, layout.perPoint);
    geo.scale.resize(t);
    for (std::size_t j = 0; j < t; ++j) geo.scale[j] = scaleOf(layout.unknownScale, j);

    onearray qvv, red, shift;
    const bool haveDiag = a.residualDiagonals(qvv, red) && qvv.size() == n && red.size() == n;
    bool shifted = false;  // shift holds the largest point shifts of every observation
    if (!haveDiag) {
      if (!canSolve) return false;
      qvv = pinv;
      red.assign(n, 1.0);
      if (t > 0) {
        std::vector<std::size_t> all(n);
        for (std::size_t i = 0; i < n; ++i) all[i] = i;
        shift.assign(n, kNaN);
        if (!shiftsBySolutions(a, all, geo, shift, &pinv, &qvv, &red)) return false;
        shifted = true;
      }
    }

    TobsStats s;
    s.freedoms = a.freedoms;
    s.tauCritical = tauCritical(a.freedoms);
    s.obs.resize(n);
    const double sigma0 = a.priorUnitWeight, post = a.postUnitWeight;
    if (std::isfinite(s.tauCritical) && sigma0 > 0.0 && !(post >= kObsNoiseRatio * sigma0)) {
      s.tauCritical = std::numeric_limits<double>::quiet_NaN();
      s.tauNoResiduals = true;
    }
    onearray mdbOf(n, kNaN);  // MDB in the observation's own unit, of the tested ones
    for (std::size_t i = 0; i < n; ++i) {
      TobsStat& o = s.obs[i];
      const double k = scaleOf(layout.obsScale, i);
      const double v = a.Vt[i][0];
      o.v = v * k;
      o.r = red[i];
      s.sumR += red[i];
      o.sigmaV = sigma0 * std::sqrt(std::max(0.0, qvv[i])) * k;
      o.uncontrolled = !(red[i] >= kObsMinRedundancy) || !(qvv[i] > 0.0);
      o.mdb = kInf;
      if (o.uncontrolled) continue;
      const double sq = std::sqrt(qvv[i]);
      o.w = sigma0 > 0.0 ? v / (sigma0 * sq) : 0.0;
      o.wRejected = std::fabs(o.w) > s.wCritical;
      if (post > 0.0 && std::isfinite(post)) {
        o.tau = v / (post * sq);
        o.tauRejected = std::isfinite(s.tauCritical) && std::fabs(o.tau) > s.tauCritical;
      }
      o.nabla = -v / red[i] * k;
      mdbOf[i] = kObsDelta0 * sigma0 * std::sqrt(pinv[i]) / std::sqrt(red[i]);
      o.mdb = mdbOf[i] * k;
    }

    // External reliability: ∇x = Qxx·Bᵀ·P·e_i·MDB, the largest point shift.
    if (canSolve && t > 0 && !shifted) {
      std::vector<char> want(n, 0);
      for (std::size_t i = 0; i < n; ++i) want[i] = !s.obs[i].uncontrolled;
      shifted = largestShifts(a, want, geo, window, shift);
    }
    s.extTooLarge = !canSolve;
    s.extComputed = shifted || (canSolve && t == 0);
    if (shifted)
      for (std::size_t i = 0; i < n; ++i)
        if (!s.obs[i].uncontrolled) s.obs[i].ext = shift[i] * mdbOf[i];
    out = std::move(s);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace obs_detail

std::vector<std::string> obsStatsLines(const TobsStats& s, const TobsLayout& layout,
                                       const std::function<std::string(std::size_t)>& readable) {
  std::vector<std::string> lines;
  const std::string tauText = std::isfinite(s.tauCritical) ? fmtNum(12, 2, s.tauCritical)
                              : s.tauNoResiduals ? std::string("无(验后单位权中误差为0)")
                                                 : std::string("无(自由度小于2)");
  lines.push_back(std::string(kObsStatsHead) + "(显著水平α0=0.1%,检验功效β0=80%,w检验临界值" +
                  fmtNum(12, 2, s.wCritical) + ",τ检验临界值" + tauText +
                  ",δ0=" + fmtNum(12, 2, kObsDelta0) + "):");
  lines.push_back("多余观测分量之和Σr=" + fmtNum(12, 3, s.sumR) +
                  ",自由度f=" + intText(s.freedoms));
  if (s.extTooLarge)
    lines.push_back("未知数超过" + intText(static_cast<long long>(kObsExtMaxUnknowns)) +
                    "个，未计算外部可靠性。");
  int nW = 0, nTau = 0, nUnc = 0;
  for (std::size_t i = 0; i < s.obs.size(); ++i) {
    const TobsStat& o = s.obs[i];
    const std::string u = unitOf(layout.obsUnit, i);
    std::string line = intText(static_cast<long long>(i) + 1) + " " +
                       (readable ? readable(i) : std::string()) + ",V=" + fmtNum(12, 2, o.v) + u +
                       ",σv=" + fmtNum(12, 2, o.sigmaV) + u + ",r=" + fmtNum(12, 3, o.r);
    if (o.uncontrolled) {
      ++nUnc;
      line += ",不可控(多余观测分量小于" + fmtNum(12, 2, kObsMinRedundancy) + ",未检验)";
      lines.push_back(std::move(line));
      continue;
    }
    line += ",w=" + fmtNum(12, 2, o.w);
    if (std::isfinite(s.tauCritical)) line += ",τ=" + fmtNum(12, 2, o.tau);
    line += ",∇=" + fmtNum(12, 2, o.nabla) + u + ",MDB=" + fmtNum(12, 2, o.mdb) + u;
    if (std::isfinite(o.ext)) line += ",外部可靠性=" + fmtNum(12, 2, o.ext) + layout.extUnit;
    if (o.wRejected) {
      ++nW;
      line += ",w检验超限";
    }
    if (o.tauRejected) {
      ++nTau;
      line += ",τ检验超限";
    }
    lines.push_back(std::move(line));
  }
  lines.push_back("w检验超限的观测值:" + intText(nW) + "个,τ检验超限的观测值:" + intText(nTau) +
                  "个,不可控的观测值:" + intText(nUnc) + "个。");
  return lines;
}

bool outObsStats(TNetAdjust& net, const TobsLayout& layout, TobsStats* stats) {
  TobsStats s;
  if (!obsStatistics(net, layout, s)) return false;
  const std::vector<std::string> lines = obsStatsLines(
      s, layout, [&net](std::size_t i) { return net.ReadableInputData(static_cast<int>(i)); });
  net.runInfo.insert(net.runInfo.end(), lines.begin(), lines.end());
  if (stats) *stats = std::move(s);
  return true;
}

}  // namespace kvt
