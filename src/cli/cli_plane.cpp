// kvtc plane: plane control networks.
//
//   kvtc plane adjust [options] FILE                 direction-distance network adjustment of a
//                                                    network text (.IN2/.XY)
//   kvtc plane convert fsdi|tcas|south|suc FILE      total-station records of other systems as
//                                                    plane network text, or as levelling lines
//                                                    where the record carries heights
//   kvtc plane closure [--grade NAME] FILE           loop and traverse closures found by the
//                                                    automatic search
//   kvtc plane reduce [--height H0] [--cm D.MMSS] [--ellipsoid Y] [--constant K,PPM] FILE
//                                                    the network text with reduced distances and
//                                                    directions
//   kvtc plane approx FILE                           approximate coordinates and the construction
//                                                    that placed each point
#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "adjust/precision.h"
#include "adjust/report_text.h"
#include "cli/cli_common.h"
#include "cli/cli_obs_stats.h"
#include "cli/cli_report.h"
#include "cli/cli_verbs.h"
#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"
#include "geodesy/ellipsoid.h"
#include "plane/closure.h"
#include "plane/plane_adjust.h"
#include "plane/plane_dm.h"
#include "plane/resurvey.h"
#include "plane/plane_net.h"
#include "plane/point_precision.h"
#include "plane/plane_net_text.h"
#include "plane/record_convert.h"
#include "plane/reduction.h"
#include "plane/work_approx.h"
#include "plane/work_net.h"
#include "plane/work_tables.h"

namespace kvt::cli {

namespace {

// An angle in radians as d.mmss rounded to whole seconds (so that 59.99" never shows as 60").
std::string dmsWholeSeconds(double rad) {
  // Rounding to whole seconds comes before the split into degrees, minutes and seconds, so a carry
  // moves into the next minute. For example, 30.5 degrees gives s = 109800, then d = 30 with 1800
  // left, m = 30 and s = 0, which prints as 30.3000.
  const double deg = normRadC(rad) * 180.0 / kPi;
  long long s = std::llround(deg * 3600.0);
  const long long d = s / 3600;
  s -= d * 3600;
  const long long m = s / 60;
  s -= m * 60;
  // The parts are packed as d + m/100 + s/10000, so 12°34'56" becomes 12.3456.
  return fmtNum(
      12, 4,
      static_cast<double>(d) + static_cast<double>(m) / 100.0 + static_cast<double>(s) / 10000.0);
}

// Levelling lines station,target,dh,km from the H lines of converted station blocks (the
// extractor's closing "," dropped, so that the lines read as observations).
TStrings heightLines(const TStrings& blocks) {
  // Only a comma in the very last position is removed; empty lines and lines ending in anything
  // else are kept as they are.
  TStrings out = extractTrigHeights(blocks, false);
  for (auto& l : out)
    if (!l.empty() && l.back() == ',') l.pop_back();
  return out;
}

int tcasError(const Args& a, const std::string& name) {
  int v = 0;
  // A setting that readTcasError refuses becomes a usage error quoting the raw option value,
  // before any record is read.
  if (!readTcasError(a.setting(name), v))
    throw UsageError("--" + name + ": expected a whole number from 0 to 255, not " + a.value(name));
  return v;
}

// The network text read into the working network under the plane module's own rules;
// InputError-style exit through printInputErrors when a line is faulty.
bool readWorkNet(const std::string& file, const std::vector<std::string>& lines,
                 const workNetOptions& o, TplaneWorkNet& w, int& status) {
  // On failure the status that printInputErrors returns goes back through `status`, and false
  // tells the caller to return it unchanged.
  if (w.read(lines, o)) return true;
  status = printInputErrors(file, w.errors);
  return false;
}

// A network result file that could not be written: the report with the reason at its end
// (on standard error under --table), the reason on standard error as well; exit status 1.
int saveNetFailed(std::vector<std::string> report, const std::string& message, bool table) {
  // The report is taken by value, so appending the reason leaves the caller's runInfo untouched.
  report.push_back(message);
  // Under --table the report goes to standard error, so standard output holds table rows only.
  // Without --table the reason also goes to standard error, after the report on standard output.
  printLines(table ? std::cerr : std::cout, report);
  if (!table) std::cerr << message << '\n';
  return exitFailed;
}

std::string joinNames(const TplaneWorkNet& w, const std::vector<int>& points) {
  std::string s;
  // The names are joined with no comma before the first one. Each index must be a valid position
  // in w.netpoint.
  for (std::size_t k = 0; k < points.size(); ++k) s += (k ? "," : "") + w.netpoint[points[k]];
  return s;
}

}  // namespace

// When --grade is not given, its default 三等 is used. angleGradeSeconds turns the grade name into
// the seconds value that is compared with m_beta.
constexpr Option kPlaneClosureOptions[] = {
    {"grade", "NAME", "三等", "",
     "angle grade m_beta is compared with: 二等 (1.0\"), 三等 (1.8\"), 四等 (2.5\"),\n"
     "五等 (4.0\"), 5\"级, 7.5\"级, 10\"级"},
    {"table", "", "", "", "print only the closure table"},
};
const Options planeClosureOptions{kPlaneClosureOptions};

// kvtc plane closure [--grade NAME] [--table] FILE
int planeClosure(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, planeClosureOptions);
  const std::string& file = oneInputFile(a);
  closureSettings s;
  // Any name other than the seven listed grades is refused before the input file is read.
  if (!angleGradeSeconds(a.setting("grade"), s.gradeSeconds))
    throw UsageError("--grade: one of 二等, 三等, 四等, 五等, 5\"级, 7.5\"级, 10\"级, not " +
                     a.value("grade"));
  const std::vector<std::string> lines = readInputLines(file);
  TplaneWorkNet w;
  workNetOptions o;
  // The closure search reads the network with forward and backward observations merged, as plane
  // approx does. plane reduce passes default-constructed options instead.
  o.mergeForwardBackward = true;
  int status = exitOk;
  if (!readWorkNet(file, lines, o, w, status)) return status;
  TplaneClosure c(w, s);
  // Both the table and the text output are read only after search has run on the network.
  c.search();
  if (a.has("table")) {
    std::cout << "type,route,fx_mm,fy_mm,fs_mm,fa_sec,tol_a_sec,K,ok\n";
    for (const auto& r : c.results) {
      // The first field joins the loop type with its count in brackets, for example type "(3)"
      // style text built from loopType and sum.
      std::vector<std::string> f{r.loopType + "(" + adjust_detail::intText(r.sum) + ")", r.route};
      // fx and fy are printed in millimetres, and fs is their planar length. For example, fx =
      // 0.003 and fy = 0.004 give 3.0, 4.0 and 5.0. All three stay empty when the loop has no
      // coordinate closure.
      f.push_back(r.hasXY ? fmtNum(16, 1, r.fx * 1000.0) : "");
      f.push_back(r.hasXY ? fmtNum(16, 1, r.fy * 1000.0) : "");
      f.push_back(r.hasXY ? fmtNum(16, 1, std::hypot(r.fx, r.fy) * 1000.0) : "");
      f.push_back(r.hasA ? fmtNum(16, 2, r.fa) : "");
      f.push_back(r.hasA ? fmtNum(16, 2, r.ta) : "");
      // A positive fk prints as a whole number. Zero or a negative value prints as "∞". The cell
      // stays empty when the result has no K.
      f.push_back(r.hasK ? (r.fk > 0.0 ? fmtNum(20, 0, r.fk) : std::string("∞")) : "");
      f.push_back(r.ok ? "√" : "×");
      std::cout << csvLine(f) << '\n';
    }
    return exitOk;
  }
  // Without --table, the closure text comes first and the search's runInfo lines follow it.
  printLines(std::cout, c.textOutput());
  printLines(std::cout, c.runInfo);
  return exitOk;
}

constexpr Option kPlaneReduceOptions[] = {
    {"height", "H0", "", "m",
     "reduces distances to the projection surface of height H0 in m, -20000 to\n"
     "20000 (default: no height reduction)"},
    {"cm", "D.MMSS", "", "d.mmss",
     "the coordinates are Gauss grid coordinates of this central meridian (false\n"
     "easting 500 km): distances are reduced to the grid and directions get the\n"
     "arc-to-chord reduction (default: neither)"},
    {"ellipsoid", "Y", "2000", "",
     "with --cm, the reference ellipsoid by year: 1954, 1980, 1984, 1990 or 2000\n"},
    {"constant", "K,PPM", "", "mm,ppm",
     "addition constant in mm and multiplication constant in ppm applied first\n"
     "(default none)"},
};
const Options planeReduceOptions{kPlaneReduceOptions};

// kvtc plane reduce [--height H0] [--cm D.MMSS] [--ellipsoid Y] [--constant K,PPM] FILE
namespace {

// The options of plane reduce, checked.
struct TreduceOptions {
  // The flags record whether each option was given at all, apart from the values, which carry
  // defaults.
  bool height = false, grid = false, constant = false;
  double H0 = 0.0;
  int year = 2000;
  double C = 0.0, ppm = 0.0;  // addition (mm) and multiplication (ppm) constants
};

TreduceOptions readReduceOptions(const Args& a) {
  TreduceOptions o;
  o.height = a.has("height");
  o.grid = a.has("cm");
  o.constant = a.has("constant");
  // H0 is read and range-checked even without --height, so an absent option is checked as 0.
  o.H0 = a.number("height", 0.0);
  if (!std::isfinite(o.H0) || std::fabs(o.H0) > 20000)
    throw UsageError("--height: a projection surface between -20000 and 20000 m");
  // --ellipsoid is refused without --cm.
  if (a.has("ellipsoid") && !o.grid) throw UsageError("--ellipsoid belongs to --cm");
  // The year is checked even without --cm, so ellipsoidOfYear later always receives one of the
  // five listed years.
  o.year = a.integer("ellipsoid");
  if (o.year != 1954 && o.year != 1980 && o.year != 1984 && o.year != 1990 && o.year != 2000)
    throw UsageError("--ellipsoid: one of 1954, 1980, 1984, 1990, 2000");
  if (o.grid) {
    // The central meridian is only checked here: dms2rad must give a finite angle within ±2π
    // radians.
    const double cm = dms2rad(a.number("cm", 0.0));
    if (!std::isfinite(cm) || std::fabs(cm) > 2 * kPi) throw UsageError("--cm: not a longitude");
  }
  if (o.constant) {
    // "5,3" gives C = 5 mm and ppm = 3. "5" or "5,3,1" fail the two-field check, and a value such
    // as "1500,0" fails the ±1000 limit.
    const std::vector<std::string> f = splitStr(a.value("constant"), ",");
    if (f.size() != 2 || !tryTxtToFloat(f[0], o.C) || !tryTxtToFloat(f[1], o.ppm) ||
        !std::isfinite(o.C) || !std::isfinite(o.ppm) || std::fabs(o.C) > 1000.0 ||
        std::fabs(o.ppm) > 1000.0)
      throw UsageError("--constant: K,PPM (mm and ppm, each within ±1000), not " +
                       a.value("constant"));
  }
  return o;
}

// Grid coordinates and heights of the points: the known ones, the approximate ones; notes on
// points left out go to standard error.
Table reductionCoordinates(TplaneWorkNet& w, const TreduceOptions& o, const std::string& who) {
  TworkApprox solver(w);
  // A non-zero result of run means the approximate computation did not finish. That is reported
  // only with --cm, naming the points in w.unknownpoint.
  if (solver.run() > 0 && o.grid)
    std::cerr << who << "近似坐标计算未完成！这些点的边和方向不作投影改化: "
              << joinNames(w, w.unknownpoint) << '\n';
  Table approx = makeApproxCoorTable();
  fillApproxTable(w, approx);
  // Column 0 holds the point name. Column 3 takes the network height only where that height is
  // finite, so points without a height keep what fillApproxTable put there.
  for (int r = 0; r < approx.storedRowCount(); ++r) {
    const int i = w.indexOf(valueToText(approx.storedValue(r, 0)));
    if (i >= 0 && std::isfinite(w.netheight[i])) approx.setStoredValue(r, 3, w.netheight[i]);
  }
  // With --height, every point whose netheight is not finite is named on standard error, so its
  // lines are known to be left without height reduction.
  if (o.height) {
    std::vector<int> noHeight;
    for (int i = 0; i < w.sumpoint; ++i)
      if (!std::isfinite(w.netheight[i])) noHeight.push_back(i);
    if (!noHeight.empty())
      std::cerr << who
                << "没有高程的点(已知点行的第四项)，其边不作高程投影: " << joinNames(w, noHeight)
                << '\n';
  }
  return approx;
}

// The radius of the line scale: √(M·N) at the mean latitude of the known points; `fallback`
// when there are none.
double knownPointsRadius(const TplaneWorkNet& w, const EllipsoidConstants& ec, double fallback) {
  // The ellipsoid is built from the semi-major axis and inverse flattening of the chosen year.
  TEllipse e = TEllipse::fromInverseFlattening(ec.a, ec.invF);
  double sx = 0.0;
  int nx = 0;
  // Only the x coordinates of points for which isFixed holds are averaged. y plays no part in the
  // radius.
  for (int i = 0; i < w.sumpoint; ++i)
    if (w.isFixed(i)) {
      sx += w.approxiatecoor[i].x;
      ++nx;
    }
  if (nx == 0) return fallback;
  // The latitude comes from the mean x alone, passed to xy2BL with a zero second coordinate. The
  // radius is the geometric mean of M and N at that latitude. A non-finite latitude falls back to
  // `fallback`.
  const double B = e.xy2BL({sx / nx, 0.0}, 0.0, 0.0).x;
  return std::isfinite(B) ? std::sqrt(e.M(B) * e.N(B)) : fallback;
}

}  // namespace

int planeReduce(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, planeReduceOptions);
  const std::string& file = oneInputFile(a);
  // All options are checked before the input file is read, so a usage error never follows partial
  // output.
  const TreduceOptions o = readReduceOptions(a);
  const std::vector<std::string> lines = readInputLines(file);
  TplaneWorkNet w;
  int status = exitOk;
  if (!readWorkNet(file, lines, workNetOptions{}, w, status)) return status;
  const std::string who = "kvtc plane reduce: ";
  Table approx = reductionCoordinates(w, o, who);

  const EllipsoidConstants ec = ellipsoidOfYear(o.year);
  distanceReductionSettings ds;
  ds.heightProjection = o.height;
  ds.H0 = o.H0;
  ds.gaussProjection = o.grid;
  ds.distanceReduction = true;
  // Only with --cm is the radius replaced by the one at the known points. Otherwise ds.R keeps the
  // value distanceReductionSettings starts with.
  if (o.grid) ds.R = knownPointsRadius(w, ec, ds.R);
  Table dist = makeDistanceTable();
  buildDistanceTable(w, dist);
  std::vector<std::string> pane;
  if (o.constant) {
    // The addition and multiplication constants are applied before reduceDistances, so the height
    // and grid reductions work on corrected distances. Their notes come first in the pane.
    const std::vector<std::string> p = constantCorrection(dist, approx, o.C, o.ppm, false);
    pane.insert(pane.end(), p.begin(), p.end());
  }
  const std::vector<std::string> p = reduceDistances(dist, approx, ds, w);
  pane.insert(pane.end(), p.begin(), p.end());
  if (o.grid) {
    directionReductionSettings dr;
    dr.a = ec.a;
    dr.invF = ec.invF;
    // The direction reduction uses the projection height only when --height was given, and 0
    // otherwise.
    dr.H0 = o.height ? o.H0 : 0.0;
    Table dirs = makeDirectionTable();
    loadDirections(w, dirs);
    // The arc-to-chord corrections are worked out in the table from the approximate coordinates
    // and then stored back into w. This is what lets netTextFromNet write the corrected
    // directions.
    arcToChordReduction(dirs, approx, dr);
    storeDirections(dirs, w);
  }
  // The reduction notes go to standard error with the verb's prefix, so standard output carries
  // only the rewritten network text.
  for (const auto& l : pane) std::cerr << who << l << '\n';
  // The output is rebuilt from the original lines and the reduced working network.
  printLines(std::cout, netTextFromNet(lines, w));
  return exitOk;
}

constexpr Option kPlaneApproxOptions[] = {
    {"table", "", "", "", "print only the point table"},
};
const Options planeApproxOptions{kPlaneApproxOptions};

// kvtc plane approx [--table] FILE
int planeApprox(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, planeApproxOptions);
  const std::string& file = oneInputFile(a);
  const std::vector<std::string> lines = readInputLines(file);
  TplaneWorkNet w;
  workNetOptions o;
  o.mergeForwardBackward = true;
  int status = exitOk;
  if (!readWorkNet(file, lines, o, w, status)) return status;
  TworkApprox solver(w);
  // `left` is the value run returns. When it is non-zero, the points are still printed, but the
  // verb ends with exitFailed.
  const int left = solver.run();
  if (a.has("table")) {
    std::cout << "name,x,y,how\n";
    for (int i = 0; i < w.sumpoint; ++i) {
      // Unplaced points keep their name and construction but get empty x and y cells.
      const bool placed = w.isFixed(i);
      std::cout << csvLine({w.netpoint[i], placed ? fmtNum(16, 4, w.approxiatecoor[i].x) : "",
                            placed ? fmtNum(16, 4, w.approxiatecoor[i].y) : "",
                            approxHowName(solver.how[i])})
                << '\n';
    }
    // In table form the unfinished-computation note goes to standard error, after the rows.
    if (left > 0) std::cerr << "kvtc plane approx: 近似坐标计算未完成！\n";
  } else {
    printLines(std::cout, approxResultLines(w, left));
  }
  return left > 0 ? exitFailed : exitOk;
}

namespace {

// --save-net of the network text's run: exitOk when written, else the status to stop with.
int saveTextRun(const TplaneNetAdjust& net, const std::string& path, bool table) {
  std::string message;
  return net.saveNetResult(path, message) ? exitOk : saveNetFailed(net.runInfo, message, table);
}

// The --table of plane adjust: coordinates, standard errors and error ellipses.
void printPointTable(TplaneNetAdjust& net) {
  // The posterior unit-weight error scales the cofactors into the standard errors and the ellipse
  // axes.
  const double sigma = net.postUnitWeight;
  std::cout << "name,x,y,mx_mm,my_mm,E_mm,F_mm,phi_dms\n";
  // This adapts net.qxx to the (row, column) callable that pointPrecision expects.
  const auto q = [&net](std::size_t r, std::size_t c) { return net.qxx(r, c); };
  for (int i = 0; i < net.pntSum; ++i) {
    const coor_2 p = net.pointCoor(i);
    // The number of unknown points is passed along with the point index, so pointPrecision can
    // locate the point's block in Qxx.
    const planePointPrecision m = pointPrecision(sigma, q, i, net.sumunknownpoint);
    std::cout << csvField(net.netPnts[i]) << ',' << fmtNum(12, 4, p.x) << ',' << fmtNum(12, 4, p.y)
              << ',' << fmtNum(12, 2, m.Mx) << ',' << fmtNum(12, 2, m.My) << ','
              << fmtNum(12, 2, m.ellipse.E) << ',' << fmtNum(12, 2, m.ellipse.F) << ','
              << dmsWholeSeconds(m.ellipse.phi) << '\n';
  }
}

}  // namespace

constexpr Option kPlaneAdjustOptions[] = {
    {"helmert", "", "", "", "Helmert variance-component rounds (default off)"},
    {"dist-weight", "D", "0", "", "distance weights: 0 from the distance standard errors, 1 equal"},
    {"no-average", "", "", "",
     "uses each distance as observed (default: both directions averaged)"},
    {"k-sa", "K", "1", "", "factor of the a-priori direction/distance weighting"},
    {"max-rounds", "N", "0", "", "further iteration rounds answered yes when the adjustment asks"},
    kRobustOption,
    kTimesOption,
    kStatsOption,
    {"table", "", "", "", "print only the point table"},
    kObservationsTableOption,
    {"save-net", "FILE", "", "",
     "writes the network result file (coordinates and their covariance in\n"
     "m2, known points zero) of the run; not with --robust"},
};
const Options planeAdjustOptions{kPlaneAdjustOptions};

int planeAdjust(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, planeAdjustOptions);
  // "--table observations" is told apart from the plain --table that prints the point table.
  const bool obsTable = a.hasWord("table", "observations");
  const std::string& file = oneInputFile(a);
  // --save-net is checked against --robust, and against being the input file itself, before any
  // work is done.
  if (a.has("save-net")) {
    if (a.has("robust")) throw UsageError("--save-net writes the ordinary run; not with --robust");
    refuseSameFile(file, a.value("save-net"));
  }

  TplaneNetAdjust net;
  net.HelmertIterate = a.has("helmert");
  const std::string weights = a.setting("dist-weight");
  // Only the exact strings "0" and "1" pass this check.
  if (weights != "0" && weights != "1")
    throw UsageError("--dist-weight: expected 0 or 1, not " + weights);
  net.distWeightType = weights == "1" ? 1 : 0;
  net.distAverage = !a.has("no-average");
  net.K_sa = positiveNumber(a, "k-sa");
  const int maxRounds = a.integer("max-rounds");
  // 0, the default, answers every round question No. A negative count is refused.
  if (maxRounds < 0) throw UsageError("--max-rounds: expected a number of rounds, 0 or more");
  const bool robust = a.has("robust");
  // The robust scheme is set only with --robust, but the times factor is read in every case.
  if (robust) net.blunderType = robustScheme(a);
  const double times = robustTimes(a);

  const std::vector<std::string> lines = readInputLines(file);
  planeNetText text = readPlaneNetText(lines);
  // Faulty lines of the network text end the run as input errors before the adjustment is set up.
  if (!text.errors.empty()) return printInputErrors(file, text.errors);
  net.surveydata = lines;
  // The parsed text is moved into the network, so `text` must not be used after this line.
  net.useNetText(std::move(text));

  // The questions of the iteration: go on while fewer than --max-rounds rounds of that kind
  // have run; a correction beyond 100 km is never accepted in a batch run.
  net.askUser = [&net, maxRounds](planeQuestion q, const std::string& text) {
    bool yes = false;
    // With --max-rounds 2, a coordinate-round question is answered yes while coordinateRounds is 0
    // or 1, and no from then on. Questions of any other kind are answered no.
    if (q == planeQuestion::coordinateRounds) yes = net.coordinateRounds < maxRounds;
    if (q == planeQuestion::helmertRounds) yes = net.helmertRounds < maxRounds;
    std::string t = text;
    // Newlines become spaces, so each question and its answer take one line on standard error.
    for (char& c : t)
      if (c == '\n') c = ' ';
    std::cerr << "kvtc plane adjust: " << t << " -> " << (yes ? "是" : "否") << '\n';
    return yes;
  };
  if (robust)
    net.adjustRobust(times, 0.0);
  else
    net.adjust();
  net.outinfo();
  // An adjustStatus of zero or below is a failed adjustment. Either table form counts as a table
  // run when the failure is reported.
  if (net.adjustStatus <= 0) return computationFailed(net.runInfo, a.has("table") || obsTable);
  // The result file is written only after a successful adjustment and before any output, so a
  // write failure stops the run without a table or report.
  if (a.has("save-net"))
    if (const int rc = saveTextRun(net, a.value("save-net"), a.has("table") || obsTable);
        rc != exitOk)
      return rc;
  // The observation table takes precedence over the point table and over --stats, and nothing else
  // is printed with it.
  if (obsTable)
    return netObsStats(net, net.obsLayout(), false, true) ? exitOk
                                                          : computationFailed(net.runInfo, true);

  if (a.has("table")) {
    printPointTable(net);
    return exitOk;
  }
  // The return value is not needed here: on failure netObsStats has already appended
  // kObsStatsFailed to runInfo, so the failure appears in the printed report.
  if (a.has("stats")) netObsStats(net, net.obsLayout(), true, false);
  printLines(std::cout, net.runInfo);
  return exitOk;
}

constexpr Option kPlaneConvertOptions[] = {
    {"heights", "", "", "",
     "trigonometric height differences as levelling lines (default: network text)"},
    {"fixed", "MM", "2", "mm", "tcas: fixed part of the distance standard error in mm, 0-255"},
    {"ppm", "PPM", "2", "ppm", "tcas: part proportional to the distance in ppm, 0-255"},
    {"stations", "", "", "",
     "south with --heights: station counts instead of lengths (default lengths)"},
};
const Options planeConvertOptions{kPlaneConvertOptions};

// kvtc plane convert fsdi|tcas|south|suc FILE [--heights] [--fixed MM] [--ppm PPM] [--stations]
int planeConvert(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, planeConvertOptions);
  // The record kind and the file are both positional and must be the only two.
  if (a.positional.size() != 2)
    throw UsageError("expected the record kind (fsdi, tcas, south or suc) and one input file");
  const std::string& kind = a.positional[0];
  const std::string& file = a.positional[1];
  if (kind != "fsdi" && kind != "tcas" && kind != "south" && kind != "suc")
    throw UsageError("unknown record kind " + kind + " (expected fsdi, tcas, south or suc)");
  // Options that do not belong to the kind are refused before the input is read.
  if ((a.has("fixed") || a.has("ppm")) && kind != "tcas")
    throw UsageError("--fixed and --ppm belong to tcas records");
  if (a.has("stations") && (kind != "south" || !a.has("heights")))
    throw UsageError("--stations belongs to south records with --heights");
  const bool heights = a.has("heights");

  const std::vector<std::string> lines = readInputLines(file);
  TStrings out;
  try {
    if (kind == "fsdi") {
      out = convertFSDI(lines, heights);
      // For fsdi and suc, the height lines are pulled out of the converted station blocks. tcas
      // and south produce them inside their converters.
      if (heights) out = heightLines(out);
    } else if (kind == "tcas") {
      tcasOptions o;
      o.heights = heights;
      // These usage errors are not TrecordError, so they pass the catch below and reach the
      // caller.
      o.fixedError = tcasError(a, "fixed");
      o.ppmError = tcasError(a, "ppm");
      out = convertTCAS(lines, o);
    } else if (kind == "south") {
      southOptions o;
      o.heights = heights;
      o.stationCount = a.has("stations");
      out = convertSouth(lines, o);
    } else {
      // convertSUC receives the opposite of --heights.
      out = convertSUC(lines, !heights);
      if (heights) out = heightLines(out);
    }
  } catch (const TrecordError& e) {
    // A record error from any converter becomes a single input error. `out` is assigned only after
    // a converter returns, so nothing has been printed yet.
    return printInputErrors(file, {e.error()});
  }
  if (out.empty()) noData(file);
  printLines(std::cout, out);
  return exitOk;
}

}  // namespace kvt::cli

namespace kvt::cli {

constexpr Option kPlaneNetOptions[] = {
    {"helmert", "", "", "", "Helmert balancing of directions against distances (default off)"},
    {"prior", "", "", "", "result precisions from the a-priori unit-weight error Ma"},
    {"posterior", "", "", "", "from the a-posteriori one (the default)"},
    {"dist-model", "M", "0", "", "distance errors: 0 Ms=sqrt(A*A+B*B*S*S), 1 Ms=A+B*S"},
    {"robust", "S", "", "",
     "robust run instead, scheme 0 equivalent, 1 danish, 2 huber, 3 igg;\n"
     "prints its report and name,x,y lines (default: none); with --stats\n"
     "the statistics after them, from the run's final weights"},
    kStatsOption,
    {"table", "T", "", "",
     "points: the point table; relative: every observed line; observations:\n"
     "the statistics of the observations"},
    {"save-net", "FILE", "", "",
     "writes the network result file (coordinates and their covariance in\n"
     "m2, known points zero), the file 保存控制网数据 writes; not with --robust"},
    {"report", "OUT", "", "",
     "also write the plane window's report (输出报告, every part; the\n"
     "network named after FILE) as a document (.docx) or a workbook (.xlsx)"},
};
const Options planeNetOptions{kPlaneNetOptions};

// kvtc plane net FILE [--helmert] [--prior|--posterior] [--dist-model 0|1] [--robust S]
//                [--table points|relative] [--report OUT.docx|OUT.xlsx]
namespace {

// The options of plane net, checked.
struct TnetRunOptions {
  std::string table;  // points, relative, observations or empty
  int model = 0;      // distance error model
  int scheme = -1;    // robust scheme, -1 for the ordinary run
};

// All option conflicts are checked here, before the input is read.
TnetRunOptions readNetRunOptions(const Args& a, const std::string& file) {
  TnetRunOptions o;
  if (a.has("save-net")) {
    if (a.has("robust")) throw UsageError("--save-net writes the ordinary run; not with --robust");
    refuseSameFile(file, a.value("save-net"));
  }
  if (a.has("prior") && a.has("posterior"))
    throw UsageError("--prior and --posterior exclude each other");
  const std::string v = a.setting("dist-model");
  if (v != "0" && v != "1") throw UsageError("--dist-model: expected 0 or 1, not " + v);
  o.model = v == "1" ? 1 : 0;
  if (a.has("table")) {
    o.table = a.value("table");
    // Any value other than points, relative or observations is refused by name.
    if (o.table != "points" && o.table != "relative" && o.table != "observations")
      throw UsageError("--table: expected points, relative or observations, not " + o.table);
  }
  if (a.has("robust")) {
    const std::string r = a.value("robust");
    if (r != "0" && r != "1" && r != "2" && r != "3")
      throw UsageError("--robust: expected a scheme 0-3, not " + r);
    // The check above lets through only a single digit 0 to 3, so subtracting '0' gives the scheme
    // number. For example, "2" gives 2, which is huber in the help text.
    o.scheme = r[0] - '0';
    // The robust run prints its own lines, so it excludes both --table and --report.
    if (!o.table.empty()) throw UsageError("--robust prints the robust run's lines; no --table");
    if (a.has("report")) throw UsageError("--robust prints the robust run's lines; no --report");
  }
  return o;
}

// The robust run of plane net --robust.
int netRobustRun(const Args& a, const TnetRunOptions& o, const std::vector<std::string>& lines) {
  planeRobustSettings s;
  s.helmert = a.has("helmert");
  s.distWeightType = o.model;
  s.blunderType = o.scheme;
  s.observationStats = a.has("stats");
  bool ok = false;
  // The robust run works from the raw lines on its own and does not use the data module. `ok`
  // decides between its printed lines and the failure exit.
  const std::vector<std::string> out = planeRobustRun(lines, s, ok);
  if (!ok) return computationFailed(out, false);
  printLines(std::cout, out);
  return exitOk;
}

// --save-net of the window's run: exitOk when written, else the status to stop with.
int saveWindowRun(const TplaneAdjust& run, const std::string& path, bool table) {
  std::string message;
  // The point names come from the run's working network, so the saved file matches the run that
  // produced it.
  return run.saveNetResult(path, run.w.netpoint, message)
             ? exitOk
             : saveNetFailed(run.report(), message, table);
}

// The --table of plane net.
int printNetTable(const TplaneAdjust& run, const std::string& table) {
  // Known points get six empty cells after name, X and Y, so every row has the nine columns of the
  // header. Only unknown points carry the five mm values and T.
  if (table == "points") {
    std::cout << "name,X,Y,Mx_mm,My_mm,Mp_mm,E_mm,F_mm,T_dms\n";
    for (const auto& r : run.pointTable()) {
      std::vector<std::string> f{r.name, fmtNum(12, 4, r.X), fmtNum(12, 4, r.Y)};
      if (r.unknown) {
        for (double v : {r.Mx, r.My, r.Mp, r.E, r.F}) f.push_back(fmtNum(10, 2, v));
        f.push_back(fmtNum(10, 4, r.T));
      } else {
        f.insert(f.end(), 6, std::string());
      }
      std::cout << csvLine(f) << '\n';
    }
  } else if (table == "observations") {
    TobsStats s;
    // Failing statistics end the run through computationFailed with the data module's statistics
    // report.
    if (!run.observationStats(s)) return computationFailed(run.obsStatsReport(), true);
    std::vector<std::string> names(s.obs.size());
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = run.readableObservation(i);
    printObsTable(std::cout, s, names);
  } else {
    // Any other value reaching here is "relative", because readNetRunOptions accepts only the
    // three names.
    std::cout << "station,target,distance,MS_mm,K,azimuth_dms,Ma_sec\n";
    for (const auto& r : run.relativeTable()) {
      std::cout << csvLine({r.station, r.target, fmtNum(10, 4, r.distance), fmtNum(10, 2, r.MS),
                            adjust_detail::intText(r.Mk), fmtNum(10, 6, r.Azimuth),
                            fmtNum(10, 2, r.Ma)})
                << '\n';
    }
  }
  return exitOk;
}

}  // namespace

int planeNet(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, planeNetOptions);
  const std::string& file = oneInputFile(a);
  const TnetRunOptions o = readNetRunOptions(a, file);
  const bool report = a.has("report");
  // The report path's kind is settled before the input is read, and a true result selects the
  // workbook form.
  const bool reportExcel = report && officeKindOf("report", a.value("report"));
  const std::vector<std::string> lines = readInputLines(file);
  // A robust scheme of 0 or more takes the robust path and never builds the data module.
  if (o.scheme >= 0) return netRobustRun(a, o, lines);

  // The window's data module runs the adjustment, so that its report is the window's.
  TPDM dm;
  dm.netText = lines;
  dm.netName = fileStem(file);
  dm.adjustSettings.helmert = a.has("helmert");
  // Posterior precision is used unless --prior is given. --posterior itself only takes part in the
  // exclusion check.
  dm.adjustSettings.posterior = !a.has("prior");
  dm.adjustSettings.distError =
      o.model == 1 ? distErrorModel::linearSum : distErrorModel::rootSumSquares;
  dm.adjustSettings.chiTest = true;
  // A batch run answers every question No: the results of the last round are used.
  const planeAskFn ask = [](planeQuestion, const std::string& text) {
    std::string t = text;
    for (char& c : t)
      if (c == '\n' || c == '\r') c = ' ';
    std::cerr << "kvtc plane net: " << t << " -> 否\n";
    return false;
  };
  std::vector<planePaneLine> pane;
  if (!dm.adjustNet(ask, pane, false)) {
    std::vector<std::string> out;
    for (const auto& l : pane) out.push_back(l.text);
    // Faulty lines of the text and repeated stations are input errors.
    if (!dm.netTextErrors.empty()) return printInputErrors(file, dm.netTextErrors);
    return computationFailed(out, !o.table.empty());
  }
  // lastRun is dereferenced only after adjustNet has succeeded.
  const TplaneAdjust& run = *dm.lastRun;
  // Pane lines marked red are copied to standard error, whatever form the output takes.
  for (const auto& l : run.pane)
    if (l.red) std::cerr << "kvtc plane net: " << l.text << '\n';
  if (a.has("save-net"))
    if (const int rc = saveWindowRun(run, a.value("save-net"), !o.table.empty()); rc != exitOk)
      return rc;
  // The window's "输出报告" with every part ticked.
  if (report) dm.writeReport(planeReportParts{}, reportExcel, a.value("report"));
  // A table replaces the report text, and --stats is printed only in the report form.
  if (!o.table.empty()) return printNetTable(run, o.table);
  printLines(std::cout, run.report());
  if (a.has("stats")) printLines(std::cout, run.obsStatsReport());
  return exitOk;
}

}  // namespace kvt::cli

namespace kvt::cli {

namespace {

// Non-finite values, such as the new coordinates of a point found only in the earlier survey,
// print as empty cells.
std::string mmText(double v) { return std::isfinite(v) ? fmtNum(12, 1, v) : std::string(); }
std::string mText(double v) { return std::isfinite(v) ? fmtNum(14, 4, v) : std::string(); }

}  // namespace

constexpr Option kPlaneCompareOptions[] = {
    {"fit", "F", "none", "", "none, stable or similarity"},
    {"stable", "LIST", "", "",
     "the stable points, names separated by commas (default: every point of\n"
     "both surveys)"},
};
const Options planeCompareOptions{kPlaneCompareOptions};

// kvtc plane compare OLD.csv NEW.csv [--fit none|stable|similarity] [--stable A,B,...]
int planeCompare(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, planeCompareOptions);
  if (a.positional.size() != 2)
    throw UsageError("expected two coordinate files: the earlier and the new survey");
  const std::string fitKind = a.setting("fit");
  if (fitKind != "none" && fitKind != "stable" && fitKind != "similarity")
    throw UsageError("--fit: expected none, stable or similarity, not " + fitKind);
  std::vector<std::pair<std::string, coor_2>> oldP, newP;
  TinputErrors errors;
  // Errors from both files are collected before anything is reported, so one run names every
  // faulty line.
  readNamedPoints(a.positional[0], oldP, errors);
  readNamedPoints(a.positional[1], newP, errors);
  if (!errors.empty()) return printInputErrors("", errors);

  std::vector<freeRow> rows;
  // Earlier points come first, in file order. New points are matched by sameText, and unmatched
  // ones are appended. For example, old A,B and new B,C give rows A,B,C, where A has no xf/yf and
  // C has no xd/yd.
  for (const auto& [name, c] : oldP) {
    rows.emplace_back();
    rows.back().name = name;
    rows.back().xd = c.x;
    rows.back().yd = c.y;
  }
  for (const auto& [name, c] : newP) {
    auto it = std::find_if(rows.begin(), rows.end(),
                           [&](const freeRow& r) { return sameText(r.name, name); });
    if (it == rows.end()) {
      rows.emplace_back();
      rows.back().name = name;
      it = rows.end() - 1;
    }
    it->xf = c.x;
    it->yf = c.y;
  }
  // Stable points: the names given, else every point of both surveys.
  if (a.has("stable")) {
    // Names are trimmed, and each must be in both surveys. A name listed twice just marks the same
    // row again.
    for (const std::string& s : splitStr(a.value("stable"), ",")) {
      const std::string n = trim(s);
      auto it = std::find_if(rows.begin(), rows.end(),
                             [&](const freeRow& r) { return sameText(r.name, n); });
      if (it == rows.end() || !it->hasGiven() || !it->hasNew())
        throw UsageError("--stable: " + n + " is not a point of both surveys");
      it->pf = true;
    }
  } else {
    // Without --stable, every point present in both surveys is stable.
    for (freeRow& r : rows) r.pf = r.hasGiven() && r.hasNew();
  }

  std::vector<std::string> pane;
  if (fitKind == "none") {
    compareDirect(rows);
  } else if (fitKind == "stable") {
    TfreeFit fit;
    pane = compareStable(rows, {}, fit);
    // A failed stable-point fit sends its pane to standard error and prints no table.
    if (!fit.ok) {
      printLines(std::cerr, pane);
      return exitFailed;
    }
  } else {
    onearray params;
    pane = compareSimilarity(rows, true, params);
    // An empty parameter array from compareSimilarity is how it signals that the fit was not
    // formed.
    if (params.empty()) {
      std::cerr << "kvtc plane compare: 相似变换至少需要两个拟稳点\n";
      return exitFailed;
    }
  }
  // The comparison table comes first, followed by the fit's pane lines on standard output.
  std::cout << "name,stable,xd,yd,xf,yf,x,y,dx_mm,dy_mm\n";
  for (const freeRow& r : rows)
    std::cout << csvLine({r.name, r.pf ? "√" : "", mText(r.xd), mText(r.yd), mText(r.xf),
                          mText(r.yf), mText(r.x), mText(r.y), mmText(r.dx), mmText(r.dy)})
              << '\n';
  printLines(std::cout, pane);
  return exitOk;
}

}  // namespace kvt::cli
