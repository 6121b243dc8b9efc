// Precision statistics of the GNSS results and the comparisons that follow a run: side and
// angle statistics of a grid (Gauss grid of the three-dimensional run, independent grid of the
// two-dimensional run) from its coordinate cofactors, the weakest point and sides judged
// against the network grade, the comparison of a re-survey with an earlier campaign (direct,
// after a fit onto the stable points, through a fitted similarity; side and consecutive-point
// comparisons; along/across split), the geocentric transformation page (seven or four
// parameters) and the comparison of fitted GNSS heights.
//
// Units: coordinates and distances in m, errors and differences in mm, azimuths and angles in
// tables as d.mmss, azimuth and angle errors in seconds of arc.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "adjust/precision.h"
#include "foundations/matrix.h"
#include "gnss/gps_dm.h"
#include "gnss/gps_runs.h"
#include "table/chart_data.h"
#include "table/table.h"

namespace kvt {

// ---- side and angle statistics ----

// "距离方位误差" or "点位相对误差".
enum class TsideErrMode { distAzim, relEllipse };

// The covariance of a grid: the grid table (pntName, x, y, Mx, My, Mp), the cofactor matrix
// with rows (x₀, y₀, x₁, y₁, …) in the order of `pnts`, and the factor k that turns it into m².
// Without Q (a run solved sparsely, whose whole matrix is never formed) the entries come one by
// one from the lookup q over qRows rows.
struct TgridCov {
  const Table* grid = nullptr;
  const twoarray* Q = nullptr;
  const std::vector<std::string>* pnts = nullptr;
  double k = 1.0;
  cofactorLookup q{};
  std::size_t qRows = 0;
};

// Empties the side table and gives it one row per distinct (this, that) pair of the baseline
// table (ADO_vct or ado_vct2d), numbered from 1 in table order. Returns the number of rows.
int fillSidePairs(Table& da, const Table& vct);

// Distances and azimuths of every side whose two points stand in the grid; with `errors` also
// the error columns of the mode (cleared where an error is not a number or below 1e-20). The
// column captions follow the mode.
void sideStatistics(Table& da, const TgridCov& g, TsideErrMode mode, bool errors = true);

// Angle and its error for every row of `angle` whose three points stand in the grid.
void angleStatistics(Table& angle, const TgridCov& g);

// "显示起算点": unticked, the side table shows only the sides with a computed error
// ("derr>0"); ticked, every side.
void showKnownSides(Table& da, bool show);

// The Gauss grid of the last three-dimensional run with its cofactors: the whole Qxy after a
// dense solution, else its entries from the sparse solution (the lookup refers to `runs`).
TgridCov gaussGridCov(const TGPSDM& dm, const TGPSRuns& runs);
// The independent grid of the last two-dimensional run with its cofactors likewise (Qxx2, or its
// entries from the sparse solution).
TgridCov independentGridCov(const TGPSDM& dm, const TGPSRuns& runs);

// After a run: the side pairs of the run's baselines refreshed and the side and angle
// statistics of its grid computed (the Gauss grid with Qxy after a three-dimensional run carried
// to the grid, the independent grid with Qxx2 after a two-dimensional run). False when the last
// run left no grid.
bool statisticsAfterRun(TGPSDM& dm, const TGPSRuns& runs, TsideErrMode mode);

// One side of the weakest-side statistics.
struct TweakSide {
  bool found = false;
  int num = 0;
  std::string this_, that;
  double dist = 0, derr = 0, azim = 0, aerr = 0, K = 0;
};

struct TweakStats {
  bool pointFound = false;
  std::string pointName;
  double Mx = 0, My = 0, Mp = 0;  // mm
  TweakSide azim, rel, dist;      // largest aerr (≥ 500 m), smallest K (≥ 500 m), largest derr
  double bearLimit = 0, relLimit = 0, distLimit = 0;  // ″, 1/K, mm (0: not checked)
  bool azimOk = true, relOk = true, distOk = true;
  bool ok() const { return azimOk && relOk && distOk; }
  // "达到规范精度标准" or "未达到规范精度标准".
  std::string verdict() const;
};

// The weakest point of the grid table and the weakest sides of the side table (rows with
// their statistics), judged against the grade. A limit of 0 is not checked; a statistic
// without a side is accepted.
TweakStats weakestStats(const Table& grid, const Table& da, const TRailGNSSnetPrecision& grade);

// ---- re-survey comparison ----

struct TcompareOptions {
  bool fitFirst = false;  // "先变换"
  double limitMm = 15.0;  // coordinate component limit
  bool showOver = true;  // "显示坐标分量“超限”(mm)": "超限"/"合限" instead of "×"/""
  int dsMethod = 0;      // 0 "弦长较差", 1 "坐标增量弦长较差"
  double K = 80000;      // relative precision limit 1/K
  bool showOk = true;    // "显示“合限”"
  bool capMillion = true;  // "精度超过1/100万按1/100万显示"
};

// The relative precision of a distance comparison: Sd/|ds| (capped at 1 000 000 with the
// option). A difference of 0 is better than any K: nullopt (shown empty, never "超限").
std::optional<double> relativePrecision(double Sd, double dsMetres, bool capMillion);

// Coordinate comparison over the rows with both the earlier and the new coordinates, followed
// by the consecutive-point comparison. Returns the report lines (the fit's parameters).
std::vector<std::string> compareCoordinates(Table& compare, const TcompareOptions& o);

// Side comparison of every pair row of compDA with the coordinates of compare.
void compareSides(Table& compDA, const Table& compare, const TcompareOptions& o);
// Pairs of consecutive rows of compare into compDA (emptied first). Returns the pairs added.
int consecutivePairs(Table& compDA, const Table& compare);

// Comparison through a fitted similarity (the pf rows with both coordinates as the pairs).
// Returns the report lines; `done` false (and nothing changed) with fewer than two pairs.
std::vector<std::string> compareBySimilarity(Table& compare, bool& done);

// Along/across split of dx, dy into T, N: a typed azimuth (d.mmss) or along the rows' new
// coordinates. Returns the report line.
std::string splitAlongAcross(Table& compare, bool typed, double betaDms);

// Counts of the rows beyond the limits (the XML report's "超限统计"): |dx| or |dy| above the
// coordinate limit; relpre present and below K.
struct TcompareOver {
  int coord = 0, rel = 0;
};
bool coordOver(const Table& compare, int storedRow, double limitMm);
bool relOver(const Table& compare, int storedRow, double K);
TcompareOver countOver(const Table& compare, double limitMm, double K);

// "图": the chart of the coordinate differences for a new tools window. `compare` rounded to
// its column specification, its visible columns as typed text; x-axis label "点名", x-axis
// column "原Y", series 1 "Δx(mm)" and series 2 "Δy(mm)".
kvt::ChartRequest compareChart(const Table& compare);

// ---- transformation page ----

struct TtransOptions {
  bool seven = true;      // "&7参数", else "&4参数"
  char model = 'B';       // 'B' Bursa, 'M' Molodensky
  bool useGiven = false;  // "使用下列参数转换坐标"
  // m (ppm), εx, εy, εz (″), ΔX, ΔY, ΔZ (m), Xr, Yr, Zr (m): typed, or the estimate.
  double params[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
};

// The transformation page on ADO_coordTranverse: estimate (unless useGiven) then transform
// every row. Returns false when nothing was transformed; the report lines in `report`.
bool coordTransform(Table& t, TtransOptions& o, std::vector<std::string>& report);

// ---- GNSS heights ----

struct THeightOptions {
  bool freeShift = false;  // "自由变换"
  bool tilt = false;       // "增强"
};
// The height comparison on ADO_GPSH. False (nothing changed) with fewer than two sample rows.
bool heightCompare(Table& t, const THeightOptions& o, std::vector<std::string>& report);

// "拟合模型": the height anomaly ζ = H − H1 fitted along the line as a polynomial of S by
// least squares over the sample rows: "直线型" a + bS, "二次型" up to S², "三次型" up to S³.
enum class THeightModel { line = 0, quadratic = 1, cubic = 2 };
// The model's caption and its number of parameters (2, 3, 4).
const char* heightModelName(THeightModel m);
int heightModelParams(THeightModel m);

// Fits the model to the sample rows (all rows with H and H1 when none is marked; S as in the
// comparison: row number × 1000 when every S is 0) and gives every row H2 = H1 + ζ(S) and
// dh = (H2 − H)·1000 (mm). Refused (false, nothing changed, the reason in `report`) with fewer
// samples than parameters or with sample positions that cannot fix them (too few distinct S).
// Reports the model, the fit's error √(Σdh²/(n − u)) over the samples when n > u and the
// error √(Σdh²/m) over the m check rows (not samples) when there are any.
bool heightFit(Table& t, THeightModel model, std::vector<std::string>& report);

}  // namespace kvt
