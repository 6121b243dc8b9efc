// The road data module: the tables of one open road project, the road's state, and the
// operations the road window and kvtc run on them. A ".rd" project stores the tables ADO_i,
// ado_RoadJD, ado_elm, ADO_hwjd, ADO_Roadtl and ADO_CHNdef in the project container, in that
// order; the curve table ado_roadcal is computed and not stored.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "road/centre_line.h"
#include "road/chainage.h"
#include "road/element_table.h"
#include "road/landxml.h"
#include "road/profile.h"
#include "road/stakes.h"
#include "road/road_options.h"
#include "table/table.h"

namespace kvt {

// Shown in red when a road project cannot be opened.
inline constexpr const char* kRoadOpenFailed = "打开线路项目文件出现异常！";

// Empty tables with the road's columns and headings.
Table makeProfileTable();     // ADO_i
Table makeRoadJDTable();      // ado_RoadJD
Table makeRoadCalTable();     // ado_roadcal
Table makeElementTable();     // ado_elm
Table makeHwjdTable();        // ADO_hwjd
Table makeStakeTable();       // ADO_Roadtl
Table makeChainBreakTable();  // ADO_CHNdef

// Rows of the tables in `num` order (rows without a number keep their table order, after the
// numbered ones) and back. Writing replaces all rows of the table.
TelmRows readElmRows(const Table& t);
void writeElmRows(Table& t, const TelmRows& rows);
TroadJDRows readRoadJDRows(const Table& t);
void writeRoadJDRows(Table& t, const TroadJDRows& rows);
TroadCalRows readRoadCalRows(const Table& t);
void writeRoadCalRows(Table& t, const TroadCalRows& rows);
ThwjdRows readHwjdRows(const Table& t);
void writeHwjdRows(Table& t, const ThwjdRows& rows);
TchnRows readChnRows(const Table& t);
void writeChnRows(Table& t, const TchnRows& rows);
// The profile and stake tables in table order.
TprofileRows readProfileRows(const Table& t);
void writeProfileRows(Table& t, const TprofileRows& rows);
TstakeRows readStakeRows(const Table& t);
void writeStakeRows(Table& t, const TstakeRows& rows);

// The elevation query other modules make with a road's profile table (the tunnel sections
// place their design sections with it): the profile is computed on a copy first. No height
// for an empty or incomplete profile.
std::optional<double> queryRoadHeight(const Table& ADO_i, double chainage);

class TroadDM {
 public:
  TroadDM();
  TroadDM(const TroadDM&) = delete;
  TroadDM& operator=(const TroadDM&) = delete;

  Table ADO_i;
  Table ado_RoadJD;
  Table ado_roadcal;
  Table ado_elm;
  Table ADO_hwjd;
  Table ADO_Roadtl;
  Table ADO_CHNdef;

  TroadOptions options;
  int CenterLineDefType = defElements;
  bool elemented = false;
  TchainageRange inerChainageRange;
  tPointBear calFirstPnt, callastPnt;

  bool roadCanQuery() const { return ado_elm.storedRowCount() > 1; }
  bool slopeCanQuery() const { return ADO_i.storedRowCount() > 1; }

  // The page of the definition in use: the intersection points when their table has two or
  // more rows, else the elements when theirs has, else the highway table when it has, else
  // the intersection points.
  TroadPage definitionPage() const;

  // Converts the definition of the page into the element table and recomputes it; the
  // report lines name what failed (the element table then stays as it was).
  TtransformResult transform_elmDef(TroadPage page);
  TroadRun recalcElementChain(bool recomputeCoords, bool writeAngles);
  // Completes the chainage-break table (from the element table when it is empty), converts
  // the profile's printed chainages to continuous ones (chain names must match) and fills the
  // printed chainages of the element table.
  TroadRun chnStack();
  // The chain name of the breaks made for a line without a break table: the chain of the
  // start chainage typed in the highway table when that table defines the line ("K10+000"
  // gives "K"), otherwise the default chain name.
  std::string newBreaksChain() const;

  std::optional<double> chainageIner(std::string_view text, bool ignorCap) const;
  std::optional<double> chainageIner(std::string_view text) const {
    return chainageIner(text, options.ignoreDKPrix);
  }
  std::optional<std::string> chainageOuter(double chainage) const;
  // -1 before the first row, 1 beyond the end of the last, 0 inside: of the element table
  // (plane) or of the profile table.
  int chnValid(double chainage, bool plane) const;

  std::optional<tPointBear> chainPoint(double chainage, double e, double theta = 0.0) const;
  // Also writes the scratch columns Schn, Se and Side of the element table.
  std::optional<Tstation> chainReverse(const coor_2& p);

  std::vector<std::string> elem2Txt() const;

  // "计算高程": the profile's printed chainages converted through the breaks (the chain name
  // ignored when ignoreDKPrix), then its grades and vertical curves. The computed columns are
  // written only when the whole profile computes.
  TroadRun calcProfile();
  // The elevation at a continuous chainage; with recompute the profile is computed first (on
  // a copy, the table is not changed). No height for an empty or incomplete profile.
  std::optional<double> profileHeight(bool recompute, double chainage) const;
  // What the stake computations read: elements, breaks and the profile computed on a copy.
  TroadGeometry geometry() const;

  // The alignment (elements, chainage breaks, computed profile) as a LandXML 1.2 file named
  // `name` inside. Throws StorageError naming the file when it cannot be written; false with
  // the reason in the report when there is nothing to write.
  TroadRun exportLandXml(const std::string& path, const std::string& name,
                         const TlandXmlStamp& stamp = {}) const;
  // Replaces the centre line by the first alignment of a LandXML file: its elements become the
  // element table (the intersection-point tables are emptied), its station equations the
  // chainage breaks and its profile the profile table; then the chain, the breaks and the
  // profile are computed. A file that cannot be read or converted leaves every table as it
  // was; the report names the file and the line.
  TroadRun importLandXml(const std::string& path);

  // The road tables as rows, and back (ado_roadcal included, the profile and stakes not).
  TroadTables tables() const;
  void setTables(const TroadTables& t);

  // Saves the six tables (the extension becomes ".rd"); returns the path written. Throws
  // ProjectError naming the file; the file is replaced only by a complete project.
  std::string saveProject(const std::string& path);
  // Opens a project: loads the six tables (all or none), selects the definition page,
  // converts it to elements and runs the chainage breaks. Throws ProjectError naming the file
  // when it cannot be read; the module's tables are then as they were. Conversion failures do
  // not fail the open; they are in the returned report lines.
  TroadRun openProject(const std::string& path);

  // The element table (".elm", "保存线路平面(元素法定义)数据") and the profile table (".i",
  // "保存线路纵坡数据") in the table's own file form; return the paths written.
  std::string saveElem(const std::string& path) const;
  std::string saveSlope(const std::string& path) const;
};

// The path with its extension replaced by `ext`; added when it has none, except to the name of
// a device or a pipe (/dev/full), which is written as it is named.
std::string withExtension(const std::string& path, const std::string& ext);
inline std::string roadProjectPath(const std::string& path) { return withExtension(path, ".rd"); }

}  // namespace kvt
