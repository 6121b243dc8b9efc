// The tunnel data module `Ttpdm`: the tables of one ".tp" project (the road's element table,
// profile and chainage breaks, the design section and its chainage ranges), the working tables
// of the analysis, and the operations the tunnel window and kvtc run on them.
//
// A ".tp" project stores ado_elm, ADO_i, ADO_designprofile, ADO_g and ADO_CHNdef in the project
// container, in that order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "road/chainage.h"
#include "road/element_table.h"
#include "road/profile.h"
#include "storage/project_file.h"
#include "table/table.h"
#include "tunnel/design_profile.h"
#include "tunnel/survey_profile.h"
#include "tunnel/tp_analyze.h"

namespace kvt {

inline constexpr const char* kNoDesignSection = "没找到设计断面";
inline constexpr const char* kWrongFormat = "载入了错误格式的文件！";
inline constexpr const char* kOpenProjectFailed = "打开项目文件失败！ ";

// What the analysis of one section gives.
struct TsectionResult {
  std::string name;        // the printed chainage as the text gave it (or 独立断面…)
  std::string printed;     // printed chainage of the continuous one (empty when unplaced)
  double chainage = -1.0;  // continuous chainage (-1: unplaced or independent)
  bool placed = false;     // the chainage lies on the centre line (or the section is independent)
  bool independent = false;
  std::optional<double> elevation;  // design elevation at the chainage
  std::string designFile;           // the design section used
  TsurveyPoints points;             // in clockwise order, with S and the values
  TdesignRows design;               // placed at the elevation
  bool compared = false;            // values and areas computed
  TvalueSummary values;
  std::vector<int> elementNums;      // per point (in `num` order): the nearest design element
  std::vector<double> footAzimuths;  // and the azimuth from the point to its foot
  TareaResult areas;
  bool turned = false;  // the points were reversed to run clockwise
  std::string message;  // why it was not compared (Chinese), empty when it was
  int firstLine = 1;
};

struct TanalyseOptions {
  bool independent = false;
  bool autoClockWise = true;                // "自动转为顺时针方向"
  bool firstLastPointToNearestLine = true;  // "首末点按就近设计线"
  bool directDesign = false;                // "直接使用": the design table for every chainage
  // "指定设计断面": this section file (absolute, or in the default folder or the project's
  // folder) instead of the one the range table gives; empty: the range table decides.
  std::string chosenDesign;
};

class Ttpdm {
 public:
  Ttpdm();
  Ttpdm(const Ttpdm&) = delete;
  Ttpdm& operator=(const Ttpdm&) = delete;

  // The project's tables.
  Table ado_elm, ADO_i, ADO_designprofile, ADO_g, ADO_CHNdef;
  // Working tables.
  Table ADO_surveyProfile, ADO_SCal, ADO_DCal, ADO_secJD, ADO_scattered;
  // The per-section summary of the sections analysed from the page "浏览" (tp_tables.h).
  Table ADO_summary;

  // The folder relative section files are taken in (the project's folder, "默认路径:").
  std::string despath;
  // The folder of the open project: relative section files not in despath are looked for here.
  std::string projectFolder;

  // "选择中线数据": the element table, profile and breaks of a road project; all or nothing.
  // Throws the road's ProjectError naming the file.
  void loadRoad(const std::string& roadPath);

  // Queries on the loaded centre line.
  std::optional<tPointBear> queryRoadCoor(double chainage, double offset) const;
  // -1 when no element takes the point.
  double queryRoadChainage(double x, double y) const;
  std::optional<double> queryRoadHeight(double chainage) const;
  // Printed -> continuous with the chain name required (or ignored).
  std::optional<double> chainageIner(const std::string& text, bool ignoreChain = false) const;
  std::optional<std::string> chainageOuter(double chainage) const;
  // True when the chainage lies within the centre line's elements.
  bool onCentreLine(double chainage) const;

  // The design section valid at the chainage (the design table itself with directDesign or
  // when the range table is empty), or no result ("没找到设计断面").
  std::optional<TdesignRows> designFor(double chainage, bool directDesign,
                                       std::string* file = nullptr) const;

  // A design section file chosen by name ("可选设计断面"): absolute, or in despath, or in the
  // project's folder. No result when it does not exist or is not a design section table.
  std::optional<TdesignRows> designFromFile(const std::string& name,
                                            std::string* file = nullptr) const;

  // One section of text: chainage, offsets, orientation, design, values and areas. A section
  // whose chainage is not on the centre line is marked unplaced and not compared.
  TsectionResult analyseSection(const TsectionText& section, const TanalyseOptions& opt) const;
  // Step "compare" alone, for points that already have S and H (the page "分析", a ".SVY" or
  // module ".JPG", the edited section): the design section for the printed chainage `name`
  // (chain name ignored), placed at `elevation` (the road's design elevation when not given),
  // values and areas. The points are turned clockwise first when asked.
  TsectionResult compareProfile(const TsurveyPoints& points, const std::string& name,
                                std::optional<double> elevation, const TanalyseOptions& opt) const;
  // Every section of a text ("分解"); input errors of the point lines go to `errors`.
  std::vector<TsectionResult> decomposeSurvey(const std::vector<std::string>& lines,
                                              const TanalyseOptions& opt,
                                              TinputErrors& errors) const;

  // Design section, values and areas of a section already in the section plane.
  void compareSection(TsectionResult& r, const TanalyseOptions& opt) const;
  // Writes the result into ADO_SCal (points and values), ADO_DCal (design) and ADO_secJD.
  void showResult(const TsectionResult& r);

  // Project file. saveProject returns the path written (extension ".tp"); both throw
  // ProjectError naming the file; a failed open leaves every table as it was.
  std::string saveProject(const std::string& path);
  void openProject(const std::string& path);
  // The bytes saveProject would write to `path`, for saving the project together with its side
  // files (writeFilesReplacing); ProjectError naming `path`.
  std::string projectFileBytes(const std::string& path);

  TelmRows elmRows() const;
  TchnRows chnRows() const;
  TprofileRows profileRows() const;

 private:
  std::vector<ProjectPiece> projectPieces();
};

Table makeCrossingTable();
Table makeScatteredTable();

}  // namespace kvt
