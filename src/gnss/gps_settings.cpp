/*
 * Stores the GNSS settings of TGPSsettings in two forms, nine comma-separated lines of a project
 * piece and one named registry value per setting, both driven by a single entry table. Each entry
 * gives a setting's name, its line, how it is written and read, a pointer to its member and, for
 * choices, a range. Writing walks the table and appends each value to its line; reading splits
 * each line at commas and takes fields in the same table order, so the table alone fixes every
 * field's position. The projection and the check settings are also copied between these settings
 * and TGPSDM and TcheckSettings.
 */
#include "gnss/gps_settings.h"

#include <cmath>
#include <cstddef>
#include <variant>

#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "gnss/gps_checks.h"
#include "gnss/gps_dm.h"

namespace kvt {

namespace {

// How a value is written and read.
enum class Tkind {
  flag,      // 0 or 1
  choice,    // an item number within [lo, hi]
  real,      // all significant digits
  fixed3,    // 3 decimals
  meridian,  // d.mmss, every digit
  text,      // free text (paths, typed boxes)
};

// The member alternative must match the kind: bool for flag, int for choice, double for real,
// fixed3 and meridian, string for text; otherwise the std::get calls below throw
// std::bad_variant_access.
struct Tentry {
  const char* name;
  int line;  // 1-based line of the piece
  Tkind kind;
  std::variant<bool TGPSsettings::*, int TGPSsettings::*, double TGPSsettings::*,
               std::string TGPSsettings::*>
      member;
  int lo = 0, hi = 0;  // range of a choice
};

// Built once, on first use. Within one line, the order of the entries is the order of the fields
// in the piece. Inserting an entry mid-line therefore shifts the later fields of that line when an
// existing piece is read.
const std::vector<Tentry>& entries() {
  using S = TGPSsettings;
  static const std::vector<Tentry> e = {
      {"netmethod", 1, Tkind::choice, &S::netmethod, 0, 1},
      {"toGausCoordinate", 1, Tkind::flag, &S::toGausCoordinate},
      {"figureScaleResolutionParam", 1, Tkind::flag, &S::figureScaleResolutionParam},
      {"useHMode", 1, Tkind::flag, &S::useHMode},
      {"ellipselongRadius", 1, Tkind::choice, &S::ellipselongRadius, 0, 1},
      {"lastCenterLongitude", 1, Tkind::meridian, &S::lastCenterLongitude},
      {"lastGridHeight0", 1, Tkind::fixed3, &S::lastGridHeight0},
      {"lastGridY0", 1, Tkind::fixed3, &S::lastGridY0},
      {"steadyAdjust", 2, Tkind::flag, &S::steadyAdjust},
      {"blunderTime", 2, Tkind::real, &S::blunderTime},
      {"convergentValue", 2, Tkind::real, &S::convergentValue},
      {"blunderMethod", 2, Tkind::choice, &S::blunderMethod, 0, 3},
      {"blunderCheck", 3, Tkind::flag, &S::blunderCheck},
      {"maxBlunder", 3, Tkind::real, &S::maxBlunder},
      {"fixedError", 3, Tkind::real, &S::fixedError},
      {"scaleError", 3, Tkind::real, &S::scaleError},
      {"vectorSavePath", 4, Tkind::text, &S::vectorSavePath},
      {"vectorReportPath", 4, Tkind::text, &S::vectorReportPath},
      {"researchRptLines", 5, Tkind::flag, &S::researchRptLines},
      {"chkVctorBranch", 5, Tkind::flag, &S::chkVctorBranch},
      {"chksynchro", 6, Tkind::flag, &S::chksynchro},
      {"chkasynchro", 6, Tkind::flag, &S::chkasynchro},
      {"LoopCount", 6, Tkind::choice, &S::LoopCount, 3, 6},
      {"synchroLoopErrtime", 6, Tkind::real, &S::synchroLoopErrtime},
      {"asynchroLoopErrtime", 6, Tkind::real, &S::asynchroLoopErrtime},
      {"reseaerchLoops", 6, Tkind::flag, &S::reseaerchLoops},
      {"centerlongtitude", 7, Tkind::text, &S::centerlongtitude},
      {"projectHeight", 7, Tkind::text, &S::projectHeight},
      {"relaticeErrCompMethod", 8, Tkind::choice, &S::relaticeErrCompMethod, 0, 1},
      {"GPSHeithMethod", 9, Tkind::choice, &S::GPSHeithMethod, 0, 2},
  };
  return e;
}

// Must be at least the largest line number in the table, because writeSettingsPiece indexes its
// lines by line - 1.
constexpr int kLines = 9;

// "," and line breaks inside a text would split its line: they are written as %XX.
std::string encodeText(const std::string& s) {
  // Works character by character, so "a,b%" becomes "a%2Cb%25". Encoding '%' itself keeps a
  // literally typed "%2C" from being decoded into a comma.
  std::string out;
  for (char c : s) {
    switch (c) {
      case '%': out += "%25"; break;
      case ',': out += "%2C"; break;
      case '\n': out += "%0A"; break;
      case '\r': out += "%0D"; break;
      default: out += c;
    }
  }
  return out;
}

std::string decodeText(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Needs two characters after the '%'. Codes other than the four known ones are copied
    // unchanged, and lower-case hex digits are accepted as well as upper-case.
    if (s[i] == '%' && i + 2 < s.size()) {
      const std::string code = s.substr(i + 1, 2);
      const char* to = nullptr;
      if (code == "25")
        to = "%";
      else if (code == "2C" || code == "2c")
        to = ",";
      else if (code == "0A" || code == "0a")
        to = "\n";
      else if (code == "0D" || code == "0d")
        to = "\r";
      if (to) {
        out += to;
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::string valueText(const TGPSsettings& s, const Tentry& e, bool piece) {
  switch (e.kind) {
    case Tkind::flag: return s.*std::get<bool TGPSsettings::*>(e.member) ? "1" : "0";
    case Tkind::choice: return std::to_string(s.*std::get<int TGPSsettings::*>(e.member));
    case Tkind::real: return fmtNumTrim(s.*std::get<double TGPSsettings::*>(e.member));
    case Tkind::fixed3: return fmtNum(30, 3, s.*std::get<double TGPSsettings::*>(e.member));
    case Tkind::meridian: return fmtExact(s.*std::get<double TGPSsettings::*>(e.member));
    // Only the piece needs encoding, because there texts share a comma-separated line; each
    // registry value stands alone and is written raw.
    case Tkind::text: {
      const std::string& t = s.*std::get<std::string TGPSsettings::*>(e.member);
      return piece ? encodeText(t) : t;
    }
  }
  return {};
}

// Sets the value from its text; false (and nothing changed) when it does not read.
bool setValue(TGPSsettings& s, const Tentry& e, const std::string& raw, bool piece) {
  // Numbers and flags are read from the trimmed text. The text case uses raw, so leading and
  // trailing spaces of a path or typed box are kept.
  const std::string t = trim(raw);
  switch (e.kind) {
    case Tkind::flag: {
      if (t == "1" || t == "true" || t == "True" || t == "TRUE") {
        s.*std::get<bool TGPSsettings::*>(e.member) = true;
        return true;
      }
      if (t == "0" || t == "false" || t == "False" || t == "FALSE") {
        s.*std::get<bool TGPSsettings::*>(e.member) = false;
        return true;
      }
      return false;
    }
    // A choice must be a whole number inside [lo, hi]. For example, for blunderMethod (0 to 3),
    // "2" is accepted, while "2.5" and "4" return false and leave the value as it was.
    case Tkind::choice: {
      double v = 0;
      if (t.empty() || !tryTxtToFloat(t, v) || v != std::floor(v) || v < e.lo || v > e.hi)
        return false;
      s.*std::get<int TGPSsettings::*>(e.member) = static_cast<int>(v);
      return true;
    }
    case Tkind::real:
    case Tkind::fixed3:
    case Tkind::meridian: {
      double v = 0;
      // Infinite and NaN results are refused, so a stored double is always finite.
      if (t.empty() || !tryTxtToFloat(t, v) || !std::isfinite(v)) return false;
      s.*std::get<double TGPSsettings::*>(e.member) = v;
      return true;
    }
    case Tkind::text:
      s.*std::get<std::string TGPSsettings::*>(e.member) = piece ? decodeText(raw) : raw;
      return true;
  }
  return false;
}

// Radians of a packed d.mmss value read to the last digit its double holds (the general
// reader stops at 1e-5″, which would move a grid point by a tenth of a millimetre).
double meridianRad(double packed) {
  // Prints the absolute value with 15 decimals. The digits before the point are degrees, the next
  // two are minutes, and the rest are seconds with a point inserted after their second digit. A
  // text with fewer than four decimals goes to dms2rad instead.
  if (!std::isfinite(packed)) return packed;
  const std::string t = fmtNum(40, 15, std::abs(packed));
  const auto point = t.find('.');
  if (point == std::string::npos || t.size() < point + 5) return dms2rad(packed);
  const double deg = txtToFloat(t.substr(0, point));
  const double min = txtToFloat(t.substr(point + 1, 2));
  const double sec = txtToFloat(t.substr(point + 3, 2) + "." + t.substr(point + 5));
  // The sign is taken from packed, not from deg, so a meridian such as -0.3000, whose degree part
  // reads as 0, still comes out negative.
  return (packed < 0 ? -1.0 : 1.0) * (deg + min / 60.0 + sec / 3600.0) * kPi / 180.0;
}

}  // namespace

std::vector<std::string> TGPSsettings::writeSettingsPiece() const {
  std::vector<std::string> lines(kLines);
  std::vector<bool> first(kLines, true);
  for (const Tentry& e : entries()) {
    std::string& l = lines[static_cast<std::size_t>(e.line - 1)];
    if (!first[static_cast<std::size_t>(e.line - 1)]) l += ",";
    first[static_cast<std::size_t>(e.line - 1)] = false;
    l += valueText(*this, e, true);
  }
  return lines;
}

void TGPSsettings::readSettingsPiece(const std::vector<std::string>& lines, TinputErrors& errors) {
  std::vector<TStrings> fields;
  for (int i = 0; i < kLines && i < static_cast<int>(lines.size()); ++i)
    fields.push_back(splitStr(lines[static_cast<std::size_t>(i)], ","));
  // next advances for every entry, even when its line or field is absent. This keeps the later
  // fields of a line aligned with their entries.
  std::vector<int> next(kLines, 0);
  for (const Tentry& e : entries()) {
    const int li = e.line - 1;
    const int fi = next[static_cast<std::size_t>(li)]++;
    if (li >= static_cast<int>(fields.size())) continue;
    const TStrings& f = fields[static_cast<std::size_t>(li)];
    if (fi >= static_cast<int>(f.size())) continue;
    const std::string& v = f[static_cast<std::size_t>(fi)];
    // An empty number keeps its value, as a missing one does.
    if (e.kind != Tkind::text && trim(v).empty()) continue;
    if (!setValue(*this, e, v, true))
      errors.emplace_back(e.line, std::string("设置值不能识别：") + e.name + "=\"" + v + "\"");
  }
}

std::vector<std::pair<std::string, std::string>> TGPSsettings::registryValues() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Tentry& e : entries()) out.emplace_back(e.name, valueText(*this, e, false));
  return out;
}

// Returns false when any value that is present fails to read, and names it in unreadable when that
// list is given. Names that read returns as absent are written back with their current values
// after all reads, so the first run puts the current settings into the registry. write may be
// empty, in which case nothing is written.
bool TGPSsettings::readRegistry(
    const std::function<std::optional<std::string>(const std::string&)>& read,
    const std::function<void(const std::string&, const std::string&)>& write,
    std::vector<std::string>* unreadable) {
  bool ok = true;
  std::vector<const Tentry*> missing;
  for (const Tentry& e : entries()) {
    const std::optional<std::string> v = read(e.name);
    if (!v) {
      missing.push_back(&e);
      continue;
    }
    if (!setValue(*this, e, *v, false)) {
      ok = false;
      if (unreadable) unreadable->push_back(e.name);
    }
  }
  if (write)
    for (const Tentry* e : missing) write(e->name, valueText(*this, *e, false));
  return ok;
}

void TGPSsettings::writeRegistry(
    const std::function<void(const std::string&, const std::string&)>& write) const {
  for (const Tentry& e : entries()) write(e.name, valueText(*this, e, false));
}

void TGPSsettings::takeProjection(const TGPSDM& dm) {
  // The meridian is kept in packed d.mmss. Any EllipseAMethod other than 0 is stored as 1.
  lastCenterLongitude = rad2dms(dm.centerLongitude);
  lastGridHeight0 = dm.gridHeight0;
  lastGridY0 = dm.gridY0;
  ellipselongRadius = dm.EllipseAMethod == 0 ? 0 : 1;
}

void TGPSsettings::giveProjection(TGPSDM& dm) const {
  // meridianRad is used rather than dms2rad so that every stored digit of the meridian is kept.
  dm.centerLongitude = meridianRad(lastCenterLongitude);
  dm.gridHeight0 = lastGridHeight0;
  dm.gridY0 = lastGridY0;
  dm.EllipseAMethod = ellipselongRadius;
}

void TGPSsettings::applyChecks(TcheckSettings& s) const {
  // A one-way copy: the check settings receive these values, and nothing is read back from them.
  s.a = fixedError;
  s.b = scaleError;
  s.kSync = synchroLoopErrtime;
  s.kAsync = asynchroLoopErrtime;
  s.loopSides = LoopCount;
  s.keepSync = chksynchro;
  s.keepAsync = chkasynchro;
  s.searchRepeats = researchRptLines;
  s.searchLoops = reseaerchLoops;
}

}  // namespace kvt
