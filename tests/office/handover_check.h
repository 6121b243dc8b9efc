// What a report or export handed to a client must look like, checked on the written file read
// back: every table of a .docx (w:tbl) or every sheet of an .xlsx, its first row the column
// captions. Used by the report tests of the module folders.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "foundations/numtext.h"
#include "office/table_office.h"
#include "package_reader.h"
#include "table/table.h"

namespace kvt::office::test {

struct TreadTable {
  std::string where;  // "table 2" or the sheet's name
  std::vector<std::vector<std::string>> rows;
  // xlsx: the decimals of each cell's number format (-1 general), and which cells are numbers.
  std::vector<std::vector<int>> formatDecimals;
  std::vector<std::vector<bool>> isNumber;
};

inline std::string wText(pugi::xml_node n) {
  std::string s;
  for (const pugi::xpath_node& t : n.select_nodes(".//w:t")) s += t.node().text().get();
  return s;
}

inline std::vector<TreadTable> docxTables(const std::string& path) {
  std::vector<TreadTable> out;
  Part doc;
  if (!parsePart(zipEntries(path), "word/document.xml", doc)) return out;
  int n = 0;
  for (const pugi::xpath_node& t : doc.doc.select_nodes("//w:tbl")) {
    TreadTable r;
    r.where = "table " + std::to_string(++n);
    for (pugi::xml_node tr : t.node().children("w:tr")) {
      r.rows.emplace_back();
      for (pugi::xml_node tc : tr.children("w:tc")) r.rows.back().push_back(wText(tc));
    }
    out.push_back(std::move(r));
  }
  return out;
}

// The decimals of an Excel number format code ("0.000" 3, "0" 0, general -1).
inline int formatCodeDecimals(const std::string& code) {
  const auto dot = code.find('.');
  if (dot == std::string::npos) return code.empty() ? -1 : 0;
  int d = 0;
  for (std::size_t i = dot + 1; i < code.size() && code[i] == '0'; ++i) ++d;
  return d;
}

inline std::vector<TreadTable> xlsxTables(const std::string& path) {
  std::vector<TreadTable> out;
  const auto e = zipEntries(path);
  Part wb, styles, shared;
  if (!parsePart(e, "xl/workbook.xml", wb) || !parsePart(e, "xl/styles.xml", styles)) return out;
  const bool hasShared = parsePart(e, "xl/sharedStrings.xml", shared);
  // style index -> decimals of its number format
  std::map<int, std::string> codes{{0, ""}, {1, "0"}, {2, "0.00"}};
  for (pugi::xml_node f : styles.doc.child("styleSheet").child("numFmts").children("numFmt"))
    codes[f.attribute("numFmtId").as_int()] = f.attribute("formatCode").value();
  std::vector<int> styleDecimals;
  for (pugi::xml_node xf : styles.doc.child("styleSheet").child("cellXfs").children("xf")) {
    const auto it = codes.find(xf.attribute("numFmtId").as_int());
    styleDecimals.push_back(it == codes.end() ? -1 : formatCodeDecimals(it->second));
  }
  int n = 0;
  for (pugi::xml_node s : wb.doc.child("workbook").child("sheets").children("sheet")) {
    Part sheet;
    if (!parsePart(e, "xl/worksheets/sheet" + std::to_string(++n) + ".xml", sheet)) continue;
    const SheetCells c = readSheet(sheet.doc, hasShared ? &shared.doc : nullptr);
    TreadTable r;
    r.where = s.attribute("name").value();
    for (const auto& [ref, text] : c.text) {
      std::size_t i = 0;
      int col = 0;
      while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z')
        col = col * 26 + (ref[i++] - 'A' + 1);
      const int row = std::stoi(ref.substr(i));
      if (static_cast<int>(r.rows.size()) < row) {
        r.rows.resize(static_cast<std::size_t>(row));
        r.formatDecimals.resize(static_cast<std::size_t>(row));
        r.isNumber.resize(static_cast<std::size_t>(row));
      }
      auto& line = r.rows[static_cast<std::size_t>(row - 1)];
      if (static_cast<int>(line.size()) < col) {
        line.resize(static_cast<std::size_t>(col));
        r.formatDecimals[static_cast<std::size_t>(row - 1)].resize(static_cast<std::size_t>(col),
                                                                   -1);
        r.isNumber[static_cast<std::size_t>(row - 1)].resize(static_cast<std::size_t>(col), false);
      }
      line[static_cast<std::size_t>(col - 1)] = text;
      const int st = c.style.at(ref);
      r.formatDecimals[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)] =
          st >= 0 && st < static_cast<int>(styleDecimals.size())
              ? styleDecimals[static_cast<std::size_t>(st)]
              : -1;
      r.isNumber[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)] =
          c.isNumber.at(ref);
    }
    out.push_back(std::move(r));
  }
  return out;
}

// The columns a report shows: each visible field's caption with its decimals (none: not given)
// and the raw field names (in Latin letters) that must never appear as a caption.
struct TcolumnRules {
  std::map<std::string, std::optional<int>> decimals;  // by caption
  std::set<std::string> fieldNames;
};

inline void addColumns(TcolumnRules& rules, const kvt::Table& t, const TcolumnDecimals& dec) {
  for (const kvt::Field& f : t.fields()) {
    // A name written in Chinese is already a caption.
    if (std::all_of(f.name.begin(), f.name.end(), [](char ch) { return (ch & 0x80) == 0; }))
      rules.fieldNames.insert(f.name);
    if (!f.visible) continue;
    auto& d = rules.decimals[f.caption()];
    if (dec) d = dec(f.name);
  }
}

// Decimals of a number written as text; -1 when the text is not a plain decimal number.
inline int textDecimals(const std::string& s) {
  static const std::regex plain(R"(^-?\d+(\.(\d+))?$)");
  std::smatch m;
  if (!std::regex_match(s, m, plain)) return -1;
  return m[2].matched ? static_cast<int>(m[2].length()) : 0;
}

// Everything wrong with the tables read back, one line each (empty: ready to hand over).
// A column whose caption the rules do not know is checked for exponents and True/False only.
inline std::vector<std::string> handoverFaults(const std::vector<TreadTable>& tables,
                                               const TcolumnRules& rules) {
  static const std::regex exponent(R"(^[-+]?\d+(\.\d*)?[eE][-+]?\d+$)");
  std::vector<std::string> faults;
  for (const TreadTable& t : tables) {
    if (t.rows.empty()) continue;
    const std::vector<std::string>& head = t.rows[0];
    const bool oneColumnOfLines = head.size() == 1 && !rules.decimals.count(head[0]);
    for (const std::string& h : head)
      if (rules.fieldNames.count(h))
        faults.push_back(t.where + ": raw field name as caption: " + h);
    for (std::size_t r = 1; r < t.rows.size(); ++r)
      for (std::size_t c = 0; c < t.rows[r].size(); ++c) {
        const std::string& v = t.rows[r][c];
        const std::string at = t.where + " row " + std::to_string(r + 1) + " col " +
                               std::to_string(c + 1) + " \"" + v + "\"";
        if (v == "True" || v == "False" || v == "true" || v == "false")
          faults.push_back(at + ": True/False");
        // A workbook stores numbers in its own notation; what it shows is its number format.
        const bool stored = !t.isNumber.empty() && t.isNumber[r][c];
        if (!stored && std::regex_match(v, exponent))
          faults.push_back(at + ": exponent notation");
        if (oneColumnOfLines || c >= head.size()) continue;
        const auto rule = rules.decimals.find(head[c]);
        if (rule == rules.decimals.end() || !rule->second) continue;
        const int want = std::max(0, *rule->second);
        const bool number = !t.isNumber.empty() ? t.isNumber[r][c] : textDecimals(v) >= 0;
        if (!number) continue;
        if (!t.formatDecimals.empty()) {
          // xlsx: the format shows exactly the column's decimals; the number holds no more.
          if (t.formatDecimals[r][c] != want)
            faults.push_back(at + ": number format with " + std::to_string(t.formatDecimals[r][c]) +
                             " decimals, column " + std::to_string(want));
          double x = 0;
          if (kvt::tryTxtToFloat(v, x) && exportDecimals(x, std::nullopt) > want)
            faults.push_back(at + ": stored number has more than " + std::to_string(want) +
                             " decimals");
        } else if (textDecimals(v) != want) {
          faults.push_back(at + ": " + std::to_string(textDecimals(v)) + " decimals, column " +
                           std::to_string(want));
        }
      }
  }
  return faults;
}

}  // namespace kvt::office::test
