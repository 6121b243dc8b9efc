// The example network result file is the plane module's adjustment of the example network,
// written by the storage writer. KVT_WRITE_EXAMPLE=1 writes it anew.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "breakthrough/tte_dm.h"
#include "foundations/text_file.h"
#include "plane/plane_adjust.h"
#include "storage/file_io.h"
#include "storage/net_result_file.h"

using namespace kvt;

namespace {

const std::string kDir = std::string(KVT_SOURCE_DIR) + "/examples/breakthrough/";

TEST(BreakthroughExample, NetworkFileIsTheAdjustedExampleNetwork) {
  TplaneAdjust run;
  run.askUser = [](planeQuestion, const std::string&) { return false; };
  std::vector<std::string> lines;
  for (const std::string& l : splitLines(readFileBytes(kDir + "tunnel_net.in2", 1 << 20)))
    if (!l.empty()) lines.push_back(l);
  ASSERT_TRUE(run.adjustNet(lines));
  std::vector<coor_2> coords;
  for (int i = 0; i < static_cast<int>(run.w.netpoint.size()); ++i) coords.push_back(run.coor(i));
  std::string bytes, error;
  ASSERT_TRUE(netResultBytes(run.w.netpoint, run.Mo * run.Mo / 1e6, run.Qxx, coords, bytes, error));
  if (std::getenv("KVT_WRITE_EXAMPLE")) writeFileAtomic(kDir + "tunnel_net.bin", bytes);

  TnetResultData fresh, stored;
  TinputError e;
  ASSERT_TRUE(parseNetResult(bytes, "fresh", fresh, e));
  ASSERT_TRUE(readNetResultFile(kDir + "tunnel_net.bin", stored, e)) << e.text;
  ASSERT_EQ(stored.names, fresh.names);
  for (std::size_t i = 0; i < fresh.coords.size(); ++i) {
    EXPECT_NEAR(stored.coords[i].x, fresh.coords[i].x, 1e-7);
    EXPECT_NEAR(stored.coords[i].y, fresh.coords[i].y, 1e-7);
  }
  for (std::size_t i = 0; i < fresh.Q.rows(); ++i)
    for (std::size_t j = 0; j < fresh.Q.cols(); ++j)
      EXPECT_NEAR(stored.Q[i][j], fresh.Q[i][j], 1e-13);
  // The covariance in m² holds the point errors the plane module reports in mm.
  for (const auto& row : run.pointTable()) {
    const auto it = std::find(stored.names.begin(), stored.names.end(), row.name);
    ASSERT_NE(it, stored.names.end());
    const std::size_t k = static_cast<std::size_t>(it - stored.names.begin());
    EXPECT_NEAR(1000 * std::sqrt(stored.Q[2 * k][2 * k]), row.Mx, 0.006) << row.name;
    EXPECT_NEAR(1000 * std::sqrt(stored.Q[2 * k + 1][2 * k + 1]), row.My, 0.006) << row.name;
  }
}

// The estimate in one go on the example tunnel (the road and the network file kvtc's cases
// use). With the computed angle precision the inside share is what Mq leaves, so the total is
// √(My² + Mq² − Mo²): Mq itself when Mo is the rigorous My.
class EstimateExample : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(dm.loadRoad(std::string(KVT_SOURCE_DIR) + "/examples/road/two_curves.rd", error))
        << error;
    TinputError e;
    ASSERT_TRUE(dm.loadNet(kDir + "tunnel_net.bin", e)) << e.text;
    const char* names[4] = {"A", "A2", "B", "B2"};
    for (int r = 0; r < 4; ++r) ASSERT_TRUE(dm.choosePoint(static_cast<TportalRole>(r), names[r]));
    const auto q = dm.query("DK6+100", "DK5+178.6422", "DK6+905.7107", error);
    ASSERT_TRUE(q) << error;
    dm.setBreakthrough(coor_2{q->P.x, q->P.y});
    alpha = q->P.b;
  }
  TTTEestimate run(const TTTEsettings& s) {
    return estimateBreakthrough(dm, "DK5+178.6422", "DK6+100", "DK6+905.7107", alpha, s);
  }
  TTTEdm dm;
  double alpha = 0.0;
};

TEST_F(EstimateExample, TotalIsTheOutsideAndInsideSharesInSquares) {
  struct Case {
    bool rigorous;
    std::optional<double> Mo, angle;
  } cases[] = {
      {true, {}, {}}, {false, {}, {}}, {true, 30.0, {}}, {true, {}, 3.0}, {false, 10.0, 100.0}};
  for (const Case& c : cases) {
    TTTEsettings s;
    s.rigorous = c.rigorous;
    s.Mo = c.Mo;
    s.angleAdopted = c.angle;
    const TTTEestimate e = run(s);
    ASSERT_TRUE(e.rigorous && e.Mi && e.simulated && e.precision && e.inside && e.total);
    const double My = e.rigorous->My;
    EXPECT_GT(My, 0.0);
    EXPECT_DOUBLE_EQ(e.Mo, c.Mo.value_or(c.rigorous ? My : e.approxMy));
    EXPECT_NEAR(*e.Mi, std::sqrt(s.Mq * s.Mq - e.Mo * e.Mo), 1e-9);
    EXPECT_GT(dm.ADO_GT.storedRowCount(), 2);
    if (!c.angle) {
      EXPECT_NEAR(*e.inside, *e.Mi, 1e-9);
      EXPECT_NEAR(*e.total, std::sqrt(My * My + s.Mq * s.Mq - e.Mo * e.Mo), 1e-9);
      if (c.rigorous && !c.Mo) {
        EXPECT_NEAR(*e.total, s.Mq, 1e-9);
      }
    } else {
      // The inside share scales with the adopted angle precision while the distance term stays.
      const double ratio = *c.angle / e.precision->single;
      const double angleTerm2 = *e.Mi * *e.Mi - 1e6 * e.sums.sumDy2 / (s.K * s.K);
      EXPECT_NEAR(*e.inside,
                  std::sqrt(ratio * ratio * angleTerm2 + 1e6 * e.sums.sumDy2 / (s.K * s.K)), 1e-9);
    }
    EXPECT_NEAR(*e.total * *e.total, My * My + *e.inside * *e.inside, 1e-9);
  }
}

TEST_F(EstimateExample, StepsStopAtTheFirstThatCannotAct) {
  TTTEsettings s;
  s.Mo = 70.0;  // above Mq: nothing left inside, and no traverse is simulated
  TTTEestimate e = run(s);
  ASSERT_TRUE(e.rigorous);
  EXPECT_FALSE(e.Mi || e.simulated || e.precision || e.inside || e.total);
  EXPECT_EQ(dm.ADO_GT.storedRowCount(), 0);

  s = TTTEsettings{};
  s.Mq = 3;  // Mi too small for the distance precision 1/100
  s.K = 100;
  e = run(s);
  EXPECT_TRUE(e.Mi && e.simulated);
  EXPECT_FALSE(e.precision || e.inside || e.total);

  s = TTTEsettings{};
  s.straightLeg = 0;  // the traverse cannot be simulated: the reason is kept
  e = run(s);
  EXPECT_TRUE(e.Mi);
  EXPECT_FALSE(e.simulated || e.inside || e.total);
  EXPECT_FALSE(e.traverseError.empty());

  dm.setBreakthrough(std::nullopt);  // without the breakthrough point nothing is estimated
  e = run(TTTEsettings{});
  EXPECT_FALSE(e.rigorous || e.Mi || e.total);
}

}  // namespace
