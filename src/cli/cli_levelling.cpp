// kvtc level import: digital-level records (DiNi M5, Leica GSI) as levelling observation text.
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "levelling/level_records.h"

namespace kvt::cli {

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
