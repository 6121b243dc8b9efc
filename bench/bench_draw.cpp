// Drawings of many named points: converting text-graphics lines into a DXF drawing, where every
// "PN", "BN" and "TN" line looks its points up by name. The time per line should stay flat as
// the drawing grows (a look-up that scans the names grows with the square of the points).
// KVT_BENCH_SMOKE=1 runs the smallest drawing once.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_util.h"
#include "graphics/cad_map.h"
#include "graphics/text_graphics.h"

namespace {

// n points on a grid, each with a symbol, its name and a line to the point before it.
std::vector<std::string> drawing(int n) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(n) * 4);
  for (int i = 0; i < n; ++i) {
    const std::string name = "P" + std::to_string(i);
    lines.push_back(std::to_string(i) + "," + name + "," + std::to_string(1000 + 10 * (i / 100)) +
                    "," + std::to_string(2000 + 10 * (i % 100)) + ",0");
    lines.push_back("PN," + name + ",R,6,255");
    lines.push_back("TN," + name + ",2.5,0");
    if (i > 0) lines.push_back("BN,P" + std::to_string(i - 1) + "," + name + ",0");
  }
  return lines;
}

void BM_DxfOfNamedPoints(benchmark::State& state) {
  const std::vector<std::string> lines = drawing(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const kvt::TDxfDrawing d = kvt::mapToDxf(lines);
    benchmark::DoNotOptimize(d.entities.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(lines.size()));
}

void BM_NamedPointLookup(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  kvt::TNamedPoints ps;
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    names.push_back("p" + std::to_string(i));
    ps.add(names.back(), {double(i), double(i)});
  }
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ps.find(names[k]));
    k = (k + 7919) % names.size();
  }
}

void sizes(benchmark::internal::Benchmark* b) {
  if (kvt::bench::smoke()) {
    b->Arg(1000)->Iterations(1);
    return;
  }
  b->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_DxfOfNamedPoints)->Apply(sizes);
BENCHMARK(BM_NamedPointLookup)->Arg(1000)->Arg(20000);

BENCHMARK_MAIN();
