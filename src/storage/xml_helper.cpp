#include "storage/xml_helper.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <variant>
#include <vector>

#include "foundations/numtext.h"
#include "foundations/utf8.h"

namespace kvt {

namespace {

// Nesting deeper than this is refused when converting to trees (keeps recursion bounded).
constexpr int kMaxTreeDepth = 256;

bool isNameStart(char32_t c) {
  return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
         (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c) {
  return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

std::string intText(long long v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

void requireName(std::string_view name, const char* what) {
  if (!isValidXmlName(name))
    throw XmlError("\"" + std::string(name) + "\" 不能用作 XML " + what +
                   "名（含空格、标点或以数字开头）");
}

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override {
    out.append(static_cast<const char*>(data), size);
  }
};

std::string lineColumn(std::string_view text, std::ptrdiff_t offset) {
  if (offset < 0) offset = 0;
  if (static_cast<std::size_t>(offset) > text.size())
    offset = static_cast<std::ptrdiff_t>(text.size());
  long long line = 1, col = 1;
  for (std::ptrdiff_t i = 0; i < offset; ++i) {
    if (text[static_cast<std::size_t>(i)] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return "第 " + intText(line) + " 行第 " + intText(col) + " 列";
}

pugi::xml_node firstChildNamed(pugi::xml_node node, std::string_view name) {
  const std::string n(name);
  return node.child(n.c_str());
}

void nodeToTree(pugi::xml_node node, TreeItem& item, int depth) {
  if (depth > kMaxTreeDepth) throw XmlError("XML 层次太深，不能显示为树");
  for (pugi::xml_node c : node.children()) {
    if (c.type() != pugi::node_element) continue;
    TreeItem child;
    if (std::string_view(c.name()) == "item" && c.attribute("text")) {
      child.text = unescapeAttrValue(c.attribute("text").value());
    } else {
      child.text = c.name();
      const std::string_view t = c.text().get();
      if (!t.empty()) child.text += "=" + std::string(t);
      for (pugi::xml_attribute a : c.attributes())
        child.children.push_back({std::string(a.name()) + "=" + unescapeAttrValue(a.value()), {}});
    }
    nodeToTree(c, child, depth + 1);
    item.children.push_back(std::move(child));
  }
}

}  // namespace

std::string xmlParseFault(const pugi::xml_parse_result& result) {
  switch (result.status) {
    case pugi::status_ok: return "没有错误";
    case pugi::status_file_not_found: return "文件不存在";
    case pugi::status_io_error: return "文件读取出错";
    case pugi::status_out_of_memory: return "内存不足";
    case pugi::status_internal_error: return "XML 解析内部错误";
    case pugi::status_unrecognized_tag: return "无法识别的标记";
    case pugi::status_bad_pi: return "处理指令或 XML 声明不完整";
    case pugi::status_bad_comment: return "注释不完整";
    case pugi::status_bad_cdata: return "CDATA 段不完整";
    case pugi::status_bad_doctype: return "文档类型声明不完整";
    case pugi::status_bad_pcdata: return "文本内容不完整";
    case pugi::status_bad_start_element: return "开始标记不完整";
    case pugi::status_bad_attribute: return "属性不完整";
    case pugi::status_bad_end_element: return "结束标记不完整";
    case pugi::status_end_element_mismatch: return "开始标记与结束标记不配对（文件可能被截断）";
    case pugi::status_append_invalid_root: return "根节点无效";
    case pugi::status_no_document_element: return "没有根元素";
  }
  return "XML 格式错误";
}

bool isValidXmlName(std::string_view name) {
  if (name.empty()) return false;
  std::size_t pos = 0;
  bool firstChar = true;
  while (pos < name.size()) {
    const std::size_t at = pos;
    const char32_t c = utf8Next(name, pos);
    if (c == 0xFFFD && pos - at != 3) return false;  // not UTF-8
    if (firstChar ? !isNameStart(c) : !isNameChar(c)) return false;
    firstChar = false;
  }
  return true;
}

std::string escapeAttrValue(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string unescapeAttrValue(std::string_view s) {
  static const struct {
    std::string_view entity;
    char c;
  } kEntities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&amp;", '&'}};
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    bool done = false;
    if (s[i] == '&') {
      for (const auto& e : kEntities) {
        if (s.substr(i, e.entity.size()) == e.entity) {
          out += e.c;
          i += e.entity.size();
          done = true;
          break;
        }
      }
    }
    if (!done) out += s[i++];
  }
  return out;
}

std::string xmlSafeText(std::string_view s) {
  bool clean = true;
  for (unsigned char c : s) {
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c >= 0x80) {
      clean = false;
      break;
    }
  }
  if (clean) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) {
    const char32_t c = utf8Next(s, pos);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    if (c == 0xFFFE || c == 0xFFFF) continue;
    utf8Append(out, c);
  }
  return out;
}

FieldEntry parseFieldEntry(std::string_view entry) {
  FieldEntry e;
  std::string* parts[] = {&e.name, &e.unit, &e.remark};
  std::size_t start = 0;
  for (int k = 0; k < 3; ++k) {
    const std::size_t comma = k < 2 ? entry.find(',', start) : std::string_view::npos;
    *parts[k] = trim(entry.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return e;
}

// ---------------------------------------------------------------------------------------------
// Document

TXmlHelper::TXmlHelper(std::string_view rootName) : doc_(std::make_unique<pugi::xml_document>()) {
  const std::string name = rootName.empty() ? std::string("root") : std::string(rootName);
  requireName(name, "元素");
  pugi::xml_node decl = doc_->append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  doc_->append_child(name.c_str());
}

TXmlHelper::TXmlHelper(TXmlHelper&&) noexcept = default;
TXmlHelper& TXmlHelper::operator=(TXmlHelper&&) noexcept = default;
TXmlHelper::~TXmlHelper() = default;

TXmlHelper TXmlHelper::fromText(std::string_view xml, const std::string& source) {
  TXmlHelper h;
  h.loadText(xml, source);
  return h;
}

TXmlHelper TXmlHelper::fromFile(const std::string& path) {
  TXmlHelper h;
  h.loadFile(path);
  return h;
}

void TXmlHelper::loadText(std::string_view xml, const std::string& source) {
  auto doc = std::make_unique<pugi::xml_document>();
  const pugi::xml_parse_result res =
      doc->load_buffer(xml.data(), xml.size(),
                       pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single,
                       pugi::encoding_auto);
  if (!res) throw XmlError(source + ": " + lineColumn(xml, res.offset) + ": " + xmlParseFault(res));
  if (!doc->document_element()) throw XmlError(source + ": 没有根元素");
  if (doc->first_child().type() != pugi::node_declaration) {
    pugi::xml_node decl = doc->prepend_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
  }
  doc_ = std::move(doc);
}

void TXmlHelper::loadFile(const std::string& path) {
  const std::string bytes = readFileBytes(path);
  loadText(bytes, path);
}

void TXmlHelper::clear() { doc_.reset(); }

void TXmlHelper::requireDocument() const {
  if (!doc_) throw XmlError("XmlHelper 里的document为空");
}

pugi::xml_node TXmlHelper::root() const {
  requireDocument();
  return doc_->document_element();
}

namespace {

// Names under which a report keeps a name, not a number: a point may be called "inf".
bool holdsName(std::string_view name) {
  if (name.find("名") != std::string_view::npos) return true;
  for (std::size_t i = 0; i + 4 <= name.size(); ++i)
    if ((name[i] | 0x20) == 'n' && (name[i + 1] | 0x20) == 'a' && (name[i + 2] | 0x20) == 'm' &&
        (name[i + 3] | 0x20) == 'e')
      return true;
  return false;
}

// XmlError naming the element (and attribute) whose value holds a number that is not finite.
// Datasets are skipped: their numbers were checked field by field when they were filled.
void refuseNonFinite(pugi::xml_node root) {
  std::vector<pugi::xml_node> pending{root};
  while (!pending.empty()) {
    const pugi::xml_node n = pending.back();
    pending.pop_back();
    if (n.type() != pugi::node_element) continue;
    if (std::string_view(n.attribute("datatype").value()) == "dataset") continue;
    for (pugi::xml_attribute a : n.attributes()) {
      if (holdsName(a.name())) continue;
      const std::string_view word = findNonFiniteWord(a.value());
      if (!word.empty())
        throw XmlError("<" + std::string(n.name()) + "> 的 " + a.name() + " 不是有限数（" +
                       std::string(word) + "），文件没有写入");
    }
    if (!holdsName(n.name())) {
      const std::string_view word = findNonFiniteWord(n.child_value());
      if (!word.empty())
        throw XmlError("<" + std::string(n.name()) + "> 的数值不是有限数（" + std::string(word) +
                       "），文件没有写入");
    }
    for (pugi::xml_node c : n.children()) pending.push_back(c);
  }
}

}  // namespace

std::string TXmlHelper::xml() const {
  requireDocument();
  refuseNonFinite(doc_->document_element());
  StringWriter w;
  doc_->save(w, "  ", pugi::format_indent, pugi::encoding_utf8);
  return w.out;
}

void TXmlHelper::saveToFile(const std::string& path) const {
  std::string text;
  try {
    text = xml();
  } catch (const XmlError& e) {
    throw XmlError(path + ": " + e.what());
  }
  writeFileReplacing(path, text);
}

// ---------------------------------------------------------------------------------------------
// Reading

std::string TXmlHelper::attr(pugi::xml_node node, std::string_view name) const {
  const std::string n(name);
  const pugi::xml_attribute a = node.attribute(n.c_str());
  if (!a) throw XmlError("节点没有指定的属性: " + n);
  return unescapeAttrValue(a.value());
}

std::string TXmlHelper::attr(pugi::xml_node node, std::string_view name,
                             std::string_view fallback) const {
  const std::string n(name);
  const pugi::xml_attribute a = node.attribute(n.c_str());
  return a ? unescapeAttrValue(a.value()) : std::string(fallback);
}

long long TXmlHelper::attrInt(pugi::xml_node node, std::string_view name) const {
  const std::string t = attr(node, name);
  try {
    const Value v = valueFromText(FieldType::Integer, t);
    if (!isNull(v)) return std::get<std::int64_t>(v);
  } catch (const TableError&) {}
  throw XmlError("属性 " + std::string(name) + " 的值 \"" + t + "\" 不是整数");
}

double TXmlHelper::attrFloat(pugi::xml_node node, std::string_view name) const {
  const std::string t = attr(node, name);
  double x = 0;
  if (trim(t).empty() || !tryTxtToFloat(t, x))
    throw XmlError("属性 " + std::string(name) + " 的值 \"" + t + "\" 不是数");
  return x;
}

bool TXmlHelper::attrBool(pugi::xml_node node, std::string_view name) const {
  const std::string t = trim(attr(node, name));
  return sameText(t, "true") || sameText(t, "yes");
}

std::string TXmlHelper::childText(pugi::xml_node node, std::string_view name) const {
  const pugi::xml_node c = firstChildNamed(node, name);
  if (!c) throw XmlError("节点没有指定的子节点: " + std::string(name));
  return c.text().get();
}

std::string TXmlHelper::childText(pugi::xml_node node, std::string_view name,
                                  std::string_view fallback) const {
  const pugi::xml_node c = firstChildNamed(node, name);
  return c ? std::string(c.text().get()) : std::string(fallback);
}

long long TXmlHelper::childInt(pugi::xml_node node, std::string_view name) const {
  const std::string t = childText(node, name);
  try {
    const Value v = valueFromText(FieldType::Integer, t);
    if (!isNull(v)) return std::get<std::int64_t>(v);
  } catch (const TableError&) {}
  throw XmlError("子节点 " + std::string(name) + " 的值 \"" + t + "\" 不是整数");
}

double TXmlHelper::childFloat(pugi::xml_node node, std::string_view name) const {
  const std::string t = childText(node, name);
  double x = 0;
  if (trim(t).empty() || !tryTxtToFloat(t, x))
    throw XmlError("子节点 " + std::string(name) + " 的值 \"" + t + "\" 不是数");
  return x;
}

bool TXmlHelper::childBool(pugi::xml_node node, std::string_view name) const {
  const std::string t = trim(childText(node, name));
  return sameText(t, "true") || sameText(t, "yes");
}

// ---------------------------------------------------------------------------------------------
// Editing

pugi::xml_node TXmlHelper::addNode(pugi::xml_node parent, std::string_view name,
                                   std::string_view text) {
  requireName(name, "元素");
  if (!parent) throw XmlError("父节点为空");
  const std::string n(name);
  pugi::xml_node c = parent.append_child(n.c_str());
  if (!c) throw XmlError("不能在此处添加节点 " + n);
  if (!text.empty()) c.text().set(xmlSafeText(text).c_str());
  return c;
}

void TXmlHelper::setAttr(pugi::xml_node node, std::string_view name, std::string_view value) {
  requireName(name, "属性");
  if (!node) throw XmlError("节点为空");
  const std::string n(name);
  pugi::xml_attribute a = node.attribute(n.c_str());
  if (!a) a = node.append_attribute(n.c_str());
  if (!a) throw XmlError("不能给此节点设置属性 " + n);
  a.set_value(xmlSafeText(escapeAttrValue(value)).c_str());
}

void TXmlHelper::setText(pugi::xml_node node, std::string_view text) {
  if (!node) throw XmlError("节点为空");
  node.text().set(xmlSafeText(text).c_str());
}

void TXmlHelper::renameNode(pugi::xml_node node, std::string_view name) {
  requireName(name, "元素");
  if (!node) throw XmlError("节点为空");
  node.set_name(std::string(name).c_str());
}

pugi::xml_node TXmlHelper::replaceNode(pugi::xml_node parent, pugi::xml_node source,
                                       const std::vector<std::string>& keyAttrs) {
  if (!parent || !source) throw XmlError("节点为空");
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element || std::string_view(c.name()) != source.name()) continue;
    bool same = true;
    for (const std::string& k : keyAttrs) {
      if (std::string_view(c.attribute(k.c_str()).value()) != source.attribute(k.c_str()).value()) {
        same = false;
        break;
      }
    }
    if (!same) continue;
    if (c == source) return c;
    pugi::xml_node copy = parent.insert_copy_before(source, c);
    parent.remove_child(c);
    return copy;
  }
  return parent.append_copy(source);
}

bool TXmlHelper::deleteNode(pugi::xml_node node) {
  if (!node || !node.parent()) return false;
  return node.parent().remove_child(node);
}

bool TXmlHelper::deleteAttr(pugi::xml_node node, std::string_view name) {
  return node && node.remove_attribute(std::string(name).c_str());
}

void TXmlHelper::batchAddAttribute(pugi::xml_node node, std::string_view attrName,
                                   const std::vector<std::string>& pairs) {
  requireName(attrName, "属性");
  for (const std::string& p : pairs) {
    const std::size_t eq = p.find('=');
    if (eq == std::string::npos) continue;
    const std::string child = trim(std::string_view(p).substr(0, eq));
    const std::string value = trim(std::string_view(p).substr(eq + 1));
    for (pugi::xml_node c : node.children()) {
      if (c.type() == pugi::node_element && sameText(c.name(), child)) {
        setAttr(c, attrName, value);
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Tables

namespace {

void checkDataset(const Table& table, const DatasetOptions& opts) {
  if (!opts.entries.empty() && opts.entries.size() != opts.fields.size())
    throw XmlError("字段说明与字段数不一致");
  for (int f : opts.fields) {
    const std::string& fname = table.field(f).name;
    requireName(fname, "元素");
    if (opts.compact && fname == "row")
      throw XmlError("表 " + table.name() + " 的字段 row 与记录号属性同名，不能按紧凑格式输出");
  }
}

}  // namespace

pugi::xml_node TXmlHelper::datasetToNode(pugi::xml_node parent, const Table& table,
                                         const DatasetOptions& opts, std::string_view elementName) {
  if (!parent) throw XmlError("父节点为空");
  const std::string name = elementName.empty() ? table.name() : std::string(elementName);
  requireName(name, "元素");
  checkDataset(table, opts);
  pugi::xml_node el = parent.append_child(name.c_str());
  if (!el) throw XmlError("不能在此处添加节点 " + name);
  fillDataset(el, table, opts);
  return el;
}

void TXmlHelper::fillDataset(pugi::xml_node el, const Table& table, const DatasetOptions& opts) {
  if (!el) throw XmlError("节点为空");
  checkDataset(table, opts);
  setAttr(el, "datatype", "dataset");
  if (opts.withFieldDef) {
    pugi::xml_node list = el.append_child("fieldList");
    static const char kCols[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz";
    for (std::size_t i = 0; i < opts.fields.size(); ++i) {
      const Field& f = table.field(opts.fields[i]);
      pugi::xml_node fe = list.append_child(f.name.c_str());
      setAttr(fe, "fieldDataType", fieldTypeName(f.type));
      if (f.type == FieldType::String) setAttr(fe, "size", intText(f.size));
      if (!f.label.empty()) setAttr(fe, "displayLabel", f.label);
      if (opts.entries.empty()) {
        if (i < 62) setAttr(fe, "col", std::string(1, kCols[i]));
      } else {
        if (!opts.entries[i].unit.empty()) setAttr(fe, "单位", opts.entries[i].unit);
        if (!opts.entries[i].remark.empty()) setAttr(fe, "备注", opts.entries[i].remark);
      }
      if (opts.viewAttributes) {
        if (!f.visible) setAttr(fe, "visible", "false");
        if (f.width > 0) setAttr(fe, "width", intText(f.width));
      }
    }
  }
  pugi::xml_node data = el.append_child("data");
  const int count = opts.allStoredRows ? table.storedRowCount() : table.rowCount();
  setAttr(data, "记录总数", intText(count));
  for (int r = 0; r < count; ++r) {
    pugi::xml_node rec = data.append_child("rec");
    setAttr(rec, "row", intText(r + 1));
    for (int f : opts.fields) {
      const Value& v = opts.allStoredRows ? table.storedValue(r, f) : table.cell(r, f);
      if (isNull(v)) continue;
      if (const double* x = std::get_if<double>(&v); x != nullptr && !std::isfinite(*x)) {
        const Field& field = table.field(f);
        throw XmlError("表格 " + table.name() + " 第 " + intText(r + 1) + " 行的 " +
                       (field.label.empty() ? field.name : field.label + "（" + field.name + "）") +
                       " 不是有限数（" + fmtNumTrim(*x) + "），没有保存");
      }
      const std::string text = valueToText(v);
      const char* fname = table.field(f).name.c_str();
      if (opts.compact) {
        if (!text.empty()) setAttr(rec, fname, text);
      } else if (!text.empty() || opts.keepEmptyText) {
        rec.append_child(fname).text().set(xmlSafeText(text).c_str());
      }
    }
  }
}

pugi::xml_node TXmlHelper::DAC2Node(pugi::xml_node parent, const Table& table,
                                    std::string_view fieldList, bool compact, bool withFieldDef,
                                    std::string_view elementName) {
  DatasetOptions opts;
  opts.compact = compact;
  opts.withFieldDef = withFieldDef;
  bool anyName = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= fieldList.size(); ++i) {
    if (i != fieldList.size() && fieldList[i] != ',') continue;
    const std::string n = trim(fieldList.substr(start, i - start));
    start = i + 1;
    if (n.empty()) continue;
    anyName = true;
    const int f = table.fieldIndex(n);
    if (f >= 0) opts.fields.push_back(f);
  }
  if (!anyName)
    for (int f = 0; f < table.fieldCount(); ++f)
      if (table.field(f).visible) opts.fields.push_back(f);
  return datasetToNode(parent, table, opts, elementName);
}

pugi::xml_node TXmlHelper::DAC2Node(pugi::xml_node parent, const Table& table,
                                    const std::vector<std::string>& fieldEntries, bool compact,
                                    bool withFieldDef, std::string_view elementName) {
  DatasetOptions opts;
  opts.compact = compact;
  opts.withFieldDef = withFieldDef;
  for (const std::string& line : fieldEntries) {
    FieldEntry e = parseFieldEntry(line);
    const int f = table.fieldIndex(e.name);
    if (f < 0) continue;
    opts.fields.push_back(f);
    opts.entries.push_back(std::move(e));
  }
  if (fieldEntries.empty())
    for (int f = 0; f < table.fieldCount(); ++f)
      if (table.field(f).visible) opts.fields.push_back(f);
  return datasetToNode(parent, table, opts, elementName);
}

int TXmlHelper::node2DAC(pugi::xml_node tableElement, Table& table, bool append) const {
  if (!tableElement) throw XmlError("节点为空");
  pugi::xml_node holder = tableElement.child("data") ? tableElement.child("data") : tableElement;
  if (!append) table.emptyTable();
  Table::UpdateGuard guard(table);
  int n = 0;
  const auto setFrom = [&table](std::vector<Value>& values, const char* name,
                                std::string_view text) {
    const int f = table.fieldIndex(name);
    if (f < 0) return;
    const Field& fd = table.field(f);
    try {
      values[static_cast<std::size_t>(f)] = valueFromText(fd.type, text, fd.size);
    } catch (const TableError&) {
      // a value that cannot be set is skipped
    }
  };
  for (pugi::xml_node rec : holder.children("rec")) {
    std::vector<Value> values(static_cast<std::size_t>(table.fieldCount()));
    for (pugi::xml_attribute a : rec.attributes()) {
      if (std::string_view(a.name()) == "row") continue;
      setFrom(values, a.name(), unescapeAttrValue(a.value()));
    }
    for (pugi::xml_node c : rec.children()) {
      if (c.type() != pugi::node_element) continue;
      setFrom(values, c.name(), c.text().get());
    }
    table.appendStoredRow(values);
    ++n;
  }
  return n;
}

// ---------------------------------------------------------------------------------------------
// Other conversions

std::vector<std::string> TXmlHelper::node2Strings(pugi::xml_node node) const {
  std::vector<std::string> lines;
  if (!node) return lines;
  StringWriter w;
  node.print(w, "  ", pugi::format_indent, pugi::encoding_utf8);
  std::size_t start = 0;
  while (start < w.out.size()) {
    std::size_t nl = w.out.find('\n', start);
    if (nl == std::string::npos) nl = w.out.size();
    lines.push_back(w.out.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

void TXmlHelper::tree2Node(pugi::xml_node parent, const std::vector<TreeItem>& items) {
  struct Frame {
    pugi::xml_node parent;
    const std::vector<TreeItem>* items;
  };
  // Iterative, so that a deep tree cannot exhaust the stack.
  std::vector<Frame> stack{{parent, &items}};
  while (!stack.empty()) {
    Frame fr = stack.back();
    stack.pop_back();
    for (const TreeItem& it : *fr.items) {
      pugi::xml_node n = addNode(fr.parent, "item");
      setAttr(n, "text", it.text);
      if (!it.children.empty()) stack.push_back({n, &it.children});
    }
  }
}

std::vector<TreeItem> TXmlHelper::node2Tree(pugi::xml_node node) const {
  TreeItem top;
  if (node) nodeToTree(node, top, 0);
  return std::move(top.children);
}

}  // namespace kvt
