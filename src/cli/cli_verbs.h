// The verbs of kvtc, one source file a module (cli_<module>.cpp). Each receives the arguments
// after MODULE VERB and returns the exit status; main.cpp lists them with their usage lines.
#pragma once

#include <string>
#include <vector>

namespace kvt::cli {

using VerbArgs = std::vector<std::string>;
using VerbFn = int (*)(const VerbArgs& args);

struct Verb {
  const char* module;
  const char* verb;
  VerbFn run;
  const char* usage;  // one line: options and operands
  const char* help;   // `kvtc MODULE VERB --help`: every option with its default and unit, the
                      // lines or the --table columns printed
};

// cli_geo.cpp
int geoXyz2blh(const VerbArgs& args);
int geoBlh2xyz(const VerbArgs& args);
int geoBl2xy(const VerbArgs& args);
int geoXy2bl(const VerbArgs& args);
int geoFit7(const VerbArgs& args);
// cli_gnss.cpp
int gnssAdjust3d(const VerbArgs& args);
int gnssAdjust2d(const VerbArgs& args);
int gnssImport(const VerbArgs& args);
int gnssProject(const VerbArgs& args);
int gnssExport(const VerbArgs& args);
// cli_gnss_check.cpp
int gnssCheck(const VerbArgs& args);
// cli_gnss_adjust.cpp
int gnssAdjust(const VerbArgs& args);
// cli_gnss_report.cpp
int gnssCompare(const VerbArgs& args);
int gnssReport(const VerbArgs& args);
// cli_level.cpp
int levelAdjust(const VerbArgs& args);
int levelImport(const VerbArgs& args);
int levelCheck(const VerbArgs& args);
int levelNet(const VerbArgs& args);
// cli_plane.cpp
int planeAdjust(const VerbArgs& args);
int planeConvert(const VerbArgs& args);
int planeClosure(const VerbArgs& args);
int planeReduce(const VerbArgs& args);
int planeApprox(const VerbArgs& args);
int planeNet(const VerbArgs& args);
int planeCompare(const VerbArgs& args);
// cli_deform.cpp
int planeDeform(const VerbArgs& args);
// cli_breakthrough.cpp
int tunnelBreakthrough(const VerbArgs& args);
// cli_road.cpp
int roadNew(const VerbArgs& args);
int roadElements(const VerbArgs& args);
int roadPoint(const VerbArgs& args);
int roadStation(const VerbArgs& args);
int roadPrinted(const VerbArgs& args);
int roadContinuous(const VerbArgs& args);
int roadProfile(const VerbArgs& args);
int roadStakes(const VerbArgs& args);
int roadLandXmlExport(const VerbArgs& args);
int roadLandXmlImport(const VerbArgs& args);
// cli_tunnel.cpp
int tunnelNew(const VerbArgs& args);
int tunnelAnalyse(const VerbArgs& args);
// cli_draw.cpp
int drawDxf(const VerbArgs& args);
int drawRun(const VerbArgs& args);
int drawGpx(const VerbArgs& args);
// cli_project.cpp
int projectList(const VerbArgs& args);
int projectUnpack(const VerbArgs& args);
int projectPack(const VerbArgs& args);
// cli_table.cpp
int tableExport(const VerbArgs& args);

}  // namespace kvt::cli
