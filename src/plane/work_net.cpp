/*
 * Builds the working network from the parsed plane network text. read merges the parse's faults
 * with the repeated-station faults and stops on any of them. Otherwise numberPoints numbers the
 * unknown points by first appearance and then the known points, and addObservations files each
 * observation under the station of its block. Net is then copied from net, and only Net may have
 * its forward and backward distances merged. The tstation helpers find or create per-target
 * entries, and fix moves a point from unknownpoint to knownpoint as the solver places it.
 */
#include "plane/work_net.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <set>

#include "adjust/point_names.h"
#include "adjust/report_text.h"
#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"
#include "plane/plane_net_text.h"

namespace kvt {

namespace {

// NaN marks "no coordinates": isFixed tests both components with isfinite, so a point counts as
// fixed exactly when neither is NaN.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// The tolerance lets a stored value that only approximately equals -555 still count as unknown.
bool isUnknownValue(double v) { return std::fabs(v - kUnknownValue) < 1e-5; }

int tstation::findAim(int target) const {
  for (std::size_t k = 0; k < aim.size(); ++k)
    if (aim[k] == target) return static_cast<int>(k);
  return -1;
}

int tstation::findAimL(int target) const {
  for (std::size_t k = 0; k < aim_L.size(); ++k)
    if (aim_L[k] == target) return static_cast<int>(k);
  return -1;
}

int tstation::entry(int target) {
  const int k = findAim(target);
  if (k >= 0) return k;
  // The four vectors grow in lockstep, so index k addresses the target, its values and both
  // errors. `how` is not grown here: setHow resizes it on demand.
  aim.push_back(target);
  lines.push_back({kUnknownValue, kUnknownValue});
  ms.push_back(0.0);
  mz.push_back(0.0);
  return static_cast<int>(aim.size()) - 1;
}

entryHow tstation::howOf(int k) const {
  // A k outside `how` (a negative k, or an entry never marked) reads as plain.
  return k >= 0 && k < static_cast<int>(how.size()) ? how[k] : entryHow::plain;
}

entryHow tstation::howOfL(int k) const {
  return k >= 0 && k < static_cast<int>(howL.size()) ? howL[k] : entryHow::plain;
}

void tstation::setHow(int k, entryHow h) {
  // The vector only grows, up to aim's size, so k must be a valid aim index.
  if (how.size() < aim.size()) how.resize(aim.size(), entryHow::plain);
  how[k] = h;
}

void tstation::setHowL(int k, entryHow h) {
  if (howL.size() < aim_L.size()) howL.resize(aim_L.size(), entryHow::plain);
  howL[k] = h;
}

std::vector<std::string> cleanNetText(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) {
    std::string t = upperAscii(l);
    if (!trim(t).empty()) out.push_back(std::move(t));
  }
  return out;
}

// This is a linear scan with samePointName; addObservations uses a folded-name map for its many
// lookups instead.
int TplaneWorkNet::indexOf(const std::string& name) const {
  for (int i = 0; i < sumpoint; ++i)
    if (samePointName(netpoint[i], name)) return i;
  return -1;
}

bool TplaneWorkNet::isFixed(int i) const {
  return i >= 0 && i < sumpoint && std::isfinite(approxiatecoor[i].x) &&
         std::isfinite(approxiatecoor[i].y);
}

void TplaneWorkNet::fix(int i, const coor_2& c) {
  approxiatecoor[i] = c;
  // A point that is not in unknownpoint (already known) only gets the new coordinates, so
  // knownpoint never takes a point twice.
  for (std::size_t k = 0; k < unknownpoint.size(); ++k)
    if (unknownpoint[k] == i) {
      unknownpoint.erase(unknownpoint.begin() + static_cast<std::ptrdiff_t>(k));
      knownpoint.push_back(i);
      return;
    }
}

double TplaneWorkNet::distanceError(double s) const {
  return distPrecision(distError == distErrorModel::linearSum, Msa, Msb, s);
}

namespace {

// The repeated stations as faults of the working network, whose stations hold one direction
// set each: every block of a station after its first, in line order.
TinputErrors repeatedStationErrors(const planeNetText& text) {
  TinputErrors out;
  std::map<std::string, int> firstLine;  // folded station name -> line of its first block
  for (const planeTextBlock& b : text.blocks) {
    // The key is the folded name, so two blocks whose station names fold alike are a repeat; the
    // message cites the first block's line.
    const auto [it, isNew] = firstLine.emplace(foldPointName(b.station), b.line);
    if (!isNew)
      out.push_back({b.line, "重复设站(第" + adjust_detail::intText(it->second) +
                                 "行已设此站),请手动合并测站数据:" + b.station});
  }
  return out;
}

}  // namespace

void TplaneWorkNet::numberPoints(const planeNetText& text) {
  // Unknown points in order of first appearance in the station blocks, then the known points.
  std::set<std::string> seen;
  // Known names are seeded first so that a known point named in a block is not also numbered as
  // unknown. For example, blocks A→B, A→K1 with K1 known give netpoint A, B, K1 and
  // sumunknownpoint 2.
  for (const planeTextKnown& k : text.known) seen.insert(foldPointName(k.name));
  auto see = [&](const std::string& name) {
    if (seen.insert(foldPointName(name)).second) netpoint.push_back(name);
  };
  for (const planeTextBlock& b : text.blocks) {
    see(b.station);
    for (const planeTextObs& o : b.obs) see(o.target);
  }
  sumunknownpoint = static_cast<int>(netpoint.size());
  for (const planeTextKnown& k : text.known) netpoint.push_back(k.name);
  sumpoint = static_cast<int>(netpoint.size());
  netcoor.assign(sumpoint, coor_2{kNaN, kNaN});
  netheight.assign(sumpoint, kNaN);
  for (int i = 0; i < sumunknownpoint; ++i) unknownpoint.push_back(i);
  for (std::size_t k = 0; k < text.known.size(); ++k) {
    const int i = sumunknownpoint + static_cast<int>(k);
    netcoor[i] = {text.known[k].x, text.known[k].y};
    netheight[i] = text.known[k].height;
    knownpoint.push_back(i);
  }
  // Known points start out fixed, because their approximate coordinates are their given ones.
  approxiatecoor = netcoor;
}

void TplaneWorkNet::addObservation(tstation& st, const planeTextObs& o, int s, int tg, int third) {
  switch (o.code) {
    case 'L': {
      // A repeated direction to the same target reuses its slot, so the later value replaces the
      // earlier one.
      int k = st.findAimL(tg);
      if (k < 0) {
        st.aim_L.push_back(tg);
        st.L.push_back(0.0);
        st.ml.push_back(0.0);
        k = static_cast<int>(st.aim_L.size()) - 1;
      }
      st.L[k] = normRadC(dms2rad(o.value));
      st.ml[k] = o.hasError ? o.error : Ma;
      break;
    }
    case 'S': {
      const int k = st.entry(tg);
      st.lines[k].distance = o.value;
      // Without an error field the error follows from the distance's length under the chosen error
      // model.
      st.ms[k] = o.hasError ? o.error : distanceError(o.value);
      break;
    }
    case 'A': {
      const int k = st.entry(tg);
      st.lines[k].azimuth = normRadC(dms2rad(o.value));
      st.mz[k] = o.hasError ? o.error : Ma;
      break;
    }
    case 'B':
      // A B line is kept only when its third point is a numbered point.
      if (third >= 0) linebeside.push_back({s, tg, third});
      break;
    default: break;
  }
}

void TplaneWorkNet::addObservations(const planeNetText& text) {
  std::map<std::string, int> byName;  // folded name -> index (a lookup per name, not a scan)
  for (int i = 0; i < sumpoint; ++i) byName.emplace(foldPointName(netpoint[i]), i);
  auto index = [&](const std::string& name) {
    const auto it = byName.find(foldPointName(name));
    return it == byName.end() ? -1 : it->second;
  };
  // There is one empty station per point, so a point that opens no block keeps an empty record.
  net.assign(sumpoint, tstation{});
  for (const planeTextBlock& b : text.blocks) {
    const int s = index(b.station);  // found once per block, not per observation
    for (const planeTextObs& o : b.obs)
      addObservation(net[s], o, s, index(o.target), o.code == 'B' ? index(o.valueText) : -1);
  }
}

bool TplaneWorkNet::read(const planeNetText& text, const workNetOptions& options) {
  *this = TplaneWorkNet{};
  notes = text.notes;
  // The reading's faults and the repeated stations, in line order ("没有观测数据", without a
  // line, stays last).
  const TinputErrors repeated = repeatedStationErrors(text);
  const auto at = [](const TinputError& e) {
    return e.line > 0 ? e.line : std::numeric_limits<int>::max();
  };
  // std::merge keeps each list's own order, so both lists must already be in this line order;
  // errors without a line go last.
  std::merge(text.errors.begin(), text.errors.end(), repeated.begin(), repeated.end(),
             std::back_inserter(errors),
             [&at](const TinputError& a, const TinputError& b) { return at(a) < at(b); });
  if (!errors.empty()) return false;
  distError = options.distError;
  Ma = text.ma;
  Msa = text.msa;
  Msb = text.msb;
  numberPoints(text);
  addObservations(text);
  // The copy is taken before any merging and before the solver extends net, so merged distances
  // live only in Net.
  Net = net;
  if (options.mergeForwardBackward) mergeDistances();
  return true;
}

bool TplaneWorkNet::read(const std::vector<std::string>& lines, const workNetOptions& options) {
  return read(readPlaneNetText(lines), options);
}

void TplaneWorkNet::mergeDistances() {
  for (int s = 0; s < sumpoint; ++s) {
    tstation& st = Net[s];
    for (std::size_t k = 0; k < st.aim.size(); ++k) {
      const int t = st.aim[k];
      // The negated test also skips unknown (-555) and NaN distances.
      if (!(st.lines[k].distance > 0.0)) continue;
      tstation& back = Net[t];
      const int j = back.findAim(s);
      if (j < 0 || !(back.lines[j].distance > 0.0)) continue;
      const double e = st.ms[k], g = back.ms[j];
      const double dST = st.lines[k].distance, dTS = back.lines[j].distance;
      if (e != 0.0 && g != 0.0) {
        // This is the weighted mean with weights 1/e² and 1/g². For example, e=2, g=1, dST=100.004
        // and dTS=100.001 give (100.004+4·100.001)/5 = 100.0016 with error 2/√5 ≈ 0.894 mm.
        st.lines[k].distance = (g * g * dST + e * e * dTS) / (e * e + g * g);
        st.ms[k] = e * g / std::sqrt(e * e + g * g);
      } else if (g == 0.0) {
        st.lines[k].distance = dTS;
        st.ms[k] = 0.0;
      } else {
        // With e zero the forward value is kept as given, fixed with error 0.
        st.ms[k] = 0.0;
      }
      // Clearing the backward distance means that, when station t is visited, its entry is skipped
      // and each pair is merged only once.
      back.lines[j].distance = kUnknownValue;
    }
  }
}

}  // namespace kvt
