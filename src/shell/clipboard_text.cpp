/*
 * Moves point coordinates between a grid row and clipboard text, and reshapes multi-line clipboard
 * text. copyCoordinates and pasteCoordinates follow the same column rule through columnNamed: the
 * selected column is always used, and the next one only when its heading is Y. The other functions
 * split text into lines, change field separators or pick point fields from each line, and rebuild
 * the text with joinLines.
 */
#include "shell/clipboard_text.h"

#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "foundations/utf8.h"

namespace kvt::shell {

// Headings are compared after upperAscii, so "y" matches "Y"; an index outside the headings never
// matches.
static bool columnNamed(const std::vector<std::string>& names, int index, std::string_view want) {
  return index >= 0 && index < static_cast<int>(names.size()) &&
         kvt::upperAscii(names[static_cast<std::size_t>(index)]) == want;
}

std::string copyCoordinates(const std::vector<std::string>& names,
                            const std::vector<std::string>& values, int selected) {
  // Only columns that have both a heading and a value count.
  const int n = static_cast<int>(std::min(names.size(), values.size()));
  if (selected < 0 || selected >= n) return {};
  std::string out = values[static_cast<std::size_t>(selected)];
  // With headings X, Y and values 10, 20, selecting column 0 copies "10\t20".
  if (columnNamed(names, selected + 1, "Y") && selected + 1 < n) {
    out += '\t';
    out += values[static_cast<std::size_t>(selected) + 1];
    const int third = selected + 2;
    if (third < n && !columnNamed(names, third, "H")) {
      out += '\t';
      out += values[static_cast<std::size_t>(third)];
    }
  }
  return out;
}

std::vector<CellText> pasteCoordinates(std::string_view clipboard,
                                       const std::vector<std::string>& names, int selected) {
  std::vector<CellText> cells;
  const int n = static_cast<int>(names.size());
  if (selected < 0 || selected >= n) return cells;
  const std::vector<std::string> lines = clipboardLines(clipboard);
  // Only the first clipboard line is used; if it is missing or blank, nothing is pasted.
  if (lines.empty() || kvt::trim(lines.front()).empty()) return cells;
  const kvt::TStrings fields = kvt::splitAuto(lines.front());
  if (fields.empty()) return cells;
  // Each cell pairs a column index with its text, so the caller decides how to write it into the
  // row.
  cells.push_back({selected, fields[0]});
  if (columnNamed(names, selected + 1, "Y") && fields.size() >= 2) {
    cells.push_back({selected + 1, fields[1]});
    const int third = selected + 2;
    if (third < n && !columnNamed(names, third, "H") && fields.size() >= 3)
      cells.push_back({third, fields[2]});
  }
  return cells;
}

std::vector<std::string> clipboardLines(std::string_view text) { return kvt::splitLines(text); }

// Every line, the last included, ends with a newline, so an empty list gives an empty string.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) {
    out += l;
    out += '\n';
  }
  return out;
}

std::string swapSeparator(std::string_view text, std::string_view from, std::string_view to) {
  std::vector<std::string> out;
  for (const std::string& line : clipboardLines(text)) {
    // A blank line stays an empty line instead of being split and rejoined.
    if (kvt::trim(line).empty()) {
      out.emplace_back();
      continue;
    }
    out.push_back(kvt::joinStr(kvt::splitStr(line, from), to));
  }
  return joinLines(out);
}

ExtractMode extractModeFor(bool shift, bool ctrl, bool alt) {
  ExtractMode m;
  // Ctrl takes precedence over Shift; with neither, the count stays at ExtractMode's default.
  if (ctrl)
    m.count = 3;
  else if (shift)
    m.count = 2;
  if (alt) m.first = 0;
  return m;
}

std::string extractPoints(std::string_view text, ExtractMode mode) {
  std::vector<std::string> out;
  for (const std::string& line : clipboardLines(text)) {
    // Blank lines are dropped here, unlike in swapSeparator.
    if (kvt::trim(line).empty()) continue;
    const kvt::TStrings f = kvt::splitAuto(line, mode.first + mode.count + 1);
    std::string o = f[static_cast<std::size_t>(mode.first)];
    for (int i = 1; i <= mode.count; ++i) {
      // The output fields are always joined with commas, whatever separated them in the input.
      o += ',';
      o += f[static_cast<std::size_t>(mode.first + i)];
    }
    out.push_back(std::move(o));
  }
  return joinLines(out);
}

}  // namespace kvt::shell
