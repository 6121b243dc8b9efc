/*
 * Reads cofactor blocks, single entries and whole columns of the points' unknowns from a kept
 * sparse solution without forming the full inverse. Blocks of linked points, including a point
 * with itself, come from the selected inverse through qxx. Unlinked blocks and entries cost one
 * qxxTimes solve for the dim columns of one point, cached in cols_ under colPoint_, so calls that
 * share a point reuse it. Tcolumns keeps its own two blocks of solved columns and reads them in
 * the block layout the whole inverse uses.
 */
#include "gnss/gps_cofactors.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "adjust/sparse_normal.h"

namespace kvt {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

void carryBlock(const double* Fi, const double* Q, const double* Fj, std::size_t r, std::size_t c,
                double* out) {
  // Holds Fi·Q, at most 3 × 3 because r, c ≤ 3; the second product multiplies by Fj transposed by
  // reading Fj row by row.
  double fq[9];
  for (std::size_t a = 0; a < r; ++a)
    for (std::size_t b = 0; b < c; ++b) {
      double v = 0.0;
      for (std::size_t k = 0; k < c; ++k) v += Fi[a * c + k] * Q[k * c + b];
      fq[a * c + b] = v;
    }
  for (std::size_t a = 0; a < r; ++a)
    for (std::size_t b = 0; b < r; ++b) {
      double v = 0.0;
      for (std::size_t k = 0; k < c; ++k) v += fq[a * c + k] * Fj[b * c + k];
      out[a * r + b] = v;
    }
}

TpointCofactors::TpointCofactors(std::shared_ptr<const TadjustingData> solution, std::size_t dim,
                                 std::size_t points, double factor,
                                 const std::vector<std::pair<int, int>>& links)
    : solution_(std::move(solution)),
      dim_(dim),
      points_(points),
      unknowns_(solution_ ? solution_->designCols() : 0),
      factor_(factor),
      links_(points) {
  // Pairs naming a point outside 0 … points − 1 are dropped; each kept pair is stored in both
  // directions so linked(i, j) equals linked(j, i).
  for (const auto& [a, b] : links) {
    if (a < 0 || b < 0 || static_cast<std::size_t>(a) >= points ||
        static_cast<std::size_t>(b) >= points)
      continue;
    links_[static_cast<std::size_t>(a)].push_back(b);
    links_[static_cast<std::size_t>(b)].push_back(a);
  }
  // Sorted and deduplicated so that linked() can binary-search and a pair given twice counts once.
  for (std::vector<int>& l : links_) {
    std::sort(l.begin(), l.end());
    l.erase(std::unique(l.begin(), l.end()), l.end());
  }
}

bool TpointCofactors::linked(std::size_t i, std::size_t j) const {
  if (i == j) return true;
  const std::vector<int>& l = links_[i];
  return std::binary_search(l.begin(), l.end(), static_cast<int>(j));
}

bool TpointCofactors::solvePoint(std::size_t j) const {
  if (colPoint_ == j) return true;
  // Clears the cache before solving, so a failed qxxTimes leaves cols_ marked as holding no point.
  colPoint_ = static_cast<std::size_t>(-1);
  const std::size_t t = unknowns_;
  cols_.assign(t * dim_, 0.0);
  // Column v is the unit vector at unknown dim·j + v; qxxTimes replaces each column with that
  // column of Qxx.
  for (std::size_t v = 0; v < dim_; ++v) cols_[v * t + dim_ * j + v] = 1.0;
  if (!solution_->qxxTimes(cols_, dim_)) return false;
  colPoint_ = j;
  return true;
}

bool TpointCofactors::block(std::size_t i, std::size_t j, double* out) const {
  const std::size_t d = dim_;
  // Filled with NaN first, so every false return leaves NaN in out.
  std::fill(out, out + d * d, kNaN);
  if (!solution_ || i >= points_ || j >= points_) return false;
  if (linked(i, j)) {
    // On the factor's pattern: from the selected inverse.
    for (std::size_t u = 0; u < d; ++u)
      for (std::size_t v = 0; v < d; ++v)
        out[u * d + v] = factor_ * solution_->qxx(d * i + u, d * j + v);
    return true;
  }
  // Off the pattern: the columns of one of the two points by one solution (Qxx is symmetric),
  // of the point the latest blocks shared (a walk along a row keeps its row's point).
  const std::size_t t = unknowns_;
  // Example: block(0, 5) solves point 5; block(0, 7) then finds lastI_ = 0, so it solves point 0
  // once and later blocks of row 0 reuse it.
  const bool rowWalk = colPoint_ != j && i == lastI_;
  lastI_ = i;
  if (colPoint_ == i || (rowWalk && solvePoint(i))) {
    for (std::size_t u = 0; u < d; ++u)
      for (std::size_t v = 0; v < d; ++v) out[u * d + v] = factor_ * cols_[u * t + d * j + v];
    return true;
  }
  if (!solvePoint(j)) return false;
  for (std::size_t u = 0; u < d; ++u)
    for (std::size_t v = 0; v < d; ++v) out[u * d + v] = factor_ * cols_[v * t + d * i + u];
  return true;
}

double TpointCofactors::entry(std::size_t r, std::size_t c) const {
  const std::size_t d = dim_, t = unknowns_;
  if (!solution_ || r >= d * points_ || c >= d * points_) return kNaN;
  const std::size_t i = r / d, j = c / d;
  if (linked(i, j)) return factor_ * solution_->qxx(r, c);
  const bool rowWalk = colPoint_ != j && i == lastI_;
  lastI_ = i;
  // Uses the same choice as block(): the columns of the row point, or else of the column point.
  if (colPoint_ == i || (rowWalk && solvePoint(i))) return factor_ * cols_[(r % d) * t + c];
  if (!solvePoint(j)) return kNaN;
  return factor_ * cols_[(c % d) * t + r];
}

bool TpointCofactors::Tcolumns::column(std::size_t c, double* out) {
  const TpointCofactors& q = q_;
  const std::size_t t = q.unknowns_, n = q.dim_ * q.points_;
  if (!q.solution_ || c >= n) return false;
  const double* col = nullptr;
  if (c >= curStart_ && c < curStart_ + curCols_) {
    col = cur_.data() + (c - curStart_) * t;
  } else if (c >= prevStart_ && c < prevStart_ + prevCols_) {
    col = prev_.data() + (c - prevStart_) * t;
  } else {
    // The block of kInverseColumnBlock columns that holds c, as the whole inverse solves it.
    const std::size_t start = c - c % kInverseColumnBlock;
    const std::size_t cols = std::min(kInverseColumnBlock, t - start);
    std::swap(prev_, cur_);
    prevStart_ = curStart_;
    prevCols_ = curCols_;
    // Zeroed before the solve, so a failure leaves no current block that could be matched.
    curCols_ = 0;
    cur_.assign(t * cols, 0.0);
    for (std::size_t k = 0; k < cols; ++k) cur_[k * t + start + k] = 1.0;
    if (!q.solution_->qxxTimes(cur_, cols)) return false;
    curStart_ = start;
    curCols_ = cols;
    col = cur_.data() + (c - start) * t;
  }
  // Only the first dim·points rows are copied, even when the solution has more unknowns t.
  for (std::size_t r = 0; r < n; ++r) out[r] = col[r] * q.factor_;
  return true;
}

}  // namespace kvt
