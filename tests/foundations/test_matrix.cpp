/*
 * Tests the dense matrix helpers (products, weighted products, transposes, blocks) and matrix
 * inversion through invertBy and matrix_1. Inversion uses three explicit routes, Gauss-Jordan,
 * symmetric dense and symmetric sparse, plus an automatic choice. The helpers build test matrices:
 * random ones with a share of zeros, positive definite ones from BTPB, normal matrices of a plane
 * network whose unknown order is shuffled, and permuted copies. The checks cover residuals against
 * the identity, agreement with a Gauss-Jordan reference, and exact symmetry from the symmetric
 * routes. They also check that singular, nearly singular and non-symmetric input is refused with
 * the output untouched, and that results stay identical across vector widths and thread counts.
 * Tests that change the kernel level or the OpenMP thread count restore it at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "foundations/matrix.h"

using namespace kvt;

namespace {

// The loops run over a's shape, so callers pass matrices of equal shape; the shape expectations
// only report a mismatch.
double maxAbsDiff(const twoarray& a, const twoarray& b) {
  EXPECT_EQ(a.rows(), b.rows());
  EXPECT_EQ(a.cols(), b.cols());
  double m = 0;
  for (std::size_t i = 0; i < a.rows(); ++i)
    for (std::size_t j = 0; j < a.cols(); ++j) m = std::max(m, std::fabs(a[i][j] - b[i][j]));
  return m;
}

twoarray randomMatrix(std::size_t r, std::size_t c, double zeroShare, unsigned seed) {
  // Each entry first draws from z and draws from u only when nonzero, so the same seed and zero
  // share reproduce the same matrix.
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1, 1), z(0, 1);
  twoarray m(r, c);
  for (std::size_t i = 0; i < r; ++i)
    for (std::size_t j = 0; j < c; ++j) m[i][j] = z(gen) < zeroShare ? 0.0 : u(gen);
  return m;
}

// A symmetric positive definite matrix like the normal matrix of a small network.
twoarray spd(std::size_t n, unsigned seed) {
  // BᵀB with unit weights is positive semi-definite but may be singular when a column of b is all
  // zeros (60% of entries are zero). Adding 0.5 to the diagonal lifts every eigenvalue to at least
  // 0.5, which makes the result positive definite.
  twoarray b = randomMatrix(n + 5, n, 0.6, seed);
  onearray p(n + 5, 1.0);
  twoarray nm = BTPB(b, p);
  for (std::size_t i = 0; i < n; ++i) nm[i][i] += 0.5;
  return nm;
}

// Gives the largest entry of a matrix; tests use it to scale tolerances to the size of the
// inverse.
double maxAbs(const twoarray& a) {
  double m = 0;
  for (std::size_t i = 0; i < a.rows(); ++i)
    for (std::size_t j = 0; j < a.cols(); ++j) m = std::max(m, std::fabs(a[i][j]));
  return m;
}

// max|A·X - I|.
double residual(const twoarray& a, const twoarray& x) {
  // identity(a.rows()) is the comparison target, so x must be square and the same size as a.
  return maxAbsDiff(mulDense(a, x), identity(a.rows()));
}

// Normal matrix of a small plane network: points on a jittered grid, each tied by distances and
// directions (orientation eliminated) to its nearest neighbours, two unknowns per point, two
// points held by coordinate observations. The unknowns follow the point names in text order,
// which are shuffled against the geometry.
twoarray network(int points, unsigned seed, bool datum = true) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> jit(-30, 30);
  // Points fill a grid side cells wide with 100 spacing and ±30 jitter. For example, 90 points
  // give side = 10, so point 37 starts at column 7, row 3.
  const int side = int(std::ceil(std::sqrt(double(points))));
  std::vector<double> px(points), py(points);
  for (int k = 0; k < points; ++k) {
    px[k] = (k % side) * 100.0 + jit(gen);
    py[k] = (k / side) * 100.0 + jit(gen);
  }
  // Labels 1..points are shuffled and the points are sorted by the text "P" + label, so "P10"
  // sorts before "P2". slot[s] is then the rank of point s, and its unknowns are 2·slot[s] and
  // 2·slot[s]+1.
  std::vector<int> label(points);
  std::iota(label.begin(), label.end(), 1);
  std::shuffle(label.begin(), label.end(), gen);
  std::vector<int> byName(points), slot(points);
  std::iota(byName.begin(), byName.end(), 0);
  std::sort(byName.begin(), byName.end(), [&](int a, int b) {
    return "P" + std::to_string(label[a]) < "P" + std::to_string(label[b]);
  });
  for (int r = 0; r < points; ++r) slot[byName[r]] = r;
  const int n = 2 * points;
  twoarray nm(n, n);
  // Adds p·a·aᵀ for a vector a given as (index, value) pairs. Each pair is computed once (j ≤ i)
  // and mirrored, which keeps nm exactly symmetric for the symmetric routes.
  auto addOuter = [&](const std::vector<std::pair<int, double>>& a, double p) {
    for (const auto& [i, ai] : a)
      for (const auto& [j, aj] : a) {
        if (j > i) continue;
        const double v = p * ai * aj;
        nm[i][j] += v;
        if (i != j) nm[j][i] += v;
      }
  };
  for (int s = 0; s < points; ++s) {
    std::vector<int> others;
    for (int t = 0; t < points; ++t)
      if (t != s) others.push_back(t);
    // Each station ties to its k nearest points, with k from 4 to 8 by station number and capped
    // at the number of other points, so rows differ in fill.
    const int k = std::min(4 + s % 5, int(others.size()));
    std::partial_sort(others.begin(), others.begin() + k, others.end(), [&](int a, int b) {
      return std::hypot(px[a] - px[s], py[a] - py[s]) < std::hypot(px[b] - px[s], py[b] - py[s]);
    });
    // xs and ys are the station's unknowns in name order, not geometry order.
    const int xs = 2 * slot[s], ys = xs + 1;
    std::vector<double> dirSum(n, 0.0);
    for (int q = 0; q < k; ++q) {
      const int t = others[q], xt = 2 * slot[t], yt = xt + 1;
      const double dx = px[t] - px[s], dy = py[t] - py[s], d = std::hypot(dx, dy);
      // A distance row holds the unit vector from station to target, negated for the station's
      // unknowns, with weight 0.25.
      addOuter({{xs, -dx / d}, {ys, -dy / d}, {xt, dx / d}, {yt, dy / d}}, 0.25);
      // A direction row's coefficients scale with 1/d², so near targets weigh more. dirSum
      // collects the weighted coefficients that link each unknown to the station's orientation.
      const double c = 206264.8 / (d * d * 1000.0);
      const std::vector<std::pair<int, double>> dir{
          {xs, dy * c}, {ys, -dx * c}, {xt, -dy * c}, {yt, dx * c}};
      addOuter(dir, 0.25);
      for (const auto& [i, ai] : dir) dirSum[i] += 0.25 * ai;
    }
    std::vector<std::pair<int, double>> g;
    for (int i = 0; i < n; ++i)
      if (dirSum[i] != 0.0) g.push_back({i, dirSum[i]});
    // Eliminates the orientation unknown. It has coefficient -1 and weight 0.25 in each of the k
    // directions, so its own normal entry is 0.25·k. Its cross terms with the other unknowns are
    // -dirSum, so the Schur complement subtracts dirSum·dirSumᵀ/(0.25·k). Entries that are exactly
    // zero are left out of g to keep the fill sparse.
    addOuter(g, -1.0 / (0.25 * k));
  }
  // Adding 100 to both diagonal entries of the first and last point acts as a coordinate
  // observation on each. Without it the tests treat the network as singular.
  if (datum)
    for (int s : {0, points - 1})
      for (int i : {2 * slot[s], 2 * slot[s] + 1}) nm[i][i] += 100.0;
  return nm;
}

// P·A·Pᵀ for the permutation i -> perm[i].
twoarray permuted(const twoarray& a, const std::vector<int>& perm) {
  // Writes a[i][j] into b[perm[i]][perm[j]]. Applied to an inverse it gives the inverse of the
  // permuted matrix, which the renumbering test relies on.
  twoarray b(a.rows(), a.cols());
  for (std::size_t i = 0; i < a.rows(); ++i)
    for (std::size_t j = 0; j < a.cols(); ++j) b[perm[i]][perm[j]] = a[i][j];
  return b;
}

// Lists only the explicit routes; automatic is tested separately through the route it reports.
const InverseMethod kAllMethods[] = {InverseMethod::gaussJordan, InverseMethod::symmetricDense,
                                     InverseMethod::symmetricSparse};

}  // namespace

TEST(Matrix, SmallInversesFromTheirClosedForms) {
  struct Case {
    twoarray a, inv;
  } cases[] = {
      {{{0, 1}, {1, 0}}, {{0, 1}, {1, 0}}},
      {{{4}}, {{0.25}}},
      {{{2, 1}, {1, 3}}, {{0.6, -0.2}, {-0.2, 0.4}}},
      {{{0, 0, 2}, {0, 4, 0}, {1, 0, 0}}, {{0, 0, 1}, {0, 0.25, 0}, {0.5, 0, 0}}},
  };
  // For example, [[2,1],[1,3]] has determinant 5, so its inverse is [[3,-1],[-1,2]]/5 =
  // [[0.6,-0.2],[-0.2,0.4]], as listed.
  for (const auto& c : cases) {
    twoarray r;
    ASSERT_TRUE(matrix_1(c.a, r));
    EXPECT_LT(maxAbsDiff(r, c.inv), 1e-15);
  }
}

TEST(Matrix, SingularAndNearSingularAreRefused) {
  // On every refusal below, the output must keep its previous content, here [[42]].
  twoarray r{{42}};
  const twoarray untouched = r;
  EXPECT_FALSE(matrix_1(twoarray{{1, 2}, {2, 4}}, r));
  EXPECT_EQ(r, untouched);
  EXPECT_FALSE(matrix_1(twoarray{{0, 0}, {0, 0}}, r));
  EXPECT_FALSE(matrix_1(twoarray{{1, 2, 3}}, r));  // not square
  EXPECT_FALSE(matrix_1(twoarray{}, r));
  EXPECT_FALSE(matrix_1(twoarray{{1, NAN}, {0, 1}}, r));
  EXPECT_TRUE(inverse(twoarray{{1, 2}, {2, 4}}).empty());

  // A levelling chain without a fixed height: the normal matrix is singular (rows sum to 0),
  // and rounding must not let it through as a "successful" inverse.
  const std::size_t n = 40;
  // Each row of b is one height difference (-1, +1). Every row of BᵀPB then sums to zero, so the
  // all-ones vector is in its null space, and the pivots left by rounding must still be seen as
  // zero.
  twoarray b(n - 1, n);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    b[i][i] = -1;
    b[i][i + 1] = 1;
  }
  onearray p(n - 1);
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = 1.0 / (0.3 + 0.1 * double(i % 7));
  EXPECT_FALSE(matrix_1(BTPB(b, p), r));
  // Fixing the first height makes it regular.
  twoarray fixed = subMatrix(BTPB(b, p), 1, n - 1, 1, n - 1);
  EXPECT_TRUE(matrix_1(fixed, r));
}

TEST(Matrix, InverseTimesMatrixIsIdentity) {
  for (std::size_t n : {1u, 7u, 60u, 250u}) {
    const twoarray a = spd(n, 11 + unsigned(n));
    twoarray inv;
    ASSERT_TRUE(matrix_1(a, inv)) << n;
    EXPECT_LT(maxAbsDiff(mulDense(a, inv), identity(n)), 1e-10) << n;
    // A non-symmetric matrix that needs row exchanges.
    twoarray g = randomMatrix(n, n, 0.3, 5 + unsigned(n));
    // With the diagonal zeroed, every first pivot is zero, so only a route that exchanges rows can
    // succeed. For n = 1 this leaves the matrix [[0]].
    for (std::size_t i = 0; i < n; ++i) g[i][i] = 0;  // zero diagonal forces pivoting
    if (n > 1) {
      ASSERT_TRUE(matrix_1(g, inv)) << n;
      EXPECT_LT(maxAbsDiff(mulDense(g, inv), identity(n)), 1e-8) << n;
    } else {
      EXPECT_FALSE(matrix_1(g, inv));  // the zero 1×1 matrix has no inverse
    }
  }
}

TEST(Matrix, SparseAndDenseProductsAgree) {
  // The three products must agree at every zero share from none to 95%; mul_matrix1 throws when
  // the inner dimensions differ, as with 2×3 times 2×3.
  for (double share : {0.0, 0.4, 0.7, 0.95}) {
    const twoarray a = randomMatrix(37, 23, share, 3), b = randomMatrix(23, 19, 0.2, 4);
    const twoarray d = mulDense(a, b), s = mulSparse(a, b), m = mul_matrix1(a, b);
    EXPECT_LT(maxAbsDiff(d, s), 1e-13) << share;
    EXPECT_LT(maxAbsDiff(d, m), 1e-13) << share;
  }
  EXPECT_THROW(mul_matrix1(twoarray(2, 3), twoarray(2, 3)), std::invalid_argument);
}

TEST(Matrix, WeightedProductsAndTranspose) {
  const twoarray b{{1, 2}, {3, 4}, {5, 6}};
  const onearray p{1, 2, 3};
  // BTP multiplies column i of Bᵀ by p[i]. For example, its first row is {1·1, 3·2, 5·3} = {1, 6,
  // 15}, and BTPB entry (0,0) is 1·1·1 + 3·3·2 + 5·5·3 = 1 + 18 + 75.
  const twoarray btp = BTP(b, p);
  EXPECT_EQ(btp, (twoarray{{1, 6, 15}, {2, 8, 18}}));
  EXPECT_EQ(BTPB(b, p), (twoarray{{1 + 18 + 75, 2 + 24 + 90}, {2 + 24 + 90, 4 + 32 + 108}}));
  EXPECT_EQ(matrixT(b), (twoarray{{1, 3, 5}, {2, 4, 6}}));
  EXPECT_TRUE(matrixT(twoarray{}).empty());
  // [1,1]·Q·[1,1]ᵀ sums all of Q, 2+1+1+3 = 7; vTPv gives 1·3·1 + (-2)·0.5·(-2) = 3 + 2 = 5.
  EXPECT_EQ(FQFt(twoarray{{1, 1}}, twoarray{{2, 1}, {1, 3}}), (twoarray{{7}}));
  EXPECT_DOUBLE_EQ(vTPv({1, -2}, {3, 0.5}), 5.0);
  EXPECT_EQ(mul_matrix1(b, onearray{1, -1}), (onearray{-1, -1, -1}));
}

TEST(Matrix, BlocksAndJoins) {
  const twoarray a{{1, 2}, {3, 4}}, c{{5, 6, 7}};
  // Mode 1 stacks the second matrix below, mode 2 places it to the right, and mode 3 builds a
  // block diagonal. Missing cells are zero, and an empty operand returns the other.
  EXPECT_EQ(joinMatrix(a, c, 1), (twoarray{{1, 2, 0}, {3, 4, 0}, {5, 6, 7}}));
  EXPECT_EQ(joinMatrix(a, c, 2), (twoarray{{1, 2, 5, 6, 7}, {3, 4, 0, 0, 0}}));
  EXPECT_EQ(joinMatrix(a, c, 3), (twoarray{{1, 2, 0, 0, 0}, {3, 4, 0, 0, 0}, {0, 0, 5, 6, 7}}));
  EXPECT_EQ(joinMatrix(twoarray{}, c, 1), c);
  EXPECT_EQ(joinMatrix(a, twoarray{}, 2), a);
  EXPECT_EQ(subMatrix(joinMatrix(a, c, 3), 2, 1, 2, 3), c);
  // putBlock writes c at (1,1), and only the part that fits inside a is kept, so only c[0][0] = 5
  // lands.
  EXPECT_EQ(putBlock(a, c, 1, 1), (twoarray{{1, 2}, {3, 5}}));
  // With false the second matrix is subtracted over the overlapping 1×2 region: {1-1, 2-1} = {0,
  // 1}. zeroRatio counts 3 zeros in 4 entries, giving 0.75.
  EXPECT_EQ(addMat(a, twoarray{{1, 1, 1}}, false), (twoarray{{0, 1}}));
  EXPECT_DOUBLE_EQ(trace(a), 5);
  EXPECT_DOUBLE_EQ(zeroRatio(twoarray{{0, 1}, {0, 0}}), 0.75);
}

TEST(Matrix, EveryMethodInvertsPositiveDefiniteMatrices) {
  struct Case {
    const char* what;
    twoarray a;
    // automaticChoice is the route the automatic mode must report; the value automatic here
    // accepts either symmetric route.
    InverseMethod automaticChoice;  // automatic: either symmetric route
  } cases[] = {
      {"dense", spd(150, 3), InverseMethod::symmetricDense},
      {"network", network(90, 5), InverseMethod::symmetricSparse},
      {"small network", network(17, 6), InverseMethod::automatic},
      {"diagonal", mul_matrix1(identity(40), 2.5), InverseMethod::symmetricSparse},
      {"two separate networks", joinMatrix(network(40, 3), network(35, 4), 3),
       InverseMethod::symmetricSparse},
      {"one", twoarray{{4}}, InverseMethod::symmetricDense},
  };
  for (const Case& c : cases) {
    twoarray reference;
    // Gauss-Jordan serves as the reference. Every route must reach a small residual and match it
    // within 1e-11 of the reference's largest entry.
    ASSERT_TRUE(invertBy(c.a, reference, InverseMethod::gaussJordan)) << c.what;
    const double scale = maxAbs(reference);
    for (InverseMethod m : kAllMethods) {
      twoarray x;
      ASSERT_TRUE(invertBy(c.a, x, m)) << c.what << " method " << int(m);
      EXPECT_LT(residual(c.a, x), 1e-10) << c.what << " method " << int(m);
      EXPECT_LT(maxAbsDiff(x, reference), 1e-11 * scale) << c.what << " method " << int(m);
      if (m != InverseMethod::gaussJordan) {
        // Symmetric routes are held to exact equality with their own transpose, not just
        // closeness.
        EXPECT_EQ(x, matrixT(x)) << c.what << ": symmetric routes give an exactly symmetric result";
      }
    }
    InverseMethod used = InverseMethod::automatic;
    twoarray x;
    ASSERT_TRUE(invertBy(c.a, x, InverseMethod::automatic, &used)) << c.what;
    if (c.automaticChoice == InverseMethod::automatic) {
      EXPECT_NE(int(used), int(InverseMethod::gaussJordan)) << c.what;
    } else {
      EXPECT_EQ(int(used), int(c.automaticChoice)) << c.what;
    }
    // matrix_1 must give the same bits as invertBy in automatic mode.
    twoarray viaMatrix1;
    ASSERT_TRUE(matrix_1(c.a, viaMatrix1));
    EXPECT_EQ(viaMatrix1, x) << c.what;
  }
}

TEST(Matrix, RenumberingTheUnknownsPermutesTheInverse) {
  const twoarray a = network(70, 9);
  const std::size_t n = a.rows();
  std::vector<int> perm(n);
  std::iota(perm.begin(), perm.end(), 0);
  std::mt19937 gen(4);
  std::shuffle(perm.begin(), perm.end(), gen);
  twoarray x, xp;
  InverseMethod used1, used2;
  ASSERT_TRUE(invertBy(a, x, InverseMethod::automatic, &used1));
  ASSERT_TRUE(invertBy(permuted(a, perm), xp, InverseMethod::automatic, &used2));
  EXPECT_EQ(int(used1), int(InverseMethod::symmetricSparse));
  EXPECT_EQ(int(used2), int(InverseMethod::symmetricSparse));
  // The inverse of P·A·Pᵀ must equal P·A⁻¹·Pᵀ within a tolerance relative to the largest entry,
  // with the sparse route chosen for both numberings.
  EXPECT_LT(maxAbsDiff(permuted(x, perm), xp), 1e-11 * maxAbs(x));
}

TEST(Matrix, SymmetricRoutesRefuseWhatTheyCannotInvert) {
  // A levelling line without a fixed height: symmetric, positive semi-definite, singular.
  const std::size_t n = 60;
  twoarray b(n - 1, n);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    b[i][i] = -1;
    b[i][i + 1] = 1;
  }
  onearray p(n - 1);
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = 1.0 / (0.3 + 0.1 * double(i % 7));
  const twoarray singular = BTPB(b, p);
  // A network without datum: no point holds it in place.
  const twoarray noDatum = network(40, 2, false);
  // Not symmetric.
  twoarray skew = network(40, 2);
  // A 40-point network has 80 unknowns, so entry (3,70) exists. Changing it alone breaks symmetry
  // by 1e-9, which the symmetric routes must detect, while automatic falls back to Gauss-Jordan.
  skew[3][70] += 1e-9;
  for (const twoarray* a : {&singular, &noDatum}) {
    for (InverseMethod m : {InverseMethod::automatic, InverseMethod::gaussJordan,
                            InverseMethod::symmetricDense, InverseMethod::symmetricSparse}) {
      // Each route starts from [[42]] so the check below can show a refusal left the output
      // untouched.
      twoarray r{{42}};
      EXPECT_FALSE(invertBy(*a, r, m)) << int(m);
      EXPECT_EQ(r, (twoarray{{42}})) << int(m);
    }
  }
  twoarray r;
  EXPECT_FALSE(invertBy(skew, r, InverseMethod::symmetricDense));
  EXPECT_FALSE(invertBy(skew, r, InverseMethod::symmetricSparse));
  InverseMethod used;
  ASSERT_TRUE(invertBy(skew, r, InverseMethod::automatic, &used));
  EXPECT_EQ(int(used), int(InverseMethod::gaussJordan));
  EXPECT_LT(residual(skew, r), 1e-10);
}

TEST(Matrix, IndefiniteSymmetricMatricesFallBackToPivoting) {
  // Normal equations bordered by a condition (a Lagrange multiplier): symmetric, regular, with
  // a zero on the diagonal, so no route without row exchanges can invert it.
  const twoarray nm = network(30, 8);
  const std::size_t n = nm.rows();
  // The condition row has 1 at every even column, the first unknown of each point. The bordered
  // matrix [[N, Cᵀ], [C, 0]] is built by joining side by side (mode 2) and then stacking (mode 1),
  // and it ends in a zero diagonal entry.
  twoarray cond(1, n);
  for (std::size_t j = 0; j < n; j += 2) cond[0][j] = 1.0;
  const twoarray k =
      joinMatrix(joinMatrix(nm, matrixT(cond), 2), joinMatrix(cond, twoarray(1, 1), 2), 1);
  ASSERT_EQ(k.rows(), n + 1);
  twoarray x;
  EXPECT_FALSE(invertBy(k, x, InverseMethod::symmetricDense));
  EXPECT_FALSE(invertBy(k, x, InverseMethod::symmetricSparse));
  InverseMethod used;
  // Only the automatic mode may succeed here, and it must report Gauss-Jordan.
  ASSERT_TRUE(invertBy(k, x, InverseMethod::automatic, &used));
  EXPECT_EQ(int(used), int(InverseMethod::gaussJordan));
  EXPECT_LT(residual(k, x), 1e-9);
  // The smallest case: [[0, 1], [1, 0]] is its own inverse.
  ASSERT_TRUE(matrix_1(twoarray{{0, 1}, {1, 0}}, x));
  EXPECT_EQ(x, (twoarray{{0, 1}, {1, 0}}));
}

TEST(Matrix, NearlySingularMatricesAreRefusedByEveryRoute) {
  // Rows that differ by far less than the working precision of their size.
  for (std::size_t n : {5u, 80u}) {
    twoarray a = spd(n, 21);
    // The last row becomes the second-to-last times (1 + 1e-15) and is mirrored into the last
    // column so the matrix stays symmetric; the two rows are then proportional to within rounding.
    for (std::size_t j = 0; j < n; ++j) a[n - 1][j] = a[n - 2][j] * (1 + 1e-15);
    for (std::size_t j = 0; j < n; ++j) a[j][n - 1] = a[n - 1][j];
    a[n - 1][n - 1] = a[n - 2][n - 1] * (1 + 1e-15);
    for (InverseMethod m : {InverseMethod::automatic, InverseMethod::gaussJordan,
                            InverseMethod::symmetricDense, InverseMethod::symmetricSparse}) {
      twoarray r;
      EXPECT_FALSE(invertBy(a, r, m)) << n << " method " << int(m);
    }
  }
}

TEST(Matrix, NormalMatricesAreExactlySymmetric) {
  // (BᵀP)·B would round (i, j) and (j, i) differently; a normal matrix must come out exactly
  // symmetric or the symmetric routes cannot take it.
  const twoarray b = randomMatrix(300, 60, 0.9, 8);
  onearray p(300);
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = 1.0 / (0.37 + 0.013 * double(i % 17));
  // The entries are compared with ASSERT_EQ, not a tolerance, because the symmetric routes refuse
  // a matrix whose mirrored entries differ in any bit.
  const twoarray nm = BTPB(b, p);
  for (std::size_t i = 0; i < nm.rows(); ++i)
    for (std::size_t j = 0; j < i; ++j) ASSERT_EQ(nm[i][j], nm[j][i]) << i << "," << j;
  // The exactly symmetric result must still agree with the plain product BTP·B to within rounding.
  EXPECT_LT(maxAbsDiff(nm, mulDense(BTP(b, p), b)), 1e-12);
}

TEST(Matrix, BadlyScaledSymmetricMatricesAreInvertedWhenWellConditioned) {
  // Unknowns in very different units (coordinates in mm next to orientations in radians, or
  // weights spanning twenty orders) make the diagonal span 1e11 and more, although the matrix
  // is well conditioned once its diagonal is scaled; every symmetric route inverts it.
  EXPECT_EQ(inverse(twoarray{{1e-10, 0}, {0, 1e10}}), (twoarray{{1e10, 0}, {0, 1e-10}}));
  const twoarray base = network(120, 17);
  const std::size_t n = base.rows();
  onearray d(n);
  // Every third unknown gets a factor near 206264.806 and the others 1/(1 + i mod 7) ≤ 1. For
  // example, i = 0 gives 206264.806 and i = 1 gives 0.5.
  for (std::size_t i = 0; i < n; ++i)
    d[i] = i % 3 == 0 ? 206264.806 * (1 + 0.01 * double(i)) : 1.0 / (1 + double(i % 7));
  // Writing out[i][j] and out[j][i] from one product keeps the scaled matrix exactly symmetric.
  auto scaled = [&](const twoarray& m) {  // D·M·D, exactly symmetric
    twoarray out(n, n);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j <= i; ++j) out[i][j] = out[j][i] = d[i] * m[i][j] * d[j];
    return out;
  };
  const twoarray a = scaled(base);
  twoarray baseInv;
  ASSERT_TRUE(matrix_1(base, baseInv));
  for (InverseMethod m :
       {InverseMethod::automatic, InverseMethod::symmetricDense, InverseMethod::symmetricSparse}) {
    twoarray r;
    ASSERT_TRUE(invertBy(a, r, m)) << int(m);
    double worst = 0.0;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) {
        // (D·M·D)⁻¹ = D⁻¹·M⁻¹·D⁻¹, so the expected entry is baseInv[i][j]/(d[i]·d[j]).
        const double want = baseInv[i][j] / (d[i] * d[j]);
        // The error is measured against √(Xii·Xjj), scaled the same way. For a positive definite
        // inverse this bounds |Xij|, so large and small entries are judged alike.
        const double scale = std::sqrt(baseInv[i][i] * baseInv[j][j]) / (d[i] * d[j]);
        worst = std::max(worst, std::fabs(r[i][j] - want) / scale);
      }
    EXPECT_LT(worst, 1e-9) << int(m);
  }
  // Scaling does not let a singular matrix through: the network without its datum.
  const twoarray free = network(120, 17, false);
  twoarray r;
  // The network without its datum stays refused after the same scaling.
  EXPECT_FALSE(matrix_1(scaled(free), r));
}

TEST(Matrix, KernelsUseTheWidestVectorsOfTheProcessor) {
  // setKernelIsa returns the level actually set; asking for avx512 gives the widest level the
  // processor supports.
  const KernelIsa best = setKernelIsa(KernelIsa::avx512);
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
  // On GCC for x86-64, the expected level comes from the compiler's CPU feature checks.
  __builtin_cpu_init();
  const KernelIsa expected = __builtin_cpu_supports("avx512f") ? KernelIsa::avx512
                             : __builtin_cpu_supports("avx2")  ? KernelIsa::avx2
                                                               : KernelIsa::base;
  EXPECT_EQ(int(best), int(expected));
#endif
  // The base level is accepted as asked; the widest level is then restored and kernelIsa must
  // report it.
  EXPECT_EQ(int(setKernelIsa(KernelIsa::base)), int(KernelIsa::base));
  setKernelIsa(best);
  EXPECT_EQ(int(kernelIsa()), int(best));
}

TEST(Matrix, ResultsDoNotDependOnThreadsOrVectorWidth) {
  // Sizes that leave partial panels and partial vector tiles.
  const twoarray general = randomMatrix(131, 131, 0.1, 12);
  // The sizes, 131 and 134 unknowns for 67 points, leave partial panels and vector tiles.
  const twoarray dense = spd(131, 13);
  const twoarray net = network(67, 14);
  const KernelIsa best = kernelIsa();
#ifdef _OPENMP
  const int threadsBefore = omp_get_max_threads();
#endif
  for (const twoarray* a : {&general, &dense, &net})
    for (InverseMethod m : kAllMethods) {
      // The general matrix is not symmetric, so it goes only through Gauss-Jordan.
      if (a == &general && m != InverseMethod::gaussJordan) continue;
      twoarray reference;
      ASSERT_TRUE(invertBy(*a, reference, m));
      // Asking for a level wider than the processor has gives a narrower one, so some passes may
      // repeat a level.
      for (KernelIsa isa : {KernelIsa::base, KernelIsa::avx2, KernelIsa::avx512}) {
        setKernelIsa(isa);
        for (int threads : {1, 3}) {
#ifdef _OPENMP
          omp_set_num_threads(threads);
#endif
          twoarray x;
          ASSERT_TRUE(invertBy(*a, x, m));
          // Results are compared for exact equality, so neither vector width nor thread count may
          // change a single bit.
          EXPECT_EQ(x, reference) << "method " << int(m) << " level " << int(kernelIsa())
                                  << " threads " << threads;
        }
      }
      // The widest level is restored before the next case, so each reference is computed at it.
      setKernelIsa(best);
    }
#ifdef _OPENMP
  // The thread count from before the test is restored for later tests.
  omp_set_num_threads(threadsBefore);
#endif
}
