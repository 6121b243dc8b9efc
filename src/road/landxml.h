// LandXML 1.2 exchange of a road alignment with other programs: the element chain as lines,
// circular arcs and clothoid spirals (also spirals between two finite radii), the chainage
// breaks as station equations and the vertical profile as PVIs with circular vertical curves.
// Points are written "northing easting" (x y), directions as azimuths in decimal degrees
// clockwise from north, stations and profile stations as continuous chainage.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "road/centre_line.h"
#include "road/chainage.h"
#include "road/element_table.h"
#include "road/profile.h"

namespace kvt {

// Date and time written into the file ("2026-12-13", "09:30:00"); empty: now (UTC).
struct TlandXmlStamp {
  std::string date, time;
};

// The LandXML text of an alignment whose element table has been recomputed (start points,
// azimuths and chainages filled). The closing empty straight is not written; the profile only
// when it has been computed. Refused (the reason in `error`) for an element table with fewer
// than two rows or with values that are not numbers.
bool landXmlText(const TelmRows& elm, const TchnRows& chn, const TprofileRows& profile,
                 const std::string& name, std::string& out, std::string& error,
                 const TlandXmlStamp& stamp = {});

// What an import found: element rows typed as the element method takes them (the first row's
// start point, azimuth and chainage, then kinds, radii, lengths and turns), the chainage breaks
// and the profile. ok false with the reason in runInfo, naming the file and the line.
struct TlandXmlRoad : TroadRun {
  std::string name;
  TelmRows elm;
  TchnRows chn;
  TprofileRows profile;
  // Start points of the elements as the file gives them, to check the recomputed chain.
  std::vector<coor_2> fileStarts;
};
TlandXmlRoad readLandXml(std::string_view bytes, const std::string& fileName);

}  // namespace kvt
