// The deformation analysis: the symmetric eigen-decomposition against LAPACK's dsyevd (the
// ratio KVT/LAPACK of the same matrix in the same iteration), and the whole analysis of two
// campaigns of m points with three moved (the localisation's three removals included).
//
// KVT_BENCH_SMOKE=1 keeps only the smallest sizes.
#include <benchmark/benchmark.h>
#include <lapacke.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "deform/congruence.h"
#include "deform/sym_eigen.h"
#include "foundations/matrix.h"

using kvt::twoarray;

namespace {

bool smoke() { return std::getenv("KVT_BENCH_SMOKE") != nullptr; }

// A covariance-like matrix: B·Bᵀ/n + 10⁻³·I of a normal B, in m² (mm-level).
twoarray covariance(std::size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> z;
  twoarray B(n, n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) B[i][j] = z(rng) * 1e-3;
  twoarray C = kvt::mul_matrix1(B, kvt::matrixT(B));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) C[i][j] /= static_cast<double>(n);
    C[i][i] += 1e-9;
  }
  return C;
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void BM_EigenAgainstLapack(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const twoarray C = covariance(n, 7);
  double kvtBest = 1e300, lapackBest = 1e300;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    kvt::TsymEigen e;
    benchmark::DoNotOptimize(kvt::symmetricEigen(C, e));
    const auto t1 = std::chrono::steady_clock::now();
    std::vector<double> a(n * n), w(n);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) a[i * n + j] = C[i][j];
    const auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(LAPACKE_dsyevd(LAPACK_ROW_MAJOR, 'V', 'U', static_cast<int>(n),
                                            a.data(), static_cast<int>(n), w.data()));
    const auto t3 = std::chrono::steady_clock::now();
    kvtBest = std::min(kvtBest, seconds(t0, t1));
    lapackBest = std::min(lapackBest, seconds(t2, t3));
  }
  state.counters["kvt_ms"] = kvtBest * 1e3;
  state.counters["lapack_ms"] = lapackBest * 1e3;
  state.counters["ratio"] = kvtBest / lapackBest;
}

// Two campaigns of m points on a 4 km square, independent covariances, three points moved
// 20 mm; no point held, so the differences are referred to all points.
void BM_DeformAnalysis(benchmark::State& state) {
  const auto m = static_cast<std::size_t>(state.range(0));
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(0.0, 4000.0);
  kvt::TnetResultData a, b;
  for (std::size_t i = 0; i < m; ++i) {
    a.names.push_back("P" + std::to_string(i));
    a.coords.push_back({3378000.0 + u(rng), 502000.0 + u(rng)});
  }
  b.names = a.names;
  b.coords = a.coords;
  for (std::size_t k : {std::size_t{1}, m / 3, m / 2}) b.coords[k].x += 0.020;
  a.Q = covariance(2 * m, 1);
  b.Q = covariance(2 * m, 2);
  for (auto _ : state) {
    kvt::TdeformResult r;
    kvt::TinputError e;
    benchmark::DoNotOptimize(
        kvt::deformAnalysis(a, "a.bin", b, "b.bin", kvt::TdeformOptions{}, r, e));
    state.counters["removed"] = static_cast<double>(r.tests.size() - 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = smoke();
  for (int n : {100, 300, 600}) {
    if (quick && n > 100) break;
    benchmark::RegisterBenchmark("EigenAgainstLapack", BM_EigenAgainstLapack)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(quick ? 1 : 5);
  }
  for (int m : {50, 150, 300}) {
    if (quick && m > 50) break;
    benchmark::RegisterBenchmark("DeformAnalysis", BM_DeformAnalysis)
        ->Arg(m)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(quick ? 1 : 3);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
