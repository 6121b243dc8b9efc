// The text-graphics language: one drawing command per line, fields separated by ",".
// Every module draws by producing such lines; the screen map paints them and the CAD output
// converts them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundations/fields.h"
#include "foundations/survey_types.h"

namespace kvt {

enum class TgCommand {
  point,  // a point definition: field 0 begins with a digit or "."
  P,
  PN,
  B,
  BN,
  BU,
  BD,
  T,
  TN,
  RB,         // "0RB" straight element
  RA,         // "0RA" circular arc element
  RS,         // "0RS" clothoid transition element
  TA,         // "0TA" arc by centre, start and sweep
  maxValues,  // "MAXVALUVES": the drawing's extent (first line only)
  unknown,
};

// The fields of one line, cut at every ","; a line of more than three fields is padded with
// "0" fields up to `padTo` fields. Fields keep their blanks (a text stays as written).
TStrings splitGraphicsLine(std::string_view line, int padTo = 10);

// The command of field 0, compared without regard to letter case. "0RB", "0RA", "0RS" and
// "0TA" are element commands; any other field 0 beginning with a digit or "." is a point
// definition.
TgCommand graphicsCommand(std::string_view field0);
// True when field 0 begins with a digit or "." (point definitions and the element commands,
// which also define a point named by field 1 at field 2, field 3).
bool beginsWithNumber(std::string_view field0);

// The named points of one pass over the lines: looked up without regard to letter case (ASCII
// letters; every other byte, blanks included, compares as it stands), the first definition of a
// name wins. Look-ups go through a hash of the upper-case names, so a drawing of many points
// stays linear in its lines.
class TNamedPoints {
 public:
  void clear();
  // Adds the point unless its name is already defined; returns false when it was.
  bool add(const std::string& name, const coor_2& xy);
  std::optional<coor_2> find(std::string_view name) const;
  const std::vector<std::string>& names() const { return names_; }
  const std::vector<coor_2>& coords() const { return coords_; }
  std::size_t size() const { return names_.size(); }

 private:
  std::vector<std::string> names_;
  std::vector<coor_2> coords_;
  std::unordered_map<std::string, std::size_t> index_;  // upper-case name -> position
};

// Numeric field of a padded line: txtToFloat of the trimmed text (empty is 0). No result for
// an index outside the fields, text that is not a number or a number beyond the magnitudes of
// any survey (kMaxSurveyLength).
std::optional<double> graphicsNumber(const TStrings& fields, std::size_t index);

}  // namespace kvt
