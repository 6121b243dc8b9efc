/*
 * Text splitting and field helpers. They detect separators, split text (collapsing space runs when
 * the separator is a space), join, and pad or cut by display width over whole UTF-8 characters.
 * They also replace text, rename points in field lines and sort indices. TtxtElmor holds the
 * fields of one line and reads them as text, integers or reals. Both renamePoint and TtxtElmor's
 * one-argument constructor split with splitAuto.
 */
#include "foundations/fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "foundations/numtext.h"
#include "foundations/utf8.h"

namespace kvt {

char detectSep(std::string_view line, std::string_view candidates) {
  // The first candidate present anywhere wins, by candidate order rather than position in the
  // line. None present gives a space.
  for (char c : candidates) {
    if (line.find(c) != std::string_view::npos) return c;
  }
  return ' ';
}

char detectSepC(std::string_view line) {
  // Checked in the order comma, tab, space, semicolon, colon; a line with none gives a comma.
  for (char c : std::string_view(",\t ;:")) {
    if (line.find(c) != std::string_view::npos) return c;
  }
  return ',';
}

TStrings splitStr(std::string_view text, std::string_view sep, int minCount) {
  TStrings out;
  std::string collapsed;
  if (sep.empty()) {
    out.emplace_back(text);
  } else {
    // Only a single-space separator trims and collapses space runs first, so repeated spaces yield
    // no empty fields.
    if (sep == " ") {
      collapsed = collapseSpaces(text);
      text = collapsed;
    }
    std::size_t from = 0;
    for (std::size_t p = text.find(sep); p != std::string_view::npos; p = text.find(sep, from)) {
      out.emplace_back(text.substr(from, p - from));
      from = p + sep.size();
    }
    // The last piece is always added: empty text gives one empty field, and a trailing separator
    // gives an empty last field.
    out.emplace_back(text.substr(from));
  }
  // Short results are padded with empty strings to minCount and never truncated.
  if (minCount > 0 && out.size() < static_cast<std::size_t>(minCount)) {
    out.resize(static_cast<std::size_t>(minCount));
  }
  return out;
}

TStrings splitAuto(std::string_view text, int minCount) {
  const char sep = detectSep(text);
  return splitStr(text, std::string_view(&sep, 1), minCount);
}

TStrings splitBy(std::string_view text, std::string_view sepText) {
  if (sepText.empty()) {
    TStrings out;
    // An empty separator text splits into single UTF-8 characters.
    for (std::size_t pos = 0; pos < text.size();) {
      const std::size_t start = pos;
      utf8Next(text, pos);
      out.emplace_back(text.substr(start, pos - start));
    }
    return out;
  }
  const std::string t = trim(sepText);
  // Blank text or text matching "SPACE" under sameText splits at spaces. Otherwise the first UTF-8
  // character of the trimmed text is the separator.
  if (t.empty() || sameText(t, "SPACE")) return splitStr(text, " ");
  std::size_t pos = 0;
  utf8Next(t, pos);
  return splitStr(text, std::string_view(t).substr(0, pos));
}

std::string joinStr(const TStrings& list, std::string_view sep, int from) {
  std::string out;
  // A negative from counts as 0.
  const auto start = static_cast<std::size_t>(std::max(from, 0));
  for (std::size_t i = start; i < list.size(); ++i) {
    if (i > start) out += sep;
    out += list[i];
  }
  return out;
}

std::string padStr(std::string_view text, int width, char ch, int side) {
  width = std::max(width, 0);
  const int w = displayWidth(text);
  // Width counts displayWidth, not bytes. side -1 pads on the right; any other value pads on the
  // left.
  if (w <= width) {
    const std::string pad(static_cast<std::size_t>(width - w), ch);
    return side == -1 ? std::string(text) + pad : pad + std::string(text);
  }
  // Cut: collect whole characters from the kept end while they fit.
  std::vector<std::pair<std::size_t, std::size_t>> chars;  // start, length
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    utf8Next(text, pos);
    chars.emplace_back(start, pos - start);
  }
  const auto widthOf = [&](const std::pair<std::size_t, std::size_t>& c) {
    std::size_t p = c.first;
    return charWidth(utf8Next(text, p));
  };
  // Whole characters are kept from the start for side -1, otherwise from the end. The gap left by
  // a wide character that did not fit is filled with ch: width 3 with width-2 characters keeps one
  // and adds one ch.
  int used = 0;
  if (side == -1) {
    std::size_t end = 0;
    for (const auto& c : chars) {
      const int cw = widthOf(c);
      if (used + cw > width) break;
      used += cw;
      end = c.first + c.second;
    }
    return std::string(text.substr(0, end)) +
           std::string(static_cast<std::size_t>(width - used), ch);
  }
  std::size_t begin = text.size();
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) {
    const int cw = widthOf(*it);
    if (used + cw > width) break;
    used += cw;
    begin = it->first;
  }
  return std::string(static_cast<std::size_t>(width - used), ch) + std::string(text.substr(begin));
}

std::string collapseSpaces(std::string_view text) {
  const std::string t = trim(text);
  std::string out;
  out.reserve(t.size());
  for (char c : t) {
    // Only space runs collapse; tabs stay as they are.
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

std::string replaceAll(std::string_view text, std::string_view old, std::string_view with,
                       bool ignoreCase) {
  if (old.empty()) return std::string(text);
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    // Matches are taken left to right without overlap, and replaced text is not scanned again.
    if (text.size() - i >= old.size() && (ignoreCase ? sameText(text.substr(i, old.size()), old)
                                                     : text.substr(i, old.size()) == old)) {
      out += with;
      i += old.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

int renamePoint(TStrings& lines, std::string_view oldName, std::string_view newName, int mode) {
  int count = 0;
  for (std::string& line : lines) {
    if (trim(line).empty()) continue;
    TStrings f = splitAuto(line);
    if (f.size() < 2) continue;
    int here = 0;
    // mode 2 checks the first two fields, any other mode only the first. Lines with fewer than two
    // fields are skipped.
    const std::size_t checked = mode == 2 ? 2 : 1;
    for (std::size_t i = 0; i < checked; ++i) {
      if (sameText(f[i], oldName)) {
        f[i] = std::string(newName);
        ++here;
      }
    }
    if (here > 0) {
      // Changed lines are rejoined with commas whatever their separator was. The count is of
      // fields renamed, not lines.
      line = joinStr(f, ",");
      count += here;
    }
  }
  return count;
}

std::vector<int> sortIndex(const std::vector<double>& values, bool ascending) {
  std::vector<int> idx(values.size());
  std::iota(idx.begin(), idx.end(), 0);
  std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) {
    const double va = values[static_cast<std::size_t>(a)];
    const double vb = values[static_cast<std::size_t>(b)];
    // NaNs sort after every number in either direction. The stable sort keeps equal values in
    // their input order.
    if (std::isnan(va) || std::isnan(vb)) return !std::isnan(va) && std::isnan(vb);
    return ascending ? va < vb : va > vb;
  });
  return idx;
}

int itemIndex(std::string_view list, std::string_view key) {
  const TStrings items = splitStr(list, "|");
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Match index i maps to (i + 1)/2: items 1 and 2 give 1, items 3 and 4 give 2. A match at item
    // 0 gives 0, as no match does.
    if (sameText(items[i], key)) return static_cast<int>((i + 1) / 2);
  }
  return 0;
}

TtxtElmor::TtxtElmor(std::string_view text) : elms(splitAuto(text)) {}

TtxtElmor::TtxtElmor(std::string_view text, std::string_view sep) : elms(splitStr(text, sep)) {}

std::string TtxtElmor::elm(int index) const {
  // An index outside the fields gives an empty string.
  if (index < 0 || index >= count()) return {};
  return elms[static_cast<std::size_t>(index)];
}

int TtxtElmor::elmI(int index) const {
  const std::string t = trim(elm(index));
  std::string_view s = t;
  // One leading '+' is allowed and a second is refused. Empty, partial or out-of-range text
  // throws, naming the 1-based field number.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  int v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || s[0] == '+' || res.ec != std::errc() || res.ptr != s.data() + s.size()) {
    throw std::invalid_argument("第" + std::to_string(index + 1) + "项不是整数：\"" + t + "\"");
  }
  return v;
}

double TtxtElmor::elmD(int index) const { return txtToFloat(elm(index)); }

std::string TtxtElmor::elm2Txt(std::string_view sep) const { return joinStr(elms, sep); }

}  // namespace kvt
