#include "gnss/gps_bl_net.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "geodesy/ellipsoid.h"
#include "gnss/gps_lines.h"
#include "adjust/report_text.h"
#include "foundations/angles.h"
#include "foundations/numtext.h"

namespace kvt {

using adjust_detail::intText;
using namespace gps_detail;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The 2000 ellipsoid, whose degree lengths turn ground lengths into latitude and longitude.
const TEllipse& ellipsoid2000() {
  static const TEllipse e(2000);
  return e;
}
constexpr double kGround02mm = 0.0002;  // m

std::string padDigits(std::int64_t v, int width) {
  std::string s = intText(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
  return s;
}

// The line forms of the data lines, by the fields a line gives: name, B, L [, ignored] is a known
// point; start, end, dB, dL [, session] a baseline without covariance; start, end, dB, dL, Dxx,
// Dyy, Dxy [, session] one with covariance. A line of 4 given fields followed by an empty field
// is a baseline with an empty session label, unless its second field is a number: then it is a
// known point padded by a spreadsheet export.
bool knownPointLine(const std::vector<std::string>& f, std::size_t written) {
  if (f.size() <= 3) return true;
  if (f.size() > 4) return false;
  double v = 0.0;
  return written <= 4 || finiteNumber(f[1], v);
}
bool givesCovariance(const std::vector<std::string>& f) { return f.size() >= 7; }
// The session label of a baseline line, or null when the line has none.
const std::string* sessionLabel(const std::vector<std::string>& f) {
  if (givesCovariance(f)) return f.size() >= 8 ? &f[7] : nullptr;
  return f.size() >= 5 ? &f[4] : nullptr;
}

}  // namespace

double gpsMetresPerDegree() { return ellipsoid2000().meanRadius() * kPi / 180.0; }

void gpsDegreeLengths(double Bdeg, double& north, double& east) {
  const TEllipse& e = ellipsoid2000();
  const double B = Bdeg * kPi / 180.0;
  north = e.M(B) * kPi / 180.0;
  east = e.N(B) * std::cos(B) * kPi / 180.0;
}

std::string gpsDegToDmsText(double deg, int secDecimals) {
  if (!std::isfinite(deg)) return fmtNum(1, 0, deg);
  secDecimals = std::clamp(secDecimals, 0, 8);
  std::int64_t unit = 1;
  for (int i = 0; i < secDecimals; ++i) unit *= 10;
  const double total = std::round(std::abs(deg) * 3600.0 * static_cast<double>(unit));
  const auto t = static_cast<std::int64_t>(total);
  const std::int64_t d = t / (3600 * unit);
  const std::int64_t m = (t / (60 * unit)) % 60;
  const std::int64_t s = (t / unit) % 60;
  const std::int64_t f = t % unit;
  std::string r =
      (deg < 0 && t != 0 ? "-" : "") + intText(d) + "." + padDigits(m, 2) + padDigits(s, 2);
  if (secDecimals > 0) r += padDigits(f, secDecimals);
  return r;
}

TGPSBLNetAdjust::TGPSBLNetAdjust() : TGPSBaselineNet(2) { initDefaults(); }

TGPSBLNetAdjust::TGPSBLNetAdjust(const std::vector<std::string>& data) : TGPSBaselineNet(2, data) {
  initDefaults();
}

void TGPSBLNetAdjust::initDefaults() {
  relativeD = true;
  ErrUnit = "degree";
  scientificReport = true;  // a millimetre is about 1e-8 degree
  // 0.2 mm on the ground, in degrees like the unknowns.
  maxBLDVdiff = kGround02mm / gpsMetresPerDegree();
}

void TGPSBLNetAdjust::buildPnt() {
  clearInput();
  int nonBlank = 0;
  for (std::size_t i = 0; i < surveydata.size(); ++i) {
    if (blankLine(surveydata[i])) continue;
    surveydata[i] = upperAscii(surveydata[i]);
    if (++nonBlank < 5) continue;
    std::size_t written = 0;
    std::vector<std::string> f = splitFields(surveydata[i], &written);
    if (f.size() <= 2) continue;
    dataLines_.push_back({static_cast<int>(i) + 1, std::move(f), written});
  }
  for (const dataLine& d : dataLines_) {
    const auto& f = d.fields;
    if (f[0].empty()) {
      inputError(d.line, "点名为空。");
      continue;
    }
    if (knownPointLine(f, d.written)) {
      addNameOnce(knownNames_, f[0]);
      continue;
    }
    addBaselineEnds(d, sessionLabel(f));
  }
  unknownPointSum = setKnownPoints(knownNames_);
}

void TGPSBLNetAdjust::readNetData() {
  GPSvctdata.clear();
  // The non-blank lines 1 and 4 (numbers in surveydata kept for the messages).
  std::vector<std::size_t> head;
  for (std::size_t i = 0; i < surveydata.size() && head.size() < 4; ++i)
    if (!blankLine(surveydata[i])) head.push_back(i);
  {
    const int lineNo = head.empty() ? 1 : static_cast<int>(head[0]) + 1;
    const std::vector<std::string> f =
        head.empty() ? std::vector<std::string>{} : splitFields(surveydata[head[0]]);
    const double m0 =
        readPrecisionLine(lineNo, f, [](double mm) { return mm / 1000.0 / gpsMetresPerDegree(); });
    if (m0 < 0.0) return;
    sigma0Mm_ = m0;
  }
  AP2DR = AP2DS = false;
  if (head.size() >= 4) readExtraUnknowns(surveydata[head[3]], AP2DR, AP2DS);
  AP2DR = AP2DR || addRotation;
  AP2DS = AP2DS || addScale;

  approximateCoor = twoarray(2 * static_cast<std::size_t>(pntSum), 1, kNaN);
  for (const dataLine& d : dataLines_) {
    if (knownPointLine(d.fields, d.written)) {
      readKnownPoint(d);
      continue;
    }
    GPS2Dvectordata v;
    if (readBaseline(d, v)) GPSvctdata.push_back(v);
  }
  if (adjustStatus < 0) return;
  if (GPSvctdata.empty()) {
    inputError(0, "没有基线向量观测数据。");
    return;
  }
  surveySum = 2 * static_cast<int>(GPSvctdata.size());
}

void TGPSBLNetAdjust::readKnownPoint(const dataLine& d) {
  const auto& f = d.fields;
  const int idx = pntIndex(f[0]);
  if (idx < 0) return;
  double b = 0, l = 0;
  if (!finiteNumber(f[1], b) || !finiteNumber(f[2], l)) {
    inputError(d.line, "已知点" + f[0] + "的纬度或经度不是有效的数。");
    return;
  }
  b = dms2degC(b);
  l = dms2degC(l);
  if (std::abs(b) >= 90.0) {
    inputError(d.line, "已知点" + f[0] + "的纬度超出范围。");
    return;
  }
  approximateCoor[2 * idx][0] = b;
  approximateCoor[2 * idx + 1][0] = l;
}

bool TGPSBLNetAdjust::readBaseline(const dataLine& d, GPS2Dvectordata& v) {
  const auto& f = d.fields;
  v.line = d.line;
  v.this_ = pntIndex(f[0]);
  v.that = pntIndex(f[1]);
  if (v.this_ < 0 || v.that < 0) return false;
  double db = 0, dl = 0;
  if (!finiteNumber(f[2], db) || !finiteNumber(f[3], dl)) {
    inputError(d.line, "基线" + f[0] + "->" + f[1] + "的纬度差或经度差不是有效的数。");
    return false;
  }
  v.Dx = dms2degC(db);
  v.Dy = dms2degC(dl);
  if (const std::string* label = sessionLabel(f)) v.ssn = sessionIndex(sessn, *label);
  if (givesCovariance(f)) {
    double q[3];
    bool ok = true;
    for (int k = 0; k < 3 && ok; ++k) ok = finiteNumber(f[4 + k], q[k]);
    if (!ok) {
      inputError(d.line, "基线" + f[0] + "->" + f[1] + "的协方差不是有效的数。");
      return false;
    }
    v.Dxx = q[0];
    v.Dyy = q[1];
    v.Dxy = q[2];
    v.givenCovariance = true;
    if (!(v.Dxx > 0.0) || !(v.Dyy > 0.0) || !(v.Dxx * v.Dyy - v.Dxy * v.Dxy > 0.0)) {
      inputError(d.line, "基线" + f[0] + "->" + f[1] + "的协方差阵不正定。");
      return false;
    }
  } else if (!(msaR > 0.0) && !(msbR > 0.0 && (v.Dx != 0.0 || v.Dy != 0.0))) {
    inputError(d.line, "基线" + f[0] + "->" + f[1] + "没有协方差，而基线默认精度为0。");
    return false;
  }
  return true;
}

int TGPSBLNetAdjust::calApproxiteCoor() {
  resetUnknownApproximations();
  const int missing = spreadAlongBaselines(approximateCoor, 2, unknownPointSum, GPSvctdata,
                                           [](const GPS2Dvectordata& b, double* d) {
                                             d[0] = b.Dx;
                                             d[1] = b.Dy;
                                           });
  return reportMissingApproximations(missing, "二维");
}

void TGPSBLNetAdjust::buildBDL() {
  if (knownPointSum() < 2) AP2DR = AP2DS = false;
  const std::size_t n = GPSvctdata.size();
  const int U = unknownPointSum;
  const std::size_t cols = 2 * static_cast<std::size_t>(U) + (AP2DR ? 1 : 0) + (AP2DS ? 1 : 0);
  // A large network keeps B as rows of non-zeros and the covariances as 2 × 2 blocks (n × 2)
  // instead of the 2n × 2n matrix: large in unknowns, or in baselines (one baseline measured
  // a thousand times makes a 2000 × 2000 matrix of few unknowns, and every robust round
  // would work through it).
  const bool sparse = useSparseDesign(std::max(cols, 2 * n));
  weightBlock = sparse ? 2 : 0;
  Bsparse.clear(cols);
  Bt = sparse ? twoarray() : twoarray(2 * n, cols);
  Lt = twoarray(2 * n, 1);
  if (needBuildDt) Dt = sparse ? twoarray(2 * n, 2) : twoarray(2 * n, 2 * n);
  const int cs = scaleColumn(), cr = rotationColumn();
  for (std::size_t i = 0; i < n; ++i) {
    GPS2Dvectordata& b = GPSvctdata[i];
    const std::size_t r = 2 * i;
    const double Bs = approximateCoor[2 * b.this_][0], Ls = approximateCoor[2 * b.this_ + 1][0];
    const double Be = approximateCoor[2 * b.that][0], Le = approximateCoor[2 * b.that + 1][0];
    double north = 0.0, east = 0.0;
    gpsDegreeLengths((Bs + Be) / 2.0, north, east);
    if (sparse) {
      for (std::size_t k = 0; k < 2; ++k) {
        Bsparse.startRow();
        if (b.this_ < U) Bsparse.add(2 * static_cast<std::size_t>(b.this_) + k, -1.0);
        if (b.that < U) Bsparse.add(2 * static_cast<std::size_t>(b.that) + k, 1.0);
        if (cs >= 0) Bsparse.add(static_cast<std::size_t>(cs), k == 0 ? b.Dx : b.Dy);
        if (cr >= 0)
          Bsparse.add(static_cast<std::size_t>(cr),
                      k == 0 ? east / north * b.Dy : -north / east * b.Dx);
      }
    } else {
      if (b.this_ < U) {
        Bt[r][2 * b.this_] = -1.0;
        Bt[r + 1][2 * b.this_ + 1] = -1.0;
      }
      if (b.that < U) {
        Bt[r][2 * b.that] = 1.0;
        Bt[r + 1][2 * b.that + 1] = 1.0;
      }
      if (cs >= 0) {
        Bt[r][cs] = b.Dx;
        Bt[r + 1][cs] = b.Dy;
      }
      if (cr >= 0) {
        Bt[r][cr] = east / north * b.Dy;
        Bt[r + 1][cr] = -north / east * b.Dx;
      }
    }
    Lt[r][0] = b.Dx - (Be - Bs);
    Lt[r + 1][0] = b.Dy - (Le - Ls);
    if (needBuildDt) {
      if (!b.givenCovariance) {
        // Chord error of the ground length, equal shares north and east, in square degrees.
        const double S = std::hypot(north * b.Dx, east * b.Dy);
        const double sigma = (msaR + msbR * S / 1000.0) / std::sqrt(2.0) / 1000.0;  // m
        const double sb = sigma / north, sl = sigma / east;
        b.Dxx = sb * sb;
        b.Dyy = sl * sl;
        b.Dxy = 0.0;
      }
      const std::size_t c0 = sparse ? 0 : r;  // first column of the block
      Dt[r][c0] = b.Dxx;
      Dt[r][c0 + 1] = Dt[r + 1][c0] = b.Dxy;
      Dt[r + 1][c0 + 1] = b.Dyy;
    }
  }
  unknwnsum = static_cast<int>(cols);
  surveySum = static_cast<int>(2 * n);
}

void TGPSBLNetAdjust::applyCorrections() { addPointCorrections(1.0); }

TobsLayout TGPSBLNetAdjust::obsLayout() const {
  // dB, dL and the unknowns B, L in degrees, shown as mm on the ground: a degree of latitude
  // and of longitude at the baseline's mean latitude (at the point's latitude for unknowns).
  TobsLayout l;
  std::vector<double> obsMm(2 * GPSvctdata.size(), 1.0);
  for (std::size_t i = 0; i < GPSvctdata.size(); ++i) {
    const GPS2Dvectordata& b = GPSvctdata[i];
    const std::size_t rs = 2 * static_cast<std::size_t>(b.this_);
    const std::size_t re = 2 * static_cast<std::size_t>(b.that);
    if (b.this_ < 0 || b.that < 0 || re >= approximateCoor.rows() || rs >= approximateCoor.rows())
      continue;
    double north = 0.0, east = 0.0;
    gpsDegreeLengths((approximateCoor[rs][0] + approximateCoor[re][0]) / 2.0, north, east);
    obsMm[2 * i] = north * 1000.0;
    obsMm[2 * i + 1] = east * 1000.0;
  }
  const std::size_t pu = 2 * static_cast<std::size_t>(std::max(unknownPointSum, 0));
  std::vector<double> unkMm(pu, 1.0);
  for (std::size_t j = 0; j + 1 < pu && j + 1 < approximateCoor.rows(); j += 2) {
    double north = 0.0, east = 0.0;
    gpsDegreeLengths(approximateCoor[j][0], north, east);
    unkMm[j] = north * 1000.0;
    unkMm[j + 1] = east * 1000.0;
  }
  l.obsScale = [obsMm](std::size_t i) { return i < obsMm.size() ? obsMm[i] : 1.0; };
  l.obsUnit = [](std::size_t) { return std::string("mm"); };
  l.pointUnknowns = pu;
  l.perPoint = 2;
  l.unknownScale = [unkMm](std::size_t j) { return j < unkMm.size() ? unkMm[j] : 1.0; };
  l.extUnit = "mm";
  return l;
}

std::string TGPSBLNetAdjust::ReadableInputData(int index) {
  if (index < 0 || static_cast<std::size_t>(index / 2) >= GPSvctdata.size())
    return TNetAdjust::ReadableInputData(index);
  const GPS2Dvectordata& b = GPSvctdata[index / 2];
  return netPnts[b.this_] + "->" + netPnts[b.that] + (index % 2 == 0 ? " dB" : " dL");
}

void TGPSBLNetAdjust::outinfo() {
  outinfoHead("二维", GPSvctdata.size(), distWeightType == 1 ? "A+BS" : "√[A×A+BS×BS])", AP2DS,
              AP2DR);
  TNetAdjust::outinfo();
  if (adjustStatus > 0) {
    const double k = 1000.0 * gpsMetresPerDegree();
    runInfo.push_back("验前/验后单位权中误差折合地面长度：" + fmtNum(12, 2, priorUnitWeight * k) +
                      " / " + fmtNum(12, 2, postUnitWeight * k) + "(mm)");
  }
}

}  // namespace kvt
