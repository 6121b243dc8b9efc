// XML documents of the program (reports, datasets) and the mapping of tables to XML.
//
// A table becomes an element with a field list and a data element of records:
//   <N datatype="dataset">
//     <fieldList> <x fieldDataType="float" displayLabel="X坐标" col="A"/> ... </fieldList>
//     <data 记录总数="2"> <rec row="1" .../> ... </data>
//   </N>
// Records are written compact (one attribute per field) or expanded (one child element per
// field). Attribute values set through this class get the program's own escaping of "&", "<",
// ">" and the double quote before the XML writer escapes them again; reading an attribute
// back through this class reverses it. Element text is escaped by the XML writer only and
// read back exactly as the XML reader gives it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "storage/file_io.h"
#include "table/table.h"

namespace kvt {

struct XmlError : StorageError {
  using StorageError::StorageError;
};

// Why the XML parser stopped, in words a user reads (the parser's own texts are English).
std::string xmlParseFault(const pugi::xml_parse_result& result);

// True when `name` can be written as an element or attribute name and read back: an XML name
// (letters of any script, digits, "_", "-", ".", not starting with a digit, "-" or "."),
// without ":" (no namespaces are used).
bool isValidXmlName(std::string_view name);

// The program's escaping of attribute values: "&" -> "&amp;" first, then "<" -> "&lt;",
// ">" -> "&gt;", '"' -> "&quot;".
std::string escapeAttrValue(std::string_view s);
// Exactly the reverse: "&lt;", "&gt;", "&quot;" and, last, "&amp;" (one pass, so "&amp;lt;"
// gives "&lt;" back and never "<").
std::string unescapeAttrValue(std::string_view s);

// The text as XML can carry it: control characters other than tab, line feed and carriage
// return (which XML 1.0 cannot represent) are dropped, bytes that are not UTF-8 become U+FFFD.
std::string xmlSafeText(std::string_view s);

// One entry of the second field-list form: "name,unit,remark".
struct FieldEntry {
  std::string name;
  std::string unit;
  std::string remark;
};
FieldEntry parseFieldEntry(std::string_view entry);

// A tree of texts (the shape of a tree view).
struct TreeItem {
  std::string text;
  std::vector<TreeItem> children;
  friend bool operator==(const TreeItem&, const TreeItem&) = default;
};

// How a table is written as a dataset element. DAC2Node fills these from its arguments; the
// persisted table form uses them with everything switched on.
struct DatasetOptions {
  std::vector<int> fields;          // field indexes in output order
  std::vector<FieldEntry> entries;  // when not empty: units and remarks per field (no col)
  bool compact = false;             // records as attributes
  bool withFieldDef = true;         // write fieldList
  bool allStoredRows = false;       // every stored row in table order (filter and sort off)
  bool keepEmptyText = false;       // write "" text values as empty elements (expanded)
  bool viewAttributes = false;      // write visible="false" and width in fieldList
};

class TXmlHelper {
 public:
  // A new document with the declaration version "1.0", encoding "UTF-8" and the root element.
  explicit TXmlHelper(std::string_view rootName = "root");
  TXmlHelper(TXmlHelper&&) noexcept;
  TXmlHelper& operator=(TXmlHelper&&) noexcept;
  ~TXmlHelper();

  // Documents from XML text or a file; XmlError naming the source, line and column.
  static TXmlHelper fromText(std::string_view xml, const std::string& source = "XML");
  static TXmlHelper fromFile(const std::string& path);
  // Replaces the document; on error the old one stays.
  void loadText(std::string_view xml, const std::string& source = "XML");
  void loadFile(const std::string& path);

  bool hasDocument() const { return doc_ != nullptr; }
  void clear();  // drops the document; later calls report "XmlHelper 里的document为空"

  pugi::xml_node root() const;
  // The document as text, with the declaration.
  std::string xml() const;
  // Writes the document (replacing the file only when writing succeeded).
  void saveToFile(const std::string& path) const;

  // ---- reading ----
  // Attribute text with the program's escaping reversed; XmlError "节点没有指定的属性" when
  // the attribute is absent.
  std::string attr(pugi::xml_node node, std::string_view name) const;
  std::string attr(pugi::xml_node node, std::string_view name, std::string_view fallback) const;
  long long attrInt(pugi::xml_node node,
                    std::string_view name) const;  // XmlError when not an integer
  double attrFloat(pugi::xml_node node, std::string_view name) const;  // XmlError when not a number
  bool attrBool(pugi::xml_node node, std::string_view name) const;     // "true"/"yes", any case
  // Text of the first child element of that name; XmlError "节点没有指定的子节点" when absent.
  std::string childText(pugi::xml_node node, std::string_view name) const;
  std::string childText(pugi::xml_node node, std::string_view name,
                        std::string_view fallback) const;
  long long childInt(pugi::xml_node node, std::string_view name) const;
  double childFloat(pugi::xml_node node, std::string_view name) const;
  bool childBool(pugi::xml_node node, std::string_view name) const;

  // ---- editing ----
  // Appends a child element (with text when given). XmlError when the name is not valid.
  pugi::xml_node addNode(pugi::xml_node parent, std::string_view name, std::string_view text = {});
  // Sets (creates or modifies) an attribute, value escaped by the program.
  void setAttr(pugi::xml_node node, std::string_view name, std::string_view value);
  void setText(pugi::xml_node node, std::string_view text);
  // Renames an element. XmlError when the name is not valid.
  void renameNode(pugi::xml_node node, std::string_view name);
  // Puts a copy of `source` (from any document) in the place of the first child of `parent`
  // with the same name and the same values of the key attributes, or appends it when there is
  // none. Returns the copy.
  pugi::xml_node replaceNode(pugi::xml_node parent, pugi::xml_node source,
                             const std::vector<std::string>& keyAttrs = {});
  bool deleteNode(pugi::xml_node node);
  bool deleteAttr(pugi::xml_node node, std::string_view name);
  // For every "child=value" pair: the child element of `node` named `child` (ASCII letter case
  // ignored) gets the attribute `attrName` = value. Pairs without "=" or without such a child
  // are skipped.
  void batchAddAttribute(pugi::xml_node node, std::string_view attrName,
                         const std::vector<std::string>& pairs);

  // ---- tables ----
  // The table as a dataset element under `parent`, named `elementName` or the table's name.
  // `fieldList`: comma-separated field names; empty means all visible fields in table order;
  // names that are not fields of the table are left out. Records are the rows of the view
  // (filter and sort as they are); the current row is not moved. XmlError, before anything
  // is added, when the element name or a field name is not a valid XML name, or when a
  // compact record would need a field named "row".
  pugi::xml_node DAC2Node(pugi::xml_node parent, const Table& table, std::string_view fieldList,
                          bool compact, bool withFieldDef, std::string_view elementName = {});
  // The second field-list form: entries "name,unit,remark".
  pugi::xml_node DAC2Node(pugi::xml_node parent, const Table& table,
                          const std::vector<std::string>& fieldEntries, bool compact,
                          bool withFieldDef, std::string_view elementName = {});
  pugi::xml_node datasetToNode(pugi::xml_node parent, const Table& table,
                               const DatasetOptions& opts, std::string_view elementName = {});
  // Writes the dataset into an existing element (its attributes and children are added).
  void fillDataset(pugi::xml_node element, const Table& table, const DatasetOptions& opts);
  // Reads the records of a dataset element (its "rec" children, or those of its "data" child)
  // into the table: unless appending, the table is emptied first. Values of fields the table
  // has are set from element text as it stands and from attributes with the program's escaping
  // reversed; values that do not convert are skipped. Returns the number of records read.
  int node2DAC(pugi::xml_node tableElement, Table& table, bool append) const;

  // ---- other conversions ----
  // The node printed as indented XML, one text line per line.
  std::vector<std::string> node2Strings(pugi::xml_node node) const;
  // A tree of texts as "item" elements with a "text" attribute under `parent`.
  void tree2Node(pugi::xml_node parent, const std::vector<TreeItem>& items);
  // The children of `node` as a tree: "item" elements give their "text" attribute back; any
  // other element shows as its name, followed by "=" and its text when it has one, with its
  // attributes ("name=value") before its child elements.
  std::vector<TreeItem> node2Tree(pugi::xml_node node) const;

 private:
  void requireDocument() const;

  std::unique_ptr<pugi::xml_document> doc_;
};

}  // namespace kvt
