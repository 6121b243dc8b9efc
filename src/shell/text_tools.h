// The text tools window's computations: separator change, pulling coordinates of named
// points out of a coordinate list, and the two-point calculator.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kvt::shell {

// --- Separator change ("数据分隔") -----------------------------------------------------
// The choices: ",", "空格", "制表符", ";", ":".
const std::vector<std::string>& separatorNames();
// "空格" is a blank, "制表符" a tab, anything else itself.
std::string separatorFromName(std::string_view name);

// --- Coordinate extraction ("提取坐标") --------------------------------------------------
struct ExtractResult {
  std::vector<std::string> lines;    // one per non-blank name line
  std::vector<std::string> missing;  // names without a point in the source, in order
};
// Source lines are a point list: each line is split at the separator found in the first
// non-blank line (",", tab, blank, ";", ":" in that order of preference; blank lines are
// skipped). For every non-blank name line its first field, in upper case, is looked up among
// the source names (compared in upper case); the output line is the source record's fields
// joined by ",", or the name alone when there is none. With `coordsOnly` the first field
// (the name) is dropped from every output line.
ExtractResult extractCoordinates(const std::vector<std::string>& source,
                                 const std::vector<std::string>& names, bool coordsOnly);
// "有" + count + "个点没有拉取到坐标:" followed by the names joined by ",".
std::string missingPointsMessage(const std::vector<std::string>& missing);

// --- Two-point calculator ("计算") ------------------------------------------------------
enum CalcField : int {
  calcX1,
  calcY1,
  calcX2,
  calcY2,
  calcDX,
  calcDY,
  calcDist,
  calcAzim,  // azimuths in d.mmss
  calcProjAzim,
  calcAlong,
  calcNormal,
  calcFieldCount
};

class TwoPointCalc {
 public:
  std::array<double, calcFieldCount> v{};  // all zero at start
  bool fixedCoords = true;                 // "固定坐标"; false: "固定增量"

  // Sets `field` to `value` and recomputes the fields that depend on it. Returns the fields
  // that changed as a result (not including `field`).
  std::vector<CalcField> set(CalcField field, double value);
  // Field text: metres with 4 decimals, azimuths d.mmss with 6 decimals.
  std::string text(CalcField field) const;

 private:
  void fromPolar();
  void fromIncrements();
  void projection();
};

}  // namespace kvt::shell
