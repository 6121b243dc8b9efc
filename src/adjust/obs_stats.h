// Statistics of every observation of an adjustment: how well it is checked by the others and
// whether it is suspect.
//
// For observation i of V = B·x − L with weights P and unit-weight errors σ0 (a priori) and σ̂0
// (a posteriori):
//   residual cofactor      Qvv_ii = (P⁻¹)_ii − b_iᵀ·Qxx·b_i           (b_i row i of B)
//   redundancy number      r_i = (Qvv·P)_ii, Σr = f
//   σ_v = σ0·√Qvv_ii,  w = v/σ_v (Baarda's w-test, a priori σ0),  τ = v/(σ̂0·√Qvv_ii) (Pope's
//   τ-test), estimated error ∇ = −v/r, minimal detectable bias MDB = δ0·σ_l/√r with
//   σ_l = σ0·√(P⁻¹)_ii, external reliability: the largest point shift of Qxx·Bᵀ·P·e_i·MDB.
// Only the diagonal of Qvv and the rows of B are formed, never an n × n matrix. The external
// reliability needs the whole vector Qxx·Bᵀ·P·e_i: on the sparse path (only up to
// kObsExtMaxUnknowns unknowns) it is formed from the columns of Qxx of the observation's few
// unknowns, each solved once with the factorisation for all the observations at it
// (obs_stats_ext.h); on the dense path from the whole Qxx. An observation with r below
// kObsMinRedundancy is uncontrolled and not tested.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "adjust/adjusting_data.h"
#include "adjust/net_adjust.h"

namespace kvt {

inline constexpr double kObsAlpha0 = 0.001;        // significance level of the single tests
inline constexpr double kObsWCritical = 3.29;      // two-sided normal quantile at α0 = 0.1 %
inline constexpr double kObsDelta0 = 4.13;         // non-centrality at α0 = 0.1 %, β0 = 80 %
inline constexpr double kObsMinRedundancy = 0.01;  // below it an observation is uncontrolled
inline constexpr double kObsNoiseRatio = 1e-6;     // σ̂0 below this share of σ0: no τ-test
// On the sparse path the external reliability is formed up to this many unknowns (a solution
// with the factor per unknown); above it the column stays empty and the report says so.
inline constexpr std::size_t kObsExtMaxUnknowns = 5000;
// The columns of Qxx kept at once for it take at most about this much memory; observations
// whose unknowns lie further apart take a solution of their own.
inline constexpr std::size_t kObsExtColumnBytes = std::size_t{32} << 20;

// Regularised incomplete beta function I_x(a, b), a, b > 0, 0 ≤ x ≤ 1 (NaN outside).
double incompleteBeta(double a, double b, double x);
// Quantile t of Student's distribution with `dof` degrees of freedom: P(T ≤ t) = p, 0 < p < 1.
double studentQuantile(double p, double dof);
// Critical value of Pope's τ-test for f degrees of freedom at the two-sided level alpha0:
// √f·t/√(f − 1 + t²) with t the (1 − alpha0/2) quantile of Student's distribution with f − 1
// degrees of freedom. NaN when f < 2 (τ is then ±1 whatever the data).
double tauCritical(int f, double alpha0 = kObsAlpha0);

// How the observations and unknowns of a network kind are shown.
struct TobsLayout {
  // Factor and unit name of observation i (values of Lt into the shown unit, for example m into
  // mm); default 1 and "".
  std::function<double(std::size_t)> obsScale;
  std::function<std::string(std::size_t)> obsUnit;
  // The first pointUnknowns unknowns are point coordinates, perPoint a point; the others
  // (orientations, scale, rotations) do not count as a point shift.
  std::size_t pointUnknowns = std::numeric_limits<std::size_t>::max();
  std::size_t perPoint = 1;
  // Factor of unknown j into the unit of the shift (extUnit).
  std::function<double(std::size_t)> unknownScale;
  std::string extUnit;
};

struct TobsStat {
  double v = 0.0;       // residual (shown unit)
  double sigmaV = 0.0;  // σ_v (shown unit)
  double r = 0.0;       // redundancy number
  double w = 0.0;       // standardized residual (0 when uncontrolled)
  double tau = 0.0;     // studentized residual (0 when uncontrolled or not defined)
  double nabla = 0.0;   // estimated error −v/r (shown unit; 0 when uncontrolled)
  double mdb = 0.0;     // minimal detectable bias (shown unit; infinite when uncontrolled)
  double ext = std::numeric_limits<double>::quiet_NaN();  // largest point shift (extUnit)
  bool uncontrolled = false;
  bool wRejected = false;    // |w| > the w critical value
  bool tauRejected = false;  // |τ| > the τ critical value
  // "uncontrolled", "w" (w-test rejects), "tau" (only the τ-test rejects) or "".
  std::string flag() const;
};

struct TobsStats {
  std::vector<TobsStat> obs;
  double sumR = 0.0;  // Σr
  int freedoms = 0;   // f of the adjustment
  double wCritical = kObsWCritical;
  double tauCritical = std::numeric_limits<double>::quiet_NaN();
  // No τ-test: the residuals are rounding noise (σ̂0 below a millionth of σ0), so v/σ̂0 is
  // noise divided by noise.
  bool tauNoResiduals = false;
  bool extComputed = false;  // the ext column is filled
  bool extTooLarge = false;  // left out: sparse network above kObsExtMaxUnknowns unknowns
};

// The mark of an observation in result grids: "不可控", "w检验超限", "τ检验超限" or "".
std::string obsFlagText(const TobsStat& o);

// The statistics of a successful adjustment. False (out unchanged) when there is no solution or
// the residual cofactors cannot be had.
bool obsStatistics(const TadjustingData& a, const TobsLayout& layout, TobsStats& out);

namespace obs_detail {
// obsStatistics with the external reliability's route given: on the sparse path the columns of
// Qxx serve the observations whose unknowns lie within `window` blocks of kInverseColumnBlock
// columns of each other, the others take a solution each; a negative window: every observation
// a solution of its own. obsStatistics takes the window of kObsExtColumnBytes.
bool obsStatistics(const TadjustingData& a, const TobsLayout& layout, TobsStats& out, long window);
}  // namespace obs_detail

// The report section: a head line with the test values, Σr against f, one line an observation
// (running number, readable(i), the values with their units, the marks), and a summary line.
std::vector<std::string> obsStatsLines(const TobsStats& s, const TobsLayout& layout,
                                       const std::function<std::string(std::size_t)>& readable);

// Appends the section to the network's report lines (observations named by its
// ReadableInputData); false, with nothing appended, when the statistics cannot be had. `stats`,
// when given, receives them.
bool outObsStats(TNetAdjust& net, const TobsLayout& layout, TobsStats* stats = nullptr);

// Head of the report section ("观测值统计检验…"), for finding it in a report.
extern const char* const kObsStatsHead;

}  // namespace kvt
