#include "gnss/gps_baseline_net.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "adjust/report_text.h"
#include "foundations/numtext.h"
#include "gnss/gps_lines.h"

namespace kvt {

using adjust_detail::intText;
using namespace gps_detail;

double gpsChordError(double a, double b, double S, int distWeightType) {
  const double d = b * S / 1000.0;
  return distWeightType == 1 ? a + d : std::sqrt(a * a + d * d);
}

TGPSBaselineNet::TGPSBaselineNet(int dim) : dim_(dim) {}

TGPSBaselineNet::TGPSBaselineNet(int dim, const std::vector<std::string>& data)
    : TNetAdjust(data), dim_(dim) {}

void TGPSBaselineNet::inputError(int line, const std::string& text) {
  inputErrors.push_back({line, text});
  adjustStatus = adjustDataInsufficient;
  addErrorLine((line > 0 ? lineNumberText(line) : std::string()) + text);
}

void TGPSBaselineNet::clearInput() {
  clearNetPnts();
  sessn.clear();
  dataLines_.clear();
  knownNames_.clear();
  unknownPointSum = 0;
}

bool TGPSBaselineNet::addBaselineEnds(const dataLine& d, const std::string* session) {
  const auto& f = d.fields;
  if (const std::string e = baselineEndsError(f); !e.empty()) {
    inputError(d.line, e);
    return false;
  }
  addNetPnt(f[0]);
  addNetPnt(f[1]);
  if (session) addNameOnce(sessn, *session);
  return true;
}

double TGPSBaselineNet::readPrecisionLine(int lineNo, const std::vector<std::string>& fields,
                                          const std::function<double(double)>& priorFromMm) {
  netPrecision p;
  const auto chord1km = [&](double a, double b) {
    return gpsChordError(a, b, 1000.0, distWeightType);
  };
  if (!readNetPrecision(fields, chord1km, p)) {
    inputError(lineNo, kNetPrecisionFormError);
    return -1.0;
  }
  msa = p.a;
  msb = p.b;
  msaR = p.aR;
  msbR = p.bR;
  priorUnitWeight = priorFromMm(p.sigma0Mm);
  if (!(priorUnitWeight > 0.0)) {
    inputError(lineNo, "验前单位权中误差必须大于0。");
    return -1.0;
  }
  return p.sigma0Mm;
}

void TGPSBaselineNet::resetUnknownApproximations() {
  const std::size_t rows = static_cast<std::size_t>(dim_) * static_cast<std::size_t>(pntSum);
  if (approximateCoor.rows() != rows) approximateCoor.resize(rows, 1);
  for (int i = 0; i < dim_ * unknownPointSum; ++i)
    approximateCoor[i][0] = std::numeric_limits<double>::quiet_NaN();
}

int TGPSBaselineNet::reportMissingApproximations(int missing, const std::string& what) {
  if (missing > 0) {
    adjustStatus = adjustDataInsufficient;
    addErrorLines(missingPointLines(missing, what, approximateCoor, dim_, netPnts));
  }
  return missing;
}

void TGPSBaselineNet::prepareAdjust() {
  inputErrors.clear();
  TNetAdjust::prepareAdjust();
}

void TGPSBaselineNet::adjust() {
  if (prepared && !Dtb.empty()) limitVarianceGrowth(Dt, Dtb, kMaxVarianceGrowth, weightBlock);
  TNetAdjust::adjust();
}

void TGPSBaselineNet::addPointCorrections(double unitsPerMetre) {
  const std::size_t m = std::min(
      static_cast<std::size_t>(dim_) * static_cast<std::size_t>(unknownPointSum), Xt.rows());
  for (std::size_t i = 0; i < m; ++i) approximateCoor[i][0] += Xt[i][0] / unitsPerMetre;
}

void TGPSBaselineNet::outinfoHead(const std::string& what, std::size_t baselines,
                                  const std::string& chordRule, bool scale, bool rotation) {
  runInfo.push_back("网精度：" + fmtNum(12, 2, msa) + "mm + " + fmtNum(12, 2, msb) + "ppm");
  runInfo.push_back("弦长误差计算方式：" + chordRule);
  runInfo.push_back("控制点总数:" + intText(pntSum) + " = 已知点总数:" + intText(knownPointSum()) +
                    " + 未知点总数:" + intText(unknownPointSum));
  runInfo.push_back(what + "基线向量观测数量:" + intText(static_cast<long long>(baselines)) + "条");
  if (scale || rotation) runInfo.push_back(extraUnknownsText(scale, rotation));
}

}  // namespace kvt
