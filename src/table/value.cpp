#include "table/value.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "foundations/numtext.h"
#include "foundations/utf8.h"

namespace kvt {

namespace {

constexpr std::int64_t kMsPerDay = 86400000;

// Days from 1970-01-01 of a proleptic Gregorian date (valid for every int year).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

int daysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2) {
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return leap ? 29 : 28;
  }
  return kDays[m - 1];
}

std::string intText(std::int64_t v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::string padded(std::int64_t v, int digits) {
  std::string s = intText(v < 0 ? -v : v);
  if (static_cast<int>(s.size()) < digits)
    s.insert(0, static_cast<std::size_t>(digits) - s.size(), '0');
  return v < 0 ? "-" + s : s;
}

// Whole text as a signed decimal integer.
bool parseInteger(std::string_view t, std::int64_t& out) {
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty() || t[0] == '+') return false;
  auto res = std::from_chars(t.data(), t.data() + t.size(), out);
  return res.ec == std::errc() && res.ptr == t.data() + t.size();
}

bool realToInteger(double x, std::int64_t& out) {
  // 2^63 is exactly representable; every integral double below it in magnitude converts.
  if (!std::isfinite(x) || x != std::floor(x) || x >= 9223372036854775808.0 ||
      x < -9223372036854775808.0)
    return false;
  out = static_cast<std::int64_t>(x);
  return true;
}

std::string lowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = asciiLower(c);
  return r;
}

[[noreturn]] void notConvertible(std::string_view text, FieldType type) {
  static const char* const kWhat[] = {"文本", "整数", "实数", "布尔值", "日期时间"};
  throw TableError("\"" + std::string(text) + "\" 不能转换为" + kWhat[static_cast<int>(type)]);
}

// Reads exactly `n` digits at t[pos].
bool digitsAt(std::string_view t, std::size_t& pos, std::size_t minN, std::size_t maxN, int& out) {
  std::size_t n = 0;
  int v = 0;
  while (pos + n < t.size() && n < maxN && t[pos + n] >= '0' && t[pos + n] <= '9') {
    v = v * 10 + (t[pos + n] - '0');
    ++n;
  }
  if (n < minN) return false;
  pos += n;
  out = v;
  return true;
}

bool parseDateTime(std::string_view t, DateTime& out) {
  std::size_t p = 0;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  bool neg = false;
  if (p < t.size() && t[p] == '-') {
    neg = true;
    ++p;
  }
  if (!digitsAt(t, p, 1, 6, y)) return false;
  if (neg) y = -y;
  if (p >= t.size() || (t[p] != '-' && t[p] != '/')) return false;
  const char sep = t[p++];
  if (!digitsAt(t, p, 1, 2, mo)) return false;
  if (p >= t.size() || t[p] != sep) return false;
  ++p;
  if (!digitsAt(t, p, 1, 2, d)) return false;
  if (p < t.size()) {
    if (t[p] != ' ' && t[p] != 'T') return false;
    while (p < t.size() && t[p] == ' ') ++p;
    if (p < t.size() && t[p] == 'T') ++p;
    if (!digitsAt(t, p, 1, 2, h)) return false;
    if (p >= t.size() || t[p] != ':') return false;
    ++p;
    if (!digitsAt(t, p, 2, 2, mi)) return false;
    if (p < t.size()) {
      if (t[p] != ':') return false;
      ++p;
      if (!digitsAt(t, p, 2, 2, s)) return false;
      if (p < t.size()) {
        if (t[p] != '.') return false;
        ++p;
        const std::size_t start = p;
        int frac = 0;
        if (!digitsAt(t, p, 1, 3, frac)) return false;
        for (std::size_t k = p - start; k < 3; ++k) frac *= 10;
        ms = frac;
        // Digits beyond milliseconds are dropped.
        while (p < t.size() && t[p] >= '0' && t[p] <= '9') ++p;
        if (p != t.size()) return false;
      }
    }
  }
  if (mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || s > 59)
    return false;
  out = makeDateTime(y, mo, d, h, mi, s, ms);
  return true;
}

}  // namespace

DateTime makeDateTime(int year, int month, int day, int hour, int minute, int second,
                      int millisecond) {
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999)
    throw TableError("日期时间超出范围");
  const std::int64_t days =
      daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  return DateTime{days * kMsPerDay + ((hour * 60 + minute) * 60 + second) * 1000LL + millisecond};
}

DateTimeParts splitDateTime(DateTime t) {
  std::int64_t days = t.ms / kMsPerDay;
  std::int64_t rest = t.ms % kMsPerDay;
  if (rest < 0) {
    rest += kMsPerDay;
    --days;
  }
  DateTimeParts p{};
  civilFromDays(days, p.year, p.month, p.day);
  p.millisecond = static_cast<int>(rest % 1000);
  rest /= 1000;
  p.second = static_cast<int>(rest % 60);
  rest /= 60;
  p.minute = static_cast<int>(rest % 60);
  p.hour = static_cast<int>(rest / 60);
  return p;
}

std::string valueToText(const Value& v) {
  switch (v.index()) {
    case 0: return {};
    case 1: return std::get<std::string>(v);
    case 2: return intText(std::get<std::int64_t>(v));
    case 3: return fmtExact(std::get<double>(v));
    case 4: return std::get<bool>(v) ? "True" : "False";
    default: {
      const DateTimeParts p = splitDateTime(std::get<DateTime>(v));
      std::string s = padded(p.year, 4) + '-' + padded(p.month, 2) + '-' + padded(p.day, 2) + ' ' +
                      padded(p.hour, 2) + ':' + padded(p.minute, 2) + ':' + padded(p.second, 2);
      if (p.millisecond != 0) s += '.' + padded(p.millisecond, 3);
      return s;
    }
  }
}

std::string cutToSize(std::string_view text, int size) {
  if (size <= 0 || text.size() <= static_cast<std::size_t>(size)) return std::string(text);
  std::size_t pos = 0;
  for (int n = 0; n < size && pos < text.size(); ++n) utf8Next(text, pos);
  return std::string(text.substr(0, pos));
}

Value valueFromText(FieldType type, std::string_view text, int size) {
  if (type == FieldType::String) return cutToSize(text, size);
  const std::string t = trim(text);
  if (t.empty()) return Value{};
  switch (type) {
    case FieldType::Integer: {
      std::int64_t i = 0;
      if (parseInteger(t, i)) return i;
      double x = 0;
      if (tryTxtToFloat(t, x) && realToInteger(x, i)) return i;
      notConvertible(text, type);
    }
    case FieldType::Real: {
      double x = 0;
      if (tryTxtToFloat(t, x)) return x;
      notConvertible(text, type);
    }
    case FieldType::Boolean: {
      const std::string l = lowerAscii(t);
      if (l == "true" || l == "yes" || l == "t" || l == "y" || l == "1" || l == "√") return true;
      if (l == "false" || l == "no" || l == "f" || l == "n" || l == "0") return false;
      notConvertible(text, type);
    }
    case FieldType::DateTime: {
      DateTime dt;
      if (parseDateTime(t, dt)) return dt;
      notConvertible(text, type);
    }
    case FieldType::String: break;
  }
  return Value{};
}

Value coerceValue(FieldType type, const Value& v, int size) {
  if (isNull(v)) return v;
  if (const auto* s = std::get_if<std::string>(&v)) return valueFromText(type, *s, size);
  switch (type) {
    case FieldType::String: return cutToSize(valueToText(v), size);
    case FieldType::Integer:
      if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
      if (const auto* x = std::get_if<double>(&v)) {
        std::int64_t i = 0;
        if (realToInteger(*x, i)) return i;
      }
      if (const auto* b = std::get_if<bool>(&v)) return std::int64_t{*b ? 1 : 0};
      break;
    case FieldType::Real:
      if (const auto* x = std::get_if<double>(&v)) return *x;
      if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
      if (const auto* b = std::get_if<bool>(&v)) return *b ? 1.0 : 0.0;
      break;
    case FieldType::Boolean:
      if (const auto* b = std::get_if<bool>(&v)) return *b;
      if (const auto* i = std::get_if<std::int64_t>(&v)) return *i != 0;
      if (const auto* x = std::get_if<double>(&v)) return *x != 0.0;
      break;
    case FieldType::DateTime:
      if (const auto* d = std::get_if<DateTime>(&v)) return *d;
      break;
  }
  notConvertible(valueToText(v), type);
}

const char* fieldTypeName(FieldType t) {
  switch (t) {
    case FieldType::String: return "string";
    case FieldType::Integer: return "integer";
    case FieldType::Real: return "float";
    case FieldType::Boolean: return "boolean";
    case FieldType::DateTime: return "datetime";
  }
  return "other";
}

}  // namespace kvt
