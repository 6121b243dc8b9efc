// kvtc plane adjust: plane direction-distance network adjustment of a network text.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "plane/plane_net.h"
#include "plane/plane_net_text.h"
#include "adjust/precision.h"
#include "cli/cli_common.h"
#include "foundations/angles.h"
#include "foundations/numtext.h"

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
  return fmtNum(12, 4, static_cast<double>(d) + static_cast<double>(m) / 100.0 +
                           static_cast<double>(s) / 10000.0);
}

}  // namespace

int planeAdjust(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, {"dist-weight", "k-sa", "max-rounds", "robust", "times"},
                           {"helmert", "no-average", "table"});
  if (a.positional.size() != 1) throw UsageError("expected one input file (- for standard input)");
  const std::string& file = a.positional[0];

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
  const bool ok = net.adjustStatus > 0;

  if (a.has("table")) {
    if (!ok) {
      printLines(std::cerr, net.runInfo);
      return exitFailed;
    }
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
      const ellipseAxes e = i < net.sumunknownpoint ? errorEllipse(sigma, qxx, qyy, qxy) : ellipseAxes{};
      std::cout << net.netPnts[i] << ',' << fmtNum(12, 4, p.x) << ',' << fmtNum(12, 4, p.y) << ','
                << fmtNum(12, 2, sigma * std::sqrt(std::max(qxx, 0.0))) << ','
                << fmtNum(12, 2, sigma * std::sqrt(std::max(qyy, 0.0))) << ',' << fmtNum(12, 2, e.E)
                << ',' << fmtNum(12, 2, e.F) << ',' << dmsWholeSeconds(e.phi) << '\n';
    }
    return exitOk;
  }
  printLines(std::cout, net.runInfo);
  return ok ? exitOk : exitFailed;
}

}  // namespace kvt::cli
