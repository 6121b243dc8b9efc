/*
 * Writes the statistics of each observation in an adjusted network, either as a CSV table on
 * standard output or as report lines appended to net.runInfo. netObsStats computes the statistics
 * once through obsStatistics. When both outputs are asked for, it prints the table only.
 * printObsTable does the formatting and blanks every value that is not finite.
 */
#include "cli/cli_obs_stats.h"

#include <cmath>
#include <iostream>
#include <ostream>

#include "cli/cli_common.h"
#include "foundations/numtext.h"

namespace kvt::cli {

void printObsTable(std::ostream& os, const TobsStats& s, const std::vector<std::string>& names) {
  auto num = [](int decimals, double x) {
    return std::isfinite(x) ? fmtNum(12, decimals, x) : std::string();
  };
  os << kObsTableHeader << '\n';
  for (std::size_t i = 0; i < s.obs.size(); ++i) {
    const TobsStat& o = s.obs[i];
    // Uncontrolled observations keep v, sigma_v and r but leave the w, tau, mdb and ext cells
    // empty, and flag() still names them.
    const bool tested = !o.uncontrolled;
    os << csvField(i < names.size() ? names[i] : std::string()) << ',' << num(2, o.v) << ','
       << num(2, o.sigmaV) << ',' << num(3, o.r) << ',' << (tested ? num(2, o.w) : "") << ','
       << (tested && std::isfinite(s.tauCritical) ? num(2, o.tau) : "") << ','
       << (tested ? num(2, o.mdb) : "") << ',' << (tested ? num(2, o.ext) : "") << ',' << o.flag()
       << '\n';
  }
}

bool netObsStats(TNetAdjust& net, const TobsLayout& layout, bool stats, bool table) {
  if (!stats && !table) return true;
  TobsStats s;
  if (!obsStatistics(net, layout, s)) {
    net.runInfo.push_back(kObsStatsFailed);
    return false;
  }
  if (table) {
    std::vector<std::string> names(s.obs.size());
    for (std::size_t i = 0; i < names.size(); ++i)
      names[i] = net.ReadableInputData(static_cast<int>(i));
    printObsTable(std::cout, s, names);
    return true;
  }
  const std::vector<std::string> lines = obsStatsLines(
      s, layout, [&net](std::size_t i) { return net.ReadableInputData(static_cast<int>(i)); });
  net.runInfo.insert(net.runInfo.end(), lines.begin(), lines.end());
  return true;
}

}  // namespace kvt::cli
