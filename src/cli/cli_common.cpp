#include "cli/cli_common.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <utility>

#include "foundations/numtext.h"
#include "foundations/text_file.h"

namespace kvt::cli {

bool Args::has(const std::string& name) const {
  return values.count(name) > 0 || std::find(flags.begin(), flags.end(), name) != flags.end();
}

std::string Args::value(const std::string& name, const std::string& fallback) const {
  auto it = values.find(name);
  return it == values.end() ? fallback : it->second;
}

double Args::number(const std::string& name, double fallback) const {
  auto it = values.find(name);
  if (it == values.end()) return fallback;
  double v = 0;
  if (!tryTxtToFloat(it->second, v))
    throw UsageError("--" + name + ": not a number: " + it->second);
  return v;
}

int Args::integer(const std::string& name, int fallback) const {
  auto it = values.find(name);
  if (it == values.end()) return fallback;
  const std::string t = trim(it->second);
  bool ok = !t.empty();
  for (size_t i = 0; i < t.size() && ok; ++i)
    ok = (t[i] >= '0' && t[i] <= '9') || (i == 0 && t[i] == '-' && t.size() > 1);
  if (!ok) throw UsageError("--" + name + ": not an integer: " + it->second);
  return txtToInt(t);
}

Args parseArgs(const std::vector<std::string>& argv, const std::vector<std::string>& valueOptions,
               const std::vector<std::string>& flagOptions) {
  Args a;
  auto in = [](const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  };
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string& s = argv[i];
    if (s.size() > 2 && s.compare(0, 2, "--") == 0) {
      std::string name = s.substr(2);
      std::string val;
      bool inlineValue = false;
      if (auto eq = name.find('='); eq != std::string::npos) {
        val = name.substr(eq + 1);
        name = name.substr(0, eq);
        inlineValue = true;
      }
      if (in(valueOptions, name)) {
        if (!inlineValue) {
          if (i + 1 >= argv.size()) throw UsageError("option --" + name + " needs a value");
          val = argv[++i];
        }
        a.values[name] = val;
      } else if (in(flagOptions, name) && !inlineValue) {
        a.flags.push_back(name);
      } else {
        throw UsageError("unknown option: " + s);
      }
    } else {
      a.positional.push_back(s);
    }
  }
  return a;
}

double positiveNumber(const Args& a, const std::string& name, double fallback) {
  const double v = a.number(name, fallback);
  if (!std::isfinite(v) || !(v > 0.0))
    throw UsageError("--" + name + ": expected a positive number");
  return v;
}

int robustScheme(const Args& a) {
  const int scheme = a.integer("robust", 0);
  if (scheme < 0 || scheme > 4) throw UsageError("--robust: expected a scheme from 0 to 4");
  return scheme;
}

double robustTimes(const Args& a) {
  if (!a.has("times")) return 0.0;
  if (!a.has("robust")) throw UsageError("--times needs --robust");
  return positiveNumber(a, "times", 0.0);
}

const std::string& oneInputFile(const Args& a) {
  if (a.positional.size() != 1) throw UsageError("expected one input file (- for standard input)");
  return a.positional[0];
}

InputError::InputError(TinputError e) : UsageError(inputErrorText(e)), error(std::move(e)) {}

std::vector<std::string> readInputLines(const std::string& path) {
  std::string bytes;
  if (path == "-") {
    std::ostringstream ss;
    ss << std::cin.rdbuf();
    bytes = ss.str();
  } else {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw InputError({path, 0, "cannot open the file"});
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    if (f.bad()) throw InputError({path, 0, "read error"});
  }
  return splitLines(decodeText(bytes));
}

std::string inputName(const std::string& path) { return path == "-" ? "standard input" : path; }

void badInput(const std::string& path, int line, const std::string& text) {
  throw InputError({inputName(path), line, text});
}

void printInputError(const TinputError& e) { std::cerr << inputErrorText(e) << '\n'; }

int printInputErrors(const std::string& file, TinputErrors records) {
  setInputFile(records, file);
  for (const TinputError& e : records) printInputError(e);
  return hasInputErrors(records) ? exitUsage : exitOk;
}

void printLines(std::ostream& os, const std::vector<std::string>& lines) {
  for (const std::string& l : lines) os << l << '\n';
}

int computationFailed(const std::vector<std::string>& report, bool table) {
  printLines(table ? std::cerr : std::cout, report);
  return exitFailed;
}

}  // namespace kvt::cli
