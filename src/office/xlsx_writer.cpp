// .xlsx files through libxlsxwriter.
#include <xlsxwriter.h>

#include <cmath>
#include <map>
#include <memory>

#include "foundations/numtext.h"
#include "foundations/utf8.h"
#include "office/file_replace.h"
#include "office/office_sink.h"
#include "office/stderr_capture.h"
#include "office/xlsx_text.h"

namespace kvt::office {

namespace {

// Deleter for the unique_ptr that owns the workbook; closing is what writes the file, and a null
// handle is skipped.
struct BookCloser {
  void operator()(lxw_workbook* b) const {
    if (b) workbook_close(b);
  }
};

// Hands out one lxw_format per distinct TCellStyle, creating it in the workbook the first time the
// style is asked for and returning the same pointer afterwards; the map needs an ordering on
// TCellStyle.
class FormatCache {
 public:
  explicit FormatCache(lxw_workbook* book) : book_(book) {}
  lxw_format* get(const TCellStyle& st) {
    // A style with nothing set maps to no format at all, so the library's default applies and no
    // format is added for it.
    if (!st.bold && !st.centred && !st.border && st.decimals < 0) return nullptr;
    auto it = formats_.find(st);
    if (it != formats_.end()) return it->second;
    lxw_format* f = workbook_add_format(book_);
    if (!f) throw OfficeError("电子表格格式无法建立");
    if (st.bold) format_set_bold(f);
    if (st.centred) {
      format_set_align(f, LXW_ALIGN_CENTER);
      // Each format_set_align call sets one axis, so centring both ways takes two calls.
      format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    }
    if (st.border) format_set_border(f, LXW_BORDER_THIN);
    if (st.decimals >= 0) {
      // The decimals become an Excel number code: 0 gives "0", 3 gives "0.000".
      const std::string code =
          st.decimals == 0 ? std::string("0") : "0." + std::string(std::size_t(st.decimals), '0');
      format_set_num_format(f, code.c_str());
    }
    // Cached so that later cells with an equal style share this format instead of adding another.
    formats_[st] = f;
    return f;
  }

 private:
  lxw_workbook* book_;
  std::map<TCellStyle, lxw_format*> formats_;
};

// What went wrong, in a sentence of ours; the library's own words follow in brackets.
std::string xlsxFailure(lxw_error e, const std::string& path) {
  std::string why;
  switch (e) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED: why = "内存不足"; break;
    case LXW_ERROR_CREATING_XLSX_FILE: why = "不能建立文件，请检查文件夹的写入权限"; break;
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE: why = "不能建立或读取临时文件，请检查临时文件夹"; break;
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE: why = "写入中断，磁盘可能已满或文件超过允许的大小"; break;
    default: why = "表格内容超出电子表格的限制"; break;
  }
  return "不能写入电子表格 " + path + "：" + why + "（" + lxw_strerror(e) + "）";
}

// Every library call in writeSheet passes through here, so the first failing call aborts the whole
// workbook with the translated message.
void check(lxw_error e, const std::string& path) {
  if (e != LXW_NO_ERROR) throw OfficeError(xlsxFailure(e, path));
}

// Writes one sheet in a fixed order: the sheet itself, column widths, plain cells, merged ranges,
// then page breaks; merges come after cells, so a merge's text replaces whatever the cell map put
// at its first cell.
void writeSheet(lxw_workbook* book, FormatCache& formats, const TSheet& sheet,
                const std::string& path) {
  // The library returns null for a sheet name it refuses, which is reported with the name.
  lxw_worksheet* ws = workbook_add_worksheet(book, sheet.name.c_str());
  if (!ws) throw OfficeError("不能写入电子表格 " + path + "：工作表名无效：" + sheet.name);
  for (const auto& [col, width] : sheet.columnWidths)
    check(worksheet_set_column(ws, static_cast<lxw_col_t>(col), static_cast<lxw_col_t>(col), width,
                               nullptr),
          path);
  for (const auto& [at, cell] : sheet.cells) {
    const auto row = static_cast<lxw_row_t>(at.first);
    const auto col = static_cast<lxw_col_t>(at.second);
    lxw_format* f = formats.get(cell.style);
    // The cell value is a variant: a double is written as a number, a string as text, and any
    // other alternative as a formatted blank.
    if (const double* d = std::get_if<double>(&cell.value)) {
      // A number that is not finite is a fault of the computation: the workbook is refused
      // whole rather than show it as an empty cell.
      if (!std::isfinite(*d))
        throw OfficeError("不能写入电子表格 " + path + "：工作表 " + sheet.name + " 第 " +
                          fmtNum(1, 0, at.first + 1) + " 行第 " + fmtNum(1, 0, at.second + 1) +
                          " 列的数值不是有限数（" + fmtNumTrim(*d) + "）");
      check(worksheet_write_number(ws, row, col, *d, f), path);
    } else if (const std::string* s = std::get_if<std::string>(&cell.value)) {
      // An empty string is written as a blank, so the cell still carries its style but holds no
      // text.
      if (s->empty())
        check(worksheet_write_blank(ws, row, col, f), path);
      else
        check(worksheet_write_string(ws, row, col, xlsxCellText(*s).c_str(), f), path);
    } else {
      check(worksheet_write_blank(ws, row, col, f), path);
    }
  }
  // Merged ranges are always centred and get no number format; bold comes from the merge itself.
  for (const TMergedRange& m : sheet.merges) {
    // The merged cell keeps the border of the cell it starts at.
    TCellStyle st{m.bold, true, false, -1};
    // Only the border is taken from the cell stored at the range's top-left corner, and only when
    // such a cell exists.
    if (auto it = sheet.cells.find({m.row1, m.col1}); it != sheet.cells.end())
      st.border = it->second.style.border;
    // A range covering one cell is written as a styled string instead of being merged.
    if (m.row1 == m.row2 && m.col1 == m.col2) {
      check(
          worksheet_write_string(ws, static_cast<lxw_row_t>(m.row1), static_cast<lxw_col_t>(m.col1),
                                 xlsxCellText(m.text).c_str(), formats.get(st)),
          path);
      continue;
    }
    check(worksheet_merge_range(ws, static_cast<lxw_row_t>(m.row1), static_cast<lxw_col_t>(m.col1),
                                static_cast<lxw_row_t>(m.row2), static_cast<lxw_col_t>(m.col2),
                                xlsxCellText(m.text).c_str(), formats.get(st)),
          path);
  }
  // The library takes a zero-terminated array of rows; at most 1023 breaks are kept and any beyond
  // that are dropped.
  if (!sheet.pageBreaks.empty()) {
    std::vector<lxw_row_t> breaks;
    for (int r : sheet.pageBreaks)
      if (breaks.size() < 1023) breaks.push_back(static_cast<lxw_row_t>(r));
    breaks.push_back(0);
    check(worksheet_set_h_pagebreaks(ws, breaks.data()), path);
  }
}

}  // namespace

// The longest text a cell holds, in bytes.
constexpr std::size_t kMaxCellBytes = 32767;

// Cleans the text, then, if it is longer than the limit, steps through it one UTF-8 character at a
// time and stops before the first character that would end past 32767 bytes. Example: a three-byte
// character starting at byte 32766 would end at 32769, so the text is cut to 32766 bytes.
std::string xlsxCellText(std::string_view text) {
  std::string s = cleanText(text);
  if (s.size() <= kMaxCellBytes) return s;
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t next = pos;
    kvt::utf8Next(s, next);
    if (next > kMaxCellBytes) break;
    pos = next;
  }
  return s.substr(0, pos);
}

// The workbook is written to a temporary file, and the target path is replaced only after the
// library has closed that file without error; on any failure the temporary file is removed and the
// target is left as it was.
void writeXlsx(const TWorkbook& book, const std::string& path) {
  const std::string temp = tempNameFor(path);
  {
    // The library prints lines of its own ("[ERROR]...") before it returns an error: they are
    // held back, the error code becomes our message.
    TStderrCapture quiet;
    lxw_workbook* raw = workbook_new(temp.c_str());
    if (!raw) {
      dropTemp(temp);
      throw OfficeError("不能建立电子表格 " + path);
    }
    // The unique_ptr closes the workbook on any exit; on the normal and failing paths below,
    // release() hands the handle to an explicit workbook_close instead.
    std::unique_ptr<lxw_workbook, BookCloser> wb(raw);
    try {
      FormatCache formats(raw);
      // A workbook without sheets still gets one empty sheet, so the file always holds a sheet.
      if (book.sheets().empty()) {
        TSheet empty;
        empty.name = "Sheet";
        writeSheet(raw, formats, empty, path);
      }
      for (const TSheet& s : book.sheets()) writeSheet(raw, formats, s, path);
    } catch (...) {
      // Closed before the temporary file is dropped, so the library no longer holds the file; the
      // original exception is then rethrown.
      workbook_close(wb.release());
      dropTemp(temp);
      throw;
    }
    // The library assembles and writes the zip during close, so this error code decides whether
    // the write succeeded.
    const lxw_error e = workbook_close(wb.release());
    if (e != LXW_NO_ERROR) {
      dropTemp(temp);
      throw OfficeError(xlsxFailure(e, path));
    }
  }
  // Runs after the stderr capture's scope has ended, so any messages from the replacement itself
  // are not held back.
  replaceWithTemp(temp, path);
}

}  // namespace kvt::office
