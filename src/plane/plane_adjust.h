// The plane window's own adjustment run (adjustNet) on its working network, and what the run
// leaves for the surveyor: the result tables of points, directions, distances/azimuths and
// relative precisions, the summary report "控制网平差综合信息", the precision queries, the
// limit check of the results, the robust run through TplaneNetAdjust and point renaming.
//
// The run adjusts the coordinates of the unknown points and one orientation unknown per
// station with directions; fixed distances and azimuths (error 0) are conditions, and so, on
// request, is a zero residual of every station's first direction. The coordinate rounds
// iterate the linearisation (shared with TplaneNetAdjust) until the largest correction is
// within the limit; the weight rounds balance directions against distances by Helmert
// variance-component estimation. Questions go to a yes/no callback; without one every question
// is answered No.
//
// Networks under kSparseMinUnknowns unknowns are balanced by the rigorous Helmert estimate,
// whose traces tr(Q·Nᵢ·Q·Nⱼ) need the whole cofactor matrix; larger ones by the estimate from
// the redundancy numbers of each group, σᵢ² = VᵢᵀPᵢVᵢ / rᵢ with rᵢ = nᵢ − tr(Q·Nᵢ) (the sum of
// pᵢ·qllᵢ over the group's observations, all entries on the pattern of the factor). Both have
// the same fixed point (equal variance factors of directions and distances), so the balanced
// weights agree within the Helmert limit. From 80 unknowns on (or when solverChoice asks for
// it) the design is kept as rows of non-zeros and the normal equations are factorised
// sparsely, below that densely (the sizes where each path is the faster); after a sparse
// solution the whole cofactor matrix is formed only when it is read, up to kFullQxxMaxUnknowns
// unknowns.
//
// Unknowns: dx, dy (mm) of every unknown point in netpoint order, then one orientation
// correction (seconds) per station with directions. Observations: the directions (stations in
// netpoint order, directions in aim_L order), the observed distances, the observed azimuths.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adjust/adjusting_data.h"
#include "adjust/obs_stats.h"
#include "foundations/matrix.h"
#include "foundations/sparse_rows.h"
#include "plane/plane_net.h"
#include "plane/work_net.h"
#include "table/table.h"

namespace kvt {

struct planeAdjustSettings {
  bool helmert = false;       // "进行赫尔默特方差匹配迭代"
  double helmertLimit = 0.1;  // "边角方差之差限值(%)："
  int helmertRounds = 20;     // "迭代次数:"
  double coordLimit = 2.0;    // "坐标迭代限值(mm): "
  int coordRounds = 20;       // "坐标迭代次数:"
  distErrorModel distError = distErrorModel::rootSumSquares;  // "距离误差计算方式"
  bool posterior = true;                 // "精度评定使用": 验后精度 (true) / 验前精度
  bool mergeForwardBackward = true;      // "往返距离观测先平差"
  bool zeroDirectionConditions = false;  // "零方向定向未知数条件式"
  bool inputApprox = false;              // "输入平面近似坐标"
  bool showTrace = false;                // "显示处理过程" of the approximate coordinates
  // Report settings.
  bool chiTest = false;                      // "平差验后方差置信检验"
  std::string gradeCaption = "四等(2.5\")";  // "测角精度等级"
  bool capRelative = true;                   // "精度超过1/100万按1/100万显示"
  // The coordinate-system group ("输出" box and the values as typed).
  bool coordSystemOutput = false;
  std::string coordSystemName = "工程独立坐标系", ellipsoidName = "国家2000椭球";
  std::string semiMajor = "6378137", flatteningDenominator = "298.257223563";
  std::string centralMeridian = "112", projectionHeight = "0", yOffsetKm = "500";
  // The organisation group ("输出" box and its three texts).
  bool organisationOutput = false;
  std::string surveyUnit, surveyTime, surveyPeople;
};

// One line for the information pane.
struct planePaneLine {
  std::string text;
  bool red = false;
  bool beep = false;
};

// ADO_point
struct planePointRow {
  std::string name;
  double X = 0, Y = 0;
  bool unknown = false;  // the precision fields are empty for known points
  double Mx = 0, My = 0, Mp = 0, E = 0, F = 0, T = 0;  // mm; T d.mmss
};
// ADO_Direction
struct planeDirectionRow {
  std::string station, aim;
  double L = 0, ML = 0, PL = 0, VL = 0, Value = 0, accurace = 0;
};
// ADO_distazim (a distance row or an azimuth row)
struct planeDistAzimRow {
  std::string this_, that;
  bool isAzimuth = false;
  double distance = 0, azimuth = 0, Ms = 0, Ps = 0, Vs = 0, Value = 0, accuracy = 0;
  double Relative_accuracy = 0;
};
// ADO_DA
struct planeDARow {
  std::string station, target;
  double distance = 0, MS = 0;
  long long Mk = 0;
  double Azimuth = 0, Ma = 0, ppm = 0;
  bool computed = false;  // distance and azimuth filled
};

// Settings of the limit check "CPIII网内业限差检查参数".
struct cp3CheckSettings {
  std::string knownPrefix = "CPI";
  double freeDirection = 3.0, freeDistance = 2.0;        // 最小约束平差
  double cp3Direction = 3.0, cp3Distance = 2.0;          // 与CPIII联测边
  double controlDirection = 4.0, controlDistance = 4.0;  // 与CPI、CPII联测边
  double pointLimit = 2.0, relativeLimit = 1.0;          // mm
};

// The 2n × 2n coordinate cofactors of a run (mm², zero for known points). After a sparse
// solution the matrix is formed from the run's factorisation when it is first read (the network
// result file, the adoption of a free-network fit), not by every run: its size is known before.
class TcoordCofactors {
 public:
  // Holds m as it is.
  TcoordCofactors& operator=(twoarray m);
  // Forms the matrix from `core` on first use: n2 rows, of which the first u2 are the
  // unknowns' (the coordinate unknowns lead the core's unknowns).
  void formLater(std::shared_ptr<const TadjustingData> core, std::size_t n2, std::size_t u2);
  void clear();
  // The size without forming (0 × 0 when there is nothing to form or forming failed).
  std::size_t rows() const { return failed_ ? 0 : n2_; }
  std::size_t cols() const { return rows(); }
  bool empty() const { return rows() == 0; }
  // The matrix is held (formed or given), so that reading it costs nothing.
  bool formed() const { return !m_.empty(); }
  // Formed on first call.
  const twoarray& matrix() const;
  operator const twoarray&() const { return matrix(); }
  const double* operator[](std::size_t i) const { return matrix()[i]; }

 private:
  mutable twoarray m_;
  mutable std::shared_ptr<const TadjustingData> core_;  // to form from; released once formed
  std::size_t n2_ = 0, u2_ = 0;
  mutable bool failed_ = false;
};

class TplaneAdjust {
 public:
  planeAdjustSettings settings;
  planeAskFn askUser;
  // Told after every coordinate round (fraction of the run, text); false stops the run as
  // stopped by the user (status −2), the results of the run are then not used.
  std::function<bool(double, const std::string&)> progress;
  // "输入平面近似坐标": the approximate-coordinate table (name, X, Y) or none.
  const Table* approxTable = nullptr;
  // Dense or sparse solution: automatic chooses by the number of unknowns.
  solverPath solverChoice = solverPath::automatic;
  // Helmert estimate of the weight rounds: automatic takes the rigorous one where the whole
  // cofactor matrix is formed and the redundancy-number one otherwise.
  enum class helmertEstimate { automatic, rigorous, redundancy };
  helmertEstimate helmertChoice = helmertEstimate::automatic;
  // Above this many unknowns a sparse solution publishes no whole Qxx (memory).
  std::size_t fullQxxMaxUnknowns = kFullQxxMaxUnknowns;

  TplaneWorkNet w;  // netpoint, Net; approxiatecoor ends as the adjusted coordinates

  // Counters.
  int sumstation = 0, sumbear = 0, sumdirection = 0, sumdistance = 0, sumknowndist = 0;
  int sumazimuth = 0, sumknownazim = 0, summeasureline = 0, sumcondition = 0;
  int freedom = 0, maxpointlength = 0;
  // Precision values.
  double Ma = 0, Msa = 0, Msb = 0, Mo = 0, Mop = 0, moL = 0, moR = 0;
  double segma_L = 0, segma_S = 0, k = 1.0;
  double pvv = 0, plvv = 0, psvv = 0;  // VᵀPV in all, of the directions, of the distances
  // Arrays.
  onearray Pl, Ps, Pa, PP, vl, vs, va, VV, XX, coor_xx;
  // 2n × 2n coordinate cofactors (zero for known points), mm²; after a sparse solution formed
  // when first read, and empty when the network is too large for the whole matrix
  // (fullQxxAvailable false): qxx then gives its entries.
  TcoordCofactors Qxx;
  onearray Qll;                            // cofactors of the adjusted observations (diagonal only)
  std::vector<std::array<double, 2>> msp;  // per weight round: k·Ma², segma_S
  // Of the last round, on the dense path only (empty after a sparse solution): the cofactors of
  // all unknowns, the design (observations × unknowns) and the conditions.
  twoarray Q;
  twoarray B;
  twoarray C;
  int status = 0;                    // adjustStatus
  bool sparseSolved = false;         // the last solution took the sparse path
  bool helmertByRedundancy = false;  // the weight rounds used the redundancy-number estimate
  int coordinateRoundsDone = 0, helmertRoundsDone = 0;

  // Observation order of the arrays: direction (station, aim_L index), distance and azimuth
  // (station, aim index).
  struct obsRef {
    int station = -1, entry = -1;
  };
  std::vector<obsRef> dirObs, distObs, azObs, fixedDistObs, fixedAzObs;

  std::vector<planePaneLine> pane;  // lines for the information pane

  // Runs the adjustment of the network text, as read by readPlaneNetText. True on success.
  bool adjustNet(const planeNetText& text);
  bool adjustNet(const std::vector<std::string>& text);

  // The result tables of the last successful run.
  std::vector<planePointRow> pointTable() const;
  std::vector<planeDirectionRow> directionTable() const;
  std::vector<planeDistAzimRow> distAzimTable() const;
  // "载入方向边" / "载入距离边" rows (station, target), "整理" and "计算".
  std::vector<planeDARow> directionLines() const;
  std::vector<planeDARow> distanceLines() const;
  static void tidyLines(std::vector<planeDARow>& rows);
  void computeLines(std::vector<planeDARow>& rows,
                    const std::vector<planePointRow>* points = nullptr) const;
  // Every observed line (directions and distances, tidied) computed.
  std::vector<planeDARow> relativeTable() const;

  // "控制网平差综合信息".
  std::vector<std::string> report() const;

  // Statistics of the observations of the last successful run (obs_stats.h), in the order of
  // the arrays (directions, distances, azimuths): directions and azimuths in seconds,
  // distances and shifts in mm, Ma the a-priori unit-weight error. False when there is none.
  bool observationStats(TobsStats& out) const;
  TobsLayout obsLayout() const;
  // Observation i of that order: "A→B的方向值:…", "…的距离:…", "…的方位:…".
  std::string readableObservation(std::size_t i) const;
  // The report section of the statistics (a line saying why when they cannot be had).
  std::vector<std::string> obsStatsReport() const;

  // "↓角度误差": texts of the fields, or the error text in `angle`.
  struct angleQuery {
    std::string error;
    double distFore = 0, azFore = 0, distBack = 0, azBack = 0, angle = 0;
    double msFore = 0, maFore = 0, msBack = 0, maBack = 0, mAngle = 0;
  };
  angleQuery queryAngle(const std::string& station, const std::string& back,
                        const std::string& fore) const;
  // Point error in direction beta (d.mmss) from the row's Mx, My: (切向, 右法向) in mm.
  static std::array<double, 2> pointErrorInDirection(const planePointRow& row, double betaDms);

  // "检查": the lines of the limit check.
  static std::vector<std::string> checkLimits(const std::vector<planePointRow>& points,
                                              const std::vector<planeDirectionRow>& directions,
                                              const std::vector<planeDistAzimRow>& distances,
                                              const std::vector<planeDARow>& relative,
                                              const cp3CheckSettings& s);

  // Entry (i, j) of the 2n × 2n coordinate cofactor matrix (mm², zero for known points) after a
  // successful run, from Qxx or, for a large network, from the sparse factor; NaN without a run.
  double qxx(std::size_t i, std::size_t j) const;
  // Qxx holds the whole matrix (always after a dense solution; after a sparse one up to
  // kFullQxxMaxUnknowns unknowns).
  bool fullQxxAvailable() const;
  // The pane's text for a caller that needs the whole Qxx of a network too large for it.
  std::string fullQxxMissingText() const;

  // "保存控制网数据" of this run (plane_net_result.h): every point at its adjusted coordinates
  // under the name of `names` in the same place, with σ0 = Mo. False with the reason in `error`
  // when the whole Qxx is not held (fullQxxMissingText) or the file cannot be written.
  bool saveNetResult(const std::string& path, const std::vector<std::string>& names,
                     std::string& error) const;

  // Adjusted coordinates of point i.
  coor_2 coor(int i) const { return w.approxiatecoor[static_cast<std::size_t>(i)]; }
  int unknowns() const { return w.sumunknownpoint; }

 private:
  void say(const std::string& text, bool red = false, bool beep = false);
  bool fail();
  void count();
  void priorWeights();
  bool linearise(TsparseRows& b, onearray& l, TsparseRows& c, onearray& wc) const;
  // The steps of linearise: a line's azimuth and distance from the current coordinates (false
  // when its points coincide); the direction rows (with the zero-direction conditions); the
  // rows of distances or azimuths `obs` from row r on of m and terms.
  bool lineFromCoor(int from, int to, tdistance_azimuth& da) const;
  bool directionRows(TsparseRows& b, onearray& l, TsparseRows& c) const;
  bool lineRows(const std::vector<obsRef>& obs, bool distances, TsparseRows& m, onearray& terms,
                std::size_t& r) const;
  bool solve(const onearray& l, const onearray& p, const onearray& wc, onearray& x, onearray& v);
  bool helmert(const twoarray& b, const onearray& p, const onearray& v, const twoarray& q,
               double& sL, double& sS) const;
  bool helmertFromRedundancy(const onearray& p, const onearray& v, double& sL, double& sS) const;
  double relativeN() const;
  bool ask(planeQuestion q, const std::string& text);
  // The steps of adjustNet: the check and reading of the text; the approximate coordinates,
  // counts and a-priori weights; the coordinate and weight rounds; the final precision. A step
  // that ends the run has set the status and said why.
  struct runState;
  bool readRun(const planeNetText& text);
  bool prepareRun();
  bool runRounds(runState& r);
  // The steps of runRounds: the weights of a round, the residuals and corrections of the last
  // round kept, and the Helmert estimate of a weight round.
  bool weighRound(onearray& p);
  void keepLastRound(const runState& r);
  bool estimateRound(const runState& r, double& sL, double& sS);
  void finalPrecision(const runState& r);
  std::vector<int> bearColumn_;  // per point: its orientation column, or −1
  // The solver of the run (kept for the cofactors of a large network) and its unknowns.
  std::shared_ptr<TadjustingData> core_;
  std::size_t unknowns_ = 0;
};

// The robust run ("平差" in "稳健估计") through TplaneNetAdjust: its report lines and one line
// per point "name,x,y"; a run that fails ends with its status text.
struct planeRobustSettings {
  bool helmert = false;
  bool distAverage = true;
  int distWeightType = 0;
  double blunderTimes = 1.9;  // "粗差阀值"
  int blunderType = 2;  // "方案": 0 等价方差-协方差, 1 丹麦法, 2 Huber函数, 3 IGG方案
  double coordLimit = 2.0;
  bool robust = true;             // the group's check box: adjustRobust, else adjust
  double robustLimit = 0.1;       // "坐标收敛阀值(mm)"
  bool observationStats = false;  // the observations' statistics section after the lines
};
std::vector<std::string> planeRobustRun(const std::vector<std::string>& text,
                                        const planeRobustSettings& s, bool& ok);

// "替换": renames the points of the table by the lines "new,old" (automatic separator). Returns
// the pane text.
std::string renamePoints(std::vector<planePointRow>& points, const std::vector<std::string>& lines);

}  // namespace kvt
