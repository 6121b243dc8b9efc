// The plane window's working network: the network text read into one station record per point,
// as the reductions, the approximate-coordinate solver and the closures use it.
//
// The text is the plane network text as readPlaneNetText reads and checks it (plane_net_text.h):
// the working network is built from that one reading, so its faults are the check's, in the
// check's words. Its model differs on purpose from the adjustment class TplaneNetAdjust:
//   - an A line without an error is an azimuth observed with the direction error Ma (an error
//     of 0 fixes it);
//   - a station may open only one block: repeated stations are refused (their directions would
//     otherwise fall into one set with one orientation);
//   - a station's directions form one set whatever their number (a single direction is kept);
//   - a repeated station/target/type replaces the earlier value.
// Distances and azimuths hold the value −555 where they are unknown (kUnknownValue).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundations/input_error.h"
#include "foundations/survey_types.h"

namespace kvt {

struct planeNetText;
struct planeTextObs;

// Marks an unknown distance or azimuth; a value within 1e-5 of it counts as unknown.
inline constexpr double kUnknownValue = -555.0;
bool isUnknownValue(double v);

// What a working-network entry rests on, for telling which construction placed a point:
// observed or computed from fixed points, derived by the local triangulation, or carried by a
// far-azimuth chain, or computed from the approximate coordinates of a point placed on the way
// (the weakest: its errors are those of the placements). Empty in `Net`.
enum class entryHow : std::uint8_t {
  plain = 0,
  triangulation = 1,
  farAzimuth = 2,
  coordinates = 3
};

struct tstation {
  std::vector<int> aim;                  // targets with a distance/azimuth entry
  std::vector<tdistance_azimuth> lines;  // per aim entry: distance (m), azimuth (rad)
  std::vector<double> ms;                // per aim entry: distance error (mm)
  std::vector<double> mz;                // per aim entry: azimuth error (")
  std::vector<int> aim_L;                // targets observed with a direction
  std::vector<double> L;                 // per aim_L entry: direction (rad)
  std::vector<double> ml;                // per aim_L entry: direction error (")
  std::vector<entryHow> how;             // per aim entry (working network only)
  std::vector<entryHow> howL;            // per aim_L entry (working network only)

  int findAim(int target) const;   // -1 when absent
  int findAimL(int target) const;  // -1 when absent
  // The entry for target, created with both values unknown (errors 0) when missing.
  int entry(int target);
  bool hasDistance(int k) const { return !isUnknownValue(lines[k].distance); }
  bool hasAzimuth(int k) const { return !isUnknownValue(lines[k].azimuth); }
  entryHow howOf(int k) const;
  entryHow howOfL(int k) const;
  void setHow(int k, entryHow h);
  void setHowL(int k, entryHow h);
};
using tnetdata = std::vector<tstation>;

// How distances without an error field get theirs ("距离误差计算方式").
enum class distErrorModel { rootSumSquares = 0, linearSum = 1 };  // √[A²+B²S²] / A+B·S

struct workNetOptions {
  bool mergeForwardBackward = false;  // merge S→T and T→S distances in Net
  distErrorModel distError = distErrorModel::rootSumSquares;
};

class TplaneWorkNet {
 public:
  // Point list: unknown points in order of first appearance in the observation part, then the
  // known points in the order of their lines.
  std::vector<std::string> netpoint;
  int sumpoint = 0;
  int sumunknownpoint = 0;
  std::vector<int> knownpoint;         // points with coordinates; fixing appends
  std::vector<int> unknownpoint;       // points without
  std::vector<coor_2> netcoor;         // known coordinates (NaN for the others)
  std::vector<double> netheight;       // heights of known lines with a fourth field (NaN otherwise)
  std::vector<coor_2> approxiatecoor;  // NaN until a point is placed
  std::vector<std::array<int, 3>> linebeside;  // B lines: station, target, third point
  double Ma = 0.0, Msa = 0.0, Msb = 0.0;       // precision line
  distErrorModel distError = distErrorModel::rootSumSquares;
  tnetdata net;  // working network, extended by the solver
  tnetdata Net;  // copy taken right after reading: feeds the adjustment and the reductions

  // Builds the network from the reading of the text. False with `errors` filled when the
  // reading found faulty lines or a station opens more than one block (line numbers of the
  // text, 1-based, blank lines counted, in line order); the network is then empty.
  bool read(const planeNetText& text, const workNetOptions& options = {});
  // The same on the text's lines, read once with readPlaneNetText.
  bool read(const std::vector<std::string>& lines, const workNetOptions& options = {});
  TinputErrors errors;
  // The stations that open more than one block (repeatedStationNotes; each such block is also
  // among the errors): the run names them before anything else.
  TinputErrors notes;

  int indexOf(const std::string& name) const;  // -1 when not a point (letter case ignored)
  bool isFixed(int i) const;
  // Gives point i coordinates and moves it from unknownpoint to the end of knownpoint.
  void fix(int i, const coor_2& c);
  // Default error (mm) of a distance of s metres.
  double distanceError(double s) const;

 private:
  void mergeDistances();
  // The steps of read: the points numbered (unknown, then known), the stations' observations.
  void numberPoints(const planeNetText& text);
  void addObservations(const planeNetText& text);
  // One observation of station s (point numbers of the target and of a B line's third point).
  void addObservation(tstation& st, const planeTextObs& o, int s, int target, int third);
};

// The editor's lines as the reading leaves them: blank lines removed, every line upper-cased.
std::vector<std::string> cleanNetText(const std::vector<std::string>& lines);

}  // namespace kvt
