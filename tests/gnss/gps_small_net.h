// A small GNSS project for the statistics and report tests: four points 2–6 km apart, all six
// baselines with small planted errors, G1 held as the known geocentric point.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "gnss/gps_dm.h"
#include "gps_test_nets.h"

namespace kvt::gps_test {

inline void fillSmallNet(TGPSDM& dm) {
  dm.newProjectParams(114.0, 0.0, 500000.0);
  const std::vector<std::tuple<std::string, double, double>> pts{
      {"G1", 30.50, 114.30}, {"G2", 30.53, 114.33}, {"G3", 30.48, 114.36}, {"G4", 30.55, 114.27}};
  std::vector<vec3> X;
  for (const auto& [n, b, l] : pts) X.push_back(blhToXyz(b, l, 50.0));
  dm.ADO_knwnpnt.appendStoredRow(
      {std::string(kFixed3D), std::string("G1"), X[0][0], X[0][1], X[0][2]});
  int k = 0;
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = i + 1; j < 4; ++j) {
      TvctRow r;
      r.this_ = std::get<0>(pts[i]);
      r.that = std::get<0>(pts[j]);
      for (std::size_t c = 0; c < 3; ++c) r.d[c] = X[j][c] - X[i][c] + 0.003 * wobble(++k);
      r.c[0] = r.c[1] = r.c[2] = 0.05;
      r.sessn = "S1";
      dm.appendVct(r);
    }
}

}  // namespace kvt::gps_test
