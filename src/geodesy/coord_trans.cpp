#include "geodesy/coord_trans.h"

#include <cmath>
#include <cstddef>

#include "adjust/adjusting_data.h"
#include "foundations/angles.h"

namespace kvt {

namespace {

constexpr double kRho = kSecondsPerRadian;
constexpr double kPpm = 1e6;

// planeFit stops after this many rounds, or when a round changes a² + b² by at most 1e-12,
// θ by at most 1e-5 seconds and the shifts by at most 1e-5.
constexpr int kPlaneFitRounds = 21;

double at(const onearray& v, std::size_t i) { return i < v.size() ? v[i] : 0.0; }

// The rotation of the coordinate-frame convention applied to (x, y, z), plus the scale term.
coor_3 scaleRotTerms(double x, double y, double z, const onearray& p) {
  const double m = at(p, 0) / kPpm, ex = at(p, 1) / kRho, ey = at(p, 2) / kRho,
               ez = at(p, 3) / kRho;
  return {x * m - z * ey + y * ez, y * m + z * ex - x * ez, z * m - y * ex + x * ey};
}

// Three design rows (columns m, εx, εy, εz) of the scale/rotation terms at (x, y, z).
void scaleRotRows(twoarray& B, std::size_t row, double x, double y, double z) {
  const double r[3][4] = {{x / kPpm, 0.0, -z / kRho, y / kRho},
                          {y / kPpm, z / kRho, 0.0, -x / kRho},
                          {z / kPpm, -y / kRho, x / kRho, 0.0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) B[row + i][j] = r[i][j];
}

char modelLetter(char model) {
  return (model == 'b' || model == 'm') ? char(model - 'a' + 'A') : model;
}

// The seven-parameter estimate with the weight matrix given.
bool sevenParamsWeighted(const coor_3s& source, const coor_3s& target, twoarray P, char model,
                         onearray& params) {
  const std::size_t n = source.size();
  const char kind = modelLetter(model);
  coor_3 centre;
  if (kind == 'M') {
    for (const coor_3& p : source) {
      centre.x += p.x / n;
      centre.y += p.y / n;
      centre.z += p.z / n;
    }
  }
  TadjustingData adj;
  adj.Bt = twoarray(3 * n, 7);
  adj.Lt = twoarray(3 * n, 1);
  for (std::size_t i = 0; i < n; ++i) {
    const coor_3& s = source[i];
    const coor_3& t = target[i];
    scaleRotRows(adj.Bt, 3 * i, s.x - centre.x, s.y - centre.y, s.z - centre.z);
    for (int k = 0; k < 3; ++k) adj.Bt[3 * i + k][4 + k] = 1.0;
    adj.Lt[3 * i][0] = t.x - s.x;
    adj.Lt[3 * i + 1][0] = t.y - s.y;
    adj.Lt[3 * i + 2][0] = t.z - s.z;
  }
  if (n > 1 && P.rows() == 3 * n && P.cols() == 3) {
    // Weights in 3 × 3 blocks Pᵢ = Rᵢ·Rᵢᵀ (Cholesky): the rows and absolute terms of each
    // point multiplied by Rᵢᵀ have the same normal equations with unit weights, so no 3n × 3n
    // weight matrix is needed.
    for (std::size_t i0 = 0; i0 < 3 * n; i0 += 3) {
      double R[3][3] = {};
      for (std::size_t a = 0; a < 3; ++a)
        for (std::size_t c = 0; c <= a; ++c) {
          double v = P[i0 + a][c];
          for (std::size_t e = 0; e < c; ++e) v -= R[a][e] * R[c][e];
          if (a == c) {
            if (!(v > 0.0) || !std::isfinite(v)) {
              params.clear();
              return false;
            }
            R[a][a] = std::sqrt(v);
          } else {
            R[a][c] = v / R[c][c];
          }
        }
      double b[3][7], l[3];
      for (std::size_t a = 0; a < 3; ++a) {
        for (std::size_t k = 0; k < 7; ++k) b[a][k] = adj.Bt[i0 + a][k];
        l[a] = adj.Lt[i0 + a][0];
      }
      for (std::size_t a = 0; a < 3; ++a) {
        // Row a of Rᵀ·(B, L): Σ R[c][a]·row c over c ≥ a.
        for (std::size_t k = 0; k < 7; ++k) {
          double v = 0.0;
          for (std::size_t c = a; c < 3; ++c) v += R[c][a] * b[c][k];
          adj.Bt[i0 + a][k] = v;
        }
        double v = 0.0;
        for (std::size_t c = a; c < 3; ++c) v += R[c][a] * l[c];
        adj.Lt[i0 + a][0] = v;
      }
    }
    P = twoarray(3 * n, 1, 1.0);
  }
  adj.Pt = std::move(P);
  adj.adjustData();
  if (adj.adjustStatus <= 0) return false;
  params = adj.Xt.col(0);
  if (kind == 'M') {
    params.push_back(centre.x);
    params.push_back(centre.y);
    params.push_back(centre.z);
  }
  params.push_back(adj.postUnitWeight);
  return true;
}

bool sevenParamsInputFits(const coor_3s& source, const coor_3s& target, char model) {
  const char kind = modelLetter(model);
  return !source.empty() && source.size() == target.size() && (kind == 'B' || kind == 'M');
}

}  // namespace

coor_3 bursaApply(const coor_3& P, const onearray& params) {
  const coor_3 d = scaleRotTerms(P.x, P.y, P.z, params);
  return {P.x + d.x + at(params, 4), P.y + d.y + at(params, 5), P.z + d.z + at(params, 6)};
}

coor_3 molodenskyApply(const coor_3& P, const onearray& params) {
  const coor_3 c{at(params, 7), at(params, 8), at(params, 9)};
  const coor_3 d = scaleRotTerms(P.x - c.x, P.y - c.y, P.z - c.z, params);
  return {P.x + d.x + at(params, 4), P.y + d.y + at(params, 5), P.z + d.z + at(params, 6)};
}

coor_3 transform7(const coor_3& P, const onearray& params, char model) {
  switch (modelLetter(model)) {
    case 'B': return bursaApply(P, params);
    case 'M': return molodenskyApply(P, params);
    default: return P;
  }
}

bool sevenParams(const coor_3s& source, const coor_3s& target, const twoarray& Qs,
                 const twoarray& Qt, char model, onearray& params) {
  const std::size_t m = 3 * source.size();
  if (!sevenParamsInputFits(source, target, model) || Qs.rows() != m || Qs.cols() != m ||
      Qt.rows() != m || Qt.cols() != m) {
    params.clear();
    return false;
  }
  // Only the points' own blocks: taken as blocks.
  bool blocks = true;
  for (std::size_t i = 0; i < m && blocks; ++i)
    for (std::size_t j = 0; j < m && blocks; ++j)
      if (i / 3 != j / 3 && (Qs[i][j] != 0.0 || Qt[i][j] != 0.0)) blocks = false;
  if (blocks) {
    twoarray bs(m, 3), bt(m, 3);
    for (std::size_t i = 0; i < m; ++i)
      for (std::size_t c = 0; c < 3; ++c) {
        bs[i][c] = Qs[i][i - i % 3 + c];
        bt[i][c] = Qt[i][i - i % 3 + c];
      }
    return sevenParamsBlocks(source, target, bs, bt, model, params);
  }
  twoarray P;
  if (!matrix_1(addMat(Qs, Qt, true), P)) {
    params.clear();
    return false;
  }
  return sevenParamsWeighted(source, target, std::move(P), model, params);
}

bool sevenParamsBlocks(const coor_3s& source, const coor_3s& target, const twoarray& Qs,
                       const twoarray& Qt, char model, onearray& params) {
  const std::size_t m = 3 * source.size();
  if (!sevenParamsInputFits(source, target, model) || Qs.rows() != m || Qs.cols() != 3 ||
      Qt.rows() != m || Qt.cols() != 3) {
    params.clear();
    return false;
  }
  twoarray P(m, 3);
  for (std::size_t i0 = 0; i0 < m; i0 += 3) {
    twoarray sum(3, 3), inv;
    for (std::size_t a = 0; a < 3; ++a)
      for (std::size_t c = 0; c < 3; ++c) sum[a][c] = Qs[i0 + a][c] + Qt[i0 + a][c];
    if (!matrix_1(sum, inv)) {
      params.clear();
      return false;
    }
    for (std::size_t a = 0; a < 3; ++a)
      for (std::size_t c = 0; c < 3; ++c) P[i0 + a][c] = inv[a][c];
  }
  // (One point: its block is the whole weight matrix.)
  return sevenParamsWeighted(source, target, std::move(P), model, params);
}

bool sevenParamsUnit(const coor_3s& source, const coor_3s& target, char model, onearray& params) {
  if (!sevenParamsInputFits(source, target, model)) {
    params.clear();
    return false;
  }
  // Equal weights as a column of ones: the same solution without a 3n × 3n matrix.
  return sevenParamsWeighted(source, target, twoarray(3 * source.size(), 1, 1.0), model, params);
}

onearray scaleRotParams(const coor_3s& source, const coor_3s& target) {
  const std::size_t n = source.size();
  if (n < 2 || target.size() != n) return {};
  TadjustingData adj;
  adj.Bt = twoarray(3 * (n - 1), 4);
  adj.Lt = twoarray(3 * (n - 1), 1);
  for (std::size_t i = 1; i < n; ++i) {
    const double sx = source[i].x - source[0].x, sy = source[i].y - source[0].y,
                 sz = source[i].z - source[0].z;
    const double tx = target[i].x - target[0].x, ty = target[i].y - target[0].y,
                 tz = target[i].z - target[0].z;
    const std::size_t row = 3 * (i - 1);
    scaleRotRows(adj.Bt, row, sx, sy, sz);
    adj.Lt[row][0] = tx - sx;
    adj.Lt[row + 1][0] = ty - sy;
    adj.Lt[row + 2][0] = tz - sz;
  }
  adj.equalWeight();
  adj.adjustData();
  if (adj.adjustStatus <= 0) return {};
  onearray result = adj.Xt.col(0);
  result.push_back(adj.postUnitWeight);
  return result;
}

coor_3 scaleRotApply(const coor_3& P, const coor_3& T, const onearray& params) {
  const coor_3 d = scaleRotTerms(P.x, P.y, P.z, params);
  return {P.x + d.x + T.x, P.y + d.y + T.y, P.z + d.z + T.z};
}

coor_2 planeApply(const coor_2& p, double a, double b, double c, double d) {
  return {a * p.x - b * p.y + d, b * p.x + a * p.y + c};
}

namespace {

// The least-squares similarity x' = a·x − b·y + d, y' = b·x + a·y + c through the used pairs,
// iterated from the values given (with a² + b² = 1 held unless freeScale).
void iteratePlaneFit(const coor_2s& source, const coor_2s& target, const onearray& weights,
                     const std::vector<std::size_t>& used, bool freeScale, double& a, double& b,
                     double& c, double& d) {
  // The equations are written about the weighted centroid (u, v) = (x − x̄, y − ȳ) of the
  // source, x' = a·u − b·v + D, y' = b·u + a·v + C, so that grid coordinates of millions of
  // metres leave the normal matrix well conditioned; D and C convert back to d and c.
  const std::size_t m = used.size();
  double W = 0, xm = 0, ym = 0, spread = 0;
  for (std::size_t i : used) {
    W += weights[i];
    xm += weights[i] * source[i].x;
    ym += weights[i] * source[i].y;
  }
  xm /= W;
  ym /= W;
  for (std::size_t i : used)
    spread += weights[i] *
              ((source[i].x - xm) * (source[i].x - xm) + (source[i].y - ym) * (source[i].y - ym));
  // The condition row is scaled to the size of the normal matrix (the solution is the same).
  const double lambda = std::sqrt(spread) / 2;
  for (int round = 0; round < kPlaneFitRounds; ++round) {
    TadjustingData adj;
    adj.Bt = twoarray(2 * m, 4);
    adj.Lt = twoarray(2 * m, 1);
    adj.Pt = twoarray(2 * m, 1);  // the diagonal weights alone
    for (std::size_t k = 0; k < m; ++k) {
      const coor_2& s = source[used[k]];
      const coor_2& t = target[used[k]];
      const coor_2 f = planeApply(s, a, b, c, d);
      const double u = s.x - xm, v = s.y - ym;
      const double rx[4] = {u, -v, 0, 1}, ry[4] = {v, u, 1, 0};
      for (int j = 0; j < 4; ++j) {
        adj.Bt[2 * k][j] = rx[j];
        adj.Bt[2 * k + 1][j] = ry[j];
      }
      adj.Lt[2 * k][0] = t.x - f.x;
      adj.Lt[2 * k + 1][0] = t.y - f.y;
      adj.Pt[2 * k][0] = adj.Pt[2 * k + 1][0] = weights[used[k]];
    }
    if (!freeScale) {
      adj.At = twoarray{{lambda * 2 * a, lambda * 2 * b, 0, 0}};
      adj.Wa = twoarray{{lambda * (1 - a * a - b * b)}};
    }
    adj.adjustData();
    if (adj.adjustStatus <= 0) break;  // the values of the last round stand
    const double D = a * xm - b * ym + d + adj.Xt[3][0];
    const double C = b * xm + a * ym + c + adj.Xt[2][0];
    const double na = a + adj.Xt[0][0], nb = b + adj.Xt[1][0];
    const double nd = D - (na * xm - nb * ym), nc = C - (nb * xm + na * ym);
    const double dk = std::fabs((na * na + nb * nb) - (a * a + b * b)) * 1e7;
    const double dtheta =
        std::fabs(std::remainder(std::atan2(nb, na) - std::atan2(b, a), kTwoPi)) * kRho;
    const double dc = std::fabs(nc - c), dd = std::fabs(nd - d);
    a = na;
    b = nb;
    c = nc;
    d = nd;
    if (dk <= 1e-5 && dtheta <= 1e-5 && dc <= 1e-5 && dd <= 1e-5) break;
  }
}

}  // namespace

onearray planeFit(coor_2s& source, const coor_2s& target, const onearray& weights, bool freeScale) {
  const std::size_t n = source.size();
  if (target.size() != n || weights.size() < n) return {};
  std::vector<std::size_t> used;
  for (std::size_t i = 0; i < n; ++i)
    if (weights[i] > 0) used.push_back(i);
  if (used.size() < 2) return {};

  // Start values: the similarity through the first two pairs, (a + ib) = Δtarget/Δsource.
  const coor_2 &p1 = source[used[0]], &p2 = source[used[1]];
  const coor_2 &q1 = target[used[0]], &q2 = target[used[1]];
  const double sx = p2.x - p1.x, sy = p2.y - p1.y, tx = q2.x - q1.x, ty = q2.y - q1.y;
  const double s2 = sx * sx + sy * sy;
  if (!(s2 > 0)) return {};
  double a = (tx * sx + ty * sy) / s2, b = (ty * sx - tx * sy) / s2;
  double d = q1.x - (a * p1.x - b * p1.y), c = q1.y - (b * p1.x + a * p1.y);

  if (used.size() > 2 || !freeScale)
    iteratePlaneFit(source, target, weights, used, freeScale, a, b, c, d);

  // σ̂0 over the weighted pairs: 2m observations, four unknowns, one condition without scale.
  double vpv = 0;
  for (std::size_t i : used) {
    const coor_2 f = planeApply(source[i], a, b, c, d);
    vpv += weights[i] *
           ((f.x - target[i].x) * (f.x - target[i].x) + (f.y - target[i].y) * (f.y - target[i].y));
  }
  const int r = 2 * static_cast<int>(used.size()) - 4 + (freeScale ? 0 : 1);
  const double sigma = r > 0 ? std::sqrt(vpv / r) : 0.0;
  for (coor_2& p : source) p = planeApply(p, a, b, c, d);
  return {d, c, std::atan2(b, a), (std::hypot(a, b) - 1) * kPpm, sigma};
}

TcompareFit compareFit(coor_2s& free, const coor_2s& given, const onearray& weights,
                       bool withScale) {
  const std::size_t n = free.size();
  TcompareFit out;
  if (given.size() != n || weights.size() < n || n == 0) return out;
  onearray w(weights.begin(), weights.begin() + static_cast<std::ptrdiff_t>(n));
  std::size_t ones = 0, one = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (w[i] == 1.0) {
      ++ones;
      one = i;
    }
  if (ones == 0) w.assign(n, 1.0);

  onearray L(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    L[2 * i] = free[i].x - given[i].x;
    L[2 * i + 1] = free[i].y - given[i].y;
  }
  const std::size_t cols = withScale ? 4 : 3;
  twoarray R = identity(2 * n);
  onearray params(cols + 1, 0.0);
  if (ones == 1) {
    // The pure shift onto the one point: every residual is its difference less that point's.
    params[0] = L[2 * one];
    params[1] = L[2 * one + 1];
    for (std::size_t i = 0; i < n; ++i) {
      R[2 * i][2 * one] -= 1.0;
      R[2 * i + 1][2 * one + 1] -= 1.0;
    }
  } else {
    // Columns about the weighted centroid of the given points (well conditioned for grid
    // coordinates); the shift converts back to the origin afterwards.
    double W = 0, xm = 0, ym = 0;
    for (std::size_t i = 0; i < n; ++i) {
      W += w[i];
      xm += w[i] * given[i].x;
      ym += w[i] * given[i].y;
    }
    if (W != 0) {
      xm /= W;
      ym /= W;
    }
    twoarray B(2 * n, cols);
    onearray p(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
      const double u = given[i].x - xm, v = given[i].y - ym;
      B[2 * i][0] = 1;
      B[2 * i][2] = -v;
      B[2 * i + 1][1] = 1;
      B[2 * i + 1][2] = u;
      if (withScale) {
        B[2 * i][3] = u;
        B[2 * i + 1][3] = v;
      }
      p[2 * i] = p[2 * i + 1] = w[i];
    }
    twoarray Ninv;
    if (!matrix_1(BTPB(B, p), Ninv)) return out;
    const twoarray G = mul_matrix1(Ninv, BTP(B, p));  // (BᵀPB)⁻¹BᵀP, cols × 2n
    const onearray x = mul_matrix1(G, L);
    const double theta = x[2], k = withScale ? x[3] : 0.0;
    params[0] = x[0] + theta * ym - k * xm;
    params[1] = x[1] - theta * xm - k * ym;
    params[2] = theta;
    if (withScale) params[3] = k;
    R = addMat(R, mul_matrix1(B, G), false);
  }
  const onearray r = mul_matrix1(R, L);
  for (double v : r)
    if (!std::isfinite(v)) return out;
  for (std::size_t i = 0; i < n; ++i) free[i] = {r[2 * i], r[2 * i + 1]};
  out.params = std::move(params);
  out.R = std::move(R);
  return out;
}

}  // namespace kvt
