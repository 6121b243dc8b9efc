// Numbers as text and text as numbers. Every number that reaches a report, a table cell or a
// file goes through these functions; they never depend on the process locale.
#pragma once

#include <string>
#include <string_view>

namespace kvt {

// Fixed-point text of x with exactly `decimals` decimals, right-aligned in `width` characters
// and then trimmed; width 0 yields the empty text. A value that rounds to zero at the given
// decimals is written without a minus sign ("0.000", never "-0.000").
std::string fmtNum(int width, int decimals, double x);
// As fmtNum, except that width 0 gives 13 decimals without trailing zeros and trailing point.
std::string fmtNumAll(int width, int decimals, double x);
// x with all its significant digits, trailing zeros and a trailing point removed.
std::string fmtNumTrim(double x);
// round(x * 10^n) / 10^n, halves to the even neighbour.
double roundTo(int n, double x);

// Trimmed text as a decimal number with "." as decimal point; empty text gives 0. With
// numericPrefix only the leading run of digits and points counts ("12.5m" gives 12.5).
// Text that is not a number throws std::invalid_argument.
double txtToFloat(std::string_view text, bool numericPrefix = false);
// Like txtToFloat but reports failure instead of throwing.
bool tryTxtToFloat(std::string_view text, double& out);
// Trimmed integer; empty or not an integer gives 0.
int txtToInt(std::string_view text);
// True when every character is a digit or ".".
bool isNumeric(std::string_view text);

// x in scientific notation with `significant` significant digits ("4.591e-08" for 4); 0 gives
// "0". For report values whose unit is so large that fixed decimals would show only zeros.
std::string fmtSci(int significant, double x);

// Shortest text that reads back as exactly the same double (for storage, not for reports).
std::string fmtExact(double x);

std::string trim(std::string_view s);

}  // namespace kvt
