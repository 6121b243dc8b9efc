// The GNSS module's own adjustment runs on a project (`TGPSDM`): the three-dimensional
// baseline network in the earth-centred frame (free, held at one datum point, or constrained
// to known geocentric points, optionally with a scale and three rotations), the carrying of its
// results to geodetic and Gauss grid coordinates with propagated covariances, the
// two-dimensional adjustment of grid baselines (derived from the three-dimensional data or
// given directly) with optional scale and rotation, the a-posteriori unit-weight test, the
// residual blunder check, the input lines of the robust run of `TGPSNetAdjust`, the comparison
// of constrained against free residuals, and the network result file of the last run.
//
// Units inside the solutions: misclosures and unknowns in centimetres, baseline covariances in
// cm², the prior unit-weight error σ0 in cm. Stored results: coordinates in metres, `Qxx3`,
// `QBL` and `Qxy` in m² (QBL in rad²), `Qxx2` in mm², residuals in the tables in mm. The whole
// matrices are formed on the dense path only; after a sparse solution their entries and blocks
// are read from it (qxx3Entry, qxyBlock, …).
//
// Results are written to the tables by point name: the tables list the known points first,
// while the rows and columns of the covariance matrices follow `GPS3Dpnts` / `GPS2dpnts`
// (unknown points first).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adjust/adjusting_data.h"
#include "adjust/obs_stats.h"
#include "foundations/fields.h"
#include "foundations/matrix.h"
#include "foundations/sparse_rows.h"
#include "foundations/survey_types.h"
#include "geodesy/ellipsoid.h"
#include "gnss/gps_dm.h"

namespace kvt {

class TGPSNetAdjust;
class TpointCofactors;

// Texts of the runs.
inline constexpr const char* kRun3DHead = "GPS三维向量网平差，";
inline constexpr const char* kRun2DHead = "GPS二维向量网平差，";
inline constexpr const char* kRunIncomplete = "网形不完整? 还有这些点不能计算出坐标";
inline constexpr const char* kRunTooFew = "多余观测数不够，无法平差！";
inline constexpr const char* kRun3DDone = "GPS三维向量网平差完成！";
inline constexpr const char* kRun2DDone = "二维平面平差完成！";
inline constexpr const char* kRunCancelled = "平差已被用户中止，结果表格没有改变。";
inline constexpr const char* kRunToGauss = "三维平差完成后，转换到高斯平面坐标系。";
inline constexpr const char* kRunNo3DKnown =
    "三维网没有已知地心坐标点，不能由三维基线推算二维基线！";
inline constexpr const char* kRunNoGrid = "三维平差后没有转换到高斯平面坐标，不能保存控制网数据！";
inline constexpr const char* kRunNoResult = "还没有平差结果，不能保存控制网数据！";
inline constexpr const char* kCompareConfirm =
    "请确认当前基线向量表格数据是三维约束平差后的结果数据!";

enum class TrunColour { black, red, green };

// One report line of a run and the colour it is shown in.
struct TrunLine {
  std::string text;
  TrunColour colour = TrunColour::black;
};

// One baseline of the three-dimensional run.
struct GPS3Dvector {
  int this_ = -1, that = -1;  // indices into GPS3Dpnts
  int num = 0;
  double dx = 0, dy = 0, dz = 0;                                // m
  double dxx = 0, dxy = 0, dxz = 0, dyy = 0, dyz = 0, dzz = 0;  // cm²
  std::string sessn;                                            // at most 5 characters
  std::string status;                                           // one character
  coor_3 thisCoord;
  int storedRow = -1;  // its row of ADO_vct
};

// One baseline of the two-dimensional run.
struct GPS2Dvector {
  int this_ = -1, that = -1;         // indices into GPS2dpnts
  double DX = 0, DY = 0;             // m
  double Dxx = 0, Dyy = 0, Dxy = 0;  // cm²
  int storedRow = -1;                // its row of ado_vct2d
};

// How the known geocentric records are used.
enum class Tdatum3D {
  asGiven,  // every "5三维地心固定坐标" record (constrained, or one datum point when only one)
  free,     // none: the start of the first baseline is held at (0, 0, 0)
  one,      // only the record named by datumName
};

// The choices of a run (the window's controls).
struct TGPSRunOptions {
  bool threeD = true;  // "&3维基线平差", else "平面&2维基线平差"
  Tdatum3D datum = Tdatum3D::asGiven;
  std::string datumName;
  bool scale = false;     // scale unknown ("计算缩放与旋转参数&R" sets both)
  bool rotation = false;  // rotation unknowns
  bool chiTest = false;   // "平差验后方差置信检验"
  bool toGauss = true;    // "转换到高斯平面&G"
  bool direct2D = false;  // "直接使用二维基线"
  bool hModel = false;    // "&H模型"
  // "无约束平差按 n 倍中误差 检查粗差" after the run.
  bool blunderCheck = false;
  double blunderTimes = 3.0;
  double chordA = 5.0, chordB = 1.0;  // "GNSS弦长精度" a (mm), b (ppm)
  bool chordRss = true;               // σ = √(a² + (bD)²); false: σ = a + bD
  // The solution of the normal equations: automatic solves densely below kSparseMinUnknowns
  // unknowns and with a sparse factorisation from there on.
  solverPath solver = solverPath::automatic;
  // A sparse solution keeps the whole Qxx3, QBL and Qxy (Qxx2 in two dimensions) empty: their
  // entries and blocks come from the sparse solution. Up to this many unknowns it forms the
  // whole matrices as well (none by default; a check of the entries against them sets it).
  std::size_t wholeCofactorsUpTo = 0;
};

// The choices of the robust run of the window ("稳健估计").
struct TGPSRobustOptions {
  bool scaleRotation = false;
  double blunderTimes = 1.9;   // "粗差阀值"
  double convergenceMm = 0.1;  // "坐标收敛阀值(mm)"
  int blunderType = 0;         // "方案"
};

// What the result report keeps of a run through TGPSNetAdjust.
struct TGPSRobustSummary {
  bool robust = false;  // robust estimation on, else the class's plain run
  TGPSRobustOptions options;
  int status = 0;  // the class's adjustStatus
  int total = 0, known = 0, baselines = 0;
  double sigma0 = 0, sigmaHat = 0;  // cm
  double lo = 0, hi = 0;            // 95% interval of σ̂0 (cm), in increasing order
  int rounds = 0;                   // robust rounds made
  bool boundReached = false;        // the rounds were stopped by their bound
  std::optional<double> scale;      // ppm, when estimated
  std::optional<coor_3> rotation;   // ″, when estimated
  // The statistics section of the observations (from the final weights of a robust run), or
  // the line saying why they cannot be had; empty when the run failed.
  std::vector<std::string> obsStats;
};

class TGPSRuns {
 public:
  explicit TGPSRuns(TGPSDM& dm);

  // ---- run state ----
  std::vector<std::string> GPS3Dpnts, GPS3dknwnPnts;
  int GPS3DpntSum = 0, GPS3dknwnpntSum = 0;
  std::vector<GPS3Dvector> GPS3Dvcts;
  int GPSvctSum = 0;
  std::vector<coor_3> GPS3dXYZ;
  twoarray Qxx3;
  std::vector<coor_2> GPSBL, GPSXY;
  twoarray QBL, Qxy;
  std::vector<std::string> GPS2dpnts, gps2dknwnpnts;
  int GPS2DpntSum = 0, GPS2dknwnPntSum = 0;
  std::vector<GPS2Dvector> GPS2Dvcts;
  std::vector<coor_2> GPS2dXY;
  twoarray Qxx2;
  coor_3 GPSNetPrecise;  // a (mm), b (ppm), prior (mm)
  TEllipse ellipse;
  std::vector<TrunLine> adjustingInfo;

  // What the last run left: 0 nothing, 3 a three-dimensional run, 2 a two-dimensional one.
  int lastRun = 0;
  bool gridDone = false;  // the three-dimensional results were carried to the grid
  // Statistics of the last solution: redundancy, prior and a-posteriori σ (cm), VᵀPV.
  int redundancy = 0;
  double sigma0 = 0, sigmaHat = 0, vtpv = 0;
  // Extra unknowns of the last solution: scale (ppm), rotations (″) when estimated.
  std::optional<double> scaleK;
  std::optional<coor_3> rotation3;
  std::optional<double> rotation2;  // ε of the two-dimensional run (″)
  double alpha2D = 0;               // rotation α of the derived grid (radians)
  // The last linear system (for checks): B (only after a dense solution), the diagonal blocks
  // of P stacked (3 or 2 rows per baseline), L, x, V; centimetres.
  twoarray lastB, lastP;
  onearray lastL, lastX, lastV;
  // The design as rows of non-zeros after a sparse solution (lastB is then empty).
  TsparseRows lastBs;

  // The run ("&R平差"): reads the projection, the precision, then the chosen run. False when
  // the run did not finish (the reason in red in adjustingInfo).
  // `progress`, when given, is told at every step (fraction of the run, text); its false stops
  // the run: the run state and the result tables are then as before it, and adjustingInfo
  // ends with kRunCancelled in red.
  bool adjust(const TGPSRunOptions& o,
              const std::function<bool(double, const std::string&)>& progress = {});

  // Preparation of the three-dimensional run; returns the names of the points left without
  // approximate coordinates.
  std::vector<std::string> prepare3D(const TGPSRunOptions& o);
  // The three-dimensional solution on the prepared state.
  bool adjust3D(double sigma0cm, const TGPSRunOptions& o);
  // Geodetic and grid tables from ADO_XYZ, with error propagation into QBL and Qxy.
  void toBLH(bool propagate);
  void toGauss(bool propagate);
  // The two-dimensional run.
  bool adjust2D(double sigma0cm, const TGPSRunOptions& o);

  // Residual blunder check on ADO_vct; returns the baselines exceeding n·σ.
  int checkBlunder(const TGPSRunOptions& o);
  // The input lines of TGPSNetAdjust for the robust run.
  TStrings robustInput(const TGPSRobustOptions& o) const;
  // Sets the robust options on the class: scale and rotations, scheme, threshold, and the
  // convergence limit typed in mm turned into the class's cm.
  static void configureRobust(TGPSNetAdjust& net, const TGPSRobustOptions& o);
  // The robust (or, with robust false, plain) run through TGPSNetAdjust: its report, then one
  // line "name,X,Y,Z" per point. False when the class's run failed.
  // With `summary`, what the result report needs of the run is kept there.
  bool runRobust(const TGPSRobustOptions& o, bool robust, TStrings& report,
                 TGPSRobustSummary* summary = nullptr) const;

  // Constrained against free residuals. `confirm` is asked first (false: nothing happens).
  // Returns the number of baselines whose difference exceeds 2σ, or -1 when it did not run.
  // The run state, the result tables and the known records are restored on every path.
  int compareWithFree(const TGPSRunOptions& o,
                      const std::function<bool(const std::string&)>& confirm);

  // Statistics of the observations of the last run (obs_stats.h), one a baseline component in
  // the order of the run's baselines: values in mm, the network precision's σ0 the a-priori
  // unit-weight error. Formed from the last linear system on demand; false without a run.
  bool observationStats(TobsStats& out) const;
  TobsLayout obsLayout() const;
  // Baseline component i: "A->B S1 dx" (the session when there is one).
  std::string readableObservation(std::size_t i) const;
  // The report section of the statistics (a line saying why when they cannot be had).
  std::vector<std::string> obsStatsReport() const;
  // The read-only grid of the statistics: one row a baseline component ("obs", as
  // readableObservation names it), its residual v and r, w, tau, mdb, ext (mm) and flag.
  static Table makeObsStatsTable();
  // Fills it from the last run; empties it and returns false when there are no statistics.
  bool fillObsStatsTable(Table& t) const;

  // A three-dimensional run solved sparsely keeps Qxx3, QBL and Qxy empty: their entries (m²,
  // rad²) and the blocks of two points come from the sparse solution (a point's own block and
  // the blocks of two points joined by a baseline from the selected inverse, the block of two
  // points without a baseline by a solution for one point's columns). The entries of a known
  // point are 0; out of range NaN, as are QBL and Qxy before the run was carried to them. On
  // the dense path they read the whole matrices.
  bool cofactorsByEntry() const { return cof3_ != nullptr; }
  double qxx3Entry(std::size_t r, std::size_t c) const;
  double qblEntry(std::size_t r, std::size_t c) const;
  double qxyEntry(std::size_t r, std::size_t c) const;
  // The blocks of points i and j (indices into GPS3Dpnts), row by row: 3 × 3 of Qxx3, 2 × 2 of
  // QBL and of Qxy.
  std::array<double, 9> qxx3Block(std::size_t i, std::size_t j) const;
  std::array<double, 4> qblBlock(std::size_t i, std::size_t j) const;
  std::array<double, 4> qxyBlock(std::size_t i, std::size_t j) const;
  // A two-dimensional run solved sparsely keeps Qxx2 empty likewise: its entries (mm²) come
  // from the sparse solution.
  bool cofactors2ByEntry() const { return cof2_ != nullptr; }
  double qxx2Entry(std::size_t r, std::size_t c) const;
  // The last run left the cofactors of its grid: the Gauss grid of a three-dimensional run
  // carried to it (Qxy or its blocks), the independent grid of a two-dimensional run (Qxx2 or
  // its entries).
  bool gaussCofactors() const;
  bool independentCofactors() const;

  // Writes the network result file of the last run ("保存控制网数据"): the grid's whole
  // covariance, after a sparse solution formed column by column (the same bytes as from the
  // whole matrices). False with the reason.
  bool saveNetResult(const std::string& path, std::string& message) const;
  // The dialog title of "保存控制网数据".
  std::string saveNetTitle() const;

  // Chord precision σ (mm) of a baseline of length S (m).
  static double chordSigma(const TGPSRunOptions& o, double S);

 private:
  void info(std::string text, TrunColour c = TrunColour::black);
  // The run's steps; `step` asks the progress callback, false: stop.
  bool adjustSteps(const TGPSRunOptions& o, const std::function<bool(double, const char*)>& step);
  void unitWeightLines(bool test);
  // Solves the design Bs (rows of non-zeros) with the weight blocks P of `dim` rows on the
  // chosen path; B receives the dense design after a dense solution. False with the reason in
  // red in adjustingInfo.
  bool solveEither(const TsparseRows& Bs, const twoarray& P, const onearray& L, int dim,
                   solverPath choice, twoarray& Q, onearray& x, onearray& V, twoarray& B,
                   std::shared_ptr<TadjustingData>* keep = nullptr,
                   std::size_t wholeUpTo = kFullQxxMaxUnknowns);
  // The solution of one run: cofactors of the unknowns (dense path), unknowns, residuals and
  // the sparse solution kept for its cofactors.
  struct TrunSolution {
    twoarray Q;
    onearray x, V;
    std::shared_ptr<TadjustingData> kept;
  };
  // Solves the run (see solveEither) and keeps its design, weights, observations, unknowns,
  // residuals, [PVV] and prior σ0 for the later steps. False with the reason in adjustingInfo.
  bool solveRun(const TsparseRows& Bs, const twoarray& P, const onearray& L, int dim, double s0,
                const TGPSRunOptions& o, TrunSolution& sol);
  // The steps of the three-dimensional run, as those of the two-dimensional one: known3D
  // empties the run state and takes the known geocentric points (returned, in the order of
  // GPS3dknwnPnts); readBaselines3D reads the baselines of the run; chainCoordinates3D gives
  // the points approximate coordinates along the baselines and returns those left without;
  // equations3D, report3D (which also sets the redundancy) and store3D (coordinates and
  // residuals into the tables) as their two-dimensional namesakes.
  std::vector<coor_3> known3D(const TGPSRunOptions& o);
  void readBaselines3D();
  std::vector<std::string> chainCoordinates3D(const std::vector<coor_3>& knownXYZ);
  bool equations3D(double s0, bool sc, bool rot, TsparseRows& Bs, twoarray& P, onearray& L);
  double report3D(double s0, bool sc, bool rot, const onearray& x, bool chiTest);
  void store3D(const onearray& x, const onearray& V);
  // The steps of the two-dimensional run. points2D orders the points (unknown first, then the
  // known ones with their given coordinates) and says whether the network holds its own datum;
  // deriveGrid2D projects the geocentric run onto the grid, turned onto the known points, and
  // writes the grid baselines (gridBaselines2D); readBaselines2D reads the baselines of the
  // run; chainCoordinates2D gives the direct table's points approximate coordinates along the
  // baselines; equations2D forms the design, weights and misclosures; report2D writes the
  // run's lines and returns the σ of the precision; store2D keeps the cofactors and writes the
  // coordinates and residuals.
  bool points2D(const TGPSRunOptions& o);
  bool deriveGrid2D(const TGPSRunOptions& o, bool ownDatum);
  void gridBaselines2D(const TEllipse& el, double Lo);
  void readBaselines2D();
  bool chainCoordinates2D();
  bool equations2D(double s0, bool sc, bool rot, TsparseRows& Bs, twoarray& P, onearray& L);
  double report2D(double s0, bool sc, bool rot, const onearray& x);
  void store2D(const TrunSolution& sol, double sp);
  TGPSDM* dm_;
  // The cofactors (m²) of the unknown points of a three-dimensional run solved sparsely; per
  // point F = ∂(B, L)/∂(X, Y, Z) (2 × 3) after toBLH and G = ∂(x, y)/∂(B, L) (2 × 2) after
  // toGauss, row by row.
  std::shared_ptr<const TpointCofactors> cof3_;
  std::vector<std::array<double, 6>> toBL3_;
  std::vector<std::array<double, 4>> toGrid3_;
  bool realKnown_ = false;  // the 3D run has a known geocentric point (not only the datum)
  // The same for a two-dimensional run solved sparsely (mm²).
  std::shared_ptr<const TpointCofactors> cof2_;
  // The latest blocks of Qxy read entry by entry (a side's or an angle's few blocks).
  struct TblockMemo {
    std::size_t i = 0, j = 0;
    std::array<double, 4> q{};
    bool set = false;
  };
  mutable std::array<TblockMemo, 4> qxyMemo_{};
  mutable std::size_t qxyMemoNext_ = 0;
  void forgetGridBlocks() const;
  // The network result file after a sparse solution (refused above the size of a whole
  // matrix); writeNetColumns forms it column by column.
  bool writeNetSparse(const std::string& path, std::string& message) const;
  bool writeNetColumns(const std::string& path, std::string& message) const;
};

}  // namespace kvt
