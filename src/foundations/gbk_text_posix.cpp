// GBK encoding through iconv (POSIX); gbk_text_win.cpp is the Windows counterpart.
#ifndef _WIN32

#include <iconv.h>

#include <stdexcept>

#include "foundations/utf8.h"
#include "foundations/gbk_text.h"

namespace kvt {

namespace {

void appendEscape(std::string& out, char32_t c) {
  static const char hex[] = "0123456789ABCDEF";
  out += "\\U+";
  for (int shift = 12; shift >= 0; shift -= 4) out += hex[(c >> shift) & 0xf];
}

}  // namespace

std::string utf8ToGbk(std::string_view utf8) {
  iconv_t cd = iconv_open("CP936", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv: CP936 not available");
  std::string out;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t c = utf8Next(utf8, pos);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    std::string one;
    utf8Append(one, c);  // a valid sequence even where the input held a broken one
    char buf[8];
    char* in = one.data();
    std::size_t inLeft = one.size();
    char* o = buf;
    std::size_t oLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (c <= 0xFFFF && iconv(cd, &in, &inLeft, &o, &oLeft) != static_cast<std::size_t>(-1) &&
        inLeft == 0)
      out.append(buf, static_cast<std::size_t>(o - buf));
    else if (c <= 0xFFFF)
      appendEscape(out, c);
    else
      out += '?';
  }
  iconv_close(cd);
  return out;
}

}  // namespace kvt

#endif
