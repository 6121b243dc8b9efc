/*
 * Finds routes and loops in a levelling network and keeps the resulting closure list. TlevelGraph
 * keeps the sections in their given order and, for each point, the indices of the sections
 * touching it; steps and the breadth-first shortestPath read that index. TclosureNode formats one
 * closure with its tolerance test. TclosureTree exports the list in three text forms and writes it
 * to and reads it from the project's lines. TclosureSummary formats the mean error derived from
 * all closures.
 */
#include "levelling/level_closure.h"

#include <cmath>
#include <deque>

#include "foundations/fields.h"
#include "foundations/numtext.h"

namespace kvt {

TlevelGraph::TlevelGraph(int pointCount, std::vector<TclosureEdge> edges)
    : pointCount_(pointCount), edges_(std::move(edges)) {
  touching_.resize(static_cast<std::size_t>(std::max(0, pointCount_)));
  for (std::size_t i = 0; i < edges_.size(); ++i) {
    const TclosureEdge& e = edges_[i];
    // An invalid section (an end out of range, or both ends the same point) stays in edges_ so
    // section indices keep their meaning, but it is never listed as touching a point and so is
    // never walked.
    if (e.a < 0 || e.b < 0 || e.a >= pointCount_ || e.b >= pointCount_ || e.a == e.b) continue;
    touching_[static_cast<std::size_t>(e.a)].push_back(static_cast<int>(i));
    touching_[static_cast<std::size_t>(e.b)].push_back(static_cast<int>(i));
  }
}

std::vector<TlevelGraph::Step> TlevelGraph::steps(int p) const {
  std::vector<Step> out;
  if (p < 0 || p >= pointCount_) return out;
  for (int ei : touching_[static_cast<std::size_t>(p)]) {
    Step st;
    st.edge = edges_[static_cast<std::size_t>(ei)];
    // Turning the section keeps dh running from the point outwards: section 4→2 with dh 1.2, read
    // from point 2, becomes 2→4 with dh −1.2 and along false.
    st.along = st.edge.a == p;
    if (!st.along) {
      std::swap(st.edge.a, st.edge.b);
      st.edge.dh = -st.edge.dh;
    }
    out.push_back(st);
  }
  return out;
}

TlevelPath TlevelGraph::shortestPath(int from, int to, bool avoidDirect) const {
  TlevelPath path;
  // Out-of-range ends and from == to give the empty path.
  if (from < 0 || to < 0 || from >= pointCount_ || to >= pointCount_ || from == to) return path;
  const auto n = static_cast<std::size_t>(pointCount_);
  std::vector<int> viaEdge(n, -1);
  std::vector<bool> seen(n, false);
  std::deque<int> queue{from};
  seen[static_cast<std::size_t>(from)] = true;
  bool reached = false;
  // Every point enters the queue at most once: the search ends after pointCount steps.
  while (!queue.empty() && !reached) {
    const int p = queue.front();
    queue.pop_front();
    for (int ei : touching_[static_cast<std::size_t>(p)]) {
      const TclosureEdge& e = edges_[static_cast<std::size_t>(ei)];
      const int q = e.a == p ? e.b : e.a;
      // This applies only at the first step: any section joining from and to directly is passed
      // over, so the search must find a way round. Later steps may still reach `to` through other
      // sections.
      if (avoidDirect && p == from && q == to) continue;
      if (seen[static_cast<std::size_t>(q)]) continue;
      // A point is marked when it is discovered rather than when it leaves the queue, so the first
      // section that reaches a point, in queue and section order, is kept, and the path has the
      // fewest sections.
      seen[static_cast<std::size_t>(q)] = true;
      viaEdge[static_cast<std::size_t>(q)] = ei;
      if (q == to) {
        reached = true;
        break;
      }
      queue.push_back(q);
    }
  }
  if (!reached) return path;
  std::vector<int> rev{to};
  // Walks back from `to` through the recorded sections to `from`, summing their values; the points
  // are collected in reverse and turned at the end.
  for (int p = to; p != from;) {
    const TclosureEdge& e = edges_[static_cast<std::size_t>(viaEdge[static_cast<std::size_t>(p)])];
    const int prev = e.a == p ? e.b : e.a;
    // Along the path prev→p: the section's dh when it runs a→b the same way, else turned.
    path.dh += e.a == prev ? e.dh : -e.dh;
    path.s += e.s;
    path.n += e.n;
    rev.push_back(prev);
    p = prev;
  }
  path.points.assign(rev.rbegin(), rev.rend());
  return path;
}

// ---- the closure list ----

bool TclosureNode::ok() const { return std::fabs(f * 1000.0) <= tol; }

std::string TclosureNode::text() const {
  // Shows the station count when the closure is weighted by stations, else the length in km.
  std::string t = byStations ? " n=" + fmtNum(12, 0, n) + "站 " : " S=" + fmtNum(12, 3, S) + "km ";
  t += " fh=" + fmtNum(12, 2, f * 1000.0) + "mm ";
  t += ok() ? " < " : " > ";
  t += "  限差:" + fmtNum(12, 2, tol) + "mm  ";
  t += ok() ? "合限" : "超限";
  t += " ";
  t += ok() ? "√" : "×";
  return t;
}

std::string TclosureNode::caption() const {
  if (points.empty()) return text();
  // A loop lists its first point twice, so its count is one less: A, B, C, A gives 点数=3.
  if (loop)
    return points.front() + " ◎,点数=" + fmtNum(12, 0, static_cast<double>(points.size()) - 1.0) +
           "  " + text();
  return points.front() + " →" + points.back() +
         ",点数=" + fmtNum(12, 0, static_cast<double>(points.size())) + text();
}

std::vector<std::string> TclosureNode::childLines() const {
  // Five points to a line below 16 points, ten from 16 on: 16 points give lines of 10 and 6.
  const std::size_t per = points.size() < 16 ? 5 : 10;
  std::vector<std::string> out;
  for (std::size_t i = 0; i < points.size(); i += per) {
    std::string line;
    for (std::size_t k = i; k < points.size() && k < i + per; ++k)
      line += (k > i ? "  " : "") + points[k];
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> TclosureTree::exportAll() const {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    out.push_back(fmtNum(12, 0, static_cast<double>(i + 1)) + ": " + nodes[i].caption());
    out.push_back("路线:" + joinStr(nodes[i].points, "→"));
  }
  return out;
}

std::string TclosureTree::exportOne(int index) const {
  if (index < 0 || index >= static_cast<int>(nodes.size())) return {};
  const TclosureNode& n = nodes[static_cast<std::size_t>(index)];
  return fmtNum(12, 0, index + 1.0) + ": " + n.caption() + joinStr(n.points, ",");
}

std::vector<std::string> TclosureTree::exportLoops() const {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const TclosureNode& n = nodes[i];
    out.push_back(fmtNum(12, 0, static_cast<double>(i + 1)) + (n.loop ? ",DBX" : ",DX"));
    std::size_t count = n.points.size();
    // Drops the repeated closing point of a loop.
    if (n.loop && count > 0) --count;
    for (std::size_t k = 0; k < count; ++k) out.push_back(n.points[k]);
    out.push_back("");
  }
  return out;
}

// One node a line: kind (R route, L loop), weighting (n or S), f, S, n, tol, then the points;
// fields separated by ",", numbers as exact texts.
std::vector<std::string> TclosureTree::toLines() const {
  // The first line names the format; fromLines refuses any other first line.
  std::vector<std::string> out{"KVT-LEVEL-CLOSURES 1"};
  for (const TclosureNode& n : nodes) {
    TStrings f{n.loop ? "L" : "R", n.byStations ? "n" : "S", fmtExact(n.f), fmtExact(n.S),
               fmtExact(n.n),      fmtExact(n.tol)};
    for (const std::string& p : n.points) f.push_back(p);
    out.push_back(joinStr(f, ","));
  }
  return out;
}

bool TclosureTree::fromLines(const std::vector<std::string>& lines) {
  // Nodes are gathered here and assigned only after every line has been read, which is how a
  // failure leaves the current tree unchanged.
  std::vector<TclosureNode> read;
  // Leading blank lines are skipped; a part holding only blank lines is read as an empty tree.
  std::size_t i = 0;
  while (i < lines.size() && trim(lines[i]).empty()) ++i;
  if (i == lines.size()) {  // an empty part: an empty tree
    nodes.clear();
    return true;
  }
  if (trim(lines[i]) != "KVT-LEVEL-CLOSURES 1") return false;
  for (++i; i < lines.size(); ++i) {
    if (trim(lines[i]).empty()) continue;
    const TStrings f = splitStr(lines[i], ",");
    // Six fixed fields come first, then at least two points. Fields are split on commas, so a
    // point name cannot hold one.
    if (f.size() < 8 || (f[0] != "L" && f[0] != "R") || (f[1] != "n" && f[1] != "S")) return false;
    TclosureNode n;
    n.loop = f[0] == "L";
    n.byStations = f[1] == "n";
    // The four numbers are read in the order toLines wrote them; one unreadable or infinite value
    // rejects the whole list.
    double* values[] = {&n.f, &n.S, &n.n, &n.tol};
    for (int k = 0; k < 4; ++k)
      if (!tryTxtToFloat(f[static_cast<std::size_t>(k) + 2], *values[k]) ||
          !std::isfinite(*values[k]))
        return false;
    n.points.assign(f.begin() + 6, f.end());
    read.push_back(std::move(n));
  }
  nodes = std::move(read);
  return true;
}

std::string TclosureSummary::caption() const {
  std::string t = "由";
  // Each count is named only when it is non-zero, and 与 and 共 appear only when both are: 2 loops
  // alone give 由2个环高差闭合差计算的….
  if (loops > 0) t += fmtNum(12, 0, loops) + "个环高差";
  if (loops > 0 && routes > 0) t += "与";
  if (routes > 0) t += fmtNum(12, 0, routes) + "个附合高差";
  if (loops > 0 && routes > 0) t += "共" + fmtNum(12, 0, count()) + "个";
  return t + "闭合差计算的高差全中误差(mm)=";
}

std::string TclosureSummary::valueText() const { return fmtNum(12, 4, MW); }

// ok() compares MW with 2M, and the label shows 2M with that sign: M = 1.5 and MW = 2.4 give
// <3.00.
std::string TclosureSummary::label() const { return (ok() ? "<" : ">") + fmtNum(12, 2, 2.0 * M); }

}  // namespace kvt
