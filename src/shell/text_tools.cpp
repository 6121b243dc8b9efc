#include "shell/text_tools.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"

namespace kvt::shell {

const std::vector<std::string>& separatorNames() {
  static const std::vector<std::string> names = {",", "空格", "制表符", ";", ":"};
  return names;
}

std::string separatorFromName(std::string_view name) {
  if (name == "空格") return " ";
  if (name == "制表符") return "\t";
  return std::string(name);
}

ExtractResult extractCoordinates(const std::vector<std::string>& source,
                                 const std::vector<std::string>& names, bool coordsOnly) {
  ExtractResult r;
  std::string sep;
  std::unordered_map<std::string, kvt::TStrings> points;
  for (const std::string& line : source) {
    if (kvt::trim(line).empty()) continue;
    if (sep.empty()) sep = std::string(1, kvt::detectSepC(line));
    kvt::TStrings f = kvt::splitStr(line, sep);
    const std::string key = kvt::upperAscii(kvt::trim(f[0]));
    if (!key.empty()) points.emplace(key, std::move(f));  // the first record of a name wins
  }
  for (const std::string& line : names) {
    if (kvt::trim(line).empty()) continue;
    const kvt::TStrings nf = kvt::splitAuto(line);
    const std::string name = kvt::trim(nf.empty() ? std::string() : nf[0]);
    const auto it = points.find(kvt::upperAscii(name));
    kvt::TStrings out;
    if (it == points.end()) {
      r.missing.push_back(name);
      out = {name};
    } else {
      out = it->second;
    }
    r.lines.push_back(kvt::joinStr(out, ",", coordsOnly ? 1 : 0));
  }
  return r;
}

std::string missingPointsMessage(const std::vector<std::string>& missing) {
  return "有" + std::to_string(missing.size()) + "个点没有拉取到坐标:" + kvt::joinStr(missing, ",");
}

void TwoPointCalc::fromPolar() {
  const double a = kvt::dms2rad(v[calcAzim]);
  v[calcDX] = v[calcDist] * std::cos(a);
  v[calcDY] = v[calcDist] * std::sin(a);
}

void TwoPointCalc::fromIncrements() {
  const kvt::tdistance_azimuth da = kvt::inverseCoor({0, 0}, {v[calcDX], v[calcDY]});
  v[calcDist] = da.distance;
  v[calcAzim] = kvt::rad2dmsC(da.azimuth, true);
}

void TwoPointCalc::projection() {
  const double b = kvt::dms2rad(v[calcProjAzim]);
  v[calcAlong] = std::cos(b) * v[calcDX] + std::sin(b) * v[calcDY];
  v[calcNormal] = -std::sin(b) * v[calcDX] + std::cos(b) * v[calcDY];
}

std::vector<CalcField> TwoPointCalc::set(CalcField field, double value) {
  v[field] = value;
  std::vector<CalcField> changed;
  auto mark = [&](std::initializer_list<CalcField> fs) {
    for (CalcField f : fs)
      if (f != field) changed.push_back(f);
  };
  switch (field) {
    case calcDist:
    case calcAzim:
      fromPolar();
      projection();
      v[calcX2] = v[calcX1] + v[calcDX];
      v[calcY2] = v[calcY1] + v[calcDY];
      mark({calcDX, calcDY, calcAlong, calcNormal, calcX2, calcY2});
      break;
    case calcDX:
    case calcDY:
      fromIncrements();
      v[calcX2] = v[calcX1] + v[calcDX];
      v[calcY2] = v[calcY1] + v[calcDY];
      projection();
      mark({calcDist, calcAzim, calcX2, calcY2, calcAlong, calcNormal});
      break;
    case calcX1:
    case calcY1:
    case calcX2:
    case calcY2: {
      const bool first = field == calcX1 || field == calcY1;
      if (fixedCoords) {
        v[calcDX] = v[calcX2] - v[calcX1];
        v[calcDY] = v[calcY2] - v[calcY1];
        projection();
        fromIncrements();
        mark({calcDX, calcDY, calcAlong, calcNormal, calcDist, calcAzim});
      } else if (first) {
        v[calcX2] = v[calcX1] + v[calcDX];
        v[calcY2] = v[calcY1] + v[calcDY];
        mark({calcX2, calcY2});
      } else {
        v[calcX1] = v[calcX2] - v[calcDX];
        v[calcY1] = v[calcY2] - v[calcDY];
        mark({calcX1, calcY1});
      }
      break;
    }
    case calcProjAzim:
      projection();
      mark({calcAlong, calcNormal});
      break;
    default: break;
  }
  return changed;
}

std::string TwoPointCalc::text(CalcField field) const {
  if (field == calcAzim || field == calcProjAzim) return kvt::fmtNum(20, 6, v[field]);
  return kvt::fmtNum(20, 4, v[field]);
}

}  // namespace kvt::shell
