// A matrix kept as rows of non-zeros (compressed rows): the design matrix of a large network,
// where each observation involves a handful of the tens of thousands of unknowns.
//
// Rows are appended in order: startRow, then add(column, value) for its coefficients (a column
// given twice in one row is summed), then the next startRow. The storage grows once and is
// reused when the matrix is cleared and filled again with the same sizes.
#pragma once

#include <cstddef>
#include <vector>

#include "foundations/matrix.h"

namespace kvt {

class TsparseRows {
 public:
  TsparseRows() = default;
  explicit TsparseRows(std::size_t cols) : cols_(cols) {}

  // Empties the matrix and sets the number of columns; the storage is kept.
  void clear(std::size_t cols);
  // Starts a new row (its coefficients follow through add).
  void startRow();
  // Adds `value` at `column` of the current row; a zero value is not stored.
  void add(std::size_t column, double value);
  // Appends a dense row, keeping its non-zeros.
  void addDenseRow(const double* row);

  std::size_t rows() const { return start_.empty() ? 0 : start_.size() - 1; }
  std::size_t cols() const { return cols_; }
  std::size_t nonZeros() const { return col_.size(); }
  bool empty() const { return rows() == 0; }

  // Entries of row i: columns rowCols(i)[0 … rowSize(i)), values rowValues(i)[…].
  std::size_t rowSize(std::size_t i) const { return start_[i + 1] - start_[i]; }
  const int* rowCols(std::size_t i) const { return col_.data() + start_[i]; }
  const double* rowValues(std::size_t i) const { return val_.data() + start_[i]; }
  // Row i times x.
  double rowDot(std::size_t i, const double* x) const;

  // Same rows, columns and positions of the non-zeros (the values may differ).
  bool samePattern(const TsparseRows& o) const {
    return cols_ == o.cols_ && start_ == o.start_ && col_ == o.col_;
  }

  // The dense form (rows × cols) and the sparse form of a dense matrix.
  twoarray toDense() const;
  static TsparseRows fromDense(const twoarray& m);

 private:
  std::size_t cols_ = 0;
  std::vector<std::size_t> start_;  // rows() + 1 offsets once a row is started
  std::vector<int> col_;
  std::vector<double> val_;
};

}  // namespace kvt
