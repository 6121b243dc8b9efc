/*
 * Builds two drawings of the same road input: a list of comma-separated text-graphics records for
 * the screen map, and a DXF drawing on named layers. displayMapData appends its record groups in a
 * fixed order, each only when its flag in TrdDrawParam is set: centre-line elements, main points,
 * intersection points, stakes, then kilometre posts. Posts are located on the centre line through
 * chainPoint. roadCadDrawing first registers the "Continuous" linetype and one layer per entry of
 * kRoadLayers, then adds entities for each enabled part. It swaps X and Y through its `at` helper.
 * The intersection points for both drawings come from jdPoints, which picks the table named by
 * CenterLineDefType.
 */
#include "road/road_drawing.h"

#include <algorithm>
#include <cmath>

#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "graphics/colour.h"
#include "graphics/line_types.h"

namespace kvt {

namespace {

std::string c4(double v) { return fmtNum(24, 4, v); }
// An absent value gives an empty string rather than dropping the field, so every record keeps its
// field positions.
std::string exact(const std::optional<double>& v) { return v ? fmtExact(*v) : std::string(); }

// A text as one field of a drawing line: a comma would split it, so it becomes "，".
std::string field(const std::string& text) {
  std::string out;
  // Line breaks are dropped as well, so one text can never split a record over two output lines.
  for (char c : text) {
    if (c == ',')
      out += "，";
    else if (c != '\n' && c != '\r')
      out += c;
  }
  return out;
}

std::string fontFields(const TdrawFont& f) {
  return fmtNumTrim(f.size) + "," + std::to_string(f.colour) + "," + field(f.name);
}

// The angle of a text written along the left normal of azimuth b.
std::string normalTextAngle(double b) {
  // The sum reduces to π − b, so b = 0 gives π and b = 3π/2 gives −π/2, wrapped to 3π/2; for b in
  // [0, 2π) one addition of 2π always suffices.
  double a = kPi / 2 - (b - kPi / 2);
  if (a < 0) a += kTwoPi;
  return fmtNum(24, 9, a);
}

// The centre-line record and the CAD element need the start point, azimuth, length and chainage
// all present.
bool complete(const TelmRow& r) { return r.X && r.Y && r.b && r.S && r.Chainage; }

struct JdPoint {
  std::string name;
  double x = 0, y = 0;
};

// Any other definition type, such as defElements, gives an empty list, so crosses, tangents and
// intersection-point names draw nothing. Rows without both coordinates are skipped, so the
// numbering in the screen records counts only located points.
std::vector<JdPoint> jdPoints(const TroadDrawInput& in) {
  std::vector<JdPoint> out;
  if (in.CenterLineDefType == defRoadJD) {
    for (const TroadJDRow& r : in.roadJD)
      if (r.X && r.Y) out.push_back({r.jdName, *r.X, *r.Y});
  } else if (in.CenterLineDefType == defHwjd) {
    for (const ThwjdRow& r : in.hwjd)
      if (r.JDX && r.JDY) out.push_back({r.JDname, *r.JDX, *r.JDY});
  }
  return out;
}

}  // namespace

std::vector<std::string> displayMapData(const TroadDrawInput& in, const TrdDrawParam& p) {
  std::vector<std::string> out;
  const TelmRows& elm = in.elm;
  if (p.centerLine) {
    for (std::size_t i = 0; i < elm.size(); ++i) {
      const TelmRow& r = elm[i];
      if (!complete(r)) continue;
      const Tcurvetype kind = lineTypeOf(r.linetype);
      // A negative kLR from the element's curve unit prefixes each radius with "-"; straights
      // carry no radius.
      const int k = readCurveUnit(elm, i).kLR;
      const std::string sign = k < 0 ? "-" : "";
      std::string line = kind == Tcurvetype::beeline ? "0RB"
                         : kind == Tcurvetype::arc   ? "0RA"
                                                     : "0RS";
      line += "," + exact(r.Chainage) + "," + exact(r.X) + "," + exact(r.Y) + "," + exact(r.b) +
              "," + exact(r.S) + ",";
      if (kind == Tcurvetype::arc) line += sign + exact(r.R);
      line += ",";
      // For a transition, the line still ends with the empty arc-radius slot and its comma, and
      // the start radius is inserted before that comma. With a start R of 0, a next-row R of 500
      // and a negative kLR, the record reads "…,S,-0,-500,colour".
      if (kind == Tcurvetype::spiral) {
        line.insert(line.size() - 1, sign + fmtExact(r.R.value_or(0.0)));
        // The next row's R is used as the transition's end radius even if that row is incomplete;
        // the last row gets 0.
        const double next = i + 1 < elm.size() ? elm[i + 1].R.value_or(0.0) : 0.0;
        line += sign + fmtExact(next);
      }
      line += "," + std::to_string(p.centerLineColor);
      out.push_back(line);
    }
  }
  if (p.crvCtrlPnt) {
    std::vector<std::string> texts;
    // Symbols are written from the last row to the first. The names are collected separately and
    // appended after every symbol, so all P records precede all T records.
    for (std::size_t i = elm.size(); i-- > 0;) {
      const TelmRow& r = elm[i];
      if (!r.X || !r.Y) continue;
      out.push_back("P," + exact(r.X) + "," + exact(r.Y) + ",R," + fmtNumTrim(p.crvcpFont.size) +
                    "," + std::to_string(p.crvcpFont.colour));
    }
    for (const TelmRow& r : elm) {
      if (!r.X || !r.Y) continue;
      texts.push_back("T," + exact(r.X) + "," + exact(r.Y) + "," + field(r.Tp) + "," +
                      fontFields(p.crvcpNameFont) + "," +
                      normalTextAngle(dms2rad(r.b.value_or(0.0))));
    }
    out.insert(out.end(), texts.begin(), texts.end());
  }
  if (p.crossLine || p.jdName) {
    // Numbered definitions "n,name,x,y" come first, then the BN lines joining each pair of
    // consecutive points by name, then a PN symbol and a TN name per point.
    const std::vector<JdPoint> jd = jdPoints(in);
    for (std::size_t i = 0; i < jd.size(); ++i)
      out.push_back(std::to_string(i + 1) + "," + field(jd[i].name) + "," + fmtExact(jd[i].x) +
                    "," + fmtExact(jd[i].y));
    if (p.crossLine)
      for (std::size_t i = 0; i + 1 < jd.size(); ++i)
        out.push_back("BN," + field(jd[i].name) + "," + field(jd[i + 1].name) + "," +
                      std::to_string(p.crosslineColor));
    if (p.jdName)
      for (const JdPoint& j : jd) {
        out.push_back("PN," + field(j.name) + ",R," + fmtNumTrim(p.jdPntFont.size) + "," +
                      std::to_string(p.jdPntFont.colour));
        out.push_back("TN," + field(j.name) + "," + fmtNumTrim(p.jdnamefont.size) + "," +
                      std::to_string(p.jdnamefont.colour));
      }
  }
  if (p.detailPnt) {
    std::vector<std::string> defs, rest;
    for (const TstakeRow& s : in.stakes) {
      if (!s.X || !s.Y) continue;
      std::string label = s.chainage;
      const double e = s.e.value_or(0.0);
      // An offset of −3.5 appends "_左" and a positive one "_右", each followed by |e| in
      // four-decimal form; a centre stake keeps its bare chainage.
      if (e != 0.0) label += (e < 0 ? "_左" : "_右") + c4(std::fabs(e));
      label = field(label);
      rest.push_back("P," + exact(s.X) + "," + exact(s.Y) + ",R," + fmtNumTrim(p.dtlpFont.size) +
                     "," + std::to_string(p.dtlpFont.colour));
      defs.push_back("0," + label + "," + exact(s.X) + "," + exact(s.Y));
      rest.push_back("T," + exact(s.X) + "," + exact(s.Y) + "," + label + "," +
                     fontFields(p.dtlpNameFont));
    }
    // All "0,label,x,y" definitions go before every symbol and text of the group.
    out.insert(out.end(), defs.begin(), defs.end());
    out.insert(out.end(), rest.begin(), rest.end());
  }
  // Posts need at least two elements for chainPoint to place anything. A chainage chainPoint
  // cannot place is skipped silently.
  if (p.kmPnt && elm.size() > 1) {
    auto post = [&](double c, const std::string& label) {
      const auto pt = chainPoint(elm, c, 0.0);
      if (!pt) return;
      out.push_back("T," + c4(pt->x) + "," + c4(pt->y) + "," + field(label) + "," +
                    fontFields(p.kmFont) + "," + normalTextAngle(pt->b));
    };
    for (std::size_t i = 0; i < in.chn.size(); ++i) {
      const TchnRow& r = in.chn[i];
      if (!r.kin || !r.K2) continue;
      // The previous row's chain name is taken even when that row was skipped. A non-empty name
      // turns the label into an equation "before K1 = K2C K2", with K1 falling back to K2 when
      // absent.
      const std::string before = i > 0 ? in.chn[i - 1].K2C : std::string();
      const std::string label = before.empty() ? r.K2C + fmtNumTrim(*r.K2)
                                               : before + fmtNumTrim(r.K1.value_or(*r.K2)) + "=" +
                                                     r.K2C + fmtNumTrim(*r.K2);
      post(*r.kin, label);
      if (!r.length) continue;
      // Whole kilometres after K2; bounded by the chain's length (at most one post a km).
      const double end = *r.K2 + *r.length;
      // This gives the first whole kilometre strictly after K2: K2 = 1234.5 gives round(1.7345) =
      // 2, hence 2000. For K2 = 2000, the quotient would be exactly 2.5, which
      // round-to-nearest-even takes to 2, repeating the post already labelled. The tiny addition
      // gives 2.5000000001, hence 3000.
      double k = 1000.0 * std::nearbyint((*r.K2 + 500.0000001) / 1000.0);
      // Each post sits at continuous chainage k + kin − K2 and is labelled with the chain name and
      // whole kilometres; n caps the loop at 100000 posts per chain.
      for (int n = 0; k < end && n < 100000; ++n, k += 1000.0)
        post(k + *r.kin - *r.K2, r.K2C + fmtNum(24, 0, k / 1000.0));
    }
  }
  return out;
}

// This works through character positions of a right-aligned 12-wide text. Tracing 50.5: "50.5000"
// is padded to "     50.5000", and the "+" inserted at index 4 gives "    + 50.5000". Blanks at
// indices 3–6 become "0", trimming gives "0+050.5000", and stripping the zeros gives "0+050.5".
std::string kmPlusText(const std::string& printed) {
  const auto pc = parsePrintedChainage(printed);
  if (!pc) return printed;
  std::string v = fmtNum(12, 4, pc->value);
  if (v.size() < 12) v.insert(0, 12 - v.size(), ' ');
  if (v.size() != 12) return printed;  // beyond the kilometre form's width
  v.insert(4, "+");
  // Index 3 is the kilometre units digit, 4 the "+", and 5–6 the hundreds and tens of metres. A
  // value under 1 m, such as 0.5, becomes "0+000.5".
  for (std::size_t i = 3; i <= 6; ++i)
    if (v[i] == ' ') v[i] = '0';
  v = trim(v);
  // Zeros are stripped only from a fraction, so whole metres such as "…+100" keep their zeros.
  if (v.find('.') != std::string::npos) {
    while (!v.empty() && v.back() == '0') v.pop_back();
    if (!v.empty() && v.back() == '.') v.pop_back();
  }
  return pc->chain + v;
}

TDxfDrawing roadCadDrawing(const TroadDrawInput& in, const TroadCadParam& p) {
  TDxfDrawing d;
  if (auto lt = lineTypeRecord("Continuous")) d.ltypes.push_back(*lt);
  // There is one colour per layer, in the order of kRoadLayers; both have eight entries.
  const int colours[] = {1, 3, 5, 6, 4, 2, 7, 7};
  for (std::size_t i = 0; i < std::size(kRoadLayers); ++i)
    d.layers.push_back({kRoadLayers[i], colours[i], "Continuous"});
  // The drawing's first coordinate is the road's Y and its second the road's X.
  auto at = [](double x, double y) { return TDxfPoint{y, x}; };
  auto circle = [&](const char* layer, double x, double y, double diameter) {
    d.addArc(layer, at(x, y), diameter / 2, 0.0, 360.0, std::nullopt);
  };
  const TelmRows& elm = in.elm;
  if (p.centre) {
    for (std::size_t i = 0; i < elm.size(); ++i) {
      // Elements of zero or negative length are skipped, as well as incomplete rows.
      if (!complete(elm[i]) || *elm[i].S <= 0) continue;
      const TCurveUnit u = readCurveUnit(elm, i);
      const tPointBear a = u.startpnt, e = unitPoint(u, 0, 0, u.s0);
      if (u.curvetype == Tcurvetype::beeline) {
        d.addLine("中线", at(a.x, a.y), at(e.x, e.y), std::nullopt);
      } else if (u.curvetype == Tcurvetype::arc) {
        // The centre lies r1 from the start, perpendicular to the start azimuth, on the side given
        // by the sign of kLR.
        const double toCentre = a.b + u.kLR * kPi / 2;
        const double cx = a.x + u.r1 * std::cos(toCentre), cy = a.y + u.r1 * std::sin(toCentre);
        // Drawing angles run counter-clockwise; a right turn (clockwise on the ground and in
        // the drawing) goes from the end's angle to the start's.
        const double sa = azimuthToDrawingDegrees(std::atan2(a.y - cy, a.x - cx));
        const double ea = azimuthToDrawingDegrees(std::atan2(e.y - cy, e.x - cx));
        d.addArc("中线", at(cx, cy), u.r1, u.kLR > 0 ? ea : sa, u.kLR > 0 ? sa : ea, std::nullopt);
      } else {
        // Along the transition, at most 1 m apart.
        const int n = static_cast<int>(std::clamp(std::ceil(u.s0), 2.0, 100000.0));
        std::vector<TDxfPoint> v;
        for (int j = 0; j <= n; ++j) {
          const tPointBear q = unitPoint(u, 0, 0, u.s0 * j / n);
          v.push_back(at(q.x, q.y));
        }
        d.addPolyline("中线", std::move(v), std::nullopt);
      }
    }
  }
  if (p.ctrlPnt) {
    // Each name is placed diagonally off the point by one radius in both X and Y.
    const double r = p.ctrlDiameter / 2;
    for (const TelmRow& e : elm) {
      if (!e.X || !e.Y) continue;
      circle("曲控点", *e.X, *e.Y, p.ctrlDiameter);
      if (!e.Tp.empty())
        d.addText("曲控点", at(*e.X + r, *e.Y + r), p.ctrlTextHeight, e.Tp, 0.0, 7);
    }
  }
  const std::vector<JdPoint> jd = jdPoints(in);
  if (p.tangent && jd.size() > 1) {
    std::vector<TDxfPoint> v;
    for (const JdPoint& j : jd) v.push_back(at(j.x, j.y));
    d.addPolyline("切线", std::move(v), std::nullopt);
  }
  if (p.cross)
    for (const JdPoint& j : jd) {
      circle("交点", j.x, j.y, p.crossDiameter);
      // Intersection-point names sit one whole diameter off the point, unlike the main points' one
      // radius.
      if (!j.name.empty())
        d.addText("交点", at(j.x + p.crossDiameter, j.y + p.crossDiameter), p.crossTextHeight,
                  j.name, 0.0, 7);
    }
  if (p.detail) {
    // The point size is a single drawing-wide setting, not per point.
    d.pointSize = p.detailSize;
    for (const TstakeRow& s : in.stakes)
      if (s.X && s.Y) d.addPoint("细部点", at(*s.X, *s.Y), std::nullopt);
  }
  // Chainages are written for a line typed as elements; the intersection-point methods show
  // their curve data instead.
  if (p.chainage && in.CenterLineDefType == defElements)
    for (const TelmRow& e : elm) {
      if (!e.X || !e.Y || e.chnOuter.empty()) continue;
      // The element azimuth is stored in DMS. The text angle is −b for the right side and π − b
      // for the left.
      const double b = dms2rad(e.b.value_or(0.0));
      d.addLabel("里程", at(*e.X, *e.Y), p.chainageTextHeight, e.Tp + " " + kmPlusText(e.chnOuter),
                 p.chainageRight ? -b : kPi - b, 7);
    }
  // The view is fitted last so it covers every entity added above.
  d.fitView();
  return d;
}

}  // namespace kvt
