// kvtc gnss adjust3d / adjust2d: GNSS baseline network adjustment of a baseline text.
// kvtc gnss import / project list / export: baseline reports into extracted lines and the
// ".GA" project.
#include <algorithm>
#include <filesystem>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "gnss/gps_bl_net.h"
#include "gnss/gps_dm.h"
#include "gnss/gps_net.h"
#include "gnss/gps_point_errors.h"
#include "gnss/gps_vector.h"
#include "cli/cli_common.h"
#include "cli/cli_obs_stats.h"
#include "cli/cli_verbs.h"
#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"

namespace kvt::cli {

namespace {

// The command-line choices shared by adjust3d and adjust2d: readOptions fills them once, run
// applies them to the network, and the verbs read table and stats afterwards.
struct runOptions {
  bool robust = false;
  int scheme = 0;
  double times = 0.0;  // 0: keep the class's threshold
  bool scale = false, rotation = false, table = false;
  bool stats = false, obsTable = false;
  std::string file;
};

// The robust scheme by number or by name.
int schemeOf(const std::string& v) {
  // A scheme's index in this array is its number, so "huber" and "2" both give 2; the match is
  // exact after trimming, so "Huber" is refused.
  static const char* const kNames[5] = {"equivalent", "danish", "huber", "igg", "l1"};
  const std::string t = trim(v);
  for (int i = 0; i < 5; ++i)
    if (t == kNames[i] || t == std::string(1, static_cast<char>('0' + i))) return i;
  throw UsageError("--robust: expected a scheme 0-4 (equivalent, danish, huber, igg, l1), not " +
                   v);
}

// The table flag is read twice: obsTable comes from hasWord on it and table from has, and because
// run returns early when obsTable is set, the observations table wins when both are true.
runOptions readOptions(const std::vector<std::string>& args, Options options) {
  runOptions o;
  const Args a = parseArgs(args, options);
  o.obsTable = a.hasWord("table", "observations");
  o.stats = a.has("stats");
  o.file = oneInputFile(a);
  o.scale = a.has("scale");
  o.rotation = a.has("rotation");
  o.table = a.has("table");
  o.robust = a.has("robust");
  // Without --robust the scheme stays 0 and is never used, since run sets blunderType only on the
  // robust path.
  if (o.robust) o.scheme = schemeOf(a.value("robust"));
  o.times = robustTimes(a);
  return o;
}

// Runs the network, prints its input defects (exit 2) or returns −1 to go on.
template <class Net>
int run(Net& net, const runOptions& o, const std::vector<std::string>& lines) {
  // The data and the scale and rotation flags are set before adjust or adjustRobust is called,
  // because these calls run the adjustment itself.
  net.surveydata = lines;
  net.addScale = o.scale;
  net.addRotation = o.rotation;
  if (o.robust) {
    net.blunderType = o.scheme;
    net.adjustRobust(o.times, 0.0);
  } else {
    net.adjust();
  }
  // Input defects are reported before outinfo, so a network with bad lines prints no partial
  // report; the return value is what printInputErrors gives.
  if (!net.inputErrors.empty()) {
    // The message without its full stop, then the line it is about.
    TinputErrors errors = net.inputErrors;
    const std::string stop = "。";
    for (TinputError& e : errors) {
      if (e.text.size() >= stop.size() &&
          e.text.compare(e.text.size() - stop.size(), stop.size(), stop) == 0)
        e.text.erase(e.text.size() - stop.size());
      // Line numbers count from 1; a line of 0 or beyond the end of the input adds no text.
      if (e.line > 0 && static_cast<std::size_t>(e.line) <= lines.size())
        e.text += "：" + lines[static_cast<std::size_t>(e.line) - 1];
    }
    return printInputErrors(o.file, errors);
  }
  net.outinfo();
  // An adjustStatus of zero or below counts as failure; computationFailed is told whether table
  // output was asked for.
  if (net.adjustStatus <= 0) return computationFailed(net.runInfo, o.table || o.obsTable);
  if (o.obsTable)
    return netObsStats(net, net.obsLayout(), false, true) ? exitOk
                                                          : computationFailed(net.runInfo, true);
  // −1 is the "go on" sentinel: the verbs return any rc of 0 or more as the exit code.
  return -1;
}

// The statistics section after everything else the report prints (with --stats).
void printObsSection(TNetAdjust& net, const TobsLayout& layout, bool stats) {
  if (!stats) return;
  const std::size_t before = net.runInfo.size();
  netObsStats(net, layout, true, false);
  printLines(std::cout,
             std::vector<std::string>(net.runInfo.begin() + static_cast<std::ptrdiff_t>(before),
                                      net.runInfo.end()));
}

}  // namespace

constexpr Option kGnssAdjust3dOptions[] = {
    {"scale", "", "", "", "adds a scale parameter (default none)"},
    {"rotation", "", "", "", "adds three rotation parameters (default none)"},
    kRobustOption,
    kTimesOption,
    kStatsOption,
    {"table", "", "", "", "print only the point table"},
    kObservationsTableOption,
};
const Options gnssAdjust3dOptions{kGnssAdjust3dOptions};

int gnssAdjust3d(const std::vector<std::string>& args) {
  const runOptions o = readOptions(args, gnssAdjust3dOptions);
  const std::vector<std::string> lines = readInputLines(o.file);
  TGPSNetAdjust net;
  if (const int rc = run(net, o, lines); rc >= 0) return rc;
  if (o.table) {
    // gpsPointErrors gives one entry per point, in the same order as netPnts.
    const std::vector<coor_3> m = gpsPointErrors(net);
    std::cout << "name,X,Y,Z,mX_cm,mY_cm,mZ_cm\n";
    // approximateCoor stacks three unknowns per point, so point p's X, Y and Z sit in rows 3p,
    // 3p+1 and 3p+2 (point 2: rows 6 to 8); the table quotes the name with csvField, while the
    // report below prints it raw.
    for (int p = 0; p < net.pntSum; ++p) {
      std::cout << csvField(net.netPnts[p]);
      for (int k = 0; k < 3; ++k)
        std::cout << ',' << fmtNum(16, 4, net.approximateCoor[3 * p + k][0]);
      const coor_3& e = m[static_cast<std::size_t>(p)];
      std::cout << ',' << fmtNum(12, 2, e.x) << ',' << fmtNum(12, 2, e.y) << ','
                << fmtNum(12, 2, e.z) << '\n';
    }
    return exitOk;
  }
  printLines(std::cout, net.runInfo);
  // scaleColumn and rotationColumn give −1 when the parameter was not added; here Xt's scale value
  // is printed directly as ppm.
  if (const int c = net.scaleColumn(); c >= 0)
    std::cout << "尺度缩放k=" << fmtNum(12, 5, net.Xt[c][0]) << "ppm\n";
  // The three rotations take consecutive columns c, c+1 and c+2 of Xt.
  if (const int c = net.rotationColumn(); c >= 0)
    std::cout << "旋转角:εx=" << fmtNum(12, 3, net.Xt[c][0])
              << "\", εy=" << fmtNum(12, 3, net.Xt[c + 1][0])
              << "\", εz=" << fmtNum(12, 3, net.Xt[c + 2][0]) << "\"\n";
  for (int p = 0; p < net.pntSum; ++p) {
    std::cout << net.netPnts[p];
    for (int k = 0; k < 3; ++k)
      std::cout << ',' << fmtNum(16, 4, net.approximateCoor[3 * p + k][0]);
    std::cout << '\n';
  }
  printObsSection(net, net.obsLayout(), o.stats);
  return exitOk;
}

constexpr Option kGnssAdjust2dOptions[] = {
    {"scale", "", "", "", "adds a scale parameter (default none)"},
    {"rotation", "", "", "", "adds a rotation parameter (default none)"},
    kRobustOption,
    kTimesOption,
    kStatsOption,
    {"table", "", "", "", "print only the point table"},
    kObservationsTableOption,
};
const Options gnssAdjust2dOptions{kGnssAdjust2dOptions};

int gnssAdjust2d(const std::vector<std::string>& args) {
  const runOptions o = readOptions(args, gnssAdjust2dOptions);
  const std::vector<std::string> lines = readInputLines(o.file);
  TGPSBLNetAdjust net;
  if (const int rc = run(net, o, lines); rc >= 0) return rc;
  if (o.table) {
    const std::vector<coor_2> m = gpsPointErrors(net);
    std::cout << "name,B_dms,L_dms,mB,mL\n";
    for (int p = 0; p < net.pntSum; ++p) {
      // The plane network has two unknowns per point, B in row 2p and L in row 2p+1, given to
      // gpsDegToDmsText with 6 decimals.
      const double B = net.approximateCoor[2 * p][0], L = net.approximateCoor[2 * p + 1][0];
      const coor_2& e = m[static_cast<std::size_t>(p)];
      std::cout << csvField(net.netPnts[p]) << ',' << gpsDegToDmsText(B, 6) << ','
                << gpsDegToDmsText(L, 6) << ',' << fmtNum(12, 2, e.x) << ',' << fmtNum(12, 2, e.y)
                << '\n';
    }
    return exitOk;
  }
  printLines(std::cout, net.runInfo);
  // Unlike adjust3d, the scale value is multiplied by 1e6 before it is printed as ppm.
  if (const int c = net.scaleColumn(); c >= 0)
    std::cout << "尺度缩放dk=" << fmtNum(12, 4, net.Xt[c][0] * 1e6) << "ppm\n";
  // The single rotation is converted with kSecondsPerRadian and printed in seconds.
  if (const int c = net.rotationColumn(); c >= 0)
    std::cout << "旋转角dα=" << fmtNum(12, 5, net.Xt[c][0] * kSecondsPerRadian) << "\"\n";
  for (int p = 0; p < net.pntSum; ++p)
    std::cout << net.netPnts[p] << ',' << gpsDegToDmsText(net.approximateCoor[2 * p][0], 6) << ','
              << gpsDegToDmsText(net.approximateCoor[2 * p + 1][0], 6) << '\n';
  printObsSection(net, net.obsLayout(), o.stats);
  return exitOk;
}

namespace {

// The error_code overload returns false on a filesystem error instead of throwing; u8path reads
// the name as UTF-8.
bool fileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::u8path(path), ec);
}

// Opens a ".GA" project; a file that does not open is an input error naming it.
void openGa(TGPSDM& dm, const std::string& path) {
  std::string message;
  if (!dm.openProject(path, message)) throw InputError({path, 0, message});
  // A ".VCT" baseline text is read into the baseline table: its notes go to standard error.
  if (!message.empty()) std::cerr << message << '\n';
}

}  // namespace

constexpr Option kGnssImportOptions[] = {
    {"unit", "U", "cm2", "",
     "covariance unit of the lines: m2 (report values as they are) or cm2\n"
     "(times 10000)"},
    {"project", "P.GA", "", "",
     "adds the lines to the baseline table of the project (created when\n"
     "missing, saved through a temporary file); unchanged when a report\n"
     "fails (default: none)"},
};
const Options gnssImportOptions{kGnssImportOptions};

int gnssImport(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, gnssImportOptions);
  if (a.positional.size() < 2) throw UsageError("expected a report kind and at least one REPORT");
  // Kinds are matched exactly, so "LGO" is refused.
  static const std::pair<const char*, TreportKind> kKinds[] = {{"pinnacle", TreportKind::pinnacle},
                                                               {"lgo", TreportKind::lgo},
                                                               {"tgo", TreportKind::tgo},
                                                               {"cosa", TreportKind::cosa}};
  const TreportKind* kind = nullptr;
  for (const auto& k : kKinds)
    if (a.positional[0] == k.first) kind = &k.second;
  if (!kind)
    throw UsageError("report kind: expected pinnacle, lgo, tgo or cosa, not " + a.positional[0]);
  TextractParam p;
  const std::string unit = a.setting("unit");
  // unitFactor scales the covariances: m2 keeps them as they are, cm2 multiplies them by 10000.
  if (unit == "m2")
    p.unitFactor = 1.0;
  else if (unit == "cm2")
    p.unitFactor = 10000.0;
  else
    throw UsageError("--unit: expected m2 or cm2, not " + unit);
  const std::vector<std::string> reports(a.positional.begin() + 1, a.positional.end());
  const std::string project = a.value("project");
  if (!project.empty()) {
    // The extension is the text after the last dot, which must come after the last slash or
    // backslash: "a.b/net" is refused, while "net.ga" passes because upperAscii compares it as
    // ".GA".
    const std::size_t dot = project.find_last_of('.');
    const std::size_t slash = project.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        upperAscii(project.substr(dot)) != ".GA")
      throw UsageError("--project: expected a GNSS project file P.GA, not " + project);
  }
  // Each report path is compared with the project path before any file is opened.
  for (const std::string& r : reports) refuseSameFile(r, project, "a report");

  // The project is opened first: a damaged one stops before anything is read.
  TGPSDM dm;
  // A project file that does not exist yet leaves dm empty; saveProject creates it later.
  if (!project.empty() && fileExists(project)) openGa(dm, project);

  TextractResult out;
  // The reader accepts "-" for standard input; any other path must exist before readInputLines is
  // called.
  extractReports(*kind, reports, p, out, [](const std::string& path) {
    if (!fileExists(path) && path != "-") throw std::runtime_error("文件不存在");
    return readInputLines(path);
  });
  // The extracted lines go to standard output and every message to standard error, so standard
  // output holds only baseline lines.
  for (const std::string& line : out.lines) std::cout << fullVectorLine(line) << '\n';
  printLines(std::cerr, out.messages);
  for (const TinputError& e : out.errors) printInputError(e);
  // One failed report leaves the project unsaved, even when the other reports were read.
  if (hasInputErrors(out.errors)) {
    if (!project.empty()) std::cerr << project << ": 有报告文件没有读完，项目未修改\n";
    return exitUsage;
  }
  if (!project.empty()) {
    TinputErrors errors;
    // The printed lines are parsed again into baselines; a defect found here also returns before
    // the project is touched.
    const std::vector<tvectordata> baselines = readVectorLines(out.lines, errors);
    if (const int rc = printInputErrors(project, errors); rc != exitOk) return rc;
    // The count of imported records is reported after saving.
    const int n = dm.importRecords3D(baselines, false);
    try {
      // saveProject returns the path it wrote; any exception it throws becomes a message and
      // exitFailed.
      const std::string saved = dm.saveProject(project);
      std::cerr << saved << ": 添加了" << fmtNum(1, 0, n) << "条基线\n";
    } catch (const std::exception& e) {
      std::cerr << project << ": 项目保存失败（" << e.what() << "）\n";
      return exitFailed;
    }
  }
  return exitOk;
}

const Options gnssProjectOptions{};

int gnssProject(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, gnssProjectOptions);
  // "list" is the only subcommand and needs exactly one project path.
  if (a.positional.size() != 2 || a.positional[0] != "list")
    throw UsageError("expected: list P.GA");
  TGPSDM dm;
  openGa(dm, a.positional[1]);
  std::cout << "table,rows\n";
  // One CSV row per project table: its name and its stored row count.
  for (auto& [name, t] : dm.projectTables())
    std::cout << name << ',' << fmtNum(1, 0, t->storedRowCount()) << '\n';
  return exitOk;
}

constexpr Option kGnssExportOptions[] = {
    {"format", "F", "kvt", "",
     "kvt: this,that,DX,DY,DZ,Dxx,Dyy,Dzz,Dxy,Dxz,Dyz,sessn (commas);\n"
     "cosa: this that DX DY DZ Dxx Dyy Dzz Dxy Dxz Dyz;\n"
     "eygps: this that DX DY DZ Dxx Dxy Dxz Dyy Dyz Dzz"},
};
const Options gnssExportOptions{kGnssExportOptions};

int gnssExport(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, gnssExportOptions);
  if (a.positional.size() != 1) throw UsageError("expected one P.GA");
  const std::string f = a.setting("format");
  int format = 0;
  // The format names map to the numbers 0, 1 and 2 that vctOut takes.
  if (f == "kvt")
    format = 0;
  else if (f == "cosa")
    format = 1;
  else if (f == "eygps")
    format = 2;
  else
    throw UsageError("--format: expected kvt, cosa or eygps, not " + f);
  TGPSDM dm;
  openGa(dm, a.positional[0]);
  printLines(std::cout, dm.vctOut(format));
  return exitOk;
}

}  // namespace kvt::cli
