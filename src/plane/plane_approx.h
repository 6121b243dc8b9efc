// Approximate coordinates of a plane network by geometric constructions.
//
// Starting from the known points, azimuths and coordinates are carried through the direction
// sets, distances and azimuths: oriented direction sets and azimuth lines with polar steps
// where the distance is known, orientation carried
// along chains of stations, intersection of azimuth lines, trilateration, the sine rule in a
// triangle with one known side, and resection. Rounds repeat until no point can be added.
// The constructions work on their own copy of the observations; the caller's records are not
// changed.
#pragma once

#include <vector>

#include "foundations/survey_types.h"

namespace kvt {

struct approxDirectionSet {
  int station = -1;
  std::vector<int> targets;      // point indices
  std::vector<double> readings;  // radians
};

// A distance (m) or azimuth (radians, from `from` to `to`) between two points.
struct approxLine {
  int from = -1;
  int to = -1;
  double value = 0.0;
};

// How a point got its approximate coordinates.
enum class approxMethod {
  none = 0,
  known,          // a known point
  polar,          // azimuth (oriented direction set or azimuth line) and distance
  intersection,   // two azimuth lines
  trilateration,  // distances to three placed points
  sineRule,       // triangle with one known side and the angle at the station
  resection,      // directions to three placed points
};

struct approxResult {
  std::vector<coor_2> coor;          // NaN for the points that could not be placed
  std::vector<approxMethod> method;  // per point
  std::vector<int> missing;          // indices of the points left without coordinates
};

struct approxOptions {
  // Derive directions and distances between the targets of each direction set from a local
  // sketch before the rounds (off only to try the other constructions on their own).
  bool sketchSets = true;
};

// `coor` holds the known points' coordinates (other entries are ignored); `known` marks them.
approxResult planeApproxCoor(const std::vector<coor_2>& coor, const std::vector<bool>& known,
                             const std::vector<approxDirectionSet>& sets,
                             const std::vector<approxLine>& distances,
                             const std::vector<approxLine>& azimuths,
                             const approxOptions& options = {});

}  // namespace kvt
