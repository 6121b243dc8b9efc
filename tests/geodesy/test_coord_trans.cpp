// Seven-parameter, four-parameter and plane fits, checked against a published example of the
// coordinate-frame convention, PROJ's Helmert transformation and closed-form solutions.
#include <gtest/gtest.h>
#include <proj.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "adjust/adjusting_data.h"
#include "foundations/angles.h"
#include "foundations/matrix.h"
#include "foundations/numtext.h"
#include "geodesy/coord_trans.h"

using namespace kvt;

namespace {

constexpr double kRho = kSecondsPerRadian;

// A GNSS network of n points spread over about `spread` metres around a point in China.
coor_3s network(int n, double spread, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-spread / 2, spread / 2);
  coor_3s pts;
  for (int i = 0; i < n; ++i)
    pts.push_back({-2148744.0 + u(gen), 4426641.0 + u(gen), 4044655.0 + u(gen) / 10});
  return pts;
}

coor_3s apply(const coor_3s& pts, const onearray& params, char model, double noise = 0,
              unsigned seed = 1) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> e(0, noise > 0 ? noise : 1);
  coor_3s out;
  for (const coor_3& p : pts) {
    coor_3 q = transform7(p, params, model);
    if (noise > 0) {
      q.x += e(gen);
      q.y += e(gen);
      q.z += e(gen);
    }
    out.push_back(q);
  }
  return out;
}

const onearray kParams = {3.2, 1.5, -2.25, 0.8, -85.4, 120.9, 61.3};  // ppm, ", ", ", m, m, m

void expectParams(const onearray& got, const onearray& want, double tol) {
  ASSERT_GE(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "row " << i;
}

}  // namespace

TEST(Bursa, ZeroParametersKeepThePoint) {
  const coor_3 p{-2148744.123, 4426641.456, 4044655.789};
  for (char model : {'B', 'b', 'M', 'm', 'x'}) {
    const coor_3 q = transform7(p, onearray(7, 0.0), model);
    EXPECT_EQ(q.x, p.x);
    EXPECT_EQ(q.y, p.y);
    EXPECT_EQ(q.z, p.z);
  }
  // Any other letter leaves the point unchanged whatever the parameters.
  const coor_3 q = transform7(p, kParams, '7');
  EXPECT_EQ(q.x, p.x);
}

TEST(Bursa, PublishedCoordinateFrameExample) {
  // WGS 72 -> WGS 84 (coordinate-frame rotation): ΔZ = +4.5 m, εz = −0.554", m = +0.219 ppm.
  const coor_3 q =
      bursaApply({3657660.66, 255768.55, 5201382.11}, {0.219, 0, 0, -0.554, 0, 0, 4.5});
  EXPECT_NEAR(q.x, 3657660.78, 0.006);
  EXPECT_NEAR(q.y, 255778.43, 0.006);
  EXPECT_NEAR(q.z, 5201387.75, 0.006);
}

TEST(Bursa, AgreesWithProjHelmert) {
  PJ_CONTEXT* ctx = proj_context_create();
  const onearray& p = kParams;
  const std::string def =
      "+proj=helmert +convention=coordinate_frame +approx +s=" + fmtNumTrim(p[0]) +
      " +rx=" + fmtNumTrim(p[1]) + " +ry=" + fmtNumTrim(p[2]) + " +rz=" + fmtNumTrim(p[3]) +
      " +x=" + fmtNumTrim(p[4]) + " +y=" + fmtNumTrim(p[5]) + " +z=" + fmtNumTrim(p[6]);
  PJ* helmert = proj_create(ctx, def.c_str());
  ASSERT_NE(helmert, nullptr) << def;
  for (const coor_3& s : network(20, 50000, 4)) {
    const PJ_COORD in = proj_coord(s.x, s.y, s.z, 0);
    const PJ_COORD out = proj_trans(helmert, PJ_FWD, in);
    const coor_3 q = bursaApply(s, p);
    // PROJ scales the rotation terms as well: allow for that product of two small numbers.
    const double cross = p[0] * 1e-6 * 3 * 3 / kRho * 6.4e6;
    EXPECT_NEAR(q.x, out.xyz.x, cross);
    EXPECT_NEAR(q.y, out.xyz.y, cross);
    EXPECT_NEAR(q.z, out.xyz.z, cross);
  }
  proj_destroy(helmert);
  proj_context_destroy(ctx);
}

TEST(SevenParams, SelfMappingGivesZeroParameters) {
  const coor_3s pts = network(6, 20000, 7);
  for (char model : {'B', 'M'}) {
    onearray params;
    ASSERT_TRUE(sevenParamsUnit(pts, pts, model, params)) << model;
    ASSERT_EQ(params.size(), model == 'B' ? 8u : 11u);
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(params[i], 0.0, 1e-9) << model << " row " << i;
    EXPECT_NEAR(params.back(), 0.0, 1e-9);
  }
}

TEST(SevenParams, RecoversTheParametersOfBothModels) {
  const coor_3s src = network(8, 30000, 11);
  for (char model : {'B', 'M'}) {
    SCOPED_TRACE(std::string(1, model));
    onearray truth = kParams;
    if (model == 'M') {
      coor_3 c;
      for (const coor_3& p : src)
        c = {c.x + p.x / src.size(), c.y + p.y / src.size(), c.z + p.z / src.size()};
      truth.insert(truth.end(), {c.x, c.y, c.z});
    }
    const coor_3s dst = apply(src, truth, model);
    onearray est;
    ASSERT_TRUE(sevenParamsUnit(src, dst, model, est));
    expectParams(est, truth, 1e-5);
    EXPECT_LT(est.back(), 1e-6);
    // The estimate reproduces the targets through transform7.
    for (std::size_t i = 0; i < src.size(); ++i) {
      const coor_3 q = transform7(src[i], est, model);
      EXPECT_NEAR(q.x, dst[i].x, 1e-5);
      EXPECT_NEAR(q.z, dst[i].z, 1e-5);
    }
  }
}

TEST(SevenParams, BothModelsDescribeTheSameTransformation) {
  // With noise the two models give the same scale and rotations; the translations differ by
  // the scale and rotation of the centroid, and σ̂0 is the same, near the noise level.
  const coor_3s src = network(12, 40000, 21);
  const coor_3s dst = apply(src, kParams, 'B', 0.01, 5);
  onearray b, m;
  ASSERT_TRUE(sevenParamsUnit(src, dst, 'B', b));
  ASSERT_TRUE(sevenParamsUnit(src, dst, 'M', m));
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(b[i], m[i], 1e-6);
  const coor_3 c{m[7], m[8], m[9]};
  onearray rot(m.begin(), m.begin() + 4);
  rot.resize(7, 0.0);
  const coor_3 moved = bursaApply(c, rot);  // c + m·c + R·c
  EXPECT_NEAR(b[4], m[4] - (moved.x - c.x), 1e-4);
  EXPECT_NEAR(b[5], m[5] - (moved.y - c.y), 1e-4);
  EXPECT_NEAR(b[6], m[6] - (moved.z - c.z), 1e-4);
  EXPECT_NEAR(b[7], m[10], 1e-9);
  EXPECT_GT(b[7], 0.005);
  EXPECT_LT(b[7], 0.02);
}

TEST(SevenParams, TypedMolodenskyParametersDoNotMoveByTheCentroid) {
  const coor_3 p{-2148744.0, 4426641.0, 4044655.0};
  // A pure translation, with a centroid: the point moves by the translation only.
  const coor_3 q =
      molodenskyApply(p, {0, 0, 0, 0, 1.5, -2.0, 0.5, -2150000.0, 4420000.0, 4040000.0});
  EXPECT_NEAR(q.x - p.x, 1.5, 1e-9);
  EXPECT_NEAR(q.y - p.y, -2.0, 1e-9);
  EXPECT_NEAR(q.z - p.z, 0.5, 1e-9);
  // Without centroid rows the set rotates about the origin, as the Bursa form.
  const coor_3 a = molodenskyApply(p, kParams), b = bursaApply(p, kParams);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.z, b.z);
}

TEST(SevenParams, WeightsComeFromBothCovariances) {
  // One point carries a 5 m blunder; with a large variance on it the estimate is unaffected.
  const coor_3s src = network(7, 20000, 31);
  coor_3s dst = apply(src, kParams, 'B');
  dst[3].x += 5.0;
  const std::size_t m = 3 * src.size();
  twoarray Qs = mul_matrix1(identity(m), 1e-4), Qt = mul_matrix1(identity(m), 1e-4);
  for (int k = 0; k < 3; ++k) Qt[9 + k][9 + k] = 1e8;
  onearray est;
  ASSERT_TRUE(sevenParams(src, dst, Qs, Qt, 'B', est));
  expectParams(est, kParams, 1e-4);
  // Unit covariances: the same as the unit-weight estimate.
  onearray unit, half;
  ASSERT_TRUE(sevenParamsUnit(src, dst, 'B', unit));
  ASSERT_TRUE(sevenParams(src, dst, mul_matrix1(identity(m), 0.5), mul_matrix1(identity(m), 0.5),
                          'B', half));
  expectParams(half, unit, 1e-9);
}

TEST(SevenParams, CovarianceBlocksPerPointAsTheWholeMatrices) {
  // Correlated X, Y, Z within each point, independent points: the blocks give the estimate of
  // the whole 3n × 3n matrices solved densely with P = (Qs + Qt)⁻¹ (a route without blocks).
  const coor_3s src = network(9, 20000, 51);
  coor_3s dst = apply(src, kParams, 'M');
  std::mt19937 rng(5);
  std::normal_distribution<double> z(0.0, 0.01);
  for (coor_3& p : dst) {
    p.x += z(rng);
    p.y += z(rng);
    p.z += z(rng);
  }
  const std::size_t m = 3 * src.size();
  twoarray Qs(m, m), Qt(m, m), bs(m, 3), bt(m, 3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (std::size_t i0 = 0; i0 < m; i0 += 3) {
    // A·Aᵀ + 0.5·I: symmetric positive definite.
    double A[3][3];
    for (auto& r : A)
      for (double& v : r) v = u(rng);
    for (std::size_t a = 0; a < 3; ++a)
      for (std::size_t c = 0; c < 3; ++c) {
        double v = a == c ? 0.5 : 0.0;
        for (std::size_t k = 0; k < 3; ++k) v += A[a][k] * A[c][k];
        Qs[i0 + a][i0 + c] = bs[i0 + a][c] = 1e-4 * v;
        Qt[i0 + a][i0 + c] = bt[i0 + a][c] = 2e-4 * (a == c ? 1.0 : 0.3);
      }
  }
  onearray blocks, adapter;
  ASSERT_TRUE(sevenParamsBlocks(src, dst, bs, bt, 'M', blocks));
  ASSERT_TRUE(sevenParams(src, dst, Qs, Qt, 'M', adapter));
  expectParams(adapter, blocks, 1e-9);
  // The dense reference: the same equations with the whole weight matrix.
  onearray unit;
  ASSERT_TRUE(sevenParamsUnit(src, dst, 'M', unit));
  twoarray P;
  ASSERT_TRUE(matrix_1(addMat(Qs, Qt, true), P));
  TadjustingData d;
  d.Bt = twoarray(m, 7);
  d.Lt = twoarray(m, 1);
  const coor_3 c{unit[7], unit[8], unit[9]};
  for (std::size_t i = 0; i < src.size(); ++i) {
    const double x = src[i].x - c.x, y = src[i].y - c.y, zz = src[i].z - c.z;
    const double rows[3][4] = {{x * 1e-6, 0.0, -zz / kSecondsPerRadian, y / kSecondsPerRadian},
                               {y * 1e-6, zz / kSecondsPerRadian, 0.0, -x / kSecondsPerRadian},
                               {zz * 1e-6, -y / kSecondsPerRadian, x / kSecondsPerRadian, 0.0}};
    for (std::size_t k = 0; k < 3; ++k) {
      for (std::size_t q = 0; q < 4; ++q) d.Bt[3 * i + k][q] = rows[k][q];
      d.Bt[3 * i + k][4 + k] = 1.0;
    }
    d.Lt[3 * i][0] = dst[i].x - src[i].x;
    d.Lt[3 * i + 1][0] = dst[i].y - src[i].y;
    d.Lt[3 * i + 2][0] = dst[i].z - src[i].z;
  }
  d.Pt = P;
  d.solverChoice = solverPath::dense;
  d.adjustData();
  ASSERT_GT(d.adjustStatus, 0);
  for (std::size_t k = 0; k < 7; ++k)
    EXPECT_NEAR(blocks[k], d.Xt[k][0], 1e-7 * std::max(1.0, std::fabs(d.Xt[k][0]))) << k;
  EXPECT_NEAR(blocks.back(), d.postUnitWeight, 1e-9 * d.postUnitWeight);
  // A block that cannot be inverted, or blocks of the wrong shape, empty the result.
  onearray params = {42.0};
  twoarray zero(m, 3);
  EXPECT_FALSE(sevenParamsBlocks(src, dst, zero, zero, 'M', params));
  EXPECT_TRUE(params.empty());
  params = {42.0};
  EXPECT_FALSE(sevenParamsBlocks(src, dst, Qs, Qt, 'M', params));
  EXPECT_TRUE(params.empty());
}

TEST(SevenParams, Failures) {
  const coor_3s src = network(5, 20000, 41);
  const coor_3s dst = apply(src, kParams, 'B');
  onearray params = {42.0};
  // Input that does not fit together empties the result.
  EXPECT_FALSE(sevenParamsUnit(src, coor_3s(dst.begin(), dst.begin() + 4), 'B', params));
  EXPECT_TRUE(params.empty());
  params = {42.0};
  EXPECT_FALSE(sevenParamsUnit(src, dst, 'Q', params));
  EXPECT_TRUE(params.empty());
  params = {42.0};
  EXPECT_FALSE(sevenParams(src, dst, identity(3), identity(3), 'B', params));
  EXPECT_TRUE(params.empty());
  // An adjustment that cannot succeed (two points; points on one line) leaves it as it was.
  params = {42.0};
  EXPECT_FALSE(sevenParamsUnit(coor_3s(src.begin(), src.begin() + 2),
                               coor_3s(dst.begin(), dst.begin() + 2), 'B', params));
  EXPECT_EQ(params, onearray{42.0});
  coor_3s line;
  for (int i = 0; i < 5; ++i)
    line.push_back({-2148744.0 + 1000.0 * i, 4426641.0 + 500.0 * i, 4044655.0 - 300.0 * i});
  EXPECT_FALSE(sevenParamsUnit(line, apply(line, kParams, 'B'), 'M', params));
  EXPECT_EQ(params, onearray{42.0});
}

TEST(ScaleRot, RecoversScaleAndRotationWhateverTheTranslation) {
  const coor_3s src = network(6, 25000, 51);
  const coor_3s dst = apply(src, kParams, 'B');
  const onearray est = scaleRotParams(src, dst);
  ASSERT_EQ(est.size(), 5u);
  expectParams(est, {kParams[0], kParams[1], kParams[2], kParams[3]}, 1e-5);
  EXPECT_LT(est[4], 1e-6);
  // Applied relative to the first point and added to the first target, it gives the targets.
  for (std::size_t i = 0; i < src.size(); ++i) {
    const coor_3 d{src[i].x - src[0].x, src[i].y - src[0].y, src[i].z - src[0].z};
    const coor_3 q = scaleRotApply(d, dst[0], est);
    EXPECT_NEAR(q.x, dst[i].x, 1e-5);
    EXPECT_NEAR(q.y, dst[i].y, 1e-5);
    EXPECT_NEAR(q.z, dst[i].z, 1e-5);
  }
  EXPECT_TRUE(scaleRotParams(src, coor_3s(dst.begin(), dst.begin() + 3)).empty());
  EXPECT_TRUE(
      scaleRotParams(coor_3s(src.begin(), src.begin() + 2), coor_3s(dst.begin(), dst.begin() + 2))
          .empty());
}

namespace {

// Closed-form weighted least-squares fits on centred coordinates: the similarity
// (a + ib = Σw·conj(z)·z' / Σw·|z|²) and the rigid rotation θ = arg Σw·conj(z)·z'.
struct ClosedFit {
  double a, b;
};
ClosedFit closedFit(const coor_2s& s, const coor_2s& t, const onearray& w, bool scale) {
  double W = 0, sx = 0, sy = 0, tx = 0, ty = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    W += w[i];
    sx += w[i] * s[i].x;
    sy += w[i] * s[i].y;
    tx += w[i] * t[i].x;
    ty += w[i] * t[i].y;
  }
  sx /= W, sy /= W, tx /= W, ty /= W;
  double re = 0, im = 0, zz = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double x = s[i].x - sx, y = s[i].y - sy, X = t[i].x - tx, Y = t[i].y - ty;
    re += w[i] * (x * X + y * Y);
    im += w[i] * (x * Y - y * X);
    zz += w[i] * (x * x + y * y);
  }
  if (scale) return {re / zz, im / zz};
  const double th = std::atan2(im, re);
  return {std::cos(th), std::sin(th)};
}

}  // namespace

TEST(PlaneFit, SimilarityAndRigidAgainstClosedForms) {
  std::mt19937 gen(61);
  std::uniform_real_distribution<double> u(-3000, 3000);
  std::normal_distribution<double> e(0, 0.004);
  const double k = 1.000025, th = 2.4;  // θ in (π/2, π)
  coor_2s src, dst;
  onearray w;
  for (int i = 0; i < 9; ++i) {
    const coor_2 s{u(gen), u(gen)};
    src.push_back(s);
    coor_2 t = planeApply(s, k * std::cos(th), k * std::sin(th), 3456789.0, 512345.0);
    dst.push_back({t.x + e(gen), t.y + e(gen)});
    w.push_back(i % 3 == 0 ? 2.0 : 1.0);
  }
  for (bool freeScale : {true, false}) {
    SCOPED_TRACE(freeScale ? "similarity" : "rigid");
    coor_2s moved = src;
    const onearray r = planeFit(moved, dst, w, freeScale);
    ASSERT_EQ(r.size(), 5u);
    const ClosedFit cf = closedFit(src, dst, w, freeScale);
    EXPECT_NEAR(r[2], std::atan2(cf.b, cf.a), 1e-10);
    EXPECT_NEAR(r[3], (std::hypot(cf.a, cf.b) - 1) * 1e6, 1e-4);
    if (!freeScale) {
      EXPECT_NEAR(r[3], 0.0, 1e-6);
    }
    // The shifts and the transformed points agree with the closed form.
    const double a = (1 + r[3] / 1e6) * std::cos(r[2]), b = (1 + r[3] / 1e6) * std::sin(r[2]);
    double vpv = 0;
    for (std::size_t i = 0; i < src.size(); ++i) {
      const coor_2 f = planeApply(src[i], a, b, r[1], r[0]);
      EXPECT_NEAR(moved[i].x, f.x, 1e-6);
      EXPECT_NEAR(moved[i].y, f.y, 1e-6);
      vpv += w[i] * (std::pow(moved[i].x - dst[i].x, 2) + std::pow(moved[i].y - dst[i].y, 2));
    }
    // σ̂0 over 2n − 4 (similarity) or 2n − 3 (rigid) degrees of freedom.
    const double r0 = 2.0 * src.size() - (freeScale ? 4 : 3);
    EXPECT_NEAR(r[4], std::sqrt(vpv / r0), 1e-9);
    // Noise of 4 mm; the rigid fit also carries the 25 ppm it may not scale away.
    EXPECT_GT(r[4], 0.001);
    EXPECT_LT(r[4], freeScale ? 0.01 : 0.1);
  }
}

TEST(PlaneFit, TwoPairs) {
  // Rotated by 90°, no scale: θ = π/2 and 0 ppm.
  coor_2s src = {{0, 0}, {100, 0}}, dst = {{10, 20}, {10, 120}};
  onearray r = planeFit(src, dst, {1, 1}, false);
  ASSERT_EQ(r.size(), 5u);
  EXPECT_NEAR(r[2], kPi / 2, 1e-12);
  EXPECT_NEAR(r[3], 0.0, 1e-6);
  EXPECT_NEAR(r[4], 0.0, 1e-9);
  EXPECT_NEAR(src[1].x, 10, 1e-9);
  EXPECT_NEAR(src[1].y, 120, 1e-9);
  // Two pairs of different lengths: the similarity fits them exactly, the rigid fit keeps the
  // scale and shares the misfit.
  coor_2s s2 = {{0, 0}, {100, 0}}, t2 = {{0, 0}, {-100.01, 0}};
  const onearray sim = planeFit(s2, t2, {1, 1}, true);
  EXPECT_NEAR(sim[3], 100.0, 1e-6);
  EXPECT_NEAR(std::fabs(sim[2]), kPi, 1e-12);
  EXPECT_EQ(sim[4], 0.0);
  coor_2s s3 = {{0, 0}, {100, 0}};
  const onearray rig = planeFit(s3, t2, {1, 1}, false);
  EXPECT_NEAR(rig[3], 0.0, 1e-6);
  EXPECT_NEAR(s3[1].x - s3[0].x, -100.0, 1e-9);
  EXPECT_NEAR(s3[0].x, -0.005, 1e-9);
}

TEST(PlaneFit, UnweightedPointsAreCarriedButNotFitted) {
  coor_2s src = {{0, 0}, {500, 0}, {0, 500}, {250, 250}};
  coor_2s dst = {{1000, 2000}, {1000, 2500}, {500, 2000}, {0, 0}};  // the last one is wrong
  const onearray r = planeFit(src, dst, {1, 1, 1, 0}, false);
  ASSERT_EQ(r.size(), 5u);
  EXPECT_NEAR(r[2], kPi / 2, 1e-12);
  EXPECT_NEAR(r[4], 0.0, 1e-9);
  EXPECT_NEAR(src[3].x, 750, 1e-9);
  EXPECT_NEAR(src[3].y, 2250, 1e-9);
}

TEST(PlaneFit, NoResult) {
  coor_2s same = {{5, 5}, {5, 5}, {7, 7}}, dst = {{0, 0}, {1, 1}, {2, 2}};
  // The first two weighted source points coincide: no start values.
  EXPECT_TRUE(planeFit(same, dst, {1, 1, 1}, true).empty());
  EXPECT_EQ(same[2].x, 7);
  coor_2s one = {{0, 0}, {1, 0}};
  EXPECT_TRUE(planeFit(one, {{0, 0}, {1, 0}}, {1, 0}, true).empty());
  EXPECT_TRUE(planeFit(one, {{0, 0}}, {1, 1}, true).empty());
}

TEST(CompareFit, RecoversShiftRotationAndScale) {
  std::mt19937 gen(71);
  std::uniform_real_distribution<double> u(-2000, 2000);
  coor_2s given, free;
  const double dx = 0.031, dy = -0.022, th = 4e-6, k = 7e-6;
  for (int i = 0; i < 8; ++i) {
    const coor_2 g{3400000 + u(gen), 500000 + u(gen)};
    given.push_back(g);
    free.push_back({g.x + dx - th * g.y + k * g.x, g.y + dy + th * g.x + k * g.y});
  }
  coor_2s f = free;
  const TcompareFit fit = compareFit(f, given, onearray(8, 1.0), true);
  ASSERT_EQ(fit.params.size(), 5u);
  EXPECT_NEAR(fit.params[0], dx, 1e-6);
  EXPECT_NEAR(fit.params[1], dy, 1e-6);
  EXPECT_NEAR(fit.params[2], th, 1e-12);
  EXPECT_NEAR(fit.params[3], k, 1e-12);
  EXPECT_EQ(fit.params[4], 0.0);
  for (const coor_2& r : f) {
    EXPECT_NEAR(r.x, 0.0, 1e-6);
    EXPECT_NEAR(r.y, 0.0, 1e-6);
  }
}

TEST(CompareFit, ResidualProjectorAndWeights) {
  coor_2s given = {{100, 200}, {1100, 250}, {600, 1300}, {50, 900}, {800, 800}};
  coor_2s free = {{100.012, 199.995},
                  {1100.004, 250.010},
                  {599.990, 1300.003},
                  {50.020, 900.001},
                  {800.150, 799.900}};
  // Stable points 0..3 (weight 1), point 4 moved (weight 0).
  coor_2s f = free;
  const onearray w = {1, 1, 1, 1, 0};
  const TcompareFit fit = compareFit(f, given, w, false);
  ASSERT_EQ(fit.params.size(), 4u);
  const twoarray& R = fit.R;
  ASSERT_EQ(R.rows(), 10u);
  // R is a projector (R·R = R) and removes every shift and rotation of the given points.
  const twoarray RR = mul_matrix1(R, R);
  for (std::size_t i = 0; i < 10; ++i)
    for (std::size_t j = 0; j < 10; ++j) EXPECT_NEAR(RR[i][j], R[i][j], 1e-9);
  onearray shiftRot(10);
  for (std::size_t i = 0; i < 5; ++i) {
    shiftRot[2 * i] = 0.3 - 1e-5 * given[i].y;
    shiftRot[2 * i + 1] = -0.2 + 1e-5 * given[i].x;
  }
  for (double v : mul_matrix1(R, shiftRot)) EXPECT_NEAR(v, 0.0, 1e-9);
  // The weighted residuals of the stable points have no net shift.
  double sx = 0, sy = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    sx += f[i].x;
    sy += f[i].y;
  }
  EXPECT_NEAR(sx, 0.0, 1e-9);
  EXPECT_NEAR(sy, 0.0, 1e-9);
  // The moved point keeps its movement in its residual.
  EXPECT_GT(std::hypot(f[4].x, f[4].y), 0.15);

  // No weight equal to 1: every point counts alike.
  coor_2s g1 = free, g2 = free;
  const TcompareFit a = compareFit(g1, given, {0, 0, 0, 0, 0}, false);
  const TcompareFit b = compareFit(g2, given, {1, 1, 1, 1, 1}, false);
  ASSERT_EQ(a.params.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a.params[i], b.params[i], 1e-15);

  // Exactly one weight equal to 1: the pure shift onto that point.
  coor_2s g3 = free;
  const TcompareFit s = compareFit(g3, given, {0, 0, 1, 0, 0}, true);
  ASSERT_EQ(s.params.size(), 5u);
  EXPECT_NEAR(s.params[0], -0.010, 1e-9);
  EXPECT_NEAR(s.params[1], 0.003, 1e-9);
  EXPECT_EQ(s.params[2], 0.0);
  EXPECT_NEAR(g3[2].x, 0.0, 1e-12);
  EXPECT_NEAR(g3[2].y, 0.0, 1e-12);
  EXPECT_NEAR(g3[0].x, 0.022, 1e-9);

  // Lists that do not fit: nothing changes.
  coor_2s g4 = free;
  EXPECT_TRUE(compareFit(g4, coor_2s(given.begin(), given.begin() + 3), w, false).params.empty());
  EXPECT_EQ(g4[0].x, free[0].x);
}

TEST(Fits, SelfMappingGivesZeroParameters) {
  const coor_3s pts = network(5, 20000, 81);
  const onearray sr = scaleRotParams(pts, pts);
  ASSERT_EQ(sr.size(), 5u);
  for (double v : sr) EXPECT_NEAR(v, 0.0, 1e-9);

  const coor_2s plane = {{3400120.5, 501200.25}, {3401980.0, 499870.75}, {3399050.125, 498760.5}};
  for (bool freeScale : {true, false}) {
    coor_2s moved = plane;
    const onearray r = planeFit(moved, plane, {1, 1, 1}, freeScale);
    ASSERT_EQ(r.size(), 5u);
    for (double v : r) EXPECT_NEAR(v, 0.0, 1e-6);
    EXPECT_NEAR(moved[2].x, plane[2].x, 1e-6);
  }
  coor_2s free = plane;
  const TcompareFit c = compareFit(free, plane, {1, 1, 1}, true);
  ASSERT_EQ(c.params.size(), 5u);
  for (double v : c.params) EXPECT_NEAR(v, 0.0, 1e-12);
  for (const coor_2& r : free) EXPECT_NEAR(std::hypot(r.x, r.y), 0.0, 1e-12);
}
