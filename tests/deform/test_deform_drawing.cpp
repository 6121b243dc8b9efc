// The drawing of a deformation analysis: vector ends at point + scale·d, the drawn ellipse the
// 95 % ellipse of the propagated covariance (checked through the quadratic form with the
// closed-form χ²(2) quantile, not through E, F and T), the automatic scale, and the lines that
// the map window paints: everything inside the stated extent, the scale on the drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "deform/deform_drawing.h"
#include "deform/deform_table.h"
#include "foundations/angles.h"
#include "storage/net_result_file.h"

using namespace kvt;

namespace {

const std::string kExamples = std::string(KVT_SOURCE_DIR) + "/examples/deform/";

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> f;
  std::size_t start = 0;
  for (;;) {
    const std::size_t c = line.find(',', start);
    f.push_back(line.substr(start, c == std::string::npos ? std::string::npos : c - start));
    if (c == std::string::npos) return f;
    start = c + 1;
  }
}

// A small table: a known point, a stable and a moved point (dx, dy, E, F in mm, T in d.mmss).
Table smallTable() {
  Table t = makeDeformTable();
  auto row = [&t](const char* name, double dx, double dy, Value E, Value F, Value T,
                  const char* state, double x, double y) {
    t.appendStoredRow({std::string(name), dx, dy, std::hypot(dx, dy), E, F, T, Value{},
                       std::string(state), x, y});
  };
  row("K1", 0, 0, {}, {}, {}, "已知", 3000.0, 500.0);
  row("P1", 3.0, -4.0, 6.0, 2.0, 30.0, "稳定", 3400.0, 900.0);
  row("P2", 12.0, -9.0, 4.0, 3.0, 120.3, "移动", 3100.0, 1500.0);
  return t;
}

const TdeformFigure* figureOf(const TdeformDrawing& d, const std::string& name) {
  for (const TdeformFigure& f : d.figures)
    if (f.name == name) return &f;
  return nullptr;
}

TEST(DeformDrawing, VectorEndsAndEllipseAxesAreScaled) {
  const TdeformDrawing d = deformDrawing(smallTable(), 500.0);
  EXPECT_EQ(d.scale, 500.0);
  ASSERT_EQ(d.figures.size(), 3u);
  struct Case {
    const char* name;
    double x, y, dx, dy, E, F, T;  // m, mm, d.mmss
  };
  const Case cases[] = {{"P1", 3400.0, 900.0, 3.0, -4.0, 6.0, 2.0, 30.0},
                        {"P2", 3100.0, 1500.0, 12.0, -9.0, 4.0, 3.0, 120.3}};
  for (const Case& c : cases) {
    const TdeformFigure* f = figureOf(d, c.name);
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_NEAR(f->tip.x, c.x + 500.0 * c.dx / 1000.0, 1e-9) << c.name;
    EXPECT_NEAR(f->tip.y, c.y + 500.0 * c.dy / 1000.0, 1e-9) << c.name;
    EXPECT_NEAR(f->a, 500.0 * c.E / 1000.0, 1e-9) << c.name;
    EXPECT_NEAR(f->b, 500.0 * c.F / 1000.0, 1e-9) << c.name;
    // The polygon's farthest vertex lies a from the centre in the direction T (or T + π), its
    // nearest b away across it.
    const std::vector<coor_2> p = deformEllipsePolygon(*f, 360);
    double far = 0, farAz = 0, near = 1e9;
    for (const coor_2& v : p) {
      const double r = std::hypot(v.x - f->tip.x, v.y - f->tip.y);
      if (r > far) far = r, farAz = std::atan2(v.y - f->tip.y, v.x - f->tip.x);
      near = std::min(near, r);
    }
    EXPECT_NEAR(far, f->a, 1e-9) << c.name;
    EXPECT_NEAR(near, f->b, 1e-9) << c.name;
    const double T = dms2rad(c.T);
    EXPECT_NEAR(std::sin(farAz - T), 0.0, 1e-9) << c.name;
  }
  // A known point is drawn without vector and ellipse.
  const TdeformFigure* k = figureOf(d, "K1");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->a, 0.0);
  EXPECT_EQ(k->state, TdeformState::known);
}

TEST(DeformDrawing, DrawnEllipseIsTheNinetyFivePercentEllipseOfTheCovariance) {
  // Through the whole chain: analysis → table (rounded as the grid shows it) → drawing. Every
  // vertex v of a drawn ellipse, brought back to displacement units, satisfies
  // vᵀC⁻¹v = χ²(2, 0.95) = −2·ln 0.05 with C the analysis' propagated covariance.
  TnetResultData a, b;
  TinputError error;
  ASSERT_TRUE(readNetResultFile(kExamples + "campaign2015.bin", a, error)) << error.text;
  ASSERT_TRUE(readNetResultFile(kExamples + "campaign2019.bin", b, error)) << error.text;
  TdeformResult r;
  ASSERT_EQ(deformAnalysis(a, "a", b, "b", {}, r, error), TdeformFault::none) << error.text;
  Table t = makeDeformTable();
  bool ok = false;
  runDeformAnalysis(kExamples + "campaign2015.bin", kExamples + "campaign2019.bin", {}, t, ok);
  ASSERT_TRUE(ok);
  const TdeformDrawing d = deformDrawing(t);
  ASSERT_GT(d.scale, 0.0);
  const double k2 = -2.0 * std::log(0.05);
  int tested = 0;
  for (const TdeformPoint& p : r.points) {
    if (p.state == TdeformState::known) continue;
    const TdeformFigure* f = figureOf(d, p.name);
    ASSERT_NE(f, nullptr) << p.name;
    ++tested;
    EXPECT_NEAR(f->tip.x, p.x + d.scale * p.dx, d.scale * 1e-5) << p.name;
    EXPECT_NEAR(f->tip.y, p.y + d.scale * p.dy, d.scale * 1e-5) << p.name;
    const double det = p.qxx * p.qyy - p.qxy * p.qxy;
    ASSERT_GT(det, 0.0);
    for (const coor_2& v : deformEllipsePolygon(*f, 24)) {
      const double ex = (v.x - f->tip.x) / d.scale, ey = (v.y - f->tip.y) / d.scale;
      const double q = (p.qyy * ex * ex - 2.0 * p.qxy * ex * ey + p.qxx * ey * ey) / det;
      EXPECT_NEAR(q / k2, 1.0, 0.01) << p.name;
    }
  }
  EXPECT_GT(tested, 3);
}

TEST(DeformDrawing, AutomaticScaleIsARoundNumber) {
  struct Case {
    double extent, largest, scale;
  };
  // A fifth of the extent over the largest |d| + E, rounded down to 1, 2 or 5 times 10ⁿ.
  const Case cases[] = {
      {1000.0, 0.02, 10000.0},  // 10000: an exact power of ten stays
      {1000.0, 0.03, 5000.0},   // 6667
      {1000.0, 0.04, 5000.0},   // 5000 exactly
      {1000.0, 0.07, 2000.0},   // 2857
      {10.0, 0.5, 2.0},         // 4
      {0.0, 0.01, 20.0},        // one point: the extent counts as 1 m
      {1000.0, 0.0, 1000.0},    // nothing moved
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(deformAutoScale(c.extent, c.largest), c.scale) << c.extent << " " << c.largest;
  // The automatic scale draws the largest |d| + E at most a fifth of the network.
  const TdeformDrawing d = deformDrawing(smallTable());
  const double largest = 0.015 + 0.004;  // P2
  EXPECT_LE(d.scale * largest, 0.2 * 1000.0 + 1e-9);
  EXPECT_GT(d.scale * largest, 0.04 * 1000.0);
}

TEST(DeformDrawing, LinesStayInsideTheExtentAndStateTheScale) {
  const TdeformDrawing d = deformDrawing(smallTable(), 2000.0);
  const std::vector<std::string> lines = deformDrawingLines(d);
  ASSERT_FALSE(lines.empty());
  const std::vector<std::string> ext = fields(lines[0]);
  ASSERT_EQ(ext.size(), 5u);
  EXPECT_EQ(ext[0], "MAXVALUVES");
  const double top = std::stod(ext[1]), right = std::stod(ext[2]), bottom = std::stod(ext[3]),
               left = std::stod(ext[4]);
  auto inside = [&](double x, double y) {
    return x <= top + 1e-3 && x >= bottom - 1e-3 && y <= right + 1e-3 && y >= left - 1e-3;
  };
  bool scaleStated = false, movedRed = false, knownTriangle = false, vectorFromKnown = false;
  int ellipseStrokes = 0;
  for (const std::string& l : lines) {
    const std::vector<std::string> f = fields(l);
    if (f[0] == "B") {
      ASSERT_GE(f.size(), 6u) << l;
      EXPECT_TRUE(inside(std::stod(f[1]), std::stod(f[2]))) << l;
      EXPECT_TRUE(inside(std::stod(f[3]), std::stod(f[4]))) << l;
      // P2 moved: its vector from the point to point + 2000·d, in red.
      if (std::stod(f[1]) == 3100.0 && std::stod(f[2]) == 1500.0) {
        EXPECT_DOUBLE_EQ(std::stod(f[3]), 3100.0 + 24.0);
        EXPECT_DOUBLE_EQ(std::stod(f[4]), 1500.0 - 18.0);
        movedRed = f[5] == "255";
      }
      if (std::stod(f[1]) == 3000.0 && std::stod(f[2]) == 500.0) vectorFromKnown = true;
      ++ellipseStrokes;
    } else if (f[0] == "T") {
      EXPECT_TRUE(inside(std::stod(f[1]), std::stod(f[2]))) << l;
      if (f[3].find("放大2000倍") != std::string::npos) scaleStated = true;
    } else if (f[0] == "PN" && f[1] == "K1") {
      knownTriangle = f[2] == "T";
    }
  }
  EXPECT_TRUE(scaleStated);
  EXPECT_TRUE(movedRed);
  EXPECT_TRUE(knownTriangle);
  EXPECT_FALSE(vectorFromKnown);
  EXPECT_GT(ellipseStrokes, 2 * 72);  // two ellipses of 72 strokes, vectors and the bar
}

TEST(DeformDrawing, NothingToDrawWithoutCoordinates) {
  Table t = makeDeformTable();
  EXPECT_TRUE(deformDrawingLines(deformDrawing(t)).empty());
  t.appendStoredRow({std::string("P1"), 1.0, 1.0, 1.4, 1.0, 1.0, 0.0, Value{}, std::string("稳定"),
                     Value{}, Value{}});
  EXPECT_TRUE(deformDrawing(t).figures.empty());
}

}  // namespace
