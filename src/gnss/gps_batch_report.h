// The tables of "批量报表" as they are handed over: every value at the decimals of its column,
// fixed decimals with trailing zeros, never exponent notation, yes/no as 是/否, each column
// under its Chinese caption; and the whole report written to a file the user chose (the window
// and `kvtc gnss adjust --report` write it through the same function).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gnss/gps_report_xml.h"

namespace kvt {

// The decimals every real column of a report table is shown with: the display rounding of the
// table (gpsRoundingSpec) and the columns it leaves open (covariances 6 decimals in cm², limits
// 1 decimal in mm, relative precisions as whole numbers ...). Empty for a table of none.
std::string gpsReportSpec(std::string_view tableName);

// A copy of the visible columns of `t` ready for a report. Reals named by gpsReportSpec are
// rounded to their decimals (halves to even); with asText they become text with exactly those
// decimals (a document), otherwise they stay numbers (a spreadsheet). Reals gpsReportSpec
// does not name are written with their significant digits, never in exponent form. Booleans
// become "是"/"否"; captions stay those of the table.
Table gpsReportTable(const Table& t, bool asText);

// "批量报表" into `path`: a .xlsx (one sheet per part) when the path ends so, otherwise a
// .docx. The file is written whole (through a temporary file), replacing what was there. Not ok
// with the reason when it cannot be written; ok with an empty file when no part had rows.
office::TExportResult writeBatchReportFile(TGPSDM& dm, const TbatchParts& p,
                                           const std::vector<std::string>& runLines,
                                           const std::string& path);

}  // namespace kvt
