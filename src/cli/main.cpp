// kvtc: the batch interface of KVT.
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/cli_verbs.h"

using namespace kvt::cli;

namespace {

const std::vector<Verb> kVerbs = {
    {"geo", "xyz2blh", geoXyz2blh, "[--ellipsoid 1954|1980|1984|1990|2000] [FILE]"},
    {"geo", "blh2xyz", geoBlh2xyz, "[--ellipsoid 1954|1980|1984|1990|2000] [FILE]"},
    {"geo", "bl2xy", geoBl2xy,
     "[--ellipsoid Y] --cm D.MMSS [--height H] [--yoffset KM] [--utm] [FILE]"},
    {"geo", "xy2bl", geoXy2bl,
     "[--ellipsoid Y] --cm D.MMSS [--height H] [--yoffset KM] [--utm] [FILE]"},
    {"geo", "fit7", geoFit7, "[--table] SOURCE TARGET"},
    {"gnss", "adjust3d", gnssAdjust3d,
     "[--scale] [--rotation] [--robust 0-4 [--times K]] [--table] FILE"},
    {"gnss", "adjust2d", gnssAdjust2d,
     "[--scale] [--rotation] [--robust 0-4 [--times K]] [--table] FILE"},
    {"level", "adjust", levelAdjust,
     "[--weight n|s|s2] [--merge raw|weighted|mean] [--sigma0 M (per km, default 0.001)] "
     "[--no-overwrite] [--robust 0-4 [--times K]] [--table] FILE"},
    {"level", "import", levelImport, "dini|gsi [--per station|line] FILE"},
    {"plane", "convert", planeConvert,
     "fsdi|tcas|south|suc [--heights] [--fixed MM] [--ppm PPM] [--stations] FILE"},
    {"plane", "adjust", planeAdjust,
     "[--helmert] [--dist-weight 0|1] [--no-average] [--k-sa K] [--max-rounds N] [--robust 0-4 "
     "[--times K]] [--table] FILE"},
    {"road", "new", roadNew,
     "(--jd JD.txt | --hwjd HWJD.txt | --elements ELM.txt) [--breaks CHN.txt] [--dk NAME] FILE.rd"},
    {"road", "elements", roadElements, "FILE.rd"},
    {"road", "point", roadPoint, "[--ignore-chain] [--table] FILE.rd (CHAINAGE OFFSET | -)"},
    {"road", "station", roadStation, "[--table] FILE.rd (X Y | -)"},
    {"road", "printed", roadPrinted, "[--table] FILE.rd (VALUE | -)"},
    {"road", "continuous", roadContinuous, "[--ignore-chain] [--table] FILE.rd (TEXT | -)"},
    {"draw", "dxf", drawDxf, "[--layer NAME] IN.tm OUT.dxf"},
    {"project", "list", projectList, "[--table] FILE"},
    {"project", "unpack", projectUnpack, "FILE DIR"},
    {"project", "pack", projectPack, "OUT PART..."},
    {"table", "export", tableExport, "TABLE.xml [--xlsx OUT.xlsx] [--docx OUT.docx]"},
};

void printHelp(std::ostream& os) {
  os << "KVT " KVT_VERSION_TEXT
        " - engineering-survey data workbench, batch interface\n\n"
        "usage: kvtc MODULE VERB [options] FILE     (FILE - reads standard input)\n"
        "       kvtc --help | --version\n\n"
        "verbs:\n";
  for (const Verb& v : kVerbs)
    os << "  kvtc " << v.module << ' ' << v.verb << ' ' << v.usage << '\n';
  os << "\nReport lines go to standard output; --table prints only the result table as\n"
        "comma-separated lines under one header line.\n"
        "Exit status: 0 success, 1 computation failed, 2 usage or input error.\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  installOutputGuard();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    printHelp(std::cerr);
    return exitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    printHelp(std::cout);
    return finishOutput("kvtc");
  }
  if (args[0] == "--version") {
    std::cout << "kvtc " KVT_VERSION_TEXT "\n";
    return finishOutput("kvtc");
  }
  if (args.size() < 2) {
    std::cerr << "kvtc: missing verb after " << args[0] << " (see kvtc --help)\n";
    return exitUsage;
  }
  for (const Verb& v : kVerbs) {
    if (args[0] == v.module && args[1] == v.verb) {
      const std::string who = std::string("kvtc ") + v.module + " " + v.verb;
      int status = exitOk;
      try {
        status = v.run(std::vector<std::string>(args.begin() + 2, args.end()));
      } catch (const UsageError& e) {
        std::cerr << who << ": " << e.what() << '\n';
        status = exitUsage;
      } catch (const std::exception& e) {
        std::cerr << who << ": " << e.what() << '\n';
        status = exitFailed;
      }
      // What was written stays written; a refused or failed output makes a success a failure.
      const int output = finishOutput(who);
      return status != exitOk ? status : output;
    }
  }
  std::cerr << "kvtc: unknown command: " << args[0] << ' ' << args[1] << " (see kvtc --help)\n";
  return exitUsage;
}
