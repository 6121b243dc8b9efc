// The office sink: what reports and table exports ask of a spreadsheet and of a word
// processor, and the in-memory workbook and document that record it until they are written
// as files (.xlsx, .docx).
//
// Rows and columns are 0-based. Texts are UTF-8; bytes that are not valid UTF-8 and control
// characters other than tab and line break are replaced when a file is written.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kvt::office {

// A file that cannot be written, or a request the format cannot hold.
struct OfficeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- spreadsheet ----------------------------------------------------------------------

class TSpreadsheetSink {
 public:
  virtual ~TSpreadsheetSink() = default;
  virtual int sheetCount() const = 0;
  // Adds a sheet after the last one and makes it the target of the cell operations. The name
  // is made valid and unique (see validSheetName); the name used is returned.
  virtual std::string addSheet(std::string_view name) = 0;
  virtual void setNumber(int row, int col, double value) = 0;
  // A number shown with exactly `decimals` decimals (number format "0.00…"); a sink without
  // number formats stores the number alone.
  virtual void setFixed(int row, int col, double value, int decimals) {
    (void)decimals;
    setNumber(row, col, value);
  }
  virtual void setText(int row, int col, std::string_view text) = 0;
  // Thin borders round every cell of the range (corners included).
  virtual void setBorders(int row1, int col1, int row2, int col2) = 0;
  // The range becomes one cell showing `text` centred.
  virtual void mergeCentred(int row1, int col1, int row2, int col2, std::string_view text,
                            bool bold) = 0;
  // A bold centred caption over the columns 0 .. colCount-1 of `row`.
  virtual void caption(int row, int colCount, std::string_view text) = 0;
  // A page break before `row` (row > 0).
  virtual void pageBreakBefore(int row) = 0;
  // Column width in characters.
  virtual void setColumnWidth(int col, double chars) = 0;
};

struct TCellStyle {
  bool bold = false;
  bool centred = false;
  bool border = false;
  int decimals = -1;  // number format with this many decimals; -1: general
  friend bool operator==(const TCellStyle&, const TCellStyle&) = default;
  friend auto operator<=>(const TCellStyle&, const TCellStyle&) = default;
};

struct TSheetCell {
  std::variant<std::monostate, double, std::string> value;
  TCellStyle style;
};

struct TMergedRange {
  int row1, col1, row2, col2;
  std::string text;
  bool bold = false;
};

struct TSheet {
  std::string name;
  std::map<std::pair<int, int>, TSheetCell> cells;  // (row, col)
  std::vector<TMergedRange> merges;
  std::vector<int> pageBreaks;
  std::map<int, double> columnWidths;
};

// A workbook held in memory; writeXlsx saves it.
class TWorkbook : public TSpreadsheetSink {
 public:
  int sheetCount() const override { return static_cast<int>(sheets_.size()); }
  std::string addSheet(std::string_view name) override;
  void setNumber(int row, int col, double value) override;
  void setFixed(int row, int col, double value, int decimals) override;
  void setText(int row, int col, std::string_view text) override;
  void setBorders(int row1, int col1, int row2, int col2) override;
  void mergeCentred(int row1, int col1, int row2, int col2, std::string_view text,
                    bool bold) override;
  void caption(int row, int colCount, std::string_view text) override;
  void pageBreakBefore(int row) override;
  void setColumnWidth(int col, double chars) override;

  const std::vector<TSheet>& sheets() const { return sheets_; }

 private:
  TSheet& target();
  TSheetCell& cellAt(int row, int col);
  std::vector<TSheet> sheets_;
};

// A name the spreadsheet accepts: the characters []:*?/\ become "_", a leading or trailing
// apostrophe is dropped, at most 31 characters, "Sheet" for an empty name and "History"
// (which the spreadsheet program reserves); then, when `taken` already holds the name
// (letter case ignored), " (2)", " (3)" ... is added within the 31 characters.
std::string validSheetName(std::string_view name, const std::vector<std::string>& taken);

// Saves the workbook as .xlsx at `path` (through a temporary file beside it, renamed over
// `path`). Numbers are stored as numbers, texts as shared strings. Throws OfficeError naming
// the file. A workbook without sheets gets one empty sheet.
void writeXlsx(const TWorkbook& book, const std::string& path);

// A sheet added after the last sheet of the workbook at `path`, which another program may
// have written: every other part of the file stays as it is (its sheets, formulas, formats,
// pictures); the workbook's list of sheets, its relationships, content types and styles gain
// the entries of the new sheet. The sheet's name is made valid and unique among the workbook's
// sheets; the name used is returned. Written through a temporary file renamed over `path`.
// Throws OfficeError naming the file when it is not a workbook this can read (the file is
// then untouched) or cannot be written.
std::string appendSheetToXlsx(const TSheet& sheet, const std::string& path);
// The names of the sheets of the workbook at `path`, in order; OfficeError when it is not a
// workbook this can read.
std::vector<std::string> xlsxSheetNames(const std::string& path);

// ---- word processor -------------------------------------------------------------------

enum class TAlign { Left, Centre, Right };

class TDocumentSink {
 public:
  virtual ~TDocumentSink() = default;
  virtual bool isEmpty() const = 0;
  virtual void paragraph(std::string_view text, bool bold = false, TAlign align = TAlign::Left) = 0;
  virtual void pageBreak() = 0;
  // A table with thin borders inside and round it. `widthPercents` gives each column's share
  // of the page width; rows[0] is the title row. Short rows are padded with empty cells.
  virtual void table(const std::vector<double>& widthPercents,
                     const std::vector<std::vector<std::string>>& rows) = 0;
};

struct TParagraphBlock {
  std::string text;
  bool bold = false;
  TAlign align = TAlign::Left;
};
struct TPageBreakBlock {};
struct TTableBlock {
  std::vector<double> widthPercents;
  std::vector<std::vector<std::string>> rows;
};
using TDocBlock = std::variant<TParagraphBlock, TPageBreakBlock, TTableBlock>;

// A document held in memory; writeDocx saves it.
class TDocument : public TDocumentSink {
 public:
  bool isEmpty() const override { return blocks_.empty(); }
  void paragraph(std::string_view text, bool bold = false, TAlign align = TAlign::Left) override;
  void pageBreak() override;
  void table(const std::vector<double>& widthPercents,
             const std::vector<std::vector<std::string>>& rows) override;
  const std::vector<TDocBlock>& blocks() const { return blocks_; }

 private:
  std::vector<TDocBlock> blocks_;
};

// The WordprocessingML body part (word/document.xml) of the document.
std::string documentXml(const TDocument& doc);
// Saves the document as .docx at `path` (through a temporary file renamed over `path`).
// Throws OfficeError naming the file.
void writeDocx(const TDocument& doc, const std::string& path);
// The content of `doc` added at the end of the body of the document at `path`, which another
// program may have written (before the body's last section properties): every other part of
// the file and the document's own content stay byte for byte as they were; nothing is added
// but the paragraphs and tables themselves (their formats are written on them). A leading
// page break is dropped when the document's body is empty. Written through a temporary file
// renamed over `path`. Throws OfficeError naming the file when it is not a Word document this
// can read (the file is then untouched) or cannot be written.
void appendToDocx(const TDocument& doc, const std::string& path);
// OfficeError naming the file when `path` is not a Word document appendToDocx can add to.
void checkDocx(const std::string& path);

// Text made safe for XML and for the office formats: invalid UTF-8 bytes become U+FFFD,
// control characters other than tab, line feed and carriage return are dropped.
std::string cleanText(std::string_view text);

}  // namespace kvt::office
