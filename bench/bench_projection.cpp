// Gauss-Krüger grid conversion throughput: TEllipse::BL2xy and xy2BL against PROJ's tmerc
// (its default, exact algorithm, through the C API on the same arrays of points).
//
// Each iteration converts the same batch of points with KVT and with PROJ one after the other,
// so both are timed in the same moments of a shared machine; the time is the processor time of
// the process (std::clock), which waiting for a busy processor does not inflate. The summary
// gives the best time per point of each, the throughput ratio KVT/PROJ and the largest
// difference between the two results (mm). KVT_BENCH_SMOKE=1 runs a small batch once.
#include <benchmark/benchmark.h>
#include <proj.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "foundations/numtext.h"
#include "geodesy/ellipsoid.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;
constexpr double kLo = 117.0 * kDeg;

using kvt::bench::col;
using kvt::bench::smoke;

struct Batch {
  std::vector<double> B, L;  // radians
  std::vector<double> x, y;  // grid of the same points (KVT)
};

const Batch& batch() {
  static const Batch b = [] {
    Batch r;
    const std::size_t n = smoke() ? 2000 : 200000;
    std::mt19937 gen(17);
    std::uniform_real_distribution<double> lat(18, 54), dl(-3, 3);
    kvt::TEllipse e(2000);
    for (std::size_t i = 0; i < n; ++i) {
      r.B.push_back(lat(gen) * kDeg);
      r.L.push_back(kLo + dl(gen) * kDeg);
      const kvt::coor_2 xy = e.BL2xy({r.B.back(), r.L.back()}, kLo, 500000);
      r.x.push_back(xy.x);
      r.y.push_back(xy.y);
    }
    return r;
  }();
  return b;
}

struct Result {
  std::string name;
  double kvt = INFINITY, proj = INFINITY;  // best seconds per batch
  double diff = 0;                         // largest |KVT − PROJ|, m
  std::size_t n = 0;
};
std::vector<Result> results;

double seconds(std::clock_t a, std::clock_t b) { return double(b - a) / CLOCKS_PER_SEC; }

PJ* makeTmerc(PJ_CONTEXT* ctx) {
  return proj_create(
      ctx, "+proj=tmerc +lat_0=0 +lon_0=117 +k=1 +x_0=500000 +y_0=0 +ellps=GRS80 +units=m");
}

void BM_projection(benchmark::State& state) {
  const bool forward = state.range(0) == 0;
  const Batch& b = batch();
  const std::size_t n = b.B.size();
  kvt::TEllipse e(2000);
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* tm = makeTmerc(ctx);
  if (!tm) {
    state.SkipWithError("PROJ could not create tmerc");
    proj_context_destroy(ctx);
    return;
  }
  Result res{forward ? "BL2xy" : "xy2BL"};
  res.n = n;
  std::vector<double> ox(n), oy(n), px(n), py(n);
  for (auto _ : state) {
    auto t0 = std::clock();
    if (forward) {
      for (std::size_t i = 0; i < n; ++i) {
        const kvt::coor_2 p = e.BL2xy({b.B[i], b.L[i]}, kLo, 500000);
        ox[i] = p.x;
        oy[i] = p.y;
      }
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        const kvt::coor_2 p = e.xy2BL({b.x[i], b.y[i]}, kLo, 500000);
        ox[i] = p.x;
        oy[i] = p.y;
      }
    }
    benchmark::DoNotOptimize(ox.data());
    auto t1 = std::clock();
    res.kvt = std::min(res.kvt, seconds(t0, t1));
    state.SetIterationTime(seconds(t0, t1));

    // PROJ works in place on (longitude, latitude) in radians, or (easting, northing).
    t0 = std::clock();
    if (forward) {
      std::copy(b.L.begin(), b.L.end(), px.begin());
      std::copy(b.B.begin(), b.B.end(), py.begin());
    } else {
      std::copy(b.y.begin(), b.y.end(), px.begin());
      std::copy(b.x.begin(), b.x.end(), py.begin());
    }
    proj_trans_generic(tm, forward ? PJ_FWD : PJ_INV, px.data(), sizeof(double), n, py.data(),
                       sizeof(double), n, nullptr, 0, 0, nullptr, 0, 0);
    benchmark::DoNotOptimize(px.data());
    t1 = std::clock();
    res.proj = std::min(res.proj, seconds(t0, t1));
  }
  kvt::TEllipse ref(2000);
  for (std::size_t i = 0; i < n; ++i) {
    double d;
    if (forward) {
      d = std::hypot(ox[i] - py[i], oy[i] - px[i]);
    } else {
      d = std::hypot((ox[i] - py[i]) * ref.M(ox[i]),
                     (oy[i] - px[i]) * ref.N(ox[i]) * std::cos(ox[i]));
    }
    res.diff = std::max(res.diff, d);
  }
  state.counters["PROJ/KVT"] = res.proj / res.kvt;
  state.counters["points"] = double(n);
  results.push_back(res);
  proj_destroy(tm);
  proj_context_destroy(ctx);
}

void printSummary() {
  if (results.empty()) return;
  std::string out =
      "\nconversion   points  KVT ns/pt  PROJ ns/pt  throughput KVT/PROJ  max |KVT-PROJ| mm\n";
  for (const Result& r : results) {
    const double nk = r.kvt / r.n * 1e9, np = r.proj / r.n * 1e9;
    out += r.name + std::string(10 - r.name.size(), ' ') + col(kvt::fmtNum(12, 0, double(r.n)), 9) +
           col(kvt::fmtNum(12, 1, nk), 11) + col(kvt::fmtNum(12, 1, np), 12) +
           col(kvt::fmtNum(12, 2, r.proj / r.kvt), 21) + col(kvt::fmtNum(12, 4, r.diff * 1e3), 19) +
           "\n";
  }
  std::fputs(out.c_str(), stdout);
}

void registerCases() {
  const int iters = smoke() ? 1 : 20;
  for (int dir : {0, 1})
    benchmark::RegisterBenchmark(dir == 0 ? "projection/BL2xy" : "projection/xy2BL", BM_projection)
        ->Arg(dir)
        ->Iterations(iters)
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
