#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "graphics/cad_map.h"
#include "graphics/labels.h"
#include "graphics/screen_map.h"
#include "recording_canvas.h"

using namespace kvt;
using kvt::test::Op;
using kvt::test::RecordingCanvas;

namespace {

constexpr double kPi = std::numbers::pi;

struct Corner {
  double x, y;
};

// The corners of a text's box in a frame with y upwards: it reads along `angle` from the
// reference point and its body lies below the reading line (a screen text's top-left corner) or
// above it (a DXF insertion point on the baseline).
std::array<Corner, 4> boxCorners(double x, double y, double angle, double w, double h,
                                 TlabelAnchor anchor) {
  const double dx = std::cos(angle), dy = std::sin(angle);
  const double k = anchor == TlabelAnchor::topLeft ? -h : h;  // along the up direction
  const double ux = -dy * k, uy = dx * k;
  return {Corner{x, y}, Corner{x + w * dx, y + w * dy}, Corner{x + ux, y + uy},
          Corner{x + w * dx + ux, y + w * dy + uy}};
}

bool sameCorners(std::array<Corner, 4> a, std::array<Corner, 4> b) {
  auto less = [](const Corner& p, const Corner& q) {
    return std::round(p.x * 1e6) < std::round(q.x * 1e6) ||
           (std::round(p.x * 1e6) == std::round(q.x * 1e6) && p.y < q.y);
  };
  std::sort(a.begin(), a.end(), less);
  std::sort(b.begin(), b.end(), less);
  for (std::size_t i = 0; i < 4; ++i)
    if (std::fabs(a[i].x - b[i].x) > 1e-9 || std::fabs(a[i].y - b[i].y) > 1e-9) return false;
  return true;
}

bool readsUpright(double angle) { return angle > -kPi / 2 - 1e-12 && angle <= kPi / 2 + 1e-12; }

}  // namespace

// A label written along the left normal of a leg (as the road's main points and kilometre posts
// are) reads upright on legs in all four quadrants, and a turned label covers the place it
// covered before: its box has the same corners.
TEST(Labels, LegsInAllFourQuadrantsReadUpright) {
  struct Case {
    const char* leg;
    double azimuthDeg;  // of the leg, clockwise from north
    bool turned;
    double angleDeg;  // of the label after turning, counter-clockwise
  } cases[] = {
      {"north-east", 45, true, -45},
      {"south-east", 135, false, 45},
      {"south-west", 225, false, -45},
      {"north-west", 315, true, 45},
      {"north", 0, true, 0},
      {"east", 90, false, 90},
      {"south", 180, false, 0},
      {"west", 270, true, 90},  // read straight down
      {"north-east, a turn later", 405, true, -45},
  };
  for (const Case& c : cases) {
    const double b = c.azimuthDeg * kPi / 180;
    const double angle = kPi - b;  // the left normal, counter-clockwise on the screen
    for (TlabelAnchor anchor : {TlabelAnchor::topLeft, TlabelAnchor::baselineLeft}) {
      const double w = 57, h = 12;
      const TuprightLabel u = uprightLabel(angle, w, h, anchor);
      EXPECT_EQ(u.turned, c.turned) << c.leg;
      EXPECT_NEAR(u.angle * 180 / kPi, c.angleDeg, 1e-9) << c.leg;
      EXPECT_TRUE(readsUpright(u.angle)) << c.leg;
      EXPECT_TRUE(sameCorners(boxCorners(0, 0, angle, w, h, anchor),
                              boxCorners(u.dx, u.dy, u.angle, w, h, anchor)))
          << c.leg;
    }
  }
  // Reading straight down is turned to read straight up; a text that cannot be placed stays.
  EXPECT_NEAR(uprightLabel(-kPi / 2, 10, 2, TlabelAnchor::topLeft).angle, kPi / 2, 1e-12);
  EXPECT_FALSE(uprightLabel(NAN, 10, 2, TlabelAnchor::topLeft).turned);
}

// The screen map and the DXF output write a label that would read upside down turned, in its
// place; an upright one exactly as given.
TEST(Labels, ScreenAndDxfWritersTurnTheSameLabels) {
  const double up = 0.5, down = 3 * kPi / 4;  // 135°: reads up and to the left
  const std::string t0 = "T,100,200,DK5+000,12,255,,";
  TVeyMap m;
  m.setMapData({"1,A,0,0", "2,B,400,400", t0 + "0.5", t0 + "2.35619449019", "0,P,300,300",
                "TN,P,12,0,宋体,-2"},
               false);
  m.FitDisplay(800, 800, true);
  RecordingCanvas c;
  m.drawmap(c);
  std::vector<Op> texts;
  for (const Op& o : c.ops)
    if (o.kind == Op::text_) texts.push_back(o);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_DOUBLE_EQ(texts[0].angle, up);
  EXPECT_NEAR(texts[1].angle, down - kPi, 1e-9);
  EXPECT_NEAR(texts[2].angle, -2 + kPi, 1e-9);
  // Both texts of the same reference point: the turned one starts at the far corner of the
  // box, a text's width along its reading direction away (y downwards on the screen).
  const double w = estimatedTextWidth("DK5+000", 12);
  EXPECT_NEAR(texts[1].pts[0].x - texts[0].pts[0].x, w * std::cos(down) + 12 * std::sin(down), 1.0);
  EXPECT_NEAR(texts[1].pts[0].y - texts[0].pts[0].y, -w * std::sin(down) + 12 * std::cos(down),
              1.0);

  const TDxfDrawing d = mapToDxf(m.drawCmdTxts);
  std::vector<TDxfEntity> dt;
  for (const TDxfEntity& e : d.entities)
    if (e.kind == TDxfEntity::kText) dt.push_back(e);
  ASSERT_EQ(dt.size(), 3u);
  EXPECT_NEAR(dt[0].rotation, up * 180 / kPi, 1e-9);
  EXPECT_NEAR(dt[1].rotation, 315, 1e-9);
  EXPECT_NEAR(dt[2].rotation, (-2 + kPi) * 180 / kPi, 1e-9);
  EXPECT_EQ(dt[0].p1.X, 200);
  EXPECT_EQ(dt[0].p1.Y, 100);
  // The DXF box (drawing units, baseline anchor) covers what the given angle covered.
  EXPECT_TRUE(sameCorners(boxCorners(200, 100, down, w, 12, TlabelAnchor::baselineLeft),
                          boxCorners(dt[1].p1.X, dt[1].p1.Y, dt[1].rotation * kPi / 180, w, 12,
                                     TlabelAnchor::baselineLeft)));
}

// The fit keeps every label, symbol and line of the drawing inside the picture with its
// margin, however the labels are turned and wherever they stand; names written at the edge
// points of the drawing are no longer cut.
TEST(Labels, FitWithMarginKeepsEveryLabelInsideThePicture) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    int w, h;
  } cases[] = {
      {"names at the corners",
       {"1,GP01,0,0", "2,GP02,1000,0", "3,GP03,1000,2000", "4,观测墩04,0,2000", "PN,GP01,T,10,255",
        "PN,观测墩04,B,10,255", "TN,GP01,12,0", "TN,GP02,12,0", "TN,GP03,12,0", "TN,观测墩04,16,0",
        "BN,GP01,GP03,0"},
       800,
       500},
      {"turned labels and a tall narrow drawing",
       {"1,A,0,0", "2,B,3000,10", "T,3000,10,DK12+345.6789,14,255,,2.356194490",
        "T,0,0,起点 DK0+000,14,255,,-1.3", "T,1500,5,K1,20,255,,3.9", "P,0,10,R,30,0",
        "BU,A,B,0,,4"},
       400,
       700},
      {"a road drawing with elements",
       {"0RB,0,0,0,45,500,,,255", "0RA,500,353.5534,353.5534,45,300,-400,,255",
        "0RS,800,500,600,2.0,100,-400,0,255", "T,500,600,HZ,12,255,,1.0"},
       640,
       480},
      {"one point with its name", {"1,ONLY,100,100", "TN,ONLY,12,0"}, 300, 200},
  };
  for (const Case& c : cases) {
    TVeyMap m;
    m.setMapData(c.lines, false);
    m.fitWithMargin(c.w, c.h);
    RecordingCanvas rc;
    EXPECT_TRUE(m.drawmap(rc).empty()) << c.what;
    const double margin = TVeyMap::kFitMargin - 1.0;  // a pixel of rounding
    auto inside = [&](double x, double y) {
      return x >= margin && x <= c.w - margin && y >= margin && y <= c.h - margin;
    };
    int texts = 0;
    for (const Op& o : rc.ops) {
      if (o.kind == Op::text_) {
        ++texts;
        // Screen corners (y downwards): the box in a y-up frame, mirrored.
        const double w = estimatedTextWidth(o.text, o.height);
        for (const Corner& k :
             boxCorners(o.pts[0].x, -o.pts[0].y, o.angle, w, o.height, TlabelAnchor::topLeft))
          EXPECT_TRUE(inside(k.x, -k.y))
              << c.what << ": " << o.text << " corner " << k.x << "," << -k.y;
        EXPECT_TRUE(readsUpright(o.angle)) << c.what << ": " << o.text;
      } else {
        for (const TPixel& p : o.pts)
          EXPECT_TRUE(inside(p.x, p.y)) << c.what << ": " << p.x << "," << p.y;
      }
    }
    EXPECT_GT(texts, 0) << c.what;
  }
  // The drawing fills the picture: the scale is that of the plain fit less the room the margin
  // and the labels take, not a small part of it.
  TVeyMap plain;
  plain.setMapData(cases[0].lines, false);
  plain.FitDisplay(800, 500, true);
  TVeyMap fitted = plain;
  fitted.fitWithMargin(800, 500);
  EXPECT_LT(fitted.scale1, plain.scale1);
  EXPECT_GT(fitted.scale1, 0.75 * plain.scale1);
}

// A first line "MAXVALUVES" is the extent the user asked for: the fit shows exactly it, with the
// margin, centred.
TEST(Labels, FitOfAFixedExtent) {
  TVeyMap m;
  m.setMapData({"MAXVALUVES,1000,500,0,0", "1,A,5000,-300", "TN,A,12,0"}, false);
  m.fitWithMargin(520, 1020, 10);
  EXPECT_DOUBLE_EQ(m.scale1, 1.0);
  const TScreenPointF tl = m.xy_scrnXy({1000, 0}), br = m.xy_scrnXy({0, 500});
  EXPECT_NEAR(tl.x, 10, 0.5);
  EXPECT_NEAR(tl.y, 10, 0.5);
  EXPECT_NEAR(br.x, 510, 0.5);
  EXPECT_NEAR(br.y, 1010, 0.5);
  // A picture without size changes nothing.
  const double before = m.scale1;
  m.fitWithMargin(0, 100);
  EXPECT_EQ(m.scale1, before);
}
