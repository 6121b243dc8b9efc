// The least-squares solver every adjustment ends in.
//
// Observation equations V = B·x − L with weights P, optional conditions A·x = W between the
// unknowns. adjustData solves them and gives the unknowns, residuals, the a-posteriori unit-weight
// error, the cofactor matrix of the unknowns and the 95 % chi-square interval of the unit-weight
// error; outinfo writes the fixed report lines.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundations/matrix.h"
#include "foundations/sparse_rows.h"

namespace kvt {

class TsparseNormal;

// How adjustData solves the normal equations. automatic: the sparse path when the design matrix
// is given as rows of non-zeros (Bsparse, filled by the network kinds from
// kSparseMinUnknowns unknowns on), the dense path otherwise.
enum class solverPath { automatic, dense, sparse };

// From this many unknowns on the network kinds keep B sparse and solve sparsely.
inline constexpr std::size_t kSparseMinUnknowns = 1000;
// Up to this many unknowns a sparse solution still gives the whole Qxx when asked (Qtxx and the
// other whole cofactor matrices); above it they are refused (the t × t matrix alone would take
// more than half a gigabyte).
inline constexpr std::size_t kFullQxxMaxUnknowns = 8000;
// Report line of a run that ran out of memory.
inline constexpr const char* kLineOutOfMemory = "内存不足，平差中止。";
// Report line of a caller that needs the whole Qxx of a network too large for it.
std::string fullQxxTooLargeText(std::size_t unknowns);

// Values of adjustStatus. 1 … 100 all mean success.
enum : int {
  adjustNotDone = 0,
  adjustDone = 1,
  adjustComputeError = -1,
  adjustStoppedByUser = -2,
  adjustDataInsufficient = -3,
};

// The fixed text of a status: "未平差", "平差成功", "平差计算错误", "平差时中断",
// "数据不足无法计算".
std::string adjustStatusText(int status);

// Quantiles of the chi-square distribution with r degrees of freedom used by the unit-weight
// test: three-decimal tables for r = 1 … 45, (√(2r − 1) ∓ 1.96)²/2 above; 0 for r < 1.
double chiSquare025(int r);
double chiSquare975(int r);

class TadjustingData {
 public:
  TadjustingData();
  // Equal weights: Pt becomes the identity of the size of Lt.
  TadjustingData(const twoarray& bb, const twoarray& ll);
  virtual ~TadjustingData() = default;
  TadjustingData(const TadjustingData&) = default;
  TadjustingData& operator=(const TadjustingData&) = default;

  twoarray Bt;  // n × t design matrix
  // The design matrix as rows of non-zeros (n × t), used instead of Bt when it has rows; the
  // conditions likewise in Asparse (else At). Bt and At are then left empty.
  TsparseRows Bsparse;
  TsparseRows Asparse;
  solverPath solverChoice = solverPath::automatic;
  // The latest solution took the sparse path: Nt is empty and the cofactors of the unknowns
  // come from qxx (every pair of unknowns that share an observation, each point's own block).
  bool sparseSolved = false;
  twoarray Lt;  // n × 1 observed minus computed
  // Pt and Dt: an n × n matrix, or an n × 1 column holding the diagonal alone (uncorrelated
  // observations, without the n × n matrix of a large network; for n = 1 both are the same),
  // or with weightBlock = k > 1 an n × k matrix holding k × k diagonal blocks (observations
  // correlated in groups of k, a GNSS baseline's components): row i holds row i of its block.
  twoarray Pt;  // weights
  twoarray At;  // s × t conditions (may be empty)
  twoarray Wa;  // s × 1 condition values (may be empty)
  twoarray Dt;  // variances (and covariances when relativeD and n × n) of the observations
  twoarray Nt;  // t × t cofactor matrix of the unknowns, after the solution
  twoarray Vt;  // n × 1 residuals, after the solution
  twoarray Xt;  // t × 1 unknowns, after the solution

  int surveySum = 0;     // n
  int unknwnsum = 0;     // t (set by each network kind)
  int conditionSum = 0;  // s
  int freedoms = 0;      // r = n + s − t
  int adjustStatus = adjustNotDone;
  double priorUnitWeight = 0.0;  // σ0, in ErrUnit
  double postUnitWeight = 0.0;   // σ̂0
  double MoL = 0.0, MoR = 0.0;   // 95 % interval of σ̂0
  bool relativeD = false;        // Dt is a full covariance matrix
  std::size_t weightBlock = 0;   // > 1: Pt and Dt in the block form above
  std::vector<std::string> runInfo;
  // First and last line of the latest error block in runInfo and the line before it; −1: none.
  int runInfoIndexStart = -1, runInfoIndexEnd = -1, runInfoIndexLast = -1;
  std::string ErrUnit;
  // Values in ErrUnit are so small (degrees of arc) that the report's fixed decimals would show
  // only zeros: the report then prints them in scientific notation.
  bool scientificReport = false;
  // A value in ErrUnit as the report prints it: fixed with `decimals` decimals, or in scientific
  // notation with 4 significant digits when scientificReport is set.
  std::string unitValueText(int decimals, double x) const;

  // Pt := equal weights (a column of ones), n = rows of Bt.
  void equalWeight();
  // Pt from Dt: σ0²·Dt⁻¹ when relativeD and Dt is n × n, else the column σ0²/Dt[i][i]. A
  // variance that is not positive and finite, or a covariance matrix that cannot be inverted,
  // sets status −1 with a report line and returns false.
  bool buildWeights(double sigma0);
  // Pt is a column or a diagonal matrix.
  bool diagonalWeights() const;
  // P[i][i] and D[i][i] in either form; setVariance changes D[i][i].
  double weight(std::size_t i) const { return entry(Pt, i, i); }
  double variance(std::size_t i) const { return entry(Dt, i, i); }
  void setVariance(std::size_t i, double v) { entryRef(Dt, i, i) = v; }
  // Pt and Dt are in the block form.
  bool blockWeights() const { return weightBlock > 1 && Pt.cols() == weightBlock; }
  bool blockVariances() const { return weightBlock > 1 && Dt.cols() == weightBlock; }
  // M[i][j] of Pt or Dt in any of the forms (0 outside the diagonal or the blocks).
  double entry(const twoarray& m, std::size_t i, std::size_t j) const;
  // The stored cell of M[i][j] (i, j on the diagonal or in one block).
  double& entryRef(twoarray& m, std::size_t i, std::size_t j) const;
  // First row of the block of observation i, and its size (1 without blocks).
  std::size_t blockStart(std::size_t i) const { return weightBlock > 1 ? i - i % weightBlock : i; }
  // Pt as an n × n matrix (for the dense routes of small systems).
  twoarray fullWeights() const;
  // Solves the equations. Status 1 on success; −1 with a report line on any failure (singular
  // normal matrix, sizes that do not fit, non-finite numbers); −3 without observations. The
  // result matrices are replaced only on success. postChiTest runs in every case.
  void adjustData();
  // MoL, MoR := σ0·√(χ²₀.₀₂₅(r)/r), σ0·√(χ²₀.₉₇₅(r)/r); both 0 when r < 1.
  void postChiTest();
  // MoL ≤ σ̂0 ≤ MoR, the smaller bound taken as the lower one.
  bool chiTestPassed() const;

  // A network kind with t unknowns fills Bsparse (and Asparse) instead of Bt (and At).
  bool useSparseDesign(std::size_t t) const {
    return solverChoice == solverPath::sparse ||
           (solverChoice == solverPath::automatic && t >= kSparseMinUnknowns);
  }
  // Number of unknowns of the design matrix in either form.
  std::size_t designCols() const { return Bsparse.empty() ? Bt.cols() : Bsparse.cols(); }
  // The non-zeros of row i of the design matrix in either form, as (column, value).
  void designRow(std::size_t i, std::vector<std::pair<std::size_t, double>>& out) const;
  // One entry of the cofactor matrix of the unknowns after a successful solution, on either
  // path (on the sparse path a pair of unknowns that share no observation by one solution with
  // the factor); NaN when it is not available (no solution, out of range).
  double qxx(std::size_t i, std::size_t j) const;
  // The whole Qxx can be had (Qtxx): always after a dense solution, after a sparse one up to
  // kFullQxxMaxUnknowns unknowns.
  bool fullQxxAvailable() const;
  // b := Qxx·b for `cols` vectors of t entries stored one after the other, with the
  // factorisation (or the dense Qxx) of the latest successful solution; false when there is none.
  // On the sparse path the unit vectors of the columns c0 … c0 + k − 1 of one block of
  // kInverseColumnBlock (sparse_normal.h) give exactly those columns of the whole Qxx.
  bool qxxTimes(std::vector<double>& b, std::size_t cols) const;

  // Cofactor matrices; each returns false and leaves `q` as it was unless the status is positive.
  bool Qtxx(twoarray& q) const;                     // Nt
  bool Qtlla(twoarray& q) const;                    // B·Nt·Bᵀ
  bool Qtvv(twoarray& q) const;                     // P⁻¹ − B·Nt·Bᵀ
  bool Qtrr(twoarray& q) const;                     // Qvv·P
  bool Qtff(const twoarray& f, twoarray& q) const;  // F·Nt·Fᵀ
  // Only the diagonals of Qtvv (residual cofactors) and Qtrr (redundancy numbers), formed row
  // by row without the n × n matrices when P is diagonal. Same conditions as above.
  bool residualDiagonals(onearray& qvv, onearray& redundancy) const;

  // Appends the report lines: the status text when the status is below 1, the counts, [pvv],
  // the two unit-weight errors and the interval test.
  virtual void outinfo();
  // Appends the status text when the status is below 1.
  void addStatusInfo();

 protected:
  // Appends lines as the latest error block and records its indices.
  void addErrorLines(const std::vector<std::string>& lines);
  void addErrorLine(const std::string& line) { addErrorLines({line}); }
  // Number of unknowns of the latest solution (the columns of Bt), −1 before the first.
  int solvedUnknowns = -1;

 private:
  // The whole Qxx on either path (false when it cannot be had).
  bool wholeQxx(twoarray& q) const;
  // The design matrix in dense form (Bt, or Bsparse made dense).
  const twoarray& denseB(twoarray& scratch) const;
  // Factorisation kept between the solutions of one network (ordering and symbolic analysis
  // reused while the pattern of B stays). Shared by copies; a copy solving again makes its own.
  std::shared_ptr<TsparseNormal> sparse_;
};

}  // namespace kvt
