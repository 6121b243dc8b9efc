/*
 * Adjusts a plane network of directions, distances and azimuths by repeated linearised least
 * squares, optionally balancing the direction and distance weights by Helmert variance estimation.
 * adjustNet clears the previous run, readRun reads the text into the working network w, and
 * prepareRun completes the approximate coordinates, counts and classifies the observations and
 * sets the prior weights. runRounds then hands weighing, linearising, solving and applying
 * corrections as callbacks to plane_linear::runRounds. finalPrecision forms Qll, the unit weight
 * error and the coordinate cofactors. One solver object core_ serves every round, and
 * TcoordCofactors may keep it to form Qxx later; the table methods return nothing until status is
 * positive.
 */
#include "plane/plane_adjust.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <exception>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "adjust/adjusting_data.h"
#include "adjust/precision.h"
#include "adjust/report_text.h"
#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"
#include "plane/plane_linear.h"
#include "plane/plane_net_result.h"
#include "plane/plane_net_text.h"
#include "plane/point_precision.h"
#include "plane/work_approx.h"

namespace kvt {

using adjust_detail::intText;

namespace {

// Seconds per radian: the orientation coefficient of each direction row, and the conversion of Ma
// in priorWeights.
constexpr double kRho = kSecondsPerRadian;
// Marks a line not yet measured backwards in relativeN, and a cofactor qxx cannot give.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// From this many unknowns on the run solves sparsely: the sparse factorisation is the faster
// from about 30 points on (both paths take a millisecond or two below), and far the faster with
// the Helmert rounds (bench_large_networks, kind window).
constexpr std::size_t kWindowSparseMinUnknowns = 80;

// The coefficients of the line from → to written by `fn` (azimuthRow or distanceRow) appended
// to the current row of m: only the columns of unknown points.
template <class RowFn>
void addLine(TsparseRows& m, RowFn fn, int from, int to, int u, const tdistance_azimuth& da) {
  // Four coefficients: x and y of `from`, then x and y of `to`; point i owns columns 2i and 2i+1.
  double buf[4] = {0.0, 0.0, 0.0, 0.0};
  // Only points below u are unknowns, so coefficients for known or negative indices never reach m.
  const bool f = from >= 0 && from < u, t = to >= 0 && to < u;
  fn(buf, f ? 0 : -1, t ? 1 : -1, 2, da);
  if (f) {
    m.add(2 * static_cast<std::size_t>(from), buf[0]);
    m.add(2 * static_cast<std::size_t>(from) + 1, buf[1]);
  }
  if (t) {
    m.add(2 * static_cast<std::size_t>(to), buf[2]);
    m.add(2 * static_cast<std::size_t>(to) + 1, buf[3]);
  }
}

}  // namespace

// A dense matrix replaces any deferred factor; u2_ is 0 because nothing is left to form.
TcoordCofactors& TcoordCofactors::operator=(twoarray m) {
  m_ = std::move(m);
  core_.reset();
  n2_ = m_.rows();
  u2_ = 0;
  failed_ = false;
  return *this;
}

// Keeps the solver core so that Qxx is formed on the first call of matrix(); without a core
// failed_ is set at once and matrix() returns the empty matrix.
void TcoordCofactors::formLater(std::shared_ptr<const TadjustingData> core, std::size_t n2,
                                std::size_t u2) {
  m_ = twoarray();
  core_ = std::move(core);
  n2_ = n2;
  u2_ = u2;
  failed_ = !core_;
}

// Assigning an empty matrix also drops the core and resets the sizes.
void TcoordCofactors::clear() { *this = twoarray(); }

// A formed matrix, an earlier failure or a missing core all return m_ as it stands, so the forming
// below runs at most once.
const twoarray& TcoordCofactors::matrix() const {
  if (!m_.empty() || failed_ || !core_) return m_;
  try {
    // Columns of Qxx by solutions with the factor, a block of unit vectors at a time.
    const std::size_t t = core_->designCols();
    // Bounds the right-hand sides to t·64 doubles; for u2 = 150 the columns are solved in blocks
    // of 64, 64 and 22.
    constexpr std::size_t kBlock = 64;
    twoarray q(n2_, n2_);
    std::vector<double> cols;
    for (std::size_t c0 = 0; c0 < u2_ && !failed_; c0 += kBlock) {
      const std::size_t k = std::min(kBlock, u2_ - c0);
      cols.assign(t * k, 0.0);
      // Column c of the block occupies cols[c·t, (c+1)·t); its unit entry sits at row c0 + c.
      for (std::size_t c = 0; c < k; ++c) cols[c * t + c0 + c] = 1.0;
      if (!core_->qxxTimes(cols, k)) {
        failed_ = true;
        break;
      }
      // Only the u2 × u2 corner is filled; the rows and columns of known points stay zero in the
      // n2 × n2 result.
      for (std::size_t c = 0; c < k; ++c)
        for (std::size_t i = 0; i < u2_; ++i) q[i][c0 + c] = cols[c * t + i];
    }
    // A partial q is discarded; after a failure m_ stays empty for good.
    if (!failed_) m_ = std::move(q);
  } catch (const std::bad_alloc&) {
    failed_ = true;
  }
  // The factor is released whatever happened, so later calls take the first branch.
  core_.reset();
  return m_;
}

void TplaneAdjust::say(const std::string& text, bool red, bool beep) {
  pane.push_back({text, red, beep});
}

// A negative status set earlier is kept as the more specific reason; the false return lets callers
// write `return fail();`.
bool TplaneAdjust::fail() {
  if (status >= 0) status = adjustComputeError;
  say("平差失败！", true, true);
  return false;
}

// Without an askUser callback every question is answered no.
bool TplaneAdjust::ask(planeQuestion q, const std::string& text) {
  return askUser ? askUser(q, text) : false;
}

// Rebuilds the observation lists and counts from Net: a distance or azimuth with a non-zero error
// is an observation, one with error 0 a fixed condition; every direction is an observation.
void TplaneAdjust::count() {
  const tnetdata& Net = w.Net;
  sumstation = sumbear = sumdirection = sumdistance = sumknowndist = 0;
  sumazimuth = sumknownazim = summeasureline = 0;
  dirObs.clear();
  distObs.clear();
  azObs.clear();
  fixedDistObs.clear();
  fixedAzObs.clear();
  // -1 marks a station without directions, which therefore gets no orientation unknown.
  bearColumn_.assign(static_cast<std::size_t>(w.sumpoint), -1);
  std::set<std::pair<int, int>> lines;
  const int u = w.sumunknownpoint;
  for (int i = 0; i < w.sumpoint; ++i) {
    const tstation& s = Net[static_cast<std::size_t>(i)];
    bool any = !s.aim_L.empty();
    for (std::size_t e = 0; e < s.aim.size(); ++e) {
      if (s.hasDistance(static_cast<int>(e))) {
        any = true;
        if (s.ms[e] != 0.0) {
          ++sumdistance;
          distObs.push_back({i, static_cast<int>(e)});
        } else {
          ++sumknowndist;
          fixedDistObs.push_back({i, static_cast<int>(e)});
        }
        // Lines are unordered pairs, so A→B and B→A measured both count one measured line.
        lines.insert({std::min(i, s.aim[e]), std::max(i, s.aim[e])});
      }
      if (s.hasAzimuth(static_cast<int>(e))) {
        any = true;
        if (s.mz[e] != 0.0) {
          ++sumazimuth;
          azObs.push_back({i, static_cast<int>(e)});
        } else {
          ++sumknownazim;
          fixedAzObs.push_back({i, static_cast<int>(e)});
        }
      }
    }
    for (std::size_t d = 0; d < s.aim_L.size(); ++d) dirObs.push_back({i, static_cast<int>(d)});
    sumdirection += static_cast<int>(s.aim_L.size());
    if (any) ++sumstation;
    // Orientation unknowns follow the 2u point columns in station order: with u = 3 and directions
    // at stations 0 and 2 they take columns 6 and 7.
    if (!s.aim_L.empty()) bearColumn_[static_cast<std::size_t>(i)] = 2 * u + sumbear++;
  }
  summeasureline = static_cast<int>(lines.size());
  sumcondition = sumknowndist + sumknownazim;
  // Only a warning; the run goes on.
  if (w.sumpoint - u == 1 && sumknownazim == 0)
    say("已知坐标起算点只有一个，已知方位误差必须输入0！", true);
  // The redundancy as the least-squares core counts it: observations plus conditions less
  // unknowns (the zero-direction conditions only make each first direction's residual zero and
  // do not count).
  freedom = sumdirection + sumdistance + sumazimuth + sumcondition - sumbear - 2 * u;
  maxpointlength = 0;
  for (const auto& n : w.netpoint) maxpointlength = std::max(maxpointlength, displayWidth(n));
}

// N is the mean of d/|d − d′| over lines met twice among the distance entries (third and later
// entries of a line are ignored), each term capped at 1 000 000.
double TplaneAdjust::relativeN() const {
  // Forward distance d (first entry found in Net order) and backward distance of each line.
  std::map<std::pair<int, int>, std::pair<double, double>> line;  // (forward, backward)
  std::vector<std::pair<int, int>> order;
  for (int i = 0; i < w.sumpoint; ++i) {
    const tstation& s = w.Net[static_cast<std::size_t>(i)];
    for (std::size_t e = 0; e < s.aim.size(); ++e) {
      if (!s.hasDistance(static_cast<int>(e))) continue;
      const std::pair<int, int> key{std::min(i, s.aim[e]), std::max(i, s.aim[e])};
      auto it = line.find(key);
      if (it == line.end()) {
        // The first entry found in Net order is the forward distance; the second, if any, the
        // backward one.
        line[key] = {s.lines[e].distance, kNaN};
        order.push_back(key);
      } else if (std::isnan(it->second.second)) {
        it->second.second = s.lines[e].distance;
      }
    }
  }
  double sum = 0.0, sumD = 0.0;
  int both = 0;
  for (const auto& key : order) {
    const auto& fb = line[key];
    sumD += fb.first;
    if (std::isnan(fb.second)) continue;
    const double e = std::fabs(fb.first - fb.second);
    // Example: 1000.000 m against 1000.004 m gives e = 0.004 and a term of 250 000; identical
    // distances count the cap.
    sum += e == 0.0 ? 1000000.0 : std::min(fb.first / e, 1000000.0);
    ++both;
  }
  if (both > 0) return sum / both;
  // No distances at all gives 0, which leaves k at 1 in priorWeights.
  if (order.empty()) return 0.0;
  const double mean = sumD / static_cast<double>(order.size());
  // Without any pair the a-priori model a + b·D (mm, mm/km) at the mean length is used: mean 500
  // m, Msa 2, Msb 2 gives 500000 / 3 ≈ 166 667.
  return mean * 1000.0 / (mean * Msb / 1000.0 + Msa);
}

// Sets k, the factor weighRound puts on every distance weight, and may change Ma; it must run
// after Ma, Msa and Msb are copied from w.
void TplaneAdjust::priorWeights() {
  k = 1.0;
  const bool linear = settings.distError == distErrorModel::linearSum;
  // The distance error of a 1 km line as an angle in seconds (0.206265 = ρ/10⁶), summed linearly
  // or as a root of squares per the distance error model.
  const double km = (linear ? Msa + Msb : std::sqrt(Msa * Msa + Msb * Msb)) * 0.206265;
  if (settings.helmert && sumdirection > 0 && sumdistance > 0) {
    Ma = std::max(Ma, km);
    const double N = relativeN();
    // k = N·Ma/ρ: N = 166 667 and Ma = 2" give k ≈ 1.62.
    if (N > 0.0 && Ma > 0.0) k = N / (kRho / Ma);
  } else if (sumdirection == 0) {
    // Without directions the unit weight error is taken from the distance model.
    Ma = km;
  }
}

// False for coincident or non-finite coordinates, which stops the linearisation of the round.
bool TplaneAdjust::lineFromCoor(int from, int to, tdistance_azimuth& da) const {
  da = inverseCoor(coor(from), coor(to));
  return da.distance > 0.0 && std::isfinite(da.distance);
}

// Writes one row per direction in dirObs order, which count fills station by station; the change
// of station detected below depends on that grouping.
bool TplaneAdjust::directionRows(TsparseRows& b, onearray& l, TsparseRows& c) const {
  const int u = w.sumunknownpoint;
  std::size_t r = 0;
  int lastStation = -1;
  double z0 = 0.0;
  for (const obsRef& o : dirObs) {
    const tstation& s = w.Net[static_cast<std::size_t>(o.station)];
    tdistance_azimuth da;
    if (o.station != lastStation) {
      lastStation = o.station;
      if (!lineFromCoor(o.station, s.aim_L[0], da)) return false;
      // Orientation from the first target less its reading, so that sets not starting at 0
      // linearise as well as those that do.
      z0 = da.azimuth - s.L[0];
    }
    const int tgt = s.aim_L[static_cast<std::size_t>(o.entry)];
    if (!lineFromCoor(o.station, tgt, da)) return false;
    const auto orientation =
        static_cast<std::size_t>(bearColumn_[static_cast<std::size_t>(o.station)]);
    b.startRow();
    addLine(b, plane_linear::azimuthRow, o.station, tgt, u, da);
    // Each direction carries its station's orientation unknown.
    b.add(orientation, -kRho);
    l[r] = plane_linear::angleTerm(z0 + s.L[static_cast<std::size_t>(o.entry)], da.azimuth);
    // With the zero-direction conditions each station with directions adds exactly one row to c,
    // so these sumbear rows come first in c.
    if (o.entry == 0 && settings.zeroDirectionConditions) {
      // The station's first direction with a zero residual: its row as a condition.
      c.startRow();
      addLine(c, plane_linear::azimuthRow, o.station, tgt, u, da);
      c.add(orientation, -kRho);
    }
    ++r;
  }
  return true;
}

// Appends one row per entry to m and its term at terms[r], advancing r; it serves the observations
// (b, l) and the conditions (c, wc) alike.
bool TplaneAdjust::lineRows(const std::vector<obsRef>& obs, bool distances, TsparseRows& m,
                            onearray& terms, std::size_t& r) const {
  for (const obsRef& o : obs) {
    const tstation& s = w.Net[static_cast<std::size_t>(o.station)];
    const int tgt = s.aim[static_cast<std::size_t>(o.entry)];
    const tdistance_azimuth& measured = s.lines[static_cast<std::size_t>(o.entry)];
    tdistance_azimuth da;
    if (!lineFromCoor(o.station, tgt, da)) return false;
    m.startRow();
    if (distances)
      addLine(m, plane_linear::distanceRow, o.station, tgt, w.sumunknownpoint, da);
    else
      addLine(m, plane_linear::azimuthRow, o.station, tgt, w.sumunknownpoint, da);
    terms[r++] = distances ? plane_linear::distanceTerm(measured.distance, da.distance)
                           : plane_linear::angleTerm(measured.azimuth, da.azimuth);
  }
  return true;
}

// Rebuilds the whole design from the current approximate coordinates each round; the row order
// here must match the weights in PP and the split of residuals in keepLastRound.
bool TplaneAdjust::linearise(TsparseRows& b, onearray& l, TsparseRows& c, onearray& wc) const {
  const std::size_t t =
      2 * static_cast<std::size_t>(w.sumunknownpoint) + static_cast<std::size_t>(sumbear);
  const std::size_t n = dirObs.size() + distObs.size() + azObs.size();
  const std::size_t nz = settings.zeroDirectionConditions ? static_cast<std::size_t>(sumbear) : 0;
  const std::size_t nc = nz + fixedAzObs.size() + fixedDistObs.size();
  b.clear(t);
  l.assign(n, 0.0);
  c.clear(t);
  wc.assign(nc, 0.0);
  // Observations first (directions, distances, azimuths), then the conditions (the zero
  // directions, written with the directions, then fixed azimuths and fixed distances).
  std::size_t r = dirObs.size(), rc = nz;
  return directionRows(b, l, c) && lineRows(distObs, true, b, l, r) &&
         lineRows(azObs, false, b, l, r) && lineRows(fixedAzObs, false, c, wc, rc) &&
         lineRows(fixedDistObs, true, c, wc, rc);
}

// Gives the reused core this round's terms, weights and condition values; the design was already
// written into its Bsparse and Asparse by linearise.
bool TplaneAdjust::solve(const onearray& l, const onearray& p, const onearray& wc, onearray& x,
                         onearray& v) {
  // The least-squares core solves the bordered system [N, Cᵀ; C, 0] on the path chosen for the
  // run; its design and conditions were written by linearise.
  TadjustingData& core = *core_;
  core.Lt = twoarray::column(l);
  core.Pt = twoarray::column(p);
  // No condition rows leave Wa empty.
  core.Wa = wc.empty() ? twoarray() : twoarray::column(wc);
  core.adjustData();
  if (core.adjustStatus < 0) {
    // The core's negative status becomes the run status; its last information line tells lack of
    // memory from a singular matrix.
    status = core.adjustStatus;
    const bool memory = !core.runInfo.empty() && core.runInfo.back() == kLineOutOfMemory;
    say(memory ? kLineOutOfMemory : "矩阵求逆失败！", true);
    return false;
  }
  x = core.Xt.col(0);
  v = core.Vt.col(0);
  return true;
}

// Solves the 2 × 2 Helmert system S·(σL², σS²) = (pᵀvv of directions, of distances) by Cramer's
// rule; azimuth rows take no part in it.
bool TplaneAdjust::helmert(const twoarray& b, const onearray& p, const onearray& v,
                           const twoarray& q, double& sL, double& sS) const {
  // The traces of the rigorous estimate from M = B·Q·Bᵀ over the directions (L) and distances
  // (S), with Nᵢ = BᵢᵀPᵢBᵢ: tr(Q·Nᵢ) = Σ_{k∈i} pₖ·Mₖₖ and tr(Q·Nᵢ·Q·Nⱼ) = Σ_{k∈i, l∈j}
  // pₖ·pₗ·Mₖₗ². A row of B has at most six non-zeros, so this takes n·t + n² steps where the
  // products of t × t matrices took t³.
  const std::size_t nL = dirObs.size(), nS = distObs.size(), n = nL + nS, t = b.cols();
  if (b.rows() < n || q.rows() != t || q.cols() != t || p.size() < n || v.size() < n) return false;
  // Non-zero entries of each row of B, so that the products below skip the zeros.
  std::vector<std::vector<std::pair<std::size_t, double>>> rows(n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t a = 0; a < t; ++a)
      if (b[i][a] != 0.0) rows[i].emplace_back(a, b[i][a]);
  twoarray g(n, t);  // B·Q
  for (std::size_t i = 0; i < n; ++i) {
    double* gi = g[i];
    for (const auto& [a, ba] : rows[i]) {
      const double* qa = q[a];
      for (std::size_t c = 0; c < t; ++c) gi[c] += ba * qa[c];
    }
  }
  double trL = 0.0, trS = 0.0, tLL = 0.0, tLS = 0.0, tSS = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double* gi = g[i];
    for (std::size_t j = 0; j <= i; ++j) {
      double m = 0.0;
      for (const auto& [c, bc] : rows[j]) m += gi[c] * bc;
      // Only j ≤ i is visited; an off-diagonal term is doubled since M is symmetric.
      const double e = p[i] * p[j] * m * m * (i == j ? 1.0 : 2.0);
      const bool iL = i < nL, jL = j < nL;
      if (iL && jL)
        tLL += e;
      else if (!iL && !jL)
        tSS += e;
      else
        tLS += 0.5 * e;  // the pair counted once each way round
      if (i == j) (iL ? trL : trS) += p[i] * m;
    }
  }
  const double s11 = static_cast<double>(nL) - 2.0 * trL + tLL;
  const double s12 = tLS;
  const double s22 = static_cast<double>(nS) - 2.0 * trS + tSS;
  double w1 = 0.0, w2 = 0.0;
  for (std::size_t i = 0; i < nL; ++i) w1 += p[i] * v[i] * v[i];
  for (std::size_t i = nL; i < nL + nS; ++i) w2 += p[i] * v[i] * v[i];
  const double det = s11 * s22 - s12 * s12;
  const double scale = std::max({std::fabs(s11 * s22), s12 * s12, 1e-300});
  // A determinant small relative to the products of S is treated as singular; both variances must
  // also come out positive.
  if (!std::isfinite(det) || std::fabs(det) <= 1e-12 * scale) return false;
  sL = (s22 * w1 - s12 * w2) / det;
  sS = (-s12 * w1 + s11 * w2) / det;
  return std::isfinite(sL) && std::isfinite(sS) && sL > 0.0 && sS > 0.0;
}

// Uses the group redundancies from the core's residual diagonals; false when the core cannot give
// them, their count differs from the weights, or a group's redundancy is about 0. Example: rL =
// 4.2 and w1 = 8.4 give σL² = 2.
bool TplaneAdjust::helmertFromRedundancy(const onearray& p, const onearray& v, double& sL,
                                         double& sS) const {
  // σᵢ² = VᵢᵀPᵢVᵢ / rᵢ with the group's redundancy rᵢ = Σ (1 − pⱼ·qllⱼ) over its observations.
  onearray qvv, red;
  if (!core_ || !core_->residualDiagonals(qvv, red) || red.size() != p.size()) return false;
  const std::size_t nL = dirObs.size(), nS = distObs.size();
  double rL = 0.0, rS = 0.0, w1 = 0.0, w2 = 0.0;
  for (std::size_t i = 0; i < nL; ++i) {
    rL += red[i];
    w1 += p[i] * v[i] * v[i];
  }
  for (std::size_t i = nL; i < nL + nS; ++i) {
    rS += red[i];
    w2 += p[i] * v[i] * v[i];
  }
  if (!(rL > 1e-9) || !(rS > 1e-9)) return false;
  sL = w1 / rL;
  sS = w2 / rS;
  return std::isfinite(sL) && std::isfinite(sS) && sL > 0.0 && sS > 0.0;
}

// NaN before a successful run or out of range; a Qxx of full size answers directly, otherwise
// known points give 0 and unknown points come from the core.
double TplaneAdjust::qxx(std::size_t i, std::size_t j) const {
  if (status <= 0) return kNaN;
  const std::size_t n2 = 2 * static_cast<std::size_t>(w.sumpoint);
  const std::size_t u2 = 2 * static_cast<std::size_t>(w.sumunknownpoint);
  if (i >= n2 || j >= n2) return kNaN;
  if (Qxx.formed() && Qxx.rows() == n2 && Qxx.cols() == n2) return Qxx[i][j];
  if (i >= u2 || j >= u2) return 0.0;
  return core_ ? core_->qxx(i, j) : kNaN;
}

bool TplaneAdjust::fullQxxAvailable() const {
  const std::size_t n2 = 2 * static_cast<std::size_t>(w.sumpoint);
  return status > 0 && n2 > 0 && Qxx.rows() == n2 && Qxx.cols() == n2;
}

std::string TplaneAdjust::fullQxxMissingText() const { return fullQxxTooLargeText(unknowns_); }

// Refuses when no full Qxx exists, returning the same text the run shows; coordinates go in point
// order.
bool TplaneAdjust::saveNetResult(const std::string& path, const std::vector<std::string>& names,
                                 std::string& error) const {
  if (!fullQxxAvailable()) {
    error = fullQxxMissingText();
    return false;
  }
  std::vector<coor_2> coords;
  for (int i = 0; i < w.sumpoint; ++i) coords.push_back(coor(i));
  return savePlaneNetResult(path, names, coords, Mo, Qxx, error);
}

// The working arrays of one run shared by its steps.
struct TplaneAdjust::runState {
  // The residuals v run in row order: directions, distances, then azimuths.
  onearray l, wc, p, x, v;  // absolute terms, condition values, weights, unknowns, residuals
  std::size_t nL = 0, nS = 0, u2 = 0, t = 0;  // directions, distances, point unknowns, unknowns
};

// Duplicate stations are reported before read errors; both end the run with adjustDataInsufficient
// without calling fail().
bool TplaneAdjust::readRun(const planeNetText& text) {
  // Repeated stations and faulty lines end the run before anything is computed.
  workNetOptions o;
  o.mergeForwardBackward = settings.mergeForwardBackward;
  o.distError = settings.distError;
  const bool read = w.read(text, o);
  if (!w.notes.empty()) {
    say("观测值文件中发现重复设站，请手动合并测站数据.", true, true);
    for (const auto& e : w.notes) say(planeNetErrorLine(e), true);
    status = adjustDataInsufficient;
    return false;
  }
  if (!read) {
    say("观测值文件中发现错误，无法平差:", true, true);
    for (const auto& e : w.errors) say(planeNetErrorLine(e), true);
    status = adjustDataInsufficient;
    return false;
  }
  say("平差......");
  return true;
}

// Leftover points without approximate coordinates may be completed from the input table; status is
// set before fail(), which overwrites it only when it is not negative.
bool TplaneAdjust::prepareRun() {
  TworkApprox approx(w);
  approx.showTrace = settings.showTrace;
  int left = approx.run();
  for (const std::string& line : approx.runInfo) say(line);
  if (left > 0) {
    say("近似坐标没有全部计算出来！", true);
    if (settings.inputApprox && approxTable != nullptr) {
      say("读取输入近似坐标...");
      std::vector<std::string> lines;
      left = completeFromApproxTable(w, *approxTable, lines);
      if (left > 0) {
        say("还有测点的近似坐标没有获得!", true);
        status = adjustDataInsufficient;
        return fail();
      }
    } else {
      say("近似坐标计算未完成！", true);
      status = adjustDataInsufficient;
      return fail();
    }
  }
  // The a-priori errors are copied before count and priorWeights, since priorWeights may raise Ma.
  Ma = w.Ma;
  Msa = w.Msa;
  Msb = w.Msb;
  count();
  if (dirObs.size() + distObs.size() + azObs.size() == 0) {
    say("没有观测值，无法平差！", true);
    status = adjustDataInsufficient;
    return fail();
  }
  priorWeights();
  if (!(Ma > 0.0) || !std::isfinite(Ma)) {
    say("验前单位权中误差不大于0，无法定权！", true);
    return fail();
  }
  return true;
}

// Weight = factor·(Ma/m)²: Ma = 2" and ml = 1" give 4; ms = 4 mm with k = 1.6 gives 1.6·0.25 =
// 0.4.
bool TplaneAdjust::weighRound(onearray& p) {
  auto weights = [&](const std::vector<obsRef>& obs, const std::vector<double> tstation::*err,
                     double factor, onearray& out) {
    out.assign(obs.size(), 0.0);
    for (std::size_t i = 0; i < obs.size(); ++i) {
      const tstation& st = w.Net[static_cast<std::size_t>(obs[i].station)];
      out[i] = factor * std::pow(Ma / (st.*err)[static_cast<std::size_t>(obs[i].entry)], 2);
    }
  };
  weights(dirObs, &tstation::ml, 1.0, Pl);
  weights(distObs, &tstation::ms, k, Ps);
  weights(azObs, &tstation::mz, 1.0, Pa);
  PP = Pl;
  PP.insert(PP.end(), Ps.begin(), Ps.end());
  PP.insert(PP.end(), Pa.begin(), Pa.end());
  // An error of 0 makes an infinite weight and is rejected here.
  for (double pw : PP)
    if (!std::isfinite(pw) || !(pw > 0.0)) {
      say("观测值的权无效(中误差为0或无效)，无法平差！", true);
      return false;
    }
  p = PP;
  // Each round appends one entry: k·Ma², with the distance variance slot later filled by
  // estimateRound.
  msp.push_back({k * Ma * Ma, 0.0});
  return true;
}

// Splits the last residuals into the three groups in the order linearise wrote them.
void TplaneAdjust::keepLastRound(const runState& r) {
  // Residuals and design of the last round: the coordinates have taken its corrections, so
  // that the residuals belong to the adjusted coordinates up to the last (small) change.
  const onearray &v = r.v, &x = r.x;
  const auto nL = static_cast<std::ptrdiff_t>(r.nL), nS = static_cast<std::ptrdiff_t>(r.nS);
  VV = v;
  vl.assign(v.begin(), v.begin() + nL);
  vs.assign(v.begin() + nL, v.begin() + nL + nS);
  va.assign(v.begin() + nL + nS, v.end());
  XX = x;
  coor_xx.assign(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(r.u2));
}

bool TplaneAdjust::estimateRound(const runState& r, double& sL, double& sS) {
  // The rigorous estimate where the whole cofactor matrix is at hand (the dense path, and a
  // sparse solution of a small network), the redundancy-number estimate above.
  bool estimated = false;
  // Automatic choice: the rigorous estimate for the dense path or for fewer than
  // kSparseMinUnknowns unknowns.
  const bool rigorous = helmertChoice == helmertEstimate::rigorous ||
                        (helmertChoice == helmertEstimate::automatic &&
                         (!core_->sparseSolved || r.t < kSparseMinUnknowns));
  if (rigorous) {
    twoarray qw;
    if (core_->Qtxx(qw)) estimated = helmert(core_->Bsparse.toDense(), r.p, r.v, qw, sL, sS);
  } else {
    // Set on choosing the redundancy path, even when that estimate then fails.
    helmertByRedundancy = true;
    estimated = helmertFromRedundancy(r.p, r.v, sL, sS);
  }
  if (!estimated) {
    say("赫尔默特方差估计无法进行(方差估值不大于0或方程奇异)，边角权比保持不变。", true);
    return false;
  }
  segma_L = sL;
  segma_S = sS;
  msp.back()[1] = segma_S;
  return true;
}

// Wires the round steps to this object; every callback works on r and core_ so that the state of
// the last round remains after the loop.
bool TplaneAdjust::runRounds(runState& r) {
  TsparseRows& b = core_->Bsparse;
  TsparseRows& c = core_->Asparse;
  onearray &l = r.l, &wc = r.wc, &p = r.p, &x = r.x, &v = r.v;
  const std::size_t nL = r.nL, nS = r.nS, u2 = r.u2;
  plane_linear::roundLimits lim;
  lim.coordLimit = settings.coordLimit;
  lim.coordRounds = settings.coordRounds;
  lim.helmertLimit = settings.helmertLimit;
  lim.helmertRounds = settings.helmertRounds;
  lim.questionBreak = "\r";
  plane_linear::roundSteps steps;
  steps.weigh = [&] { return weighRound(p); };
  steps.solve = [&](double& m) {
    if (!linearise(b, l, c, wc)) {
      say("有两点坐标相同或无效，无法组成误差方程！", true);
      return false;
    }
    if (!solve(l, p, wc, x, v)) return false;
    m = 0.0;
    // The largest absolute coordinate correction, in mm, which runRounds compares with coordLimit.
    for (std::size_t i = 0; i < u2; ++i) m = std::max(m, std::fabs(x[i]));
    return true;
  };
  steps.apply = [&] {
    for (int i = 0; i < w.sumunknownpoint; ++i) {
      // Corrections are in mm; the coordinates in m.
      w.approxiatecoor[static_cast<std::size_t>(i)].x +=
          x[2 * static_cast<std::size_t>(i)] / 1000.0;
      w.approxiatecoor[static_cast<std::size_t>(i)].y +=
          x[2 * static_cast<std::size_t>(i) + 1] / 1000.0;
    }
  };
  steps.afterRound = [&](int h, int cRound) {
    if (!progress) return true;
    const double rounds = settings.helmert ? settings.helmertRounds + 1.0 : 1.0;
    // Example: helmertRounds 3, coordRounds 5, h = 1, cRound = 2 give (1 + 2/6)/4 ≈ 0.33; capped
    // at 0.99 until the run ends.
    const double f = (h + std::min(1.0, cRound / (settings.coordRounds + 1.0))) / rounds;
    if (progress(std::min(f, 0.99), "坐标迭代第" + intText(coordinateRoundsDone) + "次"))
      return true;
    status = adjustStoppedByUser;
    say("平差已中止。", true);
    return false;
  };
  steps.roundsEnded = [&](bool, double) { keepLastRound(r); };
  // Helmert rounds need redundancy and both directions and distances.
  steps.balance = [&] { return settings.helmert && freedom >= 1 && nL > 0 && nS > 0; };
  steps.estimate = [&](double& sL, double& sS) { return estimateRound(r, sL, sS); };
  steps.reweigh = [&](double f) { k *= f; };
  steps.ask = [this](planeQuestion q, const std::string& text) { return ask(q, text); };
  const plane_linear::roundsEnd end =
      plane_linear::runRounds(lim, steps, coordinateRoundsDone, helmertRoundsDone);
  if (end == plane_linear::roundsEnd::declined) {
    status = adjustStoppedByUser;
    say("平差失败！", true, true);
    return false;
  }
  if (end == plane_linear::roundsEnd::stopped) return false;
  if (end == plane_linear::roundsEnd::failed) return fail();
  return true;
}

// Qll holds the diagonal of B·Q·Bᵀ, one entry per observation row in the order directions,
// distances, azimuths.
void TplaneAdjust::finalPrecision(const runState& r) {
  const TsparseRows& b = core_->Bsparse;
  const TsparseRows& c = core_->Asparse;
  const onearray &p = r.p, &v = r.v;
  const std::size_t nL = r.nL, nS = r.nS, u2 = r.u2, t = r.t;
  // Final precision.
  sparseSolved = core_->sparseSolved;
  const std::size_t n = b.rows();
  Qll.assign(n, 0.0);
  if (!sparseSolved) {
    B = b.toDense();
    C = c.toDense();
    Q = core_->Nt;
    for (std::size_t i = 0; i < n; ++i) {
      double s = 0.0;
      for (std::size_t a = 0; a < t; ++a) {
        if (B[i][a] == 0.0) continue;
        for (std::size_t c2 = 0; c2 < t; ++c2) s += B[i][a] * Q[a][c2] * B[i][c2];
      }
      Qll[i] = std::max(s, 0.0);
    }
  } else {
    // Each row's pairs of unknowns are on the pattern of the factor.
    std::vector<std::pair<std::size_t, double>> row;
    for (std::size_t i = 0; i < n; ++i) {
      core_->designRow(i, row);
      double s = 0.0;
      for (const auto& [a, ba] : row)
        for (const auto& [c2, bc] : row) s += ba * core_->qxx(a, c2) * bc;
      // A missing cofactor throws, which adjustNet reports as a computation error.
      if (!std::isfinite(s)) throw std::runtime_error("cofactor not available");
      Qll[i] = std::max(s, 0.0);
    }
  }
  pvv = plvv = psvv = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double e = p[i] * v[i] * v[i];
    pvv += e;
    if (i < nL)
      plvv += e;
    else if (i < nL + nS)
      psvv += e;
  }
  // Without redundancy Mo falls back to the prior error and no interval is given.
  if (freedom < 1) {
    Mo = Ma;
    Mop = Ma;
    moL = moR = 0.0;
  } else {
    Mo = std::sqrt(pvv / freedom);
    Mop = Mo;
    // The 95 % interval of the a-posteriori error around the a-priori one, as the core
    // computes it: σ0·√(χ²_q/f).
    const tPointBear iv = chiInterval(freedom, Ma);
    moL = iv.x;
    moR = iv.y;
  }
  // Mop keeps the a-posteriori value even when Mo is set to the prior one.
  if (!settings.posterior) Mo = Ma;
  // The whole coordinate part: at once from the dense solution; after a sparse one formed
  // from the factorisation when first read, where it can be had (a large network gives its
  // entries through qxx instead).
  const std::size_t n2 = 2 * static_cast<std::size_t>(w.sumpoint);
  // The dense result is copied into n2 × n2 with zero rows and columns for known points; a large
  // sparse run leaves Qxx empty and qxx() asks the core entry by entry.
  if (!sparseSolved && Q.rows() == t && Q.cols() == t) {
    twoarray whole(n2, n2);
    for (std::size_t i = 0; i < u2; ++i)
      for (std::size_t j = 0; j < u2; ++j) whole[i][j] = Q[i][j];
    Qxx = std::move(whole);
  } else if (sparseSolved && t <= fullQxxMaxUnknowns && core_->fullQxxAvailable()) {
    Qxx.formLater(core_, n2, u2);
  }
}

bool TplaneAdjust::adjustNet(const std::vector<std::string>& text) {
  return adjustNet(readPlaneNetText(text));
}

// Clears all results of a previous run first, so a failed run leaves nothing stale for the tables.
bool TplaneAdjust::adjustNet(const planeNetText& text) {
  pane.clear();
  status = adjustNotDone;
  msp.clear();
  Qxx = twoarray();
  Qll.clear();
  Q = twoarray();
  B = twoarray();
  C = twoarray();
  core_.reset();
  unknowns_ = 0;
  sparseSolved = helmertByRedundancy = false;
  segma_L = segma_S = 0.0;
  Mo = Mop = moL = moR = pvv = plvv = psvv = 0.0;
  coordinateRoundsDone = helmertRoundsDone = 0;

  if (!readRun(text)) return false;
  try {
    if (!prepareRun()) return false;
    runState r;
    r.nL = dirObs.size();
    r.nS = distObs.size();
    r.u2 = 2 * static_cast<std::size_t>(w.sumunknownpoint);
    r.t = r.u2 + static_cast<std::size_t>(sumbear);
    const std::size_t t = r.t;
    unknowns_ = t;
    // Automatic choice: 79 unknowns solve densely, 80 sparsely.
    const bool sparse = solverChoice == solverPath::sparse ||
                        (solverChoice == solverPath::automatic && t >= kWindowSparseMinUnknowns);
    // One solver for the whole run: a sparse factorisation keeps its ordering between rounds.
    core_ = std::make_shared<TadjustingData>();
    core_->solverChoice = sparse ? solverPath::sparse : solverPath::dense;
    core_->priorUnitWeight = Ma;
    if (!runRounds(r)) return false;
    finalPrecision(r);
    status = adjustDone;
    say("平差完成!");
    if (!fullQxxAvailable()) say(fullQxxMissingText());
    return true;
  } catch (const std::bad_alloc&) {
    say(kLineOutOfMemory, true);
    return fail();
  } catch (const std::exception&) {
    say("平差计算过程中出现错误！", true);
    return fail();
  }
}

std::vector<planePointRow> TplaneAdjust::pointTable() const {
  std::vector<planePointRow> out;
  // Rows come only after a successful run; known points keep the row's default precision fields.
  if (status <= 0) return out;
  for (int i = 0; i < w.sumpoint; ++i) {
    planePointRow r;
    r.name = w.netpoint[static_cast<std::size_t>(i)];
    r.X = coor(i).x;
    r.Y = coor(i).y;
    if (i < w.sumunknownpoint) {
      const auto q = [this](std::size_t row, std::size_t col) { return qxx(row, col); };
      const planePointPrecision p = pointPrecision(Mo, q, i, w.sumunknownpoint);
      r.unknown = true;
      r.Mx = p.Mx;
      r.My = p.My;
      r.Mp = p.Mp;
      r.E = p.ellipse.E;
      r.F = p.ellipse.F;
      // The ellipse angle phi in radians is turned to degrees and then to the dms form.
      r.T = deg2dms(p.ellipse.phi * 180.0 / kPi);
    }
    out.push_back(r);
  }
  return out;
}

std::vector<planeDirectionRow> TplaneAdjust::directionTable() const {
  std::vector<planeDirectionRow> out;
  if (status <= 0) return out;
  for (std::size_t i = 0; i < dirObs.size(); ++i) {
    const tstation& s = w.Net[static_cast<std::size_t>(dirObs[i].station)];
    const auto e = static_cast<std::size_t>(dirObs[i].entry);
    planeDirectionRow r;
    r.station = w.netpoint[static_cast<std::size_t>(dirObs[i].station)];
    r.aim = w.netpoint[static_cast<std::size_t>(s.aim_L[e])];
    const double deg = s.L[e] * 180.0 / kPi;
    r.L = deg2dms(deg);
    r.ML = s.ml[e];
    r.PL = Pl[i];
    r.VL = vl[i];
    // The residual in seconds is added to the reading in degrees.
    r.Value = deg2dms(deg + vl[i] / 3600.0);
    r.accurace = Mo * std::sqrt(Qll[i]);
    out.push_back(r);
  }
  return out;
}

std::vector<planeDistAzimRow> TplaneAdjust::distAzimTable() const {
  std::vector<planeDistAzimRow> out;
  if (status <= 0) return out;
  const std::size_t nL = dirObs.size(), nS = distObs.size();
  // Residuals of distances are in mm, hence the division by 1000.
  for (std::size_t i = 0; i < nS; ++i) {
    const tstation& s = w.Net[static_cast<std::size_t>(distObs[i].station)];
    const auto e = static_cast<std::size_t>(distObs[i].entry);
    planeDistAzimRow r;
    r.this_ = w.netpoint[static_cast<std::size_t>(distObs[i].station)];
    r.that = w.netpoint[static_cast<std::size_t>(s.aim[e])];
    r.distance = s.lines[e].distance;
    r.Ms = s.ms[e];
    r.Ps = Ps[i];
    r.Vs = vs[i];
    // The adjusted distance as the table stores it (4 decimals).
    double stored = 0.0;
    tryTxtToFloat(fmtNum(10, 4, r.distance + vs[i] / 1000.0), stored);
    r.Value = stored;
    r.accuracy = Mo * std::sqrt(Qll[nL + i]);
    if (r.accuracy <= 0.0001) {
      r.Relative_accuracy = 0.0;
    } else {
      // Value in m over accuracy in mm, rounded to hundreds: 500 m and 2 mm give 250 000; capped
      // at 10⁶.
      r.Relative_accuracy = std::min(std::nearbyint(r.Value * 10.0 / r.accuracy) * 100.0, 1e6);
    }
    out.push_back(r);
  }
  for (std::size_t i = 0; i < azObs.size(); ++i) {
    const tstation& s = w.Net[static_cast<std::size_t>(azObs[i].station)];
    const auto e = static_cast<std::size_t>(azObs[i].entry);
    planeDistAzimRow r;
    r.isAzimuth = true;
    r.this_ = w.netpoint[static_cast<std::size_t>(azObs[i].station)];
    r.that = w.netpoint[static_cast<std::size_t>(s.aim[e])];
    const double deg = s.lines[e].azimuth * 180.0 / kPi;
    r.azimuth = deg2dms(deg);
    r.Ms = s.mz[e];
    r.Ps = Pa[i];
    r.Vs = va[i];
    r.Value = deg2dms(deg + va[i] / 3600.0);
    // Azimuth rows follow all directions and distances in Qll.
    r.accuracy = Mo * std::sqrt(Qll[nL + nS + i]);
    out.push_back(r);
  }
  return out;
}

std::vector<planeDARow> TplaneAdjust::directionLines() const {
  std::vector<planeDARow> out;
  for (int i = 0; i < w.sumpoint; ++i)
    for (int t : w.Net[static_cast<std::size_t>(i)].aim_L)
      out.push_back(
          {w.netpoint[static_cast<std::size_t>(i)], w.netpoint[static_cast<std::size_t>(t)]});
  return out;
}

std::vector<planeDARow> TplaneAdjust::distanceLines() const {
  std::vector<planeDARow> out;
  for (int i = 0; i < w.sumpoint; ++i)
    for (int t : w.Net[static_cast<std::size_t>(i)].aim)
      out.push_back(
          {w.netpoint[static_cast<std::size_t>(i)], w.netpoint[static_cast<std::size_t>(t)]});
  return out;
}

// Keeps the first occurrence and removes later rows of the same line in either direction; j runs
// down so an erase shifts no row still to be checked.
void TplaneAdjust::tidyLines(std::vector<planeDARow>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = rows.size(); j-- > i + 1;) {
      const bool same = rows[j].station == rows[i].station && rows[j].target == rows[i].target;
      const bool swapped = rows[j].station == rows[i].target && rows[j].target == rows[i].station;
      if (same || swapped) rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(j));
    }
}

void TplaneAdjust::computeLines(std::vector<planeDARow>& rows,
                                const std::vector<planePointRow>* points) const {
  constexpr double rho = 206265.0;
  const int u = w.sumunknownpoint;
  for (planeDARow& r : rows) {
    // Before a successful run the indices stay −1 and only the point table can supply coordinates.
    const int a = status > 0 ? w.indexOf(r.station) : -1;
    const int b = status > 0 ? w.indexOf(r.target) : -1;
    if (a >= 0 && b >= 0) {
      const tdistance_azimuth da = inverseCoor(coor(a), coor(b));
      r.computed = true;
      r.distance = da.distance;
      r.Azimuth = deg2dms(da.azimuth * 180.0 / kPi);
      double dAA = 0.0, dSS = 0.0;
      if (da.distance > 0.0 && (a < u || b < u)) {
        const double sn = std::sin(da.azimuth), cs = std::cos(da.azimuth);
        const double S = da.distance;
        // J over (x, y of station | x, y of target); the halves of known points drop out.
        const double ja[4] = {rho * sn / S / 1000.0, -rho * cs / S / 1000.0, -rho * sn / S / 1000.0,
                              rho * cs / S / 1000.0};
        const double js[4] = {-cs, -sn, cs, sn};
        const int idx[4] = {a < u ? 2 * a : -1, a < u ? 2 * a + 1 : -1, b < u ? 2 * b : -1,
                            b < u ? 2 * b + 1 : -1};
        for (int i = 0; i < 4; ++i) {
          if (idx[i] < 0) continue;
          for (int j = 0; j < 4; ++j) {
            if (idx[j] < 0) continue;
            const double qij =
                qxx(static_cast<std::size_t>(idx[i]), static_cast<std::size_t>(idx[j]));
            dAA += ja[i] * qij * ja[j];
            dSS += js[i] * qij * js[j];
          }
        }
      }
      const double mA = dAA > 0.0 ? Mo * std::sqrt(dAA) : 0.0;
      const double mS = dSS > 0.0 ? Mo * std::sqrt(dSS) : 0.0;
      r.MS = mS;
      if (mS > 0.00001) {
        // Relative precision rounded to hundreds: 1000 m with mS = 2 mm gives 500 000, and 2 ppm
        // below.
        r.Mk = static_cast<long long>(std::nearbyint(r.distance * 1000.0 / mS / 100.0) * 100.0);
        r.ppm = mS / r.distance * 1000.0;
      } else {
        r.Mk = 0;
      }
      if (r.Mk > 1000000 && settings.capRelative) r.Mk = 1000000;
      r.Ma = mA;
      continue;
    }
    if (points == nullptr) continue;
    const planePointRow* pa = nullptr;
    const planePointRow* pb = nullptr;
    // The first row with each name is used.
    for (const auto& p : *points) {
      if (p.name == r.station && pa == nullptr) pa = &p;
      if (p.name == r.target && pb == nullptr) pb = &p;
    }
    if (pa != nullptr && pb != nullptr) {
      const tdistance_azimuth da = inverseCoor({pa->X, pa->Y}, {pb->X, pb->Y});
      r.computed = true;
      r.distance = da.distance;
      r.Azimuth = rad2dms(da.azimuth);
    }
  }
}

// Direction lines, then distance lines, duplicates dropped in either direction, computed without
// the point-table fallback.
std::vector<planeDARow> TplaneAdjust::relativeTable() const {
  std::vector<planeDARow> rows = directionLines();
  const std::vector<planeDARow> d = distanceLines();
  rows.insert(rows.end(), d.begin(), d.end());
  tidyLines(rows);
  computeLines(rows);
  return rows;
}

}  // namespace kvt
