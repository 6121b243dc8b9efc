// kvtc draw: drawings held as text-graphics lines.
//
//   kvtc draw dxf [--layer NAME] IN.tm OUT.dxf
//
// Converts the drawing IN.tm ("-" reads standard input) into the DXF file OUT.dxf, names and
// texts in the Chinese code page. Prints one line: the file written and its entity count.
// Lines that cannot be converted are skipped and named on standard error ("IN.tm:LINE: ...").
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/cli_verbs.h"
#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "graphics/cad_map.h"

namespace kvt::cli {

int drawDxf(const std::vector<std::string>& argv) {
  const Args a = parseArgs(argv, {"layer"}, {});
  if (a.positional.size() != 2) throw UsageError("expected IN.tm OUT.dxf");
  const std::string& in = a.positional[0];
  const std::string& out = a.positional[1];
  refuseSameFile(in, out);
  const std::vector<std::string> lines = readInputLines(in);
  std::vector<TMapProblem> problems;
  const TDxfDrawing d = mapToDxf(lines, a.value("layer", kDefaultMapLayer), &problems);
  TinputErrors warnings;
  for (const TMapProblem& p : problems)
    warnings.push_back({static_cast<int>(p.line) + 1, p.text, inputSeverity::warning});
  printInputErrors(inputName(in), warnings);
  if (d.entities.empty()) noData(in);
  writeFileAtomic(out, d.fileBytes());
  std::cout << out << ": " << fmtNum(1, 0, static_cast<double>(d.entities.size())) << " entities\n";
  return exitOk;
}

}  // namespace kvt::cli
