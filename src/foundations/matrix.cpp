#include "foundations/matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kvt {

namespace detail {

#if defined(__linux__)
// Blocks of 4 MiB and more are aligned to 2 MiB and marked for transparent huge pages: a
// 2000 x 2000 result then costs 16 page faults instead of 8000. Elsewhere the hint does not
// exist and the plain allocation is used.
constexpr std::size_t kHugePage = std::size_t(2) << 20;

void* allocateMatrixStorage(std::size_t bytes) {
  if (bytes < 2 * kHugePage) return ::operator new(bytes);
  const std::size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, size);
  if (p == nullptr) throw std::bad_alloc();
  madvise(p, size, MADV_HUGEPAGE);
  return p;
}

void releaseMatrixStorage(void* p, std::size_t bytes) noexcept {
  if (bytes < 2 * kHugePage) {
    ::operator delete(p);
  } else {
    std::free(p);
  }
}
#else
void* allocateMatrixStorage(std::size_t bytes) { return ::operator new(bytes); }
void releaseMatrixStorage(void* p, std::size_t) noexcept { ::operator delete(p); }
#endif

}  // namespace detail

namespace {

// Loops below this many multiply-adds run on the calling thread: starting the team costs more.
constexpr double kParallelWork = 32768.0;

void requireSize(bool ok, const char* what) {
  if (!ok) throw std::invalid_argument(std::string("matrix size mismatch in ") + what);
}

struct SparseVec {
  std::vector<std::size_t> idx;
  std::vector<double> val;
};

SparseVec compressRow(const double* row, std::size_t n) {
  SparseVec s;
  for (std::size_t j = 0; j < n; ++j)
    if (row[j] != 0.0) {
      s.idx.push_back(j);
      s.val.push_back(row[j]);
    }
  return s;
}

}  // namespace

twoarray::twoarray(std::initializer_list<std::initializer_list<double>> rows) {
  rows_ = rows.size();
  cols_ = rows_ ? rows.begin()->size() : 0;
  for (const auto& r : rows)
    if (r.size() > cols_) cols_ = r.size();
  data_.assign(rows_ * cols_, 0.0);
  std::size_t i = 0;
  for (const auto& r : rows) {
    std::copy(r.begin(), r.end(), data_.begin() + i * cols_);
    ++i;
  }
}

double& twoarray::at(std::size_t i, std::size_t j) {
  if (i >= rows_ || j >= cols_) throw std::out_of_range("matrix index out of range");
  return data_[i * cols_ + j];
}

double twoarray::at(std::size_t i, std::size_t j) const {
  if (i >= rows_ || j >= cols_) throw std::out_of_range("matrix index out of range");
  return data_[i * cols_ + j];
}

void twoarray::resize(std::size_t rows, std::size_t cols) {
  if (rows == rows_ && cols == cols_) return;
  decltype(data_) d(rows * cols, 0.0);
  const std::size_t r = std::min(rows, rows_), c = std::min(cols, cols_);
  for (std::size_t i = 0; i < r; ++i)
    std::copy(data_.begin() + i * cols_, data_.begin() + i * cols_ + c, d.begin() + i * cols);
  data_ = std::move(d);
  rows_ = rows;
  cols_ = cols;
}

twoarray twoarray::column(const onearray& v) {
  twoarray m(v.size(), v.empty() ? 0 : 1);
  std::copy(v.begin(), v.end(), m.data_.begin());
  return m;
}

onearray twoarray::col(std::size_t j) const {
  if (j >= cols_ && rows_ > 0) throw std::out_of_range("matrix column out of range");
  onearray v(rows_);
  for (std::size_t i = 0; i < rows_; ++i) v[i] = data_[i * cols_ + j];
  return v;
}

onearray twoarray::row(std::size_t i) const {
  if (i >= rows_) throw std::out_of_range("matrix row out of range");
  return onearray(data_.begin() + i * cols_, data_.begin() + (i + 1) * cols_);
}

double zeroRatio(const twoarray& a) {
  if (a.rows() == 0 || a.cols() == 0) return 0.0;
  const std::size_t n = a.rows() * a.cols();
  std::size_t zeros = 0;
  const double* d = a.data();
  for (std::size_t k = 0; k < n; ++k) zeros += d[k] == 0.0;
  return static_cast<double>(zeros) / static_cast<double>(a.rows()) / static_cast<double>(a.cols());
}

twoarray mulDense(const twoarray& a, const twoarray& b) {
  requireSize(a.cols() == b.rows(), "mul_matrix1");
  const std::size_t m = a.rows(), t = a.cols(), n = b.cols();
  twoarray c(m, n);
  const bool par = double(m) * double(t) * double(n) > kParallelWork;
#pragma omp parallel for schedule(static) if (par)
  for (std::ptrdiff_t ii = 0; ii < static_cast<std::ptrdiff_t>(m); ++ii) {
    const std::size_t i = static_cast<std::size_t>(ii);
    double* ci = c[i];
    const double* ai = a[i];
    for (std::size_t j = 0; j < t; ++j) {
      const double f = ai[j];
      if (f == 0.0) continue;
      const double* bj = b[j];
      for (std::size_t k = 0; k < n; ++k) ci[k] += f * bj[k];
    }
  }
  return c;
}

twoarray mulSparse(const twoarray& a, const twoarray& b) {
  requireSize(a.cols() == b.rows(), "mul_matrix1");
  const std::size_t m = a.rows(), t = a.cols(), n = b.cols();
  std::vector<SparseVec> ar(m), bc(n);
  for (std::size_t i = 0; i < m; ++i) ar[i] = compressRow(a[i], t);
  const twoarray bt = matrixT(b);
  for (std::size_t k = 0; k < n; ++k) bc[k] = compressRow(bt[k], t);
  twoarray c(m, n);
  const bool par = double(m) * double(n) > kParallelWork / 8;
#pragma omp parallel for schedule(dynamic, 16) if (par)
  for (std::ptrdiff_t ii = 0; ii < static_cast<std::ptrdiff_t>(m); ++ii) {
    const SparseVec& r = ar[static_cast<std::size_t>(ii)];
    if (r.idx.empty()) continue;
    double* ci = c[static_cast<std::size_t>(ii)];
    for (std::size_t k = 0; k < n; ++k) {
      const SparseVec& col = bc[k];
      std::size_t p = 0, q = 0;
      double s = 0.0;
      while (p < r.idx.size() && q < col.idx.size()) {
        if (r.idx[p] < col.idx[q])
          ++p;
        else if (r.idx[p] > col.idx[q])
          ++q;
        else
          s += r.val[p++] * col.val[q++];
      }
      ci[k] = s;
    }
  }
  return c;
}

twoarray mul_matrix1(const twoarray& a, const twoarray& b) {
  if (zeroRatio(a) > 0.5 || zeroRatio(b) > 0.5) return mulSparse(a, b);
  return mulDense(a, b);
}

onearray mul_matrix1(const twoarray& a, const onearray& b) {
  requireSize(a.cols() == b.size() || (a.rows() == 0), "mul_matrix1 (vector)");
  onearray c(a.rows(), 0.0);
  for (std::size_t i = 0; i < a.rows(); ++i) {
    const double* ai = a[i];
    double s = 0.0;
    for (std::size_t j = 0; j < b.size(); ++j) s += ai[j] * b[j];
    c[i] = s;
  }
  return c;
}

twoarray mul_matrix1(const twoarray& a, double k) {
  twoarray c = a;
  double* d = c.data();
  for (std::size_t i = 0, n = c.rows() * c.cols(); i < n; ++i) d[i] *= k;
  return c;
}

twoarray matrixT(const twoarray& a) {
  if (a.empty()) return a;
  const std::size_t m = a.rows(), n = a.cols();
  twoarray t(n, m);
  constexpr std::size_t blk = 32;
  const bool par = double(m) * double(n) > kParallelWork * 4;
#pragma omp parallel for schedule(static) if (par)
  for (std::ptrdiff_t jb = 0; jb < static_cast<std::ptrdiff_t>(n); jb += blk)
    for (std::size_t ib = 0; ib < m; ib += blk)
      for (std::size_t j = static_cast<std::size_t>(jb);
           j < std::min(n, static_cast<std::size_t>(jb) + blk); ++j)
        for (std::size_t i = ib; i < std::min(m, ib + blk); ++i) t[j][i] = a[i][j];
  return t;
}

twoarray BTP(const twoarray& b, const onearray& p) {
  requireSize(p.size() >= b.rows(), "BTP");
  twoarray t = matrixT(b);
  for (std::size_t i = 0; i < t.rows(); ++i) {
    double* r = t[i];
    for (std::size_t j = 0; j < t.cols(); ++j) r[j] *= p[j];
  }
  return t;
}

// Normal matrices are exactly symmetric, as the symmetric inversion routes need: only the lower
// triangle is summed, and copied over the upper one. For a sparse B (a network's: a few
// non-zeros in each observation's row) the sum runs over the observations, each adding the
// products of its own non-zeros, in the same order and with the same products as (BᵀP)·B, with
// no transposed copy of B.
twoarray BTPB(const twoarray& b, const onearray& p) {
  requireSize(p.size() >= b.rows(), "BTPB");
  const std::size_t m = b.rows(), t = b.cols();
  twoarray n;
  if (zeroRatio(b) > 0.5) {
    n = twoarray(t, t);
    std::vector<std::size_t> idx;
    std::vector<double> val;
    for (std::size_t k = 0; k < m; ++k) {
      idx.clear();
      val.clear();
      const double* bk = b[k];
      for (std::size_t j = 0; j < t; ++j)
        if (bk[j] != 0.0) {
          idx.push_back(j);
          val.push_back(bk[j]);
        }
      for (std::size_t x = 0; x < idx.size(); ++x) {
        const double w = val[x] * p[k];
        double* row = n[idx[x]];
        for (std::size_t y = 0; y <= x; ++y) row[idx[y]] += w * val[y];  // idx ascends
      }
    }
  } else {
    n = mul_matrix1(BTP(b, p), b);
  }
  for (std::size_t i = 0; i < t; ++i)
    for (std::size_t j = i + 1; j < t; ++j) n[i][j] = n[j][i];
  return n;
}

onearray BTPL(const twoarray& b, const onearray& p, const onearray& l) {
  requireSize(p.size() >= b.rows() && l.size() >= b.rows(), "BTPL");
  onearray u(b.cols(), 0.0);
  for (std::size_t k = 0; k < b.rows(); ++k) {
    const double* bk = b[k];
    for (std::size_t j = 0; j < b.cols(); ++j)
      if (bk[j] != 0.0) u[j] += bk[j] * p[k] * l[k];
  }
  return u;
}

twoarray FQFt(const twoarray& f, const twoarray& q) {
  return mul_matrix1(mul_matrix1(f, q), matrixT(f));
}

twoarray addMat(const twoarray& a, const twoarray& b, bool plus) {
  const std::size_t r = std::min(a.rows(), b.rows()), c = std::min(a.cols(), b.cols());
  twoarray out(r, c);
  for (std::size_t i = 0; i < r; ++i)
    for (std::size_t j = 0; j < c; ++j) out[i][j] = plus ? a[i][j] + b[i][j] : a[i][j] - b[i][j];
  return out;
}

onearray addVec(const onearray& a, const onearray& b, bool plus) {
  requireSize(b.size() >= a.size(), "addVec");
  onearray out(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) out[i] = plus ? a[i] + b[i] : a[i] - b[i];
  return out;
}

twoarray identity(std::size_t n) {
  twoarray m(n, n);
  for (std::size_t i = 0; i < n; ++i) m[i][i] = 1.0;
  return m;
}

double trace(const twoarray& a) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.rows() && i < a.cols(); ++i) s += a[i][i];
  return s;
}

double vTPv(const onearray& v, const onearray& p) {
  requireSize(p.size() >= v.size(), "vTPv");
  double s = 0.0;
  for (std::size_t i = 0; i < v.size(); ++i) s += v[i] * v[i] * p[i];
  return s;
}

twoarray subMatrix(const twoarray& a, std::size_t row, std::size_t rowCount, std::size_t col,
                   std::size_t colCount) {
  requireSize(row + rowCount <= a.rows() && col + colCount <= a.cols(), "subMatrix");
  twoarray out(rowCount, colCount);
  for (std::size_t i = 0; i < rowCount; ++i)
    std::copy(a[row + i] + col, a[row + i] + col + colCount, out[i]);
  return out;
}

twoarray putBlock(const twoarray& a, const twoarray& b, std::size_t row, std::size_t col) {
  twoarray out = a;
  for (std::size_t i = 0; i < b.rows() && row + i < a.rows(); ++i)
    for (std::size_t j = 0; j < b.cols() && col + j < a.cols(); ++j)
      out[row + i][col + j] = b[i][j];
  return out;
}

twoarray joinMatrix(const twoarray& a, const twoarray& b, int mode) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  twoarray out;
  switch (mode) {
    case 1:
      out = twoarray(a.rows() + b.rows(), std::max(a.cols(), b.cols()));
      out = putBlock(putBlock(out, a, 0, 0), b, a.rows(), 0);
      break;
    case 2:
      out = twoarray(std::max(a.rows(), b.rows()), a.cols() + b.cols());
      out = putBlock(putBlock(out, a, 0, 0), b, 0, a.cols());
      break;
    case 3:
      out = twoarray(a.rows() + b.rows(), a.cols() + b.cols());
      out = putBlock(putBlock(out, a, 0, 0), b, a.rows(), a.cols());
      break;
    default: throw std::invalid_argument("joinMatrix: mode must be 1, 2 or 3");
  }
  return out;
}

}  // namespace kvt
