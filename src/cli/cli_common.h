// Shared conventions of the kvtc verbs:
//   kvtc MODULE VERB [options] FILE      (FILE "-" reads standard input)
// Report lines go to standard output; --table prints only the result table as comma-separated
// lines under one header line (fields with a comma, a quote or a line break quoted as RFC 4180
// asks). Exit status 0 on success, 1 when the computation failed or the output could not be
// written, 2 on a usage or input error (message on standard error naming the file and line).
// "kvtc MODULE VERB --help" prints the verb's usage, options and table columns.
//
// A verb is a function in cli_<module>.cpp with its table of options beside it, declared in
// cli_verbs.h and listed with its usage and help texts in cli_verbs.cpp. What every verb gets
// from here: its options parsed by its table, its input read, input errors printed in one shape
// ("FILE:LINE: text") and the exit status that goes with each outcome.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundations/input_error.h"
#include "foundations/survey_types.h"

namespace kvt::cli {

enum ExitCode { exitOk = 0, exitFailed = 1, exitUsage = 2 };

// A usage or input error: main prints "kvtc MODULE VERB: " and the message on standard error
// and exits with 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Input that stops a verb where it is found (the message names the file and the line); main
// treats it as a usage error.
struct InputError : UsageError {
  explicit InputError(TinputError e);
  TinputError error;
};

// One option of a verb. Each verb declares its options once, in a table beside it; its
// argument parser (parseArgs) and the option lines of its `--help` (optionsHelp) are both made
// from that table.
struct Option {
  std::string_view name;  // without "--"
  std::string_view arg;   // the value's name in the help ("W", "FILE"); empty for a flag
  std::string_view def;   // the value taken when the option is absent (Args::setting,
                          // Args::number); the help adds "(default DEF)". Empty: none, or one
                          // the help text describes
  std::string_view unit;  // unit of the value ("mm", "ppm", "m", "s"); empty when it has none
  std::string_view help;  // the help text; a line break starts a continuation line. "(default
                          // DEF)" goes at the end of its last line, or on a line of its own
                          // when the text ends in a line break
  bool word = false;      // a flag that may take the one word `arg` ("--table observations"):
                          // that pair is taken out of the arguments before the rest is read
};
using Options = std::span<const Option>;

// Parsed command line of one verb. Options are "--name value", "--name=value" or "--name" (a
// flag), as the verb's table declares them: an unknown option or a missing value is a usage
// error.
struct Args {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;  // option name (without --) -> value
  std::vector<std::string> flags;             // flags present
  std::vector<std::string> words;             // "name word" of each word option given
  Options options;                            // the table the arguments were read by

  bool has(const std::string& name) const;
  // The flag `name` given with its word (`word` option of the table).
  bool hasWord(const std::string& name, const std::string& word) const;
  std::string value(const std::string& name, const std::string& fallback = {}) const;
  // The value, or the table's default when the option is absent.
  std::string setting(const std::string& name) const;
  double number(const std::string& name, double fallback) const;  // UsageError when not a number
  // The number, or the table's default when the option is absent.
  double number(const std::string& name) const;
  int integer(const std::string& name, int fallback) const;  // UsageError when not an integer
  // The integer, or the table's default when the option is absent.
  int integer(const std::string& name) const;
};

Args parseArgs(const std::vector<std::string>& argv, Options options);

// The option lines of a verb's `--help`: "  --name ARG" padded with blanks to `column` (two
// blanks when it reaches it) and the help text, its continuation lines indented to `column`.
std::string optionsHelp(Options options, std::size_t column = 18);

// Options several verbs share.
// The reference ellipsoid by year and the Gauss grid (geo bl2xy and xy2bl, draw gpx).
inline constexpr Option kEllipsoidYearOption{
    "ellipsoid", "Y", "2000", "", "reference ellipsoid by year: 1954, 1980, 1984, 1990 or 2000"};
inline constexpr Option kCentralMeridianOption{"cm", "D.MMSS", "", "d.mmss",
                                               "central meridian in d.mmss (required)"};
inline constexpr Option kSurfaceHeightOption{
    "height", "H", "0", "m", "height of the projection surface in m, -20000 to 20000"};
inline constexpr Option kFalseEastingOption{"yoffset", "KM", "500", "km", "false easting in km"};
// The robust runs of the adjusting verbs (robustScheme, robustTimes); without --times the
// network's own threshold holds.
inline constexpr Option kRobustOption{
    "robust", "S", "", "",
    "robust scheme: 0 equivalent, 1 danish, 2 huber, 3 igg, 4 l1 (default: none)"};
inline constexpr Option kTimesOption{
    "times", "K", "", "",
    "rejection threshold of the robust scheme in standard errors (default 1.5)"};

// The value of --NAME (fallback when absent) as a finite number above zero; UsageError otherwise.
double positiveNumber(const Args& a, const std::string& name, double fallback);
// Likewise with the table's default.
double positiveNumber(const Args& a, const std::string& name);

// The robust scheme of --robust as a number from 0 to 4 (call only when --robust is given).
int robustScheme(const Args& a);

// The --times K of a robust run: 0 when absent; UsageError when given without --robust or
// when not a positive number.
double robustTimes(const Args& a);

// The single input file of a verb that takes one (UsageError otherwise).
const std::string& oneInputFile(const Args& a);

// Reads a whole input file ("-" = standard input) as text lines, decoded from UTF-8 (GBK when
// the bytes are not valid UTF-8); line ends removed. InputError naming the file when it is a
// folder, unreadable or longer than kMaxInputBytes.
std::vector<std::string> readInputLines(const std::string& path);

// Points as "name,x,y" lines of `file` (automatic separator; blank lines skipped), appended to
// `points`; a short line, a coordinate that is not a finite number or beyond any survey
// (kMaxSurveyLength) and a repeated name (letter case ignored) go into `errors` with the file
// and line. False when any error was found.
bool readNamedPoints(const std::string& file,
                     std::vector<std::pair<std::string, kvt::coor_2>>& points,
                     TinputErrors& errors);

// The most an input file or standard input may hold (1 GB).
inline constexpr std::size_t kMaxInputBytes = std::size_t{1} << 30;

// The bytes of an input file ("-" = standard input) under the same rules as readInputLines.
std::string readInputBytes(const std::string& path);

// InputError "FILE: no data" for an input in which nothing usable was found.
[[noreturn]] void noData(const std::string& path);

// UsageError when the output file `output` is the input file `input` (the same file however
// it is named); "-" never matches. `what` names `input` in the message.
void refuseSameFile(const std::string& input, const std::string& output,
                    const std::string& what = "the input file");

// A field of a --table line: as it is, or in double quotes (inner quotes doubled) when it holds
// a comma, a quote or a line break.
std::string csvField(const std::string& text);
// The fields joined by "," (each through csvField), without a line end.
std::string csvLine(const std::vector<std::string>& fields);

// Standard output of kvtc passes through a guard installed by main: a line holding a number
// that is not finite ("nan", "inf") is never written (the output stops there), and a failed
// write is remembered. finishOutput flushes and returns exitOk, or prints the fault on standard
// error (prefixed by `who`) and returns exitFailed.
void installOutputGuard();
int finishOutput(const std::string& who);

// True when the text reads as a number that is not finite ("nan", "-nan", "inf", ...).
bool isNonFiniteText(std::string_view text);

// The input file as messages name it: "standard input" for "-".
std::string inputName(const std::string& path);

// Throws InputError for line `line` (1-based) of the input file `path` (named by inputName).
[[noreturn]] void badInput(const std::string& path, int line, const std::string& text);

// Prints one input error or warning on standard error as one line (inputErrorText).
void printInputError(const TinputError& e);
// Prints the records of one input file in their order, `file` filled in where the reader left
// the name empty. Returns exitUsage when any of them is an error, exitOk when there are none
// or only warnings.
int printInputErrors(const std::string& file, TinputErrors records);

// Writes each line followed by a line end (report lines, messages).
void printLines(std::ostream& os, const std::vector<std::string>& lines);

// A computation that failed: its report lines go to standard output, or to standard error
// under --table (standard output then stays empty); returns exitFailed.
int computationFailed(const std::vector<std::string>& report, bool table);

}  // namespace kvt::cli
