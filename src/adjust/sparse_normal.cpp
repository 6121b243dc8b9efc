#include "adjust/sparse_normal.h"

#include <cholmod.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numeric>
#include <utility>
#include <vector>

// BLAS and LAPACK (the library CHOLMOD uses), through their Fortran interface.
extern "C" {
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m,
            const int* n, const double* alpha, const double* a, const int* lda, double* b,
            const int* ldb, std::size_t, std::size_t, std::size_t, std::size_t);
void dsymm_(const char* side, const char* uplo, const int* m, const int* n, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta,
            double* c, const int* ldc, std::size_t, std::size_t);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc, std::size_t, std::size_t);
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
}

namespace kvt {

namespace {

// The dense kernels of the factorisation and of the selected inversion are small to middling
// blocks: on one thread they run as fast, and idle helper threads of a threaded BLAS would
// otherwise spin beside the program's own work (and that of other programs on the machine).
void keepBlasOnOneThread() {
  static const bool done = [] {
    using setThreads = void (*)(int);
    if (auto f = reinterpret_cast<setThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads")))
      f(1);
    return true;
  }();
  (void)done;
}

// CHOLMOD's supernodal factorisation opens OpenMP parallel regions of a fixed number of
// threads for its small scatter loops; on a machine with fewer free cores than that, every
// region waits for threads to be scheduled and wakes and puts to sleep the idle ones, which
// cost more than the loops. While a guard lives the regions of this thread run on it alone;
// the setting before is restored after (the program's own dense parallel loops keep theirs).
class TserialRegions {
 public:
  TserialRegions() {
    static const auto get =
        reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "omp_get_max_active_levels"));
    static const auto set =
        reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    if (get == nullptr || set == nullptr) return;
    set_ = set;
    before_ = get();
    set_(0);
  }
  ~TserialRegions() {
    if (set_ != nullptr) set_(before_);
  }
  TserialRegions(const TserialRegions&) = delete;
  TserialRegions& operator=(const TserialRegions&) = delete;

 private:
  void (*set_)(int) = nullptr;
  int before_ = 0;
};

}  // namespace

struct TsparseNormal::Impl {
  cholmod_common c{};
  cholmod_sparse* N = nullptr;  // upper triangle of BᵀPB
  cholmod_factor* L = nullptr;  // ordering, symbolic and numeric factor of N
  TsparseRows pattern;          // the B whose pattern N and slot belong to
  std::vector<int> slot;        // per pair of entries of a row of B: its place in N->x
  std::size_t t = 0;

  // Conditions: Y = N⁻¹·Aᵀ and YK = Y·K⁻¹ (t × s, row-major), s conditions.
  std::size_t s = 0;
  std::vector<double> Y, YK;

  // Selected inverse on the pattern of the factor; iperm maps an unknown to its place in the
  // ordering. A simplicial factor: a simplicial LDLᵀ copy (columns sorted by row, the diagonal
  // first), Lp/Li its pattern and Z the entries of (P·N·Pᵀ)⁻¹. A supernodal factor: Z in the
  // layout of L's own values (per supernode its rows × its columns, column by column), and
  // superOf the supernode of every column.
  std::vector<int> Lp, Li, iperm, superOf;
  // The root of the elimination tree every column (in the ordering) belongs to: columns of
  // different trees lie in different connected parts of N, whose inverse has exact zeros
  // between them (the x and y of a network whose observations never join them).
  std::vector<int> rootOf;
  std::vector<double> Z;
  bool supernodalZ = false;
  bool rowsSorted = true;  // the rows below every supernode's own columns are increasing
  bool haveSelected = false;
  bool selectedTried = false;  // formed or refused since the latest solve
  // The column of N⁻¹ solved last for an entry off the pattern (t: none).
  std::size_t cachedColumn = 0;
  bool haveColumn = false;
  std::vector<double> column;

  Impl() {
    keepBlasOnOneThread();
    cholmod_start(&c);
    c.print = 0;
    c.error_handler = nullptr;
  }
  ~Impl() {
    freeFactor();
    if (N) cholmod_free_sparse(&N, &c);
    cholmod_finish(&c);
  }
  void freeFactor() {
    if (L) cholmod_free_factor(&L, &c);
  }
  void check() const {
    if (c.status == CHOLMOD_OUT_OF_MEMORY) throw std::bad_alloc();
  }
  // x := N⁻¹·b for `cols` right-hand sides stored column by column in b (t × cols).
  void solveDense(std::vector<double>& b, std::size_t cols) {
    cholmod_dense rhs{};
    rhs.nrow = t;
    rhs.ncol = cols;
    rhs.nzmax = t * cols;
    rhs.d = t;
    rhs.x = b.data();
    rhs.xtype = CHOLMOD_REAL;
    rhs.dtype = CHOLMOD_DOUBLE;
    const TserialRegions serial;
    cholmod_dense* x = cholmod_solve(CHOLMOD_A, L, &rhs, &c);
    if (!x) {
      check();
      throw std::bad_alloc();
    }
    const double* xv = static_cast<const double*>(x->x);
    std::copy(xv, xv + t * cols, b.begin());
    cholmod_free_dense(&x, &c);
  }
  // group > 1: the first groupedRows rows of b in groups of `group`, every pair of unknowns of
  // a group held in the pattern of N (an explicit zero where no row joins them).
  void assemble(const TsparseRows& b, const onearray& p, std::size_t group,
                std::size_t groupedRows);
  std::size_t patternGroup = 1, patternGroupedRows = 0;
  result selectedSimplicial();
  result selectedSupernodal();
  // The place of the entry (row r, column k), r ≥ k in the ordering, in Z; −1 off the pattern.
  std::ptrdiff_t place(int r, int k) const;
};

void TsparseNormal::Impl::assemble(const TsparseRows& b, const onearray& p, std::size_t group,
                                   std::size_t groupedRows) {
  const std::size_t n = b.rows();
  if (group < 2) groupedRows = 0;
  if (!N || !b.samePattern(pattern) || group != patternGroup || groupedRows != patternGroupedRows) {
    // A new pattern: the triplets of the upper triangle, summed into a sorted sparse matrix,
    // then the place of every pair in it. The ordering must be found again.
    freeFactor();
    if (N) cholmod_free_sparse(&N, &c);
    std::size_t pairs = 0;
    for (std::size_t i = 0; i < n; ++i) pairs += b.rowSize(i) * (b.rowSize(i) + 1) / 2;
    // The unknowns of each group of rows, every pair of them held in the pattern.
    std::vector<int> groupCols;
    std::vector<std::size_t> groupStart = {0};
    for (std::size_t g0 = 0; g0 + group <= groupedRows; g0 += group) {
      const std::size_t first = groupCols.size();
      for (std::size_t i = g0; i < g0 + group; ++i)
        groupCols.insert(groupCols.end(), b.rowCols(i), b.rowCols(i) + b.rowSize(i));
      std::sort(groupCols.begin() + static_cast<std::ptrdiff_t>(first), groupCols.end());
      groupCols.erase(
          std::unique(groupCols.begin() + static_cast<std::ptrdiff_t>(first), groupCols.end()),
          groupCols.end());
      groupStart.push_back(groupCols.size());
      const std::size_t m = groupCols.size() - first;
      pairs += m * (m + 1) / 2;
    }
    // The diagonal of every unknown is present even when no observation reaches it, so that
    // such an unknown shows as a zero pivot rather than a missing column.
    cholmod_triplet* T = cholmod_allocate_triplet(t, t, pairs + t, 1, CHOLMOD_REAL, &c);
    if (!T) throw std::bad_alloc();
    int* ti = static_cast<int*>(T->i);
    int* tj = static_cast<int*>(T->j);
    double* tx = static_cast<double*>(T->x);
    std::size_t k = 0;
    for (std::size_t j = 0; j < t; ++j, ++k) {
      ti[k] = tj[k] = static_cast<int>(j);
      tx[k] = 0.0;
    }
    for (std::size_t i = 0; i < n; ++i) {
      const int* cols = b.rowCols(i);
      for (std::size_t u = 0; u < b.rowSize(i); ++u)
        for (std::size_t v = u; v < b.rowSize(i); ++v, ++k) {
          ti[k] = std::min(cols[u], cols[v]);
          tj[k] = std::max(cols[u], cols[v]);
          tx[k] = 0.0;
        }
    }
    for (std::size_t g = 0; g + 1 < groupStart.size(); ++g)
      for (std::size_t u = groupStart[g]; u < groupStart[g + 1]; ++u)
        for (std::size_t v = u; v < groupStart[g + 1]; ++v, ++k) {
          ti[k] = groupCols[u];
          tj[k] = groupCols[v];
          tx[k] = 0.0;
        }
    T->nnz = k;
    N = cholmod_triplet_to_sparse(T, k, &c);
    cholmod_free_triplet(&T, &c);
    if (!N) throw std::bad_alloc();
    const int* np = static_cast<const int*>(N->p);
    const int* ni = static_cast<const int*>(N->i);
    slot.resize(pairs);
    std::size_t q = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const int* cols = b.rowCols(i);
      for (std::size_t u = 0; u < b.rowSize(i); ++u)
        for (std::size_t v = u; v < b.rowSize(i); ++v, ++q) {
          const int r = std::min(cols[u], cols[v]), cc = std::max(cols[u], cols[v]);
          const int* pos = std::lower_bound(ni + np[cc], ni + np[cc + 1], r);
          slot[q] = static_cast<int>(pos - ni);
        }
    }
    pattern = b;
    patternGroup = group;
    patternGroupedRows = groupedRows;
  }
  // The values, filled again in place.
  double* nx = static_cast<double*>(N->x);
  std::fill(nx, nx + static_cast<const int*>(N->p)[t], 0.0);
  std::size_t q = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double* val = b.rowValues(i);
    const double w = p[i];
    for (std::size_t u = 0; u < b.rowSize(i); ++u)
      for (std::size_t v = u; v < b.rowSize(i); ++v, ++q) {
        // A pair of different columns lands once in the upper triangle (a row holds each column
        // once), a column paired with itself on the diagonal.
        nx[slot[q]] += w * val[u] * val[v];
      }
  }
}

TsparseNormal::TsparseNormal() : d_(std::make_unique<Impl>()) {}
TsparseNormal::~TsparseNormal() = default;

std::size_t TsparseNormal::unknowns() const { return d_->t; }

std::size_t TsparseNormal::factorNonZeros() const {
  if (!d_->Li.empty()) return d_->Li.size();
  if (d_->supernodalZ) return d_->Z.size();
  if (!d_->L) return 0;
  return d_->L->is_super ? d_->L->xsize : d_->L->nzmax;
}

TsparseNormal::result TsparseNormal::solve(const TsparseRows& b, const onearray& p,
                                           const onearray& l, const TsparseRows& a,
                                           const onearray& w, onearray& x,
                                           bool conditionsInMatrix) {
  const TserialRegions serial;  // assembling, ordering, factorising and solving
  Impl& m = *d_;
  m.haveSelected = false;
  m.selectedTried = false;
  m.haveColumn = false;
  m.Lp.clear();
  m.Li.clear();
  m.Z.clear();
  m.superOf.clear();
  m.rootOf.clear();
  m.supernodalZ = false;
  m.Y.clear();
  m.YK.clear();
  if (m.t != b.cols()) {
    m.freeFactor();
    if (m.N) cholmod_free_sparse(&m.N, &m.c);
    m.pattern = TsparseRows();
  }
  m.t = b.cols();
  m.s = a.rows();
  const std::size_t t = m.t, s = m.s;
  // Asked to (after N alone proved singular), the normal matrix is N + ρ·AᵀA and the right-hand
  // side u + ρ·AᵀW: the solution and the top-left block of the bordered inverse stay the same, and
  // a network whose datum comes from its conditions gets a regular matrix. ρ brings the condition
  // rows to the size of the observation rows.
  const TsparseRows* rows = &b;
  const onearray* weights = &p;
  const onearray* terms = &l;
  TsparseRows comb;
  onearray pc, lc;
  if (s > 0 && conditionsInMatrix) {
    // ρ: the mean diagonal of N over the unknowns of the conditions against their squares.
    std::vector<double> diag(t, 0.0);
    for (std::size_t i = 0; i < b.rows(); ++i)
      for (std::size_t k = 0; k < b.rowSize(i); ++k)
        diag[b.rowCols(i)[k]] += p[i] * b.rowValues(i)[k] * b.rowValues(i)[k];
    double sb = 0.0, sa = 0.0;
    for (std::size_t i = 0; i < s; ++i)
      for (std::size_t k = 0; k < a.rowSize(i); ++k) {
        sb += diag[a.rowCols(i)[k]];
        sa += a.rowValues(i)[k] * a.rowValues(i)[k];
      }
    const double rho = sa > 0.0 && sb > 0.0 ? sb / sa : 1.0;
    comb = b;
    pc = p;
    lc = l;
    for (std::size_t i = 0; i < s; ++i) {
      comb.startRow();
      for (std::size_t k = 0; k < a.rowSize(i); ++k)
        comb.add(static_cast<std::size_t>(a.rowCols(i)[k]), a.rowValues(i)[k]);
      pc.push_back(rho);
      lc.push_back(w[i]);
    }
    rows = &comb;
    weights = &pc;
    terms = &lc;
  }
  const std::size_t n = rows->rows();
  m.assemble(*rows, *weights, rowGroup, rowGroup > 1 && b.rows() % rowGroup == 0 ? b.rows() : 0);
  if (!m.L) {
    m.c.supernodal = kind == factorKind::simplicial   ? CHOLMOD_SIMPLICIAL
                     : kind == factorKind::supernodal ? CHOLMOD_SUPERNODAL
                                                      : CHOLMOD_AUTO;
    m.L = cholmod_analyze(m.N, &m.c);
    if (!m.L) {
      m.check();
      throw std::bad_alloc();
    }
  }
  cholmod_factorize(m.N, m.L, &m.c);
  m.check();
  if (m.c.status == CHOLMOD_NOT_POSDEF || m.L->minor < m.L->n) return result::singular;
  if (m.c.status < CHOLMOD_OK) throw std::bad_alloc();

  // u = BᵀPl, x₀ = N⁻¹u.
  std::vector<double> u(t, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const double pl = (*weights)[i] * (*terms)[i];
    const int* cols = rows->rowCols(i);
    const double* val = rows->rowValues(i);
    for (std::size_t k = 0; k < rows->rowSize(i); ++k) u[cols[k]] += val[k] * pl;
  }
  m.solveDense(u, 1);
  if (s > 0) {
    // Y = N⁻¹Aᵀ (column c of Y from row c of A), K = A·Y.
    std::vector<double> yc(t * s, 0.0);
    for (std::size_t c = 0; c < s; ++c)
      for (std::size_t k = 0; k < a.rowSize(c); ++k)
        yc[c * t + a.rowCols(c)[k]] += a.rowValues(c)[k];
    m.solveDense(yc, s);
    twoarray K(s, s);
    for (std::size_t r = 0; r < s; ++r)
      for (std::size_t c = 0; c < s; ++c) K[r][c] = a.rowDot(r, yc.data() + c * t);
    for (std::size_t r = 0; r < s; ++r)
      for (std::size_t c = r + 1; c < s; ++c) K[r][c] = K[c][r] = 0.5 * (K[r][c] + K[c][r]);
    twoarray Kinv;
    if (!matrix_1(K, Kinv)) return result::singular;
    // k = K⁻¹(A·x₀ − W); x = x₀ − Y·k.
    onearray g(s), kk(s, 0.0);
    for (std::size_t r = 0; r < s; ++r) g[r] = a.rowDot(r, u.data()) - w[r];
    for (std::size_t r = 0; r < s; ++r)
      for (std::size_t c = 0; c < s; ++c) kk[r] += Kinv[r][c] * g[c];
    m.Y.assign(t * s, 0.0);
    m.YK.assign(t * s, 0.0);
    for (std::size_t i = 0; i < t; ++i)
      for (std::size_t c = 0; c < s; ++c) m.Y[i * s + c] = yc[c * t + i];
    for (std::size_t i = 0; i < t; ++i) {
      const double* yi = m.Y.data() + i * s;
      double* yki = m.YK.data() + i * s;
      double xi = 0.0;
      for (std::size_t c = 0; c < s; ++c) {
        xi += yi[c] * kk[c];
        for (std::size_t e = 0; e < s; ++e) yki[e] += yi[c] * Kinv[c][e];
      }
      u[i] -= xi;
    }
  }
  x.assign(u.begin(), u.end());
  return result::ok;
}

bool TsparseNormal::regular() const {
  const Impl& m = *d_;
  if (!m.L || !m.N) return false;
  const std::size_t t = m.t;
  const int* perm = static_cast<const int*>(m.L->Perm);
  const int* np = static_cast<const int*>(m.N->p);
  const int* ni = static_cast<const int*>(m.N->i);
  const double* nx = static_cast<const double*>(m.N->x);
  const double* lx = static_cast<const double*>(m.L->x);
  // The pivots D_k of the factor (L_kk² of a Cholesky factor) against the diagonal of N.
  auto check = [&](std::size_t k, double d) {
    const int col = perm[k];
    double diag = 0.0;
    for (int e = np[col]; e < np[col + 1]; ++e)
      if (ni[e] == col) diag = nx[e];
    return d > 0.0 && std::isfinite(d) && d > 1e-13 * diag;
  };
  if (m.L->is_super) {
    const int* super = static_cast<const int*>(m.L->super);
    const int* pi = static_cast<const int*>(m.L->pi);
    const int* px = static_cast<const int*>(m.L->px);
    for (std::size_t s = 0; s < m.L->nsuper; ++s) {
      const int k1 = super[s], k2 = super[s + 1], rows = pi[s + 1] - pi[s];
      for (int k = k1; k < k2; ++k) {
        const double l = lx[px[s] + static_cast<std::size_t>(k - k1) * rows + (k - k1)];
        if (!check(static_cast<std::size_t>(k), l * l)) return false;
      }
    }
    return true;
  }
  const int* lp = static_cast<const int*>(m.L->p);
  for (std::size_t k = 0; k < t; ++k) {
    const double v = lx[lp[k]];
    if (!check(k, m.L->is_ll ? v * v : v)) return false;
  }
  return true;
}

TsparseNormal::result TsparseNormal::selectedInverse() {
  Impl& m = *d_;
  if (m.haveSelected) return result::ok;
  if (m.selectedTried) return result::singular;
  m.selectedTried = true;
  if (!m.L) return result::singular;
  const TserialRegions serial;
  const result r = m.L->is_super ? m.selectedSupernodal() : m.selectedSimplicial();
  m.haveSelected = r == result::ok;
  return r;
}

TsparseNormal::result TsparseNormal::Impl::selectedSimplicial() {
  Impl& m = *this;
  const std::size_t t = m.t;
  // A simplicial LDLᵀ copy of the factor (the factor itself stays for later solutions).
  cholmod_factor* F = cholmod_copy_factor(m.L, &m.c);
  if (!F) {
    m.check();
    throw std::bad_alloc();
  }
  if (!cholmod_change_factor(CHOLMOD_REAL, 0, 0, 1, 1, F, &m.c)) {
    cholmod_free_factor(&F, &m.c);
    m.check();
    throw std::bad_alloc();
  }
  const int* fp = static_cast<const int*>(F->p);
  const int* fi = static_cast<const int*>(F->i);
  const int* fnz = static_cast<const int*>(F->nz);
  const double* fx = static_cast<const double*>(F->x);
  const std::vector<int> perm(static_cast<const int*>(F->Perm),
                              static_cast<const int*>(F->Perm) + t);
  std::size_t total = 0;
  for (std::size_t j = 0; j < t; ++j) total += static_cast<std::size_t>(fnz[j]);
  m.Lp.assign(t + 1, 0);
  m.Li.resize(total);
  std::vector<double> Lx(total);
  std::vector<double> D(t);
  std::vector<std::pair<int, double>> colv;
  std::size_t q = 0;
  for (std::size_t j = 0; j < t; ++j) {
    m.Lp[j] = static_cast<int>(q);
    const int b = fp[j], e = fp[j] + fnz[j];
    colv.clear();
    D[j] = 0.0;
    for (int k = b; k < e; ++k) {
      if (fi[k] == static_cast<int>(j))
        D[j] = fx[k];
      else
        colv.emplace_back(fi[k], fx[k]);
    }
    std::sort(colv.begin(), colv.end());
    m.Li[q] = static_cast<int>(j);
    Lx[q++] = D[j];
    for (const auto& [r, v] : colv) {
      m.Li[q] = r;
      Lx[q++] = v;
    }
  }
  m.Lp[t] = static_cast<int>(q);
  m.Li.resize(q);
  Lx.resize(q);
  m.iperm.assign(t, 0);
  for (std::size_t k = 0; k < t; ++k) m.iperm[perm[k]] = static_cast<int>(k);
  cholmod_free_factor(&F, &m.c);
  // A pivot that is not positive, or lost to rounding against the diagonal of N it came from,
  // means the normal matrix is singular (an unknown without observations, no datum).
  const int* np = static_cast<const int*>(m.N->p);
  const int* ni = static_cast<const int*>(m.N->i);
  const double* nx = static_cast<const double*>(m.N->x);
  for (std::size_t k = 0; k < t; ++k) {
    const int col = perm[k];
    double diag = 0.0;
    for (int e = np[col]; e < np[col + 1]; ++e)
      if (ni[e] == col) diag = nx[e];
    if (!(D[k] > 0.0) || !std::isfinite(D[k]) || !(D[k] > 1e-13 * diag)) return result::singular;
  }

  // Z = (LDLᵀ)⁻¹ on the pattern of L, column by column from the last (the Takahashi
  // equations): Z_kj = −Σ_l Z_kl·L_lj and Z_jj = 1/D_j − Σ_l L_lj·Z_lj over the rows l of
  // column j, whose pairs are all on the pattern of the later columns.
  const std::vector<int>& Lp = m.Lp;
  const std::vector<int>& Li = m.Li;
  m.Z.assign(q, 0.0);
  std::vector<double>& Z = m.Z;
  std::vector<double> acc(t, 0.0), lv(t, 0.0);
  std::vector<int> mark(t, -1);
  for (std::size_t jj = t; jj-- > 0;) {
    const int j = static_cast<int>(jj);
    const int b = Lp[jj], e = Lp[jj + 1];
    for (int k = b + 1; k < e; ++k) {
      mark[Li[k]] = j;
      lv[Li[k]] = Lx[k];
    }
    for (int k = b + 1; k < e; ++k) {
      const int l = Li[k];
      const double llj = Lx[k];
      acc[l] += Z[Lp[l]] * llj;
      for (int r = Lp[l] + 1; r < Lp[l + 1]; ++r) {
        const int row = Li[r];
        if (mark[row] != j) continue;
        acc[row] += Z[r] * llj;
        acc[l] += Z[r] * lv[row];
      }
    }
    double sum = 0.0;
    for (int k = b + 1; k < e; ++k) {
      const int row = Li[k];
      Z[k] = -acc[row];
      acc[row] = 0.0;
      sum += Lx[k] * Z[k];
    }
    Z[b] = 1.0 / D[jj] - sum;
  }
  // The parent of a column is the first row below its diagonal.
  m.rootOf.assign(t, 0);
  for (std::size_t jj = t; jj-- > 0;) {
    const int b = Lp[jj], e = Lp[jj + 1];
    m.rootOf[jj] = e - b > 1 ? m.rootOf[static_cast<std::size_t>(Li[b + 1])] : static_cast<int>(jj);
  }
  return result::ok;
}

TsparseNormal::result TsparseNormal::Impl::selectedSupernodal() {
  const std::size_t t = this->t;
  const std::size_t nsuper = L->nsuper;
  const int* super = static_cast<const int*>(L->super);
  const int* pi = static_cast<const int*>(L->pi);
  const int* px = static_cast<const int*>(L->px);
  const int* ls = static_cast<const int*>(L->s);
  const double* lx = static_cast<const double*>(L->x);
  const int* perm = static_cast<const int*>(L->Perm);
  iperm.assign(t, 0);
  for (std::size_t k = 0; k < t; ++k) iperm[perm[k]] = static_cast<int>(k);
  // A pivot that is not positive, or lost to rounding against the diagonal of N it came from,
  // means the normal matrix is singular (an unknown without observations, no datum).
  {
    const int* np = static_cast<const int*>(N->p);
    const int* ni = static_cast<const int*>(N->i);
    const double* nx = static_cast<const double*>(N->x);
    for (std::size_t s = 0; s < nsuper; ++s) {
      const int k1 = super[s], k2 = super[s + 1], rows = pi[s + 1] - pi[s];
      for (int k = k1; k < k2; ++k) {
        const double l = lx[px[s] + static_cast<std::size_t>(k - k1) * rows + (k - k1)];
        const int col = perm[k];
        double diag = 0.0;
        for (int e = np[col]; e < np[col + 1]; ++e)
          if (ni[e] == col) diag = nx[e];
        const double d = l * l;
        if (!(d > 0.0) || !std::isfinite(d) || !(d > 1e-13 * diag)) return result::singular;
      }
    }
  }
  superOf.assign(t, 0);
  rowsSorted = true;
  for (std::size_t s = 0; s < nsuper; ++s) {
    for (int k = super[s]; k < super[s + 1]; ++k) superOf[k] = static_cast<int>(s);
    const int nscol = super[s + 1] - super[s];
    for (int q = pi[s] + nscol + 1; q < pi[s + 1]; ++q)
      if (ls[q] <= ls[q - 1]) rowsSorted = false;
  }
  // The columns of a supernode form a chain; its parent is the supernode of the smallest row
  // below its columns.
  {
    std::vector<int> rootSuper(nsuper, 0);
    for (std::size_t s = nsuper; s-- > 0;) {
      const int nscol = super[s + 1] - super[s];
      int first = -1;
      for (int q = pi[s] + nscol; q < pi[s + 1]; ++q)
        if (first < 0 || ls[q] < first) first = ls[q];
      rootSuper[s] = first < 0 ? static_cast<int>(s) : rootSuper[superOf[first]];
    }
    rootOf.assign(t, 0);
    for (std::size_t k = 0; k < t; ++k) rootOf[k] = rootSuper[superOf[k]];
  }
  Z.assign(L->xsize, 0.0);
  // Z = (L·Lᵀ)⁻¹ on the pattern of L, supernode by supernode from the last. For a supernode
  // with the diagonal block L_D (its own columns) and the rows R below it (L_R), with
  // U = L_R·L_D⁻¹:  Z_RS = −Z_RR·U  and  Z_SS = (L_D·L_Dᵀ)⁻¹ − Uᵀ·Z_RS. Every pair of rows of R
  // is on the pattern of a later supernode (the rows of a column of L form a clique of the
  // filled graph), so Z_RR is gathered from what is done already.
  std::vector<double> w, zrr;
  std::vector<int> rel(t, 0);
  for (std::size_t ss = nsuper; ss-- > 0;) {
    const int k1 = super[ss], nscol = super[ss + 1] - k1;
    const int nsrow = pi[ss + 1] - pi[ss], nr = nsrow - nscol;
    const int* rowsOf = ls + pi[ss];
    const double* lblock = lx + px[ss];
    double* zblock = Z.data() + px[ss];
    w.assign(lblock, lblock + static_cast<std::size_t>(nsrow) * nscol);
    const int ld = nsrow;
    int info = 0;
    if (nr > 0) {
      const double one = 1.0;
      // U = L_R·L_D⁻¹, in place of L_R in the copy.
      dtrsm_("R", "L", "N", "N", &nr, &nscol, &one, w.data(), &ld, w.data() + nscol, &ld, 1, 1, 1,
             1);
      // Z_RR from the columns of the later supernodes that hold the rows of R.
      zrr.assign(static_cast<std::size_t>(nr) * nr, 0.0);
      int current = -1;
      for (int c = 0; c < nr; ++c) {
        const int g = rowsOf[nscol + c];
        const int sup = superOf[g];
        if (sup != current) {
          current = sup;
          for (int q = pi[sup]; q < pi[sup + 1]; ++q) rel[ls[q]] = q - pi[sup];
        }
        const int rowsT = pi[sup + 1] - pi[sup];
        const double* zc = Z.data() + px[sup] + static_cast<std::size_t>(g - super[sup]) * rowsT;
        for (int c2 = 0; c2 < nr; ++c2) {
          const int g2 = rowsOf[nscol + c2];
          if (g2 < g) continue;
          const double v = zc[rel[g2]];
          zrr[static_cast<std::size_t>(c) * nr + c2] = v;
          zrr[static_cast<std::size_t>(c2) * nr + c] = v;
        }
      }
      // Z_RS = −Z_RR·U, into the rows of R of this supernode.
      const double minusOne = -1.0, zero = 0.0;
      dsymm_("L", "L", &nr, &nscol, &minusOne, zrr.data(), &nr, w.data() + nscol, &ld, &zero,
             zblock + nscol, &ld, 1, 1);
    }
    // (L_D·L_Dᵀ)⁻¹, its lower triangle.
    dpotri_("L", &nscol, w.data(), &ld, &info, 1);
    if (info != 0) return result::singular;
    for (int j = 0; j < nscol; ++j)
      for (int i = j; i < nscol; ++i)
        zblock[static_cast<std::size_t>(j) * ld + i] = w[static_cast<std::size_t>(j) * ld + i];
    if (nr > 0) {
      // Z_SS −= Uᵀ·Z_RS.
      const double minusOne = -1.0, one = 1.0;
      dgemm_("T", "N", &nscol, &nscol, &nr, &minusOne, w.data() + nscol, &ld, zblock + nscol, &ld,
             &one, zblock, &ld, 1, 1);
    }
  }
  supernodalZ = true;
  return result::ok;
}

std::ptrdiff_t TsparseNormal::Impl::place(int r, int k) const {
  if (!supernodalZ) {
    const int* first = Li.data() + Lp[k];
    const int* last = Li.data() + Lp[k + 1];
    const int* pos = std::lower_bound(first, last, r);
    return pos != last && *pos == r ? pos - Li.data() : -1;
  }
  const int* super = static_cast<const int*>(L->super);
  const int* pi = static_cast<const int*>(L->pi);
  const int* px = static_cast<const int*>(L->px);
  const int* ls = static_cast<const int*>(L->s);
  const int s = superOf[k];
  const int k1 = super[s], k2 = super[s + 1], rows = pi[s + 1] - pi[s];
  int local = -1;
  if (r < k2) {
    local = r - k1;
  } else {
    const int* first = ls + pi[s] + (k2 - k1);
    const int* last = ls + pi[s + 1];
    const int* pos = rowsSorted ? std::lower_bound(first, last, r) : std::find(first, last, r);
    if (pos != last && *pos == r) local = static_cast<int>(pos - (ls + pi[s]));
  }
  if (local < 0) return -1;
  return static_cast<std::ptrdiff_t>(px[s]) + static_cast<std::ptrdiff_t>(k - k1) * rows + local;
}

double TsparseNormal::qxx(std::size_t i, std::size_t j) {
  Impl& m = *d_;
  if (i >= m.t || j >= m.t || !m.L || (!m.haveSelected && selectedInverse() != result::ok))
    return std::numeric_limits<double>::quiet_NaN();
  int a = m.iperm[i], b = m.iperm[j];
  if (a > b) std::swap(a, b);
  const std::ptrdiff_t at = m.place(b, a);
  double v;
  if (at >= 0) {
    v = m.Z[static_cast<std::size_t>(at)];
  } else if (m.rootOf[a] != m.rootOf[b]) {
    v = 0.0;  // different connected parts of N
  } else {
    // Off the pattern (two unknowns that share no observation): column j of N⁻¹ by one
    // solution, kept for the next entry of the same column.
    if (!m.haveColumn || m.cachedColumn != j) {
      m.haveColumn = false;
      m.column.assign(m.t, 0.0);
      m.column[j] = 1.0;
      m.solveDense(m.column, 1);
      m.cachedColumn = j;
      m.haveColumn = true;
    }
    v = m.column[i];
  }
  for (std::size_t c = 0; c < m.s; ++c) v -= m.YK[i * m.s + c] * m.Y[j * m.s + c];
  return v;
}

TsparseNormal::result TsparseNormal::fullInverse(twoarray& q) const {
  Impl& m = *d_;
  if (!m.L) return result::singular;
  const std::size_t t = m.t, s = m.s;
  twoarray out(t, t);
  constexpr std::size_t kBlock = kInverseColumnBlock;
  std::vector<double> rhs;
  for (std::size_t c0 = 0; c0 < t; c0 += kBlock) {
    const std::size_t cols = std::min(kBlock, t - c0);
    rhs.assign(t * cols, 0.0);
    for (std::size_t c = 0; c < cols; ++c) rhs[c * t + c0 + c] = 1.0;
    m.solveDense(rhs, cols);
    for (std::size_t c = 0; c < cols; ++c)
      for (std::size_t i = 0; i < t; ++i) out[i][c0 + c] = rhs[c * t + i];
  }
  if (s > 0)
    for (std::size_t i = 0; i < t; ++i)
      for (std::size_t j = 0; j < t; ++j)
        for (std::size_t c = 0; c < s; ++c) out[i][j] -= m.YK[i * s + c] * m.Y[j * s + c];
  q = std::move(out);
  return result::ok;
}

TsparseNormal::result TsparseNormal::cofactorTimes(std::vector<double>& b, std::size_t cols) const {
  Impl& m = *d_;
  const std::size_t t = m.t, s = m.s;
  if (!m.L || b.size() != t * cols) return result::singular;
  if (cols == 0) return result::ok;
  // Qxx·g = N⁻¹·g − Y·K⁻¹·(Yᵀ·g), the second part with the g given.
  std::vector<double> yg(s * cols, 0.0);
  for (std::size_t c = 0; c < cols && s > 0; ++c)
    for (std::size_t j = 0; j < t; ++j)
      for (std::size_t e = 0; e < s; ++e) yg[c * s + e] += m.Y[j * s + e] * b[c * t + j];
  m.solveDense(b, cols);
  for (std::size_t c = 0; c < cols && s > 0; ++c)
    for (std::size_t i = 0; i < t; ++i)
      for (std::size_t e = 0; e < s; ++e) b[c * t + i] -= m.YK[i * s + e] * yg[c * s + e];
  return result::ok;
}

}  // namespace kvt
