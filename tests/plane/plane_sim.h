// Error-free plane networks for the tests: true coordinates, and the network text whose
// directions, distances and azimuths are computed from them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"
#include "foundations/survey_types.h"

namespace kvt::test {

struct simObs {
  std::string target;
  char code = 'L';         // L, S, A
  std::string error = "";  // the fourth field as written ("" none)
};

struct simBlock {
  std::string station;
  std::vector<simObs> obs;
  double firstReading = 0.0;  // reading of the first direction, radians
};

struct simNet {
  std::map<std::string, coor_2> truth;
  std::vector<std::string> known;  // names of the known points
  std::string precision = "1.8,5,5";
  std::vector<simBlock> blocks;
  int angleDecimals = 9;     // decimals of directions and azimuths written as d.mmss
  int distanceDecimals = 7;  // decimals of distances (m)

  std::vector<std::string> text() const {
    std::vector<std::string> lines{precision};
    for (const auto& k : known) {
      const coor_2& p = truth.at(k);
      lines.push_back(k + "," + fmtNum(20, 6, p.x) + "," + fmtNum(20, 6, p.y));
    }
    for (const auto& b : blocks) {
      lines.push_back(b.station);
      const coor_2& s = truth.at(b.station);
      double orient = 0.0;
      bool haveOrient = false;
      for (const auto& o : b.obs) {
        const tdistance_azimuth da = inverseCoor(s, truth.at(o.target));
        std::string value;
        if (o.code == 'L') {
          if (!haveOrient) {
            orient = da.azimuth - b.firstReading;
            haveOrient = true;
          }
          value = fmtNum(24, angleDecimals, rad2dms(normRadC(da.azimuth - orient)));
        } else if (o.code == 'S') {
          value = fmtNum(24, distanceDecimals, da.distance);
        } else {
          value = fmtNum(24, angleDecimals, rad2dms(da.azimuth));
        }
        std::string line = o.target + "," + std::string(1, o.code) + "," + value;
        if (!o.error.empty()) line += "," + o.error;
        lines.push_back(line);
      }
    }
    return lines;
  }
};

}  // namespace kvt::test
