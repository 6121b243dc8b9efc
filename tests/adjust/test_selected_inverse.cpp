// The selected inverse of the sparse normal matrix, on a supernodal and on a simplicial factor,
// against the dense inverse of the same N = BᵀPB: random networks of several sizes and shapes
// (a band, a random graph whose natural order is a poor one, two disconnected parts, a hub
// that every other unknown observes), every pair of unknowns that shares an observation and a
// sample of pairs that do not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "adjust/sparse_normal.h"
#include "foundations/matrix.h"
#include "foundations/sparse_rows.h"

namespace kvt {
namespace {

enum class shape { band, randomGraph, twoParts, hub };

struct Network {
  TsparseRows b;
  onearray p, l;
};

// t unknowns; rows of two to four unknowns by the shape, every unknown also observed alone
// with a small weight (its datum), so that N is regular.
Network makeNetwork(shape sh, std::size_t t, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> coef(-1.0, 1.0), weight(0.5, 4.0);
  Network net;
  net.b.clear(t);
  auto row = [&](std::vector<std::size_t> cols) {
    std::sort(cols.begin(), cols.end());
    cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
    net.b.startRow();
    for (std::size_t c : cols) net.b.add(c, coef(rng) + (coef(rng) > 0 ? 1.5 : -1.5));
    net.p.push_back(weight(rng));
    net.l.push_back(coef(rng));
  };
  std::uniform_int_distribution<std::size_t> any(0, t - 1);
  const std::size_t half = t / 2;
  for (std::size_t i = 0; i < t; ++i) {
    switch (sh) {
      case shape::band:
        for (std::size_t k = 1; k <= 3; ++k)
          if (i + k < t) row({i, i + k});
        if (i + 7 < t) row({i, i + 2, i + 7});
        break;
      case shape::randomGraph:
        for (int k = 0; k < 3; ++k) row({i, any(rng), any(rng)});
        break;
      case shape::twoParts: {
        // Unknowns alternate between the parts, so neither is a block of the natural order.
        std::uniform_int_distribution<std::size_t> pick(0, half - 1);
        for (int k = 0; k < 3; ++k) {
          const std::size_t a = 2 * pick(rng) + (i % 2), c = 2 * pick(rng) + (i % 2);
          if (a < t && c < t) row({i, a, c});
        }
        break;
      }
      case shape::hub:
        if (i > 0) row({0, i});
        if (i + 1 < t) row({i, i + 1});
        break;
    }
    net.b.startRow();
    net.b.add(i, 1.0);
    net.p.push_back(0.01);
    net.l.push_back(0.0);
  }
  return net;
}

twoarray denseNormal(const Network& net) {
  const std::size_t t = net.b.cols();
  twoarray n(t, t);
  for (std::size_t r = 0; r < net.b.rows(); ++r)
    for (std::size_t u = 0; u < net.b.rowSize(r); ++u)
      for (std::size_t v = 0; v < net.b.rowSize(r); ++v)
        n[net.b.rowCols(r)[u]][net.b.rowCols(r)[v]] +=
            net.p[r] * net.b.rowValues(r)[u] * net.b.rowValues(r)[v];
  return n;
}

TEST(SelectedInverse, EntriesAgainstTheDenseInverse) {
  struct Case {
    shape sh;
    std::size_t t;
    unsigned seed;
    const char* what;
  };
  const Case cases[] = {
      {shape::band, 40, 1, "band 40"},          {shape::band, 400, 2, "band 400"},
      {shape::randomGraph, 60, 3, "random 60"}, {shape::randomGraph, 300, 4, "random 300"},
      {shape::twoParts, 250, 5, "two parts"},   {shape::hub, 200, 6, "hub"},
      {shape::randomGraph, 1, 7, "one unknown"}};
  for (const Case& c : cases) {
    const Network net = makeNetwork(c.sh, c.t, c.seed);
    twoarray qd;
    ASSERT_TRUE(matrix_1(denseNormal(net), qd)) << c.what;
    double qmax = 0.0;
    for (std::size_t i = 0; i < c.t; ++i) qmax = std::max(qmax, std::fabs(qd[i][i]));
    // The pairs that share an observation, and every tenth pair of the rest.
    std::set<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t r = 0; r < net.b.rows(); ++r)
      for (std::size_t u = 0; u < net.b.rowSize(r); ++u)
        for (std::size_t v = 0; v < net.b.rowSize(r); ++v)
          pairs.emplace(net.b.rowCols(r)[u], net.b.rowCols(r)[v]);
    for (std::size_t i = 0; i < c.t; ++i)
      for (std::size_t j = i % 10; j < c.t; j += 10) pairs.emplace(i, j);
    for (const auto kind :
         {TsparseNormal::factorKind::supernodal, TsparseNormal::factorKind::simplicial}) {
      const std::string what =
          std::string(c.what) +
          (kind == TsparseNormal::factorKind::supernodal ? " supernodal" : " simplicial");
      TsparseNormal sn;
      sn.kind = kind;
      onearray x;
      ASSERT_EQ(sn.solve(net.b, net.p, net.l, TsparseRows(c.t), onearray{}, x),
                TsparseNormal::result::ok)
          << what;
      ASSERT_EQ(sn.selectedInverse(), TsparseNormal::result::ok) << what;
      for (const auto& [i, j] : pairs)
        EXPECT_NEAR(sn.qxx(i, j), qd[i][j], 1e-10 * qmax) << what << " (" << i << ", " << j << ")";
    }
  }
}

TEST(SelectedInverse, UnconnectedPartsJoinedOnlyByConditions) {
  // Two parts that share no observation: N⁻¹ is 0 between them, but conditions that tie an
  // unknown of one part to one of the other make Qxx = N⁻¹ − N⁻¹Aᵀ(AN⁻¹Aᵀ)⁻¹AN⁻¹ full there.
  const std::size_t t = 120;
  const Network net = makeNetwork(shape::twoParts, t, 9);
  TsparseRows A(t);
  A.startRow();
  A.add(0, 1.0);
  A.add(1, -1.0);  // unknowns 0 and 1 lie in different parts
  A.startRow();
  A.add(10, 0.5);
  A.add(33, 2.0);
  const onearray w = {0.1, -0.2};
  twoarray ni, ad = A.toDense();
  ASSERT_TRUE(matrix_1(denseNormal(net), ni));
  const twoarray y = mul_matrix1(ni, matrixT(ad));
  twoarray kinv;
  ASSERT_TRUE(matrix_1(mul_matrix1(ad, y), kinv));
  const twoarray qd = addMat(ni, mul_matrix1(mul_matrix1(y, kinv), matrixT(y)), false);
  double qmax = 0.0;
  for (std::size_t i = 0; i < t; ++i) qmax = std::max(qmax, std::fabs(qd[i][i]));
  for (const auto kind :
       {TsparseNormal::factorKind::supernodal, TsparseNormal::factorKind::simplicial}) {
    TsparseNormal sn;
    sn.kind = kind;
    onearray x;
    ASSERT_EQ(sn.solve(net.b, net.p, net.l, A, w, x), TsparseNormal::result::ok);
    int across = 0;
    for (std::size_t i = 0; i < t; ++i)
      for (std::size_t j = 0; j < t; ++j) {
        EXPECT_NEAR(sn.qxx(i, j), qd[i][j], 1e-10 * qmax) << i << ", " << j;
        if (i % 2 != j % 2 && std::fabs(qd[i][j]) > 1e-6 * qmax) ++across;
      }
    EXPECT_GT(across, 0) << "the conditions join the parts";
  }
}

TEST(SelectedInverse, SingularOnEitherFactorKind) {
  // Two unknowns observed only through their difference: N is singular.
  for (const auto kind :
       {TsparseNormal::factorKind::supernodal, TsparseNormal::factorKind::simplicial}) {
    TsparseRows b(2);
    b.startRow();
    b.add(0, 1.0);
    b.add(1, -1.0);
    TsparseNormal sn;
    sn.kind = kind;
    onearray x;
    const auto r = sn.solve(b, onearray{1.0}, onearray{0.3}, TsparseRows(2), onearray{}, x);
    if (r == TsparseNormal::result::ok) {
      EXPECT_FALSE(sn.regular());
      EXPECT_EQ(sn.selectedInverse(), TsparseNormal::result::singular);
      EXPECT_TRUE(std::isnan(sn.qxx(0, 0)));
    }
  }
}

}  // namespace
}  // namespace kvt
