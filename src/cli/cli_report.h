// --report OUT.docx|OUT.xlsx of the verbs that write a window's report.
#pragma once

#include <filesystem>
#include <string>

#include "cli/cli_common.h"
#include "foundations/utf8.h"

namespace kvt::cli {

// True for a workbook (.xlsx), false for a document (.docx), letter case ignored; any other
// name is a usage error naming the option.
inline bool officeKindOf(const std::string& option, const std::string& file) {
  const std::u8string ext =
      std::filesystem::path(std::u8string(file.begin(), file.end())).extension().u8string();
  const std::string e(ext.begin(), ext.end());
  if (sameText(e, ".xlsx")) return true;
  if (sameText(e, ".docx")) return false;
  throw UsageError("--" + option + ": expected a file name ending in .docx or .xlsx, not " + file);
}

// The file's name without folder and extension (the network's name in a report).
inline std::string fileStem(const std::string& file) {
  const std::u8string s =
      std::filesystem::path(std::u8string(file.begin(), file.end())).stem().u8string();
  return std::string(s.begin(), s.end());
}

}  // namespace kvt::cli
