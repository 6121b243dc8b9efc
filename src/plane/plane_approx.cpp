#include "plane/plane_approx.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <set>
#include <unordered_map>
#include <utility>

#include "foundations/angles.h"
#include "foundations/geometry.h"

namespace kvt {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Difference of two directions taken into (−π, π].
double angleDiff(double a, double b) { return normSigned(false, a - b); }

class approxSolver {
 public:
  approxSolver(const std::vector<coor_2>& coor, const std::vector<bool>& known,
               const std::vector<approxDirectionSet>& sets)
      : n_(static_cast<int>(known.size())),
        c_(known.size(), coor_2{kNaN, kNaN}),
        has_(known.size(), false),
        method_(known.size(), approxMethod::none),
        setOf_(known.size(), -1) {
    azPartners_.resize(known.size());
    for (int i = 0; i < n_; ++i) {
      if (known[i] && i < static_cast<int>(coor.size()) && std::isfinite(coor[i].x) &&
          std::isfinite(coor[i].y)) {
        c_[i] = coor[i];
        has_[i] = true;
        method_[i] = approxMethod::known;
        fresh_.push_back(i);
      } else {
        ++q_;
      }
    }
    for (const auto& s : sets) {
      if (!validPoint(s.station) || s.targets.size() != s.readings.size()) continue;
      approxDirectionSet t;
      t.station = s.station;
      for (std::size_t k = 0; k < s.targets.size(); ++k) {
        if (!validPoint(s.targets[k]) || s.targets[k] == s.station || !std::isfinite(s.readings[k]))
          continue;
        t.targets.push_back(s.targets[k]);
        t.readings.push_back(s.readings[k]);
      }
      if (t.targets.size() < 2) continue;
      if (setOf_[t.station] < 0) setOf_[t.station] = static_cast<int>(sets_.size());
      sets_.push_back(std::move(t));
    }
  }

  void addDistance(const approxLine& l) {
    if (validPair(l.from, l.to) && std::isfinite(l.value) && l.value > 0.0)
      setDist(l.from, l.to, l.value);
  }
  void addAzimuth(const approxLine& l) {
    if (validPair(l.from, l.to) && std::isfinite(l.value)) {
      setAz(l.from, l.to, l.value);
      azimuthLines_.push_back({l.from, l.to});
    }
  }

  approxResult run(bool sketch) {
    if (sketch) sketchSets();
    // Each round that goes on adds an azimuth to the pair table or places a point; both are
    // finite, and the bound below only guards against a fault.
    const long long bound = static_cast<long long>(n_) * n_ + n_ + 10;
    for (long long round = 0; q_ > 0 && round < bound; ++round) {
      fillFromCoordinates();
      placedInRound_ = false;
      bool progress = orientAndPolar();
      polarAlongAzimuthLines();
      if (!progress) progress = chainOrientation();
      if (!progress) {
        intersectAzimuths();
        trilaterate();
        sineRule();
        resect();
      }
      if (!progress && !placedInRound_) break;
    }
    approxResult r;
    r.coor = c_;
    r.method = method_;
    for (int i = 0; i < n_; ++i)
      if (!has_[i]) r.missing.push_back(i);
    return r;
  }

 private:
  bool validPoint(int i) const { return i >= 0 && i < n_; }
  bool validPair(int i, int j) const { return validPoint(i) && validPoint(j) && i != j; }

  // Pair table: azimuth i→j above the diagonal, distance below it.
  double az(int i, int j) const {
    if (i < j) return cell(static_cast<std::size_t>(i) * n_ + j);
    const double a = cell(static_cast<std::size_t>(j) * n_ + i);
    return std::isnan(a) ? a : normRadC(a + kPi);
  }
  void setAz(int i, int j, double a) {
    const std::size_t k =
        i < j ? static_cast<std::size_t>(i) * n_ + j : static_cast<std::size_t>(j) * n_ + i;
    const bool fresh = m_.find(k) == m_.end();
    m_[k] = i < j ? normRadC(a) : normRadC(a + kPi);
    if (fresh && validPair(i, j)) {
      azPartners_[i].push_back(j);
      azPartners_[j].push_back(i);
    }
  }
  double dist(int i, int j) const {
    return cell(static_cast<std::size_t>(std::max(i, j)) * n_ + std::min(i, j));
  }
  void setDist(int i, int j, double d) {
    m_[static_cast<std::size_t>(std::max(i, j)) * n_ + std::min(i, j)] = d;
  }

  int findTarget(const approxDirectionSet& s, int p) const {
    for (std::size_t k = 0; k < s.targets.size(); ++k)
      if (s.targets[k] == p) return static_cast<int>(k);
    return -1;
  }

  void place(int p, const coor_2& xy, approxMethod how) {
    if (has_[p] || !std::isfinite(xy.x) || !std::isfinite(xy.y)) return;
    c_[p] = xy;
    has_[p] = true;
    method_[p] = how;
    --q_;
    fresh_.push_back(p);
    placedInRound_ = true;
  }

  // A local sketch of every direction set from its readings and the distances known from the
  // station: it yields directions and distances between the targets, so that a target's own set
  // can be oriented through the sketch (or a set is created for a target that has none).
  // Each sketch uses the set's own readings only: the directions that earlier sketches added to
  // a set are not sketched again (they would carry every set's targets into every other set,
  // work growing with the cube of the network's size, and chain approximations on
  // approximations).
  void sketchSets() {
    const std::size_t original = sets_.size();
    std::vector<std::size_t> own(original);
    for (std::size_t si = 0; si < original; ++si) own[si] = sets_[si].targets.size();
    for (std::size_t si = 0; si < original; ++si) {
      std::vector<int> pts{sets_[si].station};
      std::vector<coor_2> pos{{0.0, 0.0}};
      for (std::size_t k = 0; k < own[si]; ++k) {
        const int t = sets_[si].targets[k];
        const double d = dist(sets_[si].station, t);
        if (std::isnan(d)) continue;
        const double r = sets_[si].readings[k];
        pts.push_back(t);
        pos.push_back({d * std::cos(r), d * std::sin(r)});
      }
      if (pts.size() < 3) continue;
      auto sketchAz = [&](std::size_t a, std::size_t b) {
        return inverseCoor(pos[a], pos[b]).azimuth;
      };
      for (std::size_t ti = 1; ti < pts.size(); ++ti) {
        const int t = pts[ti];
        double offset = 0.0;
        int ts = setOf_[t];
        if (ts >= 0) {
          bool found = false;
          for (std::size_t pi = 0; pi < pts.size() && !found; ++pi) {
            if (pi == ti) continue;
            const int k = findTarget(sets_[ts], pts[pi]);
            if (k < 0) continue;
            offset = sets_[ts].readings[k] - sketchAz(ti, pi);
            found = true;
          }
          if (!found) continue;
        } else {
          approxDirectionSet ns;
          ns.station = t;
          ts = static_cast<int>(sets_.size());
          setOf_[t] = ts;
          sets_.push_back(std::move(ns));
          offset = -sketchAz(ti, 0);
        }
        for (std::size_t pi = 0; pi < pts.size(); ++pi) {
          if (pi == ti) continue;
          const int p = pts[pi];
          if (findTarget(sets_[ts], p) < 0) {
            sets_[ts].targets.push_back(p);
            sets_[ts].readings.push_back(normRadC(offset + sketchAz(ti, pi)));
          }
          if (std::isnan(dist(t, p))) setDist(t, p, pointDist(pos[ti], pos[pi]));
        }
      }
    }
  }

  // Azimuths and distances between every two points with coordinates (only the pairs with a
  // point placed since the last fill are new).
  void fillFromCoordinates() {
    for (int p : fresh_) {
      for (int j = 0; j < n_; ++j) {
        if (j == p || !has_[j]) continue;
        const tdistance_azimuth da = inverseCoor(c_[p], c_[j]);
        if (da.distance <= 0.0) continue;
        setAz(p, j, da.azimuth);
        setDist(p, j, da.distance);
      }
    }
    fresh_.clear();
  }

  // Orients every direction set by its first direction with a known azimuth, gives its other
  // directions their azimuths and places station or target by a polar step where the distance
  // is known. True when an azimuth was added.
  bool orientAndPolar() {
    bool added = false;
    for (const auto& s : sets_) {
      const int st = s.station;
      double orient = kNaN;
      for (std::size_t k = 0; k < s.targets.size(); ++k) {
        const double a = az(st, s.targets[k]);
        if (!std::isnan(a)) {
          orient = a - s.readings[k];
          break;
        }
      }
      if (std::isnan(orient)) continue;
      for (std::size_t k = 0; k < s.targets.size(); ++k) {
        const int t = s.targets[k];
        double a = az(st, t);
        if (std::isnan(a)) {
          a = normRadC(orient + s.readings[k]);
          setAz(st, t, a);
          added = true;
        }
        const double d = dist(st, t);
        if (std::isnan(d) || has_[st] == has_[t]) continue;
        if (has_[st])
          place(t, polarCoor(c_[st], d, a), approxMethod::polar);
        else
          place(st, polarCoor(c_[t], d, a + kPi), approxMethod::polar);
      }
    }
    return added;
  }

  // An azimuth line with a known distance whose one end has coordinates places the other end by
  // a polar step (a point fixed by an azimuth and a distance from a known or placed point).
  void polarAlongAzimuthLines() {
    for (const auto& [from, to] : azimuthLines_) {
      if (has_[from] == has_[to]) continue;
      const double a = az(from, to), d = dist(from, to);
      if (std::isnan(a) || std::isnan(d)) continue;
      if (has_[from])
        place(to, polarCoor(c_[from], d, a), approxMethod::polar);
      else
        place(from, polarCoor(c_[to], d, a + kPi), approxMethod::polar);
    }
  }

  // Orientation carried along a chain of stations: for a point i with a known azimuth to j and
  // a station f (without coordinates) that sees i at a known distance, an open traverse
  // i, f, …, j in a local frame gives the azimuth i→f. True when an azimuth was stored.
  bool chainOrientation() {
    bool stored = false;
    // The sets that hold each point as a target, in the order of sets_ (a large network would
    // otherwise search every set for every point).
    std::vector<std::vector<int>> setsWith(static_cast<std::size_t>(n_));
    for (std::size_t si = 0; si < sets_.size(); ++si)
      for (int t : sets_[si].targets)
        if (validPoint(t)) setsWith[t].push_back(static_cast<int>(si));
    for (int i = 0; i < n_; ++i) {
      // Without an azimuth from i there is nothing to carry: its candidates are not looked up
      // (half of this step's time in a 20 000-point grid).
      if (azPartners_[i].empty()) continue;
      std::vector<int> candidates;
      for (int si : setsWith[i]) {  // sets that hold i as a target
        const int f = sets_[si].station;
        if (has_[f] || f == i || std::isnan(dist(i, f)) || !std::isnan(az(i, f))) continue;
        if (std::find(candidates.begin(), candidates.end(), f) == candidates.end())
          candidates.push_back(f);
      }
      if (candidates.empty()) continue;
      // The points with an azimuth from i, ascending; one gained in the loop beyond the current
      // point is visited as well.
      std::set<int> partners(azPartners_[i].begin(), azPartners_[i].end());
      for (auto it = partners.begin(); it != partners.end(); ++it) {
        const int j = *it;
        if (j == i || std::isnan(az(i, j))) continue;
        if (setOf_[i] >= 0 && findTarget(sets_[setOf_[i]], j) >= 0) continue;
        for (int f : candidates) {
          if (!std::isnan(az(i, f)) || f == j) continue;
          std::vector<int> path;
          if (!findChain(i, f, j, path)) continue;
          const double beta = traverseChord(path);
          if (std::isnan(beta)) continue;
          setAz(i, f, az(i, j) - beta);
          partners.insert(f);
          stored = true;
        }
      }
    }
    return stored;
  }

  // Breadth-first search for i, f, …, j: each next point is a target of the previous station's
  // set at a known distance and, unless it is j, a station whose set holds the previous point.
  bool findChain(int i, int f, int j, std::vector<int>& path) const {
    std::vector<int> parent(n_, -2);
    parent[i] = -1;
    parent[f] = i;
    std::deque<int> queue{f};
    while (!queue.empty()) {
      const int u = queue.front();
      queue.pop_front();
      const int su = setOf_[u];
      if (su < 0) continue;
      for (int v : sets_[su].targets) {
        if (parent[v] != -2 || std::isnan(dist(u, v))) continue;
        if (v == j) {
          parent[v] = u;
          path.clear();
          for (int p = j; p != -1; p = parent[p]) path.push_back(p);
          std::reverse(path.begin(), path.end());
          return true;
        }
        const int sv = setOf_[v];
        if (sv < 0 || findTarget(sets_[sv], u) < 0) continue;
        parent[v] = u;
        queue.push_back(v);
      }
    }
    return false;
  }

  // Open traverse along the path from its first point with bearing 0 to the second; the bearing
  // of the chord from the first to the last point.
  double traverseChord(const std::vector<int>& path) const {
    if (path.size() < 3) return kNaN;
    coor_2 prevPos{0.0, 0.0};
    double bearing = 0.0;
    coor_2 pos = polarCoor(prevPos, dist(path[0], path[1]), bearing);
    for (std::size_t m = 1; m + 1 < path.size(); ++m) {
      const auto& s = sets_[setOf_[path[m]]];
      const int kPrev = findTarget(s, path[m - 1]);
      const int kNext = findTarget(s, path[m + 1]);
      if (kPrev < 0 || kNext < 0) return kNaN;
      bearing = normRadC(bearing + kPi + s.readings[kNext] - s.readings[kPrev]);
      pos = polarCoor(pos, dist(path[m], path[m + 1]), bearing);
    }
    const tdistance_azimuth chord = inverseCoor({0.0, 0.0}, pos);
    return chord.distance > 0.0 ? chord.azimuth : kNaN;
  }

  // A point with azimuth lines to or from two placed points: the intersection of the two lines
  // that cut at the best angle (both lines pointing towards it).
  void intersectAzimuths() {
    for (int p = 0; p < n_; ++p) {
      if (has_[p]) continue;
      std::vector<tPointBear> lines;
      for (int a = 0; a < n_; ++a) {
        if (a == p || !has_[a]) continue;
        const double b = az(a, p);
        if (!std::isnan(b)) lines.push_back({c_[a].x, c_[a].y, b});
      }
      if (lines.size() < 2) continue;
      double best = 0.0;
      std::size_t bi = 0, bj = 0;
      for (std::size_t i = 0; i < lines.size(); ++i)
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
          const double s = std::fabs(std::sin(lines[i].b - lines[j].b));
          if (s > best) {
            best = s;
            bi = i;
            bj = j;
          }
        }
      coor_2 xy;
      if (best <= 0.0 || !lineIntersect(lines[bi], lines[bj], xy)) continue;
      if (footOnLine(lines[bi], xy).along <= 0.0 || footOnLine(lines[bj], xy).along <= 0.0)
        continue;
      place(p, xy, approxMethod::intersection);
    }
  }

  // A point with distances to three placed points: the two circles about the first two, the
  // solution nearer to the third distance.
  void trilaterate() {
    for (int p = 0; p < n_; ++p) {
      if (has_[p]) continue;
      std::vector<int> nb;
      for (int a = 0; a < n_ && nb.size() < 8; ++a)
        if (a != p && has_[a] && !std::isnan(dist(a, p))) nb.push_back(a);
      if (nb.size() < 3) continue;
      bool done = false;
      for (std::size_t i = 0; i < nb.size() && !done; ++i)
        for (std::size_t j = i + 1; j < nb.size() && !done; ++j)
          for (std::size_t k = 0; k < nb.size() && !done; ++k) {
            if (k == i || k == j) continue;
            coor_2 plus, minus;
            if (distanceIntersect(c_[nb[i]], dist(nb[i], p), c_[nb[j]], dist(nb[j], p), plus,
                                  minus) != 2)
              continue;
            const double dk = dist(nb[k], p);
            const double mp = std::fabs(pointDist(plus, c_[nb[k]]) - dk);
            const double mm = std::fabs(pointDist(minus, c_[nb[k]]) - dk);
            // The third point must tell the two solutions apart well beyond measuring errors.
            if (std::fabs(mp - mm) <= 0.05 + 1e-5 * dk) continue;
            place(p, mp < mm ? plus : minus, approxMethod::trilateration);
            done = true;
          }
    }
  }

  // A station with a placed target T1 at a known distance and a second placed target T2: the
  // triangle from the angle at the station, the side T1T2 and the side to T1.
  void sineRule() {
    for (const auto& s : sets_) {
      const int st = s.station;
      if (has_[st]) continue;
      bool done = false;
      for (std::size_t k1 = 0; k1 < s.targets.size() && !done; ++k1) {
        const int t1 = s.targets[k1];
        const double b = dist(st, t1);
        if (!has_[t1] || std::isnan(b)) continue;
        for (std::size_t k2 = 0; k2 < s.targets.size() && !done; ++k2) {
          const int t2 = s.targets[k2];
          if (k2 == k1 || !has_[t2]) continue;
          const double gamma = normRadC(s.readings[k2] - s.readings[k1]);
          const double sg = std::sin(gamma);
          if (std::fabs(sg) < 1e-9) continue;
          const double c = pointDist(c_[t1], c_[t2]);
          if (!(c > 0.0)) continue;
          // The side a opposite T1 from c² = a² + b² − 2ab·cos γ.
          double disc = c * c - b * b * sg * sg;
          if (disc < 0.0 && disc > -1e-12 * c * c) disc = 0.0;
          if (disc < 0.0) continue;
          const double r = std::sqrt(disc), bc = b * std::cos(gamma);
          std::vector<double> roots;
          if (bc + r > 0.0) roots.push_back(bc + r);
          if (r > 1e-9 * c && bc - r > 0.0) roots.push_back(bc - r);
          if (roots.empty()) continue;
          double a = roots[0];
          if (roots.size() == 2) {
            const double known = dist(st, t2);
            if (std::isnan(known)) continue;  // two triangles fit: not decided here
            a = std::fabs(roots[0] - known) <= std::fabs(roots[1] - known) ? roots[0] : roots[1];
          }
          coor_2 plus, minus;
          const int cnt = distanceIntersect(c_[t1], b, c_[t2], a, plus, minus);
          if (cnt == 0) continue;
          auto misfit = [&](const coor_2& p) {
            return std::fabs(
                angleDiff(inverseCoor(p, c_[t2]).azimuth - inverseCoor(p, c_[t1]).azimuth, gamma));
          };
          const coor_2 xy = misfit(plus) <= misfit(minus) ? plus : minus;
          place(st, xy, approxMethod::sineRule);
          done = true;
        }
      }
    }
  }

  // A station with directions to three placed points: resection from the two angles (the first
  // three placed targets first, other triples when they give no unique point).
  void resect() {
    for (const auto& s : sets_) {
      const int st = s.station;
      if (has_[st]) continue;
      std::vector<std::size_t> ks;
      for (std::size_t k = 0; k < s.targets.size() && ks.size() < 6; ++k)
        if (has_[s.targets[k]]) ks.push_back(k);
      if (ks.size() < 3) continue;
      bool done = false;
      for (std::size_t a = 0; a < ks.size() && !done; ++a)
        for (std::size_t b = a + 1; b < ks.size() && !done; ++b)
          for (std::size_t c = b + 1; c < ks.size() && !done; ++c) {
            const int ta = s.targets[ks[a]], tb = s.targets[ks[b]], tc = s.targets[ks[c]];
            const double ab = s.readings[ks[b]] - s.readings[ks[a]];
            const double bcAngle = s.readings[ks[c]] - s.readings[ks[b]];
            coor_2 p;
            if (!resection(c_[ta], c_[tb], c_[tc], ab, bcAngle, p)) continue;
            // The point must reproduce both angles.
            const double aa = inverseCoor(p, c_[ta]).azimuth, ab2 = inverseCoor(p, c_[tb]).azimuth,
                         ac = inverseCoor(p, c_[tc]).azimuth;
            if (std::fabs(angleDiff(ab2 - aa, ab)) > 1e-6 ||
                std::fabs(angleDiff(ac - ab2, bcAngle)) > 1e-6)
              continue;
            place(st, p, approxMethod::resection);
            done = true;
          }
    }
  }

  int n_;
  std::vector<coor_2> c_;
  std::vector<bool> has_;
  std::vector<approxMethod> method_;
  // Observed azimuths (above the diagonal, i < j) and distances (below) between points, by
  // the cell i·n + j of an n × n table: only the observed pairs are stored (a network of
  // twenty thousand points would need gigabytes for the whole table).
  std::unordered_map<std::size_t, double> m_;
  std::vector<std::vector<int>> azPartners_;  // the points with an azimuth from each point
  double cell(std::size_t k) const {
    const auto it = m_.find(k);
    return it == m_.end() ? kNaN : it->second;
  }
  std::vector<approxDirectionSet> sets_;
  std::vector<int> setOf_;  // first direction set of each station, −1 when none
  std::vector<int> fresh_;  // placed since the last fill
  std::vector<std::pair<int, int>> azimuthLines_;  // observed azimuths: from, to
  int q_ = 0;
  bool placedInRound_ = false;
};

}  // namespace

approxResult planeApproxCoor(const std::vector<coor_2>& coor, const std::vector<bool>& known,
                             const std::vector<approxDirectionSet>& sets,
                             const std::vector<approxLine>& distances,
                             const std::vector<approxLine>& azimuths,
                             const approxOptions& options) {
  approxSolver solver(coor, known, sets);
  for (const auto& d : distances) solver.addDistance(d);
  for (const auto& a : azimuths) solver.addAzimuth(a);
  return solver.run(options.sketchSets);
}

}  // namespace kvt
