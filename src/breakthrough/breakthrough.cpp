/*
 * Computes the breakthrough error figures of a tunnel driven from two portals and simulates the
 * inside traverse stored in ADO_GT. The outside share comes either from approxLateralError or from
 * rigorousErrors, whose inputs are the 2×8 Jacobian from breakthroughJacobian and the 8×8 block
 * that portalCovariance takes from the network's Q. insideRemainder leaves Mi for the inside
 * share, and insideAnglePrecision turns Mi into an angle precision. To get the sums that precision
 * needs, simulateTraverse places the traverse rows, then traverseInfluence fills them and returns
 * ΣRx² and Σdy². Both of these expect rows in num order, as sortGtRows leaves them.
 */
#include "breakthrough/breakthrough.h"

#include <algorithm>
#include <cmath>

#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"

namespace kvt {

namespace {

bool finite(double v) { return std::isfinite(v); }

// Quadratic form w·D·wᵀ of the 2×2 matrix.
double quad2(const twoarray& D, double u0, double u1) {
  // The two off-diagonal entries are added rather than doubled, so D need not be symmetric.
  return u0 * u0 * D[0][0] + u0 * u1 * (D[0][1] + D[1][0]) + u1 * u1 * D[1][1];
}

// A NaN or a slightly negative variance left by rounding gives 0, not NaN.
double rootOrZero(double v) { return v > 0.0 ? std::sqrt(v) : 0.0; }

bool isCurve(const TelmRows& elm, double chainage) {
  // A chainage with no unit on the centre line counts as a straight.
  const auto unit = unitAtChainage(elm, chainage);
  return unit && unit->curvetype != Tcurvetype::beeline;
}

}  // namespace

std::optional<double> longestSight(double W, double c, double R) {
  if (!finite(W) || !finite(c) || !finite(R)) return std::nullopt;
  // Example with the defaults W = 8, c = 0.2, R = 1000: Ro = 1003.8 and Ri = 996.2, so Ro² − Ri² =
  // 7.6 · 2000 = 15200 and the sight is 2·√15200 ≈ 246.6 m.
  const double w = W / 2.0;
  const double Ro = R + w - c;
  const double Ri = R - w + c;
  // Ro > Ri holds exactly when c < W/2.
  if (!(Ri >= 0.0) || !(Ro > Ri)) return std::nullopt;
  return 2.0 * std::sqrt(Ro * Ro - Ri * Ri);
}

double approxLateralError(double LA, double thetaA, double LB, double thetaB, double alpha,
                          double mA, double mB, double mc) {
  // Dividing by ρ turns the arc seconds into radians, multiplying by the distance gives metres,
  // and the factor 1000 gives mm; the sine projects the portal-to-P line across the face.
  const double a = std::sin(thetaA - alpha) * mA / kSecondsPerRadian * LA * 1000.0;
  const double b = std::sin(alpha - thetaB) * mB / kSecondsPerRadian * LB * 1000.0;
  return std::sqrt(a * a + b * b + mc * mc);
}

coor_2 breakthroughDiscrepancy(const TportalPoints& reference, const TportalPoints& moved,
                               const coor_2& P) {
  // The distance and the angle from backsight to P are taken from the reference points and laid
  // off at the moved station from its moved backsight, so identical point sets give pa = pb = P
  // and a zero discrepancy.
  auto carried = [&](const coor_2& s0, const coor_2& b0, const coor_2& s, const coor_2& b) {
    const tdistance_azimuth toP = inverseCoor(s0, P);
    const double angle = toP.azimuth - inverseCoor(s0, b0).azimuth;
    const double az = inverseCoor(s, b).azimuth + angle;
    return coor_2{s.x + toP.distance * std::cos(az), s.y + toP.distance * std::sin(az)};
  };
  const coor_2 pa = carried(reference.A, reference.A2, moved.A, moved.A2);
  const coor_2 pb = carried(reference.B, reference.B2, moved.B, moved.B2);
  return {pb.x - pa.x, pb.y - pa.y};
}

twoarray breakthroughJacobian(const TportalPoints& pts, const coor_2& P) {
  const tdistance_azimuth ja = inverseCoor(pts.A, pts.A2);
  const tdistance_azimuth kb = inverseCoor(pts.B, pts.B2);
  // The azimuth to a coincident backsight has no derivative, so such input gives an empty matrix.
  if (!(ja.distance > 0.0) || !(kb.distance > 0.0)) return {};
  const double SA = ja.distance, J = ja.azimuth, SB = kb.distance, K = kb.azimuth;
  const double a = P.y - pts.A.y, b = P.x - pts.A.x, c = P.y - pts.B.y, d = P.x - pts.B.x;
  const double sJ = std::sin(J) / SA, cJ = std::cos(J) / SA;
  const double sK = std::sin(K) / SB, cK = std::cos(K) / SB;
  twoarray T(2, 8);
  // The entrance terms carry a −1 and the exit terms a +1 because the discrepancy is the exit
  // result minus the entrance result; a and c are the y offsets of P from A and from B, b and d
  // the x offsets.
  const double r0[8] = {a * sJ - 1.0, -a * cJ, -a * sJ, a * cJ,
                        1.0 - c * sK, c * cK,  c * sK,  -c * cK};
  const double r1[8] = {-b * sJ, b * cJ - 1.0, b * sJ,  -b * cJ,
                        d * sK,  1.0 - d * cK, -d * sK, d * cK};
  for (int j = 0; j < 8; ++j) {
    T[0][j] = r0[j];
    T[1][j] = r1[j];
  }
  return T;
}

twoarray portalCovariance(const twoarray& Q, int a, int a2, int b, int b2) {
  const int idx[4] = {a, a2, b, b2};
  // Point i must own both rows 2i and 2i + 1, in the rows and in the columns of Q.
  for (int i : idx)
    if (i < 0 || static_cast<std::size_t>(2 * i + 1) >= Q.rows() ||
        static_cast<std::size_t>(2 * i + 1) >= Q.cols())
      return {};
  twoarray Q8(8, 8);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) Q8[r][c] = Q[2 * idx[r / 2] + r % 2][2 * idx[c / 2] + c % 2];
  return Q8;
}

std::optional<TrigorousResult> rigorousErrors(const twoarray& T, const twoarray& Q8, double alpha) {
  if (T.rows() != 2 || T.cols() != 8 || Q8.rows() != 8 || Q8.cols() != 8) return std::nullopt;
  TrigorousResult r;
  r.D = twoarray(2, 2);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      double s = 0.0;
      for (int k = 0; k < 8; ++k)
        for (int l = 0; l < 8; ++l) s += T[i][k] * Q8[k][l] * T[j][l];
      r.D[i][j] = s;
    }
  // D is in m², so the root is in m and the factor 1000 gives mm.
  r.My = 1000.0 * rootOrZero(quad2(r.D, std::cos(alpha), std::sin(alpha)));
  const double beta = alpha - kPi / 2.0;
  r.Mx = 1000.0 * rootOrZero(quad2(r.D, std::cos(beta), std::sin(beta)));
  return r;
}

std::optional<double> insideRemainder(double Mq, double Mo) {
  if (!finite(Mq) || !finite(Mo) || Mo < 0.0 || Mo > Mq) return std::nullopt;
  // Example: Mq = 65 and Mo = 39 give Mi = √(4225 − 1521) = 52 mm.
  return std::sqrt(Mq * Mq - Mo * Mo);
}

std::optional<TanglePrecision> insideAnglePrecision(double Mi, double K, double sumRx2,
                                                    double sumDy2) {
  if (!finite(Mi) || !finite(K) || !finite(sumRx2) || !finite(sumDy2)) return std::nullopt;
  if (!(sumRx2 > 0.0) || !(K > 0.0)) return std::nullopt;
  // Mi is in mm, so dividing Mi² by 10⁶ gives m², matching Σdy²/K².
  const double radicand = (Mi * Mi / 1e6 - sumDy2 / (K * K)) / sumRx2;
  if (!(radicand >= 0.0)) return std::nullopt;
  TanglePrecision p;
  p.single = kSecondsPerRadian * std::sqrt(radicand);
  p.twin = std::sqrt(2.0) * p.single;
  return p;
}

double insideLateralError(double mBeta, double K, double sumRx2, double sumDy2) {
  const double m = mBeta / kSecondsPerRadian;
  // With K not above 0 the distance term is dropped instead of dividing by zero.
  return 1000.0 * std::sqrt(m * m * sumRx2 + (K > 0.0 ? sumDy2 / (K * K) : 0.0));
}

double totalLateralError(double outside, double inside) {
  return std::sqrt(outside * outside + inside * inside);
}

// ---- ADO_GT ----

Table makeTraverseTable() {
  return Table("ADO_GT",
               {integerField("num", "序"), stringField("name", 30, "点名"), realField("X", "X(m)"),
                realField("Y", "Y(m)"), realField("L", kGtHeadL1), realField("D", kGtHeadD1)});
}

void sortGtRows(TgtRows& rows) {
  // Stable, so rows with equal num and name keep their stored order.
  std::stable_sort(rows.begin(), rows.end(), [](const TgtRow& a, const TgtRow& b) {
    return a.num != b.num ? a.num < b.num : a.name < b.name;
  });
}

TgtRows readGtRows(const Table& t) {
  TgtRows rows;
  const int fNum = t.fieldIndex("num"), fName = t.fieldIndex("name"), fX = t.fieldIndex("X"),
            fY = t.fieldIndex("Y"), fL = t.fieldIndex("L"), fD = t.fieldIndex("D");
  auto real = [&](int r, int f) -> std::optional<double> {
    const Value& v = t.storedValue(r, f);
    // Integer-typed cells are accepted as reals; any other value leaves X, Y and num at 0 and L
    // and D empty.
    if (const double* d = std::get_if<double>(&v)) return *d;
    if (const std::int64_t* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    return std::nullopt;
  };
  for (int r = 0; r < t.storedRowCount(); ++r) {
    TgtRow row;
    row.num = static_cast<int>(real(r, fNum).value_or(0.0));
    row.name = valueToText(t.storedValue(r, fName));
    row.X = real(r, fX).value_or(0.0);
    row.Y = real(r, fY).value_or(0.0);
    row.L = real(r, fL);
    row.D = real(r, fD);
    rows.push_back(std::move(row));
  }
  sortGtRows(rows);
  return rows;
}

void writeGtRows(Table& t, const TgtRows& rows) {
  t.emptyTable();
  // An absent L or D is written as an empty value, not 0.
  auto opt = [](const std::optional<double>& v) { return v ? Value(*v) : Value(); };
  for (const TgtRow& r : rows) {
    t.append();
    t.setValue("num", Value(static_cast<std::int64_t>(r.num)));
    t.setValue("name", Value(r.name));
    t.setValue("X", Value(r.X));
    t.setValue("Y", Value(r.Y));
    t.setValue("L", opt(r.L));
    t.setValue("D", opt(r.D));
    t.post();
  }
  // Leaves the table positioned on its first row.
  t.first();
}

namespace {

// Why the traverse cannot be simulated (legs, centre line, chainages, point count), or empty.
std::string traverseRefusal(const TelmRows& elm, const TsimulateInput& in) {
  const double sl = in.straightLeg, sc = in.curveLeg;
  if (!finite(sl) || !finite(sc) || !(sl > 0.0) || !(sc > 0.0)) return "导线边长必须是大于0的数";
  if (elm.empty()) return "没有中线数据";
  if (!finite(in.entrance) || !finite(in.breakthrough) || !finite(in.exit))
    return "里程不是有效的数";
  const double minLeg = std::min(sl, sc);
  // Only forward spans count: a breakthrough before the entrance, or an exit before the
  // breakthrough, adds 0.
  const double span =
      std::max(0.0, in.breakthrough - in.entrance) + std::max(0.0, in.exit - in.breakthrough);
  // Example: a span of 50 km with a shortest leg of 300 m gives about 167 points, far below the
  // limit.
  if (span / minLeg > static_cast<double>(kMaxTraversePoints))
    return "导线点太多（超过" + fmtNum(1, 0, static_cast<double>(kMaxTraversePoints)) +
           "个），请加大导线边长";
  return {};
}

// A traverse point still to be placed: its number and continuous chainage.
struct TpendingPoint {
  int num;
  double chainage;
};

// The points from the entrance forward to the breakthrough point and from the exit back to it
// (legs of curveLeg on curves, straightLeg on straights); N0 the number the exit side counts
// down from. False with the reason when the chainages are too large for a leg to advance.
bool traverseChainages(const TelmRows& elm, const TsimulateInput& in,
                       std::vector<TpendingPoint>& pts, int& N0, std::string& error) {
  const double sl = in.straightLeg, sc = in.curveLeg, minLeg = std::min(sl, sc);
  // A straight leg that would land on a curve is replaced by a curve leg.
  auto step = [&](double p, double lookAhead) {
    if (isCurve(elm, p)) return sc;
    return isCurve(elm, lookAhead) ? sc : sl;
  };
  // The legs are at least minLeg long, so the counts are bounded by the span check; the
  // counter also stops chainages so large that adding a leg no longer changes them.
  const std::size_t maxSteps = kMaxTraversePoints + 2;
  auto tooMany = [&] {
    error = "里程太大，导线不能前进";
    return false;
  };
  double p = in.entrance;
  while (p < in.breakthrough) {
    if (pts.size() > maxSteps) return tooMany();
    pts.push_back({static_cast<int>(pts.size()) + 1, p});
    p += step(p, p + sl);
  }
  pts.push_back({static_cast<int>(pts.size()) + 1, in.breakthrough});
  // The rounded count of exit-side legs lifts N0 above the entrance numbers. Example: entrance 0,
  // breakthrough 1000, exit 1600, legs 400 and 300 on straights: 1, 2, 3 at 0, 400, 800, the
  // breakthrough is 4, r = 2, N0 = 8, and the exit side gets 8 at 1600 and 7 at 1200.
  const double r = std::nearbyint((in.exit - in.breakthrough) / minLeg);
  N0 = static_cast<int>(pts.size()) + static_cast<int>(r) + 2;
  int N = N0;
  p = in.exit;
  while (p > in.breakthrough) {
    // pts already holds the entrance side, so this side is checked against twice the bound.
    if (pts.size() > 2 * maxSteps) return tooMany();
    pts.push_back({N, p});
    --N;
    p -= step(p, p - sl);
  }
  return true;
}

TgtRow portalRow(int num, const TportalMark& m) {
  TgtRow row;
  row.num = num;
  row.name = m.name;
  row.X = m.at.x;
  row.Y = m.at.y;
  return row;
}

}  // namespace

bool simulateTraverse(const TelmRows& elm, const TchnRows& chn, const TsimulateInput& in,
                      TgtRows& rows, std::string& error) {
  rows.clear();
  // rows was cleared above, so every refusal leaves it empty.
  if (const std::string why = traverseRefusal(elm, in); !why.empty()) {
    error = why;
    return false;
  }
  std::vector<TpendingPoint> pts;
  int N0 = 0;
  if (!traverseChainages(elm, in, pts, N0, error)) return false;
  TgtRows out;
  for (const TpendingPoint& q : pts) {
    const auto at = chainPoint(elm, q.chainage, 0.0);
    if (!at) {
      error = "里程 " + fmtNum(1, 4, q.chainage) + " 不在线路上";
      return false;
    }
    TgtRow row;
    row.num = q.num;
    // Without an outer chainage name, the point is named by its chainage with four decimals.
    row.name = chainageOuter(chn, q.chainage).value_or(fmtNum(1, 4, q.chainage));
    row.X = at->x;
    row.Y = at->y;
    out.push_back(std::move(row));
  }
  // Numbers 0 and N0 + 1 place the portals first and last after sorting; sorting also reverses the
  // exit side, so the rows run from the entrance to the exit.
  if (in.entrancePortal) out.push_back(portalRow(0, *in.entrancePortal));
  if (in.exitPortal) out.push_back(portalRow(N0 + 1, *in.exitPortal));
  sortGtRows(out);
  rows = std::move(out);
  return true;
}

TinfluenceSums traverseInfluence(TgtRows& rows, const coor_2& P, double alpha) {
  TinfluenceSums s;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const coor_2 pt{rows[i].X, rows[i].Y};
    rows[i].D = acrossDist(P, pt, alpha);
    // The leg projection is measured from the previous row, so rows must already be in traverse
    // order.
    rows[i].L = i == 0 ? 0.0 : alongDist({rows[i - 1].X, rows[i - 1].Y}, pt, alpha);
    s.sumRx2 += *rows[i].D * *rows[i].D;
    s.sumDy2 += *rows[i].L * *rows[i].L;
  }
  return s;
}

void traverseAngles(TgtRows& rows) {
  const std::size_t n = rows.size();
  std::vector<double> az(n, 0.0);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const tdistance_azimuth da =
        inverseCoor({rows[i].X, rows[i].Y}, {rows[i + 1].X, rows[i + 1].Y});
    // The last row has no forward leg and keeps its previous D.
    rows[i].D = da.distance;
    az[i] = da.azimuth;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (i == 0 || i + 1 == n) {
      rows[i].L.reset();
      continue;
    }
    // The incoming leg seen backwards has azimuth az[i−1] + π, so the left angle is az[i] −
    // az[i−1] + π; a straight run gives 180°.
    rows[i].L = rad2dms(normRad(az[i] - az[i - 1] + kPi));
  }
}

}  // namespace kvt
