/*
 * Compares two epochs of a plane control network for deformation. Both result files are validated,
 * and points are paired by name through sameText. The points not held in both epochs become the
 * tested points, with differences d and covariance C = C1 + C2. TdeformModel turns a set of tested
 * points into the test quantity T and its freedom h in one of two ways: an eigen-decomposition
 * after an optional S-transformation onto the stable points, or, when C is regular, its inverse P
 * with the datum parameters fitted out. deformAnalysis runs the global χ² test, then removes one
 * point at a time until the test accepts, and finally refers all differences to the remaining
 * stable points with 95% ellipses. deformReport turns that result into report lines.
 */
#include "deform/congruence.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "adjust/precision.h"
#include "deform/chi_square.h"
#include "deform/sym_eigen.h"
#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"

namespace kvt {

namespace {

// A variance at or below (10⁻⁶ mm)² is zero: the point was held.
constexpr double kZeroVariance = 1e-18;
// Common points further apart than this are not one network in one frame.
constexpr double kFrameLimit = 10.0;  // m
// Known points whose coordinates differ by more than this are not the same datum.
constexpr double kSameKnown = 1e-4;  // m
// Relative asymmetry of the covariance matrix that is taken as rounding.
constexpr double kSymmetryTolerance = 1e-8;
// Eigenvalues of a covariance below −tolerance·λmax make it indefinite.
constexpr double kDefiniteTolerance = 1e-9;

// Integer text for messages and report lines, through fmtNum with no decimals.
std::string intText(long long v) { return fmtNum(1, 0, static_cast<double>(v)); }

// Point i owns rows 2i (x) and 2i+1 (y). It counts as held only when both variances are at or
// below kZeroVariance, so a point held in one coordinate only is still tested.
bool zeroVariance(const twoarray& C, std::size_t i) {
  return C[2 * i][2 * i] <= kZeroVariance && C[2 * i + 1][2 * i + 1] <= kZeroVariance;
}

// Names joined by commas with no spaces; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& names) {
  std::string s;
  for (std::size_t k = 0; k < names.size(); ++k) s += (k ? "," : "") + names[k];
  return s;
}

// Linear search with sameText, the comparison checkDeformFile uses to reject duplicate names; −1
// when absent.
int indexOf(const std::vector<std::string>& names, const std::string& name) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (sameText(names[i], name)) return static_cast<int>(i);
  return -1;
}

// The covariance of the tested points of one file: not indefinite (the part the test uses).
bool checkDefinite(const twoarray& C, const std::vector<std::size_t>& pts, const std::string& file,
                   TinputError& error) {
  // Row i of s is coordinate i%2 of point pts[i/2]; for example, i = 3 is the y of pts[1], which
  // is row 2·pts[1]+1 of C.
  const std::size_t m = 2 * pts.size();
  twoarray s(m, m);
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = 0; j < m; ++j) s[i][j] = C[2 * pts[i / 2] + i % 2][2 * pts[j / 2] + j % 2];
  TsymEigen e;
  if (!symmetricEigen(s, e)) {
    error = TinputError(file, 0, "协方差阵不能分解");
    return false;
  }
  double big = 0.0;
  for (double l : e.values) big = std::max(big, std::fabs(l));
  // front() is taken as the smallest eigenvalue. The tolerance is relative: with λmax = 4e-6 m²,
  // an eigenvalue down to −4e-15 m² passes as rounding.
  if (!e.values.empty() && e.values.front() < -kDefiniteTolerance * big) {
    error = TinputError(file, 0,
                        "协方差阵不是半正定的（最小特征值 " + fmtSci(4, e.values.front()) +
                            " m²，最大 " + fmtSci(4, big) + " m²）");
    return false;
  }
  return true;
}

// The test quantities of a set of tested points, with or without the S-transformation onto
// the points of the set flagged in `basis`.
struct Tevaluation {
  // False when the set cannot be referred or decomposed, or when T is not finite; callers then
  // skip or reject the evaluation.
  bool ok = false;
  // The quadratic form of the differences, compared with the χ² quantile.
  double T = 0.0;
  // The degrees of freedom: the rank on the eigen path, or 2m minus the datum parameters on the
  // inverse path.
  int h = 0;
  std::vector<double> d;  // the differences (transformed)
  twoarray C;             // their covariance (transformed)
};

// at, d and C are indexed by position among the tested points (0…m−1), not by index in either
// file. The set and basis arguments of the methods use the same positions.
class TdeformModel {
 public:
  std::vector<coor_2> at;  // earlier coordinates of the tested points
  std::vector<double> d;   // 2m
  twoarray C;              // 2m × 2m
  // Whether the differences are referred to the basis points, or the datum parameters fitted on
  // the inverse path.
  bool useS = false;
  // Adds a fourth datum parameter, scale, to the x and y translations and the rotation.
  bool scale = false;

  // The differences of the set and their covariance, S-transformed onto the set's points
  // flagged in `basis` when the model asks for it; ok false when that cannot be done.
  Tevaluation referred(const std::vector<std::size_t>& set, const std::vector<bool>& basis) const {
    Tevaluation r;
    const std::size_t m = 2 * set.size();
    r.d.assign(m, 0.0);
    r.C = twoarray(m, m);
    for (std::size_t i = 0; i < m; ++i) {
      r.d[i] = d[2 * set[i / 2] + i % 2];
      for (std::size_t j = 0; j < m; ++j)
        r.C[i][j] = C[2 * set[i / 2] + i % 2][2 * set[j / 2] + j % 2];
    }
    // Without useS the copied rows stand as they are and ok is true.
    r.ok = !useS || transform(set, basis, r);
    return r;
  }

  // T and h of the set through the eigen-decomposition of its (transformed) covariance.
  Tevaluation evaluate(const std::vector<std::size_t>& set, const std::vector<bool>& basis) const {
    // T and h come from pseudoInverseForm and eigenRank on the decomposition of the referred
    // covariance.
    Tevaluation r = referred(set, basis);
    if (!r.ok) return r;
    r.ok = false;
    TsymEigen e;
    if (!symmetricEigen(r.C, e)) return r;
    r.T = pseudoInverseForm(e, r.d);
    r.h = static_cast<int>(eigenRank(e));
    r.ok = std::isfinite(r.T);
    return r;
  }

  // A regular covariance of the tested points allows the quicker path of the localisation: T
  // does not depend on the stable points chosen, and equals the weighted square sum of d after
  // the datum parameters are fitted, T = dᵀPd − bᵀN⁻¹b with P = C⁻¹, N = GᵀPG, b = GᵀPd (no
  // fit without the S-transformation); removing a point takes its rows out of P by the Schur
  // complement. Returns P of all tested points, or an empty matrix when C is not regular.
  twoarray regularInverse() const {
    // Used only when every eigenvalue is large enough against the largest. Otherwise the empty
    // result sends deformAnalysis to the eigen path.
    TsymEigen e;
    if (!symmetricEigen(C, e) || e.values.empty()) return {};
    const std::size_t n = e.values.size();
    // Compares front() with back() as the smallest and largest eigenvalue.
    if (!(e.values.front() > kRankTolerance * e.values.back())) return {};
    twoarray P(n, n);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j <= i; ++j) {
        double s = 0.0;
        // P = V·Λ⁻¹·Vᵀ with the eigenvectors as columns of e.vectors. The lower triangle is
        // computed and mirrored.
        for (std::size_t k = 0; k < n; ++k) s += e.vectors[i][k] * e.vectors[j][k] / e.values[k];
        P[i][j] = P[j][i] = s;
      }
    return P;
  }

  // P of the set without its point at position c.
  static twoarray withoutPoint(const twoarray& P, std::size_t c) {
    // The Schur complement P' = P_rr − P_ra·P_aa⁻¹·P_ar gives the inverse of C with the point's
    // two rows and columns deleted, so no new decomposition is needed. Position c counts within
    // P's current row order, which must follow the caller's set.
    const std::size_t n = P.rows(), a = 2 * c;
    const double p00 = P[a][a], p01 = P[a][a + 1], p11 = P[a + 1][a + 1];
    const double det = p00 * p11 - p01 * p01;
    // The closed-form inverse of the point's 2×2 block P_aa.
    const double i00 = p11 / det, i01 = -p01 / det, i11 = p00 / det;
    twoarray out(n - 2, n - 2);
    for (std::size_t i = 0, oi = 0; i < n; ++i) {
      if (i == a || i == a + 1) continue;
      const double ri0 = P[i][a], ri1 = P[i][a + 1];
      const double u0 = ri0 * i00 + ri1 * i01, u1 = ri0 * i01 + ri1 * i11;
      for (std::size_t j = 0, oj = 0; j < n; ++j) {
        if (j == a || j == a + 1) continue;
        // u holds row i of P_ra·P_aa⁻¹, so this subtracts its product with the point's rows of P.
        out[oi][oj++] = P[i][j] - u0 * P[a][j] - u1 * P[a + 1][j];
      }
      ++oi;
    }
    return out;
  }

  // T and h of the set from its P.
  Tevaluation fromInverse(const twoarray& P, const std::vector<std::size_t>& set) const {
    // h starts at 2m. With useS, p datum parameters are fitted out of T, and h drops by p; for
    // example, 3 points with scale give 6 − 4 = 2.
    Tevaluation r;
    const std::size_t m = 2 * set.size();
    std::vector<double> dd(m), Pd(m, 0.0);
    for (std::size_t i = 0; i < m; ++i) dd[i] = d[2 * set[i / 2] + i % 2];
    double dPd = 0.0;
    for (std::size_t i = 0; i < m; ++i) {
      for (std::size_t j = 0; j < m; ++j) Pd[i] += P[i][j] * dd[j];
      dPd += dd[i] * Pd[i];
    }
    r.T = dPd;
    r.h = static_cast<int>(m);
    if (useS) {
      const std::size_t p = scale ? 4 : 3;
      double cx = 0.0, cy = 0.0;
      for (std::size_t i : set) {
        // The coordinates are centred on the set's centroid and divided by its RMS radius rr, so
        // the rotation and scale columns have the size of the translation columns. For example,
        // points (0,0) and (10,0) give centroid (5,0), rr = 5 and u = ∓1.
        cx += at[i].x / static_cast<double>(set.size());
        cy += at[i].y / static_cast<double>(set.size());
      }
      double rr = 0.0;
      for (std::size_t i : set)
        rr += (at[i].x - cx) * (at[i].x - cx) + (at[i].y - cy) * (at[i].y - cy);
      rr = std::sqrt(rr / static_cast<double>(set.size()));
      // Coincident points give rr = 0, so r.ok stays false.
      if (!(rr > 0.0)) return r;
      twoarray G(m, p);
      for (std::size_t a = 0; a < set.size(); ++a) {
        const double u = (at[set[a]].x - cx) / rr, v = (at[set[a]].y - cy) / rr;
        G[2 * a][0] = 1.0;
        G[2 * a][2] = -v;
        G[2 * a + 1][1] = 1.0;
        G[2 * a + 1][2] = u;
        if (scale) {
          G[2 * a][3] = u;
          G[2 * a + 1][3] = v;
        }
      }
      const twoarray PG = mul_matrix1(P, G);
      const twoarray N = mul_matrix1(matrixT(G), PG);
      std::vector<double> b(p, 0.0);
      for (std::size_t c = 0; c < p; ++c)
        for (std::size_t i = 0; i < m; ++i) b[c] += G[i][c] * Pd[i];
      const twoarray Ni = inverse(N);
      // A result of the wrong size is read as a singular N, and ok stays false.
      if (Ni.rows() != p) return r;
      for (std::size_t c = 0; c < p; ++c)
        for (std::size_t e = 0; e < p; ++e) r.T -= b[c] * Ni[c][e] * b[e];
      // Rounding can push dᵀPd − bᵀN⁻¹b a little below zero.
      r.T = std::max(r.T, 0.0);
      r.h -= static_cast<int>(p);
    }
    r.ok = std::isfinite(r.T) && r.h >= 0;
    return r;
  }

 private:
  bool transform(const std::vector<std::size_t>& set, const std::vector<bool>& basis,
                 Tevaluation& r) const {
    // The centroid and rr come from the basis points only, but G has rows for every point of the
    // set. EG keeps only the basis rows.
    const std::size_t k = set.size(), m = 2 * k, p = scale ? 4 : 3;
    double cx = 0.0, cy = 0.0;
    int nb = 0;
    for (std::size_t i : set)
      if (basis[i]) {
        cx += at[i].x;
        cy += at[i].y;
        ++nb;
      }
    // Fewer than two basis points cannot fix a rotation.
    if (nb < 2) return false;
    cx /= nb;
    cy /= nb;
    double rr = 0.0;
    for (std::size_t i : set)
      if (basis[i]) rr += (at[i].x - cx) * (at[i].x - cx) + (at[i].y - cy) * (at[i].y - cy);
    rr = std::sqrt(rr / nb);
    if (!(rr > 0.0)) return false;
    twoarray G(m, p), EG(m, p);
    for (std::size_t a = 0; a < k; ++a) {
      const double u = (at[set[a]].x - cx) / rr, v = (at[set[a]].y - cy) / rr;
      G[2 * a][0] = 1.0;
      G[2 * a][2] = -v;
      G[2 * a + 1][1] = 1.0;
      G[2 * a + 1][2] = u;
      if (scale) {
        G[2 * a][3] = u;
        G[2 * a + 1][3] = v;
      }
      if (basis[set[a]])
        for (std::size_t c = 0; c < p; ++c) {
          EG[2 * a][c] = G[2 * a][c];
          EG[2 * a + 1][c] = G[2 * a + 1][c];
        }
    }
    // EG equals G on the basis rows and is zero elsewhere, so N = GᵀEG = EGᵀG. Then EGᵀ·S·d = 0:
    // the transformed differences of the basis points carry no net translation, rotation (or
    // scale).
    const twoarray N = mul_matrix1(matrixT(G), EG);
    const twoarray Ni = inverse(N);
    if (Ni.rows() != p) return false;
    // S = I − G·N⁻¹·(EG)ᵀ
    const twoarray S = addMat(identity(m), mul_matrix1(mul_matrix1(G, Ni), matrixT(EG)), false);
    r.d = mul_matrix1(S, r.d);
    r.C = mul_matrix1(mul_matrix1(S, r.C), matrixT(S));
    return true;
  }
};

TdeformTest testOf(const Tevaluation& e, double alpha) {
  TdeformTest t;
  t.T = e.T;
  t.h = e.h;
  t.critical = e.h > 0 ? chiSquareQuantile(1.0 - alpha, e.h) : 0.0;
  t.congruent = e.h == 0 || t.T <= t.critical;
  return t;
}

}  // namespace

// stable leaves the switch, so any value outside the three cases also gets the stable text.
const char* deformStateText(TdeformState s) {
  switch (s) {
    case TdeformState::known: return "已知";
    case TdeformState::moved: return "移动";
    case TdeformState::stable: break;
  }
  return "稳定";
}

// Metres to millimetres, two decimals, width 12.
std::string deformMm(double metres) { return fmtNum(12, 2, metres * 1000.0); }

// Q must be 2n×2n for n ≥ 1 points. Names must be non-empty after trim and unique under sameText,
// compared pairwise. Messages number points and rows from 1.
bool checkDeformFile(const TnetResultData& data, const std::string& file, TinputError& error) {
  const std::size_t n = data.names.size();
  if (data.coords.size() != n || data.Q.rows() != 2 * n || data.Q.cols() != 2 * n) {
    error = TinputError(file, 0, "点数与坐标或协方差阵的大小不符");
    return false;
  }
  if (n == 0) {
    error = TinputError(file, 0, "文件中没有点");
    return false;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (trim(data.names[i]).empty()) {
      error = TinputError(file, 0, "第" + intText(static_cast<long long>(i + 1)) + "个点没有点名");
      return false;
    }
    for (std::size_t j = 0; j < i; ++j)
      if (sameText(data.names[i], data.names[j])) {
        error = TinputError(file, 0,
                            "点名 " + data.names[i] + " 出现两次（第" +
                                intText(static_cast<long long>(j + 1)) + "和第" +
                                intText(static_cast<long long>(i + 1)) + "个点，不分大小写）");
        return false;
      }
  }
  const twoarray& C = data.Q;
  double big = 0.0;
  for (std::size_t i = 0; i < 2 * n; ++i) big = std::max(big, std::fabs(C[i][i]));
  // Symmetry is measured against the largest diagonal magnitude; for example, with big = 1e-4 m²
  // an off-diagonal pair may differ by up to 1e-12.
  for (std::size_t i = 0; i < 2 * n; ++i) {
    if (C[i][i] < -kZeroVariance) {
      // Row i belongs to point i/2.
      error = TinputError(file, 0, "点 " + data.names[i / 2] + " 的方差为负数");
      return false;
    }
    for (std::size_t j = 0; j < i; ++j)
      if (std::fabs(C[i][j] - C[j][i]) > kSymmetryTolerance * big) {
        error = TinputError(file, 0,
                            "协方差阵不对称（第" + intText(static_cast<long long>(i + 1)) + "行第" +
                                intText(static_cast<long long>(j + 1)) + "列为 " +
                                fmtSci(6, C[i][j]) + "，对称元素为 " + fmtSci(6, C[j][i]) + "）");
        return false;
      }
  }
  return true;
}

// The steps run in order: validate, pair the points, pick the tested points, build the model,
// choose the datum, run the global test, localise, then refer to the final datum. result is
// written only on success; on a failure error holds the message and result is left as it was.
TdeformFault deformAnalysis(const TnetResultData& a, const std::string& fileA,
                            const TnetResultData& b, const std::string& fileB,
                            const TdeformOptions& options, TdeformResult& result,
                            TinputError& error) {
  if (!checkDeformFile(a, fileA, error) || !checkDeformFile(b, fileB, error))
    return TdeformFault::input;
  if (!(options.alpha > 0.0 && options.alpha < 1.0)) {
    error = TinputError("", 0, "显著性水平应在0与1之间");
    return TdeformFault::option;
  }
  TdeformResult r;
  r.oldFile = fileA;
  r.newFile = fileB;
  r.oldCount = static_cast<int>(a.names.size());
  r.newCount = static_cast<int>(b.names.size());
  r.alpha = options.alpha;
  r.scale = options.scale;

  // Common points in the earlier file's order; the tested ones among them.
  std::vector<std::size_t> inA, inB;  // common point k: index in a, in b
  // Common points follow the earlier file's order; inA[k] and inB[k] hold the indices of common
  // point k in the two files.
  for (std::size_t i = 0; i < a.names.size(); ++i) {
    const int j = indexOf(b.names, a.names[i]);
    if (j < 0) {
      r.onlyOld.push_back(a.names[i]);
      continue;
    }
    inA.push_back(i);
    inB.push_back(static_cast<std::size_t>(j));
  }
  for (const std::string& n : b.names)
    if (indexOf(a.names, n) < 0) r.onlyNew.push_back(n);
  for (std::size_t k = 0; k < inA.size(); ++k) {
    const coor_2 p = a.coords[inA[k]], q = b.coords[inB[k]];
    const double dist = std::hypot(q.x - p.x, q.y - p.y);
    // Every common point, held or not, must lie within kFrameLimit of its earlier position.
    if (dist > kFrameLimit) {
      error = TinputError(fileB, 0,
                          "与 " + fileA + " 不是同一坐标系中同一控制网的成果（点 " +
                              a.names[inA[k]] + " 的坐标相差 " + fmtNum(12, 3, dist) + " m）");
      return TdeformFault::input;
    }
  }
  std::vector<std::size_t> tested;  // indices into the common points
  for (std::size_t k = 0; k < inA.size(); ++k)
    if (!(zeroVariance(a.Q, inA[k]) && zeroVariance(b.Q, inB[k]))) tested.push_back(k);
  if (tested.empty()) {
    error = TinputError(fileB, 0, "与 " + fileA + " 没有共同的待定点，无法作变形分析");
    return TdeformFault::input;
  }
  {
    std::vector<std::size_t> ta, tb;
    for (std::size_t k : tested) {
      ta.push_back(inA[k]);
      tb.push_back(inB[k]);
    }
    // Each epoch's own tested block must be semi-definite, checked before they are summed.
    if (!checkDefinite(a.Q, ta, fileA, error) || !checkDefinite(b.Q, tb, fileB, error))
      return TdeformFault::input;
  }

  // The model of the tested points.
  const std::size_t m = tested.size();
  TdeformModel model;
  model.scale = options.scale;
  model.d.assign(2 * m, 0.0);
  model.C = twoarray(2 * m, 2 * m);
  for (std::size_t s = 0; s < m; ++s) {
    const std::size_t ia = inA[tested[s]], ib = inB[tested[s]];
    model.at.push_back(a.coords[ia]);
    model.d[2 * s] = b.coords[ib].x - a.coords[ia].x;
    model.d[2 * s + 1] = b.coords[ib].y - a.coords[ia].y;
    for (std::size_t t = 0; t < m; ++t) {
      const std::size_t ja = inA[tested[t]], jb = inB[tested[t]];
      for (std::size_t u = 0; u < 2; ++u)
        for (std::size_t v = 0; v < 2; ++v)
          model.C[2 * s + u][2 * t + v] = a.Q[2 * ia + u][2 * ja + v] + b.Q[2 * ib + u][2 * jb + v];
    }
  }

  // The datum: held at the same known points, or referred to the stable points.
  std::vector<std::string> knownA, knownB;
  for (std::size_t i = 0; i < a.names.size(); ++i)
    if (zeroVariance(a.Q, i)) knownA.push_back(a.names[i]);
  for (std::size_t i = 0; i < b.names.size(); ++i)
    if (zeroVariance(b.Q, i)) knownB.push_back(b.names[i]);
  // The epochs share a datum only if both hold the same number of points, every point held in the
  // first is held in the second, and each of those moved by no more than kSameKnown (0.1 mm).
  bool sameKnown = !knownA.empty() && knownA.size() == knownB.size();
  for (const std::string& n : knownA) {
    const int j = indexOf(knownB, n);
    if (j < 0) {
      sameKnown = false;
      break;
    }
    const coor_2 p = a.coords[static_cast<std::size_t>(indexOf(a.names, n))];
    const coor_2 q = b.coords[static_cast<std::size_t>(indexOf(b.names, n))];
    if (std::hypot(q.x - p.x, q.y - p.y) > kSameKnown) sameKnown = false;
  }
  std::vector<bool> basis(m, false);
  // Given stable points must be tested common points, or it is an option error; a name given twice
  // sets the same flag. Naming any stable point turns the S-transformation on.
  if (!options.stable.empty()) {
    for (const std::string& raw : options.stable) {
      const std::string name = trim(raw);
      std::size_t s = 0;
      while (s < m && !sameText(a.names[inA[tested[s]]], name)) ++s;
      if (s == m) {
        error = TinputError("", 0, "稳定点 " + name + " 不是两期共有的待定点");
        return TdeformFault::option;
      }
      basis[s] = true;
    }
    model.useS = true;
    r.datumNote = "S变换到指定的稳定点";
  } else {
    // With no stable points given, every tested point is a basis point. The S-transformation is
    // used when scale is asked for or the epochs do not share held points.
    basis.assign(m, true);
    model.useS = options.scale || !sameKnown;
    if (options.scale)
      r.datumNote = "S变换到全部检验点（含尺度）";
    else if (model.useS)
      r.datumNote = knownA.empty() || knownB.empty() ? "至少一期没有已知点，S变换到全部检验点"
                                                     : "两期的已知点不同，S变换到全部检验点";
    else
      r.datumNote = "两期起算于相同的已知点（" + joined(knownA) + "），不作S变换";
  }
  r.sTransformed = model.useS;
  if (model.useS && std::count(basis.begin(), basis.end(), true) < 2) {
    error = TinputError("", 0, "S变换至少需要两个稳定点");
    return TdeformFault::option;
  }

  // The global test.
  std::vector<std::size_t> current(m);
  for (std::size_t s = 0; s < m; ++s) current[s] = s;
  // The quicker path where the covariance is regular (the eigen path decides otherwise).
  twoarray Pcur = model.regularInverse();
  const bool quick = Pcur.rows() == 2 * m;
  const Tevaluation global =
      quick ? model.fromInverse(Pcur, current) : model.evaluate(current, basis);
  if (!global.ok) {
    error = TinputError("", 0, "稳定点重合，不能作S变换");
    return TdeformFault::computation;
  }
  if (global.h == 0) {
    error = TinputError("", 0, "检验点太少，没有可检验的自由度");
    return TdeformFault::computation;
  }
  r.tests.push_back(testOf(global, r.alpha));

  // Localisation: remove the point whose removal lowers T most while the test rejects.
  std::vector<int> order(m, 0);
  int removedCount = 0;
  // Each round tries removing each remaining point. With useS it skips removals that would leave
  // fewer than two basis points. It keeps the lowest T, and the first candidate wins a tie.
  while (!r.tests.back().congruent) {
    int best = -1;
    Tevaluation bestE;
    for (std::size_t c = 0; c < current.size(); ++c) {
      std::vector<std::size_t> rest = current;
      rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(c));
      std::vector<bool> restBasis = basis;
      restBasis[current[c]] = false;
      if (model.useS) {
        int nb = 0;
        for (std::size_t s : rest) nb += restBasis[s] ? 1 : 0;
        if (nb < 2) continue;
      }
      Tevaluation e = quick ? model.fromInverse(TdeformModel::withoutPoint(Pcur, c), rest)
                            : model.evaluate(rest, restBasis);
      if (!e.ok) continue;
      if (best < 0 || e.T < bestE.T) {
        best = static_cast<int>(c);
        bestE = std::move(e);
      }
    }
    // No removal could be evaluated, so localisation stops with the test still rejecting.
    if (best < 0) {
      r.exhausted = true;
      break;
    }
    // Pcur shrinks at the same position before `current` loses that entry, keeping the two in
    // step.
    if (quick) Pcur = TdeformModel::withoutPoint(Pcur, static_cast<std::size_t>(best));
    const std::size_t gone = current[static_cast<std::size_t>(best)];
    // order counts removal steps from 1; 0 means the point was never removed and is stable.
    order[gone] = ++removedCount;
    // A removed point leaves the basis, so the final referral uses only the points that stayed.
    basis[gone] = false;
    current.erase(current.begin() + best);
    TdeformTest t = testOf(bestE, r.alpha);
    t.removed = a.names[inA[tested[gone]]];
    r.tests.push_back(t);
  }

  // Displacements and ellipses of every tested point in the final datum.
  std::vector<std::size_t> all(m);
  for (std::size_t s = 0; s < m; ++s) all[s] = s;
  // Every tested point, removed or not, is referred onto the remaining basis; without useS the raw
  // differences and covariance stand.
  const Tevaluation fin = model.referred(all, basis);
  if (!fin.ok) {
    error = TinputError("", 0, "稳定点重合，不能作S变换");
    return TdeformFault::computation;
  }
  // √χ²(0.95, 2) ≈ 2.448 scales the standard ellipse to a 95% confidence ellipse.
  const double k95 = std::sqrt(chiSquareQuantile(0.95, 2.0));
  for (std::size_t s = 0; s < m; ++s)
    if (basis[s] && model.useS) r.basis.push_back(a.names[inA[tested[s]]]);
  std::size_t next = 0;
  for (std::size_t k = 0; k < inA.size(); ++k) {
    TdeformPoint p;
    p.name = a.names[inA[k]];
    p.x = a.coords[inA[k]].x;
    p.y = a.coords[inA[k]].y;
    // tested is ascending in k, so the single cursor `next` walks it alongside the common points.
    if (next < m && tested[next] == k) {
      const std::size_t s = next++;
      p.state = order[s] > 0 ? TdeformState::moved : TdeformState::stable;
      p.order = order[s];
      p.dx = fin.d[2 * s];
      p.dy = fin.d[2 * s + 1];
      p.qxx = fin.C[2 * s][2 * s];
      p.qyy = fin.C[2 * s + 1][2 * s + 1];
      // The two off-diagonal entries are averaged.
      p.qxy = 0.5 * (fin.C[2 * s][2 * s + 1] + fin.C[2 * s + 1][2 * s]);
      const ellipseAxes e = errorEllipse(k95, p.qxx, p.qyy, p.qxy);
      p.E = e.E;
      p.F = e.F;
      p.T = e.phi;
    } else {
      // A point held in both epochs gets its raw difference, with no ellipse and order 0.
      p.state = TdeformState::known;
      p.dx = b.coords[inB[k]].x - a.coords[inA[k]].x;
      p.dy = b.coords[inB[k]].y - a.coords[inA[k]].y;
    }
    r.points.push_back(p);
  }
  result = std::move(r);
  return TdeformFault::none;
}

std::vector<std::string> deformReport(const TdeformResult& r) {
  std::vector<std::string> out;
  out.push_back("变形分析（两期控制网的一致性检验）");
  out.push_back("第一期：" + r.oldFile + "（" + intText(r.oldCount) + "点）");
  out.push_back("第二期：" + r.newFile + "（" + intText(r.newCount) + "点）");
  out.push_back(
      "两期成果文件中的协方差阵作为已知值采用（不估计单位权方差），两期相互独立：Cd = C1 + C2");
  int known = 0, tested = 0;
  // Every point that is not known was tested, whether moved or stable.
  for (const TdeformPoint& p : r.points) (p.state == TdeformState::known ? known : tested)++;
  out.push_back("公共点" + intText(static_cast<long long>(r.points.size())) + "个：已知点" +
                intText(known) + "个（不检验），检验点" + intText(tested) + "个");
  if (!r.onlyOld.empty()) out.push_back("只在第一期中的点：" + joined(r.onlyOld));
  if (!r.onlyNew.empty()) out.push_back("只在第二期中的点：" + joined(r.onlyNew));
  std::string datum = "基准：" + r.datumNote;
  if (r.sTransformed) datum += std::string("（平移、旋转") + (r.scale ? "、尺度" : "") + "）";
  out.push_back(datum);
  // The quantile's confidence is printed as 1 − α.
  auto line = [&](const TdeformTest& t) {
    return "T = " + fmtNum(14, 3, t.T) + "，h = " + intText(t.h) + "，χ²(" + intText(t.h) + ", " +
           fmtNumTrim(1.0 - r.alpha) + ") = " + fmtNum(14, 3, t.critical) + "：" +
           (t.congruent ? "一致" : "不一致");
  };
  if (!r.tests.empty())
    out.push_back("全局检验（α = " + fmtNumTrim(r.alpha) + "）：" + line(r.tests.front()));
  // tests[0] is the global test; each later entry is one localisation step and names the point
  // removed.
  for (std::size_t i = 1; i < r.tests.size(); ++i)
    out.push_back("定位第" + intText(static_cast<long long>(i)) + "步：去掉 " + r.tests[i].removed +
                  " 后 " + line(r.tests[i]));
  if (r.exhausted) out.push_back("剩余的点仍不一致，但点数已不足以继续定位");
  std::vector<std::string> moved, stable;
  for (const TdeformPoint& p : r.points) {
    if (p.state == TdeformState::moved) moved.push_back(p.name);
    if (p.state == TdeformState::stable) stable.push_back(p.name);
  }
  out.push_back("移动的点：" + (moved.empty() ? std::string("无") : joined(moved)));
  out.push_back("稳定的点：" + (stable.empty() ? std::string("无") : joined(stable)));
  if (r.sTransformed && !r.basis.empty()) out.push_back("位移的基准点：" + joined(r.basis));
  out.push_back(
      "点名  dx(mm)  dy(mm)  dp(mm)  E(mm)  F(mm)  T(d.mmss)  次序  状态（E、F为95%置信椭圆）");
  for (const TdeformPoint& p : r.points) {
    std::string l = p.name + "  " + deformMm(p.dx) + "  " + deformMm(p.dy) + "  " +
                    deformMm(std::hypot(p.dx, p.dy));
    // Only tested points have an ellipse; its orientation is printed in d.mmss through rad2dmsC.
    if (p.state != TdeformState::known)
      l += "  " + deformMm(p.E) + "  " + deformMm(p.F) + "  " + fmtNum(12, 4, rad2dmsC(p.T, true));
    else
      l += "  -  -  -";
    l += "  " + (p.order > 0 ? intText(p.order) : std::string("-")) + "  " +
         deformStateText(p.state);
    out.push_back(l);
  }
  return out;
}

}  // namespace kvt
