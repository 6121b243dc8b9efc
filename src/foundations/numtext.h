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

// The largest magnitudes a survey has: coordinates, lengths, radii and heights in metres; angles
// in degrees (or d.mmss); standard deviations in metres (above zero as well). A reader refuses
// a number beyond them with the file and line: no network or alignment on Earth comes near,
// and sums and squares of such numbers overflow.
inline constexpr double kMaxSurveyLength = 1e9;
inline constexpr double kMaxSurveyAngle = 1e6;
inline constexpr double kMaxSurveySigma = 1e6;
// True when |x| is within `limit` (false for a number that is not finite).
bool withinSurveyRange(double x, double limit = kMaxSurveyLength);

// True when the text reads as a number that is not finite, in any form number formatting gives
// ("nan", "-nan", "nan(ind)", "inf", "-inf", "infinity", any letter case).
bool isNonFiniteText(std::string_view text);

// True when one word of a text is such a number, alone or with a unit written straight after
// it ("infmm", "-nanm", "inf°" where the degree sign already ends the word).
bool isNonFiniteWord(std::string_view word);

// The first word of `text` that isNonFiniteWord, or an empty view. Words end at blanks, at the
// punctuation of reports and tables (, : ; = ( ) [ ] quotes / | ±) and at any character that
// is not ASCII (Chinese text, degree signs), so "限差:infmm", "Fx(mm)=inf", "Σr=inf" and
// "闭合差inf" are all found. With pointNamesFirst, a bare "nan" or "inf" in the first field of
// a comma-separated line is a point's name and does not count (a signed form still does).
std::string_view findNonFiniteWord(std::string_view text, bool pointNamesFirst = false);

}  // namespace kvt
