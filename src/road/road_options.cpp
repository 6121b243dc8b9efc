/*
 * Converts TroadOptions to and from (stored name, text) pairs, and supplies the hint texts of the
 * road grids and the default-chain rule of chainage boxes. drawingSettings names every drawing
 * setting once and is instantiated twice: with a writer in roadOptionsToValues and with a reader
 * in roadOptionsFromValues. Both directions therefore share the same names and order. Each lambda
 * dispatches on the field's type at compile time: bool flag, int colour, double size, or font. A
 * font expands into three stored names with "Size", "Color" and "Name" appended.
 */
#include "road/road_options.h"

#include <cmath>
#include <type_traits>

#include "foundations/numtext.h"

namespace kvt {

namespace {

// The drawing settings by stored name, for writing and reading alike.
template <class Options, class F>
void drawingSettings(Options& o, F&& each) {
  // Options is a template parameter so the same list serves a const TroadOptions when writing and
  // a mutable one when reading.
  auto& d = o.draw;
  auto& c = o.cad;
  each("drawCenterLine", d.centerLine);
  each("centerLineColor", d.centerLineColor);
  each("drawCrossLine", d.crossLine);
  each("crosslineColor", d.crosslineColor);
  each("drawJdName", d.jdName);
  each("jdPntFont", d.jdPntFont);
  each("jdnamefont", d.jdnamefont);
  each("drawCrvCtrlPnt", d.crvCtrlPnt);
  each("crvcpFont", d.crvcpFont);
  each("crvcpNameFont", d.crvcpNameFont);
  each("drawDetailPnt", d.detailPnt);
  each("dtlpFont", d.dtlpFont);
  each("dtlpNameFont", d.dtlpNameFont);
  each("drawKmPnt", d.kmPnt);
  each("kmFont", d.kmFont);
  each("caddrawCentre", c.centre);
  each("caddrawCrvctrlpnt", c.ctrlPnt);
  each("caddrawTan", c.tangent);
  each("caddrawCross", c.cross);
  each("caddrawdetailpnt", c.detail);
  each("cadDrawchainage", c.chainage);
  each("cadCrvctrlDiameter", c.ctrlDiameter);
  each("cadCrvctrlTextHeight", c.ctrlTextHeight);
  each("cadCrossDiameter", c.crossDiameter);
  each("cadCrossTextHeight", c.crossTextHeight);
  each("cadDetailSize", c.detailSize);
  each("cadChainageTextHeight", c.chainageTextHeight);
  each("cadChainageRight", c.chainageRight);
}

std::string flag(bool v) { return v ? "1" : "0"; }

// Any other text yields nothing, which leaves the setting as it was.
std::optional<bool> readFlag(const std::string& text) {
  const std::string t = trim(text);
  if (t == "1" || t == "true" || t == "True") return true;
  if (t == "0" || t == "false" || t == "False") return false;
  return std::nullopt;
}

std::optional<double> readSize(const std::string& text) {
  double v = 0;
  // This rejects text that is not a number, infinities, NaN, zero, negatives and anything above
  // 1000.
  if (!tryTxtToFloat(trim(text), v) || !std::isfinite(v) || v <= 0 || v > 1000) return std::nullopt;
  return v;
}

std::optional<int> readColour(const std::string& text) {
  double v = 0;
  // The !(v >= 0) test also rejects NaN. Fractions such as 255.5 are refused, as are values above
  // 0xFFFFFF.
  if (!tryTxtToFloat(trim(text), v) || !(v >= 0) || v > 0xFFFFFF || v != std::floor(v))
    return std::nullopt;
  return static_cast<int>(v);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> roadOptionsToValues(const TroadOptions& o) {
  // The three general options come first, followed by every drawing setting in drawingSettings
  // order.
  std::vector<std::pair<std::string, std::string>> out{{"defaultDK", o.defaultDK},
                                                       {"ignoreDKPrix", flag(o.ignoreDKPrix)},
                                                       {"slopeType", std::to_string(o.slopeType)}};
  auto put = [&](const std::string& name, const auto& v) {
    using V = std::decay_t<decltype(v)>;
    if constexpr (std::is_same_v<V, bool>) {
      out.emplace_back(name, flag(v));
    } else if constexpr (std::is_same_v<V, int>) {
      out.emplace_back(name, std::to_string(v));
    } else if constexpr (std::is_same_v<V, double>) {
      out.emplace_back(name, fmtNumTrim(v));
    } else {
      // "kmFont", for example, is stored as kmFontSize, kmFontColor and kmFontName.
      out.emplace_back(name + "Size", fmtNumTrim(v.size));
      out.emplace_back(name + "Color", std::to_string(v.colour));
      out.emplace_back(name + "Name", v.name);
    }
  };
  drawingSettings(o, put);
  return out;
}

std::vector<std::string> roadOptionsFromValues(const RoadValueLookup& lookup, TroadOptions& out) {
  std::vector<std::string> absent;
  // Every name the lookup has no value for is recorded, including each font's three sub-names. A
  // present but unreadable value is not recorded and keeps the value already in `out`.
  auto get = [&](const std::string& name) {
    auto v = lookup(name);
    if (!v) absent.push_back(name);
    return v;
  };
  if (auto v = get("defaultDK")) out.defaultDK = *v;
  if (auto v = get("ignoreDKPrix")) {
    const std::string t = trim(*v);
    // These are the same words readFlag accepts; any other text leaves the flag unchanged.
    if (t == "1" || t == "true" || t == "True") out.ignoreDKPrix = true;
    if (t == "0" || t == "false" || t == "False") out.ignoreDKPrix = false;
  }
  if (auto v = get("slopeType")) {
    const std::string t = trim(*v);
    // Only the single digits 0, 1 and 2 are taken, so " 1 " is accepted but "01" and "3" are not.
    if (t == "0" || t == "1" || t == "2") out.slopeType = t[0] - '0';
  }
  auto read = [&](const std::string& name, auto& v) {
    using V = std::decay_t<decltype(v)>;
    if constexpr (std::is_same_v<V, bool>) {
      if (auto t = get(name))
        if (auto b = readFlag(*t)) v = *b;
    } else if constexpr (std::is_same_v<V, int>) {
      if (auto t = get(name))
        if (auto c = readColour(*t)) v = *c;
    } else if constexpr (std::is_same_v<V, double>) {
      if (auto t = get(name))
        if (auto d = readSize(*t)) v = *d;
    } else {
      if (auto t = get(name + "Size"))
        if (auto d = readSize(*t)) v.size = *d;
      if (auto t = get(name + "Color"))
        if (auto c = readColour(*t)) v.colour = *c;
      if (auto t = get(name + "Name")) {
        const std::string n = trim(*t);
        // A font name is taken only when it is non-empty after trimming and contains no comma.
        if (!n.empty() && n.find(',') == std::string::npos) v.name = n;
      }
    }
  };
  drawingSettings(out, read);
  return absent;
}

namespace {

constexpr const char* kAuto = "不用输入，程序自动计算";
constexpr const char* kBreaksAuto = "断链长度、连续里程、后链长度不用输入，程序自动计算";

// The first text is used only for row 0.
std::string firstOr(int row, const char* first, const char* other) {
  return row == 0 ? first : other;
}

}  // namespace

std::string gridHint(TroadGrid grid, std::string_view h, int row, int rowCount) {
  // This is true for the first and the last row; with one row, that row is both.
  const bool ends = row == 0 || row == rowCount - 1;
  // The "序" column is matched before the grid switch, so its hint applies in every grid.
  if (h == "序") return "序：用数字大小来调整各行记录的先后顺序";
  switch (grid) {
    case TroadGrid::elements:
      if (h == "曲线名称") return "输入这段曲线的名称，可以不用输入";
      if (h == "曲控点") return kAuto;
      if (h == "X" || h == "Y") return std::string(h) + ":" + firstOr(row, "输入起点坐标", kAuto);
      if (h == "切线方位") return firstOr(row, "输入起点处的切线方位", kAuto);
      if (h == "半径") return "输入曲线起点处的半径，直线处的半径为0";
      if (h == "曲线长度") return "输入该段曲线的长度";
      if (h == "里程") return firstOr(row, "输入起点处的里程", kAuto);
      if (h == "线形") return "下拉选择 直线/圆曲/缓曲";
      if (h == "转向") return "下拉选择 左/右，不输入表示与上段相同";
      if (h == "转角") return "输入该段曲线的转角(度.分秒)，如果输入了曲线长则被忽略";
      return {};
    case TroadGrid::roadJD:
      if (h == "交点名") return "输入交点名称";
      if (h == "交点X") return "输入交点坐标X";
      if (h == "交点Y") return "输入交点坐标Y";
      // Row 0 is tested first, so a single-row grid gets the start-chainage hint rather than the
      // end one.
      if (h == "曲线半径") {
        if (row == 0) return "首行输入起点的里程";
        if (row == rowCount - 1) return "终点不用输入";
        return "输入曲线半径";
      }
      if (h == "缓曲") return ends ? "起终点不用输入" : "输入缓和曲线长";
      if (h == "第二缓曲")
        return ends ? "起终点不用输入"
                    : "输入第二缓和曲线长,如果与第一缓曲等长可以不用输入,为0时输入0";
      return {};
    case TroadGrid::hwjd:
      if (h == "交点号") return "输入交点名";
      if (h == "交点坐标X(N)") return "输入交点坐标X或北坐标N";
      if (h == "交点坐标Y(E)") return "输入交点坐标Y或东坐标E";
      if (h == "交点桩号K")
        return "只需要输入起点的里程桩号（第一行），其余的交点桩号不用输入(自动计算)";
      if (h == "半径R") return "输入曲线半径R";
      if (h == "缓曲Ls1") return "输入第一段回旋曲线长度";
      if (h == "缓曲Ls2") return "输入第二段回旋曲线长度";
      if (h == "缓曲参数A1") return "输入第一段回旋曲线参数,若为完整回旋曲线可以不输入";
      if (h == "缓曲参数A2") return "输入第二段回旋曲线参数,若为完整回旋曲线可以不输入";
      // Headings not listed for this grid are the computed columns, so they get the automatic
      // hint, as do the break grid's unlisted columns below. The other two grids return empty
      // instead.
      return kAuto;
    case TroadGrid::breaks:
      if (h == "断链桩") return "输入断链桩序号表示先后顺序（如起点为1）";
      if (h == "断前里程") return "输入断链前的里程";
      if (h == "断后里程") return "输入断链后的里程";
      if (h == "断后链名") return "输入断链后的链名称，如DK";
      if (h == "连续里程")
        return firstOr(row, "输入起点的连续里程,与起点的断后里程可以不同", kBreaksAuto);
      return kBreaksAuto;
  }
  return {};
}

std::string withDefaultChain(std::string_view text, const std::string& defaultDK,
                             TnoChainMode mode) {
  const std::string t = trim(text);
  // In the other two modes, or for blank text, the text comes back exactly as typed, untrimmed.
  if (mode != TnoChainMode::appendDefault || t.empty()) return std::string(text);
  // A "K" or "k" anywhere counts as a chain name already present. With a defaultDK of "DK", "
  // 1234.5 " becomes "DK1234.5", while "k12" is returned unchanged.
  if (t.find_first_of("Kk") != std::string::npos) return std::string(text);
  return defaultDK + t;
}

std::string profileGridHint(std::string_view heading, int row, int rowCount) {
  if (heading == "里程") return "输入变坡点里程(比如DK123456.000)";
  if (heading == "高程") return "输入变坡点高程（m）";
  if (heading == "竖曲线半径") {
    if (row == 0) return "起点不用输入竖曲线半径";
    if (row == rowCount - 1) return " 终点不用输入竖曲线半径";
    return "输入竖曲线半径（m）";
  }
  // Every heading other than the three above gets the automatic-calculation hint.
  return "坡度、坡长、di不用输入，程序自动计算";
}

std::string stakeGridHint(std::string_view heading) {
  if (heading == "里程") return "计算或反算出的逐桩细部点里程桩号";
  if (heading == "偏距") return "要计算或反算出的点距线路中心的法向距离，右侧为正，对高程计算无效";
  if (heading == "X") return "计算出的或需要反算的坐标X";
  if (heading == "Y") return "计算出的或需要反算的坐标Y";
  if (heading == "H") return "计算出的逐桩高程";
  // An unknown heading has no hint.
  return {};
}

}  // namespace kvt
