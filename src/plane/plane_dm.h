// The plane network data module TPDM: the tables and the network text of one open plane project
// (".pxy") and the operations the plane window runs on them: the conversions between the
// network text and the observation table ADO_Raw ("=>", "<="), "一点一方向", the station tree's
// operations ("归零到该方向", "导出"), "数据行检查", the grade presets, the table filters, the
// adjustment run with its result tables, the network result file, the combined report, the
// text-graphics lines of the screen maps and the entity list of the network drawing.
//
// A ".pxy" project holds ADO_point, ADO_Direction, ADO_distazim, ADO_DA, ADO_approxiatecoor,
// ADO_free, ADO_tolodata and the network text, in that order.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundations/input_error.h"
#include "graphics/dxf.h"
#include "office/office_sink.h"
#include "plane/plane_adjust.h"
#include "plane/resurvey.h"
#include "plane/station_text.h"
#include "table/table.h"

namespace kvt {

// ---- grades ("测角精度等级") -------------------------------------------------------------
struct planeGrade {
  const char* caption;
  double mBeta;         // angle error m_β (")
  int distRelative;     // "测距相对中误差1/"
  int closureRelative;  // "全长相对闭合差1/"
};
const std::vector<planeGrade>& planeGrades();
// The preset of a caption; nullptr for a caption that is no grade.
const planeGrade* planeGradeOf(const std::string& caption);

// The ellipsoid list of the coordinate-system group; the first five have their constants.
const std::vector<std::string>& planeEllipsoidNames();
// a (8 decimals) and 1/f (10 decimals) as the group shows them; nullopt for "自定义椭球".
std::optional<std::pair<std::string, std::string>> planeEllipsoidValues(int index);

// ---- observation table ------------------------------------------------------------------
// ADO_Raw: num, stn, aim, dist, direction, azim, Ml, Md, Ma.
Table makeRawTable();

// What "=>" collected for the two filters (in order of first appearance).
struct rawFilterNames {
  std::vector<std::string> stations;
  std::vector<std::string> targets;
};

// The column rounding specification of a table of the module ("" for other tables).
std::string planeRoundingSpec(const std::string& tableName);
// The decimals every number column of a table of the module is shown with, as a rounding
// text: the rounding specification, then the columns it leaves out at the decimals their
// computation writes (grids, reports and exports alike; "" for other tables).
std::string planeShownDecimals(const std::string& tableName);

// ---- drawing settings -------------------------------------------------------------------
// The screen maps ("绘图", "连线图"): font sizes and colours (0x00BBGGRR).
struct planeScreenSettings {
  double nameSize = 14;  // "控制点": text height in pixels
  int nameColour = 0;
  double pointSize = 8;  // "△○"
  int pointColour = 255;
  int knownColour = 16711680;  // "已知点"
  int lineColour = 32768;      // "───"
};

// The network drawing into the CAD program.
struct planeCadSettings {
  bool pointNames = true;       // "点名,字高:"
  double nameHeight = 8;        // h1
  bool pointsAndLines = true;   // "点与线,点尺寸:"
  double pointSize = 8;         // r = pointSize / 2
  bool directionValues = true;  // "注方向观测值,字高："
  double valueHeight = 8;       // h2
  bool distanceValues = true;   // "注距离观测值"
  double a = 10, b = 2;         // marks of the observation types
  bool recomputeApprox = true;  // "重新计算近似坐标"
};

// ---- combined report --------------------------------------------------------------------
struct planeReportParts {
  bool rawData = true;      // "原始观测数据表"
  bool approx = true;       // "近似坐标表"
  bool distance = true;     // "距离改化表"
  bool closure = true;      // "闭合差" (document only)
  bool generalInfo = true;  // "网平差信息" (document only)
  bool coord = true;        // "坐标成果表"
  bool maxErrPoint = true;  // "最弱点"
  bool direction = true;    // "方向观测值表"
  bool dist = true;         // "距离观测值表"
  bool distBear = true;     // "测边距离方位表"
  bool maxErrDist = true;   // "最弱边"
  bool freeNet = true;      // "自网变换表"
};

inline constexpr const char* kPlaneOpenFailed = "打开平面网平差项目文件出现异常！";
inline constexpr const char* kNoErrorRow = "表中没有测量误差数据！";
inline constexpr const char* kNotDirectionNode = "请选择含有方向值L的行！";
inline constexpr const char* kRepeatedStations = "观测值文件中发现重复设站，请手动合并测站数据.";
inline constexpr const char* kNoCovariance =
    "当前点位没有协方差数据（打开项目后尚未平差或点表已改变），请先平差再保存控制网数据！";
inline constexpr const char* kAllRows = "全部";
inline constexpr const char* kTooFewStablePoints = "请至少勾选两个原、新坐标齐全的拟稳点再比较！";

class TPDM {
 public:
  TPDM();
  TPDM(const TPDM&) = delete;
  TPDM& operator=(const TPDM&) = delete;

  // Project tables (in file order) and the others of the window.
  Table point, Direction, distazim, DA, approx, free, tolodata;
  Table Raw, distance, L, closure, Cp3, distAngle;
  Table deform;        // "变形分析" of the re-survey page (deform/deform_table.h); not saved
  Table DFLV, GLflct;  // deflections of the vertical: astro-geodetic, from GNSS and levelling
  std::vector<std::string> netText;       // the network editor
  std::string netName;                    // "测量网名称"
  std::vector<std::string> closureLines;  // result lines of the closure page
  std::vector<std::string> deformLines;   // the report of the last "变形分析"
  std::vector<std::string> generalInfo;   // "控制网平差综合信息" of the last run
  // The report section of the observations' statistics of the last run.
  std::vector<std::string> obsStatsInfo;

  planeAdjustSettings adjustSettings;
  // The last successful run (its arrays, Qxx above all); none after opening a project.
  std::unique_ptr<TplaneAdjust> lastRun;
  // The faulty lines of the network text of the last run (empty when its text was read).
  TinputErrors netTextErrors;

  // ---- text <-> table ----
  // "=>": the editor's text into ADO_Raw (emptied first, its filter removed). Comment lines
  // are passed over. A value that is not a number ends the conversion there: the rows read
  // before stay and the line is returned as an error (1-based line of `lines`).
  rawFilterNames textToRaw(const std::vector<std::string>& lines,
                           std::optional<TinputError>* error = nullptr);
  // "<=": ADO_Raw (all stored rows, whatever the filter) as network text. `pane` receives
  // kNoErrorRow (red) when there is no precision row, then "以下是修改前的观测数据：" and
  // `oldText`.
  std::vector<std::string> rawToText(const std::vector<std::string>& oldText,
                                     std::vector<planePaneLine>& pane) const;

  // The distinct stations and targets of ADO_Raw (stored order), for the filter lists.
  rawFilterNames rawNames() const;
  // The filters of ADO_Raw: rows whose stn (aim) equals the name; kAllRows or "" removes it.
  // The name is compared as a value, never built into an expression.
  void filterRawByStation(const std::string& name);
  void filterRawByTarget(const std::string& name);
  // The editor lines of a station's block: [first, next station's line) (0-based), or nullopt.
  static std::optional<std::pair<int, int>> stationBlock(const std::vector<std::string>& lines,
                                                         const std::string& station);
  // The observations of one station from ADO_Raw (for the station checks), in stored order.
  std::vector<rawObs> stationObservations(const std::string& station) const;

  // The station checks against known coordinates: the observations of every named station
  // (ADO_Raw) against the coordinates of ADO_approxiatecoor, into FDMemTableDistAngle, a blank
  // row between the rows of two stations. Returns the pane lines (stations without
  // coordinates).
  std::vector<std::string> checkStations(const std::vector<std::string>& stations,
                                         const stationCheckSettings& s);

  // "导入距离": station,target,distance lines (automatic separator); returns the rows set.
  int importDistances(const std::vector<std::string>& lines);
  // "载入高程": seq,name,height lines; returns the rows set.
  int loadHeights(const std::vector<std::string>& lines);
  // "载入平差坐标".
  void loadAdjustedCoordinates();
  // "更新到测网观测表" (with "修改观测距离"): the reduced distances of ADO_distance into ADO_Raw,
  // forward_ as dist of the row (this, that) and backward_ as dist of the row (that, this).
  // Names are compared without letter case (the network reader upper-cases them); a pair
  // without a row in ADO_Raw is passed over. Returns the rows set.
  int distancesToRaw();

  // ---- adjustment ----
  // "平差" on the editor's text: fills ADO_point, ADO_Direction, ADO_distazim (and ADO_DA with
  // `fillRelative`); keeps the run. False when the run failed (its pane lines tell why).
  // `progress` is told the coordinate rounds and may stop the run: the tables and the results
  // of an earlier run then stay as they were.
  bool adjustNet(const planeAskFn& ask, std::vector<planePaneLine>& pane, bool fillRelative,
                 const std::function<bool(double, const std::string&)>& progress = {});
  // True when the last run's Qxx belongs to the points of ADO_point: the same number of rows,
  // each at its point's adjusted coordinates.
  bool hasCovariance() const;
  // The last run succeeded but its network is too large for the whole Qxx (the points' own
  // precisions are there; the covariance file and the free-network adoption are not).
  bool covarianceTooLarge() const;
  // Why there is no covariance to save: the size of the network, or kNoCovariance.
  std::string covarianceMissingText() const;
  // "保存网平差结果坐标与协方差数据": refused (false, kNoCovariance) unless hasCovariance(); the
  // names are those of ADO_point (renamed points keep their covariance).
  // ADO_point as records.
  std::vector<planePointRow> pointRows() const;
  // "替换": the points of ADO_point renamed by "new,old" lines; the pane text.
  std::string renamePointTable(const std::vector<std::string>& lines);
  bool saveNetResult(const std::string& path, std::string& error) const;

  // ---- re-survey comparison ----
  std::vector<freeRow> freeRows() const;  // ADO_free as records
  // "&Y拷贝坐标": the points of ADO_point into the earlier (toGiven) or new coordinates.
  void copyPointsToFree(bool toGiven);
  // "&P比较": 0 direct, 1 stable-point fit ("先自由变换"), 2 similarity fit ("比较"); the pane.
  std::vector<std::string> compareFree(int how, bool freeScale);
  // The stable-point fit of the last "&P比较" with "先自由变换"; dropped by the next fit, a new
  // run and opening a project (a fit belongs to the run whose points it compared).
  TfreeFit lastFit;
  // "采用变换结果": the last run's coordinates and cofactors become those of the stable-point fit;
  // ADO_point is refilled and ADO_DA recomputed. False with `why` (nothing changed) without a
  // run, without a fit, or when the fit's table is not the network's points one to one.
  bool adoptFreeFit(std::string& why);
  // "较差分解到纵横向": T and N of ADO_free with a typed azimuth (d.mmss) for every row or along
  // the line of the new coordinates; the pane line.
  std::string splitFreeAlongAcross(bool typed, double betaDms);
  // "比较相邻测站" for each pair of stations in turn; ADO_Cp3 keeps the last pair's rows. The
  // pane lines of the pairs with targets beyond the limit (mm).
  std::vector<std::string> compareStationPairs(
      const std::vector<std::pair<std::string, std::string>>& pairs, double limitMm);
  // ADO_DA's station and target pairs (stored order) with the values of the last run.
  std::vector<planeDARow> relativeRows() const;

  // ---- project ----
  // Saves (extension ".pxy") atomically; returns the path written. Throws ProjectError.
  std::string saveProject(const std::string& path);
  // Loads all parts or none; throws ProjectError naming the file (nothing changed then). The
  // results of an earlier run are dropped.
  void openProject(const std::string& path);

  // ---- report ----
  // "输出报告" to a word processor document (every ticked part) or a workbook (the tables).
  void outReport(office::TDocumentSink& doc, const planeReportParts& parts) const;
  void outReport(office::TSpreadsheetSink& book, const planeReportParts& parts) const;
  // The report as a new file at `path` (a workbook with `excel`, else a document; the right
  // extension added when the name has none), written through a temporary file; returns the
  // file written. The window's "输出报告" and `kvtc plane net --report` both write it here.
  // Throws office::OfficeError naming the file.
  std::string writeReport(const planeReportParts& parts, bool excel, const std::string& path) const;

  // ---- drawings ----
  // "绘图": the text-graphics lines of the network (points from ADO_point or, when it is empty,
  // from ADO_approxiatecoor; lines from the editor's network).
  // With fewer than two rows in both tables the approximate coordinates are computed first.
  std::vector<std::string> screenMapLines(const planeScreenSettings& s);
  // "连线图": the points of ADO_point joined in table order.
  std::vector<std::string> connectionMapLines(const planeScreenSettings& s) const;
  // Fills ADO_approxiatecoor from the editor's network; the number of points left without.
  // With `showTrace` ("显示处理过程") the solver's trace goes into `pane` first.
  int computeApprox(std::vector<std::string>* pane = nullptr, bool showTrace = false);
  // The network drawing for the CAD sink. Points without approximate coordinates are left
  // out. False with `error` when the network text cannot be read.
  bool cadDrawing(const planeCadSettings& s, TDxfDrawing& drawing, std::string& error);
};

// "一点一方向": one known point (at 0,0) and one fixed azimuth (T,A,0,0) added when the text has
// no known point; unchanged otherwise.
std::vector<std::string> onePointOneDirection(const std::vector<std::string>& lines);

// An ".XY" file that is a network text rather than a project: its lines when the file can be
// read and the check finds no faulty line in it, nothing otherwise.
std::optional<std::vector<std::string>> readableNetTextFile(const std::string& path);

// "数据行检查": every non-blank line not beginning with "//" gets "，" replaced by "," and its
// fields trimmed; `messages` receives kRepeatedStations and the check's lines when the check
// finds anything (repeated stations or faulty lines).
std::vector<std::string> tidyDataLines(const std::vector<std::string>& lines,
                                       std::vector<std::string>& messages);

// ---- station tree ----
// Node texts: "L 12.345678", "S 123.4560", "H 1.2340", "A 12.345678"; the error "1.80".
std::string observationNodeText(const stationObservation& o);
std::string errorNodeText(const stationObservation& o);
// "导出": "导出网形数据：" and, per station, its name and target,type,value[,error] lines.
std::vector<std::string> exportStations(const stationNet& net, bool withErrors);
// "归零到该方向": every L of the station turned so that observation `obs` reads `startDms`.
// False with kNotDirectionNode when `obs` is not a direction. `pane` receives the station's
// lines as exported before the change.
bool zeroToDirection(stationEntry& station, int obs, double startDms,
                     std::vector<std::string>& pane, std::string& error);
// "|←", "↑", "↓", "→|": 0 first, 1 up, 2 down, 3 last; returns the station's new index.
int moveStation(stationNet& net, int index, int how);

}  // namespace kvt
