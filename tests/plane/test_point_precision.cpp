// The precision of an adjusted point from its cofactors, held to the eigen-decomposition of the
// 2×2 covariance σ²Q it stands for.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundations/survey_types.h"
#include "plane/point_precision.h"

namespace kvt {
namespace {

TEST(PointPrecision, ErrorsAndEllipseAreThoseOfTheCovariance) {
  const struct {
    double sigma, qxx, qyy, qxy;
  } cases[] = {
      {1.0, 4.0, 1.0, 0.0},     // axes along x and y
      {2.5, 1.0, 4.0, 0.0},     // the larger error east
      {1.3, 2.0, 2.0, 1.5},     // 45 degrees
      {0.8, 3.0, 1.0, -1.2},    // major axis turned towards −y
      {1.0, 2.0, 2.0, 0.0},     // a circle
      {4.2, 1e-6, 3e-6, 1e-6},  // millimetres from metres squared
  };
  for (const auto& c : cases) {
    const planePointPrecision p = pointPrecision(c.sigma, c.qxx, c.qyy, c.qxy);
    const double s2 = c.sigma * c.sigma;
    EXPECT_NEAR(p.Mx * p.Mx, s2 * c.qxx, 1e-12 * s2);
    EXPECT_NEAR(p.My * p.My, s2 * c.qyy, 1e-12 * s2);
    EXPECT_NEAR(p.Mp * p.Mp, p.Mx * p.Mx + p.My * p.My, 1e-12 * s2);
    // E², F²: the eigenvalues of σ²Q (trace and determinant), E along its eigenvector.
    const double E2 = p.ellipse.E * p.ellipse.E, F2 = p.ellipse.F * p.ellipse.F;
    EXPECT_NEAR(E2 + F2, s2 * (c.qxx + c.qyy), 1e-9 * s2 * (c.qxx + c.qyy));
    EXPECT_NEAR(E2 * F2, s2 * s2 * (c.qxx * c.qyy - c.qxy * c.qxy),
                1e-9 * s2 * s2 * (c.qxx * c.qyy));
    EXPECT_GE(p.ellipse.E, p.ellipse.F);
    if (E2 - F2 > 1e-12 * E2) {
      const double ux = std::cos(p.ellipse.phi), uy = std::sin(p.ellipse.phi);
      // σ²Q·u = E²·u
      EXPECT_NEAR(s2 * (c.qxx * ux + c.qxy * uy), E2 * ux, 1e-9 * E2);
      EXPECT_NEAR(s2 * (c.qxy * ux + c.qyy * uy), E2 * uy, 1e-9 * E2);
    }
  }
}

TEST(PointPrecision, KnownPointsAndRoundedNegativeCofactors) {
  // Two unknown points first, then a known one: the cofactors of point 1 are rows 2 and 3.
  const std::vector<std::vector<double>> Q = {
      {4, 1, 0, 0}, {1, 2, 0, 0}, {0, 0, 9, 0}, {0, 0, 0, 1}};
  const auto q = [&Q](std::size_t r, std::size_t c) { return Q.at(r).at(c); };
  const planePointPrecision second = pointPrecision(2.0, q, 1, 2);
  EXPECT_DOUBLE_EQ(second.Mx, 6.0);
  EXPECT_DOUBLE_EQ(second.My, 2.0);
  EXPECT_DOUBLE_EQ(second.ellipse.E, 6.0);
  EXPECT_DOUBLE_EQ(second.ellipse.F, 2.0);
  const planePointPrecision known = pointPrecision(2.0, q, 2, 2);  // no rows of its own
  EXPECT_EQ(known.Mx, 0.0);
  EXPECT_EQ(known.Mp, 0.0);
  EXPECT_EQ(known.ellipse.E, 0.0);
  // A variance rounded below zero is no error at all, never a NaN.
  const planePointPrecision tiny = pointPrecision(1.0, -1e-18, 1.0, 0.0);
  EXPECT_EQ(tiny.Mx, 0.0);
  EXPECT_FALSE(std::isnan(tiny.Mp));
}

}  // namespace
}  // namespace kvt
