// Cofactors of the points of a GNSS run solved with a sparse factorisation, read without the
// whole matrix: a point's own block and the block of two points joined by a baseline from the
// selected inverse (both lie on the factor's pattern), the block of two points without a
// baseline from one solution for the columns of one of them (the latest point's columns are
// kept, so the blocks of one point with many others cost one solution), and the columns of the
// whole matrix in turn for a file that holds all of it.
//
// The grid blocks follow from a point's geocentric block in two steps, through geodetic
// coordinates: QBL_ij = F_i·Q_ij·F_jᵀ with F = ∂(B, L)/∂(X, Y, Z), then Qxy_ij = G_i·QBL_ij·G_jᵀ
// with G = ∂(x, y)/∂(B, L), each product formed as (F_i·Q_ij)·F_jᵀ (carryBlock). The whole
// matrices of the dense path are carried by the same function, so a grid block formed from a
// geocentric block equals the whole matrix's block formed from it to the last bit.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "adjust/adjusting_data.h"

namespace kvt {

// out = (Fi·Q)·Fjᵀ for Fi, Fj of r × c and Q of c × c, all row by row (r, c ≤ 3).
void carryBlock(const double* Fi, const double* Q, const double* Fj, std::size_t r, std::size_t c,
                double* out);

class TpointCofactors {
 public:
  // `solution` the kept sparse solution; `dim` unknowns per point (3 or 2): unknown point i owns
  // the unknowns dim·i … dim·i + dim − 1 of the first dim·points; `factor` turns its cofactors
  // into the stored unit; `links` the pairs of unknown points that share a baseline.
  TpointCofactors(std::shared_ptr<const TadjustingData> solution, std::size_t dim,
                  std::size_t points, double factor, const std::vector<std::pair<int, int>>& links);

  std::size_t dim() const { return dim_; }
  // The kept sparse solution the cofactors are read from.
  const std::shared_ptr<const TadjustingData>& solution() const { return solution_; }
  std::size_t points() const { return points_; }
  // Entry (r, c) of the points' unknowns times the factor; NaN out of range or when the
  // solution cannot give it.
  double entry(std::size_t r, std::size_t c) const;
  // The dim × dim block of unknown points i and j (row by row) times the factor. False (NaN in
  // out) out of range or when a solution failed.
  bool block(std::size_t i, std::size_t j, double* out) const;

  // The columns of the points' unknowns in increasing order, each exactly as the whole matrix
  // (the whole inverse of the same factorisation, times the factor) holds it: solved in the same
  // blocks of columns as the whole inverse is formed, the current and the previous block kept.
  class Tcolumns {
   public:
    explicit Tcolumns(const TpointCofactors& q) : q_(q) {}
    // Column c: dim·points entries times the factor into out. False when the solution failed.
    // Asked in increasing order every block is solved once (any order gives the same numbers).
    bool column(std::size_t c, double* out);

   private:
    const TpointCofactors& q_;
    std::vector<double> cur_, prev_;  // t entries per column of the block
    std::size_t curStart_ = 0, curCols_ = 0, prevStart_ = 0, prevCols_ = 0;
  };

 private:
  bool linked(std::size_t i, std::size_t j) const;
  // The dim columns of point j (all t rows, unscaled) into cols_; false when the solution failed.
  bool solvePoint(std::size_t j) const;

  std::shared_ptr<const TadjustingData> solution_;
  std::size_t dim_ = 3, points_ = 0, unknowns_ = 0;
  double factor_ = 1.0;
  std::vector<std::vector<int>> links_;  // per unknown point, its linked points in order
  mutable std::vector<double> cols_;     // the columns of point colPoint_ (t entries each)
  mutable std::size_t colPoint_ = static_cast<std::size_t>(-1);
  mutable std::size_t lastI_ = static_cast<std::size_t>(-1);  // the row point of the latest block
};

}  // namespace kvt
