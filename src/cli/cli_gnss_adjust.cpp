// kvtc gnss adjust: the GNSS module's own adjustment runs on a project (.GA), or on a baseline
// text with a known-point list.
#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/cli_obs_stats.h"
#include "cli/cli_verbs.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "gnss/gps_batch_report.h"
#include "gnss/gps_dm.h"
#include "gnss/gps_runs.h"

namespace kvt::cli {

namespace {

// Known points of --known: "name,X,Y,Z" (m) or "name,B,L,H" (d.mmss, m) lines into
// "5三维地心固定坐标" records. A line that is not four fields of a name and three numbers stops
// the verb with the file and the line.
void readKnown(TGPSDM& dm, const std::string& path) {
  // Each line of the file is one candidate record; blank lines are skipped but still counted, so
  // the line number given with an error is the line's place in the file.
  const std::vector<std::string> lines = readInputLines(path);
  int added = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (trim(lines[i]).empty()) continue;
    const TStrings f = splitAuto(lines[i]);
    // Exactly four fields are required, so a fifth column or a missing one stops the read at that
    // line.
    if (f.size() != 4)
      badInput(path, static_cast<int>(i + 1),
               "已知点应为 点名,X,Y,Z 或 点名,B,L,H 四项：" + lines[i]);
    double v[3];
    // Fields 1 to 3 are trimmed and must parse as numbers; NaN or infinity is rejected as well as
    // text.
    for (int k = 0; k < 3; ++k)
      if (!tryTxtToFloat(trim(f[static_cast<std::size_t>(k + 1)]), v[k]) || !std::isfinite(v[k]))
        badInput(path, static_cast<int>(i + 1), "已知点坐标不是数：" + lines[i]);
    const std::string name = trim(f[0]);
    if (name.empty()) badInput(path, static_cast<int>(i + 1), "已知点没有点名：" + lines[i]);
    // Coordinates are stored as read, with no conversion here; a repeated name appends another
    // row, since names are not compared.
    dm.ADO_knwnpnt.appendStoredRow({std::string(kFixed3D), name, v[0], v[1], v[2]});
    ++added;
  }
  // A file of blank lines only adds nothing and is reported as having no data.
  if (added == 0) noData(path);
}

void printTable(const TGPSDM& dm, const std::string& which, bool threeD) {
  // A cell that does not hold a double, such as an empty one, prints as 0 with the given decimals.
  auto num = [](const Table& t, int r, const char* f, int dec) {
    const Value& v = t.storedValue(r, t.fieldIndex(f));
    const double* d = std::get_if<double>(&v);
    return fmtNum(1, dec, d ? *d : 0.0);
  };
  // The name goes through csvField so a comma inside it keeps the row's column count.
  auto name = [](const Table& t, int r) {
    return csvField(valueToText(t.storedValue(r, t.fieldIndex("pntName"))));
  };
  if (which == "xyz") {
    const Table& t = dm.ADO_XYZ;
    std::cout << "name,X,Y,Z,mx_mm,my_mm,mz_mm\n";
    for (int r = 0; r < t.storedRowCount(); ++r)
      std::cout << name(t, r) << ',' << num(t, r, "X", 4) << ',' << num(t, r, "Y", 4) << ','
                << num(t, r, "Z", 4) << ',' << num(t, r, "mx", 2) << ',' << num(t, r, "my", 2)
                << ',' << num(t, r, "mz", 2) << '\n';
  } else if (which == "blh") {
    // B and L are d.mmss numbers, so ten decimals keep fractions of a second: 30.1234567890 is
    // 30°12'34.567890".
    const Table& t = dm.ADO_BLH;
    std::cout << "name,B_dms,L_dms,H\n";
    for (int r = 0; r < t.storedRowCount(); ++r)
      std::cout << name(t, r) << ',' << num(t, r, "B", 10) << ',' << num(t, r, "L", 10) << ','
                << num(t, r, "H", 4) << '\n';
  } else {
    // The else branch serves "grid": a 3D run prints ado_gxy, a 2D run ADO_cxy, with the same
    // columns.
    const Table& t = threeD ? dm.ado_gxy : dm.ADO_cxy;
    std::cout << "name,x,y,Mx_mm,My_mm,E_mm,F_mm\n";
    for (int r = 0; r < t.storedRowCount(); ++r)
      std::cout << name(t, r) << ',' << num(t, r, "x", 4) << ',' << num(t, r, "y", 4) << ','
                << num(t, r, "Mx", 2) << ',' << num(t, r, "My", 2) << ',' << num(t, r, "E", 2)
                << ',' << num(t, r, "F", 2) << '\n';
  }
}

}  // namespace

// Each entry gives the option's name, its value placeholder, a default, a unit and the help text
// that parseArgs and the usage text use.
constexpr Option kGnssAdjustOptions[] = {
    {"3d", "", "", "", "three-dimensional run (default)"},
    {"constrained", "", "", "", "held at every known geocentric point of the project (default)"},
    {"free", "", "", "",
     "free network: the start of the first baseline held at (0, 0, 0); no grid"},
    {"datum", "NAME", "", "", "held at the one known geocentric point NAME"},
    {"2d", "", "", "", "two-dimensional run on the grid"},
    {"derived", "", "", "",
     "grid baselines derived from the three-dimensional ones (default; needs a\n"
     "known geocentric point)"},
    {"direct", "", "", "", "the project's two-dimensional baseline table"},
    {"scale", "", "", "",
     "adds a scale unknown (ppm; 3D with more than two known points, 2D with\n"
     "more than one) (default none)"},
    {"rotation", "", "", "",
     "adds three rotation unknowns (3D) or one (2D), in arc seconds (default\n"
     "none)"},
    kStatsOption,
    {"table", "T", "", "",
     "print only a result table: xyz, blh or grid (2D: grid only), or\n"
     "observations (the statistics of the observations)"},
    {"save-net", "FILE", "", "",
     "writes the network result file (grid coordinates and their covariance\n"
     "in m2) of the run"},
    {"report", "OUT", "", "",
     "writes the batch report of the GNSS window (every part, values at their\n"
     "columns' decimals) as a document (.docx) or a workbook (.xlsx)"},
    {"vct", "FILE", "", "",
     "a baseline text (this,that,dx,dy,dz,dxx,dyy,dzz,dxy,dxz,dyz[,session])\n"
     "instead of a project; precision 5 mm + 1 ppm, Y constant 500000 m"},
    {"known", "FILE", "", "",
     "known points, lines name,X,Y,Z (m) or name,B,L,H (d.mmss, m; WGS84)"},
    {"ellipsoid", "E", "", "",
     "ellipsoid of the grid: WGS84, BJ54, GDZ80, ITRF or 2000 (default WGS84)"},
    {"cm", "D.MMSS", "", "d.mmss", "central meridian (default: the mean longitude of the points)"},
};
const Options gnssAdjustOptions{kGnssAdjustOptions};

namespace {

// The run's options, checked.
TGPSRunOptions readRunOptions(const Args& a) {
  // With neither flag the run is three-dimensional.
  if (a.has("3d") && a.has("2d")) throw UsageError("--3d and --2d exclude each other");
  TGPSRunOptions o;
  o.threeD = !a.has("2d");
  // At most one datum option may be given; with none, o.datum keeps its default, which loadInput
  // compares with Tdatum3D::asGiven.
  const int datums =
      (a.has("free") ? 1 : 0) + (a.has("datum") ? 1 : 0) + (a.has("constrained") ? 1 : 0);
  if (datums > 1) throw UsageError("--free, --datum and --constrained exclude each other");
  // The datum options belong to 3D runs only, so any of them together with --2d is refused.
  if (!o.threeD && datums > 0) throw UsageError("--free, --datum and --constrained need --3d");
  if (a.has("derived") && a.has("direct"))
    throw UsageError("--derived and --direct exclude each other");
  // Both grid baseline sources are 2D-only; a 2D run without --direct leaves direct2D false, the
  // derived source.
  if (o.threeD && (a.has("derived") || a.has("direct")))
    throw UsageError("--derived and --direct need --2d");
  // --constrained sets nothing, since it is the default datum.
  if (a.has("free")) o.datum = Tdatum3D::free;
  if (a.has("datum")) {
    o.datum = Tdatum3D::one;
    o.datumName = trim(a.value("datum"));
    if (o.datumName.empty()) throw UsageError("--datum: expected a point name");
  }
  o.direct2D = a.has("direct");
  o.scale = a.has("scale");
  o.rotation = a.has("rotation");
  // The value is read even when --table is absent; it is only checked when the option is present.
  const std::string table = a.value("table");
  if (a.has("table") && table != "xyz" && table != "blh" && table != "grid" &&
      table != "observations")
    throw UsageError("--table: expected xyz, blh, grid or observations, not " + table);
  // A 2D run has no xyz or blh table, so only grid and observations pass.
  if (!o.threeD && a.has("table") && table != "grid" && table != "observations")
    throw UsageError("--table " + table + ": a two-dimensional run has only the grid table");
  return o;
}

// The project, or the baseline text with its known points, into `dm`; returns the input's
// name, or nothing after printing the input errors (exit status in `status`).
std::optional<std::string> loadInput(const Args& a, const TGPSRunOptions& o, TGPSDM& dm,
                                     int& status) {
  // Project input: the options that describe a baseline text are refused here.
  if (!a.has("vct")) {
    if (a.has("known") || a.has("ellipsoid") || a.has("cm"))
      throw UsageError("--known, --ellipsoid and --cm go with --vct");
    const std::string input = oneInputFile(a);
    std::string message;
    if (!dm.openProject(input, message)) throw InputError({input, 0, message});
    if (!message.empty()) std::cerr << message << '\n';
    return input;
  }
  // A baseline text and a project file cannot be given together.
  if (!a.positional.empty()) throw UsageError("expected either P.GA or --vct, not both");
  // Only a 3D run with the default datum needs known points; --free, --datum and 2D runs go on
  // without --known.
  if (!a.has("known") && o.datum == Tdatum3D::asGiven && o.threeD)
    throw UsageError("--vct needs --known POINTS (or --free)");
  const std::string input = a.value("vct");
  std::optional<double> cm;
  // --cm is read as a number in d.mmss; without it the optional stays empty and the help's mean
  // longitude applies.
  if (a.has("cm")) cm = a.number("cm", 0.0);
  dm.newProjectParams(cm, 0.0, 500000.0);
  if (a.has("ellipsoid")) {
    const std::string e = trim(a.value("ellipsoid"));
    // The name is checked against the known ellipsoids but stored as typed, after trimming.
    if (!ellipseHintOf(e))
      throw UsageError("--ellipsoid: expected WGS84, BJ54, GDZ80, ITRF or 2000, not " + e);
    dm.setParamName(dm.paramRow(kParamEllipse), e);
  }
  TinputErrors errors;
  const int n = dm.loadVectorFromTXT(readInputLines(input), errors);
  // The status goes back through `status`, so the caller returns the one printInputErrors chose; a
  // text that reads cleanly but holds no baseline stops at noData.
  if (status = printInputErrors(inputName(input), errors); status != exitOk) return std::nullopt;
  if (n == 0) noData(input);
  // Known points are appended after the baselines have been loaded.
  if (a.has("known")) readKnown(dm, a.value("known"));
  return input;
}

// --report: the batch report of the window with every part ticked (the same function writes
// both). exitOk when written.
int writeRunReport(const Args& a, TGPSDM& dm, const TGPSRuns& run,
                   std::vector<std::string>& report) {
  std::vector<std::string> runLines;
  for (const TrunLine& l : run.adjustingInfo) runLines.push_back(l.text);
  // A default-constructed TbatchParts is passed, which the comment above describes as every part
  // ticked.
  const office::TExportResult r =
      writeBatchReportFile(dm, TbatchParts{}, runLines, a.value("report"));
  if (!r.ok) {
    std::cerr << "kvtc gnss adjust: " << r.error << '\n';
    return exitFailed;
  }
  // The note is added only without --table, so a table run keeps standard output to CSV rows.
  if (!a.has("table")) report.push_back("批量报表已输出到 " + a.value("report"));
  return exitOk;
}

}  // namespace

int gnssAdjust(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, gnssAdjustOptions);
  const TGPSRunOptions o = readRunOptions(a);
  const std::string table = a.value("table");
  TGPSDM dm;
  int status = exitOk;
  // loadInput either throws a usage or input error, returns nothing with `status` set, or returns
  // the input path.
  const std::optional<std::string> input = loadInput(a, o, dm, status);
  if (!input) return status;
  // Both outputs are checked against the input path before the run, so nothing is computed for an
  // output that names the input.
  if (a.has("save-net")) refuseSameFile(*input, a.value("save-net"));
  if (a.has("report")) refuseSameFile(*input, a.value("report"));

  TGPSRuns run(dm);
  const bool ok = run.adjust(o);
  std::vector<std::string> report;
  // The run's lines are gathered before the success test, so a failed adjustment still reports
  // what it did.
  for (const TrunLine& l : run.adjustingInfo) report.push_back(l.text);
  if (!ok) return computationFailed(report, a.has("table"));
  // The batch report is written before any table output; if that write fails, nothing is printed
  // on standard output.
  if (a.has("report"))
    if (const int rc = writeRunReport(a, dm, run, report); rc != exitOk) return rc;
  // The observations table returns here, before the grid check and before --save-net.
  if (table == "observations") {
    TobsStats s;
    if (!run.observationStats(s)) return computationFailed(run.obsStatsReport(), true);
    std::vector<std::string> names(s.obs.size());
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = run.readableObservation(i);
    printObsTable(std::cout, s, names);
    return exitOk;
  }
  // In 3D, every table except xyz needs the grid conversion, which is done only with a known
  // geocentric point; a 2D run is not checked here.
  if (o.threeD && a.has("table") && table != "xyz" && !run.gridDone) {
    report.push_back("没有已知地心坐标点，不能转换到高斯平面坐标系");
    return computationFailed(report, true);
  }
  if (a.has("save-net")) {
    std::string message;
    if (!run.saveNetResult(a.value("save-net"), message)) {
      // The report stays where it belongs, with the failed write at its end; that is said on
      // standard error as well, where a script looks for it.
      report.push_back(message);
      // With --table the report goes to standard error so standard output holds no partial table;
      // without it the report stays on standard output and the message is repeated on standard
      // error.
      printLines(a.has("table") ? std::cerr : std::cout, report);
      if (!a.has("table")) std::cerr << message << '\n';
      return exitFailed;
    }
  }
  // --table prints only the chosen CSV table; otherwise the run's lines follow, with the
  // observation statistics after them under --stats.
  if (a.has("table")) {
    printTable(dm, table, o.threeD);
  } else {
    printLines(std::cout, report);
    if (a.has("stats")) printLines(std::cout, run.obsStatsReport());
  }
  return exitOk;
}

}  // namespace kvt::cli
