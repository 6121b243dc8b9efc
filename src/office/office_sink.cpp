/*
 * Records in memory what reports ask of a spreadsheet or a word processor, to be written out as
 * files later. Every TWorkbook cell operation goes through target(), so it lands on the last sheet
 * added, and the first operation creates a sheet named "Sheet" when there is none. Coordinates are
 * checked against the .xlsx limits before a cell is created. Sheet names pass through
 * validSheetName, which runs cleanText first; TDocument only appends blocks in call order.
 */
#include "office/office_sink.h"

#include <algorithm>

#include "foundations/utf8.h"

namespace kvt::office {

namespace {

constexpr int kMaxSheetName = 31;

// Characters of a UTF-8 text (each a code point's bytes).
std::vector<std::string> characters(std::string_view s) {
  // Each element holds one code point, re-encoded, so counting and cutting work on characters
  // rather than bytes.
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::string one;
    kvt::utf8Append(one, kvt::utf8Next(s, pos));
    out.push_back(std::move(one));
  }
  return out;
}

std::string joinChars(const std::vector<std::string>& chars, std::size_t count) {
  std::string s;
  // Takes the first `count` characters, or all of them when there are fewer; a multi-byte
  // character is never split, so 31 keeps 31 characters whatever their byte length.
  for (std::size_t i = 0; i < std::min(count, chars.size()); ++i) s += chars[i];
  return s;
}

bool nameTaken(const std::string& name, const std::vector<std::string>& taken) {
  return std::any_of(taken.begin(), taken.end(),
                     [&](const std::string& t) { return kvt::sameText(t, name); });
}

}  // namespace

std::string cleanText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = kvt::utf8Next(text, pos);
    // Drops C0 controls except tab, line feed and carriage return; U+FFFE and U+FFFF are not
    // characters XML allows.
    if (c < 0x20 && c != U'\t' && c != U'\n' && c != U'\r') continue;
    if (c == 0xFFFE || c == 0xFFFF) continue;
    kvt::utf8Append(out, c);
  }
  return out;
}

std::string validSheetName(std::string_view name, const std::vector<std::string>& taken) {
  std::vector<std::string> chars = characters(cleanText(name));
  for (std::string& c : chars) {
    // Only one-byte characters are compared, so no byte of a multi-byte character matches; tab and
    // line breaks, which cleanText kept, become "_" here.
    if (c.size() == 1 && std::string_view("[]:*?/\\\t\r\n").find(c[0]) != std::string_view::npos)
      c = "_";
  }
  while (!chars.empty() && chars.front() == "'") chars.erase(chars.begin());
  while (!chars.empty() && chars.back() == "'") chars.pop_back();
  // The cut comes after the apostrophes are removed, so the 31 counts what remains.
  std::string base = joinChars(chars, kMaxSheetName);
  if (base.empty() || kvt::sameText(base, "History")) base = "Sheet";
  if (!nameTaken(base, taken)) return base;
  const std::vector<std::string> baseChars = characters(base);
  for (int n = 2;; ++n) {
    const std::string suffix = " (" + std::to_string(n) + ")";
    // The suffix is ASCII, so its bytes equal its characters: " (2)" leaves 27 characters of the
    // base and " (10)" leaves 26. Apostrophes exposed by the cut are trimmed again.
    const std::size_t room = kMaxSheetName - suffix.size();
    std::string candidate = joinChars(baseChars, room);
    while (!candidate.empty() && candidate.back() == '\'') candidate.pop_back();
    candidate += suffix;
    if (!nameTaken(candidate, taken)) return candidate;
  }
}

// ---- workbook ---------------------------------------------------------------------------

std::string TWorkbook::addSheet(std::string_view name) {
  // The names already present make the new name unique within this workbook; the new sheet, pushed
  // last, becomes target().
  std::vector<std::string> taken;
  for (const TSheet& s : sheets_) taken.push_back(s.name);
  TSheet s;
  s.name = validSheetName(name, taken);
  sheets_.push_back(std::move(s));
  return sheets_.back().name;
}

TSheet& TWorkbook::target() {
  if (sheets_.empty()) addSheet("Sheet");
  return sheets_.back();
}

static void checkCell(int row, int col) {
  // The limits of the .xlsx format.
  if (row < 0 || col < 0 || row >= 1048576 || col >= 16384)
    throw OfficeError("单元格超出表格范围：第" + std::to_string(row + 1) + "行第" +
                      std::to_string(col + 1) + "列");
}

TSheetCell& TWorkbook::cellAt(int row, int col) {
  checkCell(row, col);
  // operator[] creates an empty cell with the default style on first use, so setBorders leaves
  // cells that hold no value.
  return target().cells[{row, col}];
}

void TWorkbook::setNumber(int row, int col, double value) {
  TSheetCell& c = cellAt(row, col);
  c.value = value;
  // Resets the format to general, dropping any decimals an earlier setFixed gave the cell.
  c.style.decimals = -1;
}

void TWorkbook::setFixed(int row, int col, double value, int decimals) {
  TSheetCell& c = cellAt(row, col);
  c.value = value;
  c.style.decimals = std::clamp(decimals, 0, 30);
}

void TWorkbook::setText(int row, int col, std::string_view text) {
  cellAt(row, col).value = std::string(text);
}

void TWorkbook::setBorders(int row1, int col1, int row2, int col2) {
  // Corners may come in any order; both are checked before any cell is touched, so a range out of
  // bounds changes nothing.
  if (row1 > row2) std::swap(row1, row2);
  if (col1 > col2) std::swap(col1, col2);
  checkCell(row1, col1);
  checkCell(row2, col2);
  for (int r = row1; r <= row2; ++r)
    for (int c = col1; c <= col2; ++c) cellAt(r, c).style.border = true;
}

void TWorkbook::mergeCentred(int row1, int col1, int row2, int col2, std::string_view text,
                             bool bold) {
  if (row1 > row2) std::swap(row1, row2);
  if (col1 > col2) std::swap(col1, col2);
  checkCell(row1, col1);
  checkCell(row2, col2);
  TSheet& s = target();
  // A new merge replaces the merges it overlaps: the format does not allow overlapping ones.
  std::erase_if(s.merges, [&](const TMergedRange& m) {
    // Two ranges are disjoint only when one lies wholly above, below, left or right of the other,
    // e.g. rows 0-0 cols 0-3 and rows 0-2 cols 3-5 overlap at (0,3). The text is kept on the
    // merge, not in a cell.
    return !(m.row2 < row1 || m.row1 > row2 || m.col2 < col1 || m.col1 > col2);
  });
  s.merges.push_back({row1, col1, row2, col2, std::string(text), bold});
}

void TWorkbook::caption(int row, int colCount, std::string_view text) {
  // One column, or fewer, needs no merge: the single cell gets the style itself.
  if (colCount <= 1) {
    TSheetCell& c = cellAt(row, 0);
    c.value = std::string(text);
    c.style.bold = c.style.centred = true;
    return;
  }
  mergeCentred(row, 0, row, colCount - 1, text, true);
}

void TWorkbook::pageBreakBefore(int row) {
  // Row 0 has nothing before it; a repeated row is kept once, and breaks stay in first-call order.
  if (row <= 0) return;
  checkCell(row, 0);
  std::vector<int>& b = target().pageBreaks;
  if (std::find(b.begin(), b.end(), row) == b.end()) b.push_back(row);
}

void TWorkbook::setColumnWidth(int col, double chars) {
  // Row 0 stands in so that checkCell checks only the column.
  checkCell(0, col);
  target().columnWidths[col] = std::clamp(chars, 0.0, 255.0);
}

// ---- document ---------------------------------------------------------------------------

void TDocument::paragraph(std::string_view text, bool bold, TAlign align) {
  blocks_.emplace_back(std::in_place_type<TParagraphBlock>, std::string(text), bold, align);
}

void TDocument::pageBreak() { blocks_.emplace_back(std::in_place_type<TPageBreakBlock>); }

void TDocument::table(const std::vector<double>& widthPercents,
                      const std::vector<std::vector<std::string>>& rows) {
  blocks_.emplace_back(std::in_place_type<TTableBlock>, widthPercents, rows);
}

}  // namespace kvt::office
