// kvtc level: levelling.
//
//   kvtc level adjust [options] FILE     network adjustment of a levelling observation text
//   kvtc level import dini|gsi FILE      digital-level records as levelling observation text
//   kvtc level check [options] FILE      forward/backward check, route and loop closures
//   kvtc level net [options] FILE        the levelling module's own adjustment
#include <cmath>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/cli_obs_stats.h"
#include "cli/cli_report.h"
#include "cli/cli_verbs.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"
#include "levelling/level_dm.h"
#include "levelling/level_net.h"
#include "levelling/level_records.h"
#include "levelling/level_report.h"

namespace kvt::cli {

namespace {

int choice(const Args& a, const std::string& name, const std::vector<std::string>& words) {
  const std::string v = a.setting(name);
  for (std::size_t i = 0; i < words.size(); ++i)
    if (v == words[i]) return static_cast<int>(i);
  std::string list;
  for (std::size_t i = 0; i < words.size(); ++i)
    list += (i ? (i + 1 == words.size() ? " or " : ", ") : "") + words[i];
  throw UsageError("--" + name + ": expected " + list + ", not " + v);
}

// Point names are used as they stand; names with blanks around them are almost always typing
// slips, so they are pointed out.
TinputErrors blankNameWarnings(const std::vector<std::string>& lines) {
  TinputErrors out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (trim(lines[i]).empty()) continue;
    const TStrings f = splitStr(lines[i], ",");
    const std::size_t names = f.size() == 2 ? 1 : f.size() >= 3 ? 2 : 0;
    for (std::size_t k = 0; k < names; ++k)
      if (!f[k].empty() && trim(f[k]) != f[k])
        out.push_back({static_cast<int>(i) + 1,
                       "point name with blanks around it: \"" + f[k] + "\"",
                       inputSeverity::warning});
  }
  return out;
}

}  // namespace

constexpr Option kLevelAdjustOptions[] = {
    {"weight", "W", "s", "",
     "weights from station counts (n), section lengths (s) or squared lengths (s2)\n"},
    {"merge", "M", "weighted", "",
     "forward and backward runs: each as observed (raw), weighted mean (weighted)\n"
     "or plain mean (mean)"},
    {"sigma0", "M", "0.001", "m",
     "prior standard error of unit weight in m per km (per station with\n"
     "--weight n)"},
    {"no-overwrite", "", "", "",
     "keeps the raw observations of the text as they are (default: merged)"},
    kRobustOption,
    kTimesOption,
    kStatsOption,
    {"table", "", "", "", "print only the point table"},
    kObservationsTableOption,
};
const Options levelAdjustOptions{kLevelAdjustOptions};

int levelAdjust(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, levelAdjustOptions);
  const bool obsTable = a.hasWord("table", "observations");
  const std::string& file = oneInputFile(a);

  TlevelNetAdjust net;
  net.weightType = choice(a, "weight", {"n", "s", "s2"});
  net.useDataType = choice(a, "merge", {"raw", "weighted", "mean"});
  net.overwriteRaw = !a.has("no-overwrite");
  net.priorUnitWeight = positiveNumber(a, "sigma0");
  const bool robust = a.has("robust");
  if (robust) net.blunderType = robustScheme(a);
  const double times = robustTimes(a);

  const std::vector<std::string> lines = readInputLines(file);
  printInputErrors(file, blankNameWarnings(lines));
  net.surveydata = lines;
  if (robust)
    net.adjustRobust(times, 0.0);
  else
    net.adjust();
  if (!net.inputErrors.empty()) {
    // Each error quotes the line it is about.
    TinputErrors errors = net.inputErrors;
    for (TinputError& e : errors) e.text += ": " + lines[static_cast<std::size_t>(e.line) - 1];
    return printInputErrors(file, errors);
  }
  net.outinfo();
  if (net.adjustStatus <= 0) return computationFailed(net.runInfo, a.has("table") || obsTable);
  if (obsTable)
    return netObsStats(net, net.obsLayout(), false, true) ? exitOk
                                                          : computationFailed(net.runInfo, true);

  if (a.has("table")) {
    std::cout << "name,H,mH_mm\n";
    for (int i = 0; i < net.pntSum; ++i)
      std::cout << csvField(net.netPnts[i]) << ',' << fmtNum(12, 4, net.approximateCoor[i][0])
                << ',' << fmtNum(12, 2, net.heightError(i) * 1000.0) << '\n';
    return exitOk;
  }
  if (a.has("stats")) netObsStats(net, net.obsLayout(), true, false);
  printLines(std::cout, net.runInfo);
  return exitOk;
}

constexpr Option kLevelImportOptions[] = {
    {"per", "P", "station", "",
     "one observation line a station record (station) or a levelling line (line)\n"},
};
const Options levelImportOptions{kLevelImportOptions};

// kvtc level import dini|gsi FILE [--per station|line]
// Prints one observation line per station record (default) or per levelling line (GSI: per
// section between side sights). Every record line that could not be read is named on standard
// error as FILE:LINE; what was read is printed all the same and the exit status is then 2.
int levelImport(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, levelImportOptions);
  if (a.positional.size() != 2)
    throw UsageError("expected the record kind (dini or gsi) and one input file");
  const std::string& kind = a.positional[0];
  const std::string& file = a.positional[1];
  if (kind != "dini" && kind != "gsi")
    throw UsageError("unknown record kind " + kind + " (expected dini or gsi)");
  const std::string per = a.setting("per");
  if (per != "station" && per != "line")
    throw UsageError("--per: expected station or line, not " + per);
  const levelOutMode mode = per == "line" ? levelOutMode::perLine : levelOutMode::perStation;

  const std::vector<std::string> lines = readInputLines(file);
  const levelReadResult r = kind == "dini" ? readDiniM5(lines) : readLeicaGSI(lines);
  const TStrings out = kind == "dini" ? diniOutput(r.lines, mode) : gsiOutput(r.lines, mode);
  printLines(std::cout, out);
  std::cout.flush();
  return printInputErrors(file, r.messages);
}

namespace {

bool isProjectFile(const std::string& path) {
  return path.size() > 4 && upperAscii(path.substr(path.size() - 4)) == ".HTR";
}

// The levelling data of FILE: a ".htr" project (its tables as stored) or an observation text
// (read into the tables). Input errors of the text are printed; false when there were any.
bool loadLevelData(THDM& dm, const std::string& file, std::vector<std::string>& report) {
  if (isProjectFile(file)) {
    try {
      dm.openProject(file);
    } catch (const std::exception& e) {
      throw UsageError(std::string(kLevelOpenFailed) + " " + e.what());
    }
    dm.buildPnt(&report);
    dm.chkPairs();
    report.push_back(dm.modhLine());
    return true;
  }
  const std::vector<std::string> lines = readInputLines(file);
  TinputErrors errors = dm.readDataFromIn1ToDataset(lines, report);
  if (errors.empty()) return true;
  printInputErrors(file, errors);
  return false;
}

// M of --m or --grade (both: a usage error); the text's own M line or the default otherwise.
void levelPrecision(const Args& a, THoptions& opt) {
  if (a.has("m") && a.has("grade")) throw UsageError("give --grade or --m, not both");
  if (a.has("m")) {
    opt.preMh1km = positiveNumber(a, "m", 1.0);
    opt.grade = "其它";
  } else if (a.has("grade")) {
    const std::string g = a.value("grade");
    const auto m = gradeM(g);
    if (!m) throw UsageError("--grade: expected 二等, 城市二等, 三等, 四等 or 五等, not " + g);
    opt.grade = g;
    opt.preMh1km = *m;
  }
}

}  // namespace

constexpr Option kLevelCheckOptions[] = {
    {"grade", "NAME", "", "",
     "grade of the levelling: 二等, 城市二等, 三等, 四等, 五等 (M 1, 2, 3, 5,\n"
     "7.5 mm/km) (default: the text's M line, else 二等)"},
    {"m", "MM", "", "mm", "accidental error per km M in mm instead of a grade"},
    {"routes", "K", "", "",
     "route closures between benchmarks up to K apart in the point list\n"
     "(0: every pair; default 1)"},
    {"loops", "", "", "",
     "loop closures\n"
     "(neither --routes nor --loops: both, routes with K = 1)"},
    {"table", "", "", "", "print only the closures"},
};
const Options levelCheckOptions{kLevelCheckOptions};

// kvtc level check FILE [--grade NAME | --m MM] [--routes K] [--loops] [--table]
int levelCheck(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, levelCheckOptions);
  const std::string& file = oneInputFile(a);
  THDM dm;
  // Closures between benchmarks and of loops: both unless one of them is asked for.
  const bool any = a.has("routes") || a.has("loops");
  dm.opt.routes = !any || a.has("routes");
  dm.opt.loops = !any || a.has("loops");
  dm.opt.routeSpan = a.integer("routes", 1);
  if (dm.opt.routeSpan < 0) throw UsageError("--routes: expected 0 or more benchmarks");
  std::vector<std::string> report;
  levelPrecision(a, dm.opt);  // before reading: a text's M line counts only without them
  const double given = dm.opt.preMh1km;
  if (!loadLevelData(dm, file, report)) return exitUsage;
  if (a.has("m") || a.has("grade")) dm.opt.preMh1km = given;
  const TclosureSummary sum = dm.chkClosures();

  if (a.has("table")) {
    std::cout << "kind,route,w_mm,tol_mm,ok,length_km\n";
    for (const TclosureNode& n : dm.tree.nodes)
      std::cout << csvLine({n.loop ? "loop" : "route", joinStr(n.points, "→"),
                            fmtNum(12, 2, n.f * 1000.0), fmtNum(12, 2, n.tol), n.ok() ? "1" : "0",
                            fmtNum(12, 3, n.S)})
                << '\n';
    return exitOk;
  }
  // The reading's report, which ends with M_Δ, then the sections measured both ways.
  printLines(std::cout, report);
  const Table& wf = dm.WF;
  for (int r = 0; r < wf.storedRowCount(); ++r) {
    const Value& diff = wf.storedValue(r, wf.fieldIndex("diff"));
    if (isNull(diff)) continue;
    const Value& xa = wf.storedValue(r, wf.fieldIndex("xa"));
    const double d = std::get<double>(diff), t = std::get<double>(xa);
    std::cout << valueToText(wf.storedValue(r, wf.fieldIndex("this"))) << "→"
              << valueToText(wf.storedValue(r, wf.fieldIndex("that")))
              << " 较差:" << fmtNum(12, 2, d) << "mm 限差:" << fmtNum(12, 2, t) << "mm "
              << (std::fabs(d) > t ? "超限" : "合限") << '\n';
  }
  printLines(std::cout, dm.tree.exportAll());
  if (sum.count() > 0) std::cout << sum.caption() << sum.valueText() << " " << sum.label() << '\n';
  return exitOk;
}

constexpr Option kLevelNetOptions[] = {
    {"weight", "W", "s", "", "weights 1/n (n), 1/S (s) or 1/S² (s2)"},
    {"sigma0", "MM", "", "mm",
     "unit-weight error for the errors of heights, mm per km (per station\n"
     "with --weight n) (default: the a-posteriori one)"},
    {"corrections", "C", "", "",
     "a .htr project's gravity points: gravity computes the normal gravity\n"
     "and anomalies, parallel and anomaly correct the runs for the\n"
     "non-parallelism of level surfaces and the gravity anomaly before the\n"
     "adjustment (default none)"},
    kStatsOption,
    {"table", "", "", "", "print only the height table"},
    kObservationsTableOption,
    {"report", "OUT", "", "",
     "also write the levelling window's batch report (批量报表, every part)\n"
     "as a document (.docx) or a workbook (.xlsx)"},
};
const Options levelNetOptions{kLevelNetOptions};

// kvtc level net FILE [--weight n|s|s2] [--sigma0 MM] [--corrections gravity,parallel,anomaly]
//                [--report OUT.docx|OUT.xlsx]
int levelNet(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, levelNetOptions);
  const bool obsTable = a.hasWord("table", "observations");
  const std::string& file = oneInputFile(a);
  const bool reportExcel = a.has("report") && officeKindOf("report", a.value("report"));
  THDM dm;
  dm.opt.Qtype = choice(a, "weight", {"n", "s", "s2"}) + 1;
  if (a.has("sigma0")) dm.opt.sigmaGiven = positiveNumber(a, "sigma0", 1.0);
  bool gravity = false, parallel = false, anomaly = false;
  if (a.has("corrections")) {
    for (const std::string& c : splitStr(a.value("corrections"), ",")) {
      if (c == "gravity")
        gravity = true;
      else if (c == "parallel")
        parallel = true;
      else if (c == "anomaly")
        anomaly = true;
      else
        throw UsageError("--corrections: expected gravity, parallel or anomaly, not " + c);
    }
    if (!isProjectFile(file))
      throw UsageError("--corrections needs the gravity points of a .htr project");
  }
  std::vector<std::string> report;
  if (!loadLevelData(dm, file, report)) return exitUsage;
  if (gravity) dm.calcGravityAnomaly();
  if (parallel || anomaly) {
    dm.opt.corrNormal = parallel;
    dm.opt.corrAnomaly = anomaly;
    dm.opt.corrApply = true;
    report.push_back("水准面不平行改正的测段数:" + fmtNum(12, 0, dm.levelSurfaceCorrection()));
    dm.chkPairs();  // the sections from the corrected runs
  }
  const bool ok = dm.adjust();
  std::vector<std::string> info = report;
  info.insert(info.end(), dm.AdjustingInfo.begin(), dm.AdjustingInfo.end());
  if (!ok) return computationFailed(info, a.has("table") || obsTable);
  if (a.has("report")) {
    // The window's "批量报表" with every part ticked.
    const TofficeRun run =
        writeBatchReport(batchReportParts(dm, TbatchReportParts{}), reportExcel, a.value("report"));
    if (!run.ok) throw std::runtime_error(run.error);
  }
  if (obsTable) {
    if (dm.obsStats.obs.empty()) return computationFailed(dm.obsStatsInfo, true);
    std::vector<std::string> names(dm.obsStats.obs.size());
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = dm.readableObservation(i);
    printObsTable(std::cout, dm.obsStats, names);
    return exitOk;
  }

  std::vector<std::string> rows;
  for (const std::string& name : dm.pnt) {
    const int r = dm.H.find("pntname", Value(name));
    if (r < 0) continue;
    const Value& h = dm.H.cell(r, "H");
    const Value& mh = dm.H.cell(r, "mh");
    rows.push_back(csvLine({name, fmtNum(20, 5, std::get<double>(h)),
                            fmtNum(20, 2, isNull(mh) ? 0.0 : std::get<double>(mh))}));
  }
  if (a.has("table")) {
    std::cout << "name,H,mh_mm\n";
    printLines(std::cout, rows);
    return exitOk;
  }
  printLines(std::cout, info);
  std::cout << "高程表:点名,高程(m),误差(mm)\n";
  printLines(std::cout, rows);
  if (a.has("stats")) printLines(std::cout, dm.obsStatsInfo);
  return exitOk;
}

}  // namespace kvt::cli
