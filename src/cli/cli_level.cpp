// kvtc level adjust: levelling network adjustment of an observation text.
#include <iostream>
#include <string>
#include <vector>

#include "levelling/level_net.h"
#include "cli/cli_common.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"

namespace kvt::cli {

namespace {

int choice(const Args& a, const std::string& name, const std::vector<std::string>& words,
           int fallback) {
  if (!a.has(name)) return fallback;
  const std::string v = a.value(name);
  for (std::size_t i = 0; i < words.size(); ++i)
    if (v == words[i]) return static_cast<int>(i);
  std::string list;
  for (std::size_t i = 0; i < words.size(); ++i) list += (i ? (i + 1 == words.size() ? " or " : ", ") : "") + words[i];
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
        out.push_back({static_cast<int>(i) + 1, "point name with blanks around it: \"" + f[k] + "\"",
                       inputSeverity::warning});
  }
  return out;
}

}  // namespace

int levelAdjust(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, {"weight", "merge", "sigma0", "robust", "times"},
                           {"no-overwrite", "table"});
  if (a.positional.size() != 1) throw UsageError("expected one input file (- for standard input)");
  const std::string& file = a.positional[0];

  TlevelNetAdjust net;
  net.weightType = choice(a, "weight", {"n", "s", "s2"}, net.weightType);
  net.useDataType = choice(a, "merge", {"raw", "weighted", "mean"}, net.useDataType);
  net.overwriteRaw = !a.has("no-overwrite");
  net.priorUnitWeight = positiveNumber(a, "sigma0", net.priorUnitWeight);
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
  const bool ok = net.adjustStatus > 0;

  if (a.has("table")) {
    if (!ok) {
      printLines(std::cerr, net.runInfo);
      return exitFailed;
    }
    std::cout << "name,H,mH_mm\n";
    for (int i = 0; i < net.pntSum; ++i)
      std::cout << net.netPnts[i] << ',' << fmtNum(12, 4, net.approximateCoor[i][0]) << ','
                << fmtNum(12, 2, net.heightError(i) * 1000.0) << '\n';
    return exitOk;
  }
  printLines(std::cout, net.runInfo);
  return ok ? exitOk : exitFailed;
}

}  // namespace kvt::cli
