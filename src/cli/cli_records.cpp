// kvtc plane convert: total-station records of other systems as plane network text, or as
// levelling lines where the record carries heights.
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "plane/record_convert.h"

namespace kvt::cli {

namespace {

// Levelling lines station,target,dh,km from the H lines of converted station blocks (the
// extractor's closing "," dropped, so that the lines read as observations).
TStrings heightLines(const TStrings& blocks) {
  TStrings out = extractTrigHeights(blocks, false);
  for (auto& l : out)
    if (!l.empty() && l.back() == ',') l.pop_back();
  return out;
}

int tcasError(const Args& a, const std::string& name, int fallback) {
  if (!a.has(name)) return fallback;
  int v = 0;
  if (!readTcasError(a.value(name), v))
    throw UsageError("--" + name + ": expected a whole number from 0 to 255, not " + a.value(name));
  return v;
}

}  // namespace

// kvtc plane convert fsdi|tcas|south|suc FILE [--heights] [--fixed MM] [--ppm PPM] [--stations]
int planeConvert(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, {"fixed", "ppm"}, {"heights", "stations"});
  if (a.positional.size() != 2)
    throw UsageError("expected the record kind (fsdi, tcas, south or suc) and one input file");
  const std::string& kind = a.positional[0];
  const std::string& file = a.positional[1];
  if (kind != "fsdi" && kind != "tcas" && kind != "south" && kind != "suc")
    throw UsageError("unknown record kind " + kind + " (expected fsdi, tcas, south or suc)");
  if ((a.has("fixed") || a.has("ppm")) && kind != "tcas")
    throw UsageError("--fixed and --ppm belong to tcas records");
  if (a.has("stations") && (kind != "south" || !a.has("heights")))
    throw UsageError("--stations belongs to south records with --heights");
  const bool heights = a.has("heights");

  const std::vector<std::string> lines = readInputLines(file);
  TStrings out;
  try {
    if (kind == "fsdi") {
      out = convertFSDI(lines, heights);
      if (heights) out = heightLines(out);
    } else if (kind == "tcas") {
      tcasOptions o;
      o.heights = heights;
      o.fixedError = tcasError(a, "fixed", o.fixedError);
      o.ppmError = tcasError(a, "ppm", o.ppmError);
      out = convertTCAS(lines, o);
    } else if (kind == "south") {
      southOptions o;
      o.heights = heights;
      o.stationCount = a.has("stations");
      out = convertSouth(lines, o);
    } else {
      out = convertSUC(lines, !heights);
      if (heights) out = heightLines(out);
    }
  } catch (const TrecordError& e) {
    return printInputErrors(file, {e.error()});
  }
  printLines(std::cout, out);
  return exitOk;
}

}  // namespace kvt::cli
