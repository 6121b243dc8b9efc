/*
 * Implements the tunnel data module, which ties the centre line, the design sections and the
 * analysis together. decomposeSurvey splits a text into sections and hands each to analyseSection.
 * analyseSection places the section on the centre line (or on an independent reference), turns the
 * points into offsets, reverses them when they run counter-clockwise, and passes on to
 * compareSection. compareSection picks a design section, builds it at the design elevation and
 * computes the values and areas. The centre-line queries re-read the project tables on every call.
 * showResult copies one result into the working tables, and openProject sets the folders that
 * designFor and designFromFile search.
 */
#include "tunnel/tp_dm.h"

#include "tunnel/tp_tables.h"

#include <filesystem>

#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "road/road_dm.h"
#include "storage/project_file.h"
#include "storage/table_xml.h"

namespace kvt {

// The columns follow Tcrossing: H and S of the crossing point, the measured point it follows (M_n)
// and the design row's `num` (D_belt).
Table makeCrossingTable() {
  return Table("ADO_secJD", {integerField("num", "序"), realField("H"), realField("S"),
                             integerField("M_n"), integerField("D_belt")});
}

Table makeScatteredTable() {
  return Table("ADO_scattered",
               {integerField("num", "序"), realField("X"), realField("Y"), realField("H"),
                realField("s", "偏距"), stringField("chn", 30, "里程"), realField("a", "超欠值")});
}

// Each table gets its schema here, once. ADO_designprofile and ADO_DCal share the design schema,
// and ADO_surveyProfile and ADO_SCal share the survey schema.
Ttpdm::Ttpdm()
    : ado_elm(makeElementTable()),
      ADO_i(makeProfileTable()),
      ADO_designprofile(makeDesignTable("ADO_designprofile")),
      ADO_g(makeRangeTable()),
      ADO_CHNdef(makeChainBreakTable()),
      ADO_surveyProfile(makeSurveyTable("ADO_surveyProfile")),
      ADO_SCal(makeSurveyTable("ADO_SCal")),
      ADO_DCal(makeDesignTable("ADO_DCal")),
      ADO_secJD(makeCrossingTable()),
      ADO_scattered(makeScatteredTable()),
      ADO_summary(makeSummaryTable()) {}

// The road project is opened before anything is assigned, so if openProject throws, none of the
// three tables has changed yet.
void Ttpdm::loadRoad(const std::string& roadPath) {
  TroadDM road;
  road.openProject(roadPath);
  ado_elm.assign(road.ado_elm);
  ADO_i.assign(road.ADO_i);
  ADO_CHNdef.assign(road.ADO_CHNdef);
}

// Rows are read from the table on every call, so each query sees the current table contents, at
// the cost of a full read per query.
TelmRows Ttpdm::elmRows() const { return readElmRows(ado_elm); }
TchnRows Ttpdm::chnRows() const { return readChnRows(ADO_CHNdef); }
TprofileRows Ttpdm::profileRows() const { return readProfileRows(ADO_i); }

std::optional<tPointBear> Ttpdm::queryRoadCoor(double chainage, double offset) const {
  return chainPoint(elmRows(), chainage, offset);
}

// -1 serves as the "not on any element" answer; a valid chainage cannot be told apart from it if
// it is itself -1.
double Ttpdm::queryRoadChainage(double x, double y) const {
  const auto st = chainReverse(elmRows(), coor_2{x, y});
  return st ? st->chainage : -1.0;
}

std::optional<double> Ttpdm::queryRoadHeight(double chainage) const {
  return kvt::queryRoadHeight(ADO_i, chainage);
}

std::optional<double> Ttpdm::chainageIner(const std::string& text, bool ignoreChain) const {
  return kvt::chainageIner(chnRows(), trim(text), ignoreChain);
}

std::optional<std::string> Ttpdm::chainageOuter(double chainage) const {
  return kvt::chainageOuter(chnRows(), chainage);
}

// An empty element table gives false without calling chnValid; otherwise only a chnValid result of
// 0 counts as lying on the line.
bool Ttpdm::onCentreLine(double chainage) const {
  const TelmRows rows = elmRows();
  return !rows.empty() && chnValid(rows, chainage) == 0;
}

// A design table needs at least two rows, because the elements are the rows after the first. With
// ranges present, despath is searched first, then projectFolder when it is non-empty and differs.
std::optional<TdesignRows> Ttpdm::designFor(double chainage, bool directDesign,
                                            std::string* file) const {
  const TrangeRows ranges = readRangeRows(ADO_g);
  if (directDesign || ranges.empty()) {
    TdesignRows rows = readDesignRows(ADO_designprofile);
    if (rows.size() < 2) return std::nullopt;
    if (file) *file = "ADO_designprofile";
    return rows;
  }
  // A file that is missing or unreadable is named in `file`, so the message can say which.
  std::string wanted;
  // Only this first search fills `wanted`, so the message names the file expected in despath even
  // when the second folder also fails.
  auto path = findDesignSection(ranges, chnRows(), chainage, despath, &wanted);
  if (!path && !projectFolder.empty() && projectFolder != despath)
    path = findDesignSection(ranges, chnRows(), chainage, projectFolder);
  if (!path) {
    if (file) *file = wanted;
    return std::nullopt;
  }
  // The file is loaded into a fresh table, so ADO_DCal itself stays untouched until showResult.
  Table t = makeDesignTable("ADO_DCal");
  try {
    loadTableFile(*path, t);
  } catch (const std::exception&) {
    if (file) *file = *path;
    return std::nullopt;
  }
  if (file) *file = *path;
  return readDesignRows(t);
}

// An absolute name is the only candidate; a relative one is tried in despath, then projectFolder.
// The first existing regular file decides the result: if it fails to load or has fewer than two
// rows, the later candidates are not tried.
std::optional<TdesignRows> Ttpdm::designFromFile(const std::string& name, std::string* file) const {
  namespace fs = std::filesystem;
  const std::string trimmed = trim(name);
  if (trimmed.empty()) return std::nullopt;
  std::vector<fs::path> candidates;
  if (isAbsoluteName(trimmed)) {
    candidates.push_back(fs::path(trimmed));
  } else {
    for (const std::string& folder : {despath, projectFolder})
      if (!folder.empty()) candidates.push_back(fs::path(folder) / trimmed);
  }
  for (const fs::path& p : candidates) {
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path count as "not a file" instead of
    // throwing.
    if (!fs::is_regular_file(p, ec)) continue;
    Table t = makeDesignTable("ADO_DCal");
    try {
      loadTableFile(p.string(), t);
    } catch (const std::exception&) {
      return std::nullopt;
    }
    TdesignRows rows = readDesignRows(t);
    if (rows.size() < 2) return std::nullopt;
    if (file) *file = p.string();
    return rows;
  }
  return std::nullopt;
}

TsectionResult Ttpdm::analyseSection(const TsectionText& section,
                                     const TanalyseOptions& opt) const {
  TsectionResult r;
  r.name = section.name;
  r.points = section.points;
  r.independent = opt.independent;
  r.firstLine = section.firstLine;
  TsectionRef ref;
  if (opt.independent) {
    // An independent section has no chainage (-1) and elevation 0; its reference comes from the
    // points themselves and is absent only when there are none.
    const auto ir = independentReference(r.points);
    if (!ir) {
      r.message = "断面没有测点";
      return r;
    }
    ref = *ir;
    r.placed = true;
    r.chainage = -1.0;
    r.elevation = 0.0;
  } else {
    std::optional<double> c;
    // With "*" the chainage comes from the mean X and Y of the points, projected back onto the
    // centre line. Example: points (10,0) and (20,0) give (15,0).
    if (section.chainageText == "*") {
      if (!r.points.empty()) {
        double mx = 0.0, my = 0.0;
        for (const TsurveyPoint& p : r.points) {
          mx += p.X / static_cast<double>(r.points.size());
          my += p.Y / static_cast<double>(r.points.size());
        }
        const auto st = chainReverse(elmRows(), coor_2{mx, my});
        if (st) c = roundTo(4, st->chainage);
      }
    } else {
      c = chainageIner(section.chainageText);
      // Both branches round to 4 decimals, so the printed and the continuous chainage agree at
      // that precision.
      if (c) c = roundTo(4, *c);
    }
    if (!c || !onCentreLine(*c)) {
      r.message = "断面 " + section.name + " 的里程不在线路中线上，未计算";
      return r;
    }
    r.chainage = *c;
    r.placed = true;
    r.printed = chainageOuter(*c).value_or(std::string());
    // A missing elevation is kept and makes compareSection stop with its own message.
    r.elevation = queryRoadHeight(*c);
    const auto centre = queryRoadCoor(*c, 0.0);
    if (!centre) {
      r.placed = false;
      r.message = "断面 " + section.name + " 的里程不在线路中线上，未计算";
      return r;
    }
    ref = {centre->x, centre->y, centre->b};
  }
  // The returned signed area tells the direction: negative means counter-clockwise, and then the
  // points are reversed when autoClockWise is set.
  const double area = sectionToOffsets(r.points, ref);
  if (area < 0 && opt.autoClockWise) {
    reverseSection(r.points, false);
    r.turned = true;
  }
  compareSection(r, opt);
  return r;
}

void Ttpdm::compareSection(TsectionResult& r, const TanalyseOptions& opt) const {
  // Reset first, so an early return below leaves compared false even for a reused result.
  r.compared = false;
  if (!r.elevation) {
    r.message = "断面 " + r.name + " 处没有设计标高，未计算";
    return;
  }
  std::string file;
  // A chosen file overrides both directDesign and the range table.
  const auto design = opt.chosenDesign.empty() ? designFor(r.chainage, opt.directDesign, &file)
                                               : designFromFile(opt.chosenDesign, &file);
  if (!design) {
    r.message = kNoDesignSection;
    // `file` is non-empty only when a particular file was expected, so the message names it only
    // then.
    if (!file.empty()) r.message += "（设计断面文件 " + file + " 不存在或不能读取）";
    return;
  }
  r.design = *design;
  r.designFile = file;
  // The design must be built at the elevation before values and areas are computed against it;
  // message is cleared only after both succeed.
  buildDesignSection(r.design, *r.elevation);
  r.values = overUnderValues(r.points, r.design, &r.elementNums, &r.footAzimuths);
  r.areas = overUnderAreas(r.points, r.design, opt.firstLastPointToNearestLine);
  r.compared = true;
  r.message.clear();
}

TsectionResult Ttpdm::compareProfile(const TsurveyPoints& points, const std::string& name,
                                     std::optional<double> elevation,
                                     const TanalyseOptions& opt) const {
  TsectionResult r;
  r.name = name;
  r.points = points;
  // Sorting by `num` gives the order that the clockwise test and the analysis rely on.
  sortByNum(r.points);
  const auto c = chainageIner(name, true);
  r.chainage = c ? roundTo(4, *c) : -1.0;
  r.placed = c.has_value();
  if (c) r.printed = chainageOuter(*c).value_or(std::string());
  // An elevation passed in wins over the road's design height; without a chainage and without a
  // passed elevation, the elevation stays empty.
  r.elevation = elevation ? elevation : (c ? queryRoadHeight(*c) : std::nullopt);
  if (opt.autoClockWise && sectionSignedArea(r.points) < 0) {
    reverseSection(r.points, false);
    r.turned = true;
  }
  // Without a chainage only the range table cannot choose a design. With directDesign, a chosen
  // file or no ranges, the comparison goes ahead at chainage -1.
  if (!c && !opt.directDesign && opt.chosenDesign.empty() && !readRangeRows(ADO_g).empty()) {
    r.message = "断面 " + name + " 的里程不在线路的断链表内，未计算";
    return r;
  }
  compareSection(r, opt);
  return r;
}

std::vector<TsectionResult> Ttpdm::decomposeSurvey(const std::vector<std::string>& lines,
                                                   const TanalyseOptions& opt,
                                                   TinputErrors& errors) const {
  std::vector<TsectionResult> out;
  for (const TsectionBlock& b : splitSections(lines)) {
    const TsectionText s = readSectionText(lines, b, opt.independent, errors);
    // Sections without points are skipped, so there can be fewer results than blocks, while
    // `errors` collects across all of them.
    if (s.points.empty()) continue;
    out.push_back(analyseSection(s, opt));
  }
  return out;
}

void Ttpdm::showResult(const TsectionResult& r) {
  // The analysed points: X holds the nearest design element, Y the direction (d.mmss) from
  // the point to its foot on the design line.
  TsurveyPoints shown = r.points;
  // Only a display copy is changed, and only when there is one element number per point; otherwise
  // the raw X and Y are written.
  if (r.compared && r.elementNums.size() == shown.size()) {
    for (std::size_t i = 0; i < shown.size(); ++i) {
      shown[i].X = r.elementNums[i];
      shown[i].Y = roundTo(6, rad2dmsC(r.footAzimuths[i], true));
    }
  }
  writeSurveyRows(ADO_SCal, shown);
  writeDesignRows(ADO_DCal, r.design);
  // The crossings are numbered from 1 in their order in the result.
  Table::UpdateGuard guard(ADO_secJD);
  ADO_secJD.emptyTable();
  int k = 0;
  for (const Tcrossing& c : r.areas.crossings)
    ADO_secJD.appendStoredRow({Value(static_cast<std::int64_t>(++k)), Value(c.p.H), Value(c.p.S),
                               Value(static_cast<std::int64_t>(c.M_n)),
                               Value(static_cast<std::int64_t>(c.D_belt))});
}

std::string Ttpdm::saveProject(const std::string& path) {
  // The extension is forced to ".tp", and the path actually written is returned.
  const std::string target = withExtension(path, ".tp");
  kvt::saveProject(target, projectPieces());
  return target;
}

std::string Ttpdm::projectFileBytes(const std::string& path) {
  return kvt::projectBytes(path, projectPieces());
}

// This order is the container's order, and openProject lists the same tables in the same order;
// the two must change together.
std::vector<ProjectPiece> Ttpdm::projectPieces() {
  return {{&ado_elm, nullptr},
          {&ADO_i, nullptr},
          {&ADO_designprofile, nullptr},
          {&ADO_g, nullptr},
          {&ADO_CHNdef, nullptr}};
}

void Ttpdm::openProject(const std::string& path) {
  kvt::openProject(path, {{&ado_elm, nullptr},
                          {&ADO_i, nullptr},
                          {&ADO_designprofile, nullptr},
                          {&ADO_g, nullptr},
                          {&ADO_CHNdef, nullptr}});
  // Both folders are set only after the open returns, so a failed open leaves them unchanged.
  despath = std::filesystem::path(path).parent_path().string();
  projectFolder = despath;
}

}  // namespace kvt
