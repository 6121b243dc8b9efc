// The verbs of kvtc, one source file a module (cli_<module>.cpp). Each receives the arguments
// after MODULE VERB and returns the exit status; cli_verbs.cpp lists them with their usage lines.
// Each verb's options are one table beside it (FUNCTIONOptions), from which its parser and the
// option lines of its --help are made.
#pragma once

#include <string>
#include <vector>

#include "cli/cli_common.h"

namespace kvt::cli {

using VerbArgs = std::vector<std::string>;
using VerbFn = int (*)(const VerbArgs& args);

// `kvtc MODULE VERB --help` prints "usage: kvtc MODULE VERB " usage, a blank line, intro,
// "options:" with the option lines of the table, and outro.
struct Verb {
  const char* module;
  const char* verb;
  VerbFn run;
  Options options;
  const char* usage;        // one line: options and operands
  const char* intro;        // what the verb does and what it reads
  const char* outro;        // the lines or the --table columns printed
  std::size_t column = 18;  // where the help texts of the options begin
};

// Every verb, in the order `kvtc --help` lists them.
const std::vector<Verb>& verbs();

// The text of `kvtc MODULE VERB --help`.
std::string verbHelp(const Verb& v);

// cli_geo.cpp
int geoXyz2blh(const VerbArgs& args);
extern const Options geoXyz2blhOptions;
int geoBlh2xyz(const VerbArgs& args);
extern const Options geoBlh2xyzOptions;
int geoBl2xy(const VerbArgs& args);
extern const Options geoBl2xyOptions;
int geoXy2bl(const VerbArgs& args);
extern const Options geoXy2blOptions;
int geoFit7(const VerbArgs& args);
extern const Options geoFit7Options;
// cli_gnss.cpp
int gnssAdjust3d(const VerbArgs& args);
extern const Options gnssAdjust3dOptions;
int gnssAdjust2d(const VerbArgs& args);
extern const Options gnssAdjust2dOptions;
int gnssImport(const VerbArgs& args);
extern const Options gnssImportOptions;
int gnssProject(const VerbArgs& args);
extern const Options gnssProjectOptions;
int gnssExport(const VerbArgs& args);
extern const Options gnssExportOptions;
// cli_gnss_check.cpp
int gnssCheck(const VerbArgs& args);
extern const Options gnssCheckOptions;
// cli_gnss_adjust.cpp
int gnssAdjust(const VerbArgs& args);
extern const Options gnssAdjustOptions;
// cli_gnss_report.cpp
int gnssCompare(const VerbArgs& args);
extern const Options gnssCompareOptions;
int gnssReport(const VerbArgs& args);
extern const Options gnssReportOptions;
// cli_level.cpp
int levelAdjust(const VerbArgs& args);
extern const Options levelAdjustOptions;
int levelImport(const VerbArgs& args);
extern const Options levelImportOptions;
int levelCheck(const VerbArgs& args);
extern const Options levelCheckOptions;
int levelNet(const VerbArgs& args);
extern const Options levelNetOptions;
// cli_plane.cpp
int planeAdjust(const VerbArgs& args);
extern const Options planeAdjustOptions;
int planeConvert(const VerbArgs& args);
extern const Options planeConvertOptions;
int planeClosure(const VerbArgs& args);
extern const Options planeClosureOptions;
int planeReduce(const VerbArgs& args);
extern const Options planeReduceOptions;
int planeApprox(const VerbArgs& args);
extern const Options planeApproxOptions;
int planeNet(const VerbArgs& args);
extern const Options planeNetOptions;
int planeCompare(const VerbArgs& args);
extern const Options planeCompareOptions;
// cli_deform.cpp
int planeDeform(const VerbArgs& args);
extern const Options planeDeformOptions;
// cli_breakthrough.cpp
int tunnelBreakthrough(const VerbArgs& args);
extern const Options tunnelBreakthroughOptions;
// cli_road.cpp
int roadNew(const VerbArgs& args);
extern const Options roadNewOptions;
int roadElements(const VerbArgs& args);
extern const Options roadElementsOptions;
int roadPoint(const VerbArgs& args);
extern const Options roadPointOptions;
int roadStation(const VerbArgs& args);
extern const Options roadStationOptions;
int roadPrinted(const VerbArgs& args);
extern const Options roadPrintedOptions;
int roadContinuous(const VerbArgs& args);
extern const Options roadContinuousOptions;
int roadProfile(const VerbArgs& args);
extern const Options roadProfileOptions;
int roadStakes(const VerbArgs& args);
extern const Options roadStakesOptions;
int roadLandXmlExport(const VerbArgs& args);
extern const Options roadLandXmlExportOptions;
int roadLandXmlImport(const VerbArgs& args);
extern const Options roadLandXmlImportOptions;
// cli_tunnel.cpp
int tunnelNew(const VerbArgs& args);
extern const Options tunnelNewOptions;
int tunnelAnalyse(const VerbArgs& args);
extern const Options tunnelAnalyseOptions;
// cli_draw.cpp
int drawDxf(const VerbArgs& args);
extern const Options drawDxfOptions;
int drawRun(const VerbArgs& args);
extern const Options drawRunOptions;
int drawGpx(const VerbArgs& args);
extern const Options drawGpxOptions;
// cli_project.cpp
int projectList(const VerbArgs& args);
extern const Options projectListOptions;
int projectUnpack(const VerbArgs& args);
extern const Options projectUnpackOptions;
int projectPack(const VerbArgs& args);
extern const Options projectPackOptions;
// cli_table.cpp
int tableExport(const VerbArgs& args);
extern const Options tableExportOptions;

}  // namespace kvt::cli
