/*
 * Turns the levelling adjustment's tables and report lines into ordered report parts and sends
 * them to office output, either part by part through a live office session or built whole in
 * memory and written to one file. batchReportParts picks the parts; each points into the THDM's
 * tables and carries a decimals function from levelColumnDecimals, so dm must outlive both the
 * parts and their decimals. Both senders ask progress before each part with the fraction done and
 * tell it 1.0 at the end, and a stop ends the run. Field-book pages take the session route too, as
 * a laid-out sheet or as a document table.
 */
#include "levelling/level_report.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

namespace kvt {

namespace {

// The view row with the largest `field` (a number), -1 when no row has one.
int weakestRow(const Table& t, const char* field) {
  // A table without the field has no weakest row.
  const int f = t.fieldIndex(field);
  if (f < 0) return -1;
  int best = -1;
  double worst = 0.0;
  for (int r = 0; r < t.rowCount(); ++r) {
    const Value& v = t.cell(r, f);
    double x = 0.0;
    // Only double and 64-bit integer cells count; empty or text cells are passed over.
    if (const double* d = std::get_if<double>(&v))
      x = *d;
    else if (const auto* i = std::get_if<std::int64_t>(&v))
      x = static_cast<double>(*i);
    else
      continue;
    // The first numeric row is taken whatever its value, then only a strictly larger value
    // replaces it, so ties keep the earlier row: values (empty, 2.1, 3.4, 3.4) give row 2.
    if (best < 0 || x > worst) {
      worst = x;
      best = r;
    }
  }
  return best;
}

// A one-column table of report lines headed by `title`.
Table linesTable(const std::string& title, const std::vector<std::string>& lines) {
  Table t(title, {stringField("line", 0, title)});
  for (const std::string& l : lines) t.appendStoredRow({l});
  return t;
}

// Notes are kept whether or not the export worked. A failure clears ok and keeps the file of the
// last success, and the senders' loops test ok, so the first failure ends the run.
void collect(TofficeRun& run, const office::TExportResult& r) {
  run.notes.insert(run.notes.end(), r.notes.begin(), r.notes.end());
  if (!r.ok) {
    run.ok = false;
    run.error = r.error;
    return;
  }
  run.file = r.file;
}

}  // namespace

office::TcolumnDecimals levelColumnDecimals(const THDM& dm, const Table& table) {
  // Tables are told apart by address, not content: only dm's own hr and dhr (or D and WF) objects
  // get their special decimals, and a copy of one gets the defaults.
  const Table* t = &table;
  // The comparison tables hold their differences in mm.
  const bool mmDiff = t == &dm.hr || t == &dm.dhr;
  const bool observations = t == &dm.D || t == &dm.WF;
  // The function keeps a reference to dm and reads dm.opt on every call, so decimals changed in
  // the options apply without a new function, and dm must outlive it.
  return [&dm, mmDiff, observations](const std::string& f) -> std::optional<int> {
    const THoptions& o = dm.opt;
    if (f == "H" || f == "H0" || f == "H1" || f == "hr") return o.hDec;
    // A "dh" column of the re-survey comparisons holds mm and gets 2 decimals; in any other table
    // it follows dhDec.
    if (f == "dh") return mmDiff ? 2 : o.dhDec;
    if (f == "fore" || f == "back" || f == "dh0" || f == "dh1") return o.dhDec;
    if (f == "dh_") return o.dhAdjDec;
    if (f == "mh" || f == "mh_" || f == "diff" || f == "xa" || f == "tor") return o.MhDec;
    if (f == "s") return o.distKmDec;
    if (f == "v") return o.Vdhdec;
    // r: normal gravity of the gravity points, the redundancy number of an observation.
    if (f == "r") return observations ? 3 : 5;
    if (f == "ab") return 5;
    if (f == "w" || f == "tau" || f == "mdb" || f == "ext") return 2;
    if (f == "n" || f == "num") return 0;
    // nullopt leaves the column to the exporter's own formatting.
    return std::nullopt;
  };
}

std::vector<TbatchPart> batchReportParts(const THDM& dm, const TbatchReportParts& parts) {
  std::vector<TbatchPart> out;
  // Parts hold the table by address, so they stay valid only while dm and its tables stay in
  // place.
  auto table = [&](const char* title, const Table& t) {
    out.push_back({title, &t, -1, {}, levelColumnDecimals(dm, t)});
  };
  auto weakest = [&](const char* title, const Table& t, const char* field) {
    const int r = weakestRow(t, field);
    if (r >= 0) out.push_back({title, &t, r, {}, levelColumnDecimals(dm, t)});
  };
  // The M_Δ part has no table, only the one line from dm.modhLine().
  if (parts.modh) out.push_back({kModhPartTitle, nullptr, -1, {dm.modhLine()}, {}});
  if (parts.wf) {
    table("往返差表", dm.WF);
    if (parts.wfWeakest) weakest("最弱高差段", dm.WF, "mh_");
  }
  if (parts.d) {
    table("高差平差表", dm.D);
    if (parts.dWeakest) weakest("最弱高差段", dm.D, "mh_");
  }
  if (parts.info) out.push_back({"平差信息", nullptr, -1, dm.AdjustingInfo, {}});
  if (parts.h) {
    table("高程表", dm.H);
    if (parts.hWeakest) weakest("最弱点", dm.H, "mh");
  }
  if (parts.hr) table("复测高程比较表", dm.hr);
  if (parts.dhr) table("复测高差比较表", dm.dhr);
  if (parts.closures) out.push_back({"闭合差", nullptr, -1, dm.tree.exportAll(), {}});
  return out;
}

TofficeRun batchReportToOffice(office::TOfficeSession& session,
                               const std::vector<TbatchPart>& parts, bool toExcel,
                               const std::string& file, const TlevelProgress& progress) {
  TofficeRun run;
  // count is 1 for an empty list only to avoid dividing by zero; with 4 parts progress reads 0,
  // 0.25, 0.5 and 0.75 before the parts and 1.0 after the last.
  const double count = parts.empty() ? 1.0 : static_cast<double>(parts.size());
  for (std::size_t i = 0; i < parts.size() && run.ok; ++i) {
    const TbatchPart& p = parts[i];
    if (!goOn(progress, static_cast<double>(i) / count, "批量报表：" + p.title)) {
      run.stopped = true;
      break;
    }
    // A weakest-row part exports the single range {row, row}; the default range stands for all
    // rows.
    const office::TRowRange rows =
        p.row >= 0 ? office::TRowRange{p.row, p.row} : office::TRowRange{};
    if (toExcel) {
      if (p.table)
        collect(run, session.exportSheet(*p.table, file, p.title, rows, p.decimals));
      else
        collect(run, session.exportSheet(linesTable(p.title, p.lines), file, p.title));
    } else if (p.table) {
      // The false here is the flag fieldBookToOffice sets to i > 0, so report parts follow each
      // other without a page break.
      collect(run, session.exportDocument(*p.table, p.title, file, false, rows, p.decimals));
    } else {
      // The title in bold (a table without columns shows only its caption), then the lines.
      collect(run, session.exportDocument(Table(p.title), p.title, file, false));
      // The lines follow only when the caption went out.
      if (run.ok) collect(run, session.exportLines(p.lines, file, false));
    }
    // parts counts only exports that succeeded.
    if (run.ok) ++run.parts;
  }
  // The closing 1.0 is sent only for a run that neither failed nor stopped.
  if (run.ok && !run.stopped) goOn(progress, 1.0, "批量报表");
  return run;
}

TofficeRun writeBatchReport(const std::vector<TbatchPart>& parts, bool toExcel,
                            const std::string& path, const TlevelProgress& progress) {
  TofficeRun run;
  // Everything is built in memory and written once at the end, so a stop returns before any file
  // is touched.
  office::TWorkbook book;
  office::TDocument doc;
  const double count = parts.empty() ? 1.0 : static_cast<double>(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const TbatchPart& p = parts[i];
    if (!goOn(progress, static_cast<double>(i) / count, "批量报表：" + p.title)) {
      run.stopped = true;
      return run;
    }
    const office::TRowRange rows =
        p.row >= 0 ? office::TRowRange{p.row, p.row} : office::TRowRange{};
    if (toExcel) {
      book.addSheet(p.title);
      if (p.table)
        office::tableToSheet(book, *p.table, rows, p.decimals);
      else
        office::tableToSheet(book, linesTable(p.title, p.lines));
    } else if (p.table) {
      office::tableToDocument(doc, *p.table, p.title, false, rows, p.decimals);
    } else {
      office::tableToDocument(doc, Table(p.title), p.title, false);
      office::linesToDocument(doc, p.lines, false);
    }
    ++run.parts;
  }
  // Only the write can fail; on an exception parts is reset to 0, since none of them reached the
  // file, and file stays empty.
  try {
    if (toExcel)
      office::writeXlsx(book, path);
    else
      office::writeDocx(doc, path);
  } catch (const std::exception& e) {
    run.ok = false;
    run.error = e.what();
    run.parts = 0;
    return run;
  }
  // file is set only after a successful write.
  run.file = path;
  goOn(progress, 1.0, "批量报表");
  return run;
}

Table fieldBookTable(const TfieldBookSheet& sheet) {
  std::vector<Field> fields;
  // Names come from the column index and wrap after Z: column 27 is named A again.
  for (int c = 1; c <= sheet.cols; ++c) {
    // Names A, B, C …; the page's first row gives the captions (a blank caption shows the name,
    // so an empty cell of the first row is captioned by one blank).
    const std::string head = sheet.cell(1, c);
    Field f = stringField(std::string(1, static_cast<char>('A' + (c - 1) % 26)), 0,
                          head.empty() ? " " : head);
    f.width = c == 1 ? 8 : 10;
    fields.push_back(std::move(f));
  }
  Table t(sheet.name, std::move(fields));
  // Row 1 gave the captions, so table rows start at page row 2; page cells are 1-based. An empty
  // cell becomes an empty Value, not an empty string.
  for (int r = 2; r <= sheet.rows; ++r) {
    std::vector<Value> row;
    for (int c = 1; c <= sheet.cols; ++c) {
      const std::string text = sheet.cell(r, c);
      row.push_back(text.empty() ? Value() : Value(text));
    }
    t.appendStoredRow(row);
  }
  return t;
}

TofficeRun fieldBookToOffice(office::TOfficeSession& session,
                             const std::vector<TfieldBookSheet>& sheets, bool toExcel,
                             const std::string& file, const TlevelProgress& progress) {
  TofficeRun run;
  const double count = sheets.empty() ? 1.0 : static_cast<double>(sheets.size());
  for (std::size_t i = 0; i < sheets.size() && run.ok; ++i) {
    const TfieldBookSheet& sh = sheets[i];
    if (!goOn(progress, static_cast<double>(i) / count, "水准测量记录表格：" + sh.name)) {
      run.stopped = true;
      break;
    }
    if (toExcel) {
      // The page as the field book lays it out: texts, merged and centred headings, borders.
      collect(run, session.exportSheetWith(
                       [&sh](office::TSpreadsheetSink& book) {
                         // The sink is 0-based while the page's rows and columns are 1-based,
                         // hence the -1 on every index.
                         for (const auto& [rc, text] : sh.cells)
                           book.setText(rc.first - 1, rc.second - 1, text);
                         // A merged range shows the text of its top-left cell, centred.
                         for (const TsheetRange& m : sh.merged)
                           book.mergeCentred(m.row1 - 1, m.col1 - 1, m.row2 - 1, m.col2 - 1,
                                             sh.cell(m.row1, m.col1), false);
                         for (const TsheetRange& b : sh.bordered)
                           book.setBorders(b.row1 - 1, b.col1 - 1, b.row2 - 1, b.col2 - 1);
                       },
                       file, sh.name));
    } else {
      // The document gets the page only as the text table of fieldBookTable, without the merges
      // and borders of the sheet form.
      collect(run, session.exportDocument(fieldBookTable(sh), sh.name, file, i > 0));
    }
    if (run.ok) ++run.parts;
  }
  // Unlike the batch report, no closing 1.0 progress call is made.
  return run;
}

}  // namespace kvt
