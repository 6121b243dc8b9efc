// kvtc draw: drawings held as text-graphics lines.
//
//   kvtc draw dxf [--layer NAME] IN.tm OUT.dxf
//
// Converts the drawing IN.tm ("-" reads standard input) into the DXF file OUT.dxf, names and
// texts in the Chinese code page. Prints one line: the file written and its entity count.
// Lines that cannot be converted are skipped and named on standard error ("IN.tm:LINE: ...").
//
//   kvtc draw run FILE.tm COMMANDS.txt [--save OUT.tm] [--table]
//
// Runs the drafting command lines of COMMANDS.txt (BP, PN, AD, FR, L, R, RA) on the drawing,
// from the base point (0, 0) with heading 0 and the first point named "1". Prints each point
// reached ("name,x ,y,heading" as the map window lists it; with --table "name,x,y,heading_dms"
// under a header). With --save the drawing and the lines drawn go to OUT.tm. Lines that are
// not commands or cannot be executed are skipped and named on standard error.
//
//   kvtc draw gpx FILE.tm --cm D.MMSS [--ellipsoid Y] [--height H] [--yoffset KM] OUT.gpx
//
// The drawing's points (its point definitions) as GPX waypoints in latitude and longitude.
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/cli_verbs.h"
#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "graphics/cad_map.h"
#include "graphics/drafting.h"
#include "graphics/point_export.h"
#include "graphics/screen_map.h"

namespace kvt::cli {

constexpr Option kDxfOptions[] = {{"layer", "NAME", kDefaultMapLayer, "", "layer of the entities"}};
const Options drawDxfOptions{kDxfOptions};

int drawDxf(const std::vector<std::string>& argv) {
  const Args a = parseArgs(argv, drawDxfOptions);
  if (a.positional.size() != 2) throw UsageError("expected IN.tm OUT.dxf");
  const std::string& in = a.positional[0];
  const std::string& out = a.positional[1];
  refuseSameFile(in, out);
  const std::vector<std::string> lines = readInputLines(in);
  std::vector<TMapProblem> problems;
  const TDxfDrawing d = mapToDxf(lines, a.setting("layer"), &problems);
  TinputErrors warnings;
  for (const TMapProblem& p : problems)
    warnings.push_back({static_cast<int>(p.line) + 1, p.text, inputSeverity::warning});
  printInputErrors(inputName(in), warnings);
  if (d.entities.empty()) noData(in);
  writeFileAtomic(out, d.fileBytes());
  std::cout << out << ": " << fmtNum(1, 0, static_cast<double>(d.entities.size())) << " entities\n";
  return exitOk;
}

constexpr Option kRunOptions[] = {
    {"save", "OUT.tm", "", "", "writes the drawing with the lines drawn"},
    {"table", "", "", "", "prints only the points under a header"},
};
const Options drawRunOptions{kRunOptions};

int drawRun(const std::vector<std::string>& argv) {
  const Args a = parseArgs(argv, drawRunOptions);
  if (a.positional.size() != 2) throw UsageError("expected FILE.tm COMMANDS.txt");
  const std::string& drawing = a.positional[0];
  const std::string& commands = a.positional[1];
  if (drawing == "-" && commands == "-")
    throw UsageError("only one of FILE.tm and COMMANDS.txt can be standard input");
  const bool table = a.has("table");
  const std::string save = a.value("save");
  if (a.has("save")) {
    if (save.empty() || save == "-") throw UsageError("--save: a file name is needed");
    refuseSameFile(drawing, save, "the drawing");
    refuseSameFile(commands, save, "the command file");
  }
  std::vector<std::string> lines = readInputLines(drawing);
  const std::vector<std::string> cmds = readInputLines(commands);
  TmapDrafter d;
  d.pNum = "1";
  TinputErrors warnings;
  std::vector<TdraftResult> points;
  bool anyCommand = false;
  for (std::size_t i = 0; i < cmds.size(); ++i) {
    if (trim(cmds[i]).empty()) continue;
    anyCommand = true;
    TdraftResult r = d.execute(cmds[i]);
    const int lineNo = static_cast<int>(i) + 1;
    switch (r.outcome) {
      case TdraftOutcome::moved:
        lines.insert(lines.end(), r.lines.begin(), r.lines.end());
        points.push_back(std::move(r));
        break;
      case TdraftOutcome::set: break;
      case TdraftOutcome::needFile:
        warnings.push_back(
            {lineNo, "命令文件中不执行TK命令，已跳过：" + trim(cmds[i]), inputSeverity::warning});
        break;
      case TdraftOutcome::unknown:
        warnings.push_back({lineNo, "未知命令，已跳过：" + trim(cmds[i]), inputSeverity::warning});
        break;
      case TdraftOutcome::failed:
        warnings.push_back({lineNo,
                            "命令不能执行（数值不对或圆弧半径为0），已跳过：" + trim(cmds[i]),
                            inputSeverity::warning});
        break;
    }
  }
  if (!anyCommand) noData(commands);
  printInputErrors(inputName(commands), warnings);
  if (table) std::cout << "name,x,y,heading_dms\n";
  for (const TdraftResult& r : points) {
    if (table)
      std::cout << csvLine({r.name, fmtNum(1, 4, r.point.x), fmtNum(1, 4, r.point.y),
                            fmtNum(1, 5, rad2dmsC(r.point.z, true))})
                << "\n";
    else
      printLines(std::cout, resultLines(r, true));
  }
  if (a.has("save")) {
    writeTmFile(save, lines);
    if (!table)
      std::cout << save << ": " << fmtNum(1, 0, static_cast<double>(lines.size())) << " lines\n";
  }
  return exitOk;
}

constexpr Option kGpxOptions[] = {kEllipsoidYearOption, kCentralMeridianOption,
                                  kSurfaceHeightOption, kFalseEastingOption};
const Options drawGpxOptions{kGpxOptions};

int drawGpx(const std::vector<std::string>& argv) {
  const Args a = parseArgs(argv, drawGpxOptions);
  if (a.positional.size() != 2) throw UsageError("expected FILE.tm OUT.gpx");
  const std::string& in = a.positional[0];
  const std::string& out = a.positional[1];
  refuseSameFile(in, out);
  TexportCoordSys sys;
  const int year = a.integer("ellipsoid");
  if (year != 1954 && year != 1980 && year != 1984 && year != 1990 && year != 2000)
    throw UsageError("--ellipsoid: one of 1954, 1980, 1984, 1990, 2000");
  sys.ellipsoid = fmtNum(1, 0, year);
  if (!a.has("cm")) throw UsageError("--cm D.MMSS (the central meridian) is required");
  sys.centralMeridian = a.number("cm", 0);
  sys.prjHeight = a.number("height");
  sys.yOffsetKm = a.number("yoffset");
  if (!std::isfinite(sys.centralMeridian) || std::fabs(sys.centralMeridian) > 360)
    throw UsageError("--cm: not a longitude");
  if (!std::isfinite(sys.prjHeight) || std::fabs(sys.prjHeight) > 20000)
    throw UsageError("--height: from -20000 to 20000 m");
  if (!std::isfinite(sys.yOffsetKm)) throw UsageError("--yoffset: not a number");
  TVeyMap map;
  map.setMapData(readInputLines(in), false);
  Table table = makePointTable();
  map.putADOPoint(table);
  std::vector<int> skipped;
  const std::vector<TgridPoint> grid = tablePoints(table, &skipped);
  TinputErrors warnings;
  for (int row : skipped)
    warnings.push_back(
        {0, "第" + fmtNum(1, 0, row) + "个点定义没有x、y坐标，已跳过", inputSeverity::warning});
  printInputErrors(inputName(in), warnings);
  if (grid.empty()) noData(in);
  std::vector<TgeoPoint> geo;
  std::string why;
  if (!gridToGeographic(grid, sys, geo, &why)) throw InputError(TinputError(inputName(in), 0, why));
  const std::string gpx = gpxText(geo);
  refuseNonFiniteText(gpx, out);
  writeFileAtomic(out, gpx);
  std::cout << out << ": " << fmtNum(1, 0, static_cast<double>(geo.size())) << " points\n";
  return exitOk;
}

}  // namespace kvt::cli
