// Normal equations of a large network kept sparse: N = BᵀPB assembled from the rows of
// non-zeros of B, a fill-reducing ordering and a sparse Cholesky factorisation (CHOLMOD), the
// solution, and a selected inversion that gives the entries of Qxx = N⁻¹ on the pattern of the
// factor (every pair of unknowns that share an observation, among them each point's own block)
// without forming the whole t × t inverse. On a supernodal factor the selected inversion works
// supernode by supernode on dense blocks (BLAS/LAPACK), as the factorisation does.
//
// Condition equations A·x = W are eliminated through their s × s Schur complement
// K = A·N⁻¹·Aᵀ: x = x₀ − Y·K⁻¹·(A·x₀ − W) with x₀ = N⁻¹·u and Y = N⁻¹·Aᵀ, and
// Qxx = N⁻¹ − Y·K⁻¹·Yᵀ (the top-left block of the inverse of the bordered matrix).
//
// One object is kept for the iterations of a network: the ordering and the symbolic
// factorisation are reused while the pattern of B stays the same, and the normal matrix is
// filled again in place.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "foundations/matrix.h"
#include "foundations/sparse_rows.h"

namespace kvt {

// The whole inverse is formed from solutions for this many columns at a time; a caller that
// forms columns of it itself solves the same blocks and gets the very same numbers.
inline constexpr std::size_t kInverseColumnBlock = 64;

class TsparseNormal {
 public:
  enum class result { ok, singular, outOfMemory };
  // The kind of factor: CHOLMOD's choice by the work per non-zero (supernodal for large
  // networks), or one kind always (to compare the two). Read when a new pattern is ordered.
  enum class factorKind { automatic, simplicial, supernodal };
  factorKind kind = factorKind::automatic;
  // The rows of B come in groups of this many (the whitened rows of one block of correlated
  // weights): every pair of unknowns of a group is held in the pattern of N even where its
  // entry is 0 (uncorrelated components), so that the cofactors of a group's unknowns are on
  // the selected inverse. Read when a new pattern is ordered.
  std::size_t rowGroup = 1;

  TsparseNormal();
  ~TsparseNormal();
  TsparseNormal(const TsparseNormal&) = delete;
  TsparseNormal& operator=(const TsparseNormal&) = delete;

  // Solves B·x − l = v with the diagonal weights p (all ≥ 0) under a·x = w (a may have no rows)
  // for the unknowns x. The factorisation is kept for the cofactor queries below. With
  // conditionsInMatrix the conditions also enter the factorised matrix as N + ρ·AᵀA (same
  // solution and Qxx): for a network whose datum comes from its conditions, where N alone is
  // singular; otherwise N alone keeps more digits.
  result solve(const TsparseRows& b, const onearray& p, const onearray& l, const TsparseRows& a,
               const onearray& w, onearray& x, bool conditionsInMatrix = false);
  // The factorised matrix is regular: every pivot positive and not lost to rounding against
  // the diagonal it came from (after a solve).
  bool regular() const;
  // Forms the entries of Qxx on the pattern of the factor (after a successful solve; once).
  result selectedInverse();
  // Qxx[i][j], forming the selected inverse on first use; a pair off its pattern (two unknowns
  // that share no observation) by solving for column j of N⁻¹ (the latest such column is kept),
  // unless no chain of observations joins the two: N⁻¹ is then 0 there without a solution.
  // NaN without a factorisation or out of range.
  double qxx(std::size_t i, std::size_t j);
  // The whole t × t Qxx by t solutions, kInverseColumnBlock columns at a time (for callers that
  // need it and networks where it fits).
  result fullInverse(twoarray& q) const;
  // b := Qxx·b for `cols` vectors of t entries stored one after the other (after a solve).
  result cofactorTimes(std::vector<double>& b, std::size_t cols) const;

  std::size_t unknowns() const;
  // Non-zeros of the factor (a measure of the fill).
  std::size_t factorNonZeros() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace kvt
