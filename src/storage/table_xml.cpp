#include "storage/table_xml.h"

#include "foundations/numtext.h"
#include "foundations/utf8.h"
#include "storage/file_io.h"
#include "storage/xml_helper.h"

namespace kvt {

namespace {

FieldType typeFromName(std::string_view n) {
  if (n == "integer") return FieldType::Integer;
  if (n == "float") return FieldType::Real;
  if (n == "boolean") return FieldType::Boolean;
  if (n == "datetime") return FieldType::DateTime;
  return FieldType::String;  // "string", "other" and anything unknown
}

int smallInt(const TXmlHelper& h, pugi::xml_node n, const char* name) {
  try {
    const long long v = h.attrInt(n, name);
    return v < 0 ? 0 : (v > 1000000 ? 1000000 : static_cast<int>(v));
  } catch (const XmlError&) {
    return 0;
  }
}

Field fieldFromElement(const TXmlHelper& h, pugi::xml_node fe) {
  Field f;
  f.name = fe.name();
  f.type = typeFromName(h.attr(fe, "fieldDataType", "string"));
  if (f.type == FieldType::String) f.size = smallInt(h, fe, "size");
  f.label = h.attr(fe, "displayLabel", "");
  f.visible = !sameText(h.attr(fe, "visible", "true"), "false");
  f.width = smallInt(h, fe, "width");
  return f;
}

}  // namespace

std::string tableToXml(const Table& table) {
  const std::string name = table.name().empty() ? std::string("table") : table.name();
  TXmlHelper h(name);
  const pugi::xml_node root = h.root();
  h.setAttr(root, "datatype", "dataset");
  h.setAttr(root, "formatVersion", valueToText(std::int64_t{kTableFormatVersion}));
  if (!table.sort().empty()) h.setAttr(root, "sort", table.sort());
  DatasetOptions opts;
  for (int f = 0; f < table.fieldCount(); ++f) opts.fields.push_back(f);
  opts.compact = false;
  opts.withFieldDef = true;
  opts.allStoredRows = true;
  opts.keepEmptyText = true;
  opts.viewAttributes = true;
  h.fillDataset(root, table, opts);
  return h.xml();
}

Table tableFromXml(std::string_view xml, const Table* like, const std::string& source) {
  const TXmlHelper h = TXmlHelper::fromText(xml, source);
  const pugi::xml_node root = h.root();
  if (h.attr(root, "datatype", "") != "dataset")
    throw XmlError(source + ": 不是表格数据（缺少 datatype=\"dataset\"）");
  const std::string version = h.attr(root, "formatVersion", "");
  if (!version.empty()) {
    long long v = 0;
    try {
      v = h.attrInt(root, "formatVersion");
    } catch (const XmlError&) {
      throw XmlError(source + ": 表格格式版本 \"" + version + "\" 无效");
    }
    if (v > kTableFormatVersion || v < 1)
      throw XmlError(source + ": 表格格式版本 " + version + " 不受支持（本程序支持到版本 " +
                     valueToText(std::int64_t{kTableFormatVersion}) + "）");
  }

  Table t = like ? like->cloneStructure() : Table(root.name());
  const pugi::xml_node list = root.child("fieldList");
  for (pugi::xml_node fe : list.children()) {
    if (fe.type() != pugi::node_element || t.hasField(fe.name())) continue;
    t.addField(fieldFromElement(h, fe));
  }
  if (!like && !list) throw XmlError(source + ": 缺少字段表 fieldList");
  h.node2DAC(root, t, true);
  const std::string sortText = h.attr(root, "sort", "");
  if (!sortText.empty()) {
    try {
      t.setSort(sortText);
    } catch (const TableError&) {
      // a sort on fields the table no longer has is dropped
    }
  }
  t.first();
  return t;
}

void loadTableXml(std::string_view xml, Table& target, const std::string& source) {
  Table fresh = tableFromXml(xml, &target, source);
  target.swapContents(fresh);
}

void saveTableFile(const Table& table, const std::string& path) {
  writeFileReplacing(path, tableToXml(table));
}

void loadTableFile(const std::string& path, Table& target) {
  loadTableXml(readFileBytes(path), target, path);
}

bool describeDataset(std::string_view xml, std::string& name, long long& records) {
  std::size_t p = 0;
  if (xml.substr(0, 3) == "\xEF\xBB\xBF") p = 3;
  while (p < xml.size() && static_cast<unsigned char>(xml[p]) <= 0x20) ++p;
  if (p >= xml.size() || xml[p] != '<') return false;
  try {
    const TXmlHelper h = TXmlHelper::fromText(xml);
    const pugi::xml_node root = h.root();
    if (h.attr(root, "datatype", "") != "dataset") return false;
    name = root.name();
    const pugi::xml_node holder = root.child("data") ? root.child("data") : root;
    records = 0;
    for (pugi::xml_node rec : holder.children("rec")) {
      (void)rec;
      ++records;
    }
    return true;
  } catch (const XmlError&) {
    return false;
  }
}

}  // namespace kvt
