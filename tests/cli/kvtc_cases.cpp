// kvtc_cases: runs one file of kvtc end-to-end cases (the language is in cases/README.md).
//
//   kvtc_cases KVTC SOURCE_DIR WORK_DIR CASES_FILE
//
// WORK_DIR is emptied and becomes the current folder; the cases run in their order and share
// it, so that a case can use what an earlier one saved. Every failed check is printed and the
// run goes on; the exit status is 1 when any check failed, 2 when the case file cannot be read.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// Text

std::vector<std::string> splitLines(const std::string& text) {
  // Splits at '\n' only, so a '\r' stays on its line; a final line end adds no empty line, e.g.
  // "a\n\nb\n" gives {"a", "", "b"} and "" gives no lines at all.
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::vector<std::string> splitFields(const std::string& line, char sep = ',') {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Always yields at least one field: "" gives {""}, "a,,b" gives {"a", "", "b"} and "a," gives
  // {"a", ""}; the loop ends once no separator follows the last field.
  for (;;) {
    const std::size_t end = line.find(sep, start);
    out.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

std::vector<std::string> words(const std::string& s) {
  // Splits on any whitespace by stream extraction, so runs of blanks, tabs and line ends collapse
  // and an all-blank string gives no words.
  std::istringstream in(s);
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

std::string trimmed(const std::string& s) {
  // Only spaces, tabs and '\r' are stripped, which also drops the carriage return of a CRLF line;
  // a string of nothing else gives "".
  const std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// Lines joined with a line end after each.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// A number as kvtc writes one: [-+]digits[.digits][e±digits], nothing else.
std::optional<double> strictNumber(const std::string& text) {
  // The integer part is required, so ".5" is refused while "5." and "1e-3" are accepted; text with
  // blanks, "inf" or "nan" never matches.
  static const std::regex kNumber(R"(^[-+]?[0-9]+(\.[0-9]*)?([eE][-+]?[0-9]+)?$)");
  if (!std::regex_match(text, kNumber)) return std::nullopt;
  double v = 0;
  // The regex has already checked the whole text; from_chars does not take a leading '+', so the
  // pointer steps over it, while a '-' is left for from_chars to read.
  const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
  // A value outside the double range, such as "1e999", makes from_chars report an error and counts
  // as no number.
  if (std::from_chars(begin, text.data() + text.size(), v).ec != std::errc()) return std::nullopt;
  return v;
}

std::string numText(double v) {
  char buf[64];
  // Plain to_chars writes the shortest text that reads back as the same double, e.g. 0.1 as "0.1",
  // which keeps expected values in messages short.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string fixedText(double v, int decimals) {
  char buf[64];
  // Fixed notation with exactly `decimals` digits after the point, e.g. fixedText(1.5, 3) is
  // "1.500"; used for degrees handed to GeographicLib and for expected values in messages.
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr);
}

// Text with the characters that mean something in a regular expression escaped.
std::string regexEscaped(const std::string& s) {
  // "$&" in the replacement is the whole match, so each special character gets a backslash before
  // it: "a.b(1)" becomes "a\.b\(1\)".
  static const std::regex kSpecial(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(s, kSpecial, R"(\$&)");
}

// A file name pattern with "*" for any run of characters as a regular expression.
std::string globRegex(const std::string& pattern) {
  // Splitting at '*' and joining the escaped pieces with ".*" makes "*" the only wildcard:
  // "run-*.txt" becomes "run-.*\.txt", and "?" stays a literal character.
  const std::vector<std::string> parts = splitFields(pattern, '*');
  std::string re;
  for (std::size_t i = 0; i < parts.size(); ++i) re += (i > 0 ? ".*" : "") + regexEscaped(parts[i]);
  return re;
}

// "A-B" or "A" as a 1-based range of fields.
std::pair<int, int> fieldRange(const std::string& s) {
  const std::size_t dash = s.find('-');
  // atoi reads a missing or non-numeric bound as 0, so "x", "0" and "2-" (b = 0) all fail the
  // check below; "2-4" gives {2, 4} and "3" gives {3, 3}.
  const int a = std::atoi(s.substr(0, dash).c_str());
  const int b = dash == std::string::npos ? a : std::atoi(s.substr(dash + 1).c_str());
  if (a < 1 || b < a) throw std::invalid_argument("not a field range: " + s);
  return {a, b};
}

// The fields a..b of a line (a line without "," stays whole, as cut does).
std::string cutFields(const std::string& line, std::pair<int, int> range) {
  if (line.find(',') == std::string::npos) return line;
  const std::vector<std::string> f = splitFields(line);
  std::string out;
  // Fields past the end of the line are dropped, so "a,b" cut to 2-4 gives "b"; the chosen fields
  // are joined again with ",".
  for (int i = range.first; i <= range.second && i <= static_cast<int>(f.size()); ++i)
    out += (i > range.first ? "," : "") + f[static_cast<std::size_t>(i) - 1];
  return out;
}

std::optional<std::string> readFile(const fs::path& p) {
  // Binary mode keeps every byte, '\r' included, so comparisons see exactly what kvtc wrote; a
  // file that cannot be opened gives nullopt rather than "".
  std::ifstream f(p, std::ios::binary);
  if (!f) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& p, const std::string& bytes) {
  // The file is created or truncated; a failed open or write leaves the stream failed, and the
  // exception below becomes a failed check in the caller.
  std::ofstream f(p, std::ios::binary);
  f << bytes;
  if (!f) throw std::runtime_error("cannot write " + p.string());
}

// d.mmss as decimal degrees.
double dmsDegrees(double v) {
  // 30.1530 splits into d = 30, r = 15.30, m = 15 and 30 seconds, giving 30 + 15/60 + 30/3600 =
  // 30.258333; the sign is set aside here and put back at the end.
  const double sign = v < 0 ? -1.0 : 1.0;
  v = std::fabs(v);
  const double d = std::floor(v);
  const double r = (v - d) * 100.0;
  // The 1e-9 keeps a minute count that floating point leaves just under a whole number, such as
  // 14.9999999999 for 15, from losing a minute.
  const double m = std::floor(r + 1e-9);
  return sign * (d + m / 60.0 + (r - m) * 100.0 / 3600.0);
}

// ---------------------------------------------------------------------------------------------
// The case file

struct Entry {
  // The case file line of the entry, used in failure messages.
  int line = 0;
  // The text before the first colon, not trimmed, checked by readCases against kKeys.
  std::string key;
  // The trimmed text after the colon, with a trailing "<<END" removed when it opened a block.
  std::string value;
  // Set when the value ended in "<<END"; block then holds the lines up to END exactly as they
  // stand in the file.
  bool hasBlock = false;
  std::vector<std::string> block;
};

// A case is every entry from its "case TITLE" line to the next one; entries keep file order, which
// is the order setup steps and checks run in.
struct Case {
  int line = 0;
  std::string title;
  std::vector<Entry> entries;
};

// Thrown only by readCases; main turns it into exit status 2 before any case runs.
struct CaseFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Every key an entry may have; readCases refuses any other, so a misspelled key stops the whole
// file instead of being ignored.
const std::set<std::string> kKeys = {
    "write",   "copy",       "args",       "stdin",          "exit",           "stdout",
    "stderr",  "stdout-has", "stderr-has", "stdout-matches", "stderr-matches", "stdout-fields",
    "table",   "cell",       "save",       "same-as",        "files-same",     "absent",
    "written", "then",       "then-head",  "check",          "mode",           "link",
    "mode-is", "link-is"};

// The whole file parses or none of it runs: the first bad line throws CaseFileError naming the
// file and that line.
std::vector<Case> readCases(const std::string& path) {
  const auto text = readFile(path);
  if (!text) throw CaseFileError(path + ": cannot read the file");
  const std::vector<std::string> lines = splitLines(*text);
  std::vector<Case> cases;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int no = static_cast<int>(i) + 1;
    // Lines are trimmed for parsing, so indentation is free; block lines below are taken from
    // `lines` untrimmed.
    const std::string t = trimmed(lines[i]);
    // The lambda captures the number of the line being read, so a block that never ends is
    // reported at the line that opened it.
    auto bad = [&](const std::string& why) {
      return CaseFileError(path + ":" + std::to_string(no) + ": " + why);
    };
    if (t.empty() || t[0] == '#') continue;
    // "case " needs its blank: a bare "case" is trimmed to a word without a colon and refused.
    if (t.rfind("case ", 0) == 0) {
      cases.push_back({no, trimmed(t.substr(5)), {}});
      continue;
    }
    // Only the first colon splits, so a value may hold more colons; a blank before the colon
    // becomes part of the key and makes it unknown.
    const std::size_t colon = t.find(':');
    if (colon == std::string::npos) throw bad("expected \"case TITLE\" or \"key: value\"");
    Entry e;
    e.line = no;
    e.key = t.substr(0, colon);
    e.value = trimmed(t.substr(colon + 1));
    if (!kKeys.count(e.key)) throw bad("unknown key \"" + e.key + "\"");
    if (cases.empty()) throw bad("\"" + e.key + "\" before the first case");
    // A block opens only when the value's last "<<" has no blank or tab after it and at least one
    // character follows: "write: in.txt <<EOF" takes lines up to a line "EOF", while "a << b" or a
    // bare "<<" stay plain text.
    if (const std::size_t here = e.value.rfind("<<");
        here != std::string::npos && e.value.find_first_of(" \t", here) == std::string::npos &&
        here + 2 < e.value.size()) {
      const std::string end = e.value.substr(here + 2);
      e.value = trimmed(e.value.substr(0, here));
      e.hasBlock = true;
      for (++i;; ++i) {
        if (i >= lines.size()) throw bad("no line \"" + end + "\" ends the text");
        // The end line must equal END exactly, with no trimming, so "EOF " or "EOF\r" does not
        // close the block.
        if (lines[i] == end) break;
        e.block.push_back(lines[i]);
      }
    }
    cases.back().entries.push_back(std::move(e));
  }
  return cases;
}

// ---------------------------------------------------------------------------------------------
// Running the cases

// A check that cannot be made (a missing file, a reference to no cell): it fails.
struct CheckError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Runner {
 public:
  // $src, $ex and $data name the source tree, its examples folder and its test data for
  // expandVars; they are absolute because main made the source path absolute.
  Runner(std::string kvtc, const fs::path& source, std::string casesName)
      : kvtc_(std::move(kvtc)), casesName_(std::move(casesName)) {
    vars_["src"] = source.string();
    vars_["ex"] = (source / "examples").string();
    vars_["data"] = (source / "tests" / "data").string();
  }

  int failures() const { return failures_; }

  // Setup entries (write, copy, mode, link) all run first, in file order, wherever they stand
  // among the case's entries; the first that throws counts as one failure and ends the case.
  void run(const Case& c) {
    title_ = c.title;
    // what_ and at_ prefix every failure; during setup they name the case line, and runOnce later
    // narrows them to an args line and to each checked entry.
    what_ = "case " + title_;
    at_ = c.line;
    try {
      for (const Entry& e : c.entries) {
        if (e.key == "write") write(e);
        if (e.key == "copy") copy(e);
        if (e.key == "mode") mode(e);
        if (e.key == "link") link(e);
      }
    } catch (const std::exception& ex) {
      failCheck(ex.what());
      return;
    }
    const auto has = [&](const char* key) {
      return std::any_of(c.entries.begin(), c.entries.end(),
                         [&](const Entry& e) { return e.key == key; });
    };
    // A case with no run or no expected exit status is one failure rather than a silent pass.
    if (!has("args") || !has("exit")) {
      failCheck("a case needs args: and exit:");
      return;
    }
    // Each args entry is its own kvtc run, and after each one every check of the case runs again
    // against that run's output.
    for (const Entry& e : c.entries)
      if (e.key == "args") runOnce(c, e);
  }

 private:
  // Absolute path of kvtc, the same for every run.
  std::string kvtc_;
  // The case file's name, which starts every failure message.
  std::string casesName_;
  // Names for $ expansion, set once in the constructor and shared by every case.
  std::map<std::string, std::string> vars_;
  // Counts failed checks over all cases; main turns any count above zero into exit status 1.
  int failures_ = 0;
  std::string title_;
  std::string what_;  // "case TITLE: kvtc ARGS"
  int at_ = 0;        // the line of the case file being worked on
  // Standard output and error of the latest kvtc run, read by every check that follows it.
  std::string out_, err_;
  // Exit status of that run, compared by "exit".
  int rc_ = 0;
  // Never reset between cases, so each then file gets a new name in the working folder for the
  // whole run.
  int thenCount_ = 0;

  // Every failure goes to standard error and is counted; nothing stops, so one run lists all
  // failed checks.
  void fail(const std::string& message) {
    std::cerr << "FAIL: " << message << '\n';
    ++failures_;
  }
  // Messages take the form "CASES:LINE: case TITLE[: kvtc ARGS]: message".
  void failCheck(const std::string& message) {
    fail(casesName_ + ":" + std::to_string(at_) + ": " + what_ + ": " + message);
  }

  // Each line of text goes on its own indented line after `label`, so output shows below the
  // failure; empty text adds nothing.
  static std::string indented(const std::string& text, const char* label) {
    std::string s;
    for (const std::string& l : splitLines(text)) s += std::string("\n    ") + label + l;
    return s;
  }

  // $name expanded (escaped for a regular expression when `regex`).
  std::string expandVars(const std::string& s, bool regex = false) const {
    // A name is the longest run of letters after '$': "$ex/a.rd" becomes the examples folder plus
    // "/a.rd", "$ex2" keeps "2" after the expansion, and an unknown name or a '$' before a
    // non-letter stays as written.
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '$') {
        std::size_t j = i + 1;
        while (j < s.size() && std::isalpha(static_cast<unsigned char>(s[j]))) ++j;
        const auto it = vars_.find(s.substr(i + 1, j - i - 1));
        if (it != vars_.end()) {
          // Escaping in regex mode lets a path holding "." or "+" match only itself.
          out += regex ? regexEscaped(it->second) : it->second;
          i = j - 1;
          continue;
        }
      }
      out += s[i];
    }
    return out;
  }

  // The text of a row (whole line) or of one of its cells in a file of comma-separated lines.
  // ROW: the first line whose first field is ROW, "@N" the N-th line, "@last" the last one.
  static std::optional<std::string> lookup(const std::vector<std::string>& lines,
                                           const std::string& row, int col) {
    // Only the first line with a matching first field counts; "@0", an "@N" past the last line and
    // "@last" of no lines find nothing, and a lone "@" is looked up as a first field.
    const std::string* line = nullptr;
    if (row == "@last") {
      if (!lines.empty()) line = &lines.back();
    } else if (row.size() > 1 && row[0] == '@') {
      const int n = std::atoi(row.c_str() + 1);
      if (n >= 1 && n <= static_cast<int>(lines.size()))
        line = &lines[static_cast<std::size_t>(n) - 1];
    } else {
      for (const std::string& l : lines)
        if (splitFields(l)[0] == row) {
          line = &l;
          break;
        }
    }
    if (!line) return std::nullopt;
    // Column 0 is the whole line; columns count from 1, so "{out.csv P1 2}" is the second field of
    // the first line starting "P1,".
    if (col == 0) return *line;
    const std::vector<std::string> f = splitFields(*line);
    if (col > static_cast<int>(f.size())) return std::nullopt;
    return f[static_cast<std::size_t>(col) - 1];
  }

  // {FILE ROW} and {FILE ROW COL} replaced by the row's or the cell's text; "*" for ROW or COL
  // stands for `row` and `col` (the cell a check is looking at).
  std::string expandRefs(const std::string& s, const std::string& row = {},
                         const std::string& col = {}) const {
    // Text outside braces is copied; a "{" with no "}" after it ends the scan and the rest is
    // copied as it stands.
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
      const std::size_t open = s.find('{', i);
      if (open == std::string::npos) break;
      const std::size_t close = s.find('}', open);
      if (close == std::string::npos) break;
      out += s.substr(i, open - i);
      std::vector<std::string> w = words(s.substr(open + 1, close - open - 1));
      if (w.size() < 2 || w.size() > 3)
        throw CheckError("not a reference: " + s.substr(open, close - open + 1));
      // Only ROW and COL may be "*": checking row P1, column 3, "{base.csv * *}" reads row P1,
      // column 3 of base.csv.
      for (std::size_t k = 1; k < w.size(); ++k)
        if (w[k] == "*") w[k] = k == 1 ? row : col;
      // The file is read at each reference, so a file written by an earlier run is seen as it is
      // now.
      const auto text = readFile(w[0]);
      if (!text) throw CheckError(w[0] + ": cannot read the file");
      const auto v = lookup(splitLines(*text), w[1], w.size() == 3 ? std::atoi(w[2].c_str()) : 0);
      if (!v)
        throw CheckError(s.substr(open, close - open + 1) + ": no such row or cell in " + w[0]);
      out += *v;
      i = close + 1;
    }
    return out + s.substr(i);
  }

  // A value as text: surrounding double quotes removed, $names and references expanded.
  std::string textValue(const std::string& v) const {
    // Quotes let a value keep blanks at its ends, which readCases' trimming would otherwise drop;
    // variables are expanded before references, so a reference may name "$data/x.csv".
    std::string t = v;
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
    return expandRefs(expandVars(t));
  }

  // Each block line gets the same expansions as a value and ends with a line end: two lines give
  // "l1\nl2\n" and an empty block gives "".
  std::string blockText(const Entry& e) const {
    std::vector<std::string> lines;
    for (const std::string& l : e.block) lines.push_back(expandRefs(expandVars(l)));
    return joinLines(lines);
  }

  // Arguments: words separated by blanks; "..." keeps blanks inside one argument; a word with
  // "*" in its last part names the files that match it (sorted).
  std::vector<std::string> arguments(const std::string& value) const {
    // Counting braces keeps "{out.csv P1 2}" one word, blanks and all, until finish expands it.
    std::vector<std::string> out;
    std::string word;
    bool inWord = false, quoted = false, glob = false;
    int braces = 0;
    // Ends the current word: expands it and, when an unquoted '*' was seen and one survives
    // expansion, lists the folder before the file name and keeps the names that match.
    auto finish = [&] {
      if (!inWord) return;
      std::string w = expandRefs(expandVars(word));
      if (glob && w.find('*') != std::string::npos) {
        const fs::path p(w);
        const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
        const std::regex match(globRegex(p.filename().string()));
        std::vector<std::string> hits;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
          const std::string name = entry.path().filename().string();
          if (std::regex_match(name, match))
            hits.push_back(p.has_parent_path() ? (dir / name).generic_string() : name);
        }
        // A pattern that matches nothing is a failure rather than an argument passed to kvtc as
        // written.
        if (hits.empty()) throw CheckError("no file matches " + w);
        std::sort(hits.begin(), hits.end());
        out.insert(out.end(), hits.begin(), hits.end());
      } else {
        out.push_back(w);
      }
      word.clear();
      inWord = quoted = glob = false;
    };
    for (char ch : value) {
      // Quotes switch quoting and are not kept; they also start a word, so "" gives one empty
      // argument.
      if (ch == '"' && braces == 0) {
        quoted = !quoted;
        inWord = true;
        continue;
      }
      if ((ch == ' ' || ch == '\t') && !quoted && braces == 0) {
        finish();
        continue;
      }
      if (ch == '{') ++braces;
      if (ch == '}' && braces > 0) --braces;
      // A '*' inside quotes or braces is literal; only a bare one asks for file matching.
      if (ch == '*' && !quoted && braces == 0) glob = true;
      word += ch;
      inWord = true;
    }
    finish();
    return out;
  }

  // --- setup

  void write(const Entry& e) {
    if (!e.hasBlock || e.value.empty()) throw CheckError("write: FILE <<END ... END");
    writeFile(expandVars(e.value), blockText(e));
  }

  // copy: SOURCE TARGET [BYTES]: the file, or its first BYTES bytes.
  void copy(const Entry& e) {
    const std::vector<std::string> w = words(expandVars(e.value));
    if (w.size() < 2 || w.size() > 3) throw CheckError("copy: SOURCE TARGET [BYTES]");
    auto bytes = readFile(w[0]);
    if (!bytes) throw CheckError(w[0] + ": cannot read the file");
    // A BYTES above the file size copies the whole file; a BYTES that is no number makes stoul
    // throw, which run reports as a failure.
    if (w.size() == 3) bytes->resize(std::min<std::size_t>(bytes->size(), std::stoul(w[2])));
    writeFile(w[1], *bytes);
  }

  // mode: FILE OCTAL sets the file's permissions (the low nine bits).
  void mode(const Entry& e) {
    const std::vector<std::string> w = words(expandVars(e.value));
    if (w.size() != 2) throw CheckError("mode: FILE OCTAL");
    // replace sets exactly the given bits, so "mode: f 400" leaves f readable by its owner only; a
    // missing file makes fs::permissions throw.
    fs::permissions(w[0], static_cast<fs::perms>(std::stoul(w[1], nullptr, 8)),
                    fs::perm_options::replace);
  }

  // link: TARGET LINK makes LINK a symbolic link to TARGET (an old LINK is removed first).
  void link(const Entry& e) {
    const std::vector<std::string> w = words(expandVars(e.value));
    if (w.size() != 2) throw CheckError("link: TARGET LINK");
    std::error_code ec;
    // The error-code form ignores a missing LINK; create_symlink throws if the link still cannot
    // be made.
    fs::remove(w[1], ec);
    fs::create_symlink(w[0], w[1]);
  }

  // --- one run of kvtc and its checks

  int runKvtc(const std::vector<std::string>& args, const std::string& in) {
    std::string error;
    // Output goes through files in the working folder, overwritten by each run; a negative status
    // means kvtc could not be run at all, with the reason in `error`.
    const int rc = kvtcases::runProgram(kvtc_, args, in, ".kvtc-stdout", ".kvtc-stderr", error);
    if (rc < 0) throw std::runtime_error(error);
    // A missing output file reads as empty output.
    out_ = readFile(".kvtc-stdout").value_or("");
    err_ = readFile(".kvtc-stderr").value_or("");
    return rc;
  }

  void runOnce(const Case& c, const Entry& argsEntry) {
    // From here failures name the args line and its command.
    what_ = "case " + title_ + ": kvtc " + argsEntry.value;
    at_ = argsEntry.line;
    std::vector<std::string> args;
    std::string in;
    try {
      args = arguments(argsEntry.value);
      // Every stdin entry is looked at and the last one wins: a block is written to .kvtc-stdin, a
      // plain value must name an existing file; with none, `in` stays empty.
      for (const Entry& e : c.entries) {
        if (e.key != "stdin") continue;
        if (e.hasBlock) {
          writeFile(".kvtc-stdin", blockText(e));
          in = ".kvtc-stdin";
        } else {
          in = expandVars(e.value);
          if (!fs::is_regular_file(in)) throw CheckError("stdin: " + in + ": no such file");
        }
      }
      // Expanding arguments, preparing input and running share one try, so any of them failing is
      // one failure and no check of this run is made.
      rc_ = runKvtc(args, in);
    } catch (const std::exception& ex) {
      failCheck(ex.what());
      return;
    }
    for (const Entry& e : c.entries) {
      // Setup, input and then-head entries were used above or are read by then; all others are
      // checks, run in file order, each in its own try so one throwing check does not hide the
      // next.
      if (e.key == "args" || e.key == "stdin" || e.key == "write" || e.key == "copy" ||
          e.key == "then-head" || e.key == "mode" || e.key == "link")
        continue;
      at_ = e.line;
      try {
        check(c, e);
      } catch (const std::exception& ex) {
        failCheck(e.key + ": " + ex.what());
      }
    }
  }

  void check(const Case& c, const Entry& e) {
    const std::string& k = e.key;
    if (k == "exit") {
      // atoi reads a non-numeric expected status as 0.
      if (rc_ != std::atoi(e.value.c_str()))
        failCheck("exit status " + std::to_string(rc_) + ", expected " + e.value +
                  indented(err_, "stderr: "));
    } else if (k == "stdout" || k == "stderr") {
      const std::string& got = k == "stdout" ? out_ : err_;
      std::string want;
      // The expected text is the block, nothing for "empty", or else the contents of the named
      // file; the comparison is byte for byte, so line ends must match too.
      if (e.hasBlock) {
        want = blockText(e);
      } else if (e.value != "empty") {
        const auto file = readFile(expandVars(e.value));
        if (!file) throw CheckError(expandVars(e.value) + ": cannot read the file");
        want = *file;
      }
      if (got != want)
        failCheck(k + " differs" + indented(got, "got:      ") + indented(want, "expected: "));
    } else if (k == "stdout-has" || k == "stderr-has") {
      const std::string& got = k == "stdout-has" ? out_ : err_;
      // textValue expands $names and references, so "stdout-has: {prev.csv P1 2}" looks for a
      // value saved by an earlier run.
      const std::string want = textValue(e.value);
      if (got.find(want) == std::string::npos)
        failCheck((k == "stdout-has" ? "standard output" : "standard error") +
                  std::string(" lacks \"") + want + "\"" + indented(got, "    "));
    } else if (k == "stdout-matches" || k == "stderr-matches") {
      const std::string& got = k == "stdout-matches" ? out_ : err_;
      // The pattern is searched in each line on its own, so "^" and "$" anchor to a line; $names
      // inside it match literally.
      const std::regex re(expandVars(e.value, true));
      const std::vector<std::string> lines = splitLines(got);
      if (std::none_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return std::regex_search(l, re); }))
        failCheck(
            (k == "stdout-matches" ? "no line of standard output" : "no line of standard error") +
            std::string(" matches /") + e.value + "/" + indented(got, "    "));
    } else if (k == "stdout-fields") {
      // Each output line is cut to fields A-B and the result compared with the block as a whole;
      // lines without "," stay whole.
      const auto range = fieldRange(e.value);
      std::vector<std::string> cut;
      for (const std::string& l : splitLines(out_)) cut.push_back(cutFields(l, range));
      if (joinLines(cut) != blockText(e))
        failCheck("fields " + e.value + " differ" + indented(joinLines(cut), "got:      ") +
                  indented(blockText(e), "expected: "));
    } else if (k == "table") {
      checkTable(e.value);
    } else if (k == "cell") {
      checkCells(e.value);
    } else if (k == "save") {
      save(e.value);
    } else if (k == "same-as") {
      const std::string path = expandVars(e.value);
      const auto file = readFile(path);
      if (!file) throw CheckError(path + ": cannot read the file");
      // Output must equal the file exactly, such as one written by "save" in an earlier case.
      if (*file != out_) failCheck("standard output differs from " + path);
    } else if (k == "files-same") {
      const std::vector<std::string> w = words(expandVars(e.value));
      if (w.size() != 2) throw CheckError("files-same: A B");
      const auto a = readFile(w[0]), b = readFile(w[1]);
      // A file that cannot be read counts as differing.
      if (!a || !b || *a != *b) failCheck(w[0] + " and " + w[1] + " differ");
    } else if (k == "absent") {
      for (const std::string& f : words(expandVars(e.value)))
        if (fs::exists(f)) failCheck(f + " exists");
    } else if (k == "written") {
      for (const std::string& f : words(expandVars(e.value))) {
        std::error_code ec;
        // An empty file counts as not written, and so does a path that is a folder.
        if (!fs::is_regular_file(f, ec) || fs::file_size(f, ec) == 0)
          failCheck(f + " was not written");
      }
    } else if (k == "mode-is") {
      const std::vector<std::string> w = words(expandVars(e.value));
      if (w.size() != 2) throw CheckError("mode-is: FILE OCTAL");
      const auto want = static_cast<fs::perms>(std::stoul(w[1], nullptr, 8));
      // Only the nine permission bits are compared, e.g. "mode-is: f 600"; type and special bits
      // are masked off.
      const fs::perms got = fs::status(w[0]).permissions() & fs::perms::all;
      if (got != want) failCheck(w[0] + ": permissions changed");
    } else if (k == "link-is") {
      for (const std::string& f : words(expandVars(e.value)))
        if (!fs::is_symlink(fs::symlink_status(f))) failCheck(f + " is no longer a link");
    } else if (k == "then") {
      then(c, e);
    } else if (k == "check") {
      named(e.value);
    }
  }

  // table: HEADER [MINROWS]: the header line, rows with as many fields as it, at least MINROWS.
  void checkTable(const std::string& value) {
    // HEADER is one word, so the header may hold no blanks: "table: name,x,y 3" wants the first
    // line "name,x,y" and at least 3 more lines of three fields each.
    const std::vector<std::string> w = words(value);
    if (w.empty() || w.size() > 2) throw CheckError("table: HEADER [MINROWS]");
    const std::size_t min = w.size() == 2 ? std::stoul(w[1]) : 1;
    const std::vector<std::string> lines = splitLines(out_);
    const std::string first = lines.empty() ? std::string() : lines[0];
    if (first != w[0]) failCheck("header \"" + first + "\", expected \"" + w[0] + "\"");
    const std::size_t n = splitFields(w[0]).size();
    // Only the first row with the wrong number of fields is reported.
    for (std::size_t i = 1; i < lines.size(); ++i)
      if (splitFields(lines[i]).size() != n) {
        failCheck("row " + std::to_string(i) +
                  " has not the header's number of fields: " + lines[i]);
        break;
      }
    // The header is not a row; empty output gives 0 rows and fails both checks.
    const std::size_t rows = lines.empty() ? 0 : lines.size() - 1;
    if (rows < min)
      failCheck(std::to_string(rows) + " table rows, expected at least " + std::to_string(min));
  }

  // cell: ROWS COLS = EXPR [within TOL] | ROWS COLS > EXPR | ROWS COLS is TEXT
  // ROWS and COLS are lists separated by ","; every cell of standard output they name is checked.
  void checkCells(const std::string& value) {
    const std::vector<std::string> w = words(value);
    if (w.size() < 4) throw CheckError("cell: ROWS COLS (= EXPR [within TOL] | > EXPR | is TEXT)");
    const std::string& op = w[2];
    if (op != "=" && op != ">" && op != "is") throw CheckError("unknown comparison " + op);
    // The text after the operator, as written.
    std::size_t at = value.find(' ' + op + ' ');
    // The operator is found with a blank on each side, so the text after it keeps its own blanks,
    // e.g. "1 + {a.csv * *}".
    std::string rest = trimmed(value.substr(at + op.size() + 2));
    double tol = 0;
    if (op == "=") {
      // The last " within " splits off the tolerance, which must be a plain number; without it the
      // tolerance is 0 and the cell must match exactly.
      if (const std::size_t within = rest.rfind(" within "); within != std::string::npos) {
        const auto t = strictNumber(trimmed(rest.substr(within + 8)));
        if (!t) throw CheckError("within: not a number");
        tol = *t;
        rest = trimmed(rest.substr(0, within));
      }
    }
    const std::vector<std::string> lines = splitLines(out_);
    // Every ROW is paired with every COL, so "cell: P1,P2 2,3 = 0" checks four cells; a missing
    // cell is one failure and the loop goes on.
    for (const std::string& row : splitFields(w[0]))
      for (const std::string& col : splitFields(w[1])) {
        const auto got = lookup(lines, row, std::atoi(col.c_str()));
        const std::string where = "cell " + row + "," + col;
        if (!got) {
          failCheck(where + ": no such cell in standard output");
          continue;
        }
        if (op == "is") {
          // "is" compares exact text; its references are expanded without this cell's ROW and COL.
          const std::string want = textValue(std::string(rest));
          if (*got != want) failCheck(where + " is \"" + *got + "\", expected \"" + want + "\"");
          continue;
        }
        // For "=" and ">", "*" stands for this cell and the text is evaluated: with "= {base.csv *
        // *} + 0.5 within 0.001", cell P1,2 must lie within 0.001 of base.csv's P1,2 plus 0.5.
        const double want = evaluate(expandRefs(expandVars(rest), row, col));
        const auto a = strictNumber(*got);
        // The tests are written negated so a NaN on either side fails; a cell that is no strict
        // number fails too.
        if (op == "=" && (!a || !(std::fabs(*a - want) <= tol)))
          failCheck(where + " is \"" + *got + "\", expected " + numText(want) + " within " +
                    numText(tol));
        if (op == ">" && (!a || !(*a > want)))
          failCheck(where + " is \"" + *got + "\", expected a number above " + numText(want));
      }
  }

  // Arithmetic on numbers: + - * / and parentheses.
  static double evaluate(const std::string& text) {
    // Recursive descent: expr handles + and -, term * and /, factor numbers, unary minus and
    // parentheses; "2 - 3 * (1 + 1)" gives -4 and "8 / 2 / 2" groups from the left to 2.
    std::size_t i = 0;
    // Only spaces are skipped; a tab is read as part of no number and fails.
    auto skip = [&] {
      while (i < text.size() && text[i] == ' ') ++i;
    };
    std::function<double()> expr, term, factor;
    factor = [&]() -> double {
      skip();
      if (i < text.size() && text[i] == '-') {
        ++i;
        return -factor();
      }
      if (i < text.size() && text[i] == '(') {
        ++i;
        const double v = expr();
        skip();
        if (i >= text.size() || text[i] != ')') throw CheckError("missing ) in " + text);
        ++i;
        return v;
      }
      // The number's extent is digits, '.', an 'e' not in first place and a sign right after it;
      // strictNumber then decides, so "1.2.3" or a leading '+' fails.
      std::size_t j = i;
      while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) ||
                                 text[j] == '.' || ((text[j] == 'e' || text[j] == 'E') && j > i) ||
                                 ((text[j] == '-' || text[j] == '+') && j > i &&
                                  (text[j - 1] == 'e' || text[j - 1] == 'E'))))
        ++j;
      const auto v = strictNumber(text.substr(i, j - i));
      if (!v) throw CheckError("not a number at \"" + text.substr(i) + "\" in " + text);
      i = j;
      return *v;
    };
    term = [&]() -> double {
      double v = factor();
      for (;;) {
        skip();
        if (i < text.size() && (text[i] == '*' || text[i] == '/')) {
          const char op = text[i++];
          const double r = factor();
          v = op == '*' ? v * r : v / r;
        } else {
          return v;
        }
      }
    };
    expr = [&]() -> double {
      double v = term();
      for (;;) {
        skip();
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
          const char op = text[i++];
          const double r = term();
          v = op == '+' ? v + r : v - r;
        } else {
          return v;
        }
      }
    };
    const double v = expr();
    skip();
    // Text left after a whole expression, such as the "3" of "2 3", is an error rather than
    // ignored.
    if (i != text.size()) throw CheckError("cannot read \"" + text.substr(i) + "\" in " + text);
    return v;
  }

  // save: FILE [skip N] [fields A-B]: standard output into a file, without its first N lines
  // and cut to some fields when asked.
  void save(const std::string& value) {
    // $names are expanded in the whole value first; options come as word pairs after FILE.
    const std::vector<std::string> w = words(expandVars(value));
    if (w.empty()) throw CheckError("save: FILE [skip N] [fields A-B]");
    std::size_t skip = 0;
    std::optional<std::pair<int, int>> range;
    for (std::size_t i = 1; i + 1 < w.size(); i += 2) {
      if (w[i] == "skip")
        skip = std::stoul(w[i + 1]);
      else if (w[i] == "fields")
        range = fieldRange(w[i + 1]);
      else
        throw CheckError("save: unknown word " + w[i]);
    }
    std::vector<std::string> lines = splitLines(out_);
    // A skip larger than the output leaves nothing, so an empty file is written.
    lines.erase(lines.begin(),
                lines.begin() + static_cast<std::ptrdiff_t>(std::min(skip, lines.size())));
    if (range)
      for (std::string& l : lines) l = cutFields(l, *range);
    // E.g. "save: pts.csv skip 1 fields 1-3" drops a header line and keeps name,x,y of each row.
    writeFile(w[0], joinLines(lines));
  }

  // then: ARGS: the head file (then-head) followed by standard output, given to kvtc ARGS,
  // which must succeed.
  void then(const Case& c, const Entry& e) {
    // If there are several then-head entries, the last one's file is used.
    std::string head;
    for (const Entry& h : c.entries)
      if (h.key == "then-head") {
        const auto file = readFile(expandVars(h.value));
        if (!file) throw CheckError(expandVars(h.value) + ": cannot read the file");
        head = *file;
      }
    // Each then gets its own file, then-1.txt, then-2.txt and so on, which stays in the working
    // folder for later cases.
    const std::string work = "then-" + std::to_string(++thenCount_) + ".txt";
    writeFile(work, head + out_);
    std::vector<std::string> args = arguments(e.value);
    args.push_back(work);
    // The run below overwrites out_ and err_; the copies are put back afterwards so later checks
    // of this entry see the first run's output.
    const std::string out = out_, err = err_;
    const int rc = runKvtc(args, {});
    if (rc != 0)
      failCheck("kvtc " + e.value + " " + work + " exited with " + std::to_string(rc) +
                indented(out_, "stdout: ") + indented(err_, "stderr: "));
    out_ = out;
    err_ = err;
  }

  // --- named checks

  void named(const std::string& value) {
    // arguments() lets named checks take quoted words, references and file patterns.
    const std::vector<std::string> w = arguments(value);
    if (w.empty()) throw CheckError("check: NAME ...");
    const std::vector<std::string> a(w.begin() + 1, w.end());
    if (w[0] == "transverse-mercator") return transverseMercator(a);
    if (w[0] == "geocentric") return geocentric(a);
    if (w[0] == "parts-in-order") return partsInOrder(a);
    if (w[0] == "parts-as-listed") return partsAsListed(a);
    if (w[0] == "python") return python(a);
    throw CheckError("unknown check " + w[0]);
  }

  // Runs a tool of GeographicLib on lines of input; nothing when it is not installed.
  std::optional<std::vector<std::vector<double>>> geographicLib(
      const std::string& tool, const std::vector<std::string>& args,
      const std::vector<std::string>& input) {
    // Input and output pass through files in the working folder, one line per point.
    writeFile(".tool-stdin", joinLines(input));
    std::string error;
    const int rc =
        kvtcases::runProgram(tool, args, ".tool-stdin", ".tool-stdout", ".tool-stderr", error);
    // Only a tool that could not be started is skipped, with a note and no failure; one that runs
    // and fails is a failure.
    if (rc < 0) {
      std::cout << "note: " << tool << " (geographiclib-tools) missing, " << what_
                << ": values not compared\n";
      return std::nullopt;
    }
    if (rc != 0) throw CheckError(tool + " failed: " + readFile(".tool-stderr").value_or(""));
    std::vector<std::vector<double>> rows;
    // Every word of every answer line must be a strict number; lines may carry more numbers than
    // the caller reads.
    for (const std::string& l : splitLines(readFile(".tool-stdout").value_or(""))) {
      std::vector<double> r;
      for (const std::string& x : words(l)) {
        const auto v = strictNumber(x);
        if (!v) throw CheckError(tool + " wrote \"" + l + "\"");
        r.push_back(*v);
      }
      rows.push_back(r);
    }
    // Answers pair with points by position, so a differing line count is an error.
    if (rows.size() != input.size()) throw CheckError(tool + " did not answer every line");
    return rows;
  }

  void near(const std::string& row, int col, double want, double tol) {
    // A missing cell or non-number fails, and so does a NaN through the negated test; the expected
    // value prints with six decimals.
    const auto got = lookup(splitLines(out_), row, col);
    const auto a = got ? strictNumber(*got) : std::nullopt;
    if (!a || !(std::fabs(*a - want) <= tol))
      failCheck("cell " + row + "," + std::to_string(col) + " is \"" + got.value_or("") +
                "\", expected " + fixedText(want, 6) + " within " + numText(tol));
  }

  // transverse-mercator POINTS LON0 A 1/F K: the grid coordinates on standard output (name,x,y)
  // of the points (name,d.mmss latitude,d.mmss longitude[,...]) are GeographicLib's exact
  // transverse Mercator ones (x north, y east + 500 km) to 0.1 mm.
  void transverseMercator(const std::vector<std::string>& a) {
    if (a.size() != 5) throw CheckError("transverse-mercator POINTS LON0 A 1/F K");
    const auto pts = readPoints(a[0], 2);
    std::vector<std::string> input;
    // Latitude then longitude in decimal degrees with 12 decimals, far finer than the tolerance
    // compared.
    for (const auto& p : pts)
      input.push_back(fixedText(dmsDegrees(p.second[0]), 12) + " " +
                      fixedText(dmsDegrees(p.second[1]), 12));
    const auto r =
        geographicLib("TransverseMercatorProj", {"-l", a[1], "-e", a[2], a[3], "-k", a[4]}, input);
    if (!r) return;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      // The tool's second number is compared with column 2 (x) and its first plus 500000 with
      // column 3 (y).
      near(pts[i].first, 2, (*r)[i].at(1), 0.0001);
      near(pts[i].first, 3, (*r)[i].at(0) + 500000.0, 0.0001);
    }
  }

  // geocentric POINTS A 1/F: the geocentric X,Y,Z on standard output of the points (name,d.mmss
  // latitude,d.mmss longitude,height) are GeographicLib's to 0.1 mm.
  void geocentric(const std::vector<std::string>& a) {
    if (a.size() != 3) throw CheckError("geocentric POINTS A 1/F");
    const auto pts = readPoints(a[0], 3);
    std::vector<std::string> input;
    // Each point's third value is its height, passed as written.
    for (const auto& p : pts)
      input.push_back(fixedText(dmsDegrees(p.second[0]), 12) + " " +
                      fixedText(dmsDegrees(p.second[1]), 12) + " " + numText(p.second.at(2)));
    const auto r = geographicLib("CartConvert", {"-e", a[1], a[2]}, input);
    if (!r) return;
    // Columns 2 to 4 of the point's row are compared with the tool's three numbers in turn.
    for (std::size_t i = 0; i < pts.size(); ++i)
      for (int k = 0; k < 3; ++k)
        near(pts[i].first, k + 2, (*r)[i].at(static_cast<std::size_t>(k)), 0.0001);
  }

  // Lines name,v1,v2,... with at least `values` numbers.
  static std::vector<std::pair<std::string, std::vector<double>>> readPoints(
      const std::string& path, std::size_t values) {
    // Every line, header or blank ones included, must hold a name and at least `values` numbers,
    // or the check throws; extra numbers are kept.
    const auto text = readFile(path);
    if (!text) throw CheckError(path + ": cannot read the file");
    std::vector<std::pair<std::string, std::vector<double>>> pts;
    for (const std::string& l : splitLines(*text)) {
      const std::vector<std::string> f = splitFields(l);
      if (f.size() < 1 + values)
        throw CheckError(path + ": fewer than " + std::to_string(values) + " values: " + l);
      std::vector<double> v;
      for (std::size_t i = 1; i < f.size(); ++i) {
        const auto x = strictNumber(f[i]);
        if (!x) throw CheckError(path + ": not a number in " + l);
        v.push_back(*x);
      }
      pts.push_back({f[0], v});
    }
    return pts;
  }

  // parts-in-order FILE: standard output is `project list --table` of FILE; the parts lie one
  // after another inside the file.
  void partsInOrder(const std::vector<std::string>& a) {
    if (a.size() != 1) throw CheckError("parts-in-order FILE");
    std::error_code ec;
    // Sizes and offsets are compared as doubles, the form strictNumber gives the table's numbers
    // in.
    const auto size = static_cast<double>(fs::file_size(a[0], ec));
    if (ec) throw CheckError(a[0] + ": " + ec.message());
    const std::vector<std::string> lines = splitLines(out_);
    double end = 0;
    // The table's header is skipped; field 2 of a row is taken as the part's offset and field 3 as
    // its length.
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::vector<std::string> f = splitFields(lines[i]);
      const auto offset = f.size() > 2 ? strictNumber(f[1]) : std::nullopt;
      const auto length = f.size() > 2 ? strictNumber(f[2]) : std::nullopt;
      // In a 200-byte file, parts 0+100 and 100+50 pass, gaps are allowed, and a next part at 120
      // fails as it starts before 150; the first bad row ends the check.
      if (!offset || !length || *offset < end || *offset + *length > size) {
        failCheck("parts overlap or run past the end of the file at: " + lines[i]);
        return;
      }
      end = *offset + *length;
    }
  }

  // parts-as-listed LIST DIR: standard output (of project unpack) names one file a part of the
  // list LIST (`project list --table`), and the files in DIR, in name order, are as long as
  // the parts listed.
  void partsAsListed(const std::vector<std::string>& a) {
    if (a.size() != 2) throw CheckError("parts-as-listed LIST DIR");
    const auto list = readFile(a[0]);
    if (!list) throw CheckError(a[0] + ": cannot read the file");
    const std::vector<std::string> rows = splitLines(*list);
    // The list's header line is no part.
    const std::size_t parts = rows.empty() ? 0 : rows.size() - 1;
    if (splitLines(out_).size() != parts) failCheck("not one file per part");
    std::vector<fs::path> files;
    std::error_code ec;
    // A missing DIR sets ec and gives no files, which the count below reports.
    for (const auto& entry : fs::directory_iterator(a[1], ec)) files.push_back(entry.path());
    // Sorting by path puts files in name order, so the i-th file is set against the part whose
    // first field is i+1, its length in field 3.
    std::sort(files.begin(), files.end());
    if (files.size() != parts)
      failCheck(std::to_string(files.size()) + " files in " + a[1] + ", " + std::to_string(parts) +
                " parts listed");
    for (std::size_t i = 0; i < files.size() && i < parts; ++i) {
      const auto length = lookup(rows, std::to_string(i + 1), 3);
      const auto size = static_cast<double>(fs::file_size(files[i], ec));
      // Comparing the optional with the size, a missing or non-numeric length never equals it.
      if (!length || strictNumber(*length) != size)
        failCheck("part " + std::to_string(i + 1) + ": " + files[i].generic_string() +
                  " has not the listed length");
    }
  }

  // python SCRIPT ARGS...: a checking script run by Debian's python (another python may come
  // first on the search path); exit status 77 means it could not check (a note is printed).
  void python(const std::vector<std::string>& a) {
    if (a.empty()) throw CheckError("python SCRIPT ARGS...");
    const std::string py = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    std::string error;
    // The script gets no standard input; its output goes to files in the working folder.
    const int rc = kvtcases::runProgram(py, a, {}, ".tool-stdout", ".tool-stderr", error);
    const std::string out = readFile(".tool-stdout").value_or("");
    // A python that cannot start, or a script exiting 77, is only noted, with the script's trimmed
    // output as the reason; the check then passes.
    if (rc < 0 || rc == 77) {
      std::cout << "note: " << what_ << ": " << (rc < 0 ? error : trimmed(out))
                << ", not checked\n";
      return;
    }
    if (rc != 0)
      failCheck(a[0] + " failed" + indented(out, "    ") +
                indented(readFile(".tool-stderr").value_or(""), "    "));
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: kvtc_cases KVTC SOURCE_DIR WORK_DIR CASES_FILE\n";
    return 2;
  }
  // Paths are made absolute before the current folder changes, so relative command-line paths keep
  // naming the same files; WORK_DIR is taken relative to the starting folder.
  const fs::path kvtc = fs::absolute(argv[1]), source = fs::absolute(argv[2]), work = argv[3];
  const fs::path casesFile = fs::absolute(argv[4]);
  std::vector<Case> cases;
  try {
    cases = readCases(casesFile.string());
  } catch (const CaseFileError& e) {
    std::cerr << e.what() << '\n';
    return 2;
  }
  // Each call overwrites ec, so the test below sees whether entering WORK_DIR worked; if not, no
  // case runs.
  std::error_code ec;
  // Emptying WORK_DIR keeps files of an earlier run away from the cases.
  fs::remove_all(work, ec);
  fs::create_directories(work, ec);
  fs::current_path(work, ec);
  if (ec) {
    std::cerr << work.string() << ": " << ec.message() << '\n';
    return 2;
  }
  // The runner gets the file name alone, so messages read "NAME:LINE: ...".
  Runner runner(kvtc.string(), source, casesFile.filename().string());
  // One runner for all cases: failures add up, and the working folder with its files carries over
  // from case to case.
  for (const Case& c : cases) runner.run(c);
  // The group is the case file's name without its extension.
  const std::string group = casesFile.stem().string();
  if (runner.failures() > 0) {
    std::cerr << group << ": " << runner.failures() << " check(s) failed\n";
    return 1;
  }
  std::cout << group << ": " << cases.size() << " cases, all checks passed\n";
  return 0;
}
