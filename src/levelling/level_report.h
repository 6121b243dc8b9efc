// The levelling batch report and field book as office output: parts in the order of the
// report, sent through the workbench's office session (one sheet per part in a workbook, or
// titled tables and paragraphs in a document).
#pragma once

#include <string>
#include <vector>

#include "levelling/field_book.h"
#include "levelling/level_dm.h"
#include "levelling/level_progress.h"
#include "office/table_office.h"

namespace kvt {

// One part of the batch report: a table (all its rows, or the one row `row`, a view row) or
// report lines, under its title.
struct TbatchPart {
  std::string title;
  const Table* table = nullptr;
  int row = -1;
  std::vector<std::string> lines;
  office::TcolumnDecimals decimals;  // of the table's columns
};

// The decimals each number column of a table of the module is shown with, in the grids, the
// reports and the exports alike: the window's decimals (heights, height differences, adjusted
// differences, errors, lengths, residuals) read when a value is written, 2 for the mm
// differences of the re-survey tables and the statistics' tests; none for other columns.
office::TcolumnDecimals levelColumnDecimals(const THDM& dm, const Table& table);

// Titles of the report-line parts that have no caption of their own.
inline constexpr const char* kModhPartTitle = "每千米水准测量的偶然中误差";

// The ticked parts in the report's order: the M_Δ line, "往返差表" (WF) and its weakest section
// ("最弱高差段", largest mh_), "高差平差表" (D) likewise, "平差信息" (the adjustment's report
// lines), "高程表" (H) and "最弱点" (largest mh), "复测高程比较表" (hr), "复测高差比较表" (dhr),
// "闭合差" (the closure list). A weakest part is left out when no row has an error.
std::vector<TbatchPart> batchReportParts(const THDM& dm, const TbatchReportParts& parts);

// The outcome of sending parts to the office session.
struct TofficeRun {
  bool ok = true;
  bool stopped = false;            // stopped through the progress function
  std::string file;                // the file written last
  std::vector<std::string> notes;  // the session's notes
  std::string error;               // when not ok
  int parts = 0;                   // parts written
};

// The batch report as a new file at `path`, whatever was there (a workbook with `toExcel`,
// else a document; laid out as batchReportToOffice lays out the parts), written through a
// temporary file. The window's "批量报表" and `kvtc level net --report` both write it here.
// `run.file` is the file written; a stop writes nothing.
TofficeRun writeBatchReport(const std::vector<TbatchPart>& parts, bool toExcel,
                            const std::string& path, const TlevelProgress& progress = {});

// Sends the parts to the session: to a workbook (toExcel; one sheet per part named after its
// title, a report-line part as one column headed by its title) or to a document (a table part
// under its title in bold, a report-line part as its bold title followed by its lines).
// `file` names the workbook or document (empty: the session's current one or a new file).
// Progress is asked before each part; a stop ends the run after the parts already written.
TofficeRun batchReportToOffice(office::TOfficeSession& session,
                               const std::vector<TbatchPart>& parts, bool toExcel,
                               const std::string& file = {}, const TlevelProgress& progress = {});

// A field-book page as a table: the 8 columns captioned by the page's first row, one table row
// per following row of the page (texts).
Table fieldBookTable(const TfieldBookSheet& sheet);
// Sends field-book pages to the session: one sheet per page named after the page, or one
// titled table per page in the document, a page break before every page but the first.
TofficeRun fieldBookToOffice(office::TOfficeSession& session,
                             const std::vector<TfieldBookSheet>& sheets, bool toExcel,
                             const std::string& file = {}, const TlevelProgress& progress = {});

}  // namespace kvt
