/*
 * Reads text-graphics lines field by field. A line is cut into fields, field 0 is classified into
 * a command, and numeric fields are read with a survey-range check. TNamedPoints collects the
 * points that one pass over the lines defines. It keeps names and coordinates in definition order,
 * plus a hash from each upper-case name to its position in that order; add and clear keep all
 * three in step.
 */
#include "graphics/text_graphics.h"

#include <cmath>

#include "foundations/numtext.h"
#include "foundations/utf8.h"

namespace kvt {

TStrings splitGraphicsLine(std::string_view line, int padTo) {
  // Line ends of files written elsewhere are not part of the last field.
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  TStrings f = splitStr(line, ",");
  // Only lines of more than three fields are padded. A short line such as "T,abc,1" stays as cut,
  // while a five-field line grows to padTo fields, so graphicsNumber reads fields 5 to 9 as "0". A
  // padTo at or below the field count adds nothing.
  if (f.size() > 3)
    while (static_cast<int>(f.size()) < padTo) f.emplace_back("0");
  return f;
}

bool beginsWithNumber(std::string_view field0) {
  const std::string t = trim(field0);
  // A leading "." counts, so ".5" starts a point definition; a field of blanks only is not a
  // number.
  return !t.empty() && ((t[0] >= '0' && t[0] <= '9') || t[0] == '.');
}

TgCommand graphicsCommand(std::string_view field0) {
  const std::string c = upperAscii(trim(field0));
  // The element commands are tested before the number test, because "0RB" and the others also
  // begin with a digit and would otherwise be taken as points.
  if (c == "0RB") return TgCommand::RB;
  if (c == "0RA") return TgCommand::RA;
  if (c == "0RS") return TgCommand::RS;
  if (c == "0TA") return TgCommand::TA;
  if (beginsWithNumber(c)) return TgCommand::point;
  if (c == "P") return TgCommand::P;
  if (c == "PN") return TgCommand::PN;
  if (c == "B") return TgCommand::B;
  if (c == "BN") return TgCommand::BN;
  if (c == "BU") return TgCommand::BU;
  if (c == "BD") return TgCommand::BD;
  if (c == "T") return TgCommand::T;
  if (c == "TN") return TgCommand::TN;
  if (c == "MAXVALUVES") return TgCommand::maxValues;
  return TgCommand::unknown;
}

void TNamedPoints::clear() {
  names_.clear();
  coords_.clear();
  index_.clear();
}

bool TNamedPoints::add(const std::string& name, const coor_2& xy) {
  // try_emplace leaves an existing entry alone, so "a" after "A" is refused and neither vector
  // changes. The stored position is the index the name and coordinates are about to get.
  if (!index_.try_emplace(upperAscii(name), names_.size()).second) return false;
  names_.push_back(name);
  coords_.push_back(xy);
  return true;
}

std::optional<coor_2> TNamedPoints::find(std::string_view name) const {
  const auto it = index_.find(upperAscii(name));
  if (it == index_.end()) return std::nullopt;
  // The position is valid because add pushes both vectors together and clear empties all three.
  return coords_[it->second];
}

std::optional<double> graphicsNumber(const TStrings& fields, std::size_t index) {
  if (index >= fields.size()) return std::nullopt;
  double v = 0;
  // Beyond the magnitudes of any survey a number is refused like one that is not a number: its
  // squares and sums overflow.
  if (!tryTxtToFloat(fields[index], v) || !withinSurveyRange(v)) return std::nullopt;
  return v;
}

}  // namespace kvt
