// kvtc tunnel: a ".tp" project from a road project and a design section, and the over/under-
// break analysis of measured section text against it.
#include <filesystem>
#include <iostream>

#include "cli/cli_common.h"
#include "cli/cli_verbs.h"
#include "foundations/fields.h"
#include "foundations/files.h"
#include "foundations/numtext.h"
#include "road/road_dm.h"
#include "storage/file_io.h"
#include "storage/table_xml.h"
#include "tunnel/tp_dm.h"
#include "tunnel/tp_tables.h"

namespace kvt::cli {

namespace {

// Loads the road project into dm. Any exception from loadRoad becomes a UsageError made of
// kRoadOpenFailed, a space and the exception text. A road that loads but has fewer than two stored
// element rows is also refused, so every caller can rely on an element table of at least two rows.
void loadRoadInto(Ttpdm& dm, const std::string& path) {
  try {
    dm.loadRoad(path);
  } catch (const std::exception& e) {
    throw UsageError(std::string(kRoadOpenFailed) + " " + e.what());
  }
  if (dm.ado_elm.storedRowCount() < 2) throw UsageError(path + ": 线路没有元素，不能查询");
}

// Opens a .tp project into dm. An exception becomes a UsageError made of kOpenProjectFailed
// followed directly by the exception text. The element-row check is left to the caller:
// tunnelAnalyse makes it with its own message.
void openTunnel(Ttpdm& dm, const std::string& path) {
  try {
    dm.openProject(path);
  } catch (const std::exception& e) {
    throw UsageError(std::string(kOpenProjectFailed) + e.what());
  }
}

// Formats v through fmtNum with width 20 and the given decimals. The verbs below use 4 decimals
// for chainages, areas and coordinates, and 3 for the extreme and mean over/under values.
std::string num(int decimals, double v) { return fmtNum(20, decimals, v); }

}  // namespace

// The help texts of --design and --from describe the text that parseDesignLines reads and the
// chainage that tunnelNew checks.
constexpr Option kTunnelNewOptions[] = {
    {"road", "FILE", "", "",
     "the road project whose element table, profile and chainage breaks\n"
     "the sections are placed with"},
    {"design", "FILE", "", "",
     "the design section, lines num,type,H,S,R,a: type P (start point),\n"
     "L (straight to H,S), DL (straight by R = dS, a = dH), R (arc about the\n"
     "centre H,S, a = clockwise sweep d.mmss), TR (arc tangent to the arc\n"
     "before, radius R, sweep a); H, S in m relative to the design elevation"},
    {"from", "CHAINAGE", "", "",
     "printed chainage from which the section applies (default: the start\n"
     "of the road)"},
};
const Options tunnelNewOptions{kTunnelNewOptions};

// Checks the arguments, loads the road, parses the design text and settles the start chainage. It
// then refuses paths that would overwrite an input, fills the design-profile and range tables of
// dm, and writes the .DES file and the project together. It returns the printInputErrors status
// when the design text has errors, exitFailed when writing fails, and otherwise the status of
// finishOutput.
int tunnelNew(const VerbArgs& args) {
  const Args a = parseArgs(args, tunnelNewOptions);
  if (a.positional.size() != 1) throw UsageError("expected one project file PROJECT.tp");
  if (!a.has("road")) throw UsageError("--road is required");
  if (!a.has("design")) throw UsageError("--design is required");
  Ttpdm dm;
  // The road is loaded before the design file is read, so a bad road is reported before any
  // design-line errors.
  loadRoadInto(dm, a.value("road"));
  const std::string designPath = a.value("design");
  const TdesignText design = parseDesignLines(readInputLines(designPath));
  if (!design.errors.empty()) {
    TinputErrors errors;
    // Each design error is a pair; both parts are copied into the input-error list, which then
    // reports every bad line at once.
    for (const auto& e : design.errors) errors.push_back({e.first, e.second});
    return printInputErrors(inputName(designPath), errors);
  }
  // A design text with one row or none counts as having no data.
  if (design.rows.size() < 2) noData(designPath);
  std::string from;
  if (a.has("from")) {
    from = trim(a.value("from"));
    // A given --from is trimmed and must be a printed chainage that chainageIner accepts.
    if (!dm.chainageIner(from)) throw UsageError("--from: 里程 " + from + " 不在线路的断链表内");
  } else {
    // Without --from, the printed form of the first chainage of the element range is used. If
    // there is no range, or chainageOuter gives no value, from stays empty.
    const auto range = elementRange(dm.elmRows());
    if (range) from = dm.chainageOuter(range->first).value_or(std::string());
  }
  // The project path is passed through withExtension with ".tp". The .DES file takes the same path
  // with its extension replaced.
  const std::string project = withExtension(a.positional[0], ".tp");
  // The design section file is a side output: it may no more replace an input than the project.
  const std::filesystem::path desFile = pathFromUtf8(project).replace_extension(".DES");
  const std::string des = utf8FromPath(desFile);
  // All four checks come before anything is written. Each one pairs an input (the road or the
  // design text) with an output (the project or the .DES file).
  refuseSameFile(a.value("road"), project, "the road project");
  refuseSameFile(a.value("road"), des, "the road project");
  refuseSameFile(designPath, project, "the design file");
  refuseSameFile(designPath, des, "the design file");
  writeDesignRows(dm.ADO_designprofile, design.rows);
  // The range table gets a single row: the start chainage and only the file name of the .DES. The
  // project therefore names its design section by a name relative to its own folder.
  writeRangeRows(dm.ADO_g, {{from, utf8FromPath(desFile.filename())}});
  try {
    // Written as one: both to temporary files first, the project renamed last, so a cut-off
    // run never leaves a new design file beside an old project.
    writeFilesReplacing(
        {{des, tableToXml(dm.ADO_designprofile)}, {project, dm.projectFileBytes(project)}});
    // The paths are printed in the order the help text promises: the project first, then the
    // design file.
    std::cout << project << "\n" << des << "\n";
  } catch (const std::exception& e) {
    std::cerr << "kvtc tunnel new: " << e.what() << "\n";
    return exitFailed;
  }
  return finishOutput("kvtc tunnel new");
}

// Both entries belong to the one --table option: the first is the bare flag, and the second is its
// optional word "points".
constexpr Option kTunnelAnalyseOptions[] = {
    {"table", "", "", "", "print only the section table"},
    {"table", "points", "", "", "print only the point table", true},
};
const Options tunnelAnalyseOptions{kTunnelAnalyseOptions};

int tunnelAnalyse(const VerbArgs& args) {
  // "--table" alone prints the sections, "--table points" the points.
  const Args a = parseArgs(args, tunnelAnalyseOptions);
  const bool points = a.hasWord("table", "points");
  // "points" implies table output, so the header and CSV rows below are used for both forms.
  const bool table = points || a.has("table");
  if (a.positional.size() != 2) throw UsageError("expected PROJECT.tp SECTIONS.txt");
  Ttpdm dm;
  openTunnel(dm, a.positional[0]);
  // A project with fewer than two stored element rows has no centre line for the sections to be
  // placed on.
  if (dm.ado_elm.storedRowCount() < 2)
    throw UsageError(a.positional[0] + ": 项目没有线路中线，不能分析");
  const std::string sectionsPath = a.positional[1];
  const std::vector<std::string> lines = readInputLines(sectionsPath);
  TinputErrors errors;
  // Every section block is decomposed before anything is printed. Any input error stops the verb
  // with the printInputErrors status, and no results are shown.
  const std::vector<TsectionResult> results = dm.decomposeSurvey(lines, {}, errors);
  if (!errors.empty()) return printInputErrors(inputName(sectionsPath), errors);
  if (results.empty()) noData(sectionsPath);

  // This stays true only while every section could be compared. A single skipped section makes the
  // exit status exitFailed, even though the other sections are printed.
  bool allCompared = true;
  std::string out;
  // A header line is written only in the two table modes; the text report has none.
  if (table)
    out += points ? "chainage,num,S,H,value_m\n"
                  : "chainage,over_m2,under_m2,max_over_m,max_under_m\n";
  for (const TsectionResult& r : results) {
    // A section named "*" is shown under its printed chainage instead.
    const std::string name = r.name == "*" ? r.printed : r.name;
    // A section that could not be compared is reported with the first line of its block and its
    // message, and is then left out of the output. For example, with three blocks where one lies
    // off the centre line, two sections are printed and the exit status is 1.
    if (!r.compared) {
      allCompared = false;
      printInputError({inputName(sectionsPath), r.firstLine, r.message});
      continue;
    }
    // When the areas were not computed, these stay empty. The CSV then has empty cells, and the
    // text report shows "-".
    const std::string over = r.areas.computed ? num(4, r.areas.over) : std::string();
    const std::string under = r.areas.computed ? num(4, r.areas.under) : std::string();
    if (table && points) {
      // One CSV row per measured point, under the section's name. The value cell is empty when the
      // point has no value.
      for (const TsurveyPoint& p : r.points)
        out += csvLine({name, std::to_string(p.num), num(4, p.S), num(4, p.H),
                        p.a ? num(4, *p.a) : std::string()}) +
               "\n";
    } else if (table) {
      // The rows of the tunnel window's summary table.
      out += csvLine(summaryFields(sectionSummary(r))) + "\n";
    } else {
      // The text report gives two lines per section: the chainage, design elevation and design
      // file, with a note when the points were turned clockwise; then the areas and the extreme
      // and mean values.
      out += "断面 " + name + ": 连续里程 " + num(4, r.chainage) + ", 设计标高 " +
             num(4, *r.elevation) + ", 设计断面 " + r.designFile +
             (r.turned ? ", 已转为顺时针" : "") + "\n";
      out += "  超挖面积(平米) " + (over.empty() ? std::string("-") : over) + "  欠挖面积(平米) " +
             (under.empty() ? std::string("-") : under) + "  最大超挖(m) " +
             num(3, r.values.maxOver) + "  最大欠挖(m) " + num(3, r.values.maxUnder) +
             "  平均超挖(m) " + num(3, r.values.meanOver) + "  平均欠挖(m) " +
             num(3, r.values.meanUnder) + "\n";
    }
  }
  // The whole report is built in one string and written after the loop. The messages for skipped
  // sections are therefore all printed before any of it.
  std::cout << out;
  const int rc = finishOutput("kvtc tunnel analyse");
  // A failure reported by finishOutput takes precedence. Otherwise the status is exitOk only when
  // every section was compared.
  return rc != exitOk ? rc : (allCompared ? exitOk : exitFailed);
}

}  // namespace kvt::cli
