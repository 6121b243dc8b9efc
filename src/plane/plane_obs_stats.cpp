// The statistics of the observations of the plane module's own run.
#include <cmath>

#include "adjust/obs_stats.h"
#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "plane/plane_adjust.h"

namespace kvt {

// The observations run as directions, then distances, then azimuths, so only an index inside the
// distance range gets "mm" and every other one gets seconds. Each unknown point adds two
// coordinate unknowns, x and y.
TobsLayout TplaneAdjust::obsLayout() const {
  TobsLayout l;
  const std::size_t nL = dirObs.size(), nS = distObs.size();
  l.obsUnit = [nL, nS](std::size_t i) { return std::string(i >= nL && i < nL + nS ? "mm" : "\""); };
  // A negative count of unknown points is treated as zero.
  l.pointUnknowns = 2 * static_cast<std::size_t>(std::max(w.sumunknownpoint, 0));
  l.perPoint = 2;
  l.extUnit = "mm";
  return l;
}

bool TplaneAdjust::observationStats(TobsStats& out) const {
  if (status <= 0) return false;
  const std::size_t n = B.rows();
  // There is nothing to test unless the run succeeded and the last round's design, weights,
  // residuals and square cofactor matrix agree: one weight and one residual per design row, and Q
  // sized by the columns of B.
  if (n == 0 || PP.size() != n || VV.size() != n || Q.rows() != B.cols() || Q.cols() != B.cols())
    return false;
  // The last round's design, weights, residuals and cofactors as a solved system.
  TadjustingData core;
  core.Bt = B;
  core.Lt = twoarray(n, 1);
  core.Pt = twoarray::column(PP);
  core.Nt = Q;
  core.Vt = twoarray::column(VV);
  core.Xt = twoarray::column(XX);
  core.adjustStatus = adjustDone;
  core.surveySum = static_cast<int>(n);
  core.freedoms = freedom;
  core.priorUnitWeight = Ma;
  // With no redundancy the prior error Ma takes the place of the posterior one. Otherwise, for
  // example, pvv 8 over 2 degrees of freedom gives 2.
  core.postUnitWeight = freedom >= 1 ? std::sqrt(pvv / freedom) : Ma;
  return obsStatistics(core, obsLayout(), out);
}

std::string TplaneAdjust::readableObservation(std::size_t i) const {
  auto name = [this](int p) { return w.netpoint[static_cast<std::size_t>(p)]; };
  if (i < dirObs.size()) {
    const tstation& s = w.Net[static_cast<std::size_t>(dirObs[i].station)];
    const auto e = static_cast<std::size_t>(dirObs[i].entry);
    return name(dirObs[i].station) + "→" + name(s.aim_L[e]) +
           "的方向值:" + fmtNum(12, 6, rad2dms(s.L[e]));
  }
  // The index runs through the three lists in turn. With 10 directions and 4 distances, index 12
  // is distance 2 and index 15 is azimuth 1.
  i -= dirObs.size();
  if (i < distObs.size()) {
    const tstation& s = w.Net[static_cast<std::size_t>(distObs[i].station)];
    const auto e = static_cast<std::size_t>(distObs[i].entry);
    return name(distObs[i].station) + "→" + name(s.aim[e]) +
           "的距离:" + fmtNum(12, 4, s.lines[e].distance);
  }
  i -= distObs.size();
  if (i < azObs.size()) {
    const tstation& s = w.Net[static_cast<std::size_t>(azObs[i].station)];
    const auto e = static_cast<std::size_t>(azObs[i].entry);
    return name(azObs[i].station) + "→" + name(s.aim[e]) +
           "的方位:" + fmtNum(12, 6, rad2dms(s.lines[e].azimuth));
  }
  // The index lies past all three lists.
  return "未知数据";
}

std::vector<std::string> TplaneAdjust::obsStatsReport() const {
  TobsStats s;
  // A failed statistics computation becomes a single-line report.
  if (!observationStats(s)) return {"观测值统计检验无法计算(残差的协因数无法求得)。"};
  return obsStatsLines(s, obsLayout(), [this](std::size_t i) { return readableObservation(i); });
}

}  // namespace kvt
