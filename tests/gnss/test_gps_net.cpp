// Three-dimensional GNSS baseline networks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundations/angles.h"
#include "gnss/gps_net.h"
#include "gps_test_nets.h"

namespace kvt {
namespace {

using namespace gps_test;

vec3 coor(const TGPSNetAdjust& n, const std::string& name) {
  const int i = n.pntIndex(name);
  EXPECT_GE(i, 0) << name;
  if (i < 0) return {NAN, NAN, NAN};
  return {n.approximateCoor[3 * i][0], n.approximateCoor[3 * i + 1][0],
          n.approximateCoor[3 * i + 2][0]};
}

mat3 diagCov(double v) { return {vec3{v, 0, 0}, vec3{0, v, 0}, vec3{0, 0, v}}; }

// A correlated covariance in cm², different for every baseline.
mat3 fullCov(int i) {
  const double a = 0.3 + 0.1 * std::fabs(wobble(i)), b = 0.08 * wobble(i + 50),
               c = 0.25 + 0.1 * std::fabs(wobble(i + 90)), d = 0.05 * wobble(i + 7),
               e = 0.06 * wobble(i + 11), f = 0.4 + 0.1 * std::fabs(wobble(i + 13));
  // L·Lᵀ with L lower triangular [[a,0,0],[b,c,0],[d,e,f]].
  return {vec3{a * a, a * b, a * d}, vec3{a * b, b * b + c * c, b * d + c * e},
          vec3{a * d, b * d + c * e, d * d + e * e + f * f}};
}

const vec3 kA0 = {-2267890.1234, 5009876.5432, 3221234.9876};

TEST(GpsNet3d, TreeNetworkCarriesTheKnownPointAndKeepsThePriorUnitWeight) {
  const vec3 b1 = {1203.4567, -2301.2345, 512.3456}, b2 = {-801.1111, 1499.9999, -300.5},
             b3 = {2500.25, 100.75, -1200.125};
  const mat3 c1 = fullCov(1), c2 = fullCov(2), c3 = fullCov(3);
  auto lines = header3d("5,1", "0,0");
  lines.push_back(known3d("A", kA0));
  lines.push_back(line3d("A", "B", b1, c1));
  lines.push_back(line3d("B", "C", b2, c2));
  lines.push_back(line3d("D", "A", b3, c3));
  TGPSNetAdjust n(lines);
  n.adjust();
  ASSERT_EQ(n.adjustStatus, 1);
  EXPECT_EQ(n.freedoms, 0);
  EXPECT_EQ(n.postUnitWeight, n.priorUnitWeight);
  EXPECT_DOUBLE_EQ(n.priorUnitWeight, std::sqrt(26.0) / 10.0);
  const vec3 B = add(kA0, b1), C = add(B, b2), D = sub(kA0, b3);
  for (auto [name, want] : {std::pair{"B", B}, std::pair{"C", C}, std::pair{"D", D}})
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(coor(n, name)[k], want[k], 1e-9) << name << k;
  // Cofactors times σ0² give the propagated covariance: B carries c1, C carries c1 + c2.
  const double s2 = n.priorUnitWeight * n.priorUnitWeight;
  const int iB = n.pntIndex("B"), iC = n.pntIndex("C");
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(s2 * n.Nt[3 * iB + j][3 * iB + k], c1[j][k], 1e-9);
      EXPECT_NEAR(s2 * n.Nt[3 * iC + j][3 * iC + k], c1[j][k] + c2[j][k], 1e-9);
    }
}

TEST(GpsNet3d, TriangleSplitsEachMisclosureInThirds) {
  const vec3 b1 = {1000.0, 2000.0, -500.0}, b2 = {-400.0, 300.0, 900.0};
  const vec3 w = {0.012, -0.021, 0.006};  // m, planted loop misclosure
  const vec3 b3 = add(sub({0, 0, 0}, add(b1, b2)), w);
  auto lines = header3d("5,1", "0,0");
  lines.push_back(known3d("A", kA0));
  lines.push_back(line3d("A", "B", b1, diagCov(0.5)));
  lines.push_back(line3d("B", "C", b2, diagCov(0.5)));
  lines.push_back(line3d("C", "A", b3, diagCov(0.5)));
  TGPSNetAdjust n(lines);
  n.adjust();
  ASSERT_EQ(n.adjustStatus, 1);
  EXPECT_EQ(n.freedoms, 3);
  ASSERT_EQ(n.Vt.rows(), 9u);
  for (int b = 0; b < 3; ++b)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(n.Vt[3 * b + k][0], -w[k] * 100.0 / 3.0, 1e-9);
  // σ̂0² = σ0²·Σ(3·(w/3)²)/(0.5·3) with the misclosures in cm.
  double sum = 0;
  for (double wk : w) sum += 3.0 * (wk * 100 / 3) * (wk * 100 / 3);
  const double s0 = n.priorUnitWeight;
  EXPECT_NEAR(n.postUnitWeight, s0 * std::sqrt(sum / 0.5 / 3.0), 1e-10);
}

// Six points, fifteen correlated baselines with planted errors of a few millimetres.
struct simNet {
  std::vector<std::string> names = {"G01", "G02", "G03", "G04", "G05", "G06"};
  std::vector<vec3> truth;
  struct bl {
    int from, to;
    vec3 d;
    mat3 c;
  };
  std::vector<bl> bls;
  simNet() {
    const double B[6] = {30.51, 30.55, 30.58, 30.49, 30.53, 30.6};
    const double L[6] = {114.31, 114.36, 114.30, 114.40, 114.44, 114.38};
    for (int i = 0; i < 6; ++i) truth.push_back(blhToXyz(B[i], L[i], 20.0 + 7 * i));
    int k = 0;
    for (int i = 0; i < 6; ++i)
      for (int j = i + 1; j < 6; ++j, ++k) {
        const vec3 e = {0.004 * wobble(3 * k), 0.004 * wobble(3 * k + 1),
                        0.006 * wobble(3 * k + 2)};
        bls.push_back({i, j, add(sub(truth[j], truth[i]), e), fullCov(k)});
      }
  }
  std::vector<std::string> lines(const std::vector<int>& known, const std::string& rs = "0,0",
                                 const std::vector<vec3>* knownCoor = nullptr) const {
    auto out = header3d("5,1", rs);
    for (int i : known) out.push_back(known3d(names[i], knownCoor ? (*knownCoor)[i] : truth[i]));
    for (const bl& b : bls) out.push_back(line3d(names[b.from], names[b.to], b.d, b.c));
    return out;
  }
};

TEST(GpsNet3d, AdjustedVectorsCloseEveryLoop) {
  const simNet s;
  TGPSNetAdjust n(s.lines({0, 3}));
  n.adjust();
  ASSERT_EQ(n.adjustStatus, 1);
  EXPECT_EQ(n.freedoms, 45 - 12);
  std::vector<vec3> adj(s.bls.size());
  ASSERT_EQ(n.GPSvctdata.size(), s.bls.size());
  for (std::size_t i = 0; i < s.bls.size(); ++i) {
    const GPS3Dvectordata& b = n.GPSvctdata[i];  // the components as read from the text
    const vec3 d = {b.Dx, b.Dy, b.DZ};
    for (int k = 0; k < 3; ++k) adj[i][k] = d[k] + n.Vt[3 * i + k][0] / 100.0;
  }
  // Every triangle i < j < k: (i→j) + (j→k) − (i→k) = 0.
  auto idx = [&](int a, int b) {
    for (std::size_t i = 0; i < s.bls.size(); ++i)
      if (s.bls[i].from == a && s.bls[i].to == b) return i;
    return s.bls.size();
  };
  int loops = 0;
  for (int i = 0; i < 6; ++i)
    for (int j = i + 1; j < 6; ++j)
      for (int k = j + 1; k < 6; ++k, ++loops)
        for (int c = 0; c < 3; ++c)
          EXPECT_NEAR(adj[idx(i, j)][c] + adj[idx(j, k)][c] - adj[idx(i, k)][c], 0.0, 1e-9);
  EXPECT_EQ(loops, 20);
  // And each adjusted vector is the difference of the adjusted coordinates.
  for (std::size_t i = 0; i < s.bls.size(); ++i) {
    const vec3 d = sub(coor(n, s.names[s.bls[i].to]), coor(n, s.names[s.bls[i].from]));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(adj[i][c], d[c], 1e-9);
  }
  // The planted errors are a few millimetres: the adjusted points stay within 1 cm of truth.
  for (int i = 0; i < 6; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(coor(n, s.names[i])[c], s.truth[i][c], 0.01);
}

// The known points in a frame larger by 2 ppm and turned by 1″ about one axis.
TEST(GpsNet3d, ScaleAndRotationOfTheKnownFrameComeBack) {
  const double s = 2e-6, w = 1.0 / kSecondsPerRadian;  // rotation unknowns in seconds of arc
  for (int axis = 0; axis < 3; ++axis) {
    SCOPED_TRACE(axis);
    simNet net;
    for (std::size_t i = 0; i < net.bls.size(); ++i)  // exact baselines
      net.bls[i].d = sub(net.truth[net.bls[i].to], net.truth[net.bls[i].from]);
    vec3 om = {0, 0, 0};
    om[axis] = w;
    std::vector<vec3> frame;
    for (const vec3& x : net.truth) {
      const vec3 cr = {om[1] * x[2] - om[2] * x[1], om[2] * x[0] - om[0] * x[2],
                       om[0] * x[1] - om[1] * x[0]};
      frame.push_back(
          {(1 + s) * (x[0] + cr[0]), (1 + s) * (x[1] + cr[1]), (1 + s) * (x[2] + cr[2])});
    }
    TGPSNetAdjust n(net.lines({0, 2, 3, 5}, "1,1", &frame));
    n.adjust();
    ASSERT_EQ(n.adjustStatus, 1);
    ASSERT_TRUE(n.AP3DS);
    ASSERT_TRUE(n.AP3DR);
    EXPECT_NEAR(n.Xt[n.scaleColumn()][0], -2.0, 1e-3);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(n.Xt[n.rotationColumn() + k][0], k == axis ? 1.0 : 0.0, 1e-3) << k;
    // The unknown points land in the frame of the known points.
    for (int i : {1, 4})
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(coor(n, net.names[i])[c], frame[i][c], 2e-5);
    EXPECT_TRUE(hasLine((n.outinfo(), n.runInfo), "平差时加上未知数比例缩放参数、旋转参数"));
  }
}

TEST(GpsNet3d, ExtraUnknownsNeedEnoughKnownPoints) {
  struct row {
    std::vector<int> known;
    bool scale, rotation;
    const char* line;
  };
  const row rows[] = {{{0}, false, false, nullptr},
                      {{0, 3}, true, false, "平差时加上未知数比例缩放参数"},
                      {{0, 3, 5}, true, true, "平差时加上未知数比例缩放参数、旋转参数"}};
  const simNet s;
  for (const row& r : rows) {
    TGPSNetAdjust n(s.lines(r.known, "1,1"));
    n.adjust();
    ASSERT_EQ(n.adjustStatus, 1);
    EXPECT_EQ(n.AP3DS, r.scale);
    EXPECT_EQ(n.AP3DR, r.rotation);
    EXPECT_EQ(n.Bt.cols(), 3u * (6 - r.known.size()) + (r.scale ? 1 : 0) + (r.rotation ? 3 : 0));
    n.outinfo();
    if (r.line) {
      EXPECT_TRUE(hasLine(n.runInfo, r.line));
    } else {
      EXPECT_FALSE(hasLine(n.runInfo, "平差时加上未知数"));
    }
  }
  // Rotation alone, asked for by the caller rather than by line 4.
  TGPSNetAdjust n(s.lines({0, 3, 5}));
  n.addRotation = true;
  n.adjust();
  n.outinfo();
  EXPECT_TRUE(hasLine(n.runInfo, "平差时加上未知数旋转参数"));
  EXPECT_FALSE(hasLine(n.runInfo, "比例缩放参数"));
}

TEST(GpsNet3d, FreeNetworkHoldsTheLastPointAtTheOrigin) {
  const simNet s;
  TGPSNetAdjust n(s.lines({}));
  n.adjust();
  ASSERT_EQ(n.adjustStatus, 1);
  EXPECT_EQ(n.netPnts.back(), "G06");
  EXPECT_EQ(n.unknownPointSum, 5);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(coor(n, "G06")[c], 0.0);
  // Shapes agree with the truth: G01 relative to the datum point within 1 cm.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(coor(n, "G01")[c], s.truth[0][c] - s.truth[5][c], 0.01);
  n.outinfo();
  EXPECT_TRUE(hasLine(n.runInfo, "控制点总数:6 = 已知点总数:1 + 未知点总数:5"));
  EXPECT_TRUE(hasLine(n.runInfo, "三维基线向量观测数量:15条"));
}

TEST(GpsNet3d, PointListRules) {
  auto lines = header3d("5,1", "0,0");
  lines.push_back("a1,100,200,300");        // known, written in lower case
  lines.push_back("Q9,1,2,3");              // known point that no baseline uses
  lines.push_back("");                      // blank
  lines.push_back("x,y,z");                 // three fields: dropped
  lines.push_back("A1,p2,10,20,30,s1");     // without covariance, session s1
  lines.push_back("P2,A1,-10.01,-20,-30");  // repeat in the other direction, no session
  lines.push_back("p2,P3,1,1,1,0.25,0.25,0.25,0,0,0,S2");
  TGPSNetAdjust n(lines);
  n.adjust();
  ASSERT_EQ(n.adjustStatus, 1);
  EXPECT_EQ(n.netPnts, (std::vector<std::string>{"P2", "P3", "A1"}));
  EXPECT_EQ(n.unknownPointSum, 2);
  EXPECT_EQ(n.GPSvctdata.size(), 3u);
  EXPECT_EQ(n.surveySum, 9);
  EXPECT_EQ(n.sessn, (std::vector<std::string>{"S1", "S2"}));
  EXPECT_EQ(n.GPSvctdata[1].ssn, -1);
  n.outinfo();
  EXPECT_TRUE(hasLine(n.runInfo, "控制点总数:3 = 已知点总数:1 + 未知点总数:2"));
}

// A baseline line is classified by the fields it gives: the six covariance entries make it a
// line with covariance whether its session label is there, empty or left off; empty fields at
// the end (a spreadsheet's padding) change nothing.
TEST(GpsNet3d, CovarianceLinesWithOrWithoutSessionLabel) {
  const std::string v = "A,B,3000,4000,12000";
  const std::string cov = ",0.25,0.36,0.49,0.01,-0.02,0.03";
  struct row {
    std::string line;
    bool covariance;
    int session;  // index in sessn, −1 none
  };
  const row rows[] = {
      {v + cov + ",S1", true, 0},   {v + cov + ",", true, -1},      {v + cov, true, -1},
      {v + cov + ",S1,,", true, 0}, {v + cov + ",,,", true, -1},    {v + ",S1", false, 0},
      {v + ",", false, -1},         {v + ",S1,,,,,,,,,", false, 0}, {v, false, -1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    auto lines = header3d("5,1", "0,0");
    lines.push_back(known3d("A", kA0));
    lines.push_back(r.line);
    TGPSNetAdjust n(lines);
    n.adjust();
    ASSERT_EQ(n.adjustStatus, 1);
    ASSERT_EQ(n.GPSvctdata.size(), 1u);
    const GPS3Dvectordata& b = n.GPSvctdata[0];
    EXPECT_EQ(b.givenCovariance, r.covariance);
    EXPECT_EQ(b.ssn, r.session);
    if (r.covariance) {
      EXPECT_EQ(std::vector<double>({b.Dxx, b.Dyy, b.Dzz, b.Dxy, b.Dxz, b.Dyz}),
                std::vector<double>({0.25, 0.36, 0.49, 0.01, -0.02, 0.03}));
    } else {
      const double sigmaMm = 5.0 + 1.0 * 13.0;  // chord error of 13 km
      EXPECT_NEAR(b.Dxx, sigmaMm * sigmaMm / 300.0, 1e-12);
      EXPECT_EQ(b.Dxy, 0.0);
    }
  }
}

// Baselines without covariance get variances (cm²) from the chord error shared by the three
// components; line 1 chooses the precision for them and the prior unit-weight error.
TEST(GpsNet3d, PrecisionLineAndDefaultCovariance) {
  struct row {
    const char* line1;
    double sigma0;  // cm
    double aR, bR;
  };
  const row rows[] = {{"5,1", std::sqrt(26.0) / 10, 5, 1},
                      {"5,1,3", 0.3, 5, 1},
                      {"5,1,10,2", std::sqrt(26.0) / 10, 10, 2},
                      {"5,1,10,2,4", 0.4, 10, 2}};
  const vec3 d = {3000.0, 4000.0, 12000.0};  // 13 km
  for (const row& r : rows) {
    SCOPED_TRACE(r.line1);
    auto lines = header3d(r.line1, "0,0");
    lines.push_back(known3d("A", kA0));
    lines.push_back("A,B," + num(d[0]) + "," + num(d[1]) + "," + num(d[2]));
    TGPSNetAdjust n(lines);
    n.adjust();
    ASSERT_EQ(n.adjustStatus, 1);
    EXPECT_NEAR(n.priorUnitWeight, r.sigma0, 1e-12);
    const double sigmaMm = r.aR + r.bR * 13.0;
    const double var = sigmaMm * sigmaMm / 300.0;  // (σ/(√3·10))² cm²
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(n.Dt[k][k], var, 1e-12);
    EXPECT_EQ(n.Dt[0][1], 0.0);
    // r = 0: the point's standard error is that of the baseline component, σ/√3.
    EXPECT_NEAR(n.postUnitWeight * std::sqrt(n.Nt[0][0]), sigmaMm / std::sqrt(3.0) / 10, 1e-9);
  }
}

TEST(GpsNet3d, PointsWithoutApproximateCoordinatesStopThePreparation) {
  auto lines = header3d("5,1", "0,0");
  lines.push_back(known3d("A", kA0));
  lines.push_back(line3d("A", "B", {100, 200, 300}, diagCov(0.3)));
  lines.push_back(line3d("C", "D", {10, 20, 30}, diagCov(0.3)));  // not tied to A
  lines.push_back(line3d("E", "D", {1, 2, 3}, diagCov(0.3)));
  TGPSNetAdjust n(lines);
  n.adjust();
  EXPECT_EQ(n.adjustStatus, -3);
  EXPECT_FALSE(n.prepared);
  const auto& ri = n.runInfo;
  ASSERT_GE(ri.size(), 4u);
  const auto it = std::find(ri.begin(), ri.end(), "共有3个点不能计算出近似三维坐标：");
  ASSERT_NE(it, ri.end());
  EXPECT_EQ(std::vector<std::string>(it + 1, it + 4), (std::vector<std::string>{"C", "D", "E"}));
  n.outinfo();
  EXPECT_TRUE(hasLine(n.runInfo, "数据不足无法计算"));
  // B was reached: its coordinates are A plus the baseline.
  EXPECT_NEAR(coor(n, "B")[2], kA0[2] + 300, 1e-9);
}

TEST(GpsNet3d, MalformedLinesAreNamed) {
  struct row {
    std::vector<std::string> data;
    int line;
    const char* text;
  };
  const row rows[] = {
      {{"A,1,2,3", "A,B,1,x,3"}, 8, "分量不是有效的数"},
      {{"A,1,2,nan", "A,B,1,2,3"}, 7, "坐标不是有效的数"},
      {{"A,1,2,3", "A,B,1,2,3,1,1,1,2,0,0,S"}, 8, "协方差阵不正定"},
      {{"A,1,2,3", "A,a,1,2,3"}, 8, "同一个点"},
      {{"A,1,2,3"}, 0, "没有基线向量观测数据"},
  };
  for (const row& r : rows) {
    auto lines = header3d("5,1", "0,0");
    lines.insert(lines.end(), r.data.begin(), r.data.end());
    TGPSNetAdjust n(lines);
    n.adjust();
    EXPECT_EQ(n.adjustStatus, -3);
    ASSERT_EQ(n.inputErrors.size(), 1u) << r.text;
    EXPECT_EQ(n.inputErrors[0].line, r.line);
    EXPECT_NE(n.inputErrors[0].text.find(r.text), std::string::npos) << n.inputErrors[0].text;
  }
  TGPSNetAdjust bad({"5,x", "", "", "0,0", "", "", "A,1,2,3", "A,B,1,2,3"});
  bad.adjust();
  ASSERT_EQ(bad.inputErrors.size(), 1u);
  EXPECT_EQ(bad.inputErrors[0].line, 1);
}

// A blunder of 6 cm in one component of a well-checked network.
TEST(GpsNet3d, RobustRunsListThePlantedBlunder) {
  for (int scheme = 0; scheme <= 3; ++scheme) {
    SCOPED_TRACE(scheme);
    simNet s;
    const int blunder = 6;  // baseline G02->G04
    s.bls[blunder].d[1] += 0.06;
    TGPSNetAdjust plain(s.lines({0}));
    plain.adjust();
    TGPSNetAdjust n(s.lines({0}));
    n.blunderType = scheme;
    n.adjustRobust(2.0, 0);
    ASSERT_EQ(n.adjustStatus, 1);
    EXPECT_EQ(n.blunderTimes, 2.0);
    EXPECT_EQ(n.ReadableInputData(3 * blunder + 1), "G02->G04 dy");
    // The blunder's variance is inflated most.
    int worst = 0;
    for (int i = 0; i < n.surveySum; ++i)
      if (n.Dt[i][i] / n.Dtb[i] > n.Dt[worst][worst] / n.Dtb[worst]) worst = i;
    EXPECT_EQ(worst, 3 * blunder + 1);
    n.outinfo();
    EXPECT_TRUE(hasLine(n.runInfo, "个可能存在粗差的观测值进行了方差修正:"));
    EXPECT_TRUE(hasLine(n.runInfo, " G02->G04 dy,V="));
    // The robust coordinates are closer to the truth than the plain ones.
    const vec3 r = coor(n, "G04"), p = coor(plain, "G04");
    EXPECT_LT(std::hypot(r[0] - s.truth[3][0], r[1] - s.truth[3][1], r[2] - s.truth[3][2]),
              std::hypot(p[0] - s.truth[3][0], p[1] - s.truth[3][1], p[2] - s.truth[3][2]));
  }
}

TEST(GpsNet3d, RobustRunWithoutBlunderFindsNone) {
  const simNet s;
  TGPSNetAdjust n(s.lines({0}));
  n.blunderType = 0;
  n.adjustRobust(3.0, 0);
  ASSERT_EQ(n.adjustStatus, 1);
  n.outinfo();
  EXPECT_TRUE(hasLine(n.runInfo, "没有发现粗差！"));
}

TEST(GpsNet3d, ReportHeaderLines) {
  const simNet s;
  TGPSNetAdjust n(s.lines({0, 3}));
  n.adjust();
  n.outinfo();
  ASSERT_GE(n.runInfo.size(), 4u);
  EXPECT_EQ(n.runInfo[0], "网精度：5.00mm + 1.00ppm");
  EXPECT_EQ(n.runInfo[1], "弦长误差计算方式：√[A×A+BS×BS]");
  EXPECT_EQ(n.runInfo[2], "控制点总数:6 = 已知点总数:2 + 未知点总数:4");
  EXPECT_EQ(n.runInfo[3], "三维基线向量观测数量:15条");
  EXPECT_TRUE(hasLine(n.runInfo, "(cm)"));
}

}  // namespace
}  // namespace kvt
