// SUC multi-set field books: blocks ending with "End,", each one station observed in several
// sets of face-left and face-right half-sets closing on the first target.
#include <algorithm>
#include <cmath>
#include <vector>

#include "plane/record_util.h"

namespace kvt {

using namespace rec;

namespace {

// The 1-based record line is kept with its text, so errors point to the line in the original
// record even after blank lines are skipped.
struct numbered {
  int no = 0;
  std::string text;
};

// One target of one set (TgeneralSurvey with one reading of each kind per face).
struct TgeneralSurvey {
  // Index into the block's `names` list.
  int target = 0;
  double dl = 0.0, zl = 0.0, sl = 0.0;  // face left: direction, zenith (degrees), slope (m)
  double dr = 0.0, zr = 0.0, sr = 0.0;  // face right
  double th = 0.0;                      // target height
};

struct Tgeneral1Set {
  double instHeight = 0.0;
  std::vector<TgeneralSurvey> targetValues;
};

// The averaged values of one target of one block.
struct targetResult {
  std::string name;
  double dir = 0.0;
  int dirCount = 0;
  double zen = 0.0;
  int zenCount = 0;
  double dist = 0.0;
  int distCount = 0;
  double iv = 0.0;  // instrument height − target height
  // The horizontal distance is slope times sin(zenith). For example, 100 m at zenith 90° gives 100
  // m.
  double d() const { return dist * std::sin(rad(zen)); }
  double dh() const {
    // The vertical component of the slope, plus the curvature term d²/2R, plus the instrument
    // height less the target height.
    const double h = d();
    return dist * std::cos(rad(zen)) + h * h / (2.0 * kEarthRadius) + iv;
  }
};

struct blockResult {
  std::string station;
  std::vector<targetResult> targets;
  // Counts the targets that have at least one direction reading, not the readings themselves.
  int directions() const {
    return static_cast<int>(std::count_if(targets.begin(), targets.end(),
                                          [](const targetResult& t) { return t.dirCount > 0; }));
  }
};

struct sucObs {
  std::string target;
  double dir = 0.0, zen = 0.0, slope = 0.0, th = 0.0;
};

// Direction and zenith are read in d.mmss and turned into degrees. The target height is optional
// and stays 0 when absent. Fewer than four fields throws.
sucObs readObs(const numbered& l) {
  const TStrings f = splitStr(l.text, ",");
  if (f.size() < 4) throw TrecordError(l.no, "观测行字段不足（点名,方向,天顶距,斜距,目标高）");
  sucObs o;
  o.target = trim(f[0]);
  o.dir = dms2deg(number(f[1], l.no, "方向值"));
  o.zen = dms2deg(number(f[2], l.no, "天顶距"));
  o.slope = number(f[3], l.no, "斜距");
  if (f.size() > 4) o.th = number(f[4], l.no, "目标高");
  return o;
}

// Index of the value met most often; ties go to the one met first.
int mostOften(const std::vector<int>& seq) {
  std::vector<int> order, counts;
  for (int v : seq) {
    auto it = std::find(order.begin(), order.end(), v);
    if (it == order.end()) {
      order.push_back(v);
      counts.push_back(1);
    } else {
      ++counts[static_cast<std::size_t>(it - order.begin())];
    }
  }
  int best = -1, bestCount = 0;
  for (std::size_t i = 0; i < order.size(); ++i)
    if (counts[i] > bestCount) {
      best = order[i];
      bestCount = counts[i];
    }
  return best;
}

// The sets of the block: per set and target the face-left and face-right readings, the face-
// right lines in reverse order. Targets are numbered by `names` (new ones added); `seen` gets
// the target of every reading.
std::vector<Tgeneral1Set> readSets(const std::vector<numbered>& b, std::size_t us, std::size_t un,
                                   double inst, std::vector<std::string>& names,
                                   std::vector<int>& seen) {
  auto targetIndex = [&names](const std::string& t) {
    auto it = std::find(names.begin(), names.end(), t);
    if (it != names.end()) return static_cast<int>(it - names.begin());
    names.push_back(t);
    return static_cast<int>(names.size()) - 1;
  };
  std::vector<Tgeneral1Set> setList(us);
  for (std::size_t s = 0; s < us; ++s) {
    // Each set takes 2n+3 lines, starting after the block's first three lines. These are n+1
    // face-left lines (the n targets and the closing first target), then n+1 face-right lines,
    // then one line not read here. For n=3, set 0 reads b[3..6] and b[7..10], and set 1 starts at
    // b[12].
    const std::size_t base = 3 + s * (2 * un + 3);
    setList[s].instHeight = inst;
    for (std::size_t k = 0; k <= un; ++k) {
      const numbered& ll = b[base + k];
      // The face-right half is recorded in reverse, so reading k pairs with the mirrored line. For
      // n=3, k=0 pairs b[3] with b[10], and k=3 pairs b[6] with b[7].
      const numbered& rl = b[base + 2 * un + 1 - k];
      const sucObs l = readObs(ll), r = readObs(rl);
      if (l.target != r.target)
        throw TrecordError(rl.no, "盘右点名\"" + r.target + "\"与盘左的\"" + l.target + "\"不一致");
      TgeneralSurvey g;
      g.target = targetIndex(l.target);
      g.dl = l.dir;
      g.zl = l.zen;
      g.sl = l.slope;
      g.dr = r.dir;
      g.zr = r.zen;
      g.sr = r.slope;
      // The target height is taken from the face-left reading only.
      g.th = l.th;
      setList[s].targetValues.push_back(g);
      // Every reading is recorded, including the closing repeat, so the first target normally
      // counts twice per set when the reference is chosen.
      seen.push_back(g.target);
    }
  }
  return setList;
}

// The means over the sets of every target: directions reduced to the reference target `ref`
// in each set (folded about the first set's value), zenith angles, distances, and the
// instrument less target height of the first set.
void meanOverSets(const std::vector<Tgeneral1Set>& setList, int ref,
                  std::vector<targetResult>& targets) {
  const std::size_t nt = targets.size();
  std::vector<bool> firstDir(nt, true), firstDist(nt, true);
  std::vector<double> d1(nt, 0.0), foldSum(nt, 0.0);
  std::vector<double> zenSum(nt, 0.0), distSum(nt, 0.0);
  for (const Tgeneral1Set& set : setList) {
    // The face-left reading is moved by half the foldedDiff between it and the face-right reading
    // plus 180°.
    auto faceMean = [](const TgeneralSurvey& g) {
      return norm360(g.dl + 0.5 * foldedDiff(g.dl, g.dr + 180.0));
    };
    const TgeneralSurvey* firstRef = nullptr;
    const TgeneralSurvey* lastRef = nullptr;
    int refCount = 0;
    for (const auto& g : set.targetValues)
      if (g.target == ref) {
        if (!firstRef) firstRef = &g;
        lastRef = &g;
        ++refCount;
      }
    for (const auto& g : set.targetValues) {
      const std::size_t t = static_cast<std::size_t>(g.target);
      targetResult& tr = targets[t];
      // A set without the reference target adds no directions, but its zenith angles and distances
      // are still averaged.
      if (firstRef) {
        // When the reference is read more than once (opening and closing), the mean of its first
        // and last face means is used; otherwise its single face mean is used.
        const double refDir = refCount > 1 ? directionMean(faceMean(*firstRef), faceMean(*lastRef))
                                           : faceMean(*firstRef);
        const double dv = g.target == ref ? 0.0 : norm360(faceMean(g) - refDir);
        if (firstDir[t]) {
          d1[t] = dv;
          firstDir[t] = false;
        }
        foldSum[t] += foldedDiff(d1[t], dv);
        ++tr.dirCount;
      }
      // The face-right zenith is mirrored about 360°. For example, zl 88° and zr 272° give (88 +
      // 360 − 272) / 2 = 88°.
      zenSum[t] += (g.zl + 360.0 - g.zr) / 2.0;
      ++tr.zenCount;
      distSum[t] += (g.sl + g.sr) / 2.0;
      ++tr.distCount;
      // The instrument height less the target height comes from the first set that reads this
      // target.
      if (firstDist[t]) {
        tr.iv = set.instHeight - g.th;
        firstDist[t] = false;
      }
    }
  }
  for (std::size_t t = 0; t < nt; ++t) {
    targetResult& tr = targets[t];
    // Targets never read in a set that holds the reference keep dir 0 and dirCount 0. Those
    // targets are later left out of the direction lines.
    if (tr.dirCount > 0) tr.dir = norm360(d1[t] + foldSum[t] / tr.dirCount);
    if (tr.zenCount > 0) tr.zen = zenSum[t] / tr.zenCount;
    if (tr.distCount > 0) tr.dist = distSum[t] / tr.distCount;
  }
}

blockResult readBlock(const std::vector<numbered>& b) {
  const numbered& h = b[0];
  // The head line holds the station name, number of sets, number of directions and instrument
  // height.
  const TStrings head = splitStr(h.text, ",");
  blockResult res;
  res.station = trim(field(head, 0, h.no, "测站名"));
  const int sets = integer(field(head, 1, h.no, "测回数"), h.no, "测回数");
  const int n = integer(field(head, 2, h.no, "方向数"), h.no, "方向数");
  const double inst = number(field(head, 3, h.no, "仪器高"), h.no, "仪器高");
  if (res.station.empty()) throw TrecordError(h.no, "测站名为空");
  if (sets < 1 || n < 1) throw TrecordError(h.no, "测回数和方向数必须大于0");
  const std::size_t un = static_cast<std::size_t>(n), us = static_cast<std::size_t>(sets);
  // The last face-right line of the last set, at 3 + (sets−1)(2n+3) + 2n + 1, must lie inside the
  // block. For 2 sets and n=3 that index is 19, so at least 20 lines are needed. The first two
  // tests bound the counts before they are multiplied.
  if (us > b.size() || un > b.size() || 3 + (us - 1) * (2 * un + 3) + 2 * un + 1 >= b.size())
    throw TrecordError(b.back().no, "记录行数少于头行所述（" + lineText(sets) + "测回，" +
                                        lineText(n) + "个方向）");

  std::vector<std::string> names;
  // Names are seeded from the first set's face-left lines, so target indices follow that set's
  // order; readSets adds any new names after them.
  for (std::size_t k = 0; k < un; ++k) names.push_back(readObs(b[3 + k]).target);
  std::vector<int> seen;
  const std::vector<Tgeneral1Set> setList = readSets(b, us, un, inst, names, seen);
  // Set reduction to the reference target, then means over the sets.
  res.targets.resize(names.size());
  for (std::size_t t = 0; t < names.size(); ++t) res.targets[t].name = names[t];
  // The reference is the target read most often over all readings of the block.
  meanOverSets(setList, mostOften(seen), res.targets);
  return res;
}

// Directions: blocks with two or more directions, re-reduced to the target met in most of
// them, merged as weighted means about the first block's value.
void mergedDirections(const std::vector<const blockResult*>& blocks, TStrings& out) {
  std::vector<const blockResult*> dirBlocks;
  std::vector<std::string> seenNames;
  std::vector<int> seen;
  for (const auto* b : blocks) {
    // Blocks with fewer than two directions take no part in the directions.
    if (b->directions() < 2) continue;
    dirBlocks.push_back(b);
    // A target counts once per block in which it has directions, so the reference is the target
    // found in most blocks. Ties go to the name met first.
    for (const auto& t : b->targets) {
      if (t.dirCount == 0) continue;
      auto it = std::find(seenNames.begin(), seenNames.end(), t.name);
      if (it == seenNames.end()) {
        seenNames.push_back(t.name);
        seen.push_back(static_cast<int>(seenNames.size()) - 1);
      } else {
        seen.push_back(static_cast<int>(it - seenNames.begin()));
      }
    }
  }
  if (dirBlocks.empty()) return;
  const std::string refName = seenNames[static_cast<std::size_t>(mostOften(seen))];
  std::vector<std::string> order{refName};
  std::vector<double> first, sum, weight;
  first.push_back(0.0);
  sum.push_back(0.0);
  weight.push_back(0.0);
  for (const auto* b : dirBlocks) {
    const targetResult* r = nullptr;
    for (const auto& t : b->targets)
      if (t.name == refName && t.dirCount > 0) r = &t;
    // A block without the reference target is skipped entirely.
    if (!r) continue;
    for (const auto& t : b->targets) {
      if (t.dirCount == 0 || t.name == refName) continue;
      const double d = norm360(t.dir - r->dir);
      // The weight combines both counts as 2ab/(a+b). For example, 4 readings of the target and 2
      // of the reference give 16/6 ≈ 2.67.
      const double w = 2.0 * t.dirCount * r->dirCount / (t.dirCount + r->dirCount);
      auto it = std::find(order.begin(), order.end(), t.name);
      // k is taken before the push. For a new name it equals the old size, which is the index the
      // new entry gets.
      std::size_t k = static_cast<std::size_t>(it - order.begin());
      if (it == order.end()) {
        order.push_back(t.name);
        first.push_back(d);
        sum.push_back(0.0);
        weight.push_back(0.0);
      }
      sum[k] += w * foldedDiff(first[k], d);
      weight[k] += w;
    }
  }
  // The reference is written first with 0. The other targets follow in the order they were first
  // met.
  out.push_back(refName + ",L," + dmsText(0.0, 6));
  for (std::size_t k = 1; k < order.size(); ++k)
    out.push_back(order[k] + ",L," + dmsText(norm360(first[k] + sum[k] / weight[k]), 6));
}

// Distances and heights: weighted by the numbers of distance and zenith readings.
void mergedDistances(const std::vector<const blockResult*>& blocks, TStrings& out) {
  std::vector<std::string> order;
  std::vector<double> dSum, dW, hSum, hW;
  for (const auto* b : blocks)
    for (const auto& t : b->targets) {
      // Only targets with zenith readings give a distance and a height.
      if (t.zenCount == 0) continue;
      auto it = std::find(order.begin(), order.end(), t.name);
      const std::size_t k = static_cast<std::size_t>(it - order.begin());
      if (it == order.end()) {
        order.push_back(t.name);
        dSum.push_back(0.0);
        dW.push_back(0.0);
        hSum.push_back(0.0);
        hW.push_back(0.0);
      }
      // Distances are weighted by the distance-reading count and heights by the zenith-reading
      // count. For example, 100.002 m with weight 4 and 100.008 m with weight 2 give 100.004 m.
      dSum[k] += t.d() * t.distCount;
      dW[k] += t.distCount;
      hSum[k] += t.dh() * t.zenCount;
      hW[k] += t.zenCount;
    }
  for (std::size_t k = 0; k < order.size(); ++k) {
    out.push_back(order[k] + ",S," + f4(dSum[k] / dW[k]));
    out.push_back(order[k] + ",H," + f4(hSum[k] / hW[k]));
  }
}

// One station block from the blocks observed at that station.
void writeStation(const std::vector<const blockResult*>& blocks, TStrings& out) {
  out.push_back(blocks[0]->station);
  // A single block is written as averaged, with even a lone direction kept, and no re-reduction.
  if (blocks.size() == 1) {
    for (const auto& t : blocks[0]->targets)
      if (t.dirCount > 0) out.push_back(t.name + ",L," + dmsText(t.dir, 6));
    for (const auto& t : blocks[0]->targets)
      if (t.zenCount > 0) {
        out.push_back(t.name + ",S," + f4(t.d()));
        out.push_back(t.name + ",H," + f4(t.dh()));
      }
    return;
  }

  mergedDirections(blocks, out);
  mergedDistances(blocks, out);
}

}  // namespace

TStrings convertSUC(const TStrings& record, bool dropHeights) {
  std::vector<std::vector<numbered>> blocks;
  std::vector<numbered> cur;
  for (std::size_t i = 0; i < record.size(); ++i) {
    // Blank lines are skipped, but line numbers still count them, so messages name the original
    // record line.
    if (trim(record[i]).empty()) continue;
    cur.push_back({static_cast<int>(i) + 1, record[i]});
    // A line starting with "End," closes the block and is kept as its last line. Blocks of four
    // lines or fewer are dropped without error.
    if (record[i].rfind("End,", 0) == 0) {
      if (cur.size() > 4) blocks.push_back(std::move(cur));
      cur.clear();
    }
  }
  // An unclosed tail of four lines or fewer is ignored; a longer one throws.
  if (cur.size() > 4)
    throw TrecordError(cur.back().no, "最后一个测站的记录没有以\"End,\"结束，记录不完整");

  std::vector<blockResult> results;
  for (const auto& b : blocks) results.push_back(readBlock(b));

  TStrings out;
  std::vector<std::string> stations;
  // Stations keep the order of their first block, and all blocks of one station are merged into
  // one output block.
  for (const auto& r : results)
    if (std::find(stations.begin(), stations.end(), r.station) == stations.end())
      stations.push_back(r.station);
  for (const auto& st : stations) {
    std::vector<const blockResult*> mine;
    for (const auto& r : results)
      if (r.station == st) mine.push_back(&r);
    writeStation(mine, out);
  }
  // Only lines whose second field is exactly "H" are removed; station-name lines have one field
  // and stay.
  if (dropHeights)
    out.erase(std::remove_if(out.begin(), out.end(),
                             [](const std::string& l) {
                               const TStrings f = splitStr(l, ",");
                               return f.size() > 1 && f[1] == "H";
                             }),
              out.end());
  return out;
}

}  // namespace kvt
