// Approximate coordinates of the working network by eight geometric constructions, tried in a
// fixed order until every point is placed or none of them makes progress:
//   near azimuths: azimuths between fixed points, reverse azimuths and distances, station
//     orientation, and polar points (azimuth and distance);
//   the local triangulation of each direction set (once, before the rounds): directions and
//     distances between the targets of a station, derived from a sketch of the set's observed
//     directions and distances (derived ones never enter a later sketch: sketches would grow
//     with everything derived before them);
//   far azimuths: a station's orientation carried along a chain of stations to a point whose
//     azimuth is known;
//   ray intersection of two azimuths from fixed stations;
//   distance intersection of two distances (the side decided by a third distance or a B line);
//   free station by an angle and a distance;
//   resection from three fixed direction targets.
// Azimuths and distances between two fixed points are computed from their coordinates; between
// two known points for every pair, with a point placed on the way only for the pairs that
// observe each other with a direction (the ones a station can be oriented on). A station is
// oriented on the entry that rests best on observations; one that can be oriented only on an
// azimuth computed from coordinates placed on the way waits until the near-azimuth steps make no
// more progress (before the far azimuths), since orienting on it feeds a placement's error into
// the next one and the errors would grow from point to point.
// The solver works in the working network (TplaneWorkNet::net) and never changes `Net`.
// A construction that has no unique answer (parallel rays, circles that do not cut, coinciding
// fixed points, a sine-rule triangle with two solutions and nothing to tell them apart, a
// resection on the danger circle) places nothing.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "plane/work_net.h"
#include "table/table.h"

namespace kvt {

// The construction that placed a point.
enum class approxHow {
  none = 0,       // not placed
  known,          // a known point
  polar,          // azimuth and distance
  triangulation,  // polar, on a direction or distance of the local triangulation
  farAzimuth,     // polar, on an azimuth carried by a far-azimuth chain
  ray,            // two azimuths from fixed stations
  distance,       // two distances
  freeStation,    // an angle and a distance
  resection,      // three fixed direction targets
  input,          // taken from the approximate-coordinate table
};
// "known", "polar", "triangulation", "far-azimuth", "ray", "distance", "free-station",
// "resection", "input"; "" for none.
const char* approxHowName(approxHow how);

class TworkApprox {
 public:
  explicit TworkApprox(TplaneWorkNet& w);

  bool showTrace = false;            // "显示处理过程": every step writes its trace
  std::vector<std::string> runInfo;  // the trace
  std::vector<approxHow> how;        // per point

  // Runs the solver; returns the number of points left without coordinates (0 = complete).
  int run();

 private:
  void log(const std::string& s);
  bool knownPairs();
  bool reverseAzimuths();
  bool reverseDistances();
  // With onCoordinates false a station whose only reference rests on coordinates placed on the
  // way is put aside (onlyCoordinates_) instead.
  bool orient(int s, bool onCoordinates);
  bool polar(int s);
  void localTriangulation();
  bool farAzimuths();
  // The steps of farAzimuths for the azimuth of S's entry k towards T: whether a chain could
  // set an azimuth at S at all; the breadth-first chain S, ..., T (empty without one; parent
  // and visited carried between searches); the azimuths of S to the chain's second point and
  // back, from the chain's open traverse (false when both were known).
  bool farChainCanSet(int s, int t) const;
  std::vector<int> farChain(int s, int t, std::vector<int>& parent, std::vector<int>& visited);
  bool setFarAzimuths(int s, std::size_t k, const std::vector<int>& chain);
  bool rayIntersection(int p);
  bool distanceIntersection(int p);
  bool freeStation(int p);
  bool resection(int p);
  // The distance between two points from either end's entry; kUnknownValue when none.
  double legDistance(int a, int b) const;
  bool observes(int s, int t) const { return w_.net[s].findAimL(t) >= 0; }
  void place(int p, const coor_2& c, approxHow h, const char* traceText);
  std::string name(int i) const { return w_.netpoint[i]; }
  // Work queues: a station whose entries (or the points they name) changed is marked for the
  // steps that may now do something there.
  void changed(int s);
  int entryFor(int s, int t);  // s's entry for t, created (and noted) when missing
  void eachStation(std::set<int>& dirty, const std::function<void(int)>& step);

  TplaneWorkNet& w_;
  std::set<std::pair<int, int>> farDone_;
  std::vector<bool> involved_;  // named by an observation
  // Known pairs are filled once per pair, when the later of its points is fixed (an entry's
  // values only ever go from unknown to known): pairedUpTo_ points of knownpoint are done, and
  // pairedAt_ gives a point's position among them (-1 before).
  std::size_t pairedUpTo_ = 0;
  std::vector<int> pairedAt_;
  std::vector<int> pairedKnown_;  // the known points (not placed on the way) done, in order
  // observers_[p]: the stations that observe p with a direction (after the local triangulation).
  std::vector<std::vector<int>> observers_;
  bool haveObservers_ = false;
  // aimedBy_[p]: the stations with an entry for p. The dirty sets of the per-station steps.
  std::vector<std::vector<int>> aimedBy_;
  bool queues_ = false;
  std::set<int> dirtyAzimuth_, dirtyDistance_, dirtyOrient_, dirtyPolar_;
  std::set<int> onlyCoordinates_;
};

// "计算近似坐标": the pane's lines and the table. Every point of the list gets its row in
// ADO_approxiatecoor (found by name or appended) with X and Y to 4 decimals; a point left
// without coordinates gets empty cells, never 0, so that a later run does not start it at the
// origin.
std::vector<std::string> approxResultLines(const TplaneWorkNet& w, int left);
void fillApproxTable(const TplaneWorkNet& w, Table& ADO_approxiatecoor);

// "输入平面近似坐标": every point still without coordinates whose name has a row with both X and
// Y in the table takes them (rows with an empty cell are skipped). Returns the number of points
// still left; `how` (when given) marks the points taken.
int completeFromApproxTable(TplaneWorkNet& w, const Table& ADO_approxiatecoor,
                            std::vector<std::string>& pane, std::vector<approxHow>* how = nullptr);

}  // namespace kvt
