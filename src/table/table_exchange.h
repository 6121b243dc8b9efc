// Moving table contents between the in-memory tables, clipboard text and typed text: sorting
// by a column title, clipboard export and import with key matching, reordering by a key
// list, copying named rows, and the typed text the chart page reads.
//
// A grid over a table shows its visible fields in field order; the "field list text" of a
// grid is the visible fields' names, each followed by ",".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "table/table.h"

namespace kvt {

// The sort after a click on a column title: when the current sort (upper case) contains
// " ASC" the clicked field descending, otherwise ascending. The direction alternates with
// every click, whichever column is clicked.
std::string sortForTitleClick(std::string_view currentSort, std::string_view fieldName);
// Posts a pending edit and sorts the table by the clicked field (field index).
void sortByTitle(kvt::Table& table, int field);

// The grid's field list text.
std::string fieldListText(const kvt::Table& table);

// The separator of text exports: the option's text, "," when it is empty.
std::string exportSeparator(std::string_view option);

// Every view row as one line: the listed fields' values joined by the separator (see
// exportSeparator). Names that are not fields of the table are left out. Lines end with "\n".
std::string exportToClipboard(const kvt::Table& table, std::string_view fieldList,
                              std::string_view separatorOption);

struct TImportResult {
  int appended = 0;
  int updated = 0;
  std::vector<std::string> problems;  // lines or fields that were not taken
  std::string error;                  // what stopped the import (rows before it stay)
};
// Each non-empty line of the clipboard text fills one row. The key is the first non-empty
// entry k of the field list; the line's field k is looked up in the key field (exact match):
// with overwrite on, a found row is edited, otherwise a new row is appended. Fields k.. of the
// line go to the listed fields at the same positions (empty entries are skipped; a value that
// does not convert leaves its field as it was). Separator: the given one; when empty, "," for
// a line containing "," and else a blank. Tabs count as "," unless the separator is a tab.
TImportResult importFromClipboard(kvt::Table& table, std::string_view fieldList, bool overwrite,
                                  std::string_view separator, std::string_view clipboardText);

// A table kept as a text file: one row a line, fields cut by the automatic separator (see
// fields.h). A first line without numbers whose fields name columns of the table (field names
// or captions, any letter case) says which column each field goes to; without it the fields go to
// `defaultColumns` in order. Blank lines are skipped, empty fields stay null, columns the
// table does not have are left out (named in problems, as are values that do not convert).
// When the table has a "num" field the text does not give, the rows are numbered 1, 2, ...
// in file order. The rows are appended to `table`; `appended` counts them.
TImportResult importTextTable(kvt::Table& table, const std::vector<std::string>& lines,
                              const std::vector<std::string>& defaultColumns);

struct TReorderResult {
  bool done = false;                  // false: no such key field, the table is as it was
  std::vector<std::string> problems;  // keys that could not be stored
};
// The rows in the order of the key lines (first field of each line, automatic separator):
// for each key the first unused row whose key equals it regardless of letter case, or a new
// row holding only the key. Unless onlyListed, the rows not matched follow in their former
// order. The new order is built aside and swapped in, so values stay exactly as they were
// and a failure leaves the table untouched. The sort is removed so the new order shows.
TReorderResult reorderByKeys(kvt::Table& table, std::string_view keyField,
                             const std::vector<std::string>& keyLines, bool onlyListed);

// For each non-empty name line: the line, then for each further field name "," and the value
// of that field in the row whose first-named (key) field equals the line regardless of letter
// case (nothing when there is no such row). Lines end with "\n".
std::string copyNamedRows(const std::vector<std::string>& nameLines,
                          const std::vector<std::string>& fieldNames, const kvt::Table& table);

// Typed text of the grid: line 1 the titles with their type suffixes (text ":" + size,
// integer ":I", boolean ":B", real ":F", date-time none) joined by ","; then the view rows,
// values joined by tabs. visibleOnly leaves out hidden columns.
std::vector<std::string> gridToTypedText(const kvt::Table& table, bool visibleOnly);

}  // namespace kvt
