// GNSS baselines reduced to latitude and longitude.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gnss/gps_bl_net.h"
#include "gnss/gps_net.h"
#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "gps_test_nets.h"

namespace kvt {
namespace {

using namespace gps_test;

// Degrees, then two digits each for minutes and seconds, then 6 decimals of seconds:
// 114°20′59.1234567″ gives "114.2059123457".
std::string dms(double deg) { return gpsDegToDmsText(deg, 6); }

// Latitude and longitude (degrees) of a point of the two-dimensional network.
std::pair<double, double> bl(const TGPSBLNetAdjust& n, const std::string& name) {
  // An unknown name returns NaN, so the distance checks fail instead of indexing with −1.
  const int i = n.pntIndex(name);
  EXPECT_GE(i, 0) << name;
  if (i < 0) return {NAN, NAN};
  // approximateCoor holds two rows per point, latitude at 2i and longitude at 2i+1, in degrees.
  return {n.approximateCoor[2 * i][0], n.approximateCoor[2 * i + 1][0]};
}

// Ground distance in mm between two latitude/longitude pairs a few millimetres apart.
double groundMm(std::pair<double, double> a, std::pair<double, double> b) {
  // A flat approximation with metres per degree taken at the first point's latitude, enough for
  // the millimetre separations compared here.
  double north = 0, east = 0;
  gpsDegreeLengths(a.first, north, east);
  return 1000.0 * std::hypot((a.first - b.first) * north, (a.second - b.second) * east);
}

TEST(GpsBlText, DegreesAsDmsText) {
  EXPECT_EQ(gpsDegToDmsText(30.5, 6), "30.3000000000");
  // 29.9999999999° rounds its seconds up to 60, which must carry into whole degrees rather than
  // show 59′60″.
  EXPECT_EQ(gpsDegToDmsText(29.9999999999, 6), "30.0000000000");
  // The sign applies to the whole value: −(1′2.5″) prints as "-0.0102500000".
  EXPECT_EQ(gpsDegToDmsText(-(1.0 / 60 + 2.5 / 3600), 6), "-0.0102500000");
  EXPECT_EQ(gpsDegToDmsText(114.0 + 20.0 / 60 + 59.1234567 / 3600, 6), "114.2059123457");
  EXPECT_NEAR(dms2degC(0.0102500000), 1.0 / 60 + 2.5 / 3600, 1e-14);
}

// Six points near 30.5°N with baselines from geocentric vectors with planted errors of a few
// millimetres and covariances that are diagonal in the local north-east-up frame, reduced to
// latitude and longitude at the end point.
struct simNet {
  // K1 and K2 are the points the tests hold as known, passed as {0} or {0, 1}.
  std::vector<std::string> names = {"K1", "K2", "P1", "P2", "P3", "P4"};
  std::vector<vec3> blh, xyz;
  struct line {
    int from, to;
    vec3 d;  // geocentric, m
    mat3 c;  // cm²
    double dB, dL;
    double qbb, qll, qbl;  // square degrees
  };
  std::vector<line> lines;
  explicit simNet(double noise = 1.0) {
    const double B[6] = {30.50, 30.58, 30.52, 30.55, 30.47, 30.61};
    const double L[6] = {114.30, 114.37, 114.42, 114.33, 114.39, 114.45};
    for (int i = 0; i < 6; ++i) {
      // Heights rise by 5 m per point, from 30 to 55 m.
      blh.push_back({B[i], L[i], 30.0 + 5 * i});
      xyz.push_back(blhToXyz(B[i], L[i], 30.0 + 5 * i));
    }
    // Twelve baselines; index 6 is P2->P3, the one the robust test spoils.
    const int pairs[][2] = {{0, 2}, {0, 3}, {1, 3}, {1, 5}, {2, 4}, {2, 5},
                            {3, 4}, {3, 5}, {0, 4}, {2, 3}, {4, 5}, {1, 2}};
    int k = 0;
    for (auto [i, j] : pairs) {
      const mat3 ax = localAxes(B[i], L[i]);
      // Standard errors in cm; the planted errors below reach at most 4, 4 and 8 mm north, east
      // and up, scaled by noise.
      const double sn = 0.3, se = 0.35, su = 0.8;  // cm
      const double en[3] = {noise * 0.004 * wobble(3 * k), noise * 0.004 * wobble(3 * k + 1),
                            noise * 0.008 * wobble(3 * k + 2)};
      vec3 d = sub(xyz[j], xyz[i]);
      mat3 c{};
      for (int r = 0; r < 3; ++r) {
        // The planted errors are given in the local frame at the start point and turned geocentric
        // through the axis rows.
        d[r] += en[0] * ax[0][r] + en[1] * ax[1][r] + en[2] * ax[2][r];
        for (int s = 0; s < 3; ++s)
          c[r][s] = sn * sn * ax[0][r] * ax[0][s] + se * se * ax[1][r] * ax[1][s] +
                    su * su * ax[2][r] * ax[2][s];
      }
      line l{i, j, d, c, 0, 0, 0, 0, 0};
      // dB and dL are taken to the noisy end point, so the two-dimensional lines carry the same
      // planted errors as the three-dimensional ones.
      const vec3 end = add(xyz[i], d);
      const vec3 be = xyzToBlh(end);
      l.dB = be[0] - blh[i][0];
      l.dL = be[1] - blh[i][1];
      // Covariance propagated as J·C·Jᵀ at the end point; the 1e-4 turns cm² into m², giving
      // square degrees.
      const auto J = blJacobian(end);
      double q[2][2] = {};
      for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
          for (int r = 0; r < 3; ++r)
            for (int s = 0; s < 3; ++s) q[a][b] += J[a][r] * c[r][s] * 1e-4 * J[b][s];
      l.qbb = q[0][0];
      l.qll = q[1][1];
      l.qbl = q[0][1];
      lines.push_back(l);
      ++k;
    }
  }
  // Known points as DMS text, taken from knownBL instead of the truth when given; each baseline as
  // dB and dL in DMS, with the covariance when asked, and session S1. Precision "5,1" is what the
  // report shows as 5.00mm + 1.00ppm.
  std::vector<std::string> text2d(const std::vector<int>& known, const std::string& rs = "0,0",
                                  const std::vector<std::pair<double, double>>* knownBL = nullptr,
                                  bool covariance = true,
                                  const std::string& precision = "5,1") const {
    auto out = header2d(precision, rs);
    for (int i : known) {
      const double B = knownBL ? (*knownBL)[i].first : blh[i][0];
      const double L = knownBL ? (*knownBL)[i].second : blh[i][1];
      out.push_back(names[i] + "," + dms(B) + "," + dms(L));
    }
    for (const line& l : lines) {
      std::string s = names[l.from] + "," + names[l.to] + "," + dms(l.dB) + "," + dms(l.dL);
      if (covariance)
        s += "," + fmtExact(l.qbb) + "," + fmtExact(l.qll) + "," + fmtExact(l.qbl) + ",S1";
      else
        s += ",S1";
      out.push_back(s);
    }
    return out;
  }
  // The same baselines in geocentric form, with covariances in cm², for the three-dimensional
  // adjustment.
  std::vector<std::string> text3d(const std::vector<int>& known) const {
    auto out = header3d("5,1", "0,0");
    for (int i : known) out.push_back(known3d(names[i], xyz[i]));
    for (const line& l : lines) out.push_back(line3d(names[l.from], names[l.to], l.d, l.c));
    return out;
  }
};

TEST(GpsNet2d, AgreesWithTheThreeDimensionalNetworkItWasReducedFrom) {
  // Runs once with one known point and once with two.
  for (std::vector<int> known : {std::vector<int>{0}, std::vector<int>{0, 1}}) {
    SCOPED_TRACE(known.size());
    const simNet s;
    TGPSNetAdjust n3(s.text3d(known));
    n3.adjust();
    // adjustStatus 1 is a finished adjustment; the input-error cases in this file give −3.
    ASSERT_EQ(n3.adjustStatus, 1);
    TGPSBLNetAdjust n2(s.text2d(known));
    n2.adjust();
    ASSERT_EQ(n2.adjustStatus, 1);
    // Both networks list the same points in the same order.
    EXPECT_EQ(n2.netPnts, n3.netPnts);
    for (int i = 0; i < 6; ++i) {
      const std::string& name = s.names[i];
      const int j = n3.pntIndex(name);
      // The three-dimensional network keeps three rows per point: X, Y, Z.
      const vec3 x = {n3.approximateCoor[3 * j][0], n3.approximateCoor[3 * j + 1][0],
                      n3.approximateCoor[3 * j + 2][0]};
      const vec3 b = xyzToBlh(x);
      // The two-dimensional solution must agree within 0.1 mm with the three-dimensional one
      // reduced to B and L.
      EXPECT_LT(groundMm(bl(n2, name), {b[0], b[1]}), 0.1) << name;
      // The adjustment moved the points away from the simulated truth by millimetres.
      EXPECT_LT(groundMm(bl(n2, name), {s.blh[i][0], s.blh[i][1]}), 10.0) << name;
    }
  }
}

TEST(GpsNet2d, TreeNetworkCarriesTheKnownPoint) {
  auto lines = header2d("5,1", "0,0");
  // A lies at 30°30′00″, 114°20′00″.
  lines.push_back("A,30.3000000000,114.2000000000");
  // A→B: dB 0°01′30″, dL −0°02′05″, three covariance values and no session.
  lines.push_back("A,B,0.0130000000,-0.0205000000,1e-15,2e-15,1e-16");
  // C→B of 1″ and 2″, so C lies at B minus these; session S2.
  lines.push_back("C,B,0.0001000000,0.0002000000,1e-15,2e-15,0,S2");
  TGPSBLNetAdjust n(lines);
  n.adjust();
  ASSERT_EQ(n.adjustStatus, 1);
  // Each point is reached by exactly one baseline, so there is no redundancy: the freedoms are 0
  // and the posterior unit weight is left at the prior.
  EXPECT_EQ(n.freedoms, 0);
  EXPECT_EQ(n.postUnitWeight, n.priorUnitWeight);
  const double B0 = 30.5, L0 = 114 + 20.0 / 60;
  const double dB = 1.0 / 60 + 30.0 / 3600, dL = -(2.0 / 60 + 5.0 / 3600);
  EXPECT_NEAR(bl(n, "B").first, B0 + dB, 1e-12);
  EXPECT_NEAR(bl(n, "B").second, L0 + dL, 1e-12);
  EXPECT_NEAR(bl(n, "C").first, B0 + dB - 1.0 / 3600, 1e-12);
  EXPECT_NEAR(bl(n, "C").second, L0 + dL - 2.0 / 3600, 1e-12);
  // A 7-field line has a covariance and no session; the 8th field is the session.
  EXPECT_EQ(n.GPSvctdata[0].ssn, -1);
  EXPECT_EQ(n.GPSvctdata[0].Dxy, 1e-16);
  // Only named sessions are listed, so S2 is index 0 and the unlabelled line stays at −1.
  EXPECT_EQ(n.sessn, std::vector<std::string>{"S2"});
  EXPECT_EQ(n.GPSvctdata[1].ssn, 0);
}

TEST(GpsNet2d, KnownPointLinesOfThreeAndFourFieldsAreTheSame) {
  for (const char* known :
       {"k1,30.3000000000,114.2000000000", "K1,30.3000000000,114.2000000000,55.3"}) {
    auto lines = header2d("5,1", "0,0");
    lines.insert(lines.begin() + 2, "");  // blank lines do not count
    lines.push_back(known);
    lines.push_back("K1,P,0.0100000000,0.0100000000,s1");
    TGPSBLNetAdjust n(lines);
    n.adjust();
    ASSERT_EQ(n.adjustStatus, 1) << known;
    // The unknown point is listed before the known one.
    EXPECT_EQ(n.netPnts, (std::vector<std::string>{"P", "K1"}));
    // 0.0100000000 is 0°01′00″, so P lies one minute north of 30°30′.
    EXPECT_NEAR(bl(n, "P").first, 30.5 + 1.0 / 60, 1e-12);
  }
}

// Lines are classified by the fields they give: an empty session label after the components or
// after the covariance leaves the line the baseline it is; a known point padded with empty
// fields stays a known point.
TEST(GpsNet2d, BaselineLinesWithAnEmptySessionLabel) {
  struct row {
    std::string line;
    bool covariance;
    int session;
  };
  const std::string v = "K1,P,0.0100000000,0.0100000000";
  // A 5-field line, or an 8-field line with an empty tail, still has components only; 7 fields, or
  // 8 with an empty label, keep the covariance; only a non-empty label sets session 0.
  const row rows[] = {{v + ",S1", false, 0},
                      {v + ",", false, -1},
                      {v + ",,,,", false, -1},
                      {v + ",1e-15,2e-15,0", true, -1},
                      {v + ",1e-15,2e-15,0,", true, -1},
                      {v + ",1e-15,2e-15,0,S1", true, 0}};
  for (const char* known :
       {"K1,30.3000000000,114.2000000000", "K1,30.3000000000,114.2000000000,55.3,,,,"}) {
    for (const row& r : rows) {
      SCOPED_TRACE(std::string(known) + " / " + r.line);
      auto lines = header2d("5,1", "0,0");
      lines.push_back(known);
      lines.push_back(r.line);
      TGPSBLNetAdjust n(lines);
      n.adjust();
      ASSERT_EQ(n.adjustStatus, 1);
      EXPECT_EQ(n.netPnts, (std::vector<std::string>{"P", "K1"}));
      ASSERT_EQ(n.GPSvctdata.size(), 1u);
      EXPECT_EQ(n.GPSvctdata[0].givenCovariance, r.covariance);
      EXPECT_EQ(n.GPSvctdata[0].ssn, r.session);
      EXPECT_NEAR(bl(n, "P").first, 30.5 + 1.0 / 60, 1e-12);
    }
  }
}

TEST(GpsNet2d, NetworkWithoutKnownPointsListsEveryPoint) {
  const simNet s;
  TGPSBLNetAdjust n(s.text2d({}));
  n.adjust();
  // With no point placeable, runInfo ends with a heading that gives the count, followed by every
  // name in input order.
  EXPECT_EQ(n.adjustStatus, -3);
  const auto it =
      std::find(n.runInfo.begin(), n.runInfo.end(), "共有6个点不能计算出近似二维坐标：");
  ASSERT_NE(it, n.runInfo.end());
  EXPECT_EQ(std::vector<std::string>(it + 1, n.runInfo.end()),
            (std::vector<std::string>{"K1", "K2", "P1", "P2", "P3", "P4"}));
}

// Baselines without covariance: equal standard errors north and east on the ground, together
// the chord error aR + bR·S of the ground length.
TEST(GpsNet2d, DefaultCovarianceMeansTheChordErrorOnTheGround) {
  const simNet s;
  // Two known points, no covariance columns, precision "5,1": a = 5 mm, b = 1 ppm.
  TGPSBLNetAdjust n(s.text2d({0, 1}, "0,0", nullptr, false));
  n.adjust();
  ASSERT_EQ(n.adjustStatus, 1);
  for (std::size_t i = 0; i < s.lines.size(); ++i) {
    const auto& l = s.lines[i];
    const double Bm = s.blh[l.from][0] + l.dB / 2;
    double north = 0, east = 0;
    gpsDegreeLengths(Bm, north, east);
    // Ground length S in metres from degree lengths at mid-latitude; e.g. S = 5000 m gives a chord
    // error of 5 + 5 = 10 mm, about 7.07 mm each north and east.
    const double S = std::hypot(l.dB * north, l.dL * east);
    // Dt holds variances in square degrees; metres per degree turn them back into ground metres.
    const double sn = std::sqrt(n.Dt[2 * i][2 * i]) * north,
                 se = std::sqrt(n.Dt[2 * i + 1][2 * i + 1]) * east;
    EXPECT_NEAR(sn, se, 1e-9);
    EXPECT_NEAR(std::hypot(sn, se) * 1000, 5.0 + 1.0 * S / 1000, 1e-3);
    // There is no correlation between dB and dL.
    EXPECT_EQ(n.Dt[2 * i][2 * i + 1], 0.0);
  }
  // The prior unit-weight error √26 mm held in degrees of arc.
  EXPECT_NEAR(n.priorUnitWeight * gpsMetresPerDegree() * 1000, std::sqrt(26.0), 1e-9);
  n.outinfo();
  EXPECT_TRUE(hasLine(n.runInfo, "(degree)"));
  EXPECT_TRUE(hasLine(n.runInfo, "验前/验后单位权中误差折合地面长度：5.10 / "));
}

// Known points in a frame 2 ppm larger whose azimuths are larger by 1″.
TEST(GpsNet2d, ScaleAndRotationWithTwoKnownPoints) {
  simNet s(0.0);
  // Noise-free baselines; the known frame is scaled by 2 ppm and rotated by 1″ in a local plane
  // about 30.54°, 114.37°.
  const double sc = 2e-6, w = 1.0 / kSecondsPerRadian;
  double north = 0, east = 0;
  const double B0 = 30.54, L0 = 114.37;
  gpsDegreeLengths(B0, north, east);
  std::vector<std::pair<double, double>> frame;
  for (const vec3& p : s.blh) {
    const double x = (p[0] - B0) * north, y = (p[1] - L0) * east;
    const double x2 = (1 + sc) * (x * std::cos(w) - y * std::sin(w));
    const double y2 = (1 + sc) * (x * std::sin(w) + y * std::cos(w));
    frame.push_back({B0 + x2 / north, L0 + y2 / east});
  }
  TGPSBLNetAdjust n(s.text2d({0, 1}, "1,1", &frame));
  n.adjust();
  ASSERT_EQ(n.adjustStatus, 1);
  ASSERT_TRUE(n.AP2DS);
  ASSERT_TRUE(n.AP2DR);
  // Two unknowns for each of the four unknown points, plus scale and rotation: 10 columns.
  EXPECT_EQ(n.Bt.cols(), 2u * 4 + 2);
  // The estimates come out at −2 ppm and +1″, each within 0.02.
  EXPECT_NEAR(n.Xt[n.scaleColumn()][0] * 1e6, -2.0, 0.02);
  EXPECT_NEAR(n.Xt[n.rotationColumn()][0] * kSecondsPerRadian, 1.0, 0.02);
  // The unknown points then fit the transformed frame within 0.2 mm.
  for (int i = 2; i < 6; ++i) EXPECT_LT(groundMm(bl(n, s.names[i]), frame[i]), 0.2) << s.names[i];
  n.outinfo();
  EXPECT_TRUE(hasLine(n.runInfo, "平差时加上未知数比例缩放参数、旋转参数"));
  // One known point: neither unknown.
  TGPSBLNetAdjust one(s.text2d({0}, "1,1"));
  one.adjust();
  // With one known point, neither parameter is added.
  EXPECT_FALSE(one.AP2DS || one.AP2DR);
}

// A blunder of 6 cm north in one baseline. The robust rounds go on until the unknowns move
// by less than 0.2 mm on the ground, not after the first reweighting.
TEST(GpsNet2d, RobustRunsFindThePlantedBlunderAndIterateToConvergence) {
  // The convergence limit is held in degrees and equals 0.2 mm on the ground.
  EXPECT_NEAR(TGPSBLNetAdjust().maxBLDVdiff * gpsMetresPerDegree(), 0.0002, 1e-9);
  // Every down-weighting scheme from 0 to 3 must pass.
  for (int scheme = 0; scheme <= 3; ++scheme) {
    SCOPED_TRACE(scheme);
    simNet s;
    const int blunder = 6;  // P2->P3
    double north = 0, east = 0;
    gpsDegreeLengths(30.5, north, east);
    // 6 cm north on P2->P3, turned into degrees of latitude.
    s.lines[blunder].dB += 0.06 / north;
    // The same data adjusted by plain least squares serves as the reference.
    TGPSBLNetAdjust plain(s.text2d({0, 1}, "0,0", nullptr, true, "3,1"));
    plain.adjust();
    TGPSBLNetAdjust n(s.text2d({0, 1}, "0,0", nullptr, true, "3,1"));
    n.blunderType = scheme;
    n.adjustRobust(2.0, 0);
    ASSERT_EQ(n.adjustStatus, 1);
    // At least three rounds, and it ended on the tolerance rather than at the round limit.
    EXPECT_GE(n.robustRounds, 3);
    EXPECT_FALSE(n.robustBoundReached);
    int worst = 0;
    // The largest ratio of Dt to Dtb must fall on the blunder's dB, at index 2·6 = 12, because
    // each baseline gives dB and then dL.
    for (int i = 0; i < n.surveySum; ++i)
      if (n.Dt[i][i] / n.Dtb[i] > n.Dt[worst][worst] / n.Dtb[worst]) worst = i;
    EXPECT_EQ(worst, 2 * blunder);
    n.outinfo();
    EXPECT_TRUE(hasLine(n.runInfo, " P2->P3 dB,V="));
    for (const char* p : {"P2", "P3"}) {
      // P2 and P3 are points 3 and 4 of simNet.
      const int i = p[1] == '2' ? 3 : 4;
      // The robust positions of both ends must lie nearer the truth than the plain ones.
      EXPECT_LT(groundMm(bl(n, p), {s.blh[i][0], s.blh[i][1]}),
                groundMm(bl(plain, p), {s.blh[i][0], s.blh[i][1]}))
          << p;
    }
  }
}

TEST(GpsNet2d, MalformedLinesAreNamed) {
  struct row {
    std::vector<std::string> data;
    int line;
    const char* text;
  };
  const row rows[] = {
      {{"A,30.3,114.2", "A,B,0.01,x,S"}, 6, "不是有效的数"},
      {{"A,95.0,114.2", "A,B,0.01,0.01,S"}, 5, "纬度超出范围"},
      {{"A,30.3,114.2", "A,B,0.01,0.01,1e-15,1e-15,2e-15"}, 6, "协方差阵不正定"},
      {{"A,30.3,114.2", "a,A,0.01,0.01,S"}, 6, "同一个点"},
  };
  for (const row& r : rows) {
    auto lines = header2d("5,1", "0,0");
    lines.insert(lines.end(), r.data.begin(), r.data.end());
    TGPSBLNetAdjust n(lines);
    n.adjust();
    EXPECT_EQ(n.adjustStatus, -3);
    ASSERT_EQ(n.inputErrors.size(), 1u) << r.text;
    EXPECT_EQ(n.inputErrors[0].line, r.line);
    EXPECT_NE(n.inputErrors[0].text.find(r.text), std::string::npos) << n.inputErrors[0].text;
  }
}

TEST(GpsNet2d, ReportHeaderLines) {
  const simNet s;
  TGPSBLNetAdjust n(s.text2d({0, 1}));
  n.adjust();
  n.outinfo();
  ASSERT_GE(n.runInfo.size(), 4u);
  // From precision "5,1".
  EXPECT_EQ(n.runInfo[0], "网精度：5.00mm + 1.00ppm");
  EXPECT_EQ(n.runInfo[2], "控制点总数:6 = 已知点总数:2 + 未知点总数:4");
  EXPECT_EQ(n.runInfo[3], "二维基线向量观测数量:12条");
  // Observation 1 is the dL of the first baseline, K1->P1; its dB is observation 0.
  EXPECT_EQ(n.ReadableInputData(1), "K1->P1 dL");
}

// The framework's lines in degrees carry the values' digits: each number read back from the
// report is the value within its four significant digits.
TEST(GpsNet2d, ReportLinesInDegreesCarryTheirDigits) {
  const simNet s;
  TGPSBLNetAdjust n(s.text2d({0, 1}));
  n.adjust();
  ASSERT_EQ(n.adjustStatus, 1);
  n.outinfo();
  // Returns the rest of the first runInfo line that starts with head, or fails the test.
  auto lineWith = [&](const std::string& head) {
    for (const std::string& l : n.runInfo)
      if (l.rfind(head, 0) == 0) return l.substr(head.size());
    ADD_FAILURE() << head;
    return std::string();
  };
  // A relative tolerance of 5e-4 accepts four significant digits; the value must be non-zero for a
  // relative check to mean anything.
  auto readsAs = [](const std::string& text, double value) {
    double v = 0;
    ASSERT_TRUE(tryTxtToFloat(text, v)) << text;
    EXPECT_GT(std::abs(value), 0.0);
    EXPECT_NEAR(v, value, 5e-4 * std::abs(value)) << text;
  };
  const std::string sigmas = lineWith("验前/验后单位权中误差：");
  // The line reads prior / posterior, followed by (degree).
  const auto slash = sigmas.find(" / "), unit = sigmas.find("(degree)");
  ASSERT_NE(slash, std::string::npos);
  ASSERT_NE(unit, std::string::npos);
  readsAs(sigmas.substr(0, slash), n.priorUnitWeight);
  readsAs(sigmas.substr(slash + 3, unit - slash - 3), n.postUnitWeight);
  // The interval bounds MoL and MoR sit between the parenthesis, the comma and the closing
  // parenthesis.
  const std::string interval = lineWith("验后单位权中误差落在置信水平为95%的置信区间(");
  const auto comma = interval.find(','), close = interval.find(')');
  ASSERT_NE(close, std::string::npos);
  readsAs(interval.substr(0, comma), n.MoL);
  readsAs(interval.substr(comma + 1, close - comma - 1), n.MoR);
  // [pvv] = σ̂²·f, the posterior unit weight squared times the freedoms.
  readsAs(lineWith("平差后[pvv]="), n.postUnitWeight * n.postUnitWeight * n.freedoms);
}

}  // namespace
}  // namespace kvt
