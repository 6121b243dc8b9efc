// kvtc plane: plane control networks.
//
//   kvtc plane adjust [options] FILE                 direction-distance network adjustment of a
//                                                    network text (.IN2/.XY)
//   kvtc plane convert fsdi|tcas|south|suc FILE      total-station records of other systems as
//                                                    plane network text, or as levelling lines
//                                                    where the record carries heights
#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "adjust/precision.h"
#include "cli/cli_common.h"
#include "cli/cli_verbs.h"
#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "plane/plane_net.h"
#include "plane/plane_net_text.h"
#include "plane/record_convert.h"

namespace kvt::cli {

namespace {

// An angle in radians as d.mmss rounded to whole seconds (so that 59.99" never shows as 60").
std::string dmsWholeSeconds(double rad) {
  const double deg = normRadC(rad) * 180.0 / kPi;
  long long s = std::llround(deg * 3600.0);
  const long long d = s / 3600;
  s -= d * 3600;
  const long long m = s / 60;
  s -= m * 60;
  return fmtNum(
      12, 4,
      static_cast<double>(d) + static_cast<double>(m) / 100.0 + static_cast<double>(s) / 10000.0);
}

// Levelling lines station,target,dh,km from the H lines of converted station blocks (the
// extractor's closing "," dropped, so that the lines read as observations).
TStrings heightLines(const TStrings& blocks) {
  TStrings out = extractTrigHeights(blocks, false);
  for (auto& l : out)
    if (!l.empty() && l.back() == ',') l.pop_back();
  return out;
}

int tcasError(const Args& a, const std::string& name, int fallback) {
  if (!a.has(name)) return fallback;
  int v = 0;
  if (!readTcasError(a.value(name), v))
    throw UsageError("--" + name + ": expected a whole number from 0 to 255, not " + a.value(name));
  return v;
}

}  // namespace

int planeAdjust(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, {"dist-weight", "k-sa", "max-rounds", "robust", "times"},
                           {"helmert", "no-average", "table"});
  const std::string& file = oneInputFile(a);

  TplaneNetAdjust net;
  net.HelmertIterate = a.has("helmert");
  if (a.has("dist-weight")) {
    const std::string v = a.value("dist-weight");
    if (v != "0" && v != "1") throw UsageError("--dist-weight: expected 0 or 1, not " + v);
    net.distWeightType = v == "1" ? 1 : 0;
  }
  net.distAverage = !a.has("no-average");
  if (a.has("k-sa")) net.K_sa = positiveNumber(a, "k-sa", net.K_sa);
  const int maxRounds = a.integer("max-rounds", 0);
  if (maxRounds < 0) throw UsageError("--max-rounds: expected a number of rounds, 0 or more");
  const bool robust = a.has("robust");
  if (robust) net.blunderType = robustScheme(a);
  const double times = robustTimes(a);

  const std::vector<std::string> lines = readInputLines(file);
  if (const planeNetText text = readPlaneNetText(lines); !text.errors.empty())
    return printInputErrors(file, text.errors);
  net.surveydata = lines;

  // The questions of the iteration: go on while fewer than --max-rounds rounds of that kind
  // have run; a correction beyond 100 km is never accepted in a batch run.
  net.askUser = [&net, maxRounds](planeQuestion q, const std::string& text) {
    bool yes = false;
    if (q == planeQuestion::coordinateRounds) yes = net.coordinateRounds < maxRounds;
    if (q == planeQuestion::helmertRounds) yes = net.helmertRounds < maxRounds;
    std::string t = text;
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
  if (net.adjustStatus <= 0) return computationFailed(net.runInfo, a.has("table"));

  if (a.has("table")) {
    const double sigma = net.postUnitWeight;
    std::cout << "name,x,y,mx_mm,my_mm,E_mm,F_mm,phi_dms\n";
    for (int i = 0; i < net.pntSum; ++i) {
      const coor_2 p = net.pointCoor(i);
      double qxx = 0.0, qyy = 0.0, qxy = 0.0;
      if (i < net.sumunknownpoint) {
        qxx = net.Nt[2 * i][2 * i];
        qyy = net.Nt[2 * i + 1][2 * i + 1];
        qxy = net.Nt[2 * i][2 * i + 1];
      }
      const ellipseAxes e =
          i < net.sumunknownpoint ? errorEllipse(sigma, qxx, qyy, qxy) : ellipseAxes{};
      std::cout << csvField(net.netPnts[i]) << ',' << fmtNum(12, 4, p.x) << ','
                << fmtNum(12, 4, p.y) << ',' << fmtNum(12, 2, sigma * std::sqrt(std::max(qxx, 0.0)))
                << ',' << fmtNum(12, 2, sigma * std::sqrt(std::max(qyy, 0.0))) << ','
                << fmtNum(12, 2, e.E) << ',' << fmtNum(12, 2, e.F) << ',' << dmsWholeSeconds(e.phi)
                << '\n';
    }
    return exitOk;
  }
  printLines(std::cout, net.runInfo);
  return exitOk;
}

// kvtc plane convert fsdi|tcas|south|suc FILE [--heights] [--fixed MM] [--ppm PPM] [--stations]
int planeConvert(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, {"fixed", "ppm"}, {"heights", "stations"});
  if (a.positional.size() != 2)
    throw UsageError("expected the record kind (fsdi, tcas, south or suc) and one input file");
  const std::string& kind = a.positional[0];
  const std::string& file = a.positional[1];
  if (kind != "fsdi" && kind != "tcas" && kind != "south" && kind != "suc")
    throw UsageError("unknown record kind " + kind + " (expected fsdi, tcas, south or suc)");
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
      if (heights) out = heightLines(out);
    } else if (kind == "tcas") {
      tcasOptions o;
      o.heights = heights;
      o.fixedError = tcasError(a, "fixed", o.fixedError);
      o.ppmError = tcasError(a, "ppm", o.ppmError);
      out = convertTCAS(lines, o);
    } else if (kind == "south") {
      southOptions o;
      o.heights = heights;
      o.stationCount = a.has("stations");
      out = convertSouth(lines, o);
    } else {
      out = convertSUC(lines, !heights);
      if (heights) out = heightLines(out);
    }
  } catch (const TrecordError& e) {
    return printInputErrors(file, {e.error()});
  }
  if (out.empty()) noData(file);
  printLines(std::cout, out);
  return exitOk;
}

}  // namespace kvt::cli
