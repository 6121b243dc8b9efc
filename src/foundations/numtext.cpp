// Number text through std::to_chars / std::from_chars only: neither depends on the C locale or
// the global C++ locale, which the GUI changes at start-up.
#include "foundations/numtext.h"

#include <algorithm>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace kvt {

namespace {

// Largest number of decimals honoured; more gives no further information for a double.
constexpr int kMaxDecimals = 340;

// Fixed text of x with `decimals` decimals, correctly rounded from the binary value.
std::string fixedText(double x, int decimals) {
  decimals = std::clamp(decimals, 0, kMaxDecimals);
  // Up to 309 integer digits, sign, point and the decimals.
  std::string buf(static_cast<std::size_t>(320 + decimals), '\0');
  auto res =
      std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, decimals);
  buf.resize(static_cast<std::size_t>(res.ptr - buf.data()));
  // A value that rounds to zero carries no sign: "-0.000" becomes "0.000".
  if (!buf.empty() && buf[0] == '-' && buf.find_first_not_of("0.", 1) == std::string::npos) {
    buf.erase(0, 1);
  }
  return buf;
}

// Removes trailing zeros after a decimal point, then a trailing point.
void stripTrailingZeros(std::string& s) {
  if (s.find('.') == std::string::npos) return;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
}

bool isSpaceChar(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Parses the whole of s (already trimmed) as a finite decimal number; "+" is accepted.
bool parseWholeFloat(std::string_view s, double& out) {
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) return false;
  }
  if (s.empty()) return false;
  double v = 0.0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace

std::string trim(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && isSpaceChar(s[b])) ++b;
  while (e > b && isSpaceChar(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string fmtNum(int width, int decimals, double x) {
  if (width == 0) return {};
  // Right-aligning in `width` and trimming again leaves the number text itself.
  return fixedText(x, decimals);
}

std::string fmtNumAll(int width, int decimals, double x) {
  if (width != 0) return fmtNum(width, decimals, x);
  std::string s = fixedText(x, 13);
  stripTrailingZeros(s);
  return s;
}

std::string fmtNumTrim(double x) {
  if (!std::isfinite(x)) return fixedText(x, 0);
  // The shortest fixed text that reads back as x, bounded to 40 decimals.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  std::string s;
  if (res.ec == std::errc()) {
    s.assign(buf, res.ptr);
    auto point = s.find('.');
    if (point != std::string::npos && s.size() - point - 1 > 40) s = fixedText(x, 40);
  } else {
    s = fixedText(x, 40);
  }
  if (!s.empty() && s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
  stripTrailingZeros(s);
  return s;
}

double roundTo(int n, double x) {
  if (!std::isfinite(x)) return x;
  const int mode = std::fegetround();
  if (mode != FE_TONEAREST) std::fesetround(FE_TONEAREST);
  double r;
  // Scaling by a power of ten that is exact (10^n for n >= 0) keeps the decision on halves
  // as close to the decimal value as a double allows.
  const double p = std::pow(10.0, std::abs(n));
  const double scaled = n >= 0 ? x * p : x / p;
  if (n < 0 && !std::isfinite(p)) {
    r = 0.0;  // a unit beyond 1e308: every finite value rounds to 0
  } else if (!std::isfinite(scaled) || std::abs(scaled) >= 4503599627370496.0) {
    r = x;  // already an integer at this scale (or the scale overflows)
  } else if (n >= 0) {
    r = std::nearbyint(scaled) / p;
  } else {
    r = std::nearbyint(scaled) * p;
  }
  if (mode != FE_TONEAREST) std::fesetround(mode);
  return r;
}

bool tryTxtToFloat(std::string_view text, double& out) {
  const std::string t = trim(text);
  if (t.empty()) {
    out = 0.0;
    return true;
  }
  return parseWholeFloat(t, out);
}

double txtToFloat(std::string_view text, bool numericPrefix) {
  std::string t = trim(text);
  if (numericPrefix) {
    // The leading run of digits and points, with a leading sign kept: "12.5m" gives 12.5,
    // "-3.2m" gives -3.2.
    std::size_t start = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    std::size_t end = start;
    while (end < t.size() && ((t[end] >= '0' && t[end] <= '9') || t[end] == '.')) ++end;
    if (end == start) return 0.0;
    std::string_view run(t.data(), end);
    // "1.2.3" reads as far as it is a number.
    double v = 0.0;
    std::string_view digits = run;
    bool negative = false;
    if (digits[0] == '+' || digits[0] == '-') {
      negative = digits[0] == '-';
      digits.remove_prefix(1);
    }
    auto res =
        std::from_chars(digits.data(), digits.data() + digits.size(), v, std::chars_format::fixed);
    if (res.ec != std::errc()) return 0.0;  // only points: no number
    return negative ? -v : v;
  }
  if (t.empty()) return 0.0;
  double v = 0.0;
  if (!parseWholeFloat(t, v)) throw std::invalid_argument("不是数字：\"" + t + "\"");
  return v;
}

int txtToInt(std::string_view text) {
  std::string t = trim(text);
  std::string_view s = t;
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) return 0;
  }
  if (s.empty()) return 0;
  int v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return 0;
  return v;
}

bool isNumeric(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

std::string fmtSci(int significant, double x) {
  if (x == 0.0) return "0";
  char buf[64];
  const int precision = significant < 1 ? 0 : significant - 1;
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, precision);
  return std::string(buf, res.ptr);
}

std::string fmtExact(double x) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, res.ptr);
}

}  // namespace kvt

namespace kvt {

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(std::string_view t, std::string_view prefix) {
  if (t.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lowerAscii(t[i]) != prefix[i]) return false;
  return true;
}

bool equalNoCase(std::string_view t, std::string_view other) {
  return t.size() == other.size() && startsWithNoCase(t, other);
}

// The rest of a word after "nan" or "inf": what a formatted non-finite number may carry.
bool nonFiniteTail(std::string_view rest, bool withUnit) {
  if (rest.empty()) return true;
  if (rest.front() == '(') return true;  // "nan(ind)", "nan(snan)"
  if (!withUnit) return false;
  for (std::string_view unit : {"mm", "m", "cm", "dm", "km", "s", "ppm", "mgon", "gon", "rad"})
    if (equalNoCase(rest, unit)) return true;
  return false;
}

bool nonFinite(std::string_view t, bool withUnit) {
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.remove_prefix(1);
  if (startsWithNoCase(t, "infinity")) return nonFiniteTail(t.substr(8), withUnit);
  if (startsWithNoCase(t, "inf") || startsWithNoCase(t, "nan"))
    return nonFiniteTail(t.substr(3), withUnit);
  return false;
}

bool wordEnd(char c) {
  static constexpr std::string_view delims = " \t,:;=()[]{}<>\"'/|\r\n";
  return static_cast<unsigned char>(c) >= 0x80 || delims.find(c) != std::string_view::npos;
}

}  // namespace

bool withinSurveyRange(double x, double limit) { return std::isfinite(x) && std::fabs(x) <= limit; }

bool isNonFiniteText(std::string_view text) { return nonFinite(text, false); }

bool isNonFiniteWord(std::string_view word) { return nonFinite(word, true); }

std::string_view findNonFiniteWord(std::string_view text, bool pointNamesFirst) {
  std::size_t lineStart = 0;
  while (lineStart < text.size()) {
    std::size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
    const bool commaLine = line.find(',') != std::string_view::npos;
    bool firstField = true;
    std::size_t i = 0;
    while (i < line.size()) {
      if (wordEnd(line[i])) {
        if (line[i] == ',') firstField = false;
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < line.size() && !wordEnd(line[end])) ++end;
      std::string_view word = line.substr(i, end - i);
      // "nan(ind)" keeps its parenthesis for the check.
      if (end < line.size() && line[end] == '(') word = line.substr(i, end - i + 1);
      if (isNonFiniteWord(word)) {
        const bool isSigned = word[0] == '-' || word[0] == '+';
        const bool bare = equalNoCase(word, "nan") || equalNoCase(word, "inf");
        if (!(pointNamesFirst && commaLine && firstField && bare && !isSigned)) return word;
      }
      i = end;
    }
    lineStart = lineEnd + 1;
  }
  return {};
}

}  // namespace kvt
