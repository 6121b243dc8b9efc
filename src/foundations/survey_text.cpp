#include "foundations/survey_text.h"

#include <charconv>
#include <limits>

#include "foundations/numtext.h"
#include "foundations/utf8.h"

namespace kvt {

std::string nextName(std::string_view name, int step) {
  std::string n = name.empty() ? std::string("0") : std::string(name);
  // Trailing run of digits and points.
  std::size_t start = n.size();
  while (start > 0 && ((n[start - 1] >= '0' && n[start - 1] <= '9') || n[start - 1] == '.')) {
    --start;
  }
  if (n.back() >= '0' && n.back() <= '9') {
    const std::string_view run = std::string_view(n).substr(start);
    if (run.find('.') != std::string_view::npos) return n;
    long long v = 0;
    auto res = std::from_chars(run.data(), run.data() + run.size(), v);
    if (res.ec != std::errc() ||
        v > std::numeric_limits<long long>::max() - (step > 0 ? step : 0)) {
      return n;  // too long a number to advance
    }
    return n.substr(0, start) + std::to_string(v + step);
  }
  // Advance the code of the last character (a whole UTF-8 character, not its last byte).
  std::size_t last = n.size() - 1;
  while (last > 0 && (static_cast<unsigned char>(n[last]) & 0xC0) == 0x80) --last;
  std::size_t pos = last;
  const char32_t c = utf8Next(n, pos);
  const long long next = static_cast<long long>(c) + step;
  if (pos != n.size() || c == U'\uFFFD' || next < 0x20 || next > 0x10FFFF ||
      (next >= 0xD800 && next <= 0xDFFF)) {
    return n;
  }
  std::string out = n.substr(0, last);
  utf8Append(out, static_cast<char32_t>(next));
  return out;
}

std::string chainageTxt(double x) {
  std::string t = fmtNum(12, 4, x);
  if (t.find_first_not_of("-0123456789.") != std::string::npos) return t;  // not finite
  std::string sign;
  if (t[0] == '-') {
    sign = "-";
    t.erase(0, 1);
  }
  const auto point = t.find('.');
  std::string whole = t.substr(0, point);
  const std::string decimals = t.substr(point);
  if (whole.size() < 4) whole.insert(0, 4 - whole.size(), '0');
  std::string core =
      sign + whole.substr(0, whole.size() - 3) + "+" + whole.substr(whole.size() - 3) + decimals;
  if (core.size() < 13) core.insert(0, 13 - core.size(), ' ');
  while (core.back() == '0') core.pop_back();
  if (core.back() == '.') core.pop_back();
  return core;
}

TchainageText txtChainage(std::string_view text) {
  TchainageText r;
  const auto k = text.find_last_of("Kk");
  std::string_view rest = text;
  if (k != std::string_view::npos) {
    const std::string_view prefix = text.substr(0, k + 1);
    // At most five characters (whole UTF-8 characters).
    std::size_t pos = 0;
    for (int i = 0; i < 5 && pos < prefix.size(); ++i) utf8Next(prefix, pos);
    r.prefix = std::string(prefix.substr(0, pos));
    rest = text.substr(k + 1);
  }
  std::string digits;
  for (char c : rest) {
    if (c != '+') digits += c;
  }
  r.value = txtToFloat(digits);
  return r;
}

}  // namespace kvt
