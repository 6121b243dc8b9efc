// Tables sent to a spreadsheet or a document, and the office state of one workbench run: the
// workbook and the document the exports add to, written as files after every export.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "office/office_sink.h"
#include "table/table.h"

namespace kvt::office {

// The visible columns of a grid over `table`, in grid order.
struct Ttable_info {
  std::string caption;
  std::vector<std::string> columntitles;
  std::vector<std::string> fieldnames;
  std::vector<int> columnwidth;  // in characters; a column without a width gets its title's
  int tablewidth = 0;
};
Ttable_info tableInfo(const kvt::Table& table, const std::string& caption = {});

// The decimals each column's numbers are shown with, by field name (letter case as the table
// has it); none: the number's own digits. Negative decimals round to tens (-1), hundreds (-2) ...
using TcolumnDecimals = std::function<std::optional<int>(const std::string& field)>;
// The decimals a rounding text such as "x:4;y:4;mk:-2" gives its fields (names compared
// without regard to letter case).
TcolumnDecimals decimalsOfSpec(std::string spec);

// Numbers without decimals of their own are written with at most this many, which drops the
// binary noise of a computation (0.600000000000156) and keeps every digit a survey value has.
inline constexpr int kFreeDecimals = 9;

// A cell as every report and export writes it: a number with exactly `decimals` decimals
// (trailing zeros kept; negative decimals round to tens, hundreds ... and show none), or
// without decimals given its own digits up to kFreeDecimals decimals; never exponent notation,
// never "-0"; yes/no as 是/否; null as the empty text; texts and dates as the table shows them.
std::string exportText(const kvt::Value& v, std::optional<int> decimals);
// The decimals a number is written with by exportText (for a spreadsheet's number format):
// `decimals` clamped at 0, or without them the decimals its own digits need.
int exportDecimals(double v, std::optional<int> decimals);
// The number a spreadsheet cell holds for v: rounded to the decimals it is shown with.
double exportNumber(double v, std::optional<int> decimals);

// The view rows first..last (last -1: the table's last row), clamped to the table.
struct TRowRange {
  int first = 0;
  int last = -1;
};

// Titles (the fields' captions) in the first row, then one row per table row: numbers as
// numbers rounded to their column's decimals with that number format, everything else as
// exportText writes it; borders round every cell of the block, column widths from the grid.
void tableToSheet(TSpreadsheetSink& sink, const kvt::Table& table, TRowRange rows = {},
                  const TcolumnDecimals& decimals = {});
// The caption in bold, centred; the table of titles and rows (exportText with the column's
// decimals) with column widths as shares of the grid's width; then an empty centred paragraph.
void tableToDocument(TDocumentSink& sink, const kvt::Table& table, const std::string& caption,
                     bool pageBreak, TRowRange rows = {}, const TcolumnDecimals& decimals = {});
// Every line as a left-aligned paragraph.
void linesToDocument(TDocumentSink& sink, const std::vector<std::string>& lines, bool pageBreak);

struct TExportResult {
  bool ok = false;
  std::string file;                // the file written
  std::vector<std::string> notes;  // for the information pane
  std::string error;               // when not ok
};

// The office state of a run. An export adds a sheet to the current workbook (or content to
// the current document) and writes the whole file again. With `excelCreated` false the next
// spreadsheet export starts a new workbook: in a file the user named, when this run wrote
// that file (its model is kept), otherwise in a new file. A workbook this run did not write is
// changed only with `appendToWorkbooks` (the option of exporting into an existing file): each
// export then adds one sheet to it and leaves its other sheets as they are. Otherwise, or when
// the file is no workbook this can read, a new file beside it is written instead (and used
// again whenever that workbook is named) and a note says so. Naming another file than the
// current one starts on that file. Documents likewise: with `appendToDocuments` each export
// adds its content at the end of another program's document and leaves the rest as it is.
class TOfficeSession {
 public:
  bool excelCreated = false;
  int sheetCounter = 0;
  bool wordCreated = false;
  // Exports add sheets to existing workbooks of other programs.
  bool appendToWorkbooks = false;
  // Exports add their content to existing documents of other programs.
  bool appendToDocuments = false;
  // Folder of new files; empty: the system's temporary folder.
  std::string outputDir;

  TExportResult exportSheet(const kvt::Table& table, const std::string& workbookFile = {},
                            const std::string& sheetName = {}, TRowRange rows = {},
                            const TcolumnDecimals& decimals = {});
  // A sheet whose cells `fill` writes (texts, merged ranges, borders), added like exportSheet.
  TExportResult exportSheetWith(const std::function<void(TSpreadsheetSink&)>& fill,
                                const std::string& workbookFile = {},
                                const std::string& sheetName = {});
  TExportResult exportDocument(const kvt::Table& table, const std::string& caption,
                               const std::string& documentFile = {}, bool pageBreak = false,
                               TRowRange rows = {}, const TcolumnDecimals& decimals = {});
  TExportResult exportLines(const std::vector<std::string>& lines,
                            const std::string& documentFile = {}, bool pageBreak = false);

  const std::string& workbookFile() const { return bookPath_; }
  const std::string& documentFile() const { return docPath_; }

 private:
  bool startWorkbook(const std::string& file, TExportResult& r);
  bool startDocument(const std::string& file, TExportResult& r);
  // Adds content to the document (the current one, or the one `documentFile` names) and
  // writes it: fill(document, pageBreak) adds the content, with a page break in front when
  // asked for and the document is not empty.
  template <class Fill>
  TExportResult addToDocument(const std::string& documentFile, bool pageBreak, Fill fill);
  std::string newFileName(const std::string& stem, const std::string& ext) const;
  // Does `file` (when given) name another file than `current`?
  bool namesOther(const std::string& file, const std::string& current) const;

  TWorkbook book_;
  std::string bookPath_;
  bool bookForeign_ = false;  // bookPath_ is another program's workbook: sheets are appended
  TDocument doc_;
  std::string docPath_;
  bool docForeign_ = false;  // docPath_ is another program's document: content is appended
  std::map<std::string, TWorkbook> writtenBooks_;
  std::map<std::string, TDocument> writtenDocs_;
  std::map<std::string, std::string> redirects_;  // foreign file -> the file written beside it
};

// Writes a table to a new .xlsx (one sheet named after the table) or .docx (the table's name
// as caption). Throws OfficeError.
void tableToXlsxFile(const kvt::Table& table, const std::string& path);
void tableToDocxFile(const kvt::Table& table, const std::string& path);
// The same with the decimals of the columns.
void tableToXlsxFile(const kvt::Table& table, const std::string& path,
                     const TcolumnDecimals& decimals);
void tableToDocxFile(const kvt::Table& table, const std::string& path,
                     const TcolumnDecimals& decimals);

}  // namespace kvt::office
