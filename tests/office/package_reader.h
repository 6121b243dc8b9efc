// Reading the parts of .xlsx and .docx files back with libzip and pugixml.
#pragma once

#include <pugixml.hpp>
#include <zip.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kvt::office::test {

// Every entry of the zip at `path` with its contents; empty when it is not a zip.
inline std::map<std::string, std::string> zipEntries(const std::string& path) {
  std::map<std::string, std::string> out;
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!za) return out;
  const zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    if (!f) continue;
    std::string data(static_cast<std::size_t>(st.size), '\0');
    const zip_int64_t got = zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    if (got == static_cast<zip_int64_t>(st.size)) out[st.name] = std::move(data);
  }
  zip_close(za);
  return out;
}

// A parsed XML part; ok() is false when the part is missing or not well-formed.
struct Part {
  pugi::xml_document doc;
  bool parsed = false;
  bool ok() const { return parsed; }
};

inline bool parsePart(const std::map<std::string, std::string>& entries, const std::string& name,
                      Part& part) {
  auto it = entries.find(name);
  if (it == entries.end()) return false;
  part.parsed = static_cast<bool>(part.doc.load_buffer(it->second.data(), it->second.size()));
  return part.parsed;
}

// The cells of a worksheet part as text (shared strings resolved) and their style indexes,
// keyed by reference ("A1").
struct SheetCells {
  std::map<std::string, std::string> text;
  std::map<std::string, bool> isNumber;
  std::map<std::string, int> style;
};

inline SheetCells readSheet(const pugi::xml_document& sheet, const pugi::xml_document* shared) {
  std::vector<std::string> strings;
  if (shared)
    for (pugi::xml_node si : shared->child("sst").children("si")) {
      std::string s;
      for (const pugi::xpath_node& t : si.select_nodes(".//t")) s += t.node().text().get();
      strings.push_back(s);
    }
  SheetCells out;
  for (pugi::xml_node row : sheet.child("worksheet").child("sheetData").children("row"))
    for (pugi::xml_node c : row.children("c")) {
      const std::string ref = c.attribute("r").value();
      const std::string type = c.attribute("t").value();
      const std::string v = c.child("v").text().get();
      out.style[ref] = c.attribute("s").as_int(0);
      out.isNumber[ref] = type.empty() && !v.empty();
      if (type == "s")
        out.text[ref] = strings.at(static_cast<std::size_t>(std::stoi(v)));
      else if (type == "inlineStr")
        out.text[ref] = c.child("is").child("t").text().get();
      else
        out.text[ref] = v;
    }
  return out;
}

}  // namespace kvt::office::test
