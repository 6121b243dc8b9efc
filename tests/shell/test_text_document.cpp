// Text files of the tools window keep their own form (encoding, byte-order mark, line ends,
// final line end) from open to save; a file that is not text is refused.
#include <gtest/gtest.h>

#include "shell/text_document.h"

using namespace kvt::shell;

TEST(TextDocument, OpenedAndSavedUnchangedInItsOwnForm) {
  // The GBK bytes are Python's codecs' "点名,X,Y\r\n甲1,1.5,2\r\n".encode("gbk").
  const std::string gbkCrlf =
      "\xB5\xE3\xC3\xFB\x2C\x58\x2C\x59\x0D\x0A\xBC\xD7\x31\x2C\x31\x2E\x35\x2C\x32\x0D\x0A";
  const struct {
    const char* what;
    std::string bytes;
    TtextEncoding encoding;
    const char* lineEnd;
    bool finalEnd;
  } cases[] = {
      {"GBK, CRLF", gbkCrlf, TtextEncoding::gbk, "\r\n", true},
      {"UTF-8, LF", "点名,X,Y\n甲1,1.5,2\n", TtextEncoding::utf8, "\n", true},
      {"UTF-8 with BOM, no final end", "\xEF\xBB\xBF点名\r\n甲", TtextEncoding::utf8Bom, "\r\n",
       false},
      {"CR only", "a\rb\r", TtextEncoding::utf8, "\r", true},
      {"empty", "", TtextEncoding::utf8, "\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TtextDocument d;
    std::string why;
    ASSERT_TRUE(decodeTextDocument(c.bytes, d, why)) << why;
    EXPECT_EQ(d.encoding, c.encoding);
    EXPECT_EQ(d.lineEnd, c.lineEnd);
    EXPECT_EQ(d.finalLineEnd, c.finalEnd);
    EXPECT_EQ(d.text.find('\r'), std::string::npos);
    bool changed = true;
    EXPECT_EQ(encodeTextDocument(d, d.text, &changed), c.bytes);
    EXPECT_FALSE(changed);
  }
  TtextDocument d;
  std::string why;
  ASSERT_TRUE(decodeTextDocument(gbkCrlf, d, why));
  EXPECT_EQ(d.text, "点名,X,Y\n甲1,1.5,2");
  // An edit is written in the file's own form too.
  EXPECT_EQ(encodeTextDocument(d, "甲1,1.5,2"), "\xBC\xD7\x31\x2C\x31\x2E\x35\x2C\x32\x0D\x0A");
}

TEST(TextDocument, AGbkFileGivenACharacterGbkLacksIsWrittenAsUtf8) {
  TtextDocument d;
  std::string why;
  ASSERT_TRUE(decodeTextDocument("\xBC\xD7\n", d, why));  // "甲" in GBK
  ASSERT_EQ(d.encoding, TtextEncoding::gbk);
  bool changed = false;
  const std::string text = "甲 😀";  // an emoji has no GBK code
  EXPECT_EQ(encodeTextDocument(d, text, &changed), text + "\n");
  EXPECT_TRUE(changed);
}

TEST(TextDocument, BinaryFilesAreRefused) {
  for (const std::string& bytes :
       {std::string("PK\x03\x04\x14\x00\x00\x00", 8), std::string("a,b\n\x01\x02\x03\x04\n", 10)}) {
    TtextDocument d;
    d.text = "kept";
    std::string why;
    EXPECT_FALSE(decodeTextDocument(bytes, d, why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(d.text, "kept");  // the document is left as it was
  }
}
