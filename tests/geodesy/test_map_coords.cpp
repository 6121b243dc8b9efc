// Web-map offset datums against values published with public converter libraries
// (Tiananmen, 39.915 N 116.404 E).
#include <gtest/gtest.h>

#include <cmath>

#include "geodesy/map_coords.h"

using namespace kvt;

TEST(MapCoords, PublishedConversions) {
  struct Row {
    const char* label;
    Tcoor_2 (*fn)(double, double);
    double lat, lon;
  } rows[] = {
      {"wgs84_gcj02", &TmapCoords::wgs84_gcj02, 39.91640428150164, 116.41024449916938},
      {"gcj02_wgs84", &TmapCoords::gcj02_wgs84, 39.91359571849836, 116.39775550083061},
      {"gcj02_bd09", &TmapCoords::gcj02_bd09, 39.92133699351021, 116.41036949371029},
      {"bd09_gcj02", &TmapCoords::bd09_gcj02, 39.90865673957631, 116.39762729119315},
      {"wgs84_bd09", &TmapCoords::wgs84_bd09, 39.922699552216216, 116.41662724378733},
  };
  for (const Row& r : rows) {
    const Tcoor_2 p = r.fn(39.915, 116.404);
    EXPECT_NEAR(p.x, r.lat, 1e-12) << r.label;
    EXPECT_NEAR(p.y, r.lon, 1e-12) << r.label;
  }
}

TEST(MapCoords, RegionOfTheReverseOffset) {
  // Outside the box the reverse offset leaves the position alone; the forward one has no box.
  for (auto [lat, lon] : {std::pair{60.0, 100.0}, {30.0, 140.0}, {-10.0, 120.0}}) {
    const Tcoor_2 p = TmapCoords::gcj02_wgs84(lat, lon);
    EXPECT_EQ(p.x, lat);
    EXPECT_EQ(p.y, lon);
  }
  const Tcoor_2 q = TmapCoords::wgs84_gcj02(60.0, 100.0);
  EXPECT_NE(q.x, 60.0);
  EXPECT_NE(q.y, 100.0);
}

TEST(MapCoords, OffsetsAreHundredsOfMetresAndReverseToAFewMetres) {
  const double mPerDeg = 111320.0;
  for (auto [lat, lon] :
       {std::pair{22.54, 114.06}, {31.23, 121.47}, {30.57, 104.07}, {45.80, 126.53}}) {
    const Tcoor_2 g = TmapCoords::wgs84_gcj02(lat, lon);
    const double shift = std::hypot(g.x - lat, (g.y - lon) * std::cos(lat * M_PI / 180)) * mPerDeg;
    EXPECT_GT(shift, 50.0);
    EXPECT_LT(shift, 1000.0);
    const Tcoor_2 w = TmapCoords::gcj02_wgs84(g.x, g.y);
    EXPECT_LT(std::hypot(w.x - lat, (w.y - lon) * std::cos(lat * M_PI / 180)) * mPerDeg, 5.0);
    // BD-09 and back differs by the second-order effect of its small perturbation only.
    const Tcoor_2 b = TmapCoords::bd09_gcj02(TmapCoords::gcj02_bd09(lat, lon).x,
                                             TmapCoords::gcj02_bd09(lat, lon).y);
    EXPECT_LT(std::hypot(b.x - lat, (b.y - lon) * std::cos(lat * M_PI / 180)) * mPerDeg, 1.0);
  }
}
