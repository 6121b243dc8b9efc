

#include "adjust/obs_stats_ext.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "adjust/obs_stats.h"
#include "adjust/sparse_normal.h"

namespace kvt::obs_detail {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Observations whose external reliability is formed with one call of the factorisation.
constexpr std::size_t kExtBatch = 64;
// An unknown shared by more observations than this (a scale or rotation of the whole network)
// has its column of Qxx solved first and kept throughout; at most a block of such columns.
constexpr std::size_t kExtGlobalUses = 256;

using entries = std::vector<std::pair<std::size_t, double>>;

// Bᵀ·P·e_i, the unknowns' side of observation i, added into g (t entries).
void designTimesWeight(const TadjustingData& a, std::size_t i, double* g, entries& nz) {
  const std::size_t n = a.Pt.rows();
  std::size_t k0 = i, k1 = i + 1;
  if (a.blockWeights()) {
    k0 = a.blockStart(i);
    k1 = std::min(n, k0 + a.weightBlock);
  } else if (!a.diagonalWeights()) {
    k0 = 0;
    k1 = n;
  }
  for (std::size_t k = k0; k < k1; ++k) {
    const double p = a.entry(a.Pt, k, i);
    if (p == 0.0) continue;
    a.designRow(k, nz);
    for (const auto& [col, val] : nz) g[col] += val * p;
  }
}

// The same as (unknown, value) in increasing order of the unknowns, each value summed in the
// order designTimesWeight sums it (diagonal or block weights only).
void weightedRow(const TadjustingData& a, std::size_t i, entries& nz, entries& out) {
  out.clear();
  const std::size_t n = a.Pt.rows();
  std::size_t k0 = i, k1 = i + 1;
  if (a.blockWeights()) {
    k0 = a.blockStart(i);
    k1 = std::min(n, k0 + a.weightBlock);
  }
  for (std::size_t k = k0; k < k1; ++k) {
    const double p = a.entry(a.Pt, k, i);
    if (p == 0.0) continue;
    a.designRow(k, nz);
    for (const auto& [col, val] : nz) out.emplace_back(col, val * p);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::size_t m = 0;
  for (std::size_t k = 0; k < out.size(); ++k) {
    if (m > 0 && out[m - 1].first == out[k].first)
      out[m - 1].second += out[k].second;
    else
      out[m++] = out[k];
  }
  out.resize(m);
}

// An order of the nodes of a graph (adjacency lists adj[start[u] … start[u + 1])) in which
// neighbours stay close: breadth first through every component from a node far from where the
// component was entered (Cuthill and McKee's order without its sort by degree). Nodes without
// `inGraph` are left out.
std::vector<int> bandOrder(const std::vector<std::size_t>& start, const std::vector<int>& adj,
                           const std::vector<char>& inGraph) {
  const std::size_t t = inGraph.size();
  std::vector<int> order, queue;
  order.reserve(t);
  std::vector<int> stamp(t, -1);
  auto breadthFirst = [&](int from, int mark, std::vector<int>& out) {
    out.clear();
    out.push_back(from);
    stamp[static_cast<std::size_t>(from)] = mark;
    for (std::size_t h = 0; h < out.size(); ++h) {
      const std::size_t u = static_cast<std::size_t>(out[h]);
      for (std::size_t e = start[u]; e < start[u + 1]; ++e) {
        const int v = adj[e];
        if (stamp[static_cast<std::size_t>(v)] == mark) continue;
        stamp[static_cast<std::size_t>(v)] = mark;
        out.push_back(v);
      }
    }
  };
  int component = 0;
  for (std::size_t u = 0; u < t; ++u) {
    if (!inGraph[u] || stamp[u] >= 0) continue;
    breadthFirst(static_cast<int>(u), 2 * component, queue);
    breadthFirst(queue.back(), 2 * component + 1, queue);
    order.insert(order.end(), queue.begin(), queue.end());
    ++component;
  }
  return order;
}

}  // namespace

double TshiftGeometry::largest(const double* dx) const {
  const std::size_t per = std::max<std::size_t>(1, perPoint);
  // The square root of the largest sum of squares: the root is monotonic and correctly
  // rounded, so this is the largest of the roots to the last bit.
  double best = 0.0;
  for (std::size_t p0 = 0; p0 + per <= pointUnknowns; p0 += per) {
    double sum = 0.0;
    for (std::size_t j = p0; j < p0 + per; ++j) {
      const double d = dx[j] * scale[j];
      sum += d * d;
    }
    best = std::max(best, sum);
  }
  return std::sqrt(best);
}

long shiftWindow(std::size_t t) {
  const std::size_t perBlock = std::max<std::size_t>(1, t) * sizeof(double) * kInverseColumnBlock;
  const std::size_t blocks = kObsExtColumnBytes / perBlock;
  return blocks > 1 ? static_cast<long>(blocks - 1) : 0;
}

bool shiftsBySolutions(const TadjustingData& a, const std::vector<std::size_t>& which,
                       const TshiftGeometry& geo, onearray& shift, const onearray* pinv,
                       onearray* qvv, onearray* red) {
  const std::size_t t = a.designCols();
  const bool cofactors = pinv && qvv && red;
  std::vector<double> g, q;
  entries nz;
  for (std::size_t i0 = 0; i0 < which.size(); i0 += kExtBatch) {
    const std::size_t cols = std::min(kExtBatch, which.size() - i0);
    // g_i = Qxx·Bᵀ·P·e_i; for the residual cofactors also q_i = Qxx·b_i, giving
    // r_i = 1 − b_iᵀ·g_i and Qvv_ii = (P⁻¹)_ii − b_iᵀ·q_i.
    g.assign(t * cols, 0.0);
    for (std::size_t c = 0; c < cols; ++c)
      designTimesWeight(a, which[i0 + c], g.data() + c * t, nz);
    if (!a.qxxTimes(g, cols)) return false;
    if (cofactors) {
      q.assign(t * cols, 0.0);
      for (std::size_t c = 0; c < cols; ++c) {
        a.designRow(which[i0 + c], nz);
        for (const auto& [col, val] : nz) q[c * t + col] += val;
      }
      if (!a.qxxTimes(q, cols)) return false;
      for (std::size_t c = 0; c < cols; ++c) {
        const std::size_t i = which[i0 + c];
        a.designRow(i, nz);
        double bg = 0.0, bq = 0.0;
        for (const auto& [col, val] : nz) {
          bg += val * g[c * t + col];
          bq += val * q[c * t + col];
        }
        (*red)[i] = 1.0 - bg;
        (*qvv)[i] = (*pinv)[i] - bq;
      }
    }
    for (std::size_t c = 0; c < cols; ++c) shift[which[i0 + c]] = geo.largest(g.data() + c * t);
  }
  return true;
}

namespace {

// Which observations take the columns of Qxx and when: Bᵀ·P·e_i of every observation asked for
// (gList[gStart[i] …)), the unknowns shared by a great many observations (global, solved first
// and kept throughout), the order the other unknowns' columns are solved in (blocks of
// kInverseColumnBlock), the block after which each observation is finished (finishAt[b + 1];
// finishAt[0]: only shared unknowns), how long each column is kept (keepUntil, −1: not
// needed), and the observations left to a solution of their own (direct).
struct TcolumnPlan {
  std::vector<std::size_t> gStart;
  entries gList;
  std::vector<std::size_t> global;
  std::vector<int> globalSlot;
  std::vector<int> order;
  std::vector<std::vector<std::size_t>> finishAt;
  std::vector<long> keepUntil;
  std::vector<std::size_t> direct;
  bool needGlobal = false;
  long blocks = 0;
};

// The lists Bᵀ·P·e_i and the shared unknowns; returns the number of observations at each
// unknown.
std::vector<std::size_t> gatherRows(const TadjustingData& a, const std::vector<char>& want,
                                    TcolumnPlan& plan) {
  const std::size_t n = want.size(), t = a.designCols();
  plan.gStart.assign(n + 1, 0);
  entries nz, row;
  std::vector<std::size_t> uses(t, 0);
  for (std::size_t i = 0; i < n; ++i) {
    plan.gStart[i] = plan.gList.size();
    if (!want[i]) continue;
    weightedRow(a, i, nz, row);
    for (const auto& e : row) ++uses[e.first];
    plan.gList.insert(plan.gList.end(), row.begin(), row.end());
  }
  plan.gStart[n] = plan.gList.size();
  for (std::size_t j = 0; j < t; ++j)
    if (uses[j] > kExtGlobalUses) plan.global.push_back(j);
  std::stable_sort(plan.global.begin(), plan.global.end(),
                   [&](std::size_t x, std::size_t y) { return uses[x] > uses[y]; });
  if (plan.global.size() > kInverseColumnBlock) plan.global.resize(kInverseColumnBlock);
  std::sort(plan.global.begin(), plan.global.end());
  plan.globalSlot.assign(t, -1);
  for (std::size_t k = 0; k < plan.global.size(); ++k)
    plan.globalSlot[plan.global[k]] = static_cast<int>(k);
  return uses;
}

// The other unknowns joined when they share an observation, ordered so that the unknowns of
// one observation lie close together.
void orderUnknowns(const std::vector<std::size_t>& uses, TcolumnPlan& plan) {
  const std::size_t t = uses.size(), n = plan.gStart.size() - 1;
  const auto& g = plan.gList;
  std::vector<std::size_t> degree(t + 1, 0);
  auto eachPair = [&](auto&& f) {
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t x = plan.gStart[i]; x < plan.gStart[i + 1]; ++x) {
        const std::size_t u = g[x].first;
        if (plan.globalSlot[u] >= 0) continue;
        for (std::size_t y = plan.gStart[i]; y < plan.gStart[i + 1]; ++y) {
          const std::size_t v = g[y].first;
          if (v != u && plan.globalSlot[v] < 0) f(u, v);
        }
      }
  };
  eachPair([&](std::size_t u, std::size_t) { ++degree[u + 1]; });
  for (std::size_t u = 0; u < t; ++u) degree[u + 1] += degree[u];
  std::vector<int> adj(degree[t]);
  {
    std::vector<std::size_t> fill(degree.begin(), degree.end() - 1);
    eachPair([&](std::size_t u, std::size_t v) { adj[fill[u]++] = static_cast<int>(v); });
  }
  std::vector<char> inGraph(t, 0);
  for (std::size_t j = 0; j < t; ++j) inGraph[j] = uses[j] > 0 && plan.globalSlot[j] < 0;
  plan.order = bandOrder(degree, adj, inGraph);
}

// Each observation within `window` blocks is finished after the block of its last unknown; a
// column is kept until its last observation is finished. The others go to plan.direct.
void scheduleObservations(const std::vector<char>& want, long window, TcolumnPlan& plan) {
  const std::size_t n = want.size(), t = plan.globalSlot.size();
  std::vector<long> block(t, -1);
  for (std::size_t k = 0; k < plan.order.size(); ++k)
    block[static_cast<std::size_t>(plan.order[k])] = static_cast<long>(k / kInverseColumnBlock);
  plan.blocks =
      static_cast<long>((plan.order.size() + kInverseColumnBlock - 1) / kInverseColumnBlock);
  plan.finishAt.assign(static_cast<std::size_t>(plan.blocks) + 1, {});
  plan.keepUntil.assign(t, -1);
  for (std::size_t i = 0; i < n; ++i) {
    if (!want[i]) continue;
    long lo = std::numeric_limits<long>::max(), hi = -1;
    bool shared = false;
    for (std::size_t x = plan.gStart[i]; x < plan.gStart[i + 1]; ++x) {
      const std::size_t u = plan.gList[x].first;
      if (plan.globalSlot[u] >= 0) {
        shared = true;
        continue;
      }
      lo = std::min(lo, block[u]);
      hi = std::max(hi, block[u]);
    }
    if (hi >= 0 && hi - lo > window) {
      plan.direct.push_back(i);
      continue;
    }
    plan.needGlobal = plan.needGlobal || shared;
    plan.finishAt[static_cast<std::size_t>(hi + 1)].push_back(i);
    for (std::size_t x = plan.gStart[i]; x < plan.gStart[i + 1]; ++x) {
      const std::size_t u = plan.gList[x].first;
      if (plan.globalSlot[u] < 0) plan.keepUntil[u] = std::max(plan.keepUntil[u], hi);
    }
  }
}

// Solves the columns block by block, keeps those still needed and finishes the observations
// of the plan. False when a solution failed.
bool walkColumns(const TadjustingData& a, const TcolumnPlan& plan, const TshiftGeometry& geo,
                 onearray& shift) {
  const std::size_t t = a.designCols();
  std::vector<double> globalCols, rhs;
  if (plan.needGlobal) {
    globalCols.assign(t * plan.global.size(), 0.0);
    for (std::size_t k = 0; k < plan.global.size(); ++k) globalCols[k * t + plan.global[k]] = 1.0;
    if (!a.qxxTimes(globalCols, plan.global.size())) return false;
  }
  std::vector<std::vector<double>> slots;
  std::vector<std::size_t> freeSlots;
  std::vector<int> slotOf(t, -1);
  std::vector<std::vector<std::size_t>> releaseAt(
      static_cast<std::size_t>(std::max(plan.blocks, 1L)));
  const std::size_t pu = std::min(geo.pointUnknowns, t);
  std::vector<double> dx(pu);
  // dx = Σ_u Qxx[·][u]·(Bᵀ·P·e_i)_u over the observation's unknowns in increasing order, as the
  // whole Qxx's product over the non-zeros gives it.
  auto finish = [&](std::size_t i) {
    std::fill(dx.begin(), dx.end(), 0.0);
    for (std::size_t x = plan.gStart[i]; x < plan.gStart[i + 1]; ++x) {
      const auto& [u, val] = plan.gList[x];
      const int gs = plan.globalSlot[u];
      const double* col = gs >= 0 ? globalCols.data() + static_cast<std::size_t>(gs) * t
                                  : slots[static_cast<std::size_t>(slotOf[u])].data();
      for (std::size_t r = 0; r < pu; ++r) dx[r] += col[r] * val;
    }
    shift[i] = geo.largest(dx.data());
  };
  for (std::size_t i : plan.finishAt[0]) finish(i);
  std::vector<std::size_t> cols;
  for (long b = 0; b < plan.blocks; ++b) {
    cols.clear();
    const std::size_t k0 = static_cast<std::size_t>(b) * kInverseColumnBlock;
    const std::size_t k1 = std::min(plan.order.size(), k0 + kInverseColumnBlock);
    for (std::size_t k = k0; k < k1; ++k) {
      const std::size_t u = static_cast<std::size_t>(plan.order[k]);
      if (plan.keepUntil[u] >= b) cols.push_back(u);
    }
    if (!cols.empty()) {
      rhs.assign(t * cols.size(), 0.0);
      for (std::size_t c = 0; c < cols.size(); ++c) rhs[c * t + cols[c]] = 1.0;
      if (!a.qxxTimes(rhs, cols.size())) return false;
      for (std::size_t c = 0; c < cols.size(); ++c) {
        std::size_t s;
        if (!freeSlots.empty()) {
          s = freeSlots.back();
          freeSlots.pop_back();
        } else {
          s = slots.size();
          slots.emplace_back(t);
        }
        std::copy(rhs.begin() + static_cast<std::ptrdiff_t>(c * t),
                  rhs.begin() + static_cast<std::ptrdiff_t>((c + 1) * t), slots[s].begin());
        slotOf[cols[c]] = static_cast<int>(s);
        releaseAt[static_cast<std::size_t>(plan.keepUntil[cols[c]])].push_back(cols[c]);
      }
    }
    for (std::size_t i : plan.finishAt[static_cast<std::size_t>(b) + 1]) finish(i);
    for (std::size_t u : releaseAt[static_cast<std::size_t>(b)]) {
      freeSlots.push_back(static_cast<std::size_t>(slotOf[u]));
      slotOf[u] = -1;
    }
  }
  return true;
}

}  // namespace

bool largestShifts(const TadjustingData& a, const std::vector<char>& want,
                   const TshiftGeometry& geo, long window, onearray& shift) {
  shift.assign(want.size(), kNaN);
  if (!a.sparseSolved || window < 0 || !(a.diagonalWeights() || a.blockWeights())) {
    // The dense path multiplies by the whole Qxx over the few non-zeros of Bᵀ·P·e_i anyway.
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < want.size(); ++i)
      if (want[i]) all.push_back(i);
    return shiftsBySolutions(a, all, geo, shift);
  }
  TcolumnPlan plan;
  const std::vector<std::size_t> uses = gatherRows(a, want, plan);
  orderUnknowns(uses, plan);
  scheduleObservations(want, window, plan);
  return walkColumns(a, plan, geo, shift) && shiftsBySolutions(a, plan.direct, geo, shift);
}

}  // namespace kvt::obs_detail
