// The verbs' option tables: what the help shows and what the parser takes come from one table
// per verb; these checks hold the tables to the rest of the verb's description and to the
// defaults of the modules they stand for.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "breakthrough/breakthrough.h"
#include "cli/cli_verbs.h"
#include "foundations/numtext.h"

using namespace kvt::cli;

namespace {

std::string verbName(const Verb& v) { return std::string(v.module) + ' ' + v.verb; }

const Verb& verbOf(const std::string& module, const std::string& verb) {
  for (const Verb& v : verbs())
    if (v.module == module && v.verb == verb) return v;
  throw std::runtime_error("no verb " + module + " " + verb);
}

// The synopsis a user reads first names every option the verb takes.
TEST(VerbTables, TheUsageLineNamesEveryOption) {
  for (const Verb& v : verbs())
    for (const Option& o : v.options)
      EXPECT_NE(std::string(v.usage).find("--" + std::string(o.name)), std::string::npos)
          << verbName(v) << ": --" << o.name;
}

// One name is either a flag or takes a value; a second entry of it may only add a word of a
// flag or another value line of a value option.
TEST(VerbTables, ANameIsOneKindOfOption) {
  for (const Verb& v : verbs()) {
    std::map<std::string_view, bool> takesValue;
    for (const Option& o : v.options) {
      if (o.word) continue;
      const auto [it, fresh] = takesValue.emplace(o.name, !o.arg.empty());
      EXPECT_TRUE(fresh || it->second == !o.arg.empty()) << verbName(v) << ": --" << o.name;
    }
    for (const Option& o : v.options)
      if (o.word) {
        const auto it = takesValue.find(o.name);
        EXPECT_TRUE(it != takesValue.end() && !it->second)
            << verbName(v) << ": the word of --" << o.name << " needs the flag --" << o.name;
      }
  }
}

// An option measured in a unit has a number for its default (Args::number reads it).
TEST(VerbTables, NumericDefaultsAreNumbers) {
  for (const Verb& v : verbs())
    for (const Option& o : v.options) {
      if (o.def.empty() || o.unit.empty()) continue;
      double x = 0;
      EXPECT_TRUE(kvt::tryTxtToFloat(std::string(o.def), x)) << verbName(v) << ": --" << o.name;
    }
}

// kvtc and the breakthrough window start from the same figures.
TEST(VerbTables, BreakthroughDefaultsAreTheModules) {
  const Args a = parseArgs({}, verbOf("tunnel", "breakthrough").options);
  EXPECT_EQ(a.number("width"), kvt::TTTEdefaults::width);
  EXPECT_EQ(a.number("clearance"), kvt::TTTEdefaults::clearance);
  EXPECT_EQ(a.number("radius"), kvt::TTTEdefaults::radius);
  EXPECT_EQ(a.number("mq"), kvt::TTTEdefaults::Mq);
  EXPECT_EQ(a.number("straight"), kvt::TTTEdefaults::straightLeg);
  EXPECT_EQ(a.number("curve"), kvt::TTTEdefaults::curveLeg);
  EXPECT_EQ(a.number("k"), kvt::TTTEdefaults::K);
}

}  // namespace
