// kvtc gnss compare: a re-survey against an earlier campaign; kvtc gnss report: the project's
// result XML report.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/cli_verbs.h"
#include "foundations/fields.h"
#include "foundations/files.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"
#include "gnss/gps_dm.h"
#include "gnss/gps_report_xml.h"
#include "gnss/gps_stats.h"
#include "storage/xml_helper.h"

namespace kvt::cli {

namespace {

std::string cellMm(const Table& t, int row, const char* f) {
  // A null cell gives an empty string, and so does a value whose text does not read as a finite
  // number, so the CSV column stays blank.
  const Value& v = t.storedValue(row, t.fieldIndex(f));
  if (isNull(v)) return {};
  const double d = txtToFloat(valueToText(v));
  return std::isfinite(d) ? fmtNum(12, 2, d) : std::string();
}

}  // namespace

constexpr Option kGnssCompareOptions[] = {
    {"fit", "F", "none", "",
     "none: new minus earlier; stable: after the linearised fit (shift,\n"
     "small rotation, scale) onto the earlier coordinates; similarity: after\n"
     "a fitted similarity of any rotation (at least two points)"},
    {"table", "", "", "", "only the table"},
};
const Options gnssCompareOptions{kGnssCompareOptions};

int gnssCompare(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, gnssCompareOptions);
  // The order matters: the first file is the earlier survey and fills XD/YD, the second the new
  // one and fills XF/YF.
  if (a.positional.size() != 2)
    throw UsageError("expected two coordinate files: the earlier and the new survey");
  const std::string fit = a.setting("fit");
  if (fit != "none" && fit != "stable" && fit != "similarity")
    throw UsageError("--fit: expected none, stable or similarity, not " + fit);
  std::vector<std::pair<std::string, coor_2>> oldP, newP;
  TinputErrors errors;
  readNamedPoints(a.positional[0], oldP, errors);
  readNamedPoints(a.positional[1], newP, errors);
  // Both files share one error list, and any entry in it stops the compare before a table is
  // built.
  if (!errors.empty()) return printInputErrors("", errors);

  TGPSDM dm;
  Table& c = dm.ADO_compare;
  auto setCell = [&](int r, const char* f, const Value& v) {
    c.setStoredValue(r, c.fieldIndex(f), v);
  };
  // Each earlier point gets its own row; repeated names are not merged here.
  for (const auto& [name, p] : oldP) {
    const int r = c.appendStoredRow({});
    setCell(r, "name", name);
    setCell(r, "XD", p.x);
    setCell(r, "YD", p.y);
  }
  for (const auto& [name, p] : newP) {
    // Names are matched with sameText against every row, and the first match wins; a point found
    // only in the new survey gets a new row with no earlier coordinates.
    int r = -1;
    for (int i = 0; i < c.storedRowCount() && r < 0; ++i)
      if (sameText(valueToText(c.storedValue(i, c.fieldIndex("name"))), name)) r = i;
    if (r < 0) {
      r = c.appendStoredRow({});
      setCell(r, "name", name);
    }
    setCell(r, "XF", p.x);
    setCell(r, "YF", p.y);
    // Every point of both surveys is a stable point of the fits.
    setCell(r, "pf", !isNull(c.storedValue(r, c.fieldIndex("XD"))));
  }

  std::vector<std::string> report;
  TcompareOptions o;
  // Only "stable" fits first; "similarity" takes its own path and, when it cannot be done, prints
  // its report on standard error and fails.
  o.fitFirst = fit == "stable";
  if (fit == "similarity") {
    bool done = false;
    report = compareBySimilarity(c, done);
    if (!done) {
      printLines(std::cerr, report);
      return exitFailed;
    }
  } else {
    report = compareCoordinates(c, o);
  }
  report.push_back(splitAlongAcross(c, false, 0));
  // The count uses the limit and factor that TcompareOptions holds by default, as no option sets
  // them.
  const TcompareOver over = countOver(c, o.limitMm, o.K);
  report.push_back("坐标分量超限(" + fmtNum(1, 0, o.limitMm) + "mm)点数：" +
                   fmtNum(1, 0, over.coord));

  std::cout << "name,dx_mm,dy_mm,dp_mm,along_mm,across_mm\n";
  for (int r = 0; r < c.storedRowCount(); ++r) {
    const std::string dx = cellMm(c, r, "dx"), dy = cellMm(c, r, "dy");
    std::string dp;
    // The displacement comes from the two printed values: dx 3.00 and dy 4.00 give 5.00. It stays
    // empty when either is empty.
    if (!dx.empty() && !dy.empty()) dp = fmtNum(12, 2, std::hypot(txtToFloat(dx), txtToFloat(dy)));
    std::cout << csvLine({valueToText(c.storedValue(r, c.fieldIndex("name"))), dx, dy, dp,
                          cellMm(c, r, "T"), cellMm(c, r, "N")})
              << '\n';
  }
  // The report lines follow the table unless --table is given.
  if (!a.has("table")) printLines(std::cout, report);
  return exitOk;
}

const Options gnssReportOptions{};

int gnssReport(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, gnssReportOptions);
  if (a.positional.size() != 2) throw UsageError("expected P.GA and OUT.XML");
  const std::string& in = a.positional[0];
  const std::string& out = a.positional[1];
  // The output may not name the input project.
  refuseSameFile(in, out, "OUT.XML");
  TGPSDM dm;
  std::string message;
  // A project that cannot be opened is reported with the verb's prefix and exit status exitUsage.
  if (!dm.openProject(in, message)) {
    std::cerr << "kvtc gnss report: " << message << '\n';
    return exitUsage;
  }
  TgnssReportInfo info;
  // The report's project name is the input file's name without its extension.
  info.projectName = utf8FromPath(pathFromUtf8(in).stem());
  // The results are those the project file holds: its time stamps the pieces, so the same
  // project gives the same report.
  std::error_code ec;
  // The creation time is the file's modification time, floored to whole seconds and stored as
  // milliseconds since the epoch; if that time cannot be read, createdTime is left as it is.
  const auto written = std::filesystem::last_write_time(pathFromUtf8(in), ec);
  if (!ec) {
    const auto sys =
        std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(written));
    info.createdTime = valueToText(Value{DateTime{
        std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count()}});
  }
  TgnssReport rep;
  rep.build(dm, info);
  rep.save(out);
  // The written path is echoed on standard output.
  std::cout << out << '\n';
  return exitOk;
}

}  // namespace kvt::cli
