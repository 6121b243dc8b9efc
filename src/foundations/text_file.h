// Reading text files: UTF-8, falling back to GBK (code page 936) where the bytes are not valid
// UTF-8. Our own files are always written as UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvt {

bool isValidUtf8(std::string_view bytes);
// The bytes as UTF-8: unchanged when already valid UTF-8 (a leading byte-order mark is
// removed), otherwise decoded from GBK. Bytes that are neither become U+FFFD.
std::string decodeText(std::string_view bytes);
// Splits at "\n", "\r\n" or "\r"; a final line end does not give an extra empty line.
std::vector<std::string> splitLines(std::string_view text);
// Reads a file as decoded text lines; throws std::runtime_error naming the file when it cannot.
std::vector<std::string> readTextLines(const std::string& path);
// Writes the bytes to a temporary file in the same folder and renames it over `path`, so a
// failure never leaves a half-written file. Throws std::runtime_error naming the file.
void writeFileAtomic(const std::string& path, std::string_view bytes);

// Text that is about to be written to `file`: std::runtime_error "FILE:LINE: ..." naming the
// word when a line holds a number that is not finite (findNonFiniteWord; a bare "nan" or "inf"
// in the first field of a comma-separated line is a point's name). Call before writing, so
// nothing is written.
void refuseNonFiniteText(std::string_view text, const std::string& file);

}  // namespace kvt
