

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

bool largestShifts(const TadjustingData& a, const std::vector<char>& want,
                   const TshiftGeometry& geo, long window, onearray& shift) {
  const std::size_t n = want.size(), t = a.designCols();
  shift.assign(n, kNaN);
  std::vector<std::size_t> direct;
  if (!a.sparseSolved || window < 0 || !(a.diagonalWeights() || a.blockWeights())) {
    // The dense path multiplies by the whole Qxx over the few non-zeros of Bᵀ·P·e_i anyway.
    for (std::size_t i = 0; i < n; ++i)
      if (want[i]) direct.push_back(i);
    return shiftsBySolutions(a, direct, geo, shift);
  }

  // Bᵀ·P·e_i of the observations asked for, and how many of them reach each unknown.
  std::vector<std::size_t> gStart(n + 1, 0);
  entries gList, nz, row;
  std::vector<std::size_t> uses(t, 0);
  for (std::size_t i = 0; i < n; ++i) {
    gStart[i] = gList.size();
    if (!want[i]) continue;
    weightedRow(a, i, nz, row);
    for (const auto& e : row) ++uses[e.first];
    gList.insert(gList.end(), row.begin(), row.end());
  }
  gStart[n] = gList.size();

  // Unknowns shared by a great many observations: their columns first, kept throughout.
  std::vector<std::size_t> global;
  for (std::size_t j = 0; j < t; ++j)
    if (uses[j] > kExtGlobalUses) global.push_back(j);
  std::stable_sort(global.begin(), global.end(),
                   [&](std::size_t x, std::size_t y) { return uses[x] > uses[y]; });
  if (global.size() > kInverseColumnBlock) global.resize(kInverseColumnBlock);
  std::sort(global.begin(), global.end());
  std::vector<int> globalSlot(t, -1);
  for (std::size_t k = 0; k < global.size(); ++k) globalSlot[global[k]] = static_cast<int>(k);

  // The other unknowns joined when they share an observation, ordered so that the unknowns of
  // one observation lie close together.
  std::vector<std::size_t> degree(t + 1, 0);
  auto eachPair = [&](auto&& f) {
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t x = gStart[i]; x < gStart[i + 1]; ++x) {
        const std::size_t u = gList[x].first;
        if (globalSlot[u] >= 0) continue;
        for (std::size_t y = gStart[i]; y < gStart[i + 1]; ++y) {
          const std::size_t v = gList[y].first;
          if (v != u && globalSlot[v] < 0) f(u, v);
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
  for (std::size_t j = 0; j < t; ++j) inGraph[j] = uses[j] > 0 && globalSlot[j] < 0;
  const std::vector<int> order = bandOrder(degree, adj, inGraph);
  std::vector<long> block(t, -1);
  for (std::size_t k = 0; k < order.size(); ++k)
    block[static_cast<std::size_t>(order[k])] = static_cast<long>(k / kInverseColumnBlock);

  // Each observation is finished after the block of its last unknown (−1: only shared
  // unknowns, finished with their columns); a column is kept until its last observation is.
  const long blocks =
      static_cast<long>((order.size() + kInverseColumnBlock - 1) / kInverseColumnBlock);
  std::vector<std::vector<std::size_t>> finishAt(static_cast<std::size_t>(blocks) + 1);
  std::vector<long> keepUntil(t, -1);
  bool needGlobal = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!want[i]) continue;
    long lo = std::numeric_limits<long>::max(), hi = -1;
    bool shared = false;
    for (std::size_t x = gStart[i]; x < gStart[i + 1]; ++x) {
      const std::size_t u = gList[x].first;
      if (globalSlot[u] >= 0) {
        shared = true;
        continue;
      }
      lo = std::min(lo, block[u]);
      hi = std::max(hi, block[u]);
    }
    if (hi >= 0 && hi - lo > window) {
      direct.push_back(i);
      continue;
    }
    needGlobal = needGlobal || shared;
    finishAt[static_cast<std::size_t>(hi + 1)].push_back(i);
    for (std::size_t x = gStart[i]; x < gStart[i + 1]; ++x) {
      const std::size_t u = gList[x].first;
      if (globalSlot[u] < 0) keepUntil[u] = std::max(keepUntil[u], hi);
    }
  }

  std::vector<double> globalCols, rhs;
  if (needGlobal) {
    globalCols.assign(t * global.size(), 0.0);
    for (std::size_t k = 0; k < global.size(); ++k) globalCols[k * t + global[k]] = 1.0;
    if (!a.qxxTimes(globalCols, global.size())) return false;
  }
  std::vector<std::vector<double>> slots;
  std::vector<std::size_t> freeSlots;
  std::vector<int> slotOf(t, -1);
  std::vector<std::vector<std::size_t>> releaseAt(static_cast<std::size_t>(std::max(blocks, 1L)));
  const std::size_t pu = std::min(geo.pointUnknowns, t);
  std::vector<double> dx(pu);
  // dx = Σ_u Qxx[·][u]·(Bᵀ·P·e_i)_u over the observation's unknowns in increasing order, as the
  // whole Qxx's product over the non-zeros gives it.
  auto finish = [&](std::size_t i) {
    std::fill(dx.begin(), dx.end(), 0.0);
    for (std::size_t x = gStart[i]; x < gStart[i + 1]; ++x) {
      const auto& [u, val] = gList[x];
      const double* col = globalSlot[u] >= 0
                              ? globalCols.data() + static_cast<std::size_t>(globalSlot[u]) * t
                              : slots[static_cast<std::size_t>(slotOf[u])].data();
      for (std::size_t r = 0; r < pu; ++r) dx[r] += col[r] * val;
    }
    shift[i] = geo.largest(dx.data());
  };
  for (std::size_t i : finishAt[0]) finish(i);
  std::vector<std::size_t> cols;
  for (long b = 0; b < blocks; ++b) {
    cols.clear();
    const std::size_t k0 = static_cast<std::size_t>(b) * kInverseColumnBlock;
    const std::size_t k1 = std::min(order.size(), k0 + kInverseColumnBlock);
    for (std::size_t k = k0; k < k1; ++k) {
      const std::size_t u = static_cast<std::size_t>(order[k]);
      if (keepUntil[u] >= b) cols.push_back(u);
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
        releaseAt[static_cast<std::size_t>(keepUntil[cols[c]])].push_back(cols[c]);
      }
    }
    for (std::size_t i : finishAt[static_cast<std::size_t>(b) + 1]) finish(i);
    for (std::size_t u : releaseAt[static_cast<std::size_t>(b)]) {
      freeSlots.push_back(static_cast<std::size_t>(slotOf[u]));
      slotOf[u] = -1;
    }
  }
  return shiftsBySolutions(a, direct, geo, shift);
}

}  // namespace kvt::obs_detail
