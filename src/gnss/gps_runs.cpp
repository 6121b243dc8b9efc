/*
 * Runs the least-squares adjustments of a GNSS network and writes their results into the tables of
 * TGPSDM. A three-dimensional run adjusts the geocentric baseline vectors: prepare3D, adjust3D,
 * then toBLH and toGauss when a grid is asked for. A two-dimensional run adjusts plane vectors,
 * either typed in ado_vct2d or projected from the 3D baselines by deriveGrid2D, through adjust2D.
 * The runs share one point layout: unknown points first (indices below U), held points last,
 * unknowns in centimetres and seconds. The cofactors live either whole (Qxx3, QBL, Qxy, Qxx2) or
 * in a kept sparse factorisation (cof3_, cof2_), and every reader dispatches on which one is set.
 * The file also holds the residual blunder check, the robust run through TGPSNetAdjust, the
 * constrained-against-free comparison and the writing of the network result file, which relies on
 * lastRun and gridDone.
 */
#include "gnss/gps_runs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <new>
#include <set>
#include <stdexcept>

#include "adjust/point_names.h"
#include "adjust/precision.h"
#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"
#include "gnss/gps_cofactors.h"
#include "gnss/gps_net.h"
#include "storage/net_result_file.h"

namespace kvt {

namespace {

// Seconds of arc per radian. The scale and rotation columns divide by it, so the rotation unknowns
// come out in seconds while the equations are in centimetres.
constexpr double kRho = 206264.80624709635515;  // seconds of arc per radian

// Points are matched by this key throughout the file, so two spellings that trim and fold alike
// count as one point.
std::string key(std::string_view s) { return foldPointName(trim(s)); }

std::string cellText(const Table& t, int row, std::string_view field) {
  return trim(valueToText(t.storedValue(row, t.fieldIndex(field))));
}
// Doubles pass through, integers widen and text is parsed. A null, empty, unparsable or non-finite
// cell reads as 0, and `present` (when asked for) then reports false, so a caller can tell a typed
// 0 from no value.
double cellNum(const Table& t, int row, std::string_view field, bool* present = nullptr) {
  const Value& v = t.storedValue(row, t.fieldIndex(field));
  if (present) *present = !isNull(v) && !trim(valueToText(v)).empty();
  if (isNull(v)) return 0.0;
  if (const double* d = std::get_if<double>(&v)) return *d;
  if (const std::int64_t* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  double out = 0;
  if (tryTxtToFloat(valueToText(v), out) && std::isfinite(out)) return out;
  if (present) *present = false;
  return 0.0;
}
void setCell(Table& t, int row, std::string_view field, const Value& v) {
  t.setStoredValue(row, t.fieldIndex(field), v);
}
std::string num(double v, int dec) { return fmtNum(1, dec, v); }
// A parameter cell as the report shows it: numbers in full without exponent, texts as stored.
std::string paramText(const Table& t, int row, std::string_view field) {
  const Value& v = t.storedValue(row, t.fieldIndex(field));
  if (const double* d = std::get_if<double>(&v)) return fmtNumTrim(*d);
  return cellText(t, row, field);
}
std::string intText(long long v) { return fmtNum(1, 0, static_cast<double>(v)); }

// Index of every name by its folded key.
std::map<std::string, int> indexOf(const std::vector<std::string>& names) {
  std::map<std::string, int> m;
  for (std::size_t i = 0; i < names.size(); ++i) m.emplace(key(names[i]), static_cast<int>(i));
  return m;
}

// Normal equations of a block-diagonal system: B has `dim` rows per block, P the blocks
// stacked (dim rows each, dim columns).
twoarray normalOf(const twoarray& B, const twoarray& P, int dim, onearray* rhs, const onearray* L) {
  // blocks counts the whole groups of `dim` rows, and any rows left over past the last whole group
  // are ignored. N starts at zero and rhs is cleared before the sums.
  const std::size_t n = B.cols(), blocks = B.rows() / static_cast<std::size_t>(dim);
  twoarray N(n, n);
  if (rhs) rhs->assign(n, 0.0);
  std::vector<std::size_t> cols;
  const auto d = static_cast<std::size_t>(dim);
  for (std::size_t j = 0; j < blocks; ++j) {
    cols.clear();
    // Only the columns with a non-zero in this block's rows contribute. A baseline therefore costs
    // the square of its few unknowns instead of n².
    for (std::size_t c = 0; c < n; ++c)
      for (std::size_t s = 0; s < d; ++s)
        if (B[j * d + s][c] != 0.0) {
          cols.push_back(c);
          break;
        }
    // PB of the block for the columns in use.
    for (std::size_t a : cols) {
      // pb holds three entries, so dim must not exceed 3; the callers pass 2 or 3.
      double pb[3] = {0, 0, 0};
      for (std::size_t s = 0; s < d; ++s)
        for (std::size_t t = 0; t < d; ++t) pb[s] += P[j * d + s][t] * B[j * d + t][a];
      for (std::size_t b : cols) {
        double v = 0;
        for (std::size_t s = 0; s < d; ++s) v += B[j * d + s][b] * pb[s];
        // Adds Bbᵀ·P·Ba of this block. Every pair of columns in use is visited both ways, so N
        // comes out symmetric.
        N[b][a] += v;
      }
      // The right-hand side BᵀPL is summed from the same PB column, only when both rhs and L are
      // given.
      if (rhs && L) {
        double v = 0;
        for (std::size_t s = 0; s < d; ++s) v += pb[s] * (*L)[j * d + s];
        (*rhs)[a] += v;
      }
    }
  }
  return N;
}

// VᵀPV summed block by block. P holds each group's dim × dim weight block at the group's own rows,
// and a trailing partial group is left out.
double vtpvOf(const onearray& V, const twoarray& P, int dim) {
  const auto d = static_cast<std::size_t>(dim);
  double s = 0;
  for (std::size_t j = 0; j + d <= V.size(); j += d)
    for (std::size_t a = 0; a < d; ++a)
      for (std::size_t b = 0; b < d; ++b) s += V[j + a] * P[j + a][b] * V[j + b];
  return s;
}

// Solves the normal equations: x, V = Bx − L and Q (empty when there is no unknown). False when
// N cannot be inverted.
bool solve(const twoarray& B, const twoarray& P, const onearray& L, int dim, twoarray& Q,
           onearray& x, onearray& V) {
  onearray rhs;
  const twoarray N = normalOf(B, P, dim, &rhs, &L);
  // With no unknown (every point held) x stays empty, and V below becomes −L, the misclosures
  // themselves.
  if (B.cols() == 0) {
    Q = twoarray();
    x.clear();
  } else {
    // x = N⁻¹·BᵀPL, with Q = N⁻¹ kept for the cofactors.
    if (!matrix_1(N, Q)) return false;
    x = mul_matrix1(Q, rhs);
  }
  // V = Bx − L, in the centimetres of L.
  V.assign(L.size(), 0.0);
  for (std::size_t i = 0; i < L.size(); ++i) {
    double s = -L[i];
    for (std::size_t c = 0; c < B.cols(); ++c) s += B[i][c] * x[c];
    V[i] = s;
  }
  return true;
}

// The solution of a large system: the design as rows of non-zeros, the weights in blocks of
// `dim`, a sparse factorisation; when `keep` is given, Q empty and the solution kept there for
// its entries and blocks, unless it has at most `wholeUpTo` unknowns: then (and without `keep`)
// Q the whole cofactor matrix where it fits. An empty `refusal` with false: N cannot be
// inverted.
bool solveSparse(const TsparseRows& B, const twoarray& P, const onearray& L, int dim, twoarray& Q,
                 onearray& x, onearray& V, std::string& refusal,
                 std::shared_ptr<TadjustingData>* keep, std::size_t wholeUpTo) {
  // The solver core is held by a shared pointer so that, when the whole cofactor matrix is not
  // formed, the caller can keep the factorisation and read entries and blocks from it later.
  auto kept = std::make_shared<TadjustingData>();
  TadjustingData& core = *kept;
  core.Bsparse = B;
  core.Lt = twoarray::column(L);
  core.Pt = P;
  core.weightBlock = static_cast<std::size_t>(dim);
  core.solverChoice = solverPath::sparse;
  core.priorUnitWeight = 1.0;
  core.adjustData();
  // A status of 0 or below is a failed solution. Only the out-of-memory line is passed on as the
  // refusal; any other failure leaves `refusal` empty, which the caller reports as a singular N.
  if (core.adjustStatus <= 0) {
    if (!core.runInfo.empty() && core.runInfo.back() == kLineOutOfMemory)
      refusal = kLineOutOfMemory;
    return false;
  }
  // The core is kept instead of forming Q when the whole matrix cannot be formed, or when the
  // caller offers `keep` and the unknowns exceed wholeUpTo. Without `keep`, the first case is
  // refused with a text naming the number of unknowns.
  if (!core.fullQxxAvailable() || (keep && B.cols() > wholeUpTo)) {
    if (!keep) {
      refusal = fullQxxTooLargeText(B.cols());
      return false;
    }
    Q = twoarray();
    *keep = kept;
  } else if (!core.Qtxx(Q)) {
    return false;
  }
  // The first column of the solution and residual matrices, since L was passed as a single column.
  x = core.Xt.col(0);
  V = core.Vt.col(0);
  return true;
}

// F·Q·Fᵀ for F block-diagonal (the blocks F[i], all r × c): block (i, j) of the result is
// F[i]·Q_ij·F[j]ᵀ, without the dense F.
twoarray blockFQFt(const std::vector<twoarray>& F, const twoarray& Q) {
  // q and b hold nine entries, so blocks are at most 3 × 3; the callers pass 2 × 3 (XYZ to BL) and
  // 2 × 2 (BL to grid). Q is read in c-sized blocks, so for p = 4 points with 2 × 3 blocks Q must
  // be 12 × 12 and the result is 8 × 8.
  if (F.empty()) return twoarray();
  const std::size_t r = F[0].rows(), c = F[0].cols(), p = F.size();
  twoarray out(r * p, r * p);
  // F is flattened point by point into one buffer, so each block's r × c entries sit together for
  // carryBlock.
  std::vector<double> f(p * r * c);
  for (std::size_t i = 0; i < p; ++i)
    for (std::size_t a = 0; a < r; ++a)
      for (std::size_t k = 0; k < c; ++k) f[(i * r + a) * c + k] = F[i][a][k];
  double q[9], b[9];
  for (std::size_t i = 0; i < p; ++i)
    for (std::size_t j = 0; j < p; ++j) {
      for (std::size_t u = 0; u < c; ++u)
        for (std::size_t v = 0; v < c; ++v) q[u * c + v] = Q[i * c + u][j * c + v];
      // b receives the r × r block F[i]·Q_ij·F[j]ᵀ, which is copied into block (i, j) of the
      // result.
      carryBlock(f.data() + i * r * c, q, f.data() + j * r * c, r, c, b);
      for (std::size_t a = 0; a < r; ++a)
        for (std::size_t e = 0; e < r; ++e) out[i * r + a][j * r + e] = b[a * r + e];
    }
  return out;
}

// The unknown points' pairs joined by a baseline (indices below `unknownPoints`).
template <class V>
std::vector<std::pair<int, int>> linksOf(const std::vector<V>& vcts, int unknownPoints) {
  // Pairs touching a held point are left out, because only unknown points have cofactors in the
  // kept solution.
  std::vector<std::pair<int, int>> l;
  for (const V& v : vcts)
    if (v.this_ < unknownPoints && v.that < unknownPoints) l.emplace_back(v.this_, v.that);
  return l;
}

// A plane vector turned by +α (its azimuth grows by α).
coor_2 turn(const coor_2& d, double alpha) {
  // A counter-clockwise turn in (x, y). For example, (1, 0) turned by π/2 gives (0, 1).
  const double c = std::cos(alpha), s = std::sin(alpha);
  return {c * d.x - s * d.y, s * d.x + c * d.y};
}

}  // namespace

TGPSRuns::TGPSRuns(TGPSDM& dm) : dm_(&dm) {}

// Appends one coloured line to the run's report, adjustingInfo.
void TGPSRuns::info(std::string text, TrunColour c) {
  adjustingInfo.push_back({std::move(text), c});
}

// The chord standard error from a and b, with b scaled per kilometre of S in metres. For a = 5, b
// = 1 and S = 10000 m: bd = 10, so the √ form gives √(25 + 100) ≈ 11.18 and the linear form gives
// 15.
double TGPSRuns::chordSigma(const TGPSRunOptions& o, double S) {
  const double bd = o.chordB * S / 1000.0;
  return o.chordRss ? std::sqrt(o.chordA * o.chordA + bd * bd) : o.chordA + bd;
}

// ---------------------------------------------------------------- the run

bool TGPSRuns::adjust(const TGPSRunOptions& o,
                      const std::function<bool(double, const std::string&)>& progress) {
  // Without a progress callback the run goes straight through, with no snapshot taken and nothing
  // to undo.
  if (!progress) return adjustSteps(o, {});
  // Everything a run writes, put back when the user stops it.
  const TGPSRuns kept = *this;
  TGPSDM& dm = *dm_;
  const Table knwn(dm.ADO_knwnpnt), vct(dm.ADO_vct), vct2d(dm.ado_vct2d), xyz(dm.ADO_XYZ),
      blh(dm.ADO_BLH), gxy(dm.ado_gxy), cxy(dm.ADO_cxy);
  bool stopped = false;
  // Once the callback declines, `stopped` stays set and every later step is told to stop too, so
  // adjustSteps returns at its next go().
  const bool ok = adjustSteps(o, [&](double f, const char* text) {
    if (!progress(f, text)) stopped = true;
    return !stopped;
  });
  // A run that failed without being stopped keeps whatever it wrote, together with its red lines.
  if (!stopped) return ok;
  // The run's own lines survive the restore, so the user still sees how far it got, followed by
  // the cancel line.
  std::vector<TrunLine> lines = std::move(adjustingInfo);
  *this = kept;
  dm.ADO_knwnpnt.assign(knwn);
  dm.ADO_vct.assign(vct);
  dm.ado_vct2d.assign(vct2d);
  dm.ADO_XYZ.assign(xyz);
  dm.ADO_BLH.assign(blh);
  dm.ado_gxy.assign(gxy);
  dm.ADO_cxy.assign(cxy);
  adjustingInfo = std::move(lines);
  info(kRunCancelled, TrunColour::red);
  return false;
}

bool TGPSRuns::adjustSteps(const TGPSRunOptions& o,
                           const std::function<bool(double, const char*)>& step) {
  // With no callback every step goes on.
  auto go = [&step](double f, const char* text) { return !step || step(f, text); };
  // lastRun and gridDone are cleared first, so a run that fails part-way leaves saveNetResult with
  // no result to write.
  adjustingInfo.clear();
  lastRun = 0;
  gridDone = false;
  const TnetPrecisionInUse p = dm_->netPrecision();
  GPSNetPrecise = {p.a, p.b, p.m0};
  // The prior unit weight in the centimetres of the equations, which is also the unit
  // unitWeightLines prints.
  const double s0 = p.m0 / 10.0;
  if (!o.threeD) {
    info(kRun2DHead);
    if (!go(0.0, kRun2DHead)) return false;
    // Only the direct two-dimensional run needs rows in ado_vct2d; the derived run builds them
    // from the 3D baselines.
    if (o.direct2D && dm_->ado_vct2d.storedRowCount() == 0) {
      info("没有二维基线！", TrunColour::red);
      return false;
    }
    if (!adjust2D(s0, o)) return false;
    lastRun = 2;
    return go(1.0, kRun2DDone);
  }
  info(kRun3DHead);
  if (!go(0.0, kRun3DHead)) return false;
  if (dm_->ADO_vct.storedRowCount() == 0) {
    info("没有基线向量！", TrunColour::red);
    return false;
  }
  // prepare3D runs before the datum check because known3D is what sets realKnown_.
  const std::vector<std::string> missing = prepare3D(o);
  if (o.datum == Tdatum3D::one && !realKnown_) {
    info("没有找到基准点 " + o.datumName + "！", TrunColour::red);
    return false;
  }
  if (!missing.empty()) {
    info(kRunIncomplete, TrunColour::red);
    info(joinStr(missing, ","), TrunColour::red);
    return false;
  }
  // Without a known geocentric point the coordinates are relative to (0, 0, 0): no grid.
  const bool gauss = o.toGauss && realKnown_;
  // The progress fractions 0, 0.2, 0.6, 0.8 and 1 mark the steps; any step's go() can end the run.
  if (!go(0.2, "组成并解算法方程")) return false;
  if (!adjust3D(s0, o)) return false;
  if (!go(0.6, kRun3DDone)) return false;
  // The ellipse and grid parameter rows are reported only when the project holds them (row index 0
  // or above).
  const int e = dm_->paramRow(kParamEllipse), g = dm_->paramRow(kParamGrid);
  if (e >= 0)
    info("采用 " + paramText(dm_->ADO_knwnpnt, e, "pName") + " 椭球, a=" +
         paramText(dm_->ADO_knwnpnt, e, "X") + "m, f=1/" + paramText(dm_->ADO_knwnpnt, e, "Y") +
         " 平均纬度(d.ms):" + paramText(dm_->ADO_knwnpnt, e, "Z"));
  if (g >= 0)
    info("坐标系为 " + paramText(dm_->ADO_knwnpnt, g, "pName") +
         ", 中央子午线经度(d.ms)=" + paramText(dm_->ADO_knwnpnt, g, "X") + " ，投影面大地高为 " +
         paramText(dm_->ADO_knwnpnt, g, "Y") + "m， " + "Y坐标加常数为 " +
         paramText(dm_->ADO_knwnpnt, g, "Z") + "m");
  // The 3D result counts even without a grid. In that case gridDone stays false, and saveNetResult
  // refuses with kRunNoGrid.
  lastRun = 3;
  if (gauss) {
    // The projection is read before toBLH and toGauss, and both propagate the cofactors.
    dm_->readProjection(true);
    toBLH(true);
    info(kRunToGauss);
    if (!go(0.8, kRunToGauss)) return false;
    toGauss(true);
  }
  // The blunder check reads the residuals that store3D has just written into ADO_vct.
  if (o.blunderCheck) checkBlunder(o);
  return go(1.0, kRun3DDone);
}

// ---------------------------------------------------------------- 3D preparation

std::vector<std::string> TGPSRuns::prepare3D(const TGPSRunOptions& o) {
  // known3D clears the previous run and lists the held points. Unknown names follow in baseline
  // order, and the held names are appended after them; chainCoordinates3D then places the known
  // coordinates at the last k indices.
  const std::vector<coor_3> knownXYZ = known3D(o);
  const Table& vt = dm_->ADO_vct;
  std::set<std::string> knownKeys;
  for (const std::string& n : GPS3dknwnPnts) knownKeys.insert(key(n));
  for (const std::string& n : TGPSDM::allPnts(vt))
    if (!knownKeys.count(key(n))) GPS3Dpnts.push_back(n);
  for (const std::string& n : GPS3dknwnPnts) GPS3Dpnts.push_back(n);
  GPS3DpntSum = static_cast<int>(GPS3Dpnts.size());
  GPS3dknwnpntSum = static_cast<int>(GPS3dknwnPnts.size());
  dm_->sortVctPnts(GPS3Dpnts, false, true);
  // The baselines are read only after the point list is final, because they store indices into it.
  readBaselines3D();
  return chainCoordinates3D(knownXYZ);
}

// Clears every result of a previous 3D run, including the sparse cofactors, the carried Jacobian
// blocks and the grid memo, and empties ADO_XYZ before refilling its known rows.
std::vector<coor_3> TGPSRuns::known3D(const TGPSRunOptions& o) {
  GPS3Dpnts.clear();
  GPS3dknwnPnts.clear();
  GPS3Dvcts.clear();
  GPS3dXYZ.clear();
  Qxx3 = twoarray();
  QBL = twoarray();
  Qxy = twoarray();
  cof3_.reset();
  toBL3_.clear();
  toGrid3_.clear();
  forgetGridBlocks();
  Table& xyz = dm_->ADO_XYZ;
  Table::UpdateGuard guard(xyz);
  xyz.emptyTable();
  const Table& kp = dm_->ADO_knwnpnt;
  std::vector<coor_3> knownXYZ;
  std::set<std::string> seen;
  const TEllipse wgs;
  // With the free datum the loop never runs, so no fixed point is read.
  for (int r = 0; o.datum != Tdatum3D::free && r < kp.storedRowCount(); ++r) {
    if (cellText(kp, r, "descr") != kFixed3D) continue;
    const std::string name = upperAscii(cellText(kp, r, "pName"));
    // Empty names and repeated keys are skipped, so the first fixed row of a name wins.
    if (name.empty() || seen.count(key(name))) continue;
    if (o.datum == Tdatum3D::one && key(name) != key(o.datumName)) continue;
    seen.insert(key(name));
    coor_3 X{cellNum(kp, r, "X"), cellNum(kp, r, "Y"), cellNum(kp, r, "Z")};
    // A point given with |X| and |Y| under 360 is taken as latitude and longitude in d.mmss with a
    // height, and is turned into X, Y, Z on the default-constructed ellipse.
    if (std::fabs(X.x) < 360 && std::fabs(X.y) < 360)
      X = wgs.BLH2XYZ({dms2rad(X.x), dms2rad(X.y), X.z});
    GPS3dknwnPnts.push_back(name);
    knownXYZ.push_back(X);
    // The row number stored is the point's row in ADO_knwnpnt plus one.
    xyz.appendStoredRow({static_cast<std::int64_t>(r + 1), name, X.x, X.y, X.z});
  }
  const Table& vt = dm_->ADO_vct;
  realKnown_ = !GPS3dknwnPnts.empty();
  // Without any fixed point, the first baseline's start is held at (0, 0, 0) so that the network
  // still has a datum. realKnown_ stays false, which turns off the grid and makes a "one" datum
  // fail.
  if (!realKnown_ && vt.storedRowCount() > 0) {
    const std::string first = cellText(vt, 0, "this");
    if (!first.empty()) {
      GPS3dknwnPnts.push_back(first);
      knownXYZ.push_back({0, 0, 0});
      xyz.appendStoredRow({std::int64_t{1}, first, 0.0, 0.0, 0.0});
    }
  }
  return knownXYZ;
}

void TGPSRuns::readBaselines3D() {
  const Table& vt = dm_->ADO_vct;
  const std::map<std::string, int> idx = indexOf(GPS3Dpnts);
  for (int r = 0; r < vt.storedRowCount(); ++r) {
    // Rows whose ends are not in the point list are reported by number and skipped. storedRow
    // keeps the table row so that residuals can later be written back to it.
    const TvctRow v = TGPSDM::readVct(vt, r);
    const auto a = idx.find(key(v.this_)), b = idx.find(key(v.that));
    if (a == idx.end() || b == idx.end()) {
      info("第" + intText(r + 1) + "条基线没有点名，不参加平差", TrunColour::red);
      continue;
    }
    GPS3Dvector g;
    g.this_ = a->second;
    g.that = b->second;
    g.num = static_cast<int>(cellNum(vt, r, "num"));
    g.dx = v.d[0];
    g.dy = v.d[1];
    g.dz = v.d[2];
    // The six covariances are taken in the order readVct returns them: xx, yy, zz, xy, xz, yz.
    g.dxx = v.c[0];
    g.dyy = v.c[1];
    g.dzz = v.c[2];
    g.dxy = v.c[3];
    g.dxz = v.c[4];
    g.dyz = v.c[5];
    g.sessn = v.sessn;
    g.status = v.status;
    g.storedRow = r;
    GPS3Dvcts.push_back(g);
  }
  // GPSvctSum counts only the baselines that take part in the run, not the rows of the table.
  GPSvctSum = static_cast<int>(GPS3Dvcts.size());
}

// Approximate coordinates are found by carrying the baselines out from the held points. For
// example, with K held and baselines A→B then K→A: round 1 places A = K + d, round 2 places B, and
// round 3 adds nothing, which ends the loop.
std::vector<std::string> TGPSRuns::chainCoordinates3D(const std::vector<coor_3>& knownXYZ) {
  const int p = GPS3DpntSum, k = GPS3dknwnpntSum;
  GPS3dXYZ.assign(static_cast<std::size_t>(p), coor_3{});
  std::vector<bool> has(static_cast<std::size_t>(p), false);
  for (int i = 0; i < k; ++i) {
    // The known coordinates fill the last k indices, in the order known3D read them.
    GPS3dXYZ[static_cast<std::size_t>(p - k + i)] = knownXYZ[static_cast<std::size_t>(i)];
    has[static_cast<std::size_t>(p - k + i)] = true;
  }
  for (int round = 0; round < p; ++round) {
    bool added = false;
    for (const GPS3Dvector& g : GPS3Dvcts) {
      const auto a = static_cast<std::size_t>(g.this_), b = static_cast<std::size_t>(g.that);
      if (has[a] && !has[b]) {
        GPS3dXYZ[b] = {GPS3dXYZ[a].x + g.dx, GPS3dXYZ[a].y + g.dy, GPS3dXYZ[a].z + g.dz};
        has[b] = added = true;
      } else if (has[b] && !has[a]) {
        // A baseline met from its end is carried backwards by subtracting its components.
        GPS3dXYZ[a] = {GPS3dXYZ[b].x - g.dx, GPS3dXYZ[b].y - g.dy, GPS3dXYZ[b].z - g.dz};
        has[a] = added = true;
      }
    }
    if (!added) break;
  }
  for (GPS3Dvector& g : GPS3Dvcts) g.thisCoord = GPS3dXYZ[static_cast<std::size_t>(g.this_)];
  // Points that no chain of baselines reaches from a held point are returned by name, and the
  // caller stops the run listing them.
  std::vector<std::string> missing;
  for (int i = 0; i < p; ++i)
    if (!has[static_cast<std::size_t>(i)])
      missing.push_back(GPS3Dpnts[static_cast<std::size_t>(i)]);
  return missing;
}

// ---------------------------------------------------------------- 3D adjustment

bool TGPSRuns::solveEither(const TsparseRows& Bs, const twoarray& P, const onearray& L, int dim,
                           solverPath choice, twoarray& Q, onearray& x, onearray& V, twoarray& B,
                           std::shared_ptr<TadjustingData>* keep, std::size_t wholeUpTo) {
  // The sparse path is taken only with at least one unknown, and either when asked for or, under
  // automatic, from kSparseMinUnknowns unknowns on.
  const bool sparse =
      Bs.cols() > 0 && (choice == solverPath::sparse ||
                        (choice == solverPath::automatic && Bs.cols() >= kSparseMinUnknowns));
  // A dense design is formed only for the dense solution; after a sparse one B is left empty.
  B = sparse ? twoarray() : Bs.toDense();
  std::string refusal;
  const bool ok = sparse ? solveSparse(Bs, P, L, dim, Q, x, V, refusal, keep, wholeUpTo)
                         : solve(B, P, L, dim, Q, x, V);
  if (!ok) {
    // An empty refusal means N could not be inverted.
    info(refusal.empty() ? std::string("法方程不能求逆，平差中止！") : refusal, TrunColour::red);
    return false;
  }
  return true;
}

// The interval is asked for with at least 1 degree of freedom, so a run without redundancy still
// prints one. Its two ends are ordered here, and the test passes when σ̂0 lies within them, ends
// included.
void TGPSRuns::unitWeightLines(bool test) {
  info("单位权中误差Mo:验前／验后=" + fmtNum(10, 3, sigma0) + "/" + fmtNum(10, 3, sigmaHat) + "cm");
  if (!test) return;
  const tPointBear ci = chiInterval(std::max(redundancy, 1), sigma0);
  const double lo = std::min(ci.x, ci.y), hi = std::max(ci.x, ci.y);
  const bool pass = lo <= sigmaHat && sigmaHat <= hi;
  info("95%置信区间(" + num(lo, 3) + "," + num(hi, 3) + "),检验" + (pass ? "通过！" : "未通过！"),
       pass ? TrunColour::green : TrunColour::red);
}

// Solves the run and keeps B (dense), P, L, x and V as the last run's data. lastBs is filled only
// when no dense B was formed, so later readers take whichever design holds rows.
bool TGPSRuns::solveRun(const TsparseRows& Bs, const twoarray& P, const onearray& L, int dim,
                        double s0, const TGPSRunOptions& o, TrunSolution& sol) {
  twoarray B;
  if (!solveEither(Bs, P, L, dim, o.solver, sol.Q, sol.x, sol.V, B, &sol.kept,
                   o.wholeCofactorsUpTo))
    return false;
  lastB = B;
  lastBs = B.rows() == 0 ? Bs : TsparseRows();
  lastP = P;
  lastL = L;
  lastX = sol.x;
  lastV = sol.V;
  // VᵀPV is summed here, before report3D or report2D divides it by the redundancy.
  vtpv = vtpvOf(sol.V, P, dim);
  sigma0 = s0;
  return true;
}

// Scale and rotation unknowns are allowed only with more than two known points. Their e columns
// follow the 3U coordinate columns: scale at index cs, rotation at cr through cr + 2.
bool TGPSRuns::adjust3D(double s0, const TGPSRunOptions& o) {
  const int p = GPS3DpntSum, k = GPS3dknwnpntSum, U = p - k;
  const bool sc = k > 2 && o.scale, rot = k > 2 && o.rotation;
  const int e = (sc ? 1 : 0) + (rot ? 3 : 0);
  const std::size_t cs = static_cast<std::size_t>(3 * U);
  // The design as rows of non-zeros; a dense copy only for the dense solution.
  TsparseRows Bs(static_cast<std::size_t>(3 * U + e));
  twoarray P;
  onearray L;
  if (!equations3D(s0, sc, rot, Bs, P, L)) return false;
  TrunSolution sol;
  if (!solveRun(Bs, P, L, 3, s0, o, sol)) return false;
  const twoarray& Q = sol.Q;
  const onearray& x = sol.x;
  const std::shared_ptr<TadjustingData>& kept = sol.kept;
  const double sp = report3D(s0, sc, rot, x, o.chiTest);
  // sp is in centimetres, so (sp/100)² times the cofactors gives variances in square metres;
  // store3D later takes 1000·√ of them for millimetres.
  const double f = (sp / 100) * (sp / 100);
  cof3_.reset();
  toBL3_.clear();
  toGrid3_.clear();
  forgetGridBlocks();
  QBL = twoarray();
  Qxy = twoarray();
  // After a sparse solution Qxx3 stays empty and cof3_ answers entries and blocks from the kept
  // factorisation.
  if (kept) {
    Qxx3 = twoarray();
    cof3_ = std::make_shared<const TpointCofactors>(kept, 3, static_cast<std::size_t>(U), f,
                                                    linksOf(GPS3Dvcts, U));
  } else {
    // On the dense path Qxx3 covers all p points, and the rows and columns of the held points stay
    // 0.
    Qxx3 = twoarray(static_cast<std::size_t>(3 * p), static_cast<std::size_t>(3 * p));
    for (std::size_t a = 0; a < cs; ++a)
      for (std::size_t b = 0; b < cs; ++b) Qxx3[a][b] = Q[a][b] * f;
  }
  // Storing comes after the cofactors are set, because store3D reads the point blocks through
  // qxx3Block.
  store3D(x, sol.V);
  return true;
}

bool TGPSRuns::equations3D(double s0, bool sc, bool rot, TsparseRows& Bs, twoarray& P,
                           onearray& L) {
  // Each baseline gives three rows, and P holds its 3 × 3 weight block at those rows.
  const int U = GPS3DpntSum - GPS3dknwnpntSum, m = GPSvctSum;
  const std::size_t rows = static_cast<std::size_t>(3 * m);
  const std::size_t cs = static_cast<std::size_t>(3 * U), cr = cs + (sc ? 1 : 0);
  P = twoarray(rows, 3);
  L = onearray(rows);
  for (int j = 0; j < m; ++j) {
    const GPS3Dvector& g = GPS3Dvcts[static_cast<std::size_t>(j)];
    const std::size_t r0 = static_cast<std::size_t>(3 * j);
    const double d[3] = {g.dx, g.dy, g.dz};
    // Rotation coefficients (εx, εy, εz) of the rows x, y, z.
    const double rt[3][3] = {{0.0, -g.dz * 100 / kRho, g.dy * 100 / kRho},
                             {g.dz * 100 / kRho, 0.0, -g.dx * 100 / kRho},
                             {-g.dy * 100 / kRho, g.dx * 100 / kRho, 0.0}};
    for (std::size_t c = 0; c < 3; ++c) {
      Bs.startRow();
      // The start point gets −1 and the end +1, since a baseline measures end minus start. Held
      // points have no column.
      if (g.this_ < U) Bs.add(static_cast<std::size_t>(3 * g.this_) + c, -1);
      if (g.that < U) Bs.add(static_cast<std::size_t>(3 * g.that) + c, 1);
      // The scale unknown is in ppm: a 10 km component gives 10000·100/10⁶ = 1 cm per ppm.
      if (sc) Bs.add(cs, d[c] * 100 / 1e6);
      if (rot)
        for (std::size_t a = 0; a < 3; ++a) Bs.add(cr + a, rt[c][a]);
    }
    const coor_3& A = GPS3dXYZ[static_cast<std::size_t>(g.this_)];
    const coor_3& E = GPS3dXYZ[static_cast<std::size_t>(g.that)];
    // The misclosures are observed minus approximate, in centimetres. Baselines used by
    // chainCoordinates3D to place a point have zero misclosure here.
    L[r0] = (g.dx - (E.x - A.x)) * 100;
    L[r0 + 1] = (g.dy - (E.y - A.y)) * 100;
    L[r0 + 2] = (g.dz - (E.z - A.z)) * 100;
    // Weight P = (C/σ0²)⁻¹ per baseline. A covariance block that cannot be inverted stops the run
    // and names the baseline and its session.
    const twoarray C{{g.dxx / (s0 * s0), g.dxy / (s0 * s0), g.dxz / (s0 * s0)},
                     {g.dxy / (s0 * s0), g.dyy / (s0 * s0), g.dyz / (s0 * s0)},
                     {g.dxz / (s0 * s0), g.dyz / (s0 * s0), g.dzz / (s0 * s0)}};
    twoarray Pj;
    if (!matrix_1(C, Pj)) {
      info("基线" + GPS3Dpnts[static_cast<std::size_t>(g.this_)] + "-" +
               GPS3Dpnts[static_cast<std::size_t>(g.that)] + " " + g.sessn +
               "的协方差阵不能求逆，平差中止！",
           TrunColour::red);
      return false;
    }
    for (std::size_t a = 0; a < 3; ++a)
      for (std::size_t b = 0; b < 3; ++b) P[r0 + a][b] = Pj[a][b];
  }
  return true;
}

double TGPSRuns::report3D(double s0, bool sc, bool rot, const onearray& x, bool chiTest) {
  const int p = GPS3DpntSum, k = GPS3dknwnpntSum, U = p - k, m = GPSvctSum;
  const std::size_t cs = static_cast<std::size_t>(3 * U), cr = cs + (sc ? 1 : 0);
  // Observations 3m minus unknowns 3(p − k) + e. For example, 10 points with 2 known, 15 baselines
  // and no extra unknowns give 3·(15 + 2 − 10) = 21.
  redundancy = 3 * (m + k - p) - ((sc ? 1 : 0) + (rot ? 3 : 0));
  if (redundancy <= 0) info(kRunTooFew, TrunColour::red);
  sigmaHat = std::sqrt(vtpv / std::max(redundancy, 1));
  // Without redundancy σ̂0 says nothing: the precision follows the prior σ0.
  const double sp = redundancy > 0 ? sigmaHat : s0;
  info(kRun3DDone);
  info("控制点数：" + intText(p) + "个,已知/未知:" + intText(k) + "/" + intText(U));
  info("基线观测数量:" + intText(m));
  unitWeightLines(chiTest);
  // The optional results are reset, so a run without scale or rotation reports none.
  scaleK.reset();
  rotation3.reset();
  rotation2.reset();
  if (sc) {
    scaleK = x[cs];
    info("尺度缩放k=" + fmtNum(12, 5, x[cs]) + "ppm");
  }
  if (rot) {
    rotation3 = coor_3{x[cr], x[cr + 1], x[cr + 2]};
    info("旋转角:εx=" + num(x[cr], 3) + "\", εy=" + num(x[cr + 1], 3) +
         "\", εz=" + num(x[cr + 2], 3) + "\"");
  }
  return sp;
}

void TGPSRuns::store3D(const onearray& x, const onearray& V) {
  const int k = GPS3dknwnpntSum, U = GPS3DpntSum - k, m = GPSvctSum;
  for (int i = 0; i < U; ++i) {
    coor_3& X = GPS3dXYZ[static_cast<std::size_t>(i)];
    // The unknowns are in centimetres, and the coordinates in metres.
    X.x += x[static_cast<std::size_t>(3 * i)] / 100;
    X.y += x[static_cast<std::size_t>(3 * i + 1)] / 100;
    X.z += x[static_cast<std::size_t>(3 * i + 2)] / 100;
  }
  Table& xyz = dm_->ADO_XYZ;
  {
    Table::UpdateGuard guard(xyz);
    // The unknown rows are numbered after the k known rows written by known3D, so ADO_XYZ lists
    // the known points first.
    for (int i = 0; i < U; ++i) {
      const std::array<double, 9> q =
          qxx3Block(static_cast<std::size_t>(i), static_cast<std::size_t>(i));
      // Variances in square metres become millimetres, and a negative value from rounding is
      // clamped to 0 before the root.
      const double mx = 1000 * std::sqrt(std::max(0.0, q[0]));
      const double my = 1000 * std::sqrt(std::max(0.0, q[4]));
      const double mz = 1000 * std::sqrt(std::max(0.0, q[8]));
      const coor_3& X = GPS3dXYZ[static_cast<std::size_t>(i)];
      xyz.appendStoredRow({static_cast<std::int64_t>(k + i + 1),
                           GPS3Dpnts[static_cast<std::size_t>(i)], X.x, X.y, X.z, mx, my, mz,
                           std::sqrt(mx * mx + my * my + mz * mz)});
    }
  }
  Table& vt = dm_->ADO_vct;
  Table::UpdateGuard guard(vt);
  for (int j = 0; j < m; ++j) {
    const GPS3Dvector& g = GPS3Dvcts[static_cast<std::size_t>(j)];
    const auto r0 = static_cast<std::size_t>(3 * j);
    // V is in centimetres, so ×10 stores millimetres to two decimals.
    setCell(vt, g.storedRow, "Vdx", roundTo(2, 10 * V[r0]));
    setCell(vt, g.storedRow, "Vdy", roundTo(2, 10 * V[r0 + 1]));
    setCell(vt, g.storedRow, "Vdz", roundTo(2, 10 * V[r0 + 2]));
    // S is the length of the observed vector, in metres to four decimals.
    setCell(vt, g.storedRow, "S", roundTo(4, std::sqrt(g.dx * g.dx + g.dy * g.dy + g.dz * g.dz)));
  }
}

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

// On the dense path Qxx3 answers, and NaN comes back outside it. With sparse cofactors, the
// indices of held points (3·U up to 3·p) give 0 because they carry no variance, and indices past
// every point give NaN.
double TGPSRuns::qxx3Entry(std::size_t r, std::size_t c) const {
  if (!cof3_) return r < Qxx3.rows() && c < Qxx3.cols() ? Qxx3[r][c] : kNaN;
  if (r >= 3 * GPS3Dpnts.size() || c >= 3 * GPS3Dpnts.size()) return kNaN;
  const std::size_t n = 3 * cof3_->points();
  if (r >= n || c >= n) return 0.0;
  return cof3_->entry(r, c);
}

double TGPSRuns::qxx2Entry(std::size_t r, std::size_t c) const {
  if (!cof2_) return r < Qxx2.rows() && c < Qxx2.cols() ? Qxx2[r][c] : kNaN;
  if (r >= 2 * GPS2dpnts.size() || c >= 2 * GPS2dpnts.size()) return kNaN;
  const std::size_t n = 2 * cof2_->points();
  if (r >= n || c >= n) return 0.0;
  return cof2_->entry(r, c);
}

// A 3 × 3 block, row-major, for points i and j. On the sparse path a held point leaves the
// zero-initialised block, and an index past the points gives NaN.
std::array<double, 9> TGPSRuns::qxx3Block(std::size_t i, std::size_t j) const {
  std::array<double, 9> q{};
  if (i >= GPS3Dpnts.size() || j >= GPS3Dpnts.size()) {
    q.fill(kNaN);
  } else if (!cof3_) {
    for (std::size_t u = 0; u < 3; ++u)
      for (std::size_t v = 0; v < 3; ++v) q[3 * u + v] = qxx3Entry(3 * i + u, 3 * j + v);
  } else if (i < cof3_->points() && j < cof3_->points()) {
    cof3_->block(i, j, q.data());
  }
  return q;
}

// On the sparse path, QBL blocks are carried from the XYZ block with the 2 × 3 Jacobians toBLH
// kept. Without those Jacobians the block is NaN.
std::array<double, 4> TGPSRuns::qblBlock(std::size_t i, std::size_t j) const {
  std::array<double, 4> q{};
  if (!cof3_) {
    for (std::size_t u = 0; u < 2; ++u)
      for (std::size_t v = 0; v < 2; ++v)
        q[2 * u + v] =
            2 * i + u < QBL.rows() && 2 * j + v < QBL.cols() ? QBL[2 * i + u][2 * j + v] : kNaN;
    return q;
  }
  if (i >= toBL3_.size() || j >= toBL3_.size()) {
    q.fill(kNaN);
    return q;
  }
  const std::array<double, 9> x = qxx3Block(i, j);
  carryBlock(toBL3_[i].data(), x.data(), toBL3_[j].data(), 2, 3, q.data());
  return q;
}

// On the sparse path, the grid block is carried from the BL block through the 2 × 2 Jacobians
// toGauss kept, two carries per call.
std::array<double, 4> TGPSRuns::qxyBlock(std::size_t i, std::size_t j) const {
  std::array<double, 4> q{};
  if (!cof3_) {
    for (std::size_t u = 0; u < 2; ++u)
      for (std::size_t v = 0; v < 2; ++v)
        q[2 * u + v] =
            2 * i + u < Qxy.rows() && 2 * j + v < Qxy.cols() ? Qxy[2 * i + u][2 * j + v] : kNaN;
    return q;
  }
  if (i >= toGrid3_.size() || j >= toGrid3_.size()) {
    q.fill(kNaN);
    return q;
  }
  const std::array<double, 4> bl = qblBlock(i, j);
  carryBlock(toGrid3_[i].data(), bl.data(), toGrid3_[j].data(), 2, 2, q.data());
  return q;
}

// Entry (r, c) lies in the block of points r/2 and c/2. For example, r = 5 and c = 2 read block
// (2, 1) at position 2·1 + 0 = 2.
double TGPSRuns::qblEntry(std::size_t r, std::size_t c) const {
  return qblBlock(r / 2, c / 2)[2 * (r % 2) + c % 2];
}

// Each block costs two carries, and each block serves four entries. The small ring of blocks
// therefore saves work when neighbouring entries are read, and the oldest slot is overwritten
// first.
double TGPSRuns::qxyEntry(std::size_t r, std::size_t c) const {
  if (!cof3_) return r < Qxy.rows() && c < Qxy.cols() ? Qxy[r][c] : kNaN;
  const std::size_t i = r / 2, j = c / 2, k = 2 * (r % 2) + c % 2;
  for (const TblockMemo& m : qxyMemo_)
    if (m.set && m.i == i && m.j == j) return m.q[k];
  TblockMemo& m = qxyMemo_[qxyMemoNext_];
  qxyMemoNext_ = (qxyMemoNext_ + 1) % qxyMemo_.size();
  m.q = qxyBlock(i, j);
  m.i = i;
  m.j = j;
  m.set = true;
  return m.q[k];
}

// On the sparse path every point needs its grid Jacobian; on the dense path Qxy must span all 2p
// rows.
bool TGPSRuns::gaussCofactors() const {
  const std::size_t p = GPS3Dpnts.size();
  if (cof3_) return p > 0 && toGrid3_.size() == p;
  return !Qxy.empty() && Qxy.rows() == 2 * p;
}

bool TGPSRuns::independentCofactors() const {
  return cof2_ != nullptr || (!Qxx2.empty() && Qxx2.rows() == 2 * GPS2dpnts.size());
}

// The memo holds blocks derived from toBL3_ and toGrid3_, so it is cleared wherever those change.
// The method can be const because the memo is only a cache of derived values.
void TGPSRuns::forgetGridBlocks() const {
  for (TblockMemo& m : qxyMemo_) m.set = false;
}

// ---------------------------------------------------------------- geodetic and grid results

void TGPSRuns::toBLH(bool propagate) {
  // The project's ellipse replaces any ellipse a previous run left in `ellipse`.
  ellipse = dm_->projectEllipse();
  const std::size_t p = GPS3Dpnts.size();
  GPSBL.assign(p, coor_2{});
  std::vector<twoarray> F;
  toBL3_.clear();
  toGrid3_.clear();
  forgetGridBlocks();
  QBL = twoarray();
  Qxy = twoarray();
  for (std::size_t i = 0; i < p; ++i) {
    const coor_3 blh = ellipse.XYZ2BLH(GPS3dXYZ[i]);
    GPSBL[i] = {blh.x, blh.y};
    if (propagate) {
      const twoarray J = ellipse.ErrFactorXYZ2BLH(GPS3dXYZ[i]);
      // Only the latitude and longitude rows of the Jacobian are kept, so heights are not carried
      // into the grid cofactors.
      F.push_back(subMatrix(J, 0, 2, 0, 3));
      std::array<double, 6>& f = toBL3_.emplace_back();
      for (std::size_t a = 0; a < 2; ++a)
        for (std::size_t c = 0; c < 3; ++c) f[3 * a + c] = F.back()[a][c];
    }
  }
  // The whole QBL on the dense path; after a sparse solution its blocks follow from F.
  if (propagate && !cof3_) QBL = blockFQFt(F, Qxx3);
  // The table in the order of ADO_XYZ (known points first), matched by name.
  const std::map<std::string, int> idx = indexOf(GPS3Dpnts);
  Table& t = dm_->ADO_BLH;
  Table::UpdateGuard guard(t);
  t.emptyTable();
  const Table& xyz = dm_->ADO_XYZ;
  // Rows follow ADO_XYZ and its row numbers, with B and L in d.mmss. Names missing from the point
  // list are skipped.
  for (int r = 0; r < xyz.storedRowCount(); ++r) {
    const std::string name = cellText(xyz, r, "pntName");
    const auto it = idx.find(key(name));
    if (it == idx.end()) continue;
    const coor_3 blh = ellipse.XYZ2BLH(GPS3dXYZ[static_cast<std::size_t>(it->second)]);
    t.appendStoredRow(
        {static_cast<std::int64_t>(r + 1), name, rad2dms(blh.x), rad2dms(blh.y), blh.z});
  }
}

void TGPSRuns::toGauss(bool propagate) {
  const std::size_t p = GPS3Dpnts.size();
  // The central longitude and the Y constant come from the projection readProjection loaded.
  const double Lo = dm_->centerLongitude, Y0 = dm_->gridY0;
  GPSXY.assign(p, coor_2{});
  std::vector<twoarray> G;
  toGrid3_.clear();
  forgetGridBlocks();
  Qxy = twoarray();
  for (std::size_t i = 0; i < p; ++i) {
    GPSXY[i] = ellipse.BL2xy(GPSBL[i], Lo, Y0);
    if (propagate) {
      G.push_back(ellipse.ErrFactorBL2xy(GPSBL[i], Lo));
      std::array<double, 4>& g = toGrid3_.emplace_back();
      for (std::size_t a = 0; a < 2; ++a)
        for (std::size_t c = 0; c < 2; ++c) g[2 * a + c] = G.back()[a][c];
    }
  }
  // The whole Qxy on the dense path; after a sparse solution its blocks follow from G.
  if (propagate && !cof3_) Qxy = blockFQFt(G, QBL);
  const std::map<std::string, int> idx = indexOf(GPS3Dpnts);
  const int U = GPS3DpntSum - GPS3dknwnpntSum;
  Table& t = dm_->ado_gxy;
  Table::UpdateGuard guard(t);
  t.emptyTable();
  const Table& blh = dm_->ADO_BLH;
  // Rows follow ADO_BLH, so the grid table lists the known points first, as the geocentric one
  // does.
  for (int r = 0; r < blh.storedRowCount(); ++r) {
    const std::string name = cellText(blh, r, "pntName");
    const auto it = idx.find(key(name));
    if (it == idx.end()) continue;
    const auto i = static_cast<std::size_t>(it->second);
    const int row = t.appendStoredRow(
        {static_cast<std::int64_t>(r + 1), name, roundTo(4, GPSXY[i].x), roundTo(4, GPSXY[i].y)});
    // Precision is written only for unknown points; held points keep just their coordinates.
    if (!propagate || it->second >= U) continue;
    const std::array<double, 4> q = qxyBlock(i, i);
    const double qxx = q[0], qyy = q[3], qxy = q[1];
    // The block already holds variances, so the ellipse uses unit σ. E, F, Mx, My and Mp are in
    // millimetres, and T is the azimuth in d.mmss.
    const ellipseAxes ax = errorEllipse(1, qxx, qyy, qxy);
    setCell(t, row, "Mx", 1000 * std::sqrt(std::max(0.0, qxx)));
    setCell(t, row, "My", 1000 * std::sqrt(std::max(0.0, qyy)));
    setCell(t, row, "Mp", 1000 * std::sqrt(std::max(0.0, qxx + qyy)));
    setCell(t, row, "E", 1000 * ax.E);
    setCell(t, row, "F", 1000 * ax.F);
    setCell(t, row, "T", rad2dmsC(ax.phi, false));
  }
  // gridDone is set only when the cofactors were carried, which saveNetResult requires.
  gridDone = propagate;
}

// ---------------------------------------------------------------- 2D adjustment

bool TGPSRuns::adjust2D(double s0, const TGPSRunOptions& o) {
  // Lists the points, then for a derived run projects the 3D network into a new ado_vct2d. That
  // must come before readBaselines2D, which reads the table.
  const bool ownDatum = points2D(o);
  if (!o.direct2D && !deriveGrid2D(o, ownDatum)) return false;
  readBaselines2D();
  // Only the direct table needs approximate coordinates by chaining; the derived run has them from
  // the projection.
  if (o.direct2D && !chainCoordinates2D()) return false;
  const int k = GPS2dknwnPntSum;
  // Scale and rotation need more than one known point, and each adds one column after the 2U
  // coordinate columns.
  const bool sc = k > 1 && o.scale, rot = k > 1 && o.rotation;
  TsparseRows Bs(static_cast<std::size_t>(2 * (GPS2DpntSum - k) + (sc ? 1 : 0) + (rot ? 1 : 0)));
  twoarray P;
  onearray L;
  if (!equations2D(s0, sc, rot, Bs, P, L)) return false;
  TrunSolution sol;
  if (!solveRun(Bs, P, L, 2, s0, o, sol)) return false;
  const double sp = report2D(s0, sc, rot, sol.x);
  store2D(sol, sp);
  return true;
}

// Points come from the direct table or from the 3D baselines. A fixed 2D point counts only when
// the baselines name it, and then under the baselines' spelling; repeated keys are skipped.
bool TGPSRuns::points2D(const TGPSRunOptions& o) {
  GPS2dpnts.clear();
  gps2dknwnpnts.clear();
  GPS2Dvcts.clear();
  GPS2dXY.clear();
  Qxx2 = twoarray();
  cof2_.reset();
  alpha2D = 0;
  const std::vector<std::string> all = TGPSDM::allPnts(o.direct2D ? dm_->ado_vct2d : dm_->ADO_vct);
  const std::map<std::string, int> allIdx = indexOf(all);
  const Table& kp = dm_->ADO_knwnpnt;
  std::vector<coor_2> given;
  std::set<std::string> seen;
  for (int r = 0; r < kp.storedRowCount(); ++r) {
    if (cellText(kp, r, "descr") != kFixed2D) continue;
    const std::string name = cellText(kp, r, "pName");
    if (name.empty() || !allIdx.count(key(name)) || seen.count(key(name))) continue;
    seen.insert(key(name));
    gps2dknwnpnts.push_back(all[static_cast<std::size_t>(allIdx.at(key(name)))]);
    given.push_back({cellNum(kp, r, "X"), cellNum(kp, r, "Y")});
  }
  for (const std::string& n : all)
    if (!seen.count(key(n))) GPS2dpnts.push_back(n);
  const bool ownDatum = gps2dknwnpnts.empty();
  // With no fixed 2D point, the last listed point is held, so the network keeps a datum; ownDatum
  // reports this.
  if (ownDatum && !GPS2dpnts.empty()) {
    // The last point of the list is held: at (0, 0) on the direct table, at its own projected
    // coordinates when deriving (filled by deriveGrid2D).
    gps2dknwnpnts.push_back(GPS2dpnts.back());
    given.push_back({0, 0});
    GPS2dpnts.pop_back();
    seen.insert(key(gps2dknwnpnts.back()));
  }
  // The held names go last, and their given coordinates fill the last k places of GPS2dXY.
  for (const std::string& n : gps2dknwnpnts) GPS2dpnts.push_back(n);
  const int p = static_cast<int>(GPS2dpnts.size()), k = static_cast<int>(gps2dknwnpnts.size());
  GPS2DpntSum = p;
  GPS2dknwnPntSum = k;
  const int U = p - k;
  GPS2dXY.assign(static_cast<std::size_t>(p), coor_2{});
  for (int i = 0; i < k; ++i)
    GPS2dXY[static_cast<std::size_t>(U + i)] = given[static_cast<std::size_t>(i)];
  return ownDatum;
}

bool TGPSRuns::deriveGrid2D(const TGPSRunOptions& o, bool ownDatum) {
  TGPSRunOptions o3 = o;
  // The 3D preparation uses the fixed points as given, whatever datum was chosen for the 2D run;
  // without a real geocentric known point no grid can be derived.
  o3.datum = Tdatum3D::asGiven;
  const std::vector<std::string> missing = prepare3D(o3);
  if (!realKnown_) {
    info(kRunNo3DKnown, TrunColour::red);
    return false;
  }
  if (!missing.empty()) {
    info(kRunIncomplete, TrunColour::red);
    info(joinStr(missing, ","), TrunColour::red);
    return false;
  }
  dm_->readProjection(true);
  TEllipse el = dm_->paramEllipse();
  // With hModel the ellipse is changed through changeA by gridHeight0, with the average latitude
  // when EllipseAMethod is 0 and 0 otherwise.
  if (o.hModel)
    el.changeA(dm_->gridHeight0, dm_->EllipseAMethod == 0 ? dm_->averageLantitude : 0.0);
  el.planeprojectType = static_cast<std::uint8_t>(dm_->planeProjectType);
  ellipse = el;
  const double Lo = dm_->centerLongitude;
  const int p = GPS2DpntSum, k = GPS2dknwnPntSum, U = p - k;
  const std::map<std::string, int> idx3 = indexOf(GPS3Dpnts);
  std::vector<coor_2> proj(static_cast<std::size_t>(p));
  for (int i = 0; i < p; ++i) {
    const auto it = idx3.find(key(GPS2dpnts[static_cast<std::size_t>(i)]));
    if (it == idx3.end()) continue;
    proj[static_cast<std::size_t>(i)] =
        el.XYZ2xy(GPS3dXYZ[static_cast<std::size_t>(it->second)], Lo, 0);
  }
  // The grid positions of the geocentric points, refilled for the statistics of the run.
  GPSXY.assign(GPS3Dpnts.size(), coor_2{});
  for (std::size_t i = 0; i < GPS3Dpnts.size(); ++i) GPSXY[i] = el.XYZ2xy(GPS3dXYZ[i], Lo, 0);
  const auto last = static_cast<std::size_t>(p - 1);
  if (ownDatum) GPS2dXY[last] = proj[last];  // held at its own projected coordinates
  // With two or more known points, the grid is turned by the difference between the given and the
  // projected azimuths of the last two. For example, 30° given against 29.5° projected turns it by
  // 0.5°; remainder keeps the angle within ±π.
  if (k >= 2) {
    const coor_2 &g1 = GPS2dXY[last - 1], &g2 = GPS2dXY[last];
    const coor_2 &p1 = proj[last - 1], &p2 = proj[last];
    alpha2D = std::atan2(g2.y - g1.y, g2.x - g1.x) - std::atan2(p2.y - p1.y, p2.x - p1.x);
    alpha2D = std::remainder(alpha2D, kTwoPi);
  }
  // Unknown points are placed by their projected offsets from the held last point, turned by
  // alpha2D.
  for (int i = 0; i < U; ++i) {
    const auto s = static_cast<std::size_t>(i);
    const coor_2 d = turn({proj[s].x - proj[last].x, proj[s].y - proj[last].y}, alpha2D);
    GPS2dXY[s] = {d.x + GPS2dXY[last].x, d.y + GPS2dXY[last].y};
  }
  gridBaselines2D(el, Lo);
  return true;
}

// Rewrites ado_vct2d from the 3D baselines. Each vector is the turned difference of its projected
// ends, and its covariance is (R·G·F)·C·(R·G·F)ᵀ with the Jacobians taken at the end point.
void TGPSRuns::gridBaselines2D(const TEllipse& el, double Lo) {
  const double ca = std::cos(alpha2D), sa = std::sin(alpha2D);
  const twoarray R{{ca, -sa}, {sa, ca}};
  Table& t2 = dm_->ado_vct2d;
  Table::UpdateGuard guard(t2);
  t2.emptyTable();
  int n = 0;
  for (const GPS3Dvector& g : GPS3Dvcts) {
    const coor_3 A = GPS3dXYZ[static_cast<std::size_t>(g.this_)];
    const coor_3 E{A.x + g.dx, A.y + g.dy, A.z + g.dz};
    const coor_2 a = el.XYZ2xy(A, Lo, 0), b = el.XYZ2xy(E, Lo, 0);
    const coor_2 D = turn({b.x - a.x, b.y - a.y}, alpha2D);
    const coor_3 blh = el.XYZ2BLH(E);
    const twoarray F = subMatrix(el.ErrFactorXYZ2BLH(E), 0, 2, 0, 3);
    const twoarray G = el.ErrFactorBL2xy({blh.x, blh.y}, Lo);
    const twoarray C{{g.dxx, g.dxy, g.dxz}, {g.dxy, g.dyy, g.dyz}, {g.dxz, g.dyz, g.dzz}};
    const twoarray C2 = FQFt(mul_matrix1(R, mul_matrix1(G, F)), C);
    // Rows are numbered from 1 in baseline order, and keep the session and status of the 3D
    // baseline.
    t2.appendStoredRow({static_cast<std::int64_t>(++n),
                        GPS3Dpnts[static_cast<std::size_t>(g.this_)],
                        GPS3Dpnts[static_cast<std::size_t>(g.that)], D.x, D.y, std::hypot(D.x, D.y),
                        C2[0][0], C2[1][1], C2[0][1], g.sessn, g.status});
  }
}

void TGPSRuns::readBaselines2D() {
  const Table& t2 = dm_->ado_vct2d;
  const std::map<std::string, int> idx = indexOf(GPS2dpnts);
  for (int r = 0; r < t2.storedRowCount(); ++r) {
    const auto a = idx.find(key(cellText(t2, r, "this"))),
               b = idx.find(key(cellText(t2, r, "that")));
    // Rows naming no listed point are reported by number and skipped; storedRow keeps where their
    // residuals go.
    if (a == idx.end() || b == idx.end()) {
      info("第" + intText(r + 1) + "条二维基线没有点名，不参加平差", TrunColour::red);
      continue;
    }
    GPS2Dvector v;
    v.this_ = a->second;
    v.that = b->second;
    v.DX = cellNum(t2, r, "DX");
    v.DY = cellNum(t2, r, "DY");
    v.Dxx = cellNum(t2, r, "Dxx");
    v.Dyy = cellNum(t2, r, "Dyy");
    v.Dxy = cellNum(t2, r, "Dxy");
    v.storedRow = r;
    GPS2Dvcts.push_back(v);
  }
}

// Carries the plane vectors out from the held points in the same way as the 3D chaining, but
// reports and fails by itself when a point stays unreached.
bool TGPSRuns::chainCoordinates2D() {
  const int p = GPS2DpntSum, U = p - GPS2dknwnPntSum;
  std::vector<bool> has(static_cast<std::size_t>(p), false);
  for (int i = U; i < p; ++i) has[static_cast<std::size_t>(i)] = true;
  for (int round = 0; round < p; ++round) {
    bool added = false;
    for (const GPS2Dvector& v : GPS2Dvcts) {
      const auto a = static_cast<std::size_t>(v.this_), b = static_cast<std::size_t>(v.that);
      if (has[a] && !has[b]) {
        GPS2dXY[b] = {GPS2dXY[a].x + v.DX, GPS2dXY[a].y + v.DY};
        has[b] = added = true;
      } else if (has[b] && !has[a]) {
        GPS2dXY[a] = {GPS2dXY[b].x - v.DX, GPS2dXY[b].y - v.DY};
        has[a] = added = true;
      }
    }
    if (!added) break;
  }
  std::vector<std::string> missing;
  for (int i = 0; i < p; ++i)
    if (!has[static_cast<std::size_t>(i)])
      missing.push_back(GPS2dpnts[static_cast<std::size_t>(i)]);
  if (!missing.empty()) {
    info(kRunIncomplete, TrunColour::red);
    info(joinStr(missing, ","), TrunColour::red);
    return false;
  }
  return true;
}

bool TGPSRuns::equations2D(double s0, bool sc, bool rot, TsparseRows& Bs, twoarray& P,
                           onearray& L) {
  const int U = GPS2DpntSum - GPS2dknwnPntSum, m = static_cast<int>(GPS2Dvcts.size());
  const std::size_t cs = static_cast<std::size_t>(2 * U), cr = cs + (sc ? 1 : 0);
  P = twoarray(static_cast<std::size_t>(2 * m), 2);
  L = onearray(static_cast<std::size_t>(2 * m));
  for (int j = 0; j < m; ++j) {
    const GPS2Dvector& v = GPS2Dvcts[static_cast<std::size_t>(j)];
    const auto r0 = static_cast<std::size_t>(2 * j);
    // The scale column is in ppm and the rotation column in seconds, both giving centimetres
    // through the ×100.
    const double d[2] = {v.DX, v.DY}, rt[2] = {v.DY * 100 / kRho, -v.DX * 100 / kRho};
    for (std::size_t c = 0; c < 2; ++c) {
      Bs.startRow();
      if (v.this_ < U) Bs.add(static_cast<std::size_t>(2 * v.this_) + c, -1);
      if (v.that < U) Bs.add(static_cast<std::size_t>(2 * v.that) + c, 1);
      if (sc) Bs.add(cs, d[c] * 100 / 1e6);
      if (rot) Bs.add(cr, rt[c]);
    }
    const coor_2 &A = GPS2dXY[static_cast<std::size_t>(v.this_)],
                 &E = GPS2dXY[static_cast<std::size_t>(v.that)];
    L[r0] = (v.DX - (E.x - A.x)) * 100;
    L[r0 + 1] = (v.DY - (E.y - A.y)) * 100;
    twoarray Pj;
    // P = (C/σ0²)⁻¹ per 2 × 2 vector block; a singular block stops the run and names the baseline.
    if (!matrix_1(twoarray{{v.Dxx / (s0 * s0), v.Dxy / (s0 * s0)},
                           {v.Dxy / (s0 * s0), v.Dyy / (s0 * s0)}},
                  Pj)) {
      info("基线" + GPS2dpnts[static_cast<std::size_t>(v.this_)] + "-" +
               GPS2dpnts[static_cast<std::size_t>(v.that)] + "的协方差阵不能求逆，平差中止！",
           TrunColour::red);
      return false;
    }
    for (std::size_t a = 0; a < 2; ++a)
      for (std::size_t b = 0; b < 2; ++b) P[r0 + a][b] = Pj[a][b];
  }
  return true;
}

double TGPSRuns::report2D(double s0, bool sc, bool rot, const onearray& x) {
  const int p = GPS2DpntSum, k = GPS2dknwnPntSum, U = p - k, m = static_cast<int>(GPS2Dvcts.size());
  const int e = (sc ? 1 : 0) + (rot ? 1 : 0);
  const std::size_t cs = static_cast<std::size_t>(2 * U), cr = cs + (sc ? 1 : 0);
  // Observations 2m minus unknowns 2(p − k) + e. For example, 6 points with 1 known and 8 vectors
  // give 2·(8 + 1 − 6) = 6.
  redundancy = 2 * (m + k - p) - e;
  info("平面控制点数：" + intText(p) + "个,已知/未知:" + intText(k) + "/" + intText(U));
  info("基线观测数量:" + intText(m));
  if (redundancy <= 0) info(kRunTooFew, TrunColour::red);
  sigmaHat = std::sqrt(vtpv / std::max(redundancy, 1));
  const double sp = redundancy > 0 ? sigmaHat : s0;
  info(kRun2DDone);
  // No interval test is offered for the two-dimensional run.
  unitWeightLines(false);
  scaleK.reset();
  rotation3.reset();
  rotation2.reset();
  if (sc) scaleK = x[cs];
  if (rot) rotation2 = x[cr];
  if (e > 0) {
    // The total turn is the derived grid's alpha2D plus any adjusted rotation (seconds over ρ to
    // radians), in d.mmss.
    const double total = rad2dmsC(alpha2D + (rot ? x[cr] : 0.0) / kRho, false);
    std::string line = "尺度缩放dk=" + fmtNum(12, 4, sc ? x[cs] : 0.0) + "ppm,旋转角dα";
    // Above 0.01 in d.mmss (one minute) it prints as d.mmss. Otherwise it prints seconds: 0.0012
    // becomes 12".
    if (std::fabs(total) > 0.01)
      line += "(d.ms)=" + fmtNum(12, 8, total);
    else
      line += "=" + fmtNum(12, 5, 10000 * total) + "\"";
    info(line);
  }
  return sp;
}

void TGPSRuns::store2D(const TrunSolution& sol, double sp) {
  const int p = GPS2DpntSum, U = p - GPS2dknwnPntSum, m = static_cast<int>(GPS2Dvcts.size());
  const std::size_t cs = static_cast<std::size_t>(2 * U);
  const twoarray& Q = sol.Q;
  const onearray &x = sol.x, &V = sol.V;
  const std::shared_ptr<TadjustingData>& kept = sol.kept;
  Table& t2 = dm_->ado_vct2d;
  // sp is in centimetres, so (10·sp)² gives variances in square millimetres, and the roots below
  // are millimetres.
  const double f = (10 * sp) * (10 * sp);
  cof2_.reset();
  if (kept) {
    cof2_ = std::make_shared<const TpointCofactors>(kept, 2, static_cast<std::size_t>(U), f,
                                                    linksOf(GPS2Dvcts, U));
  } else {
    Qxx2 = twoarray(static_cast<std::size_t>(2 * p), static_cast<std::size_t>(2 * p));
    for (std::size_t a = 0; a < cs; ++a)
      for (std::size_t b = 0; b < cs; ++b) Qxx2[a][b] = Q[a][b] * f;
  }
  for (int i = 0; i < U; ++i) {
    coor_2& X = GPS2dXY[static_cast<std::size_t>(i)];
    // Coordinates are rounded to four decimals when stored.
    X.x = roundTo(4, X.x + x[static_cast<std::size_t>(2 * i)] / 100);
    X.y = roundTo(4, X.y + x[static_cast<std::size_t>(2 * i + 1)] / 100);
  }
  {
    Table::UpdateGuard guard(t2);
    for (int j = 0; j < m; ++j) {
      const GPS2Dvector& v = GPS2Dvcts[static_cast<std::size_t>(j)];
      setCell(t2, v.storedRow, "Vdx", roundTo(2, 10 * V[static_cast<std::size_t>(2 * j)]));
      setCell(t2, v.storedRow, "Vdy", roundTo(2, 10 * V[static_cast<std::size_t>(2 * j + 1)]));
    }
  }
  // ADO_cxy is rebuilt with the held points first (coordinates only), then the unknown ones with
  // their precision.
  Table& c = dm_->ADO_cxy;
  Table::UpdateGuard guard(c);
  c.emptyTable();
  int row = 0;
  for (int i = U; i < p; ++i) {
    const coor_2& X = GPS2dXY[static_cast<std::size_t>(i)];
    c.appendStoredRow(
        {static_cast<std::int64_t>(++row), GPS2dpnts[static_cast<std::size_t>(i)], X.x, X.y});
  }
  for (int i = 0; i < U; ++i) {
    const auto s = static_cast<std::size_t>(2 * i);
    // qxx2Entry serves the dense Qxx2 and the kept sparse cofactors alike.
    const double qxx = qxx2Entry(s, s), qyy = qxx2Entry(s + 1, s + 1), qxy = qxx2Entry(s, s + 1);
    const ellipseAxes ax = errorEllipse(1, qxx, qyy, qxy);
    const coor_2& X = GPS2dXY[static_cast<std::size_t>(i)];
    c.appendStoredRow({static_cast<std::int64_t>(++row), GPS2dpnts[static_cast<std::size_t>(i)],
                       X.x, X.y, std::sqrt(std::max(0.0, qxx)), std::sqrt(std::max(0.0, qyy)),
                       std::sqrt(std::max(0.0, qxx + qyy)), ax.E, ax.F, rad2dmsC(ax.phi, false)});
  }
}

// ---------------------------------------------------------------- residual checks

int TGPSRuns::checkBlunder(const TGPSRunOptions& o) {
  // Marks each baseline whose residual exceeds blunderTimes chord errors. For example, 3 × 11.18
  // mm gives Tv = 33.54, and any |Vd| above it puts "×" in v3.
  Table& t = dm_->ADO_vct;
  Table::UpdateGuard guard(t);
  std::vector<std::string> list;
  for (int r = 0; r < t.storedRowCount(); ++r) {
    const TvctRow v = TGPSDM::readVct(t, r);
    const double S = std::sqrt(v.d[0] * v.d[0] + v.d[1] * v.d[1] + v.d[2] * v.d[2]);
    const double lim = o.blunderTimes * chordSigma(o, S);
    setCell(t, r, "Tv", roundTo(2, lim));
    const bool over = std::fabs(cellNum(t, r, "Vdx")) > lim ||
                      std::fabs(cellNum(t, r, "Vdy")) > lim ||
                      std::fabs(cellNum(t, r, "Vdz")) > lim;
    // The mark is cleared when the row no longer exceeds, so an earlier check leaves no stale
    // mark.
    setCell(t, r, "v3", over ? Value{std::string("×")} : Value{});
    if (over)
      list.push_back(intText(static_cast<long long>(list.size() + 1)) + " " + v.this_ + " , " +
                     v.that + " , " + v.sessn);
  }
  const std::string n = fmtNumTrim(o.blunderTimes);
  if (list.empty()) {
    info("基线向量的改正数都没有超出" + n + "倍中误差,没有发现粗差！", TrunColour::green);
  } else {
    info("共有" + intText(static_cast<long long>(list.size())) + "条基线向量的改正数超出" + n +
             "倍中误差,有粗差存在！",
         TrunColour::red);
    for (const std::string& l : list) info(l, TrunColour::red);
  }
  // Returns the number of baselines found over the limit.
  return static_cast<int>(list.size());
}

// ---------------------------------------------------------------- robust run input

TStrings TGPSRuns::robustInput(const TGPSRobustOptions& o) const {
  // Builds the text input of TGPSNetAdjust: the precision line (a, b and m0 when typed; "5,1"
  // without a precision row), fixed lines, the scale and rotation flags, the known points, then
  // every baseline.
  const Table& kp = dm_->ADO_knwnpnt;
  TStrings lines;
  const int pr = dm_->paramRow(kParamPrecision);
  std::string first;
  if (pr >= 0) {
    first = fmtExact(cellNum(kp, pr, "X")) + "," + fmtExact(cellNum(kp, pr, "Y"));
    bool hasZ = false;
    const double z = cellNum(kp, pr, "Z", &hasZ);
    if (hasZ) first += "," + fmtExact(z);
  } else {
    first = "5,1";
  }
  lines.push_back(first);
  lines.push_back("椭球参数");
  lines.push_back("平面坐标系参数");
  // The same scale and rotation flag line is written twice.
  const std::string sr = o.scaleRotation ? "1,1" : "0,0";
  lines.push_back(sr);
  lines.push_back(sr);
  lines.push_back("1,1");
  // The known geocentric points, latitude/longitude records turned into X, Y, Z as the run does.
  const TEllipse wgs;
  std::set<std::string> seen;
  // Known points are read as known3D reads them, with the d.mmss conversion, but every fixed point
  // is taken, whatever the datum option.
  for (int r = 0; r < kp.storedRowCount(); ++r) {
    if (cellText(kp, r, "descr") != kFixed3D) continue;
    const std::string name = upperAscii(cellText(kp, r, "pName"));
    if (name.empty() || !seen.insert(key(name)).second) continue;
    coor_3 X{cellNum(kp, r, "X"), cellNum(kp, r, "Y"), cellNum(kp, r, "Z")};
    if (std::fabs(X.x) < 360 && std::fabs(X.y) < 360)
      X = wgs.BLH2XYZ({dms2rad(X.x), dms2rad(X.y), X.z});
    lines.push_back(name + "," + fmtExact(X.x) + "," + fmtExact(X.y) + "," + fmtExact(X.z));
  }
  const Table& vt = dm_->ADO_vct;
  for (int r = 0; r < vt.storedRowCount(); ++r) {
    const TvctRow v = TGPSDM::readVct(vt, r);
    std::string l = v.this_ + "," + v.that;
    // Each baseline line holds the three components, then the six covariances in readVct's order,
    // then the session.
    for (double d : v.d) l += "," + fmtExact(d);
    for (double c : v.c) l += "," + fmtExact(c);
    lines.push_back(l + "," + v.sessn);
  }
  return lines;
}

void TGPSRuns::configureRobust(TGPSNetAdjust& net, const TGPSRobustOptions& o) {
  net.addScale = o.scaleRotation;
  net.addRotation = o.scaleRotation;
  net.blunderType = o.blunderType;
  net.blunderTimes = o.blunderTimes;
  // The threshold is typed in millimetres; the class compares centimetres.
  net.maxBLDVdiff = o.convergenceMm / 10.0;
}

bool TGPSRuns::runRobust(const TGPSRobustOptions& o, bool robust, TStrings& report,
                         TGPSRobustSummary* summary) const {
  TGPSNetAdjust net(robustInput(o));
  configureRobust(net, o);
  if (robust)
    net.adjustRobust(net.blunderTimes, net.maxBLDVdiff);
  else
    net.adjust();
  net.outinfo();
  // The report is copied before the statistics are added to runInfo, so those lines reach only the
  // summary.
  report = net.runInfo;
  if (summary) {
    TGPSRobustSummary& m = *summary;
    m = TGPSRobustSummary{};
    m.robust = robust;
    m.options = o;
    m.status = net.adjustStatus;
    m.total = net.pntSum;
    m.known = net.knownPointSum();
    m.baselines = static_cast<int>(net.GPSvctdata.size());
    m.sigma0 = net.priorUnitWeight;
    m.sigmaHat = net.postUnitWeight;
    m.lo = std::min(net.MoL, net.MoR);
    m.hi = std::max(net.MoL, net.MoR);
    m.rounds = net.robustRounds;
    m.boundReached = net.robustBoundReached;
    // An unknown is read only from a successful run and a column inside Xt; otherwise it stays
    // empty.
    const auto unknown = [&](int c) -> std::optional<double> {
      if (net.adjustStatus <= 0 || c < 0 || static_cast<std::size_t>(c) >= net.Xt.rows())
        return std::nullopt;
      return net.Xt[static_cast<std::size_t>(c)][0];
    };
    m.scale = unknown(net.scaleColumn());
    const int rc = net.rotationColumn();
    // The rotation is set only when all three of its columns are read.
    if (const auto ex = unknown(rc), ey = unknown(rc + 1), ez = unknown(rc + 2);
        rc >= 0 && ex && ey && ez)
      m.rotation = coor_3{*ex, *ey, *ez};
  }
  // A failed run still fills the summary's counts and status before returning false.
  if (net.adjustStatus <= 0) return false;
  if (summary) {
    // The lines outObsStats appends to runInfo are collected by their position after `before`.
    const std::size_t before = net.runInfo.size();
    if (outObsStats(net, net.obsLayout()))
      summary->obsStats.assign(net.runInfo.begin() + static_cast<std::ptrdiff_t>(before),
                               net.runInfo.end());
    else
      summary->obsStats = {"观测值统计检验无法计算(残差的协因数无法求得)。"};
  }
  // After a success, each point's approximate coordinates are added to the report with four
  // decimals.
  for (int p = 0; p < net.pntSum; ++p) {
    std::string l = net.netPnts[static_cast<std::size_t>(p)];
    for (int c = 0; c < 3; ++c)
      l += "," + fmtNum(1, 4, net.approximateCoor[static_cast<std::size_t>(3 * p + c)][0]);
    report.push_back(l);
  }
  return true;
}

// ---------------------------------------------------------------- constrained against free

namespace {

struct Residual {
  double v[3];
};
using TresidualMap = std::map<std::string, Residual>;

// The folded start, end and session are joined with line breaks into one map key.
std::string keyOf(const std::string& a, const std::string& b, const std::string& s) {
  return key(a) + '\n' + key(b) + '\n' + key(s);
}

// The residuals of ADO_vct by start, end and session.
TresidualMap residualsOf(const Table& t) {
  // When two rows share a key, the later row's residuals replace the earlier ones.
  TresidualMap m;
  for (int r = 0; r < t.storedRowCount(); ++r)
    m[keyOf(cellText(t, r, "this"), cellText(t, r, "that"), cellText(t, r, "sessn"))] = {
        {cellNum(t, r, "Vdx"), cellNum(t, r, "Vdy"), cellNum(t, r, "Vdz")}};
  return m;
}

// What the comparison found: the lines of the baselines whose free residual exceeds n·σ, and
// of those whose constrained and free residuals differ by more than 2σ.
struct TfreeComparison {
  std::vector<std::string> over, blunders;
};

// Writes the differences of the constrained residuals (as ADO_vct `t` holds them) and the free
// ones into `t`: Vdx, Vdy, Vdz the differences, Tv the limit 2σ, v3 marking one over it.
TfreeComparison compareResiduals(Table& t, const TresidualMap& freeV, const TGPSRunOptions& o) {
  // The constrained residuals are taken from `t` before its cells are overwritten with the
  // differences.
  const TresidualMap cons = residualsOf(t);
  Table::UpdateGuard guard(t);
  TfreeComparison out;
  std::vector<std::string>&over = out.over, &blunders = out.blunders;
  for (int r = 0; r < t.storedRowCount(); ++r) {
    const TvctRow v = TGPSDM::readVct(t, r);
    const auto c = cons.find(keyOf(v.this_, v.that, v.sessn));
    Residual fr{};
    auto it = freeV.find(keyOf(v.this_, v.that, v.sessn));
    if (it != freeV.end()) {
      fr = it->second;
    } else if ((it = freeV.find(keyOf(v.that, v.this_, v.sessn))) != freeV.end()) {
      for (int i = 0; i < 3; ++i) fr.v[i] = -it->second.v[i];
    } else {
      // A baseline with no free residual keeps its constrained cells untouched.
      continue;
    }
    const double S = std::sqrt(v.d[0] * v.d[0] + v.d[1] * v.d[1] + v.d[2] * v.d[2]);
    const double sigma = TGPSRuns::chordSigma(o, S);
    bool blunder = false, exceeds = false;
    double d[3];
    for (int i = 0; i < 3; ++i) {
      // For example, 3.25 mm constrained against 1.10 mm free gives d = 2.15, which is over the
      // limit when 2σ is below it.
      d[i] = roundTo(2, c->second.v[i] - fr.v[i]);
      blunder = blunder || std::fabs(fr.v[i]) > o.blunderTimes * sigma;
      exceeds = exceeds || std::fabs(d[i]) > 2 * sigma;
    }
    setCell(t, r, "Vdx", d[0]);
    setCell(t, r, "Vdy", d[1]);
    setCell(t, r, "Vdz", d[2]);
    setCell(t, r, "Tv", roundTo(2, 2 * sigma));
    setCell(t, r, "v3", exceeds ? Value{std::string("×")} : Value{});
    if (blunder)
      blunders.push_back(intText(static_cast<long long>(blunders.size() + 1)) + " " + v.this_ +
                         " , " + v.that + " , " + v.sessn);
    if (exceeds) over.push_back(v.this_ + " - " + v.that + " " + v.sessn + ", 超限!");
  }
  // The labels mark that the three columns now hold differences, not residuals.
  t.setFieldLabel(t.fieldIndex("Vdx"), "dVdx(mm)");
  t.setFieldLabel(t.fieldIndex("Vdy"), "dVdy(mm)");
  t.setFieldLabel(t.fieldIndex("Vdz"), "dVdz(mm)");
  return out;
}

}  // namespace

int TGPSRuns::compareWithFree(const TGPSRunOptions& o,
                              const std::function<bool(const std::string&)>& confirm) {
  // Declining returns −1 before anything is touched.
  if (confirm && !confirm(kCompareConfirm)) return -1;
  // Everything the free run touches, put back on every path.
  const TGPSRuns kept = *this;
  TGPSDM& dm = *dm_;
  const Table vct(dm.ADO_vct), xyz(dm.ADO_XYZ), blh(dm.ADO_BLH), gxy(dm.ado_gxy),
      knwn(dm.ADO_knwnpnt);
  // The free run rewrites the object and the tables; `restore` puts them back on success, on
  // failure and on an exception.
  auto restore = [&] {
    *this = kept;
    dm.ADO_vct.assign(vct);
    dm.ADO_XYZ.assign(xyz);
    dm.ADO_BLH.assign(blh);
    dm.ado_gxy.assign(gxy);
    dm.ADO_knwnpnt.assign(knwn);
  };
  TresidualMap freeV;
  bool ran = false;
  try {
    TGPSRunOptions f = o;
    f.datum = Tdatum3D::free;
    const TnetPrecisionInUse p = dm.netPrecision();
    // The free datum holds only the first baseline's start, and a point left unreached counts as a
    // failed run.
    ran = prepare3D(f).empty() && adjust3D(p.m0 / 10.0, f);
    if (ran) freeV = residualsOf(dm.ADO_vct);
  } catch (...) {
    restore();
    throw;
  }
  restore();
  if (!ran) {
    info("无约束平差没有完成，不能比较！", TrunColour::red);
    return -1;
  }
  // The comparison runs on the restored table, so its residuals are the constrained ones.
  const TfreeComparison c = compareResiduals(dm.ADO_vct, freeV, o);
  const std::vector<std::string>&over = c.over, &blunders = c.blunders;
  const std::string n = fmtNumTrim(o.blunderTimes);
  if (blunders.empty()) {
    info("无约束平差基线向量的改正数都没有超出" + n + "倍中误差,没有发现粗差！", TrunColour::green);
  } else {
    info("无约束平差共有" + intText(static_cast<long long>(blunders.size())) +
             "条基线向量的改正数超出" + n + "倍中误差,有粗差存在！",
         TrunColour::red);
    for (const std::string& l : blunders) info(l, TrunColour::red);
  }
  for (const std::string& l : over) info(l, TrunColour::red);
  if (over.empty())
    info("没有超限!", TrunColour::green);
  else
    info("共有" + intText(static_cast<long long>(over.size())) + "条超限!", TrunColour::red);
  // Returns the count of baselines over 2σ, or −1 when declined or when the free run failed.
  return static_cast<int>(over.size());
}

// ---------------------------------------------------------------- network result file

std::string TGPSRuns::saveNetTitle() const {
  return std::string("保存网平差结果坐标与协方差数据") + (lastRun == 2 ? "(独立" : "(高斯") +
         "坐标系)";
}

bool TGPSRuns::saveNetResult(const std::string& path, std::string& message) const {
  // A 3D result without carried grid cofactors has nothing to write for the grid.
  if (lastRun == 3 && !gridDone) {
    message = kRunNoGrid;
    return false;
  }
  // Kept sparse cofactors are written column by column; otherwise the whole matrices are passed.
  // Qxx2 is in square millimetres and Qxy in square metres, and the factors 1e-6 and 1.0 differ as
  // these units do.
  if ((lastRun == 3 && cof3_) || (lastRun == 2 && cof2_)) return writeNetSparse(path, message);
  if (lastRun == 3) return saveNetData(path, GPS3Dpnts, 1.0, Qxy, GPSXY, message);
  if (lastRun == 2) return saveNetData(path, GPS2dpnts, 1e-6, Qxx2, GPS2dXY, message);
  message = kRunNoResult;
  return false;
}

bool TGPSRuns::writeNetSparse(const std::string& path, std::string& message) const {
  // The file holds the whole (2n)² matrix: no larger than a whole matrix is formed anywhere.
  const std::size_t points = lastRun == 2 ? GPS2dpnts.size() : GPS3Dpnts.size();
  // The file needs the whole 2n × 2n matrix, so networks above the size a whole matrix may take
  // are refused before any column is formed.
  if (2 * points > kFullQxxMaxUnknowns) {
    message = "网络过大(" + intText(static_cast<long long>(points)) +
              "个点)，控制网数据文件需要完整的协方差阵，没有保存。";
    return false;
  }
  try {
    return writeNetColumns(path, message);
  } catch (const std::bad_alloc&) {
    message = "内存不足，控制网数据没有保存。";
    return false;
  }
}

bool TGPSRuns::writeNetColumns(const std::string& path, std::string& message) const {
  if (lastRun == 2) {
    // Qxx2 column by column: the unknown points' columns from the solution, the known ones 0.
    TpointCofactors::Tcolumns cols(*cof2_);
    const std::size_t n = 2 * cof2_->points(), m = 2 * GPS2dpnts.size();
    // Each column is zero-filled to all 2p rows first. Columns of held points (c ≥ n) stay zero,
    // and a column the factorisation cannot give ends the write.
    const TnetCovColumn column = [&](std::size_t c, double* out) {
      std::fill(out, out + m, 0.0);
      return c >= n || cols.column(c, out);
    };
    return saveNetData(path, GPS2dpnts, 1e-6, column, GPS2dXY, message);
  }
  // Qxy two columns (one point) at a time: the point's three columns of Qxx3, each block
  // carried through geodetic coordinates to the grid as the whole matrices are.
  const std::size_t p = GPS3Dpnts.size(), U = cof3_->points(), n3 = 3 * U;
  // The sparse 3D columns need the Jacobians of every point, which toBLH and toGauss keep only
  // when they propagate.
  if (toBL3_.size() != p || toGrid3_.size() != p) {
    message = kRunNoGrid;
    return false;
  }
  TpointCofactors::Tcolumns cols(*cof3_);
  std::vector<double> q3(3 * n3), two(4 * p);
  // twoOf names the point whose two columns are in `two`; p means none.
  std::size_t twoOf = p;
  const TnetCovColumn column = [&](std::size_t c, double* out) {
    const std::size_t j = c / 2;
    if (j >= p) return false;
    if (twoOf != j) {
      // While the columns are being built twoOf is p, so a failure part-way leaves no stale point
      // cached.
      twoOf = p;
      std::fill(two.begin(), two.end(), 0.0);
      if (j < U) {
        for (std::size_t v = 0; v < 3; ++v)
          if (!cols.column(3 * j + v, q3.data() + v * n3)) return false;
        double x[9], bl[4], q[4];
        for (std::size_t i = 0; i < U; ++i) {
          for (std::size_t u = 0; u < 3; ++u)
            for (std::size_t v = 0; v < 3; ++v) x[3 * u + v] = q3[v * n3 + 3 * i + u];
          carryBlock(toBL3_[i].data(), x, toBL3_[j].data(), 2, 3, bl);
          carryBlock(toGrid3_[i].data(), bl, toGrid3_[j].data(), 2, 2, q);
          for (std::size_t a = 0; a < 2; ++a)
            for (std::size_t b = 0; b < 2; ++b) two[b * 2 * p + 2 * i + a] = q[2 * a + b];
        }
      }
      twoOf = j;
    }
    // c % 2 picks which of the point's two cached columns is copied out.
    const auto first = two.begin() + static_cast<std::ptrdiff_t>((c % 2) * 2 * p);
    std::copy(first, first + static_cast<std::ptrdiff_t>(2 * p), out);
    return true;
  };
  return saveNetData(path, GPS3Dpnts, 1.0, column, GPSXY, message);
}

}  // namespace kvt
