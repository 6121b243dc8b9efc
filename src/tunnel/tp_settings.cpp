/*
 * Converts the tunnel window's settings to registry text and back. A single table, kEntries, pairs
 * each registry name with a member pointer to a string, bool or int member. registryValues walks
 * the table in order to produce (name, text) pairs, and readRegistry walks it to parse each value
 * that exists. A new setting therefore needs both a field and an entry in this table.
 */
#include "tunnel/tp_settings.h"

#include <cmath>
#include <variant>

#include "foundations/numtext.h"

namespace kvt {

namespace {

using S = TtpSettings;
using Tmember = std::variant<std::string S::*, bool S::*, int S::*>;

// One setting: its registry name and the member it reaches. The variant alternative decides how
// the value is written and parsed.
struct Tentry {
  const char* name;
  Tmember member;
};

const Tentry kEntries[] = {
    {"seperate", &S::seperate},
    {"designLinetype", &S::designLinetype},
    {"designLinetypeCAD", &S::designLinetypeCAD},
    {"surveyLinetype", &S::surveyLinetype},
    {"surveyLinetypeCAD", &S::surveyLinetypeCAD},
    {"designLineColor", &S::designLineColor},
    {"surveyLineColor", &S::surveyLineColor},
    {"drawMargin", &S::drawMargin},
    {"drawLegen", &S::drawLegen},
    {"justRefresh", &S::justRefresh},
    {"autoHidepathfile", &S::autoHidepathfile},
    {"cadOutputType", &S::cadOutputType},
    {"groupType", &S::groupType},
    {"eachOnes", &S::eachOnes},
    {"rowSpace", &S::rowSpace},
    {"columnSpace", &S::columnSpace},
    {"drawBorderline", &S::drawBorderline},
    {"borderWidth", &S::borderWidth},
    {"borderHeight", &S::borderHeight},
    {"borderLeftBand", &S::borderLeftBand},
    {"borderTopBand", &S::borderTopBand},
    {"outputTitle", &S::outputTitle},
    {"titleFontsize", &S::titleFontsize},
    {"cqFontsize", &S::cqFontsize},
    {"chainageFontsize", &S::chainageFontsize},
    {"markCqArea", &S::markCqArea},
    {"cqAreaFontsize", &S::cqAreaFontsize},
    {"SurveyGroup", &S::SurveyGroup},
    {"Surveyors", &S::Surveyors},
    {"SurveyDate", &S::SurveyDate},
    {"cqSurveyGroupFontsize", &S::cqSurveyGroupFontsize},
    {"cqSurveyorFontsize", &S::cqSurveyorFontsize},
    {"cqSurveyDateFontsize", &S::cqSurveyDateFontsize},
    {"imgSize", &S::imgSize},
    {"firstLastPointToNearestLine", &S::firstLastPointToNearestLine},
    {"despath", &S::despath},
    {"autoClockWise", &S::autoClockWise},
};

// For example, "FALSE" and "0" give false, while "no" and "1" give true. Only "", "0" and "false"
// in any letter case count as unchecked.
bool flagOf(const std::string& t) {
  if (t.empty() || t == "0") return false;
  std::string lower = t;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower != "false";
}

}  // namespace

std::vector<std::pair<std::string, std::string>> TtpSettings::registryValues() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Tentry& e : kEntries) {
    std::string text;
    if (auto m = std::get_if<std::string S::*>(&e.member))
      text = this->*(*m);
    else if (auto b = std::get_if<bool S::*>(&e.member))
      text = this->*(*b) ? "true" : "false";
    else
      text = fmtNumTrim(this->*std::get<int S::*>(e.member));
    out.emplace_back(e.name, std::move(text));
  }
  return out;
}

void TtpSettings::readRegistry(
    const std::function<std::optional<std::string>(const std::string&)>& read) {
  for (const Tentry& e : kEntries) {
    const std::optional<std::string> v = read(e.name);
    if (!v) continue;
    if (auto m = std::get_if<std::string S::*>(&e.member)) {
      this->*(*m) = *v;
    } else if (auto b = std::get_if<bool S::*>(&e.member)) {
      this->*(*b) = flagOf(*v);
    } else {
      double pos = -1;
      // A list position is read as a number and kept only when it is whole and 0 ≤ pos < 10^6. So
      // "2" sets 2, while "2.5", "-1" or text that does not parse leave the member as it was.
      if (tryTxtToFloat(trim(*v), pos) && pos >= 0 && pos < 1e6 && pos == std::floor(pos))
        this->*std::get<int S::*>(e.member) = static_cast<int>(pos);
    }
  }
}

}  // namespace kvt
