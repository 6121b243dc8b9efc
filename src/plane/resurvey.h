// Comparison of a re-survey with an earlier survey of a control network: directly, after a
// fit onto the stable points of the earlier coordinates (linearised, small rotation), or after
// a similarity fit (any rotation); the split of the differences into along-line and across-line
// parts; and the station checks: one station's observations against known coordinates, and
// two neighbouring free stations against each other through their common targets.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundations/matrix.h"
#include "foundations/survey_types.h"
#include "plane/plane_adjust.h"
#include "table/chart_data.h"
#include "table/table.h"

namespace kvt {

// One row of ADO_free. Coordinates that are blank are NaN.
struct freeRow {
  std::string name;
  bool pf = false;  // stable point ("拟稳点")
  double xd, yd;    // earlier (given) coordinates, m
  double xf, yf;    // new coordinates, m
  double x, y;      // new coordinates after the comparison's transformation, m
  double dx, dy;    // new − earlier after the transformation, mm
  double T, N;      // along-line and across-line parts of (dx, dy), mm
  freeRow();
  bool hasGiven() const;  // xd and yd
  bool hasNew() const;    // xf and yf
};

// What the stable-point fit keeps for adopting its result.
struct TfreeFit {
  bool ok = false;
  bool netOrder = false;         // the table holds exactly the network's points, in its order
  std::vector<coor_2> freeCoor;  // transformed new coordinates (netpoint or table order)
  twoarray freeH;                // residual projector, 2m × 2m
  onearray params;               // dx, dy, θ, k, σ̂ (m, radians, 1, m)
};

// The field list of the comparison table's loads ("name,xd,yd"): the columns of ADO_free a data
// line fills, in line order; an empty entry passes over that field of the line.
inline constexpr const char* kFreeFieldList = "name,xd,yd";
// Whether the field list names the earlier coordinates ("XD", any letter case): "&Y拷贝坐标"
// then fills xd, yd, otherwise xf, yf.
bool fieldListNamesGiven(std::string_view fieldList);

struct TfreeLoadResult {
  int appended = 0;
  int updated = 0;
  std::vector<std::string> problems;  // lines and values not taken, "剪贴板第n行…"
  std::string error;                  // a field list that cannot be used: nothing loaded
};
// "载入坐标": every non-blank line of `text` fills the row of its point (the first non-empty
// entry of the field list is the key and must be name; the name matched exactly). With
// `overwrite` the row of a name already in the table is updated, so loading the same data
// twice leaves one row per point; without it a new row is appended. Tabs count as ","; a
// line holding "," is cut at ",", any other at runs of blanks. An empty field leaves its
// column as it was; a value that is not a number is named in `problems` and left out; a line
// none of whose listed values is a number (a title line) is passed over and named.
TfreeLoadResult loadFreeRows(std::vector<freeRow>& rows, std::string_view fieldList, bool overwrite,
                             std::string_view text);

// The settings of the re-survey page the window keeps between sessions, under the registry
// group "XY/resurvey", each stored as text (check boxes as 0 or 1, the kind as its item number).
inline constexpr const char* kResurveySettingsGroup = "XY/resurvey";
struct TresurveySettings {
  std::string fieldList = kFreeFieldList;  // the field list of "载入坐标"
  bool overwrite = true;                   // "覆盖同名点"
  bool onlyInvalid = false;                // "仅无效点"
  bool stableFirst = false;                // "先自由变换"
  bool freeScale = false;                  // "缩放 "
  bool splitTyped = false;                 // "纵向方位："
  std::string splitAzimuth = "0";
  int checkKind = 0;  // "全站仪检测GNSS", "GNSS复测GNSS", "全站仪复测全站仪"
  std::string angleLimit = "2.8";
  std::string distanceFactor = "2.83";
  std::string distanceA = "5";  // mm
  std::string distanceB = "1";  // ppm
  std::string cp3Limit = "1";   // "限差(mm):"
  bool allNeighbours = false;   // "全部相邻测站"

  bool operator==(const TresurveySettings&) const = default;
  // Every value as (registry name, text).
  std::vector<std::pair<std::string, std::string>> registryValues() const;
  // The values `read` finds (nullopt: not stored); a value that does not read as its kind (a
  // flag other than 0/1, a kind out of range, a limit that is no number) keeps its current one.
  void readRegistry(const std::function<std::optional<std::string>(const std::string&)>& read);
};

// "&Y拷贝坐标": the adjusted points into xd/yd (toGiven) or xf/yf, found by name or appended.
void copyAdjustedPoints(std::vector<freeRow>& rows, const std::vector<planePointRow>& points,
                        bool toGiven);
// "清理点": rows missing both (onlyInvalid) or either of the coordinate pairs are deleted.
void cleanFreeRows(std::vector<freeRow>& rows, bool onlyInvalid);

// Direct comparison: x, y := new; dx, dy := (new − earlier)·1000 for rows with both.
void compareDirect(std::vector<freeRow>& rows);

// Stable-point fit ("先自由变换"): the rows with both coordinate pairs take part; the pf rows are
// the stable points (none: all). Fills x, y, dx, dy of those rows and returns the pane lines;
// `netpoint` decides whether the table is in the network's order.
std::vector<std::string> compareStable(std::vector<freeRow>& rows,
                                       const std::vector<std::string>& netpoint, TfreeFit& fit);

// Similarity fit ("比较"): pf rows with both pairs as the fit points (at least two), every row
// with new coordinates transformed. Returns the pane lines; params (shift x, shift y, θ, ppm,
// σ̂0) empty when nothing was transformed.
std::vector<std::string> compareSimilarity(std::vector<freeRow>& rows, bool freeScale,
                                           onearray& params);

// "采用变换结果": only when the fit kept the network's order (the table holds the network's
// points one to one, all with both coordinate pairs). The coordinates become the transformed
// ones and the cofactors Q′ = H·Q·Hᵀ. False with the reason otherwise.
bool adoptFreeFit(TplaneAdjust& a, const TfreeFit& fit, std::string& why);

// "较差分解到纵横向": with a typed azimuth (d.mmss) for every row, or along the line of the rows'
// new coordinates. Returns the pane line.
std::string splitAlongAcross(std::vector<freeRow>& rows, bool typed, double betaDms);

// "显示点": 0 all, 1 names ending in an odd digit, 2 in an even digit.
bool showFreeRow(const freeRow& row, int which);
// "显示点" on ADO_free: the filter of the table (none for 0).
void showFreeRows(Table& free, int which);

// "图": the comparison table (the rows shown) rounded to its column specification, its visible
// columns as typed text for the chart page; x-axis label "点名", series 1 "dx(mm)" and series
// 2 "dy(mm)". The x axis is the earlier Y ("原Y(m)"), or the earlier X when the points spread
// further north-south than east-west (a line running north). The columns the chart needs are
// included even when hidden. nullopt when no shown row has earlier coordinates and differences.
std::optional<kvt::ChartRequest> freeChart(const Table& free, std::string_view roundingSpec);

// One raw observation of a station: target, horizontal distance (m), direction (radians).
struct rawObs {
  std::string target;
  double distance = 0.0;
  double direction = 0.0;
};

// One row of the observation check FDMemTableDistAngle.
struct distAngleRow {
  std::string station, target;
  double measuredDistance = 0, measuredDirection = 0;  // m, d.mmss
  bool hasKnown = false;
  double knownDistance = 0, knownDirection = 0;  // m, d.mmss
  double distanceDiff = 0, angleDiff = 0;        // mm, seconds
  double distanceLimit = 0, angleLimit = 0;      // mm, seconds
  std::string distanceOk, angleOk;               // "" within, "否" beyond
};

enum class stationCheckKind {
  totalStationOnGnss = 0,
  gnssOnGnss = 1,
  totalStationOnTotalStation = 2
};

struct stationCheckSettings {
  stationCheckKind kind = stationCheckKind::totalStationOnGnss;
  double angleLimit = 2.8;
  double distanceFactor = 2.83;
  double A = 5.0, B = 1.0;  // mm, ppm ("全站仪复测全站仪": the first observation row's errors)
  bool linear = false;      // Ms=A+B*S
};

// The distance factor and the angle limit that choosing a kind sets, by the angle grade
// ("二等", "三等", "四等", other).
void stationCheckDefaults(stationCheckSettings& s, const std::string& grade);

// The distance-error parameters of the check: the typed values for the GNSS kinds, the first
// observation row's distance error and second error for "全站仪复测全站仪", kept as reals (an
// error of 0.6 mm must not become 0).
void stationCheckErrors(stationCheckSettings& s, double typedA, double typedB,
                        double firstRowDistanceError, double firstRowSecondError);

// One station's observations against known coordinates (name → coordinates); empty with the
// pane line "<station> 没有已知坐标" when the station has none.
std::vector<distAngleRow> checkStation(const std::string& station, const std::vector<rawObs>& obs,
                                       const std::vector<std::pair<std::string, coor_2>>& known,
                                       const stationCheckSettings& s, std::string& pane);

// One row of ADO_Cp3.
struct cp3Row {
  int num = 0;
  std::string pntname;
  double dx = 0, dy = 0, dp = 0;  // mm
  bool cx = true;                 // within the limit
};

// Two neighbouring free stations through their common targets (more than two needed). Returns
// the rows; `over` the number beyond the limit and `pane` the line when there are such.
std::vector<cp3Row> compareStations(const std::string& first, const std::vector<rawObs>& a,
                                    const std::string& second, const std::vector<rawObs>& b,
                                    double limitMm, int& over, std::string& pane);

}  // namespace kvt
