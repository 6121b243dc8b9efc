// The GNSS module's project: `TGPSDM` holds the parameter and known-point table, the baseline
// tables, the result, check and comparison tables, the projection state of the project, and
// the operations every other GNSS piece uses to read and maintain the baselines. A ".GA"
// project stores ADO_knwnpnt, ADO_vct, ADO_XYZ, ADO_BLH, ado_gxy, ADO_gDA, ADO_cxy, ADO_cDA,
// ADO_compare, ADO_compDA, ado_vct2d, ADO_rptLine, ADO_closure, the window's settings text and
// the project information of the result report, in that order, in the project container.
//
// Units: coordinates, components and distances in metres; baseline covariances in cm²;
// residuals, closures and tolerances in mm; angles in tables as d.mmss.
//
// Point names and session labels compare trimmed and without regard to letter case (the point
// name rule of the adjustment core) unless an operation says otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundations/fields.h"
#include "foundations/input_error.h"
#include "foundations/survey_types.h"
#include "geodesy/ellipsoid.h"
#include "table/table.h"

namespace kvt {

struct tvectordata;  // gps_vector.h

// Shown in red when a ".GA" project cannot be opened.
inline constexpr const char* kGpsOpenFailed = "打开GPS项目文件出现异常！";

// The descr texts of the parameter records and fixed points.
inline constexpr const char* kParamPrecision = "1网精度";
inline constexpr const char* kParamEllipse = "2椭球参数";
inline constexpr const char* kParamGrid = "3平面坐标系参数";
inline constexpr const char* kParamAdjust = "4平差参数";
inline constexpr const char* kFixed3D = "5三维地心固定坐标";
inline constexpr const char* kFixed2D = "6二维平面固定坐标";

// The field list of the baseline text lines read into ADO_vct.
inline constexpr const char* kVctFieldList =
    "this,that,dx,dy,dz,dxx,dyy,dzz,dxy,dxz,dyz,sessn,status";
// The field list of a baseline library file.
inline constexpr const char* kVctLibFieldList = "this,that,dx,dy,dz,dxx,dyy,dzz,dxy,dxz,dyz,sessn";

// Empty tables with the module's fields and labels (the table names are the names of the
// tables, the component names are those of TGPSDM below).
Table makeKnwnpntTable();
Table makeVctTable();
Table makeVct2dTable();
Table makeXYZTable();
Table makeBLHTable();
Table makeWgs84BLHTable();
Table makeGxyTable(const std::string& name = "gxy");  // also cxy
Table makeDATable(const std::string& name = "gDA");   // also cDA
Table makeAngleTable();
Table makeRptLineTable();
Table makeRptDetailTable();
Table makeClosureTable();
Table makeCloDetailTable();
Table makeClosstaticTable();
Table makeCompareTable();
Table makeCompDATable();
Table makeCoordTranverseTable();
Table makeGPSHTable();
Table makeVctLibTable();
Table makeBLHvctTable();

// ---- grades and ellipsoids ----

// Fixed error a (mm) and proportional error b (ppm) of a railway grade name ("铁路一等" ...
// "铁路五等", "铁路特等"); any other name gives 5 mm, 1 ppm.
struct TgradeErr {
  double a = 5.0;
  double b = 1.0;
};
TgradeErr railGradeOf(std::string_view name);

// The pick list of the grade name of "1网精度" and of the ellipsoid name of "2椭球参数".
const std::vector<std::string>& gradeNameList();
const std::vector<std::string>& ellipseNameList();
const std::vector<std::string>& gridNameList();

struct TRailGNSSnetPrecision {
  std::string grade;
  double fixErr = 0;                    // mm
  double scaleErr = 0;                  // ppm
  double bearErr = 0;                   // ″
  double distRelatePrecision = 0;       // 1/K
  double distErrOfLess500m = 0;         // mm
  double framebearErr = 0;              // ″
  double frameDistRelatePrecision = 0;  // 1/K
  double resurveyTorxI = 0;             // mm
  double resurveyTorxII = 0;            // mm
  double resurveyTorKMT800m = 0;        // 1/K
  double resurveyTorK500_800m = 0;      // 1/K
  double resurveyTorKLT500m = 0;        // 1/K
};
// The six network grades "特等" ... "五等", and the texts of the window's grade list.
const std::array<TRailGNSSnetPrecision, 6>& railGNSSnetPrecisions();
const std::array<std::string, 6>& railGNSSgradeTexts();
// The place of a precision record (grade name, fixed error a in mm, proportional error b in
// ppm) in the window's grade list: the grade whose name ends the record's name ("铁路三等" is
// "三等") when the numbers are that grade's, kCustomGradeIndex when they are not or the name
// is no grade's, -1 without a name.
inline constexpr int kCustomGradeIndex = 6;
int gradeListIndex(std::string_view name, double a, double b);

// The ellipsoid of a name of "2椭球参数" (upper-cased, trimmed): "1954"/"BJ54", "1980"/"GDZ80",
// "2000"/"2000国家大地", "1984"/"WGS84", "1990"/"ITRF"; any other name the ellipsoid of the
// semi-major axis and the inverse flattening given. An axis that is not a positive number or an
// inverse flattening that is not above 1 (empty, 0: a flattening of 1/0) gives WGS84 and the
// reason in `problem`.
TEllipse ellipseOfName(std::string_view name, double a, double invF,
                       std::string* problem = nullptr);
// The values the hint of "2椭球参数" names for a name: tested for "84", "54", "80", "ITRF" and
// "2000" in that order; nullopt for another name.
std::optional<EllipsoidConstants> ellipseHintOf(std::string_view name);

// The hint of a cell of the parameter grid ("|..."), for the record's descr and pName and the
// field (descr, pName, X, Y, Z); empty when there is none.
std::string paramHint(std::string_view descr, std::string_view field, std::string_view pName = {});
// The pick list of the name column of a parameter record (by descr); fixed points get allPnts.
std::vector<std::string> paramPickList(std::string_view descr,
                                       const std::vector<std::string>& allPnts);

// The display rounding specification of a table (by its name: "vct", "gxy", ...), empty when
// the table has none.
std::string gpsRoundingSpec(std::string_view tableName);

// ---- records ----

// One baseline of ADO_vct (or of a library or an extracted line).
struct TvctRow {
  std::string this_, that;
  double d[3] = {0, 0, 0};           // DX, DY, DZ, m
  double c[6] = {0, 0, 0, 0, 0, 0};  // Dxx, Dyy, Dzz, Dxy, Dxz, Dyz, cm²
  std::string sessn, status;
};

// The network precision in use.
struct TnetPrecisionInUse {
  std::string grade;
  double a = 5, b = 1, m0 = 0;
  std::string logLine;  // "GNSS网精度为 ..."
};

struct TrenameResult {
  int replaced = 0;
  std::vector<std::string> notReplaced;
  // "点名替换完成!" or "有" n "个点名没有被替换：" and the names, five a line.
  std::vector<std::string> report() const;
};

class TGPSDM {
 public:
  // EllipseAMethod 1, planeProjectType 0, deleteSame3DVct on, every table empty and the
  // parameter records of a new project (newProjectParams without a central meridian).
  TGPSDM();
  TGPSDM(const TGPSDM&) = delete;
  TGPSDM& operator=(const TGPSDM&) = delete;

  Table ADO_knwnpnt, ADO_vct, ado_vct2d;
  Table ADO_XYZ, ADO_BLH, mt_wgs84BLH, ado_gxy, ADO_cxy, ADO_gDA, ADO_cDA, ADO_angle;
  Table ADO_rptLine, ADO_rptDetail, ADO_closure, ADO_cloDetail, ADO_closstatic;
  Table ADO_compare, ADO_compDA, ADO_coordTranverse, ADO_GPSH;
  Table ADO_vctLib, ADO_BLHvct;
  // "变形分析" of the re-survey page (deform/deform_table.h) and its report; not saved.
  Table ADO_deform;
  std::vector<std::string> deformLines;
  // The window's settings piece, stored after the tables.
  std::vector<std::string> settingsText;
  // "项目信息" of the result report (network name, unit, surveyors, standard), one "name=value"
  // line each, stored after the settings piece; empty for a project saved before it was kept.
  std::vector<std::string> projectInfoText;

  // Projection state.
  double centerLongitude = 0;   // radians
  double gridHeight0 = 0;       // m
  double gridY0 = 0;            // m, east constant
  double averageLantitude = 0;  // d.mmss
  int EllipseAMethod = 1;       // 0 raised for the average latitude and height, 1 by height
  int planeProjectType = 0;     // 0 Gauss-Krüger, 1 UTM
  bool deleteSame3DVct = true;

  // Empties ADO_knwnpnt and appends the parameter records of a new project. Without a central
  // meridian its cell stays empty: the mean longitude of the points is taken.
  void newProjectParams(std::optional<double> centralMeridianDms = std::nullopt,
                        double prjHeight = 0.0, double yConst = 0.0);

  // The stored row of a parameter record (by descr), -1 when missing.
  int paramRow(std::string_view descr) const;
  // Sets pName of the record; on "1网精度" X, Y become the railway grade's a, b; on
  // "2椭球参数" X, Y become the named ellipsoid's semi-major axis and inverse flattening
  // ("自定义" and unknown names keep X, Y).
  void setParamName(int storedRow, std::string_view name);
  // Writes the grade of the window's grade list (0..5) into "1网精度" (created when missing).
  void chooseGrade(int index);
  TnetPrecisionInUse netPrecision() const;
  // The project ellipsoid by name (WGS84 on any failure; the reason in `problem`).
  TEllipse paramEllipse(std::string* problem = nullptr) const;
  // Reads the projection state from the parameter records; with askMean the central
  // meridian and the average latitude missing there are the means of ADO_XYZ's points (on
  // WGS84), otherwise 112° and 0.
  void readProjection(bool askMean);
  // The project ellipsoid raised for the projection (EllipseAMethod) with planeProjectType.
  TEllipse projectEllipse(std::string* problem = nullptr) const;

  // ---- baselines ----
  static TvctRow readVct(const Table& t, int storedRow);
  // Appends a baseline to ADO_vct; num continues from the last row's num.
  void appendVct(const TvctRow& r);
  // Lines with more than 10 fields (blanks or, when the line has a comma, commas) become
  // baselines; fields 12 and 13 give sessn and status. A line whose numbers do not read is
  // skipped with a record naming its line. Returns the number of baselines added.
  int loadVectorFromTXT(const TStrings& lines, TinputErrors& errors);
  // The same for a file (UTF-8, GBK where not); errors name the file.
  int loadVectorFromFile(const std::string& path, TinputErrors& errors);

  static std::vector<std::string> allPnts(const Table& t);
  static std::vector<std::string> sessnSet(const Table& t);
  // Every empty sessn gets the first unused "S1", "S2", ...; returns how many were filled.
  static int fillBlanckSessn(Table& t);
  // Turns round the baselines whose start stands after the end in `order` (names absent from
  // it are left); optionally then fillBlanckSessn. Returns the number turned.
  int sortVctPnts(const std::vector<std::string>& order, bool fillSessn, bool is3D);
  int replaceVctPntName(std::string_view oldName, std::string_view newName, bool partial);
  int replaceSsnName(std::string_view oldName, std::string_view newName, bool partial);
  // Deletes the baselines touching (include) or not touching the name; returns the count.
  int deleteVct(std::string_view name, bool include, bool partial);
  // Deletes the baselines longer (longer) or shorter than the length (m).
  int deleteVctByLength(bool longer, double length);
  // Deletes the one baseline of ADO_vct with these values; true when found.
  bool deleteVCT(std::string_view thisName, std::string_view thatName, std::string_view sessn);
  // Deletes a stored row of ado_vct2d, and with deleteSame3DVct first its ADO_vct twin.
  void deleteVct2dRow(int storedRow);
  void orderVctNum();
  std::optional<coor_3> QueryDxy(std::string_view thisName, std::string_view thatName, bool is3D,
                                 std::string_view sessn) const;

  // Library synchronisation: the library lines ("this,that,dx,...,dyz,sessn") go into ADO_vctLib;
  // toLib copies changed values from ADO_vct into the library (and `libOut` receives the new
  // library lines), otherwise from the library into ADO_vct. Returns the changed baselines.
  int exchangeVctLib(const TStrings& libLines, bool toLib, TStrings* libOut, TinputErrors& errors);
  // The same with a library file; a library written to is replaced atomically.
  int updateVctLib(const std::string& path, bool toLib, TinputErrors& errors);

  // Baseline export: 0 "KVT格式" (with sessn, joined by sep), 1 "科傻格式", 2 "EYGPS格式".
  TStrings vctOut(int format, std::string_view sep = ",") const;
  // The table line of a baseline (this ... Dyz, sessn, status), numbers exact.
  static std::string vctTableLine(const Table& t, int storedRow, std::string_view sep = ",");
  TStrings knwn2Txt() const;
  // 3 fields: a "6二维平面固定坐标" point, 4 fields: a "5三维地心固定坐标" point. Returns added.
  int loadTxtKnwnCoor(const TStrings& lines);
  // The project as text (knwnpnt rows, then the baselines' table lines) and back: reading
  // replaces ADO_knwnpnt and ADO_vct only when every line has been read.
  TStrings projectText(std::string_view sep = ",") const;
  bool loadProjectText(const TStrings& lines, TinputErrors& errors, std::string_view sep = ",");

  // Extracted lines into the tables: update (returns the updated baselines), append to ADO_vct
  // (overwrite replaces rows with the same ends and session), reduced to ado_vct2d or to
  // ADO_BLHvct (returns the rows added; lines without a start position are skipped with a
  // record).
  int updateFromLines(const TStrings& lines, TinputErrors& errors);
  int importLines3D(const TStrings& lines, bool overwrite, TinputErrors& errors);
  // The baseline records (readVectorLines) into ADO_vct as importLines3D puts them; returns the
  // records stored.
  int importRecords3D(const std::vector<tvectordata>& records, bool overwrite);
  int importLines2D(const TStrings& lines, TinputErrors& errors);
  int importLinesBLH(const TStrings& lines, TinputErrors& errors);

  // Rename by a name table (lines "new,old"): on `field` of `t`.
  static TrenameResult renameByTable(Table& t, std::string_view field, const TStrings& lines);

  // ".GA" project. saveProject returns the path written (extension ".GA"); ProjectError names
  // the file when it cannot be written and the old file is then untouched. openProject
  // returns false and leaves every table as it was when the file cannot be read; the message
  // is kGpsOpenFailed followed by the reason. A ".VCT" file is appended by loadVectorFromFile.
  std::string saveProject(const std::string& path);
  bool openProject(const std::string& path, std::string& message);

  // The stored tables in project order, with their component names.
  std::vector<std::pair<std::string, Table*>> projectTables();

 private:
  int lastVctNum() const;
};

}  // namespace kvt
