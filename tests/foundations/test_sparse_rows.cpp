#include <gtest/gtest.h>

#include <stdexcept>

#include "foundations/sparse_rows.h"

namespace kvt {
namespace {

TEST(SparseRows, RowsOfNonZerosAndTheirDenseForm) {
  TsparseRows m(4);
  m.startRow();
  m.add(2, 1.5);
  m.add(0, -1.0);
  m.add(2, 0.5);  // the same column again is summed
  m.add(3, 0.0);  // a zero is not stored
  m.startRow();   // an empty row
  m.startRow();
  m.add(1, 3.0);
  ASSERT_EQ(m.rows(), 3u);
  EXPECT_EQ(m.nonZeros(), 3u);
  EXPECT_EQ(m.rowSize(0), 2u);
  EXPECT_EQ(m.rowSize(1), 0u);
  const twoarray d = m.toDense();
  const twoarray expected{{-1, 0, 2, 0}, {0, 0, 0, 0}, {0, 3, 0, 0}};
  EXPECT_EQ(d, expected);
  const double x[4] = {1, 2, 3, 4};
  EXPECT_DOUBLE_EQ(m.rowDot(0, x), 5.0);
  EXPECT_DOUBLE_EQ(m.rowDot(2, x), 6.0);
  EXPECT_EQ(TsparseRows::fromDense(expected).toDense(), expected);
  EXPECT_TRUE(TsparseRows::fromDense(d).samePattern(TsparseRows::fromDense(expected)));
  EXPECT_THROW(m.add(4, 1.0), std::out_of_range);
  // Cleared and filled again: empty, then the new rows only.
  m.clear(2);
  EXPECT_TRUE(m.empty());
  m.startRow();
  m.add(1, 2.0);
  EXPECT_EQ(m.toDense(), (twoarray{{0, 2}}));
}

}  // namespace
}  // namespace kvt
