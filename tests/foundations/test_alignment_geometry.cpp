#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "../curvature_path.h"
#include "foundations/alignment_geometry.h"
#include "foundations/angles.h"

using namespace kvt;
using kvt::test::Pose;

namespace {

double angleDiff(double a, double b) { return std::remainder(a - b, kTwoPi); }

// The accuracy alignment_geometry.h states for clothoidLocal at clothoid distance l (τ ≤ π):
// 1e-11·l in each coordinate.
double clothoidError(double l) { return 1e-11 * std::abs(l); }

// The Fresnel integrals of the clothoid with A² = a2 at l, by Simpson's rule with enough
// intervals to be exact to far below that accuracy.
Pose fresnelByIntegration(double l, double a2) {
  return test::integratePath(
      {}, l, [a2](double u) { return u * u / (2 * a2); }, 40000);
}

}  // namespace

// The series against the Fresnel integrals done numerically, from gentle transitions up to
// τ = L/2R = π (a clothoid that turns half a circle): each coordinate within the stated accuracy.
TEST(Clothoid, SeriesAgainstNumericalFresnelIntegrals) {
  struct Case {
    double ls, r;
  };
  const Case cases[] = {{40, 800},  {100, 500}, {150, 500}, {120, 300}, {200, 250},
                        {300, 150}, {100, 50},  {150, 50},  {300, 100}, {100, 100.0 / (2 * kPi)}};
  for (const Case& c : cases) {
    const double a2 = c.ls * c.r;
    for (double l : {0.25 * c.ls, 0.5 * c.ls, 0.8 * c.ls, c.ls}) {
      const Pose ref = fresnelByIntegration(l, a2);
      const TclothoidLocal s = clothoidLocal(l, c.ls, c.r);
      SCOPED_TRACE("Ls=" + std::to_string(c.ls) + " R=" + std::to_string(c.r) +
                   " l=" + std::to_string(l));
      EXPECT_NEAR(s.x, ref.x, clothoidError(l));
      EXPECT_NEAR(s.y, ref.y, clothoidError(l));
      EXPECT_NEAR(s.tau, ref.b, 1e-12);
    }
  }
}

// Gentle transitions move only by what the three-term series used to leave out: its first
// omitted terms, l·τ⁶/9360 in x and l·τ⁷/75600 in y; below a micrometre for 100 m up to τ = 0.2.
TEST(Clothoid, GentleTransitionsAgreeWithTheShortSeries) {
  for (double tau : {0.05, 0.1, 0.2, 0.3}) {
    const double l = 100.0, a2 = l * l / (2 * tau);
    const double a4 = a2 * a2, a6 = a4 * a2, a8 = a4 * a4, a10 = a8 * a2;
    const double x3 = l - std::pow(l, 5) / (40 * a4) + std::pow(l, 9) / (3456 * a8);
    const double y3 =
        std::pow(l, 3) / (6 * a2) - std::pow(l, 7) / (336 * a6) + std::pow(l, 11) / (42240 * a10);
    const TclothoidLocal s = clothoidLocal(l, l, a2 / l);
    const double omittedX = l * std::pow(tau, 6) / 9360, omittedY = l * std::pow(tau, 7) / 75600;
    EXPECT_NEAR(s.x - x3, -omittedX, 0.1 * omittedX + 1e-12) << tau;
    EXPECT_NEAR(s.y - y3, -omittedY, 0.1 * omittedY + 1e-12) << tau;
    if (tau <= 0.2) {
      EXPECT_LT(std::hypot(s.x - x3, s.y - y3), 1e-6) << tau;
    }
  }
}

TEST(Clothoid, BeyondEndContinuesOnArcAndBeforeOriginOnAxis) {
  const TclothoidLocal end = clothoidLocal(100, 100, 400);
  const TclothoidLocal past = clothoidLocal(160, 100, 400);
  const tPointBear arc = arcPoint({end.x, end.y, end.tau}, 1, 60, 400);
  EXPECT_NEAR(past.x, arc.x, 1e-12);
  EXPECT_NEAR(past.y, arc.y, 1e-12);
  EXPECT_NEAR(past.tau, end.tau + 60.0 / 400.0, 1e-12);
  const TclothoidLocal behind = clothoidLocal(-20, 100, 400);
  EXPECT_EQ(behind.x, -20);
  EXPECT_EQ(behind.y, 0);
  EXPECT_EQ(behind.tau, 0);
}

// A published reference point of a transition between two finite radii.
TEST(Spiral, PublishedPointBetweenTwoFiniteRadii) {
  const tPointBear p = spiralPoint({0, 0, 0}, 1, 100, 100, 300, 1000);
  EXPECT_NEAR(p.x, 98.986926, 1e-5);
  EXPECT_NEAR(p.y, 12.719159, 1e-5);
  EXPECT_NEAR(p.b, 100 * (1.0 / 300 + 1.0 / 1000) / 2, 1e-12);
}

// Every kind of transition, both turns, against the numerically integrated curvature.
TEST(Spiral, AgainstIntegratedCurvature) {
  struct Case {
    double r1, r2, len;
  };
  const Case cases[] = {{0, 500, 120},  {500, 0, 120},  {300, 1000, 100}, {1000, 300, 100},
                        {600, 300, 80}, {300, 600, 80}, {0, 250, 150},    {2000, 0, 60},
                        {0, 50, 100},   {50, 0, 150},   {100, 50, 100}};
  for (const Case& c : cases) {
    // The series error is largest at the clothoid distance of the sharper end; the origin and
    // the point each carry one such error, in x and y mixed by the axis's azimuth.
    const double rmin = c.r1 == 0 ? c.r2 : (c.r2 == 0 ? c.r1 : std::min(c.r1, c.r2));
    const double a2 =
        (c.r1 != 0 && c.r2 != 0) ? c.r1 * c.r2 * c.len / std::abs(c.r1 - c.r2) : rmin * c.len;
    const double tol = 2 * clothoidError(a2 / rmin) + 1e-9;
    for (int k : {1, -1}) {
      for (double b0 : {0.3, 4.0}) {
        const Pose p0{2500.0, -1200.0, b0};
        for (double f : {0.0, 0.3, 0.7, 1.0}) {
          const double s = f * c.len;
          const Pose ref = test::transitionByIntegration(p0, k, s, c.len, c.r1, c.r2);
          const tPointBear p = spiralPoint({p0.x, p0.y, p0.b}, k, s, c.len, c.r1, c.r2);
          SCOPED_TRACE("R1=" + std::to_string(c.r1) + " R2=" + std::to_string(c.r2) +
                       " k=" + std::to_string(k) + " s=" + std::to_string(s));
          EXPECT_NEAR(p.x, ref.x, tol);
          EXPECT_NEAR(p.y, ref.y, tol);
          EXPECT_NEAR(angleDiff(p.b, ref.b), 0.0, 1e-11);
        }
      }
    }
  }
}

TEST(Spiral, ExtensionsAndOrigin) {
  const tPointBear start{100, 200, 0.5};
  // Past the end of an entry transition: the arc of the end radius.
  const tPointBear end = spiralPoint(start, -1, 90, 90, 0, 400);
  const tPointBear past = spiralPoint(start, -1, 130, 90, 0, 400);
  const tPointBear arc = arcPoint(end, -1, 40, 400);
  EXPECT_NEAR(past.x, arc.x, 1e-9);
  EXPECT_NEAR(past.y, arc.y, 1e-9);
  // Past the end of an exit transition: the straight along its end tangent.
  const tPointBear exitEnd = spiralPoint(start, 1, 90, 90, 400, 0);
  const tPointBear exitPast = spiralPoint(start, 1, 125, 90, 400, 0);
  EXPECT_NEAR(exitPast.x, exitEnd.x + 35 * std::cos(exitEnd.b), 1e-9);
  EXPECT_NEAR(exitPast.y, exitEnd.y + 35 * std::sin(exitEnd.b), 1e-9);
  EXPECT_NEAR(angleDiff(exitPast.b, exitEnd.b), 0.0, 1e-12);
  // An exit transition traversed in full turns by L/2R.
  EXPECT_NEAR(exitEnd.b - start.b, 90.0 / 800.0, 1e-12);
  // The origin of an exit transition is its end point.
  const tPointBear origin = spiralPoint(start, 3, 0, 90, 400, 0);
  EXPECT_NEAR(origin.x, exitEnd.x, 1e-9);
  EXPECT_NEAR(origin.y, exitEnd.y, 1e-9);
}

TEST(Spiral, RadiusAt) {
  EXPECT_NEAR(spiralRadiusAt(0, 100, 1000, 300), 300, 1e-9);
  EXPECT_NEAR(spiralRadiusAt(100, 100, 1000, 300), 1000, 1e-9);
  EXPECT_NEAR(1 / spiralRadiusAt(50, 100, 1000, 300), (1 / 300.0 + 1 / 1000.0) / 2, 1e-15);
  EXPECT_NEAR(spiralRadiusAt(25, 100, 500, 0), 2000, 1e-9);
  EXPECT_NEAR(spiralRadiusAt(75, 100, 0, 500), 2000, 1e-9);
  EXPECT_EQ(spiralRadiusAt(100, 100, 0, 500), 0);
}

// The angle a transition turns is its mean curvature times its length, and the azimuth that
// spiralPoint reaches at its end; equal radii are an arc, two infinite radii a straight.
TEST(Spiral, AngleIsTheTurnOverTheTransition) {
  struct Case {
    double r1, r2, len;
  };
  const Case cases[] = {{0, 500, 120},    {500, 0, 120},  {300, 1000, 100},
                        {1000, 300, 100}, {400, 400, 50}, {0, 0, 70}};
  for (const Case& c : cases) {
    const double meanCurvature = ((c.r1 != 0 ? 1 / c.r1 : 0.0) + (c.r2 != 0 ? 1 / c.r2 : 0.0)) / 2;
    const double angle = spiralAngle(c.len, c.r1, c.r2);
    SCOPED_TRACE("R1=" + std::to_string(c.r1) + " R2=" + std::to_string(c.r2));
    EXPECT_NEAR(angle, meanCurvature * c.len, 1e-15);
    for (int k : {1, -1}) {
      const tPointBear end = spiralPoint({50, 60, 1.0}, k, c.len, c.len, c.r1, c.r2);
      EXPECT_NEAR(k * (end.b - 1.0), angle, 1e-12);
    }
  }
}

TEST(Arc, AgainstCentreAndRadius) {
  for (int k : {1, -1}) {
    const tPointBear s{10, 20, 135 * kPi / 180};
    const double r = 350;
    const double toCentre = s.b + k * kPi / 2;
    const double cx = s.x + r * std::cos(toCentre), cy = s.y + r * std::sin(toCentre);
    for (double len : {0.0, 50.0, 400.0, 1500.0}) {
      const tPointBear p = arcPoint(s, k, len, r);
      EXPECT_NEAR(std::hypot(p.x - cx, p.y - cy), r, 1e-9);
      EXPECT_NEAR(p.b - s.b, k * len / r, 1e-12);
      // The tangent is perpendicular to the radius.
      EXPECT_NEAR((p.x - cx) * std::cos(p.b) + (p.y - cy) * std::sin(p.b), 0.0, 1e-8);
    }
    // A radius of 0 is infinite: the straight along the start tangent.
    const tPointBear straight = arcPoint(s, k, 80, 0);
    EXPECT_NEAR(straight.x, s.x + 80 * std::cos(s.b), 1e-12);
    EXPECT_NEAR(straight.y, s.y + 80 * std::sin(s.b), 1e-12);
    EXPECT_EQ(straight.b, s.b);
  }
}
