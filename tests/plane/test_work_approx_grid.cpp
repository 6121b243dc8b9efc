// The approximate-coordinate solver on networks of many points: on an error-free grid every
// approximation is the true point (each construction is exact, so any error is one carried from
// point to point), what the solver derives stays proportional to what was observed, and the
// window's whole run completes on a grid of a few thousand points.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "plane/plane_adjust.h"
#include "plane/work_approx.h"
#include "plane/work_net.h"
#include "plane_sim.h"

using namespace kvt;

namespace {

std::string gridName(int r, int c) { return "G" + std::to_string(r) + "_" + std::to_string(c); }

// rows × cols points `spacing` metres apart (deterministic offsets of up to 12 %,
// whole millimetres, so that the known lines are exact); every station
// observes directions to its right, lower, diagonal, left and upper neighbours and distances
// to the first three; three corners are known.
test::simNet gridNet(int rows, int cols, double spacing = 350.0) {
  test::simNet net;
  net.precision = "1.0,2,2";
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      net.truth[gridName(r, c)] = {
          roundTo(3, 3000.0 + spacing * (r + 0.12 * std::sin(r * 7.0 + c))),
          roundTo(3, 8000.0 + spacing * (c + 0.12 * std::cos(r + c * 3.0)))};
  net.known = {gridName(0, 0), gridName(rows - 1, cols - 1), gridName(0, cols - 1)};
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      test::simBlock b;
      b.station = gridName(r, c);
      b.firstReading = 0.7;
      for (const auto& [dr, dc] : {std::pair{0, 1}, {1, 0}, {1, 1}, {0, -1}, {-1, 0}}) {
        const int rr = r + dr, cc = c + dc;
        if (rr < 0 || rr >= rows || cc < 0 || cc >= cols) continue;
        b.obs.push_back({gridName(rr, cc), 'L'});
        if (dr > 0 || (dr == 0 && dc > 0)) b.obs.push_back({gridName(rr, cc), 'S'});
      }
      if (b.obs.size() > 1) net.blocks.push_back(b);
    }
  return net;
}

// The text with small deterministic errors (about 1" and 2 mm) on the directions and distances.
std::vector<std::string> withErrors(std::vector<std::string> text) {
  int e = 0;
  for (auto& l : text) {
    const auto f = splitStr(l, ",");
    if (f.size() != 3 || (f[1] != "L" && f[1] != "S")) continue;
    const double z = std::sin(1.7 * ++e);
    double v = txtToFloat(f[2]);
    v = f[1] == "S" ? v + 0.002 * z : rad2dms(dms2rad(v) + z / kSecondsPerRadian);
    l = f[0] + "," + f[1] + "," + fmtNum(20, 9, v);
  }
  return text;
}

TEST(WorkApproxGrid, ErrorFreeGridIsPlacedAtTheTruePointsWithoutGrowingDerivedObservations) {
  // 32 × 32 points: the orientation reaches most stations only through a chain of others.
  // Placements that orient a station on azimuths computed from approximate coordinates carry
  // each point's error into the next and let it grow along the chain; sketches that take in the
  // sketches before them derive a direction between almost every pair of points.
  // Distances are written to 1e-10 m; directions are read to 1e-5" (up to 5e-11 rad), and
  // that rounding, carried from station to station across the 1.6 km of the grid, leaves a
  // few tenths of a micrometre.
  test::simNet net = gridNet(32, 32, 50.0);
  net.angleDecimals = 12;
  net.distanceDecimals = 10;
  const std::vector<std::string> text = net.text();
  TplaneWorkNet w;
  ASSERT_TRUE(w.read(text));
  TworkApprox a(w);
  ASSERT_EQ(a.run(), 0);
  double worst = 0.0;
  std::string worstName;
  for (int i = 0; i < w.sumpoint; ++i) {
    const double d = pointDist(w.approxiatecoor[i], net.truth.at(w.netpoint[i]));
    if (d > worst) {
      worst = d;
      worstName = w.netpoint[i];
    }
  }
  EXPECT_LT(worst, 1e-6) << worstName;

  std::size_t observed = 0, derived = 0;
  for (int i = 0; i < w.sumpoint; ++i) {
    observed += w.Net[i].aim.size() + w.Net[i].aim_L.size();
    derived += w.net[i].aim.size() + w.net[i].aim_L.size();
  }
  // A station's sketch relates its observed targets to each other: a few entries per
  // observation, whatever the size of the network.
  EXPECT_LE(derived, 6 * observed);
}

TEST(WorkApproxGrid, ErrorsOfPlacedPointsDoNotGrowFromPointToPoint) {
  // A 32 × 32 grid with small errors and a known point at every fifth point of every fifth
  // row. Azimuths between a known point and its placed neighbours, computed from coordinates
  // that are off by a decimetre, are off by a minute of arc; a station oriented on one passes
  // that on to the points it places, and those to theirs.
  test::simNet net = gridNet(32, 32);
  for (int r = 5; r < 31; r += 5)
    for (int c = 5; c < 31; c += 5) net.known.push_back(gridName(r, c));
  TplaneWorkNet w;
  ASSERT_TRUE(w.read(withErrors(net.text())));
  TworkApprox a(w);
  ASSERT_EQ(a.run(), 0);
  // What the errors themselves give over the grid's 11 km: a few decimetres.
  double worst = 0.0;
  std::string worstName;
  for (int i = 0; i < w.sumpoint; ++i) {
    const double d = pointDist(w.approxiatecoor[i], net.truth.at(w.netpoint[i]));
    if (d > worst) {
      worst = d;
      worstName = w.netpoint[i];
    }
  }
  EXPECT_LT(worst, 1.0) << worstName;
}

TEST(WorkApproxGrid, PointPlacedOnTheWayOrientsItsStationForTheNextPoint) {
  // P is fixed by resection; its direction and distance to Q then place Q, on P's orientation
  // taken from the azimuths between P and the known points it observes.
  test::simNet n;
  n.truth = {{"K1", {5000.0, 3000.0}},
             {"K2", {5600.0, 3900.0}},
             {"K3", {4200.0, 4300.0}},
             {"P", {5150.0, 4100.0}},
             {"Q", {5400.0, 4700.0}}};
  n.known = {"K1", "K2", "K3"};
  n.blocks = {{"P", {{"K1"}, {"K2"}, {"K3"}, {"Q"}, {"Q", 'S'}}, 1.7}};
  TplaneWorkNet w;
  ASSERT_TRUE(w.read(n.text()));
  TworkApprox a(w);
  ASSERT_EQ(a.run(), 0);
  const int p = w.indexOf("P"), q = w.indexOf("Q");
  EXPECT_EQ(a.how[p], approxHow::resection);
  EXPECT_EQ(a.how[q], approxHow::polar);
  EXPECT_LT(pointDist(w.approxiatecoor[q], n.truth.at("Q")), 1e-6);
}

TEST(WorkApproxGrid, WindowRunCompletesOnALargeGrid) {
  // 45 × 45 points with small errors.
  const test::simNet net = gridNet(45, 45);
  const std::vector<std::string> text = withErrors(net.text());
  TplaneAdjust a;
  a.settings.helmert = true;
  a.settings.helmertLimit = 0.1;
  a.settings.coordLimit = 0.001;
  const bool ok = a.adjustNet(text);
  std::string pane;
  for (const auto& l : a.pane) pane += l.text + "\n";
  ASSERT_TRUE(ok) << pane;
  EXPECT_TRUE(a.sparseSolved);
  // Every point is adjusted close to where it was simulated.
  double worst = 0.0;
  for (int i = 0; i < a.w.sumpoint; ++i)
    worst = std::max(worst, pointDist(a.coor(i), net.truth.at(a.w.netpoint[i])));
  EXPECT_LT(worst, 0.05);
}

}  // namespace
