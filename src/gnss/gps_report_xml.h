// The project's result XML report "GNSS项目" (Version "1.1"): one document kept with the
// project, built piece by piece as the checks, runs and comparisons are saved. Every piece
// replaces its namesake (matched by the element name and, where a piece has them, its key
// attributes) or is added, so saving a piece again leaves one copy. Tables are embedded in the
// dataset form (compact: one attribute per field; expanded: one child per field).
//
// Texts typed by the user that name elements (the surveyors, the survey blocks) are kept as
// names when they are valid XML names; otherwise their invalid characters are replaced by "_"
// and the text itself is kept in the attribute "名称", so the document always reads back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gnss/gps_checks.h"
#include "gnss/gps_dm.h"
#include "gnss/gps_runs.h"
#include "gnss/gps_stats.h"
#include "office/office_sink.h"
#include "office/table_office.h"
#include "storage/xml_helper.h"

namespace kvt {

inline constexpr const char* kGnssReportRoot = "GNSS项目";
inline constexpr const char* kGnssReportVersion = "1.1";
inline constexpr const char* kSoftwareName = "KVT工程测量工作台";
inline constexpr const char* kSoftwareMaker = "KVT开发组";

// A text as an element name: itself when it is a valid XML name; otherwise every character
// that cannot stand in a name replaced by "_" (and a leading "_" when it cannot start one); an
// empty text gives "_".
std::string xmlElementName(std::string_view text);

// "项目名称": the network name typed ("控制网名:"), or the project file's name (without
// folder and extension) when that is empty. With "同项目名" every save sets the network name
// to the project file's name first; `netName` receives it.
std::string reportProjectName(std::string& netName, const std::string& projectFile,
                              bool sameAsProject);

// One line of the surveyors' box: name, title, post, split at "，", ",", "、", tabs or blanks.
struct TgnssSurveyor {
  std::string name, title, post;
};
TgnssSurveyor splitSurveyor(std::string_view line);

struct TgnssReportInfo {
  std::string projectName;  // "控制网名:" or the project file name
  std::string unitName;     // "单位名称"
  std::vector<std::string> surveyorLines;
  std::string standardName = "《铁路工程测量规范》TB10101-2018";
  bool chordRss = true;  // "√(aa+bbDD)", else "a+bD"
  std::string softwareVersion = "1.0";
  // "创建时间" of the pieces built; empty: the time of building.
  std::string createdTime;
};

// "项目信息" as the project keeps it: one "name=value" line per box ("控制网名", "同项目名" 0 or
// 1, "单位名称", "执行标准名称", "弦长误差计算方式" 0 "√(aa+bbDD)" or 1 "a+bD"), then one
// "测量人员=" line per surveyor. A line break inside a value is written as "%0A" ("%" as "%25").
std::vector<std::string> projectInfoLines(const TgnssReportInfo& info, bool sameAsProject);
// The lines back into `info` and `sameAsProject`: lines of other names, and lines without
// "=", are skipped; values not given keep what `info` held (the surveyors are replaced when
// any is given).
void projectInfoFromLines(const std::vector<std::string>& lines, TgnssReportInfo& info,
                          bool& sameAsProject);

// The re-survey block and comparison a "保存" of the re-survey page writes.
struct TresurveySave {
  std::string block = "片区1";  // "片区"
  std::string mark = "CPI";     // "标记1"
  std::string order = "1";      // "复测次序"
  double limitMm = 15;          // "显示坐标分量“超限”(mm)"
  double K = 80000;             // K of the side comparison
  int dsMethod = 0;             // "弦长较差" / "坐标增量弦长较差"
  // The coordinate system of the block: with gauss the ellipsoid name, central meridian
  // (d.mmss) and projection height; otherwise the name of the independent system.
  bool gauss = true;
  std::string ellipsoidName = "CGCS2000";
  double centralMeridianDms = 0;
  double projectionHeight = 0;
  std::string independentName;
};

class TgnssReport {
 public:
  TgnssReport();  // the skeleton

  bool compact = true;  // "表格行紧凑输出XML"

  TXmlHelper& doc() { return doc_; }
  const TXmlHelper& doc() const { return doc_; }
  pugi::xml_node root() const { return doc_.root(); }

  // "项目信息" from the info and the project's grade ("1网精度").
  void saveProjectInfo(const TGPSDM& dm, const TgnssReportInfo& info);
  // The baseline result of the three-dimensional run: "约束平差" when constrained, else
  // "无约束平差".
  void saveBaselines3D(const TGPSDM& dm, bool constrained, std::string_view time,
                       bool covInCm = true);
  // "地心坐标" with its tables and "已知坐标".
  void saveGeocentric(const TGPSDM& dm, std::string_view time);
  // "高斯平面" under "三维平差" (matched by "中央经度dms" and "投影面大地高m"), with the
  // weakest point and sides against the grade.
  void saveGaussGrid(const TGPSDM& dm, const TRailGNSSnetPrecision& grade, std::string_view time);
  // "独立平面" under "二维平差", matched by the Gauss keys or by "独立坐标系名称" when the name
  // is not empty.
  void saveIndependentGrid(const TGPSDM& dm, const TRailGNSSnetPrecision& grade,
                           std::string_view time, const std::string& independentName = {});
  // "保存" of the two-dimensional baseline page: "二维基线向量平差改正数" under the node
  // "独立平面" below the root (created when missing); its "附加信息" describes the grid: the
  // Gauss grid's parameters with sameAsGauss, otherwise the independent grid's name.
  void saveVct2d(const TGPSDM& dm, bool sameAsGauss, const std::string& gridName = {});
  // "重复基线检查" / "闭合环检查" under "基线数据".
  void saveRepeatCheck(const TrptResult& r);
  void saveLoopCheck(const TloopResult& r, const TcheckSettings& s);
  // One "单次复测" of `compare` in its block under "复测网分析".
  void saveResurvey(const Table& compare, const TresurveySave& s);

  // What a run rebuilds: its "平差信息", its baseline result, and its coordinate and grid
  // nodes (the geocentric and Gauss nodes after a three-dimensional run, the independent grid
  // after a two-dimensional run).
  void saveRun(const TGPSDM& dm, const TGPSRuns& runs, const TGPSRunOptions& o,
               std::string_view time);

  // The run through the network class (the robust run, or its plain run) as a "平差信息" of
  // its own under "三维平差", told apart by the attribute "平差方式" ("稳健估计" or
  // "网平差"): the module's run keeps its own. Besides the run's parameters, "稳健估计" under
  // "平差参数" (scheme, threshold, convergence limit) and under "平差结果信息" the class's
  // status and "稳健迭代" (rounds, whether their bound stopped them). `o` gives the chord
  // precision and whether the a-posteriori test is asked for.
  void saveRobustRun(const TGPSRobustSummary& m, const TGPSRunOptions& o);

  // "基线向量" under "基线数据": the baselines as imported (components, covariances, session).
  void saveBaselineData(const TGPSDM& dm);

  // Every piece the stored tables of a project give. The checks are run on the project: its
  // baselines are turned to name order and its check tables refilled.
  void build(TGPSDM& dm, const TgnssReportInfo& info);

  std::string text() const { return doc_.xml(); }
  void save(const std::string& path) const { doc_.saveToFile(path); }

 private:
  pugi::xml_node child(pugi::xml_node parent, const char* name);
  pugi::xml_node table(pugi::xml_node parent, const Table& t,
                       const std::vector<std::string>& entries, std::string_view name);
  void gridSection(pugi::xml_node section, const TGPSDM& dm, const Table& grid, const Table& da,
                   const TRailGNSSnetPrecision& grade, bool gauss);
  TXmlHelper doc_;
};

// The weakest point and sides as "最弱点统计" and "最弱边统计" under `parent`.
void weakPointXml(TXmlHelper& x, pugi::xml_node parent, const TweakStats& w);
void weakSidesXml(TXmlHelper& x, pugi::xml_node parent, const TweakStats& w);
void weakestXml(TXmlHelper& x, pugi::xml_node parent, const TweakStats& w);

// The grade of the project's "1网精度" among the railway grades ("一等" for "铁路一等"); the
// grade "一等" when the name matches none.
const TRailGNSSnetPrecision& projectGrade(const TGPSDM& dm);

// ---- batch report ----

// The parts of "批量报表" in their order.
struct TbatchParts {
  bool repeat = true, loops = true, runInfo = true, known = true, vct3 = true, vct2 = true;
  bool xyz = true, xyzWeakest = true, blh = true, gauss = true, gaussWeakest = true;
  bool gaussSides = true, gaussWeakSide = true, independent = true, independentWeakest = true;
  bool independentSides = true, independentWeakSide = true, compare = true, compareSides = true;
  void all(bool on);
  void threeD(bool on);  // the groups of the three-dimensional run
  void twoD(bool on);    // the groups of the two-dimensional run
};

// Writes the ticked parts, each titled, to the word processor sink; `runLines` the report
// lines of the last run. Returns the number of parts written.
int batchReport(TGPSDM& dm, const TbatchParts& p, const std::vector<std::string>& runLines,
                office::TDocumentSink& sink);
// The same as sheets of the spreadsheet sink.
int batchReport(TGPSDM& dm, const TbatchParts& p, const std::vector<std::string>& runLines,
                office::TSpreadsheetSink& sink);

// "输出": the ticked parts through the office session, to "Ms Word" (word) or "Ms Excel", into
// `file` (empty: the session's current or a new file). The result of the last export (not ok
// at the first failure, which ends the batch; ok with no file when no part had rows).
office::TExportResult batchReportToOffice(TGPSDM& dm, const TbatchParts& p,
                                          const std::vector<std::string>& runLines,
                                          office::TOfficeSession& session, bool word,
                                          const std::string& file = {});

}  // namespace kvt
