/*
 * Builds a DXF drawing of analysed sections. addSectionLayers first adds the line types and layers
 * that the drawing calls use. sectionsDrawing shifts each section's heights so that its design
 * elevation sits at H = 0, then draws it at the offset held in TtpArrangement and advances that
 * offset to form a grid. Each section is drawn as a survey polyline, design lines and arcs,
 * reference lines, value labels, texts below it and an optional border. Texts and the border are
 * placed from sectionExtent's box, which also covers the outermost points of the arcs.
 */
#include "tunnel/tp_drawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "graphics/line_types.h"

namespace kvt {

namespace {

// Gives the mathematical angle, counter-clockwise from +S, in [0, 360). Example: dS = 0, dH = -1
// gives -90, which becomes 270.
double mathDegrees(double dS, double dH) {
  double a = std::atan2(dH, dS) * 180 / kPi;
  if (a < 0) a += 360;
  return a;
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx). Example: "超挖" is 6 bytes and
// counts as 2.
std::size_t charCount(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

// With groupType and eachOnes = 3, the sections come at (0,0), (c,0) and (2c,0), then (0,r): the
// counter resets and dS returns to 0. Without groupType the roles of S and H swap. eachOnes below
// 1 counts as 1.
void TtpArrangement::advance(const TtpOutputOptions& o) {
  ++counter;
  const bool more = counter < std::max(1, o.eachOnes);
  if (o.groupType) {
    if (more) {
      dS += o.columnSpace;
    } else {
      counter = 0;
      dS = 0;
      dH += o.rowSpace;
    }
  } else {
    if (more) {
      dH += o.rowSpace;
    } else {
      counter = 0;
      dH = 0;
      dS += o.columnSpace;
    }
  }
}

void addSectionLayers(TDxfDrawing& d, const TtpOutputOptions& o) {
  const std::string survey = drawingLineTypeName(o.surveyLinetypeCAD);
  const std::string design = drawingLineTypeName(o.designLinetypeCAD);
  // A line type is added only when the drawing lacks it. The chosen file is tried first, then the
  // built-in record; a name found in neither is left out.
  for (const std::string& name : {std::string("Continuous"), survey, design}) {
    const bool have = std::any_of(d.ltypes.begin(), d.ltypes.end(),
                                  [&](const TDxfLtype& l) { return l.name == name; });
    if (have) continue;
    // From the chosen line-type file when it defines the name, else the built-in definition.
    auto rec = o.lineTypeFile.empty() ? std::nullopt : lineTypeRecord(name, &o.lineTypeFile);
    if (!rec) rec = lineTypeRecord(name);
    if (rec) d.ltypes.push_back(*rec);
  }
  auto layer = [&](const char* name, int colour, const std::string& lt) {
    const bool have = std::any_of(d.layers.begin(), d.layers.end(),
                                  [&](const TDxfLayer& l) { return l.name == name; });
    if (!have) d.layers.push_back({name, colour, lt});
  };
  // Colours outside 1..7 fall back to 7.
  auto colour = [](int position) { return position >= 1 && position <= 7 ? position : 7; };
  layer(kLayerSurvey, colour(o.surveyLineColor), survey);
  layer(kLayerDesign, colour(o.designLineColor), design);
  layer(kLayerValues, 7, "Continuous");
  if (o.drawBorderline) layer(kLayerBorder, 7, "Continuous");
}

void TsectionExtent::grow(double S, double H) {
  sMin = std::min(sMin, S);
  sMax = std::max(sMax, S);
  hMin = std::min(hMin, H);
  hMax = std::max(hMax, H);
}

TsectionExtent sectionExtent(const TsectionResult& r) { return sectionExtent(r.points, r.design); }

TsectionExtent sectionExtent(const TsurveyPoints& points, const TdesignRows& design) {
  TsectionExtent x;
  for (const TsurveyPoint& p : points) x.grow(p.S, p.H);
  // Row 0 and rows without a start, without a kind, or of kind P are skipped, with the same filter
  // that addSectionDrawing uses.
  for (std::size_t i = 1; i < design.size(); ++i) {
    const TdesignRow& e = design[i];
    if (!e.hasStart || e.kind() == TdesignType::none || e.kind() == TdesignType::P) continue;
    const TsecPoint end = elementEnd(e);
    x.grow(e.S_, e.H_);
    x.grow(end.S, end.H);
    if (!isArc(e.kind())) continue;
    // The section's directions are azimuths (from up, clockwise towards +S) and the design's
    // sweep is clockwise when positive.
    const double R = sectionDistance({e.H, e.S}, {e.H_, e.S_});
    const double azA = sectionAzimuth({e.H, e.S}, {e.H_, e.S_});
    const double sweep = dms2rad(e.a);
    // Tests the four axis directions (azimuth 0 up, π/2 towards +S). t is the turn from the start
    // azimuth to the direction, in [0, 2π), or in [-2π, 0) for an anticlockwise sweep. Example:
    // start azimuth 0 and sweep π/2 take up and +S but not down.
    for (int k = 0; k < 4; ++k) {
      const double dir = k * kPi / 2;
      double t = dir - azA;
      t -= 2 * kPi * std::floor(t / (2 * kPi));
      if (sweep < 0) t -= 2 * kPi;
      if (std::fabs(t) <= std::fabs(sweep))
        x.grow(e.S + R * std::sin(dir), e.H + R * std::cos(dir));
    }
  }
  return x;
}

void addSectionDrawing(TDxfDrawing& d, const TsectionResult& r, const TtpOutputOptions& o,
                       const TtpArrangement& at) {
  auto P = [&](double S, double H) { return TDxfPoint{S + at.dS, H + at.dH}; };
  TsurveyPoints pts = r.points;
  // Sorting by `num` makes the polyline follow the measured order.
  sortByNum(pts);
  if (!pts.empty()) {
    std::vector<TDxfPoint> v;
    for (const TsurveyPoint& p : pts) v.push_back(P(p.S, p.H));
    d.addPolyline(kLayerSurvey, v, std::nullopt);
  }
  for (std::size_t i = 1; i < r.design.size(); ++i) {
    const TdesignRow& e = r.design[i];
    if (!e.hasStart || e.kind() == TdesignType::none || e.kind() == TdesignType::P) continue;
    const TsecPoint end = elementEnd(e);
    if (!isArc(e.kind())) {
      d.addLine(kLayerDesign, P(e.S_, e.H_), P(end.S, end.H), std::nullopt);
      continue;
    }
    const double R = sectionDistance({e.H, e.S}, {e.H_, e.S_});
    const double fa = mathDegrees(e.S_ - e.S, e.H_ - e.H);
    const double fe = mathDegrees(end.S - e.S, end.H - e.H);
    // e.a holds the sweep as d.mmss, read here as degrees.
    const double sweep = dms2deg(e.a);
    // Clockwise sweeps run from the end to the start counter-clockwise.
    if (std::fabs(sweep) >= 360) {
      // A sweep of 360° or more is drawn as a full circle, because its start and end angles would
      // coincide.
      d.addArc(kLayerDesign, P(e.S, e.H), R, 0, 360, std::nullopt);
    } else if (sweep >= 0) {
      d.addArc(kLayerDesign, P(e.S, e.H), R, fe, fa, std::nullopt);
    } else {
      d.addArc(kLayerDesign, P(e.S, e.H), R, fa, fe, std::nullopt);
    }
  }
  const TsectionExtent ext = sectionExtent(r);
  // Nothing has been drawn when the extent is empty, so there is nothing to label.
  if (ext.empty()) return;  // nothing drawn
  const double sMin = ext.sMin, sMax = ext.sMax, hMin = ext.hMin, hMax = ext.hMax;
  // Reference lines, labels and texts need both points and at least one design element.
  const bool both = !pts.empty() && r.design.size() > 1;
  if (both) {
    // Reference lines: the design elevation across the S range, S = 0 across the H range.
    const double elev = r.elevation.value_or(0.0);
    d.addLine(kLayerValues, P(sMin, elev), P(sMax, elev), 1);
    d.addLine(kLayerValues, P(0, hMin), P(0, hMax), 1);
    // Values: the smallest and the largest always, then every k-th point.
    int iMin = -1, iMax = -1;
    // Only points with a value count; on ties the first point is kept.
    for (std::size_t i = 0; i < pts.size(); ++i) {
      if (!pts[i].a) continue;
      if (iMin < 0 || *pts[i].a < *pts[static_cast<std::size_t>(iMin)].a)
        iMin = static_cast<int>(i);
      if (iMax < 0 || *pts[i].a > *pts[static_cast<std::size_t>(iMax)].a)
        iMax = static_cast<int>(i);
    }
    const int k = std::max(1, o.seperate);
    const double cS = (sMin + sMax) / 2, cH = (hMin + hMax) / 2;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const TsurveyPoint& p = pts[i];
      if (!p.a) continue;
      const int ii = static_cast<int>(i);
      // Besides the extremes, the label goes on every k-th point by 1-based position; k = 3 labels
      // i = 2, 5, 8 and so on.
      if (ii != iMin && ii != iMax && (ii + 1) % k != 0) continue;
      // Written outwards from the section's middle, along the radius through the point; on
      // the left half turned in its place so that it does not read upside down.
      const double rot = mathDegrees(p.S - cS, p.H - cH);
      const double c = std::cos(rot * kPi / 180), s = std::sin(rot * kPi / 180);
      d.addLabel(kLayerValues, P(p.S + c * o.cqFontsize, p.H + s * o.cqFontsize), o.cqFontsize,
                 fmtNum(20, 3, *p.a), rot * kPi / 180, 7);
    }
    // Texts below the section, centred on its S range.
    auto below = [&](double& y, double h, const std::string& text) {
      // The width is estimated as 24 characters at 0.8 of the height; each line moves 2.5 heights
      // down.
      const double w = 24 * h * 0.8;
      d.addText(kLayerValues, P(cS - w / 2, y), h, text, 0, 7);
      y -= 2.5 * h;
    };
    double y = hMin - 2 * o.chainageFontsize;
    below(y, o.chainageFontsize,
          std::string("断面里程:") + (r.name.empty() || r.name == "*" ? r.printed : r.name));
    if (o.markCqArea && r.areas.computed) {
      below(y, o.cqAreaFontsize, "超挖面积:" + fmtNum(20, 4, r.areas.over) + "平方米");
      below(y, o.cqAreaFontsize, "欠挖面积:" + fmtNum(20, 4, r.areas.under) + "平方米");
    }
    if (!o.outputTitle.empty()) {
      // The title is centred by its code-point count and sits 6 label sizes plus one title height
      // above hMax.
      const double w = static_cast<double>(charCount(o.outputTitle)) * o.titleFontsize * 0.8;
      d.addText(kLayerValues, P(cS - w / 2, hMax + 6 * o.cqFontsize + o.titleFontsize),
                o.titleFontsize, o.outputTitle, 0, 7);
    }
    if (o.drawBorderline) {
      // borderLeftBand pads both sides. A positive width or height replaces the computed one: the
      // width is centred on cS, and the height is measured down from the top.
      double left = sMin - o.borderLeftBand, right = sMax + o.borderLeftBand;
      double top = hMax + o.borderTopBand + 6 * o.cqFontsize + 2 * o.titleFontsize;
      double bottom = y - o.borderTopBand;
      if (o.borderWidth > 0) {
        left = cS - o.borderWidth / 2;
        right = cS + o.borderWidth / 2;
      }
      if (o.borderHeight > 0) bottom = top - o.borderHeight;
      d.addLine(kLayerBorder, P(left, top), P(right, top), 7);
      d.addLine(kLayerBorder, P(right, top), P(right, bottom), 7);
      d.addLine(kLayerBorder, P(right, bottom), P(left, bottom), 7);
      d.addLine(kLayerBorder, P(left, bottom), P(left, top), 7);
      // The survey labels go below the border, the first one two of its heights down.
      double yy = bottom - 2 * o.cqSurveyGroupFontsize;
      const std::pair<std::string, double> labels[] = {
          {"测量单位:" + o.SurveyGroup, o.cqSurveyGroupFontsize},
          {"测量人员:" + o.Surveyors, o.cqSurveyorFontsize},
          {"测量时间:" + o.SurveyDate, o.cqSurveyDateFontsize}};
      for (const auto& l : labels) {
        d.addText(kLayerBorder, P(left, yy), l.second, l.first, 0, 7);
        yy -= 2.5 * l.second;
      }
    }
  }
}

TDxfDrawing sectionsDrawing(const std::vector<TsectionResult>& sections,
                            const TtpOutputOptions& o) {
  TDxfDrawing d;
  addSectionLayers(d, o);
  TtpArrangement at;
  for (const TsectionResult& r : sections) {
    // Each section drawn about its own design elevation row: its heights are moved so that the
    // design elevation lies at the arrangement's row.
    TsectionResult local = r;
    const double elev = r.elevation.value_or(0.0);
    for (TsurveyPoint& p : local.points) p.H -= elev;
    if (!local.design.empty()) shiftDesignSection(local.design, true, 0.0, 0.0);
    local.elevation = 0.0;
    addSectionDrawing(d, local, o, at);
    at.advance(o);
  }
  // The view is fitted once, after every section has been added.
  d.fitView();
  return d;
}

}  // namespace kvt
