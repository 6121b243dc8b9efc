// The statistics of every observation (redundancy numbers, w- and τ-tests, minimal detectable
// biases, external reliability) after the adjustment of simulated plane direction-distance
// grids on the sparse path: the external reliability is formed from the columns of Qxx, one
// solution with the held factor per unknown (it is formed only up to kObsExtMaxUnknowns
// unknowns), beside the route of one solution per observation (BM_ObsStatsPlaneGridBySolutions);
// the ratio of the two is the figure. The adjustment itself is outside the timing.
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
#include "bench_grids.h"
#include "bench_util.h"
#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"
#include "plane/plane_net.h"

namespace {

using kvt::bench::planeGrid;

void obsStatsPlaneGrid(benchmark::State& state, bool bySolutions) {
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
    if (!(bySolutions ? kvt::obs_detail::obsStatistics(a, layout, s, -1)
                      : kvt::obsStatistics(a, layout, s))) {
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

void BM_ObsStatsPlaneGrid(benchmark::State& state) { obsStatsPlaneGrid(state, false); }
void BM_ObsStatsPlaneGridBySolutions(benchmark::State& state) { obsStatsPlaneGrid(state, true); }

void gridSizes(benchmark::internal::Benchmark* b) {
  b->Arg(22);                                     // 484 points
  if (!kvt::bench::smoke()) b->Arg(35)->Arg(40);  // 1 225 and 1 600 points
}

}  // namespace

BENCHMARK(BM_ObsStatsPlaneGrid)->Apply(gridSizes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ObsStatsPlaneGridBySolutions)
    ->Apply(gridSizes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_MAIN();
