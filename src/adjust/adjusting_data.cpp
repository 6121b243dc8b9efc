/*
 * Adjusts observation equations V = B·x − L by least squares, with weights P and optional
 * conditions A·x = W. buildWeights turns the variances in Dt into weights in Pt, in column, block
 * or full form, and `entry` reads every form alike. adjustData checks sizes and finiteness, then
 * takes one of two paths. The sparse path goes through the kept TsparseNormal factorisation, with
 * correlated blocks first multiplied by Cholesky factors. The dense path inverts the normal
 * matrix, bordered by any conditions, and `finish` stores results only when all of them are
 * finite. The cofactor accessors (qxx, Qtxx, residualDiagonals…) read Nt or that factorisation and
 * refuse unless the status is positive; outinfo writes the report lines.
 */
#include "adjust/adjusting_data.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <limits>
#include <new>
#include <stdexcept>

#include "adjust/report_text.h"
#include "adjust/sparse_normal.h"
#include "foundations/numtext.h"

namespace kvt {

using adjust_detail::intText;

namespace {

// Standard chi-square quantiles, three decimals, r = 1 … 45.
constexpr double kChi025[45] = {
    0.001,  0.051,  0.216,  0.484,  0.831,  1.237,  1.69,   2.18,   2.7,    3.247,  3.816,  4.404,
    5.009,  5.629,  6.262,  6.908,  7.564,  8.231,  8.907,  9.591,  10.283, 10.982, 11.689, 12.401,
    13.12,  13.844, 14.573, 15.308, 16.047, 16.791, 17.539, 18.291, 19.047, 19.806, 20.569, 21.336,
    22.106, 22.878, 23.654, 24.433, 25.215, 25.999, 26.785, 27.575, 28.366};
constexpr double kChi975[45] = {
    5.024,  7.378,  9.348,  11.143, 12.833, 14.449, 16.013, 17.535, 19.023, 20.483, 21.92,  23.337,
    24.736, 26.119, 27.488, 28.845, 30.191, 31.526, 32.852, 34.17,  35.479, 36.781, 38.076, 39.364,
    40.646, 41.923, 43.194, 44.461, 45.722, 46.979, 48.232, 49.48,  50.725, 51.966, 53.203, 54.437,
    55.668, 56.896, 58.12,  59.342, 60.561, 61.777, 62.99,  64.201, 65.41};

// Reads the storage as rows·cols consecutive doubles from data(); an empty matrix counts as
// finite.
bool allFinite(const twoarray& m) {
  const double* d = m.data();
  const std::size_t n = m.rows() * m.cols();
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(d[i])) return false;
  return true;
}

// Only exact zeros count off the diagonal, and a non-square matrix is never diagonal.
bool isDiagonal(const twoarray& m) {
  if (m.rows() != m.cols()) return false;
  for (std::size_t i = 0; i < m.rows(); ++i) {
    const double* r = m[i];
    for (std::size_t j = 0; j < m.cols(); ++j)
      if (j != i && r[j] != 0.0) return false;
  }
  return true;
}

// Only the stored non-zeros of each row are checked.
bool allFinite(const TsparseRows& m) {
  for (std::size_t i = 0; i < m.rows(); ++i)
    for (std::size_t k = 0; k < m.rowSize(i); ++k)
      if (!std::isfinite(m.rowValues(i)[k])) return false;
  return true;
}

// Takes min(rows, cols) entries, so it also serves a non-square matrix.
onearray diagonal(const twoarray& m) {
  onearray d(std::min(m.rows(), m.cols()));
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = m[i][i];
  return d;
}

// The top-left rows × cols block.
twoarray topLeft(const twoarray& m, std::size_t rows, std::size_t cols) {
  return subMatrix(m, 0, rows, 0, cols);
}

// "观测值总数:" … line parts.
const char* const kLineSingular = "法方程系数矩阵奇异，无法求逆，平差中止。";
const char* const kLineSizes = "观测方程、权阵或条件方程的行列数不一致，无法平差。";
const char* const kLineInputNotFinite =
    "观测方程、权阵或条件方程中含有无效数值(非有限数)，无法平差。";
const char* const kLineNegativeWeight = "权阵中含有负的权，无法平差。";
const char* const kLineResultNotFinite = "平差结果中出现无效数值(非有限数)，平差中止。";
const char* const kLineNoObservation = "没有观测值，无法平差。";
const char* const kLineFailed = "平差计算过程中出现错误，平差中止。";

}  // namespace

std::string fullQxxTooLargeText(std::size_t unknowns) {
  return "网络过大(" + intText(static_cast<long long>(unknowns)) +
         "个未知数)，无法给出完整的未知数协因数阵；各点的点位误差、误差椭圆、相邻点的相对精度和"
         "多余观测分量已逐项给出。";
}

std::string adjustStatusText(int status) {
  // Any positive status reads as success; negative values without a case of their own share the
  // computing-error text.
  if (status >= 1) return "平差成功";
  switch (status) {
    case adjustNotDone: return "未平差";
    case adjustComputeError: return "平差计算错误";
    case adjustStoppedByUser: return "平差时中断";
    case adjustDataInsufficient: return "数据不足无法计算";
    default: return "平差计算错误";
  }
}

double chiSquare025(int r) {
  if (r < 1) return 0.0;
  if (r <= 45) return kChi025[r - 1];
  // Fisher's approximation above the table. For r = 50: √99 = 9.950, minus 1.96 gives 7.990, and
  // 7.990²/2 = 31.92.
  const double s = std::sqrt(2.0 * r - 1.0) - 1.96;
  return s * s / 2.0;
}

double chiSquare975(int r) {
  if (r < 1) return 0.0;
  if (r <= 45) return kChi975[r - 1];
  // For r = 50: (9.950 + 1.96)²/2 = 11.910²/2 = 70.92.
  const double s = std::sqrt(2.0 * r - 1.0) + 1.96;
  return s * s / 2.0;
}

TadjustingData::TadjustingData() = default;

TadjustingData::TadjustingData(const twoarray& bb, const twoarray& ll) : Bt(bb), Lt(ll) {
  // The weights take their size from the rows of Bt, not from Lt.
  equalWeight();
}

void TadjustingData::equalWeight() {
  surveySum = static_cast<int>(Bt.rows());
  // An n × 1 column of ones; with no rows the matrix is 0 × 0, so no column exists without
  // observations.
  Pt = twoarray(Bt.rows(), Bt.rows() > 0 ? 1 : 0, 1.0);
}

bool TadjustingData::diagonalWeights() const {
  // The block form never counts as diagonal, even when its off-diagonal cells are zero.
  if (blockWeights()) return false;
  return Pt.cols() == 1 || isDiagonal(Pt);
}

double TadjustingData::entry(const twoarray& m, std::size_t i, std::size_t j) const {
  // Column form: the diagonal is m[i][0] and every other cell is 0. A 1 × 1 matrix under a block
  // size above 1 falls through to m[0][0], which is the same cell.
  if (m.cols() == 1 && (m.rows() != 1 || weightBlock <= 1)) return i == j ? m[i][0] : 0.0;
  // Block form, which excludes a full k × k matrix (n = k) that is read directly. With k = 3,
  // (4,5) lies in block 3 and gives m[4][2], while (2,3) spans blocks 0 and 3 and gives 0.
  if (weightBlock > 1 && m.cols() == weightBlock && m.rows() != weightBlock) {
    if (blockStart(i) != blockStart(j)) return 0.0;
    return m[i][j % weightBlock];
  }
  return m[i][j];
}

double& TadjustingData::entryRef(twoarray& m, std::size_t i, std::size_t j) const {
  // In column form every j maps to the diagonal cell of row i; callers pass only diagonal or
  // in-block pairs.
  if (m.cols() == 1) return m[i][0];
  if (weightBlock > 1 && m.cols() == weightBlock && m.rows() != weightBlock)
    return m[i][j % weightBlock];
  return m[i][j];
}

twoarray TadjustingData::fullWeights() const {
  const std::size_t n = Pt.rows();
  // An n × n Pt is returned unchanged.
  if (Pt.cols() == n) return Pt;
  twoarray f(n, n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t b0 = blockStart(i);
    // Only the block's columns b0 … b0+k−1 are filled, or, without blocks, the columns up to i,
    // where `entry` yields 0 except at j = i.
    const std::size_t b1 = std::min(n, blockWeights() ? b0 + weightBlock : i + 1);
    for (std::size_t j = b0; j < b1; ++j) f[i][j] = entry(Pt, i, j);
  }
  return f;
}

void TadjustingData::addErrorLines(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  // With 4 lines already present and 2 added: Last = 3, Start = 4, End = 5. An empty list leaves
  // all three indices untouched.
  runInfoIndexLast = static_cast<int>(runInfo.size()) - 1;
  runInfoIndexStart = static_cast<int>(runInfo.size());
  runInfo.insert(runInfo.end(), lines.begin(), lines.end());
  runInfoIndexEnd = static_cast<int>(runInfo.size()) - 1;
}

bool TadjustingData::buildWeights(double sigma0) {
  const std::size_t n = Dt.rows();
  // Returns false so that each check can simply `return fail(...)`; Pt is not changed before the
  // final assignment.
  auto fail = [&](const std::string& line) {
    adjustStatus = adjustComputeError;
    addErrorLine(line);
    return false;
  };
  // The accepted shapes are n × n, an n × 1 column, or the block form with n a multiple of k.
  if (Dt.cols() != n && Dt.cols() != 1 && !(blockVariances() && n % weightBlock == 0))
    return fail("观测值方差阵不是方阵，无法定权。");
  if (!std::isfinite(sigma0) || !(sigma0 > 0.0))
    return fail("验前单位权中误差必须大于0，无法定权。");
  const double s2 = sigma0 * sigma0;
  // Every variance is checked before any division, so the column branch cannot divide by zero and
  // the correlation branches cannot get sd = 0.
  for (std::size_t i = 0; i < n; ++i) {
    const double d = variance(i);
    if (!std::isfinite(d) || !(d > 0.0))
      return fail("第" + intText(static_cast<long long>(i) + 1) +
                  "个观测值的方差不大于0或无效，无法定权。");
  }
  // The Dt.cols() ≠ n test sends a single block (n = k) to the full-matrix branch below.
  if (relativeD && blockVariances() && Dt.cols() != n) {
    // Block by block: each k × k block inverted through its correlation matrix, as below.
    if (!allFinite(Dt)) return fail("观测值方差阵中含有无效数值(非有限数)，无法定权。");
    const std::size_t k = weightBlock;
    twoarray p(n, k), corr(k, k), inv;
    onearray sd(k);
    for (std::size_t b0 = 0; b0 < n; b0 += k) {
      // Row a of a block is stored in row b0+a, so the block's diagonal sits in column a.
      for (std::size_t a = 0; a < k; ++a) sd[a] = std::sqrt(Dt[b0 + a][a]);
      for (std::size_t a = 0; a < k; ++a)
        for (std::size_t c = 0; c < k; ++c) corr[a][c] = Dt[b0 + a][c] / (sd[a] * sd[c]);
      if (!matrix_1(corr, inv)) return fail("观测值方差阵奇异，无法求逆定权。");
      for (std::size_t a = 0; a < k; ++a)
        for (std::size_t c = 0; c < k; ++c) p[b0 + a][c] = inv[a][c] * s2 / (sd[a] * sd[c]);
    }
    Pt = std::move(p);
  } else if (relativeD && Dt.cols() == n && n > 1) {
    if (!allFinite(Dt)) return fail("观测值方差阵中含有无效数值(非有限数)，无法定权。");
    // Invert the correlation matrix D = S·C·S (S the standard deviations) rather than D itself:
    // variances of very different size (after robust reweighting, for example) would otherwise
    // look singular to working precision.
    onearray sd(n);
    for (std::size_t i = 0; i < n; ++i) sd[i] = std::sqrt(Dt[i][i]);
    twoarray corr(n, n);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) corr[i][j] = Dt[i][j] / (sd[i] * sd[j]);
    twoarray inv;
    if (!matrix_1(corr, inv)) return fail("观测值方差阵奇异，无法求逆定权。");
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) inv[i][j] *= s2 / (sd[i] * sd[j]);
    Pt = std::move(inv);
  } else {
    // Without relativeD only the diagonal variances are used, even when Dt is n × n.
    twoarray p(n, n > 0 ? 1 : 0);
    for (std::size_t i = 0; i < n; ++i) p[i][0] = s2 / variance(i);
    Pt = std::move(p);
  }
  // Catches overflow, for example a variance so small that σ0²/d is infinite.
  if (!allFinite(Pt)) return fail("观测值的权中含有无效数值(非有限数)，无法平差。");
  return true;
}

void TadjustingData::adjustData() {
  // Reset first, so a failed run cannot keep an earlier success; the result matrices change only
  // inside `finish`.
  adjustStatus = adjustNotDone;
  const bool haveSparse = !Bsparse.empty();
  // Asparse is used only together with Bsparse; otherwise At is read.
  const bool sparseA = haveSparse && !Asparse.empty();
  const std::size_t t = haveSparse ? Bsparse.cols() : Bt.cols();
  const std::size_t s = sparseA ? Asparse.rows() : At.rows();
  const std::size_t n = Lt.rows();
  // The counts are stored before any check, so outinfo can print them even after a failure.
  // Example: n = 10, s = 1, t = 4 gives r = 7.
  const int r = static_cast<int>(n) + static_cast<int>(s) - static_cast<int>(t);
  surveySum = static_cast<int>(n);
  conditionSum = static_cast<int>(s);
  freedoms = r;
  solvedUnknowns = static_cast<int>(t);

  auto fail = [&](int status, const char* line) {
    adjustStatus = status;
    addErrorLine(line);
  };
  // Residual square sum, σ̂0 and the results, once the unknowns are known.
  auto finish = [&](twoarray&& nt, twoarray&& xt, twoarray&& vt, const onearray& p, bool diag,
                    bool sparse) {
    // Three forms of vᵀPv: the weight vector when P is diagonal, only the k cells of each
    // observation's block in block form, or a full product P·v otherwise.
    double vpv;
    if (diag) {
      vpv = vTPv(vt.col(0), p);
    } else if (blockWeights()) {
      vpv = 0.0;
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = blockStart(i); j < blockStart(i) + weightBlock; ++j)
          vpv += vt[i][0] * entry(Pt, i, j) * vt[j][0];
    } else {
      const twoarray pv = mul_matrix1(Pt, vt);
      vpv = 0.0;
      for (std::size_t i = 0; i < n; ++i) vpv += vt[i][0] * pv[i][0];
    }
    double post = priorUnitWeight;
    // With no redundancy σ̂0 stays equal to σ0. Example: vᵀPv = 2.8 with r = 7 gives √0.4 = 0.632.
    if (r > 0) post = std::sqrt(vpv / r);
    // All values are checked before any member is assigned, so a non-finite result leaves the
    // previous solution in place.
    if (!allFinite(nt) || !allFinite(xt) || !allFinite(vt) || !std::isfinite(vpv) ||
        !std::isfinite(post)) {
      fail(adjustComputeError, kLineResultNotFinite);
      return;
    }
    Nt = std::move(nt);
    Xt = std::move(xt);
    Vt = std::move(vt);
    postUnitWeight = post;
    sparseSolved = sparse;
    adjustStatus = adjustDone;
  };

  try {
    const std::size_t bRows = haveSparse ? Bsparse.rows() : Bt.rows();
    const std::size_t aCols = sparseA ? Asparse.cols() : At.cols();
    // No observations gives status −3 rather than −1.
    if (n == 0) {
      fail(adjustDataInsufficient, kLineNoObservation);
    } else if (bRows != n || Lt.cols() != 1 || Pt.rows() != n ||
               (Pt.cols() != n && Pt.cols() != 1 && !(blockWeights() && n % weightBlock == 0)) ||
               (s > 0 && (aCols != t || Wa.rows() != s || Wa.cols() != 1))) {
      // Sizes rejected here: B not n rows, L not one column, P not n rows in one of its three
      // shapes, or conditions without t columns, or W that is not s × 1.
      fail(adjustComputeError, kLineSizes);
    } else if (!(haveSparse ? allFinite(Bsparse) : allFinite(Bt)) || !allFinite(Lt) ||
               !allFinite(Pt) ||
               (s > 0 && (!(sparseA ? allFinite(Asparse) : allFinite(At)) || !allFinite(Wa)))) {
      fail(adjustComputeError, kLineInputNotFinite);
    } else {
      const bool diag = diagonalWeights();
      // The weight vector exists only for diagonal weights; otherwise it is empty and unused.
      const onearray p = !diag ? onearray{} : Pt.cols() == 1 ? Pt.col(0) : diagonal(Pt);
      const bool blocks = blockWeights();
      // A full correlated P always takes the dense path, even when the sparse solver is chosen.
      const bool sparse = (diag || blocks) && t > 0 &&
                          (solverChoice == solverPath::sparse ||
                           (solverChoice == solverPath::automatic && haveSparse));
      // Only negative weights are rejected here; a zero weight passes.
      if (diag && std::any_of(p.begin(), p.end(), [](double w) { return w < 0.0; })) {
        fail(adjustComputeError, kLineNegativeWeight);
      } else if (sparse) {
        TsparseRows bConv, aConv;
        if (!haveSparse) bConv = TsparseRows::fromDense(Bt);
        // Correlated blocks: the rows and absolute terms of each block multiplied by Rᵀ of its
        // weights P = R·Rᵀ (Cholesky), which gives the same normal equations with unit weights.
        TsparseRows white;
        onearray lw, pw;
        if (blocks) {
          const TsparseRows& src = haveSparse ? Bsparse : bConv;
          const std::size_t k = weightBlock;
          // The whitened rows carry the weights, so the weight vector becomes all ones and the
          // absolute terms are whitened into lw.
          white.clear(t);
          lw.assign(n, 0.0);
          pw.assign(n, 1.0);
          twoarray R(k, k);
          for (std::size_t b0 = 0; b0 < n; b0 += k) {
            // P_block = R·Rᵀ, R lower triangular.
            for (std::size_t a = 0; a < k; ++a)
              for (std::size_t c = 0; c <= a; ++c) {
                // Pt[b0+a][c] is cell (a,c) of the block. Example block [[4,2],[2,5]]: R00 = 2,
                // R10 = 2/2 = 1, R11 = √(5−1) = 2.
                double v = Pt[b0 + a][c];
                for (std::size_t e = 0; e < c; ++e) v -= R[a][e] * R[c][e];
                if (a == c) {
                  // This exception is caught below and reported with the general failure line.
                  if (!(v > 0.0)) throw std::domain_error("weight block not positive definite");
                  R[a][a] = std::sqrt(v);
                } else {
                  R[a][c] = v / R[c][c];
                }
              }
            for (std::size_t a = 0; a < k; ++a) {
              // Row a of Rᵀ·B_block: Σ_c R[c][a]·b_c over c ≥ a.
              white.startRow();
              for (std::size_t c = a; c < k; ++c) {
                const std::size_t row = b0 + c;
                for (std::size_t e = 0; e < src.rowSize(row); ++e)
                  white.add(static_cast<std::size_t>(src.rowCols(row)[e]),
                            R[c][a] * src.rowValues(row)[e]);
                lw[b0 + a] += R[c][a] * Lt[row][0];
              }
            }
          }
        }
        // Without conditions an empty row set with t columns stands in for A.
        if (!sparseA) aConv = s > 0 ? TsparseRows::fromDense(At) : TsparseRows(t);
        const TsparseRows& b = haveSparse ? Bsparse : bConv;
        const TsparseRows& a = sparseA ? Asparse : aConv;
        // The factorisation is reused between solutions of one object, but replaced when a copy
        // still shares it, so that the copy keeps its own cofactors.
        if (!sparse_ || sparse_.use_count() > 1) sparse_ = std::make_shared<TsparseNormal>();
        sparse_->rowGroup = blocks ? weightBlock : 1;  // a block's cofactors from its pattern
        const onearray l = Lt.col(0);
        const onearray w = s > 0 ? Wa.col(0) : onearray{};
        onearray x;
        auto attempt = [&](bool conditionsInMatrix) {
          // The selected inverse is formed when a cofactor is first asked for (the inner
          // rounds of an iterated adjustment need none).
          return sparse_->solve(blocks ? white : b, blocks ? pw : p, blocks ? lw : l, a, w, x,
                                conditionsInMatrix) == TsparseNormal::result::ok &&
                 sparse_->regular();
        };
        // The first attempt uses the flag false; only when that fails and conditions exist is it
        // retried once with the flag set.
        if (!attempt(false) && (s == 0 || !attempt(true))) {
          fail(adjustComputeError, kLineSingular);
        } else {
          twoarray vt(n, 1);
          // Residuals come from the unwhitened B and L, so in block form too they are in
          // observation space.
          for (std::size_t i = 0; i < n; ++i) vt[i][0] = b.rowDot(i, x.data()) - l[i];
          // On this path Nt is stored empty; cofactors later come from the factorisation.
          finish(twoarray(), twoarray::column(x), std::move(vt), p, diag, true);
        }
      } else {
        // The dense path; a design matrix given sparse is made dense for it.
        twoarray bDense, aDense;
        if (haveSparse) bDense = Bsparse.toDense();
        if (sparseA) aDense = Asparse.toDense();
        const twoarray& B = haveSparse ? bDense : Bt;
        const twoarray& A = sparseA ? aDense : At;
        twoarray nt, xt, vt;
        bool ok = true;
        if (t == 0 && s == 0) {
          // Nothing to estimate: the residuals are the negative absolute terms.
          xt = twoarray(0, 1);
          // With no unknowns and no conditions, V = −L.
          vt = mul_matrix1(Lt, -1.0);
        } else {
          twoarray n11, u;
          if (diag) {
            n11 = BTPB(B, p);
            u = twoarray::column(BTPL(B, p, Lt.col(0)));
          } else {
            // Bᵀ·P is formed once and then serves both the normal matrix and the right-hand side.
            const twoarray btp = mul_matrix1(matrixT(B), fullWeights());
            n11 = mul_matrix1(btp, B);
            // exactly symmetric, as BTPB makes it, for the symmetric inversion routes
            for (std::size_t i = 0; i < t; ++i)
              for (std::size_t j = i + 1; j < t; ++j) n11[i][j] = n11[j][i];
            u = mul_matrix1(btp, Lt);
          }
          if (s > 0) {
            // Bordered system [[N, Aᵀ], [A, 0]] of order t+s, with right-hand side [u; W].
            // Example: t = 3, s = 1 gives 4 × 4.
            n11 = joinMatrix(joinMatrix(n11, matrixT(A), 2), joinMatrix(A, twoarray(s, s), 2), 1);
            u = joinMatrix(u, Wa, 1);
          }
          twoarray q;
          // The bordered matrix is indefinite (its condition block has negative pivots), and
          // its normal-matrix block may be singular when the datum comes from the conditions:
          // symmetric elimination without row exchanges then pivots on rounding noise and
          // keeps only a few digits. Gauss-Jordan elimination with partial pivoting keeps them.
          if (!(s > 0 ? invertBy(n11, q, InverseMethod::gaussJordan) : matrix_1(n11, q))) {
            fail(adjustComputeError, kLineSingular);
            ok = false;
          } else {
            // The last s rows of q·u belong to the conditions; only the top-left t × t block of q
            // is kept as Qxx, and only the first t rows of x as the unknowns.
            const twoarray x = mul_matrix1(q, u);
            nt = topLeft(q, t, t);
            xt = topLeft(x, t, 1);
            // The residuals follow V = B·x − L from the kept unknowns.
            vt = addMat(mul_matrix1(B, xt), Lt, false);
          }
        }
        if (ok) finish(std::move(nt), std::move(xt), std::move(vt), p, diag, false);
      }
    }
  } catch (const std::bad_alloc&) {
    // This handler must come before the std::exception one, because bad_alloc derives from it.
    fail(adjustComputeError, kLineOutOfMemory);
  } catch (const std::exception&) {
    fail(adjustComputeError, kLineFailed);
  }
  // Runs after failures too, using the freedoms set at the start.
  postChiTest();
}

void TadjustingData::postChiTest() {
  const int r = freedoms;
  if (r < 1) {
    MoL = MoR = 0.0;
    return;
  }
  // Example: σ0 = 1, r = 7 gives √(1.69/7) = 0.491 and √(16.013/7) = 1.512.
  MoL = priorUnitWeight * std::sqrt(chiSquare025(r) / r);
  MoR = priorUnitWeight * std::sqrt(chiSquare975(r) / r);
}

bool TadjustingData::chiTestPassed() const {
  // A NaN σ̂0 fails both comparisons, so the test does not pass.
  const double lo = std::min(MoL, MoR), hi = std::max(MoL, MoR);
  return lo <= postUnitWeight && postUnitWeight <= hi;
}

void TadjustingData::designRow(std::size_t i,
                               std::vector<std::pair<std::size_t, double>>& out) const {
  // The dense form skips exact zeros; the sparse form returns its stored entries as they are.
  out.clear();
  if (!Bsparse.empty()) {
    for (std::size_t k = 0; k < Bsparse.rowSize(i); ++k)
      out.emplace_back(static_cast<std::size_t>(Bsparse.rowCols(i)[k]), Bsparse.rowValues(i)[k]);
    return;
  }
  const double* b = Bt[i];
  for (std::size_t j = 0; j < Bt.cols(); ++j)
    if (b[j] != 0.0) out.emplace_back(j, b[j]);
}

double TadjustingData::qxx(std::size_t i, std::size_t j) const {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  if (adjustStatus <= 0) return kNan;
  if (sparseSolved) {
    if (!sparse_) return kNan;
    // Failures of the sparse cofactor lookup become NaN rather than propagating.
    try {
      return sparse_->qxx(i, j);
    } catch (const std::exception&) {
      return kNan;
    }
  }
  // On the dense path the indices are checked against Nt, which is empty after a sparse solution.
  if (i >= Nt.rows() || j >= Nt.cols()) return kNan;
  return Nt[i][j];
}

bool TadjustingData::fullQxxAvailable() const {
  if (adjustStatus <= 0) return false;
  // The dense path always qualifies; the sparse path needs a kept factorisation and at most
  // kFullQxxMaxUnknowns unknowns.
  return !sparseSolved || (sparse_ && sparse_->unknowns() <= kFullQxxMaxUnknowns);
}

bool TadjustingData::qxxTimes(std::vector<double>& b, std::size_t cols) const {
  if (adjustStatus <= 0) return false;
  try {
    if (sparseSolved)
      return sparse_ && sparse_->cofactorTimes(b, cols) == TsparseNormal::result::ok;
    const std::size_t t = Nt.rows();
    // Column c occupies b[c·t … c·t+t−1]; a size mismatch returns false before anything is
    // written.
    if (Nt.cols() != t || b.size() != t * cols) return false;
    // The vectors are rows of Bᵀ·P of a few observations: over their non-zeros only.
    std::vector<std::pair<std::size_t, double>> nz;
    for (std::size_t c = 0; c < cols; ++c) {
      double* col = b.data() + c * t;
      // The non-zeros are copied out first because the column is overwritten in place while they
      // are still needed. A column with two non-zeros costs 2·t products.
      nz.clear();
      for (std::size_t j = 0; j < t; ++j)
        if (col[j] != 0.0) nz.emplace_back(j, col[j]);
      for (std::size_t i = 0; i < t; ++i) {
        const double* q = Nt[i];
        double sum = 0.0;
        for (const auto& [j, g] : nz) sum += q[j] * g;
        col[i] = sum;
      }
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool TadjustingData::wholeQxx(twoarray& q) const {
  if (!sparseSolved) {
    // The dense path copies Nt without checking the status; each caller checks it first.
    q = Nt;
    return true;
  }
  if (!fullQxxAvailable()) return false;
  try {
    return sparse_->fullInverse(q) == TsparseNormal::result::ok;
  } catch (const std::exception&) {
    return false;
  }
}

const twoarray& TadjustingData::denseB(twoarray& scratch) const {
  // The returned reference is valid only while `scratch` lives, when B is sparse.
  if (Bsparse.empty()) return Bt;
  scratch = Bsparse.toDense();
  return scratch;
}

bool TadjustingData::Qtxx(twoarray& q) const {
  if (adjustStatus <= 0) return false;
  return wholeQxx(q);
}

bool TadjustingData::Qtlla(twoarray& q) const {
  if (adjustStatus <= 0) return false;
  try {
    twoarray scratch;
    const twoarray& B = denseB(scratch);
    if (B.cols() == 0) {
      // With no unknowns the adjusted observations have no cofactors, and an n × n matrix is
      // returned.
      q = twoarray(B.rows(), B.rows());
    } else {
      twoarray nt;
      if (!wholeQxx(nt)) return false;
      q = mul_matrix1(mul_matrix1(B, nt), matrixT(B));
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool TadjustingData::Qtvv(twoarray& q) const {
  if (adjustStatus <= 0) return false;
  twoarray qll;
  if (!Qtlla(qll)) return false;
  const std::size_t n = Pt.rows();
  // Also requires that Qll matches P in size.
  if ((Pt.cols() != n && Pt.cols() != 1 && !blockWeights()) || qll.rows() != n) return false;
  twoarray pinv;
  if (diagonalWeights()) {
    pinv = twoarray(n, n);
    for (std::size_t i = 0; i < n; ++i) {
      // Diagonal weights are inverted cell by cell; a weight that is not positive returns false.
      if (!(weight(i) > 0.0)) return false;
      pinv[i][i] = 1.0 / weight(i);
    }
  } else if (!matrix_1(fullWeights(), pinv)) {
    return false;
  }
  q = addMat(pinv, qll, false);
  return true;
}

bool TadjustingData::Qtrr(twoarray& q) const {
  twoarray qvv;
  if (!Qtvv(qvv)) return false;
  if (diagonalWeights()) {
    for (std::size_t i = 0; i < qvv.rows(); ++i)
      for (std::size_t j = 0; j < qvv.cols(); ++j) qvv[i][j] *= weight(j);
    q = std::move(qvv);
  } else {
    q = mul_matrix1(qvv, fullWeights());
  }
  return true;
}

bool TadjustingData::Qtff(const twoarray& f, twoarray& q) const {
  if (adjustStatus <= 0) return false;
  try {
    twoarray nt;
    if (!wholeQxx(nt)) return false;
    q = FQFt(f, nt);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool TadjustingData::residualDiagonals(onearray& qvv, onearray& redundancy) const {
  if (adjustStatus <= 0) return false;
  const std::size_t n = Pt.rows();
  if (blockWeights()) {
    // Block by block: Qvv_ik = (P⁻¹)_ik − b_iᵀ·Qxx·b_k for i, k of one block, and
    // r_i = Σ_k Qvv_ik·P_ki.
    const std::size_t k = weightBlock;
    const std::size_t rows = Bsparse.empty() ? Bt.rows() : Bsparse.rows();
    // Each block must be whole and B must have n rows.
    if (rows != n || n % k != 0) return false;
    onearray q(n), r(n, 0.0);
    twoarray blk(k, k), inv, qv(k, k);
    std::vector<std::vector<std::pair<std::size_t, double>>> nz(k);
    for (std::size_t b0 = 0; b0 < n; b0 += k) {
      for (std::size_t a = 0; a < k; ++a)
        for (std::size_t c = 0; c < k; ++c) blk[a][c] = Pt[b0 + a][c];
      // The inverse of the k × k weight block is that block of P⁻¹.
      if (!matrix_1(blk, inv)) return false;
      for (std::size_t a = 0; a < k; ++a) designRow(b0 + a, nz[a]);
      bool solveBlock = false;
      // The `break` leaves only the inner loop; the outer condition stops the outer one.
      for (std::size_t a = 0; a < k && !solveBlock; ++a)
        for (std::size_t c = 0; c < k; ++c) {
          double bqb = 0.0;
          for (const auto& [u, bu] : nz[a])
            for (const auto& [v, bv] : nz[c]) bqb += bu * qxx(u, v) * bv;
          // On the sparse path two unknowns of different rows of a block need not share a
          // row of the factor's pattern: the block is then formed with solutions.
          if (!std::isfinite(bqb)) {
            solveBlock = true;
            break;
          }
          qv[a][c] = inv[a][c] - bqb;
        }
      if (solveBlock) {
        const std::size_t t = designCols();
        // Column c holds the design row of observation c as a t-vector; after qxxTimes it is
        // Qxx·b_c, and b_aᵀ·Qxx·b_c gives each block cell.
        std::vector<double> cols(t * k, 0.0);
        for (std::size_t c = 0; c < k; ++c)
          for (const auto& [v, bv] : nz[c]) cols[c * t + v] += bv;
        if (!qxxTimes(cols, k)) return false;
        for (std::size_t a = 0; a < k; ++a)
          for (std::size_t c = 0; c < k; ++c) {
            double bqb = 0.0;
            for (const auto& [u, bu] : nz[a]) bqb += bu * cols[c * t + u];
            if (!std::isfinite(bqb)) return false;
            qv[a][c] = inv[a][c] - bqb;
          }
      }
      for (std::size_t a = 0; a < k; ++a) {
        q[b0 + a] = qv[a][a];
        // The redundancy of row a is the diagonal cell of Qvv·P within the block.
        for (std::size_t c = 0; c < k; ++c) r[b0 + a] += qv[a][c] * blk[c][a];
      }
    }
    qvv = std::move(q);
    redundancy = std::move(r);
    return true;
  }
  if (!diagonalWeights()) {
    twoarray qv;
    if (!Qtvv(qv)) return false;
    onearray q(n), r(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      q[i] = qv[i][i];
      // Only reached with P n × n, since a column counts as diagonal and block form was handled
      // above.
      for (std::size_t k = 0; k < n; ++k) r[i] += qv[i][k] * Pt[k][i];
    }
    qvv = std::move(q);
    redundancy = std::move(r);
    return true;
  }
  // Row by row: qvv_i = 1/p_i − b_iᵀ·Qxx·b_i over the few unknowns of the observation, whose
  // pairs the sparse path has as well.
  const std::size_t t = designCols();
  const std::size_t rows = Bsparse.empty() ? Bt.rows() : Bsparse.rows();
  if (rows != n) return false;
  // The dense path needs Nt as t × t.
  if (!sparseSolved && (Nt.rows() != t || Nt.cols() != t)) return false;
  onearray q(n), r(n);
  std::vector<std::pair<std::size_t, double>> nz;
  for (std::size_t i = 0; i < n; ++i) {
    const double p = weight(i);
    if (!(p > 0.0)) return false;
    designRow(i, nz);
    double qll = 0.0;
    for (const auto& [a, ba] : nz)
      for (const auto& [c, bc] : nz) qll += ba * qxx(a, c) * bc;
    if (!std::isfinite(qll)) return false;
    q[i] = 1.0 / p - qll;
    // Example: p = 4 and qll = 0.1 give qvv = 0.25 − 0.1 = 0.15 and redundancy 0.6.
    r[i] = q[i] * p;
  }
  qvv = std::move(q);
  redundancy = std::move(r);
  return true;
}

void TadjustingData::addStatusInfo() {
  if (adjustStatus < 1) runInfo.push_back(adjustStatusText(adjustStatus));
}

void TadjustingData::outinfo() {
  addStatusInfo();
  const int n = surveySum;
  // Before the first solution the count set by the network kind is shown.
  const int t = solvedUnknowns >= 0 ? solvedUnknowns : unknwnsum;
  const int s = conditionSum;
  runInfo.push_back("观测值总数:" + intText(n) + " - 未知数总数:" + intText(t) +
                    " + 条件总数:" + intText(s) + " = 自由度:" + intText(n + s - t));
  // Without a solution there is no [pvv], no a-posteriori error and nothing to test: the
  // status line above says why, and an interval test of zeros would read as a pass.
  if (adjustStatus < 1) return;
  // A NaN σ̂0 prints as 0.
  const double sigma = std::isfinite(postUnitWeight) ? postUnitWeight : 0.0;
  // σ̂0²·r equals vᵀPv when r > 0. Example: 0.632²·7 = 2.8.
  runInfo.push_back("平差后[pvv]=" + unitValueText(4, sigma * sigma * freedoms));
  runInfo.push_back("验前/验后单位权中误差：" + unitValueText(4, priorUnitWeight) + " / " +
                    unitValueText(4, sigma) + "(" + ErrUnit + ")");
  runInfo.push_back("验后单位权中误差落在置信水平为95%的置信区间(" + unitValueText(3, MoL) + "," +
                    unitValueText(3, MoR) + ")" + (chiTestPassed() ? "内。" : "外。"));
}

std::string TadjustingData::unitValueText(int decimals, double x) const {
  // In scientific notation the `decimals` argument is not used.
  return scientificReport ? fmtSci(4, x) : fmtNum(12, decimals, x);
}

}  // namespace kvt
