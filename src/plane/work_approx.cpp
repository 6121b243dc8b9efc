#include "plane/work_approx.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>

#include "adjust/point_names.h"
#include "adjust/report_text.h"
#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"

namespace kvt {

using adjust_detail::intText;

namespace {

entryHow worse(entryHow a, entryHow b) { return a > b ? a : b; }

approxHow placedBy(entryHow h) {
  switch (h) {
    case entryHow::triangulation: return approxHow::triangulation;
    case entryHow::farAzimuth: return approxHow::farAzimuth;
    default: return approxHow::polar;  // observed, or computed from coordinates
  }
}

std::string joinIndices(const std::vector<int>& v) {
  std::string s;
  for (std::size_t k = 0; k < v.size(); ++k) s += (k ? "," : "") + intText(v[k]);
  return s;
}

}  // namespace

const char* approxHowName(approxHow how) {
  switch (how) {
    case approxHow::known: return "known";
    case approxHow::polar: return "polar";
    case approxHow::triangulation: return "triangulation";
    case approxHow::farAzimuth: return "far-azimuth";
    case approxHow::ray: return "ray";
    case approxHow::distance: return "distance";
    case approxHow::freeStation: return "free-station";
    case approxHow::resection: return "resection";
    case approxHow::input: return "input";
    default: return "";
  }
}

TworkApprox::TworkApprox(TplaneWorkNet& w) : w_(w) {
  how.assign(w_.sumpoint, approxHow::none);
  for (int i = 0; i < w_.sumpoint; ++i)
    if (w_.isFixed(i)) how[i] = approxHow::known;
  // Known points that no observation names cannot help to place a point: the azimuths between
  // fixed points are filled for the others only (a long list of known coordinates with a small
  // network would otherwise fill every pair).
  involved_.assign(w_.sumpoint, false);
  for (int s = 0; s < w_.sumpoint; ++s) {
    const tstation& st = w_.net[s];
    if (st.aim.empty() && st.aim_L.empty()) continue;
    involved_[s] = true;
    for (int t : st.aim) involved_[t] = true;
    for (int t : st.aim_L) involved_[t] = true;
  }
  for (const auto& b : w_.linebeside)
    for (int p : b) involved_[p] = true;
}

void TworkApprox::log(const std::string& s) {
  if (showTrace) runInfo.push_back(s);
}

double TworkApprox::legDistance(int a, int b) const {
  const tstation& sa = w_.net[a];
  const int k = sa.findAim(b);
  if (k >= 0 && sa.hasDistance(k)) return sa.lines[k].distance;
  const tstation& sb = w_.net[b];
  const int j = sb.findAim(a);
  if (j >= 0 && sb.hasDistance(j)) return sb.lines[j].distance;
  return kUnknownValue;
}

void TworkApprox::changed(int s) {
  if (!queues_) return;
  dirtyAzimuth_.insert(s);
  dirtyDistance_.insert(s);
  dirtyOrient_.insert(s);
  dirtyPolar_.insert(s);
}

int TworkApprox::entryFor(int s, int t) {
  tstation& st = w_.net[s];
  const std::size_t before = st.aim.size();
  const int e = st.entry(t);
  if (queues_ && st.aim.size() > before) {
    aimedBy_[t].push_back(s);
    // T's entry for S may hold a value to copy into the new one.
    dirtyAzimuth_.insert(t);
    dirtyDistance_.insert(t);
  }
  return e;
}

void TworkApprox::eachStation(std::set<int>& dirty, const std::function<void(int)>& step) {
  if (!queues_) {
    for (int s = 0; s < w_.sumpoint; ++s) step(s);
    return;
  }
  // Index order, as a full scan would go: a station marked again behind the current one waits
  // for the next round, one marked ahead is visited in this one. Each station once.
  int last = -1;
  for (auto it = dirty.upper_bound(last); it != dirty.end(); it = dirty.upper_bound(last)) {
    last = *it;
    dirty.erase(it);
    step(last);
  }
}

void TworkApprox::place(int p, const coor_2& c, approxHow h, const char* traceText) {
  if (!std::isfinite(c.x) || !std::isfinite(c.y)) return;
  w_.fix(p, c);
  how[p] = h;
  if (queues_) {
    // Polar points may now be possible at p and at every station with an entry for p.
    dirtyPolar_.insert(p);
    for (int s : aimedBy_[p]) dirtyPolar_.insert(s);
  }
  log(traceText + name(p));
}

int TworkApprox::run() {
  std::string names;
  for (int i = 0; i < w_.sumpoint; ++i) names += (i ? "," : "") + w_.netpoint[i];
  log("网点:" + names);
  log("扫描后的已知点：序号" + joinIndices(w_.knownpoint));

  knownPairs();
  reverseAzimuths();
  reverseDistances();
  localTriangulation();
  const int n = w_.sumpoint;
  observers_.assign(n, {});
  for (int s = 0; s < n; ++s)
    for (int t : w_.net[s].aim_L) observers_[t].push_back(s);
  haveObservers_ = true;
  // From here on the per-station steps visit only the stations whose entries or neighbourhood
  // changed since their last visit (every station for the first round).
  aimedBy_.assign(n, {});
  for (int s = 0; s < n; ++s)
    for (int t : w_.net[s].aim) aimedBy_[t].push_back(s);
  queues_ = true;
  for (int s = 0; s < n; ++s) changed(s);

  // Every pass that repeats has set an azimuth, a direction or a point; all are finite in
  // number, so the bound is only a guard against a fault.
  const long long bound = 8LL * (n + 1) * (n + 1) + 16;
  for (long long pass = 1; pass <= bound; ++pass) {
    log("近方位=" + intText(static_cast<int>(pass)));
    const std::size_t knownBefore = w_.knownpoint.size();
    if (knownPairs()) reverseAzimuths();
    bool oriented = false;
    eachStation(dirtyOrient_, [&](int s) { oriented = orient(s, false) || oriented; });
    reverseAzimuths();
    reverseDistances();
    eachStation(dirtyPolar_, [&](int s) { polar(s); });
    if (w_.unknownpoint.empty()) return 0;
    if (oriented || w_.knownpoint.size() > knownBefore) continue;
    // Stations that can be oriented only on azimuths computed from the coordinates of points
    // placed on the way are oriented once nothing else moves: oriented at once, each would pass
    // its placement errors on to the next point and they would grow from point to point.
    if (!onlyCoordinates_.empty()) {
      const std::vector<int> todo(onlyCoordinates_.begin(), onlyCoordinates_.end());
      onlyCoordinates_.clear();
      bool any = false;
      for (int s : todo) any = orient(s, true) || any;
      if (any) continue;
    }

    log("远方位=");
    if (farAzimuths()) continue;

    auto eachUnknown = [&](bool (TworkApprox::*step)(int)) {
      bool any = false;
      const std::vector<int> todo = [&] {
        std::vector<int> v = w_.unknownpoint;
        std::sort(v.begin(), v.end());
        return v;
      }();
      for (int p : todo)
        if (!w_.isFixed(p)) any = (this->*step)(p) || any;
      return any;
    };
    log("方位交会=");
    bool fixed = eachUnknown(&TworkApprox::rayIntersection);
    if (w_.unknownpoint.empty()) return 0;
    if (fixed) continue;
    log("距离交会=");
    fixed = eachUnknown(&TworkApprox::distanceIntersection);
    if (w_.unknownpoint.empty()) return 0;
    if (fixed) continue;
    log("自由边角=");
    if (eachUnknown(&TworkApprox::freeStation)) continue;
    log("自由设站=");
    fixed = eachUnknown(&TworkApprox::resection);
    if (w_.unknownpoint.empty()) return 0;
    if (!fixed) break;
  }
  return static_cast<int>(w_.unknownpoint.size());
}

bool TworkApprox::knownPairs() {
  if (showTrace) log("计算已知点间方位,已知点：(" + joinIndices(w_.knownpoint) + ")");
  bool any = false;
  if (pairedAt_.empty()) pairedAt_.assign(w_.sumpoint, -1);
  // Fills the entry at i (the earlier point) for k.
  auto fill = [&](int i, int k) {
    const tdistance_azimuth da = inverseCoor(w_.approxiatecoor[i], w_.approxiatecoor[k]);
    if (!(da.distance > 0.0)) return;  // coinciding fixed points have no azimuth
    const entryHow h = how[i] == approxHow::known && how[k] == approxHow::known
                           ? entryHow::plain
                           : entryHow::coordinates;
    tstation& st = w_.net[i];
    int e = st.findAim(k);
    const std::string pair = showTrace ? intText(i) + "-" + intText(k) : std::string();
    if (e < 0) {
      e = entryFor(i, k);
      st.lines[e] = da;
      st.setHow(e, h);
      changed(i);
      log("填写已知点间方位" + pair);
      any = true;
      return;
    }
    if (!st.hasAzimuth(e)) {
      st.lines[e].azimuth = da.azimuth;
      st.setHow(e, worse(st.howOf(e), h));
      changed(i);
      log("填写已知点间方位" + pair);
      any = true;
    }
    if (!st.hasDistance(e)) {
      st.lines[e].distance = da.distance;
      st.setHow(e, worse(st.howOf(e), h));
      changed(i);
      log("填写已知点间距离" + pair);
      any = true;
    }
  };
  std::vector<int> partners;
  for (; pairedUpTo_ < w_.knownpoint.size(); ++pairedUpTo_) {
    const int k = w_.knownpoint[pairedUpTo_];
    if (!involved_[k]) continue;
    if (how[k] == approxHow::known) {
      for (int i : pairedKnown_) fill(i, k);
      pairedKnown_.push_back(k);
    } else {
      // A point placed on the way: the fixed points it observes or that observe it.
      partners.clear();
      for (int i : w_.net[k].aim_L)
        if (pairedAt_[i] >= 0) partners.push_back(i);
      if (haveObservers_)
        for (int i : observers_[k])
          if (pairedAt_[i] >= 0) partners.push_back(i);
      std::sort(partners.begin(), partners.end(),
                [&](int a, int b) { return pairedAt_[a] < pairedAt_[b]; });
      partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
      for (int i : partners) fill(i, k);
    }
    pairedAt_[k] = static_cast<int>(pairedUpTo_);
  }
  return any;
}

bool TworkApprox::reverseAzimuths() {
  bool any = false;
  eachStation(dirtyAzimuth_, [&](int s) {
    for (std::size_t k = 0; k < w_.net[s].aim.size(); ++k) {
      const tstation& st = w_.net[s];
      if (!st.hasAzimuth(static_cast<int>(k))) continue;
      const int t = st.aim[k];
      if (!observes(t, s)) continue;
      const double a = normRadC(st.lines[k].azimuth + kPi);
      const entryHow h = st.howOf(static_cast<int>(k));
      const int j = entryFor(t, s);
      tstation& back = w_.net[t];
      if (back.hasAzimuth(j)) continue;
      back.lines[j].azimuth = a;
      back.setHow(j, worse(back.howOf(j), h));
      changed(t);
      log("填写反方位：" + intText(t) + "-" + intText(s));
      any = true;
    }
  });
  return any;
}

bool TworkApprox::reverseDistances() {
  bool any = false;
  eachStation(dirtyDistance_, [&](int s) {
    for (std::size_t k = 0; k < w_.net[s].aim.size(); ++k) {
      const tstation& st = w_.net[s];
      if (!st.hasDistance(static_cast<int>(k))) continue;
      const int t = st.aim[k];
      const double d = st.lines[k].distance;
      const entryHow h = st.howOf(static_cast<int>(k));
      int j = w_.net[t].findAim(s);
      if (j < 0) {
        if (!observes(t, s)) continue;
        j = entryFor(t, s);
      } else if (w_.net[t].hasDistance(j)) {
        continue;
      }
      tstation& back = w_.net[t];
      back.lines[j].distance = d;
      back.setHow(j, worse(back.howOf(j), h));
      changed(t);
      any = true;
    }
  });
  return any;
}

bool TworkApprox::orient(int s, bool onCoordinates) {
  tstation& st = w_.net[s];
  // The reference: the first entry with a known azimuth to a direction target among those that
  // rest best on observations.
  int ref = -1, refL = -1;
  entryHow refHow = entryHow::coordinates;
  for (std::size_t k = 0; k < st.aim.size(); ++k) {
    if (!st.hasAzimuth(static_cast<int>(k))) continue;
    const int j = st.findAimL(st.aim[k]);
    if (j < 0) continue;
    const entryHow h = worse(st.howOf(static_cast<int>(k)), st.howOfL(j));
    if (ref < 0 || h < refHow) {
      ref = static_cast<int>(k);
      refL = j;
      refHow = h;
      if (h == entryHow::plain) break;
    }
  }
  if (ref < 0) return false;
  if (refHow == entryHow::coordinates && !onCoordinates) {
    // Only azimuths computed from placed coordinates: wait until nothing better comes.
    onlyCoordinates_.insert(s);
    return false;
  }
  onlyCoordinates_.erase(s);
  const double zero = st.lines[ref].azimuth - st.L[refL];
  bool any = false;
  for (std::size_t m = 0; m < st.aim_L.size(); ++m) {
    const int t = st.aim_L[m];
    const double a = normRadC(zero + st.L[m]);
    const entryHow h = worse(refHow, st.howOfL(static_cast<int>(m)));
    int e = st.findAim(t);
    if (e >= 0 && st.hasAzimuth(e)) continue;
    if (e < 0) e = entryFor(s, t);
    st.lines[e].azimuth = a;
    changed(s);
    st.setHow(e, worse(st.howOf(e), h));
    log("站内求方位：" + intText(s) + "-" + intText(t));
    any = true;
  }
  return any;
}

bool TworkApprox::polar(int s) {
  // The placement rests on the better of the two ends' entries for the line.
  auto usable = [&](int k, entryHow& h) {
    const tstation& st = w_.net[s];
    if (!st.hasDistance(k) || !st.hasAzimuth(k)) return false;
    const int t = st.aim[k];
    if (w_.isFixed(s) == w_.isFixed(t)) return false;
    h = st.howOf(k);
    const tstation& back = w_.net[t];
    const int j = back.findAim(s);
    if (j >= 0 && back.hasDistance(j) && back.hasAzimuth(j)) h = std::min(h, back.howOf(j));
    return true;
  };
  bool any = false;
  const int count = static_cast<int>(w_.net[s].aim.size());
  if (!w_.isFixed(s)) {
    // S itself is placed: from the entry that rests on observations where there is one.
    int best = -1;
    entryHow bestHow = entryHow::farAzimuth;
    for (int k = 0; k < count; ++k) {
      entryHow h = entryHow::plain;
      if (usable(k, h) && (best < 0 || h < bestHow)) {
        best = k;
        bestHow = h;
      }
    }
    if (best < 0) return false;
    const tstation& st = w_.net[s];
    place(s,
          polarCoor(w_.approxiatecoor[st.aim[best]], st.lines[best].distance,
                    st.lines[best].azimuth + kPi),
          placedBy(bestHow), "方位距离计算点：");
    any = true;
  }
  for (int k = 0; k < count; ++k) {
    entryHow h = entryHow::plain;
    if (!usable(k, h)) continue;
    const tstation& st = w_.net[s];
    place(st.aim[k], polarCoor(w_.approxiatecoor[s], st.lines[k].distance, st.lines[k].azimuth),
          placedBy(h), "方位距离计算点：");
    any = true;
  }
  return any;
}

void TworkApprox::localTriangulation() {
  const int n = w_.sumpoint;
  for (int s = 0; s < n; ++s) {
    if (w_.net[s].aim_L.size() < 2) continue;
    // The sketch: S at the origin, every direction target with a known distance at its reading.
    std::map<int, coor_2> local{{s, coor_2{0.0, 0.0}}};
    // (The station's own distance entries: a distance measured from the other end only does
    // not enter the sketch. Directions and distances derived by an earlier sketch do not
    // either: they would carry that sketch into this one, and every sketch would hold all the
    // sketches before it.)
    for (std::size_t m = 0; m < w_.net[s].aim_L.size(); ++m) {
      const int t = w_.net[s].aim_L[m];
      const int e = w_.net[s].findAim(t);
      if (e < 0 || !w_.net[s].hasDistance(e)) continue;
      if (w_.net[s].howOfL(static_cast<int>(m)) == entryHow::triangulation ||
          w_.net[s].howOf(e) == entryHow::triangulation)
        continue;
      local[t] = polarCoor({0.0, 0.0}, w_.net[s].lines[e].distance, w_.net[s].L[m]);
    }
    if (local.size() < 3) continue;
    for (const auto& [a, pa] : local) {
      if (a == s) continue;
      tstation& sa = w_.net[a];
      double o = 0.0;
      bool haveO = false;
      for (std::size_t m = 0; m < sa.aim_L.size() && !haveO; ++m) {
        const auto it = local.find(sa.aim_L[m]);
        if (it == local.end()) continue;
        o = sa.L[m] - inverseCoor(pa, it->second).azimuth;
        haveO = true;
      }
      // A station whose directions reach no point of the sketch cannot be related to it; one
      // without directions gets a set that reads 0 towards S.
      if (!haveO && !sa.aim_L.empty()) continue;
      if (!haveO) o = -inverseCoor(pa, local[s]).azimuth;
      for (const auto& [k, pk] : local) {
        if (k == a) continue;
        const tdistance_azimuth da = inverseCoor(pa, pk);
        if (sa.findAimL(k) < 0) {
          sa.aim_L.push_back(k);
          sa.L.push_back(normRadC(o + da.azimuth));
          sa.ml.push_back(w_.Ma);
          sa.setHowL(static_cast<int>(sa.aim_L.size()) - 1, entryHow::triangulation);
        }
        const int e = sa.entry(k);
        if (sa.lines[e].distance < 0.0) {
          sa.lines[e].distance = da.distance;
          sa.setHow(e, worse(sa.howOf(e), entryHow::triangulation));
        }
      }
    }
  }
}

bool TworkApprox::farAzimuths() {
  const int n = w_.sumpoint;
  bool any = false;
  std::vector<int> parent(n, -2), visited;
  for (int s = 0; s < n; ++s) {
    for (std::size_t k = 0; k < w_.net[s].aim.size(); ++k) {
      const int t = w_.net[s].aim[k];
      if (!w_.net[s].hasAzimuth(static_cast<int>(k)) || observes(s, t)) continue;
      if (farDone_.count({s, t})) continue;
      if (!farChainCanSet(s, t)) continue;
      const std::vector<int> chain = farChain(s, t, parent, visited);
      if (chain.empty()) continue;
      log("远方位链路:" + joinIndices(chain));
      if (chain.size() < 3) continue;
      if (setFarAzimuths(s, k, chain)) {
        farDone_.insert({s, t});
        farDone_.insert({t, s});
        log("远方位计算:" + joinIndices(chain));
        any = true;
        // One chain per station and round: the orientation it gives S reaches S's other
        // targets through the near-azimuth steps, and a station with many known partners would
        // otherwise search the network once for each of them.
        break;
      }
    }
  }
  return any;
}

bool TworkApprox::farChainCanSet(int s, int t) const {
  // A chain sets only azimuths between S and a station of its first level: when they are
  // all known already the search can change nothing.
  for (int u : observers_[s]) {
    if (u == t || w_.isFixed(u) || isUnknownValue(legDistance(u, s))) continue;
    const int e = w_.net[s].findAim(u), r = w_.net[u].findAim(s);
    if (e < 0 || !w_.net[s].hasAzimuth(e) || r < 0 || !w_.net[u].hasAzimuth(r)) return true;
  }
  return false;
}

std::vector<int> TworkApprox::farChain(int s, int t, std::vector<int>& parent,
                                       std::vector<int>& visited) {
  // Breadth-first chain from S to T through stations that observe each other. The parents
  // are kept between searches and only the ones set are cleared (a search that ends near S
  // costs what it visits, not the size of the network).
  for (int v : visited) parent[v] = -2;
  visited.clear();
  std::deque<int> queue;
  auto reach = [&](int v, int from) {
    parent[v] = from;
    visited.push_back(v);
  };
  reach(s, -1);
  // The first level: the stations observing S, in index order.
  for (int u : observers_[s])
    if (u != s && u != t && !w_.isFixed(u) && !isUnknownValue(legDistance(u, s))) {
      reach(u, s);
      queue.push_back(u);
    }
  int end = -1;
  while (!queue.empty() && end < 0) {
    const int u = queue.front();
    queue.pop_front();
    if (observes(u, t) && !isUnknownValue(legDistance(u, t))) {
      end = u;
      break;
    }
    for (int v : w_.net[u].aim_L) {
      if (parent[v] != -2 || v == t) continue;
      if (isUnknownValue(legDistance(u, v)) || !observes(v, u)) continue;
      reach(v, u);
      queue.push_back(v);
    }
  }
  if (end < 0) return {};
  std::vector<int> chain{t};
  for (int v = end; v != -1; v = parent[v]) chain.push_back(v);
  std::reverse(chain.begin(), chain.end());  // s, ..., end, t
  return chain;
}

bool TworkApprox::setFarAzimuths(int s, std::size_t k, const std::vector<int>& chain) {
  // Open traverse in a local frame from S along azimuth 0.
  coor_2 p{0.0, 0.0};
  double bearing = 0.0;
  for (std::size_t c = 0; c + 1 < chain.size(); ++c) {
    if (c > 0) {
      const tstation& inner = w_.net[chain[c]];
      const double back = inner.L[inner.findAimL(chain[c - 1])];
      const double fore = inner.L[inner.findAimL(chain[c + 1])];
      bearing = bearing - kPi + (fore - back);
    }
    p = polarCoor(p, legDistance(chain[c], chain[c + 1]), bearing);
  }
  const double f = inverseCoor({0.0, 0.0}, p).azimuth;
  const double g = w_.net[s].lines[k].azimuth;
  const int second = chain[1];
  bool set = false;
  tstation& st = w_.net[s];
  const int e = entryFor(s, second);
  if (!st.hasAzimuth(e)) {
    st.lines[e].azimuth = normRadC(g - f);
    changed(s);
    st.setHow(e, entryHow::farAzimuth);
    set = true;
  }
  tstation& sec = w_.net[second];
  const int r = entryFor(second, s);
  if (!sec.hasAzimuth(r)) {
    sec.lines[r].azimuth = normRadC(g - f + kPi);
    changed(second);
    sec.setHow(r, entryHow::farAzimuth);
    set = true;
  }
  return set;
}

bool TworkApprox::rayIntersection(int p) {
  std::vector<tPointBear> rays;
  for (int s = 0; s < w_.sumpoint && rays.size() < 2; ++s) {
    if (s == p || !w_.isFixed(s)) continue;
    const tstation& st = w_.net[s];
    const int k = st.findAim(p);
    if (k < 0 || !st.hasAzimuth(k)) continue;
    rays.push_back({w_.approxiatecoor[s].x, w_.approxiatecoor[s].y, st.lines[k].azimuth});
  }
  if (rays.size() < 2) return false;
  const double a1 = rays[0].b, a2 = rays[1].b;
  auto vertical = [](double a) {
    return std::fabs(a - kPi / 2) < 1e-9 || std::fabs(a - 3 * kPi / 2) < 1e-9;
  };
  const double x1 = rays[0].x, y1 = rays[0].y, x2 = rays[1].x, y2 = rays[1].y;
  coor_2 c;
  if (vertical(a1) && vertical(a2)) return false;
  if (vertical(a1)) {
    c = {x1, y2 + std::tan(a2) * (x1 - x2)};
  } else if (vertical(a2)) {
    c = {x2, y1 + std::tan(a1) * (x2 - x1)};
  } else {
    const double t1 = std::tan(a1), t2 = std::tan(a2);
    if (std::fabs(t1 - t2) < 1e-9) return false;
    c.x = (t1 * x1 - t2 * x2 + y2 - y1) / (t1 - t2);
    c.y = y1 + t1 * (c.x - x1);
  }
  place(p, c, approxHow::ray, "方向交会点:");
  return w_.isFixed(p);
}

bool TworkApprox::distanceIntersection(int p) {
  std::vector<std::pair<int, double>> cand;
  auto add = [&](int s, double d) {
    for (const auto& c : cand)
      if (c.first == s) return;
    cand.emplace_back(s, d);
  };
  for (int s = 0; s < w_.sumpoint && cand.size() < 4; ++s) {
    if (s == p || !w_.isFixed(s)) continue;
    const double d = legDistance(s, p);
    if (!isUnknownValue(d)) add(s, d);
  }
  const tstation& sp = w_.net[p];
  for (std::size_t k = 0; k < sp.aim.size(); ++k)
    if (w_.isFixed(sp.aim[k]) && sp.hasDistance(static_cast<int>(k)))
      add(sp.aim[k], sp.lines[k].distance);
  if (cand.size() < 2) return false;
  const int a = cand[0].first, b = cand[1].first;
  coor_2 plus, minus;
  // Coinciding fixed points (e = 0) or circles that do not cut give no point.
  const int count = distanceIntersect(w_.approxiatecoor[a], cand[0].second, w_.approxiatecoor[b],
                                      cand[1].second, plus, minus);
  if (count == 0) return false;
  coor_2 pick = plus;
  if (count == 2) {
    if (cand.size() >= 3) {
      const coor_2& pc = w_.approxiatecoor[cand[2].first];
      const double dc = cand[2].second;
      const double ep = std::fabs(pointDist(plus, pc) - dc);
      const double em = std::fabs(pointDist(minus, pc) - dc);
      pick = em < ep ? minus : plus;
    } else {
      bool decided = false;
      for (const auto& tri : w_.linebeside) {
        auto pos = [&](int x) {
          for (int q = 0; q < 3; ++q)
            if (tri[q] == x) return q + 1;
          return 0;
        };
        if (!pos(a) || !pos(b) || !pos(p)) continue;
        const int diff = pos(b) - pos(a);
        pick = diff == 1 || diff == -2 ? plus : minus;
        decided = true;
        break;
      }
      if (!decided) return false;
    }
  }
  place(p, pick, approxHow::distance, "距离交会点:");
  return w_.isFixed(p);
}

bool TworkApprox::freeStation(int p) {
  const tstation& sp = w_.net[p];
  if (sp.aim_L.size() < 2) return false;
  int b1 = -1, j1 = -1;
  double d1 = 0.0;
  for (std::size_t m = 0; m < sp.aim_L.size() && b1 < 0; ++m) {
    const int t = sp.aim_L[m];
    if (!w_.isFixed(t)) continue;
    const double d = legDistance(p, t);
    if (isUnknownValue(d)) continue;
    b1 = t;
    j1 = static_cast<int>(m);
    d1 = d;
  }
  if (b1 < 0) return false;
  std::vector<int> others;  // the other fixed direction targets, in list order
  for (std::size_t m = 0; m < sp.aim_L.size(); ++m)
    if (static_cast<int>(m) != j1 && w_.isFixed(sp.aim_L[m])) others.push_back(static_cast<int>(m));
  if (others.empty()) return false;
  const int j2 = others[0], b2 = sp.aim_L[j2];
  const double beta = normSigned(false, sp.L[j2] - sp.L[j1]);
  const coor_2 c1 = w_.approxiatecoor[b1], c2 = w_.approxiatecoor[b2];
  const tdistance_azimuth da = inverseCoor(c1, c2);
  const double absBeta = std::fabs(beta);
  if (!(da.distance > 0.0) || absBeta < 1e-12 || std::fabs(absBeta - kPi) < 1e-12) return false;
  const double sinGamma = d1 * std::sin(absBeta) / da.distance;
  if (!(sinGamma <= 1.0)) return false;
  auto candidate = [&](double gamma) {
    const double atB1 = kPi - gamma - absBeta;
    const double az = beta >= 0.0 ? da.azimuth + atB1 : da.azimuth - atB1;
    return polarCoor(c1, d1, az);
  };
  const double gamma = std::asin(sinGamma);
  coor_2 pick = candidate(gamma);
  // The sine rule has a second triangle with the obtuse angle at B2 when d1 > D and β is acute:
  // the two stations mirror each other and only further observations tell them apart.
  if (d1 > da.distance && absBeta < kPi / 2 && sinGamma < 1.0) {
    const coor_2 alt = candidate(kPi - gamma);
    double ePick = 0.0, eAlt = 0.0;
    bool decided = false;
    const double d2 = legDistance(p, b2);
    if (!isUnknownValue(d2)) {
      ePick = std::fabs(pointDist(pick, c2) - d2);
      eAlt = std::fabs(pointDist(alt, c2) - d2);
      decided = true;
    } else if (others.size() >= 2) {
      const int j3 = others[1];
      const coor_2 c3 = w_.approxiatecoor[sp.aim_L[j3]];
      const double angle = normSigned(false, sp.L[j3] - sp.L[j1]);
      auto angleAt = [&](const coor_2& q) {
        return normSigned(false, inverseCoor(q, c3).azimuth - inverseCoor(q, c1).azimuth);
      };
      ePick = std::fabs(normSigned(false, angleAt(pick) - angle));
      eAlt = std::fabs(normSigned(false, angleAt(alt) - angle));
      decided = true;
    }
    if (!decided) return false;
    if (eAlt < ePick) pick = alt;
  }
  place(p, pick, approxHow::freeStation, "自由边角计算点:");
  return w_.isFixed(p);
}

bool TworkApprox::resection(int p) {
  const tstation& sp = w_.net[p];
  std::vector<int> m3;
  for (std::size_t m = 0; m < sp.aim_L.size() && m3.size() < 3; ++m)
    if (w_.isFixed(sp.aim_L[m])) m3.push_back(static_cast<int>(m));
  if (m3.size() < 3) return false;
  const double a = sp.L[m3[1]] - sp.L[m3[0]];
  const double b = sp.L[m3[2]] - sp.L[m3[1]];
  coor_2 c;
  if (!kvt::resection(w_.approxiatecoor[sp.aim_L[m3[0]]], w_.approxiatecoor[sp.aim_L[m3[1]]],
                      w_.approxiatecoor[sp.aim_L[m3[2]]], a, b, c))
    return false;
  place(p, c, approxHow::resection, "后方交会点:");
  return w_.isFixed(p);
}

std::vector<std::string> approxResultLines(const TplaneWorkNet& w, int left) {
  std::vector<std::string> out;
  out.push_back(left > 0 ? "近似坐标计算未完成！" : "近似坐标计算完成！");
  for (int i = 0; i < w.sumpoint; ++i) {
    std::string line = w.netpoint[i];
    if (w.isFixed(i))
      line +=
          " " + fmtNum(16, 4, w.approxiatecoor[i].x) + " " + fmtNum(16, 4, w.approxiatecoor[i].y);
    out.push_back(line);
  }
  return out;
}

void fillApproxTable(const TplaneWorkNet& w, Table& t) {
  const int fName = t.fieldIndex("name"), fX = t.fieldIndex("X"), fY = t.fieldIndex("Y");
  for (int i = 0; i < w.sumpoint; ++i) {
    int row = t.find("name", Value{w.netpoint[i]}, LocateOptions{true, false});
    if (row < 0) {
      std::vector<Value> values(t.fieldCount());
      values[fName] = w.netpoint[i];
      t.appendStoredRow(values);
      row = t.find("name", Value{w.netpoint[i]}, LocateOptions{true, false});
    }
    if (row < 0) continue;  // hidden by a filter
    const int stored = t.storedIndex(row);
    if (w.isFixed(i)) {
      t.setStoredValue(stored, fX, roundTo(4, w.approxiatecoor[i].x));
      t.setStoredValue(stored, fY, roundTo(4, w.approxiatecoor[i].y));
    } else {
      t.setStoredValue(stored, fX, Value{});
      t.setStoredValue(stored, fY, Value{});
    }
  }
}

int completeFromApproxTable(TplaneWorkNet& w, const Table& t, std::vector<std::string>& pane,
                            std::vector<approxHow>* how) {
  if (!w.unknownpoint.empty()) {
    pane.push_back("近似坐标没有全部计算出来！");
    pane.push_back("读取输入近似坐标...");
    const int fName = t.fieldIndex("name"), fX = t.fieldIndex("X"), fY = t.fieldIndex("Y");
    if (fName >= 0 && fX >= 0 && fY >= 0) {
      const std::vector<int> todo = w.unknownpoint;
      for (int p : todo)
        for (int r = 0; r < t.storedRowCount(); ++r) {
          if (!samePointName(valueToText(t.storedValue(r, fName)), w.netpoint[p])) continue;
          const Value& vx = t.storedValue(r, fX);
          const Value& vy = t.storedValue(r, fY);
          double x = 0.0, y = 0.0;
          if (isNull(vx) || isNull(vy) || !tryTxtToFloat(valueToText(vx), x) ||
              !tryTxtToFloat(valueToText(vy), y) || !std::isfinite(x) || !std::isfinite(y))
            continue;
          w.fix(p, {x, y});
          if (how) (*how)[p] = approxHow::input;
          break;
        }
    }
    if (!w.unknownpoint.empty()) pane.push_back("还有测点的近似坐标没有获得!");
  }
  return static_cast<int>(w.unknownpoint.size());
}

}  // namespace kvt
