// The plane direction-distance network adjustment: error-free networks give back their true
// coordinates, the orientation and condition equations hold after the adjustment, the datum and
// reading rules, the questions of the iteration and the report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "plane/plane_net.h"
#include "plane/plane_net_text.h"

#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/geometry.h"
#include "plane_sim.h"

using namespace kvt;
using kvt::test::simBlock;
using kvt::test::simNet;

namespace {

constexpr double kRho = kSecondsPerRadian;

// Traverse between two pairs of known points, with distances.
simNet traverseNet() {
  simNet n;
  n.truth = {{"K1", {5000.0, 1000.0}}, {"K2", {5300.0, 1500.0}}, {"T1", {5100.0, 2100.0}},
             {"T2", {5400.0, 2700.0}}, {"T3", {5200.0, 3300.0}}, {"K3", {5500.0, 3900.0}},
             {"K4", {5000.0, 4500.0}}};
  n.known = {"K1", "K2", "K3", "K4"};
  n.blocks = {
      {"K2", {{"K1", 'L'}, {"T1", 'L'}, {"T1", 'S'}}, 0.0},
      {"T1", {{"K2", 'L'}, {"T2", 'L'}, {"T2", 'S'}}, 0.0},
      {"T2", {{"T1", 'L'}, {"T3", 'L'}, {"T3", 'S'}}, 0.0},
      {"T3", {{"T2", 'L'}, {"K3", 'L'}, {"K3", 'S'}}, 0.0},
      {"K3", {{"T3", 'L'}, {"K4", 'L'}}, 0.0},
  };
  return n;
}

// Triangulation-trilateration network: two known points, four new ones, directions at every
// station, most sides measured, readings that do not start at 0.
simNet triNet() {
  simNet n;
  n.truth = {{"A", {32280.014, 21141.726}}, {"B", {33985.162, 21649.359}},
             {"D", {31010.0, 22870.0}},     {"E", {32400.0, 23000.0}},
             {"F", {33800.0, 23600.0}},     {"G", {32100.0, 24800.0}}};
  n.known = {"A", "B"};
  n.blocks = {
      {"A", {{"B", 'L'}, {"E", 'L'}, {"D", 'L'}, {"E", 'S'}, {"D", 'S'}}, 0.0},
      {"B", {{"F", 'L'}, {"E", 'L'}, {"A", 'L'}, {"F", 'S'}, {"E", 'S'}}, 0.5},
      {"E",
       {{"A", 'L'}, {"B", 'L'}, {"F", 'L'}, {"G", 'L'}, {"D", 'L'}, {"F", 'S'}, {"G", 'S'}},
       2.0},
      {"D", {{"A", 'L'}, {"E", 'L'}, {"G", 'L'}, {"G", 'S'}}, 0.0},
      {"F", {{"G", 'L'}, {"E", 'L'}, {"B", 'L'}}, 4.0},
      {"G", {{"D", 'L'}, {"E", 'L'}, {"F", 'L'}, {"F", 'S', "3"}}, 0.0},
  };
  return n;
}

// One known point, a fixed azimuth (A line without error) and a fixed distance.
simNet azimuthNet() {
  simNet n;
  n.truth = {{"M", {1000.0, 1000.0}},
             {"N1", {1800.0, 1400.0}},
             {"N2", {1500.0, 2300.0}},
             {"N3", {700.0, 1900.0}}};
  n.known = {"M"};
  n.blocks = {
      {"M", {{"N1", 'L'}, {"N3", 'L'}, {"N2", 'L'}, {"N1", 'A'}, {"N1", 'S'}, {"N3", 'S'}}, 0.0},
      {"N1", {{"M", 'L'}, {"N2", 'L'}, {"N2", 'S', "0"}}, 0.0},
      {"N2", {{"N1", 'L'}, {"N3", 'L'}, {"M", 'L'}, {"N3", 'S'}}, 0.0},
      {"N3", {{"N2", 'L'}, {"M", 'L'}}, 0.0},
  };
  return n;
}

// Adds deterministic "errors" to the direction and distance values of a network text.
std::vector<std::string> withNoise(std::vector<std::string> lines, unsigned seed) {
  std::mt19937 gen(seed);
  auto r = [&]() { return (static_cast<double>(gen()) / 4294967296.0) * 2.0 - 1.0; };
  for (auto& l : lines) {
    const auto f = splitStr(l, ",");
    if (f.size() < 3 || f[1].size() != 1) continue;
    if (f[1] == "L") {
      const double v = rad2dms(normRadC(dms2rad(txtToFloat(f[2])) + r() * 3.0 / kRho));
      l = f[0] + ",L," + fmtNum(20, 9, v) + (f.size() > 3 ? "," + f[3] : "");
    } else if (f[1] == "S" && !(f.size() > 3 && f[3] == "0")) {
      l = f[0] + ",S," + fmtNum(20, 7, txtToFloat(f[2]) + r() * 0.006) +
          (f.size() > 3 ? "," + f[3] : "");
    }
  }
  return lines;
}

void expectTruth(const TplaneNetAdjust& a, const simNet& n, double tol, const char* what) {
  for (const auto& [name, p] : n.truth) {
    const int i = a.pntIndex(name);
    ASSERT_GE(i, 0) << what << " " << name;
    const coor_2 c = a.pointCoor(i);
    EXPECT_NEAR(c.x, p.x, tol) << what << " " << name;
    EXPECT_NEAR(c.y, p.y, tol) << what << " " << name;
  }
}

std::vector<std::string> exampleLines(const std::string& name) {
  std::ifstream f(std::string(KVT_SOURCE_DIR) + "/examples/plane/" + name);
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  return lines;
}

bool contains(const std::vector<std::string>& lines, const std::string& s) {
  return std::find(lines.begin(), lines.end(), s) != lines.end();
}

}  // namespace

TEST(PlaneNetAdjust, ErrorFreeNetworksGiveTheirTrueCoordinates) {
  const std::vector<std::pair<const char*, simNet>> nets = {
      {"traverse", traverseNet()}, {"triangulation", triNet()}, {"azimuth", azimuthNet()}};
  for (const auto& [what, n] : nets) {
    // Through the constructions alone.
    TplaneNetAdjust p(n.text());
    p.prepareAdjust();
    ASSERT_TRUE(p.prepared) << what << "\n" << (p.runInfo.empty() ? "" : p.runInfo.back());
    expectTruth(p, n, 1e-6, what);

    // Through the adjustment, from start values moved by up to a metre.
    TplaneNetAdjust a(n.text());
    a.prepareAdjust();
    ASSERT_TRUE(a.prepared);
    for (int i = 0; i < a.sumunknownpoint; ++i) {
      a.approximateCoor[2 * i][0] += 0.9 - 0.3 * i;
      a.approximateCoor[2 * i + 1][0] -= 0.7 - 0.2 * i;
    }
    a.maxIteratevalue = 1e-4;
    a.adjust();
    ASSERT_EQ(a.adjustStatus, 1) << what;
    EXPECT_TRUE(a.coordinatesConverged) << what;
    EXPECT_GT(a.coordinateRounds, 1) << what;
    expectTruth(a, n, 1e-6, what);
    EXPECT_LT(a.postUnitWeight, 1e-3) << what;
  }
}

TEST(PlaneNetAdjust, LargeGridNetworkGivesItsTrueCoordinates) {
  // 18 × 18 stations 500 m apart, four known corners, directions to four or five neighbours and
  // two distances at every station: 972 unknowns, coordinates in mm next to orientations in
  // radians. Its normal matrix must not be taken for singular, and every point is placed.
  const int side = 18;
  simNet n;
  auto name = [](int i, int j) { return "P" + std::to_string(i) + "_" + std::to_string(j); };
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j)
      n.truth[name(i, j)] = {10000.0 + 500.0 * i + 37.0 * std::sin(i * 7.0 + j),
                             20000.0 + 500.0 * j + 41.0 * std::cos(i + j * 3.0)};
  n.known = {name(0, 0), name(0, side - 1), name(side - 1, 0), name(side - 1, side - 1)};
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) {
      simBlock b{name(i, j), {}, 0.1 * (i + j)};
      std::vector<std::string> near;
      for (auto [di, dj] : {std::pair{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}})
        if (i + di >= 0 && i + di < side && j + dj >= 0 && j + dj < side)
          near.push_back(name(i + di, j + dj));
      for (const auto& t : near) b.obs.push_back({t, 'L'});
      for (std::size_t k = 0; k < 2; ++k) b.obs.push_back({near[k], 'S'});
      n.blocks.push_back(b);
    }
  TplaneNetAdjust a(n.text());
  a.maxIteratevalue = 1e-4;
  a.adjust();
  ASSERT_EQ(a.adjustStatus, 1) << (a.runInfo.empty() ? "" : a.runInfo.back());
  EXPECT_EQ(a.sumunknownpoint, side * side - 4);
  expectTruth(a, n, 1e-6, "grid");
}

TEST(PlaneNetAdjust, OrientationSumsVanishAndConditionsHold) {
  const simNet n = azimuthNet();
  TplaneNetAdjust a(withNoise(n.text(), 7));
  a.maxIteratevalue = 1e-5;
  a.adjust();
  ASSERT_EQ(a.adjustStatus, 1);
  ASSERT_EQ(a.sumknownazim, 1);
  ASSERT_EQ(a.sumknowndist, 1);
  EXPECT_GT(a.postUnitWeight, 0.1);
  // Σp·v over the directions of each set.
  std::size_t r = 0;
  for (const auto& s : a.directionData) {
    double spv = 0.0, sp = 0.0;
    for (std::size_t k = 0; k < s.directions.size(); ++k, ++r) {
      spv += a.weight(r) * a.Vt[r][0];
      sp += a.weight(r);
    }
    EXPECT_NEAR(spv / sp, 0.0, 1e-8);
  }
  // The fixed azimuth M→N1 and the fixed distance N1–N2 hold in the adjusted coordinates.
  const auto m = a.pointCoor(a.pntIndex("M")), n1 = a.pointCoor(a.pntIndex("N1")),
             n2 = a.pointCoor(a.pntIndex("N2"));
  EXPECT_NEAR(inverseCoor(m, n1).azimuth, a.AzimuthData.azimuthSurveys[0][0], 1e-6 / kRho);
  std::size_t fixedRow = 0;
  while (a.distanceData.distSurveys[fixedRow][1] > 0.0) ++fixedRow;
  EXPECT_NEAR(pointDist(n1, n2), a.distanceData.distSurveys[fixedRow][0], 1e-6);
}

// Σp·v² of the non-linear observation model for given coordinates, each set's orientation
// taken at its weighted best (its closed form), with the weights of the adjustment.
double modelPvv(const TplaneNetAdjust& a, const std::vector<coor_2>& c) {
  double f = 0.0;
  std::size_t r = 0;
  for (const auto& s : a.directionData) {
    std::vector<double> d;
    double sp = 0.0, spd = 0.0;
    const double ref = inverseCoor(c[s.stationID], c[s.directions[0]]).azimuth - s.DL[0];
    for (std::size_t k = 0; k < s.directions.size(); ++k) {
      const double alpha = inverseCoor(c[s.stationID], c[s.directions[k]]).azimuth;
      d.push_back(normSigned(false, alpha - s.DL[k] - ref) * kRho);
      sp += a.weight(r + k);
      spd += a.weight(r + k) * d.back();
    }
    for (std::size_t k = 0; k < d.size(); ++k, ++r) f += a.weight(r) * std::pow(d[k] - spd / sp, 2);
  }
  for (std::size_t i = 0; i < a.distanceData.distLines.size(); ++i) {
    const auto& row = a.distanceData.distSurveys[i];
    if (!(row[1] > 0.0)) continue;
    const auto& p = a.distanceData.distLines[i];
    f += a.weight(r) * std::pow((pointDist(c[p.this_], c[p.that]) - row[0]) * 1000.0, 2);
    ++r;
  }
  return f;
}

TEST(PlaneNetAdjust, AdjustedCoordinatesMinimiseTheNonLinearModel) {
  TplaneNetAdjust a(exampleLines("trinet.in2"));
  a.maxIteratevalue = 1e-6;
  a.adjust();
  ASSERT_EQ(a.adjustStatus, 1);
  std::vector<coor_2> c(a.pntSum);
  for (int i = 0; i < a.pntSum; ++i) c[i] = a.pointCoor(i);
  const double f0 = modelPvv(a, c);
  // The report's [pvv] is the same sum.
  EXPECT_NEAR(f0, a.postUnitWeight * a.postUnitWeight * a.freedoms, 1e-6 * f0);
  // Every coordinate moved by a millimetre either way makes the sum larger.
  for (int i = 0; i < a.sumunknownpoint; ++i)
    for (int axis = 0; axis < 2; ++axis)
      for (double h : {-0.001, 0.001}) {
        std::vector<coor_2> m = c;
        (axis == 0 ? m[i].x : m[i].y) += h;
        EXPECT_GT(modelPvv(a, m), f0) << a.netPnts[i] << " " << axis << " " << h;
      }
}

TEST(PlaneNetAdjust, PublishedReferenceNetworkToATenthOfAMillimetre) {
  // The direction-distance network of F. Charamza, GEODET/PC User's Guide (Zdiby 1990),
  // Appendix B, p. 238: two fixed points, ten new points, 46 directions (10 cc, written here
  // in degrees: 1e-4 gon is exactly 0.324") and 23 distances (5 mm). The reference values are
  // the published adjustment of this network in the GNU Gama test suite (adjusted coordinates
  // to the micrometre, sum of squares 3435.6008 cc² with σ0 = 10 cc, and the covariances of
  // the first point under the a-posteriori σ0).
  const std::vector<std::string> lines = exampleLines("reference.in2");
  ASSERT_EQ(lines.size(), 84u);
  TplaneNetAdjust a(lines);
  a.distAverage = false;
  a.maxIteratevalue = 1e-4;
  a.adjust();
  ASSERT_EQ(a.adjustStatus, 1);
  EXPECT_EQ(a.sumdirection, 46);
  EXPECT_EQ(a.sumdistance, 23);
  EXPECT_EQ(a.freedoms, 37);

  struct refPoint {
    const char* name;
    double x, y;
  };
  const refPoint published[] = {
      {"403", 1054612.595217, 644373.608482}, {"407", 1054821.163144, 644025.975421},
      {"409", 1054703.670300, 643769.618153}, {"411", 1054614.588716, 643487.045497},
      {"413", 1054700.743544, 643249.947256}, {"416", 1054931.433693, 643315.193515},
      {"418", 1055216.472347, 643580.486995}, {"420", 1055139.898861, 643814.894551},
      {"422", 1055167.222373, 644041.461419}, {"424", 1055205.411422, 644318.242998},
  };
  for (const refPoint& p : published) {
    const int i = a.pntIndex(p.name);
    ASSERT_GE(i, 0) << p.name;
    const coor_2 c = a.pointCoor(i);
    EXPECT_NEAR(c.x, p.x, 1e-4) << p.name;
    EXPECT_NEAR(c.y, p.y, 1e-4) << p.name;
  }
  // The published coordinates are rounded to the micrometre; the non-linear sum of squares of
  // the model is no smaller there than at this adjustment's coordinates, and barely larger.
  std::vector<coor_2> ours(a.pntSum);
  for (int i = 0; i < a.pntSum; ++i) ours[i] = a.pointCoor(i);
  std::vector<coor_2> theirs = ours;
  for (const refPoint& p : published) theirs[a.pntIndex(p.name)] = {p.x, p.y};
  const double fOurs = modelPvv(a, ours), fTheirs = modelPvv(a, theirs);
  EXPECT_GE(fTheirs, fOurs);
  EXPECT_NEAR(fTheirs / fOurs, 1.0, 1e-6);

  // The published sum of squares, σ0 and covariances come from the linearisation before the
  // last coordinate update, so they agree to 1e-5 relative (the coordinates to a micrometre).
  // Σ(v/σ)² is free of units: 3435.6008 / 10² there, [pvv] / 3.24² here.
  const double sumSquares = a.postUnitWeight * a.postUnitWeight * a.freedoms / (3.24 * 3.24);
  EXPECT_NEAR(sumSquares / 34.356008, 1.0, 1e-5);
  EXPECT_NEAR(a.postUnitWeight / 3.24 / 0.96360820, 1.0, 1e-5);

  // Covariance of point 403 in mm² under the a-posteriori unit weight.
  const int k = a.pntIndex("403");
  ASSERT_LT(k, a.sumunknownpoint);
  const double s2 = a.postUnitWeight * a.postUnitWeight;
  EXPECT_NEAR(s2 * a.Nt[2 * k][2 * k] / 13.819516, 1.0, 1e-5);
  EXPECT_NEAR(s2 * a.Nt[2 * k + 1][2 * k + 1] / 18.152971, 1.0, 1e-5);
  EXPECT_NEAR(s2 * a.Nt[2 * k][2 * k + 1], 1.6969554, 1e-3);
}

TEST(PlaneNetAdjust, OnePointWithDistancesToFourSymmetricPointsMatchesTheClosedForm) {
  // P at the centre of four known points 1000 m away; distance errors a, b (north, south) and
  // c, d (east, west) with equal weights: to first order P moves by (b − a)/2 north and
  // (d − c)/2 east, and the residuals are ∓(a + b)/2, ∓(c + d)/2, so [pvv] = ((a+b)² + (c+d)²)/2.
  const double a = 0.004, b = -0.010, c = 0.007, d = 0.001;
  const std::vector<std::string> text = {"1.8,5,0",
                                         "N,11000,5000",
                                         "S,9000,5000",
                                         "E,10000,6000",
                                         "W,10000,4000",
                                         "P",
                                         "N,S," + fmtNum(20, 6, 1000.0 + a) + ",5",
                                         "S,S," + fmtNum(20, 6, 1000.0 + b) + ",5",
                                         "E,S," + fmtNum(20, 6, 1000.0 + c) + ",5",
                                         "W,S," + fmtNum(20, 6, 1000.0 + d) + ",5"};
  TplaneNetAdjust t(text);
  t.priorPrecisionType = 5.0;
  t.maxIteratevalue = 1e-5;
  t.adjust();
  ASSERT_EQ(t.adjustStatus, 1);
  const coor_2 p = t.pointCoor(t.pntIndex("P"));
  EXPECT_NEAR(p.x, 10000.0 + (b - a) / 2.0, 1e-4);
  EXPECT_NEAR(p.y, 5000.0 + (d - c) / 2.0, 1e-4);
  const double pvv = (std::pow((a + b) * 1000.0, 2) + std::pow((c + d) * 1000.0, 2)) / 2.0;
  EXPECT_NEAR(t.postUnitWeight * t.postUnitWeight * t.freedoms, pvv, 1e-3 * pvv);
  EXPECT_EQ(t.freedoms, 2);
}

TEST(PlaneNetAdjust, DatumAndReadingRules) {
  const std::string base = "1.8,5,5";
  struct ruleCase {
    const char* what;
    std::vector<std::string> text;
    int status;              // after adjust
    std::string reportLine;  // a line the report must hold ("" none)
  };
  const std::vector<ruleCase> cases = {
      {"no known point",
       {base, "A", "B,L,0", "C,L,10", "B,S,100", "C,S,100"},
       -3,
       "没有已知点坐标，起算数据不足。"},
      {"one known point without azimuth",
       {base, "A,0,0", "A", "B,L,0", "C,L,10", "B,S,100", "C,S,100"},
       -3,
       "只有一个已知坐标，没有已知方位，起算数据不足。"},
      {"a faulty line is reported with its number, a station opening two blocks is not",
       {base, "A,0,0", "B,100,0", "A", "B,L,0", "C,L,30", "B", "A,L,0", "X,Q,1", "A", "C,L,0"},
       -3,
       "9行,观测值类型未知:X,Q,1"},
      {"a direction with error 0 is refused with its line",
       {base, "A,0,0", "B,100,0", "A", "B,L,0", "C,L,30,0"},
       -3,
       "6行,方向观测值的中误差必须大于0:C,L,30,0"},
      {"a point on one distance only is listed without coordinates",
       {base, "A,0,0", "B,1000,0", "A", "B,L,0", "C,L,30", "C,S,600", "B", "A,L,0", "C,L,330", "C",
        "D,S,100"},
       -3,
       "D"},
  };
  for (const auto& c : cases) {
    TplaneNetAdjust t(c.text);
    t.adjust();
    EXPECT_EQ(t.adjustStatus, c.status) << c.what;
    EXPECT_TRUE(contains(t.runInfo, c.reportLine)) << c.what;
    EXPECT_FALSE(c.status == -3 && std::string(c.what).find("station") != std::string::npos &&
                 contains(t.runInfo, "没有已知点坐标，起算数据不足。"))
        << c.what;
  }

  // The unplaced point keeps no coordinates at all.
  TplaneNetAdjust t(cases.back().text);
  t.prepareAdjust();
  EXPECT_FALSE(t.prepared);
  const coor_2 d = t.pointCoor(t.pntIndex("D"));
  EXPECT_TRUE(std::isnan(d.x) && std::isnan(d.y));
  const auto head = std::find(t.runInfo.begin(), t.runInfo.end(), "有不能计算出近似坐标的点:");
  ASSERT_NE(head, t.runInfo.end());
  ASSERT_NE(head + 1, t.runInfo.end());
  EXPECT_EQ(*(head + 1), "D");
}

TEST(PlaneNetAdjust, AzimuthLinesDistanceAveragingAndDroppedSets) {
  const simNet n = azimuthNet();
  std::vector<std::string> text = n.text();
  {
    // An A line without error is a condition; with an error it is an observation. With one
    // known point and only an observed azimuth, that azimuth becomes the fixed one.
    TplaneNetAdjust fixed(text);
    fixed.adjust();
    EXPECT_EQ(fixed.sumknownazim, 1);
    EXPECT_EQ(fixed.sumazimuth, 0);
    std::vector<std::string> observed = text;
    for (auto& l : observed)
      if (l.rfind("N1,A,", 0) == 0) l += ",1.5";
    TplaneNetAdjust obs(observed);
    obs.adjust();
    EXPECT_EQ(obs.adjustStatus, 1);
    EXPECT_EQ(obs.sumknownazim, 1);  // the only azimuth of a one-point network
    EXPECT_EQ(obs.AzimuthData.azimuthSurveys[0][1], 0.0);
    observed.insert(observed.begin() + 2, "Z,0,0");  // an unused known point changes nothing
    observed.push_back("N3,Q9,1");                   // but a code the check does not know does
    EXPECT_EQ(TplaneNetAdjust::checkNetText(observed).size(), 1u);
  }
  {
    // Forward and backward distances become their weighted mean; a third measurement joins
    // the mean; a fixed distance stays apart; a single-direction set does not enter.
    const std::vector<std::string> t = {
        "1.8,5,5",      "A,0,0",       "B,100,0",       "A",       "B,S,100.000,2",
        "C,L,0",        "B",           "A,S,100.006,2", "C,L,0",   "A,L,90",
        "C,S,100,0",    "C",           "B,L,0",         "A,L,315", "A,S,141.42,3",
        "A,S,141.43,3", "A,S,141.45,3"};
    TplaneNetAdjust a(t);
    a.prepareAdjust();
    ASSERT_EQ(a.distanceData.distLines.size(), 3u);
    const auto& ab = a.distanceData.distSurveys[0];
    EXPECT_NEAR(ab[0], 100.003, 1e-9);
    EXPECT_NEAR(ab[1], 2.0 / std::sqrt(2.0), 1e-12);
    EXPECT_EQ(a.distanceData.distSurveys[1][1], 0.0);  // fixed B–C
    const auto& ac = a.distanceData.distSurveys[2];
    EXPECT_NEAR(ac[0], (141.42 + 141.43 + 141.45) / 3.0, 1e-9);
    EXPECT_NEAR(ac[1], 3.0 / std::sqrt(3.0), 1e-12);
    EXPECT_EQ(ac.size(), 8u);
    EXPECT_EQ(a.sumbear, 2);  // A's single direction is dropped
    EXPECT_EQ(a.sumdirection, 4);
    EXPECT_EQ(a.sumdistance, 2);
    EXPECT_EQ(a.sumknowndist, 1);

    // Without averaging every measurement is its own observation.
    TplaneNetAdjust b(t);
    b.distAverage = false;
    b.prepareAdjust();
    EXPECT_EQ(b.sumdistance, 5);
  }
  {
    // A height line is ignored, and its target is not a network point.
    std::vector<std::string> t = text;
    t.push_back("X,H,1.234");
    TplaneNetAdjust a(t);
    a.adjust();
    EXPECT_EQ(a.adjustStatus, 1);
    EXPECT_LT(a.pntIndex("X"), 0);
  }
}

// A point fixed only by an observed azimuth and distances: its approximate coordinates come
// from the azimuth line by a polar step, and the adjustment gives it back.
TEST(PlaneNetAdjust, APointOnAnAzimuthLineWithADistanceIsPlaced) {
  simNet n;
  n.truth = {{"A", {5000.0, 1000.0}}, {"B", {5200.0, 2500.0}}, {"P", {5650.0, 1700.0}}};
  n.known = {"A", "B"};
  n.blocks = {{"A", {{"P", 'A', "1.5"}, {"P", 'S'}}, 0.0}, {"B", {{"P", 'S'}}, 0.0}};
  TplaneNetAdjust a(n.text());
  a.adjust();
  ASSERT_EQ(a.adjustStatus, 1) << (a.runInfo.empty() ? "" : a.runInfo.back());
  EXPECT_FALSE(contains(a.runInfo, "有不能计算出近似坐标的点:"));
  EXPECT_EQ(a.sumazimuth, 1);
  expectTruth(a, n, 1e-6, "azimuth line");
}

// A station may open several blocks (occupied again, or its records from two files): each
// block with directions is a direction set of its own, with its own orientation unknown. The
// last set of the text is kept even with a single direction.
TEST(PlaneNetAdjust, EveryBlockIsItsOwnDirectionSet) {
  struct caseT {
    const char* what;
    std::vector<simBlock> extra;  // blocks appended to the triangulation network
    int sets, directions;         // added to the plain network's counts
    int freedoms;                 // added to the plain network's redundancy
  };
  const std::vector<caseT> cases = {
      {"E occupied again with another zero",
       {{"E", {{"B", 'L'}, {"G", 'L'}, {"A", 'L'}}, 1.3}},
       1,
       3,
       2},
      {"F and D occupied again, F twice",
       {{"F", {{"E", 'L'}, {"G", 'L'}}, 3.0},
        {"D", {{"G", 'L'}, {"A", 'L'}, {"E", 'L'}}, 0.2},
        {"F", {{"B", 'L'}, {"G", 'L'}, {"E", 'L'}}, 5.5}},
       3,
       8,
       5},
      // One direction and its own orientation unknown: no redundancy, but counted.
      {"the last block with a single direction", {{"G", {{"A", 'L'}}, 0.4}}, 1, 1, 0},
      {"a single direction before the last set is dropped",
       {{"G", {{"A", 'L'}}, 0.4}, {"E", {{"B", 'L'}, {"G", 'L'}}, 1.3}},
       1,
       2,
       1},
  };
  const simNet plain = triNet();
  TplaneNetAdjust base(plain.text());
  base.adjust();
  ASSERT_EQ(base.adjustStatus, 1);
  for (const auto& c : cases) {
    simNet n = plain;
    for (const auto& b : c.extra) n.blocks.push_back(b);
    const std::vector<std::string> text = n.text();
    // The check names the stations as information; nothing in the text is an error.
    const auto read = kvt::readPlaneNetText(text);
    EXPECT_TRUE(read.errors.empty()) << c.what;
    TplaneNetAdjust a(text);
    a.maxIteratevalue = 1e-4;
    a.adjust();
    ASSERT_EQ(a.adjustStatus, 1) << c.what << "\n" << (a.runInfo.empty() ? "" : a.runInfo.back());
    EXPECT_EQ(a.sumbear, base.sumbear + c.sets) << c.what;
    EXPECT_EQ(a.sumdirection, base.sumdirection + c.directions) << c.what;
    EXPECT_EQ(a.freedoms, base.freedoms + c.freedoms) << c.what;
    expectTruth(a, n, 1e-6, c.what);
    // Each set has its own orientation: the unknowns after the coordinates, one per set.
    EXPECT_EQ(a.Bt.cols(), static_cast<std::size_t>(2 * a.sumunknownpoint + a.sumbear)) << c.what;
  }

  // With noise the re-occupied station's two sets take different orientation corrections, and
  // the residuals of each set sum to zero (each orientation unknown is free).
  simNet n = plain;
  n.blocks.push_back({"E", {{"B", 'L'}, {"G", 'L'}, {"A", 'L'}, {"D", 'L'}}, 1.3});
  TplaneNetAdjust a(withNoise(n.text(), 7));
  a.adjust();
  ASSERT_EQ(a.adjustStatus, 1);
  std::size_t row = 0;
  int eSets = 0;
  for (const auto& set : a.directionData) {
    double sum = 0.0;
    for (std::size_t k = 0; k < set.directions.size(); ++k, ++row) sum += a.Vt[row][0];
    EXPECT_NEAR(sum, 0.0, 1e-6);
    if (a.netPnts[set.stationID] == "E") ++eSets;
  }
  EXPECT_EQ(eSets, 2);
}

// The last direction set of the text is kept even with a single direction: its own
// orientation unknown fits that direction exactly.
TEST(PlaneNetAdjust, TheLastSetIsKeptWithASingleDirection) {
  // The last block of a traverse, at a station of its own, with one direction to a known point.
  simNet t = traverseNet();
  TplaneNetAdjust without(t.text());
  without.adjust();
  t.blocks.push_back({"K4", {{"K3", 'L'}}, 0.8});
  TplaneNetAdjust with(t.text());
  with.adjust();
  ASSERT_EQ(with.adjustStatus, 1);
  EXPECT_EQ(with.sumbear, without.sumbear + 1);
  EXPECT_EQ(with.sumdirection, without.sumdirection + 1);
  EXPECT_EQ(with.freedoms, without.freedoms);
  ASSERT_EQ(with.directionData.back().directions.size(), 1u);
  EXPECT_NEAR(with.Vt[static_cast<std::size_t>(with.sumdirection) - 1][0], 0.0, 1e-9);
}

TEST(PlaneNetAdjust, TheThreeQuestions) {
  // A correction beyond 100 000 mm: No stops with −2 and keeps the start values; Yes goes on.
  for (bool answer : {false, true}) {
    const simNet n = traverseNet();
    TplaneNetAdjust a(n.text());
    a.prepareAdjust();
    ASSERT_TRUE(a.prepared);
    const int t1 = a.pntIndex("T2");
    a.approximateCoor[2 * t1][0] += 150.0;
    const double start = a.approximateCoor[2 * t1][0];
    std::vector<std::pair<planeQuestion, std::string>> asked;
    a.askUser = [&](planeQuestion q, const std::string& s) {
      asked.emplace_back(q, s);
      return answer;
    };
    a.adjust();
    ASSERT_GE(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, planeQuestion::hugeCorrection);
    EXPECT_EQ(asked[0].second, "坐标迭代差值超过100000m,是否继续迭代？");
    if (!answer) {
      EXPECT_EQ(a.adjustStatus, -2);
      EXPECT_EQ(a.approximateCoor[2 * t1][0], start);
    } else {
      EXPECT_EQ(a.adjustStatus, 1);
      expectTruth(a, n, 1e-6, "after yes");
    }
  }

  {
    // Coordinate rounds beyond the count: asked every maxIterateTime rounds; Yes once, then No.
    TplaneNetAdjust a(withNoise(triNet().text(), 3));
    a.maxIteratevalue = -1.0;  // never reached
    a.maxIterateTime = 3;
    std::vector<std::string> asked;
    a.askUser = [&](planeQuestion q, const std::string& s) {
      EXPECT_EQ(q, planeQuestion::coordinateRounds);
      asked.push_back(s);
      return asked.size() < 2;
    };
    a.adjust();
    EXPECT_EQ(a.adjustStatus, 1);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].rfind("坐标迭代次数已超过3次，坐标差达到：", 0), 0u) << asked[0];
    EXPECT_NE(asked[0].find("mm。\n是否继续迭代？"), std::string::npos);
    EXPECT_EQ(a.coordinateRounds, 7);
    EXPECT_FALSE(a.coordinatesConverged);
  }

  {
    // Helmert rounds beyond the count: No ends the balancing with the last round's results.
    TplaneNetAdjust a(withNoise(triNet().text(), 5));
    a.HelmertIterate = true;
    a.maxHelmertIterateValue = 0.0;
    a.maxHelmertIterateTime = 1;
    a.maxIteratevalue = 1e-4;
    std::vector<std::string> asked;
    a.askUser = [&](planeQuestion q, const std::string& s) {
      EXPECT_EQ(q, planeQuestion::helmertRounds);
      asked.push_back(s);
      return false;
    };
    a.adjust();
    EXPECT_EQ(a.adjustStatus, 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "边角权匹配次数已超过2次，是否继续迭代？");
    EXPECT_EQ(a.helmertRounds, 2);
    EXPECT_GT(a.segma_L, 0.0);
    EXPECT_GT(a.segma_S, 0.0);
  }

  {
    // Without a callback every question is answered No: the iteration always ends.
    TplaneNetAdjust a(withNoise(triNet().text(), 3));
    a.maxIteratevalue = -1.0;
    a.maxIterateTime = 2;
    a.adjust();
    EXPECT_EQ(a.adjustStatus, 1);
    EXPECT_EQ(a.coordinateRounds, 3);
  }
}

TEST(PlaneNetAdjust, HelmertBalancingEqualisesTheVarianceFactors) {
  // The example triangulation-trilateration network: its distances are far better than the
  // precision line says, so balancing raises their weight until both factors agree.
  TplaneNetAdjust a(exampleLines("trinet.in2"));
  a.HelmertIterate = true;
  a.maxIteratevalue = 1e-3;
  a.maxHelmertIterateValue = 0.5;
  a.adjust();
  ASSERT_EQ(a.adjustStatus, 1);
  EXPECT_LE(std::fabs(a.segma_L - a.segma_S) / a.segma_L, 0.005);
  EXPECT_GT(a.helmertRounds, 2);
  EXPECT_GT(a.K_sa, 2.0);
  // σ0 of a balanced run is at least the direction error.
  EXPECT_GE(a.priorUnitWeight, a.ma);
}

TEST(PlaneNetAdjust, ReportLines) {
  TplaneNetAdjust a(withNoise(azimuthNet().text(), 7));
  a.adjust();
  ASSERT_EQ(a.adjustStatus, 1);
  a.outinfo();
  const auto& r = a.runInfo;
  EXPECT_TRUE(contains(r, "控制点总数:4 = 未知点数:3 + 已知点数:1"));
  EXPECT_TRUE(contains(r, "方向观测测站数:4,方向观测总数:10"));
  EXPECT_TRUE(contains(r, "距离观测总数:3,已知距离总数:1"));
  EXPECT_TRUE(contains(r, "已知方位总数:1"));
  EXPECT_TRUE(contains(r, "距离定权方式:√[A×A+BS×BS]),往返观测距离先平差"));
  EXPECT_TRUE(contains(r, "先验权中误差按方向观测中误差确定。"));
  EXPECT_TRUE(contains(r, "观测值总数:13 - 未知数总数:10 + 条件总数:2 = 自由度:5"));
  EXPECT_EQ(a.ErrUnit, "\"");

  EXPECT_EQ(a.ReadableInputData(0).rfind("M→N1的方向值:", 0), 0u);
  EXPECT_NE(a.ReadableInputData(10).find("的距离:"), std::string::npos);
  EXPECT_EQ(a.ReadableInputData(13), "未知数据");
}

TEST(PlaneNetAdjust, RobustRunFindsABlunderedDistance) {
  std::vector<std::string> text = withNoise(triNet().text(), 13);
  for (auto& l : text)
    if (l.rfind("G,S,", 0) == 0) {
      const auto f = splitStr(l, ",");
      l = "G,S," + fmtNum(20, 4, txtToFloat(f[2]) + 0.25);
    }
  TplaneNetAdjust a(text);
  a.blunderType = 3;
  a.maxIteratevalue = 1e-3;
  a.adjustRobust(0, 0);
  ASSERT_EQ(a.adjustStatus, 1);
  a.outinfo();
  bool listed = false;
  for (const auto& l : a.runInfo)
    if (l.find("D→G的距离:") != std::string::npos) listed = true;
  EXPECT_TRUE(listed);
  EXPECT_GT(a.robustRounds, 2);
  // The blunder shows in its residual instead of being spread over the network.
  int row = -1;
  for (int i = 0; i < a.surveySum; ++i)
    if (a.ReadableInputData(i).rfind("D→G的距离:", 0) == 0) row = i;
  ASSERT_GE(row, 0);
  EXPECT_NEAR(a.Vt[row][0], -250.0, 20.0);
}
