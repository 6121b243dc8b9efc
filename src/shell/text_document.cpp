#include "shell/text_document.h"

#include "foundations/gbk_text.h"
#include "foundations/text_codec.h"
#include "foundations/text_file.h"

namespace kvt::shell {

bool decodeTextDocument(std::string_view bytes, TtextDocument& out, std::string& why) {
  std::size_t controls = 0;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == 0) {
      why = "不是文本文件（含有二进制数据），不能在文本页中打开或保存";
      return false;
    }
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') ++controls;
  }
  if (controls * 100 > bytes.size()) {
    why = "不是文本文件（含有大量控制字符），不能在文本页中打开或保存";
    return false;
  }
  TtextDocument d;
  std::string_view body = bytes;
  if (isValidUtf8(body)) {
    if (body.substr(0, 3) == "\xEF\xBB\xBF") {
      d.encoding = TtextEncoding::utf8Bom;
      body.remove_prefix(3);
    }
  } else {
    d.encoding = TtextEncoding::gbk;
  }
  const std::string decoded =
      d.encoding == TtextEncoding::gbk ? gbkToUtf8(body) : std::string(body);
  const std::size_t firstEnd = decoded.find_first_of("\r\n");
  if (firstEnd != std::string::npos)
    d.lineEnd = decoded.compare(firstEnd, 2, "\r\n") == 0 ? "\r\n"
                : decoded[firstEnd] == '\r'               ? "\r"
                                                          : "\n";
  d.finalLineEnd = decoded.empty() || decoded.back() == '\n' || decoded.back() == '\r';
  std::string text;
  text.reserve(decoded.size());
  bool first = true;
  for (const std::string& line : splitLines(decoded)) {
    if (!first) text += '\n';
    text += line;
    first = false;
  }
  d.text = std::move(text);
  out = std::move(d);
  return true;
}

std::string encodeTextDocument(const TtextDocument& form, std::string_view text,
                               bool* changedToUtf8) {
  if (changedToUtf8) *changedToUtf8 = false;
  std::string body;
  body.reserve(text.size() + text.size() / 16 + 4);
  for (const char c : text) {
    if (c == '\n')
      body += form.lineEnd;
    else
      body += c;
  }
  if (form.finalLineEnd && !text.empty()) body += form.lineEnd;
  switch (form.encoding) {
    case TtextEncoding::utf8: return body;
    case TtextEncoding::utf8Bom: return "\xEF\xBB\xBF" + body;
    case TtextEncoding::gbk: {
      std::string gbk = utf8ToGbk(body);
      // A character without a GBK code would come back as an escape: keep UTF-8 then.
      if (gbkToUtf8(gbk) == body) return gbk;
      if (changedToUtf8) *changedToUtf8 = true;
      return body;
    }
  }
  return body;
}

std::string encodingName(TtextEncoding e) {
  switch (e) {
    case TtextEncoding::utf8: return "UTF-8";
    case TtextEncoding::utf8Bom: return "UTF-8（带BOM）";
    case TtextEncoding::gbk: return "GBK";
  }
  return "UTF-8";
}

std::string lineEndName(const std::string& lineEnd) {
  return lineEnd == "\r\n" ? "CRLF" : lineEnd == "\r" ? "CR" : "LF";
}

}  // namespace kvt::shell
