/*
 * Maps each stored setting to a registry name through one table of entries, each pairing a name
 * with a pointer to a member of TlevelSettings or of its field book and a kind that fixes how the
 * value is written and read. valueText and setValue switch on the kind and reach the member
 * through field<T>, so an entry's kind must match its member's type: whole to int, flag and choice
 * to bool, positive and real to double, text and grade to string. The registry functions walk the
 * entries in table order; takeOptions and giveOptions copy the adjustment values to and from
 * THoptions.
 */
#include "levelling/level_settings.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "foundations/numtext.h"

namespace kvt {

namespace {

// How a value is written and read.
enum class Tkind {
  // A value read is clamped to [lo, hi] and truncated toward zero, then shift is added; writing
  // subtracts it again. For methodOfWeight (0..2, shift 1) the text "0" gives Qtype 1, "5" clamps
  // to 2 and gives 3, and "1.7" gives 2.
  whole,     // an integer within [lo, hi], written with `shift` taken off
  flag,      // 0 or 1; any number other than 0 reads as set
  // A trimmed text other than "1", a non-number included, sets the first choice, so unlike the
  // other kinds a bad value never keeps the current one.
  choice,    // "1" is the second of two choices, anything else the first
  positive,  // a number above 0
  real,      // any finite number
  text,      // as typed
  grade,     // the name of one of levelGrades()
};

using TfieldBook = levelOutParam;

// lo, hi and shift matter only to whole entries; the others leave them 0.
struct Tentry {
  const char* name;
  Tkind kind;
  // A value of the settings or of their field book.
  std::variant<int TlevelSettings::*, bool TlevelSettings::*, double TlevelSettings::*,
               std::string TlevelSettings::*, int TfieldBook::*, bool TfieldBook::*,
               double TfieldBook::*, std::string TfieldBook::*>
      member;
  int lo = 0, hi = 0, shift = 0;
};

// Built once on the first call; its order is the order of registryValues and of every registry
// read and write.
const std::vector<Tentry>& entries() {
  using S = TlevelSettings;
  using B = TfieldBook;
  static const std::vector<Tentry> e = {
      {"methodOfWeight", Tkind::whole, &S::Qtype, 0, 2, 1},
      {"adjustDataType", Tkind::whole, &S::dataType, 0, 2},
      {"distanceType", Tkind::whole, &S::distanceType, 0, 2},
      {"netType", Tkind::flag, &S::trigNet},
      {"netGrade", Tkind::grade, &S::grade},
      {"overwriteData", Tkind::flag, &S::overwriteData},
      {"GradePrecision", Tkind::positive, &S::preMh1km},
      {"Heightfrac", Tkind::whole, &S::hDec, 0, 8},
      {"diffHfrac", Tkind::whole, &S::dhDec, 0, 8},
      {"diffHadjustedfrac", Tkind::whole, &S::dhAdjDec, 0, 8},
      {"distancefrac", Tkind::whole, &S::distKmDec, 0, 8},
      {"dhvfrac", Tkind::whole, &S::Vdhdec, 0, 8},
      {"Cp3H", Tkind::choice, &S::cp3H},
      {"cp3ClosureMaxvalue", Tkind::text, &S::cp3ClosureMax},
      {"cp3HErr", Tkind::text, &S::cp3HErr},
      {"fhCLosure", Tkind::positive, &S::loopTol},
      {"nearestPnt", Tkind::whole, &S::routeSpan, 0, 999},
      {"closure", Tkind::flag, &S::loops},
      {"copyTocompare", Tkind::flag, &S::addToCompare},
      {"jcValueL", Tkind::real, &S::jcValueL},
      {"jcValueN", Tkind::real, &S::jcValueN},
      {"instType", Tkind::choice, &S::gsiRecords},
      {"drawDatatype", Tkind::choice, &S::perLineRecords},
      {"prjname", Tkind::text, &B::projectName},
      {"surveyCompany", Tkind::text, &B::svyAgent},
      {"surveyors", Tkind::text, &B::svyors},
      {"instName", Tkind::text, &B::instrument},
      {"weather", Tkind::text, &B::whether},
      {"imaging", Tkind::text, &B::imaging},
      {"roading", Tkind::text, &B::road},
      {"stnCountperpage", Tkind::whole, &B::stnsumPerpage, 0, 999},
      {"outputType", Tkind::choice, &S::fieldBookExcel},
  };
  return e;
}

// The member an entry names, of the settings or of their field book.
template <typename T>
T* field(TlevelSettings& s, const Tentry& e) {
  // get_if finds the member only when the entry holds a pointer of type T, else the result is
  // nullptr; callers pick T from the kind, which is why kinds and member types must agree.
  if (const auto* m = std::get_if<T TlevelSettings::*>(&e.member)) return &(s.**m);
  if (const auto* m = std::get_if<T TfieldBook::*>(&e.member)) return &(s.fieldBook.**m);
  return nullptr;
}

template <typename T>
const T* field(const TlevelSettings& s, const Tentry& e) {
  // The const overload reuses the mutable one; the result is only read through a const pointer.
  return field<T>(const_cast<TlevelSettings&>(s), e);
}

std::optional<double> number(const std::string& text) {
  double v = 0.0;
  // NaN and infinities are refused as well as text that does not parse.
  if (!tryTxtToFloat(text, v) || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string valueText(const TlevelSettings& s, const Tentry& e) {
  switch (e.kind) {
    case Tkind::whole: return fmtNumTrim(*field<int>(s, e) - e.shift);
    case Tkind::flag:
    // Check boxes and two-way choices are both written as 1 or 0.
    case Tkind::choice: return *field<bool>(s, e) ? "1" : "0";
    case Tkind::positive:
    case Tkind::real: return fmtNumTrim(*field<double>(s, e));
    case Tkind::text:
    case Tkind::grade: return *field<std::string>(s, e);
  }
  return {};
}

void setValue(TlevelSettings& s, const Tentry& e, const std::string& text) {
  switch (e.kind) {
    case Tkind::whole:
      if (const auto v = number(text)) {
        const double d = std::clamp(*v, static_cast<double>(e.lo), static_cast<double>(e.hi));
        *field<int>(s, e) = static_cast<int>(d) + e.shift;
      }
      return;
    case Tkind::flag:
      // Any nonzero number sets the flag, "2" included; a non-number leaves it as it was.
      if (const auto v = number(text)) *field<bool>(s, e) = *v != 0.0;
      return;
    case Tkind::choice: *field<bool>(s, e) = trim(text) == "1"; return;
    case Tkind::positive:
      // Zero, negatives and non-numbers keep the current value.
      if (const auto v = number(text); v && *v > 0.0) *field<double>(s, e) = *v;
      return;
    case Tkind::real:
      if (const auto v = number(text)) *field<double>(s, e) = *v;
      return;
    // Text is stored untrimmed.
    case Tkind::text: *field<std::string>(s, e) = text; return;
    case Tkind::grade:
      // Only an exact, case-sensitive match with a grade name is stored; anything else keeps the
      // current grade.
      for (const TlevelGrade& g : levelGrades())
        if (text == g.name) *field<std::string>(s, e) = text;
      return;
  }
}

}  // namespace

// Copies the 18 adjustment values; the CPIII, record-file and field-book settings are not touched.
// A new stored option needs a line here, in giveOptions and in entries().
void TlevelSettings::takeOptions(const THoptions& o) {
  Qtype = o.Qtype;
  dataType = o.dataType;
  distanceType = o.distanceType;
  trigNet = o.trigNet;
  grade = o.grade;
  overwriteData = o.overwriteData;
  preMh1km = o.preMh1km;
  hDec = o.hDec;
  dhDec = o.dhDec;
  dhAdjDec = o.dhAdjDec;
  distKmDec = o.distKmDec;
  Vdhdec = o.Vdhdec;
  loopTol = o.loopTol;
  routeSpan = o.routeSpan;
  loops = o.loops;
  addToCompare = o.addToCompare;
  jcValueL = o.jcValueL;
  jcValueN = o.jcValueN;
}

void TlevelSettings::giveOptions(THoptions& o) const {
  o.Qtype = Qtype;
  o.dataType = dataType;
  o.distanceType = distanceType;
  o.trigNet = trigNet;
  o.grade = grade;
  o.overwriteData = overwriteData;
  o.preMh1km = preMh1km;
  o.hDec = hDec;
  o.dhDec = dhDec;
  o.dhAdjDec = dhAdjDec;
  o.distKmDec = distKmDec;
  o.Vdhdec = Vdhdec;
  o.loopTol = loopTol;
  o.routeSpan = routeSpan;
  o.loops = loops;
  o.addToCompare = addToCompare;
  o.jcValueL = jcValueL;
  o.jcValueN = jcValueN;
}

std::vector<std::pair<std::string, std::string>> TlevelSettings::registryValues() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Tentry& e : entries()) out.emplace_back(e.name, valueText(*this, e));
  return out;
}

bool TlevelSettings::readRegistry(
    const std::function<std::optional<std::string>(const std::string&)>& read) {
  bool complete = true;
  // Every entry is read even after one is missing, so all present values are applied; a present
  // value that fails to parse still counts as present.
  for (const Tentry& e : entries()) {
    if (const std::optional<std::string> v = read(e.name))
      setValue(*this, e, *v);
    else
      complete = false;
  }
  return complete;
}

void TlevelSettings::writeRegistry(
    const std::function<void(const std::string&, const std::string&)>& write) const {
  // Writes the same texts as registryValues, in the same order.
  for (const Tentry& e : entries()) write(e.name, valueText(*this, e));
}

}  // namespace kvt
