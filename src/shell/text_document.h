// A text file as the tools window edits it: the text, and how the file holds it (encoding,
// byte-order mark, line ends, a final line end), so saving writes the file back in its own
// form. A file that is not text is refused instead of being shown as text.
#pragma once

#include <string>
#include <string_view>

namespace kvt::shell {

enum class TtextEncoding { utf8, utf8Bom, gbk };

struct TtextDocument {
  TtextEncoding encoding = TtextEncoding::utf8;
  std::string lineEnd = "\n";  // "\n", "\r\n" or "\r": the first one the file uses
  bool finalLineEnd = true;    // the file ends with a line end
  std::string text;            // UTF-8, lines separated by "\n", no final line end
};

// The bytes of a text file. False (and `why` says so, in Chinese) when they are not text: a
// NUL byte, or other control characters than tab, form feed and the line ends in more than
// one byte in a hundred.
bool decodeTextDocument(std::string_view bytes, TtextDocument& out, std::string& why);

// The file's bytes for `text` (UTF-8, "\n" between lines) in the document's own form. A text
// holding a character GBK has no code for is written as UTF-8 instead (with its line ends) and
// `changedToUtf8` is set, so nothing is lost.
std::string encodeTextDocument(const TtextDocument& form, std::string_view text,
                               bool* changedToUtf8 = nullptr);

// "UTF-8", "UTF-8（带BOM）" or "GBK", and the line end as "CRLF", "LF" or "CR": for the pane.
std::string encodingName(TtextEncoding e);
std::string lineEndName(const std::string& lineEnd);

}  // namespace kvt::shell
