// kvtc tunnel breakthrough: the breakthrough error estimate of a tunnel driven from two portals.
//
//   kvtc tunnel breakthrough --road R.rd --net NET.bin --chainage C --portals A,A2,B,B2
//        [--entrance C] [--exit C] [--name TEXT] [--width 8] [--clearance 0.2]
//        [--radius 1000] [--adopted 1.0,1.0] [--coord-error 20]
//        [--method rigorous|approximate] [--mq 65] [--mo MO] [--straight 400] [--curve 300]
//        [--k 20000] [--angle-precision SEC] [--table] [--xml OUT.xml]
//        [--report OUT.docx|OUT.xlsx]
#include <cmath>
#include <iostream>
#include <optional>
#include <string>

#include "breakthrough/tte_dm.h"
#include "breakthrough/tte_project.h"
#include "cli/cli_common.h"
#include "cli/cli_verbs.h"
#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "road/road_dm.h"

namespace kvt::cli {

namespace {

// Formats v with the given number of decimals through fmtNum; the boxes and the printed lines take
// most of their figures from here, so changing a decimal count changes both the report and the
// output.
std::string num(int decimals, double v) { return fmtNum(24, decimals, v); }

// The value of --NAME, or its default in the table.
double optionNumber(const Args& a, const std::string& name, bool positive) {
  // A.number supplies the table's default when the option is absent; NaN and infinity fail
  // isfinite, negatives always fail, and zero fails only when positive is set (--width 0 is
  // refused, --clearance 0 is accepted).
  const double v = a.number(name);
  if (!std::isfinite(v) || v < 0.0 || (positive && v == 0.0))
    throw UsageError("--" + name +
                     (positive ? " must be a number above 0" : " must not be negative"));
  return v;
}

}  // namespace

// The third column is the default text that a.number and a.setting fall back on; options with an
// empty default (adopted, coord-error, mo, angle-precision) are read only behind a.has checks or
// with a default given at the call.
constexpr Option kTunnelBreakthroughOptions[] = {
    {"road", "R.rd", "", "", "road project with the centre line (required)"},
    {"net", "NET.bin", "", "",
     "network result file: names, coordinates, covariance in m² (required)"},
    {"chainage", "C", "", "",
     "printed chainage of the breakthrough point (chain name ignored; required)"},
    {"portals", "LIST", "", "",
     "entrance portal, its backsight, exit portal, its backsight: four point\n"
     "names of the network file (required)"},
    {"entrance", "C", "", "",
     "printed chainage of the entrance (default: where the entrance portal\n"
     "point lies beside the centre line)"},
    {"exit", "C", "", "", "printed chainage of the exit (default: likewise the exit portal)"},
    {"name", "TEXT", "", "", "tunnel name (default none)"},
    {"width", "W", "8", "m", "tunnel width in m"},
    {"clearance", "C", "0.2", "m", "least clearance of a sight line from the wall in m"},
    {"radius", "R", "1000", "m", "smallest curve radius in m"},
    {"adopted", "MA,MB", "", "s",
     "adopted orientation errors at the entrance and exit in seconds\n"
     "(approximate method; default 1.0,1.0)"},
    {"coord-error", "MC", "", "mm",
     "coordinate error of the portals in mm (approximate method; default 20)"},
    {"method", "M", "rigorous", "",
     "estimate the allocation and the report take: rigorous or approximate\n"},
    {"mq", "MQ", "65", "mm", "total allowed lateral error in mm"},
    {"mo", "MO", "", "mm", "outside share in mm (default: the lateral error of --method)"},
    {"straight", "S", "400", "m", "inside traverse leg on straights in m"},
    {"curve", "S", "300", "m", "inside traverse leg on curves in m"},
    {"k", "K", "20000", "", "distance precision 1/K"},
    {"angle-precision", "SEC", "", "s",
     "adopted inside angle precision in seconds (default: the computed\n"
     "single-traverse precision)"},
    {"xml", "OUT.xml", "", "", "writes the report KVT隧道贯通预计"},
    {"report", "OUT", "", "",
     "writes the report of the window's 输出报告 as a document (.docx) or a\n"
     "workbook (.xlsx)"},
    {"table", "", "", "", "prints only the table line"},
};
// ParseArgs in tunnelBreakthrough checks the command line against this table.
const Options tunnelBreakthroughOptions{kTunnelBreakthroughOptions};

namespace {

// What the options give, read and checked before any file is.
struct Tsettings {
  // Portals holds the four names in --portals order: entrance, its backsight, exit, its backsight.
  // Adopted keeps the two texts as typed, because writeReports puts them into the window's boxes
  // trimmed.
  std::vector<std::string> portals, adopted;
  // These three feed only longestSight in placeLines.
  double W = 0, clearance = 0, R = 0;
  // The settings handed to estimateBreakthrough.
  TTTEsettings estimate;
};

// Every check here throws UsageError, and it runs before loadInputs, so a bad option never causes
// a file to be read.
Tsettings readSettings(const Args& a) {
  Tsettings s;
  if (!a.positional.empty()) throw UsageError("unexpected operand " + a.positional[0]);
  for (const char* o : {"road", "net", "chainage", "portals"})
    if (!a.has(o)) throw UsageError(std::string("--") + o + " is required");
  s.portals = splitStr(a.value("portals"), ",");
  if (s.portals.size() != 4)
    throw UsageError(
        "--portals needs four point names: A,A2,B,B2 (portal and backsight of "
        "the entrance, then of the exit)");
  // Side 0 compares portals[0] with portals[1] and side 1 compares [2] with [3]; both are trimmed,
  // so "A, A" counts as the same point.
  for (int side = 0; side < 2; ++side)
    if (trim(s.portals[2 * side]) == trim(s.portals[2 * side + 1]))
      throw UsageError("--portals: the backsight of " + trim(s.portals[2 * side]) +
                       " must be another point");
  TTTEsettings& e = s.estimate;
  // A.setting yields the table default "rigorous" when --method is absent.
  const std::string method = a.setting("method");
  if (method != "rigorous" && method != "approximate")
    throw UsageError("--method must be rigorous or approximate");
  e.rigorous = method == "rigorous";
  s.adopted = splitStr(a.value("adopted", "1.0,1.0"), ",");
  if (s.adopted.size() != 2)
    throw UsageError("--adopted needs two values: entrance,exit (seconds)");
  // The references write the parsed values straight into the estimate settings.
  double &mA = e.adoptedA, &mB = e.adoptedB;
  // Text that is not a number fails tryTxtToFloat; !(x >= 0) also rejects NaN, and isfinite
  // rejects infinity.
  if (!tryTxtToFloat(s.adopted[0], mA) || !tryTxtToFloat(s.adopted[1], mB) || !(mA >= 0) ||
      !(mB >= 0) || !std::isfinite(mA) || !std::isfinite(mB))
    throw UsageError("--adopted: two numbers of seconds, not negative");
  s.W = optionNumber(a, "width", true);
  s.clearance = optionNumber(a, "clearance", false);
  s.R = optionNumber(a, "radius", true);
  // Coord-error has no table default, so it is read only when given; otherwise the TTTEdefaults
  // value is used.
  e.coordError =
      a.has("coord-error") ? optionNumber(a, "coord-error", false) : TTTEdefaults::coordError;
  e.Mq = optionNumber(a, "mq", true);
  // Without --mo, e.Mo keeps whatever TTTEsettings starts with; the same holds for angleAdopted
  // below.
  if (a.has("mo")) e.Mo = optionNumber(a, "mo", false);
  e.straightLeg = optionNumber(a, "straight", true);
  e.curveLeg = optionNumber(a, "curve", true);
  e.K = optionNumber(a, "k", true);
  if (a.has("angle-precision")) e.angleAdopted = optionNumber(a, "angle-precision", false);
  return s;
}

// The road and the network result file read, the portal points chosen.
void loadInputs(const Args& a, const Tsettings& s, TTTEdm& dm) {
  const std::string road = a.value("road"), net = a.value("net");
  // Each output file is checked against both inputs before anything is read.
  for (const char* o : {"xml", "report"})
    if (a.has(o)) {
      refuseSameFile(road, a.value(o), "--road");
      refuseSameFile(net, a.value(o), "--net");
    }
  std::string error;
  // The loader's reason appears in full-width parentheses after kNoRoadData.
  if (!dm.loadRoad(road, error)) throw UsageError(road + ": " + kNoRoadData + "（" + error + "）");
  TinputError netError;
  if (!dm.loadNet(net, netError)) throw InputError(netError);
  // The role order matches the --portals order checked in readSettings.
  const TportalRole roles[4] = {TportalRole::entrance, TportalRole::entranceBack, TportalRole::exit,
                                TportalRole::exitBack};
  // A name missing from the network is reported as typed, untrimmed, even though the trimmed form
  // is the one looked up.
  for (int i = 0; i < 4; ++i)
    if (!dm.choosePoint(roles[i], trim(s.portals[static_cast<std::size_t>(i)])))
      throw UsageError(net + ": 网形数据中没有点 " + s.portals[static_cast<std::size_t>(i)]);
}

// The chainages, the breakthrough point and the face azimuth into the boxes; returns the
// azimuth (radians).
double placeBreakthrough(const Args& a, TTTEdm& dm, TTTEboxes& b) {
  const std::string road = a.value("road");
  b.tunnelName = a.value("name");
  b.breakthroughChn = a.value("chainage");
  // The portal chainages: typed, or where the portal points lie on the centre line.
  auto portalChainage = [&](const char* option, const coor_2& p) {
    if (a.has(option)) return a.value(option);
    const auto st = chainReverse(readElmRows(dm.ado_elm), p);
    const auto text = st ? dm.printed(st->chainage) : std::nullopt;
    if (!text)
      throw UsageError(road + ": the portal point is not beside the centre line: give --" + option);
    return *text;
  };
  // Here dm.iC0 and dm.jC0 serve as the entrance and exit portal coordinates chosen in loadInputs.
  b.entranceChn = portalChainage("entrance", dm.iC0);
  b.exitChn = portalChainage("exit", dm.jC0);
  std::string error;
  // A query failure is blamed on --chainage, even when it comes from a portal chainage.
  const auto q = dm.query(b.breakthroughChn, b.entranceChn, b.exitChn, error);
  if (!q) throw UsageError("--chainage: " + error);
  // A chainage the user typed is blamed on its option; one found from the road, on the road.
  const auto offLine = [&](const char* option, const char* portal, const std::string& chn) {
    if (a.has(option)) return UsageError(std::string("--") + option + ": 不是线路上的里程: " + chn);
    return UsageError(road + ": " + portal + "洞口点旁的里程 " + chn +
                      " 不在线路上（线路的断链表或线元有误）");
  };
  // An empty length means that portal's chainage does not lie on the line.
  if (!q->lenEntrance) throw offLine("entrance", "进口", b.entranceChn);
  if (!q->lenExit) throw offLine("exit", "出口", b.exitChn);
  b.X = num(4, q->P.x);
  b.Y = num(4, q->P.y);
  // The azimuth goes into the box as d.mmss text with 5 decimals, whereas the return value below
  // keeps it in radians at full precision for the estimate.
  b.alpha = num(5, rad2dms(q->P.b));
  b.lenEntrance = num(3, *q->lenEntrance);
  b.lenExit = num(3, *q->lenExit);
  // A missing total length prints as "0.000".
  b.lenTotal = num(3, q->lenTotal.value_or(0.0));
  // The breakthrough point is stored here, before portalLines and estimateBreakthrough read the
  // portal geometry.
  dm.setBreakthrough(coor_2{q->P.x, q->P.y});
  return q->P.b;
}

// The lines of the chainages, the breakthrough face and the longest sight.
void placeLines(const Args& a, const Tsettings& s, TTTEboxes& b, std::vector<std::string>& out) {
  if (!b.tunnelName.empty()) out.push_back("隧道名称: " + b.tunnelName);
  out.push_back("进口里程: " + b.entranceChn + "  出口里程: " + b.exitChn +
                "  贯通点里程: " + b.breakthroughChn);
  out.push_back("到贯通面长度(m): 进口 " + b.lenEntrance + "  出口 " + b.lenExit +
                "  贯通总长度(m): " + b.lenTotal);
  out.push_back("贯通面参数: X " + b.X + "  Y " + b.Y + "  α " + b.alpha);
  // These boxes take the option text as typed, or its table default, not a reformatted number.
  b.width = a.setting("width");
  b.clearance = a.setting("clearance");
  b.radius = a.setting("radius");
  // An empty result means no sight line fits; the box stays empty and the printed line says so.
  const auto sight = longestSight(s.W, s.clearance, s.R);
  b.longestSight = sight ? num(3, *sight) : std::string();
  out.push_back("洞内曲线最大通视距离(m): " +
                (sight ? b.longestSight : std::string("（视线没有空间）")));
}

// Portal geometry and orientation errors: the distance and azimuth from each portal to the
// breakthrough point.
void portalLines(TTTEdm& dm, const Tsettings& s, TTTEboxes& b, std::vector<std::string>& out) {
  b.portalA = dm.iName0;
  b.backA = dm.iName1;
  b.portalB = dm.jName0;
  b.backB = dm.jName1;
  b.adoptedA = fmtNumTrim(s.estimate.adoptedA);
  b.adoptedB = fmtNumTrim(s.estimate.adoptedB);
  // Side 0 is the entrance and side 1 the exit, which is the flag passed to portalGeometry.
  for (int side = 0; side < 2; ++side) {
    const TTTEdm::TportalGeometry g = dm.portalGeometry(side == 1);
    const std::string dist = num(4, g.toBreakthrough->distance),
                      az = num(6, rad2dms(g.toBreakthrough->azimuth));
    // A missing back length or orientation error prints as 0.
    const std::string backLen = num(3, g.backLength.value_or(0.0));
    const std::string orient = num(3, g.orientError.value_or(0.0));
    (side == 0 ? b.distA : b.distB) = dist;
    (side == 0 ? b.azA : b.azB) = az;
    (side == 0 ? b.backLenA : b.backLenB) = backLen;
    (side == 0 ? b.orientErrA : b.orientErrB) = orient;
    out.push_back(std::string(side == 0 ? "进口进洞点：" : "出口进洞点：") +
                  (side == 0 ? b.portalA : b.portalB) + "  到贯通点距离(m): " + dist +
                  "  到贯通点的方位(d.ms): " + az);
    out.push_back(std::string(side == 0 ? "进口后视：" : "出口后视：") +
                  (side == 0 ? b.backA : b.backB) + "  后视长度(m): " + backLen +
                  "  方位误差(\"): " + orient +
                  "  取用值(\"): " + (side == 0 ? b.adoptedA : b.adoptedB));
  }
}

// The outside estimates: the approximate and the rigorous lateral error; the method's goes into
// the boxes.
void outsideLines(const Args& a, const TTTEestimate& e, TTTEboxes& b,
                  std::vector<std::string>& out) {
  // The box holds the typed text, or "20" when --coord-error is absent.
  b.coordError = a.value("coord-error", "20");
  // Both estimates are printed whatever the method; only the chosen method's figures go into the
  // boxes. Rigorous gives My and Mx with 3 decimals; approximate gives My with 2 decimals and
  // leaves Mx empty.
  out.push_back("近似：横向My(mm): " + num(2, e.approxMy) +
                "  洞外测量坐标误差取值(mm): " + b.coordError);
  out.push_back("严密：横向My(mm): " + num(3, e.rigorous->My) +
                "  纵向Mx(mm): " + num(3, e.rigorous->Mx));
  b.My = b.rigorous ? num(3, e.rigorous->My) : num(2, e.approxMy);
  b.Mx = b.rigorous ? num(3, e.rigorous->Mx) : std::string();
}

// The allocation of Mq between outside and inside; false (with the line saying why) when
// nothing is left inside.
bool allocationLines(const Args& a, const Tsettings& s, const TTTEestimate& e, TTTEboxes& b,
                     std::vector<std::string>& out) {
  b.Mq = a.setting("mq");
  // Without --mo the box copies the My box just filled, so outsideLines must run before this.
  b.Mo = a.has("mo") ? a.value("mo") : b.My;
  // An empty Mi is reported as Mo exceeding Mq; for example, Mq 65 with --mo 70 ends the run here.
  if (!e.Mi) {
    out.push_back("洞外使用值Mo " + num(2, e.Mo) + " 大于总误差Mq " + num(2, s.estimate.Mq) +
                  "，洞内剩余值Mi无法计算");
    return false;
  }
  b.Mi = num(2, *e.Mi);
  out.push_back("总误差Mq(mm): " + b.Mq + "  洞外使用值Mo(mm): " + num(2, e.Mo) +
                "  洞内剩余值Mi(mm): " + b.Mi);
  return true;
}

// The inside traverse and the angle precision; false (with the line saying why) when they
// cannot be had.
bool insideLines(const Args& a, const TTTEdm& dm, const TTTEestimate& e, TTTEboxes& b,
                 std::vector<std::string>& out) {
  b.straightLeg = a.setting("straight");
  b.curveLeg = a.setting("curve");
  // TraverseError carries the simulator's reason.
  if (!e.simulated) {
    out.push_back("模拟导线失败：" + e.traverseError);
    return false;
  }
  b.sumRx = num(1, e.sums.sumRx2);
  b.sumDy = num(1, e.sums.sumDy2);
  // The point count is the number of stored rows in the traverse grid ADO_GT.
  out.push_back("洞内导线: " + std::to_string(dm.ADO_GT.storedRowCount()) +
                " 点  ∑Rx\": " + b.sumRx + "  ∑dy\": " + b.sumDy);
  b.K = a.setting("k");
  if (!e.precision) {
    out.push_back("洞内剩余值Mi对测距精度1/" + b.K + "太小（或导线没有点），测角精度无法计算");
    return false;
  }
  b.angleSingle = num(2, e.precision->single);
  b.angleTwin = num(2, e.precision->twin);
  // Without --angle-precision, the single-traverse value is used.
  b.angleAdopted = a.has("angle-precision") ? a.value("angle-precision") : b.angleSingle;
  out.push_back("测角精度(\"): " + b.angleSingle + "  采用双导线的精度(\"): " + b.angleTwin +
                "  采用精度值(\"): " + b.angleAdopted);
  return true;
}

// --xml and --report: exitOk when written (or not asked for), else the status to stop with.
int writeReports(const Args& a, const Tsettings& s, TTTEdm& dm, const TTTEboxes& b,
                 std::vector<std::string>& out) {
  // The XML is written first; if it fails, the run stops before any --report, and the line naming
  // the file is added only after a successful save.
  if (a.has("xml")) {
    try {
      reportCN(b, dm.ADO_GT).saveToFile(a.value("xml"));
    } catch (const std::exception& e) {
      std::cerr << "kvtc tunnel breakthrough: " << e.what() << "\n";
      return exitFailed;
    }
    out.push_back(a.value("xml") + ": " + kReportRoot);
  }
  if (!a.has("report")) return exitOk;
  // The report of the window's "输出报告": its boxes as the window fills them from the same
  // input (each figure taken from the box before it, as shown), written by the same function.
  TTTEboxes w = b;
  // The copy gets the adopted texts, Mo and the angle precision as the user typed them, with the
  // last two empty when not given, so windowEstimate derives them as in the window.
  w.adoptedA = trim(s.adopted[0]);
  w.adoptedB = trim(s.adopted[1]);
  w.Mo = a.has("mo") ? a.value("mo") : std::string();
  w.angleAdopted = a.has("angle-precision") ? a.value("angle-precision") : std::string();
  std::string error;
  // On failure, computationFailed decides the status from the error line and the --table flag.
  if (!windowEstimate(dm, w, error)) {
    out.push_back(error);
    return computationFailed(out, a.has("table"));
  }
  try {
    writeBreakthroughReport(w, dm.ADO_GT, a.value("report"));
  } catch (const std::exception& e) {
    std::cerr << "kvtc tunnel breakthrough: " << e.what() << "\n";
    return exitFailed;
  }
  out.push_back(a.value("report") + ": 贯通误差预计报告");
  return exitOk;
}

}  // namespace

// The order matters: settings are checked, files loaded, the breakthrough placed and stored, then
// the portal geometry, the estimate, the allocation, the inside traverse and the reports. Each
// helper fills boxes that later helpers read.
int tunnelBreakthrough(const VerbArgs& args) {
  const Args a = parseArgs(args, tunnelBreakthroughOptions);
  const Tsettings s = readSettings(a);
  const bool table = a.has("table");
  TTTEdm dm;
  loadInputs(a, s, dm);
  TTTEboxes b;
  const double alpha = placeBreakthrough(a, dm, b);
  std::vector<std::string> out;
  placeLines(a, s, b, out);
  portalLines(dm, s, b, out);
  // The estimate receives the chainage texts from the boxes and the azimuth in radians.
  const TTTEestimate e =
      estimateBreakthrough(dm, b.entranceChn, b.breakthroughChn, b.exitChn, alpha, s.estimate);
  // Distinct names were checked in readSettings, but a portal and its backsight can still share
  // coordinates, which leaves no rigorous result.
  if (!e.rigorous) throw std::runtime_error("严密估算失败：进洞点与后视点重合");
  // The method must be in the boxes before outsideLines chooses which My goes into them.
  b.rigorous = s.estimate.rigorous;
  outsideLines(a, e, b, out);
  // The || stops early: insideLines does not run when the allocation fails.
  if (!allocationLines(a, s, e, b, out) || !insideLines(a, dm, e, b, out))
    return computationFailed(out, table);
  // Inside and total are read only after both checks above have passed.
  out.push_back("洞内测量引起的横向误差(mm): " + num(2, *e.inside) +
                "  总横向误差(mm): " + num(2, *e.total));
  // Reports are written before anything is printed; on a failure status this function prints none
  // of out itself.
  if (const int rc = writeReports(a, s, dm, b, out); rc != exitOk) return rc;
  if (table) {
    // The table line always carries the rigorous outside figures, with 3 decimals, whatever
    // --method chose.
    std::cout << "outside_lateral_mm,outside_longitudinal_mm,inside_lateral_mm,total_lateral_mm\n"
              << num(3, e.rigorous->My) << "," << num(3, e.rigorous->Mx) << "," << num(3, *e.inside)
              << "," << num(3, *e.total) << "\n";
  } else {
    printLines(std::cout, out);
  }
  return exitOk;
}

}  // namespace kvt::cli
