// Route and loop closures of a levelling network, and the closure list as a plain tree.
//
// A route runs between two benchmarks along the shortest path (fewest sections, found
// breadth-first over the sections in their order); a loop is the shortest way from a
// neighbour Q of a point P back to P without the direct step Q→P. Loops with the same set of
// points are kept once. A loop runs the way of the section P–Q it was found by, so that its
// closure has the same sign whichever point the search started from.
#pragma once

#include <string>
#include <vector>

namespace kvt {

// A section of the network: points a→b (indices), dh (m, b minus a), length s (km), n stations.
struct TclosureEdge {
  int a = 0, b = 0;
  double dh = 0.0, s = 0.0, n = 1.0;
};

// A path through the sections: its points from start to end and its sums, dh taken along the
// path (sign turned where the path runs against a section).
struct TlevelPath {
  std::vector<int> points;
  double dh = 0.0, s = 0.0, n = 0.0;
  bool found() const { return !points.empty(); }
};

class TlevelGraph {
 public:
  TlevelGraph(int pointCount, std::vector<TclosureEdge> edges);
  // Shortest path from `from` to `to`; with avoidDirect, steps directly from `from` to `to`
  // are not taken (the loop search). Empty when there is none.
  TlevelPath shortestPath(int from, int to, bool avoidDirect = false) const;
  // The sections touching a point, in section order, each turned to run from the point: a is
  // the point, b the neighbour, dh from a to b. `along` tells whether the section was
  // observed in that direction.
  struct Step {
    TclosureEdge edge;
    bool along = true;
  };
  std::vector<Step> steps(int p) const;
  int pointCount() const { return pointCount_; }

 private:
  int pointCount_;
  std::vector<TclosureEdge> edges_;
  std::vector<std::vector<int>> touching_;  // per point: the sections touching it, in order
};

// One route or loop of the closure list.
struct TclosureNode {
  bool loop = false;
  std::vector<std::string> points;  // a loop repeats its first point at the end
  double f = 0.0;                   // closure, m
  double S = 0.0, n = 0.0;          // length km, stations
  double tol = 0.0;                 // tolerance, mm
  bool byStations = false;          // weights 1/n: the text shows n, else S

  bool ok() const;
  // " S=1.500km  fh=-3.00mm  <   限差:4.90mm  合限 √" and so on.
  std::string text() const;
  // "A →B,点数=3" + text, or "A ◎,点数=3  " + text.
  std::string caption() const;
  // The points joined by two blanks, five a line (ten for paths of 16 points or more).
  std::vector<std::string> childLines() const;
};

class TclosureTree {
 public:
  std::vector<TclosureNode> nodes;

  void clear() { nodes.clear(); }
  // "全部导出到信息栏": per node its number, ": ", its text, then "路线:" and the points by "→".
  std::vector<std::string> exportAll() const;
  // "导出当前环到信息栏 ": number, ": ", text and the points joined by ",".
  std::string exportOne(int index) const;
  // "导出环线": number ",DX" or ",DBX", one point a line (a loop without its last point), "".
  std::vector<std::string> exportLoops() const;
  // The tree as text lines (the project's tree part) and back. fromLines returns false, and
  // leaves the tree as it was, when the lines are not such a tree.
  std::vector<std::string> toLines() const;
  bool fromLines(const std::vector<std::string>& lines);
};

struct TclosureSummary {
  int routes = 0, loops = 0;
  double sum = 0.0;  // Σ f²/S (m²/km)
  double MW = 0.0;   // mm
  double M = 0.0;    // grade's M, mm
  int count() const { return routes + loops; }
  bool ok() const { return 2.0 * M >= MW; }
  // "由2个环高差与1个附合高差共3个闭合差计算的高差全中误差(mm)="
  std::string caption() const;
  std::string valueText() const;  // M_W with 4 decimals
  std::string label() const;      // "<" 2M or ">" 2M (2 decimals)
};

}  // namespace kvt
