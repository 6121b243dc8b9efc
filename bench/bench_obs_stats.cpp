// The statistics of every observation (redundancy numbers, w- and τ-tests, minimal detectable
// biases, external reliability) after the adjustment of simulated plane direction-distance
// grids on the sparse path: the external reliability takes one solution with the held factor
// per observation, which is why it is formed only up to kObsExtMaxUnknowns unknowns. The
// adjustment itself is outside the timing.
//
//   bench_obs_stats                 grids of 484, 1 225 and 1 600 points, 1 444 to 4 792
//                                   unknowns (points and orientations)
//   KVT_BENCH_SMOKE=1 …             the smallest grid only
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "adjust/obs_stats.h"
#include "bench_util.h"
#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"
#include "plane/plane_net.h"

namespace {

std::string name(int i, int j) { return "P" + std::to_string(i) + "_" + std::to_string(j); }

// rows × cols stations 500 m apart, the four corners known, directions to four or five
// neighbours and two distances at every station, with small deterministic errors.
std::vector<std::string> planeGrid(int rows, int cols) {
  std::map<std::string, kvt::coor_2> truth;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j)
      truth[name(i, j)] = {10000.0 + 500.0 * i + 37.0 * std::sin(i * 7.0 + j),
                           20000.0 + 500.0 * j + 41.0 * std::cos(i + j * 3.0)};
  std::vector<std::string> text{"1.8,2,2"};
  for (const auto& k :
       {name(0, 0), name(0, cols - 1), name(rows - 1, 0), name(rows - 1, cols - 1)}) {
    const kvt::coor_2& p = truth[k];
    text.push_back(k + "," + kvt::fmtNum(20, 4, p.x) + "," + kvt::fmtNum(20, 4, p.y));
  }
  int e = 0;
  auto noise = [&e](double scale) { return scale * std::sin(1.7 * ++e); };
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const std::string st = name(i, j);
      text.push_back(st);
      std::vector<std::string> near;
      for (auto [di, dj] : {std::pair{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}})
        if (i + di >= 0 && i + di < rows && j + dj >= 0 && j + dj < cols)
          near.push_back(name(i + di, j + dj));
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

void BM_ObsStatsPlaneGrid(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  kvt::TplaneNetAdjust a(planeGrid(side, side));
  a.solverChoice = kvt::solverPath::sparse;
  a.adjust();
  if (a.adjustStatus <= 0) {
    state.SkipWithError("the adjustment failed");
    return;
  }
  const kvt::TobsLayout layout = a.obsLayout();
  double sumR = 0.0;
  bool ext = false;
  for (auto _ : state) {
    kvt::TobsStats s;
    if (!kvt::obsStatistics(a, layout, s)) {
      state.SkipWithError("no statistics");
      return;
    }
    sumR = s.sumR;
    ext = s.extComputed;
    benchmark::DoNotOptimize(s.obs.data());
  }
  state.counters["unknowns"] = static_cast<double>(a.designCols());
  state.counters["observations"] = static_cast<double>(a.Lt.rows());
  state.counters["sum_r_minus_f"] = sumR - a.freedoms;
  state.counters["ext"] = ext ? 1.0 : 0.0;
}

}  // namespace

BENCHMARK(BM_ObsStatsPlaneGrid)
    ->Apply([](benchmark::internal::Benchmark* b) {
      b->Arg(22);                                     // 484 points
      if (!kvt::bench::smoke()) b->Arg(35)->Arg(40);  // 1 225 and 1 600 points
    })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_MAIN();
