// GBK encoding through the Windows code page 936; gbk_text_posix.cpp is the POSIX version.
#ifdef _WIN32

#include <windows.h>

#include "foundations/utf8.h"
#include "foundations/gbk_text.h"

namespace kvt {

std::string utf8ToGbk(std::string_view utf8) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t c = utf8Next(utf8, pos);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    if (c > 0xFFFF) {
      out += '?';
      continue;
    }
    const wchar_t w = static_cast<wchar_t>(c);
    char buf[8];
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, &w, 1, buf, sizeof buf, nullptr,
                                      &usedDefault);
    if (n > 0 && !usedDefault) {
      out.append(buf, static_cast<std::size_t>(n));
    } else {
      out += "\\U+";
      for (int shift = 12; shift >= 0; shift -= 4) out += hex[(c >> shift) & 0xf];
    }
  }
  return out;
}

}  // namespace kvt

#endif
