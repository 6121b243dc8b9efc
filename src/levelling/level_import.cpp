/*
 * Reads each listed Dini or Leica GSI record file, turns its records into output lines by the
 * mode, and gathers all lines and per-file messages into one run; progress is asked before each
 * file.
 */
#include <filesystem>
#include <stdexcept>

#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "levelling/level_records.h"

namespace kvt {

levelImportRun importLevelFiles(const TStrings& files, levelRecordKind kind, levelOutMode mode,
                                const TlevelProgress& progress) {
  levelImportRun run;
  // Kept at least 1 so the fraction stays finite; with three files progress reports 0, 1/3 and
  // 2/3.
  const double count = files.empty() ? 1.0 : static_cast<double>(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string name = trim(files[i]);
    if (name.empty()) continue;
    if (!goOn(progress, static_cast<double>(i) / count, "读取 " + name)) {
      // Stopping drops the lines and messages of files already read.
      run = levelImportRun{};
      run.stopped = true;
      return run;
    }
    std::error_code ec;
    // Missing paths, directories and failed checks are skipped without a message.
    if (!std::filesystem::is_regular_file(std::filesystem::u8path(name), ec)) continue;
    TStrings record;
    try {
      record = readTextLines(name);
    } catch (const std::runtime_error& e) {
      run.messages.push_back(e.what());
      continue;
    }
    const levelReadResult r =
        kind == levelRecordKind::dini ? readDiniM5(record) : readLeicaGSI(record);
    const TStrings out =
        kind == levelRecordKind::dini ? diniOutput(r.lines, mode) : gsiOutput(r.lines, mode);
    run.lines.insert(run.lines.end(), out.begin(), out.end());
    for (const auto& m : r.messages)
      run.messages.push_back(name + (m.line > 0 ? " 第" + fmtNum(12, 0, m.line) + "行" : "") +
                             ": " + m.text);
  }
  return run;
}

}  // namespace kvt
