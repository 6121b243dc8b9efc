// matrix_1 against LAPACK (OpenBLAS): dpotrf+dpotri and dgetrf+dgetri.
//
// Cases: a dense symmetric positive definite matrix, the normal matrix of a simulated plane
// network (points on a jittered grid, each observed by distances and directions to its nearest
// neighbours, numbered in the order their shuffled names sort), and a dense non-symmetric
// matrix. Each iteration runs the three inversions one after another on the same input, so the
// ratios come from the same moments of a shared machine; the summary at the end gives, per case,
// the best times, the ratios KVT/LAPACK and max|A·A⁻¹ − I| of every result.
//
// KVT_BENCH_SMOKE=1 keeps only n = 300 and one iteration.
//
// OpenBLAS picks its kernels by processor model; a model newer than the library falls back to
// its oldest x86-64 kernels (reported as "Prescott"), several times slower than it can be. Then
// the program restarts itself with OPENBLAS_CORETYPE naming the widest kernels the processor
// runs, so the reference is the best this OpenBLAS can do here. Idle threads of both libraries
// are told to sleep at once instead of spinning (OPENBLAS_THREAD_TIMEOUT at its minimum,
// OMP_WAIT_POLICY=passive): on a machine shared with other work a spinning idle thread takes
// the processor from the working ones, and the times then measure the scheduler rather than the
// code (OpenBLAS's threads otherwise spin for about 0.1 s after each call, into the KVT run that
// follows).
#include <benchmark/benchmark.h>
#include <cblas.h>
#include <lapacke.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#if defined(__linux__) && defined(__GNUC__) && defined(__x86_64__)
#include <unistd.h>
#define KVT_BENCH_CORETYPE 1
#endif

#include "bench_util.h"
#include "foundations/angles.h"
#include "foundations/matrix.h"
#include "foundations/numtext.h"

using kvt::twoarray;

namespace {

enum class Kind { denseSpd, network, general };

const char* kindName(Kind k) {
  switch (k) {
    case Kind::denseSpd: return "dense-spd";
    case Kind::network: return "network";
    case Kind::general: return "general";
  }
  return "?";
}

// A = M·Mᵀ/n + 0.01·I with M uniform in [-1, 1]: condition number in the thousands.
twoarray makeDenseSpd(int n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> m(std::size_t(n) * n);
  for (double& v : m) v = u(gen);
  twoarray a(n, n);
  cblas_dsyrk(CblasRowMajor, CblasLower, CblasNoTrans, n, n, 1.0 / n, m.data(), n, 0.0, a.data(),
              n);
  for (int i = 0; i < n; ++i) {
    a[i][i] += 0.01;
    for (int j = 0; j < i; ++j) a[j][i] = a[i][j];
  }
  return a;
}

twoarray makeGeneral(int n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  twoarray a(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a[i][j] = u(gen) + (i == j ? 2.0 : 0.0);
  return a;
}

// Normal matrix of a plane network with n/2 new points, two unknowns (x, y, in mm) each.
// Every station observes distances (2 mm + 2 ppm) and directions (2″, orientation unknown
// eliminated station by station) to its 4-8 nearest neighbours; two points carry coordinate
// observations that fix the datum. The unknowns follow the sorted point names, which are
// shuffled against the geometry, so neighbours are far apart in the matrix.
twoarray makeNetwork(int n, unsigned seed) {
  const int m = n / 2;
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> jit(-30, 30);
  const int side = int(std::ceil(std::sqrt(double(m))));
  std::vector<double> px(m), py(m);
  for (int k = 0; k < m; ++k) {
    px[k] = (k % side) * 100.0 + jit(gen);
    py[k] = (k / side) * 100.0 + jit(gen);
  }
  // Names P1..Pm handed out at random; the unknowns follow the names in text order.
  std::vector<int> label(m);
  std::iota(label.begin(), label.end(), 1);
  std::shuffle(label.begin(), label.end(), gen);
  std::vector<std::string> name(m);
  for (int k = 0; k < m; ++k) name[k] = "P" + std::to_string(label[k]);
  std::vector<int> byName(m);
  std::iota(byName.begin(), byName.end(), 0);
  std::sort(byName.begin(), byName.end(), [&](int a, int b) { return name[a] < name[b]; });
  std::vector<int> slot(m);
  for (int r = 0; r < m; ++r) slot[byName[r]] = r;

  twoarray nm(n, n);
  auto addOuter = [&](const std::vector<std::pair<int, double>>& a, double p) {
    for (const auto& [i, ai] : a)
      for (const auto& [j, aj] : a) {
        if (j > i) continue;
        const double v = p * ai * aj;
        nm[i][j] += v;
        if (i != j) nm[j][i] += v;
      }
  };
  const double rho = kvt::kSecondsPerRadian;
  std::uniform_int_distribution<int> count(4, 8);
  for (int s = 0; s < m; ++s) {
    std::vector<int> others;
    for (int t = 0; t < m; ++t)
      if (t != s) others.push_back(t);
    const int k = std::min<int>(count(gen), int(others.size()));
    std::partial_sort(others.begin(), others.begin() + k, others.end(), [&](int a, int b) {
      return std::hypot(px[a] - px[s], py[a] - py[s]) < std::hypot(px[b] - px[s], py[b] - py[s]);
    });
    const int xs = 2 * slot[s], ys = xs + 1;
    std::vector<double> dirSum(n, 0.0);  // sum of p·a over the station's directions
    const double pDir = 1.0 / (2.0 * 2.0);
    for (int q = 0; q < k; ++q) {
      const int t = others[q];
      const int xt = 2 * slot[t], yt = xt + 1;
      const double dx = px[t] - px[s], dy = py[t] - py[s], d = std::hypot(dx, dy);
      const double sd = 2.0 + 2e-6 * d * 1000.0;
      addOuter({{xs, -dx / d}, {ys, -dy / d}, {xt, dx / d}, {yt, dy / d}}, 1.0 / (sd * sd));
      const double c = rho / (d * d * 1000.0);  // seconds per mm
      const std::vector<std::pair<int, double>> dir{
          {xs, dy * c}, {ys, -dx * c}, {xt, -dy * c}, {yt, dx * c}};
      addOuter(dir, pDir);
      for (const auto& [i, ai] : dir) dirSum[i] += pDir * ai;
    }
    // Eliminating the station's orientation unknown: N -= g·gᵀ / Σp.
    std::vector<std::pair<int, double>> g;
    for (int i = 0; i < n; ++i)
      if (dirSum[i] != 0.0) g.push_back({i, dirSum[i]});
    addOuter(g, -1.0 / (pDir * k));
  }
  for (int s : {0, m - 1})
    for (int i : {2 * slot[s], 2 * slot[s] + 1}) nm[i][i] += 100.0;
  return nm;
}

const twoarray& caseMatrix(Kind kind, int n) {
  static std::map<std::pair<int, int>, twoarray> cache;
  auto key = std::make_pair(int(kind), n);
  auto it = cache.find(key);
  if (it == cache.end()) {
    twoarray a = kind == Kind::denseSpd  ? makeDenseSpd(n, 7 + n)
                 : kind == Kind::network ? makeNetwork(n, 11 + n)
                                         : makeGeneral(n, 13 + n);
    it = cache.emplace(key, std::move(a)).first;
  }
  return it->second;
}

// max|A·X − I| with OpenBLAS's product.
double residual(const twoarray& a, const double* x) {
  const int n = int(a.rows());
  std::vector<double> r(std::size_t(n) * n);
  cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, n, n, n, 1.0, a.data(), n, x, n, 0.0,
              r.data(), n);
  double worst = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      worst = std::max(worst, std::fabs(r[std::size_t(i) * n + j] - (i == j ? 1.0 : 0.0)));
  return worst;
}

struct Result {
  Kind kind;
  int n;
  double kvt = INFINITY, potri = INFINITY, getri = INFINITY;  // best seconds
  double errKvt = NAN, errPotri = NAN, errGetri = NAN;
  bool kvtOk = true;
  kvt::InverseMethod route = kvt::InverseMethod::automatic;
};
std::vector<Result> results;

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void BM_inverse(benchmark::State& state) {
  const Kind kind = Kind(state.range(0));
  const int n = int(state.range(1));
  const twoarray& a = caseMatrix(kind, n);
  Result res{kind, n};
  twoarray inv;
  std::vector<double> w(std::size_t(n) * n), wPotri, wGetri;
  std::vector<lapack_int> ipiv(n);
  const bool spd = kind != Kind::general;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    twoarray x;
    // matrix_1's own call, which also tells the route it took.
    const bool ok = kvt::invertBy(a, x, kvt::InverseMethod::automatic, &res.route);
    auto t1 = std::chrono::steady_clock::now();
    res.kvt = std::min(res.kvt, seconds(t0, t1));
    res.kvtOk = res.kvtOk && ok;
    state.SetIterationTime(seconds(t0, t1));
    inv = std::move(x);
    // The buffer is row-major; symmetric input reads the same in LAPACK's column order, and for
    // a general matrix the column-major inverse of Aᵀ is A⁻¹ read row by row.
    if (spd) {
      t0 = std::chrono::steady_clock::now();
      std::memcpy(w.data(), a.data(), w.size() * sizeof(double));
      lapack_int info = LAPACKE_dpotrf(LAPACK_COL_MAJOR, 'L', n, w.data(), n);
      if (info == 0) info = LAPACKE_dpotri(LAPACK_COL_MAJOR, 'L', n, w.data(), n);
      t1 = std::chrono::steady_clock::now();
      res.potri = std::min(res.potri, seconds(t0, t1));
      if (info != 0) state.SkipWithError("dpotrf/dpotri failed");
      wPotri = w;
    }
    t0 = std::chrono::steady_clock::now();
    std::memcpy(w.data(), a.data(), w.size() * sizeof(double));
    lapack_int info = LAPACKE_dgetrf(LAPACK_COL_MAJOR, n, n, w.data(), n, ipiv.data());
    if (info == 0) info = LAPACKE_dgetri(LAPACK_COL_MAJOR, n, w.data(), n, ipiv.data());
    t1 = std::chrono::steady_clock::now();
    res.getri = std::min(res.getri, seconds(t0, t1));
    if (info != 0) state.SkipWithError("dgetrf/dgetri failed");
    wGetri = w;
  }
  if (!res.kvtOk || inv.empty()) {
    state.SkipWithError("matrix_1 refused the matrix");
  } else {
    res.errKvt = residual(a, inv.data());
    if (spd) {
      // dpotri fills one triangle (the lower one in column order = the upper one by rows).
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j) wPotri[std::size_t(i) * n + j] = wPotri[std::size_t(j) * n + i];
      res.errPotri = residual(a, wPotri.data());
      state.counters["KVT/potri"] = res.kvt / res.potri;
    }
    res.errGetri = residual(a, wGetri.data());
    state.counters["KVT/getri"] = res.kvt / res.getri;
    state.counters["err"] = res.errKvt;
  }
  results.push_back(res);
}

void registerCases() {
  const bool smoke = kvt::bench::smoke();
  std::vector<int> sizes = smoke ? std::vector<int>{300} : std::vector<int>{300, 1000, 2000};
  for (Kind k : {Kind::denseSpd, Kind::network, Kind::general})
    for (int n : sizes) {
      const int iters = smoke ? 1 : n <= 300 ? 40 : n <= 1000 ? 8 : 4;
      benchmark::RegisterBenchmark((std::string("inverse/") + kindName(k)).c_str(), BM_inverse)
          ->Args({int(k), n})
          ->Iterations(iters)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
}

const char* routeName(kvt::InverseMethod m) {
  switch (m) {
    case kvt::InverseMethod::gaussJordan: return "Gauss-Jordan";
    case kvt::InverseMethod::symmetricDense: return "symmetric";
    case kvt::InverseMethod::symmetricSparse: return "sparse";
    case kvt::InverseMethod::automatic: break;
  }
  return "-";
}

const char* isaName(kvt::KernelIsa isa) {
  switch (isa) {
    case kvt::KernelIsa::avx512: return "AVX-512";
    case kvt::KernelIsa::avx2: return "AVX2";
    case kvt::KernelIsa::base: break;
  }
  return "baseline";
}

std::string sci(double x) {
  if (std::isnan(x)) return "-";
  char b[32];
  auto r = std::to_chars(b, b + sizeof b, x, std::chars_format::scientific, 1);
  return std::string(b, r.ptr);
}

using kvt::bench::col;

void printSummary() {
  if (results.empty()) return;
  std::string out = std::string("\nOpenBLAS kernels: ") + openblas_get_corename() +
                    ", KVT kernels: " + isaName(kvt::kernelIsa()) + "\n";
  out +=
      "case         n    KVT ms  potri ms  getri ms KVT/potri KVT/getri   err KVT "
      "err potri err getri  route\n";
  for (const Result& r : results) {
    const bool spd = r.kind != Kind::general;
    std::string line = kindName(r.kind);
    line += std::string(10 - line.size(), ' ');
    line += col(std::to_string(r.n), 5) + col(kvt::fmtNum(12, 2, r.kvt * 1e3), 10) +
            col(spd ? kvt::fmtNum(12, 2, r.potri * 1e3) : "-", 10) +
            col(kvt::fmtNum(12, 2, r.getri * 1e3), 10) +
            col(spd ? kvt::fmtNum(12, 2, r.kvt / r.potri) : "-", 10) +
            col(kvt::fmtNum(12, 2, r.kvt / r.getri), 10) + col(sci(r.errKvt), 10) +
            col(sci(r.errPotri), 10) + col(sci(r.errGetri), 10) + "  " + routeName(r.route);
    if (!r.kvtOk) line += "  (matrix_1 refused)";
    out += line + "\n";
  }
  std::fflush(stderr);
  std::fputs(out.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

#ifdef KVT_BENCH_CORETYPE
// Restarts the program with the OpenBLAS settings described at the top; returns when they are
// already in place or a restart is not possible.
void restartWithOpenBlasSettings(char** argv) {
  if (std::getenv("OPENBLAS_THREAD_TIMEOUT") != nullptr) return;
  setenv("OPENBLAS_THREAD_TIMEOUT", "4", 1);
  setenv("OMP_WAIT_POLICY", "passive", 0);
  if (std::getenv("OPENBLAS_CORETYPE") == nullptr &&
      std::string(openblas_get_corename()) == "Prescott") {
    __builtin_cpu_init();
    const char* core = __builtin_cpu_supports("avx512f") ? "SkylakeX"
                       : __builtin_cpu_supports("avx2")  ? "Haswell"
                                                         : nullptr;
    if (core != nullptr) setenv("OPENBLAS_CORETYPE", core, 1);
  }
  execv("/proc/self/exe", argv);
}
#endif

int main(int argc, char** argv) {
#ifdef KVT_BENCH_CORETYPE
  restartWithOpenBlasSettings(argv);
#endif
  benchmark::Initialize(&argc, argv);
  registerCases();
  benchmark::RunSpecifiedBenchmarks();
  printSummary();
  benchmark::Shutdown();
  return 0;
}
