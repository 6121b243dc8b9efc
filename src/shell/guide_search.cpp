#include "shell/guide_search.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundations/utf8.h"

namespace kvt::shell {

namespace {

bool isHeadingTag(std::string_view html, std::size_t lt) {
  return lt + 3 < html.size() && (html[lt + 1] == 'h' || html[lt + 1] == 'H') &&
         html[lt + 2] >= '1' && html[lt + 2] <= '6' && (html[lt + 3] == '>' || html[lt + 3] == ' ');
}

std::string decodeEntities(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const std::size_t semi = s.find(';', i);
    if (semi == std::string_view::npos || semi - i > 10) {
      out += s[i];
      continue;
    }
    const std::string_view name = s.substr(i + 1, semi - i - 1);
    if (name == "amp")
      out += '&';
    else if (name == "lt")
      out += '<';
    else if (name == "gt")
      out += '>';
    else if (name == "quot")
      out += '"';
    else if (name == "apos" || name == "#39")
      out += '\'';
    else if (name == "nbsp")
      out += ' ';
    else if (name.size() > 1 && name[0] == '#') {
      char32_t c = 0;
      const bool hex = name[1] == 'x' || name[1] == 'X';
      for (char d : name.substr(hex ? 2 : 1)) {
        int v = d >= '0' && d <= '9'   ? d - '0'
                : d >= 'a' && d <= 'f' ? d - 'a' + 10
                : d >= 'A' && d <= 'F' ? d - 'A' + 10
                                       : 99;
        if (v >= (hex ? 16 : 10)) {
          c = 0xFFFD;
          break;
        }
        c = c * (hex ? 16 : 10) + static_cast<char32_t>(v);
      }
      utf8Append(out, c);
    } else {
      out.append(s.substr(i, semi - i + 1));
      i = semi;
      continue;
    }
    i = semi;
  }
  return out;
}

// Text of an HTML fragment: tags dropped (block ends become spaces), runs of white space
// made one space, entities decoded.
std::string plainText(std::string_view html) {
  std::string raw;
  bool inTag = false;
  for (char c : html) {
    if (c == '<')
      inTag = true;
    else if (c == '>' && inTag) {
      inTag = false;
      raw += ' ';
    } else if (!inTag)
      raw += c;
  }
  std::string text = decodeEntities(raw), out;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (space) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string attribute(std::string_view tag, std::string_view name) {
  const std::string key = " " + std::string(name) + "=";
  const std::size_t at = tag.find(key);
  if (at == std::string_view::npos) return {};
  std::size_t start = at + key.size();
  if (start >= tag.size()) return {};
  const char quote = tag[start];
  if (quote == '"' || quote == '\'') {
    const std::size_t end = tag.find(quote, start + 1);
    if (end == std::string_view::npos) return {};
    return decodeEntities(tag.substr(start + 1, end - start - 1));
  }
  const std::size_t end = tag.find_first_of(" >", start);
  return decodeEntities(tag.substr(start, end - start));
}

std::size_t countOf(std::string_view hay, std::string_view needle) {
  if (needle.empty()) return 0;
  std::size_t n = 0;
  for (std::size_t at = hay.find(needle); at != std::string_view::npos;
       at = hay.find(needle, at + needle.size()))
    ++n;
  return n;
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = asciiLower(c);
  return out;
}

bool isWide(char32_t c) { return c >= 0x2E80; }

bool isPunctuation(char32_t c) {
  return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFF20) || c == 0xFF1F || c == 0xFF0C;
}

}  // namespace

std::string GuideHit::target() const {
  return section.anchor.empty() ? section.page : section.page + "#" + section.anchor;
}

std::vector<GuideSection> guideSections(std::string_view html, const std::string& page) {
  // Only the body counts: the head's title would repeat the first heading.
  if (const std::size_t body = html.find("<body"); body != std::string_view::npos)
    html.remove_prefix(body);
  std::vector<GuideSection> out;
  GuideSection current{page, {}, {}, {}};
  std::size_t textStart = 0;
  auto finish = [&](std::size_t end) {
    current.text = plainText(html.substr(textStart, end - textStart));
    if (!current.title.empty() || !current.text.empty()) out.push_back(current);
  };
  std::size_t pos = 0;
  while (true) {
    std::size_t lt = html.find('<', pos);
    while (lt != std::string_view::npos && !isHeadingTag(html, lt)) lt = html.find('<', lt + 1);
    if (lt == std::string_view::npos) break;
    finish(lt);
    const std::size_t tagEnd = html.find('>', lt);
    if (tagEnd == std::string_view::npos) break;
    const std::string close = std::string("</h") + html[lt + 2];
    std::size_t closeAt = html.find(close, tagEnd);
    if (closeAt == std::string_view::npos) closeAt = html.size();
    current = GuideSection{page,
                           attribute(html.substr(lt, tagEnd - lt + 1), "id"),
                           plainText(html.substr(tagEnd + 1, closeAt - tagEnd - 1)),
                           {}};
    textStart = std::min(html.size(), html.find('>', closeAt) + 1);
    if (closeAt == html.size()) textStart = html.size();
    pos = textStart;
  }
  finish(html.size());
  return out;
}

std::vector<GuideSection> loadGuide(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<fs::path> pages;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(folder), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path p = it->path();
    if (p.extension() == ".html" && p.filename() != "index.html") pages.push_back(p);
  }
  std::sort(pages.begin(), pages.end());
  std::vector<GuideSection> out;
  for (const fs::path& p : pages) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    for (GuideSection& sec : guideSections(s.str(), p.filename().string()))
      out.push_back(std::move(sec));
  }
  return out;
}

std::vector<GuideHit> searchGuide(const std::vector<GuideSection>& sections,
                                  std::string_view question, std::size_t maxHits) {
  // Words: runs without spaces or punctuation; Chinese words of more than two characters
  // also give their pairs, so "怎样计算闭合差" still finds "闭合差".
  std::vector<std::string> words, pairs;
  std::string word;
  std::vector<char32_t> chars;
  auto endWord = [&] {
    if (!word.empty()) words.push_back(lowerAscii(word));
    if (chars.size() > 2) {
      for (std::size_t i = 0; i + 1 < chars.size(); ++i) {
        if (!isWide(chars[i]) || !isWide(chars[i + 1])) continue;
        std::string pair;
        utf8Append(pair, chars[i]);
        utf8Append(pair, chars[i + 1]);
        pairs.push_back(pair);
      }
    }
    word.clear();
    chars.clear();
  };
  for (std::size_t pos = 0; pos < question.size();) {
    const std::size_t start = pos;
    const char32_t c = utf8Next(question, pos);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x3000 || isPunctuation(c) ||
        c == ',' || c == '?' || c == '.' || c == ';') {
      endWord();
      continue;
    }
    word.append(question.substr(start, pos - start));
    chars.push_back(c);
  }
  endWord();

  std::vector<GuideHit> hits;
  for (const GuideSection& s : sections) {
    const std::string title = lowerAscii(s.title), text = lowerAscii(s.text);
    int score = 0;
    std::size_t matched = 0;
    for (const std::string& w : words) {
      const std::size_t inTitle = countOf(title, w), inText = countOf(text, w);
      if (inTitle + inText > 0) ++matched;
      if (title == w) score += 30;  // a section about just this
      score += static_cast<int>(40 * std::min<std::size_t>(inTitle, 1) +
                                10 * std::min<std::size_t>(inText, 5));
    }
    // Every word found counts more than many times one word.
    if (words.size() > 1 && matched == words.size()) score += 100;
    for (const std::string& p : pairs) {
      score += static_cast<int>(4 * std::min<std::size_t>(countOf(title, p), 1) +
                                std::min<std::size_t>(countOf(text, p), 3));
    }
    if (score > 0) hits.push_back(GuideHit{s, score});
  }
  std::stable_sort(hits.begin(), hits.end(),
                   [](const GuideHit& a, const GuideHit& b) { return a.score > b.score; });
  if (hits.size() > maxHits) hits.resize(maxHits);
  return hits;
}

}  // namespace kvt::shell
