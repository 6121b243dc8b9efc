// Tables sent to a spreadsheet or a document, and the office state of one workbench run: the
// workbook and the document the exports add to, written as files after every export.
#pragma once

#include <functional>
#include <map>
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

// The view rows first..last (last -1: the table's last row), clamped to the table.
struct TRowRange {
  int first = 0;
  int last = -1;
};

// Titles in the first row, then one row per table row (numbers as numbers, everything else
// as text), borders round every cell of the block, column widths from the grid.
void tableToSheet(TSpreadsheetSink& sink, const kvt::Table& table, TRowRange rows = {});
// The caption in bold, centred; the table of titles and rows with column widths as shares of
// the grid's width; then an empty centred paragraph.
void tableToDocument(TDocumentSink& sink, const kvt::Table& table, const std::string& caption,
                     bool pageBreak, TRowRange rows = {});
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
// never changed: a new file beside it is written instead (and used again whenever that workbook
// is named) and a note says so. Naming another file than the current one starts on that file.
// Documents likewise.
class TOfficeSession {
 public:
  bool excelCreated = false;
  int sheetCounter = 0;
  bool wordCreated = false;
  // Folder of new files; empty: the system's temporary folder.
  std::string outputDir;

  TExportResult exportSheet(const kvt::Table& table, const std::string& workbookFile = {},
                            const std::string& sheetName = {}, TRowRange rows = {});
  // A sheet whose cells `fill` writes (texts, merged ranges, borders), added like exportSheet.
  TExportResult exportSheetWith(const std::function<void(TSpreadsheetSink&)>& fill,
                                const std::string& workbookFile = {},
                                const std::string& sheetName = {});
  TExportResult exportDocument(const kvt::Table& table, const std::string& caption,
                               const std::string& documentFile = {}, bool pageBreak = false,
                               TRowRange rows = {});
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
  TDocument doc_;
  std::string docPath_;
  std::map<std::string, TWorkbook> writtenBooks_;
  std::map<std::string, TDocument> writtenDocs_;
  std::map<std::string, std::string> redirects_;  // foreign file -> the file written beside it
};

// Writes a table to a new .xlsx (one sheet named after the table) or .docx (the table's name
// as caption). Throws OfficeError.
void tableToXlsxFile(const kvt::Table& table, const std::string& path);
void tableToDocxFile(const kvt::Table& table, const std::string& path);

}  // namespace kvt::office
