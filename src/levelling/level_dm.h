// The levelling data module THDM: the tables of one open levelling project and the operations
// the levelling window and kvtc run on them.
//
// Tables (dataset names as stored in a ".htr" project):
//   D   "ADO_D"   observations, one row per run as read from the observation text
//   WF  "ADO_WF"  sections with their forward and backward runs (the forward/backward check)
//   H   "ADO_H"   heights: the benchmarks (known flag set) and, after an adjustment, every point
//   dhr "ADO_dhr" height-difference comparison of two campaigns
//   hr  "ADO_hr"  height comparison of two campaigns
//   P   "ADO_P"   gravity points for the level-surface corrections
// A ".htr" project holds ADO_H, ADO_D, ADO_WF, ADO_hr, ADO_dhr, the observation text, the
// closure tree and ADO_P, in that order.
//
// The observation text: one item a line, fields separated by ","; text from "//" on is a
// comment. Before the first observation a line of one field is M (mm/km) and a line of two
// fields a benchmark (name,height m); name,name,dh,S[,n] is an observation (dh m, S km, n
// stations; an empty n is "not given"); three-field lines, and one- and two-field lines after
// the first observation, are ignored.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "adjust/obs_stats.h"
#include "foundations/input_error.h"
#include "foundations/matrix.h"
#include "levelling/level_closure.h"
#include "levelling/level_progress.h"
#include "table/table.h"

namespace kvt {

// The grade of the levelling ("等级") and its accidental error per km M (mm).
struct TlevelGrade {
  const char* name;
  double M;
};
// "二等" 1, "城市二等" 2, "三等" 3, "四等" 5, "五等" 7.5, and "其它" (M typed by the user, 0 here).
const std::vector<TlevelGrade>& levelGrades();
// M of a grade name; nullopt for "其它" and names that are no grade.
std::optional<double> gradeM(const std::string& name);
// The fixed forward/backward tolerance factor of trigonometric levelling (mm per √km).
double trigTolFactor(const std::string& grade);

// Weighting ("定权方式"); values as the module's Qtype.
enum TlevelWeight : int { qStations = 1, qLength = 2, qLength2 = 3 };
// Data the adjustment uses ("平差数据").
enum TlevelData : int { dataRaw = 0, dataWeighted = 1, dataMean = 2 };
// Length of a section merged by weighted mean ("加权高差的距离").
enum TlevelDistance : int { distWeighted = 0, distMean = 1, distForward = 2 };

struct THoptions {
  std::string grade = "二等";
  double preMh1km = 1.0;  // M, mm/km
  int Qtype = qLength;
  int dataType = dataWeighted;
  int distanceType = distWeighted;
  bool trigNet = false;       // "三角高程网"
  bool overwriteData = true;  // "覆盖相同测段观测值"
  bool useModh = false;       // "评定精度时使用" M_Δ as the unit-weight error
  // A unit-weight error given for the precision output (mm; kvtc --sigma0), before M_Δ and mo.
  std::optional<double> sigmaGiven;
  // Closure check.
  bool routes = true;         // "附合水准路线"
  int routeSpan = 1;          // "检查相邻水准点数" (0: every pair of benchmarks)
  bool loops = true;          // "闭合环"
  bool loopTolGiven = false;  // "指定闭合差限差(mm):"
  double loopTol = 1.0;
  bool addToCompare = false;  // "添加到复测比较表格"
  bool clearTree = true;      // "清除以前结果"
  // Re-survey comparison.
  double jcValueL = 6, jcValueN = 8;
  bool hideOkMark = false;  // "不显示\"合限\"标记"
  // Corrections.
  bool cgcs2000 = true;
  bool corrNormal = true;    // "正常位水准面不平行"
  bool corrAnomaly = false;  // "重力异常"
  bool corrApply = false;    // "修改高差值"
  // Decimals of the result columns.
  int hDec = 5, dhDec = 5, MhDec = 2, dhAdjDec = 4, distKmDec = 3, Vdhdec = 5;
};

// The drawing options of "水准路线图": point size (pixels), line colour (0x00BBGGRR), and the
// height differences written along the sections.
struct TrouteMapParam {
  double pointSize = 8.0;
  int lineColour = 0xFF0000;
  int nameColour = 0;
  double nameHeight = 12.0;
  bool showDh = false;
};

// The parts of the batch report, in their order.
struct TbatchReportParts {
  bool modh = true;       // the M_Δ line
  bool wf = true;         // "往返差表"
  bool wfWeakest = true;  // its row with the largest mh_
  bool d = true;          // "高差平差表"
  bool dWeakest = true;
  bool info = true;      // "平差信息"
  bool h = true;         // "高程表"
  bool hWeakest = true;  // "最弱点"
  bool hr = true;        // "复测高程比较表"
  bool dhr = true;       // "复测高差比较表"
  bool closures = true;  // "闭合差"
};

// One observation the adjustment uses: point indices in `pnt`.
struct THobs {
  int this_ = 0, that = 0;
  double dh = 0.0, s = 0.0;
  std::optional<double> n;  // stations; not given when empty
  int row = 0;              // the row of D or WF it came from
};

Table makeLevelDTable();    // ADO_D
Table makeLevelWFTable();   // ADO_WF
Table makeLevelHTable();    // ADO_H
Table makeLevelDhrTable();  // ADO_dhr
Table makeLevelHrTable();   // ADO_hr
Table makeLevelPTable();    // ADO_P

// Normal gravity (mGal) at latitude B (radians) and height h (m): the CGCS2000 constants or,
// without them, the rounded ones.
double normalGravity(double B, double h, bool cgcs2000);

inline constexpr const char* kLevelOpenFailed = "打开水准平差项目出现异常！";
inline constexpr const char* kLevelSaved = "水准项目已保存到:";

class THDM {
 public:
  THDM();
  THDM(const THDM&) = delete;
  THDM& operator=(const THDM&) = delete;

  Table D, WF, H, dhr, hr, P;
  std::vector<std::string> obsText;  // the observation text of the window
  TclosureTree tree;                 // the closure list
  THoptions opt;

  // Point list: unknown points first, known points after them.
  std::vector<std::string> pnt;
  int sumpnt = 0, sumknwnpnt = 0, sumdh = 0;
  std::vector<THobs> hdata;
  double modh = 0.0;  // M_Δ from the forward/backward discrepancies, mm
  // Per stored row of WF as the last check filled it: the one-way length of the section (km),
  // which tolerances and closures go by (the WF length may be the weighted mean's length).
  std::vector<double> oneWayLength;
  // Of the last adjustment: the inverse normal matrix (unknown points), the cofactors of the
  // adjusted observations (diagonal of B·N⁻¹·Bᵀ), the heights of the point list and the
  // residuals (m). NN stays empty for a network solved sparsely (kSparseMinUnknowns unknown
  // points or more).
  twoarray NN;
  onearray bnb, hh, vv;
  double mo = 0.0;                         // a-posteriori unit-weight error, mm
  std::vector<std::string> AdjustingInfo;  // report lines of the last run
  // Statistics of the observations of the last run (values in mm, the unit-weight error of the
  // heights' precision taken as the a-priori one) and their report section; the used table's
  // columns r, w, tau, mdb, ext and flag hold them.
  TobsStats obsStats;
  std::vector<std::string> obsStatsInfo;
  // Observation i of the last run (the order of obsStats) as the section names it.
  std::string readableObservation(std::size_t i) const;

  // ---- reading ----
  // Empties D and H and reads the text into them ("导入到项目"). Lines that cannot be read
  // (a number that is not one) are returned with their 1-based number and left out. The
  // report lines name known points no observation uses, sections from a point to itself
  // ("发现错误数据:"), and end with the forward/backward check.
  TinputErrors readDataFromIn1ToDataset(const std::vector<std::string>& lines,
                                        std::vector<std::string>& report);
  TinputErrors importText(std::vector<std::string>& report) {
    return readDataFromIn1ToDataset(obsText, report);
  }
  // Builds the point list from H (known flag) and D; reports "已知点" name "不在测段中".
  void buildPnt(std::vector<std::string>* report = nullptr);
  bool isKnown(const std::string& name) const;

  // ---- checks ----
  // Forward/backward check: fills WF from D, sets modh. Returns M_Δ.
  double chkPairs();
  // M_Δ (and the one-way lengths) from D as the check would give them, WF left as it is (a
  // project's WF keeps its adjusted columns when it is opened).
  double refreshModh();
  // Label beside M_Δ: ">" M "mm" or "<" M "mm".
  std::string modhLabel() const;
  // "由测段的往返测高差不符值计算的每千米水准测量的偶然中误差(mm)：" M_Δ and the label.
  std::string modhLine() const;
  // Route and loop closures (chkPairs first). Appends to the tree (cleared first with
  // opt.clearTree), returns the summary.
  TclosureSummary chkClosures();

  // ---- re-survey comparison ----
  void compareSections();                      // "比较"
  void consecutiveSections();                  // "连续高差"
  void compareHeights(bool transformFirst);    // "&P比较"
  void copyHeightsToCompare(bool onlyListed);  // "&Y拷贝高程"
  void tidyCompare();                          // "整理点"

  // ---- adjustment ----
  // "平差": fills H, the used table's v, dh_, mh_, mo and AdjustingInfo. False when it
  // stopped (unconnected points, singular matrix, no data); the report says why. `progress`
  // is told the stages and may stop the run before any table is changed: then the tables, M_Δ
  // and the results of an earlier run stay as they were and the report ends with kLevelStopped.
  bool adjust(const TlevelProgress& progress = {});

  // ---- corrections ----
  void calcGravityAnomaly();  // "计算空间重力异常"
  // "高差水准面不平行改正"; returns the number of observations corrected.
  int levelSurfaceCorrection();
  std::vector<std::string> correctedObservations() const;  // "导出高差观测值"
  void convertPLatLon(bool toDegrees);                     // "dms→deg" / "deg→dms"

  // ---- drawing and report ----
  // "水准路线图": text-graphics lines of the network. `coordLines` are "name,X,Y" lines (any
  // separator); points without typed coordinates are set on a circle around the typed ones.
  std::vector<std::string> routeMapLines(const std::vector<std::string>& coordLines,
                                         const TrouteMapParam& param);
  // "批量报表": the parts that are ticked, as text lines (tables as comma-separated rows under
  // their captions).
  std::vector<std::string> batchReportLines(const TbatchReportParts& parts);

  // ---- project ----
  // Saves (extension ".htr") atomically; returns the path written. Throws ProjectError.
  std::string saveProject(const std::string& path);
  // Loads all parts or none; throws ProjectError naming the file (nothing changed then).
  void openProject(const std::string& path);

  // The observations the adjustment uses (from D or WF by opt.dataType), with the
  // sections from a point to itself left out. Needs buildPnt.
  std::vector<THobs> observations(std::vector<std::string>* selfSections = nullptr) const;

 private:
  int pntIndex(const std::string& name) const;
  // The steps of adjust, sharing one run state. readRun writes the run's heading lines, checks
  // the pairs when needed (the table before it in `wfBefore`) and reads the observations;
  // approximateHeights carries the benchmarks' heights along the sections; formEquations forms
  // the equations and weights (false: stopped by `progress`); solveRun solves them, densely or
  // sparsely; checkResult computes the unit-weight error and refuses numbers out of range;
  // writeHeights, writeObservations and observationStatistics fill the tables.
  struct TlevelRun;
  bool readRun(TlevelRun& run, std::optional<Table>& wfBefore);
  bool approximateHeights(TlevelRun& run);
  bool formEquations(TlevelRun& run, const TlevelProgress& progress);
  bool solveRun(TlevelRun& run);
  bool checkResult(TlevelRun& run);
  void writeHeights(const TlevelRun& run);
  void writeObservations(TlevelRun& run);
  void observationStatistics(TlevelRun& run, Table& t);
};

// Text tools of the observation page.
// "格式整理": fields of non-comment lines trimmed and joined by ",".
std::vector<std::string> tidyLevelText(const std::vector<std::string>& lines);
// "清理点名": the known-point lines some observation uses (each name once), then every
// observation line.
std::vector<std::string> cleanKnownPoints(const std::vector<std::string>& lines);
// "//" / "清除注释": comment marks put before or removed from lines first..last (0-based).
void commentLines(std::vector<std::string>& lines, int first, int last, bool on);
// The text the engine's levelling network class reads: comments removed and only the lines
// the module reads (benchmarks and observations).
std::vector<std::string> engineText(const std::vector<std::string>& lines);

}  // namespace kvt
