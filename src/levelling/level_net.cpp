#include "levelling/level_net.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "adjust/report_text.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"

namespace kvt {

using adjust_detail::intText;

namespace {

constexpr double kNoHeight = std::numeric_limits<double>::quiet_NaN();

bool isBlank(const std::string& line) { return trim(line).empty(); }

// A number field by the usual text rules (an empty field is 0); false when it is not a finite
// number.
bool readReal(const std::string& field, double& out) {
  return tryTxtToFloat(field, out) && std::isfinite(out);
}

// An integer field: optional sign and digits, surrounding blanks allowed.
bool readInteger(const std::string& field, double& out) {
  const std::string t = trim(field);
  std::size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  if (i >= t.size()) return false;
  for (std::size_t k = i; k < t.size(); ++k)
    if (t[k] < '0' || t[k] > '9') return false;
  if (t.size() - i > 9) return false;
  out = txtToInt(t[0] == '+' ? t.substr(1) : t);
  return true;
}

std::string stationsText(double n) {
  return n == std::floor(n) ? fmtNum(12, 0, n) : fmtNum(12, 2, n);
}

}  // namespace

TlevelNetAdjust::TlevelNetAdjust() { initDefaults(); }

TlevelNetAdjust::TlevelNetAdjust(const std::vector<std::string>& data) : TNetAdjust(data) {
  initDefaults();
}

void TlevelNetAdjust::initDefaults() {
  relativeD = false;
  blunderTimes = 1.5;
  maxBLDVdiff = 0.0002;
  weightType = 1;
  useDataType = 1;
  overwriteRaw = true;
  precisionType = 1.0;
  priorUnitWeight = 1.0;
  prepared = false;
  ErrUnit = "m";
}

void TlevelNetAdjust::buildPnt() {
  clearNetPnts();
  std::vector<std::string> known;
  for (const auto& line : surveydata) {
    if (isBlank(line)) continue;
    const TStrings f = splitStr(line, ",");
    if (f.size() == 2) {
      known.push_back(f[0]);
    } else if (f.size() >= 3) {
      addNetPnt(f[0]);
      addNetPnt(f[1]);
    }
  }
  unknwnsum = setKnownPoints(known);
}

void TlevelNetAdjust::addSection(int a, int b, double dh, bool hasS, double s, bool hasN,
                                 double n) {
  // Records are found by their ordered pair of point indices.
  auto find = [&](int from, int to) -> hdata_* {
    auto it = sectionIndex_.find({from, to});
    return it == sectionIndex_.end() ? nullptr : &hdata[it->second];
  };
  if (useDataType != 0) {
    if (hdata_* r = find(b, a)) {
      // The backward run of a recorded section: its height difference enters with the
      // opposite sign. The record's current values are the forward run.
      r->dhb = dh;
      r->sb = hasS ? s : r->s;
      r->nb = hasN ? n : r->n;
      r->dhf = r->dh;
      r->sf = r->s;
      r->nf = r->n;
      if (useDataType == 1) {
        if (weightType == 0) {
          const double c = 1.0 / (1.0 / r->nf + 1.0 / r->nb);
          r->n = c;
          r->dh = (r->dhf / r->nf - r->dhb / r->nb) * c;
        } else if (weightType == 1) {
          const double c = 1.0 / (1.0 / r->sf + 1.0 / r->sb);
          r->s = c;
          r->dh = (r->dhf / r->sf - r->dhb / r->sb) * c;
        } else {
          // Weights 1/S²: the mean has the variance factor 1/(1/sf² + 1/sb²), which is the
          // square of the length the record carries.
          const double c = 1.0 / (1.0 / (r->sf * r->sf) + 1.0 / (r->sb * r->sb));
          r->s = std::sqrt(c);
          r->dh = (r->dhf / (r->sf * r->sf) - r->dhb / (r->sb * r->sb)) * c;
        }
      } else {
        if (weightType == 0)
          r->n = roundTo(0, (r->nf + r->nb) / 2.0);
        else
          r->s = (r->sf + r->sb) / 2.0;
        r->dh = (r->dhf - r->dhb) / 2.0;
      }
      return;
    }
    if (hdata_* r = find(a, b)) {
      if (overwriteRaw) {
        r->this_ = a;
        r->that = b;
        r->dh = dh;
        r->s = hasS ? s : 1.0;
        r->n = hasN ? n : 1.0;
      }
      return;
    }
  }
  hdata_ r;
  r.this_ = a;
  r.that = b;
  r.dh = dh;
  r.s = hasS ? s : 1.0;
  r.n = hasN ? n : 1.0;
  sectionIndex_.emplace(std::make_pair(a, b), hdata.size());
  hdata.push_back(r);
  ++surveySum;
}

void TlevelNetAdjust::readNetData() {
  surveySum = 0;
  hdata.clear();
  sectionIndex_.clear();
  inputErrors.clear();
  approximateCoor = twoarray(static_cast<std::size_t>(pntSum), 1, kNoHeight);
  for (std::size_t li = 0; li < surveydata.size(); ++li) {
    const std::string& line = surveydata[li];
    if (isBlank(line)) continue;
    if (const char* why = readNetLine(splitStr(line, ",")))
      inputErrors.push_back({static_cast<int>(li) + 1, why});
  }
  const std::vector<std::string> errors = netDataErrors();
  if (!errors.empty()) {
    adjustStatus = adjustDataInsufficient;
    addErrorLines(errors);
  }
}

const char* TlevelNetAdjust::readNetLine(const std::vector<std::string>& f) {
  if (f.size() < 2) return nullptr;
  if (f.size() >= 7) {
    // Not a section of any form (from,to,dh[,S[,n[,remark]]]): refused rather than dropped.
    return "字段多于6个，不是测段观测值(起点,终点,高差[,距离[,测站数[,备注]]])";
  }
  if (f.size() == 2) {
    const int idx = pntIndex(f[0]);
    if (idx < unknwnsum) return nullptr;  // a known point that no section uses
    double h = 0.0;
    if (!readReal(f[1], h)) return "高程不是有效数字";
    if (!withinSurveyRange(h)) return "高程超出范围";
    approximateCoor[idx][0] = h;
    return nullptr;
  }
  if (f[0].empty() || f[1].empty()) return "点名为空";
  double dh = 0.0, s = 1.0, n = 1.0;
  if (!readReal(f[2], dh)) return "高差不是有效数字";
  // An empty station-count field (a line ending in ",", as the height extraction writes
  // it) counts as not given.
  const bool hasS = f.size() >= 4, hasN = f.size() >= 5 && !trim(f[4]).empty();
  if (hasS && !readReal(f[3], s)) return "测段长度不是有效数字";
  if (!withinSurveyRange(dh) || !withinSurveyRange(s)) return "高差或测段长度超出范围";
  if (hasN && !readInteger(f[4], n)) return "测站数不是整数";
  addSection(pntIndex(f[0]), pntIndex(f[1]), dh, hasS, s, hasN, n);
  return nullptr;
}

std::vector<std::string> TlevelNetAdjust::netDataErrors() const {
  std::vector<std::string> errors;
  for (const auto& e : inputErrors)
    errors.push_back("第" + intText(e.line) + "行" + e.text + ":" +
                     surveydata[static_cast<std::size_t>(e.line) - 1]);
  if (!errors.empty()) return errors;
  if (hdata.empty()) errors.push_back("没有高差观测数据，无法平差。");
  // A section whose length or station count (the one the weighting uses) is not positive
  // would get an infinite weight.
  for (const auto& r : hdata) {
    const std::string name = "测段" + netPnts[r.this_] + "->" + netPnts[r.that];
    const double q = weightType == 0 ? r.n : r.s;
    if (!(q > 0.0) || !std::isfinite(q))
      errors.push_back(name + (weightType == 0 ? "的测站数" : "的长度") + "不大于0，无法定权。");
    else if (!std::isfinite(r.dh))
      errors.push_back(name + "的高差无效，无法平差。");
  }
  return errors;
}

int TlevelNetAdjust::calApproxiteCoor() {
  auto has = [&](int i) { return !std::isnan(approximateCoor[i][0]); };
  int missing = 0;
  for (int i = 0; i < pntSum; ++i) missing += has(i) ? 0 : 1;
  // Every sweep that continues gives at least one new height, so there are at most pntSum.
  while (missing > 0) {
    bool gained = false;
    for (const auto& r : hdata) {
      if (missing == 0) break;
      if (has(r.this_) && !has(r.that)) {
        approximateCoor[r.that][0] = approximateCoor[r.this_][0] + r.dh;
      } else if (has(r.that) && !has(r.this_)) {
        approximateCoor[r.this_][0] = approximateCoor[r.that][0] - r.dh;
      } else {
        continue;
      }
      --missing;
      gained = true;
    }
    if (!gained) break;
  }
  if (missing > 0) {
    adjustStatus = adjustDataInsufficient;
    std::vector<std::string> lines{"有" + intText(missing) + "个点没有高程:"};
    for (int i = 0; i < pntSum; ++i)
      if (!has(i)) lines.push_back(netPnts[i]);
    addErrorLines(lines);
  }
  return missing;
}

void TlevelNetAdjust::buildBDL() {
  const std::size_t n = hdata.size();
  const std::size_t t = static_cast<std::size_t>(unknwnsum);
  // A large network keeps B as rows of non-zeros (two per section); the other form is emptied.
  const bool sparse = useSparseDesign(t);
  if (sparse) {
    Bt = twoarray();
    Bsparse.clear(t);
  } else {
    Bt = twoarray(n, t);
    Bsparse.clear(t);
  }
  if (Lt.rows() != n || Lt.cols() != 1) Lt = twoarray(n, 1);
  if (needBuildDt) Dt = twoarray(n, n > 0 ? 1 : 0);  // uncorrelated: the variances alone
  const double s0 = priorUnitWeight * priorUnitWeight;
  for (std::size_t i = 0; i < n; ++i) {
    const hdata_& r = hdata[i];
    // Added rather than set, so that a section from a point back to itself has no coefficient.
    if (sparse) {
      Bsparse.startRow();
      if (r.this_ < unknwnsum) Bsparse.add(static_cast<std::size_t>(r.this_), -1.0);
      if (r.that < unknwnsum) Bsparse.add(static_cast<std::size_t>(r.that), 1.0);
    } else {
      if (r.this_ < unknwnsum) Bt[i][r.this_] -= 1.0;
      if (r.that < unknwnsum) Bt[i][r.that] += 1.0;
    }
    Lt[i][0] = r.dh - (approximateCoor[r.that][0] - approximateCoor[r.this_][0]);
    if (needBuildDt) {
      const double q = weightType == 0 ? r.n : weightType == 1 ? r.s : r.s * r.s;
      Dt[i][0] = s0 * q;
    }
  }
}

TobsLayout TlevelNetAdjust::obsLayout() const {
  // Height differences and heights in m, shown in mm.
  TobsLayout l;
  l.obsScale = [](std::size_t) { return 1000.0; };
  l.obsUnit = [](std::size_t) { return std::string("mm"); };
  l.pointUnknowns = static_cast<std::size_t>(std::max(unknwnsum, 0));
  l.perPoint = 1;
  l.unknownScale = [](std::size_t) { return 1000.0; };
  l.extUnit = "mm";
  return l;
}

std::string TlevelNetAdjust::ReadableInputData(int index) {
  if (index < 0 || index >= static_cast<int>(hdata.size())) return "未知数据";
  const hdata_& r = hdata[static_cast<std::size_t>(index)];
  std::string t = netPnts[r.this_] + "->" + netPnts[r.that] + " dh=" + fmtNum(12, 4, r.dh) +
                  " S=" + fmtNum(12, 3, r.s);
  if (weightType == 0) t += " n=" + stationsText(r.n);
  return t;
}

double TlevelNetAdjust::heightError(int point) const {
  if (point < 0 || point >= unknwnsum || adjustStatus <= 0) return 0.0;
  const double q = qxx(static_cast<std::size_t>(point), static_cast<std::size_t>(point));
  if (!std::isfinite(q)) return 0.0;
  return postUnitWeight * std::sqrt(std::max(0.0, q));
}

void TlevelNetAdjust::outinfo() {
  runInfo.push_back("控制点总数:" + intText(pntSum) + "= 未知点数:" + intText(unknwnsum) +
                    " + 已知点数:" + intText(pntSum - unknwnsum));
  runInfo.push_back("高差测段总数：" + intText(static_cast<long long>(hdata.size())));
  static const char* const kWeight[] = {"1/n(测站数)", "1/S(测段距离)", "1/(S×S)(测段距离平方)"};
  static const char* const kData[] = {"原始高差数据", "往返高差加权平均值", "往返高差均值"};
  runInfo.push_back(std::string("平差定权方式:") +
                    kWeight[weightType >= 0 && weightType <= 2 ? weightType : 1]);
  runInfo.push_back(std::string("参与平差的观测数据采用:") +
                    kData[useDataType >= 0 && useDataType <= 2 ? useDataType : 1]);
  const char* prior = precisionType == -1.0  ? "用往返高差计算每公里高差中误差"
                      : precisionType == 0.0 ? "用闭合差计算每公里高差中误差"
                                             : "指定值";
  runInfo.push_back(std::string("验前单位权中误差采用方式:") + prior);
  const std::size_t from = runInfo.size();
  TNetAdjust::outinfo();
  // Unit-weight errors of levelling are fractions of a millimetre: in metres with four
  // decimals the prior and the posterior read alike (and [pvv] as 0.0000), so they are shown in
  // mm and mm².
  const double sigma = std::isfinite(postUnitWeight) ? postUnitWeight : 0.0;
  auto mm = [](double m) { return fmtNum(12, 3, m * 1000.0); };
  for (std::size_t i = from; i < runInfo.size(); ++i) {
    std::string& l = runInfo[i];
    if (l.rfind("平差后[pvv]=", 0) == 0)
      l = "平差后[pvv]=" + fmtNum(12, 3, sigma * sigma * freedoms * 1e6) + "(mm²)";
    else if (l.rfind("验前/验后单位权中误差：", 0) == 0)
      l = "验前/验后单位权中误差：" + mm(priorUnitWeight) + " / " + mm(sigma) + "(mm)";
    else if (l.rfind("验后单位权中误差落在置信水平为95%的置信区间(", 0) == 0)
      l = "验后单位权中误差落在置信水平为95%的置信区间(" + mm(MoL) + "," + mm(MoR) + ")mm" +
          (chiTestPassed() ? "内。" : "外。");
  }
}

}  // namespace kvt

namespace kvt {

void TlevelNetAdjust::adjust() {
  if (progress) {
    const double bound = std::max(1, maxRobustRounds);
    const std::string text = solutions_ == 0 ? std::string("水准网平差")
                                             : "稳健估计：第" + intText(solutions_ + 1) + "次平差";
    const double fraction = std::min(0.99, solutions_ / bound);
    ++solutions_;
    if (!progress(fraction, text)) {
      adjustStatus = adjustStoppedByUser;
      addErrorLine(kLevelStopped);
      return;
    }
  }
  TNetAdjust::adjust();
}

}  // namespace kvt
