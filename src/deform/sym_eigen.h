// Eigenvalues and eigenvectors of a real symmetric matrix (cyclic Jacobi rotations), and the
// pseudo-inverse quadratic form built on them.
#pragma once

#include <cstddef>
#include <vector>

#include "foundations/matrix.h"

namespace kvt {

struct TsymEigen {
  std::vector<double> values;  // ascending
  twoarray vectors;            // column k belongs to values[k]
};

// The eigen-decomposition of the symmetric part ½(A + Aᵀ) of a square matrix. False for a
// matrix that is not square or holds a value that is not finite.
bool symmetricEigen(const twoarray& a, TsymEigen& out);

// Eigenvalues at or below tolerance·max(|λ|) count as zero.
inline constexpr double kRankTolerance = 1e-9;

// The rank of the decomposed matrix under kRankTolerance.
std::size_t eigenRank(const TsymEigen& e);

// dᵀ·A⁺·d with A⁺ the pseudo-inverse of the decomposed matrix (eigenvalues counted as zero left
// out).
double pseudoInverseForm(const TsymEigen& e, const std::vector<double>& d);

}  // namespace kvt
