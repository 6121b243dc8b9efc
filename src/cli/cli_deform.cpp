// kvtc plane deform: deformation analysis of two campaigns of a control network from their
// network result files.
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/cli_verbs.h"
#include "deform/congruence.h"
#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "storage/net_result_file.h"

namespace kvt::cli {

namespace {

// The bytes are read under the input cap and parsed with the file's display name; the parser's own
// error record becomes the InputError.
TnetResultData readNetFile(const std::string& path) {
  const std::string bytes = readInputBytes(path);
  TnetResultData data;
  TinputError error;
  if (!parseNetResult(bytes, inputName(path), data, error)) throw InputError(error);
  return data;
}

}  // namespace

// "table" is a valued option, not a word option, so it takes any value; planeDeform checks that
// value itself.
constexpr Option kPlaneDeformOptions[] = {
    {"alpha", "A", "0.05", "", "significance level of the test, 0 < A < 1"},
    {"stable", "LIST", "", "",
     "the stable points of the S-transformation, names separated by commas\n"
     "(default: every tested point)"},
    {"scale", "", "", "",
     "the S-transformation removes a scale difference as well (default:\n"
     "translation and rotation)"},
    {"table", "T", "", "", "test: the global test only; points: the point table only"},
};
const Options planeDeformOptions{kPlaneDeformOptions};

// kvtc plane deform [--alpha A] [--stable A,B,...] [--scale] [--table points|test] OLD NEW
int planeDeform(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, planeDeformOptions);
  if (a.positional.size() != 2)
    throw UsageError("expected two network result files: the earlier and the later campaign");
  // Standard input can be read only once; the second file would find it already consumed.
  if (a.positional[0] == "-" && a.positional[1] == "-")
    throw UsageError("only one of the two files can be standard input");
  TdeformOptions o;
  // Without --alpha the table default 0.05 is used; the negated test also rejects NaN, 0 and 1.
  o.alpha = a.number("alpha");
  if (!(o.alpha > 0.0 && o.alpha < 1.0))
    throw UsageError("--alpha: a significance level between 0 and 1, not " + a.value("alpha"));
  if (a.has("stable")) {
    // Empty pieces are dropped ("A,,B, " gives A and B); a list with no names left is a usage
    // error.
    for (const std::string& s : splitStr(a.value("stable"), ","))
      if (!trim(s).empty()) o.stable.push_back(trim(s));
    if (o.stable.empty()) throw UsageError("--stable: expected point names separated by commas");
  }
  o.scale = a.has("scale");
  const std::string table = a.value("table");
  // An invalid --table value is refused before either file is read.
  if (a.has("table") && table != "points" && table != "test")
    throw UsageError("--table: expected points or test, not " + table);

  const TnetResultData earlier = readNetFile(a.positional[0]);
  const TnetResultData later = readNetFile(a.positional[1]);
  TdeformResult r;
  TinputError error;
  switch (deformAnalysis(earlier, inputName(a.positional[0]), later, inputName(a.positional[1]), o,
                         r, error)) {
    case TdeformFault::none: break;
    case TdeformFault::input: throw InputError(error);
    case TdeformFault::option:
      // The "--stable: " prefix is added only when a stable list was given.
      throw UsageError((o.stable.empty() ? std::string() : "--stable: ") + error.text);
    // With any --table value the report goes to standard error.
    case TdeformFault::computation: return computationFailed({error.text}, a.has("table"));
  }

  if (table == "test") {
    // The test table prints only the first entry of r.tests.
    const TdeformTest& t = r.tests.front();
    std::cout << "T,h,critical,alpha,congruent\n"
              << csvLine({fmtNum(16, 4, t.T), fmtNum(1, 0, t.h), fmtNum(16, 4, t.critical),
                          fmtNumTrim(r.alpha), t.congruent ? "1" : "0"})
              << '\n';
    return exitOk;
  }
  if (table == "points") {
    std::cout << "name,dx_mm,dy_mm,dp_mm,E_mm,F_mm,T_dms,order,state\n";
    for (const TdeformPoint& p : r.points) {
      // Known points get blank E, F and T fields.
      const bool known = p.state == TdeformState::known;
      std::cout << csvLine({p.name, deformMm(p.dx), deformMm(p.dy),
                            deformMm(std::hypot(p.dx, p.dy)), known ? "" : deformMm(p.E),
                            known ? "" : deformMm(p.F),
                            known ? "" : fmtNum(12, 4, rad2dmsC(p.T, true)),
                            p.order > 0 ? fmtNum(1, 0, p.order) : "", deformStateText(p.state)})
                << '\n';
    }
    return exitOk;
  }
  // Without --table the full report is printed.
  printLines(std::cout, deformReport(r));
  return exitOk;
}

}  // namespace kvt::cli
