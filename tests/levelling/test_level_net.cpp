// Levelling network adjustment: reading and merging of runs, approximate heights, the solution
// against closed forms and an independently computed condition adjustment, and the report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "levelling/level_net.h"
#include "foundations/numtext.h"

using namespace kvt;

namespace {

// Reads the lines as far as the merged records.
TlevelNetAdjust readOnly(const std::vector<std::string>& lines, int useDataType, int weightType,
                         bool overwrite = true) {
  TlevelNetAdjust net(lines);
  net.useDataType = useDataType;
  net.weightType = weightType;
  net.overwriteRaw = overwrite;
  net.buildPnt();
  net.readNetData();
  return net;
}

double heightOf(const TlevelNetAdjust& net, const std::string& name) {
  return net.approximateCoor[net.pntIndex(name)][0];
}

}  // namespace

TEST(LevelNet, MergingForwardAndBackwardRuns) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    int useDataType, weightType;
    double dh, s, n;
  } cases[] = {
      {"weighted by length", {"A,B,1.000,1", "B,A,-1.002,1"}, 1, 1, 1.001, 0.5, 1},
      // Weighted by stations the combined count stays a real number: 3 and 3 stations give 1.5
      // and the mean of +1.000 and −1.000 is 1.0000; 1 and 1 give 0.5 and a finite weight.
      {"weighted by stations 3+3", {"A,B,1.000,1,3", "B,A,-1.000,1,3"}, 1, 0, 1.0, 1, 1.5},
      {"weighted by stations 1+1", {"A,B,1.000,1,1", "B,A,-1.002,1,1"}, 1, 0, 1.001, 1, 0.5},
      {"weighted by stations 2+6", {"A,B,1.000,1,2", "B,A,-1.004,1,6"}, 1, 0, 1.001, 1, 1.5},
      // Weights 1/S²: the record's length is the root of the combined variance factor.
      {"weighted by squared length",
       {"A,B,1.000,2", "B,A,-1.002,2"},
       1,
       2,
       1.001,
       std::sqrt(2.0),
       1},
      {"plain mean by stations", {"A,B,1.000,1,4", "B,A,-1.004,1,6"}, 2, 0, 1.002, 1, 5},
      {"plain mean halves to even", {"A,B,1.000,1,1", "B,A,-1.004,1,2"}, 2, 0, 1.002, 1, 2},
      {"plain mean by length", {"A,B,1.000,1.2", "B,A,-1.002,0.8"}, 2, 1, 1.001, 1.0, 1},
      // A backward run without length and stations takes those of the forward run.
      {"backward without S", {"A,B,1.000,0.6,6", "B,A,-1.002"}, 1, 1, 1.001, 0.3, 6},
      // A further backward run is merged with the merged values as the forward run.
      {"third run",
       {"A,B,1.000,1", "B,A,-1.002,1", "B,A,-1.003,1"},
       1,
       1,
       (1.001 / 0.5 + 1.003) / 3,
       1.0 / 3,
       1},
      {"sixth field ignored", {"A,B,1.000,1,3,x", "B,A,-1.002,1,3,y"}, 1, 1, 1.001, 0.5, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TlevelNetAdjust net = readOnly(c.lines, c.useDataType, c.weightType);
    ASSERT_EQ(net.hdata.size(), 1u);
    EXPECT_EQ(net.surveySum, 1);
    const hdata_& r = net.hdata[0];
    EXPECT_EQ(net.netPnts[r.this_], "A");
    EXPECT_EQ(net.netPnts[r.that], "B");
    EXPECT_NEAR(r.dh, c.dh, 1e-12);
    EXPECT_NEAR(r.s, c.s, 1e-12);
    EXPECT_NEAR(r.n, c.n, 1e-12);
    EXPECT_NEAR(r.dhb, txtToFloat(c.lines.back().substr(4, c.lines.back().find(',', 4) - 4)),
                1e-12);
  }
}

TEST(LevelNet, RepeatedSectionsAndRawLines) {
  const std::vector<std::string> lines = {"A,B,1.000,1", "A,B,1.010,2"};
  const TlevelNetAdjust over = readOnly(lines, 1, 1, true);
  ASSERT_EQ(over.hdata.size(), 1u);
  EXPECT_EQ(over.hdata[0].dh, 1.010);
  EXPECT_EQ(over.hdata[0].s, 2.0);
  const TlevelNetAdjust keep = readOnly(lines, 1, 1, false);
  ASSERT_EQ(keep.hdata.size(), 1u);
  EXPECT_EQ(keep.hdata[0].dh, 1.000);
  // Without merging every line is an observation.
  const TlevelNetAdjust raw = readOnly({"A,B,1.000,1", "A,B,1.010,2", "B,A,-1.0,1"}, 0, 1);
  EXPECT_EQ(raw.hdata.size(), 3u);
  EXPECT_EQ(raw.surveySum, 3);
}

TEST(LevelNet, PointListAndKnownHeights) {
  // "bm1" is used in upper case by the sections; "X" is known but unused; a repeated known
  // height counts with its later value; "P " with its blank is a different point than "P".
  const TlevelNetAdjust net =
      readOnly({"bm1,10.0", "X,3.0", "BM1,P,1.0", "", "single", "P ,BM1,2.0", "bm1,11.0"}, 1, 1);
  EXPECT_EQ(net.netPnts, (std::vector<std::string>{"P", "P ", "BM1"}));
  EXPECT_EQ(net.unknwnsum, 2);
  EXPECT_EQ(net.pntSum, 3);
  EXPECT_EQ(heightOf(net, "BM1"), 11.0);
  EXPECT_EQ(net.adjustStatus, 0);
}

TEST(LevelNet, PointsWithoutAPathToAKnownPointAreListed) {
  TlevelNetAdjust net({"report line"});
  net.surveydata = {"A,10", "A,B,1,1", "D,C,1,1", "E,D,1,1", "F,G,1,1"};
  net.runInfo = {"earlier line"};
  net.adjust();
  EXPECT_EQ(net.adjustStatus, -3);
  EXPECT_FALSE(net.prepared);
  const std::vector<std::string> expected = {
      "earlier line", "有5个点没有高程:", "C", "D", "E", "F", "G"};
  EXPECT_EQ(net.runInfo, expected);
  EXPECT_EQ(net.runInfoIndexLast, 0);
  EXPECT_EQ(net.runInfoIndexStart, 1);
  EXPECT_EQ(net.runInfoIndexEnd, 6);
  net.outinfo();
  EXPECT_EQ(net.runInfo[7], "控制点总数:7= 未知点数:6 + 已知点数:1");
  EXPECT_EQ(net.runInfo[8], "高差测段总数：4");
  EXPECT_EQ(net.runInfo[12], "数据不足无法计算");
}

TEST(LevelNet, SectionsThatCannotBeWeightedAreRefused) {
  struct Case {
    std::vector<std::string> lines;
    int useDataType, weightType;
    const char* line;  // expected report line, empty when the run goes ahead
  } cases[] = {
      {{"A,10", "A,B,1.0,0"}, 1, 1, "测段A->B的长度不大于0，无法定权。"},
      {{"A,10", "A,B,1.0,-0.5"}, 1, 2, "测段A->B的长度不大于0，无法定权。"},
      {{"A,10", "A,B,1.0,1,0"}, 1, 0, "测段A->B的测站数不大于0，无法定权。"},
      {{"A,10", "A,B,1.0,0.5,0", "B,A,-1.0,0.5,2"}, 1, 0, "测段A->B的测站数不大于0，无法定权。"},
      {{"A,10", "A,B,1.0,0,4", "B,A,-1.0,0.5,4"}, 1, 1, "测段A->B的长度不大于0，无法定权。"},
      // The quantity the weighting does not use may be anything.
      {{"A,10", "A,B,1.0,1,0"}, 1, 1, ""},
      {{"A,10", "A,B,1.0,0,3"}, 1, 0, ""},
      // Single-station runs merged by stations keep a finite weight.
      {{"A,10", "A,B,1.0,1,1", "B,A,-1.0,1,1"}, 1, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.back());
    TlevelNetAdjust net(c.lines);
    net.useDataType = c.useDataType;
    net.weightType = c.weightType;
    net.priorUnitWeight = 0.001;
    net.adjust();
    if (*c.line) {
      EXPECT_EQ(net.adjustStatus, -3);
      ASSERT_EQ(net.runInfo.size(), 1u);
      EXPECT_EQ(net.runInfo[0], c.line);
    } else {
      EXPECT_EQ(net.adjustStatus, 1);
    }
  }
}

TEST(LevelNet, UnreadableLinesAreNamedByNumber) {
  TlevelNetAdjust net({"A,10", "A,B,1.0x,1", "", "B,C,1.0,1,2.5", "C,abc", "B,C,nan", "D,,1"});
  net.adjust();
  EXPECT_EQ(net.adjustStatus, -3);
  const std::vector<std::string> expected = {
      "第2行高差不是有效数字:A,B,1.0x,1", "第4行测站数不是整数:B,C,1.0,1,2.5",
      "第5行高程不是有效数字:C,abc", "第6行高差不是有效数字:B,C,nan", "第7行点名为空:D,,1"};
  EXPECT_EQ(net.runInfo, expected);
  ASSERT_EQ(net.inputErrors.size(), 5u);
  EXPECT_EQ(net.inputErrors[0].line, 2);
  // A known point that no section uses is ignored, whatever its height field holds.
  TlevelNetAdjust unused({"A,10", "A,B,1.0,1", "Z,abc"});
  unused.adjust();
  EXPECT_EQ(unused.adjustStatus, 1);
}

TEST(LevelNet, LinesOfSevenOrMoreFieldsAreRefusedByNumber) {
  // A line of seven or more fields is no section: refused with its number, never dropped.
  const char* const kMessage = "字段多于6个，不是测段观测值(起点,终点,高差[,距离[,测站数[,备注]]])";
  for (const char* line :
       {"A,B,1.0,1,2,remark,more", "A,B,1.0,1,2,,", "B,C,0.5,1,2,x,y,z", "C,B,-0.5,1,2,x,y"}) {
    SCOPED_TRACE(line);
    TlevelNetAdjust net({"A,10", "A,B,1.0,1", "B,C,0.5,1", line, ""});
    net.adjust();
    EXPECT_EQ(net.adjustStatus, -3);
    ASSERT_EQ(net.inputErrors.size(), 1u);
    EXPECT_EQ(net.inputErrors[0].line, 4);
    EXPECT_EQ(net.inputErrors[0].text, kMessage);
    EXPECT_EQ(net.runInfo,
              (std::vector<std::string>{"第4行" + std::string(kMessage) + ":" + line}));
  }
  // Six fields: the sixth is a remark and the section counts.
  TlevelNetAdjust six({"A,10", "A,B,1.0,1", "B,C,0.5,1,2,remark"});
  six.adjust();
  EXPECT_EQ(six.adjustStatus, 1);
  EXPECT_EQ(six.hdata.size(), 2u);
}

TEST(LevelNet, EmptyStationCountFieldMeansNotGiven) {
  // Lines ending in "," (as extracted trigonometric heights are written) read like four fields.
  TlevelNetAdjust withComma({"A,10", "A,B,1.5,0.8,", "B,A,-1.4,0.8,"});
  TlevelNetAdjust without({"A,10", "A,B,1.5,0.8", "B,A,-1.4,0.8"});
  withComma.adjust();
  without.adjust();
  ASSERT_EQ(withComma.adjustStatus, 1);
  ASSERT_EQ(without.adjustStatus, 1);
  EXPECT_EQ(heightOf(withComma, "B"), heightOf(without, "B"));
}

TEST(LevelNet, SingleLoopAgainstItsClosedForm) {
  // A loop from the benchmark A through three new points and back: the misclosure w is
  // distributed in proportion to the weights' inverse, vᵢ = −w·Sᵢ/ΣS (or −w·nᵢ/Σn).
  const std::vector<std::string> lines = {"A,50.000", "A,P1,2.345,1.2,12", "P1,P2,-1.118,0.8,9",
                                          "P2,P3,3.502,1.5,16", "P3,A,-4.721,0.5,6"};
  const double dh[4] = {2.345, -1.118, 3.502, -4.721}, s[4] = {1.2, 0.8, 1.5, 0.5},
               n[4] = {12, 9, 16, 6};
  const double w = dh[0] + dh[1] + dh[2] + dh[3];  // +8 mm
  for (int weightType : {0, 1}) {
    SCOPED_TRACE(weightType);
    const double* q = weightType == 0 ? n : s;
    const double sum = q[0] + q[1] + q[2] + q[3];
    TlevelNetAdjust net(lines);
    net.weightType = weightType;
    net.priorUnitWeight = 0.002;
    net.adjust();
    ASSERT_EQ(net.adjustStatus, 1);
    EXPECT_EQ(net.freedoms, 1);
    double vpv = 0, h = 50.0;
    for (int i = 0; i < 4; ++i) {
      const double v = -w * q[i] / sum;
      EXPECT_NEAR(net.Vt[i][0], v, 1e-12);
      vpv += v * v / q[i];
      h += dh[i] + v;
      if (i < 3) {
        EXPECT_NEAR(heightOf(net, "P" + std::to_string(i + 1)), h, 1e-12);
      }
    }
    EXPECT_NEAR(h, 50.0, 1e-12);
    EXPECT_NEAR(net.postUnitWeight, std::sqrt(vpv), 1e-12);
    // Error of P1: the cofactor of a point on a loop is q₁·(Σq − q₁)/Σq.
    EXPECT_NEAR(net.heightError(net.pntIndex("P1")),
                net.postUnitWeight * std::sqrt(q[0] * (sum - q[0]) / sum), 1e-12);
    EXPECT_EQ(net.heightError(net.pntIndex("A")), 0.0);
  }
}

TEST(LevelNet, TextbookNetworkAgainstAConditionAdjustment) {
  // Data of the levelling example in G. Strang and K. Borre, "Linear Algebra, Geodesy, and
  // GPS", Wellesley-Cambridge Press 1997: benchmarks A, B, C and the new points E, F, sections
  // weighted by 1/S (S in km). The heights are checked against a condition adjustment set up
  // here independently of the parametric solution (three conditions between the sections),
  // and against the heights it gives when rounded to 0.1 mm (E 10.7445, F 11.9976). A
  // published run of these data with 6 mm/√km reports Σ(v/σ)² = 4.636, error factor 1.243.
  const std::vector<std::string> lines = {"A,10.021",        "B,10.321",        "C,11.002",
                                          "A,E,0.732,0.970", "A,F,1.978,1.002", "B,E,0.420,1.070",
                                          "C,F,0.988,1.110", "E,F,1.258,0.890"};
  TlevelNetAdjust net(lines);
  net.priorUnitWeight = 0.006;
  net.adjust();
  ASSERT_EQ(net.adjustStatus, 1);
  EXPECT_NEAR(heightOf(net, "E"), 10.7445, 0.00005);
  EXPECT_NEAR(heightOf(net, "F"), 11.9976, 0.00005);
  EXPECT_NEAR(net.postUnitWeight / 0.006, 1.243, 0.0005);
  EXPECT_NEAR(net.postUnitWeight * net.postUnitWeight * 3 / (0.006 * 0.006), 4.636, 0.0005);

  // Condition adjustment: A·v + w = 0, v = −P⁻¹Aᵀ(A·P⁻¹·Aᵀ)⁻¹·w with P⁻¹ = diag(S).
  const double l[5] = {0.732, 1.978, 0.420, 0.988, 1.258},
               S[5] = {0.970, 1.002, 1.070, 1.110, 0.890};
  const double HA = 10.021, HB = 10.321, HC = 11.002;
  const double A[3][5] = {{1, 0, -1, 0, 0}, {0, 1, 0, -1, 0}, {1, -1, 0, 0, 1}};
  const double wv[3] = {l[0] - l[2] - (HB - HA), l[1] - l[3] - (HC - HA), l[0] + l[4] - l[1]};
  double M[3][4];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      M[i][j] = 0;
      for (int k = 0; k < 5; ++k) M[i][j] += A[i][k] * S[k] * A[j][k];
    }
    M[i][3] = -wv[i];
  }
  for (int c = 0; c < 3; ++c) {  // Gauss-Jordan on the positive definite 3 × 3 system
    const double p = M[c][c];
    for (int j = 0; j < 4; ++j) M[c][j] /= p;
    for (int r = 0; r < 3; ++r)
      if (r != c) {
        const double f = M[r][c];
        for (int j = 0; j < 4; ++j) M[r][j] -= f * M[c][j];
      }
  }
  double v[5];
  for (int j = 0; j < 5; ++j) {
    v[j] = 0;
    for (int i = 0; i < 3; ++i) v[j] += S[j] * A[i][j] * M[i][3];
    EXPECT_NEAR(net.Vt[j][0], v[j], 1e-12);
  }
  EXPECT_NEAR(heightOf(net, "E"), HA + l[0] + v[0], 1e-12);
  EXPECT_NEAR(heightOf(net, "F"), HA + l[1] + v[1], 1e-12);
}

TEST(LevelNet, ReportLines) {
  TlevelNetAdjust net(
      {"A,50.000", "B,52.000", "A,P,1.003,1.0", "P,B,0.999,1.0", "B,P,-0.998,1.0", "Unused,1"});
  net.priorUnitWeight = 0.002;
  net.adjust();
  ASSERT_EQ(net.adjustStatus, 1);
  net.outinfo();
  const std::vector<std::string> head(net.runInfo.begin(), net.runInfo.begin() + 6);
  const std::vector<std::string> expected = {
      "控制点总数:3= 未知点数:1 + 已知点数:2",
      "高差测段总数：2",
      "平差定权方式:1/S(测段距离)",
      "参与平差的观测数据采用:往返高差加权平均值",
      "验前单位权中误差采用方式:指定值",
      "观测值总数:2 - 未知数总数:1 + 条件总数:0 = 自由度:1",
  };
  EXPECT_EQ(head, expected);
  ASSERT_EQ(net.runInfo.size(), 9u);
  // In mm, where prior and posterior can be told apart; the interval's bounds are
  // 2 mm · √(χ²(1) quantiles 0.025 and 0.975) = 2 mm · |Φ⁻¹(0.5125)|, 2 mm · Φ⁻¹(0.9875)
  // (Python's statistics.NormalDist: 0.06268, 4.48281).
  EXPECT_EQ(net.runInfo[7], "验前/验后单位权中误差：2.000 / 1.225(mm)");
  EXPECT_EQ(net.runInfo[8], "验后单位权中误差落在置信水平为95%的置信区间(0.063,4.483)mm内。");

  struct Wording {
    int weightType, useDataType;
    double precisionType;
    const char *w, *d, *p;
  } wordings[] = {
      {0, 0, -1, "1/n(测站数)", "原始高差数据", "用往返高差计算每公里高差中误差"},
      {2, 2, 0, "1/(S×S)(测段距离平方)", "往返高差均值", "用闭合差计算每公里高差中误差"},
  };
  for (const auto& c : wordings) {
    TlevelNetAdjust t({"A,1", "A,B,1,1"});
    t.weightType = c.weightType;
    t.useDataType = c.useDataType;
    t.precisionType = c.precisionType;
    t.adjust();
    t.outinfo();
    EXPECT_EQ(t.runInfo[2], std::string("平差定权方式:") + c.w);
    EXPECT_EQ(t.runInfo[3], std::string("参与平差的观测数据采用:") + c.d);
    EXPECT_EQ(t.runInfo[4], std::string("验前单位权中误差采用方式:") + c.p);
  }
}

TEST(LevelNet, RobustReportNamesTheBlunderedSection) {
  // Two benchmarks and a small net in which the long section P2->P3 carries a 15 mm blunder
  // (true heights P1 100.5, P2 101.25, P3 101.5).
  TlevelNetAdjust net({"BM1,100.000", "BM2,103.000", "BM1,P1,0.5004,1.0", "P1,P2,0.7497,1.1",
                       "P2,P3,0.2652,1.8", "P3,BM2,1.4998,1.2", "BM1,P2,1.2498,1.6",
                       "P1,P3,1.0006,1.4", "P2,BM2,1.7496,1.3", "BM1,P3,1.5001,2.0"});
  net.priorUnitWeight = 0.001;
  net.blunderType = 3;
  net.adjustRobust(0, 0);
  ASSERT_EQ(net.adjustStatus, 1);
  EXPECT_NEAR(heightOf(net, "P3"), 101.5, 0.001);
  EXPECT_GT(net.variance(2) / net.Dtb[2], 1e3);
  net.outinfo();
  const auto it = std::find_if(net.runInfo.begin(), net.runInfo.end(), [](const std::string& s) {
    return s.rfind("1 P2->P3 dh=0.2652 S=1.800,V=", 0) == 0;
  });
  EXPECT_NE(it, net.runInfo.end());
  EXPECT_EQ(net.ReadableInputData(99), "未知数据");
  net.weightType = 0;
  EXPECT_EQ(net.ReadableInputData(0), "BM1->P1 dh=0.5004 S=1.000 n=1");
}

TEST(LevelNet, SectionBackToItsStartPointAndAllPointsKnown) {
  // A loop run from A back to A is a pure misclosure; so is a section between benchmarks.
  TlevelNetAdjust net({"A,10", "B,11", "A,A,0.004,2", "A,B,1.003,1"});
  net.priorUnitWeight = 0.002;
  net.adjust();
  ASSERT_EQ(net.adjustStatus, 1);
  EXPECT_EQ(net.unknwnsum, 0);
  EXPECT_EQ(net.freedoms, 2);
  EXPECT_NEAR(net.Vt[0][0], -0.004, 1e-15);
  EXPECT_NEAR(net.Vt[1][0], -0.003, 1e-12);
}
