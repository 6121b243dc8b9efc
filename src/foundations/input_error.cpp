#include "foundations/input_error.h"

#include <algorithm>

#include "foundations/numtext.h"

namespace kvt {

std::string inputErrorText(const TinputError& e, inputTextPlace place) {
  std::string s = e.file;
  if (e.line > 0) s += (s.empty() ? "" : ":") + fmtNum(12, 0, e.line);
  if (!s.empty()) s += ": ";
  if (e.severity == inputSeverity::warning)
    s += place == inputTextPlace::pane ? "警告：" : "warning: ";
  return s + e.text;
}

bool hasInputErrors(const TinputErrors& records) {
  return std::any_of(records.begin(), records.end(),
                     [](const TinputError& e) { return e.severity == inputSeverity::error; });
}

void setInputFile(TinputErrors& records, const std::string& file) {
  for (TinputError& e : records)
    if (e.file.empty()) e.file = file;
}

}  // namespace kvt
