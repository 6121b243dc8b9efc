// Cell texts as the spreadsheet holds them (shared by the writer and the sheet appender).
#pragma once

#include <string>
#include <string_view>

namespace kvt::office {

// The text cleaned for XML (cleanText) and cut, at a character boundary, to the longest text
// a cell holds.
std::string xlsxCellText(std::string_view text);

}  // namespace kvt::office
