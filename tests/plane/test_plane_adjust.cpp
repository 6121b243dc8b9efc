// The plane window's adjustment run: error-free networks, an independent Gauss-Newton (numpy),
// the redundancy, the conditions, the Helmert estimate, the result tables, the report, the
// queries, the limit check, the robust run and renaming.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "adjust/adjusting_data.h"
#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"
#include "plane/plane_adjust.h"
#include "plane/plane_result_tables.h"
#include "plane/work_tables.h"
#include "plane/plane_net.h"
#include "plane_sim.h"

namespace kvt {
namespace {

// Reads an example network from the source tree one line at a time, keeping each line as read. If
// the file cannot be opened, the first getline fails and the result is empty, so the adjustment
// then fails on an empty network.
std::vector<std::string> exampleText(const std::string& name) {
  std::ifstream f(std::string(KVT_SOURCE_DIR) + "/examples/plane/" + name);
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  return lines;
}

bool paneHas(const TplaneAdjust& a, const std::string& text) {
  // Looks for a substring in each pane entry and stops at the first match. An empty pane gives
  // false.
  for (const auto& l : a.pane)
    if (l.text.find(text) != std::string::npos) return true;
  return false;
}

bool linesHave(const std::vector<std::string>& lines, const std::string& text) {
  // Does the same substring search over plain lines such as report() or checkLimits() output.
  for (const auto& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

// A triangulation-trilateration network: three known points, four new ones, a fixed distance
// and a fixed azimuth, sets not starting at 0.
test::simNet sampleNet(bool conditions) {
  test::simNet n;
  n.truth = {{"A", {1000.0, 1000.0}}, {"B", {1100.0, 2400.0}}, {"C", {2300.0, 1500.0}},
             {"D", {1600.0, 1700.0}}, {"E", {2100.0, 2600.0}}, {"F", {2900.0, 2300.0}},
             {"H", {1500.0, 3300.0}}};
  n.known = {"A", "B", "C"};
  n.precision = "1.8,3,2";
  // Each block's firstReading, in radians, is what simNet::text gives the first L direction, so
  // the sets do not start at zero. C observes directions only.
  n.blocks = {
      {"A", {{"B"}, {"D"}, {"C"}, {"D", 'S'}}, 0.3},
      {"D", {{"A"}, {"B"}, {"E"}, {"C"}, {"E", 'S'}, {"B", 'S'}, {"C", 'S'}}, 1.0},
      {"E", {{"D"}, {"B"}, {"H"}, {"F"}, {"C"}, {"H", 'S'}, {"F", 'S'}}, 0.0},
      {"F", {{"C"}, {"E"}, {"C", 'S'}}, 2.0},
      {"H", {{"B"}, {"E"}, {"B", 'S'}}, 0.0},
      {"C", {{"A"}, {"D"}, {"E"}, {"F"}}, 4.0},
  };
  // The indices follow the order of the initializer list above: blocks[4] is H and blocks[3] is F.
  // The error field "0" makes the H→E azimuth and the F→E distance fixed values. Reordering the
  // blocks would move these conditions to other stations.
  if (conditions) {
    n.blocks[4].obs.push_back({"E", 'A', "0"});
    n.blocks[3].obs.push_back({"E", 'S', "0"});
  }
  return n;
}

// The text with deterministic noise on every observed value (directions and azimuths ±2",
// distances ±3 mm); fixed values (error 0) stay exact.
std::vector<std::string> noisy(const std::vector<std::string>& text, unsigned seed) {
  // A fixed seed gives the same noise on every run with the same standard library, so a failing
  // case can be repeated.
  std::mt19937 g(seed);
  std::normal_distribution<double> z(0.0, 1.0);
  std::vector<std::string> out;
  for (const auto& l : text) {
    TStrings f = splitStr(l, ",");
    // Only observation lines are changed: at least three fields, a one-letter code L, S or A, and
    // no fourth field "0". Station names have one field. Known-point lines have a multi-character
    // number as their second field, so they pass through unchanged.
    if (f.size() >= 3 && f[1].size() == 1 && (f[1] == "L" || f[1] == "S" || f[1] == "A") &&
        !(f.size() >= 4 && f[3] == "0")) {
      double v = 0.0;
      tryTxtToFloat(f[2], v);
      // Distances get 0.003·z metres, a 3 mm sigma. Angles are unpacked from d.mmss to radians,
      // get 2·z arcseconds, and are packed again. This keeps the noise in seconds rather than in
      // the packed digits.
      if (f[1] == "S")
        v += 0.003 * z(g);
      else
        v = rad2dms(dms2rad(v) + 2.0 * z(g) / kSecondsPerRadian);
      // The value is rewritten with 9 decimals, like simNet's angle default. Any error field after
      // it is appended again below.
      f[2] = fmtNum(20, 9, v);
      std::string s = f[0];
      for (std::size_t i = 1; i < f.size(); ++i) s += "," + f[i];
      out.push_back(s);
    } else {
      out.push_back(l);
    }
  }
  return out;
}

bool haveNumpy() {
  // The static local runs the numpy check once per process. std::system returns 0 only when the
  // import succeeded.
  static const int ok = std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1");
  return ok == 0;
}

// Runs the oracle on `input`; its output lines.
std::vector<std::string> runOracle(const std::string& input) {
  // Named after the test: ctest runs the tests of this program side by side.
  const std::string in = ::testing::TempDir() + "plane_oracle_in_" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
  {
    // This scope closes the file, flushing it, before popen starts python on it. Without that, the
    // oracle could read a short input.
    std::ofstream f(in);
    f << input;
  }
  const std::string cmd =
      "/usr/bin/python3 " + std::string(KVT_SOURCE_DIR) + "/tests/plane/plane_oracle.py < " + in;
  std::vector<std::string> lines;
  FILE* p = popen(cmd.c_str(), "r");
  // If popen fails the result is an empty vector, and each caller asserts that the output is not
  // empty.
  if (p == nullptr) return lines;
  std::string cur;
  // fgets chunks are appended into one string before splitting, so a line longer than the buffer
  // still comes out whole.
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p) != nullptr) cur += buf;
  // The oracle's exit status is not checked. A failed run shows up only as missing or short
  // output.
  pclose(p);
  std::istringstream s(cur);
  for (std::string l; std::getline(s, l);) lines.push_back(l);
  return lines;
}

double num(const std::string& s) {
  double v = 0.0;
  // A field that does not parse fails the current test and yields 0.0.
  EXPECT_TRUE(tryTxtToFloat(s, v)) << s;
  return v;
}

// The oracle's input from the run's network: start coordinates a few centimetres off the
// adjusted ones, every observation with its error, and the lines wanted.
std::string oracleInput(const TplaneAdjust& a) {
  std::ostringstream o;
  // Seventeen significant digits let every double reach the oracle unchanged.
  o.precision(17);
  o << "MA " << a.Ma << "\nK " << a.k << "\n";
  for (int i = 0; i < a.w.sumpoint; ++i) {
    const coor_2 c = a.coor(i);
    // Unknowns come first in the index order. Each unknown is shifted by 0.05·((i%3)−1): i=0 gives
    // −0.05, so x−0.05 and y+0.05; i=1 gives none; i=2 gives +0.05. The oracle must therefore
    // iterate to the solution. Known points stay exact and carry the flag 1.
    const double d = i < a.unknowns() ? 0.05 * ((i % 3) - 1) : 0.0;
    o << "P " << a.w.netpoint[i] << " " << c.x + d << " " << c.y - d << " "
      << (i < a.unknowns() ? 0 : 1) << "\n";
  }
  for (int i = 0; i < a.w.sumpoint; ++i) {
    const tstation& s = a.w.Net[i];
    // Each direction line ends with its station's index i, which all directions of that station
    // share.
    for (std::size_t k = 0; k < s.aim_L.size(); ++k)
      o << "L " << a.w.netpoint[i] << " " << a.w.netpoint[s.aim_L[k]] << " " << s.L[k] << " "
        << s.ml[k] << " " << i << "\n";
    // A target in aim can produce an S line, an A line, both or neither, depending on hasDistance
    // and hasAzimuth.
    for (std::size_t k = 0; k < s.aim.size(); ++k) {
      if (s.hasDistance(static_cast<int>(k)))
        o << "S " << a.w.netpoint[i] << " " << a.w.netpoint[s.aim[k]] << " " << s.lines[k].distance
          << " " << s.ms[k] << "\n";
      if (s.hasAzimuth(static_cast<int>(k)))
        o << "A " << a.w.netpoint[i] << " " << a.w.netpoint[s.aim[k]] << " " << s.lines[k].azimuth
          << " " << s.mz[k] << "\n";
    }
  }
  // The PAIR lines ask the oracle for exactly the relative-precision pairs of relativeTable, so
  // its DA lines can be matched one to one later.
  for (const auto& r : a.relativeTable()) o << "PAIR " << r.station << " " << r.target << "\n";
  return o.str();
}

planeAdjustSettings tight() {
  // A 1e-7 coordinate limit and up to 50 rounds make the iteration converge well inside the 1e-6
  // tolerances the tests use.
  planeAdjustSettings s;
  s.coordLimit = 1e-7;
  s.coordRounds = 50;
  return s;
}

// tr(Qvv·P) = n − Σ pᵢ·bᵢᵀ·Q·bᵢ.
double traceQvvP(const TplaneAdjust& a) {
  // The sum starts at n, the number of rows of B. For each row bᵢ it subtracts pᵢ·bᵢᵀ·Q·bᵢ, a
  // double loop over the columns. For an adjustment where freedom equals n+c−t, the result should
  // equal freedom.
  double tr = static_cast<double>(a.B.rows());
  for (std::size_t i = 0; i < a.B.rows(); ++i) {
    double s = 0.0;
    for (std::size_t j = 0; j < a.B.cols(); ++j)
      for (std::size_t k = 0; k < a.B.cols(); ++k) s += a.B[i][j] * a.Q[j][k] * a.B[i][k];
    tr -= a.PP[i] * s;
  }
  return tr;
}

TEST(PlaneAdjustNet, ErrorFreeNetworksReproduceTheirCoordinates) {
  for (const bool conditions : {false, true}) {
    const test::simNet n = sampleNet(conditions);
    TplaneAdjust a;
    a.settings = tight();
    ASSERT_TRUE(a.adjustNet(n.text())) << conditions;
    // Every true point, known or new, must come back within a micrometre.
    for (const auto& [name, c] : n.truth) {
      const int i = a.w.indexOf(name);
      ASSERT_GE(i, 0);
      EXPECT_NEAR(a.coor(i).x, c.x, 1e-6) << name;
      EXPECT_NEAR(a.coor(i).y, c.y, 1e-6) << name;
    }
    // The observations are exact apart from the rounding of the written text, so pvv stays near
    // zero.
    EXPECT_LT(a.pvv, 1e-6);
    // The condition variant adds exactly one fixed distance and one fixed azimuth.
    EXPECT_EQ(a.sumknowndist, conditions ? 1 : 0);
    EXPECT_EQ(a.sumknownazim, conditions ? 1 : 0);
  }
}

TEST(PlaneAdjustNet, RedundancyIsTheTraceOfQvvPAndConditionsHold) {
  const test::simNet n = sampleNet(true);
  for (unsigned seed : {1u, 2u, 3u}) {
    TplaneAdjust a;
    a.settings = tight();
    ASSERT_TRUE(a.adjustNet(noisy(n.text(), seed)));
    // n + c − t: 20 directions + 7 distances (E→F merged into the fixed F→E) + 2 conditions −
    // (2·4 + 6 orientations)
    EXPECT_EQ(a.freedom, 20 + 7 + 2 - 14);
    // The redundancy computed from the matrices must match the counted freedom for every noise
    // seed.
    EXPECT_NEAR(traceQvvP(a), a.freedom, 1e-8);
    // The fixed distance F–E and the fixed azimuth H→E hold in the adjusted coordinates.
    const auto& t = n.truth;
    // The fixed values were written without noise, so they must hold exactly even though the other
    // observations are noisy.
    const tdistance_azimuth fe = inverseCoor(a.coor(a.w.indexOf("F")), a.coor(a.w.indexOf("E")));
    EXPECT_NEAR(fe.distance, inverseCoor(t.at("F"), t.at("E")).distance, 1e-6);
    const tdistance_azimuth he = inverseCoor(a.coor(a.w.indexOf("H")), a.coor(a.w.indexOf("E")));
    // A tolerance of 1e-5 arcseconds, converted to radians.
    EXPECT_NEAR(he.azimuth, inverseCoor(t.at("H"), t.at("E")).azimuth, 1e-5 / kSecondsPerRadian);
    // With default settings Mo is the posterior sqrt(pvv/freedom).
    EXPECT_NEAR(a.Mo, std::sqrt(a.pvv / a.freedom), 1e-12);
  }
}

TEST(PlaneAdjustNet, AgreesWithAnIndependentGaussNewton) {
  if (!haveNumpy()) GTEST_SKIP() << "python3-numpy is missing";
  struct netCase {
    std::string what;
    std::vector<std::string> text;
  };
  const std::vector<netCase> cases = {
      {"trinet", exampleText("trinet.in2")},
      {"reference", exampleText("reference.in2")},
      {"noisy sample with conditions", noisy(sampleNet(true).text(), 7)},
  };
  for (const auto& c : cases) {
    TplaneAdjust a;
    a.settings = tight();
    ASSERT_TRUE(a.adjustNet(c.text)) << c.what;
    const std::vector<std::string> out = runOracle(oracleInput(a));
    ASSERT_FALSE(out.empty()) << c.what;
    // Rows of pointTable are later indexed by a.w.indexOf, so this relies on the table following
    // the network's point order.
    const std::vector<planePointRow> points = a.pointTable();
    std::map<std::string, std::pair<double, double>> da;
    // Each oracle line is tagged by its first field: X for coordinates, SIGMA for pvv, freedom and
    // Mop, ELL for the ellipse axes E and F, and DA for one pair's distance and azimuth errors.
    for (const auto& l : out) {
      const TStrings f = splitStr(l, " ");
      if (f[0] == "X") {
        const int i = a.w.indexOf(f[1]);
        EXPECT_NEAR(a.coor(i).x, num(f[2]), 1e-5) << c.what << " " << f[1];
        EXPECT_NEAR(a.coor(i).y, num(f[3]), 1e-5) << c.what << " " << f[1];
      } else if (f[0] == "SIGMA") {
        // pvv is compared relative to its own size, with a tolerance of 1e-6.
        EXPECT_NEAR(a.pvv, num(f[1]), 1e-6 * num(f[1])) << c.what;
        EXPECT_EQ(a.freedom, static_cast<int>(num(f[2]))) << c.what;
        EXPECT_NEAR(a.Mop, num(f[3]), 1e-6) << c.what;
      } else if (f[0] == "ELL") {
        const planePointRow& r = points[a.w.indexOf(f[1])];
        EXPECT_NEAR(r.E, num(f[2]), 1e-4) << c.what << " " << f[1];
        EXPECT_NEAR(r.F, num(f[3]), 1e-4) << c.what << " " << f[1];
      } else if (f[0] == "DA") {
        da[f[1] + "-" + f[2]] = {num(f[3]), num(f[4])};
      }
    }
    const std::vector<planeDARow> rel = a.relativeTable();
    // The oracle must return every requested pair, each once. at() then reports any pair that is
    // missing.
    ASSERT_EQ(rel.size(), da.size()) << c.what;
    for (const auto& r : rel) {
      const auto& e = da.at(r.station + "-" + r.target);
      EXPECT_NEAR(r.MS, e.first, 1e-4) << c.what << " " << r.station << "-" << r.target;
      // ρ′ = 206265 in the table's Jacobian against the exact ρ of the oracle.
      EXPECT_NEAR(r.Ma, e.second, 1e-4 + 2e-6 * e.second) << c.what << " " << r.station;
    }
  }
}

TEST(PlaneAdjustNet, HelmertEstimateAgreesWithNumpy) {
  if (!haveNumpy()) GTEST_SKIP() << "python3-numpy is missing";
  TplaneAdjust a;
  a.settings = tight();
  a.settings.helmert = true;
  ASSERT_TRUE(a.adjustNet(exampleText("trinet.in2")));
  ASSERT_GE(a.helmertRoundsDone, 1);
  // The test requires the direction and distance variance estimates to agree within 0.1% after the
  // Helmert rounds.
  EXPECT_NEAR(std::fabs(a.segma_L - a.segma_S) / a.segma_L, 0.0, 0.001 + 1e-12);
  // msp holds one entry per Helmert round.
  EXPECT_EQ(a.msp.size(), static_cast<std::size_t>(a.helmertRoundsDone));
  // The same B, P and V to numpy: the last round's estimate.
  const std::string file = ::testing::TempDir() + "plane_helmert.txt";
  {
    std::ofstream f(file);
    f.precision(17);
    // The header gives the sizes of B and C, then the counts of directions and distances.
    f << "N " << a.B.rows() << " " << a.B.cols() << " " << a.C.rows() << " " << a.sumdirection
      << " " << a.sumdistance << "\n";
    for (std::size_t i = 0; i < a.B.rows(); ++i) {
      // Only the nonzero entries of B are written, each with its row and column.
      for (std::size_t j = 0; j < a.B.cols(); ++j)
        if (a.B[i][j] != 0.0) f << "B " << i << " " << j << " " << a.B[i][j] << "\n";
      // Each row of B gets its weight P and residual V.
      f << "P " << i << " " << a.PP[i] << "\nV " << i << " " << a.VV[i] << "\n";
    }
  }
  // The HELMERT command points the oracle at the file. It answers with one line whose fields 1 and
  // 2 are the two variances.
  const std::vector<std::string> out = runOracle("HELMERT " + file + "\n");
  ASSERT_EQ(out.size(), 1u);
  const TStrings f = splitStr(out[0], " ");
  EXPECT_NEAR(a.segma_L, num(f[1]), 1e-9 * num(f[1]));
  EXPECT_NEAR(a.segma_S, num(f[2]), 1e-9 * num(f[2]));
  const std::vector<std::string> r = a.report();
  EXPECT_TRUE(linesHave(r, "赫尔默特法边角方差匹配后，方向方差="));
  EXPECT_TRUE(linesHave(r, "验后测距固定误差:"));
}

TEST(PlaneAdjustNet, AgreesWithTheNetworkClassWhereTheRulesAreTheSame) {
  // At least two known points, no A line without an error, one block per station, no Helmert:
  // both adjustments solve the same problem.
  for (const char* name : {"trinet.in2", "traverse.in2", "reference.in2"}) {
    const std::vector<std::string> text = exampleText(name);
    TplaneAdjust a;
    a.settings = tight();
    ASSERT_TRUE(a.adjustNet(text)) << name;
    TplaneNetAdjust b(text);
    b.maxIteratevalue = 1e-7;
    b.adjust();
    // An adjustStatus of 1 is required before any coordinates are compared.
    ASSERT_EQ(b.adjustStatus, 1) << name;
    ASSERT_EQ(b.pntSum, a.w.sumpoint);
    for (int i = 0; i < b.pntSum; ++i) {
      // The two classes may number the points differently, so points are matched by name.
      const int j = a.w.indexOf(b.netPnts[i]);
      ASSERT_GE(j, 0);
      EXPECT_NEAR(b.pointCoor(i).x, a.coor(j).x, 1e-6) << name << " " << b.netPnts[i];
      EXPECT_NEAR(b.pointCoor(i).y, a.coor(j).y, 1e-6) << name << " " << b.netPnts[i];
    }
    // Both classes must count the same freedom and give the same posterior unit-weight error.
    EXPECT_EQ(b.freedoms, a.freedom) << name;
    EXPECT_NEAR(b.postUnitWeight, a.Mop, 1e-9) << name;
  }
}

TEST(PlaneAdjustNet, OneKnownPointCountsEveryCondition) {
  // A known, B placed by an observed distance and a fixed azimuth: no redundancy (the rule
  // "the fixed azimuths count one less" would give −1).
  const std::vector<std::string> text = {"2,3,2", "A,100,100", "A", "B,S,150.0", "B,A,45,0"};
  TplaneAdjust a;
  ASSERT_TRUE(a.adjustNet(text));
  EXPECT_EQ(a.freedom, 0);
  // With zero freedom Mo falls back to the prior Ma.
  EXPECT_DOUBLE_EQ(a.Mo, a.Ma);
  EXPECT_TRUE(linesHave(a.report(), "未知数及其函数精度评定采用先验精度输出！"));
  EXPECT_FALSE(paneHas(a, "已知方位误差必须输入0"));
  const int b = a.w.indexOf("B");
  // B lies 150 m from A at an azimuth of 45°, with x along cos and y along sin. So x = y = 100 +
  // 106.066.
  EXPECT_NEAR(a.coor(b).x, 100 + 150 * std::cos(kPi / 4), 1e-6);
  EXPECT_NEAR(a.coor(b).y, 100 + 150 * std::sin(kPi / 4), 1e-6);

  // Without a fixed azimuth the message comes and the run goes on (an observed azimuth
  // orients this network).
  TplaneAdjust c;
  // Here the azimuth carries error 2, so it is observed rather than fixed.
  EXPECT_TRUE(c.adjustNet({"2,3,2", "A,100,100", "A", "B,S,150.0", "B,A,45,2"}));
  EXPECT_TRUE(paneHas(c, "已知坐标起算点只有一个，已知方位误差必须输入0！"));
  EXPECT_EQ(c.freedom, 0);
}

TEST(PlaneAdjustNet, ChiSquareIntervalSurroundsThePriorError) {
  // azimuth.in2 has f = 10: the interval is 0.570…1.431·Ma, lower bound first in the report.
  TplaneAdjust a;
  a.settings.chiTest = true;
  ASSERT_TRUE(a.adjustNet(exampleText("azimuth.in2")));
  ASSERT_EQ(a.freedom, 10);
  // moR is Ma·sqrt(χ²₀.₀₂₅(f)/f) and moL uses the 0.975 quantile. With f=10, the quantiles 3.247
  // and 20.483 give 0.570 and 1.431.
  EXPECT_NEAR(a.moR / a.Ma, std::sqrt(chiSquare025(10) / 10.0), 1e-12);
  EXPECT_NEAR(a.moL / a.Ma, std::sqrt(chiSquare975(10) / 10.0), 1e-12);
  EXPECT_NEAR(a.moR / a.Ma, 0.570, 0.001);
  EXPECT_NEAR(a.moL / a.Ma, 1.431, 0.001);
  // The check passes when Mop lies in [moR, moL]. Both bounds appear in the report formatted by
  // fmtNum(10,4,…).
  const bool pass = a.Mop >= a.moR && a.Mop <= a.moL;
  EXPECT_TRUE(linesHave(a.report(), "单位权中误差95％的置信区间: (" + fmtNum(10, 4, a.moR) + " , " +
                                        fmtNum(10, 4, a.moL) + "),  检验" +
                                        (pass ? "通过! " : "未通过!")));
}

TEST(PlaneAdjustNet, ZeroErrorsAreRefusedWithTheirLines) {
  // A direction with the error 0 would get an infinite weight: refused with its line.
  TplaneAdjust a;
  // "C,L,30,0" is the sixth input line counting from one, and the pane must cite that line.
  EXPECT_FALSE(a.adjustNet({"2,3,2", "A,0,0", "B,100,0", "A", "B,L,0", "C,L,30,0", "C,S,50"}));
  EXPECT_TRUE(paneHas(a, "6行"));
  EXPECT_TRUE(paneHas(a, "方向观测值的中误差必须大于0"));
  // A precision line with A = B = 0 leaves a distance without an error field with none: the
  // line is refused (as the network check refuses it), never turned into a fixed distance.
  std::vector<std::string> text = exampleText("traverse.in2");
  // Setting both distance parameters to zero leaves a distance without its own error field with no
  // error at all.
  text[0] = "1.8,0,0";
  TplaneAdjust b;
  b.settings = tight();
  EXPECT_FALSE(b.adjustNet(text));
  // The message quotes the refused line of traverse.in2 as written.
  EXPECT_TRUE(paneHas(b, "9行,距离没有给出中误差而测距精度参数均为0:T1,S,536.1040"));
  // The run stops before the adjustment starts.
  EXPECT_FALSE(paneHas(b, "平差......"));
  // A distance is fixed by its own error field 0.
  for (std::string& l : text)
    if (l.find(",S,") != std::string::npos) l += ",0";
  TplaneAdjust c;
  c.settings = tight();
  // Appending ",0" to every distance makes them all fixed, so none is counted as observed. On
  // failure, the last pane text is printed.
  ASSERT_TRUE(c.adjustNet(text)) << (c.pane.empty() ? "" : c.pane.back().text);
  EXPECT_EQ(c.sumdistance, 0);
  EXPECT_GT(c.sumknowndist, 0);
}

TEST(PlaneAdjustNet, PriorOrPosteriorFollowsTheSettingNotTheValues) {
  const std::vector<std::string> text = noisy(sampleNet(false).text(), 11);
  for (const bool posterior : {true, false}) {
    TplaneAdjust a;
    a.settings.posterior = posterior;
    ASSERT_TRUE(a.adjustNet(text));
    // Only the setting decides whether Mo is Mop or Ma.
    EXPECT_DOUBLE_EQ(a.Mo, posterior ? a.Mop : a.Ma);
    EXPECT_TRUE(linesHave(a.report(), posterior ? "后验精度输出！" : "先验精度输出！"));
    const planePointRow r = a.pointTable()[0];
    const double q = a.Qxx[0][0];
    // The first point row matches Qxx index 0, and Mx scales with the chosen Mo.
    EXPECT_NEAR(r.Mx, a.Mo * std::sqrt(q), 1e-12);
  }
  // A posterior error that happens to equal the prior one still says posterior.
  TplaneAdjust b;
  b.settings = tight();
  ASSERT_TRUE(b.adjustNet(sampleNet(false).text()));
  // Mop is forced equal to Ma, yet the report follows the setting and still says posterior.
  b.Mop = b.Mo = b.Ma;
  EXPECT_TRUE(linesHave(b.report(), "后验精度输出！"));
}

TEST(PlaneAdjustNet, ZeroDirectionConditionsZeroTheFirstResiduals) {
  TplaneAdjust a;
  a.settings = tight();
  a.settings.zeroDirectionConditions = true;
  ASSERT_TRUE(a.adjustNet(noisy(sampleNet(false).text(), 5)));
  const std::vector<planeDirectionRow> d = a.directionTable();
  std::string last;
  for (const auto& r : d) {
    // A change of station name marks the first direction of a block. This relies on directionTable
    // listing each station's directions together.
    if (r.station != last) {
      EXPECT_NEAR(r.VL, 0.0, 1e-9) << r.station;
    }
    last = r.station;
  }
}

TEST(PlaneAdjustNet, ResultTablesAndRelativePrecision) {
  TplaneAdjust a;
  a.settings = tight();
  ASSERT_TRUE(a.adjustNet(exampleText("trinet.in2")));
  const auto points = a.pointTable();
  // trinet.in2 has seven points.
  ASSERT_EQ(points.size(), 7u);
  for (const auto& p : points) {
    if (!p.unknown) continue;
    // For new points, Mp² = Mx² + My², and the ellipse semi-axes satisfy E² + F² = Mp².
    EXPECT_NEAR(p.Mp * p.Mp, p.Mx * p.Mx + p.My * p.My, 1e-9);
    EXPECT_NEAR(p.E * p.E + p.F * p.F, p.Mp * p.Mp, 1e-9);
  }
  const auto dirs = a.directionTable();
  ASSERT_EQ(dirs.size(), static_cast<std::size_t>(a.sumdirection));
  // The adjusted value equals L plus VL seconds, compared in degrees.
  for (const auto& r : dirs) EXPECT_NEAR(dms2deg(r.Value), dms2deg(r.L) + r.VL / 3600.0, 1e-8);
  const auto da = a.distAzimTable();
  ASSERT_EQ(da.size(), static_cast<std::size_t>(a.sumdistance + a.sumazimuth));
  for (const auto& r : da) {
    if (r.isAzimuth) continue;
    // Vs is in millimetres. The tolerance of 0.05 mm allows for rounding.
    EXPECT_NEAR(r.Value, r.distance + r.Vs / 1000.0, 0.00005);
    // The value is nearbyint(Value·10/accuracy)·100, capped at 1e6, and 0 when accuracy ≤ 0.0001.
    // For example, 500 m with accuracy 2 gives 2500·100 = 250000.
    EXPECT_DOUBLE_EQ(r.Relative_accuracy,
                     r.accuracy <= 0.0001
                         ? 0.0
                         : std::min(std::nearbyint(r.Value * 10.0 / r.accuracy) * 100.0, 1e6));
  }
  // A line between two known points has no error and K = 0; the cap follows the setting.
  std::vector<planeDARow> rows = {{"A", "B"}, {"A", "D"}, {"D", "A"}, {"A", "B"}};
  // The repeated A-B and the reversed D-A are removed, leaving A-B and A-D.
  TplaneAdjust::tidyLines(rows);
  ASSERT_EQ(rows.size(), 2u);
  a.computeLines(rows);
  // Both ends of A-B are known, so it has no error and Mk 0.
  EXPECT_EQ(rows[0].Mk, 0);
  EXPECT_EQ(rows[0].MS, 0.0);
  EXPECT_GT(rows[1].Mk, 0);
  // ppm is MS divided by the distance, times 1000.
  EXPECT_NEAR(rows[1].ppm, rows[1].MS / rows[1].distance * 1000.0, 1e-12);
  // A name only in the point table gets distance and azimuth alone.
  std::vector<planePointRow> pts = points;
  // Z sits at the origin and exists only in the extra point table that computeLines is given.
  pts.push_back({"Z", 0.0, 0.0});
  std::vector<planeDARow> z = {{"Z", "A"}};
  a.computeLines(z, &pts);
  EXPECT_TRUE(z[0].computed);
  // The distance from Z at (0,0) to A is the length of A's coordinate vector.
  EXPECT_NEAR(z[0].distance, std::hypot(points[a.w.indexOf("A")].X, points[a.w.indexOf("A")].Y),
              1e-9);
  EXPECT_EQ(z[0].MS, 0.0);
}

TEST(PlaneAdjustNet, RelativePrecisionCap) {
  // A short, very precise line: 1/K above one million shows 1000000 only with the cap.
  const std::vector<std::string> text = {"0.1,0.01,0", "A,0,0",     "B,1000,0",  "A",
                                         "B,L,0",      "P,L,45",    "P,S,10",    "B",
                                         "A,L,0",      "P,L,359.3", "P,S,990.01"};
  for (const bool cap : {true, false}) {
    TplaneAdjust a;
    a.settings.capRelative = cap;
    // Prior errors are used, so only the settings and geometry decide Mk, not the chance size of
    // the residuals.
    a.settings.posterior = false;
    ASSERT_TRUE(a.adjustNet(text));
    std::vector<planeDARow> r = {{"A", "P"}};
    a.computeLines(r);
    // The short, very precise line exceeds one million, and only capRelative clamps Mk to exactly
    // 1000000.
    if (cap)
      EXPECT_EQ(r[0].Mk, 1000000);
    else
      EXPECT_GT(r[0].Mk, 1000000);
  }
}

TEST(PlaneAdjustNet, QueriesAndLimitCheck) {
  TplaneAdjust a;
  a.settings = tight();
  ASSERT_TRUE(a.adjustNet(exampleText("trinet.in2")));
  // Each wrong name, whether station, back or fore, has its own message.
  EXPECT_EQ(a.queryAngle("X", "A", "B").error, "测站点名不正确");
  EXPECT_EQ(a.queryAngle("D", "X", "B").error, "后视点名不正确");
  EXPECT_EQ(a.queryAngle("D", "A", "X").error, "前视点名不正确");
  const auto q = a.queryAngle("D", "A", "E");
  EXPECT_TRUE(q.error.empty());
  // The angle equals the fore azimuth minus the back azimuth, normalised, in degrees.
  EXPECT_NEAR(dms2deg(q.angle), normDeg(dms2deg(q.azFore) - dms2deg(q.azBack)), 1e-9);
  EXPECT_GT(q.mAngle, 0.0);
  // The distance error of D→E equals the relative table's.
  std::vector<planeDARow> r = {{"D", "E"}};
  a.computeLines(r);
  // The fore distance error of the query matches the relative table's MS for D→E.
  EXPECT_NEAR(q.msFore, r[0].MS, 1e-9);

  planePointRow p;
  p.Mx = 3.0;
  p.My = 4.0;
  // In direction 0 the error along the line is Mx (3) and across it My (4).
  const auto e0 = TplaneAdjust::pointErrorInDirection(p, 0.0);
  EXPECT_NEAR(e0[0], 3.0, 1e-12);
  EXPECT_NEAR(e0[1], 4.0, 1e-12);

  cp3CheckSettings s;
  // Zero limits flag every direction residual.
  s.cp3Direction = s.controlDirection = 0.0;  // every direction residual is beyond
  const auto lines = TplaneAdjust::checkLimits(a.pointTable(), a.directionTable(),
                                               a.distAzimTable(), a.relativeTable(), s);
  EXPECT_TRUE(linesHave(lines, "方向观测值改正数超限："));
  cp3CheckSettings loose;
  // Limits of 1e9 leave only the single line saying nothing exceeded them.
  loose.cp3Direction = loose.controlDirection = 1e9;
  loose.cp3Distance = loose.controlDistance = 1e9;
  loose.pointLimit = loose.relativeLimit = 1e9;
  EXPECT_EQ(TplaneAdjust::checkLimits(a.pointTable(), a.directionTable(), a.distAzimTable(),
                                      a.relativeTable(), loose),
            std::vector<std::string>{"没有发现超限值！"});
  // Three known points: the point and relative limits apply.
  loose.pointLimit = 0.0;
  EXPECT_TRUE(linesHave(TplaneAdjust::checkLimits(a.pointTable(), a.directionTable(),
                                                  a.distAzimTable(), a.relativeTable(), loose),
                        "点位误差超限：D"));
}

TEST(PlaneAdjustNet, QuestionsAndTheirBounds) {
  // The coordinate rounds ask after the count; No keeps the last round's results.
  TplaneAdjust a;
  // A limit of 0 is never met, so every pass runs until the round count is exceeded.
  a.settings.coordLimit = 0.0;
  a.settings.coordRounds = 2;
  int asked = 0;
  // The callback answers yes twice and no the third time. asked == 3 shows the question is put at
  // each overrun, and the final no still ends the run successfully.
  a.askUser = [&](planeQuestion q, const std::string& text) {
    EXPECT_EQ(q, planeQuestion::coordinateRounds);
    EXPECT_NE(text.find("坐标迭代次数已超过2次"), std::string::npos);
    ++asked;
    return asked < 3;
  };
  ASSERT_TRUE(a.adjustNet(exampleText("trinet.in2")));
  EXPECT_EQ(asked, 3);
}

TEST(PlaneAdjustNet, RobustRunAndRenaming) {
  planeRobustSettings s;
  bool ok = false;
  // This uses the default robust settings.
  const auto out = planeRobustRun(exampleText("trinet.in2"), s, ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(linesHave(out, "D,"));
  // A run that fails says so.
  const auto bad = planeRobustRun({"1,1,1", "A", "B,L,0", "C,L,10"}, s, ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(linesHave(bad, "稳健估计平差失败：" + adjustStatusText(adjustDataInsufficient)));

  std::vector<planePointRow> pts(3);
  pts[0].name = "a1";
  pts[1].name = "B2";
  pts[2].name = "C3";
  // Names match regardless of case, and a rule may be split by a comma or a tab. N9,A1 finds
  // nothing once a1 has become N1. The message carries the count 1 and the unreplaced name C3.
  EXPECT_EQ(renamePoints(pts, {"N1,A1", "N2\tb2", "N9,A1"}), "有1个点名没有被替换：\nC3");
  EXPECT_EQ(pts[0].name, "N1");
  EXPECT_EQ(pts[1].name, "N2");
  EXPECT_EQ(renamePoints(pts, {"X1,N1", "X2,N2", "X3,C3"}), "点名替换完成!");
}

}  // namespace
}  // namespace kvt

namespace kvt {
namespace {

TEST(PlaneAdjustTables, ResultTablesStoreTheRoundedValues) {
  TplaneAdjust a;
  ASSERT_TRUE(a.adjustNet(exampleText("trinet.in2")));
  Table points = makePointResultTable();
  const auto rows = a.pointTable();
  // The name column is as wide as the longest point name plus four.
  fillPointTable(points, rows, a.maxpointlength + 4);
  ASSERT_EQ(points.rowCount(), static_cast<int>(rows.size()));
  for (int i = 0; i < points.rowCount(); ++i) {
    ASSERT_TRUE(points.moveTo(i));
    EXPECT_EQ(points.text("name"), rows[i].name);
    // X is stored rounded to four decimals and Mp to two. Known points leave Mx null.
    EXPECT_NEAR(points.asFloat("X"), rows[i].X, 0.00005);
    EXPECT_EQ(points.isNull("Mx"), !rows[i].unknown);
    if (rows[i].unknown) {
      EXPECT_NEAR(points.asFloat("Mp"), rows[i].Mp, 0.005);
    }
  }
  Table dirs = makeDirectionResultTable();
  fillDirectionTable(dirs, a.directionTable(), a.maxpointlength + 4);
  EXPECT_EQ(dirs.rowCount(), a.sumdirection);
  Table da = makeDistAzimResultTable();
  fillDistAzimTable(da, a.distAzimTable(), a.maxpointlength + 4);
  EXPECT_EQ(da.rowCount(), a.sumdistance + a.sumazimuth);
  Table rel = makeRelativeTable();
  fillRelativeTable(rel, a.relativeTable());
  EXPECT_GT(rel.rowCount(), 0);
  // The fifth column's caption is checked.
  EXPECT_EQ(rel.fields()[4].caption(), "相对精度(1/K)");
}

}  // namespace
}  // namespace kvt

namespace kvt {
namespace {

TEST(PlaneAdjustReport, HeaderLinesAndOrder) {
  TplaneAdjust a;
  a.settings.coordSystemOutput = true;
  a.settings.organisationOutput = true;
  a.settings.surveyUnit = "一队";
  a.settings.surveyTime = "2026";
  a.settings.surveyPeople = "张三";
  ASSERT_TRUE(a.adjustNet(exampleText("traverse.in2")));
  const std::vector<std::string> r = a.report();
  ASSERT_GE(r.size(), 8u);
  // The settings fields come first, in the order people, time, unit. The general heading and the
  // coordinate-system lines follow, then the grade.
  EXPECT_EQ(r[0], "测量人员：张三");
  EXPECT_EQ(r[1], "测量时间：2026");
  EXPECT_EQ(r[2], "测量单位：一队");
  EXPECT_EQ(r[3], "控制网平差综合信息：");
  EXPECT_EQ(r[4], "坐标系名称:工程独立坐标系");
  EXPECT_EQ(r[5], "基础椭球:国家2000椭球, 长半轴(m):6378137, 扁率(分母):298.257223563");
  EXPECT_EQ(r[6], "中央子午线经度(d.ms):112, 投影面高程(m):0, Y坐标加常数(km):500");
  EXPECT_EQ(r[7], "控制网精度等级：四等(2.5\")");
}

TEST(PlaneAdjustNet, ApproximateCoordinatesFromTheTableAndCoincidingPoints) {
  // P is seen by one direction only: no construction places it.
  const std::vector<std::string> text = {"2,3,2",  "A,0,0",  "B,100,0", "A",     "B,L,0",  "P,L,45",
                                         "Q,L,90", "Q,S,80", "B",       "A,L,0", "Q,L,300"};
  TplaneAdjust a;
  // P has only one direction, so the approximate coordinates stay incomplete and the run fails.
  EXPECT_FALSE(a.adjustNet(text));
  EXPECT_TRUE(paneHas(a, "近似坐标没有全部计算出来！"));
  EXPECT_TRUE(paneHas(a, "近似坐标计算未完成！"));
  Table approx = makeApproxCoorTable();
  TplaneAdjust b;
  b.settings.inputApprox = true;
  // The table is empty at this point, so P is still missing after it is read.
  b.approxTable = &approx;
  EXPECT_FALSE(b.adjustNet(text));
  EXPECT_TRUE(paneHas(b, "读取输入近似坐标..."));
  EXPECT_TRUE(paneHas(b, "还有测点的近似坐标没有获得!"));
  approx.append();
  // The lower-case "p" is accepted for P.
  approx.setValue("name", std::string("p"));
  approx.setValue("X", 50.0);
  approx.setValue("Y", 50.0);
  approx.post();
  TplaneAdjust c;
  c.settings.inputApprox = true;
  c.approxTable = &approx;
  // The return value is ignored. Only the reading of the table is checked.
  c.adjustNet(text);  // one direction cannot fix P: the table was read, the solution is singular
  EXPECT_TRUE(paneHas(c, "读取输入近似坐标..."));
  EXPECT_FALSE(paneHas(c, "还有测点的近似坐标没有获得!"));

  // Two known points at the same place with a line between them: no equations, a clear
  // failure.
  TplaneAdjust d;
  // A and B share one position, so the line between them gives no usable equations.
  EXPECT_FALSE(d.adjustNet(
      {"2,3,2", "A,0,0", "B,0,0", "C,10,10", "A", "B,L,0", "C,L,45", "P,L,90", "P,S,10"}));
  EXPECT_TRUE(paneHas(d, "平差失败！"));
}

}  // namespace
}  // namespace kvt

namespace kvt {
namespace {

TEST(PlaneAdjustNet, DistancesOnlyTakeTheUnitWeightFromTheDistanceModel) {
  test::simNet n;
  n.truth = {
      {"A", {0, 0}}, {"B", {1000, 0}}, {"C", {0, 1000}}, {"P", {600, 500}}, {"Q", {300, 900}}};
  n.known = {"A", "B", "C"};
  n.precision = "1.8,3,4";
  // P has four distances and Q three, seven in all. Two new points give four unknowns, so the
  // freedom is 3.
  n.blocks = {{"P", {{"A", 'S'}, {"B", 'S'}, {"C", 'S'}, {"Q", 'S'}}, 0.0},
              {"Q", {{"A", 'S'}, {"C", 'S'}, {"B", 'S'}}, 0.0}};
  for (const bool linear : {false, true}) {
    TplaneAdjust a;
    a.settings = tight();
    a.settings.helmert = true;
    a.settings.distError = linear ? distErrorModel::linearSum : distErrorModel::rootSumSquares;
    ASSERT_TRUE(a.adjustNet(noisy(n.text(), 3)));
    // With precision "1.8,3,4", rootSumSquares gives sqrt(3²+4²) = 5 and linearSum gives 3+4 = 7.
    // Each is multiplied by 0.206265.
    EXPECT_NEAR(a.Ma, (linear ? 7.0 : 5.0) * 0.206265, 1e-12);
    // With no directions there are no Helmert rounds.
    EXPECT_EQ(a.helmertRoundsDone, 0);
    EXPECT_EQ(a.freedom, 7 - 4);
    EXPECT_NEAR(traceQvvP(a), a.freedom, 1e-9);
  }
}

}  // namespace
}  // namespace kvt

namespace kvt {
namespace {

TEST(PlaneAdjustNet, RepeatedStationsEndTheRunBeforeAnything) {
  TplaneAdjust a;
  // Station A appears twice, first on the fourth input line.
  EXPECT_FALSE(a.adjustNet(
      {"2,3,2", "A,0,0", "B,100,0", "A", "B,L,0", "P,L,45", "P,S,70", "A", "P,S,70.001"}));
  ASSERT_FALSE(a.pane.empty());
  // The repeated-station message comes first in the pane and beeps. The run ends before any
  // adjustment.
  EXPECT_EQ(a.pane[0].text, "观测值文件中发现重复设站，请手动合并测站数据.");
  EXPECT_TRUE(a.pane[0].beep);
  EXPECT_TRUE(paneHas(a, "4行"));
  EXPECT_FALSE(paneHas(a, "平差......"));
}

}  // namespace
}  // namespace kvt
