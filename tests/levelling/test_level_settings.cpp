// The levelling window's stored settings: every value through the registry and back, the
// options of the data module, missing values, and stored texts that do not read.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "levelling/level_settings.h"

using kvt::THoptions;
using kvt::TlevelSettings;

namespace {

using Tstore = std::map<std::string, std::string>;

// Runs writeRegistry with a callback that stores each name and value in a map; a name handed over
// twice keeps its last value, so the map's size counts the distinct names.
Tstore written(const TlevelSettings& s) {
  Tstore st;
  s.writeRegistry([&](const std::string& n, const std::string& v) { st[n] = v; });
  return st;
}

// Answers readRegistry's lookups from the map, giving nullopt for a name that is absent, and
// returns what readRegistry returns. The tests below show that this is false once any name is
// missing.
bool readFrom(TlevelSettings& s, const Tstore& st) {
  return s.readRegistry([&](const std::string& n) -> std::optional<std::string> {
    const auto it = st.find(n);
    if (it == st.end()) return std::nullopt;
    return it->second;
  });
}

// Every value away from its default.
TlevelSettings changedSettings() {
  // Starts from the defaults and then moves every field, so a field that the registry round trip
  // drops shows up as a difference from TlevelSettings{}.
  TlevelSettings s;
  s.Qtype = 1;
  s.dataType = 2;
  s.distanceType = 1;
  s.trigNet = true;
  s.grade = "四等";
  s.overwriteData = false;
  s.preMh1km = 5.25;
  s.hDec = 3;
  s.dhDec = 0;
  s.dhAdjDec = 8;
  s.distKmDec = 2;
  s.Vdhdec = 1;
  s.loopTol = 2.5;
  s.routeSpan = 0;
  s.loops = false;
  s.addToCompare = true;
  s.jcValueL = -4.5;
  s.jcValueN = 12;
  s.cp3H = true;
  // A text that is not a plain number; it must come back as the same text, not be read as a value.
  s.cp3ClosureMax = "2,5 mm";
  s.cp3HErr = "";
  s.gsiRecords = true;
  s.perLineRecords = false;
  s.fieldBook.projectName = "二期 复测";
  s.fieldBook.svyAgent = "";
  s.fieldBook.svyors = "张三,李四";
  s.fieldBook.instrument = "DNA03";
  s.fieldBook.whether = "阴";
  s.fieldBook.imaging = "稳定";
  s.fieldBook.road = "土路";
  s.fieldBook.stnsumPerpage = 0;
  s.fieldBookExcel = false;
  return s;
}

}  // namespace

// Each case reads into the other set of settings (defaults into a changed object, changed values
// into a default one), so a field that is never read keeps the wrong value and fails the
// comparison.
TEST(LevelSettings, EveryValueComesBack) {
  for (const TlevelSettings& original : {TlevelSettings{}, changedSettings()}) {
    TlevelSettings back = original == TlevelSettings{} ? changedSettings() : TlevelSettings{};
    EXPECT_TRUE(readFrom(back, written(original)));
    EXPECT_EQ(back, original);
  }
}

// Checks the stored names and their text forms against one changed set of settings. The last check
// ties the number of stored names to registryValues(), so no name is written that registryValues()
// does not list, and none is left out.
TEST(LevelSettings, StoredFormKeepsItsNames) {
  const Tstore st = written(changedSettings());
  // The weighting is stored from 0, the two-way choices and boxes as 0/1.
  EXPECT_EQ(st.at("methodOfWeight"), "0");
  EXPECT_EQ(st.at("netType"), "1");
  EXPECT_EQ(st.at("instType"), "1");
  EXPECT_EQ(st.at("drawDatatype"), "0");
  EXPECT_EQ(st.at("outputType"), "0");
  EXPECT_EQ(st.at("GradePrecision"), "5.25");
  EXPECT_EQ(st.at("netGrade"), "四等");
  EXPECT_EQ(st.at("surveyors"), "张三,李四");
  EXPECT_EQ(st.size(), TlevelSettings{}.registryValues().size());
}

// giveOptions hands over the fields that THoptions carries, and takeOptions reads them back.
// Fields that THoptions does not hold are copied by hand, so the final comparison tests only the
// carried fields.
TEST(LevelSettings, OptionsOfTheDataModule) {
  const TlevelSettings s = changedSettings();
  THoptions o;
  o.useModh = true;
  o.MhDec = 6;
  s.giveOptions(o);
  TlevelSettings back;
  back.takeOptions(o);
  // These fields are not in THoptions, so they are copied across before the comparison.
  back.cp3H = s.cp3H;
  back.cp3ClosureMax = s.cp3ClosureMax;
  back.cp3HErr = s.cp3HErr;
  back.gsiRecords = s.gsiRecords;
  back.perLineRecords = s.perLineRecords;
  back.fieldBook = s.fieldBook;
  back.fieldBookExcel = s.fieldBookExcel;
  EXPECT_EQ(back, s);
  // Options that are not stored stay as they were.
  EXPECT_TRUE(o.useModh);
  EXPECT_EQ(o.MhDec, 6);
}

// s starts at its defaults, so the two erased names must leave their defaults in place while every
// other name is still read, as grade shows. An empty store reads nothing, returns false and leaves
// every field unchanged.
TEST(LevelSettings, MissingValuesAreReportedAndKeepTheirValue) {
  Tstore st = written(changedSettings());
  st.erase("jcValueN");
  st.erase("prjname");
  TlevelSettings s;
  EXPECT_FALSE(readFrom(s, st));
  EXPECT_EQ(s.jcValueN, TlevelSettings{}.jcValueN);
  EXPECT_EQ(s.fieldBook.projectName, TlevelSettings{}.fieldBook.projectName);
  EXPECT_EQ(s.grade, "四等");
  TlevelSettings none = changedSettings();
  EXPECT_FALSE(readFrom(none, {}));
  EXPECT_EQ(none, changedSettings());
}

TEST(LevelSettings, StoredTextsThatDoNotRead) {
  struct Tcase {
    const char* name;
    const char* text;
    std::function<bool(const TlevelSettings&)> holds;
  };
  const TlevelSettings d;
  // Worked case: methodOfWeight is stored from 0, so "-2" is held to 0 and read as Qtype 1, and
  // "7" is held to the top value, Qtype 3. "1.9" for adjustDataType gives 1, and "1e9" for
  // nearestPnt is held to 999.
  const Tcase cases[] = {
      // Numbers that do not read, or out of range, keep the value or are held to the range.
      {"methodOfWeight", "abc", [&](const auto& s) { return s.Qtype == d.Qtype; }},
      {"methodOfWeight", "7", [](const auto& s) { return s.Qtype == 3; }},
      {"methodOfWeight", "-2", [](const auto& s) { return s.Qtype == 1; }},
      {"adjustDataType", "1.9", [](const auto& s) { return s.dataType == 1; }},
      {"Heightfrac", "12", [](const auto& s) { return s.hDec == 8; }},
      {"nearestPnt", "1e9", [](const auto& s) { return s.routeSpan == 999; }},
      {"stnCountperpage", "-3", [](const auto& s) { return s.fieldBook.stnsumPerpage == 0; }},
      {"GradePrecision", "0", [&](const auto& s) { return s.preMh1km == d.preMh1km; }},
      {"GradePrecision", "-1", [&](const auto& s) { return s.preMh1km == d.preMh1km; }},
      {"fhCLosure", "nan", [&](const auto& s) { return s.loopTol == d.loopTol; }},
      {"jcValueL", "inf", [&](const auto& s) { return s.jcValueL == d.jcValueL; }},
      {"jcValueL", "0", [](const auto& s) { return s.jcValueL == 0.0; }},
      // Boxes: any number but 0 is set; choices: only "1" is the second one.
      {"netType", "2", [](const auto& s) { return s.trigNet; }},
      {"overwriteData", "x", [&](const auto& s) { return s.overwriteData == d.overwriteData; }},
      {"instType", " 1 ", [](const auto& s) { return s.gsiRecords; }},
      {"drawDatatype", "2", [](const auto& s) { return !s.perLineRecords; }},
      {"Cp3H", "true", [](const auto& s) { return !s.cp3H; }},
      // A grade is one of the grades' names.
      {"netGrade", "六等", [&](const auto& s) { return s.grade == d.grade; }},
      {"netGrade", "其它", [](const auto& s) { return s.grade == "其它"; }},
  };
  // Each case starts from the stored defaults and changes one name only. readFrom still returns
  // true, because the name is present even when its text does not read.
  for (const Tcase& c : cases) {
    Tstore st = written(d);
    st[c.name] = c.text;
    TlevelSettings s;
    EXPECT_TRUE(readFrom(s, st));
    EXPECT_TRUE(c.holds(s)) << c.name << "=" << c.text;
  }
}
