#include "deform/sym_eigen.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kvt {

namespace {

// Householder reduction of the symmetric matrix in `v` to tridiagonal form: diagonal `d`,
// sub-diagonal `e` (e[0] unused), the orthogonal transformation left in `v`.
void tridiagonalise(twoarray& v, std::vector<double>& d, std::vector<double>& e) {
  const std::size_t n = v.rows();
  for (std::size_t j = 0; j < n; ++j) d[j] = v[n - 1][j];
  for (std::size_t i = n - 1; i > 0; --i) {
    double scale = 0.0, h = 0.0;
    for (std::size_t k = 0; k < i; ++k) scale += std::fabs(d[k]);
    if (scale == 0.0) {
      e[i] = d[i - 1];
      for (std::size_t j = 0; j < i; ++j) {
        d[j] = v[i - 1][j];
        v[i][j] = 0.0;
        v[j][i] = 0.0;
      }
    } else {
      for (std::size_t k = 0; k < i; ++k) {
        d[k] /= scale;
        h += d[k] * d[k];
      }
      double f = d[i - 1];
      double g = std::sqrt(h);
      if (f > 0) g = -g;
      e[i] = scale * g;
      h -= f * g;
      d[i - 1] = f - g;
      for (std::size_t j = 0; j < i; ++j) e[j] = 0.0;
      for (std::size_t j = 0; j < i; ++j) {
        f = d[j];
        v[j][i] = f;
        g = e[j] + v[j][j] * f;
        for (std::size_t k = j + 1; k < i; ++k) {
          g += v[k][j] * d[k];
          e[k] += v[k][j] * f;
        }
        e[j] = g;
      }
      f = 0.0;
      for (std::size_t j = 0; j < i; ++j) {
        e[j] /= h;
        f += e[j] * d[j];
      }
      const double hh = f / (h + h);
      for (std::size_t j = 0; j < i; ++j) e[j] -= hh * d[j];
      for (std::size_t j = 0; j < i; ++j) {
        f = d[j];
        g = e[j];
        for (std::size_t k = j; k < i; ++k) v[k][j] -= (f * e[k] + g * d[k]);
        d[j] = v[i - 1][j];
        v[i][j] = 0.0;
      }
    }
    d[i] = h;
  }
  // The transformation.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    v[n - 1][i] = v[i][i];
    v[i][i] = 1.0;
    const double h = d[i + 1];
    if (h != 0.0) {
      for (std::size_t k = 0; k <= i; ++k) d[k] = v[k][i + 1] / h;
      for (std::size_t j = 0; j <= i; ++j) {
        double g = 0.0;
        for (std::size_t k = 0; k <= i; ++k) g += v[k][i + 1] * v[k][j];
        for (std::size_t k = 0; k <= i; ++k) v[k][j] -= g * d[k];
      }
    }
    for (std::size_t k = 0; k <= i; ++k) v[k][i + 1] = 0.0;
  }
  for (std::size_t j = 0; j < n; ++j) {
    d[j] = v[n - 1][j];
    v[n - 1][j] = 0.0;
  }
  v[n - 1][n - 1] = 1.0;
  e[0] = 0.0;
}

// The implicit QL iteration on the tridiagonal form, the transformation `vt` transposed (its
// rows the vectors); false when it does not converge.
bool diagonalise(twoarray& vt, std::vector<double>& d, std::vector<double>& e) {
  const std::size_t n = vt.rows();
  for (std::size_t i = 1; i < n; ++i) e[i - 1] = e[i];
  e[n - 1] = 0.0;
  double f = 0.0, tst1 = 0.0;
  const double eps = std::ldexp(1.0, -52);
  for (std::size_t l = 0; l < n; ++l) {
    tst1 = std::max(tst1, std::fabs(d[l]) + std::fabs(e[l]));
    std::size_t m = l;
    while (m < n && std::fabs(e[m]) > eps * tst1) ++m;
    if (m > l) {
      int iter = 0;
      do {
        if (++iter > 100) return false;
        double g = d[l];
        double p = (d[l + 1] - g) / (2.0 * e[l]);
        double r = std::hypot(p, 1.0);
        if (p < 0) r = -r;
        d[l] = e[l] / (p + r);
        d[l + 1] = e[l] * (p + r);
        const double dl1 = d[l + 1];
        double h = g - d[l];
        for (std::size_t i = l + 2; i < n; ++i) d[i] -= h;
        f += h;
        p = d[m];
        double c = 1.0, c2 = c, c3 = c, s = 0.0, s2 = 0.0;
        const double el1 = e[l + 1];
        for (std::size_t i = m; i-- > l;) {
          c3 = c2;
          c2 = c;
          s2 = s;
          g = c * e[i];
          h = c * p;
          r = std::hypot(p, e[i]);
          e[i + 1] = s * r;
          s = e[i] / r;
          c = p / r;
          p = c * d[i] - s * g;
          d[i + 1] = h + s * (c * g + s * d[i]);
          // The vectors are the rows of `vt` here, so the rotation runs along memory.
          double* vi = vt[i];
          double* vj = vt[i + 1];
          for (std::size_t k = 0; k < n; ++k) {
            h = vj[k];
            vj[k] = s * vi[k] + c * h;
            vi[k] = c * vi[k] - s * h;
          }
        }
        p = -s * s2 * c3 * el1 * e[l] / dl1;
        e[l] = s * p;
        d[l] = c * p;
      } while (std::fabs(e[l]) > eps * tst1);
    }
    d[l] += f;
    e[l] = 0.0;
  }
  return true;
}

}  // namespace

bool symmetricEigen(const twoarray& a, TsymEigen& out) {
  const std::size_t n = a.rows();
  if (a.cols() != n) return false;
  twoarray v(n, n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      if (!std::isfinite(a[i][j])) return false;
      v[i][j] = 0.5 * (a[i][j] + a[j][i]);
    }
  std::vector<double> d(n, 0.0), e(n, 0.0);
  if (n > 0) {
    tridiagonalise(v, d, e);
    v = matrixT(v);
    if (!diagonalise(v, d, e)) return false;
  }
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return d[x] < d[y]; });
  out.values.assign(n, 0.0);
  out.vectors = twoarray(n, n);
  for (std::size_t k = 0; k < n; ++k) {
    out.values[k] = d[order[k]];
    for (std::size_t i = 0; i < n; ++i) out.vectors[i][k] = v[order[k]][i];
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
    if (!(e.values[k] > limit)) continue;
    double p = 0.0;
    for (std::size_t i = 0; i < n; ++i) p += e.vectors[i][k] * d[i];
    sum += p * p / e.values[k];
  }
  return sum;
}

}  // namespace kvt
