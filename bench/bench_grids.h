// Simulated plane grids shared by the benchmarks of large networks and of the observations'
// statistics.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"

namespace kvt::bench {

inline std::string gridName(int i, int j) {
  return "P" + std::to_string(i) + "_" + std::to_string(j);
}

// rows × cols stations 500 m apart, the four corners known, directions to four or five
// neighbours and two distances at every station, with small deterministic errors.
inline std::vector<std::string> planeGrid(int rows, int cols) {
  std::map<std::string, kvt::coor_2> truth;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j)
      truth[gridName(i, j)] = {10000.0 + 500.0 * i + 37.0 * std::sin(i * 7.0 + j),
                               20000.0 + 500.0 * j + 41.0 * std::cos(i + j * 3.0)};
  std::vector<std::string> text{"1.8,2,2"};
  for (const auto& k : {gridName(0, 0), gridName(0, cols - 1), gridName(rows - 1, 0),
                        gridName(rows - 1, cols - 1)}) {
    const kvt::coor_2& p = truth[k];
    text.push_back(k + "," + kvt::fmtNum(20, 4, p.x) + "," + kvt::fmtNum(20, 4, p.y));
  }
  int e = 0;
  auto noise = [&e](double scale) { return scale * std::sin(1.7 * ++e); };
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const std::string st = gridName(i, j);
      text.push_back(st);
      std::vector<std::string> near;
      for (auto [di, dj] : {std::pair{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}})
        if (i + di >= 0 && i + di < rows && j + dj >= 0 && j + dj < cols)
          near.push_back(gridName(i + di, j + dj));
      const double a0 = kvt::inverseCoor(truth[st], truth[near[0]]).azimuth;
      for (const auto& t : near) {
        const double a = kvt::inverseCoor(truth[st], truth[t]).azimuth;
        const double r = kvt::normRadC(a - a0 + noise(1.5) / kvt::kSecondsPerRadian);
        text.push_back(t + ",L," + kvt::fmtNum(20, 7, kvt::rad2dms(r)));
      }
      for (std::size_t k = 0; k < 2; ++k) {
        const double d = kvt::pointDist(truth[st], truth[near[k]]) + noise(0.002);
        text.push_back(near[k] + ",S," + kvt::fmtNum(20, 4, d));
      }
    }
  return text;
}

}  // namespace kvt::bench
