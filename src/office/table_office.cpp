/*
 * Turns tables into calls on a spreadsheet or document sink, with each column rounded to its
 * decimals, and TOfficeSession decides which file each export lands in. The choices are a workbook
 * or document this session wrote before (its model is kept in writtenBooks_ or writtenDocs_, keyed
 * by fileKey), another program's file (added to in place when the append option is on, otherwise
 * redirected through redirects_ to a "_KVT" file beside it), or a new numbered file. A model is
 * copied, filled and written, and it replaces the session's model only after the write succeeds. A
 * failure clears excelCreated or wordCreated, so the next export starts over.
 */
#include "office/table_office.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "foundations/numtext.h"
#include "foundations/utf8.h"
#include "office/file_replace.h"
#include "storage/rounding.h"

namespace kvt::office {

namespace {

// The narrowest column a grid shows, in characters.
constexpr int kMinColumnWidth = 4;

// A negative last means through the last row; both ends are clamped, e.g. {-3, 99} over 10 rows
// gives {0, 9}, and an empty table gives {0, -1}, so the callers' loops do not run.
std::pair<int, int> viewRange(const kvt::Table& table, TRowRange rows) {
  const int n = table.rowCount();
  const int first = std::max(0, rows.first);
  const int last = rows.last < 0 ? n - 1 : std::min(rows.last, n - 1);
  return {first, last};
}

// The key a file is remembered by.
std::string fileKey(const std::string& file) {
  std::error_code ec;
  // weakly_canonical makes different spellings of one path compare equal; on error the path is
  // kept as given.
  const std::filesystem::path p = std::filesystem::weakly_canonical(fsPath(file), ec);
  const std::u8string s = (ec ? fsPath(file) : p).u8string();
  return std::string(s.begin(), s.end());
}

bool fileExists(const std::string& file) {
  std::error_code ec;
  return std::filesystem::exists(fsPath(file), ec);
}

std::string utf8(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

// "name_KVT.ext", "name_KVT2.ext", ... beside `file`, the first that does not exist.
std::string besideName(const std::string& file) {
  // For "a/report.xlsx" this tries "a/report_KVT.xlsx", then "a/report_KVT2.xlsx" and so on.
  const std::filesystem::path p = fsPath(file);
  const std::string stem = utf8(p.stem());
  const std::string ext = utf8(p.extension());
  for (int n = 1;; ++n) {
    const std::string name = stem + "_KVT" + (n == 1 ? std::string() : std::to_string(n)) + ext;
    const std::string candidate = utf8(p.parent_path() / fsPath(name));
    if (!fileExists(candidate)) return candidate;
  }
}

// The decimals of each visible column in grid order.
std::vector<std::optional<int>> columnDecimals(const Ttable_info& info,
                                               const TcolumnDecimals& decimals) {
  std::vector<std::optional<int>> out;
  // Without a decimals function every column gets nullopt, and the decimals then come from each
  // value.
  for (const std::string& n : info.fieldnames) out.push_back(decimals ? decimals(n) : std::nullopt);
  return out;
}

// v rounded to `decimals` (negative: to tens, hundreds ...), halves to even.
double roundedTo(double v, int decimals) {
  // Falls back to v when roundTo gives a non-finite result.
  const double r = kvt::roundTo(decimals, v);
  return std::isfinite(r) ? r : v;
}

}  // namespace

TcolumnDecimals decimalsOfSpec(std::string spec) {
  // The spec is captured by value, so the function outlives the caller's string.
  return [spec = std::move(spec)](const std::string& field) {
    return kvt::roundingDecimalsOf(spec, field);
  };
}

int exportDecimals(double v, std::optional<int> decimals) {
  // A negative count rounds to tens or hundreds, which shows no decimals.
  if (decimals) return std::max(0, *decimals);
  // The decimals of the shortest text of v at kFreeDecimals decimals.
  const std::string t = kvt::fmtNum(1, kFreeDecimals, v);
  const auto dot = t.find('.');
  if (dot == std::string::npos) return 0;
  std::size_t end = t.size();
  while (end > dot + 1 && t[end - 1] == '0') --end;
  return static_cast<int>(end - dot - 1);
}

double exportNumber(double v, std::optional<int> decimals) {
  if (!std::isfinite(v)) return v;
  // The number is rounded to the decimals it will be shown with, so the stored value matches the
  // displayed text.
  const double r = roundedTo(v, decimals ? *decimals : exportDecimals(v, decimals));
  return r == 0.0 ? 0.0 : r;  // never -0
}

std::string exportText(const kvt::Value& v, std::optional<int> decimals) {
  if (const double* d = std::get_if<double>(&v)) {
    if (!std::isfinite(*d)) return kvt::valueToText(v);
    // Only a negative count is rounded here; for other counts the formatting is done by fmtNum at
    // exportDecimals' count.
    const double x = decimals && *decimals < 0 ? roundedTo(*d, *decimals) : *d;
    return kvt::fmtNum(1, exportDecimals(*d, decimals), x);
  }
  if (const auto* i = std::get_if<std::int64_t>(&v)) {
    // An integer without a spec keeps its plain text.
    if (!decimals) return kvt::valueToText(v);
    const std::int64_t r = *decimals < 0 ? kvt::roundInteger(*i, *decimals) : *i;
    // A positive count shows the integer with that many zero decimals; zero or a negative count
    // gives integer text after any rounding.
    return *decimals > 0 ? kvt::fmtNum(1, *decimals, static_cast<double>(r))
                         : kvt::valueToText(kvt::Value(r));
  }
  if (const bool* b = std::get_if<bool>(&v)) return *b ? "是" : "否";
  return kvt::valueToText(v);
}

bool TOfficeSession::namesOther(const std::string& file, const std::string& current) const {
  // An empty name means "keep the current file".
  if (file.empty()) return false;
  const std::string key = fileKey(file);
  if (key == fileKey(current)) return false;
  auto it = redirects_.find(key);
  // A file counts as the current one when it was redirected to it, e.g. a foreign X.xlsx whose
  // sheets go to X_KVT.xlsx.
  return it == redirects_.end() || fileKey(it->second) != fileKey(current);
}

Ttable_info tableInfo(const kvt::Table& table, const std::string& caption) {
  Ttable_info info;
  // Only visible fields become columns; a field without its own width gets its caption's display
  // width, at least kMinColumnWidth, and tablewidth sums the widths.
  info.caption = caption.empty() ? table.name() : caption;
  for (const kvt::Field& f : table.fields()) {
    if (!f.visible) continue;
    info.columntitles.push_back(f.caption());
    info.fieldnames.push_back(f.name);
    const int w = f.width > 0 ? f.width : std::max(kMinColumnWidth, kvt::displayWidth(f.caption()));
    info.columnwidth.push_back(w);
    info.tablewidth += w;
  }
  return info;
}

void tableToSheet(TSpreadsheetSink& sink, const kvt::Table& table, TRowRange rows,
                  const TcolumnDecimals& decimals) {
  const Ttable_info info = tableInfo(table);
  const std::vector<std::optional<int>> dec = columnDecimals(info, decimals);
  const int m = static_cast<int>(info.fieldnames.size());
  // With no visible columns nothing is written, not even borders.
  if (m == 0) return;
  for (int c = 0; c < m; ++c) {
    sink.setText(0, c, info.columntitles[static_cast<std::size_t>(c)]);
    sink.setColumnWidth(
        c, std::max(kMinColumnWidth, info.columnwidth[static_cast<std::size_t>(c)]) + 1);
  }
  std::vector<int> fieldIdx;
  // Field indices are looked up once, not per cell.
  for (const std::string& n : info.fieldnames) fieldIdx.push_back(table.fieldIndex(n));
  const auto [first, last] = viewRange(table, rows);
  int out = 1;
  for (int r = first; r <= last; ++r, ++out) {
    for (int c = 0; c < m; ++c) {
      const auto k = static_cast<std::size_t>(c);
      const kvt::Value& v = table.cell(r, fieldIdx[k]);
      // A null cell gets no value but still gets a border below.
      if (kvt::isNull(v)) continue;
      if (const double* d = std::get_if<double>(&v)) {
        // A number that is not finite is refused with the workbook when it is written.
        if (std::isfinite(*d))
          sink.setFixed(out, c, exportNumber(*d, dec[k]), exportDecimals(*d, dec[k]));
        else
          sink.setNumber(out, c, *d);
      } else if (const auto* i = std::get_if<std::int64_t>(&v))
        sink.setFixed(
            out, c,
            static_cast<double>(dec[k] && *dec[k] < 0 ? kvt::roundInteger(*i, *dec[k]) : *i),
            dec[k] ? std::max(0, *dec[k]) : 0);
      else
        sink.setText(out, c, exportText(v, dec[k]));
    }
  }
  // out - 1 is the last row written; with no data rows the borders cover the title row only.
  sink.setBorders(0, 0, out - 1, m - 1);
}

void tableToDocument(TDocumentSink& sink, const kvt::Table& table, const std::string& caption,
                     bool pageBreak, TRowRange rows, const TcolumnDecimals& decimals) {
  const Ttable_info info = tableInfo(table, caption);
  const std::vector<std::optional<int>> dec = columnDecimals(info, decimals);
  if (pageBreak) sink.pageBreak();
  sink.paragraph(info.caption, true, TAlign::Centre);
  const int m = static_cast<int>(info.fieldnames.size());
  if (m > 0) {
    std::vector<double> widths;
    // Character widths become shares of the page, e.g. widths 10 and 30 give 25% and 75%.
    for (int w : info.columnwidth) widths.push_back(100.0 * w / std::max(1, info.tablewidth));
    std::vector<std::vector<std::string>> cells;
    cells.push_back(info.columntitles);
    std::vector<int> fieldIdx;
    for (const std::string& n : info.fieldnames) fieldIdx.push_back(table.fieldIndex(n));
    const auto [first, last] = viewRange(table, rows);
    for (int r = first; r <= last; ++r) {
      std::vector<std::string> line;
      for (std::size_t k = 0; k < fieldIdx.size(); ++k)
        line.push_back(exportText(table.cell(r, fieldIdx[k]), dec[k]));
      cells.push_back(std::move(line));
    }
    sink.table(widths, cells);
  }
  // An empty centred paragraph follows each table and caption.
  sink.paragraph({}, false, TAlign::Centre);
}

void linesToDocument(TDocumentSink& sink, const std::vector<std::string>& lines, bool pageBreak) {
  if (pageBreak) sink.pageBreak();
  for (const std::string& l : lines) sink.paragraph(l, false, TAlign::Left);
}

// ---- session ----------------------------------------------------------------------------

std::string TOfficeSession::newFileName(const std::string& stem, const std::string& ext) const {
  std::error_code ec;
  // Errors from the temporary folder or the folder creation are ignored here; the write reports
  // them.
  std::filesystem::path dir =
      outputDir.empty() ? std::filesystem::temp_directory_path(ec) : fsPath(outputDir);
  std::filesystem::create_directories(dir, ec);
  // Numbered from 1, e.g. "KVT表格1.xlsx", taking the first name that does not exist.
  for (int n = 1;; ++n) {
    const std::string candidate = utf8(dir / fsPath(stem + std::to_string(n) + ext));
    if (!fileExists(candidate)) return candidate;
  }
}

bool TOfficeSession::startWorkbook(const std::string& file, TExportResult& r) {
  // A start always resets the model and the counter; the branches below may reload them.
  book_ = TWorkbook{};
  sheetCounter = 0;
  bookForeign_ = false;
  // With the option, another program's workbook takes the sheet itself.
  std::string why;
  if (appendToWorkbooks && !file.empty() && !writtenBooks_.count(fileKey(file)) &&
      fileExists(file)) {
    try {
      // sheetCounter starts at the workbook's own sheet count. A workbook that cannot be read
      // leaves its message in `why` for the note below.
      sheetCounter = static_cast<int>(xlsxSheetNames(file).size());
      bookPath_ = file;
      bookForeign_ = true;
      excelCreated = true;
      return true;
    } catch (const OfficeError& e) {
      why = e.what();
    }
  }
  // Otherwise a workbook of another program named again goes to the file written beside it.
  std::string target = file;
  if (auto it = redirects_.find(fileKey(file)); !file.empty() && it != redirects_.end())
    target = it->second;
  if (target.empty()) {
    bookPath_ = newFileName("KVT表格", ".xlsx");
  } else if (auto it = writtenBooks_.find(fileKey(target)); it != writtenBooks_.end()) {
    book_ = it->second;
    bookPath_ = target;
    sheetCounter = book_.sheetCount();
  } else if (fileExists(target)) {
    bookPath_ = besideName(target);
    // The redirect sends later exports naming the same file to the same beside file.
    redirects_[fileKey(target)] = bookPath_;
    r.notes.push_back(why.empty() ? "工作簿 " + target +
                                        " 不是本程序写的，未作修改；表格写入新文件 " + bookPath_
                                  : why + "，未作修改；表格写入新文件 " + bookPath_);
  } else {
    // A file that does not exist yet is created under the asked name.
    bookPath_ = target;
  }
  excelCreated = true;
  return true;
}

bool TOfficeSession::startDocument(const std::string& file, TExportResult& r) {
  doc_ = TDocument{};
  docForeign_ = false;
  // With the option, another program's document takes the content at its end.
  std::string why;
  if (appendToDocuments && !file.empty() && !writtenDocs_.count(fileKey(file)) &&
      fileExists(file)) {
    try {
      checkDocx(file);
      docPath_ = file;
      docForeign_ = true;
      wordCreated = true;
      return true;
    } catch (const OfficeError& e) {
      why = e.what();
    }
  }
  std::string target = file;
  if (auto it = redirects_.find(fileKey(file)); !file.empty() && it != redirects_.end())
    target = it->second;
  if (target.empty()) {
    docPath_ = newFileName("KVT文档", ".docx");
  } else if (auto it = writtenDocs_.find(fileKey(target)); it != writtenDocs_.end()) {
    doc_ = it->second;
    docPath_ = target;
  } else if (fileExists(target)) {
    docPath_ = besideName(target);
    redirects_[fileKey(target)] = docPath_;
    r.notes.push_back(why.empty() ? "文档 " + target +
                                        " 不是本程序写的，未作修改；内容写入新文件 " + docPath_
                                  : why + "，未作修改；内容写入新文件 " + docPath_);
  } else {
    docPath_ = target;
  }
  wordCreated = true;
  return true;
}

TExportResult TOfficeSession::exportSheet(const kvt::Table& table, const std::string& workbookFile,
                                          const std::string& sheetName, TRowRange rows,
                                          const TcolumnDecimals& decimals) {
  return exportSheetWith([&](TSpreadsheetSink& sink) { tableToSheet(sink, table, rows, decimals); },
                         workbookFile, sheetName);
}

TExportResult TOfficeSession::exportSheetWith(const std::function<void(TSpreadsheetSink&)>& fill,
                                              const std::string& workbookFile,
                                              const std::string& sheetName) {
  TExportResult r;
  // An empty sheet name becomes the counter as text.
  const std::string name = sheetName.empty() ? std::to_string(sheetCounter) : sheetName;
  // Turning the option off ends the appending to another program's workbook.
  if (!excelCreated || bookPath_.empty() || namesOther(workbookFile, bookPath_) ||
      (bookForeign_ && !appendToWorkbooks))
    startWorkbook(workbookFile, r);
  // The workbook restarts when none is open, when another file is named, or when the appending to
  // a foreign workbook was turned off.
  if (bookForeign_) {
    // Another program's workbook: only the new sheet is added to the file.
    try {
      // A one-sheet workbook collects the content, and only that sheet is appended; the name used
      // may differ from `name`, since it must be unique among the file's sheets.
      TWorkbook one;
      one.addSheet(name);
      fill(one);
      const std::string used = appendSheetToXlsx(one.sheets().front(), bookPath_);
      r.notes.push_back("表格作为工作表“" + used + "”加入工作簿 " + bookPath_ +
                        "，工作簿原有的工作表未作改动");
    } catch (const std::exception& e) {
      r.error = e.what();
      excelCreated = false;
      return r;
    }
    ++sheetCounter;
    r.ok = true;
    r.file = bookPath_;
    return r;
  }
  // The model changes only when the file was written, so both always agree.
  TWorkbook next = book_;
  try {
    next.addSheet(name);
    fill(next);
    // writeXlsx rewrites the whole file, every earlier sheet of this session included.
    writeXlsx(next, bookPath_);
  } catch (const std::exception& e) {
    r.error = e.what();
    excelCreated = false;
    return r;
  }
  book_ = std::move(next);
  sheetCounter = book_.sheetCount();
  // Remembered so that a later start for this file resumes from this model.
  writtenBooks_[fileKey(bookPath_)] = book_;
  r.ok = true;
  r.file = bookPath_;
  return r;
}

template <class Fill>
TExportResult TOfficeSession::addToDocument(const std::string& documentFile, bool pageBreak,
                                            Fill fill) {
  TExportResult r;
  if (!wordCreated || docPath_.empty() || namesOther(documentFile, docPath_) ||
      (docForeign_ && !appendToDocuments))
    startDocument(documentFile, r);
  if (docForeign_) {
    // Another program's document: only the new content is added to the file.
    try {
      TDocument added;
      // The break request is passed unchanged here; whether it is kept depends on the foreign
      // document's body.
      fill(added, pageBreak);
      appendToDocx(added, docPath_);
      r.notes.push_back("内容加入文档 " + docPath_ + " 的末尾，文档原有内容未作改动");
    } catch (const std::exception& e) {
      r.error = e.what();
      wordCreated = false;
      return r;
    }
    r.ok = true;
    r.file = docPath_;
    return r;
  }
  TDocument next = doc_;
  try {
    // A page break in front of the first content would only leave an empty page.
    fill(next, pageBreak && !next.isEmpty());
    writeDocx(next, docPath_);
  } catch (const std::exception& e) {
    r.error = e.what();
    wordCreated = false;
    return r;
  }
  doc_ = std::move(next);
  // Remembered so that a later start for this file reloads this content.
  writtenDocs_[fileKey(docPath_)] = doc_;
  r.ok = true;
  r.file = docPath_;
  return r;
}

TExportResult TOfficeSession::exportDocument(const kvt::Table& table, const std::string& caption,
                                             const std::string& documentFile, bool pageBreak,
                                             TRowRange rows, const TcolumnDecimals& decimals) {
  // breakFirst is the page-break flag as addToDocument decided it.
  return addToDocument(documentFile, pageBreak, [&](TDocument& doc, bool breakFirst) {
    tableToDocument(doc, table, caption, breakFirst, rows, decimals);
  });
}

TExportResult TOfficeSession::exportLines(const std::vector<std::string>& lines,
                                          const std::string& documentFile, bool pageBreak) {
  return addToDocument(documentFile, pageBreak, [&](TDocument& doc, bool breakFirst) {
    linesToDocument(doc, lines, breakFirst);
  });
}

void tableToXlsxFile(const kvt::Table& table, const std::string& path) {
  // Empty decimals mean no column spec: each number keeps the decimals of its own value.
  tableToXlsxFile(table, path, TcolumnDecimals{});
}

void tableToDocxFile(const kvt::Table& table, const std::string& path) {
  tableToDocxFile(table, path, TcolumnDecimals{});
}

void tableToXlsxFile(const kvt::Table& table, const std::string& path,
                     const TcolumnDecimals& decimals) {
  TWorkbook book;
  // A standalone export outside any session, named after the table or "Sheet" when the table has
  // no name.
  book.addSheet(table.name().empty() ? std::string("Sheet") : table.name());
  tableToSheet(book, table, {}, decimals);
  writeXlsx(book, path);
}

void tableToDocxFile(const kvt::Table& table, const std::string& path,
                     const TcolumnDecimals& decimals) {
  TDocument doc;
  // The table's name is the caption; there is no page break and every row is exported.
  tableToDocument(doc, table, table.name(), false, {}, decimals);
  writeDocx(doc, path);
}

}  // namespace kvt::office
