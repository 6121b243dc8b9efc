// Plane network adjustment on grids of growing size: the whole run (reading, approximate
// coordinates, iterated adjustment) against one inversion of the same network's normal matrix,
// which is the least any adjustment must do.
//
// Each iteration adjusts the network and then inverts its final normal matrix, so both are
// timed in the same moments of a shared machine (processor time of the process, std::clock).
// The summary gives the best time of each, their ratio, the coordinate rounds and the largest
// distance of an adjusted point from its true place. The ratio should stay near the number of
// coordinate rounds plus a little: a piece of the run that grows faster than the inversion (it
// has happened to the approximate coordinates) shows as a ratio growing with the grid.
// KVT_BENCH_SMOKE=1 runs the smallest grid once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "plane/plane_net.h"
#include "bench_util.h"
#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "foundations/matrix.h"
#include "foundations/numtext.h"

namespace {

using kvt::bench::col;
using kvt::bench::smoke;

std::string name(int i, int j) { return "P" + std::to_string(i) + "_" + std::to_string(j); }

// side × side stations 500 m apart, four known corners, directions to four or five neighbours
// and two distances at every station, with small deterministic errors.
struct Grid {
  std::vector<std::string> text;
  std::map<std::string, kvt::coor_2> truth;
};

Grid grid(int side) {
  Grid g;
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j)
      g.truth[name(i, j)] = {10000.0 + 500.0 * i + 37.0 * std::sin(i * 7.0 + j),
                             20000.0 + 500.0 * j + 41.0 * std::cos(i + j * 3.0)};
  g.text.push_back("1.8,2,2");
  for (const auto& k :
       {name(0, 0), name(0, side - 1), name(side - 1, 0), name(side - 1, side - 1)}) {
    const kvt::coor_2& p = g.truth[k];
    g.text.push_back(k + "," + kvt::fmtNum(20, 4, p.x) + "," + kvt::fmtNum(20, 4, p.y));
  }
  int e = 0;
  auto noise = [&e](double scale) { return scale * std::sin(1.7 * ++e); };
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) {
      const std::string st = name(i, j);
      g.text.push_back(st);
      std::vector<std::string> near;
      for (auto [di, dj] : {std::pair{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}})
        if (i + di >= 0 && i + di < side && j + dj >= 0 && j + dj < side)
          near.push_back(name(i + di, j + dj));
      const double a0 = kvt::inverseCoor(g.truth[st], g.truth[near[0]]).azimuth;
      for (const auto& t : near) {
        const double a = kvt::inverseCoor(g.truth[st], g.truth[t]).azimuth;
        const double r = kvt::normRadC(a - a0 + noise(1.5) / kvt::kSecondsPerRadian);
        g.text.push_back(t + ",L," + kvt::fmtNum(20, 7, kvt::rad2dms(r)));
      }
      for (std::size_t k = 0; k < 2; ++k) {
        const double d = kvt::pointDist(g.truth[st], g.truth[near[k]]) + noise(0.002);
        g.text.push_back(near[k] + ",S," + kvt::fmtNum(20, 4, d));
      }
    }
  return g;
}

double seconds(std::clock_t a, std::clock_t b) { return double(b - a) / CLOCKS_PER_SEC; }

struct Result {
  int side = 0, unknowns = 0, observations = 0, rounds = 0;
  double adjust = INFINITY, inverse = INFINITY;  // best seconds
  double worst = 0.0;                            // largest distance from the true place, m
  bool ok = false;
};
std::vector<Result> results;

void BM_planeGrid(benchmark::State& state) {
  const int side = int(state.range(0));
  const Grid g = grid(side);
  Result res;
  res.side = side;
  for (auto _ : state) {
    auto t0 = std::clock();
    kvt::TplaneNetAdjust a(g.text);
    a.solverChoice = kvt::solverPath::dense;  // the dense path against its own inversion
    a.adjust();
    auto t1 = std::clock();
    res.adjust = std::min(res.adjust, seconds(t0, t1));
    state.SetIterationTime(seconds(t0, t1));
    res.ok = a.adjustStatus == 1;
    if (!res.ok) {
      state.SkipWithError("the grid network did not adjust");
      break;
    }
    res.unknowns = int(a.Bt.cols());
    res.observations = int(a.Bt.rows());
    res.rounds = a.coordinateRounds;
    res.worst = 0.0;
    for (const auto& [n, p] : g.truth) {
      const kvt::coor_2 c = a.pointCoor(a.pntIndex(n));
      res.worst = std::max(res.worst, std::hypot(c.x - p.x, c.y - p.y));
    }
    kvt::onearray p(a.Pt.rows());
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = a.weight(i);
    const kvt::twoarray n = kvt::BTPB(a.Bt, p);
    kvt::twoarray q;
    t0 = std::clock();
    const bool inv = kvt::matrix_1(n, q);
    benchmark::DoNotOptimize(q.data());
    t1 = std::clock();
    if (inv) res.inverse = std::min(res.inverse, seconds(t0, t1));
  }
  state.counters["unknowns"] = res.unknowns;
  state.counters["adjust/inverse"] = res.adjust / res.inverse;
  results.push_back(res);
}

void printSummary() {
  if (results.empty()) return;
  std::string out =
      "\ngrid   unknowns  observations  rounds  adjust ms  inverse ms  adjust/inverse  worst mm\n";
  for (const Result& r : results) {
    if (!r.ok) continue;
    out += col(std::to_string(r.side) + "x" + std::to_string(r.side), 5) +
           col(std::to_string(r.unknowns), 10) + col(std::to_string(r.observations), 14) +
           col(std::to_string(r.rounds), 8) + col(kvt::fmtNum(12, 1, r.adjust * 1e3), 11) +
           col(kvt::fmtNum(12, 1, r.inverse * 1e3), 12) +
           col(kvt::fmtNum(12, 2, r.adjust / r.inverse), 16) +
           col(kvt::fmtNum(12, 2, r.worst * 1e3), 10) + "\n";
  }
  std::fputs(out.c_str(), stdout);
}

void registerCases() {
  const std::vector<int> sides = smoke() ? std::vector<int>{8} : std::vector<int>{10, 18, 26};
  for (int s : sides)
    benchmark::RegisterBenchmark("plane_net/grid", BM_planeGrid)
        ->Arg(s)
        ->Iterations(smoke() ? 1 : 3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  registerCases();
  benchmark::RunSpecifiedBenchmarks();
  printSummary();
  benchmark::Shutdown();
  return 0;
}
