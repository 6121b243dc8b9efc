// kvtc gnss check: repeat baselines and loop closures of a GNSS project or a baseline text.
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/cli_verbs.h"
#include "foundations/numtext.h"
#include "gnss/gps_checks.h"
#include "gnss/gps_dm.h"

namespace kvt::cli {

namespace {

// --b may be 0 (no proportional part); anything else must be a finite number not below 0.
double nonNegativeNumber(const Args& a, const std::string& name, double fallback) {
  // Unlike positiveNumber, 0 passes here; NaN, infinity and negative values are refused, quoting
  // the text as given.
  const double v = a.number(name, fallback);
  if (!std::isfinite(v) || v < 0)
    throw UsageError("--" + name + ": expected a number not below 0, not " + a.value(name));
  return v;
}

std::string points(const std::vector<std::string>& pnts) {
  // Names are joined with "-": {"A","B","C"} gives "A-B-C", and an empty list gives "".
  std::string s;
  for (const std::string& p : pnts) s += (s.empty() ? "" : "-") + p;
  return s;
}

}  // namespace

constexpr Option kGnssCheckOptions[] = {
    {"vct", "FILE", "", "", "a baseline text (.VCT) read instead of a project"},
    {"repeat", "", "", "", "the repeat-baseline check (default: both checks)"},
    {"loops", "", "", "", "the loop-closure check (default: both checks)"},
    {"a", "MM", "", "mm",
     "fixed part of the chord error in mm (default: the project's grade, 5\n"
     "for --vct)"},
    {"b", "PPM", "", "ppm", "proportional part in ppm (default: the project's grade, 1 for --vct)"},
    {"k-sync", "K", "5", "", "synchronous loops: tolerance √N·σ/K"},
    {"k-async", "K", "2", "", "asynchronous loops: √N·σ·K; repeats: √2·K·σ"},
    {"table", "repeat", "", "", "only the repeat groups: p1,p2,ws_mm,ds_mm,ok,count"},
    {"table", "loops", "", "",
     "only the loop closures, one line a session combination:\n"
     "type,points,wx_mm,wy_mm,wz_mm,ws_mm,tol_mm,ok,length_m"},
};
const Options gnssCheckOptions{kGnssCheckOptions};

int gnssCheck(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, gnssCheckOptions);
  const std::string vct = a.value("vct");
  // Exactly one source is allowed: --vct with no file, or one file without --vct. Both given,
  // neither given, or two or more files is a usage error.
  if (a.has("vct") == (a.positional.size() == 1) || a.positional.size() > 1)
    throw UsageError("expected one P.GA or --vct BASELINES.VCT");
  const std::string table = a.value("table");
  if (a.has("table") && table != "repeat" && table != "loops")
    throw UsageError("--table: expected repeat or loops, not " + table);

  TGPSDM dm;
  TcheckSettings s;
  std::string file;
  if (a.has("vct")) {
    file = vct;
    // For a baseline text, s keeps the TcheckSettings defaults that the help gives as 5 mm and 1
    // ppm.
    TinputErrors errors;
    dm.loadVectorFromTXT(readInputLines(vct), errors);
    // Errors in the text end the check with printInputErrors' status.
    if (const int rc = printInputErrors(vct, errors); rc != exitOk) return rc;
  } else {
    file = a.positional[0];
    std::string message;
    if (!dm.openProject(file, message)) throw InputError({file, 0, message});
    if (!message.empty()) std::cerr << message << '\n';
    // The project's grade gives the chord error unless the options give it.
    const TnetPrecisionInUse p = dm.netPrecision();
    s.a = p.a;
    s.b = p.b;
  }
  // Either source with no baseline rows stops here, before any settings are read.
  if (dm.ADO_vct.storedRowCount() == 0) noData(file);
  // A given --a or --b overrides the grade's value; otherwise the project's or the default value
  // stays.
  s.a = positiveNumber(a, "a", s.a);
  s.b = nonNegativeNumber(a, "b", s.b);
  // These use the option table's defaults, 5 for synchronous and 2 for asynchronous loops.
  s.kSync = positiveNumber(a, "k-sync");
  s.kAsync = positiveNumber(a, "k-async");

  bool doRepeat = a.has("repeat"), doLoops = a.has("loops");
  if (!doRepeat && !doLoops) doRepeat = doLoops = true;
  // --table overrides --repeat and --loops, and keeps only its own check.
  if (table == "repeat") doRepeat = true, doLoops = false;
  if (table == "loops") doRepeat = false, doLoops = true;

  if (doRepeat) {
    const TrptResult r = repeatCheck(dm, s);
    if (table == "repeat") {
      std::cout << "p1,p2,ws_mm,ds_mm,ok,count\n";
      for (const TrptGroup& g : r.groups)
        std::cout << csvLine({g.p1, g.p2, fmtNum(1, 1, g.ws), fmtNum(1, 2, g.chordTol),
                              g.exceeded() ? "0" : "1",
                              fmtNum(1, 0, static_cast<double>(g.reps.size()))})
                  << '\n';
    } else {
      printLines(std::cout, r.report);
      printLines(std::cout, r.red);
    }
  }
  if (doLoops) {
    const TloopResult r = loopCheck(dm, s);
    if (table == "loops") {
      std::cout << "type,points,wx_mm,wy_mm,wz_mm,ws_mm,tol_mm,ok,length_m\n";
      for (const TloopClosure& c : r.loops)
        for (const TloopCombo& k : c.combos) {
          // A combination passes only when none of its four over flags is set.
          const bool ok = !(k.over[0] || k.over[1] || k.over[2] || k.over[3]);
          std::cout << csvLine({k.sync ? "sync" : "async", points(c.pnts), fmtNum(1, 1, k.w[0]),
                                fmtNum(1, 1, k.w[1]), fmtNum(1, 1, k.w[2]), fmtNum(1, 1, k.ws),
                                fmtNum(1, 2, k.sync ? c.tol[1] : c.tol[3]), ok ? "1" : "0",
                                fmtNum(1, 3, k.s)})
                    << '\n';
        }
    } else {
      printLines(std::cout, r.report);
      // The table-free output lists the report, then a header and one CSV row per closure-size
      // class, then the flagged lines.
      std::cout << "闭合差统计: w,0≤w≤σ,σ<w≤2σ,2σ<w≤3σ,>3σ\n";
      for (const auto& row : r.stats.rows(true)) std::cout << csvLine(row) << '\n';
      printLines(std::cout, r.red);
    }
  }
  return exitOk;
}

}  // namespace kvt::cli
