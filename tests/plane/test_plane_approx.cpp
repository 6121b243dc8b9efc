// Approximate coordinates by geometric constructions: each construction on a small error-free
// network where only it can place the point, checked against the true coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "plane/plane_approx.h"
#include "foundations/angles.h"
#include "foundations/geometry.h"

using namespace kvt;

namespace {

// Points by one-letter index: K… known, others unknown.
struct approxCase {
  const char* what;
  std::vector<coor_2> truth;
  int knownCount;                      // the first knownCount points are known
  std::vector<std::vector<int>> sets;  // station, then targets
  std::vector<std::pair<int, int>> distances;
  std::vector<std::pair<int, int>> azimuths;
  std::map<int, approxMethod> expected;  // method per unknown point; absent = missing
  bool sketch = true;
};

// Builds error-free observations from the true coordinates of a case and runs planeApproxCoor on
// them. Only the first knownCount points keep their true values, so every unknown point the solver
// places must come from the observations.
approxResult solve(const approxCase& c) {
  const int n = static_cast<int>(c.truth.size());
  std::vector<bool> known(n);
  std::vector<coor_2> coor(n, coor_2{123.0, 456.0});  // unknown points' values must be ignored
  for (int i = 0; i < n; ++i) {
    // Known points are always the leading indices, so each case lists its known points first in
    // truth.
    known[i] = i < c.knownCount;
    if (known[i]) coor[i] = c.truth[i];
  }
  std::vector<approxDirectionSet> sets;
  for (const auto& s : c.sets) {
    approxDirectionSet d;
    d.station = s[0];
    // An arbitrary orientation per set: readings are azimuths less it.
    const double orient = 0.7 + 0.3 * s[0];
    // The loop starts at 1 because s[0] is the station; each later entry becomes a target with one
    // reading.
    for (std::size_t k = 1; k < s.size(); ++k) {
      d.targets.push_back(s[k]);
      // Each station gets a different orientation of 0.7 + 0.3·station rad. Station 1, for
      // example, subtracts 1.0 rad from every azimuth, so the solver cannot read the values as
      // azimuths and must recover the orientation from known lines.
      d.readings.push_back(normRadC(inverseCoor(c.truth[s[0]], c.truth[s[k]]).azimuth - orient));
    }
    sets.push_back(d);
  }
  std::vector<approxLine> dists, azims;
  // Distances and azimuths come straight from the true coordinates with no noise, which is why the
  // results can be checked to 1e-6.
  for (auto [a, b] : c.distances) dists.push_back({a, b, pointDist(c.truth[a], c.truth[b])});
  for (auto [a, b] : c.azimuths)
    azims.push_back({a, b, inverseCoor(c.truth[a], c.truth[b]).azimuth});
  approxOptions opt;
  // Only the case "orientation carried along a chain (without sketches)" sets sketch to false, so
  // it and the next case run the same chain with and without sketched sets.
  opt.sketchSets = c.sketch;
  return planeApproxCoor(coor, known, sets, dists, azims, opt);
}

// K2 is not on the line K0–K1, because (K1−K0) has slope 4 and (K2−K0) does not. Three circles
// about these points therefore give a single intersection.
const coor_2 K0{3000.0, 1000.0}, K1{3400.0, 2600.0}, K2{1500.0, 2200.0};

}  // namespace

TEST(PlaneApprox, EachConstructionReproducesTheTruth) {
  const std::vector<approxCase> cases = {
      {"traverse between two known points",
       {K0, K1, {2500.0, 3100.0}, {1900.0, 3900.0}, {1500.0, 4800.0}},
       2,
       {{1, 0, 2}, {2, 1, 3}, {3, 2, 4}},
       {{1, 2}, {2, 3}, {3, 4}},
       {},
       {{2, approxMethod::polar}, {3, approxMethod::polar}, {4, approxMethod::polar}}},
      {"traverse from one known point and one known azimuth",
       {K0, {3600.0, 1800.0}, {3300.0, 2700.0}, {3900.0, 3500.0}},
       1,
       {{1, 0, 2}, {2, 1, 3}},
       {{0, 1}, {1, 2}, {2, 3}},
       {{0, 1}},
       {{1, approxMethod::polar}, {2, approxMethod::polar}, {3, approxMethod::polar}}},
      {"intersection of two azimuth lines",
       {K0, K1, {4200.0, 1900.0}},
       2,
       {},
       {},
       {{0, 2}, {2, 1}},
       {{2, approxMethod::intersection}}},
      {"forward intersection from two oriented direction sets",
       {K0, K1, {4200.0, 1900.0}},
       2,
       {{0, 1, 2}, {1, 2, 0}},
       {},
       {},
       {{2, approxMethod::intersection}}},
      {"trilateration from three known points",
       {K0, K1, K2, {2300.0, 1700.0}},
       3,
       {},
       {{3, 0}, {1, 3}, {3, 2}},
       {},
       {{3, approxMethod::trilateration}}},
      {"three known points on one line cannot tell the mirror solutions apart",
       {K0, K1, {K1.x + 0.5 * (K1.x - K0.x), K1.y + 0.5 * (K1.y - K0.y)}, {2300.0, 1700.0}},
       3,
       {},
       {{3, 0}, {1, 3}, {3, 2}},
       {},
       {}},
      {"sine rule with one known side",
       {K0, K1, {2100.0, 1600.0}},
       2,
       {{2, 0, 1}},
       {{2, 0}},
       {},
       {{2, approxMethod::sineRule}}},
      {"resection of a free station",
       {K0, K1, K2, {2600.0, 1900.0}},
       3,
       {{3, 1, 0, 2}},
       {},
       {},
       {{3, approxMethod::resection}}},
      {"orientation carried along a chain (without sketches)",
       {K0, K1, {2700.0, 1500.0}, {2800.0, 2300.0}},
       2,
       {{2, 0, 3}, {3, 2, 1}},
       {{0, 2}, {2, 3}, {3, 1}},
       {},
       {{2, approxMethod::polar}, {3, approxMethod::polar}},
       false},
      {"the same chain through the sketches",
       {K0, K1, {2700.0, 1500.0}, {2800.0, 2300.0}},
       2,
       {{2, 0, 3}, {3, 2, 1}},
       {{0, 2}, {2, 3}, {3, 1}},
       {},
       {{2, approxMethod::polar}, {3, approxMethod::polar}}},
      {"polar step along an azimuth line from a known point",
       {K0, {3700.0, 1450.0}},
       1,
       {},
       {{0, 1}},
       {{0, 1}},
       {{1, approxMethod::polar}}},
      {"polar step along an azimuth line towards a known point",
       {K0, K1, {2100.0, 3300.0}},
       2,
       {},
       {{1, 2}},
       {{2, 1}},
       {{2, approxMethod::polar}}},
      {"polar steps along azimuth lines from a point placed before",
       {K0, {3700.0, 1450.0}, {4300.0, 900.0}},
       1,
       {},
       {{0, 1}, {2, 1}},
       {{0, 1}, {2, 1}},
       {{1, approxMethod::polar}, {2, approxMethod::polar}}},
      {"an azimuth line without a distance places nothing",
       {K0, K1, {3700.0, 1450.0}},
       2,
       {},
       {{1, 2}},
       {{0, 2}},
       {}},
      {"a point linked by one distance only stays unplaced",
       {K0, K1, {2700.0, 1500.0}, {2000.0, 500.0}},
       2,
       {{2, 0, 1}},
       {{2, 0}, {3, 2}},
       {},
       {{2, approxMethod::sineRule}}},
  };
  // For each unknown point, either the expected method and the true coordinates must match, or the
  // point must be NaN in both axes. The points without a method are collected in ascending index
  // order and must equal r.missing exactly.
  for (const auto& c : cases) {
    const approxResult r = solve(c);
    std::vector<int> expectedMissing;
    for (int i = c.knownCount; i < static_cast<int>(c.truth.size()); ++i) {
      auto it = c.expected.find(i);
      if (it == c.expected.end()) {
        expectedMissing.push_back(i);
        EXPECT_TRUE(std::isnan(r.coor[i].x) && std::isnan(r.coor[i].y)) << c.what << " point " << i;
        continue;
      }
      EXPECT_EQ(r.method[i], it->second) << c.what << " point " << i;
      EXPECT_NEAR(r.coor[i].x, c.truth[i].x, 1e-6) << c.what << " point " << i;
      EXPECT_NEAR(r.coor[i].y, c.truth[i].y, 1e-6) << c.what << " point " << i;
    }
    EXPECT_EQ(r.missing, expectedMissing) << c.what;
    // Known points must come back marked known with x unchanged bit for bit, not merely close.
    for (int i = 0; i < c.knownCount; ++i) {
      EXPECT_EQ(r.method[i], approxMethod::known);
      EXPECT_EQ(r.coor[i].x, c.truth[i].x);
    }
  }
}

// Both sub-tests expect the unknown point to be reported missing rather than given a value.
TEST(PlaneApprox, ParallelAzimuthLinesAndMissingCirclesPlaceNothing) {
  // P lies on the line K0–K1: the two azimuth lines are parallel.
  const coor_2 p{K0.x + 0.5 * (K1.x - K0.x), K0.y + 0.5 * (K1.y - K0.y)};
  // Point 2 is the midpoint of K0–K1, so the azimuths 0→2 and 1→2 lie on one line in opposite
  // senses, and their intersection is undefined.
  approxCase parallel{"parallel", {K0, K1, p}, 2, {}, {}, {{0, 2}, {1, 2}}, {}};
  EXPECT_EQ(solve(parallel).missing, std::vector<int>{2});

  // Distances that no point can have: the circles about K0 and K1 do not meet.
  const std::vector<coor_2> pts{K0, K1, K2, {2300.0, 1700.0}};
  // K0, K1 and K2 are hundreds of metres apart, for example about 1649 m between K0 and K1, so
  // circles of radius 10 about them never meet.
  std::vector<approxLine> d{{3, 0, 10.0}, {3, 1, 10.0}, {3, 2, 10.0}};
  // This calls planeApproxCoor directly with no direction sets and no azimuths. Only the distances
  // could place point 3, and they are inconsistent.
  const approxResult r = planeApproxCoor(pts, {true, true, true, false}, {}, d, {});
  EXPECT_EQ(r.missing, std::vector<int>{3});
  EXPECT_TRUE(std::isnan(r.coor[3].x));
}

TEST(PlaneApprox, MixedNetworkPlacesEveryPoint) {
  // A small triangulation-trilateration network around two known points; every station
  // observes its neighbours, some distances are missing.
  const std::vector<coor_2> truth{K0,
                                  K1,
                                  {1800.0, 1300.0},
                                  {2200.0, 3000.0},
                                  {4100.0, 3300.0},
                                  {4600.0, 1500.0},
                                  {3000.0, 2100.0}};
  // Every unknown point is a station whose set links it to its neighbours. Only four distances are
  // given, so most points must be placed by combining directions, with distances where they exist.
  approxCase c{"mixed",
               truth,
               2,
               {{6, 0, 1, 3, 2}, {2, 0, 6, 3}, {3, 2, 6, 1, 4}, {4, 3, 1, 5}, {5, 4, 0, 6}},
               {{6, 0}, {6, 3}, {3, 4}, {5, 0}},
               {},
               {}};
  const approxResult r = solve(c);
  // Only placement and position are checked here. The construction chosen for each point is not
  // asserted, since several constructions could place the same point.
  EXPECT_TRUE(r.missing.empty());
  for (std::size_t i = 2; i < truth.size(); ++i) {
    EXPECT_NEAR(r.coor[i].x, truth[i].x, 1e-6) << i;
    EXPECT_NEAR(r.coor[i].y, truth[i].y, 1e-6) << i;
  }
}
