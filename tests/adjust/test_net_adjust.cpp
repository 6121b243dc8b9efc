// The network framework: point order, stage sequence, robust estimation and its report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "adjust/net_adjust.h"
#include "adjust/point_names.h"
#include "foundations/numtext.h"
#include "height_test_net.h"

using namespace kvt;
using kvt::testing_net::ThTestNet;

namespace {

const std::map<std::string, double> kTrue = {{"K1", 100.0},  {"K2", 105.0},  {"P1", 101.234},
                                             {"P2", 99.876}, {"P3", 102.5},  {"P4", 103.111},
                                             {"P5", 104.02}, {"P6", 106.789}};
const std::pair<const char*, const char*> kLinks[] = {
    {"K1", "P1"}, {"P1", "P2"}, {"P2", "P3"}, {"P3", "P4"}, {"P4", "P5"}, {"P5", "P6"},
    {"P6", "K2"}, {"K1", "P3"}, {"P2", "P4"}, {"P3", "P5"}, {"P4", "P6"}, {"P1", "P4"},
    {"P2", "P5"}, {"K2", "P5"}, {"K1", "P2"}, {"P6", "P1"}, {"K2", "P3"}, {"P4", "K1"}};

// The network text: true height differences with uniform noise of ±0.3 mm (σ = 1 mm a priori)
// and, when asked, a blunder of 20σ on the section P3->P4.
std::vector<std::string> simulatedNet(bool blunder) {
  std::mt19937 gen(2024);
  std::vector<std::string> lines = {"K1,100.0", "K2,105.0"};
  for (const auto& [a, b] : kLinks) {
    const double noise = (static_cast<double>(gen()) / 4294967296.0 - 0.5) * 0.0006;
    double dh = kTrue.at(b) - kTrue.at(a) + noise;
    if (blunder && std::string(a) == "P3" && std::string(b) == "P4") dh += 0.020;
    lines.push_back(std::string(a) + "," + b + "," + fmtNum(12, 6, dh) + ",0.000001");
  }
  return lines;
}

double maxHeightError(const ThTestNet& net) {
  double m = 0;
  for (int i = 0; i < net.pntSum; ++i)
    m = std::max(m, std::fabs(net.approximateCoor[i][0] - kTrue.at(net.netPnts[i])));
  return m;
}

// Index of the robust head line in the report.
std::size_t headLine(const std::vector<std::string>& info) {
  for (std::size_t i = 0; i < info.size(); ++i)
    if (info[i].rfind("按", 0) == 0) return i;
  return info.size();
}

}  // namespace

TEST(PointNames, CompareWithoutLetterCaseThenByBytes) {
  EXPECT_TRUE(samePointName("bm12", "BM12"));
  EXPECT_FALSE(samePointName("A ", "A"));
  std::vector<std::string> names = {"b2", "A10", "a2", "B1", "_x", "Zeta", "中", "1"};
  std::sort(names.begin(), names.end(), pointNameLess{});
  const std::vector<std::string> expected = {"1", "A10", "a2", "B1", "b2", "Zeta", "_x", "中"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(foldPointName("bm-7a"), "BM-7A");
}

TEST(PointNames, SortByKeyKeepsTheOrderOfTheGeneralComparison) {
  // Names equal but for letter case keep their order; bytes above 127 sort after ASCII.
  std::vector<std::string> names = {"b2", "A10", "B2", "a2", "B1",  "_x",  "Zeta", "中",
                                    "1",  "a10", "A2", "",   "中a", "中A", "z",    "["};
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> len(0, 4), ch(0, 9);
  const char alphabet[] = {'a', 'A', 'b', 'B', '0', '1', '_', '[', '\xe4', '\x7f'};
  for (int k = 0; k < 300; ++k) {
    std::string n;
    for (int i = len(rng); i > 0; --i) n += alphabet[ch(rng)];
    names.push_back(n);
  }
  std::vector<std::string> expected = names;
  std::stable_sort(expected.begin(), expected.end(), pointNameLess{});
  sortPointNames(names);
  EXPECT_EQ(names, expected);
}

TEST(NetAdjust, KnownPointsFollowTheUnknownOnesEachGroupSorted) {
  ThTestNet net({"k1,10", "x,5", "p2,k1,1,1", "P1,p2,1,1", "a,P1,1,1", "A,k1,1,1"});
  net.buildPnt();
  EXPECT_EQ(net.netPnts, (std::vector<std::string>{"a", "P1", "p2", "k1"}));
  EXPECT_EQ(net.unknwnsum, 3);
  EXPECT_EQ(net.pntSum, 4);
  EXPECT_EQ(net.pntIndex("K1"), 3);
  EXPECT_EQ(net.pntIndex("A"), 0);
  EXPECT_EQ(net.pntIndex("x"), -1);
}

TEST(NetAdjust, AdjustRunsTheStagesAndUpdatesTheValues) {
  ThTestNet net(simulatedNet(false));
  net.adjust();
  ASSERT_EQ(net.adjustStatus, 1);
  EXPECT_TRUE(net.prepared);
  EXPECT_EQ(net.freedoms, 18 - 6);
  EXPECT_LT(maxHeightError(net), 0.0004);
  // A second call relinearises at the adjusted values: the corrections vanish.
  net.adjust();
  ASSERT_EQ(net.adjustStatus, 1);
  for (std::size_t i = 0; i < net.Xt.rows(); ++i) EXPECT_NEAR(net.Xt[i][0], 0.0, 1e-12);
}

TEST(NetAdjust, PointsWithoutApproximateValuesStopWithInsufficientData) {
  ThTestNet net({"K1,1", "K1,P1,1,1", "Q1,Q2,1,1"});
  net.adjust();
  EXPECT_EQ(net.adjustStatus, -3);
  EXPECT_FALSE(net.prepared);
  net.adjustRobust(0, 0);
  EXPECT_EQ(net.adjustStatus, -3);
  EXPECT_TRUE(net.Dtb.empty());
  net.outinfo();
  ASSERT_FALSE(net.runInfo.empty());
  EXPECT_EQ(net.runInfo[0], "数据不足无法计算");
}

TEST(NetAdjust, InvalidPriorErrorIsAComputationErrorWithAReportLine) {
  ThTestNet net(simulatedNet(false));
  net.priorUnitWeight = 0.0;
  net.adjust();
  EXPECT_EQ(net.adjustStatus, -1);
  ASSERT_EQ(net.runInfo.size(), 1u);
  EXPECT_EQ(net.runInfoIndexStart, 0);
}

TEST(RobustEstimation, EverySchemeFindsA20SigmaBlunder) {
  ThTestNet plain(simulatedNet(true));
  plain.adjust();
  ASSERT_EQ(plain.adjustStatus, 1);
  const double plainError = maxHeightError(plain);
  EXPECT_GT(plainError, 0.003);  // the blunder spoils the plain solution
  for (int scheme = 0; scheme <= 4; ++scheme) {
    SCOPED_TRACE(robustSchemeName(scheme));
    ThTestNet net(simulatedNet(true));
    net.blunderType = scheme;
    net.adjustRobust(0, 0);
    ASSERT_EQ(net.adjustStatus, 1);
    EXPECT_FALSE(net.robustBoundReached);
    EXPECT_GT(net.robustRounds, 1);
    // Down-weighting the blunder brings the heights back towards the truth.
    EXPECT_LT(maxHeightError(net), plainError / 3);
    // The blunder carries the largest variance increase.
    std::size_t worst = 0;
    for (std::size_t i = 0; i < net.Dtb.size(); ++i)
      if (net.Dt[i][i] / net.Dtb[i] > net.Dt[worst][worst] / net.Dtb[worst]) worst = i;
    EXPECT_EQ(net.ReadableInputData(static_cast<int>(worst)), "P3->P4");
    net.outinfo();
    const auto& info = net.runInfo;
    const std::size_t h = headLine(info);
    ASSERT_LT(h, info.size());
    const std::string head = "按" + robustSchemeName(scheme) + "稳健估计(粗差剔除阀值：1.50),对";
    EXPECT_EQ(info[h].rfind(head, 0), 0u) << info[h];
    EXPECT_NE(info[h].find("个可能存在粗差的观测值进行了方差修正:"), std::string::npos);
    bool listed = false;
    for (std::size_t i = h + 1; i < info.size() && info[i].find("->") != std::string::npos; ++i)
      listed |= info[i].find(" P3->P4,V=") != std::string::npos &&
                info[i].find(",ri=") != std::string::npos;
    EXPECT_TRUE(listed);
    // The solver's lines follow the robust report.
    EXPECT_EQ(info.back().rfind("验后单位权中误差落在置信水平为95%的置信区间(", 0), 0u);
  }
}

TEST(RobustEstimation, NetworkWithoutBlunderEndsAfterOneRound) {
  // A loop of four equal sections: every residual is a quarter of the misclosure, well inside
  // every threshold.
  const std::vector<std::string> loop = {"K1,10.0", "K1,P1,1.001,0.000001", "P1,P2,1.001,0.000001",
                                         "P2,P3,-1.001,0.000001", "P3,K1,-0.997,0.000001"};
  for (int scheme = 0; scheme <= 4; ++scheme) {
    SCOPED_TRACE(robustSchemeName(scheme));
    ThTestNet net(loop);
    net.blunderType = scheme;
    net.adjustRobust(0, 0);
    ASSERT_EQ(net.adjustStatus, 1);
    EXPECT_EQ(net.robustRounds, 1);
    net.outinfo();
    const std::size_t h = headLine(net.runInfo);
    ASSERT_LT(h, net.runInfo.size());
    if (scheme < 4) {
      for (std::size_t i = 0; i < net.Dtb.size(); ++i) EXPECT_EQ(net.Dt[i][i], net.Dtb[i]);
      EXPECT_EQ(net.runInfo[h],
                "按" + robustSchemeName(scheme) + "稳健估计(粗差剔除阀值：1.50),没有发现粗差！");
    } else {
      // The least-sum scheme rescales every variance by its absolute residual.
      EXPECT_EQ(
          net.runInfo[h],
          "按残差和最小法稳健估计(粗差剔除阀值：1.50),对4个可能存在粗差的观测值进行了方差修正:");
      EXPECT_EQ(net.runInfo[h + 1], "1 K1->P1,V=0.00,ri=0.250");
    }
  }
  // The simulated network's noise stays inside the thresholds taken from σ0.
  for (int scheme : {1, 2}) {
    ThTestNet net(simulatedNet(false));
    net.blunderType = scheme;
    net.adjustRobust(0, 0);
    EXPECT_EQ(net.robustRounds, 1);
    net.outinfo();
    EXPECT_NE(net.runInfo[headLine(net.runInfo)].find("没有发现粗差！"), std::string::npos);
  }
}

TEST(RobustEstimation, ZeroArgumentsKeepTheSettings) {
  ThTestNet net(simulatedNet(false));
  net.blunderTimes = 2.5;
  net.maxBLDVdiff = 0.0003;
  net.adjustRobust(0, 0);
  EXPECT_EQ(net.blunderTimes, 2.5);
  EXPECT_EQ(net.maxBLDVdiff, 0.0003);
  ThTestNet set(simulatedNet(false));
  set.adjustRobust(3.0, 0.0005);
  EXPECT_EQ(set.blunderTimes, 3.0);
  EXPECT_EQ(set.maxBLDVdiff, 0.0005);
}

TEST(RobustEstimation, TheRoundBoundStopsTheLoopAndSaysSo) {
  ThTestNet net(simulatedNet(true));
  net.blunderType = 3;
  net.maxRobustRounds = 2;
  net.adjustRobust(0, 0);
  EXPECT_EQ(net.adjustStatus, 1);
  EXPECT_TRUE(net.robustBoundReached);
  EXPECT_EQ(net.robustRounds, 2);
  net.outinfo();
  const auto it = std::find(net.runInfo.begin(), net.runInfo.end(),
                            "稳健估计迭代次数已达上限2次，迭代终止，结果为最后一轮平差的结果。");
  EXPECT_NE(it, net.runInfo.end());

  // The default bound is 100 rounds.
  EXPECT_EQ(ThTestNet({}).maxRobustRounds, 100);
}

TEST(RobustEstimation, ObservationWithoutRedundancyIsUntestable) {
  // P7 hangs on one section only: its redundancy number is 0 and scheme 0 cannot test it.
  auto lines = simulatedNet(true);
  lines.push_back("P6,P7,0.5,0.000001");
  ThTestNet net(lines);
  net.blunderType = 0;
  net.adjustRobust(0, 0);
  ASSERT_EQ(net.adjustStatus, 1);
  const int spur = static_cast<int>(net.Dtb.size()) - 1;
  EXPECT_EQ(net.ReadableInputData(spur), "P6->P7");
  EXPECT_EQ(net.Dt[spur][spur], net.Dtb[spur]);
  for (int i = 0; i < net.pntSum; ++i) EXPECT_TRUE(std::isfinite(net.approximateCoor[i][0]));
}

TEST(RobustEstimation, NonFiniteVarianceEndsInAComputationError) {
  // A threshold factor so small that c0 underflows to 0: the Huber weight c0/c is 0.
  ThTestNet net(simulatedNet(true));
  net.blunderType = 2;
  net.adjustRobust(1e-320, 0);
  EXPECT_EQ(net.adjustStatus, -1);
  ASSERT_GE(net.runInfoIndexStart, 0);
  EXPECT_NE(net.runInfo[net.runInfoIndexStart].find("方差修正后无效"), std::string::npos);
  for (int i = 0; i < net.pntSum; ++i) EXPECT_TRUE(std::isfinite(net.approximateCoor[i][0]));
}

TEST(RobustEstimation, SchemeRulesAtTheirBoundaries) {
  const double s = 0.0013;  // σ̂0
  struct Case {
    int scheme;
    double variance, initial, c, c0, qvv, redundancy;
    double expected;
    bool unchanged;
  } cases[] = {
      // IGG: below 1.5σ̂0 unchanged, exactly 1.5σ̂0 gives w = 1, exactly 3σ̂0 gives w = 0.5,
      // beyond 3σ̂0 w = 1e-6.
      {3, 2.0, 2.0, 1.4 * s, 0, 0, 0, 2.0, true},
      {3, 2.0, 2.0, 1.5 * s, 0, 0, 0, 2.0, true},
      {3, 2.0, 2.0, 3.0 * s, 0, 0, 0, 4.0, false},
      {3, 2.0, 2.0, 3.01 * s, 0, 0, 0, 2.0 / 1e-6, false},
      {3, 2.0, 2.0, 0.0, 0, 0, 0, 2.0, true},
      // Least sum: variance := initial·|v|, 1e-8 for a zero residual; unchanged means |v| ≤ c0.
      {4, 5.0, 2.0, 0.0, 0.003, 0, 0, 2.0e-8, true},
      {4, 5.0, 2.0, 0.003, 0.003, 0, 0, 0.006, true},
      {4, 5.0, 2.0, 0.004, 0.003, 0, 0, 0.008, false},
      // Danish: exp(1 − (c/c0)²) beyond c0; an underflowing weight becomes 0.1.
      {1, 2.0, 2.0, 0.003, 0.003, 0, 0, 2.0, true},
      {1, 2.0, 2.0, 0.006, 0.003, 0, 0, 2.0 / std::exp(-3.0), false},
      {1, 2.0, 2.0, 1.0, 0.003, 0, 0, 20.0, false},
      // Huber: c0/c beyond c0.
      {2, 2.0, 2.0, 0.006, 0.003, 0, 0, 4.0, false},
      // Equivalent variance: u = c/(√qvv·σ̂0) = 2 inflates by u²; redundancy below 0.01 is
      // untestable.
      {0, 2.0, 2.0, 2 * 0.5 * s, 0, 0.25, 0.5, 8.0, false},
      {0, 2.0, 2.0, 1.4 * 0.5 * s, 0, 0.25, 0.5, 2.0, true},
      {0, 2.0, 2.0, 1.0, 0, 1e-17, 0.005, 2.0, true},
      {0, 2.0, 2.0, 1.0, 0, -1e-17, -1e-16, 2.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scheme " << c.scheme << " c=" << c.c);
    const robustStep st =
        robustVariance(c.scheme, c.variance, c.initial, c.c, c.c0, s, 1.5, c.qvv, c.redundancy);
    EXPECT_NEAR(st.variance, c.expected, 1e-12 * c.expected);
    EXPECT_EQ(st.unchanged, c.unchanged);
  }
}

TEST(RobustEstimation, FullCovarianceMatrixGivesTheSameResultAsItsDiagonal) {
  // With a full (here uncorrelated) covariance matrix the weights come from its inverse and
  // the covariances are rebuilt from the correlations after every round.
  ThTestNet diag(simulatedNet(true)), full(simulatedNet(true));
  full.relativeD = true;
  for (ThTestNet* net : {&diag, &full}) {
    net->blunderType = 3;
    net->adjustRobust(0, 0);
    ASSERT_EQ(net->adjustStatus, 1);
  }
  EXPECT_EQ(diag.robustRounds, full.robustRounds);
  for (int i = 0; i < diag.pntSum; ++i)
    EXPECT_NEAR(diag.approximateCoor[i][0], full.approximateCoor[i][0], 1e-9);
}
