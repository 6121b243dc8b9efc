// The levelling field book: the recorded lines as pages of station records, each page one
// spreadsheet sheet (or one document table) of 8 columns, ready for the office sink.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "levelling/level_records.h"

namespace kvt {

// The field book's header values.
struct levelOutParam {
  std::string projectName = "水准测量";
  std::string svyAgent = "测量队";
  std::string svyors;  // names separated by ","
  std::string instrument = "Trimble Dini03";
  std::string whether = "晴";
  std::string imaging = "清晰";
  std::string road;
  int stnsumPerpage = 7;  // 0 or less: a whole line on one page

  bool operator==(const levelOutParam&) const = default;
};

// A rectangular range of cells, rows and columns from 1 (column 1 is A).
struct TsheetRange {
  int row1 = 1, col1 = 1, row2 = 1, col2 = 1;
  bool operator==(const TsheetRange&) const = default;
};

struct TfieldBookSheet {
  std::string name;
  int rows = 0;
  int cols = 8;
  std::map<std::pair<int, int>, std::string> cells;  // (row, column) -> text
  std::vector<TsheetRange> merged;                   // merged and centred
  std::vector<TsheetRange> bordered;                 // thin borders around every cell
  // The text of a cell, empty when none.
  std::string cell(int row, int col) const;
};

// One sheet per page: start "~" end "_" k, k counting the pages of the whole input from 0 and
// growing at every page break inside a line. forDocument gives the word-processor wording.
std::vector<TfieldBookSheet> buildFieldBook(const TlevelLineS& lines, const levelOutParam& param,
                                            bool forDocument = false);

}  // namespace kvt
