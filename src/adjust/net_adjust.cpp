#include "adjust/net_adjust.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <set>

#include "adjust/point_names.h"
#include "adjust/report_text.h"
#include "foundations/numtext.h"

namespace kvt {

using adjust_detail::intText;

std::string robustSchemeName(int blunderType) {
  switch (blunderType) {
    case 0: return "等价方差-协方差法";
    case 1: return "丹麦法";
    case 2: return "Huber函数法";
    case 3: return "IGG方案";
    case 4: return "残差和最小法";
    default: return {};
  }
}

robustStep robustVariance(int blunderType, double variance, double initialVariance, double c,
                          double c0, double postSigma, double blunderTimes, double qvv,
                          double redundancy) {
  robustStep st;
  st.variance = variance;
  switch (blunderType) {
    case 0: {
      // An observation without redundancy cannot be tested: its residual cofactor is rounding
      // noise and the standardised residual would be meaningless.
      if (!(redundancy >= 0.01) || !(qvv > 0.0) || !(postSigma > 0.0)) break;
      const double u = c / (std::sqrt(qvv) * postSigma);
      if (std::isfinite(u) && u >= blunderTimes) {
        const double f = u * u;
        st.variance = f * variance;
        st.unchanged = (f == 1.0);
      }
      break;
    }
    case 1: {
      double w = 1.0;
      if (c > c0) {
        const double q = c / c0;
        w = std::exp(1.0 - q * q);
        if (w == 0.0) w = 0.1;
      }
      st.variance = variance / w;
      st.unchanged = (w == 1.0);
      break;
    }
    case 2: {
      const double w = c > c0 ? c0 / c : 1.0;
      st.variance = variance / w;
      st.unchanged = (w == 1.0);
      break;
    }
    case 3: {
      const double k0 = 1.5 * postSigma, k1 = 3.0 * postSigma;
      double w = 1.0;
      if (c == 0.0 || c < k0) {
        w = 1.0;
      } else if (c <= k1) {
        w = k0 / c;
      } else {
        w = 1e-6;
      }
      st.variance = variance / w;
      st.unchanged = (w == 1.0);
      break;
    }
    case 4: {
      const double w = c != 0.0 ? c : 1e-8;
      st.variance = initialVariance * w;
      st.unchanged = (c <= c0);
      break;
    }
    default: break;
  }
  return st;
}

TNetAdjust::TNetAdjust() {
  runInfoIndexStart = -1;
  runInfoIndexLast = -1;
  runInfoIndexEnd = -1;
  blunderTimes = 1.5;
}

TNetAdjust::TNetAdjust(const std::vector<std::string>& data) : TNetAdjust() { surveydata = data; }

void TNetAdjust::rebuildPntIndex() {
  pntIndex_.clear();
  for (std::size_t i = 0; i < netPnts.size(); ++i)
    pntIndex_.emplace(foldPointName(netPnts[i]), static_cast<int>(i));
}

int TNetAdjust::pntIndex(std::string_view name) const {
  auto it = pntIndex_.find(foldPointName(name));
  if (it != pntIndex_.end() && it->second < static_cast<int>(netPnts.size()) &&
      samePointName(netPnts[it->second], name))
    return it->second;
  // A name the index lacks while it covers the whole list (built or grown with it) is absent;
  // a list of another size, or an entry that no longer matches, was changed without the
  // helpers: search it.
  if (it == pntIndex_.end() && pntIndex_.size() == netPnts.size()) return -1;
  for (std::size_t i = 0; i < netPnts.size(); ++i)
    if (samePointName(netPnts[i], name)) return static_cast<int>(i);
  return -1;
}

int TNetAdjust::addNetPnt(const std::string& name) {
  const int idx = pntIndex(name);
  if (idx >= 0) return idx;
  netPnts.push_back(name);
  pntIndex_.emplace(foldPointName(name), static_cast<int>(netPnts.size()) - 1);
  pntSum = static_cast<int>(netPnts.size());
  return pntSum - 1;
}

void TNetAdjust::clearNetPnts() {
  netPnts.clear();
  pntIndex_.clear();
  pntSum = 0;
}

int TNetAdjust::setKnownPoints(const std::vector<std::string>& names) {
  rebuildPntIndex();
  std::set<std::string> knownKeys;
  for (const auto& nm : names) {
    const int idx = pntIndex(nm);
    if (idx >= 0) knownKeys.insert(foldPointName(netPnts[idx]));
  }
  std::vector<std::string> known, unknown;
  for (const auto& p : netPnts) (knownKeys.count(foldPointName(p)) ? known : unknown).push_back(p);
  sortPointNames(unknown);
  sortPointNames(known);
  netPnts = unknown;
  netPnts.insert(netPnts.end(), known.begin(), known.end());
  pntSum = static_cast<int>(netPnts.size());
  rebuildPntIndex();
  return static_cast<int>(unknown.size());
}

std::string TNetAdjust::ReadableInputData(int index) {
  return "第" + intText(static_cast<long long>(index) + 1) + "个观测值";
}

void TNetAdjust::prepareAdjust() {
  prepared = false;
  adjustStatus = adjustNotDone;
  try {
    buildPnt();
    if (adjustStatus < 0) return;
    readNetData();
    if (adjustStatus < 0) return;
    if (calApproxiteCoor() >= 1) {
      adjustStatus = adjustDataInsufficient;
      return;
    }
    adjustStatus = adjustNotDone;
    needBuildDt = true;
    buildBDL();
    needBuildDt = false;
    prepared = true;
  } catch (const std::bad_alloc&) {
    needBuildDt = false;
    adjustStatus = adjustComputeError;
    addErrorLine(kLineOutOfMemory);
  } catch (const std::exception&) {
    needBuildDt = false;
    adjustStatus = adjustComputeError;
    addErrorLine("平差准备过程中出现错误，平差中止。");
  }
}

void TNetAdjust::applyCorrections() {
  const std::size_t m = std::min(
      {static_cast<std::size_t>(std::max(unknwnsum, 0)), Xt.rows(), approximateCoor.rows()});
  for (std::size_t i = 0; i < m; ++i) approximateCoor[i][0] += Xt[i][0];
}

void TNetAdjust::adjust() {
  if (!prepared) prepareAdjust();
  if (adjustStatus < 0 || !prepared) return;
  try {
    buildBDL();
    if (!buildWeights(priorUnitWeight)) return;
    adjustData();
    if (adjustStatus > 0) applyCorrections();
  } catch (const std::bad_alloc&) {
    adjustStatus = adjustComputeError;
    addErrorLine(kLineOutOfMemory);
  } catch (const std::exception&) {
    adjustStatus = adjustComputeError;
    addErrorLine("平差计算过程中出现错误，平差中止。");
  }
}

twoarray TNetAdjust::robustCorrelations(bool correlated, bool blockCorrelated) {
  const std::size_t n = Dt.rows();
  twoarray R;
  if (blockCorrelated) {
    R = twoarray(n, weightBlock);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t c = 0; c < weightBlock; ++c) {
        const std::size_t j = blockStart(i) + c;
        R[i][c] = i == j ? variance(i) : Dt[i][c] / std::sqrt(variance(i) * variance(j));
      }
  }
  if (correlated) {
    R = twoarray(n, n);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) {
        if (i == j) {
          R[i][j] = Dt[i][i];
        } else if (Dt[i][j] != 0.0) {
          R[i][j] = Dt[i][j] / std::sqrt(Dt[i][i] * Dt[j][j]);
        }
      }
  }
  return R;
}

void TNetAdjust::restoreCorrelations(const twoarray& R, bool correlated, bool blockCorrelated) {
  const std::size_t n = Dt.rows();
  if (correlated) {
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j)
        if (i != j) Dt[i][j] = std::sqrt(Dt[i][i] * Dt[j][j]) * R[i][j];
  } else if (blockCorrelated) {
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t c = 0; c < weightBlock; ++c) {
        const std::size_t j = blockStart(i) + c;
        if (i != j) Dt[i][c] = std::sqrt(variance(i) * variance(j)) * R[i][c];
      }
  }
}

bool TNetAdjust::robustReweight(const onearray& qvv, const onearray& red, double c0, bool& allOne) {
  allOne = true;
  for (std::size_t i = 0; i < qvv.size(); ++i) {
    const double c = std::fabs(Vt[i][0]);
    const robustStep st = robustVariance(blunderType, variance(i), Dtb[i], c, c0, postUnitWeight,
                                         blunderTimes, qvv[i], red[i]);
    if (!std::isfinite(st.variance) || !(st.variance > 0.0)) {
      adjustStatus = adjustComputeError;
      addErrorLine("稳健估计中观测值" + ReadableInputData(static_cast<int>(i)) +
                   "的方差修正后无效，计算中止。");
      return false;
    }
    setVariance(i, st.variance);
    if (!st.unchanged) allOne = false;
  }
  return true;
}

void TNetAdjust::adjustRobust(double bTime, double bMaxVal) {
  robustRounds = 0;
  robustBoundReached = false;
  if (!prepared) prepareAdjust();
  if (adjustStatus < 0 || !prepared) return;

  const std::size_t n = Dt.rows();
  Dtb.assign(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) Dtb[i] = variance(i);
  const bool correlated = relativeD && Dt.cols() == n && n > 1;
  // Correlated in blocks: the correlations of each block row (n × k).
  const bool blockCorrelated = relativeD && !correlated && blockVariances();
  const twoarray R = robustCorrelations(correlated, blockCorrelated);
  if (bTime > 0.0) blunderTimes = bTime;
  if (bMaxVal > 0.0) maxBLDVdiff = bMaxVal;

  auto fail = [&](const std::string& line) {
    adjustStatus = adjustComputeError;
    addErrorLine(line);
  };
  const int bound = std::max(1, maxRobustRounds);
  twoarray Xprev;
  try {
    for (;;) {
      adjust();
      ++robustRounds;
      if (adjustStatus < 0) break;
      onearray qvv, red;
      if (!residualDiagonals(qvv, red) || qvv.size() != n || Vt.rows() != n) {
        fail("稳健估计中无法计算残差的协因数阵，计算中止。");
        break;
      }
      const double sigma = std::max(postUnitWeight, priorUnitWeight);
      const double c0 = blunderTimes * sigma;
      if (!Xprev.empty() && Xprev.rows() == Xt.rows()) {
        bool converged = true;
        for (std::size_t i = 0; i < Xt.rows() && converged; ++i)
          converged = std::fabs(Xprev[i][0] - Xt[i][0]) < maxBLDVdiff;
        if (converged) break;
      }
      Xprev = Xt;
      bool allOne = true;
      if (!robustReweight(qvv, red, c0, allOne) || allOne) break;
      restoreCorrelations(R, correlated, blockCorrelated);
      if (robustRounds >= bound) {
        robustBoundReached = true;
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    fail(kLineOutOfMemory);
  } catch (const std::exception&) {
    fail("稳健估计过程中出现错误，计算中止。");
  }
}

void TNetAdjust::outinfo() {
  if (!Dtb.empty()) {
    onearray qvv, qrr;
    const bool haveQrr = residualDiagonals(qvv, qrr);
    std::vector<std::string> lines;
    const std::size_t n = std::min(Dtb.size(), Dt.rows());
    for (std::size_t i = 0; i < n; ++i) {
      if (variance(i) == Dtb[i]) continue;
      std::string line = intText(static_cast<long long>(lines.size()) + 1) + " " +
                         ReadableInputData(static_cast<int>(i));
      if (i < Vt.rows()) line += ",V=" + unitValueText(2, Vt[i][0]);
      if (haveQrr && i < qrr.size()) line += ",ri=" + fmtNum(12, 3, qrr[i]);
      lines.push_back(std::move(line));
    }
    const std::string head = "按" + robustSchemeName(blunderType) + "稳健估计(粗差剔除阀值：" +
                             fmtNum(12, 2, blunderTimes) + "),";
    if (lines.empty()) {
      runInfo.push_back(head + "没有发现粗差！");
    } else {
      runInfo.push_back(head + "对" + intText(static_cast<long long>(lines.size())) +
                        "个可能存在粗差的观测值进行了方差修正:");
      runInfo.insert(runInfo.end(), lines.begin(), lines.end());
    }
    if (robustBoundReached)
      runInfo.push_back("稳健估计迭代次数已达上限" + intText(maxRobustRounds) +
                        "次，迭代终止，结果为最后一轮平差的结果。");
  }
  TadjustingData::outinfo();
}

}  // namespace kvt
