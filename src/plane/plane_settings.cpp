/*
 * Keeps a table that binds each registry name to one setting and to a kind that fixes how the
 * value is written as text and read back. registryValues walks that table in its order and then
 * appends the `kept` pairs, and writeRegistry sends exactly that list to its callback.
 * readRegistry reads each name and hands the text to readInto, which leaves the current value in
 * place when the text fails the kind's rule. The number-box ranges serve twice: to refuse typed
 * text, and to vet text-kind registry values tied to a box. cp3Check turns the CPIII texts into
 * numbers.
 */
#include "plane/plane_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <variant>

#include "foundations/numtext.h"
#include "plane/plane_dm.h"

namespace kvt {

namespace {

// How a value is written and read.
enum class Tkind {
  flag,       // "1" or "0"; read: "1" or "true" (any case) is on, anything else off
  one,        // "1" or "0"; read: only "1" is on
  text,       // as typed
  rounds,     // an integer, 1..1000 (a value out of range is taken to the nearer end)
  oneOfTwo,   // "1" is 1, anything else 0
  grade,      // a caption of planeGrades()
  ellipsoid,  // a name of planeEllipsoidNames()
};

using S = TplaneSettings;

// `member` holds a pointer to a bool, int or string setting, or a std::size_t index into
// reportParts for the report-part flags. The kind must match the variant's alternative, or
// std::get throws.
struct Tentry {
  const char* name;
  Tkind kind;
  std::variant<bool S::*, int S::*, std::string S::*, std::size_t> member;  // index: a part
};

// The table is built once on first use, and its order is the order in which values are written.
const std::vector<Tentry>& entries() {
  static const std::vector<Tentry> e = {
      {"LoadLastOptions", Tkind::flag, &S::loadLastOptions},
      {"OpenWithExample", Tkind::flag, &S::openWithExample},
      {"toleranceOfCoordIteration", Tkind::text, &S::coordLimit},
      {"timesOfCoordIteration", Tkind::rounds, &S::coordRounds},
      {"matching", Tkind::flag, &S::helmert},
      {"toleranceOfMatchForDistAndAngle", Tkind::text, &S::helmertLimit},
      {"timesOfMatching", Tkind::rounds, &S::helmertRounds},
      {"zeroDirectionCondition", Tkind::flag, &S::zeroDirectionConditions},
      {"inputApproxCoord", Tkind::flag, &S::inputApprox},
      {"methodOfErrorForDist", Tkind::oneOfTwo, &S::distErrorMethod},
      {"preAdjustDistOfBackForth", Tkind::flag, &S::mergeBackForth},
      {"postOrPastError", Tkind::one, &S::prior},
      {"prePrecision", Tkind::grade, &S::grade},
      {"DistRelativePrecision", Tkind::text, &S::distRelative},
      {"DistPrecision", Tkind::text, &S::closureRelative},
      {"outputcoordSysINfo", Tkind::flag, &S::coordSystemOutput},
      {"coordSysname", Tkind::text, &S::coordSystemName},
      {"ellipseName", Tkind::ellipsoid, &S::ellipsoid},
      {"ellipseA", Tkind::text, &S::semiMajor},
      {"ellipseE", Tkind::text, &S::flattening},
      {"centerLongitude", Tkind::text, &S::centralMeridian},
      {"ConstY", Tkind::text, &S::yConstant},
      {"projectHeight", Tkind::text, &S::projectionHeight},
      {"outputCompany", Tkind::flag, &S::organisationOutput},
      {"surveryGroup", Tkind::text, &S::surveyUnit},
      {"surveryTime", Tkind::text, &S::surveyTime},
      {"surveryors", Tkind::text, &S::surveyPeople},
      {"radiusOfEarth", Tkind::text, &S::earthRadius},
      {"forwardDistIsMean", Tkind::flag, &S::forwardIsMean},
      {"showApproxTrace", Tkind::flag, &S::showTrace},
      {"outputRawData", Tkind::flag, std::size_t{0}},
      {"outputsimpleCoord", Tkind::flag, std::size_t{1}},
      {"outputdistPredeal", Tkind::flag, std::size_t{2}},
      {"outputRltOfClosure", Tkind::flag, std::size_t{3}},
      {"outputGeneralInfo", Tkind::flag, std::size_t{4}},
      {"outputRltOfCoord", Tkind::flag, std::size_t{5}},
      {"outputMaxErrPnt", Tkind::flag, std::size_t{6}},
      {"outputRltOfAngle", Tkind::flag, std::size_t{7}},
      {"outputRltOfDist", Tkind::flag, std::size_t{8}},
      {"outputRltOfDistBear", Tkind::flag, std::size_t{9}},
      {"outputMaxErrDist", Tkind::flag, std::size_t{10}},
      {"outputfreeNet", Tkind::flag, std::size_t{11}},
      {"autoFillMeasLine", Tkind::flag, &S::autoInput},
      {"cadPntName", Tkind::flag, &S::cadNames},
      {"cadFontHeightOfPoint", Tkind::text, &S::cadNameHeight},
      {"cadPointAndLine", Tkind::flag, &S::cadLines},
      {"cadRecalProxiateCoord", Tkind::flag, &S::cadRecompute},
      {"cadValueOfAngle", Tkind::flag, &S::cadDirections},
      {"cadFontHeightOfAngle", Tkind::text, &S::cadValueHeight},
      {"cadValueOfDist", Tkind::flag, &S::cadDistances},
      {"cadMarkTypeOfValue", Tkind::text, &S::cadA},
      {"cadValueOfA", Tkind::text, &S::cadB},
      {"scnpntNameSize", Tkind::text, &S::screenNameSize},
      {"scnpntNameColor", Tkind::text, &S::screenNameColour},
      {"scnpntSize", Tkind::text, &S::screenPointSize},
      {"scnpntColor", Tkind::text, &S::screenPointColour},
      {"scnLineColor", Tkind::text, &S::screenLineColour},
      {"srchLoop", Tkind::flag, &S::searchLoops},
      {"srchConnection", Tkind::flag, &S::searchTraverses},
      {"maxClosure", Tkind::flag, &S::maxClosure},
      {"minClosure", Tkind::flag, &S::minClosure},
      {"preDistrAngle", Tkind::flag, &S::distribute},
      {"cp3KnownPrefix", Tkind::text, &S::cp3KnownPrefix},
      {"cp3PointLimit", Tkind::text, &S::cp3PointLimit},
      {"cp3RelativeLimit", Tkind::text, &S::cp3RelativeLimit},
      {"cp3ControlDirection", Tkind::text, &S::cp3ControlDirection},
      {"cp3ControlDistance", Tkind::text, &S::cp3ControlDistance},
      {"cp3Direction", Tkind::text, &S::cp3Direction},
      {"cp3Distance", Tkind::text, &S::cp3Distance},
      {"cp3FreeDirection", Tkind::text, &S::cp3FreeDirection},
      {"cp3FreeDistance", Tkind::text, &S::cp3FreeDistance},
  };
  return e;
}

// Flag-kind entries hold either a reportParts index or a bool member; the reference lets readInto
// assign through the same path that textOf reads.
bool& flagOf(S& s, const Tentry& e) {
  if (const auto* part = std::get_if<std::size_t>(&e.member)) return s.reportParts[*part];
  return s.*std::get<bool S::*>(e.member);
}

// The const_cast only feeds a read, since the const overload returns the value.
bool flagOf(const S& s, const Tentry& e) { return flagOf(const_cast<S&>(s), e); }

// Only ASCII letters are changed, so multi-byte UTF-8 text passes through unchanged.
std::string lowerAscii(std::string t) {
  for (char& c : t)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return t;
}

std::string textOf(const S& s, const Tentry& e) {
  switch (e.kind) {
    case Tkind::flag:
    case Tkind::one: return flagOf(s, e) ? "1" : "0";
    case Tkind::rounds:
    case Tkind::oneOfTwo: return std::to_string(s.*std::get<int S::*>(e.member));
    case Tkind::text:
    case Tkind::grade:
    case Tkind::ellipsoid: return s.*std::get<std::string S::*>(e.member);
  }
  return {};
}

void readInto(S& s, const Tentry& e, const std::string& value) {
  const std::string t = trim(value);
  switch (e.kind) {
    case Tkind::flag: flagOf(s, e) = t == "1" || lowerAscii(t) == "true"; return;
    case Tkind::one: flagOf(s, e) = t == "1"; return;
    case Tkind::rounds: {
      // "+5" and "5" read as 5. An empty, signed-minus-only, trailing-garbage or overflowing text
      // leaves the value unchanged.
      std::string_view digits = t;
      if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
      int v = 0;
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
      if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return;
      // Out-of-range counts are pulled to the nearer end: "0" becomes 1, and "5000" becomes 1000.
      s.*std::get<int S::*>(e.member) = std::clamp(v, 1, 1000);
      return;
    }
    case Tkind::oneOfTwo: s.*std::get<int S::*>(e.member) = t == "1" ? 1 : 0; return;
    case Tkind::text: {
      std::string S::*m = std::get<std::string S::*>(e.member);
      // A text setting tied to a number box is refused when out of range. An accepted value is
      // stored untrimmed, as given.
      for (int b = 0; b < kPlaneNumberBoxes; ++b) {
        const auto box = static_cast<planeNumberBox>(b);
        if (planeNumberRangeOf(box).member == m && planeNumberRefusal(box, value)) return;
      }
      s.*m = value;
      return;
    }
    case Tkind::grade:
      if (planeGradeOf(value)) s.*std::get<std::string S::*>(e.member) = value;
      return;
    case Tkind::ellipsoid: {
      const auto& names = planeEllipsoidNames();
      // The ellipsoid must match a list name exactly, without trimming.
      if (std::find(names.begin(), names.end(), value) != names.end())
        s.*std::get<std::string S::*>(e.member) = value;
      return;
    }
  }
}

}  // namespace

std::vector<std::pair<std::string, std::string>> TplaneSettings::registryValues() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Tentry& e : entries()) out.emplace_back(e.name, textOf(*this, e));
  for (const auto& k : kept) out.push_back(k);
  return out;
}

bool TplaneSettings::readRegistry(
    const std::function<std::optional<std::string>(const std::string&)>& read,
    const std::function<void(const std::string&, const std::string&)>& write) {
  // "LoadLastOptions" stored as 0: the defaults stay, except the flag itself and
  // "OpenWithExample".
  const std::optional<std::string> last = read("LoadLastOptions");
  // A missing flag, or any stored text other than "0" after trimming, such as "false", means the
  // last options are used.
  const bool useLast = !last || trim(*last) != "0";
  bool missing = false;
  for (const Tentry& e : entries()) {
    const std::optional<std::string> v = read(e.name);
    if (!v) {
      missing = true;
      continue;
    }
    const std::string name = e.name;
    // Every name is still read even when its value is ignored, so a missing one still triggers the
    // write-back.
    if (useLast || name == "LoadLastOptions" || name == "OpenWithExample") readInto(*this, e, *v);
  }
  // Kept values are always taken from the registry, whatever LoadLastOptions says.
  for (auto& [name, value] : kept) {
    if (const std::optional<std::string> v = read(name))
      value = *v;
    else
      missing = true;
  }
  // The write-back stores every value, including those just read, so a partial group is completed
  // in one pass.
  if (missing) writeRegistry(write);
  return !missing;
}

cp3CheckSettings TplaneSettings::cp3Check(std::vector<std::string>* bad) const {
  cp3CheckSettings c;
  c.knownPrefix = trim(cp3KnownPrefix);
  // The captions are the same texts as in planeNumberRangeOf, so a message in `bad` names the same
  // box that the window shows.
  const std::pair<const std::string*, std::pair<double*, const char*>> limits[] = {
      {&cp3PointLimit, {&c.pointLimit, "点位精度(mm)"}},
      {&cp3RelativeLimit, {&c.relativeLimit, "相邻点间相对精度(mm)"}},
      {&cp3ControlDirection, {&c.controlDirection, "与CPI、CPII联测边 方向(\")"}},
      {&cp3ControlDistance, {&c.controlDistance, "与CPI、CPII联测边 距离(mm)"}},
      {&cp3Direction, {&c.cp3Direction, "与CPIII联测边 方向(\")"}},
      {&cp3Distance, {&c.cp3Distance, "与CPIII联测边 距离(mm)"}},
      {&cp3FreeDirection, {&c.freeDirection, "最小约束平差 方向(\")"}},
      {&cp3FreeDistance, {&c.freeDistance, "最小约束平差 距离(mm)"}}};
  for (const auto& [text, target] : limits) {
    double v = 0.0;
    // Only positivity and finiteness are checked here, not the box's upper bound, so "5000" is
    // accepted as a limit. Unusable text keeps the cp3CheckSettings default.
    if (tryTxtToFloat(trim(*text), v) && v > 0.0 && std::isfinite(v))
      *target.first = v;
    else if (bad)
      bad->push_back(target.second);
  }
  return c;
}

const planeNumberRange& planeNumberRangeOf(planeNumberBox box) {
  // The entries are indexed by the planeNumberBox value, so their order must follow the enum's
  // order and count.
  static const planeNumberRange ranges[kPlaneNumberBoxes] = {
      {"边角方差之差限值(%)", 0, 100, false, &S::helmertLimit},
      {"坐标迭代限值(mm)", 0, 1000, false, &S::coordLimit},
      {"测距相对中误差1/", 1, 1e9, true, &S::distRelative},
      {"全长相对闭合差1/", 1, 1e9, true, &S::closureRelative},
      {"点位精度(mm)", 0, 1000, false, &S::cp3PointLimit},
      {"相邻点间相对精度(mm)", 0, 1000, false, &S::cp3RelativeLimit},
      {"与CPI、CPII联测边 方向(\")", 0, 3600, false, &S::cp3ControlDirection},
      {"与CPI、CPII联测边 距离(mm)", 0, 1000, false, &S::cp3ControlDistance},
      {"与CPIII联测边 方向(\")", 0, 3600, false, &S::cp3Direction},
      {"与CPIII联测边 距离(mm)", 0, 1000, false, &S::cp3Distance},
      {"最小约束平差 方向(\")", 0, 3600, false, &S::cp3FreeDirection},
      {"最小约束平差 距离(mm)", 0, 1000, false, &S::cp3FreeDistance},
      {"控制点字高", 1, 200, true, &S::screenNameSize},
      {"△○大小", 1, 200, true, &S::screenPointSize},
  };
  return ranges[static_cast<int>(box)];
}

std::optional<std::string> planeNumberRefusal(planeNumberBox box, const std::string& text) {
  const planeNumberRange& r = planeNumberRangeOf(box);
  double v = 0.0;
  // For the Helmert limit (0, 100], "0" is refused and "100" accepted. For distRelative [1, 1e9],
  // "1" is accepted.
  if (tryTxtToFloat(trim(text), v) && std::isfinite(v) && v <= r.high &&
      (r.lowIncluded ? v >= r.low : v > r.low))
    return std::nullopt;
  return std::string(r.caption) + "：“" + trim(text) + "”不能使用，应为" +
         (r.lowIncluded ? "不小于" : "大于") + fmtNumTrim(r.low) + "且不大于" + fmtNumTrim(r.high) +
         "的数。";
}

double planeNumberOr(planeNumberBox box, const std::string& text, double fallback) {
  if (planeNumberRefusal(box, text)) return fallback;
  // The text is parsed a second time, once the refusal check has shown it to be a usable number.
  return txtToFloat(trim(text));
}

void TplaneSettings::writeRegistry(
    const std::function<void(const std::string&, const std::string&)>& write) const {
  for (const auto& [name, value] : registryValues()) write(name, value);
}

}  // namespace kvt
