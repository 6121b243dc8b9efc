// Content added at the end of a document another program wrote: the package is copied part
// for part and only the main document part changes, by text inserted before the body's last
// section properties, so everything else (styles, headers, pictures, the document's own
// paragraphs, even their spelling in XML) stays exactly as it was.
#include <pugixml.hpp>
#include <zip.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "office/docx_body.h"
#include "office/file_replace.h"
#include "office/office_sink.h"
#include "office/zip_part.h"

namespace kvt::office {

namespace {

constexpr std::string_view kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kOfficeDocType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";

using detail::localName;
using detail::ZipPtr;

std::string notDocument(const std::string& path, const std::string& why) {
  return "文档 " + path + " 不是能读懂的Word文档（.docx）：" + why;
}

std::optional<std::string> readEntry(zip_t* z, const std::string& name, const std::string& path) {
  return detail::readZipPart(z, name,
                             [&](const std::string& why) { return notDocument(path, why); });
}

std::string prefixOf(const char* name) {
  std::string_view n(name);
  const auto colon = n.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(n.substr(0, colon));
}

// The namespace bound to `prefix` ("" for the default one) on the element or its ancestors.
std::string namespaceOf(pugi::xml_node node, const std::string& prefix) {
  const std::string attr = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
  for (; node; node = node.parent())
    if (pugi::xml_attribute a = node.attribute(attr.c_str())) return a.value();
  return {};
}

// The main part of a Word package read and located: where new body content goes.
struct MainPart {
  std::string name;           // e.g. "word/document.xml"
  std::string text;           // its bytes
  std::size_t insertAt = 0;   // offset in text of the new content
  std::string before, after;  // text around the content (a self-closing body is opened)
  std::string topAttributes;  // namespace declaration the content needs, if any
  bool hasContent = false;    // the body holds more than its section properties
};

MainPart readMainPart(const std::string& path) {
  int err = 0;
  ZipPtr z(zip_open(path.c_str(), ZIP_RDONLY, &err));
  if (!z) throw OfficeError(notDocument(path, "不是zip压缩包"));
  MainPart m;
  m.name = "word/document.xml";
  if (const auto rels = readEntry(z.get(), "_rels/.rels", path)) {
    pugi::xml_document d;
    if (!d.load_buffer(rels->data(), rels->size()))
      throw OfficeError(notDocument(path, "_rels/.rels 不是有效的XML"));
    for (pugi::xml_node r : d.document_element().children())
      if (localName(r.name()) == "Relationship" &&
          std::string_view(r.attribute("Type").value()) == kOfficeDocType) {
        std::string target = r.attribute("Target").value();
        if (!target.empty() && target[0] == '/') target.erase(0, 1);
        if (!target.empty()) m.name = target;
      }
  }
  const auto text = readEntry(z.get(), m.name, path);
  if (!text) throw OfficeError(notDocument(path, "缺少 " + m.name));
  m.text = *text;
  // Offsets into the part are those of its bytes only when it is UTF-8.
  if (m.text.size() >= 2 &&
      (static_cast<unsigned char>(m.text[0]) == 0xFE ||
       static_cast<unsigned char>(m.text[0]) == 0xFF || m.text[0] == '\0' || m.text[1] == '\0'))
    throw OfficeError(notDocument(path, m.name + " 不是UTF-8编码"));
  pugi::xml_document doc;
  if (!doc.load_buffer(m.text.data(), m.text.size(), pugi::parse_default, pugi::encoding_utf8))
    throw OfficeError(notDocument(path, m.name + " 不是有效的XML"));
  pugi::xml_node root = doc.document_element();
  const std::string ns = namespaceOf(root, prefixOf(root.name()));
  if (localName(root.name()) != "document" || ns != kWordNs)
    throw OfficeError(notDocument(path, m.name + " 不是Word文档的正文"));
  pugi::xml_node body;
  for (pugi::xml_node c : root.children())
    if (c.type() == pugi::node_element && localName(c.name()) == "body" &&
        namespaceOf(c, prefixOf(c.name())) == kWordNs)
      body = c;
  if (!body) throw OfficeError(notDocument(path, m.name + " 中没有正文"));

  pugi::xml_node last;
  for (pugi::xml_node c : body.children())
    if (c.type() == pugi::node_element) {
      last = c;
      if (localName(c.name()) != "sectPr") m.hasContent = true;
    }
  auto elementStart = [&](pugi::xml_node n) {
    const std::ptrdiff_t off = n.offset_debug();
    const std::string_view name(n.name());
    if (off < 1 || static_cast<std::size_t>(off) + name.size() > m.text.size() ||
        m.text[static_cast<std::size_t>(off) - 1] != '<' ||
        m.text.compare(static_cast<std::size_t>(off), name.size(), name) != 0)
      throw OfficeError(notDocument(path, m.name + " 无法定位正文"));
    return static_cast<std::size_t>(off) - 1;
  };
  const std::string bodyName = body.name();
  if (last && localName(last.name()) == "sectPr") {
    m.insertAt = elementStart(last);
  } else {
    // Before the body's end tag; a self-closing body is opened to take the content.
    const std::size_t bodyStart = elementStart(body);
    const std::size_t end = m.text.rfind("</" + bodyName);
    if (end != std::string::npos && end > bodyStart) {
      m.insertAt = end;
    } else {
      const std::size_t close = m.text.find('>', bodyStart);
      if (close == std::string::npos || close == 0 || m.text[close - 1] != '/')
        throw OfficeError(notDocument(path, m.name + " 无法定位正文"));
      m.insertAt = close - 1;
      m.text.erase(close - 1, 2);
      m.before = ">";
      m.after = "</" + bodyName + ">";
    }
  }
  // The content is written with the prefix "w": declared on it unless the body has it so.
  if (namespaceOf(body, "w") != kWordNs)
    m.topAttributes = " xmlns:w=\"" + std::string(kWordNs) + "\"";
  return m;
}

}  // namespace

void checkDocx(const std::string& path) { readMainPart(path); }

void appendToDocx(const TDocument& content, const std::string& path) {
  MainPart m = readMainPart(path);
  checkDocumentCells(content, path);
  // A page break in front of the first content of an empty document would only leave an
  // empty page.
  TDocument blocks;
  bool first = true;
  for (const TDocBlock& b : content.blocks()) {
    const bool leadingBreak = first && std::holds_alternative<TPageBreakBlock>(b);
    first = false;
    if (leadingBreak && !m.hasContent) continue;
    if (const auto* p = std::get_if<TParagraphBlock>(&b))
      blocks.paragraph(p->text, p->bold, p->align);
    else if (std::holds_alternative<TPageBreakBlock>(b))
      blocks.pageBreak();
    else if (const auto* t = std::get_if<TTableBlock>(&b))
      blocks.table(t->widthPercents, t->rows);
  }
  const std::string text = m.text.substr(0, m.insertAt) + m.before +
                           bodyContentXml(blocks, m.topAttributes) + m.after +
                           m.text.substr(m.insertAt);

  const std::string temp = tempNameFor(path);
  try {
    std::error_code ec;
    std::filesystem::copy_file(fsPath(path), fsPath(temp),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) throw OfficeError("不能写入文档 " + path + "：" + ec.message());
    int err = 0;
    ZipPtr z(zip_open(temp.c_str(), 0, &err));
    if (!z) throw OfficeError("不能写入文档 " + path);
    zip_source_t* src = zip_source_buffer(z.get(), text.data(), text.size(), 0);
    if (!src ||
        zip_file_add(z.get(), m.name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
      if (src) zip_source_free(src);
      throw OfficeError("不能写入文档 " + path + "：" + zip_strerror(z.get()));
    }
    if (zip_close(z.get()) != 0)
      throw OfficeError("不能写入文档 " + path + "：" + zip_strerror(z.get()));
    z.release();
  } catch (...) {
    dropTemp(temp);
    throw;
  }
  replaceWithTemp(temp, path);
}

}  // namespace kvt::office
