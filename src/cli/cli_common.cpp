/*
 * Parses each verb's command line against its option table, answers typed lookups with the table's
 * defaults, and reads input files or standard input under a size cap. parseArgs first removes word
 * options from a copy of the arguments, then sorts the rest into positional arguments, valued
 * options and flags. The returned Args keeps the table, so setting, number and integer can fall
 * back on its defaults. Once installOutputGuard has run, standard output passes through
 * GuardedOutput, which holds text back line by line and stops at the first line with a non-finite
 * number. finishOutput has to run last: it flushes that buffer and turns its state into an exit
 * code.
 */
#include "cli/cli_common.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <utility>

#include "foundations/numtext.h"
#include "foundations/utf8.h"
#include "foundations/fields.h"
#include "foundations/text_file.h"

namespace kvt::cli {

bool Args::has(const std::string& name) const {
  // Word options are kept in `words`, not here, so this never sees them; hasWord asks for those.
  return values.count(name) > 0 || std::find(flags.begin(), flags.end(), name) != flags.end();
}

bool Args::hasWord(const std::string& name, const std::string& word) const {
  // parseArgs stores each word option as name and word joined by one blank, so the lookup has to
  // build that same text.
  return std::find(words.begin(), words.end(), name + ' ' + word) != words.end();
}

std::string Args::value(const std::string& name, const std::string& fallback) const {
  auto it = values.find(name);
  return it == values.end() ? fallback : it->second;
}

namespace {

// The entry of `name` in the table (a word entry never); nullptr when there is none.
const Option* optionOf(Options options, std::string_view name) {
  // Word entries are skipped, so once takeWord has removed its pair, a leftover "--name" of a
  // word-only option is reported as unknown.
  for (const Option& o : options)
    if (o.name == name && !o.word) return &o;
  return nullptr;
}

// The table's default of `name`; a verb asking for one its table does not give is a fault of
// the program, not of the call.
std::string tableDefault(Options options, const std::string& name) {
  const Option* o = optionOf(options, name);
  // An empty def counts as no default; the exception is a logic_error so it is not reported as a
  // user's usage mistake.
  if (o == nullptr || o->def.empty())
    throw std::logic_error("kvtc: option --" + name + " has no default in its table");
  return std::string(o->def);
}

}  // namespace

std::string Args::setting(const std::string& name) const {
  auto it = values.find(name);
  // Only an absent option falls back to the table; a value given as empty text is returned as it
  // is.
  return it == values.end() ? tableDefault(options, name) : it->second;
}

double Args::number(const std::string& name, double fallback) const {
  auto it = values.find(name);
  if (it == values.end()) return fallback;
  double v = 0;
  if (!tryTxtToFloat(it->second, v))
    throw UsageError("--" + name + ": not a number: " + it->second);
  return v;
}

double Args::number(const std::string& name) const {
  // A given value goes through the fallback overload, so a bad user value is a UsageError while a
  // bad table default below is a logic_error.
  if (values.count(name) > 0) return number(name, 0.0);
  double v = 0;
  const std::string def = tableDefault(options, name);
  if (!tryTxtToFloat(def, v)) throw std::logic_error("kvtc: --" + name + ": default " + def);
  return v;
}

int Args::integer(const std::string& name, int fallback) const {
  auto it = values.find(name);
  if (it == values.end()) return fallback;
  // Only an optional leading minus followed by digits passes, after trimming: " -12 " is read as
  // -12, while "-", "+5", "3.0" and "1e3" are rejected.
  const std::string t = trim(it->second);
  bool ok = !t.empty();
  for (size_t i = 0; i < t.size() && ok; ++i)
    ok = (t[i] >= '0' && t[i] <= '9') || (i == 0 && t[i] == '-' && t.size() > 1);
  if (!ok) throw UsageError("--" + name + ": not an integer: " + it->second);
  return txtToInt(t);
}

int Args::integer(const std::string& name) const {
  if (values.count(name) > 0) return integer(name, 0);
  // The table default is not checked digit by digit; it goes straight to txtToInt.
  return txtToInt(tableDefault(options, name));
}

namespace {

// Takes the first "--name word" or "--name=word" out of `argv`; true when it was there.
bool takeWord(std::vector<std::string>& argv, const std::string& name, const std::string& word) {
  const std::string flag = "--" + name;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    // The iterator is made fresh on each pass and each erase is followed by an immediate return,
    // so no iterator is used after an erase.
    const auto at = argv.begin() + static_cast<std::ptrdiff_t>(i);
    if (argv[i] == flag + "=" + word) {
      argv.erase(at);
      return true;
    }
    // The separate form needs the very next argument to equal the word; "--table points" is left
    // alone when the word is "observations" and is then read as an ordinary option.
    if (argv[i] == flag && i + 1 < argv.size() && argv[i + 1] == word) {
      argv.erase(at, at + 2);
      return true;
    }
  }
  return false;
}

}  // namespace

Args parseArgs(const std::vector<std::string>& args, Options options) {
  Args a;
  a.options = options;
  // A copy, because takeWord erases the pairs it finds.
  std::vector<std::string> argv = args;
  // Word pairs go first so that "--name word" is read neither as a valued option nor as a
  // positional word; each word option is taken out at most once.
  for (const Option& o : options)
    if (o.word && takeWord(argv, std::string(o.name), std::string(o.arg)))
      a.words.push_back(std::string(o.name) + ' ' + std::string(o.arg));
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string& s = argv[i];
    // "-" (standard input), "--" and single-dash arguments are all positional.
    if (s.size() <= 2 || s.compare(0, 2, "--") != 0) {
      a.positional.push_back(s);
      continue;
    }
    std::string name = s.substr(2);
    std::string val;
    bool inlineValue = false;
    // The split is at the first '=', so "--stable=a=b" gives the value "a=b".
    if (auto eq = name.find('='); eq != std::string::npos) {
      val = name.substr(eq + 1);
      name = name.substr(0, eq);
      inlineValue = true;
    }
    const Option* o = optionOf(options, name);
    if (o != nullptr && !o->arg.empty()) {
      if (!inlineValue) {
        if (i + 1 >= argv.size()) throw UsageError("option --" + name + " needs a value");
        // The next argument is taken even when it starts with "--": "--alpha --scale" sets alpha
        // to "--scale".
        val = argv[++i];
      }
      // A repeated option keeps its last value.
      a.values[name] = val;
    } else if (o != nullptr && !inlineValue) {
      a.flags.push_back(name);
    } else {
      // A flag written with "=value" ends up here as well, as an unknown option.
      throw UsageError("unknown option: " + s);
    }
  }
  return a;
}

std::string optionsHelp(Options options, std::size_t column) {
  std::string out;
  const std::string indent(column, ' ');
  for (const Option& o : options) {
    std::string head = "  --" + std::string(o.name);
    if (!o.arg.empty()) head += ' ' + std::string(o.arg);
    // With column 18, "  --alpha A" (11 characters) gets 7 blanks; a head of 18 or more characters
    // gets two blanks instead.
    head += head.size() < column ? std::string(column - head.size(), ' ') : "  ";
    std::string text(o.help);
    if (!o.def.empty()) {
      // No blank is added when the help ends in a line break, so the default then lands on an
      // indented continuation line.
      if (!text.empty() && text.back() != '\n') text += ' ';
      text += "(default " + std::string(o.def) + ")";
    }
    out += head;
    for (char c : text) {
      out += c;
      // Each line break in the help is followed by the indent, so continuation lines line up with
      // the column.
      if (c == '\n') out += indent;
    }
    out += '\n';
  }
  return out;
}

double positiveNumber(const Args& a, const std::string& name, double fallback) {
  const double v = a.number(name, fallback);
  // The negated comparison also rejects NaN; isfinite rejects the infinities.
  if (!std::isfinite(v) || !(v > 0.0))
    throw UsageError("--" + name + ": expected a positive number");
  return v;
}

double positiveNumber(const Args& a, const std::string& name) {
  const double v = a.number(name);
  if (!std::isfinite(v) || !(v > 0.0))
    throw UsageError("--" + name + ": expected a positive number");
  return v;
}

int robustScheme(const Args& a) {
  // Absent gives 0, the same as scheme 0, which is why callers check for --robust first.
  const int scheme = a.integer("robust", 0);
  if (scheme < 0 || scheme > 4) throw UsageError("--robust: expected a scheme from 0 to 4");
  return scheme;
}

double robustTimes(const Args& a) {
  // An absent --times is checked first, so a run without --robust and without --times passes.
  if (!a.has("times")) return 0.0;
  if (!a.has("robust")) throw UsageError("--times needs --robust");
  return positiveNumber(a, "times", 0.0);
}

const std::string& oneInputFile(const Args& a) {
  // "-" counts as the one file.
  if (a.positional.size() != 1) throw UsageError("expected one input file (- for standard input)");
  return a.positional[0];
}

InputError::InputError(TinputError e) : UsageError(inputErrorText(e)), error(std::move(e)) {}

namespace {

// Reads `in` to its end into `bytes`; false when more than kMaxInputBytes arrive.
bool readLimited(std::istream& in, std::string& bytes) {
  char buf[1 << 16];
  // A short last read sets failbit and ends the loop, but gcount still reports the bytes it
  // delivered.
  while (in) {
    in.read(buf, sizeof buf);
    const std::streamsize n = in.gcount();
    if (n <= 0) break;
    // The limit is checked before appending: exactly kMaxInputBytes is accepted, while one byte
    // more returns false.
    if (bytes.size() + static_cast<std::size_t>(n) > kMaxInputBytes) return false;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

std::filesystem::path utf8Path(const std::string& utf8) {
  // Building from u8string makes the bytes read as UTF-8 instead of the platform's narrow
  // encoding.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

std::string readInputBytes(const std::string& path) {
  std::string bytes;
  bool whole = true;
  try {
    if (path == "-") {
      whole = readLimited(std::cin, bytes);
      // Only a hard error (badbit) is reported; end of input is the normal way out of the loop.
      if (std::cin.bad()) throw InputError({inputName(path), 0, "read error"});
    } else {
      std::error_code ec;
      // The error_code form keeps a failed status query from throwing; the open below then reports
      // the file.
      if (std::filesystem::is_directory(utf8Path(path), ec))
        throw InputError({path, 0, "是一个文件夹，不是文件"});
      std::ifstream f(utf8Path(path), std::ios::binary);
      if (!f) throw InputError({path, 0, "cannot open the file"});
      whole = readLimited(f, bytes);
      if (f.bad()) throw InputError({path, 0, "read error"});
    }
  } catch (const std::ios_base::failure&) {
    throw InputError({inputName(path), 0, "read error"});
  }
  // Read errors are thrown first, so they take precedence over the size message.
  if (!whole) throw InputError({inputName(path), 0, "input larger than 1 GB; reading stopped"});
  return bytes;
}

std::vector<std::string> readInputLines(const std::string& path) {
  return splitLines(decodeText(readInputBytes(path)));
}

void noData(const std::string& path) { throw InputError({inputName(path), 0, "no data"}); }

void refuseSameFile(const std::string& input, const std::string& output, const std::string& what) {
  // Standard streams have no path to compare, so "-" on either side is never refused.
  if (input == "-" || output == "-") return;
  std::error_code e1, e2;
  const std::filesystem::path a = utf8Path(input), b = utf8Path(output);
  // equivalent is called only when both files exist, and it catches hard links and differently
  // spelled paths.
  bool same = std::filesystem::exists(a, e1) && std::filesystem::exists(b, e2) &&
              std::filesystem::equivalent(a, b, e1);
  if (!same) {
    // For an output that does not exist yet, this compares normalised absolute paths;
    // weakly_canonical resolves the part of the path that exists.
    const auto full = [](const std::filesystem::path& p, std::error_code& ec) {
      return std::filesystem::weakly_canonical(std::filesystem::absolute(p, ec), ec)
          .lexically_normal();
    };
    const std::filesystem::path ca = full(a, e1), cb = full(b, e2);
    // Any filesystem error leaves `same` false, so the output is let through.
    same = !e1 && !e2 && ca == cb;
  }
  if (same) throw UsageError(output + ": the output file is " + what + " " + input);
}

std::string csvField(const std::string& text) {
  // Example: a"b,c becomes "a""b,c" with the outer quotes added.
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

std::string csvLine(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += csvField(fields[i]);
  }
  return out;
}

bool isNonFiniteText(std::string_view t) { return kvt::isNonFiniteText(t); }

namespace {

// True when the line holds a number that is not finite, in any word of it ("限差:infmm",
// "Fx(mm)=inf"). A bare "nan" or "inf" in the first field of a comma-separated line is a
// point's name and does not count.
bool lineHasNonFinite(std::string_view line) { return !findNonFiniteWord(line, true).empty(); }

// No put area is ever set, so every character reaches overflow or xsputn, and put gathers it into
// the current line.
class GuardedOutput : public std::streambuf {
 public:
  explicit GuardedOutput(std::streambuf* target) : target_(target) {}
  long badLine() const { return badLine_; }
  bool writeFailed() const { return writeFailed_; }

 protected:
  int_type overflow(int_type c) override {
    // EOF here is not a character; returning not_eof reports success without writing anything.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    put(traits_type::to_char_type(c));
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    // This always reports all n characters as written, so std::cout stays good; a held-back line
    // or a failed write shows up only through badLine and writeFailed.
    for (std::streamsize i = 0; i < n; ++i) put(s[i]);
    return n;
  }
  int sync() override {
    // A flush mid-line passes the partial text on and checks it by itself; the line count does not
    // advance.
    pass(false);
    if (!writeFailed_ && target_->pubsync() != 0) writeFailed_ = true;
    return writeFailed_ ? -1 : 0;
  }

 private:
  void put(char c) {
    line_ += c;
    if (c == '\n') pass(true);
  }
  // Hands the pending text on when it holds no non-finite number; a whole line counts.
  void pass(bool wholeLine) {
    if (line_.empty()) return;
    // badLine_ is 1-based: after 3 whole lines, a bad 4th line records 4. Once it is set, every
    // later piece of text is dropped.
    if (badLine_ == 0 && lineHasNonFinite(line_)) badLine_ = lines_ + 1;
    if (badLine_ == 0 && !writeFailed_) {
      const auto n = static_cast<std::streamsize>(line_.size());
      // A short write marks the failure and stops all later writes.
      if (target_->sputn(line_.data(), n) != n) writeFailed_ = true;
    }
    if (wholeLine) ++lines_;
    line_.clear();
  }

  std::streambuf* target_;
  std::string line_;
  long lines_ = 0;
  long badLine_ = 0;
  bool writeFailed_ = false;
};

// Stays null until installOutputGuard runs; finishOutput then checks only the state of std::cout.
GuardedOutput* guard = nullptr;

}  // namespace

void installOutputGuard() {
  // Never destroyed: the standard streams are flushed at exit after every static object of this
  // program is gone, and std::cout still writes through the guard then.
  guard = new GuardedOutput(std::cout.rdbuf());
  // The guard writes to the buffer std::cout used before.
  std::cout.rdbuf(guard);
}

int finishOutput(const std::string& who) {
  // The flush runs sync, so a final line without a line end is checked before badLine is read.
  std::cout.flush();
  // A non-finite value is reported ahead of a write error.
  if (guard != nullptr && guard->badLine() > 0) {
    std::cerr << who << ": standard output:" << guard->badLine()
              << ": a value is not a finite number (nan or inf); output stopped there\n";
    return exitFailed;
  }
  if (!std::cout || (guard != nullptr && guard->writeFailed())) {
    std::cerr << who << ": standard output: write error\n";
    return exitFailed;
  }
  return exitOk;
}

std::string inputName(const std::string& path) { return path == "-" ? "standard input" : path; }

void badInput(const std::string& path, int line, const std::string& text) {
  throw InputError({inputName(path), line, text});
}

void printInputError(const TinputError& e) { std::cerr << inputErrorText(e) << '\n'; }

int printInputErrors(const std::string& file, TinputErrors records) {
  // records is taken by value, so filling in the file name leaves the caller's copy unchanged.
  setInputFile(records, file);
  for (const TinputError& e : records) printInputError(e);
  return hasInputErrors(records) ? exitUsage : exitOk;
}

void printLines(std::ostream& os, const std::vector<std::string>& lines) {
  for (const std::string& l : lines) os << l << '\n';
}

int computationFailed(const std::vector<std::string>& report, bool table) {
  // Under --table the report goes to standard error so that standard output holds only the table.
  printLines(table ? std::cerr : std::cout, report);
  return exitFailed;
}

bool readNamedPoints(const std::string& file, std::vector<std::pair<std::string, coor_2>>& points,
                     TinputErrors& errors) {
  // The result counts only errors added by this call; errors already in `errors` do not affect it.
  const std::size_t before = errors.size();
  const std::vector<std::string> lines = readInputLines(file);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string t = trim(lines[i]);
    if (t.empty()) continue;
    const TStrings f = splitAuto(t);
    // Line numbers are 1-based and count blank lines, because i indexes every decoded line.
    const int n = static_cast<int>(i) + 1;
    double x = 0.0, y = 0.0;
    // The checks run in order (fields, numbers, range, repeated name), so a line gets at most one
    // error.
    if (f.size() < 3 || trim(f[0]).empty()) {
      errors.push_back({file, n, "点名,X,Y数据不足:" + t});
    } else if (!tryTxtToFloat(trim(f[1]), x) || !tryTxtToFloat(trim(f[2]), y) ||
               !std::isfinite(x) || !std::isfinite(y)) {
      errors.push_back({file, n, "坐标不是有效数值:" + t});
    } else if (!withinSurveyRange(x) || !withinSurveyRange(y)) {
      errors.push_back({file, n, "坐标超出范围:" + t});
    } else {
      bool repeated = false;
      // Points already in `points` before the call count too; with sameText, "a1" after "A1" is
      // reported as a repeat.
      for (const auto& p : points) repeated = repeated || sameText(p.first, trim(f[0]));
      if (repeated)
        errors.push_back({file, n, "点名重复:" + t});
      else
        points.push_back({trim(f[0]), {x, y}});
    }
  }
  return errors.size() == before;
}

}  // namespace kvt::cli
