#include "foundations/sparse_rows.h"

#include <stdexcept>

namespace kvt {

void TsparseRows::clear(std::size_t cols) {
  cols_ = cols;
  start_.clear();
  col_.clear();
  val_.clear();
}

void TsparseRows::startRow() {
  if (start_.empty()) start_.push_back(0);
  start_.push_back(col_.size());
}

void TsparseRows::add(std::size_t column, double value) {
  if (start_.empty()) startRow();
  if (column >= cols_) throw std::out_of_range("TsparseRows::add: column past the end");
  if (value == 0.0) return;
  // A column already in the current row is summed into it.
  for (std::size_t k = start_[start_.size() - 2]; k < col_.size(); ++k) {
    if (static_cast<std::size_t>(col_[k]) == column) {
      val_[k] += value;
      return;
    }
  }
  col_.push_back(static_cast<int>(column));
  val_.push_back(value);
  ++start_.back();
}

void TsparseRows::addDenseRow(const double* row) {
  startRow();
  for (std::size_t j = 0; j < cols_; ++j)
    if (row[j] != 0.0) add(j, row[j]);
}

double TsparseRows::rowDot(std::size_t i, const double* x) const {
  double s = 0.0;
  for (std::size_t k = start_[i]; k < start_[i + 1]; ++k) s += val_[k] * x[col_[k]];
  return s;
}

twoarray TsparseRows::toDense() const {
  twoarray m(rows(), cols_);
  for (std::size_t i = 0; i < rows(); ++i)
    for (std::size_t k = start_[i]; k < start_[i + 1]; ++k) m[i][col_[k]] += val_[k];
  return m;
}

TsparseRows TsparseRows::fromDense(const twoarray& m) {
  TsparseRows s(m.cols());
  for (std::size_t i = 0; i < m.rows(); ++i) s.addDenseRow(m[i]);
  return s;
}

}  // namespace kvt
