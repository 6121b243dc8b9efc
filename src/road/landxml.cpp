/*
 * Converts a road alignment between the program's tables and LandXML 1.2 text, in both directions.
 * landXmlText first checks the element table. It then walks the table with readCurveUnit and
 * unitPoint, writing each unit as a Line, Curve or Spiral, one StaEquation per break row, and a
 * Profile when every grade point has a chainage and a height. All of this is built in a pugixml
 * document and saved as indented UTF-8. readLandXml parses the text and matches elements by local
 * name, so prefixed names are accepted. It fills TlandXmlRoad with element rows typed for the
 * element method, the breaks sorted by internal station, and the profile rows. Every read failure
 * is thrown with file and line, caught once, and recorded with out.error.
 */
#include "road/landxml.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <pugixml.hpp>
#include <sstream>

#include "foundations/angles.h"
#include "foundations/fields.h"
#include "storage/xml_helper.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"

namespace kvt {

namespace {

// The smallest radius a LandXML curve may have (metres).
constexpr double kMinRadius = 1e-3;

// Namespace and schema location written on the root element; the reader matches local names only
// and checks neither.
constexpr const char* kNamespace = "http://www.landxml.org/schema/LandXML-1.2";
constexpr const char* kSchemaLocation =
    "http://www.landxml.org/schema/LandXML-1.2 "
    "http://www.landxml.org/schema/LandXML-1.2/LandXML-1.2.xsd";

std::string num(double v) { return fmtExact(v); }
// The element table stores an infinite radius, such as a spiral's straight end, as 0; it is
// written as INF, which number() reads back as 0.
std::string radiusText(double r) { return r == 0.0 ? "INF" : num(r); }
std::string pointText(double x, double y) { return num(x) + " " + num(y); }
// Converts a bearing normalised by normRadC to decimal degrees, the direction unit declared under
// Units.
double azimuthDeg(double rad) { return normRadC(rad) * 180.0 / kPi; }

// Appends only the last two decimal digits, with a leading zero: 7 gives "07". It is used for
// month, day, hour, minute and second.
void twoDigits(std::string& s, int v) {
  s += static_cast<char>('0' + v / 10 % 10);
  s += static_cast<char>('0' + v % 10);
}

// system_clock counts UTC. The day is floored first, so the time of day is the remainder within
// that day.
TlandXmlStamp now() {
  const auto t = std::chrono::system_clock::now();
  const auto days = std::chrono::floor<std::chrono::days>(t);
  const std::chrono::year_month_day ymd{days};
  const std::chrono::hh_mm_ss hms{std::chrono::floor<std::chrono::seconds>(t - days)};
  TlandXmlStamp s;
  s.date = std::to_string(static_cast<int>(ymd.year())) + "-";
  twoDigits(s.date, static_cast<int>(static_cast<unsigned>(ymd.month())));
  s.date += "-";
  twoDigits(s.date, static_cast<int>(static_cast<unsigned>(ymd.day())));
  twoDigits(s.time, static_cast<int>(hms.hours().count()));
  s.time += ":";
  twoDigits(s.time, static_cast<int>(hms.minutes().count()));
  s.time += ":";
  twoDigits(s.time, static_cast<int>(hms.seconds().count()));
  return s;
}

void point(pugi::xml_node parent, const char* name, double x, double y) {
  parent.append_child(name).text().set(pointText(x, y).c_str());
}

void attr(pugi::xml_node n, const char* name, const std::string& v) {
  n.append_attribute(name).set_value(v.c_str());
}

}  // namespace

// Every check runs before anything is built, so on refusal only error is set and out is left
// untouched.
bool landXmlText(const TelmRows& elm, const TchnRows& chn, const TprofileRows& profile,
                 const std::string& name, std::string& out, std::string& error,
                 const TlandXmlStamp& stampIn) {
  if (elm.size() < 2) {
    error = "积木法定义表少于两行，没有可导出的线路";
    return false;
  }
  for (const TelmRow& r : elm)
    if (!r.X || !r.Y || !r.b || !r.Chainage || !r.S) {
      // The 1-based row number comes from the row's address within elm.
      error = "积木法定义表还没有计算完整 (第 " + std::to_string(&r - elm.data() + 1) +
              " 行缺少坐标、方位、里程或长度)";
      return false;
    }
  // An empty date selects the current time; a given stamp, for example one that makes output
  // repeatable, is used as it is, time included.
  const TlandXmlStamp stamp = stampIn.date.empty() ? now() : stampIn;
  pugi::xml_document doc;
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  pugi::xml_node root = doc.append_child("LandXML");
  attr(root, "xmlns", kNamespace);
  attr(root, "xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
  attr(root, "xsi:schemaLocation", kSchemaLocation);
  attr(root, "date", stamp.date);
  attr(root, "time", stamp.time);
  attr(root, "version", "1.2");
  attr(root, "language", "English");
  attr(root, "readOnly", "false");
  pugi::xml_node metric = root.append_child("Units").append_child("Metric");
  attr(metric, "areaUnit", "squareMeter");
  attr(metric, "linearUnit", "meter");
  attr(metric, "volumeUnit", "cubicMeter");
  attr(metric, "temperatureUnit", "celsius");
  attr(metric, "pressureUnit", "milliBars");
  attr(metric, "angularUnit", "decimal degrees");
  attr(metric, "directionUnit", "decimal degrees");
  pugi::xml_node app = root.append_child("Application");
  attr(app, "name", "KVT");
  attr(app, "manufacturer", "KVT");
  pugi::xml_node aligns = root.append_child("Alignments");
  pugi::xml_node align = aligns.append_child("Alignment");
  const std::string alignName = name.empty() ? "线路" : name;
  attr(align, "name", alignName);

  pugi::xml_node geom = align.append_child("CoordGeom");
  double total = 0.0;
  // Each row becomes one unit. u.startpnt is its start, and unitPoint evaluated at length u.s0
  // gives the end point with its end bearing.
  for (std::size_t i = 0; i < elm.size(); ++i) {
    const TCurveUnit u = readCurveUnit(elm, i);
    // Only a zero-length last row is skipped; a zero-length row anywhere else is still written.
    if (u.s0 == 0.0 && i + 1 == elm.size()) break;  // the empty straight that ends the line
    const tPointBear a = u.startpnt;
    const tPointBear e = unitPoint(u, 0.0, 0.0, u.s0);
    // The !(s0 >= 0) form also refuses a NaN length.
    if (!std::isfinite(e.x) || !std::isfinite(e.y) || !(u.s0 >= 0)) {
      error = "积木法定义表第 " + std::to_string(i + 1) + " 行的线元不能计算";
      return false;
    }
    total += u.s0;
    // A positive kLR is a right turn, written as cw; any other value, 0 included, gives ccw. A
    // Line gets no rot.
    const char* rot = u.kLR > 0 ? "cw" : "ccw";
    pugi::xml_node n;
    if (u.curvetype == Tcurvetype::beeline) {
      n = geom.append_child("Line");
    } else if (u.curvetype == Tcurvetype::arc) {
      n = geom.append_child("Curve");
      attr(n, "rot", rot);
      attr(n, "crvType", "arc");
      attr(n, "radius", num(u.r1));
      // delta is the central angle, s0 / r1 in radians, converted to degrees: length 100 on radius
      // 200 is 0.5 rad, about 28.648 degrees.
      attr(n, "delta", num(u.s0 / u.r1 * 180.0 / kPi));
    } else {
      n = geom.append_child("Spiral");
      attr(n, "radiusStart", radiusText(u.r1));
      attr(n, "radiusEnd", radiusText(u.r2));
      attr(n, "rot", rot);
      attr(n, "spiType", "clothoid");
    }
    attr(n, "length", num(u.s0));
    attr(n, "staStart", num(u.startchainage));
    if (u.curvetype != Tcurvetype::beeline) {
      attr(n, "dirStart", num(azimuthDeg(a.b)));
      attr(n, "dirEnd", num(azimuthDeg(e.b)));
    } else {
      attr(n, "dir", num(azimuthDeg(a.b)));
    }
    if (!elm[i].crvname.empty()) attr(n, "name", elm[i].crvname);
    point(n, "Start", a.x, a.y);
    if (u.curvetype == Tcurvetype::arc) {
      // The centre lies r1 from Start, perpendicular to the start bearing. With x as north and y
      // as east, kLR = 1 adds 90 degrees: heading north (b = 0) puts the centre due east, to the
      // right.
      const double toCentre = a.b + u.kLR * kPi / 2;
      point(n, "Center", a.x + u.r1 * std::cos(toCentre), a.y + u.r1 * std::sin(toCentre));
    } else if (u.curvetype == Tcurvetype::spiral) {
      coor_2 pi{(a.x + e.x) / 2, (a.y + e.y) / 2};
      // pi is set to the chord midpoint before the call, and set again when lineIntersect reports
      // failure, so a partly written result never reaches the file.
      if (!lineIntersect(a, e, pi)) pi = {(a.x + e.x) / 2, (a.y + e.y) / 2};
      point(n, "PI", pi.x, pi.y);
    }
    point(n, "End", e.x, e.y);
  }
  // Written after the loop because the total length is only known then.
  attr(align, "length", num(total));
  attr(align, "staStart", num(*elm.front().Chainage));

  // Chainage breaks: one equation per row of the break table, the chain name as desc.
  for (const TchnRow& c : chn) {
    if (!c.kin) continue;
    pugi::xml_node q = align.append_child("StaEquation");
    // Missing chain values fall back in turn: ahead is K2, else K1, else kin, and back is K1, else
    // ahead. For example, kin 1000 with only K2 = 1200 gives staBack = staAhead = 1200 and
    // staInternal = 1000.
    const double ahead = c.K2 ? *c.K2 : (c.K1 ? *c.K1 : *c.kin);
    attr(q, "staBack", num(c.K1 ? *c.K1 : ahead));
    attr(q, "staAhead", num(ahead));
    attr(q, "staInternal", num(*c.kin));
    if (!c.K2C.empty()) attr(q, "desc", c.K2C);
  }

  // The profile is written only if every row has a chainage and a height; an empty profile writes
  // none.
  bool profileComputed = !profile.empty();
  for (const TprofileRow& p : profile)
    if (!p.Chainage || !p.Height) profileComputed = false;
  if (profileComputed) {
    pugi::xml_node prof = align.append_child("Profile");
    attr(prof, "name", alignName);
    pugi::xml_node pa = prof.append_child("ProfAlign");
    attr(pa, "name", alignName);
    for (std::size_t k = 0; k < profile.size(); ++k) {
      const TprofileRow& p = profile[k];
      // The first and last grade points are always PVI. An inner point with a positive radius
      // becomes a CircCurve whose length is CE - CS, or 0 when those have not been computed.
      const bool curve = k > 0 && k + 1 < profile.size() && p.R.value_or(0.0) > 0;
      pugi::xml_node v = pa.append_child(curve ? "CircCurve" : "PVI");
      if (curve) {
        attr(v, "radius", num(*p.R));
        attr(v, "length", num(p.CE && p.CS ? *p.CE - *p.CS : 0.0));
      }
      v.text().set(pointText(*p.Chainage, *p.Height).c_str());
    }
  }
  std::ostringstream os;
  // out is assigned only here, after a complete document.
  doc.save(os, "  ", pugi::format_default, pugi::encoding_utf8);
  out = os.str();
  return true;
}

// ---- reading ----

namespace {

// Strips a namespace prefix: "lx:Line" gives "Line", and a name without a colon is returned whole.
std::string_view localName(const char* name) {
  std::string_view n(name);
  const auto colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Returns the first element child with this local name, or a null node; non-element children are
// passed over.
pugi::xml_node child(pugi::xml_node n, std::string_view name) {
  for (pugi::xml_node c : n.children())
    if (c.type() == pugi::node_element && localName(c.name()) == name) return c;
  return {};
}

// Context for reading one file: the raw bytes, used to turn a node's offset into a line, and the
// file name that prefixes every message.
struct Reader {
  std::string_view bytes;
  std::string file;

  // Mutable so that lineOf, a const member, can fill it.
  mutable std::vector<std::size_t> lineEnds;  // offsets of the "\n"s, found on first use

  int lineOf(pugi::xml_node n) const {
    const std::ptrdiff_t off = n.offset_debug();
    if (off < 0) return 0;
    if (lineEnds.empty())
      for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n') lineEnds.push_back(i);
    const auto at = static_cast<std::size_t>(off);
    return 1 + static_cast<int>(std::lower_bound(lineEnds.begin(), lineEnds.end(), at) -
                                lineEnds.begin());
  }
  // Never returns; readLandXml catches the exception and records its message.
  [[noreturn]] void fail(pugi::xml_node n, const std::string& what) const {
    throw std::runtime_error(file + ":" + std::to_string(lineOf(n)) + ": " + what);
  }
  // An absent attribute gives no value, so each caller picks its own default with value_or.
  std::optional<double> number(pugi::xml_node n, const char* attrName) const {
    const pugi::xml_attribute a = n.attribute(attrName);
    if (!a) return std::nullopt;
    const std::string t = trim(a.value());
    // This applies to any attribute, not only radii.
    if (t == "INF" || t == "inf" || t == "Infinity") return 0.0;  // an infinite radius
    double v = 0;
    if (!tryTxtToFloat(t, v) || !std::isfinite(v))
      fail(n, std::string(localName(n.name())) + " 的 " + attrName + " 不是数: \"" + t + "\"");
    if (!withinSurveyRange(v))
      fail(n, std::string(localName(n.name())) + " 的 " + attrName + " 超出范围: \"" + t + "\"");
    // A radius below a millimetre is no curve a road has; its curvature overflows.
    if (std::string_view(attrName) == "radius" && v != 0.0 && std::fabs(v) < kMinRadius)
      fail(n, std::string(localName(n.name())) + " 的 radius 太小: \"" + t + "\"");
    return v;
  }
  // Reads the numbers in an element's text, such as "3500.25 1200.5" for a point. Tabs and line
  // breaks count as spaces, and the empty pieces left by runs of spaces are skipped. Fewer than
  // count numbers fail; extra numbers are kept, and callers use only the first two.
  std::vector<double> numbers(pugi::xml_node n, std::size_t count) const {
    std::string text = n.text().get();
    for (char& c : text)
      if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    const TStrings f = splitStr(trim(text), " ");
    std::vector<double> v;
    for (const std::string& s : f) {
      if (trim(s).empty()) continue;
      double d = 0;
      if (!tryTxtToFloat(trim(s), d) || !std::isfinite(d))
        fail(n, std::string(localName(n.name())) + " 的值不是数: \"" + trim(s) + "\"");
      if (!withinSurveyRange(d))
        fail(n, std::string(localName(n.name())) + " 的值超出范围: \"" + trim(s) + "\"");
      v.push_back(d);
    }
    if (v.size() < count)
      fail(n, std::string(localName(n.name())) + " 应有 " + std::to_string(count) + " 个数");
    return v;
  }
  // A missing child fails at the parent element; the first two numbers become x and y.
  coor_2 pointOf(pugi::xml_node element, const char* which) const {
    const pugi::xml_node p = child(element, which);
    if (!p) fail(element, std::string(localName(element.name())) + " 缺少 " + which);
    const std::vector<double> v = numbers(p, 2);
    return {v[0], v[1]};
  }
};

// Turn of an element: "cw" right, "ccw" left; without the attribute, from the side of `towards`
// (the centre or the spiral's PI seen from the start along its chord).
int turnOf(const Reader& rd, pugi::xml_node n, const coor_2& a, const coor_2& end,
           const coor_2& towards, bool centreSide) {
  const std::string rot = trim(n.attribute("rot").value());
  if (rot == "cw") return 1;
  if (rot == "ccw") return -1;
  // A rot other than cw or ccw is an error rather than a guess.
  if (!rot.empty()) rd.fail(n, "rot 应为 cw 或 ccw: \"" + rot + "\"");
  // Cross product of a->end and a->towards with x north and y east; a positive value puts towards
  // right of the chord. Example: a (0,0), end (100,0), towards (0,50) gives 5000 > 0, so an arc
  // turns right (1), while a spiral with its PI there turns left (-1).
  const double cross = (end.x - a.x) * (towards.y - a.y) - (end.y - a.y) * (towards.x - a.x);
  // The centre of a right-hand arc lies to the right of the chord; a spiral's PI to the left.
  return (cross > 0) == centreSide ? 1 : -1;
}

}  // namespace

// Always returns a TlandXmlRoad; after a failure, rows read so far stay in out.
TlandXmlRoad readLandXml(std::string_view bytes, const std::string& fileName) {
  TlandXmlRoad out;
  const Reader rd{bytes, fileName, {}};
  try {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
      // The error offset is clamped to the buffer before newlines are counted up to it.
      const auto off = static_cast<std::size_t>(
          std::clamp<std::ptrdiff_t>(parsed.offset, 0, static_cast<std::ptrdiff_t>(bytes.size())));
      const int line = 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + off, '\n'));
      throw std::runtime_error(fileName + ":" + std::to_string(line) + ": 不是正确的 XML 文件 (" +
                               parsed.description() + ")");
    }
    const pugi::xml_node root = doc.document_element();
    if (!root || localName(root.name()) != "LandXML")
      throw std::runtime_error(fileName + ": 不是 LandXML 文件 (根元素不是 LandXML)");
    // Only the first Alignment in the first Alignments is read; later sibling Alignments are named
    // in runInfo.
    const pugi::xml_node aligns = child(root, "Alignments");
    const pugi::xml_node align = aligns ? child(aligns, "Alignment") : pugi::xml_node();
    if (!align) throw std::runtime_error(fileName + ": 文件中没有线路 (Alignment)");
    out.name = align.attribute("name").value();
    for (pugi::xml_node other = align.next_sibling(); other; other = other.next_sibling())
      if (other.type() == pugi::node_element && localName(other.name()) == "Alignment")
        out.runInfo.push_back("只导入了第一条线路 " + out.name + "，没有导入 " +
                              other.attribute("name").value());
    const pugi::xml_node geom = child(align, "CoordGeom");
    if (!geom) rd.fail(align, "线路没有 CoordGeom");

    // Numbers rows from 1 in file order; it shadows the num() helper inside this function.
    int num = 1;
    std::vector<double> endRadius;  // of the spirals, by row; -1 for other elements
    for (pugi::xml_node n : geom.children()) {
      if (n.type() != pugi::node_element) continue;
      const std::string_view kind = localName(n.name());
      TelmRow row;
      row.num = num++;
      row.crvname = n.attribute("name").value();
      const coor_2 a = rd.pointOf(n, "Start");
      const coor_2 e = rd.pointOf(n, "End");
      double b0 = 0.0;
      if (kind == "Line") {
        row.linetype = kLineStraight;
        row.R = 0.0;
        // A line's length falls back to the Start-End distance; its bearing always comes from the
        // two points.
        row.S = rd.number(n, "length").value_or(pointDist(a, e));
        b0 = inverseCoor(a, e).azimuth;
      } else if (kind == "Curve") {
        const std::string type = trim(n.attribute("crvType").value());
        if (!type.empty() && type != "arc") rd.fail(n, "不支持的曲线类型 crvType=\"" + type + "\"");
        const coor_2 c = rd.pointOf(n, "Center");
        const int k = turnOf(rd, n, a, e, c, true);
        // radius falls back to the Center-Start distance. INF reads as 0 and is refused just
        // below.
        const double r = rd.number(n, "radius").value_or(pointDist(c, a));
        if (!(r > 0)) rd.fail(n, "圆曲线半径须大于 0");
        double len = 0;
        if (const auto l = rd.number(n, "length")) {
          len = *l;
        } else {
          // Without a length attribute, the arc length is r times the swept angle: the difference
          // of the centre-to-end and centre-to-start azimuths, signed by the turn and normalised
          // by normRadC. Radius 100, azimuths 0 to 90 degrees, turning right, gives about 157.08.
          const double swept =
              normRadC(k * (inverseCoor(c, e).azimuth - inverseCoor(c, a).azimuth));
          len = r * swept;
        }
        row.linetype = kLineArc;
        row.R = r;
        row.S = len;
        row.LR = k > 0 ? kTurnRight : kTurnLeft;
        // The start bearing is the centre-to-start azimuth turned 90 degrees towards the turn.
        // With the centre due east of Start on a right turn, 270 degrees becomes 360, north.
        b0 = inverseCoor(c, a).azimuth + k * kPi / 2;
      } else if (kind == "Spiral") {
        const std::string type = trim(n.attribute("spiType").value());
        if (!type.empty() && type != "clothoid")
          rd.fail(n, "不支持的缓和曲线类型 spiType=\"" + type + "\"，只能导入回旋线 (clothoid)");
        const coor_2 pi = rd.pointOf(n, "PI");
        const int k = turnOf(rd, n, a, e, pi, false);
        const auto len = rd.number(n, "length");
        if (!len || !(*len > 0)) rd.fail(n, "缓和曲线须有大于 0 的长度 length");
        const double r1 = rd.number(n, "radiusStart").value_or(0.0);
        const double r2 = rd.number(n, "radiusEnd").value_or(0.0);
        // A negative radius, two infinite ends, or equal ends give no change of curvature along
        // the spiral.
        if (r1 < 0 || r2 < 0 || (r1 == 0 && r2 == 0) || r1 == r2)
          rd.fail(n, "缓和曲线的起终点半径不正确");
        row.linetype = kLineSpiral;
        row.R = r1;
        row.S = *len;
        row.LR = k > 0 ? kTurnRight : kTurnLeft;
        b0 = inverseCoor(a, pi).azimuth;
        // The element method takes a spiral's end radius from the start radius of the next
        // element: remembered here and checked once the next element is read.
        endRadius.resize(out.elm.size() + 1, -1.0);
        endRadius.back() = r2;
      } else {
        rd.fail(n, "不支持的线元 " + std::string(kind) + "，只能导入 Line、Curve 和 Spiral");
      }
      if (!(*row.S >= 0)) rd.fail(n, "线元长度不能为负");
      // Only the first row gets its start point, its bearing through rad2dms, and its chainage.
      // The chainage comes from the element's staStart, else the Alignment's, else 0.
      if (out.elm.empty()) {
        row.X = a.x;
        row.Y = a.y;
        row.b = rad2dms(normRadC(b0));
        row.Chainage =
            rd.number(n, "staStart").value_or(rd.number(align, "staStart").value_or(0.0));
      }
      out.fileStarts.push_back(a);
      out.elm.push_back(std::move(row));
    }
    if (out.elm.empty()) rd.fail(geom, "线路没有线元");
    for (std::size_t i = 0; i < out.elm.size(); ++i) {
      TelmRow& r = out.elm[i];
      if (r.linetype != kLineSpiral) continue;
      const double endR = endRadius[i];
      // Past the last row, or when the next R is unset, the next radius counts as infinite (0). A
      // Line's R is 0, so an INF spiral end before a Line matches.
      const double next = i + 1 < out.elm.size() ? out.elm[i + 1].R.value_or(0.0) : 0.0;
      // A mismatch only adds a note. The tolerance is relative, and absolute below radius 1: end
      // radius 300 against 300.0000001 differs by 1e-7, which is under 3e-7, so no note.
      if (std::fabs(endR - next) > 1e-9 * std::max(1.0, endR))
        out.runInfo.push_back("第 " + std::to_string(i + 1) +
                              " 个线元 (缓和曲线) 的终点半径与下一线元的半径不同，按下一线元计算");
    }

    // Station equations: the chainage breaks, in the order of their internal station.
    std::vector<std::pair<double, TchnRow>> eq;
    for (pugi::xml_node q : align.children()) {
      if (q.type() != pugi::node_element || localName(q.name()) != "StaEquation") continue;
      TchnRow c;
      c.K1 = rd.number(q, "staBack");
      c.K2 = rd.number(q, "staAhead");
      c.kin = rd.number(q, "staInternal");
      c.K2C = trim(q.attribute("desc").value());
      if (!c.kin || !c.K2) rd.fail(q, "StaEquation 须有 staAhead 和 staInternal");
      eq.emplace_back(*c.kin, std::move(c));
    }
    // stable_sort keeps file order among equal internal stations.
    std::stable_sort(eq.begin(), eq.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    int cn = 1;
    for (auto& [k, c] : eq) {
      c.num = cn++;
      out.chn.push_back(std::move(c));
    }
    if (!out.chn.empty()) {
      // Only the first break's continuous chainage is typed; the rest follow from the chains.
      for (std::size_t i = 1; i < out.chn.size(); ++i) out.chn[i].kin.reset();
      // A first break whose back and ahead stations agree keeps only the ahead value.
      if (out.chn.front().K1 == out.chn.front().K2) out.chn.front().K1.reset();
    }

    // The profile: PVIs, circular vertical curves, and parabolic ones taken as the circle of
    // the parabola's radius length / grade change.
    const pugi::xml_node prof = child(align, "Profile");
    // A missing Profile or ProfAlign yields a null node, whose children are empty, so the profile
    // stays empty.
    const pugi::xml_node pa = prof ? child(prof, "ProfAlign") : pugi::xml_node();
    std::vector<double> paraLength;
    std::vector<pugi::xml_node> nodes;
    for (pugi::xml_node v : pa.children()) {
      if (v.type() != pugi::node_element) continue;
      const std::string_view kind = localName(v.name());
      // Only UnsymParaCurve is refused; other unknown elements are skipped.
      if (kind != "PVI" && kind != "CircCurve" && kind != "ParaCurve") {
        if (kind == "UnsymParaCurve") rd.fail(v, "不支持不对称竖曲线 UnsymParaCurve");
        continue;
      }
      const std::vector<double> sh = rd.numbers(v, 2);
      TprofileRow p;
      p.Chainage = sh[0];
      p.Height = sh[1];
      // A CircCurve without a radius leaves R unset.
      if (kind == "CircCurve") p.R = rd.number(v, "radius");
      // paraLength and nodes run parallel to out.profile. paraLength holds a ParaCurve's length (0
      // when missing) or -1; nodes keeps each element for its line number.
      paraLength.push_back(kind == "ParaCurve" ? rd.number(v, "length").value_or(0.0) : -1.0);
      nodes.push_back(v);
      out.profile.push_back(std::move(p));
    }
    for (std::size_t k = 0; k < out.profile.size(); ++k) {
      if (paraLength[k] < 0) continue;
      // A ParaCurve at either end lacks one of its grades, so it stays without an R and gets no
      // note.
      if (k == 0 || k + 1 == out.profile.size()) continue;
      const TprofileRow &a = out.profile[k - 1], &p = out.profile[k], &b = out.profile[k + 1];
      const double gIn = (*p.Height - *a.Height) / (*p.Chainage - *a.Chainage);
      const double gOut = (*b.Height - *p.Height) / (*b.Chainage - *p.Chainage);
      // Length 200 with grades 0.02 then -0.01 gives 200 / 0.03, about 6666.667. With no grade
      // change, or a non-finite one from equal stations, R stays unset and the note shows 0.
      if (std::fabs(gOut - gIn) > 0 && std::isfinite(gOut - gIn))
        out.profile[k].R = paraLength[k] / std::fabs(gOut - gIn);
      out.runInfo.push_back(rd.file + ":" + std::to_string(rd.lineOf(nodes[k])) +
                            ": 抛物线竖曲线按半径 " + fmtNum(24, 3, out.profile[k].R.value_or(0)) +
                            " 的圆曲线导入");
    }
    // The check runs on a copy, so out.profile keeps only the typed values; a refusal becomes
    // errors prefixed with the file name.
    TprofileRows check = out.profile;
    if (const TroadRun r = calcProfile(check); !r.ok)
      for (const std::string& l : r.runInfo) out.error(fileName + ": " + l);
  } catch (const std::exception& ex) {
    out.error(ex.what());
  }
  return out;
}

}  // namespace kvt
