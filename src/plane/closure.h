// Traverse and loop closures of a plane network: connecting traverses between two oriented
// known points, traverses to a known point, azimuth connections, loops (full, angular only,
// coordinates only), the automatic search for loops and traverses, loops typed by hand, and the
// angular precision estimated from the angular misclosures.
//
// Every closure is compared with a limit of twice its standard deviation propagated from the
// a-priori errors of the directions and distances. Results are the rows of the result list
// (tLoopClosureResult), appended to the closure table ADOClosure as well. The computations read
// `Net` and the known coordinates of the working network (never approximate coordinates).
#pragma once

#include <string>
#include <vector>

#include "plane/work_net.h"
#include "table/table.h"

namespace kvt {

// Seconds per radian of the closure computations (the azimuth connection uses
// kSecondsPerRadian).
inline constexpr double kClosureRho = 206265.0;

// One route point of a traverse computation.
struct Terror {
  int point = -1;
  double beta = kUnknownValue;  // angle L(next) − L(previous) in [0, 2π), rad
  double s = kUnknownValue;     // distance of the leg to the next point, m
  double alpha = 0.0;           // azimuth of that leg, rad (computed)
  double dx = 0.0, dy = 0.0;    // s·cos α, s·sin α
  double mb = 0.0;              // angle error, "
  double ms = 0.0;              // distance error, mm
  double Qa = 0.0;              // accumulated azimuth variance, "²
  double qx = 0.0, qy = 0.0;    // (cos α·ms)², (sin α·ms)², mm²
};
using Terrors = std::vector<Terror>;

struct traverseSums {
  double X = 0.0, Y = 0.0;    // coordinate sums of the legs, m
  double Vx = 0.0, Vy = 0.0;  // their variances, mm²
  double Qa = 0.0;            // azimuth variance of the last leg, "²
  double S = 0.0;             // length, m
};
// The traverse computation over records 1..n−2, record 0 carrying the start azimuth. Without
// `lastLeg` the leg n−2 enters the azimuth only (neither coordinates, length nor their
// variances). Unknown distances count 0. c is a correction added to every angle (rad).
traverseSums computeTraverse(Terrors& e, bool lastLeg, double c);

struct closureSettings {
  double limitK = 40000.0;    // "全长相对闭合差1/"
  double gradeSeconds = 1.8;  // "测角精度等级"
  bool traverses = true;      // "附合导线"
  bool loops = true;          // "闭合环"
  bool maxClosure = true;     // "最大闭合差"
  bool minClosure = false;    // "最小闭合差"
  bool distribute = false;    // "分配角度闭合差后再计算坐标闭合差"
};

// The three check boxes of the listing and their rules: setting both "最大闭合差" and
// "最小闭合差" clears "分配角度闭合差后再计算坐标闭合差"; setting that one clears "最小闭合差",
// which then stays disabled (minClosureEnabled) until it is cleared again.
enum class closureCheck { maxClosure, minClosure, distribute };
void applyClosureChecks(closureSettings& s, closureCheck changed);
inline bool minClosureEnabled(const closureSettings& s) { return !s.distribute; }

// The route builder of the manual loop: the names a point is joined to by a distance or a
// direction (either way round), in the order of its own entries, then those of the others;
// none when the name is not a point.
std::vector<std::string> routeNeighbours(const TplaneWorkNet& w, const std::string& name);

// The grades of "测角精度等级": "二等(1.0\")" ... "10\"级", and their precision in seconds.
struct angleGrade {
  const char* name;
  double seconds;
};
const std::vector<angleGrade>& angleGrades();
// The grade's precision by its name, with or without the bracket ("三等", "三等(1.8\")",
// "5\"级"); false when the name is none of them.
bool angleGradeSeconds(const std::string& name, double& seconds);

struct tLoopClosureResult {
  std::string loopType;  // "闭合环", "闭合角度", "闭合点", "附合导线", "附合点", "附合方位"
  int sum = 0;  // the number in brackets (angles)
  double routeLength = 0.0;
  double fx = 0.0, fy = 0.0, tx = 0.0, ty = 0.0;  // m
  double fa = 0.0, ta = 0.0;                      // "
  double fk = 0.0, tk = 0.0;  // relative closure 1/K (K; 0 when the closure is exactly 0)
  std::string route;          // point names joined by ","
  bool hasXY = false, hasA = false, hasK = false;
  bool ok = true;  // within every limit shown

  // The columns of the result list: type with count and mark, x closure, y closure, angular
  // closure, length, relative closure, route (metres and seconds).
  std::vector<std::string> columns() const;
  // The row as text (caption = running number); the x and y closures in millimetres.
  std::string text(int caption) const;
};

class TplaneClosure {
 public:
  TplaneClosure(const TplaneWorkNet& w, closureSettings s);

  closureSettings settings;
  std::vector<tLoopClosureResult> results;  // the result list
  Table ADOClosure;
  std::vector<std::string> runInfo;  // information pane lines

  // "&R搜索": loops and traverses of the whole network (angularPrecision then gives m_β).
  void search();
  // "添加": a loop typed one point name a line; reading ends when the first point repeats
  // after at least three names (A,B,C,A is a triangle). False when no loop was computed.
  bool manualLoop(const std::vector<std::string>& names);
  // "闭合到点": a route typed one point name a line, from a fixed point and the fixed station
  // it orients on to a fixed end point, computed as a traverse to a point. Reading ends at the
  // first repeated name. False (with the reason in runInfo) when no result was computed.
  bool manualTraverseToPoint(const std::vector<std::string>& names);

  // The computations on one route of point indices (see closure.cpp). Each appends its listed
  // results and returns false when the route lacks what it needs.
  bool connectingTraverse(const std::vector<int>& route, bool list = true,
                          tLoopClosureResult* out = nullptr);
  bool traverseToPoint(const std::vector<int>& route);
  bool azimuthConnection(const std::vector<int>& route);
  // A loop P0..Pk−1 (without the repeated points). `angularOver` is set when its angular
  // closure exceeds the limit.
  bool loopClosure(const std::vector<int>& loop, bool* angularOver = nullptr);

  // m_β from the angular closures of the result list (0 when there are none), its caption and
  // the comparison with the grade ("< 1.80").
  double angularPrecision(std::string* caption = nullptr, std::string* comparison = nullptr) const;
  // "输出": every row as text, an empty line, the precision caption with value and comparison.
  std::vector<std::string> textOutput() const;

 private:
  Terrors buildTerrors(const std::vector<int>& route) const;
  bool fixed(int i) const;
  coor_2 coor(int i) const;
  // Distance and error (mm) of the leg a-b from both ends' entries in Net.
  bool legDistance(int a, int b, double& d, double& e) const;
  bool hasDirection(int s, int t) const { return w_.Net[s].findAimL(t) >= 0; }
  bool knownAzimuth(int a, int b, double& az) const;
  std::string routeText(const std::vector<int>& route) const;
  void add(const tLoopClosureResult& r);
  // Breadth-first route from [start′, start] to end (then end′ appended when end′ >= 0).
  std::vector<int> findRoute(int startPrev, int start, int end, int endNext, bool needDistance,
                             bool needReturnAtEnd) const;

  const TplaneWorkNet& w_;
};

}  // namespace kvt
