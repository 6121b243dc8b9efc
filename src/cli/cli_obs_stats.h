// The observation statistics on the adjusting verbs: "--stats" appends the section to the
// report, "--table observations" prints one line an observation.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "adjust/obs_stats.h"
#include "cli/cli_common.h"

namespace kvt::cli {

// Header of "--table observations".
inline constexpr const char* kObsTableHeader = "obs,v,sigma_v,r,w,tau,mdb,ext,flag";

// The table under its header: obs the readable observation, v, sigma_v, mdb in the units of
// the network kind and ext in its unit (2 decimals), r (3 decimals), w and tau (2 decimals);
// w, tau, mdb and ext empty where the observation is uncontrolled (tau also below 2 degrees of
// freedom, ext where it was not formed); flag "", "w", "tau" or "uncontrolled".
void printObsTable(std::ostream& os, const TobsStats& s, const std::vector<std::string>& names);

// After a successful adjustment of a network kind: with `table` prints the table (nothing is
// appended), else with `stats` appends the section to net.runInfo. False when the statistics
// cannot be had; a line saying so is then appended to net.runInfo.
bool netObsStats(TNetAdjust& net, const TobsLayout& layout, bool stats, bool table);

// Report line when the statistics cannot be had.
inline constexpr const char* kObsStatsFailed = "观测值统计检验无法计算(残差的协因数无法求得)。";

// The options of the verbs: "--stats" and "--table observations".
inline constexpr Option kStatsOption{
    "stats", "", "", "", "appends the statistics of every observation to the report (default off)"};
inline constexpr Option kObservationsTableOption{
    "table", "observations", "", "", "print only the statistics of the observations", true};

// The help text of "--table observations".
#define KVT_OBS_TABLE_HELP                                                                      \
  "--table observations columns: obs,v,sigma_v,r,w,tau,mdb,ext,flag\n"                          \
  "  one line an observation: v its residual and sigma_v its standard deviation, r the\n"       \
  "  redundancy number, w = v/sigma_v (a priori unit weight, critical value 3.29) and tau\n"    \
  "  = v/(posterior sigma0 * sqrt(Qvv)) (critical value from the tau distribution at 0.1 %),\n" \
  "  mdb the minimal detectable bias (4.13 sigma/sqrt(r)), ext the largest point shift it\n"    \
  "  causes; flag w, tau (only the tau-test rejects) or uncontrolled (r < 0.01, not tested)\n"

}  // namespace kvt::cli
