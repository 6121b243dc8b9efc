// .docx files: WordprocessingML parts in a zip written through libzip.
#include <zip.h>

#include <algorithm>
#include <cmath>

#include "foundations/numtext.h"
#include "office/file_replace.h"
#include "office/docx_body.h"
#include "office/office_sink.h"

namespace kvt::office {

namespace {

// A4 with margins of 1.25 inch left and right, in twentieths of a point.
constexpr int kTextWidth = 11906 - 2 * 1800;

// Only & < > " are replaced. Example: `a<b` becomes `a&lt;b`.
std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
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

// Runs of one text: tabs and line breaks become their own elements.
std::string runs(std::string_view raw, bool bold) {
  const std::string text = cleanText(raw);
  // Bold sets both w:b and w:bCs, so text in complex scripts is bold as well.
  const std::string rpr = bold ? "<w:rPr><w:b/><w:bCs/></w:rPr>" : "";
  std::string out = "<w:r>" + rpr;
  std::string piece;
  // Only pieces that are not empty become w:t elements; xml:space="preserve" keeps their leading
  // and trailing spaces.
  auto flush = [&] {
    if (!piece.empty()) out += "<w:t xml:space=\"preserve\">" + escaped(piece) + "</w:t>";
    piece.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\t') {
      flush();
      out += "<w:tab/>";
    } else if (c == '\n') {
      flush();
      out += "<w:br/>";
    } else if (c == '\r') {
      // "\r\n" gives one break, because the \r is skipped when \n follows; a lone \r gives a break
      // by itself. Example: "a\r\nb" becomes a, <w:br/>, b.
      if (i + 1 < text.size() && text[i + 1] == '\n') continue;
      flush();
      out += "<w:br/>";
    } else {
      piece += c;
    }
  }
  flush();
  // The whole text is a single run, so the bold properties apply to every piece, tab and break.
  out += "</w:r>";
  return out;
}

const char* alignName(TAlign a) {
  switch (a) {
    case TAlign::Centre: return "center";
    case TAlign::Right: return "right";
    // Any other alignment is written as left.
    default: return "left";
  }
}

std::string paragraphXml(const TParagraphBlock& p) {
  // An empty text gives a paragraph with only its alignment and no run.
  return std::string("<w:p><w:pPr><w:jc w:val=\"") + alignName(p.align) + "\"/></w:pPr>" +
         (p.text.empty() ? std::string() : runs(p.text, p.bold)) + "</w:p>";
}

std::string tableXml(const TTableBlock& t) {
  // The column count is the larger of the number of widths and the longest row; shorter rows are
  // padded with empty cells further down.
  std::size_t cols = t.widthPercents.size();
  for (const auto& r : t.rows) cols = std::max(cols, r.size());
  // With no columns at all, no table element is written.
  if (cols == 0) return {};
  // Shares of the width: the given ones, scaled to 100 %; columns without one share equally.
  std::vector<double> share(cols, 0.0);
  double given = 0;
  for (std::size_t c = 0; c < t.widthPercents.size(); ++c) {
    const double w = t.widthPercents[c];
    // Widths that are not finite or not positive count as 0.
    share[c] = std::isfinite(w) && w > 0 ? w : 0;
    given += share[c];
  }
  // Example: widths {30, 10} sum to 40 and scale to 75 and 25. With no usable width and 4 columns,
  // each column gets 25.
  for (double& s : share) s = given > 0 ? s / given * 100.0 : 100.0 / static_cast<double>(cols);
  std::string x =
      "<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/><w:jc w:val=\"center\"/><w:tblBorders>";
  for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
    x +=
        std::string("<w:") + side + " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>";
  x += "</w:tblBorders><w:tblLayout w:type=\"autofit\"/></w:tblPr><w:tblGrid>";
  // Grid widths are in twips, out of kTextWidth = 11906 − 3600 = 8306: 75 % gives lround(6229.5) =
  // 6230.
  for (double s : share)
    x += "<w:gridCol w:w=\"" +
         std::to_string(static_cast<int>(std::lround(s / 100.0 * kTextWidth))) + "\"/>";
  x += "</w:tblGrid>";
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    x += "<w:tr>";
    // The first row is marked as a header row, which Word repeats on each page the table crosses.
    if (r == 0) x += "<w:trPr><w:tblHeader/></w:trPr>";
    for (std::size_t c = 0; c < cols; ++c) {
      // Widths in fiftieths of a per cent.
      x += "<w:tc><w:tcPr><w:tcW w:w=\"" +
           std::to_string(static_cast<int>(std::lround(share[c] * 50.0))) +
           "\" w:type=\"pct\"/></w:tcPr><w:p>";
      // Every cell gets its paragraph even when it is empty or missing, since Word needs one in
      // each cell.
      if (c < t.rows[r].size() && !t.rows[r][c].empty()) x += runs(t.rows[r][c], false);
      x += "</w:p></w:tc>";
    }
    x += "</w:tr>";
  }
  x += "</w:tbl>";
  return x;
}

const char* kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "</Types>";

const char* kRootRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>"
    "</Relationships>";

const char* kDocumentRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/>"
    "</Relationships>";

// Default fonts: a Chinese font for East Asian text, 10.5 pt.
const char* kStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults><w:rPrDefault><w:rPr>"
    "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:eastAsia=\"宋体\" "
    "w:cs=\"Times New Roman\"/>"
    "<w:sz w:val=\"21\"/><w:szCs w:val=\"21\"/><w:lang w:val=\"en-US\" w:eastAsia=\"zh-CN\"/>"
    "</w:rPr></w:rPrDefault><w:pPrDefault/></w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
    "w:val=\"Normal\"/></w:style>"
    "</w:styles>";

}  // namespace

std::string bodyContentXml(const TDocument& doc, std::string_view topAttributes) {
  std::string x;
  // The attributes go in before the first of space, '/' or '>'. Example: "<w:p/>" becomes "<w:p
  // xmlns:w=…/>", and "<w:tbl><w:tblPr>" changes only in its first tag.
  auto add = [&](std::string element) {
    // The attributes go after the element's name, before its first attribute or its end.
    if (!topAttributes.empty() && !element.empty())
      element.insert(element.find_first_of(" />"), topAttributes);
    x += element;
  };
  for (const TDocBlock& b : doc.blocks()) {
    if (const auto* p = std::get_if<TParagraphBlock>(&b))
      add(paragraphXml(*p));
    else if (std::holds_alternative<TPageBreakBlock>(b))
      add("<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>");
    else if (const auto* t = std::get_if<TTableBlock>(&b))
      add(tableXml(*t));
  }
  // The body must not end with a table.
  if (!doc.blocks().empty() && std::holds_alternative<TTableBlock>(doc.blocks().back()))
    add("<w:p/>");
  return x;
}

std::string documentXml(const TDocument& doc) {
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>";
  x += bodyContentXml(doc);
  // The A4 page and 1800-twip side margins set here are the ones kTextWidth is computed from.
  x +=
      "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
      "<w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" "
      "w:footer=\"992\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
  return x;
}

void checkDocumentCells(const TDocument& doc, const std::string& path) {
  // Numbers reach a document as text: a table cell holding one that is not finite refuses the
  // document (a bare "nan" or "inf" in a first column is a point's name).
  for (const auto& b : doc.blocks()) {
    const auto* t = std::get_if<TTableBlock>(&b);
    if (t == nullptr) continue;
    for (std::size_t r = 0; r < t->rows.size(); ++r)
      for (std::size_t c = 0; c < t->rows[r].size(); ++c) {
        const std::string_view word = findNonFiniteWord(t->rows[r][c]);
        // Only in the first column is a bare "nan" or "inf" let through. Example: "nan" in column
        // 1 passes, while "-inf" in column 1 or "nan" in column 2 is refused.
        if (word.empty() || (c == 0 && isNonFiniteText(word) && word[0] != '-' && word[0] != '+'))
          continue;
        // Row and column numbers in the message count from 1.
        throw OfficeError("不能写入文档 " + path + "：表格第 " +
                          fmtNum(1, 0, static_cast<double>(r + 1)) + " 行第 " +
                          fmtNum(1, 0, static_cast<double>(c + 1)) + " 列的数值不是有限数（" +
                          std::string(word) + "）");
      }
  }
}

void writeDocx(const TDocument& doc, const std::string& path) {
  // The check runs before anything is written, so a refused document leaves the file at `path`
  // untouched.
  checkDocumentCells(doc, path);
  const std::string body = documentXml(doc);
  // The package is built in a temporary file, and `path` is replaced only after zip_close has
  // succeeded.
  const std::string temp = tempNameFor(path);
  const std::pair<const char*, std::string_view> parts[] = {
      {"[Content_Types].xml", kContentTypes},
      {"_rels/.rels", kRootRels},
      {"word/_rels/document.xml.rels", kDocumentRels},
      {"word/styles.xml", kStyles},
      {"word/document.xml", body},
  };
  int err = 0;
  zip_t* za = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    const std::string why = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw OfficeError("不能建立文档 " + path + "：" + why);
  }
  for (const auto& [name, data] : parts) {
    // With freep 0, libzip does not free these buffers and reads them only at zip_close, so `body`
    // and the constants must live until then; they do, to the end of this function.
    zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
    if (!src || zip_file_add(za, name, src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      const std::string why = zip_strerror(za);
      // A source that zip_file_add refused still belongs to the caller and is freed here; one that
      // was added belongs to the archive.
      if (src) zip_source_free(src);
      zip_discard(za);
      dropTemp(temp);
      throw OfficeError("不能写入文档 " + path + "：" + why);
    }
  }
  // When zip_close fails the archive is still open, so its error text is taken first and then the
  // archive is discarded.
  if (zip_close(za) != 0) {
    const std::string why = zip_strerror(za);
    zip_discard(za);
    dropTemp(temp);
    throw OfficeError("不能写入文档 " + path + "：" + why);
  }
  replaceWithTemp(temp, path);
}

}  // namespace kvt::office
