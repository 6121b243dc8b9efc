// Matrix inversion.
//
// Three routes, all refusing a matrix that is singular to working precision (a pivot at or below
// 16·n·eps·||A||inf):
// - Gauss-Jordan with partial pivoting, for any square matrix. Blocked: a panel of columns is
//   eliminated row by row, then the rest of the matrix receives the panel's combined transform
//   as one matrix product, spread over the threads by row blocks.
// - Symmetric elimination (the sweep operator) for symmetric positive definite matrices: the
//   same Gauss-Jordan steps without row exchanges, kept symmetric, so only the lower triangle is
//   updated: half the work of the general route.
// - For sparse symmetric positive definite matrices (normal matrices of networks): a
//   fill-reducing order (minimum degree), a Cholesky factor in dense panels, and the inverse
//   built from the factor panel by panel, from the last one back.
// matrix_1 takes the symmetric routes only when the matrix is exactly symmetric, and falls back
// to pivoted Gauss-Jordan whenever a symmetric route meets a pivot it cannot use.
//
// Every element of every result is computed by the same sequence of operations whatever the
// number of threads or the width of the vector instructions, so results are reproducible.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "foundations/matrix.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(_WIN32)
// Wider vectors (AVX2, AVX-512) are compiled in next to the baseline and chosen at run time;
// not on Windows, where the compiler does not align their stack spills.
#define KVT_X86_LEVELS 1
#include <immintrin.h>
#endif

#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace kvt {

namespace {

// ------------------------------------------------------------------------------------------
// Vector kernels. The hot loops are written once over a small vector type and compiled for
// several instruction-set levels; the level is chosen at run time.

#if defined(__GNUC__)
#define KVT_INLINE inline __attribute__((always_inline))
#define KVT_UNROLL _Pragma("GCC unroll 32")
template <int W>
struct Lanes;
template <>
struct Lanes<2> {
  typedef double T __attribute__((vector_size(16)));
  typedef double U __attribute__((vector_size(16), aligned(8), may_alias));
};
template <>
struct Lanes<4> {
  typedef double T __attribute__((vector_size(32)));
  typedef double U __attribute__((vector_size(32), aligned(8), may_alias));
};
template <>
struct Lanes<8> {
  typedef double T __attribute__((vector_size(64)));
  typedef double U __attribute__((vector_size(64), aligned(8), may_alias));
};
constexpr int kBaseLanes = 2;
#else
#define KVT_INLINE inline
#define KVT_UNROLL
template <int W>
struct Lanes;
constexpr int kBaseLanes = 1;
#endif
template <>
struct Lanes<1> {
  using T = double;
  using U = double;
};

template <int W>
KVT_INLINE typename Lanes<W>::T vload(const double* p) {
  return *reinterpret_cast<const typename Lanes<W>::U*>(p);
}
template <int W>
KVT_INLINE void vstore(double* p, const typename Lanes<W>::T& v) {
  *reinterpret_cast<typename Lanes<W>::U*>(p) = v;
}

// C (mc x nc, stride ldc) += A·B where A is packed in panels of MR rows (for each k, MR values)
// and B in panels of NR columns (for each k, NR values), both padded with zeros. Each element
// is C + (((0 + a0·b0) + a1·b1) + ...), in that order.
struct TileTask {
  int kc = 0;
  const double* ap = nullptr;
  int mc = 0;
  const double* bp = nullptr;
  int nc = 0;
  double* c = nullptr;
  std::size_t ldc = 0;
  // With lower set, tiles lying wholly right of the diagonal are skipped; diag is the global
  // row index of C's first row minus the global column index of C's first column.
  bool lower = false;
  std::ptrdiff_t diag = 0;
};

template <int W, int MR, int NV>
KVT_INLINE void microTile(int kc, const double* a, const double* b, double* c, std::size_t ldc,
                          int mr, int nr) {
  using T = typename Lanes<W>::T;
  constexpr int NR = W * NV;
  T acc[MR][NV];
  KVT_UNROLL
  for (int r = 0; r < MR; ++r) {
    KVT_UNROLL
    for (int v = 0; v < NV; ++v) acc[r][v] = T{};
  }
  for (int k = 0; k < kc; ++k) {
    T bv[NV];
    KVT_UNROLL
    for (int v = 0; v < NV; ++v) bv[v] = vload<W>(b + k * NR + v * W);
    KVT_UNROLL
    for (int r = 0; r < MR; ++r) {
      const double av = a[k * MR + r];
      KVT_UNROLL
      for (int v = 0; v < NV; ++v) acc[r][v] += bv[v] * av;
    }
  }
  if (mr == MR && nr == NR) {
    KVT_UNROLL
    for (int r = 0; r < MR; ++r) {
      KVT_UNROLL
      for (int v = 0; v < NV; ++v) {
        double* p = c + r * ldc + v * W;
        vstore<W>(p, vload<W>(p) + acc[r][v]);
      }
    }
  } else {
    double tmp[MR * NR];
    KVT_UNROLL
    for (int r = 0; r < MR; ++r) {
      KVT_UNROLL
      for (int v = 0; v < NV; ++v) vstore<W>(tmp + r * NR + v * W, acc[r][v]);
    }
    for (int r = 0; r < mr; ++r)
      for (int j = 0; j < nr; ++j) c[r * ldc + j] += tmp[r * NR + j];
  }
}

template <int W, int MR, int NV>
KVT_INLINE void runTiles(const TileTask& t) {
  constexpr int NR = W * NV;
  for (int j = 0; j < t.nc; j += NR) {
    const double* bp = t.bp + std::size_t(j / NR) * t.kc * NR;
    const int nr = std::min(NR, t.nc - j);
    for (int i = 0; i < t.mc; i += MR) {
      const int mr = std::min(MR, t.mc - i);
      if (t.lower && j > i + mr - 1 + t.diag) continue;
      microTile<W, MR, NV>(t.kc, t.ap + std::size_t(i / MR) * t.kc * MR, bp, t.c + i * t.ldc + j,
                           t.ldc, mr, nr);
    }
  }
}

// C (mc x nc) = A·B, or C += A·B, with A packed as for TileTask, row k of B read from brows[k]
// and row r of C at crows[r] (columns 0 .. nc-1; nothing past them is touched). Same order of
// operations as TileTask.
struct RowsTask {
  int kc = 0;
  const double* ap = nullptr;
  int mc = 0;
  const double* const* brows = nullptr;
  int nc = 0;
  double* const* crows = nullptr;
  bool assign = false;
};

template <int W, int MR, int NV>
KVT_INLINE void microRows(int kc, const double* a, const double* const* b, int j, double* const* c,
                          int mr, bool assign) {
  using T = typename Lanes<W>::T;
  T acc[MR][NV];
  KVT_UNROLL
  for (int r = 0; r < MR; ++r) {
    KVT_UNROLL
    for (int v = 0; v < NV; ++v) acc[r][v] = T{};
  }
  for (int k = 0; k < kc; ++k) {
    T bv[NV];
    const double* bk = b[k] + j;
    KVT_UNROLL
    for (int v = 0; v < NV; ++v) bv[v] = vload<W>(bk + v * W);
    KVT_UNROLL
    for (int r = 0; r < MR; ++r) {
      const double av = a[k * MR + r];
      KVT_UNROLL
      for (int v = 0; v < NV; ++v) acc[r][v] += bv[v] * av;
    }
  }
  KVT_UNROLL
  for (int r = 0; r < MR; ++r) {
    if (r >= mr) break;
    KVT_UNROLL
    for (int v = 0; v < NV; ++v) {
      double* p = c[r] + j + v * W;
      vstore<W>(p, assign ? acc[r][v] : vload<W>(p) + acc[r][v]);
    }
  }
}

// One block of at most MR rows (A packed with MR values per k).
template <int W, int MR, int NV>
KVT_INLINE void runRows(const RowsTask& t) {
  constexpr int NR = W * NV;
  int full = t.nc - t.nc % NR;
  for (int j = 0; j < full; j += NR)
    microRows<W, MR, NV>(t.kc, t.ap, t.brows, j, t.crows, t.mc, t.assign);
  if constexpr (NV > 1) {
    for (; full + W <= t.nc; full += W)
      microRows<W, MR, 1>(t.kc, t.ap, t.brows, full, t.crows, t.mc, t.assign);
  }
  // The last columns one by one, with the same sums as the vector lanes.
  for (int i = 0; i < t.mc; ++i)
    for (int j = full; j < t.nc; ++j) {
      double s = 0.0;
      for (int k = 0; k < t.kc; ++k) s += t.brows[k][j] * t.ap[k * MR + i];
      double& cij = t.crows[i][j];
      cij = t.assign ? s : cij + s;
    }
}

// One Gauss-Jordan step on a panel of n rows of width bw (row-major): every row i != g with
// f = row[i][p] != 0 gets row[i][p] = 0, then row[i] -= f·row[g].
template <int W>
KVT_INLINE void eliminatePanel(double* pn, int n, int bw, int g, int p) {
  using T = typename Lanes<W>::T;
  const double* pg = pn + std::size_t(g) * bw;
  const int full = bw - bw % W;
  for (int i = 0; i < n; ++i) {
    if (i == g) continue;
    double* pi = pn + std::size_t(i) * bw;
    const double f = pi[p];
    if (f == 0.0) continue;
    pi[p] = 0.0;
    for (int q = 0; q < full; q += W) {
      const T v = vload<W>(pi + q) - vload<W>(pg + q) * f;
      vstore<W>(pi + q, v);
    }
    for (int q = full; q < bw; ++q) pi[q] -= pg[q] * f;
  }
}

// Sum of |r[j]| over a row in a fixed order (eight interleaved partial sums s[j mod 8], then
// ((s0+s1)+(s2+s3))+((s4+s5)+(s6+s7)), then the last n mod 8 in turn); when cols is given, the
// columns of the non-zeros other than `skip` are appended to it, ascending. `nonzeroMask(p)`
// returns one bit per non-zero of p[0..7].
template <class Sum8, class Mask8>
KVT_INLINE double scanRowWith(const double* r, int n, int skip, std::vector<int>* cols, Sum8 sum8,
                              Mask8 nonzeroMask) {
  alignas(64) double s[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    sum8(s, r + j);
    if (cols) {
      for (unsigned m = nonzeroMask(r + j); m; m &= m - 1) {
        const int c = j + std::countr_zero(m);
        if (c != skip) cols->push_back(c);
      }
    }
  }
  double t = ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
  for (; j < n; ++j) {
    t += std::fabs(r[j]);
    if (cols && r[j] != 0.0 && j != skip) cols->push_back(j);
  }
  return t;
}

double scanRowBase(const double* r, int n, int skip, std::vector<int>* cols) {
  return scanRowWith(
      r, n, skip, cols,
      [](double* s, const double* p) {
        for (int k = 0; k < 8; ++k) s[k] += std::fabs(p[k]);
      },
      [](const double* p) {
        unsigned m = 0;
        for (int k = 0; k < 8; ++k) m |= unsigned(p[k] != 0.0) << k;
        return m;
      });
}

// The row kernels come in a few heights (`shapes`, ascending); a block of rows is packed for the
// height its kernel uses.
struct KernelSet {
  KernelIsa isa;
  int mr, nr;
  void (*tiles)(const TileTask&);
  int shapes[5];
  int shapeCount;
  void (*rows)(const RowsTask&, int shape);
  void (*eliminate)(double* pn, int n, int bw, int g, int p);
  double (*scanRow)(const double* r, int n, int skip, std::vector<int>* cols);
};

void tilesBase(const TileTask& t) { runTiles<kBaseLanes, 4, 4 / kBaseLanes>(t); }
void rowsBase(const RowsTask& t, int shape) {
  switch (shape) {
    case 4: runRows<kBaseLanes, 4, 4 / kBaseLanes>(t); break;
    case 8: runRows<kBaseLanes, 8, 2 / kBaseLanes>(t); break;
    default: runRows<kBaseLanes, 12, 2 / kBaseLanes>(t); break;
  }
}
void eliminateBase(double* pn, int n, int bw, int g, int p) {
  eliminatePanel<kBaseLanes>(pn, n, bw, g, p);
}
// clang-format off
constexpr KernelSet kBaseKernels{KernelIsa::base, 4, 4, tilesBase, {4, 8, 12}, 3, rowsBase,
                                 eliminateBase, scanRowBase};
// clang-format on

#ifdef KVT_X86_LEVELS
__attribute__((target("avx2"))) void tilesAvx2(const TileTask& t) { runTiles<4, 4, 2>(t); }
__attribute__((target("avx2"))) void rowsAvx2(const RowsTask& t, int shape) {
  switch (shape) {
    case 4: runRows<4, 4, 2>(t); break;
    case 8: runRows<4, 8, 1>(t); break;
    default: runRows<4, 12, 1>(t); break;
  }
}
__attribute__((target("avx2"))) void eliminateAvx2(double* pn, int n, int bw, int g, int p) {
  eliminatePanel<4>(pn, n, bw, g, p);
}
__attribute__((target("avx2"))) double scanRowAvx2(const double* r, int n, int skip,
                                                   std::vector<int>* cols) {
  return scanRowWith(
      r, n, skip, cols, [](double* s, const double* p) __attribute__((target("avx2"))) {
        const __m256d sign = _mm256_set1_pd(-0.0);
        for (int h = 0; h < 8; h += 4)
          _mm256_store_pd(s + h, _mm256_add_pd(_mm256_load_pd(s + h),
                                               _mm256_andnot_pd(sign, _mm256_loadu_pd(p + h))));
      },
      [](const double* p) __attribute__((target("avx2"))) {
        const __m256d zero = _mm256_setzero_pd();
        return unsigned(_mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(p), zero, _CMP_NEQ_UQ))) |
               unsigned(
                   _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(p + 4), zero, _CMP_NEQ_UQ)))
                   << 4;
      });
}
__attribute__((target("avx512f"))) void tilesAvx512(const TileTask& t) { runTiles<8, 8, 2>(t); }
__attribute__((target("avx512f"))) double scanRowAvx512(const double* r, int n, int skip,
                                                        std::vector<int>* cols) {
  return scanRowWith(
      r, n, skip, cols, [](double* s, const double* p) __attribute__((target("avx512f"))) {
        _mm512_store_pd(s, _mm512_add_pd(_mm512_load_pd(s), _mm512_abs_pd(_mm512_loadu_pd(p))));
      },
      [](const double* p) __attribute__((target("avx512f"))) {
        return unsigned(_mm512_cmp_pd_mask(_mm512_loadu_pd(p), _mm512_setzero_pd(), _CMP_NEQ_UQ));
      });
}
__attribute__((target("avx512f"))) void eliminateAvx512(double* pn, int n, int bw, int g, int p) {
  eliminatePanel<8>(pn, n, bw, g, p);
}
__attribute__((target("avx512f"))) void rowsAvx512(const RowsTask& t, int shape) {
  switch (shape) {
    case 4: runRows<8, 4, 4>(t); break;
    case 8: runRows<8, 8, 2>(t); break;
    case 12: runRows<8, 12, 2>(t); break;
    case 16: runRows<8, 16, 1>(t); break;
    default: runRows<8, 24, 1>(t); break;
  }
}
// clang-format off
constexpr KernelSet kAvx2Kernels{KernelIsa::avx2, 4, 8, tilesAvx2, {4, 8, 12}, 3, rowsAvx2,
                                 eliminateAvx2, scanRowAvx2};
constexpr KernelSet kAvx512Kernels{KernelIsa::avx512, 8, 16, tilesAvx512, {4, 8, 12, 16, 24}, 5,
                                   rowsAvx512, eliminateAvx512, scanRowAvx512};
// clang-format on
#endif

KernelIsa bestIsa() {
#ifdef KVT_X86_LEVELS
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return KernelIsa::avx512;
  if (__builtin_cpu_supports("avx2")) return KernelIsa::avx2;
#endif
  return KernelIsa::base;
}

std::atomic<int>& isaInUse() {
  static std::atomic<int> level{int(bestIsa())};
  return level;
}

const KernelSet& kernels() {
#ifdef KVT_X86_LEVELS
  switch (KernelIsa(isaInUse().load(std::memory_order_relaxed))) {
    case KernelIsa::avx512: return kAvx512Kernels;
    case KernelIsa::avx2: return kAvx2Kernels;
    case KernelIsa::base: break;
  }
#endif
  return kBaseKernels;
}

// ------------------------------------------------------------------------------------------
// Packing and small helpers.

// Panel width of the blocked eliminations and rows per parallel task.
constexpr int kPanel = 64;
constexpr int kRowChunk = 64;
// Below this order the work runs on the calling thread: starting the team costs more.
constexpr std::size_t kParallelOrder = 96;

// Rows [0, mc) x k [0, kc) of a matrix whose element (r, k) is src[r*rs + k*ks], times sign,
// into panels of MR rows.
void packRows(double* dst, const double* src, std::size_t rs, std::size_t ks, int mc, int kc,
              int mr, double sign) {
  for (int i0 = 0; i0 < mc; i0 += mr) {
    const int rows = std::min(mr, mc - i0);
    for (int k = 0; k < kc; ++k) {
      for (int r = 0; r < rows; ++r) dst[r] = sign * src[(i0 + r) * rs + k * ks];
      for (int r = rows; r < mr; ++r) dst[r] = 0.0;
      dst += mr;
    }
  }
}

// k [0, kc) x columns [0, nc) of a matrix whose element (k, c) is src[k*ks + c*cs], times sign,
// into panels of NR columns.
void packCols(double* dst, const double* src, std::size_t ks, std::size_t cs, int kc, int nc,
              int nr, double sign) {
  for (int j0 = 0; j0 < nc; j0 += nr) {
    const int cols = std::min(nr, nc - j0);
    for (int k = 0; k < kc; ++k) {
      for (int c = 0; c < cols; ++c) dst[c] = sign * src[k * ks + (j0 + c) * cs];
      for (int c = cols; c < nr; ++c) dst[c] = 0.0;
      dst += nr;
    }
  }
}

std::size_t packedSize(int count, int kc, int width) {
  return std::size_t((count + width - 1) / width) * width * kc;
}

// A contiguous range of columns (or rows): [begin, end).
struct Range {
  int begin, end;
  int size() const { return end - begin; }
};

// Row chunks of the ranges, for a parallel loop.
std::vector<Range> chunksOf(std::initializer_list<Range> ranges) {
  std::vector<Range> out;
  for (const Range& r : ranges)
    for (int i = r.begin; i < r.end; i += kRowChunk)
      out.push_back({i, std::min(r.end, i + kRowChunk)});
  return out;
}

bool allFinite(const twoarray& m) {
  // x - x is 0 for a finite x and NaN otherwise; eight running sums keep the loop vectorised.
  const double* d = m.data();
  const std::size_t size = m.rows() * m.cols();
  double acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8)
    for (int k = 0; k < 8; ++k) acc[k] += d[i + k] - d[i + k];
  double t = 0.0;
  for (int k = 0; k < 8; ++k) t += acc[k];
  for (; i < size; ++i) t += d[i] - d[i];
  return t == 0.0;
}

// ------------------------------------------------------------------------------------------
// Gauss-Jordan with partial pivoting.

bool invertGaussJordan(const twoarray& a, double tol, twoarray& result) {
  const int n = int(a.rows());
  const KernelSet& ks = kernels();
  twoarray w = a;
  std::vector<int> swaps(n);
  std::vector<double> panel(std::size_t(n) * kPanel);
  std::vector<double> packed;
  const bool par = std::size_t(n) >= kParallelOrder;
  for (int k0 = 0; k0 < n; k0 += kPanel) {
    const int bw = std::min(kPanel, n - k0);
    double* pn = panel.data();
#pragma omp parallel for schedule(static) if (par)
    for (int i = 0; i < n; ++i) std::copy(w[i] + k0, w[i] + k0 + bw, pn + std::size_t(i) * bw);
    // Eliminate the panel column by column, on all rows.
    for (int p = 0; p < bw; ++p) {
      const int g = k0 + p;
      int piv = g;
      double best = std::fabs(pn[std::size_t(g) * bw + p]);
      for (int i = g + 1; i < n; ++i) {
        const double v = std::fabs(pn[std::size_t(i) * bw + p]);
        if (v > best) {
          best = v;
          piv = i;
        }
      }
      if (!(best > tol)) return false;  // singular to working precision (or NaN)
      swaps[g] = piv;
      if (piv != g) {
        std::swap_ranges(pn + std::size_t(g) * bw, pn + std::size_t(g + 1) * bw,
                         pn + std::size_t(piv) * bw);
        std::swap_ranges(w[g], w[g] + n, w[piv]);
      }
      double* pg = pn + std::size_t(g) * bw;
      const double inv = 1.0 / pg[p];
      pg[p] = 1.0;
      for (int q = 0; q < bw; ++q) pg[q] *= inv;
      // On the calling thread: a team would meet once per pivot, which costs more than the
      // panel's n·64 multiply-adds.
      ks.eliminate(pn, n, bw, g, p);
    }
    // The rest of the matrix: rows outside the panel's rows receive panel · (pivot rows), the
    // pivot rows become (panel's pivot block) · (pivot rows).
    const Range cols[2] = {{0, k0}, {k0 + bw, n}};
    std::size_t off[3] = {0, 0, 0};
    for (int r = 0; r < 2; ++r) off[r + 1] = off[r] + packedSize(cols[r].size(), bw, ks.nr);
    packed.resize(std::max<std::size_t>(off[2], 1));
    for (int r = 0; r < 2; ++r)
      if (cols[r].size() > 0)
        packCols(packed.data() + off[r], w[k0] + cols[r].begin, std::size_t(n), 1, bw,
                 cols[r].size(), ks.nr, 1.0);
    const std::vector<Range> chunks = chunksOf({{0, k0}, {k0 + bw, n}, {k0, k0 + bw}});
#pragma omp parallel if (par)
    {
      std::vector<double> ap(packedSize(kRowChunk, bw, ks.mr));
#pragma omp for schedule(dynamic, 1)
      for (int c = 0; c < int(chunks.size()); ++c) {
        const Range rows = chunks[c];
        const bool pivotRows = rows.begin == k0;
        packRows(ap.data(), pn + std::size_t(rows.begin) * bw, std::size_t(bw), 1, rows.size(), bw,
                 ks.mr, 1.0);
        for (int r = 0; r < 2; ++r) {
          if (cols[r].size() == 0) continue;
          if (pivotRows)
            for (int i = rows.begin; i < rows.end; ++i)
              std::fill(w[i] + cols[r].begin, w[i] + cols[r].end, 0.0);
          TileTask t;
          t.kc = bw;
          t.ap = ap.data();
          t.mc = rows.size();
          t.bp = packed.data() + off[r];
          t.nc = cols[r].size();
          t.c = w[rows.begin] + cols[r].begin;
          t.ldc = std::size_t(n);
          ks.tiles(t);
        }
        for (int i = rows.begin; i < rows.end; ++i)
          std::copy(pn + std::size_t(i) * bw, pn + std::size_t(i + 1) * bw, w[i] + k0);
      }
    }
  }
  // Row exchanges of A are column exchanges of the inverse, undone in reverse order.
  std::vector<int> from(n);
  for (int j = 0; j < n; ++j) from[j] = j;
  for (int k = n - 1; k >= 0; --k) std::swap(from[k], from[swaps[k]]);
#pragma omp parallel if (par)
  {
    std::vector<double> saved(n);
#pragma omp for schedule(static)
    for (int i = 0; i < n; ++i) {
      double* row = w[i];
      std::copy(row, row + n, saved.begin());
      for (int j = 0; j < n; ++j) row[j] = saved[from[j]];
    }
  }
  if (!allFinite(w)) return false;
  result = std::move(w);
  return true;
}

// ------------------------------------------------------------------------------------------
// Symmetric elimination (sweep) of a dense symmetric positive definite matrix.
//
// Sweeping pivot k of a symmetric S with d = S[k][k]: S[k][k] = -1/d, S[i][k] = S[i][k]/d,
// S[i][j] -= S[i][k]·S[k][j]/d. Sweeping every pivot leaves -A⁻¹. A panel K of pivots is swept
// at once: S_KK = -S_KK⁻¹, S_JK = S_JK·S_KK⁻¹, S_JJ -= S_JK(new)·S_KJ(old); only the lower
// triangle is kept. The pivots are the diagonal of the Cholesky factor squared, all positive
// for a positive definite matrix.

bool sweepSymmetric(const twoarray& a, double tol, twoarray& result, int panel) {
  const int n = int(a.rows());
  const KernelSet& ks = kernels();
  twoarray s = a;
  std::vector<double> porig(std::size_t(n) * panel), pnew(std::size_t(n) * panel);
  std::vector<double> t(std::size_t(panel) * panel), rowp(panel);
  std::vector<double> bT, bP;
  const bool par = std::size_t(n) >= kParallelOrder;
  for (int k0 = 0; k0 < n; k0 += panel) {
    const int bw = std::min(panel, n - k0);
    double* po = porig.data();
    double* pw = pnew.data();
    // The panel's columns, read from the lower triangle.
#pragma omp parallel for schedule(static) if (par)
    for (int i = 0; i < n; ++i) {
      double* dst = po + std::size_t(i) * bw;
      for (int q = 0; q < bw; ++q) {
        const int j = k0 + q;
        dst[q] = i >= j ? s[i][j] : s[j][i];
      }
    }
    // Sweep the pivot block: t = -S_KK⁻¹, lower triangle computed, upper mirrored; a wide block
    // by this same elimination in narrower panels.
    for (int p = 0; p < bw; ++p)
      for (int q = 0; q < bw; ++q) t[std::size_t(p) * bw + q] = po[std::size_t(k0 + p) * bw + q];
    if (bw > kPanel) {
      twoarray block(static_cast<std::size_t>(bw), static_cast<std::size_t>(bw)), blockInv;
      std::copy(t.begin(), t.begin() + std::size_t(bw) * bw, block.data());
      if (!sweepSymmetric(block, tol, blockInv, kPanel)) return false;
      for (std::size_t k = 0; k < std::size_t(bw) * bw; ++k) t[k] = -blockInv.data()[k];
    } else {
      for (int p = 0; p < bw; ++p) {
        double* tp = t.data() + std::size_t(p) * bw;
        const double d = tp[p];
        if (!(d > tol)) return false;
        const double inv = 1.0 / d;
        for (int q = 0; q < bw; ++q) rowp[q] = tp[q] * inv;
        for (int i = 0; i < bw; ++i) {
          if (i == p) continue;
          double* ti = t.data() + std::size_t(i) * bw;
          const double f = ti[p];
          for (int j = 0; j <= i; ++j) ti[j] -= f * rowp[j];  // ti[p] is replaced below
        }
        for (int i = 0; i < bw; ++i) {
          if (i == p) continue;
          t[std::size_t(i) * bw + p] = rowp[i];
          tp[i] = rowp[i];
        }
        tp[p] = -inv;
        for (int i = 0; i < bw; ++i)
          for (int j = i + 1; j < bw; ++j) t[std::size_t(i) * bw + j] = t[std::size_t(j) * bw + i];
      }
    }
    // Packed right-hand factors: -t (pivot block) and -S_KJ(old), column ranges left and right
    // of the panel.
    bT.resize(packedSize(bw, bw, ks.nr));
    packCols(bT.data(), t.data(), std::size_t(bw), 1, bw, bw, ks.nr, -1.0);
    const Range cols[2] = {{0, k0}, {k0 + bw, n}};
    std::size_t off[3] = {0, 0, 0};
    for (int r = 0; r < 2; ++r) off[r + 1] = off[r] + packedSize(cols[r].size(), bw, ks.nr);
    bP.resize(std::max<std::size_t>(off[2], 1));
    for (int r = 0; r < 2; ++r)
      if (cols[r].size() > 0)
        packCols(bP.data() + off[r], po + std::size_t(cols[r].begin) * bw, 1, std::size_t(bw), bw,
                 cols[r].size(), ks.nr, -1.0);
    const std::vector<Range> chunks = chunksOf({{0, k0}, {k0 + bw, n}});
#pragma omp parallel if (par)
    {
      std::vector<double> ap(packedSize(kRowChunk, bw, ks.mr));
#pragma omp for schedule(dynamic, 1)
      for (int c = 0; c < int(chunks.size()); ++c) {
        const Range rows = chunks[c];
        // S_JK(new) = S_JK(old) · S_KK⁻¹ for the chunk's rows.
        packRows(ap.data(), po + std::size_t(rows.begin) * bw, std::size_t(bw), 1, rows.size(), bw,
                 ks.mr, 1.0);
        std::fill(pw + std::size_t(rows.begin) * bw, pw + std::size_t(rows.end) * bw, 0.0);
        TileTask tt;
        tt.kc = bw;
        tt.ap = ap.data();
        tt.mc = rows.size();
        tt.bp = bT.data();
        tt.nc = bw;
        tt.c = pw + std::size_t(rows.begin) * bw;
        tt.ldc = std::size_t(bw);
        ks.tiles(tt);
        // S_JJ -= S_JK(new) · S_KJ(old), lower triangle of the chunk's rows.
        packRows(ap.data(), pw + std::size_t(rows.begin) * bw, std::size_t(bw), 1, rows.size(), bw,
                 ks.mr, 1.0);
        for (int r = 0; r < 2; ++r) {
          if (cols[r].size() == 0 || cols[r].begin >= rows.end) continue;
          const int nc = std::min(cols[r].end, rows.end) - cols[r].begin;
          TileTask u;
          u.kc = bw;
          u.ap = ap.data();
          u.mc = rows.size();
          u.bp = bP.data() + off[r];
          u.nc = nc;
          u.c = s[rows.begin] + cols[r].begin;
          u.ldc = std::size_t(n);
          u.lower = true;
          u.diag = rows.begin - cols[r].begin;
          ks.tiles(u);
        }
        // The chunk's part of the panel, back into the lower triangle.
        for (int i = rows.begin; i < rows.end; ++i) {
          const double* src = pw + std::size_t(i) * bw;
          if (i < k0) {
            for (int q = 0; q < bw; ++q) s[k0 + q][i] = src[q];
          } else {
            std::copy(src, src + bw, s[i] + k0);
          }
        }
      }
    }
    for (int p = 0; p < bw; ++p)
      for (int q = 0; q <= p; ++q) s[k0 + p][k0 + q] = t[std::size_t(p) * bw + q];
  }
  // s holds -A⁻¹ in its lower triangle: negate it and mirror it into the upper one.
  constexpr int blk = 32;
#pragma omp parallel for schedule(dynamic, 1) if (par)
  for (int ib = 0; ib < n; ib += blk)
    for (int jb = 0; jb <= ib; jb += blk)
      for (int i = ib; i < std::min(n, ib + blk); ++i)
        for (int j = jb; j < std::min(i + 1, jb + blk); ++j) {
          const double v = -s[i][j];
          s[i][j] = v;
          s[j][i] = v;
        }
  if (!allFinite(s)) return false;
  result = std::move(s);
  return true;
}

// Panel width of the symmetric elimination: wider panels pass over the matrix fewer times.
constexpr int kSweepPanel = 128;

bool invertSymmetricDense(const twoarray& a, double tol, twoarray& result) {
  return sweepSymmetric(a, tol, result, kSweepPanel);
}

// ------------------------------------------------------------------------------------------
// Sparse symmetric positive definite matrices (normal matrices of networks).
//
// Order: variables with the same neighbours (the two coordinates of a point) are merged into
// one node, then minimum degree on the elimination graph of the nodes, the elimination tree
// put in post order. Consecutive columns of the factor with the same structure below them are
// grouped into panels (a child joins its parent's panel while that adds few explicit zeros), so
// both steps below are small dense operations:
// - Cholesky factor L, panel by panel: factor the panel, then subtract its outer product from
//   the rows and columns below it (right-looking).
// - The inverse Z = L⁻ᵀ·L⁻¹ from the last panel back: for a panel S with rows R below it,
//   Z[S][i] = G·Z[R][i] for every later column i, with G = -L_SS⁻ᵀ·L_RSᵀ, and
//   Z[S][S] = (L_SS·L_SSᵀ)⁻¹ + G·Z[R][S]. This costs |S|·|R|·(columns after S) per panel.

// The infinity norm (as normInf) and, when pattern is given, the off-diagonal non-zeros of each
// row, unless there are more than maxNonzeros of them: then pattern comes back empty.
double scanRows(const twoarray& a, std::vector<std::vector<int>>* pattern,
                std::size_t maxNonzeros) {
  const int n = int(a.rows()), m = int(a.cols());
  if (pattern) pattern->assign(std::size_t(n), {});
  const KernelSet& ks = kernels();
  std::vector<double> sums(n);
  std::atomic<std::size_t> count{0};
  std::atomic<bool> collect{pattern != nullptr};
  const bool par = double(n) * double(m) > 1e6;
#pragma omp parallel for schedule(dynamic, 16) if (par)
  for (int i = 0; i < n; ++i) {
    std::vector<int>* cols = collect.load(std::memory_order_relaxed) ? &(*pattern)[i] : nullptr;
    sums[i] = ks.scanRow(a[i], m, i, cols);
    if (cols && count.fetch_add(cols->size()) + cols->size() > maxNonzeros) collect = false;
  }
  if (pattern && !collect) pattern->clear();
  double best = 0.0;
  for (double s : sums)
    if (!(s <= best)) best = s;  // keeps NaN
  return best;
}

// Exact symmetry of a square matrix; with the pattern of its non-zeros only those are compared.
bool isSymmetric(const twoarray& a, const std::vector<std::vector<int>>& pattern) {
  const int n = int(a.rows());
  if (!pattern.empty()) {
    std::size_t lower = 0, upper = 0;
    for (int i = 0; i < n; ++i)
      for (int j : pattern[i]) {
        if (j > i) {
          ++upper;
        } else {
          ++lower;
          if (a[i][j] != a[j][i]) return false;
        }
      }
    return lower == upper;
  }
  constexpr int blk = 32;
  for (int ib = 0; ib < n; ib += blk)
    for (int jb = 0; jb <= ib; jb += blk)
      for (int i = ib; i < std::min(n, ib + blk); ++i)
        for (int j = jb; j < std::min(i, jb + blk); ++j)
          if (a[i][j] != a[j][i]) return false;
  return true;
}

// Widest panel of the sparse route.
constexpr int kMaxPanel = 64;

struct Panels {
  int n = 0;
  std::vector<int> perm;          // new index -> row of A
  std::vector<int> first;         // panel p holds columns first[p] .. first[p+1]-1
  std::vector<int> rowPtr, rows;  // rows below panel p: rows[rowPtr[p] .. rowPtr[p+1]-1], ascending
  double work = 0;                // multiply-adds of factor and inverse
};

std::uint64_t mixBits(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// True when i and j (i in pattern[j]) have the same neighbours apart from each other.
bool sameNeighbours(const std::vector<int>& pi, int i, const std::vector<int>& pj, int j) {
  std::size_t p = 0, q = 0;
  while (true) {
    while (p < pi.size() && pi[p] == j) ++p;
    while (q < pj.size() && pj[q] == i) ++q;
    if (p == pi.size() || q == pj.size()) return p == pi.size() && q == pj.size();
    if (pi[p] != pj[q]) return false;
    ++p;
    ++q;
  }
}

// With `bounded`, gives up (false) as soon as the factor turns out too dense for this route to
// pay.
bool analyseSparse(int n, const std::vector<std::vector<int>>& pattern, Panels& pl, bool bounded) {
  pl.n = n;
  // Variables with the same closed neighbourhood form one node.
  std::vector<std::uint64_t> key(n);
  for (int i = 0; i < n; ++i) {
    std::uint64_t h = mixBits(std::uint64_t(i));
    for (int j : pattern[i]) h += mixBits(std::uint64_t(j));
    key[i] = h;
  }
  std::vector<int> byKey(n);
  for (int i = 0; i < n; ++i) byKey[i] = i;
  std::sort(byKey.begin(), byKey.end(), [&](int x, int y) {
    if (key[x] != key[y]) return key[x] < key[y];
    return x < y;
  });
  std::vector<int> node(n, -1);
  std::vector<std::vector<int>> members;
  for (std::size_t g = 0; g < byKey.size();) {
    std::size_t e = g;
    while (e < byKey.size() && key[byKey[e]] == key[byKey[g]]) ++e;
    for (std::size_t x = g; x < e; ++x) {
      const int i = byKey[x];
      if (node[i] != -1) continue;
      node[i] = int(members.size());
      members.push_back({i});
      for (std::size_t y = x + 1; y < e; ++y) {
        const int j = byKey[y];
        if (node[j] == -1 && std::binary_search(pattern[i].begin(), pattern[i].end(), j) &&
            sameNeighbours(pattern[i], i, pattern[j], j)) {
          node[j] = node[i];
          members.back().push_back(j);
        }
      }
    }
    g = e;
  }
  // Nodes numbered by their first variable, so that ties break the same way every time.
  const int ns = int(members.size());
  {
    std::vector<int> byFirst(ns);
    for (int s = 0; s < ns; ++s) byFirst[s] = s;
    std::sort(byFirst.begin(), byFirst.end(),
              [&](int x, int y) { return members[x][0] < members[y][0]; });
    std::vector<std::vector<int>> m2(ns);
    for (int s = 0; s < ns; ++s) m2[s] = std::move(members[byFirst[s]]);
    members = std::move(m2);
    for (int s = 0; s < ns; ++s)
      for (int v : members[s]) node[v] = s;
  }
  std::vector<int> weight(ns);
  std::vector<std::vector<int>> adj(ns);
  for (int s = 0; s < ns; ++s) {
    weight[s] = int(members[s].size());
    for (int j : pattern[members[s][0]])
      if (node[j] != s) adj[s].push_back(node[j]);
    std::sort(adj[s].begin(), adj[s].end());
    adj[s].erase(std::unique(adj[s].begin(), adj[s].end()), adj[s].end());
  }
  // Minimum (external) degree on the elimination graph of the nodes.
  const double dn = double(n);
  // The ordering must stay cheap next to the dense route's n³.
  const double budget = bounded ? 0.05 * dn * dn * dn : INFINITY;
  const double fillLimit = bounded ? 0.25 * dn * dn : INFINITY;
  double effort = 0, fill = 0;
  // Nodes in buckets by degree (doubly linked lists); the lowest non-empty bucket gives the next
  // node to eliminate.
  std::vector<long long> degree(ns, 0);
  std::vector<int> bucketHead(std::size_t(n) + 1, -1), bucketNext(ns, -1), bucketPrev(ns, -1);
  long long lowest = n;
  auto bucketInsert = [&](int s) {
    const long long d = degree[s];
    bucketPrev[s] = -1;
    bucketNext[s] = bucketHead[d];
    if (bucketHead[d] != -1) bucketPrev[bucketHead[d]] = s;
    bucketHead[d] = s;
    lowest = std::min(lowest, d);
  };
  auto bucketRemove = [&](int s) {
    if (bucketPrev[s] != -1) {
      bucketNext[bucketPrev[s]] = bucketNext[s];
    } else {
      bucketHead[degree[s]] = bucketNext[s];
    }
    if (bucketNext[s] != -1) bucketPrev[bucketNext[s]] = bucketPrev[s];
  };
  for (int s = ns - 1; s >= 0; --s) {
    for (int t : adj[s]) degree[s] += weight[t];
    bucketInsert(s);
  }
  std::vector<int> order;
  order.reserve(ns);
  std::vector<std::vector<int>> elimAdj(ns);
  auto next = [&]() {
    while (lowest <= n && bucketHead[lowest] == -1) ++lowest;
    if (lowest > n) return -1;
    const int s = bucketHead[lowest];
    bucketRemove(s);
    return s;
  };
  auto setDegree = [&](int t, long long d) {
    bucketRemove(t);
    degree[t] = d;
    bucketInsert(t);
  };
  if (ns <= 4096) {
    // Neighbour sets as bit rows.
    const std::size_t words = std::size_t(ns + 63) / 64;
    std::vector<std::uint64_t> bits(words * std::size_t(ns), 0);
    auto row = [&](int s) { return bits.data() + words * std::size_t(s); };
    for (int s = 0; s < ns; ++s)
      for (int t : adj[s]) row(s)[t >> 6] |= std::uint64_t(1) << (t & 63);
    for (int s = next(); s != -1; s = next()) {
      order.push_back(s);
      fill += double(weight[s]) * double(degree[s]);
      if (fill > fillLimit) return false;
      const std::uint64_t* rs = row(s);
      std::vector<int>& nb = elimAdj[s];
      for (std::size_t w = 0; w < words; ++w)
        for (std::uint64_t b = rs[w]; b; b &= b - 1)
          nb.push_back(int(w * 64) + std::countr_zero(b));
      for (int t : nb) {
        std::uint64_t* rt = row(t);
        long long added = 0;
        for (std::size_t w = 0; w < words; ++w) {
          for (std::uint64_t d = rs[w] & ~rt[w]; d; d &= d - 1) {
            const int u = int(w * 64) + std::countr_zero(d);
            if (u != t) added += weight[u];
          }
          rt[w] |= rs[w];
        }
        rt[t >> 6] &= ~(std::uint64_t(1) << (t & 63));
        rt[s >> 6] &= ~(std::uint64_t(1) << (s & 63));
        setDegree(t, degree[t] + added - weight[s]);
      }
      effort += double(nb.size()) * double(words);
      if (effort > budget) return false;
    }
  } else {
    std::vector<int> merged;
    for (int s = next(); s != -1; s = next()) {
      order.push_back(s);
      std::vector<int>& ns_ = adj[s];
      fill += double(weight[s]) * double(degree[s]);
      if (fill > fillLimit) return false;
      for (int t : ns_) {
        std::vector<int>& nt = adj[t];
        merged.clear();
        std::set_union(nt.begin(), nt.end(), ns_.begin(), ns_.end(), std::back_inserter(merged));
        merged.erase(
            std::remove_if(merged.begin(), merged.end(), [&](int x) { return x == t || x == s; }),
            merged.end());
        effort += double(nt.size() + ns_.size());
        nt.swap(merged);
        long long d = 0;
        for (int u : nt) d += weight[u];
        setDegree(t, d);
      }
      if (effort > budget) return false;
      elimAdj[s] = std::move(ns_);
      ns_ = std::vector<int>();
    }
  }
  // Elimination tree of the nodes, in post order.
  std::vector<int> step(ns);
  for (int k = 0; k < ns; ++k) step[order[k]] = k;
  std::vector<int> parent(ns, -1);  // by step
  for (int k = 0; k < ns; ++k) {
    int p = ns;
    for (int t : elimAdj[order[k]]) p = std::min(p, step[t]);
    parent[k] = p == ns ? -1 : p;
  }
  std::vector<int> head(ns, -1), sibling(ns, -1);
  for (int k = ns - 1; k >= 0; --k)
    if (parent[k] >= 0) {
      sibling[k] = head[parent[k]];
      head[parent[k]] = k;
    }
  std::vector<int> seq, stack;  // steps in post order
  seq.reserve(ns);
  for (int root = 0; root < ns; ++root) {
    if (parent[root] != -1) continue;
    stack.push_back(root);
    while (!stack.empty()) {
      const int k = stack.back();
      if (head[k] != -1) {
        const int c = head[k];
        head[k] = sibling[c];
        stack.push_back(c);
      } else {
        stack.pop_back();
        seq.push_back(k);
      }
    }
  }
  // Columns in the new order.
  std::vector<int> newIndex(n), firstCol(ns + 1, 0);
  pl.perm.clear();
  pl.perm.reserve(n);
  for (int q = 0; q < ns; ++q) {
    const int s = order[seq[q]];
    firstCol[q] = int(pl.perm.size());
    for (int v : members[s]) {
      newIndex[v] = int(pl.perm.size());
      pl.perm.push_back(v);
    }
  }
  firstCol[ns] = n;
  // Units: the nodes in post order, a node wider than a panel cut into pieces; a unit's rows
  // below are the rest of its node and the node's structure.
  struct Unit {
    int first, width, node;
  };
  std::vector<Unit> units;
  for (int q = 0; q < ns; ++q)
    for (int c = firstCol[q]; c < firstCol[q + 1]; c += kMaxPanel)
      units.push_back({c, std::min(kMaxPanel, firstCol[q + 1] - c), q});
  std::vector<int> nodeRows;
  int nodeRowsOf = -1;
  auto rowsOf = [&](const Unit& u, std::vector<int>& out) {
    if (nodeRowsOf != u.node) {
      nodeRows.clear();
      for (int t : elimAdj[order[seq[u.node]]])
        for (int v : members[t]) nodeRows.push_back(newIndex[v]);
      std::sort(nodeRows.begin(), nodeRows.end());
      nodeRowsOf = u.node;
    }
    out.clear();
    for (int c = u.first + u.width; c < firstCol[u.node + 1]; ++c) out.push_back(c);
    out.insert(out.end(), nodeRows.begin(), nodeRows.end());
  };
  // The next unit continues a unit's chain when it is the next piece of the same node or the
  // node's parent.
  auto continues = [&](int e) {
    const Unit &u = units[e - 1], &v = units[e];
    return u.node == v.node ||
           (u.first + u.width == firstCol[u.node + 1] && parent[seq[u.node]] == seq[v.node]);
  };
  // Panels: a unit joins the panel of the unit before it when it continues that unit's chain
  // and the panel stays mostly non-zero.
  std::vector<int> below, cand;
  pl.first.clear();
  pl.rowPtr.assign(1, 0);
  pl.rows.clear();
  pl.work = 0;
  const int nu = int(units.size());
  for (int q = 0; q < nu;) {
    rowsOf(units[q], below);
    int width = units[q].width;
    double exact = 0.5 * width * (width + 1) + double(width) * double(below.size());
    int e = q + 1;
    while (e < nu && continues(e)) {
      const int w2 = units[e].width;
      if (width + w2 > kMaxPanel) break;
      rowsOf(units[e], cand);
      const double exact2 = exact + 0.5 * w2 * (w2 + 1) + double(w2) * double(cand.size());
      const int wt = width + w2;
      const double dense = 0.5 * wt * (wt + 1) + double(wt) * double(cand.size());
      if (dense > 1.3 * exact2 + 64) break;
      exact = exact2;
      width = wt;
      below.swap(cand);
      ++e;
    }
    const int f = units[q].first;
    pl.first.push_back(f);
    pl.rows.insert(pl.rows.end(), below.begin(), below.end());
    pl.rowPtr.push_back(int(pl.rows.size()));
    const double m = double(below.size());
    pl.work += double(width) * m * (0.5 * m + double(n - f - width)) + double(width) * width * m;
    q = e;
  }
  pl.first.push_back(n);
  return true;
}

// Cholesky factor and inverse on the panels. False at a pivot <= tol (not positive definite to
// working precision).
bool sparseInverse(const twoarray& a, const Panels& pl, double tol, twoarray& result) {
  const int n = pl.n;
  const int np = int(pl.first.size()) - 1;
  const KernelSet& ks = kernels();
  const bool par = std::size_t(n) >= kParallelOrder;
  // Everything happens in the result's storage: the permuted matrix, its factor's updates, the
  // inverse in the new order, and finally the inverse in A's order.
  twoarray out(static_cast<std::size_t>(n), static_cast<std::size_t>(n));
  double* z = out.data();
  // Row i of the new order lives in row perm[i] of the result, so that at the end only the
  // columns need rearranging.
  auto zr = [&](int i) { return z + std::size_t(pl.perm[i]) * n; };
  // The permuted matrix, at the places the factor can fill (each panel's triangle and its
  // columns in the rows below); nothing else is read before it is written.
#pragma omp parallel for schedule(dynamic, 16) if (par)
  for (int p = 0; p < np; ++p) {
    const int f = pl.first[p], w = pl.first[p + 1] - f;
    const int* cols = pl.perm.data() + f;
    for (int q = 0; q < w; ++q) {
      const double* src = a[pl.perm[f + q]];
      double* dst = zr(f + q) + f;
      for (int c = 0; c <= q; ++c) dst[c] = src[cols[c]];
    }
    for (int r = pl.rowPtr[p]; r < pl.rowPtr[p + 1]; ++r) {
      const double* src = a[pl.perm[pl.rows[r]]];
      double* dst = zr(pl.rows[r]) + f;
      for (int c = 0; c < w; ++c) dst[c] = src[cols[c]];
    }
  }
  // Factor. Panel p keeps its columns of L in lp[off[p]...]: width rows for the triangle (row q
  // holds L[f+q][f..f+q]), then one row per row below.
  std::vector<std::size_t> off(np + 1, 0);
  for (int p = 0; p < np; ++p) {
    const std::size_t w = std::size_t(pl.first[p + 1] - pl.first[p]);
    off[p + 1] = off[p] + w * (w + std::size_t(pl.rowPtr[p + 1] - pl.rowPtr[p]));
  }
  std::vector<double> lp(off[np]), invDiag(n), packA, packB, outer;
  for (int p = 0; p < np; ++p) {
    const int f = pl.first[p], w = pl.first[p + 1] - f;
    const int* rows = pl.rows.data() + pl.rowPtr[p];
    const int m = pl.rowPtr[p + 1] - pl.rowPtr[p];
    double* l = lp.data() + off[p];
    for (int q = 0; q < w; ++q) {
      const double* src = zr(f + q) + f;
      for (int c = 0; c < w; ++c) l[q * w + c] = c <= q ? src[c] : 0.0;
    }
    for (int r = 0; r < m; ++r) std::copy(zr(rows[r]) + f, zr(rows[r]) + f + w, l + (w + r) * w);
    for (int q = 0; q < w; ++q) {
      const double* lq = l + q * w;
      double d = lq[q];
      for (int c = 0; c < q; ++c) d -= lq[c] * lq[c];
      if (!(d > tol)) return false;
      const double diag = std::sqrt(d), inv = 1.0 / diag;
      invDiag[f + q] = inv;
      l[q * w + q] = diag;
      for (int r = q + 1; r < w + m; ++r) {
        double* lr = l + r * w;
        double v = lr[q];
        for (int c = 0; c < q; ++c) v -= lr[c] * lq[c];
        lr[q] = v * inv;
      }
    }
    if (m == 0) continue;
    // Rows below: subtract L_R·L_Rᵀ (lower triangle) from the matrix still to be factored.
    const double* lr = l + std::size_t(w) * w;
    packA.resize(packedSize(m, w, ks.mr));
    packB.resize(packedSize(m, w, ks.nr));
    packRows(packA.data(), lr, std::size_t(w), 1, m, w, ks.mr, 1.0);
    packCols(packB.data(), lr, 1, std::size_t(w), w, m, ks.nr, 1.0);
    outer.assign(std::size_t(m) * m, 0.0);
    const bool parUpdate = par && double(m) * m * w > 2e6;
    const int chunks = (m + kRowChunk - 1) / kRowChunk;
#pragma omp parallel for schedule(dynamic, 1) if (parUpdate)
    for (int c = 0; c < chunks; ++c) {
      const int r0 = c * kRowChunk, r1 = std::min(m, r0 + kRowChunk);
      TileTask t;
      t.kc = w;
      t.ap = packA.data() + std::size_t(r0 / ks.mr) * w * ks.mr;
      t.mc = r1 - r0;
      t.bp = packB.data();
      t.nc = r1;
      t.c = outer.data() + std::size_t(r0) * m;
      t.ldc = std::size_t(m);
      t.lower = true;
      t.diag = r0;
      ks.tiles(t);
      for (int r = r0; r < r1; ++r) {
        double* dst = zr(rows[r]);
        const double* o = outer.data() + std::size_t(r) * m;
        for (int c2 = 0; c2 <= r; ++c2) dst[rows[c2]] -= o[c2];
      }
    }
  }
  // Inverse, from the last panel back.
  struct RowBlock {
    int first, count, shape;
    std::size_t offset;
  };
  std::vector<RowBlock> blocks;
  std::vector<double> g, linv, zss;
  for (int p = np - 1; p >= 0; --p) {
    const int f = pl.first[p], w = pl.first[p + 1] - f;
    const int* rows = pl.rows.data() + pl.rowPtr[p];
    const int m = pl.rowPtr[p + 1] - pl.rowPtr[p];
    const double* l = lp.data() + off[p];
    // g = -L_SS⁻ᵀ·L_RSᵀ (w x m, row q at g[q*m]), from its last row up, all columns at once.
    g.resize(std::size_t(w) * std::max(m, 1));
    for (int q = w - 1; q >= 0; --q) {
      double* gq = g.data() + std::size_t(q) * m;
      for (int r = 0; r < m; ++r) gq[r] = -l[std::size_t(w + r) * w + q];
      for (int q2 = q + 1; q2 < w; ++q2) {
        const double lv = l[q2 * w + q];
        const double* g2 = g.data() + std::size_t(q2) * m;
        for (int r = 0; r < m; ++r) gq[r] -= g2[r] * lv;
      }
      const double d = invDiag[f + q];
      for (int r = 0; r < m; ++r) gq[r] *= d;
    }
    // Row blocks of g for the row kernels.
    blocks.clear();
    std::size_t packed = 0;
    for (int r0 = 0; r0 < w;) {
      const int left = w - r0, top = ks.shapes[ks.shapeCount - 1];
      int shape = top;
      if (left < top)
        for (int k = 0; k < ks.shapeCount; ++k)
          if (ks.shapes[k] >= left) {
            shape = ks.shapes[k];
            break;
          }
      const int rowsHere = std::min(left, shape);
      blocks.push_back({r0, rowsHere, shape, packed});
      packed += std::size_t(shape) * std::max(m, 1);
      r0 += rowsHere;
    }
    packA.resize(packed);
    if (m > 0)
      for (const RowBlock& b : blocks)
        packRows(packA.data() + b.offset, g.data() + std::size_t(b.first) * m, std::size_t(m), 1,
                 b.count, m, b.shape, 1.0);
    // Z[S][i] = g·Z[R][i] for the columns after the panel, and the mirror Z[i][S].
    const int c0 = f + w, nc = n - c0;
    if (nc > 0) {
      constexpr int kCols = 256;
      const int chunks = (nc + kCols - 1) / kCols;
      const bool parCols = par && double(w) * (m + 1) * nc > 1e6;
#pragma omp parallel for schedule(dynamic, 1) if (parCols)
      for (int c = 0; c < chunks; ++c) {
        const int j0 = c0 + c * kCols, j1 = std::min(n, j0 + kCols);
        std::vector<const double*> br(std::max(m, 1));
        for (int r = 0; r < m; ++r) br[r] = zr(rows[r]) + j0;
        double* cr[kMaxPanel];
        for (int q = 0; q < w; ++q) cr[q] = zr(f + q) + j0;
        if (m > 0) {
          for (const RowBlock& b : blocks) {
            RowsTask t;
            t.kc = m;
            t.ap = packA.data() + b.offset;
            t.mc = b.count;
            t.brows = br.data();
            t.nc = j1 - j0;
            t.crows = cr + b.first;
            t.assign = true;
            ks.rows(t, b.shape);
          }
        } else {
          for (int q = 0; q < w; ++q) std::fill(zr(f + q) + j0, zr(f + q) + j1, 0.0);
        }
        for (int i = j0; i < j1; ++i) {
          double* zi = zr(i) + f;
          for (int q = 0; q < w; ++q) zi[q] = zr(f + q)[i];
        }
      }
    }
    // Z[S][S] = (L_SS·L_SSᵀ)⁻¹ + g·Z[R][S], lower triangle, then mirrored.
    linv.assign(std::size_t(w) * w, 0.0);
    for (int c = 0; c < w; ++c) {
      linv[std::size_t(c) * w + c] = invDiag[f + c];
      for (int r = c + 1; r < w; ++r) {
        double v = 0.0;
        for (int k = c; k < r; ++k) v -= l[r * w + k] * linv[std::size_t(k) * w + c];
        linv[std::size_t(r) * w + c] = v * invDiag[f + r];
      }
    }
    zss.assign(std::size_t(w) * w, 0.0);
    for (int q = 0; q < w; ++q)
      for (int q2 = 0; q2 <= q; ++q2) {
        double v = 0.0;
        for (int k = q; k < w; ++k)
          v += linv[std::size_t(k) * w + q] * linv[std::size_t(k) * w + q2];
        zss[std::size_t(q) * w + q2] = v;
      }
    for (int r = 0; r < m; ++r) {
      const double* zrs = zr(rows[r]) + f;
      for (int q = 0; q < w; ++q) {
        const double x = g[std::size_t(q) * m + r];
        for (int q2 = 0; q2 <= q; ++q2) zss[std::size_t(q) * w + q2] += x * zrs[q2];
      }
    }
    for (int q = 0; q < w; ++q)
      for (int q2 = 0; q2 <= q; ++q2) {
        const double v = zss[std::size_t(q) * w + q2];
        zr(f + q)[f + q2] = v;
        zr(f + q2)[f + q] = v;
      }
  }
  // Back to A's order, out[perm i][perm j] = Z[i][j]: the rows are in place already.
  std::vector<int> inv(n);
  for (int i = 0; i < n; ++i) inv[pl.perm[i]] = i;
  int bad = 0;
#pragma omp parallel if (par) reduction(+ : bad)
  {
    std::vector<double> saved(n);
#pragma omp for schedule(static)
    for (int r = 0; r < n; ++r) {
      double* row = z + std::size_t(r) * n;
      std::copy(row, row + n, saved.begin());
      double check = 0.0;  // stays 0 unless a value is infinite or NaN
      for (int c = 0; c < n; ++c) {
        const double v = saved[inv[c]];
        row[c] = v;
        check += v - v;
      }
      bad += check == 0.0 ? 0 : 1;
    }
  }
  const bool finite = bad == 0;
  if (!finite) return false;
  result = std::move(out);
  return true;
}

}  // namespace

double normInf(const twoarray& a) { return scanRows(a, nullptr, 0); }

KernelIsa kernelIsa() { return KernelIsa(isaInUse().load()); }

KernelIsa setKernelIsa(KernelIsa wanted) {
  const KernelIsa best = bestIsa();
  const KernelIsa use = int(wanted) < int(best) ? wanted : best;
  isaInUse().store(int(use));
  return use;
}

static bool invertUnscaled(const twoarray& a, twoarray& result, InverseMethod method,
                           InverseMethod* used) {
  const std::size_t n = a.rows();
  if (n == 0 || a.cols() != n) return false;
  const double dn = double(n);
  // The non-zeros of each row are collected while the norm is taken, unless there are so many
  // that the sparse route cannot pay.
  std::vector<std::vector<int>> pattern;
  const bool wantPattern =
      method == InverseMethod::automatic ? n >= 32 : method == InverseMethod::symmetricSparse;
  const std::size_t limit = method == InverseMethod::automatic ? std::size_t(0.3 * dn * dn) : n * n;
  const double norm = scanRows(a, wantPattern ? &pattern : nullptr, limit);
  if (!std::isfinite(norm)) return false;
  const double tol = 16.0 * dn * std::numeric_limits<double>::epsilon() * norm;
  auto finish = [&](bool ok, InverseMethod m) {
    if (ok && used) *used = m;
    return ok;
  };
  Panels pl;
  switch (method) {
    case InverseMethod::gaussJordan: return finish(invertGaussJordan(a, tol, result), method);
    case InverseMethod::symmetricDense:
      return isSymmetric(a, pattern) && finish(invertSymmetricDense(a, tol, result), method);
    case InverseMethod::symmetricSparse:
      return isSymmetric(a, pattern) && analyseSparse(int(n), pattern, pl, false) &&
             finish(sparseInverse(a, pl, tol, result), method);
    case InverseMethod::automatic: break;
  }
  if (isSymmetric(a, pattern)) {
    // The sparse route pays when its work is clearly below the dense symmetric elimination's
    // n³/2 multiply-adds.
    const bool sparse = !pattern.empty() && analyseSparse(int(n), pattern, pl, true) &&
                        2.0 * pl.work < 0.5 * dn * dn * dn;
    if (sparse) {
      const bool ok = sparseInverse(a, pl, tol, result);
      if (ok) return finish(true, InverseMethod::symmetricSparse);
    } else if (invertSymmetricDense(a, tol, result)) {
      return finish(true, InverseMethod::symmetricDense);
    }
  }
  return finish(invertGaussJordan(a, tol, result), InverseMethod::gaussJordan);
}

// A symmetric matrix is inverted as D·A·D (D the powers of two nearest 1/√max_j|a_ij|, row by
// row) and the inverse scaled back: exact in binary arithmetic, and the singularity test then
// judges how well the matrix is conditioned, not the units of its unknowns (a network's
// coordinates in mm next to orientations in radians differ by 1e11 on the diagonal, which made a
// sound normal matrix of a few hundred points look singular).
bool invertBy(const twoarray& a, twoarray& result, InverseMethod method, InverseMethod* used) {
  const std::size_t n = a.rows();
  if (n == 0 || a.cols() != n) return false;
  if (method == InverseMethod::gaussJordan || !isSymmetric(a, {}))
    return invertUnscaled(a, result, method, used);
  std::vector<int> e(n, 0);
  bool scale = false;
  for (std::size_t i = 0; i < n; ++i) {
    double m = 0.0;
    for (std::size_t j = 0; j < n; ++j) m = std::max(m, std::fabs(a[i][j]));
    if (!std::isfinite(m)) return false;
    if (m == 0.0) continue;  // a zero row: singular, refused as it is
    int k = 0;
    std::frexp(m, &k);
    e[i] = k >= 0 ? k / 2 : -((1 - k) / 2);  // floor(k / 2)
    scale = scale || e[i] != 0;
  }
  if (!scale) return invertUnscaled(a, result, method, used);
  // Multiplying by a power of two is exact (short of overflow and underflow).
  std::vector<double> down(n);
  for (std::size_t i = 0; i < n; ++i) down[i] = std::ldexp(1.0, -e[i]);
  const bool par = double(n) * double(n) > 1e6;
  twoarray b(n, n);
#pragma omp parallel for schedule(static) if (par)
  for (std::size_t i = 0; i < n; ++i) {
    const double* ai = a[i];
    double* bi = b[i];
    for (std::size_t j = 0; j < n; ++j) bi[j] = ai[j] * down[i] * down[j];
  }
  twoarray r;
  if (!invertUnscaled(b, r, method, used)) return false;
    // (D·A·D)⁻¹ = D⁻¹·A⁻¹·D⁻¹, so A⁻¹ = D·(D·A·D)⁻¹·D.
#pragma omp parallel for schedule(static) if (par)
  for (std::size_t i = 0; i < n; ++i) {
    double* ri = r[i];
    for (std::size_t j = 0; j < n; ++j) ri[j] = ri[j] * down[i] * down[j];
  }
  result = std::move(r);
  return true;
}

bool matrix_1(const twoarray& a, twoarray& result) {
  return invertBy(a, result, InverseMethod::automatic);
}

twoarray inverse(const twoarray& a) {
  twoarray r;
  matrix_1(a, r);
  return r;
}

twoarray solveWith(const twoarray& a, const twoarray& b) {
  twoarray inv;
  if (!matrix_1(a, inv)) return {};
  return mul_matrix1(inv, b);
}

}  // namespace kvt
