// UTF-8 text to GBK (code page 936) bytes, for drawing files that CAD programs read in the
// Chinese code page. gbk_text_posix.cpp and gbk_text_win.cpp are the two platform versions.
#pragma once

#include <string>
#include <string_view>

namespace kvt {

// ASCII stays as it is; a character GBK cannot hold is written as "\U+XXXX" (the escape CAD
// programs read in drawing texts).
std::string utf8ToGbk(std::string_view utf8);

}  // namespace kvt
