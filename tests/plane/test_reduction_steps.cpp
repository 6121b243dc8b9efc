// The reduction steps as one chain: each step refuses when its input is missing, a step run
// twice or out of order corrects nothing twice, and every order of the steps ends with the same
// network text as the steps run once in the right order by hand (constants on the observed
// distances, then the reduction to the plane, then the directions).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "plane/reduction.h"
#include "plane/reduction_steps.h"
#include "plane/work_approx.h"
#include "plane/work_net.h"
#include "plane/work_tables.h"

using namespace kvt;

namespace {

std::vector<std::string> gridTraverse() {
  return readTextLines(std::string(KVT_SOURCE_DIR) + "/examples/plane/grid_traverse.in2");
}

struct fixture {
  Table distance = makeDistanceTable();
  Table L = makeDirectionTable();
  Table approx = makeApproxCoorTable();
  reductionTables tables() { return reductionTables{distance, L, approx}; }
  void solveApprox(const std::vector<std::string>& lines) {
    TplaneWorkNet w;
    ASSERT_TRUE(w.read(lines));
    TworkApprox solver(w);
    ASSERT_EQ(solver.run(), 0);
    fillApproxTable(w, approx);
  }
};

reductionStepSettings gridSettings() {
  reductionStepSettings s;
  s.C = 2.0;
  s.ppm = 3.0;
  s.distance.gaussProjection = true;
  s.distance.distanceReduction = true;
  return s;
}

// The distances (station, target → value) and directions of a network text.
struct observations {
  std::vector<std::pair<std::string, double>> S, L;
};
observations observationsOf(const std::vector<std::string>& text) {
  TplaneWorkNet w;
  EXPECT_TRUE(w.read(text));
  observations o;
  for (int i = 0; i < w.sumpoint; ++i) {
    const tstation& st = w.Net[i];
    for (std::size_t k = 0; k < st.aim.size(); ++k)
      if (st.hasDistance(static_cast<int>(k)))
        o.S.push_back({w.netpoint[i] + "-" + w.netpoint[st.aim[k]], st.lines[k].distance});
    for (std::size_t k = 0; k < st.aim_L.size(); ++k)
      o.L.push_back({w.netpoint[i] + "-" + w.netpoint[st.aim_L[k]], st.L[k]});
  }
  return o;
}

// The steps by hand in the right order: constants on the observed distances, the Gauss
// reduction, the arc-to-chord reduction of the directions.
std::vector<std::string> byHand(const std::vector<std::string>& lines, const Table& approx,
                                const reductionStepSettings& s) {
  TplaneWorkNet w;
  EXPECT_TRUE(w.read(lines));
  Table d = makeDistanceTable(), L = makeDirectionTable();
  buildDistanceTable(w, d);
  constantCorrection(d, approx, s.C, s.ppm, false);
  distanceReductionSettings ds = s.distance;
  ds.gaussR = meanGaussRadius(approx, s.direction.a, s.direction.invF);
  reduceDistances(d, approx, ds, w);
  loadDirections(w, L);
  arcToChordReduction(L, approx, s.direction);
  storeDirections(L, w);
  return netTextFromNet(lines, w);
}

void expectSameObservations(const std::vector<std::string>& got,
                            const std::vector<std::string>& want, const std::string& what) {
  const observations a = observationsOf(got), b = observationsOf(want);
  ASSERT_EQ(a.S.size(), b.S.size()) << what;
  ASSERT_EQ(a.L.size(), b.L.size()) << what;
  for (std::size_t i = 0; i < a.S.size(); ++i) {
    EXPECT_EQ(a.S[i].first, b.S[i].first) << what;
    EXPECT_NEAR(a.S[i].second, b.S[i].second, 1e-4) << what << " " << a.S[i].first;
  }
  for (std::size_t i = 0; i < a.L.size(); ++i)
    EXPECT_NEAR(a.L[i].second, b.L[i].second, 0.01 / kSecondsPerRadian)
        << what << " " << a.L[i].first;
}

}  // namespace

// Every order of the four steps (constants, projection, distances written, directions loaded,
// reduced and written) ends with the text of the right order, or a step refuses and says why.
TEST(ReductionSteps, EveryOrderEndsWithTheRightOrdersText) {
  const std::vector<std::string> lines = gridTraverse();
  ASSERT_FALSE(lines.empty());
  fixture fx;
  fx.solveApprox(lines);
  const reductionStepSettings s = gridSettings();
  const std::vector<std::string> want = byHand(lines, fx.approx, s);
  // The trap this guards against: the observed text differs from the reduced one by far more
  // than the tolerance.
  ASSERT_GT(std::fabs(observationsOf(want).S[0].second - observationsOf(lines).S[0].second), 0.1);

  std::vector<int> order{0, 1, 2, 3};
  int orders = 0, refusedOrders = 0;
  do {
    fixture f;
    f.approx.assign(fx.approx);
    TplaneReductionSteps chain;
    std::vector<std::string> editor = lines;
    bool refused = false;
    std::string trace;
    auto step = [&](reductionStep st) {
      const reductionOutcome o = chain.run(st, editor, f.tables(), s);
      if (!o.done) {
        refused = true;
        EXPECT_FALSE(o.pane.empty()) << trace;
        EXPECT_FALSE(o.textChanged);
      }
      if (o.textChanged) editor = o.text;
    };
    for (int i : order) {
      trace += std::to_string(i);
      switch (i) {
        case 0: step(reductionStep::constants); break;
        case 1: step(reductionStep::projection); break;
        case 2: step(reductionStep::writeDistances); break;
        case 3:
          step(reductionStep::loadDirections);
          step(reductionStep::arcToChord);
          step(reductionStep::storeDirections);
          break;
      }
    }
    ++orders;
    if (refused) {
      ++refusedOrders;
      // Only writing distances before any of them was corrected refuses.
      const auto at = [&](int i) { return std::find(order.begin(), order.end(), i); };
      EXPECT_TRUE(at(2) < at(0) && at(2) < at(1)) << trace;
      continue;
    }
    expectSameObservations(editor, want, "order " + trace);
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(orders, 24);
  EXPECT_EQ(refusedOrders, 8);
}

// Steps run twice, or again after the text was written, correct nothing twice; the one action
// gives the text of the right order.
TEST(ReductionSteps, RepeatedStepsAndTheOneAction) {
  const std::vector<std::string> lines = gridTraverse();
  fixture fx;
  fx.solveApprox(lines);
  const reductionStepSettings s = gridSettings();
  const std::vector<std::string> want = byHand(lines, fx.approx, s);

  TplaneReductionSteps chain;
  std::vector<std::string> editor = lines;
  for (reductionStep st :
       {reductionStep::constants, reductionStep::constants, reductionStep::projection,
        reductionStep::writeDistances, reductionStep::projection, reductionStep::constants,
        reductionStep::loadDirections, reductionStep::arcToChord, reductionStep::arcToChord,
        reductionStep::storeDirections, reductionStep::loadDirections, reductionStep::arcToChord,
        reductionStep::writeDistances}) {
    const reductionOutcome o = chain.run(st, editor, fx.tables(), s);
    ASSERT_TRUE(o.done) << static_cast<int>(st);
    if (o.textChanged) editor = o.text;
  }
  expectSameObservations(editor, want, "repeated");

  fixture g;
  g.approx.assign(fx.approx);
  TplaneReductionSteps one;
  const reductionOutcome o = one.runAll(lines, g.tables(), s);
  ASSERT_TRUE(o.done);
  ASSERT_TRUE(o.textChanged);
  expectSameObservations(o.text, want, "one action");
  // The derived columns follow the corrected distances: forward_ is the Gauss image of the
  // corrected forward distance, ds their difference.
  const Table& d = g.distance;
  for (int r = 0; r < d.storedRowCount(); ++r) {
    const double f = std::get<double>(d.storedValue(r, d.fieldIndex("forward")));
    const double f_ = std::get<double>(d.storedValue(r, d.fieldIndex("forward_")));
    EXPECT_GT(f_ - f, 0.1) << r;  // 130 km from the central meridian: 2·10⁻⁴ and more
  }
}

// After the constants the derived columns are those of the corrected distances, also when the
// projection ran first; a change of the approximate coordinates is followed.
TEST(ReductionSteps, DerivedColumnsFollowTheirInputs) {
  const std::vector<std::string> lines = gridTraverse();
  fixture fx;
  fx.solveApprox(lines);
  reductionStepSettings s = gridSettings();
  s.distance.gaussProjection = false;  // copies: forward_ equals forward
  TplaneReductionSteps chain;
  ASSERT_TRUE(chain.run(reductionStep::projection, lines, fx.tables(), s).done);
  ASSERT_TRUE(chain.run(reductionStep::constants, lines, fx.tables(), s).done);
  const Table& d = fx.distance;
  const int fF = d.fieldIndex("forward"), fF_ = d.fieldIndex("forward_"),
            fB = d.fieldIndex("backward"), fB_ = d.fieldIndex("backward_"),
            fDs = d.fieldIndex("ds");
  TplaneWorkNet w;
  ASSERT_TRUE(w.read(lines));
  Table raw = makeDistanceTable();
  buildDistanceTable(w, raw);
  for (int r = 0; r < d.storedRowCount(); ++r) {
    const double D = std::get<double>(raw.storedValue(r, fF));
    const double f = std::get<double>(d.storedValue(r, fF));
    EXPECT_NEAR(f, 0.002 + D * (1 + 3e-6), 6e-5) << r;
    EXPECT_EQ(std::get<double>(d.storedValue(r, fF_)), f) << r;
    if (std::holds_alternative<double>(d.storedValue(r, fB))) {
      const double b = std::get<double>(d.storedValue(r, fB));
      EXPECT_EQ(std::get<double>(d.storedValue(r, fB_)), b);
      EXPECT_NEAR(std::get<double>(d.storedValue(r, fDs)), (f - b) * 1000, 1e-6);
    }
  }
  // The text written, then other approximate coordinates: the text follows.
  s.distance.gaussProjection = true;
  const reductionOutcome written = chain.run(reductionStep::projection, lines, fx.tables(), s);
  ASSERT_TRUE(written.done);
  const reductionOutcome o = chain.run(reductionStep::writeDistances, lines, fx.tables(), s);
  ASSERT_TRUE(o.done && o.textChanged);
  const double before = observationsOf(o.text).S[0].second;
  const int fy = fx.approx.fieldIndex("Y");
  for (int r = 0; r < fx.approx.storedRowCount(); ++r)
    fx.approx.setStoredValue(r, fy, std::get<double>(fx.approx.storedValue(r, fy)) + 20000.0);
  const reductionOutcome again = chain.refresh(o.text, fx.tables());
  ASSERT_TRUE(again.done && again.textChanged);
  EXPECT_GT(observationsOf(again.text).S[0].second - before, 0.05);
  // The editor changed by hand: its text is the new start, nothing to follow.
  std::vector<std::string> edited = again.text;
  edited.push_back("");
  EXPECT_FALSE(chain.refresh(edited, fx.tables()).done);
}

// A step without its input refuses with the reason and changes neither the tables nor the text.
TEST(ReductionSteps, StepsRefuseWithoutTheirInput) {
  const std::vector<std::string> traverse = gridTraverse();
  const std::vector<std::string> directionsOnly{"1.5,2,2", "A,0,0", "B,100,0",
                                                "A",       "B,L,0", "P,L,45.0000"};
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    bool approx;  // approximate coordinates solved first
    bool height;  // "高程投影"
    std::vector<reductionStep> before;
    reductionStep step;
    const char* reason;
  };
  const std::vector<Case> cases{
      {"constants without distances",
       directionsOnly,
       false,
       false,
       {},
       reductionStep::constants,
       "没有距离观测值"},
      {"projection without approximate coordinates",
       traverse,
       false,
       false,
       {},
       reductionStep::projection,
       "没有近似坐标"},
      {"projection without heights",
       traverse,
       true,
       true,
       {},
       reductionStep::projection,
       "没有高程"},
      {"distances written before any correction",
       traverse,
       true,
       false,
       {},
       reductionStep::writeDistances,
       "请先进行常数改正或投影改化"},
      {"directions of a network without them",
       {"1,1,1", "A,0,0", "A", "B,S,100"},
       false,
       false,
       {},
       reductionStep::loadDirections,
       "没有方向观测值"},
      {"arc-to-chord before loading",
       traverse,
       true,
       false,
       {},
       reductionStep::arcToChord,
       "请先载入方向观测值"},
      {"arc-to-chord without approximate coordinates",
       traverse,
       false,
       false,
       {reductionStep::loadDirections},
       reductionStep::arcToChord,
       "没有近似坐标"},
      {"directions stored before loading",
       traverse,
       true,
       false,
       {},
       reductionStep::storeDirections,
       "请先载入方向观测值"},
      {"a faulty line",
       {"1,1,1", "A,0,0", "A", "B,S,abc"},
       false,
       false,
       {},
       reductionStep::constants,
       "观测数据有错误"},
  };
  for (const Case& c : cases) {
    fixture f;
    if (c.approx) f.solveApprox(c.lines);
    reductionStepSettings s = gridSettings();
    s.distance.heightProjection = c.height;
    TplaneReductionSteps chain;
    for (reductionStep b : c.before) ASSERT_TRUE(chain.run(b, c.lines, f.tables(), s).done);
    const int distanceRows = f.distance.storedRowCount();
    const reductionOutcome o = chain.run(c.step, c.lines, f.tables(), s);
    EXPECT_FALSE(o.done) << c.what;
    EXPECT_FALSE(o.textChanged) << c.what;
    std::string pane;
    for (const auto& l : o.pane) pane += l + "\n";
    EXPECT_NE(pane.find(c.reason), std::string::npos) << c.what << ": " << pane;
    EXPECT_EQ(f.distance.storedRowCount(), distanceRows) << c.what;
  }
}

// The chain's output edited by hand (a typo fixed, a line added) is the new start, but its
// values are reduced already: reducing it again refuses instead of correcting twice. Text
// that was never written by the chain is reduced as usual.
TEST(ReductionSteps, AnEditedOutputIsNotReducedTwice) {
  const std::vector<std::string> lines = gridTraverse();
  fixture fx;
  fx.solveApprox(lines);
  const reductionStepSettings s = gridSettings();
  struct Case {
    const char* what;
    std::vector<reductionStep> written;  // the steps before the hand edit
    reductionStep again;
    bool refused;
  };
  using S = reductionStep;
  const std::vector<Case> cases{
      {"distances, then projection", {S::projection, S::writeDistances}, S::projection, true},
      {"distances, then constants", {S::constants, S::writeDistances}, S::constants, true},
      {"directions, then arc-to-chord",
       {S::loadDirections, S::arcToChord, S::storeDirections},
       S::arcToChord,
       true},
      {"directions written, distances observed",
       {S::loadDirections, S::arcToChord, S::storeDirections},
       S::projection,
       false},
  };
  for (const Case& c : cases) {
    fixture f;
    f.approx.assign(fx.approx);
    TplaneReductionSteps chain;
    std::vector<std::string> editor = lines;
    for (reductionStep st : c.written) {
      const reductionOutcome o = chain.run(st, editor, f.tables(), s);
      ASSERT_TRUE(o.done) << c.what;
      if (o.textChanged) editor = o.text;
    }
    ASSERT_NE(editor, lines) << c.what;
    editor.push_back("K1,L,0");  // an edit by hand
    if (c.again == S::arcToChord) {
      ASSERT_TRUE(chain.run(S::loadDirections, editor, f.tables(), s).done) << c.what;
    }
    const reductionOutcome o = chain.run(c.again, editor, f.tables(), s);
    EXPECT_EQ(o.done, !c.refused) << c.what;
    if (c.refused) {
      ASSERT_FALSE(o.pane.empty());
      EXPECT_NE(o.pane[0].find("已经改化过"), std::string::npos) << c.what;
    }
  }
}
