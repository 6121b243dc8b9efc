// The points of a drawing exported for other programs: grid coordinates turned into latitude
// and longitude, written as a GPX file or as the "奥维" point list, and shown on web maps.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "table/table.h"

namespace kvt {

// A named grid point (x north, y east with the false easting, m).
struct TgridPoint {
  std::string name;
  double x = 0.0;
  double y = 0.0;
};

// A named geographic point in degrees.
struct TgeoPoint {
  std::string name;
  double lat = 0.0;
  double lon = 0.0;
};

// The points of a point table (ADO_p: pntname, x, y) in the table's order. Rows without a
// number in x or y are left out; `skipped` gets their 1-based positions.
std::vector<TgridPoint> tablePoints(const Table& points, std::vector<int>* skipped = nullptr);

// The coordinate system of the exports ("坐标系统").
inline constexpr const char* kExportEllipsoids[] = {"北京1954椭球", "西安1980椭球", "WGS-84椭球",
                                                    "国家2000椭球"};
struct TexportCoordSys {
  std::string ellipsoid = "国家2000椭球";  // "基础椭球"
  double centralMeridian = 107.3;          // "中央经度(d.ms)", d.mmss
  double yOffsetKm = 500.0;                // "Y坐标加常数(km)"
  double prjHeight = 0.0;                  // "投影高程面(m):"
};

// Latitude and longitude of grid points: the grid of the projection surface (the ellipsoid
// raised by the projection height) to latitude and longitude there, on to geocentric X, Y, Z
// at height 0 on that surface and back to latitude and longitude on the ellipsoid itself.
// False (with a Chinese reason) when the system is not usable or a point is not finite or
// lies more than 6° from the central meridian; nothing is converted then.
bool gridToGeographic(const std::vector<TgridPoint>& points, const TexportCoordSys& sys,
                      std::vector<TgeoPoint>& out, std::string* why = nullptr);

// Text escaped for XML character data and attribute values (&, <, >, ", '); characters XML
// does not allow (control characters other than tab, line feed and return) are left out.
std::string xmlEscape(std::string_view text);

// The GPX text: the XML declaration, <gpx>, one <wpt lat lon> line per point (degrees with 6
// decimals) with <name> and <sym>Waypoint</sym>, </gpx>. Lines end with "\n".
std::string gpxText(const std::vector<TgeoPoint>& points);

// The "奥维" point list: per point "name lon lat 0  2 1 " (degrees with 6 decimals).
std::string oviText(const std::vector<TgeoPoint>& points);

}  // namespace kvt
