/*
 * Diagonalises the symmetric part of a square matrix by cyclic Jacobi sweeps, accumulating each
 * rotation into the eigenvector matrix, then sorts the pairs by ascending eigenvalue. eigenRank
 * and pseudoInverseForm share one zero limit, kRankTolerance times the largest |λ|, so an
 * eigenvalue the rank ignores is also left out of the quadratic form.
 */
#include "deform/sym_eigen.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kvt {

bool symmetricEigen(const twoarray& a, TsymEigen& out) {
  const std::size_t n = a.rows();
  if (a.cols() != n) return false;
  twoarray m(n, n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      if (!std::isfinite(a[i][j])) return false;
      m[i][j] = 0.5 * (a[i][j] + a[j][i]);
    }
  twoarray v = identity(n);
  // scale is the largest |entry|. For an all-zero matrix no sweep runs, and the result is zero
  // values with identity vectors.
  double scale = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) scale = std::max(scale, std::fabs(m[i][j]));
  // At most 100 sweeps, stopping once the off-diagonal norm is below 1e-16 of scale; after 100 the
  // current diagonal is returned as it stands.
  for (int sweep = 0; sweep < 100 && scale > 0.0; ++sweep) {
    double off = 0.0;
    for (std::size_t p = 0; p < n; ++p)
      for (std::size_t q = p + 1; q < n; ++q) off += m[p][q] * m[p][q];
    if (std::sqrt(off) <= 1e-16 * scale) break;
    for (std::size_t p = 0; p < n; ++p)
      for (std::size_t q = p + 1; q < n; ++q) {
        const double apq = m[p][q];
        if (std::fabs(apq) <= 1e-300) continue;
        // The rotation that zeroes (p, q): t = tan θ, the smaller root of t² + 2τt − 1 = 0.
        const double tau = (m[q][q] - m[p][p]) / (2.0 * apq);
        // The smaller root keeps |t| ≤ 1, a rotation of at most 45°. Equal diagonal entries give
        // tau 0, t 1 and c = s = 1/√2.
        const double t = (tau >= 0.0 ? 1.0 : -1.0) / (std::fabs(tau) + std::sqrt(1.0 + tau * tau));
        const double c = 1.0 / std::sqrt(1.0 + t * t), s = t * c;
        for (std::size_t k = 0; k < n; ++k) {
          const double mkp = m[k][p], mkq = m[k][q];
          m[k][p] = c * mkp - s * mkq;
          m[k][q] = s * mkp + c * mkq;
        }
        for (std::size_t k = 0; k < n; ++k) {
          const double mpk = m[p][k], mqk = m[q][k];
          m[p][k] = c * mpk - s * mqk;
          m[q][k] = s * mpk + c * mqk;
        }
        // Set exactly to zero so rounding residue does not feed later rotations.
        m[p][q] = m[q][p] = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
          const double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
  }
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorting indices lets the eigenvector columns be permuted along with their eigenvalues.
  std::sort(order.begin(), order.end(),
            [&](std::size_t x, std::size_t y) { return m[x][x] < m[y][y]; });
  out.values.assign(n, 0.0);
  out.vectors = twoarray(n, n);
  for (std::size_t k = 0; k < n; ++k) {
    out.values[k] = m[order[k]][order[k]];
    for (std::size_t i = 0; i < n; ++i) out.vectors[i][k] = v[i][order[k]];
  }
  return true;
}

namespace {

double zeroLimit(const TsymEigen& e) {
  double big = 0.0;
  for (double l : e.values) big = std::max(big, std::fabs(l));
  return kRankTolerance * big;
}

}  // namespace

std::size_t eigenRank(const TsymEigen& e) {
  const double limit = zeroLimit(e);
  std::size_t r = 0;
  for (double l : e.values)
    if (l > limit) ++r;
  return r;
}

double pseudoInverseForm(const TsymEigen& e, const std::vector<double>& d) {
  const double limit = zeroLimit(e);
  const std::size_t n = e.values.size();
  double sum = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    // Eigenvalues at or below the limit, negative ones included, contribute nothing.
    if (!(e.values[k] > limit)) continue;
    double p = 0.0;
    // p is d projected on eigenvector k, adding p²/λ. d needs at least n entries.
    for (std::size_t i = 0; i < n; ++i) p += e.vectors[i][k] * d[i];
    sum += p * p / e.values[k];
  }
  return sum;
}

}  // namespace kvt
