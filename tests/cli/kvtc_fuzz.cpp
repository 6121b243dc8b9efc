// kvtc_fuzz: runs kvtc on mutated copies of the example and test inputs of every verb and checks
// that it fails cleanly or succeeds, never anything else.
//
//   kvtc_fuzz KVTC SOURCE_TREE WORK_FOLDER [--rounds N] [--seed S]
//
// N mutated inputs (default 300), spread over the verbs in turn; S (default 1) seeds the
// mutations, and input I of a run is made by a generator seeded from S and I alone, so a run is
// repeated exactly by giving the same S (with N above I). ctest runs the short default run as
// cli_fuzz; a longer one is e.g.
//
//   build/tests/cli/kvtc_fuzz build/src/cli/kvtc . /tmp/kvtc-fuzz --rounds 3000 --seed 7
//
// Every run of kvtc happens in WORK_FOLDER/run, emptied before each run; every file it is told
// to write is a file in that folder. Checked for each run:
//   - the exit status is 0, 1 or 2 (no signal, no other status);
//   - kvtc ends within 10 s;
//   - no number reads "nan" or "inf" in standard output, standard error or any file written
//     into the run folder (zip containers, .xlsx and .docx, are not looked into). Text that is
//     the input echoed back (a point name, a line quoted in a message) does not count; the
//     mutations spell nan and inf unlike printf ("NaN", "-INF", ...) to keep the two apart.
// A failure prints the verb, the seed and the input index, the arguments and the reason, and
// keeps the input as WORK_FOLDER/failed-S-I-NAME (with its standard output and error). The exit
// status is 1 when some run failed.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// Time limit in seconds handed to runProgram, both for the one unpack before the rounds and for
// every fuzz run; the 10 s check in the header comes from this one value.
constexpr double kTimeLimit = 10;

// Reads the whole file as raw bytes, so stray '\0', '\r' and bytes of 0x80 and above come back
// unchanged; if nothing can be read, the returned string is empty.
std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Writes the text in binary mode, replacing any earlier file, so the mutated bytes reach kvtc
// exactly as the mutations made them.
void writeFile(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

// One way of calling a verb: its arguments, with "@IN" for the mutated input (a file in the run
// folder named `name`) and "@FIX" for the fixed companion input, and whether the mutated input
// is given on standard input instead.
struct Target {
  // The label printed after FAIL; several entries share one label and differ only in their
  // arguments or seed input.
  std::string verb;               // the two words, for the report
  // Holds the "@IN" and "@FIX" placeholders, which main swaps for the run-folder file names before
  // each run.
  std::vector<std::string> args;  // after kvtc
  // Also chosen so that kvtc sees the extension it reads for that verb (.in1, .rd, .GA and so on).
  std::string name;               // file name of the mutated input in the run folder
  // Every round starts again from this text, so mutations never build up from one round to the
  // next.
  std::string seed;               // its unmutated text
  // When empty, no fix.txt is written, and a target using @FIX would pass a missing file.
  std::string fixed;              // text of "fix.txt" when the arguments use @FIX
  // When set, the mutated file is still written to the run folder and is also fed to kvtc as
  // standard input; such targets pass "-" in their arguments.
  bool onStdin = false;

  // The last two parameters have defaults, so most entries in targets() give only four values.
  Target(std::string v, std::vector<std::string> a, std::string n, std::string s,
         std::string f = {}, bool in = false)
      : verb(std::move(v)),
        args(std::move(a)),
        name(std::move(n)),
        seed(std::move(s)),
        fixed(std::move(f)),
        onStdin(in) {}
};

// --- mutations -----------------------------------------------------------------------------

using Rng = std::mt19937_64;

// Uniform draw in [0, n-1]; n == 0 returns 0 without building a distribution whose bounds would be
// reversed. Every call consumes the generator, so adding, removing or reordering a pick anywhere
// changes every later draw and thus the input a given seed and index make.
std::size_t pick(Rng& rng, std::size_t n) {
  return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
}

// Each line keeps its own '\n', so joinLines gives back the exact text: "a\nb" splits into "a\n"
// and "b", and empty text gives no lines.
std::vector<std::string> splitLines(const std::string& s) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < s.size()) {
    const std::size_t nl = s.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(s.substr(start));
      break;
    }
    lines.push_back(s.substr(start, nl - start + 1));
    start = nl + 1;
  }
  return lines;
}

// Plain concatenation; since splitLines leaves the newlines on the lines, no separator is added
// here.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l;
  return s;
}

// Start and length of the numbers of the text (digits with an optional sign, point, exponent).
std::vector<std::pair<std::size_t, std::size_t>> numbers(const std::string& s) {
  // Pairs of (start, length), in order from left to right and never overlapping, because the scan
  // resumes after each number it finds.
  std::vector<std::pair<std::size_t, std::size_t>> found;
  std::size_t i = 0;
  while (i < s.size()) {
    // A bounds-checked digit test, so looking one or two characters ahead never reads past the
    // end.
    const auto digit = [&](std::size_t k) {
      return k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]));
    };
    // A number starts at a digit, or at a sign or point followed by a digit; nothing looks at the
    // character before it, so the "1" of a name such as "P1" is also found as a number.
    if (digit(i) || ((s[i] == '-' || s[i] == '+' || s[i] == '.') && digit(i + 1))) {
      // The body is digits and points in any mix, so "1.2.3" is taken as one number of length 5.
      std::size_t j = i + 1;
      while (j < s.size() && (digit(j) || s[j] == '.')) ++j;
      // An exponent is taken only when digits follow the 'e', with or without a sign: "2e" stays a
      // number of length 1. Tracing "-1.5e-3": the sign and "1.5" give j = 4, "e-" is skipped,
      // then "3" gives a length of 7.
      if (j < s.size() && (s[j] == 'e' || s[j] == 'E') &&
          (digit(j + 1) || ((s[j + 1] == '-' || s[j + 1] == '+') && digit(j + 2)))) {
        // Skips the 'e' and then either its sign or its first digit; the loop below takes the rest
        // of the digits.
        j += 2;
        while (digit(j)) ++j;
      }
      found.emplace_back(i, j - i);
      i = j;
    } else {
      ++i;
    }
  }
  return found;
}

// The spellings of nan and inf differ from what printf writes ("nan", "-nan", "inf", "-inf"),
// so that a name echoed from the input is told apart from a value kvtc computed or read.
const std::vector<std::string> kBadNumbers = {"1e308",
                                              "-1e308",
                                              "NaN",
                                              "+NaN",
                                              "Inf",
                                              "-INF",
                                              "Infinity",
                                              "0",
                                              "-0",
                                              "1e-320",
                                              "99999999999999999999999999",
                                              "-9223372036854775809",
                                              "4294967296",
                                              "1e999",
                                              "0x1p1023",
                                              ""};

// Byte sequences that case 10 inserts whole at one random place in the text.
const std::vector<std::string> kBadBytes = {
    "\xff", "\xc3", "\xed\xa0\x80", "\xc0\xaf", "\xe6\x96", "\xf4\x90\x80\x80", "\x80\x80", "\0"};

// The twelve-way draw gives line edits (cases 3 to 5) and number replacement (cases 6 to 8) three
// chances in twelve each, and each other kind one in twelve. `what` gets a short label for the
// report; the text is taken by value and returned mutated.
std::string mutateOnce(std::string s, Rng& rng, std::string& what) {
  switch (pick(rng, 12)) {
    case 0: {
      what = "flip";
      if (s.empty()) return s;
      // Flips one bit (1 << 0 to 1 << 7) of one byte chosen at random.
      s[pick(rng, s.size())] ^= static_cast<char>(1u << pick(rng, 8));
      return s;
    }
    case 1: {
      what = "insert";
      // One to four random bytes of any value, inserted at any of size + 1 places, so the end of
      // the text is a possible place.
      const std::size_t n = 1 + pick(rng, 4);
      std::string bytes;
      for (std::size_t k = 0; k < n; ++k) bytes += static_cast<char>(pick(rng, 256));
      s.insert(pick(rng, s.size() + 1), bytes);
      return s;
    }
    case 2: {
      what = "delete";
      if (s.empty()) return s;
      const std::size_t at = pick(rng, s.size());
      // Erases 1 to 8 bytes; std::string::erase stops at the end, so near the end fewer bytes may
      // go.
      s.erase(at, 1 + pick(rng, 8));
      return s;
    }
    case 3:
    case 4:
    case 5: {
      std::vector<std::string> lines = splitLines(s);
      // Text with no lines is returned as it is.
      if (lines.empty()) return s;
      // Both indices are drawn before the kind, so the same number of draws is used whichever kind
      // follows; b is used only by the swap.
      const std::size_t a = pick(rng, lines.size()), b = pick(rng, lines.size());
      // Gives the last line a newline so that moving or copying it does not merge it with the next
      // line: swapping the lines of "A\nB" gives "B\nA\n" rather than "BA\n".
      if (lines.back().empty() || lines.back().back() != '\n') lines.back() += '\n';
      std::size_t kind = pick(rng, 3);
      if (kind == 0) {
        what = "duplicate line";
        // One time in four the line is copied 50 times, otherwise once; the copies go in just
        // before the original.
        const std::size_t times = pick(rng, 4) == 0 ? 50 : 1;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(a), times, lines[a]);
      } else if (kind == 1) {
        what = "delete line";
        // Removes line a; with a single line this leaves no text at all.
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(a));
      } else {
        what = "swap lines";
        // When a == b the text comes back unchanged apart from the newline added above.
        std::swap(lines[a], lines[b]);
      }
      return joinLines(lines);
    }
    case 6:
    case 7:
    case 8: {
      what = "number";
      // Finds every numeric token; a text with none is returned untouched.
      const auto found = numbers(s);
      if (found.empty()) return s;
      const auto [at, len] = found[pick(rng, found.size())];
      // Swaps one whole token for one entry of kBadNumbers; for "P1,-2263287.1217,..." the token
      // may be the "1" of the name just as well as a coordinate.
      s.replace(at, len, kBadNumbers[pick(rng, kBadNumbers.size())]);
      return s;
    }
    case 9: {
      // Positions of every comma, collected first so one can be picked uniformly.
      std::vector<std::size_t> commas;
      for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == ',') commas.push_back(i);
      // Text with no commas gets one at a random place instead.
      if (commas.empty()) {
        what = "insert comma";
        s.insert(pick(rng, s.size() + 1), ",");
        return s;
      }
      const std::size_t c = commas[pick(rng, commas.size())];
      switch (pick(rng, 3)) {
        case 0:
          what = "extra comma";
          // One extra comma half the time, otherwise three, placed just before the chosen one.
          s.insert(c, pick(rng, 2) ? "," : ",,,");
          break;
        case 1:
          what = "missing comma";
          // Dropping the comma joins two fields into one, so the line has one field too few.
          s.erase(c, 1);
          break;
        default: {
          what = "empty field";
          // Clears the field after the chosen comma, up to the next comma, newline or '\r':
          // "A,30.3,114" with the first comma chosen becomes "A,,114".
          std::size_t end = c + 1;
          while (end < s.size() && s[end] != ',' && s[end] != '\n' && s[end] != '\r') ++end;
          s.erase(c + 1, end - c - 1);
        }
      }
      return s;
    }
    case 10: {
      what = "invalid UTF-8";
      // Inserts one of kBadBytes at any place, the end included.
      s.insert(pick(rng, s.size() + 1), kBadBytes[pick(rng, kBadBytes.size())]);
      return s;
    }
    default: {
      what = "truncate";
      // Cuts the text to a random length from 0 to its full size, so it may also be left whole.
      s.resize(pick(rng, s.size() + 1));
      return s;
    }
  }
}

// Stacks one to three mutations, each applied to the result of the one before. The count is drawn
// first, from the same generator, and the labels are joined with ", " into `what`, which the
// caller hands in empty.
std::string mutate(const std::string& seed, Rng& rng, std::string& what) {
  std::string s = seed;
  const std::size_t times = 1 + pick(rng, 3);
  for (std::size_t k = 0; k < times; ++k) {
    std::string one;
    s = mutateOnce(s, rng, one);
    what += (what.empty() ? "" : ", ") + one;
  }
  return s;
}

// --- checks --------------------------------------------------------------------------------

bool wordChar(char c) {
  // Bytes of 0x80 and above count as word characters, so a UTF-8 letter after "nan" or "inf" makes
  // the match part of a longer word and it is not counted.
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || u >= 0x80;
}

// `word` must be lower case, since only the text side is lowered; a word that would run past the
// end of the text never matches.
bool startsNoCase(const std::string& s, std::size_t at, const char* word) {
  for (std::size_t k = 0; word[k]; ++k)
    if (at + k >= s.size() || std::tolower(static_cast<unsigned char>(s[at + k])) != word[k])
      return false;
  return true;
}

// The first "nan" or "inf" (or "infinity") in numeric context: at the start of a line or after
// one of `,` blank `:` `=` `(`, with an optional sign, and not running on into a longer word
// (so a name such as "info" or "Nanjing" does not count). Returns its line, or empty.
// `input`, when given, is text whose echo does not count (names may be upper-cased): the value
// with the characters either side of it (the value alone as a first field, a name) is found in
// the input in any case, and is not spelled as printf writes it; or, when `anyCase` (messages,
// which quote input in their own way), the value alone is found in the input in any case.
std::string lower(std::string s) {
  // Lowers each byte with std::tolower, leaving bytes above ASCII as they are in the default C
  // locale.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Tries every position in turn and returns the first match that is not excused as an echo of the
// input.
std::string nonFinite(const std::string& text, const std::string* input, bool anyCase) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::size_t k = i;
    // An optional sign is skipped for the match, but i stays on the sign, so the sign is part of
    // the token and the check of the character before looks in front of it.
    if (text[k] == '-' || text[k] == '+') ++k;
    std::size_t len = 0;
    // "infinity" is tried first: otherwise "Infinity" would match as "inf" followed by the word
    // character 'i' and be rejected.
    if (startsNoCase(text, k, "infinity"))
      len = 8;
    else if (startsNoCase(text, k, "nan") || startsNoCase(text, k, "inf"))
      len = 3;
    if (len == 0) continue;
    // The start of the text counts as the start of a line.
    const char before = i == 0 ? '\n' : text[i - 1];
    // The value has to stand where a field or an assigned value starts; "x=nan" and "(inf" pass
    // this test, "Pnan" does not.
    if (!(before == '\n' || before == '\r' || before == ',' || before == ' ' || before == '\t' ||
          before == ':' || before == '=' || before == '('))
      continue;
    // Rejects longer words such as "info" or "Nanjing"; a point or a comma after the value ends
    // it.
    if (k + len < text.size() && wordChar(text[k + len])) continue;
    // The line around the match, kept for the failure report.
    const std::size_t lineStart =
        text.rfind('\n', i) == std::string::npos ? 0 : text.rfind('\n', i) + 1;
    std::size_t lineEnd = text.find('\n', i);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    if (input) {
      // Echoed input: the value with what surrounds it on its line is found in the input.
      if (anyCase) {
        // Messages: the token alone, with its sign, found anywhere in the lower-cased input
        // excuses it, e.g. an error quoting "NaN" from a mutated line.
        if (lower(*input).find(lower(text.substr(i, k + len - i))) != std::string::npos) continue;
      } else {
        // printf's own spellings always count; the mutations never use them.
        const std::string token = text.substr(i, k + len - i);
        // These four tokens are never excused in this branch, however the input reads.
        const bool printed = token == "nan" || token == "-nan" || token == "inf" || token == "-inf";
        // A first field is a name, which a reader of fixed columns may cut out of its context.
        const std::size_t from = i > lineStart ? i - 1 : i;
        // At the start of a line only the value itself is sought; otherwise one more character
        // after it is added, as long as the line goes on.
        const std::size_t to = i == lineStart ? k + len : std::min(lineEnd, k + len + 1);
        if (!printed &&
            lower(*input).find(lower(text.substr(from, to - from))) != std::string::npos)
          continue;
      }
    }
    // The whole line holding the value, without its newline.
    return text.substr(lineStart, lineEnd - lineStart);
  }
  // Empty means no unexcused nan or inf was found.
  return {};
}

// Starts-with test for the zip local file header "PK\x03\x04"; rfind from position 0 can only
// match at the start.
bool isZip(const std::string& text) { return text.rfind("PK\x03\x04", 0) == 0; }

// --- the runs ------------------------------------------------------------------------------

std::vector<Target> targets(const fs::path& src, const fs::path& seeds) {
  // `ex` holds example inputs and `data` test data; files missing here would be read as empty
  // seeds.
  const fs::path ex = src / "examples", data = src / "tests" / "data";
  const auto file = [](const fs::path& p) { return readFile(p); };
  // Cartesian point lists; xyz and xyz2 are used as a pair, each in turn as mutated input and as
  // fixed companion of geo fit7.
  const std::string xyz =
      "P1,-2263287.1217,5012392.0780,3219417.0256\n"
      "P2,4027894.0060,307045.6000,4919474.9100\n"
      "P3,1334000.0000,-4654000.0000,4138000.0000\n"
      "P4,-4052000.0000,4212000.0000,-2545000.0000\n"
      "P5,6378137.0000,0.0000,0.0000\n";
  const std::string xyz2 =
      "P1,-2263281.411561,5012399.865176,3219429.683851\n"
      "P2,4027918.589682,307039.271137,4919492.668425\n"
      "P3,1334016.502000,-4654021.212000,4138015.414000\n"
      "P4,-4051999.656000,4212005.386000,-2545004.635000\n"
      "P5,6378168.634411,-7.250000,3.000000\n";
  // Lines B of bl and xy have only three fields, so the seeds also cover an omitted height.
  const std::string blh = "A,30.303030,114.202020,25.3\nB,-45.0000,-73.5959,1200\nC,89.5959,0,0\n";
  const std::string bl = "A,30.3000,114.2000,25\nB,31.0000,113.3000\nC,0.0000,114.0000,-3\n";
  const std::string xy = "A,3380000.000,520000.000,25\nB,3430000.0,450000.0\nC,0,500000,1\n";
  // Read once and reused as seed or companion by many road, project and tunnel targets.
  const std::string rd = file(ex / "road" / "two_curves.rd");
  const std::string vctTriangle =
      "A,B,3000,4000,0,1,1,1,0,0,0,S1\nA,B,3000.003,4000,0,1,1,1,0,0,0,S2\n"
      "B,C,0,0,12000,1,1,1,0,0,0,S1\nB,C,0,0.005,12000,1,1,1,0,0,0,S2\n"
      "C,A,-3000,-4000,-12000,1,1,1,0,0,0,S2\nC,A,-3000,-4000,-11999.95,1,1,1,0,0,0,S1\n";
  // The last entry of the unpacked seeds folder, in directory order, whose name contains "RoadJD";
  // it stays empty when there is none.
  std::string xml;
  for (const auto& e : fs::directory_iterator(seeds))
    if (e.path().filename().string().find("RoadJD") != std::string::npos) xml = file(e.path());
  // Takes the first entry, then any entry whose name contains "elm" replaces it, so `part` ends as
  // the last such entry or, if none, the first file.
  std::string part;
  for (const auto& e : fs::directory_iterator(seeds))
    if (part.empty() || e.path().filename().string().find("elm") != std::string::npos)
      part = file(e.path());

  std::vector<Target> t = {
      {"geo xyz2blh", {"geo", "xyz2blh", "-"}, "in.txt", xyz, "", true},
      {"geo xyz2blh", {"geo", "xyz2blh", "--ellipsoid", "1954", "@IN"}, "in.txt", xyz},
      {"geo blh2xyz", {"geo", "blh2xyz", "@IN"}, "in.txt", blh},
      {"geo bl2xy", {"geo", "bl2xy", "--cm", "114", "@IN"}, "in.txt", bl},
      {"geo bl2xy",
       {"geo", "bl2xy", "--cm", "114", "--utm", "--height", "100", "-"},
       "in.txt",
       bl,
       "",
       true},
      {"geo xy2bl", {"geo", "xy2bl", "--cm", "114", "@IN"}, "in.txt", xy},
      {"geo fit7", {"geo", "fit7", "@IN", "@FIX"}, "in.txt", xyz, xyz2},
      {"geo fit7", {"geo", "fit7", "--table", "@FIX", "@IN"}, "in.txt", xyz2, xyz},
      {"gnss adjust3d",
       {"gnss", "adjust3d", "@IN"},
       "in.txt",
       file(ex / "gnss" / "constrained_3d.txt")},
      {"gnss adjust3d",
       {"gnss", "adjust3d", "--scale", "--rotation", "--table", "@IN"},
       "in.txt",
       file(ex / "gnss" / "free_3d.txt")},
      {"gnss adjust3d",
       {"gnss", "adjust3d", "--robust", "2", "@IN"},
       "in.txt",
       file(ex / "gnss" / "constrained_3d.txt")},
      {"gnss adjust2d", {"gnss", "adjust2d", "@IN"}, "in.txt", file(ex / "gnss" / "bl_2d.txt")},
      {"gnss adjust2d",
       {"gnss", "adjust2d", "--scale", "--rotation", "--robust", "3", "--table", "@IN"},
       "in.txt",
       file(ex / "gnss" / "bl_2d.txt")},
      {"gnss check", {"gnss", "check", "--vct", "@IN"}, "in.vct", vctTriangle},
      {"gnss check",
       {"gnss", "check", "--table", "loops", "--a", "3", "--b", "0", "--vct", "@IN"},
       "in.vct",
       vctTriangle},
      {"level adjust",
       {"level", "adjust", "@IN"},
       "in.in1",
       file(ex / "level" / "textbook_net.in1")},
      {"level adjust",
       {"level", "adjust", "--weight", "n", "--merge", "mean", "--table", "@IN"},
       "in.in1",
       file(ex / "level" / "forward_backward.in1")},
      {"level adjust",
       {"level", "adjust", "--robust", "1", "--no-overwrite", "@IN"},
       "in.in1",
       file(ex / "level" / "loop_two_benchmarks.in1")},
      {"level import",
       {"level", "import", "dini", "@IN"},
       "in.dat",
       file(data / "levelling" / "dini_bffb.dat")},
      {"level import",
       {"level", "import", "dini", "--per", "line", "@IN"},
       "in.dat",
       file(data / "levelling" / "dini_bf.dat")},
      {"level import",
       {"level", "import", "gsi", "@IN"},
       "in.gsi",
       file(data / "levelling" / "gsi8_bf.gsi")},
      {"level import",
       {"level", "import", "gsi", "--per", "line", "@IN"},
       "in.gsi",
       file(data / "levelling" / "gsi16_side.gsi")},
      {"plane convert",
       {"plane", "convert", "fsdi", "@IN"},
       "in.txt",
       file(data / "plane" / "fsdi_plain.txt")},
      {"plane convert",
       {"plane", "convert", "fsdi", "--heights", "@IN"},
       "in.txt",
       file(data / "plane" / "fsdi_encoded.txt")},
      {"plane convert",
       {"plane", "convert", "tcas", "@IN"},
       "in.pg0",
       file(data / "plane" / "tcas.pg0")},
      {"plane convert",
       {"plane", "convert", "tcas", "--heights", "--fixed", "3", "--ppm", "2", "@IN"},
       "in.pg0",
       file(data / "plane" / "tcas.pg0")},
      {"plane convert",
       {"plane", "convert", "south", "@IN"},
       "in.txt",
       file(data / "plane" / "south.txt")},
      {"plane convert",
       {"plane", "convert", "south", "--heights", "@IN"},
       "in.txt",
       file(data / "plane" / "south.txt")},
      {"plane convert",
       {"plane", "convert", "suc", "@IN"},
       "in.txt",
       file(data / "plane" / "suc_two_blocks.txt")},
      {"plane convert",
       {"plane", "convert", "suc", "--heights", "@IN"},
       "in.txt",
       file(data / "plane" / "suc_two_blocks.txt")},
      {"plane adjust", {"plane", "adjust", "@IN"}, "in.in2", file(ex / "plane" / "traverse.in2")},
      {"plane adjust",
       {"plane", "adjust", "--table", "@IN"},
       "in.in2",
       file(ex / "plane" / "trinet.in2")},
      {"plane adjust", {"plane", "adjust", "@IN"}, "in.in2", file(ex / "plane" / "azimuth.in2")},
      {"plane adjust", {"plane", "adjust", "@IN"}, "in.in2", file(ex / "plane" / "reference.in2")},
      {"road new",
       {"road", "new", "--jd", "@IN", "out.rd"},
       "in.txt",
       file(ex / "road" / "jd_two_curves.txt")},
      {"road new",
       {"road", "new", "--elements", "@IN", "out.rd"},
       "in.txt",
       file(ex / "road" / "elements.txt")},
      {"road new",
       {"road", "new", "--jd", "@FIX", "--breaks", "@IN", "out.rd"},
       "in.txt",
       file(ex / "road" / "breaks.txt"),
       file(ex / "road" / "jd_two_curves.txt")},
      {"road elements", {"road", "elements", "@IN"}, "in.rd", rd},
      {"road elements", {"road", "elements", "@IN"}, "in.rd", file(ex / "road" / "elements.rd")},
      {"road point", {"road", "point", "--table", "@IN", "5000", "3"}, "in.rd", rd},
      {"road point",
       {"road", "point", "@FIX", "-"},
       "in.txt",
       "5000,0\nDK6+000,3\n5300.5,-12\n",
       rd,
       true},
      {"road station", {"road", "station", "--table", "@IN", "3700", "1450"}, "in.rd", rd},
      {"road station",
       {"road", "station", "@FIX", "-"},
       "in.txt",
       "3700,1450\n4000,2400\n3000,1000\n",
       rd,
       true},
      {"road printed", {"road", "printed", "--table", "@IN", "5700"}, "in.rd", rd},
      {"road printed",
       {"road", "printed", "@FIX", "-"},
       "in.txt",
       "5000\n5100.25\n6999\n",
       rd,
       true},
      {"road continuous", {"road", "continuous", "@IN", "DK5+650"}, "in.rd", rd},
      {"road continuous",
       {"road", "continuous", "--ignore-chain", "@FIX", "-"},
       "in.txt",
       "DK5+650\nK5+650.5\nDK6+000\n",
       rd,
       true},
      {"draw dxf", {"draw", "dxf", "@IN", "out.dxf"}, "in.tm", file(ex / "draw" / "drawing.tm")},
      {"draw dxf",
       {"draw", "dxf", "--layer", "L1", "-", "out.dxf"},
       "in.tm",
       file(ex / "draw" / "drawing.tm"),
       "",
       true},
      {"level check",
       {"level", "check", "--loops", "--table", "@IN"},
       "in.in1",
       file(ex / "level" / "benchmark_loops.in1")},
      {"level check",
       {"level", "check", "--m", "2", "--routes", "2", "@IN"},
       "in.in1",
       file(ex / "level" / "forward_backward.in1")},
      {"level net",
       {"level", "net", "--weight", "s2", "--table", "@IN"},
       "in.in1",
       file(ex / "level" / "benchmark_loops.in1")},
      {"level net",
       {"level", "net", "--corrections", "gravity,parallel,anomaly", "@IN"},
       "in.htr",
       file(ex / "level" / "benchmark_loops.htr")},
      {"plane closure",
       {"plane", "closure", "--table", "@IN"},
       "in.in2",
       file(ex / "plane" / "traverse.in2")},
      {"plane closure", {"plane", "closure", "@IN"}, "in.in2", file(ex / "plane" / "trinet.in2")},
      {"plane reduce",
       {"plane", "reduce", "--cm", "114", "--constant", "2,3", "@IN"},
       "in.in2",
       file(ex / "plane" / "grid_traverse.in2")},
      {"plane approx",
       {"plane", "approx", "--table", "@IN"},
       "in.in2",
       file(ex / "plane" / "reference.in2")},
      {"gnss import",
       {"gnss", "import", "pinnacle", "@IN"},
       "in.txt",
       file(ex / "gnss" / "pinnacle_0105A.txt")},
      {"gnss import",
       {"gnss", "import", "lgo", "--unit", "m2", "@IN"},
       "in.txt",
       file(ex / "gnss" / "report_lgo.txt")},
      {"gnss import",
       {"gnss", "import", "tgo", "@IN"},
       "in.txt",
       file(ex / "gnss" / "report_tgo.txt")},
      {"gnss import",
       {"gnss", "import", "cosa", "@IN"},
       "in.3DGPSVector",
       file(ex / "gnss" / "example.3DGPSVector")},
      {"gnss project",
       {"gnss", "project", "list", "@IN"},
       "in.GA",
       file(ex / "gnss" / "example.GA")},
      {"gnss export",
       {"gnss", "export", "--format", "cosa", "@IN"},
       "in.GA",
       file(ex / "gnss" / "example.GA")},
      {"road profile",
       {"road", "profile", "--table", "@IN", "5000", "DK5+650", "7000"},
       "in.rd",
       file(ex / "road" / "two_curves_profile.rd")},
      {"road stakes",
       {"road", "stakes", "@IN", "--from", "5000", "--to", "5400", "--step", "20", "--offsets",
        "-7.5,0,7.5"},
       "in.rd",
       file(ex / "road" / "two_curves_profile.rd")},
      {"road new",
       {"road", "new", "--jd", "@FIX", "--profile", "@IN", "out.rd"},
       "in.txt",
       file(ex / "road" / "profile.txt"),
       file(ex / "road" / "jd_two_curves.txt")},
      {"draw run",
       {"draw", "run", "--table", "@FIX", "@IN", "--save", "out.tm"},
       "in.txt",
       "BP,100,200,45\nPN,P9\nAD,90,10\nFR,10,5\nRA,-10,90\nL,3\nR,2.5\n",
       file(ex / "draw" / "drawing.tm")},
      {"draw gpx",
       {"draw", "gpx", "@IN", "--cm", "114", "out.gpx"},
       "in.tm",
       file(ex / "road" / "two_curves_profile.tm")},
      {"gnss adjust",
       {"gnss", "adjust", "--vct", "@IN", "--known", "@FIX", "--cm", "114", "--table", "grid"},
       "in.vct",
       "JD01,P01,-4017.1002,-2996.7236,1810.9076,0.125209,0.355118,0.190033,-0.130400,-0.083220,0."
       "184304,S1\nJD01,P02,-395.3804,-3087.6364,4485.6586,0.115287,0.317730,0.177850,-0.114821,-0."
       "071241,0.157775,S1\nP02,JD02,-4068.8660,-3573.3240,2672.9807,0.122792,0.270532,0.155445,-0."
       "083895,-0.057109,0.126376,S1\nP01,P02,3621.7207,-90.9195,2674.7484,0.124137,0.259397,0."
       "149833,-0.076993,-0.053850,0.118977,S2\nJD01,P03,-6880.0824,-2491.5027,-953.5744,0.114229,"
       "0.259817,0.150282,-0.082574,-0.054555,0.120821,S2\nP03,JD03,-3939.7291,318.3307,-3245.3389,"
       "0.120203,0.300383,0.173071,-0.102742,-0.064742,0.142874,S3\nP01,P04,-4239.0350,-2967.3852,"
       "1625.9101,0.125093,0.343784,0.192131,-0.124483,-0.077560,0.171361,S3\nP04,JD03,-2563.6707,"
       "3790.9297,-7635.7194,0.141825,0.419257,0.224562,-0.158509,-0.099762,0.219872,S3\nP04,P05,-"
       "2165.6669,-2656.0576,2576.8039,0.124118,0.358015,0.194905,-0.133636,-0.083721,0.184518,"
       "S4\nJD02,P05,-5957.5665,-1959.2481,-1145.0201,0.131304,0.366414,0.205384,-0.134017,-0."
       "083134,0.183506,S4\nP02,P04,-7860.7674,-2876.4661,-1048.8408,0.133613,0.362357,0.204333,-0."
       "129894,-0.080895,0.179012,S4\nJD02,P04,-3791.9081,696.8627,-3721.8190,0.107736,0.266365,0."
       "155897,-0.090422,-0.056773,0.125319,S5\nP05,JD03,-397.9960,6447.0257,-10212.5349,0.118323,"
       "0.308476,0.167762,-0.108889,-0.071413,0.157158,S5\n",
       "JD01,-2263287.1217,5012392.0780,3219417.0256\nJD02,-2267751.3606,5005731.1132,3226575."
       "6591\nJD03,-2274106.9329,5010218.9056,3215218.1173\n"},
      {"gnss adjust",
       {"gnss", "adjust", "--3d", "--constrained", "--scale", "--vct", "@FIX", "--known", "@IN"},
       "in.txt",
       "JD01,-2263287.1217,5012392.0780,3219417.0256\nJD02,-2267751.3606,5005731.1132,3226575."
       "6591\nJD03,-2274106.9329,5010218.9056,3215218.1173\n",
       "JD01,P01,-4017.1002,-2996.7236,1810.9076,0.125209,0.355118,0.190033,-0.130400,-0.083220,0."
       "184304,S1\nJD01,P02,-395.3804,-3087.6364,4485.6586,0.115287,0.317730,0.177850,-0.114821,-0."
       "071241,0.157775,S1\nP02,JD02,-4068.8660,-3573.3240,2672.9807,0.122792,0.270532,0.155445,-0."
       "083895,-0.057109,0.126376,S1\nP01,P02,3621.7207,-90.9195,2674.7484,0.124137,0.259397,0."
       "149833,-0.076993,-0.053850,0.118977,S2\nJD01,P03,-6880.0824,-2491.5027,-953.5744,0.114229,"
       "0.259817,0.150282,-0.082574,-0.054555,0.120821,S2\nP03,JD03,-3939.7291,318.3307,-3245.3389,"
       "0.120203,0.300383,0.173071,-0.102742,-0.064742,0.142874,S3\nP01,P04,-4239.0350,-2967.3852,"
       "1625.9101,0.125093,0.343784,0.192131,-0.124483,-0.077560,0.171361,S3\nP04,JD03,-2563.6707,"
       "3790.9297,-7635.7194,0.141825,0.419257,0.224562,-0.158509,-0.099762,0.219872,S3\nP04,P05,-"
       "2165.6669,-2656.0576,2576.8039,0.124118,0.358015,0.194905,-0.133636,-0.083721,0.184518,"
       "S4\nJD02,P05,-5957.5665,-1959.2481,-1145.0201,0.131304,0.366414,0.205384,-0.134017,-0."
       "083134,0.183506,S4\nP02,P04,-7860.7674,-2876.4661,-1048.8408,0.133613,0.362357,0.204333,-0."
       "129894,-0.080895,0.179012,S4\nJD02,P04,-3791.9081,696.8627,-3721.8190,0.107736,0.266365,0."
       "155897,-0.090422,-0.056773,0.125319,S5\nP05,JD03,-397.9960,6447.0257,-10212.5349,0.118323,"
       "0.308476,0.167762,-0.108889,-0.071413,0.157158,S5\n"},
      {"gnss adjust",
       {"gnss", "adjust", "--3d", "--table", "xyz", "@IN"},
       "in.GA",
       file(ex / "gnss" / "example.GA")},
      {"gnss compare",
       {"gnss", "compare", "@FIX", "@IN", "--fit", "similarity", "--table"},
       "in.csv",
       file(ex / "gnss" / "resurvey_new.csv"),
       file(ex / "gnss" / "resurvey_earlier.csv")},
      {"gnss report",
       {"gnss", "report", "@IN", "out.XML"},
       "in.GA",
       file(ex / "gnss" / "example.GA")},
      {"plane net",
       {"plane", "net", "--table", "points", "@IN"},
       "in.in2",
       file(ex / "plane" / "traverse.in2")},
      {"plane net",
       {"plane", "net", "--helmert", "--table", "relative", "@IN"},
       "in.in2",
       file(ex / "plane" / "reference.in2")},
      {"plane compare",
       {"plane", "compare", "@FIX", "@IN", "--fit", "stable"},
       "in.csv",
       file(ex / "plane" / "resurvey_new.csv"),
       file(ex / "plane" / "resurvey_old.csv")},
      {"plane deform",
       {"plane", "deform", "--table", "points", "@FIX", "@IN"},
       "in.bin",
       file(ex / "deform" / "campaign2019.bin"),
       file(ex / "deform" / "campaign2015.bin")},
      {"plane deform",
       {"plane", "deform", "--stable", "P1,P2,P4", "--scale", "@IN", "@FIX"},
       "in.bin",
       file(ex / "deform" / "campaign2015.bin"),
       file(ex / "deform" / "campaign2019.bin")},
      {"road landxml-export",
       {"road", "landxml-export", "@IN", "out.xml"},
       "in.rd",
       file(ex / "road" / "two_curves_profile.rd")},
      {"tunnel breakthrough",
       {"tunnel", "breakthrough", "--road", "@FIX", "--net", "@IN", "--chainage", "DK6+100",
        "--portals", "A,A2,B,B2", "--table"},
       "in.bin",
       file(ex / "breakthrough" / "tunnel_net.bin"),
       rd},
      {"tunnel breakthrough",
       {"tunnel", "breakthrough", "--road", "@IN", "--net",
        (ex / "breakthrough" / "tunnel_net.bin").string(), "--chainage", "DK6+100", "--portals",
        "A,A2,B,B2", "--xml", "report.xml"},
       "in.rd",
       rd},
      {"tunnel new",
       {"tunnel", "new", "--road", "@FIX", "--design", "@IN", "out.tp"},
       "in.txt",
       file(ex / "tunnel" / "design_horseshoe.txt"),
       file(ex / "road" / "two_curves_profile.rd")},
      {"tunnel analyse",
       {"tunnel", "analyse", "--table", "points", (ex / "tunnel" / "horseshoe.tp").string(), "@IN"},
       "in.txt",
       file(ex / "tunnel" / "horseshoe.txt")},
      {"tunnel analyse",
       {"tunnel", "analyse", "@IN", (ex / "tunnel" / "horseshoe.txt").string()},
       "in.tp",
       file(ex / "tunnel" / "horseshoe.tp")},
      {"project list", {"project", "list", "--table", "@IN"}, "in.rd", rd},
      {"project list", {"project", "list", "@IN"}, "in.rd", file(ex / "road" / "elements.rd")},
      {"project unpack", {"project", "unpack", "@IN", "parts"}, "in.rd", rd},
      {"project pack", {"project", "pack", "out.rd", "@FIX", "@IN"}, "in.xml", part, xml},
      {"table export",
       {"table", "export", "@IN", "--xlsx", "out.xlsx", "--docx", "out.docx"},
       "in.xml",
       xml},
      {"table export", {"table", "export", "@IN", "--docx", "out.docx"}, "in.xml", part},
  };
  // Returns every target; main needs at least one, as it takes the round index modulo their count.
  return t;
}

}  // namespace

// Arguments are read first, then the work folder is rebuilt and the road parts are unpacked, then
// the rounds run.
int main(int argc, char** argv) {
  // Needs kvtc, the source tree and the work folder; anything missing exits with status 2.
  if (argc < 4) {
    std::cerr << "usage: kvtc_fuzz KVTC SOURCE_TREE WORK_FOLDER [--rounds N] [--seed S]\n";
    return 2;
  }
  // Paths are made absolute now because each round changes the current directory to the run
  // folder, where relative paths would no longer point right.
  const fs::path kvtc = fs::absolute(argv[1]);
  const fs::path src = fs::absolute(argv[2]);
  const fs::path work = fs::absolute(argv[3]);
  // Defaults: 300 rounds, seed 1.
  std::uint64_t rounds = 300, seed = 1;
  // Options are read in name/value pairs; a last option without a value is skipped by the loop
  // condition.
  for (int i = 4; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--rounds")
      rounds = std::stoull(argv[i + 1]);
    else if (opt == "--seed")
      seed = std::stoull(argv[i + 1]);
    else {
      std::cerr << "kvtc_fuzz: unknown option " << opt << "\n";
      return 2;
    }
  }

  // Wipes the whole work folder, including failed-... files kept by an earlier run.
  fs::remove_all(work);
  fs::create_directories(work);
  // `run` is the per-round folder; `seeds` receives the parts of the example road project.
  const fs::path run = work / "run", seeds = work / "seeds";
  fs::create_directories(run);
  // The parts of a road project, as seeds of the verbs that read them.
  {
    std::string error;
    // Unpacks the example road project into the seeds folder, keeping its own output in the work
    // folder; targets() reads seeds afterwards, so this has to come first.
    const int rc = kvtcases::runProgram(
        kvtc.string(),
        {"project", "unpack", (src / "examples/road/two_curves.rd").string(), seeds.string()}, "",
        (work / "unpack.out").string(), (work / "unpack.err").string(), error, kTimeLimit);
    // Without the parts, targets() cannot find its "RoadJD" and "elm" seeds, so the whole run
    // stops with status 1.
    if (rc != 0) {
      std::cerr << "kvtc_fuzz: the road project cannot be unpacked: " << error << "\n";
      return 1;
    }
  }
  const std::vector<Target> all = targets(src, seeds);

  // Count of rounds with any reason to fail; it sets the final exit status.
  std::uint64_t failed = 0;
  for (std::uint64_t index = 0; index < rounds; ++index) {
    // The targets are taken in turn, round after round.
    const Target& t = all[index % all.size()];
    Rng rng(seed * 0x9E3779B97F4A7C15ull + index);
    std::string what;
    const std::string input = mutate(t.seed, rng, what);

    // A fresh, empty run folder each round, so no output from a previous round is scanned again.
    fs::remove_all(run);
    fs::create_directories(run);
    // kvtc runs here, so relative output names such as "out.rd" or "parts" land in the run folder
    // and are checked below.
    fs::current_path(run);
    writeFile(t.name, input);
    // The companion is written unmutated; only the @IN file is mutated.
    if (!t.fixed.empty()) writeFile("fix.txt", t.fixed);
    std::vector<std::string> args;
    // Swaps the placeholders for the file names in the run folder; every other argument is passed
    // as it stands.
    for (const std::string& a : t.args)
      args.push_back(a == "@IN" ? t.name : a == "@FIX" ? "fix.txt" : a);

    std::string error;
    // Standard input is the mutated file when onStdin is set; standard output and error go to
    // files in the run folder so they are scanned like any other output.
    const int rc = kvtcases::runProgram(kvtc.string(), args, t.onStdin ? t.name : "", "stdout.txt",
                                        "stderr.txt", error, kTimeLimit);
    std::string reason;
    // A return of -2 is reported as a hang, any other negative value as a failure to start, and a
    // status above 2 as a failure; 0, 1 and 2 go on to the scan.
    if (rc == -2)
      reason = "hang: " + error;
    else if (rc < 0)
      reason = "not started: " + error;
    else if (rc > 2)
      reason = "exit status " + std::to_string(rc) + (error.empty() ? "" : " (" + error + ")");
    else {
      // Text that kvtc may echo comes from both inputs, so both are searched when excusing a
      // match.
      const std::string echo = input + "\n" + t.fixed;
      // Recursive, so files written into subfolders (such as "parts" of project unpack) are
      // checked too.
      for (const auto& e : fs::recursive_directory_iterator(run)) {
        if (!e.is_regular_file()) continue;
        const std::string name = fs::relative(e.path(), run).generic_string();
        // The inputs themselves contain the mutated spellings and are not outputs.
        if (name == t.name || name == "fix.txt") continue;
        std::string text = readFile(e.path());
        // Zip containers (.xlsx, .docx) are compressed, so a text scan of them would mean nothing.
        if (isZip(text)) continue;
        // Standard error is matched with the looser anyCase rule, since messages quote the input
        // in their own way.
        const bool messages = name == "stderr.txt";
        if (messages) {
          // The output guard's own message names what it stopped.
          const std::string guard = "(nan or inf)";
          // Without this, the "(nan" of the guard's own phrase would match after '(' and count as
          // a failure.
          for (std::size_t at; (at = text.find(guard)) != std::string::npos;)
            text.erase(at, guard.size());
        }
        const std::string line = nonFinite(text, &echo, messages);
        if (!line.empty()) {
          // The first offending file ends the scan; only its name and line are reported.
          reason = "not finite in " + name + ": " + line;
          break;
        }
      }
    }
    // Leaves the run folder before the next round removes and rebuilds it.
    fs::current_path(work);
    if (reason.empty()) continue;

    ++failed;
    // The seed and index in the name tell which run made the files, and they are all it takes to
    // repeat it.
    const std::string stem = "failed-" + std::to_string(seed) + "-" + std::to_string(index) + "-";
    // The mutated input is kept with its target's file name, next to copies of its standard output
    // and error.
    writeFile(work / (stem + t.name), input);
    // Copied only when runProgram left the file; a program that never started may leave none.
    if (fs::exists(run / "stdout.txt"))
      fs::copy_file(run / "stdout.txt", work / (stem + "stdout.txt"));
    if (fs::exists(run / "stderr.txt"))
      fs::copy_file(run / "stderr.txt", work / (stem + "stderr.txt"));
    // Reports the verb, the seed and index, and the list of mutations made.
    std::cout << "FAIL " << t.verb << " seed " << seed << " input " << index << " (" << what
              << ")\n  kvtc";
    // The arguments exactly as passed, with run-folder names, so the command can be repeated
    // inside the run folder.
    for (const std::string& a : args) std::cout << ' ' << a;
    if (t.onStdin) std::cout << " < " << t.name;
    // fix.txt is not kept, since it is the unmutated companion, rebuilt from the target list.
    std::cout << "\n  " << reason << "\n  input kept as " << (work / (stem + t.name)).string()
              << (t.fixed.empty() ? "" : " (fix.txt: the unmutated companion input)") << "\n";
  }
  // One summary line, printed whether or not some round failed.
  std::cout << "kvtc_fuzz: " << rounds << " inputs, seed " << seed << ", " << failed << " failed\n";
  // Status 0 only when no round failed.
  return failed == 0 ? 0 : 1;
}
