// The statistics of the observations of the GNSS module's own runs.
#include <algorithm>
#include <cmath>

#include "adjust/obs_stats.h"
#include "foundations/numtext.h"
#include "gnss/gps_cofactors.h"
#include "gnss/gps_runs.h"

namespace kvt {

TobsLayout TGPSRuns::obsLayout() const {
  // Misclosures and unknowns in cm, shown in mm.
  TobsLayout l;
  l.obsScale = [](std::size_t) { return 10.0; };
  l.obsUnit = [](std::size_t) { return std::string("mm"); };
  if (lastRun == 2) {
    l.pointUnknowns = 2 * static_cast<std::size_t>(std::max(GPS2DpntSum - GPS2dknwnPntSum, 0));
    l.perPoint = 2;
  } else {
    l.pointUnknowns = 3 * static_cast<std::size_t>(std::max(GPS3DpntSum - GPS3dknwnpntSum, 0));
    l.perPoint = 3;
  }
  l.unknownScale = [](std::size_t) { return 10.0; };
  l.extUnit = "mm";
  return l;
}

bool TGPSRuns::observationStats(TobsStats& out) const {
  if (lastRun != 2 && lastRun != 3) return false;
  const std::size_t k = lastRun == 2 ? 2 : 3;
  const std::size_t baselines = lastRun == 2 ? GPS2Dvcts.size() : GPS3Dvcts.size();
  const bool sparse = lastB.rows() == 0;
  const std::size_t n = sparse ? lastBs.rows() : lastB.rows();
  if (n == 0 || n != k * baselines || lastP.rows() != n || lastP.cols() != k || lastL.size() != n)
    return false;
  // After a sparse solution its kept factorisation serves (the run solved with σ0 = 1, the
  // statistics take the network precision's σ0); otherwise the last system is solved again by
  // the core (weights in k × k blocks), which gives the cofactors on either path.
  const TpointCofactors* cof = lastRun == 2 ? cof2_.get() : cof3_.get();
  const TadjustingData* kept = cof ? cof->solution().get() : nullptr;
  if (sparse && kept && kept->adjustStatus > 0 && kept->Bsparse.samePattern(lastBs) &&
      kept->Lt.rows() == n && kept->Lt.col(0) == lastL) {
    TadjustingData same = *kept;  // shares the factorisation
    same.priorUnitWeight = sigma0;
    if (same.freedoms <= 0) same.postUnitWeight = sigma0;  // without redundancy σ̂0 is σ0
    return obsStatistics(same, obsLayout(), out);
  }
  TadjustingData core;
  if (sparse)
    core.Bsparse = lastBs;
  else if (lastB.cols() >= kSparseMinUnknowns)
    core.Bsparse = TsparseRows::fromDense(lastB);
  else
    core.Bt = lastB;
  core.Lt = twoarray::column(lastL);
  core.Pt = lastP;
  core.weightBlock = k;
  core.priorUnitWeight = sigma0;
  core.adjustData();
  if (core.adjustStatus <= 0) return false;
  return obsStatistics(core, obsLayout(), out);
}

std::string TGPSRuns::readableObservation(std::size_t i) const {
  static const char* const kComp[3] = {"dx", "dy", "dz"};
  const std::size_t k = lastRun == 2 ? 2 : 3, j = i / k;
  auto name = [](const std::vector<std::string>& pnts, int p) {
    return p >= 0 && static_cast<std::size_t>(p) < pnts.size() ? pnts[static_cast<std::size_t>(p)]
                                                               : std::string("?");
  };
  if (lastRun == 2) {
    if (j >= GPS2Dvcts.size()) return "未知数据";
    const GPS2Dvector& g = GPS2Dvcts[j];
    return name(GPS2dpnts, g.this_) + "->" + name(GPS2dpnts, g.that) + " " + kComp[i % k];
  }
  if (j >= GPS3Dvcts.size()) return "未知数据";
  const GPS3Dvector& g = GPS3Dvcts[j];
  return name(GPS3Dpnts, g.this_) + "->" + name(GPS3Dpnts, g.that) +
         (g.sessn.empty() ? std::string() : " " + g.sessn) + " " + kComp[i % k];
}

std::vector<std::string> TGPSRuns::obsStatsReport() const {
  TobsStats s;
  if (!observationStats(s)) return {"观测值统计检验无法计算(残差的协因数无法求得)。"};
  return obsStatsLines(s, obsLayout(), [this](std::size_t i) { return readableObservation(i); });
}

Table TGPSRuns::makeObsStatsTable() {
  return Table(
      "ADO_obsStats",
      {stringField("obs", 80, "观测值"), realField("v", "v(mm)"), realField("r", "多余观测分量"),
       realField("w", "w检验"), realField("tau", "τ检验"), realField("mdb", "MDB(mm)"),
       realField("ext", "外部可靠性(mm)"), stringField("flag", 16, "统计检验")});
}

bool TGPSRuns::fillObsStatsTable(Table& t) const {
  t.emptyTable();
  TobsStats s;
  if (!observationStats(s)) return false;
  // Values as the report's formatter rounds them; a value that is not defined stays empty.
  auto rounded = [](int d, double v) -> Value {
    double r = 0.0;
    if (!std::isfinite(v) || !tryTxtToFloat(fmtNum(12, d, v), r)) return Value{};
    return r;
  };
  for (std::size_t i = 0; i < s.obs.size(); ++i) {
    const TobsStat& o = s.obs[i];
    const bool tested = !o.uncontrolled;
    t.appendStoredRow({Value{readableObservation(i)}, rounded(2, o.v), rounded(3, o.r),
                       tested ? rounded(2, o.w) : Value{},
                       tested && std::isfinite(s.tauCritical) ? rounded(2, o.tau) : Value{},
                       tested ? rounded(2, o.mdb) : Value{}, tested ? rounded(2, o.ext) : Value{},
                       Value{obsFlagText(o)}});
  }
  return true;
}

}  // namespace kvt
