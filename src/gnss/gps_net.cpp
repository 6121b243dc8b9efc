#include "gnss/gps_net.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "gnss/gps_lines.h"
#include "adjust/report_text.h"
#include "foundations/angles.h"
#include "foundations/numtext.h"

namespace kvt {

using adjust_detail::intText;
using namespace gps_detail;

namespace {

// Marks a point that has no approximate coordinate yet; spreadAlongBaselines and missingPointLines
// test for it with isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A baseline line gives its covariance when it has the six entries after the components
// (fields 6 to 11); the session label follows as field 12 and may be empty or left off. A line
// of 5 to 10 fields has no covariance and its session label, if any, in field 6.
bool givesCovariance(const std::vector<std::string>& f) { return f.size() >= 11; }
// Field counts are taken after trailing empty fields are dropped. For example, "A,B,dx,dy,dz,6
// covariances,S1" has 12 fields, so its session label is at index 11, while "A,B,dx,dy,dz,S1" has
// its label at index 5.
std::size_t sessionField(const std::vector<std::string>& f) { return givesCovariance(f) ? 11 : 5; }

// The 3×3 symmetric matrix is positive definite (Cholesky succeeds with finite values).
bool positiveDefinite3(double xx, double yy, double zz, double xy, double xz, double yz) {
  // Cholesky on the symmetric matrix. With a unit diagonal and xy = 2, the second pivot is 1 − 2·2
  // = −3, so the matrix is rejected.
  const double a[3][3] = {{xx, xy, xz}, {xy, yy, yz}, {xz, yz, zz}};
  double l[3][3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j <= i; ++j) {
      double s = a[i][j];
      for (int k = 0; k < j; ++k) s -= l[i][k] * l[j][k];
      if (i == j) {
        // The negated comparison also rejects a NaN pivot.
        if (!(s > 0.0) || !std::isfinite(s)) return false;
        l[i][i] = std::sqrt(s);
      } else {
        l[i][j] = s / l[j][j];
      }
    }
  return true;
}

}  // namespace

// The 3 passed to the base class is the number of coordinates per point.
TGPSNetAdjust::TGPSNetAdjust() : TGPSBaselineNet(3) { initDefaults(); }

TGPSNetAdjust::TGPSNetAdjust(const std::vector<std::string>& data) : TGPSBaselineNet(3, data) {
  initDefaults();
}

void TGPSNetAdjust::initDefaults() {
  relativeD = true;
  ErrUnit = "cm";
  maxBLDVdiff = 0.02;  // cm: 0.2 mm
  adjustType = 3;
}

void TGPSNetAdjust::buildPnt() {
  clearInput();
  for (std::size_t i = 6; i < surveydata.size(); ++i) {
    if (blankLine(surveydata[i])) continue;
    std::vector<std::string> f = splitFields(surveydata[i]);
    if (f.size() <= 3) continue;
    // The raw line and its fields are upper-cased together, so later name lookups and messages see
    // the same text.
    surveydata[i] = upperAscii(surveydata[i]);
    for (auto& s : f) s = upperAscii(s);
    dataLines_.push_back({static_cast<int>(i) + 1, std::move(f)});
  }
  // This second pass begins only after every data line is collected. Four-field lines name known
  // points; any other line registers its two ends, with its session label when the line has one.
  for (const dataLine& d : dataLines_) {
    const auto& f = d.fields;
    if (f[0].empty()) {
      inputError(d.line, "点名为空。");
      continue;
    }
    if (f.size() == 4) {
      addNameOnce(knownNames_, f[0]);
      continue;
    }
    const std::size_t sf = sessionField(f);
    addBaselineEnds(d, f.size() > sf ? &f[sf] : nullptr);
  }
  unknownPointSum = setKnownPoints(knownNames_);
}

void TGPSNetAdjust::readNetData() {
  GPSvctdata.clear();
  // Line 1: network precision.
  {
    const std::vector<std::string> f =
        surveydata.empty() ? std::vector<std::string>{} : splitFields(surveydata[0]);
    // The lambda turns mm into cm for the default m0. A negative return means the line was
    // rejected, so reading stops here.
    if (readPrecisionLine(1, f, [](double mm) { return mm / 10.0; }) < 0.0) return;  // mm -> cm
  }
  // Line 4: extra unknowns.
  AP3DR = AP3DS = false;
  if (surveydata.size() >= 4) readExtraUnknowns(surveydata[3], AP3DR, AP3DS);
  AP3DR = AP3DR || addRotation;
  AP3DS = AP3DS || addScale;

  // Three rows per point, all NaN until a known point's line or the baseline sweep fills them.
  approximateCoor = twoarray(3 * static_cast<std::size_t>(pntSum), 1, kNaN);
  for (const dataLine& d : dataLines_) {
    if (d.fields.size() == 4) {
      readKnownPoint(d);
      continue;
    }
    GPS3Dvectordata b;
    if (readBaseline(d, b)) GPSvctdata.push_back(b);
  }
  // Stops once an earlier input error has left adjustStatus negative.
  if (adjustStatus < 0) return;
  if (GPSvctdata.empty()) {
    inputError(0, "没有基线向量观测数据。");
    return;
  }
  // Each baseline gives three observations.
  surveySum = 3 * static_cast<int>(GPSvctdata.size());
}

void TGPSNetAdjust::readKnownPoint(const dataLine& d) {
  const auto& f = d.fields;
  const int idx = pntIndex(f[0]);
  // pntIndex is negative for a name that no baseline uses; such a point is ignored without an
  // error.
  if (idx < 0) return;  // a known point that no baseline uses
  double xyz[3];
  bool ok = true;
  for (int k = 0; k < 3 && ok; ++k) ok = finiteNumber(f[1 + k], xyz[k]);
  if (!ok) {
    inputError(d.line, "已知点" + f[0] + "的坐标不是有效的数。");
    return;
  }
  for (int k = 0; k < 3; ++k) approximateCoor[3 * idx + k][0] = xyz[k];
}

bool TGPSNetAdjust::readBaseline(const dataLine& d, GPS3Dvectordata& b) {
  const auto& f = d.fields;
  b.line = d.line;
  b.this_ = pntIndex(f[0]);
  b.that = pntIndex(f[1]);
  if (b.this_ < 0 || b.that < 0) return false;  // already reported by buildPnt
  double c[3];
  bool ok = true;
  for (int k = 0; k < 3 && ok; ++k) ok = finiteNumber(f[2 + k], c[k]);
  if (!ok) {
    inputError(d.line, "基线" + f[0] + "->" + f[1] + "的分量不是有效的数。");
    return false;
  }
  b.Dx = c[0];
  b.Dy = c[1];
  b.DZ = c[2];
  const std::size_t sf = sessionField(f);
  // ssn stays −1 when the label names no session in sessn.
  if (f.size() > sf) b.ssn = sessionIndex(sessn, f[sf]);
  if (givesCovariance(f)) {
    double q[6];
    // The six covariance entries are fields 5 to 10, in the order Dxx, Dyy, Dzz, Dxy, Dxz, Dyz.
    for (int k = 0; k < 6 && ok; ++k) ok = finiteNumber(f[5 + k], q[k]);
    if (!ok) {
      inputError(d.line, "基线" + f[0] + "->" + f[1] + "的协方差不是有效的数。");
      return false;
    }
    b.Dxx = q[0];
    b.Dyy = q[1];
    b.Dzz = q[2];
    b.Dxy = q[3];
    b.Dxz = q[4];
    b.Dyz = q[5];
    b.givenCovariance = true;
  } else {
    // Chord error of the line (mm), shared equally by the three components; the entries are
    // variances in cm²: (σ/(√3·10))².
    const double S = std::sqrt(b.Dx * b.Dx + b.Dy * b.Dy + b.DZ * b.DZ);
    // For example, with msaR = 5 mm, msbR = 1 ppm and S = 10000 m, sigma is 15 mm, sc = 15 / 17.32
    // ≈ 0.866 cm, and each variance is about 0.75 cm².
    const double sigma = msaR + msbR * S / 1000.0;
    const double sc = sigma / (std::sqrt(3.0) * 10.0);
    b.Dxx = b.Dyy = b.Dzz = sc * sc;
  }
  // A baseline without covariance fails here when the default precision is zero, because all three
  // variances are then 0.
  if (!positiveDefinite3(b.Dxx, b.Dyy, b.Dzz, b.Dxy, b.Dxz, b.Dyz)) {
    inputError(d.line,
               "基线" + f[0] + "->" + f[1] +
                   (b.givenCovariance ? "的协方差阵不正定。" : "没有协方差，而基线默认精度为0。"));
    return false;
  }
  return true;
}

int TGPSNetAdjust::calApproxiteCoor() {
  resetUnknownApproximations();
  // Only when no point is known, the last listed point is held at the origin, which leaves one
  // point fewer to determine.
  if (pntSum > 0 && unknownPointSum == pntSum) {
    // No known point: the last point of the list is the datum at the origin.
    --unknownPointSum;
    for (int k = 0; k < 3; ++k) approximateCoor[3 * (pntSum - 1) + k][0] = 0.0;
  }
  // The return value is the number of points the baselines could not reach; the report names them.
  const int missing = spreadAlongBaselines(approximateCoor, 3, unknownPointSum, GPSvctdata,
                                           [](const GPS3Dvectordata& b, double* d) {
                                             d[0] = b.Dx;
                                             d[1] = b.Dy;
                                             d[2] = b.DZ;
                                           });
  return reportMissingApproximations(missing, "三维");
}

void TGPSNetAdjust::buildBDL() {
  const int known = knownPointSum();
  // Rotations need at least three known points and the scale at least two. For example, U = 5 with
  // both unknowns gives 15 + 3 + 1 = 19 columns.
  if (known < 3) AP3DR = false;
  if (known < 2) AP3DS = false;
  const std::size_t n = GPSvctdata.size();
  const int U = unknownPointSum;
  const std::size_t cols = 3 * static_cast<std::size_t>(U) + (AP3DR ? 3 : 0) + (AP3DS ? 1 : 0);
  // A large network keeps B as rows of non-zeros and the covariances as 3 × 3 blocks (n × 3)
  // instead of the 3n × 3n matrix: large in unknowns, or in baselines (one baseline measured
  // a thousand times makes a 3000 × 3000 matrix of few unknowns, and every robust round
  // would work through it).
  const bool sparse = useSparseDesign(std::max(cols, 3 * n));
  weightBlock = sparse ? 3 : 0;
  Bsparse.clear(cols);
  Bt = sparse ? twoarray() : twoarray(3 * n, cols);
  Lt = twoarray(3 * n, 1);
  if (needBuildDt) Dt = sparse ? twoarray(3 * n, 3) : twoarray(3 * n, 3 * n);
  const int cs = scaleColumn(), cr = rotationColumn();
  for (std::size_t i = 0; i < n; ++i) {
    const GPS3Dvectordata& b = GPSvctdata[i];
    const std::size_t r = 3 * i;
    const double d[3] = {b.Dx, b.Dy, b.DZ};
    // Rotation coefficients of the three rows.
    double rot[3][3] = {};
    if (cr >= 0) {
      // Baseline components are in m and the rotations in seconds of arc, so the ×100/ρ″ factor
      // gives coefficients in cm per second.
      const double f = 100.0 / kSecondsPerRadian;
      rot[0][1] = -b.DZ * f;
      rot[0][2] = b.Dy * f;
      rot[1][0] = b.DZ * f;
      rot[1][2] = -b.Dx * f;
      rot[2][0] = -b.Dy * f;
      rot[2][1] = b.Dx * f;
    }
    for (int k = 0; k < 3; ++k) {
      if (sparse) {
        Bsparse.startRow();
        // Points with an index of U or above are held and get no column, so a baseline between two
        // held points has only its extra-unknown coefficients.
        if (b.this_ < U) Bsparse.add(3 * static_cast<std::size_t>(b.this_) + k, -1.0);
        if (b.that < U) Bsparse.add(3 * static_cast<std::size_t>(b.that) + k, 1.0);
        // The scale coefficient is in cm per ppm; a 10000 m component gives 1 cm per ppm.
        if (cs >= 0) Bsparse.add(static_cast<std::size_t>(cs), d[k] * 100.0 / 1000000.0);
        if (cr >= 0)
          for (int c = 0; c < 3; ++c) Bsparse.add(static_cast<std::size_t>(cr + c), rot[k][c]);
      } else {
        if (b.this_ < U) Bt[r + k][3 * b.this_ + k] = -1.0;
        if (b.that < U) Bt[r + k][3 * b.that + k] = 1.0;
        // The dense path skips c == k, where rot is zero anyway.
        if (cs >= 0) Bt[r + k][cs] = d[k] * 100.0 / 1000000.0;
        if (cr >= 0)
          for (int c = 0; c < 3; ++c)
            if (c != k) Bt[r + k][cr + c] = rot[k][c];
      }
      // Misclosure = observed component minus the approximate coordinate difference, converted
      // from m to cm.
      Lt[r + k][0] =
          (d[k] - (approximateCoor[3 * b.that + k][0] - approximateCoor[3 * b.this_ + k][0])) *
          100.0;
    }
    if (needBuildDt) {
      const double q[3][3] = {{b.Dxx, b.Dxy, b.Dxz}, {b.Dxy, b.Dyy, b.Dyz}, {b.Dxz, b.Dyz, b.Dzz}};
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) (sparse ? Dt[r + j][k] : Dt[r + j][r + k]) = q[j][k];
    }
  }
  unknwnsum = static_cast<int>(cols);
  surveySum = static_cast<int>(3 * n);
}

void TGPSNetAdjust::prepareAdjust() {
  adjustType = 3;
  TGPSBaselineNet::prepareAdjust();
}

// 100 is the number of cm per metre; the point corrections are solved in cm and applied in metres.
void TGPSNetAdjust::applyCorrections() { addPointCorrections(100.0); }

TobsLayout TGPSNetAdjust::obsLayout() const {
  // Baseline components and coordinate unknowns in cm, shown in mm.
  TobsLayout l;
  // A factor of 10 turns the internal cm into the mm that is shown.
  l.obsScale = [](std::size_t) { return 10.0; };
  l.obsUnit = [](std::size_t) { return std::string("mm"); };
  l.pointUnknowns = 3 * static_cast<std::size_t>(std::max(unknownPointSum, 0));
  l.perPoint = 3;
  l.unknownScale = [](std::size_t) { return 10.0; };
  l.extUnit = "mm";
  return l;
}

std::string TGPSNetAdjust::ReadableInputData(int index) {
  if (index < 0 || static_cast<std::size_t>(index / 3) >= GPSvctdata.size())
    return TNetAdjust::ReadableInputData(index);
  const GPS3Dvectordata& b = GPSvctdata[index / 3];
  static const char* const kComp[3] = {"dx", "dy", "dz"};
  // index / 3 selects the baseline and index % 3 its component; for example, index 7 is the dz row
  // of baseline 2.
  return netPnts[b.this_] + "->" + netPnts[b.that] + " " + kComp[index % 3];
}

void TGPSNetAdjust::outinfo() {
  // Describes the default precision as the plain sum A + BS when distWeightType is 1, and as the
  // root of the sum of squares otherwise.
  outinfoHead("三维", GPSvctdata.size(), distWeightType == 1 ? "A+BS" : "√[A×A+BS×BS]", AP3DS,
              AP3DR);
  TNetAdjust::outinfo();
}

}  // namespace kvt
