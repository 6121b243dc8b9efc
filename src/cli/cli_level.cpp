// kvtc level: levelling.
//
//   kvtc level adjust [options] FILE     network adjustment of a levelling observation text
//   kvtc level import dini|gsi FILE      digital-level records as levelling observation text
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/cli_verbs.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "levelling/level_net.h"
#include "levelling/level_records.h"

namespace kvt::cli {

namespace {

int choice(const Args& a, const std::string& name, const std::vector<std::string>& words,
           int fallback) {
  if (!a.has(name)) return fallback;
  const std::string v = a.value(name);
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

// The prior standard deviation of unit weight on the command line: 1 mm for 1 km of levelling.
constexpr double kDefaultSigma0 = 0.001;

}  // namespace

int levelAdjust(const std::vector<std::string>& args) {
  const Args a =
      parseArgs(args, {"weight", "merge", "sigma0", "robust", "times"}, {"no-overwrite", "table"});
  const std::string& file = oneInputFile(a);

  TlevelNetAdjust net;
  net.weightType = choice(a, "weight", {"n", "s", "s2"}, net.weightType);
  net.useDataType = choice(a, "merge", {"raw", "weighted", "mean"}, net.useDataType);
  net.overwriteRaw = !a.has("no-overwrite");
  net.priorUnitWeight = positiveNumber(a, "sigma0", kDefaultSigma0);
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
  if (net.adjustStatus <= 0) return computationFailed(net.runInfo, a.has("table"));

  if (a.has("table")) {
    std::cout << "name,H,mH_mm\n";
    for (int i = 0; i < net.pntSum; ++i)
      std::cout << csvField(net.netPnts[i]) << ',' << fmtNum(12, 4, net.approximateCoor[i][0])
                << ',' << fmtNum(12, 2, net.heightError(i) * 1000.0) << '\n';
    return exitOk;
  }
  printLines(std::cout, net.runInfo);
  return exitOk;
}

// kvtc level import dini|gsi FILE [--per station|line]
// Prints one observation line per station record (default) or per levelling line (GSI: per
// section between side sights). Every record line that could not be read is named on standard
// error as FILE:LINE; what was read is printed all the same and the exit status is then 2.
int levelImport(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, {"per"}, {});
  if (a.positional.size() != 2)
    throw UsageError("expected the record kind (dini or gsi) and one input file");
  const std::string& kind = a.positional[0];
  const std::string& file = a.positional[1];
  if (kind != "dini" && kind != "gsi")
    throw UsageError("unknown record kind " + kind + " (expected dini or gsi)");
  const std::string per = a.value("per", "station");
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

}  // namespace kvt::cli
