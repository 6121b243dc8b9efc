#include "graphics/dxf.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <limits>
#include <stdexcept>
#include <string>

#include "foundations/numtext.h"
#include "foundations/gbk_text.h"
#include "graphics/labels.h"

namespace kvt {

namespace {

class Out {
 public:
  explicit Out(bool gbk) : gbk_(gbk) {}
  void item(int code, std::string_view value) {
    if (code == 0) what_ = value;
    s_ += fmtNum(1, 0, code);
    s_ += '\n';
    s_ += value;
    s_ += '\n';
  }
  // Names and texts: one line, in the file's code page.
  void name(int code, std::string_view value) {
    std::string v(value);
    for (char& c : v)
      if (c == '\n' || c == '\r') c = ' ';
    item(code, gbk_ ? utf8ToGbk(v) : v);
  }
  void coord(int code, double v) { item(code, fmtNum(1, 4, finite(code, v))); }
  void angle(int code, double v) { item(code, fmtNum(1, 8, finite(code, v))); }
  void number(int code, int decimals, double v) {
    item(code, fmtNum(1, decimals, finite(code, v)));
  }
  void integer(int code, long v) { item(code, fmtNum(1, 0, static_cast<double>(v))); }
  // A point of the plane: X under `code`, Y under code + 10, Z ("0") under code + 20.
  void point(int code, const TDxfPoint& p) {
    coord(code, p.X);
    coord(code + 10, p.Y);
    item(code + 20, "0");
  }
  std::string take() { return std::move(s_); }
  // A number that is not finite never reaches the file: the drawing is refused whole.
  double finite(int code, double v) const {
    if (!std::isfinite(v))
      throw std::runtime_error("DXF 图形 " + what_ + " 的组码 " + fmtNum(1, 0, code) +
                               " 数值不是有限数（" + fmtNumTrim(v) + "），文件没有写入");
    return v;
  }

 private:
  bool gbk_;
  std::string s_;
  std::string what_;
};

void colourItem(Out& o, const TDxfEntity& e) {
  if (e.colour) o.integer(62, *e.colour);
}

TDxfEntity newEntity(TDxfEntity::Kind kind, const std::string& layer, std::optional<int> colour) {
  TDxfEntity e;
  e.kind = kind;
  e.layer = layer;
  e.colour = colour;
  return e;
}

}  // namespace

double azimuthToDrawingDegrees(double azimuth) {
  double a = 90.0 - azimuth * 180.0 / std::numbers::pi;
  a = std::fmod(a, 360.0);
  if (a < 0.0) a += 360.0;
  if (a >= 360.0) a -= 360.0;
  return a;
}

void TDxfDrawing::addPoint(const std::string& layer, TDxfPoint p, std::optional<int> colour) {
  TDxfEntity e = newEntity(TDxfEntity::kPoint, layer, colour);
  e.p1 = p;
  entities.push_back(std::move(e));
}

void TDxfDrawing::addLine(const std::string& layer, TDxfPoint a, TDxfPoint b,
                          std::optional<int> colour, double ltScale) {
  TDxfEntity e = newEntity(TDxfEntity::kLine, layer, colour);
  e.ltScale = ltScale;
  e.p1 = a;
  e.p2 = b;
  entities.push_back(std::move(e));
}

void TDxfDrawing::addArc(const std::string& layer, TDxfPoint centre, double radius, double startDeg,
                         double endDeg, std::optional<int> colour, double ltScale) {
  TDxfEntity e = newEntity(TDxfEntity::kArc, layer, colour);
  e.ltScale = ltScale;
  e.p1 = centre;
  e.radius = radius;
  e.startAngle = startDeg;
  e.endAngle = endDeg;
  entities.push_back(std::move(e));
}

void TDxfDrawing::addText(const std::string& layer, TDxfPoint at, double height,
                          const std::string& text, double rotationDeg, std::optional<int> colour) {
  TDxfEntity e = newEntity(TDxfEntity::kText, layer, colour);
  e.p1 = at;
  e.height = height;
  e.text = text;
  e.rotation = rotationDeg;
  entities.push_back(std::move(e));
}

void TDxfDrawing::addLabel(const std::string& layer, TDxfPoint at, double height,
                           const std::string& text, double angle, std::optional<int> colour) {
  const double h = std::fabs(height);
  const TuprightLabel u =
      uprightLabel(angle, estimatedTextWidth(text, h), h, TlabelAnchor::baselineLeft);
  double deg = u.angle * 180.0 / std::numbers::pi;
  if (deg < 0.0) deg += 360.0;
  addText(layer, {at.X + u.dx, at.Y + u.dy}, height, text, deg, colour);
}

void TDxfDrawing::addPolyline(const std::string& layer, std::vector<TDxfPoint> vertices,
                              std::optional<int> colour, double ltScale) {
  TDxfEntity e = newEntity(TDxfEntity::kPolyline, layer, colour);
  e.ltScale = ltScale;
  e.vertices = std::move(vertices);
  entities.push_back(std::move(e));
}

bool isFiniteEntity(const TDxfEntity& e) {
  auto fin = [](const TDxfPoint& p) { return std::isfinite(p.X) && std::isfinite(p.Y); };
  if (!fin(e.p1) || !fin(e.p2) || !std::isfinite(e.radius) || !std::isfinite(e.startAngle) ||
      !std::isfinite(e.endAngle) || !std::isfinite(e.height) || !std::isfinite(e.rotation) ||
      !std::isfinite(e.ltScale))
    return false;
  return std::all_of(e.vertices.begin(), e.vertices.end(), fin);
}

void TDxfDrawing::fitView() {
  double xmin = std::numeric_limits<double>::infinity(), xmax = -xmin, ymin = xmin, ymax = -xmin;
  auto take = [&](double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    xmin = std::min(xmin, x);
    xmax = std::max(xmax, x);
    ymin = std::min(ymin, y);
    ymax = std::max(ymax, y);
  };
  for (const TDxfEntity& e : entities) {
    switch (e.kind) {
      case TDxfEntity::kLine:
        take(e.p1.X, e.p1.Y);
        take(e.p2.X, e.p2.Y);
        break;
      case TDxfEntity::kArc:
        take(e.p1.X - e.radius, e.p1.Y - e.radius);
        take(e.p1.X + e.radius, e.p1.Y + e.radius);
        break;
      case TDxfEntity::kPolyline:
        for (const TDxfPoint& v : e.vertices) take(v.X, v.Y);
        break;
      default: take(e.p1.X, e.p1.Y); break;
    }
  }
  if (!(xmin <= xmax)) {
    viewCentre = {1.0, 1.0};
    viewHeight = 10.0;
    return;
  }
  viewCentre = {std::max(1.0, (xmin + xmax) / 2.0), std::max(1.0, (ymin + ymax) / 2.0)};
  viewHeight = std::max({ymax - ymin, (xmax - xmin) / 2.0, 1.0}) * 1.1;
}

std::string TDxfDrawing::text() const { return build(false); }
std::string TDxfDrawing::fileBytes() const { return build(true); }

std::string TDxfDrawing::build(bool gbk) const {
  Out o(gbk);
  // Header: without the code page CAD programs show Chinese names and texts as garbage.
  o.item(0, "SECTION");
  o.item(2, "HEADER");
  o.item(9, "$ACADVER");
  o.item(1, "AC1009");
  o.item(9, "$DWGCODEPAGE");
  o.item(3, "ANSI_936");
  if (pointSize) {
    o.item(9, "$PDMODE");
    o.item(70, "34");
    o.item(9, "$PDSIZE");
    o.coord(40, *pointSize);
  }
  o.item(0, "ENDSEC");

  o.item(0, "SECTION");
  o.item(2, "TABLES");
  // VPORT
  o.item(0, "TABLE");
  o.item(2, "VPORT");
  o.item(70, "0");
  o.item(0, "VPORT");
  o.item(2, "*ACTIVE");
  o.item(70, "0");
  o.item(10, "0.0");
  o.item(20, "0.0");
  o.item(11, "1.0");
  o.item(21, "1.0");
  o.coord(12, viewCentre.X);
  o.coord(22, viewCentre.Y);
  o.item(13, "0.0");
  o.item(23, "0.0");
  o.item(14, "10.0");
  o.item(24, "10.0");
  o.item(15, "10.0");
  o.item(25, "10.0");
  o.item(16, "0.0");
  o.item(26, "0.0");
  o.item(36, "1.0");
  o.item(17, "0.0");
  o.item(27, "0.0");
  o.item(37, "0.0");
  o.coord(40, viewHeight);
  o.item(41, "2.0");
  o.item(42, "50.0");
  o.item(43, "0.0");
  o.item(44, "0.0");
  o.item(50, "0.0");
  o.item(51, "0.0");
  o.item(71, "0.0");
  o.item(72, "100");
  o.item(73, "1");
  o.item(74, "3");
  o.item(75, "0");
  o.item(76, "0");
  o.item(77, "0");
  o.item(78, "0");
  o.item(0, "ENDTAB");
  // LTYPE
  o.item(0, "TABLE");
  o.item(2, "LTYPE");
  o.item(70, "0");
  for (const TDxfLtype& lt : ltypes) {
    o.item(0, "LTYPE");
    o.name(2, lt.name);
    o.item(70, "0");
    o.name(3, lt.description);
    o.item(72, "65");
    o.integer(73, static_cast<long>(lt.elements.size()));
    double total = 0.0;
    if (lt.elements.size() >= 2)
      for (const std::string& e : lt.elements) {
        double v = 0.0;
        if (tryTxtToFloat(e, v)) total += std::fabs(v);
      }
    o.number(40, 2, total);
    if (lt.elements.size() >= 2)
      for (const std::string& e : lt.elements) o.item(49, trim(e));
  }
  o.item(0, "ENDTAB");
  // LAYER
  o.item(0, "TABLE");
  o.item(2, "LAYER");
  o.item(70, "0");
  for (const TDxfLayer& l : layers) {
    o.item(0, "LAYER");
    o.name(2, l.name);
    o.item(70, "0");
    o.integer(62, l.colour);
    o.name(6, l.ltype);
  }
  o.item(0, "ENDTAB");
  o.item(0, "ENDSEC");

  o.item(0, "SECTION");
  o.item(2, "ENTITIES");
  for (const TDxfEntity& e : entities) {
    if (!isFiniteEntity(e)) continue;  // a value that is not finite is no drawing
    switch (e.kind) {
      case TDxfEntity::kPoint:
        o.item(0, "POINT");
        o.name(8, e.layer);
        colourItem(o, e);
        o.point(10, e.p1);
        break;
      case TDxfEntity::kLine:
        o.item(0, "LINE");
        o.name(8, e.layer);
        colourItem(o, e);
        o.coord(48, e.ltScale);
        o.point(10, e.p1);
        o.point(11, e.p2);
        break;
      case TDxfEntity::kArc:
        o.item(0, "ARC");
        o.name(8, e.layer);
        colourItem(o, e);
        o.coord(48, e.ltScale);
        o.point(10, e.p1);
        o.coord(40, e.radius);
        o.angle(50, e.startAngle);
        o.angle(51, e.endAngle);
        break;
      case TDxfEntity::kText:
        o.item(0, "TEXT");
        o.name(8, e.layer);
        // A text always names its colour; without one it follows its layer.
        o.integer(62, e.colour.value_or(256));
        o.point(10, e.p1);
        o.coord(40, e.height);
        o.name(1, e.text);
        o.angle(50, e.rotation);
        break;
      case TDxfEntity::kPolyline:
        o.item(0, "POLYLINE");
        o.name(8, e.layer);
        o.item(66, "1");
        colourItem(o, e);
        o.coord(48, e.ltScale);
        o.item(10, "0");
        o.item(20, "0");
        o.item(30, "0");
        for (const TDxfPoint& v : e.vertices) {
          o.item(0, "VERTEX");
          o.name(8, e.layer);
          o.coord(10, v.X);
          o.coord(20, v.Y);
          o.item(30, "0.0");
        }
        o.item(0, "SEQEND");
        o.name(8, e.layer);
        break;
    }
  }
  o.item(0, "ENDSEC");
  o.item(0, "EOF");
  return o.take();
}

}  // namespace kvt
