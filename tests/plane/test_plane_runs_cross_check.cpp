// Every plane example through both plane adjustments, the network text's (TplaneNetAdjust) and
// the plane window's run (TplaneAdjust), each on the dense and the sparse path, with their
// settings matched: the adjusted coordinates agree to a micrometre, and so do the redundancy
// and, where both start from the same a-priori weights (no Helmert rounds), the a-posteriori
// unit-weight error.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "adjust/adjusting_data.h"
#include "plane/plane_adjust.h"
#include "plane/plane_net.h"

namespace kvt {
namespace {

std::vector<std::string> exampleLines(const std::string& name) {
  std::ifstream f(std::string(KVT_SOURCE_DIR) + "/examples/plane/" + name);
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

struct crossCase {
  std::string file;
  bool helmert = false;
  bool average = true;
  bool linearDistanceError = false;
};

TEST(PlaneRunsCrossCheck, EveryExampleThroughBothRunsOnBothPaths) {
  std::vector<crossCase> cases;
  for (const char* f :
       {"trinet.in2", "traverse.in2", "grid_traverse.in2", "reference.in2", "azimuth.in2"})
    for (const bool helmert : {false, true})
      for (const bool average : {true, false}) cases.push_back({f, helmert, average});
  cases.push_back({"trinet.in2", false, true, true});
  cases.push_back({"grid_traverse.in2", true, true, true});

  for (const crossCase& c : cases) {
    const std::string what = c.file + (c.helmert ? " Helmert" : "") +
                             (c.average ? " averaged" : "") +
                             (c.linearDistanceError ? " A+BS" : "");
    const std::vector<std::string> lines = exampleLines(c.file);
    for (const solverPath path : {solverPath::dense, solverPath::sparse}) {
      const std::string on = what + (path == solverPath::dense ? " dense" : " sparse");
      TplaneAdjust run;
      run.solverChoice = path;
      run.settings.mergeForwardBackward = c.average;
      run.settings.distError =
          c.linearDistanceError ? distErrorModel::linearSum : distErrorModel::rootSumSquares;
      run.settings.helmert = c.helmert;
      run.settings.coordLimit = 1e-7;
      run.settings.coordRounds = 100;
      run.settings.helmertLimit = 1e-8;
      run.settings.helmertRounds = 500;
      // The network class balances by the redundancy-number estimate, the window's run of a
      // small network by the rigorous one; both stop where σ²L = σ²S, but on a network at the
      // edge (grid_traverse's unreduced lines, misclosing by 1.5 m) the rigorous estimate of the
      // first round is negative and the rounds stop there: the same estimate for both.
      run.helmertChoice = TplaneAdjust::helmertEstimate::redundancy;
      const bool ok = run.adjustNet(lines);
      TplaneNetAdjust net(lines);
      net.solverChoice = path;
      net.distAverage = c.average;
      net.distWeightType = c.linearDistanceError ? 1 : 0;
      net.HelmertIterate = c.helmert;
      // The window's run starts its weight rounds from the ratio of the lines' relative
      // precision (its first weight of distances against directions), the network class from
      // the weights as given: started alike.
      if (ok && !run.msp.empty()) net.K_sa = run.msp.front()[0] / (run.Ma * run.Ma);
      net.maxIteratevalue = 1e-7;
      net.maxHelmertIterateValue = 1e-8;
      net.maxHelmertIterateTime = 500;
      net.adjust();

      ASSERT_EQ(net.adjustStatus > 0, ok) << on;
      if (!ok) continue;
      ASSERT_EQ(net.pntSum, run.w.sumpoint) << on;
      EXPECT_EQ(net.sumunknownpoint, run.unknowns()) << on;
      EXPECT_EQ(net.freedoms, run.freedom) << on;
      for (int i = 0; i < run.w.sumpoint; ++i) {
        const std::string& name = run.w.netpoint[static_cast<std::size_t>(i)];
        const int j = net.pntIndex(name);
        ASSERT_GE(j, 0) << on << " " << name;
        EXPECT_NEAR(run.coor(i).x, net.pointCoor(j).x, 1e-6) << on << " " << name;
        EXPECT_NEAR(run.coor(i).y, net.pointCoor(j).y, 1e-6) << on << " " << name;
      }
      if (!c.helmert && net.freedoms > 0) {
        EXPECT_NEAR(run.Mo, net.postUnitWeight, 1e-6 * net.postUnitWeight) << on;
      }
    }
  }
}

}  // namespace
}  // namespace kvt
