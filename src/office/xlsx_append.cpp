// A sheet added to a workbook another program wrote: the package is copied part for part and
// only the workbook, its relationships, the content types and the styles gain entries, so
// every other sheet (formulas, charts, pictures, formats) stays exactly as it was.
#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "foundations/numtext.h"
#include "storage/xml_helper.h"
#include "office/file_replace.h"
#include "office/office_sink.h"
#include "office/zip_part.h"
#include "office/xlsx_text.h"

namespace kvt::office {

namespace {

// Relationship attributes such as the sheet entry's id are in this namespace; relPrefix looks it
// up on the workbook root, and worksheetXml binds it as "r" on every sheet it writes.
constexpr const char* kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Default namespace of the worksheet part written here; the styles kept from another program keep
// whatever prefixes they already use.
constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Type of the workbook relationship added for the new sheet part.
constexpr const char* kWorksheetType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
// Matched when finding the workbook's existing styles part, and given to the relationship added
// when a styles part has to be created.
constexpr const char* kStylesType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
// Type of the package-root relationship whose target is the workbook part; readPackage refuses a
// package without one.
constexpr const char* kOfficeDocType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";

using detail::localName;
using detail::ZipPtr;

// Every failure to read or parse the package is thrown as OfficeError with this message, naming
// the file and the reason.
std::string notWorkbook(const std::string& path, const std::string& why) {
  return "工作簿 " + path + " 不是能读懂的Excel工作簿（.xlsx）：" + why;
}

// The text of the entry `name`, or nothing when the package has no such entry.
std::optional<std::string> readEntry(zip_t* z, const std::string& name, const std::string& path) {
  // Read failures from detail::readZipPart are reported through notWorkbook, so they name the
  // workbook path and not only the entry.
  return detail::readZipPart(z, name,
                             [&](const std::string& why) { return notWorkbook(path, why); });
}

// Throws OfficeError when the part is not well-formed XML; `name` is the part's name, used in the
// message.
void parse(pugi::xml_document& doc, const std::string& text, const std::string& name,
           const std::string& path) {
  // parse_declaration keeps the part's own XML declaration as a node, so xmlText writes that
  // declaration back with its attributes.
  if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_declaration))
    throw OfficeError(notWorkbook(path, name + " 不是有效的XML"));
}

// "x:sheets" gives "x:", "sheets" gives "", so new elements can share the namespace prefix their
// parent uses.
std::string prefixOf(const char* name) {
  std::string_view n(name);
  const auto colon = n.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(n.substr(0, colon + 1));
}

// The first element child with this local name, whatever its prefix; a null (false) node when
// there is none, and iterating a null node's children yields nothing.
pugi::xml_node child(pugi::xml_node parent, std::string_view local) {
  for (pugi::xml_node c : parent.children())
    if (c.type() == pugi::node_element && localName(c.name()) == local) return c;
  return {};
}

pugi::xml_node root(pugi::xml_document& doc) { return doc.document_element(); }

// A child element named `local` in the parent's prefix, placed before the first of `before`
// that exists (elements of these parts have a fixed order), else at the end.
pugi::xml_node ensureChild(pugi::xml_node parent, std::string_view local,
                           std::initializer_list<std::string_view> before = {}) {
  // An existing child is returned as it is, so calling this again never duplicates an element.
  if (pugi::xml_node c = child(parent, local)) return c;
  const std::string name = prefixOf(parent.name()) + std::string(local);
  // The `before` lists are given in schema order, so the first one found is the nearest following
  // sibling; e.g. a missing "fills" goes before "borders" if present, else before "cellStyleXfs",
  // and so on.
  for (std::string_view b : before)
    if (pugi::xml_node next = child(parent, b))
      return parent.insert_child_before(name.c_str(), next);
  return parent.append_child(name.c_str());
}

// Always appends at the end, with the parent's prefix; callers rely on this when they count
// children to get the new entry's index.
pugi::xml_node addChild(pugi::xml_node parent, std::string_view local) {
  return parent.append_child((prefixOf(parent.name()) + std::string(local)).c_str());
}

// Styles refer to fonts, borders and formats by their position, so this count minus one is the
// index of an entry just appended.
int countChildren(pugi::xml_node parent, std::string_view local) {
  int n = 0;
  for (pugi::xml_node c : parent.children())
    if (c.type() == pugi::node_element && localName(c.name()) == local) ++n;
  return n;
}

// The prefix ("r:") bound to the relationships namespace on the root, bound as "r" when absent.
std::string relPrefix(pugi::xml_node rootNode) {
  // An existing binding is reused whatever its prefix is, e.g. xmlns:x="…relationships" gives
  // "x:".
  for (pugi::xml_attribute a : rootNode.attributes()) {
    const std::string_view n(a.name());
    if (n.starts_with("xmlns:") && std::string_view(a.value()) == kRelNs)
      return std::string(n.substr(6)) + ":";
  }
  // With no binding, "r", then "rr", "rrr" … is tried until one is not already declared on the
  // root; that one is then bound to kRelNs.
  std::string p = "r";
  while (rootNode.attribute(("xmlns:" + p).c_str())) p += "r";
  rootNode.append_attribute(("xmlns:" + p).c_str()) = kRelNs;
  return p + ":";
}

// Raw format, so no whitespace is added to the parts written back.
std::string xmlText(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return out.str();
}

// Folder part of a part name ("xl/workbook.xml" -> "xl/").
std::string folderOf(const std::string& part) {
  // A part at the package root ("[Content_Types].xml") has the empty folder.
  const auto slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship target resolved against the folder of its source part.
std::string resolveTarget(const std::string& folder, std::string target) {
  // A leading slash makes the target package-absolute. Each "../" drops one folder: folder "xl/"
  // with "../docProps/app.xml" gives "docProps/app.xml"; "styles.xml" gives "xl/styles.xml".
  if (!target.empty() && target[0] == '/') return target.substr(1);
  std::string base = folder;
  while (target.starts_with("../")) {
    target = target.substr(3);
    if (!base.empty()) base.pop_back();
    const auto slash = base.rfind('/');
    base = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
  }
  return base + target;
}

// Zero-based column to spreadsheet letters in bijective base 26: 0 gives "A", 25 gives "Z", 26
// gives "AA", 27 gives "AB".
std::string columnLetters(int col) {
  std::string s;
  for (int c = col + 1; c > 0; c = (c - 1) / 26) s.insert(s.begin(), char('A' + (c - 1) % 26));
  return s;
}

// std::to_chars without a format gives the shortest text that reads back as the same double, so
// cell values lose no digits.
std::string numberText(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The styles part: cell formats for the styles a sheet uses, appended to what is there.
class StyleAdder {
 public:
  // Makes sure each list exists, in schema order, with at least one entry, so index 0 is valid for
  // fonts, fills, borders and both xf lists before any style refers to it.
  explicit StyleAdder(pugi::xml_document& doc) : doc_(doc) {
    pugi::xml_node ss = root(doc_);
    fonts_ = ensureChild(ss, "fonts", {"fills", "borders", "cellStyleXfs", "cellXfs"});
    // An empty font element is enough for a default entry at index 0.
    if (countChildren(fonts_, "font") == 0) addChild(fonts_, "font");
    fills_ = ensureChild(ss, "fills", {"borders", "cellStyleXfs", "cellXfs"});
    // Spreadsheet programs reserve fills 0 and 1 as "none" and "gray125", so both are created
    // together.
    if (countChildren(fills_, "fill") == 0) {
      addChild(addChild(fills_, "fill"), "patternFill").append_attribute("patternType") = "none";
      addChild(addChild(fills_, "fill"), "patternFill").append_attribute("patternType") = "gray125";
    }
    borders_ = ensureChild(ss, "borders", {"cellStyleXfs", "cellXfs"});
    if (countChildren(borders_, "border") == 0) addEmptyBorder();
    cellStyleXfs_ = ensureChild(ss, "cellStyleXfs", {"cellXfs"});
    if (countChildren(cellStyleXfs_, "xf") == 0) {
      pugi::xml_node xf = addChild(cellStyleXfs_, "xf");
      for (const char* a : {"numFmtId", "fontId", "fillId", "borderId"}) xf.append_attribute(a) = 0;
    }
    cellXfs_ =
        ensureChild(ss, "cellXfs", {"cellStyles", "dxfs", "tableStyles", "colors", "extLst"});
    if (countChildren(cellXfs_, "xf") == 0) {
      pugi::xml_node xf = addChild(cellXfs_, "xf");
      for (const char* a : {"numFmtId", "fontId", "fillId", "borderId", "xfId"})
        xf.append_attribute(a) = 0;
    }
    // The largest numFmtId already used; new custom formats are numbered above it so they never
    // collide with the workbook's own.
    for (pugi::xml_node f : child(ss, "numFmts").children())
      maxNumFmt_ = std::max(maxNumFmt_, f.attribute("numFmtId").as_int(0));
  }

  // The cell format index of `st`; 0 (the workbook's default) for the plain style.
  int index(const TCellStyle& st) {
    // A style with no bold, no centring, no border and negative decimals uses the default format
    // and adds nothing.
    if (!st.bold && !st.centred && !st.border && st.decimals < 0) return 0;
    // Equal styles share one xf entry, so a sheet adds at most one entry per distinct style.
    if (auto it = xfs_.find(st); it != xfs_.end()) return it->second;
    pugi::xml_node xf = addChild(cellXfs_, "xf");
    // numFmtId 0 is the general format, used when the style has no decimals.
    xf.append_attribute("numFmtId") = st.decimals >= 0 ? numFmt(st.decimals) : 0;
    xf.append_attribute("fontId") = st.bold ? boldFont() : 0;
    xf.append_attribute("fillId") = 0;
    xf.append_attribute("borderId") = st.border ? thinBorder() : 0;
    xf.append_attribute("xfId") = 0;
    if (st.decimals >= 0) xf.append_attribute("applyNumberFormat") = 1;
    if (st.bold) xf.append_attribute("applyFont") = 1;
    if (st.border) xf.append_attribute("applyBorder") = 1;
    if (st.centred) {
      xf.append_attribute("applyAlignment") = 1;
      pugi::xml_node al = addChild(xf, "alignment");
      al.append_attribute("horizontal") = "center";
      al.append_attribute("vertical") = "center";
    }
    // The new xf was appended last, so its position is the count minus one.
    const int i = countChildren(cellXfs_, "xf") - 1;
    xfs_[st] = i;
    return i;
  }

  // Updates the count attributes to the number of entries now present; it has to run after the
  // last index() call and before the styles part is serialized.
  void finish() {
    for (pugi::xml_node list : {fonts_, fills_, borders_, cellStyleXfs_, cellXfs_}) {
      // Chooses the entry element name for each list: font, fill or border, else xf for both xf
      // lists.
      const int n = countChildren(list, localName(list.name()) == "fonts"     ? "font"
                                        : localName(list.name()) == "fills"   ? "fill"
                                        : localName(list.name()) == "borders" ? "border"
                                                                              : "xf");
      setCount(list, n);
    }
    // numFmts_ is set only after a custom format was added.
    if (numFmts_) setCount(numFmts_, countChildren(numFmts_, "numFmt"));
  }

 private:
  // Adds the count attribute when the list lacks one.
  static void setCount(pugi::xml_node list, int n) {
    pugi::xml_attribute a = list.attribute("count");
    if (!a) a = list.append_attribute("count");
    a = n;
  }

  // The border children are written in schema order, so diagonal comes last.
  void addEmptyBorder() {
    pugi::xml_node b = addChild(borders_, "border");
    for (const char* side : {"left", "right", "top", "bottom", "diagonal"}) addChild(b, side);
  }

  // The bold font copies font 0, so it keeps the workbook's default size and face; it is created
  // once and then reused.
  int boldFont() {
    if (boldFont_ >= 0) return boldFont_;
    // A copy of the default font, bold.
    pugi::xml_node base = child(fonts_, "font");
    pugi::xml_node f = fonts_.append_copy(base);
    // Prepended because b comes first among a font's children.
    if (!child(f, "b")) f.prepend_child((prefixOf(f.name()) + "b").c_str());
    boldFont_ = countChildren(fonts_, "font") - 1;
    return boldFont_;
  }

  // Created once; all four sides thin, then an empty diagonal to keep the schema order.
  int thinBorder() {
    if (thinBorder_ >= 0) return thinBorder_;
    pugi::xml_node b = addChild(borders_, "border");
    for (const char* side : {"left", "right", "top", "bottom"}) {
      pugi::xml_node s = addChild(b, side);
      s.append_attribute("style") = "thin";
      addChild(s, "color").append_attribute("indexed") = 64;
    }
    addChild(b, "diagonal");
    thinBorder_ = countChildren(borders_, "border") - 1;
    return thinBorder_;
  }

  // Decimals 0 and 2 use the built-in formats 1 and 2; any other count gets a custom code, e.g. 3
  // gives "0.000" with id 164 in a workbook with no custom formats. index() only calls this for
  // decimals >= 0.
  int numFmt(int decimals) {
    if (decimals == 0) return 1;  // built-in "0"
    if (decimals == 2) return 2;  // built-in "0.00"
    if (auto it = numFmtIds_.find(decimals); it != numFmtIds_.end()) return it->second;
    // numFmts must come before fonts in the styles part.
    if (!numFmts_) numFmts_ = ensureChild(root(doc_), "numFmts", {"fonts", "fills", "borders"});
    // The id is at least 164, above the range kept for built-in formats.
    const int id = std::max(163, maxNumFmt_) + 1;
    maxNumFmt_ = id;
    pugi::xml_node f = addChild(numFmts_, "numFmt");
    f.append_attribute("numFmtId") = id;
    f.append_attribute("formatCode") = ("0." + std::string(std::size_t(decimals), '0')).c_str();
    numFmtIds_[decimals] = id;
    return id;
  }

  // The parsed styles part; it must outlive this object, which edits it in place.
  pugi::xml_document& doc_;
  pugi::xml_node fonts_, fills_, borders_, cellStyleXfs_, cellXfs_, numFmts_;
  int maxNumFmt_ = 0;
  // -1 until boldFont() has created the entry; thinBorder_ likewise.
  int boldFont_ = -1;
  int thinBorder_ = -1;
  // Decimals to the custom numFmtId created for them.
  std::map<int, int> numFmtIds_;
  // Style to the xf index created for it; TCellStyle is used as a map key, so it must be ordered.
  std::map<TCellStyle, int> xfs_;
};

// Used when the workbook has no styles part that could be read: one default entry in each list,
// which StyleAdder then extends.
const char* kMinimalStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
    "</cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
    "xfId=\"0\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

// The worksheet part of `sheet`, its cell formats taken from `styles`.
std::string worksheetXml(const TSheet& sheet, StyleAdder& styles, const std::string& path) {
  // value points into sheet.cells, so `sheet` must outlive the map; merged marks the top-left cell
  // of a merged range.
  struct Cell {
    const std::variant<std::monostate, double, std::string>* value = nullptr;
    std::string mergedText;
    bool merged = false;
    TCellStyle style;
  };
  std::map<std::pair<int, int>, Cell> cells;
  // The map is ordered by (row, column), so rows come out in order and each row left to right, as
  // sheetData requires.
  for (const auto& [at, c] : sheet.cells) cells[at] = Cell{&c.value, {}, false, c.style};
  // Every cell of a merged range loses its own value and takes a centred style with the range's
  // bold and the top-left cell's border, so a bordered range is drawn with borders on all its
  // cells.
  for (const TMergedRange& m : sheet.merges) {
    TCellStyle st{m.bold, true, false, -1};
    if (auto it = sheet.cells.find({m.row1, m.col1}); it != sheet.cells.end())
      st.border = it->second.style.border;
    for (int r = m.row1; r <= m.row2; ++r)
      for (int c = m.col1; c <= m.col2; ++c) {
        Cell& cell = cells[{r, c}];
        cell.value = nullptr;
        cell.merged = false;
        cell.style = st;
      }
    // Only the top-left cell carries the merged text.
    Cell& first = cells[{m.row1, m.col1}];
    first.merged = true;
    first.mergedText = m.text;
  }

  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"";
  x += kMainNs;
  x += "\" xmlns:r=\"";
  x += kRelNs;
  x += "\">";
  if (!sheet.columnWidths.empty()) {
    x += "<cols>";
    for (const auto& [col, chars] : sheet.columnWidths) {
      // The stored width holds the cell padding as the spreadsheet program computes it.
      const double pixels = std::floor(std::max(0.0, chars) * 7 + 0.5) + 5;
      const double width = std::floor(pixels / 7 * 256) / 256;
      x += "<col min=\"" + std::to_string(col + 1) + "\" max=\"" + std::to_string(col + 1) +
           "\" width=\"" + numberText(width) + "\" customWidth=\"1\"/>";
    }
    x += "</cols>";
  }
  x += "<sheetData>";
  int row = -1;
  for (const auto& [at, cell] : cells) {
    if (at.first != row) {
      if (row >= 0) x += "</row>";
      row = at.first;
      x += "<row r=\"" + std::to_string(row + 1) + "\">";
    }
    const std::string ref = columnLetters(at.second) + std::to_string(row + 1);
    // This may append a new xf entry to the styles part.
    const int s = styles.index(cell.style);
    std::string open = "<c r=\"" + ref + "\"";
    if (s != 0) open += " s=\"" + std::to_string(s) + "\"";
    std::optional<std::string> text;
    if (cell.merged) {
      text = cell.mergedText;
    } else if (cell.value) {
      if (const double* d = std::get_if<double>(cell.value)) {
        // A NaN or infinite number throws OfficeError naming the sheet and the 1-based row and
        // column.
        if (!std::isfinite(*d))
          throw OfficeError("不能写入电子表格 " + path + "：工作表 " + sheet.name + " 第 " +
                            fmtNum(1, 0, at.first + 1) + " 行第 " + fmtNum(1, 0, at.second + 1) +
                            " 列的数值不是有限数（" + fmtNumTrim(*d) + "）");
        x += open + "><v>" + numberText(*d) + "</v></c>";
        continue;
      }
      if (const std::string* str = std::get_if<std::string>(cell.value)) text = *str;
    }
    // Empty texts, nulls and covered merged cells become empty cells that keep their style, so
    // borders and formats still show.
    if (text && !text->empty())
      x += open + " t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
           escapeAttrValue(xlsxCellText(*text)) + "</t></is></c>";
    else
      x += open + "/>";
  }
  if (row >= 0) x += "</row>";
  x += "</sheetData>";
  if (!sheet.merges.empty()) {
    x += "<mergeCells count=\"" + std::to_string(sheet.merges.size()) + "\">";
    for (const TMergedRange& m : sheet.merges)
      x += "<mergeCell ref=\"" + columnLetters(m.col1) + std::to_string(m.row1 + 1) + ":" +
           columnLetters(m.col2) + std::to_string(m.row2 + 1) + "\"/>";
    x += "</mergeCells>";
  }
  // Breaks are sorted and deduplicated; above 1023 of them the largest rows are dropped.
  if (!sheet.pageBreaks.empty()) {
    std::set<int> rows(sheet.pageBreaks.begin(), sheet.pageBreaks.end());
    while (rows.size() > 1023) rows.erase(std::prev(rows.end()));
    x += "<rowBreaks count=\"" + std::to_string(rows.size()) + "\" manualBreakCount=\"" +
         std::to_string(rows.size()) + "\">";
    for (int r : rows) x += "<brk id=\"" + std::to_string(r) + "\" max=\"16383\" man=\"1\"/>";
    x += "</rowBreaks>";
  }
  x += "</worksheet>";
  return x;
}

// The parsed parts that appendSheetToXlsx changes, with their part names; hasStyles is true only
// when a styles part was named and could be read.
struct Package {
  std::string workbookPart, workbookRelsPart, stylesPart;
  pugi::xml_document types, rootRels, workbook, workbookRels, styles;
  bool hasStyles = false;
};

// Reads the parts of the package that name its sheets.
void readPackage(zip_t* z, const std::string& path, Package& p) {
  const auto types = readEntry(z, "[Content_Types].xml", path);
  const auto rootRels = readEntry(z, "_rels/.rels", path);
  if (!types || !rootRels) throw OfficeError(notWorkbook(path, "缺少包结构"));
  parse(p.types, *types, "[Content_Types].xml", path);
  parse(p.rootRels, *rootRels, "_rels/.rels", path);
  // The target is resolved from the package root; with several officeDocument relationships the
  // last one is used.
  for (pugi::xml_node r : root(p.rootRels).children())
    if (localName(r.name()) == "Relationship" &&
        std::string_view(r.attribute("Type").value()) == kOfficeDocType)
      p.workbookPart = resolveTarget({}, r.attribute("Target").value());
  if (p.workbookPart.empty()) throw OfficeError(notWorkbook(path, "缺少工作簿部分"));
  const auto wb = readEntry(z, p.workbookPart, path);
  if (!wb) throw OfficeError(notWorkbook(path, "缺少 " + p.workbookPart));
  parse(p.workbook, *wb, p.workbookPart, path);
  if (localName(root(p.workbook).name()) != "workbook" || !child(root(p.workbook), "sheets"))
    throw OfficeError(notWorkbook(path, p.workbookPart + " 中没有工作表列表"));
  const std::string folder = folderOf(p.workbookPart);
  // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels".
  p.workbookRelsPart = folder + "_rels/" + p.workbookPart.substr(folder.size()) + ".rels";
  const auto rels = readEntry(z, p.workbookRelsPart, path);
  // Without a relationships part an empty one is started, so the sheet's relationship can still be
  // added.
  if (rels)
    parse(p.workbookRels, *rels, p.workbookRelsPart, path);
  else
    p.workbookRels.load_string(
        "<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>");
  for (pugi::xml_node r : root(p.workbookRels).children())
    if (std::string_view(r.attribute("Type").value()) == kStylesType)
      p.stylesPart = resolveTarget(folder, r.attribute("Target").value());
  // A styles part that is named but absent leaves hasStyles false and stylesPart set, so a new
  // part is written under that name and no second relationship is added.
  if (!p.stylesPart.empty()) {
    const auto st = readEntry(z, p.stylesPart, path);
    if (st) {
      parse(p.styles, *st, p.stylesPart, path);
      p.hasStyles = true;
    }
  }
}

// Sheet names in workbook order.
std::vector<std::string> sheetNamesOf(Package& p) {
  std::vector<std::string> names;
  for (pugi::xml_node s : child(root(p.workbook), "sheets").children())
    if (localName(s.name()) == "sheet") names.emplace_back(s.attribute("name").value());
  return names;
}

}  // namespace

// Throws OfficeError when the file is not a zip archive or is not a workbook that readPackage
// accepts.
std::vector<std::string> xlsxSheetNames(const std::string& path) {
  int err = 0;
  ZipPtr z(zip_open(path.c_str(), ZIP_RDONLY, &err));
  if (!z) throw OfficeError(notWorkbook(path, "不是zip压缩包"));
  Package p;
  readPackage(z.get(), path, p);
  return sheetNamesOf(p);
}

// Returns the sheet name actually used, which may differ from sheet.name.
std::string appendSheetToXlsx(const TSheet& sheet, const std::string& path) {
  Package p;
  std::set<std::string> entries;
  {
    int err = 0;
    ZipPtr z(zip_open(path.c_str(), ZIP_RDONLY, &err));
    if (!z) throw OfficeError(notWorkbook(path, "不是zip压缩包"));
    readPackage(z.get(), path, p);
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i)
      if (const char* name = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), 0))
        entries.insert(name);
  }
  const std::string folder = folderOf(p.workbookPart);

  // The sheet's entry in the workbook: a free name, sheet id and relationship id.
  pugi::xml_node wbRoot = root(p.workbook);
  pugi::xml_node sheets = child(wbRoot, "sheets");
  const std::string name = validSheetName(sheet.name, sheetNamesOf(p));
  // The new sheetId is one above the largest existing one.
  unsigned maxId = 0;
  for (pugi::xml_node s : sheets.children())
    maxId = std::max(maxId, s.attribute("sheetId").as_uint(0));
  std::set<std::string> relIds;
  for (pugi::xml_node r : root(p.workbookRels).children()) relIds.insert(r.attribute("Id").value());
  std::string relId;
  // The first of "rIdKvt1", "rIdKvt2" … that is not an existing relationship id.
  for (int k = 1; relId.empty() || relIds.count(relId); ++k) relId = "rIdKvt" + std::to_string(k);
  std::string partName;
  // Numbering starts at the sheet count plus one and skips names already in the archive: with 3
  // sheets and an existing sheet4.xml, the part becomes sheet5.xml.
  for (int k = static_cast<int>(sheetNamesOf(p).size()) + 1;
       partName.empty() || entries.count(partName); ++k)
    partName = folder + "worksheets/sheet" + std::to_string(k) + ".xml";
  // This may add a namespace declaration to the workbook root.
  const std::string rp = relPrefix(wbRoot);
  pugi::xml_node s = addChild(sheets, "sheet");
  s.append_attribute("name") = name.c_str();
  s.append_attribute("sheetId") = maxId + 1;
  s.append_attribute((rp + "id").c_str()) = relId.c_str();

  pugi::xml_node rels = root(p.workbookRels);
  pugi::xml_node rel = addChild(rels, "Relationship");
  rel.append_attribute("Id") = relId.c_str();
  rel.append_attribute("Type") = kWorksheetType;
  // The target is relative to the workbook's folder.
  rel.append_attribute("Target") = partName.substr(folder.size()).c_str();

  auto addOverride = [&](const std::string& part, const char* type) {
    pugi::xml_node o = addChild(root(p.types), "Override");
    // Content-type overrides name parts absolutely, with a leading slash.
    o.append_attribute("PartName") = ("/" + part).c_str();
    o.append_attribute("ContentType") = type;
  };
  addOverride(partName,
              "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");

  if (!p.hasStyles) {
    // A workbook without formats gets a styles part of its own.
    p.styles.load_string(kMinimalStyles);
    if (p.stylesPart.empty()) {
      p.stylesPart = folder + "styles.xml";
      // Tries "styles.xml", then "styles2.xml", "styles3.xml" … until the name is not in the
      // archive.
      for (int k = 2; entries.count(p.stylesPart); ++k)
        p.stylesPart = folder + "styles" + std::to_string(k) + ".xml";
      pugi::xml_node sr = addChild(rels, "Relationship");
      std::string sid;
      // relIds does not hold the relationship just added, so the id is also compared with relId.
      for (int k = 1; sid.empty() || relIds.count(sid) || sid == relId; ++k)
        sid = "rIdKvtStyles" + std::to_string(k);
      sr.append_attribute("Id") = sid.c_str();
      sr.append_attribute("Type") = kStylesType;
      sr.append_attribute("Target") = p.stylesPart.substr(folder.size()).c_str();
    }
    addOverride(p.stylesPart,
                "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");
  }
  // The styles document must be in its final form (read or minimal) before StyleAdder fills in its
  // defaults.
  StyleAdder styles(p.styles);
  // A copy carrying the final name, so error messages name the sheet as it appears in the
  // workbook.
  TSheet named = sheet;
  named.name = name;
  const std::string sheetXml = worksheetXml(named, styles, path);
  // After the sheet XML, which added every style it needs, and before the styles part is
  // serialized below.
  styles.finish();

  // The new package: a copy of the file with the changed parts replaced and the sheet added.
  std::list<std::string> keep;  // buffers live until the archive is written
  const std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml", xmlText(p.types)},
      {p.workbookPart, xmlText(p.workbook)},
      {p.workbookRelsPart, xmlText(p.workbookRels)},
      {p.stylesPart, xmlText(p.styles)},
      {partName, sheetXml}};
  // The edits go to a copy; the original file is replaced only after the archive has been written
  // in full.
  const std::string temp = tempNameFor(path);
  try {
    std::error_code ec;
    std::filesystem::copy_file(fsPath(path), fsPath(temp),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) throw OfficeError("不能写入电子表格 " + path + "：" + ec.message());
    int err = 0;
    ZipPtr z(zip_open(temp.c_str(), 0, &err));
    if (!z) throw OfficeError("不能写入电子表格 " + path);
    for (const auto& [part, text] : parts) {
      const std::string& data = keep.emplace_back(text);
      zip_source_t* src = zip_source_buffer(z.get(), data.data(), data.size(), 0);
      if (!src ||
          zip_file_add(z.get(), part.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        // A source that zip_file_add did not take over is freed here.
        if (src) zip_source_free(src);
        throw OfficeError("不能写入电子表格 " + path + "：" + zip_strerror(z.get()));
      }
    }
    // zip_close writes the archive; on success libzip frees the handle, so the pointer is
    // released, not closed again.
    if (zip_close(z.get()) != 0)
      throw OfficeError("不能写入电子表格 " + path + "：" + zip_strerror(z.get()));
    z.release();
  } catch (...) {
    // The temporary copy is removed and the error rethrown, leaving the original workbook
    // unchanged.
    dropTemp(temp);
    throw;
  }
  replaceWithTemp(temp, path);
  return name;
}

}  // namespace kvt::office
