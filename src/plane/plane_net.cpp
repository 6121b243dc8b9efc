/*
 * Adjusts a plane control network of directions, distances and azimuths by least squares. The text
 * is parsed once and shared by buildPnt and readNetData: buildPnt registers only points that
 * observations use, and readNetData turns blocks into direction sets, averaged distance rows and
 * azimuth rows. countObservations checks the datum, calApproxiteCoor places the unknown points,
 * and prepareAdjust runs these steps in order before building a first design with variances.
 * adjust then repeats design building, weighting and solving through plane_linear::runRounds,
 * optionally balancing direction and distance weights by Helmert variance estimation. Point i's
 * coordinates sit at rows 2i and 2i+1 of approximateCoor, with unknown points numbered first and
 * known points after them.
 */
#include "plane/plane_net.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <new>
#include <set>
#include <unordered_map>

#include "plane/plane_approx.h"
#include "plane/plane_linear.h"
#include "plane/plane_net_result.h"
#include "plane/plane_net_text.h"
#include "adjust/point_names.h"
#include "adjust/report_text.h"
#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"

namespace kvt {

using adjust_detail::intText;

namespace {

// Seconds per radian; each direction row's orientation unknown gets the coefficient -kRho.
constexpr double kRho = kSecondsPerRadian;
// Marks undefined coordinates: approximateCoor starts filled with it, and pointCoor returns it for
// any index outside the matrix.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Distinct direction targets of a block (names folded).
std::set<std::string> directionTargets(const planeTextBlock& b) {
  // A set, so a target read twice, or spelt in two foldings of its name, counts once; buildPnt
  // uses the count to decide whether the block's directions are used.
  std::set<std::string> t;
  for (const auto& o : b.obs)
    if (o.code == 'L') t.insert(foldPointName(o.target));
  return t;
}

// Index of the last block with a direction line (blocks.size() when none). Its direction set
// is the last one of the text and is kept even with a single direction; an earlier set with a
// single direction has nothing to orient and is dropped.
std::size_t lastDirectionBlock(const planeNetText& net) {
  // Counts down from the end; "i-- > 0" stops the unsigned index before it wraps below zero, so
  // the first hit is the last block with an 'L' line.
  for (std::size_t i = net.blocks.size(); i-- > 0;)
    for (const auto& o : net.blocks[i].obs)
      if (o.code == 'L') return i;
  return net.blocks.size();
}

// A reading of target t in a direction set; a second reading of the same target replaces the
// first.
void addReading(Directiondata& set, int t, double reading, double err) {
  // Linear search by point number; a repeated target keeps its original place in the set, and only
  // its reading and error change.
  auto it = std::find(set.directions.begin(), set.directions.end(), t);
  if (it != set.directions.end()) {
    const auto k = static_cast<std::size_t>(it - set.directions.begin());
    set.DL[k] = reading;
    set.ml[k] = err;
  } else {
    set.directions.push_back(t);
    set.DL.push_back(reading);
    set.ml.push_back(err);
  }
}

}  // namespace

TplaneNetAdjust::TplaneNetAdjust() { initDefaults(); }

// The text lines go to the base class before the defaults are set.
TplaneNetAdjust::TplaneNetAdjust(const std::vector<std::string>& data) : TNetAdjust(data) {
  initDefaults();
}

// Defaults for a fresh object: a precision line in the net text overrides ma, msa and msb in
// startNetData, and prepareAdjust replaces priorUnitWeight and, for prior types 0 and -1, also
// ErrUnit.
void TplaneNetAdjust::initDefaults() {
  relativeD = false;
  priorUnitWeight = 1.8;
  ma = 1.8;
  msa = 2.0;
  msb = 2.0;
  // Limit on the largest coordinate correction of a round (solve reports it in mm); maxIterateTime
  // caps the number of rounds.
  maxIteratevalue = 2.0;
  maxIterateTime = 40;
  maxBLDVdiff = 0.2;
  maxHelmertIterateValue = 0.1;
  maxHelmertIterateTime = 20;
  distAverage = true;
  K_sa = 1.0;
  // Type 0 takes the direction error ma as the prior unit weight, -1 takes the distance error at
  // 1000, and any other value is used as given.
  priorPrecisionType = 0.0;
  ErrUnit = "(秒)\"";
}

// Only parses and reports, leaving every member unchanged; notes come before errors in the result.
std::vector<std::string> TplaneNetAdjust::checkNetText(const std::vector<std::string>& lines) {
  const planeNetText net = readPlaneNetText(lines);
  std::vector<std::string> out;
  for (const TinputError& e : net.notes) out.push_back(planeNetErrorLine(e));
  for (const TinputError& e : net.errors) out.push_back(planeNetErrorLine(e));
  return out;
}

// distWeightType 1 selects the form outinfo labels "A+BS", and any other value selects the root of
// summed squares; msa and msb are the two terms.
double TplaneNetAdjust::distanceError(double s) const {
  return distPrecision(distWeightType == 1, msa, msb, s);
}

coor_2 TplaneNetAdjust::pointCoor(int i) const {
  // An index out of range, including the negative index of an unregistered point, gives a NaN pair
  // rather than reading outside the matrix.
  if (i < 0 || static_cast<std::size_t>(2 * i + 1) >= approximateCoor.rows()) return {kNaN, kNaN};
  return {approximateCoor[2 * i][0], approximateCoor[2 * i + 1][0]};
}

bool TplaneNetAdjust::saveNetResult(const std::string& path, std::string& error) const {
  const auto n = static_cast<std::size_t>(pntSum);
  const auto u = 2 * static_cast<std::size_t>(sumunknownpoint);
  // Gives up before allocating when the full cofactor matrix of the unknowns is not available.
  if (!fullQxxAvailable()) {
    error = fullQxxTooLargeText(u);
    return false;
  }
  // The matrix spans all points, but only the leading block of the unknowns is filled; rows and
  // columns of known points stay zero.
  twoarray q(2 * n, 2 * n);
  for (std::size_t i = 0; i < u; ++i)
    for (std::size_t j = 0; j < u; ++j) q[i][j] = qxx(i, j);
  const std::vector<std::string> names(netPnts.begin(), netPnts.begin() + pntSum);
  std::vector<coor_2> coords;
  for (int i = 0; i < pntSum; ++i) coords.push_back(pointCoor(i));
  return savePlaneNetResult(path, names, coords, postUnitWeight, q, error);
}

void TplaneNetAdjust::useNetText(planeNetText text) {
  // The next buildPnt consumes the given text instead of parsing surveydata again.
  given_ = std::make_shared<const planeNetText>(std::move(text));
}

void TplaneNetAdjust::buildPnt() {
  clearNetPnts();
  sumunknownpoint = 0;
  unknwnsum = 0;
  // Takes the given text if there is one, else parses surveydata; text_ then keeps it so that
  // readNetData sees the same parse.
  text_ = given_ ? std::move(given_)
                 : std::make_shared<const planeNetText>(readPlaneNetText(surveydata));
  given_.reset();
  const planeNetText& net = *text_;
  // Parse errors stop here with adjustDataInsufficient, before any point is registered.
  if (!net.errors.empty()) {
    // The check's lines are the reason the network cannot be adjusted: show them.
    std::vector<std::string> lines{"平面网观测数据检查发现错误，无法平差:"};
    for (const TinputError& e : net.errors) lines.push_back(planeNetErrorLine(e));
    adjustStatus = adjustDataInsufficient;
    addErrorLines(lines);
    return;
  }
  // Only the points that take part in the adjustment: stations and targets of direction sets
  // with two or more directions, of distances and of azimuths.
  const std::size_t lastSet = lastDirectionBlock(net);
  for (std::size_t i = 0; i < net.blocks.size(); ++i) {
    const planeTextBlock& b = net.blocks[i];
    // The last direction block keeps its set even with a single direction, the same rule
    // readNetData applies, so every direction point registered here is also used there.
    const bool withDirections = directionTargets(b).size() >= 2 || i == lastSet;
    for (const auto& o : b.obs) {
      // 'B' lines register no points; their points must come in through other observations.
      if ((o.code == 'L' && withDirections) || o.code == 'S' || o.code == 'A') {
        addNetPnt(b.station);
        addNetPnt(o.target);
      }
    }
  }
  std::vector<std::string> known;
  for (const auto& k : net.known) known.push_back(k.name);
  // setKnownPoints returns how many registered points are unknown; known points are numbered after
  // them, which the tests i >= sumunknownpoint elsewhere rely on.
  sumunknownpoint = setKnownPoints(known);
  unknwnsum = 2 * sumunknownpoint;
}

void TplaneNetAdjust::startNetData(const planeNetText& net) {
  if (net.hasPrecision) {
    ma = net.ma;
    msa = net.msa;
    msb = net.msb;
  }
  // Each observation container is emptied, so a repeated prepare starts from nothing.
  directionData.clear();
  distanceData = {};
  distanceData.sorted = distAverage;
  AzimuthData = {};
  BesideData.clear();
  // Every coordinate starts as NaN; only known points that the network uses get values here, and
  // the rest come from calApproxiteCoor.
  approximateCoor = twoarray(2 * static_cast<std::size_t>(pntSum), 1, kNaN);
  for (const auto& k : net.known) {
    const int i = pntIndex(k.name);
    if (i < sumunknownpoint) continue;  // not used by any observation (or not a network point)
    approximateCoor[2 * i][0] = k.x;
    approximateCoor[2 * i + 1][0] = k.y;
  }
  // Lines are counted before reserving, so the vectors do not reallocate while readNetData fills
  // them; readNetData also sizes its line map from this capacity.
  std::size_t distances = 0, azimuths = 0;
  for (const planeTextBlock& b : net.blocks)
    for (const auto& o : b.obs) {
      distances += o.code == 'S' ? 1 : 0;
      azimuths += o.code == 'A' ? 1 : 0;
    }
  distanceData.distLines.reserve(distances);
  distanceData.distSurveys.reserve(distances);
  AzimuthData.azimlines.reserve(azimuths);
  AzimuthData.azimuthSurveys.reserve(azimuths);
}

void TplaneNetAdjust::addDistance(int st, int t, double d, double e, lineRows& averagedRow) {
  // Without averaging, each measurement is a row of its own, {distance, error}.
  if (!distAverage) {
    distanceData.distLines.push_back({st, t});
    distanceData.distSurveys.push_back({d, e});
    return;
  }
  // The line keeps the way round it was first measured (its station first), whatever the order
  // of the points' numbers; a measurement from either end joins it.
  const pairsPoint key{st, t};
  // Fixed distances are conditions and never averaged with measurements.
  std::size_t found = distanceData.distLines.size();
  // Only measured lines (error above zero, which also excludes NaN) enter the map, so a fixed
  // distance always starts a new row, and a later measurement of that line joins the first
  // measured row instead.
  if (e > 0.0) {
    const auto lo = static_cast<std::uint32_t>(std::min(st, t));
    const auto hi = static_cast<std::uint32_t>(std::max(st, t));
    // The key packs the larger number above the smaller one, e.g. points 3 and 7 give (7<<32)|3
    // from either end; a new key stores the index the row is about to take.
    const auto [it, added] =
        averagedRow.try_emplace((static_cast<std::uint64_t>(hi) << 32) | lo, found);
    if (!added) found = it->second;
  }
  if (found == distanceData.distLines.size()) {
    distanceData.distLines.push_back(key);
    // A new row is {mean, mean error, d1, e1, 0, 0}: the zero pair is a free slot for a second
    // measurement, such as the return leg of a line measured from both ends.
    distanceData.distSurveys.push_back({d, e, d, e, 0.0, 0.0});
    return;
  }
  onearray& row = distanceData.distSurveys[found];
  // Fills the free slot while it is still empty and appends a pair otherwise, so a row holds 6
  // values for one or two measurements and 2 + 2m for m measurements beyond that.
  if (row.size() == 6 && row[4] == 0.0 && row[5] == 0.0) {
    row[4] = d;
    row[5] = e;
  } else {
    row.push_back(d);
    row.push_back(e);
  }
  // Weighted mean of every measurement of the line.
  double sw = 0.0, swd = 0.0;
  for (std::size_t k = 2; k + 1 < row.size(); k += 2) {
    // Pairs whose error is not above zero, such as the unused slot, carry no weight.
    if (!(row[k + 1] > 0.0)) continue;
    const double w = 1.0 / (row[k + 1] * row[k + 1]);
    sw += w;
    swd += w * row[k];
  }
  // E.g. 100.000 and 100.004, both with error 2, get weight 0.25 each, giving a mean of 100.002
  // and a mean error of 1/√0.5 ≈ 1.414.
  row[0] = swd / sw;
  row[1] = 1.0 / std::sqrt(sw);
}

void TplaneNetAdjust::readNetData() {
  // The text buildPnt has just read (released at the end, so that a later call without
  // buildPnt reads surveydata as it then is).
  const std::shared_ptr<const planeNetText> text =
      text_ ? std::move(text_) : std::make_shared<const planeNetText>(readPlaneNetText(surveydata));
  text_.reset();
  const planeNetText& net = *text;
  startNetData(net);

  // Per line (the pair of point numbers either way round) the row its measurements are averaged
  // in: the first row of the line that is not fixed.
  lineRows averagedRow;
  // Reserves one map entry per distance line counted by startNetData.
  if (distAverage) averagedRow.reserve(distanceData.distLines.capacity());
  const std::size_t lastSet = lastDirectionBlock(net);
  for (std::size_t bi = 0; bi < net.blocks.size(); ++bi) {
    const planeTextBlock& b = net.blocks[bi];
    const int st = pntIndex(b.station);
    Directiondata set;
    set.stationID = st;
    for (const auto& o : b.obs) {
      const int t = pntIndex(o.target);
      // Observations with a point that is not registered (negative index) are ignored, which
      // matches the points buildPnt left out.
      const bool onLine = st >= 0 && t >= 0;
      if (o.code == 'L' && onLine) {
        // Readings are converted from d.ms to radians; a reading without an error of its own takes
        // ma.
        addReading(set, t, dms2rad(o.value), o.hasError ? o.error : ma);
      } else if (o.code == 'S' && onLine) {
        // A distance without its own error gets one from distanceError, so it stays a measurement
        // and never becomes a fixed line.
        addDistance(st, t, o.value, o.hasError ? o.error : distanceError(o.value), averagedRow);
      } else if (o.code == 'A' && onLine) {
        AzimuthData.azimlines.push_back({st, t});
        // An azimuth without an error gets 0, which turns it into a fixed azimuth, that is, a
        // condition in countObservations and in the design.
        AzimuthData.azimuthSurveys.push_back({dms2rad(o.value), o.hasError ? o.error : 0.0});
      } else if (o.code == 'B') {
        // Indices are stored even when negative; the third point is named by the line's value
        // text.
        BesideData.push_back({st, t, pntIndex(o.valueText)});
      }
    }
    // Every block with directions is a direction set of its own, also when its station has
    // opened a block before. A set with a single direction is dropped when another set follows
    // (it has nothing to orient); the last set of the text is kept whatever its size.
    if (st >= 0 && !set.directions.empty() && (set.directions.size() >= 2 || bi == lastSet))
      directionData.push_back(std::move(set));
  }
}

// Observed and fixed lines are told apart by the error in column 1: above zero means observed.
bool TplaneNetAdjust::countObservations() {
  sumbear = static_cast<int>(directionData.size());
  auto count = [&]() {
    sumdirection = 0;
    for (const auto& s : directionData) sumdirection += static_cast<int>(s.directions.size());
    sumdistance = sumknowndist = 0;
    for (const auto& r : distanceData.distSurveys) (r[1] > 0.0 ? sumdistance : sumknowndist)++;
    sumazimuth = sumknownazim = 0;
    for (const auto& r : AzimuthData.azimuthSurveys) (r[1] > 0.0 ? sumazimuth : sumknownazim)++;
  };
  count();
  const int knownPoints = pntSum - sumunknownpoint;
  // With no known point the network has no datum.
  if (knownPoints == 0) {
    adjustStatus = adjustDataInsufficient;
    addErrorLine("没有已知点坐标，起算数据不足。");
    return false;
  }
  if (knownPoints == 1) {
    if (sumazimuth + sumknownazim == 0) {
      adjustStatus = adjustDataInsufficient;
      addErrorLine("只有一个已知坐标，没有已知方位，起算数据不足。");
      return false;
    }
    // With one known point and only observed azimuths, the first azimuth row's error is set to 0,
    // making it fixed so that it supplies the orientation, and the counts are taken again.
    if (sumknownazim == 0) {
      AzimuthData.azimuthSurveys[0][1] = 0.0;
      count();
    }
  }
  // Fixed distances and azimuths count as conditions, not as observations.
  surveySum = sumdirection + sumdistance + sumazimuth;
  conditionSum = sumknowndist + sumknownazim;
  return true;
}

// Returns the number of points that could not be placed; prepareAdjust fails when there is any.
int TplaneNetAdjust::calApproxiteCoor() {
  std::vector<coor_2> coor(pntSum);
  std::vector<bool> known(pntSum, false);
  for (int i = 0; i < pntSum; ++i) {
    known[i] = i >= sumunknownpoint;
    coor[i] = pointCoor(i);
  }
  std::vector<approxDirectionSet> sets;
  for (const auto& s : directionData) sets.push_back({s.stationID, s.directions, s.DL});
  std::vector<approxLine> dists, azims;
  for (std::size_t i = 0; i < distanceData.distLines.size(); ++i)
    dists.push_back({distanceData.distLines[i].this_, distanceData.distLines[i].that,
                     distanceData.distSurveys[i][0]});
  for (std::size_t i = 0; i < AzimuthData.azimlines.size(); ++i)
    azims.push_back({AzimuthData.azimlines[i].this_, AzimuthData.azimlines[i].that,
                     AzimuthData.azimuthSurveys[i][0]});
  const approxResult r = planeApproxCoor(coor, known, sets, dists, azims);
  for (int i = 0; i < pntSum; ++i) {
    // Points that could not be placed stay undefined, never (0, 0).
    approximateCoor[2 * i][0] = r.coor[i].x;
    approximateCoor[2 * i + 1][0] = r.coor[i].y;
  }
  if (!r.missing.empty()) {
    adjustStatus = adjustDataInsufficient;
    std::vector<std::string> lines{"有不能计算出近似坐标的点:"};
    for (int i : r.missing) lines.push_back(netPnts[i]);
    addErrorLines(lines);
  }
  return static_cast<int>(r.missing.size());
}

// Writes rows of the design: into a dense block's row, or, for a large network, into one
// reused row of t that is moved out into a sparse row, leaving it zero again.
struct TplaneNetAdjust::designWriter {
  // In sparse mode scratch holds one entry per design column; in dense mode it stays empty.
  bool sparse = false;
  int u = 0;  // unknown points
  std::vector<double> scratch;

  // Starts a sparse row and moves the coordinate columns of from and to out of scratch, zeroing
  // them so the next row starts clean. Known points (index u or more) and negative indices have no
  // columns, and a point given twice is harvested only once.
  void harvest(TsparseRows& m, int from, int to) {
    m.startRow();
    for (int pnt : {from, to}) {
      if (pnt < 0 || pnt >= u || (pnt == to && to == from)) continue;
      for (std::size_t k = 0; k < 2; ++k) {
        const std::size_t c = 2 * static_cast<std::size_t>(pnt) + k;
        m.add(c, scratch[c]);
        scratch[c] = 0.0;
      }
    }
  }
  void azimuthRow(twoarray& m, std::size_t r, int from, int to, const tdistance_azimuth& da,
                  TsparseRows& sm) {
    if (!sparse) return plane_linear::azimuthRow(m[r], from, to, u, da);
    plane_linear::azimuthRow(scratch.data(), from, to, u, da);
    harvest(sm, from, to);
  }
  void distanceRow(twoarray& m, std::size_t r, int from, int to, const tdistance_azimuth& da,
                   TsparseRows& sm) {
    if (!sparse) return plane_linear::distanceRow(m[r], from, to, u, da);
    plane_linear::distanceRow(scratch.data(), from, to, u, da);
    harvest(sm, from, to);
  }
};

TplaneNetAdjust::designSizes TplaneNetAdjust::sizeDesignBlocks() {
  designSizes z;
  // Two columns per unknown point, plus one orientation unknown per direction set.
  z.t = 2 * static_cast<std::size_t>(sumunknownpoint) + directionData.size();
  for (const auto& s : directionData) z.nL += s.directions.size();
  for (const auto& r : distanceData.distSurveys) (r[1] > 0.0 ? z.nS : z.cS)++;
  for (const auto& r : AzimuthData.azimuthSurveys) (r[1] > 0.0 ? z.nA : z.cA)++;

  // A large network writes its coefficients as rows of non-zeros straight into Bsparse and
  // Asparse (rows in the same order as the dense blocks below), the dense blocks then have no
  // columns.
  z.sparse = useSparseDesign(z.t);
  // In sparse mode the dense blocks keep their rows for L and W but have zero columns.
  const std::size_t tc = z.sparse ? 0 : z.t;
  Bsparse.clear(z.t);
  Asparse.clear(z.t);
  Bl = twoarray(z.nL, tc);
  Ll = twoarray(z.nL, 1);
  Bs = twoarray(z.nS, tc);
  Ls = twoarray(z.nS, 1);
  Ba = twoarray(z.nA, tc);
  La = twoarray(z.nA, 1);
  Cs = twoarray(z.cS, tc);
  Wcs = twoarray(z.cS, 1);
  Ca = twoarray(z.cA, tc);
  Wca = twoarray(z.cA, 1);
  // Variance blocks are built only while needBuildDt is set, which prepareAdjust does for its
  // first build; later builds in adjust leave Dt as prepare made it.
  if (needBuildDt) {
    Dtl = twoarray(z.nL, 1);
    Dts = twoarray(z.nS, 1);
    Dta = twoarray(z.nA, 1);
  }
  return z;
}

bool TplaneNetAdjust::lineFromCoor(int from, int to, tdistance_azimuth& da) {
  da = inverseCoor(pointCoor(from), pointCoor(to));
  // Rejects a zero, NaN or infinite length and sets adjustComputeError, so the callers stop.
  if (da.distance > 0.0 && std::isfinite(da.distance)) return true;
  adjustStatus = adjustComputeError;
  addErrorLine(netPnts[from] + "与" + netPnts[to] + "的坐标相同或无效，无法组成误差方程。");
  return false;
}

bool TplaneNetAdjust::directionRows(designWriter& dw) {
  const std::size_t zcol = 2 * static_cast<std::size_t>(sumunknownpoint);
  // r runs through all sets in turn; set j's orientation unknown sits in column 2u+j.
  std::size_t r = 0;
  for (std::size_t j = 0; j < directionData.size(); ++j) {
    const auto& s = directionData[j];
    tdistance_azimuth first;
    if (!lineFromCoor(s.stationID, s.directions[0], first)) return false;
    // Approximate orientation: the azimuth to the first target less its reading.
    const double z0 = first.azimuth - s.DL[0];
    for (std::size_t k = 0; k < s.directions.size(); ++k, ++r) {
      tdistance_azimuth da;
      if (!lineFromCoor(s.stationID, s.directions[k], da)) return false;
      // In sparse mode azimuthRow starts the row, so the orientation coefficient added next lands
      // in that same row; these two calls must stay in this order.
      dw.azimuthRow(Bl, r, s.stationID, s.directions[k], da, Bsparse);
      if (dw.sparse)
        Bsparse.add(zcol + j, -kRho);
      else
        Bl[r][zcol + j] = -kRho;
      // The misclosure between the oriented reading and the computed azimuth; for the first target
      // it compares that azimuth with itself.
      Ll[r][0] = plane_linear::angleTerm(z0 + s.DL[k], da.azimuth);
      if (needBuildDt) Dtl[r][0] = s.ml[k] * s.ml[k];
    }
  }
  return true;
}

// Observed rows go into Bs and Bsparse, after the direction rows; fixed rows go into Cs and
// Asparse. Separate counters keep each block's rows contiguous.
bool TplaneNetAdjust::distanceRows(designWriter& dw) {
  std::size_t rs = 0, rc = 0;
  for (std::size_t i = 0; i < distanceData.distLines.size(); ++i) {
    const auto& p = distanceData.distLines[i];
    const auto& row = distanceData.distSurveys[i];
    tdistance_azimuth da;
    if (!lineFromCoor(p.this_, p.that, da)) return false;
    if (row[1] > 0.0) {
      dw.distanceRow(Bs, rs, p.this_, p.that, da, Bsparse);
      Ls[rs][0] = plane_linear::distanceTerm(row[0], da.distance);
      if (needBuildDt) Dts[rs][0] = row[1] * row[1];
      ++rs;
    } else {
      dw.distanceRow(Cs, rc, p.this_, p.that, da, Asparse);
      Wcs[rc][0] = plane_linear::distanceTerm(row[0], da.distance);
      ++rc;
    }
  }
  return true;
}

// The same split as for distances; Asparse continues after the fixed distances, so its rows match
// the order of Wa.
bool TplaneNetAdjust::azimuthRows(designWriter& dw) {
  std::size_t ra = 0, rc = 0;
  for (std::size_t i = 0; i < AzimuthData.azimlines.size(); ++i) {
    const auto& p = AzimuthData.azimlines[i];
    const auto& row = AzimuthData.azimuthSurveys[i];
    tdistance_azimuth da;
    if (!lineFromCoor(p.this_, p.that, da)) return false;
    const double w = plane_linear::angleTerm(row[0], da.azimuth);
    if (row[1] > 0.0) {
      dw.azimuthRow(Ba, ra, p.this_, p.that, da, Bsparse);
      La[ra][0] = w;
      if (needBuildDt) Dta[ra][0] = row[1] * row[1];
      ++ra;
    } else {
      dw.azimuthRow(Ca, rc, p.this_, p.that, da, Asparse);
      Wca[rc][0] = w;
      ++rc;
    }
  }
  return true;
}

void TplaneNetAdjust::stackDesignBlocks(const designSizes& z) {
  // B, L and Dt are stacked as directions, distances, azimuths; A and W are stacked as fixed
  // distances, then fixed azimuths.
  const std::size_t nL = z.nL, nS = z.nS, n = z.nL + z.nS + z.nA, nc = z.cS + z.cA;
  // The blocks are copied into place (a large network's B is tens of megabytes).
  auto place = [](twoarray& dst, const twoarray& src, std::size_t row) {
    // Copies only the overlapping columns, so a zero-column sparse block copies nothing into Bt.
    const std::size_t w = std::min(src.cols(), dst.cols());
    for (std::size_t i = 0; i < src.rows() && row + i < dst.rows(); ++i)
      std::copy(src[i], src[i] + w, dst[row + i]);
  };
  if (z.sparse) {
    Bt = twoarray();
  } else {
    Bt = twoarray(n, z.t);
    place(Bt, Bl, 0);
    place(Bt, Bs, nL);
    place(Bt, Ba, nL + nS);
  }
  Lt = twoarray(n, 1);
  place(Lt, Ll, 0);
  place(Lt, Ls, nL);
  place(Lt, La, nL + nS);
  if (needBuildDt) {
    Dt = twoarray(n, n > 0 ? 1 : 0);  // uncorrelated: the variances alone
    for (std::size_t i = 0; i < nL; ++i) Dt[i][0] = Dtl[i][0];
    for (std::size_t i = 0; i < nS; ++i) Dt[nL + i][0] = Dts[i][0];
    for (std::size_t i = 0; i < z.nA; ++i) Dt[nL + nS + i][0] = Dta[i][0];
  }
  // In sparse mode the condition coefficients are already in Asparse, and only W is stacked.
  if (nc > 0 && z.sparse) {
    At = twoarray();
    Wa = putBlock(putBlock(twoarray(nc, 1), Wcs, 0, 0), Wca, z.cS, 0);
  } else if (nc > 0) {
    At = putBlock(putBlock(twoarray(nc, z.t), Cs, 0, 0), Ca, z.cS, 0);
    Wa = putBlock(putBlock(twoarray(nc, 1), Wcs, 0, 0), Wca, z.cS, 0);
  } else {
    At = twoarray();
    Wa = twoarray();
  }
}

// The design from the current coordinates: the direction, distance and azimuth rows (observed
// ones into B and L, fixed ones into the conditions A and W), then stacked.
void TplaneNetAdjust::buildBDL() {
  const designSizes z = sizeDesignBlocks();
  designWriter dw;
  dw.sparse = z.sparse;
  dw.u = sumunknownpoint;
  dw.scratch.assign(z.sparse ? z.t : 0, 0.0);
  // A failing row step skips the stacking and leaves the blocks part-written; adjustStatus carries
  // the failure.
  if (!directionRows(dw) || !distanceRows(dw) || !azimuthRows(dw)) return;
  stackDesignBlocks(z);
}

void TplaneNetAdjust::prepareAdjust() {
  // Each step stops at the first failure, and prepared becomes true only at the very end.
  prepared = false;
  adjustStatus = adjustNotDone;
  try {
    buildPnt();
    if (adjustStatus < 0) return;
    readNetData();
    if (adjustStatus < 0) return;
    if (!countObservations()) return;
    // Any point without approximate coordinates fails the preparation.
    if (calApproxiteCoor() >= 1) {
      adjustStatus = adjustDataInsufficient;
      return;
    }
    adjustStatus = adjustNotDone;
    // Keeps the starting coordinates, so adjust can report the total correction.
    preparedCoor_ = approximateCoor;
    if (priorPrecisionType == 0.0) {
      priorUnitWeight = ma;
      ErrUnit = "\"";
    } else if (priorPrecisionType == -1.0) {
      // E.g. a distance error of 3 at 1000 gives 3·206264.8/1e6 ≈ 0.62.
      priorUnitWeight = distanceError(1000.0) * (kSecondsPerRadian / 1e6);
      ErrUnit = "mm";
    } else {
      priorUnitWeight = priorPrecisionType;
    }
    // With Helmert balancing, the prior unit weight is at least ma.
    if (HelmertIterate) priorUnitWeight = std::max(ma, priorUnitWeight);
    // Only this build writes the variance blocks.
    needBuildDt = true;
    buildBDL();
    needBuildDt = false;
    if (adjustStatus < 0) return;
    prepared = true;
  } catch (const std::bad_alloc&) {
    needBuildDt = false;
    adjustStatus = adjustComputeError;
    addErrorLine(kLineOutOfMemory);
  } catch (const std::exception&) {
    needBuildDt = false;
    adjustStatus = adjustComputeError;
    addErrorLine("平差准备过程中出现错误，平差中止。");
  }
}

bool TplaneNetAdjust::buildPlaneWeights() {
  const std::size_t n = Dt.rows();
  const std::size_t nL = static_cast<std::size_t>(sumdirection);
  const std::size_t nS = static_cast<std::size_t>(sumdistance);
  const double s2 = priorUnitWeight * priorUnitWeight;
  // "!(x > 0.0)" also catches NaN.
  if (!std::isfinite(s2) || !(s2 > 0.0) || !std::isfinite(K_sa) || !(K_sa > 0.0)) {
    adjustStatus = adjustComputeError;
    addErrorLine("验前单位权中误差或边角权比无效，无法定权。");
    return false;
  }
  Pt = twoarray(n, n > 0 ? 1 : 0);
  for (std::size_t i = 0; i < n; ++i) {
    const double d = variance(i);
    if (!std::isfinite(d) || !(d > 0.0)) {
      adjustStatus = adjustComputeError;
      addErrorLine(ReadableInputData(static_cast<int>(i)) + "的方差不大于0或无效，无法定权。");
      return false;
    }
    // By the stacking order, rows nL to nL+nS are distances, and only they are scaled by K_sa.
    const bool distance = i >= nL && i < nL + nS;
    // E.g. s2 = 3.24 with a direction variance of 3.24 gives weight 1; a distance variance of 4
    // with K_sa 1 gives 0.81.
    Pt[i][0] = (distance ? s2 * K_sa : s2) / d;
  }
  return true;
}

bool TplaneNetAdjust::ask(planeQuestion q, const std::string& text) {
  // Without a callback every question is answered no.
  return askUser ? askUser(q, text) : false;
}

void TplaneNetAdjust::applyCorrections() {
  for (int i = 0; i < sumunknownpoint; ++i) {
    // Xt holds corrections in mm, hence the division by 1000; known points are never moved.
    approximateCoor[2 * i][0] += Xt[2 * i][0] / 1000.0;
    approximateCoor[2 * i + 1][0] += Xt[2 * i + 1][0] / 1000.0;
  }
}

// For each kind, σ² = vᵀPv / (n − tr), summed over that kind's rows; it is NaN when the
// denominator is not above 1e-9, that is, when the kind has no redundancy.
void TplaneNetAdjust::helmertEstimates(double& sL, double& sS) const {
  const std::size_t nL = static_cast<std::size_t>(sumdirection);
  const std::size_t nS = static_cast<std::size_t>(sumdistance);
  auto part = [&](std::size_t from, std::size_t count) {
    double vpv = 0.0, tr = 0.0;
    std::vector<std::pair<std::size_t, double>> nz;
    for (std::size_t i = from; i < from + count; ++i) {
      const double p = weight(i);
      vpv += p * Vt[i][0] * Vt[i][0];
      // p·bᵢᵀ·Q·bᵢ summed gives tr(Bᵀ·P·B·Q); a row has at most five coefficients.
      designRow(i, nz);
      double bqb = 0.0;
      for (const auto& [a, ba] : nz)
        for (const auto& [b, bb] : nz) bqb += ba * qxx(a, b) * bb;
      tr += p * bqb;
    }
    const double den = static_cast<double>(count) - tr;
    return den > 1e-9 ? vpv / den : kNaN;
  };
  // Directions come first, distances follow; azimuth rows get no estimate.
  sL = part(0, nL);
  sS = part(nL, nS);
}

void TplaneNetAdjust::adjust() {
  coordinateRounds = 0;
  helmertRounds = 0;
  coordinatesConverged = false;
  // Prepares on demand; a failed preparation ends the call.
  if (!prepared) prepareAdjust();
  if (adjustStatus < 0 || !prepared) return;
  try {
    plane_linear::roundLimits lim;
    lim.coordLimit = maxIteratevalue;
    lim.coordRounds = maxIterateTime;
    lim.helmertLimit = maxHelmertIterateValue;
    lim.helmertRounds = maxHelmertIterateTime;
    lim.helmertQuestionNamesRoundsMade = true;
    bool designFresh = false;  // the design of the weight round is that of the coordinates
    plane_linear::roundSteps steps;
    // weigh rebuilds the design at the current coordinates and then the weights; designFresh lets
    // the next solve skip a second rebuild.
    steps.weigh = [&] {
      buildBDL();
      designFresh = true;
      return adjustStatus >= 0 && buildPlaneWeights();
    };
    // solve reports the largest absolute coordinate correction in mm, leaving out the orientation
    // unknowns.
    steps.solve = [&](double& m) {
      if (!designFresh) {
        buildBDL();
        if (adjustStatus < 0) return false;
      }
      designFresh = false;
      adjustData();
      if (adjustStatus < 0) return false;
      m = 0.0;
      for (int i = 0; i < 2 * sumunknownpoint; ++i) m = std::max(m, std::fabs(Xt[i][0]));
      return true;
    };
    steps.apply = [&] { applyCorrections(); };
    steps.roundsEnded = [&](bool converged, double m) {
      coordinatesConverged = converged;
      if (!converged)
        runInfo.push_back("坐标迭代未收敛(最后一次坐标差" + fmtNum(10, 4, m) +
                          "mm)，采用最后一次迭代的结果。");
    };
    steps.balance = [&] {
      // Balancing needs Helmert mode, at least one degree of freedom, and both directions and
      // distances.
      return HelmertIterate && freedoms >= 1 && sumdirection > 0 && sumdistance > 0;
    };
    steps.estimate = [&](double& sL, double& sS) {
      sL = sS = kNaN;
      helmertEstimates(sL, sS);
      if (!(std::isfinite(sL) && std::isfinite(sS) && sL > 0.0 && sS > 0.0)) {
        // No redundancy in one kind, or residuals of zero: nothing to balance.
        runInfo.push_back("赫尔默特方差估计无法进行(方差估值不大于0)，边角权比保持不变。");
        if (std::isfinite(sL)) segma_L = sL;
        if (std::isfinite(sS)) segma_S = sS;
        return false;
      }
      segma_L = sL;
      segma_S = sS;
      return true;
    };
    // Scales the distance weight ratio; the weights change at the next weigh.
    steps.reweigh = [&](double f) { K_sa *= f; };
    steps.ask = [this](planeQuestion q, const std::string& text) { return ask(q, text); };
    const plane_linear::roundsEnd end =
        plane_linear::runRounds(lim, steps, coordinateRounds, helmertRounds);
    // Any end other than done leaves Xt as the last round left it.
    if (end == plane_linear::roundsEnd::declined) adjustStatus = adjustStoppedByUser;
    if (end != plane_linear::roundsEnd::done) return;
    // After success Xt is replaced by the total shift since preparation, in mm, rather than the
    // last round's correction.
    if (adjustStatus > 0 && preparedCoor_.rows() == approximateCoor.rows())
      for (int i = 0; i < 2 * sumunknownpoint; ++i)
        Xt[i][0] = (approximateCoor[i][0] - preparedCoor_[i][0]) * 1000.0;
  } catch (const std::bad_alloc&) {
    adjustStatus = adjustComputeError;
    addErrorLine(kLineOutOfMemory);
  } catch (const std::exception&) {
    adjustStatus = adjustComputeError;
    addErrorLine("平差计算过程中出现错误，平差中止。");
  }
}

TobsLayout TplaneNetAdjust::obsLayout() const {
  // Directions and azimuths in seconds, distances and coordinate unknowns in mm; the
  // orientation unknowns after the points are no point shift.
  TobsLayout l;
  const std::size_t nL = static_cast<std::size_t>(std::max(sumdirection, 0));
  const std::size_t nS = static_cast<std::size_t>(std::max(sumdistance, 0));
  // The counts are captured by value, so the unit depends only on the row's position at the time
  // of the call.
  l.obsUnit = [nL, nS](std::size_t i) { return std::string(i >= nL && i < nL + nS ? "mm" : "\""); };
  l.pointUnknowns = 2 * static_cast<std::size_t>(std::max(sumunknownpoint, 0));
  l.perPoint = 2;
  l.extUnit = "mm";
  return l;
}

// Walks the stacked observation order; fixed lines are skipped because they are not observations.
// E.g. with sets of 3 and 4 directions, index 5 gives the second set's third direction.
std::string TplaneNetAdjust::ReadableInputData(int dataindex) {
  if (dataindex < 0) return "未知数据";
  int k = dataindex;
  for (const auto& s : directionData) {
    if (k < static_cast<int>(s.directions.size()))
      return netPnts[s.stationID] + "→" + netPnts[s.directions[k]] +
             "的方向值:" + fmtNum(12, 6, rad2dms(s.DL[k]));
    k -= static_cast<int>(s.directions.size());
  }
  for (std::size_t i = 0; i < distanceData.distLines.size(); ++i) {
    if (!(distanceData.distSurveys[i][1] > 0.0)) continue;
    if (k-- == 0)
      return netPnts[distanceData.distLines[i].this_] + "→" +
             netPnts[distanceData.distLines[i].that] +
             "的距离:" + fmtNum(12, 4, distanceData.distSurveys[i][0]);
  }
  for (std::size_t i = 0; i < AzimuthData.azimlines.size(); ++i) {
    if (!(AzimuthData.azimuthSurveys[i][1] > 0.0)) continue;
    if (k-- == 0)
      return netPnts[AzimuthData.azimlines[i].this_] + "→" +
             netPnts[AzimuthData.azimlines[i].that] +
             "的方位:" + fmtNum(12, 6, rad2dms(AzimuthData.azimuthSurveys[i][0]));
  }
  return "未知数据";
}

void TplaneNetAdjust::outinfo() {
  runInfo.push_back("控制点总数:" + intText(pntSum) + " = 未知点数:" + intText(sumunknownpoint) +
                    " + 已知点数:" + intText(pntSum - sumunknownpoint));
  runInfo.push_back("方向观测测站数:" + intText(sumbear) +
                    ",方向观测总数:" + intText(sumdirection));
  std::string s = "距离观测总数:" + intText(sumdistance);
  if (sumknowndist > 0) s += ",已知距离总数:" + intText(sumknowndist);
  runInfo.push_back(s);
  if (sumazimuth + sumknownazim > 0) {
    s.clear();
    if (sumazimuth > 0) s += "方位观测总数：" + intText(sumazimuth);
    if (sumknownazim > 0) {
      if (!s.empty()) s += ",";
      s += "已知方位总数:" + intText(sumknownazim);
    }
    runInfo.push_back(s);
  }
  if (sumdistance > 0) {
    s = "距离定权方式:";
    s += distWeightType == 1 ? "A+BS" : "√[A×A+BS×BS])";
    if (distAverage) s += ",往返观测距离先平差";
    runInfo.push_back(s);
  }
  // -1 selects the distance error, any other non-zero value a given value, and 0 the direction
  // error.
  const char* prior = priorPrecisionType == -1.0  ? "距离标称误差(1km)"
                      : priorPrecisionType != 0.0 ? "指定值"
                                                  : "方向观测中误差";
  runInfo.push_back(std::string("先验权中误差按") + prior + "确定。");
  if (HelmertIterate)
    runInfo.push_back("边角观测值按赫尔默特方差估计方法进行匹配,边角方差之差的限差为" +
                      fmtNum(12, 2, maxHelmertIterateValue) + "%," + "方向观测值方差σ2ll=" +
                      fmtNum(12, 4, segma_L) + "，距离观测值方差σ2ss=" + fmtNum(12, 4, segma_S));
  // The base class lines come after the plane network's own lines.
  TNetAdjust::outinfo();
}

}  // namespace kvt
