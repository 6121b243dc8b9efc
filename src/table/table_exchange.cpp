#include "table/table_exchange.h"

#include <algorithm>

#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "foundations/utf8.h"

namespace kvt {

std::string sortForTitleClick(std::string_view currentSort, std::string_view fieldName) {
  const bool ascending = kvt::upperAscii(currentSort).find(" ASC") != std::string::npos;
  return std::string(fieldName) + (ascending ? " DESC" : " ASC");
}

void sortByTitle(kvt::Table& table, int field) {
  if (field < 0 || field >= table.fieldCount()) return;
  if (table.state() != kvt::Table::State::Browse) table.post();
  table.setSort(sortForTitleClick(table.sort(), table.field(field).name));
}

std::string fieldListText(const kvt::Table& table) {
  std::string s;
  for (const kvt::Field& f : table.fields())
    if (f.visible) s += f.name + ",";
  return s;
}

std::string exportSeparator(std::string_view option) {
  return option.empty() ? std::string(",") : std::string(option);
}

std::string exportToClipboard(const kvt::Table& table, std::string_view fieldList,
                              std::string_view separatorOption) {
  const std::string sep = exportSeparator(separatorOption);
  std::vector<int> fields;
  for (const std::string& name : kvt::splitStr(fieldList, ",")) {
    const int f = table.fieldIndex(kvt::trim(name));
    if (f >= 0) fields.push_back(f);
  }
  std::string out;
  if (fields.empty()) return out;
  for (int r = 0; r < table.rowCount(); ++r) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) out += sep;
      out += table.cellText(r, fields[i]);
    }
    out += "\n";
  }
  return out;
}

TImportResult importFromClipboard(kvt::Table& table, std::string_view fieldList, bool overwrite,
                                  std::string_view separator, std::string_view clipboardText) {
  TImportResult res;
  kvt::TStrings entries = kvt::splitStr(fieldList, ",");
  for (std::string& e : entries) e = kvt::trim(e);
  std::size_t k = 0;
  while (k < entries.size() && entries[k].empty()) ++k;
  if (k == entries.size()) {
    res.error = "没有关键字段";
    return res;
  }
  if (table.state() != kvt::Table::State::Browse) table.post();
  // A key hidden by the table's filter is in the table all the same: the rows are searched
  // without the filter, which applies again afterwards.
  struct Unfiltered {
    kvt::Table& t;
    bool was;
    ~Unfiltered() {
      if (was) t.setFiltered(true);
    }
  } unfiltered{table, table.filtered()};
  if (unfiltered.was) table.setFiltered(false);
  const std::vector<std::string> lines = kvt::splitLines(clipboardText);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string where = "第" + std::to_string(n + 1) + "行";
    if (kvt::trim(lines[n]).empty()) continue;
    std::string line = lines[n];
    // A tab separator must see its tabs.
    if (separator != "\t") line = kvt::replaceAll(line, "\t", ",");
    const std::string sep = !separator.empty()                    ? std::string(separator)
                            : line.find(',') != std::string::npos ? std::string(",")
                                                                  : std::string(" ");
    kvt::TStrings f = kvt::splitStr(line, sep);
    for (std::string& x : f) x = kvt::trim(x);
    if (f.size() <= k || f[k].empty()) {
      res.problems.push_back(where + "没有关键字，未导入");
      continue;
    }
    try {
      const int found = table.find(entries[k], kvt::Value(f[k]));
      const bool edit = found >= 0 && overwrite;
      if (edit) {
        table.moveTo(found);
        table.edit();
      } else {
        table.append();
      }
      const std::size_t count = std::min(entries.size(), f.size());
      for (std::size_t i = k; i < count; ++i) {
        if (entries[i].empty()) continue;
        try {
          table.setText(entries[i], f[i]);
        } catch (const std::exception& e) {
          res.problems.push_back(where + "第" + std::to_string(i + 1) + "项：" + e.what());
        }
      }
      table.post();
      ++(edit ? res.updated : res.appended);
    } catch (const std::exception& e) {
      res.error = where + "：" + e.what();
      if (table.state() != kvt::Table::State::Browse) table.cancel();
      break;
    }
  }
  return res;
}

namespace {

// The field a column title names: a field name or caption, any letter case; -1 for none.
int fieldForTitle(const kvt::Table& table, std::string_view title) {
  const std::string t = kvt::trim(title);
  if (t.empty()) return -1;
  if (const int f = table.fieldIndex(t); f >= 0) return f;
  for (int f = 0; f < table.fieldCount(); ++f)
    if (kvt::sameText(table.field(f).caption(), t)) return f;
  return -1;
}

}  // namespace

TImportResult importTextTable(kvt::Table& table, const std::vector<std::string>& lines,
                              const std::vector<std::string>& defaultColumns) {
  TImportResult res;
  if (table.state() != kvt::Table::State::Browse) table.post();
  std::vector<int> columns;
  for (const std::string& name : defaultColumns) columns.push_back(table.fieldIndex(name));
  bool first = true;
  const int numField = table.fieldIndex("num");
  for (std::size_t n = 0; n < lines.size(); ++n) {
    if (kvt::trim(lines[n]).empty()) continue;
    const std::string where = "第" + std::to_string(n + 1) + "行";
    kvt::TStrings f = kvt::splitAuto(lines[n]);
    for (std::string& x : f) x = kvt::trim(x);
    if (first) {
      first = false;
      // A title line names at least one column and holds no number.
      std::vector<int> titled;
      bool anyTitle = false;
      for (const std::string& x : f) {
        titled.push_back(fieldForTitle(table, x));
        anyTitle = anyTitle || titled.back() >= 0;
        double v = 0;
        if (kvt::tryTxtToFloat(x, v)) {
          anyTitle = false;
          break;
        }
      }
      if (anyTitle) {
        for (std::size_t i = 0; i < f.size(); ++i)
          if (titled[i] < 0 && !f[i].empty())
            res.problems.push_back("表格没有“" + f[i] + "”列，这一列未导入");
        columns = std::move(titled);
        continue;
      }
    }
    const bool numbered =
        numField >= 0 && std::find(columns.begin(), columns.end(), numField) == columns.end();
    try {
      table.append();
      if (numbered)
        table.setValue(numField, kvt::Value(static_cast<std::int64_t>(res.appended) + 1));
      for (std::size_t i = 0; i < f.size() && i < columns.size(); ++i) {
        if (columns[i] < 0 || f[i].empty()) continue;
        try {
          table.setText(columns[i], f[i]);
        } catch (const std::exception& e) {
          res.problems.push_back(where + "第" + std::to_string(i + 1) + "项“" + f[i] + "”不能读作" +
                                 table.field(columns[i]).caption() + "：" + e.what());
        }
      }
      table.post();
      ++res.appended;
    } catch (const std::exception& e) {
      res.error = where + "：" + e.what();
      if (table.state() != kvt::Table::State::Browse) table.cancel();
      break;
    }
  }
  return res;
}

TReorderResult reorderByKeys(kvt::Table& table, std::string_view keyField,
                             const std::vector<std::string>& keyLines, bool onlyListed) {
  TReorderResult res;
  const int kf = table.fieldIndex(kvt::trim(keyField));
  if (kf < 0) return res;
  if (table.state() != kvt::Table::State::Browse) table.post();
  // The rows as the user sees them, then those the filter hides.
  std::vector<int> order;
  std::vector<bool> inView(static_cast<std::size_t>(table.storedRowCount()), false);
  for (int v = 0; v < table.rowCount(); ++v) {
    const int s = table.storedIndex(v);
    order.push_back(s);
    inView[static_cast<std::size_t>(s)] = true;
  }
  for (int s = 0; s < table.storedRowCount(); ++s)
    if (!inView[static_cast<std::size_t>(s)]) order.push_back(s);
  std::vector<std::vector<kvt::Value>> rows;
  std::vector<std::string> keys;
  for (int s : order) {
    std::vector<kvt::Value> vals;
    for (int f = 0; f < table.fieldCount(); ++f) vals.push_back(table.storedValue(s, f));
    keys.push_back(kvt::trim(kvt::valueToText(vals[static_cast<std::size_t>(kf)])));
    rows.push_back(std::move(vals));
  }
  kvt::Table fresh = table.cloneStructure();
  fresh.setSort("");
  std::vector<bool> used(rows.size(), false);
  const kvt::Field& keyDef = table.field(kf);
  for (const std::string& line : keyLines) {
    if (kvt::trim(line).empty()) continue;
    const kvt::TStrings f = kvt::splitAuto(kvt::trim(line));
    const std::string key = f.empty() ? std::string() : kvt::trim(f[0]);
    if (key.empty()) continue;
    std::size_t i = 0;
    while (i < rows.size() && (used[i] || !kvt::sameText(keys[i], key))) ++i;
    if (i < rows.size()) {
      fresh.appendStoredRow(rows[i]);
      used[i] = true;
      continue;
    }
    try {
      std::vector<kvt::Value> only(static_cast<std::size_t>(table.fieldCount()));
      only[static_cast<std::size_t>(kf)] = kvt::valueFromText(keyDef.type, key, keyDef.size);
      fresh.appendStoredRow(only);
    } catch (const std::exception& e) {
      res.problems.push_back(key + "：" + e.what());
    }
  }
  if (!onlyListed)
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (!used[i]) fresh.appendStoredRow(rows[i]);
  table.swapContents(fresh);
  res.done = true;
  return res;
}

std::string copyNamedRows(const std::vector<std::string>& nameLines,
                          const std::vector<std::string>& fieldNames, const kvt::Table& table) {
  std::string out;
  const int kf = fieldNames.empty() ? -1 : table.fieldIndex(kvt::trim(fieldNames[0]));
  for (const std::string& raw : nameLines) {
    const std::string name = kvt::trim(raw);
    if (name.empty()) continue;
    int row = -1;
    if (kf >= 0)
      for (int r = 0; r < table.rowCount() && row < 0; ++r)
        if (kvt::sameText(kvt::trim(table.cellText(r, kf)), name)) row = r;
    out += name;
    if (row >= 0)
      for (std::size_t i = 1; i < fieldNames.size(); ++i) {
        const int f = table.fieldIndex(kvt::trim(fieldNames[i]));
        out += ",";
        if (f >= 0) out += table.cellText(row, f);
      }
    out += "\n";
  }
  return out;
}

std::vector<std::string> gridToTypedText(const kvt::Table& table, bool visibleOnly) {
  std::vector<int> fields;
  for (int f = 0; f < table.fieldCount(); ++f)
    if (!visibleOnly || table.field(f).visible) fields.push_back(f);
  std::string head;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const kvt::Field& fd = table.field(fields[i]);
    if (i > 0) head += ",";
    head += fd.caption();
    switch (fd.type) {
      case kvt::FieldType::String: head += ":" + std::to_string(fd.size); break;
      case kvt::FieldType::Integer: head += ":I"; break;
      case kvt::FieldType::Boolean: head += ":B"; break;
      case kvt::FieldType::Real: head += ":F"; break;
      default: break;
    }
  }
  std::vector<std::string> lines{head};
  for (int r = 0; r < table.rowCount(); ++r) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) line += "\t";
      line += table.cellText(r, fields[i]);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace kvt
