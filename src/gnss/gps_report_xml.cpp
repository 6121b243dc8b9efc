/*
 * Builds the GNSS report as one XML document. The constructor lays out the top-level sections, and
 * each save method builds its piece in a scratch report or helper, then hands the finished element
 * to replaceNode under a section that child finds or creates. table writes a Table through
 * DAC2Node and re-rounds its Real fields to the decimals in gpsReportSpec. build drives the saves
 * from whichever dataset tables have rows. Also here are project information saved as escaped
 * key=value lines, and batch reports that send the ticked tables to a document, a spreadsheet or
 * an office session.
 */
#include "gnss/gps_report_xml.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>

#include "adjust/adjusting_data.h"
#include "adjust/net_adjust.h"
#include "adjust/precision.h"
#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"
#include "gnss/gps_batch_report.h"
#include "office/table_office.h"
#include "storage/rounding.h"

namespace kvt {

namespace {

std::string num(double v, int decimals) { return fmtNum(1, decimals, v); }

// The time of building as the tables write date-times.
std::string nowText() {
  // Floored to whole seconds so the text has no fractional part; the DateTime value takes
  // milliseconds since the epoch.
  const auto t = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const std::int64_t ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  return valueToText(Value{DateTime{ms}});
}

std::string paramName(const TGPSDM& dm, const char* descr) {
  const int r = dm.paramRow(descr);
  // With no parameter row for this descr the name is empty; saveGeocentric and saveVct2d then
  // write WGS84 in its place.
  if (r < 0) return {};
  return trim(valueToText(dm.ADO_knwnpnt.storedValue(r, dm.ADO_knwnpnt.fieldIndex("pName"))));
}

// The rows of the known-point table with this descr, as a table of its own.
Table knownOf(const TGPSDM& dm, const char* descr) {
  // Has the same fields as the known-point table, so the slice goes through table with the same
  // entries as the full table would.
  Table out = dm.ADO_knwnpnt.cloneStructure();
  const Table& k = dm.ADO_knwnpnt;
  const int d = k.fieldIndex("descr");
  for (int r = 0; r < k.storedRowCount(); ++r) {
    // The stored descr is trimmed, then compared exactly, so case and inner spaces must match.
    if (trim(valueToText(k.storedValue(r, d))) != descr) continue;
    std::vector<Value> v;
    for (int f = 0; f < k.fieldCount(); ++f) v.push_back(k.storedValue(r, f));
    out.appendStoredRow(v);
  }
  return out;
}

// Entries of the three-dimensional baseline table; saveBaselines3D replaces {c} in the covariance
// entries with the covariance unit before use.
const char* kVctEntries[] = {"num",
                             "this",
                             "that",
                             "DX,m",
                             "DY,m",
                             "DZ,m",
                             "Dxx,{c},X方差",
                             "Dyy,{c}",
                             "Dzz,{c}",
                             "Dxy,{c},XY协方差",
                             "Dxz,{c}",
                             "Dyz,{c}",
                             "sessn",
                             "Vdx,mm",
                             "Vdy,mm",
                             "Vdz,mm",
                             "v3",
                             "S,m,弦长",
                             "ms,mm,弦长误差",
                             "Tv,mm,分量改正数限差"};

}  // namespace

std::string xmlElementName(std::string_view text) {
  const std::string t = trim(text);
  // Text that is already a valid name is returned unchanged; anything else is rebuilt one
  // character at a time.
  if (isValidXmlName(t)) return t;
  std::string out;
  std::size_t pos = 0;
  while (pos < t.size()) {
    const std::size_t at = pos;
    const char32_t c = utf8Next(t, pos);
    std::string one;
    // A replacement character that did not come from a real three-byte U+FFFD is a decoding
    // failure; it leaves one empty and so becomes "_".
    if (!(c == 0xFFFD && pos - at != 3)) utf8Append(one, c);
    // A character that may follow a letter in a name is kept.
    out += (!one.empty() && isValidXmlName("a" + one)) ? one : "_";
  }
  // A character that is valid only after a letter, such as a leading digit, is kept by the loop,
  // so the whole result may still be invalid; it then gains a leading underscore.
  if (out.empty() || !isValidXmlName(out)) out = "_" + out;
  // Last resort when even the underscored text is not a valid name.
  if (!isValidXmlName(out)) out = "_";
  return out;
}

TgnssSurveyor splitSurveyor(std::string_view line) {
  std::string s = trim(line);
  // Full-width comma, ideographic comma, tab and comma all become spaces, so any of them may
  // separate the fields.
  for (const char* sep : {"，", "、", "\t", ","}) {
    std::size_t p = 0;
    while ((p = s.find(sep, p)) != std::string::npos)
      s.replace(p, std::string_view(sep).size(), " ");
  }
  TStrings parts;
  // Empty pieces from runs of separators are dropped.
  for (const std::string& f : splitStr(s, " "))
    if (!trim(f).empty()) parts.push_back(trim(f));
  TgnssSurveyor v;
  if (!parts.empty()) v.name = parts[0];
  if (parts.size() > 1) v.title = parts[1];
  // The first piece is the name, the second the title, and every later piece joins the post,
  // space-separated; e.g. "A B C D" gives name A, title B, post "C D".
  for (std::size_t i = 2; i < parts.size(); ++i) v.post += (i > 2 ? " " : "") + parts[i];
  return v;
}

const TRailGNSSnetPrecision& projectGrade(const TGPSDM& dm) {
  const std::string g = dm.netPrecision().grade;
  const auto& list = railGNSSnetPrecisions();
  for (const auto& p : list)
    if (!g.empty() && g.find(p.grade) != std::string::npos) return p;
  // An empty grade or no match falls back to the second entry of the list, so the list must hold
  // at least two grades.
  return list[1];
}

void weakPointXml(TXmlHelper& x, pugi::xml_node parent, const TweakStats& w) {
  pugi::xml_node p = x.addNode(parent, "最弱点统计");
  x.setAttr(p, "单位", "mm");
  // The element and its unit are written even when no weakest point was found; it is then left
  // without children.
  if (w.pointFound) {
    x.addNode(p, "点名", w.pointName);
    x.addNode(p, "Mx", num(w.Mx, 2));
    x.addNode(p, "My", num(w.My, 2));
    x.addNode(p, "Mp", num(w.Mp, 2));
  }
}

void weakSidesXml(TXmlHelper& x, pugi::xml_node parent, const TweakStats& w) {
  pugi::xml_node s = x.addNode(parent, "最弱边统计");
  auto side = [&](pugi::xml_node n, const TweakSide& d) {
    // A side that was not found leaves its element with no attributes.
    if (!d.found) return;
    x.setAttr(n, "num", num(d.num, 0));
    x.setAttr(n, "this", d.this_);
    x.setAttr(n, "that", d.that);
    x.setAttr(n, "dist", num(d.dist, 4));
    x.setAttr(n, "derr", num(d.derr, 2));
    x.setAttr(n, "azim", num(d.azim, 6));
    x.setAttr(n, "aerr", num(d.aerr, 2));
    x.setAttr(n, "k", num(d.K, 1));
  };
  auto verdict = [](bool ok) { return ok ? "合限" : "超限"; };
  // A limit of 0 is not checked: the limit stays empty.
  auto limit = [](double v, const std::string& before, const std::string& after, int dec) {
    // A limit of 0 or below gives an empty 限差; e.g. a relLimit of 40000 is written as 1/40000.
    return v > 0 ? before + num(v, dec) + after : std::string();
  };
  pugi::xml_node a = x.addNode(s, "最弱方位");
  pugi::xml_node ab = x.addNode(a, "最弱方位边");
  side(ab, w.azim);
  // The verdict is written only for a side that was found; otherwise 合限状态 stays empty.
  x.addNode(a, "合限状态", w.azim.found ? verdict(w.azimOk) : "");
  x.addNode(a, "限差", limit(w.bearLimit, "", "\"", 1));
  pugi::xml_node r = x.addNode(s, "最弱相对精度");
  side(r, w.rel);
  x.addNode(r, "相对精度", w.rel.found ? "1/" + num(w.rel.K, 0) : "");
  x.addNode(r, "限差", limit(w.relLimit, "1/", "", 0));
  x.addNode(r, "长度", "大于500m");
  x.addNode(r, "合限状态", w.rel.found ? verdict(w.relOk) : "");
  pugi::xml_node d = x.addNode(s, "最弱距离精度");
  side(d, w.dist);
  x.addNode(d, "距离误差", w.dist.found ? num(w.dist.derr, 2) + "mm" : "");
  x.addNode(d, "限差", limit(w.distLimit, "", "mm", 1));
  x.addNode(d, "长度", "小于500m");
  x.addNode(d, "合限状态", w.dist.found ? verdict(w.distOk) : "");
  // The overall verdict comes from TweakStats itself and is written after the three side blocks.
  x.addNode(s, "达标状态", w.verdict());
}

void weakestXml(TXmlHelper& x, pugi::xml_node parent, const TweakStats& w) {
  weakPointXml(x, parent, w);
  weakSidesXml(x, parent, w);
}

// ---------------------------------------------------------------- the document

TgnssReport::TgnssReport() : doc_(kGnssReportRoot) {
  // Lays out the fixed skeleton of sections in report order, so later saves find their parents in
  // place; sections outside it, such as 独立平面, are made on demand by child.
  pugi::xml_node r = doc_.root();
  doc_.setAttr(r, "Version", kGnssReportVersion);
  doc_.addNode(r, "项目信息");
  pugi::xml_node d3 = doc_.addNode(r, "三维平差");
  for (const char* n : {"平差信息", "无约束平差", "约束平差"}) doc_.addNode(d3, n);
  doc_.addNode(doc_.addNode(d3, "地心坐标"), "已知坐标");
  doc_.addNode(r, "二维平差");
  doc_.addNode(r, "复测网分析");
  pugi::xml_node b = doc_.addNode(r, "基线数据");
  for (const char* n : {"基线向量", "重复基线检查", "闭合环检查"}) doc_.addNode(b, n);
}

pugi::xml_node TgnssReport::child(pugi::xml_node parent, const char* name) {
  // Returns the first child of that name, or appends a new empty one when there is none.
  pugi::xml_node c = parent.child(name);
  return c ? c : doc_.addNode(parent, name);
}

pugi::xml_node TgnssReport::table(pugi::xml_node parent, const Table& t,
                                  const std::vector<std::string>& entries, std::string_view name) {
  // The element carries the table's fields and records in the form DAC2Node writes, with compact
  // controlling its layout.
  pugi::xml_node el = doc_.DAC2Node(parent, t, entries, compact, true, name);
  // Values at their columns' decimals, fixed (the dataset form writes every digit, small
  // numbers in exponent form).
  const std::string spec = gpsReportSpec(t.name());
  if (!spec.empty()) {
    // Records are searched under a data child when DAC2Node wrote one, else directly under the
    // table element.
    pugi::xml_node records = el.child("data") ? el.child("data") : el;
    for (pugi::xml_node rec : records.children("rec")) {
      for (const RoundingItem& item : parseRoundingSpec(spec)) {
        const int f = t.fieldIndex(item.field);
        // Only Real fields are re-rounded; a spec item that names a missing or non-Real field is
        // skipped.
        if (f < 0 || t.field(f).type != FieldType::Real) continue;
        const std::string& fname = t.field(f).name;
        auto fixed = [&](const char* text, std::string& out) {
          double v = 0;
          // Empty, unparseable or non-finite text is left exactly as written.
          if (!*text || !tryTxtToFloat(text, v) || !std::isfinite(v)) return false;
          // Rounds to the item's decimals and prints them fixed, and a negative decimals count
          // prints as 0 digits; e.g. with 3 decimals, 0.0012345 becomes 0.001.
          out = fmtNum(1, std::max(item.decimals, 0), roundTo(item.decimals, v));
          return true;
        };
        std::string out;
        // A field value may sit in an attribute or in a child element; whichever is present gets
        // rewritten.
        if (pugi::xml_attribute a = rec.attribute(fname.c_str())) {
          if (fixed(a.value(), out)) a.set_value(out.c_str());
        } else if (pugi::xml_node c = rec.child(fname.c_str())) {
          if (fixed(c.text().get(), out)) c.text().set(out.c_str());
        }
      }
    }
  }
  // The meaning of a field is written "含义".
  for (pugi::xml_node f : el.child("fieldList").children()) {
    if (pugi::xml_attribute a = f.attribute("备注")) {
      // The attribute is copied under the new name before the old one is removed.
      doc_.setAttr(f, "含义", doc_.attr(f, "备注"));
      f.remove_attribute(a);
    }
  }
  return el;
}

void TgnssReport::saveProjectInfo(const TGPSDM& dm, const TgnssReportInfo& info) {
  // Built in its own helper and then handed to replaceNode under the root, not written straight
  // into the skeleton's 项目信息.
  TXmlHelper x("项目信息");
  pugi::xml_node p = x.root();
  x.addNode(p, "项目名称", info.projectName);
  pugi::xml_node org = x.addNode(p, "测量机构");
  x.addNode(org, "单位名称", info.unitName);
  pugi::xml_node people = x.addNode(org, "测量人员");
  for (const std::string& line : info.surveyorLines) {
    const TgnssSurveyor s = splitSurveyor(line);
    // Lines with no name part are skipped entirely.
    if (s.name.empty()) continue;
    const std::string en = xmlElementName(s.name);
    pugi::xml_node n = x.addNode(people, en);
    // When the name had to be changed to make a valid element name, the original text is kept in
    // 名称.
    if (en != s.name) x.setAttr(n, "名称", s.name);
    x.setAttr(n, "职务职称", s.title);
    x.setAttr(n, "岗位", s.post);
  }
  pugi::xml_node sw = x.addNode(p, "处理软件");
  x.addNode(sw, "软件名称", kSoftwareName);
  x.addNode(sw, "开发者", kSoftwareMaker);
  x.addNode(sw, "软件版本", info.softwareVersion);
  pugi::xml_node prec = x.addNode(p, "控制网精度");
  x.addNode(prec, "执行标准名称", info.standardName);
  pugi::xml_node g = x.addNode(prec, "控制网精度等级");
  const TnetPrecisionInUse np = dm.netPrecision();
  x.addNode(g, "精度等级", np.grade);
  x.setAttr(x.addNode(g, "固定误差a", num(np.a, 1)), "单位", "mm");
  x.setAttr(x.addNode(g, "比例误差b", num(np.b, 1)), "单位", "mm/km");
  // chordRss selects the root-sum-square chord error form; otherwise the linear a+bD form is
  // written.
  x.addNode(g, "弦长误差计算方式", info.chordRss ? "√(aa+bbDD)" : "a+bD");
  doc_.replaceNode(root(), p);
}

void TgnssReport::saveBaselines3D(const TGPSDM& dm, bool constrained, std::string_view time,
                                  bool covInCm) {
  // A scratch report gives table the same compact setting and rounding, and nothing in this
  // document changes until the finished element goes to replaceNode.
  TgnssReport scratch;
  scratch.compact = compact;
  TXmlHelper& x = scratch.doc_;
  // The element name tells constrained from unconstrained; saveRun and build call it constrained
  // when more than one known 3D point exists.
  pugi::xml_node n = x.addNode(x.root(), constrained ? "约束平差" : "无约束平差");
  x.setAttr(n, "Version", "1.0");
  x.setAttr(n, "创建时间", time);
  std::vector<std::string> entries;
  for (const char* e : kVctEntries) {
    std::string s = e;
    // Only the first {c} in an entry is replaced, with cm×cm or m×m chosen by covInCm.
    if (const auto p = s.find("{c}"); p != std::string::npos)
      s.replace(p, 3, covInCm ? "cm×cm" : "m×m");
    entries.push_back(s);
  }
  scratch.table(n, dm.ADO_vct, entries, "基线向量");
  x.addNode(n, "附加信息");
  doc_.replaceNode(child(root(), "三维平差"), n);
}

void TgnssReport::saveGeocentric(const TGPSDM& dm, std::string_view time) {
  TgnssReport scratch;
  scratch.compact = compact;
  TXmlHelper& x = scratch.doc_;
  pugi::xml_node g = x.addNode(x.root(), "地心坐标");
  std::string problem;
  const TEllipse e = dm.paramEllipse(&problem);
  std::string ename = paramName(dm, kParamEllipse);
  x.setAttr(g, "椭球名称", ename.empty() ? "WGS84" : ename);
  x.setAttr(g, "长半轴m", fmtNumTrim(e.a()));
  // The flattening is written as its inverse, rounded to 9 decimals, after "1/".
  x.setAttr(g, "扁率", "1/" + fmtNumTrim(roundTo(9, 1.0 / e.f())));
  x.setAttr(g, "Version", "1.0");
  x.setAttr(g, "创建时间", time);
  scratch.table(g, dm.ADO_XYZ,
                {"num", "pntName", "X,m", "Y,m", "Z,m", "mx,mm", "my,mm", "mz,mm", "mp,mm"},
                "空间直角坐标");
  // The WGS84 BLH table is used when it has rows; otherwise ADO_BLH is used.
  const Table& blh = dm.mt_wgs84BLH.storedRowCount() > 0 ? dm.mt_wgs84BLH : dm.ADO_BLH;
  scratch.table(g, blh, {"num", "pntName", "name", "B,dms", "L,dms", "H,m"}, "大地坐标");
  pugi::xml_node k = x.addNode(g, "已知坐标");
  pugi::xml_node fixed =
      scratch.table(k, knownOf(dm, kFixed3D), {"pName", "X,m", "Y,m", "Z,m"}, "固定坐标");
  // The descr of the known rows is written on the fixed-coordinate table, so the parameter can be
  // traced back.
  x.setAttr(fixed, "参数", kFixed3D);
  doc_.replaceNode(child(root(), "三维平差"), g);
}

void TgnssReport::gridSection(pugi::xml_node s, const TGPSDM& dm, const Table& grid,
                              const Table& da, const TRailGNSSnetPrecision& grade, bool gauss) {
  // Only the Gauss section lists engineering geodetic coordinates ahead of the grid.
  if (gauss) table(s, dm.ADO_BLH, {"num", "pntName", "B,dms", "L,dms", "H,m"}, "工程大地坐标");
  table(s, grid,
        {"num", "pntName", "x,m", "y,m", "Mx,mm", "My,mm", "Mp,mm", "E,mm,误差椭圆长轴长",
         "F,mm,误差椭圆短轴长", "T,dms,长轴方位"},
        "平面坐标");
  // The weakest figures are worked out once from the grid and side tables. The point summary
  // follows the coordinate table, and the side summary follows the side table.
  const TweakStats w = weakestStats(grid, da, grade);
  weakPointXml(doc_, s, w);
  table(s, da,
        {"num", "this", "that", "dist,m,距离", "derr,mm,距离误差", "azim,dms,方位",
         "aerr,sec,方位误差", "K", "ppm,mm/km"},
        "距离方位");
  weakSidesXml(doc_, s, w);
}

void TgnssReport::saveGaussGrid(const TGPSDM& dm, const TRailGNSSnetPrecision& grade,
                                std::string_view time) {
  TgnssReport scratch;
  scratch.compact = compact;
  TXmlHelper& x = scratch.doc_;
  pugi::xml_node s = x.addNode(x.root(), "高斯平面");
  // The central meridian is written in dms form with 6 decimals.
  x.setAttr(s, "中央经度dms", num(rad2dmsC(dm.centerLongitude, false), 6));
  x.setAttr(s, "投影面大地高m", fmtNumTrim(dm.gridHeight0));
  x.setAttr(s, "创建时间", time);
  scratch.gridSection(s, dm, dm.ado_gxy, dm.ADO_gDA, grade, true);
  // The two attribute names identifying the projection are passed to replaceNode along with the
  // section.
  doc_.replaceNode(child(root(), "三维平差"), s, {"中央经度dms", "投影面大地高m"});
}

void TgnssReport::saveIndependentGrid(const TGPSDM& dm, const TRailGNSSnetPrecision& grade,
                                      std::string_view time, const std::string& independentName) {
  TgnssReport scratch;
  scratch.compact = compact;
  TXmlHelper& x = scratch.doc_;
  pugi::xml_node s = x.addNode(x.root(), "独立平面");
  std::vector<std::string> keys;
  // A named independent system is written by its name alone; without a name it is described by
  // central meridian and projection height. The matching attribute names go to replaceNode.
  if (!trim(independentName).empty()) {
    x.setAttr(s, "独立坐标系名称", trim(independentName));
    keys = {"独立坐标系名称"};
  } else {
    x.setAttr(s, "中央经度dms", num(rad2dmsC(dm.centerLongitude, false), 6));
    x.setAttr(s, "投影面大地高m", fmtNumTrim(dm.gridHeight0));
    keys = {"中央经度dms", "投影面大地高m"};
  }
  x.setAttr(s, "创建时间", time);
  scratch.gridSection(s, dm, dm.ADO_cxy, dm.ADO_cDA, grade, false);
  doc_.replaceNode(child(root(), "二维平差"), s, keys);
}

void TgnssReport::saveVct2d(const TGPSDM& dm, bool sameAsGauss, const std::string& gridName) {
  TgnssReport scratch;
  scratch.compact = compact;
  TXmlHelper& x = scratch.doc_;
  pugi::xml_node el = scratch.table(x.root(), dm.ado_vct2d,
                                    {"num", "this", "that", "DX,m", "DY,m", "S,m,弦长", "Dxx",
                                     "Dyy", "Dxy", "sessn", "status", "Vdx,mm", "Vdy,mm"},
                                    "二维基线向量平差改正数");
  pugi::xml_node extra = x.addNode(el, "附加信息");
  // When the grid matches the Gauss projection, the full system parameters are written as child
  // elements. Otherwise only an empty system element is written, with the grid name placed on
  // 附加信息.
  if (sameAsGauss) {
    pugi::xml_node sys = x.addNode(extra, "独立平面坐标系统");
    const TEllipse e = dm.paramEllipse();
    const std::string en = paramName(dm, kParamEllipse);
    x.addNode(sys, "基础椭球名称", en.empty() ? "WGS84" : en);
    x.setAttr(x.addNode(sys, "长半轴", fmtNumTrim(e.a())), "单位", "m");
    x.addNode(sys, "扁率", "1/" + fmtNumTrim(roundTo(9, 1.0 / e.f())));
    x.setAttr(x.addNode(sys, "中央经度", num(rad2dmsC(dm.centerLongitude, false), 6)), "单位",
              "dms");
    x.setAttr(x.addNode(sys, "投影面大地高", fmtNumTrim(dm.gridHeight0)), "单位", "m");
    x.setAttr(x.addNode(sys, "东坐标Y加常数", fmtNumTrim(dm.gridY0)), "单位", "m");
  } else {
    x.addNode(extra, "独立平面坐标系统");
    x.setAttr(extra, "独立平面坐标系名称", gridName);
  }
  doc_.replaceNode(child(root(), "独立平面"), el);
}

void TgnssReport::saveBaselineData(const TGPSDM& dm) {
  TgnssReport scratch;
  scratch.compact = compact;
  // Covariances here are always labelled cm×cm, unlike saveBaselines3D, whose default unit comes
  // from covInCm.
  pugi::xml_node el =
      scratch.table(scratch.root(), dm.ADO_vct,
                    {"num", "this", "that", "DX,m", "DY,m", "DZ,m", "Dxx,cm×cm", "Dyy,cm×cm",
                     "Dzz,cm×cm", "Dxy,cm×cm", "Dxz,cm×cm", "Dyz,cm×cm", "sessn", "status"},
                    "基线向量");
  doc_.replaceNode(child(root(), "基线数据"), el);
}

void TgnssReport::saveRepeatCheck(const TrptResult& r) {
  TXmlHelper x("t");
  // repeatXml writes under a throwaway root named t; only its first child is moved into 基线数据.
  repeatXml(x, x.root(), r);
  doc_.replaceNode(child(root(), "基线数据"), x.root().first_child());
}

void TgnssReport::saveLoopCheck(const TloopResult& r, const TcheckSettings& s) {
  TXmlHelper x("t");
  loopXml(x, x.root(), r, s);
  doc_.replaceNode(child(root(), "基线数据"), x.root().first_child());
}

void TgnssReport::saveResurvey(const Table& compare, const TresurveySave& s) {
  pugi::xml_node analysis = child(root(), "复测网分析");
  // An empty block name defaults to 片区1.
  const std::string blockText = trim(s.block).empty() ? "片区1" : trim(s.block);
  const std::string blockName = xmlElementName(blockText);
  // The block: found by its element name and, for a name that had to be changed, its text.
  pugi::xml_node block;
  for (pugi::xml_node c : analysis.children(blockName.c_str())) {
    // A block without a 名称 attribute is matched by its own element name, so blocks whose names
    // needed no change are found by name alone.
    const std::string named = doc_.attr(c, "名称", c.name());
    if (named == blockText) {
      block = c;
      break;
    }
  }
  if (!block) {
    block = doc_.addNode(analysis, blockName);
    // A new block stores its original text in 名称 only when xmlElementName had to change it.
    if (blockName != blockText) doc_.setAttr(block, "名称", blockText);
  }
  // The projection attributes are set on every call, so the latest save decides them for the whole
  // block.
  if (s.gauss) {
    doc_.setAttr(block, "基础椭球名称", s.ellipsoidName);
    doc_.setAttr(block, "中央经度dms", num(s.centralMeridianDms, 6));
    doc_.setAttr(block, "投影面大地高m", fmtNumTrim(s.projectionHeight));
  } else {
    doc_.setAttr(block, "独立坐标系名称", s.independentName);
  }
  TgnssReport scratch;
  scratch.compact = compact;
  TXmlHelper& x = scratch.doc_;
  pugi::xml_node one = scratch.table(
      x.root(), compare,
      {"name", "XD,m,原测X", "YD,m,原测Y", "XF,m,复测X", "YF,m,复测Y", "cx", "pf",
       "dx,mm,坐标较差X", "dy,mm,坐标较差Y", "X,m,变换到原网X", "Y,m,变换到原网Y", "T,mm,纵向较差",
       "N,mm,横向较差", "Sd,m,原测距离", "ddx,mm,X坐标增量较差", "ddy,mm,Y坐标增量较差", "relpre"},
      "单次复测");
  x.setAttr(one, "标记1", s.mark);
  x.setAttr(one, "复测次序", s.order);
  const TcompareOver over = countOver(compare, s.limitMm, s.K);
  pugi::xml_node stat = x.addNode(one, "超限统计");
  // A dsMethod of 0 means chord-length differences; any other value means coordinate-increment
  // chord differences.
  x.setAttr(stat, "相对精度计算方式", s.dsMethod == 0 ? "弦长较差" : "坐标增量弦长较差");
  x.setAttr(stat, "坐标分量超限", num(over.coord, 0));
  x.setAttr(stat, "相对精度超限", num(over.rel, 0));
  for (int i = 0; i < compare.rowCount(); ++i) {
    // Walks the table's current row order through storedIndex and reads stored values by that
    // index.
    const int r = compare.storedIndex(i);
    const bool co = coordOver(compare, r, s.limitMm), ro = relOver(compare, r, s.K);
    // Only rows over the coordinate limit or the relative limit get a rec, flagged with which
    // limit they exceed.
    if (!co && !ro) continue;
    pugi::xml_node rec = x.addNode(stat, "rec");
    for (const char* f : {"name", "XD", "YD", "XF", "YF", "cx", "dx", "dy", "Sd", "relpre"}) {
      const Value& v = compare.storedValue(r, compare.fieldIndex(f));
      // Null values are left out instead of being written as empty attributes.
      if (!isNull(v)) x.setAttr(rec, f, valueToText(v));
    }
    if (co) x.setAttr(rec, "坐标分量", "超限");
    if (ro) x.setAttr(rec, "相对精度", "超限");
  }
  // The mark and order attributes go to replaceNode along with the element.
  doc_.replaceNode(block, one, {"标记1", "复测次序"});
}

namespace {

// What a "平差信息" says of a run, from the module's own run or from the network class.
struct TrunInfoXml {
  // Defaults are a three-dimensional run with a 5 mm + 1 ppm chord precision in root-sum-square
  // form.
  bool three = true;
  bool scaleRotation = false;  // asked for
  bool hModel = false;
  double chordA = 5, chordB = 1;
  bool chordRss = true;
  int total = 0, known = 0, baselines = 0;
  double sigma0 = 0, sigmaHat = 0;  // cm
  bool chiTest = false;
  double lo = 0, hi = 0;
  // An empty optional means the run produced no such parameter; it is then printed as 0 if the
  // block is written.
  std::optional<double> scale;
  std::optional<coor_3> rotation3;
  std::optional<double> rotation2;
};

// "平差信息" of a run into the root of `x`; `extraParams` adds to "平差参数" and
// `extraResults` to "平差结果信息".
pugi::xml_node runInfoXml(TXmlHelper& x, const TrunInfoXml& i,
                          const std::function<void(pugi::xml_node)>& extraParams = {},
                          const std::function<void(pugi::xml_node)>& extraResults = {}) {
  // The helper's root itself becomes the 平差信息 element.
  pugi::xml_node info = x.root();
  pugi::xml_node par = x.addNode(info, "平差参数");
  x.setAttr(x.addNode(par, "旋转缩放"), "施加", i.scaleRotation ? "是" : "否");
  pugi::xml_node chord = x.addNode(par, "弦长精度");
  x.setAttr(x.addNode(chord, "固定误差a", num(i.chordA, 1)), "单位", "mm");
  x.setAttr(x.addNode(chord, "比例误差b", num(i.chordB, 1)), "单位", "ppm");
  x.addNode(chord, "弦长误差计算方式", i.chordRss ? "√(aa+bbDD)" : "a+bD");
  if (extraParams) extraParams(par);
  // The plane-baseline height note is written only for a two-dimensional run with hModel set.
  if (!i.three && i.hModel) x.setAttr(x.addNode(info, "平面基线"), "高程面", "H投影面");
  pugi::xml_node res = x.addNode(info, "平差结果信息");
  pugi::xml_node net = x.addNode(res, "网形总体信息");
  pugi::xml_node pts = x.addNode(net, "控制点数");
  x.addNode(pts, "总数", num(i.total, 0));
  x.addNode(pts, "已知点数", num(i.known, 0));
  // The unknown count is derived as total minus known; e.g. 12 points with 3 known gives 9.
  x.addNode(pts, "未知点数", num(i.total - i.known, 0));
  x.addNode(x.addNode(net, "基线"), "基线数", num(i.baselines, 0));
  pugi::xml_node prec = x.addNode(res, "精度评定");
  pugi::xml_node m0 = x.addNode(prec, "单位权中误差");
  x.setAttr(m0, "单位", "cm");
  x.addNode(m0, "验前", num(i.sigma0, 3));
  x.addNode(m0, "验后", num(i.sigmaHat, 3));
  if (i.chiTest) {
    pugi::xml_node t = x.addNode(prec, "置信检验");
    x.addNode(t, "置信度", "95%");
    x.addNode(t, "左", num(i.lo, 3));
    x.addNode(t, "右", num(i.hi, 3));
    // Passes when σ̂ lies inside the closed interval, ends included.
    x.addNode(t, "检验结果", i.lo <= i.sigmaHat && i.sigmaHat <= i.hi ? "通过" : "未通过");
  }
  // The parameter block is written only when scale or rotation was asked for and at least one was
  // estimated. Any missing value prints as 0.
  if (i.scaleRotation && (i.scale || i.rotation3 || i.rotation2)) {
    pugi::xml_node p = x.addNode(res, "旋转缩放参数");
    x.addNode(p, "尺度缩放k", num(i.scale.value_or(0.0), 4));
    if (i.three) {
      const coor_3 r = i.rotation3.value_or(coor_3{});
      x.addNode(p, "旋转角εx", num(r.x, 4));
      x.addNode(p, "旋转角εy", num(r.y, 4));
      x.addNode(p, "旋转角εz", num(r.z, 4));
    } else {
      x.addNode(p, "旋转角dα", num(i.rotation2.value_or(0.0), 4));
    }
  }
  if (extraResults) extraResults(res);
  return info;
}

}  // namespace

void TgnssReport::saveRun(const TGPSDM& dm, const TGPSRuns& runs, const TGPSRunOptions& o,
                          std::string_view time) {
  const bool three = runs.lastRun == 3;
  // Only a lastRun of 3 or 2 is reported; any other value writes nothing.
  if (runs.lastRun != 3 && runs.lastRun != 2) return;
  TrunInfoXml i;
  i.three = three;
  i.scaleRotation = o.scale || o.rotation;
  i.hModel = o.hModel;
  i.chordA = o.chordA;
  i.chordB = o.chordB;
  i.chordRss = o.chordRss;
  i.total = three ? runs.GPS3DpntSum : runs.GPS2DpntSum;
  i.known = three ? runs.GPS3dknwnpntSum : runs.GPS2dknwnPntSum;
  i.baselines = static_cast<int>(three ? runs.GPS3Dvcts.size() : runs.GPS2Dvcts.size());
  i.sigma0 = runs.sigma0;
  i.sigmaHat = runs.sigmaHat;
  i.chiTest = o.chiTest;
  if (o.chiTest) {
    // The redundancy is floored at 1. min and max then put the interval ends in order, whichever
    // way chiInterval returns them.
    const tPointBear ci = chiInterval(std::max(runs.redundancy, 1), runs.sigma0);
    i.lo = std::min(ci.x, ci.y);
    i.hi = std::max(ci.x, ci.y);
  }
  i.scale = runs.scaleK;
  i.rotation3 = runs.rotation3;
  i.rotation2 = runs.rotation2;
  TXmlHelper x("平差信息");
  pugi::xml_node info = runInfoXml(x, i);
  pugi::xml_node run = child(root(), three ? "三维平差" : "二维平差");
  doc_.replaceNode(run, info);
  const TRailGNSSnetPrecision& grade = projectGrade(dm);
  if (three) {
    // Constrained when more than one known 3D point took part, the same rule build uses.
    saveBaselines3D(dm, runs.GPS3dknwnpntSum > 1, time);
    saveGeocentric(dm, time);
    // The Gauss grid is saved only when the run marked it done.
    if (runs.gridDone) saveGaussGrid(dm, grade, time);
  } else {
    TgnssReport scratch;
    scratch.compact = compact;
    // The two-dimensional baselines replace the run section's content next to its 平差信息, under the
    // element 二维基线.
    pugi::xml_node b = scratch.doc_.addNode(scratch.root(), "二维基线");
    scratch.doc_.setAttr(b, "Version", "1.0");
    scratch.doc_.setAttr(b, "创建时间", time);
    scratch.table(b, dm.ado_vct2d,
                  {"num", "this", "that", "DX,m", "DY,m", "S,m,弦长", "Dxx,cm×cm", "Dyy,cm×cm",
                   "Dxy,cm×cm", "sessn", "Vdx,mm", "Vdy,mm"},
                  "基线向量");
    doc_.replaceNode(run, b);
    saveIndependentGrid(dm, grade, time);
  }
}

void TgnssReport::saveRobustRun(const TGPSRobustSummary& m, const TGPSRunOptions& o) {
  TrunInfoXml i;
  i.three = true;
  i.scaleRotation = m.options.scaleRotation;
  i.chordA = o.chordA;
  i.chordB = o.chordB;
  i.chordRss = o.chordRss;
  i.total = m.total;
  i.known = m.known;
  i.baselines = m.baselines;
  i.sigma0 = m.sigma0;
  i.sigmaHat = m.sigmaHat;
  // The chi-square block is written only when it was asked for and the adjustment status is
  // positive.
  i.chiTest = o.chiTest && m.status > 0;
  i.lo = m.lo;
  i.hi = m.hi;
  i.scale = m.scale;
  i.rotation3 = m.rotation;
  TXmlHelper x("平差信息");
  auto params = [&](pugi::xml_node par) {
    pugi::xml_node r = x.addNode(par, "稳健估计");
    x.setAttr(r, "施加", m.robust ? "是" : "否");
    // Scheme, blunder threshold and convergence threshold are written only when robust estimation
    // was applied.
    if (!m.robust) return;
    x.addNode(r, "方案", robustSchemeName(m.options.blunderType));
    x.addNode(r, "粗差阀值", fmtNumTrim(m.options.blunderTimes));
    x.setAttr(x.addNode(r, "坐标收敛阀值", fmtNumTrim(m.options.convergenceMm)), "单位", "mm");
  };
  auto results = [&](pugi::xml_node res) {
    x.addNode(res, "平差状态", adjustStatusText(m.status));
    if (!m.robust) return;
    pugi::xml_node r = x.addNode(res, "稳健迭代");
    x.addNode(r, "迭代次数", num(m.rounds, 0));
    x.addNode(r, "达到迭代上限", m.boundReached ? "是" : "否");
  };
  pugi::xml_node info = runInfoXml(x, i, params, results);
  // 平差方式 is also handed to replaceNode, so robust and ordinary runs carry different values there.
  x.setAttr(info, "平差方式", m.robust ? "稳健估计" : "网平差");
  doc_.replaceNode(child(root(), "三维平差"), info, {"平差方式"});
}

std::string reportProjectName(std::string& netName, const std::string& projectFile,
                              bool sameAsProject) {
  std::string file = trim(projectFile);
  // Strips the directory part, accepting either slash as a separator.
  if (const auto slash = file.find_last_of("/\\"); slash != std::string::npos)
    file = file.substr(slash + 1);
  // dot > 0 keeps a name that only begins with a dot whole; e.g. "dir/main.gps" becomes "main".
  if (const auto dot = file.find_last_of('.'); dot != std::string::npos && dot > 0)
    file = file.substr(0, dot);
  // netName is an out value: with sameAsProject set it is overwritten by the file stem.
  if (sameAsProject && !file.empty()) netName = file;
  const std::string typed = trim(netName);
  // A typed name wins; the file stem is used only when the typed name is blank.
  return typed.empty() ? file : typed;
}

void TgnssReport::build(TGPSDM& dm, const TgnssReportInfo& info) {
  // A supplied creation time is used for every section, so repeated builds can carry the same
  // stamp.
  const std::string time = info.createdTime.empty() ? nowText() : info.createdTime;
  saveProjectInfo(dm, info);
  const TRailGNSSnetPrecision& grade = projectGrade(dm);
  // Baseline sections and the repeat and loop checks are written only when 3D baseline vectors
  // exist.
  if (dm.ADO_vct.storedRowCount() > 0) {
    bool constrained = knownOf(dm, kFixed3D).storedRowCount() > 1;
    saveBaselines3D(dm, constrained, time);
    saveBaselineData(dm);
    TcheckSettings s;
    const TnetPrecisionInUse np = dm.netPrecision();
    s.a = np.a;
    s.b = np.b;
    // chordForm 0 is root-sum-square and 1 is a+bD, matching info.chordRss.
    s.chordForm = info.chordRss ? 0 : 1;
    const TrptResult rr = repeatCheck(dm, s);
    saveRepeatCheck(rr);
    const TloopResult lr = loopCheck(dm, s);
    saveLoopCheck(lr, s);
  }
  // Each later section is written only when its source table has rows, so an unrun stage leaves
  // its skeleton section untouched.
  if (dm.ADO_XYZ.storedRowCount() > 0) saveGeocentric(dm, time);
  if (dm.ado_gxy.storedRowCount() > 0) saveGaussGrid(dm, grade, time);
  if (dm.ADO_cxy.storedRowCount() > 0) saveIndependentGrid(dm, grade, time);
  if (dm.ADO_compare.storedRowCount() > 0) {
    TresurveySave s;
    // The central meridian and projection height are filled in, and the ellipsoid name is set only
    // when a parameter row names one.
    s.centralMeridianDms = rad2dmsC(dm.centerLongitude, false);
    s.projectionHeight = dm.gridHeight0;
    const std::string en = paramName(dm, kParamEllipse);
    if (!en.empty()) s.ellipsoidName = en;
    saveResurvey(dm.ADO_compare, s);
  }
}

// ---------------------------------------------------------------- project information

namespace {

std::string escapeInfo(std::string_view v) {
  std::string out;
  for (char c : v) {
    // Escaping % itself keeps the round trip unambiguous; e.g. "a%b" followed by a newline and "c"
    // becomes "a%25b%0Ac".
    if (c == '%')
      out += "%25";
    else if (c == '\n')
      out += "%0A";
    else if (c == '\r')
      out += "%0D";
    else
      out += c;
  }
  return out;
}

std::string unescapeInfo(std::string_view v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    // Both code characters must be present; only the three uppercase codes are decoded, and any
    // other % is kept as it is.
    if (v[i] == '%' && i + 2 < v.size()) {
      const std::string_view code = v.substr(i + 1, 2);
      if (code == "25" || code == "0A" || code == "0D") {
        out += code == "25" ? '%' : code == "0A" ? '\n' : '\r';
        i += 2;
        continue;
      }
    }
    out += v[i];
  }
  return out;
}

}  // namespace

std::vector<std::string> projectInfoLines(const TgnssReportInfo& info, bool sameAsProject) {
  // One key=value line per field, with a surveyor line repeated for each surveyor; values are
  // escaped so each stays on a single line.
  std::vector<std::string> out{
      "控制网名=" + escapeInfo(info.projectName),
      std::string("同项目名=") + (sameAsProject ? "1" : "0"),
      "单位名称=" + escapeInfo(info.unitName),
      "执行标准名称=" + escapeInfo(info.standardName),
      std::string("弦长误差计算方式=") + (info.chordRss ? "0" : "1"),
  };
  for (const std::string& l : info.surveyorLines) out.push_back("测量人员=" + escapeInfo(l));
  return out;
}

void projectInfoFromLines(const std::vector<std::string>& lines, TgnssReportInfo& info,
                          bool& sameAsProject) {
  std::vector<std::string> surveyors;
  bool anySurveyor = false;
  for (const std::string& line : lines) {
    const std::size_t eq = line.find('=');
    // Lines without = are ignored; keys are trimmed, values only unescaped.
    if (eq == std::string::npos) continue;
    const std::string name = trim(std::string_view(line).substr(0, eq));
    const std::string value = unescapeInfo(std::string_view(line).substr(eq + 1));
    if (name == "控制网名") {
      info.projectName = value;
    } else if (name == "同项目名") {
      sameAsProject = trim(value) == "1";
    } else if (name == "单位名称") {
      info.unitName = value;
    } else if (name == "执行标准名称") {
      info.standardName = value;
    } else if (name == "弦长误差计算方式") {
      info.chordRss = trim(value) != "1";
    } else if (name == "测量人员") {
      anySurveyor = true;
      if (!trim(value).empty()) surveyors.push_back(value);
    }
  }
  // The surveyor list is replaced only when at least one 测量人员 line appeared, even if all of them
  // were blank, which empties it. With none, the existing list stays. Any other field whose key is
  // missing also keeps its old value.
  if (anySurveyor) info.surveyorLines = std::move(surveyors);
}

// ---------------------------------------------------------------- batch report

void TbatchParts::all(bool on) {
  threeD(on);
  twoD(on);
  // Sets every part flag: the three-dimensional and two-dimensional groups first, then the shared
  // ones.
  repeat = loops = runInfo = known = compare = compareSides = on;
}
void TbatchParts::threeD(bool on) {
  vct3 = xyz = xyzWeakest = blh = gauss = gaussWeakest = gaussSides = gaussWeakSide = on;
}
void TbatchParts::twoD(bool on) {
  vct2 = independent = independentWeakest = independentSides = independentWeakSide = on;
}

namespace {

// The stored row with the largest value of the field (−1 when none has one).
int largest(const Table& t, const char* field) {
  int best = -1;
  double v = 0;
  const int f = t.fieldIndex(field);
  if (f < 0) return -1;
  // Walks the current row order but returns the stored index, which oneRow expects.
  for (int i = 0; i < t.rowCount(); ++i) {
    const int r = t.storedIndex(i);
    const Value& c = t.storedValue(r, f);
    if (isNull(c)) continue;
    double d = 0;
    // Each cell goes through its text form, so numbers held as text also count; cells that do not
    // parse or are not finite are skipped.
    if (!tryTxtToFloat(valueToText(c), d) || !std::isfinite(d)) continue;
    // On ties the first row in order is kept.
    if (best < 0 || d > v) {
      best = r;
      v = d;
    }
  }
  return best;
}

Table oneRow(const Table& t, int storedRow) {
  Table out = t.cloneStructure();
  // With no row found the copy has fields but no rows, so batchParts' add drops it.
  if (storedRow < 0) return out;
  std::vector<Value> v;
  for (int f = 0; f < t.fieldCount(); ++f) v.push_back(t.storedValue(storedRow, f));
  out.appendStoredRow(v);
  return out;
}

struct Part {
  std::string title;
  Table table;
  std::vector<std::string> lines;  // a text part when table has no fields
};

// The ticked parts with rows, their tables ready for a report (text for a document, numbers
// for a spreadsheet).
std::vector<Part> batchParts(TGPSDM& dm, const TbatchParts& p,
                             const std::vector<std::string>& runLines, bool asText) {
  std::vector<Part> out;
  auto add = [&](bool on, const char* title, const Table& t) {
    // A ticked part whose table has no rows is dropped, so the order of the add calls is the
    // report order.
    if (on && t.storedRowCount() > 0) out.push_back({title, gpsReportTable(t, asText), {}});
  };
  add(p.repeat, "重复向量检核表", dm.ADO_rptLine);
  add(p.loops, "向量闭合差检核表", dm.ADO_closure);
  // The run information is a text part with a field-less Table, which every batch writer treats as
  // lines.
  if (p.runInfo && !runLines.empty()) out.push_back({"网平差信息", Table(), runLines});
  add(p.known, "已知参数表", dm.ADO_knwnpnt);
  add(p.vct3, "三维基线向量表", dm.ADO_vct);
  add(p.vct2, "二维基线向量表", dm.ado_vct2d);
  add(p.xyz, "地心坐标表", dm.ADO_XYZ);
  // A weakest-row part is added only when its parent table is ticked too; it is the row with the
  // largest mp, Mp or ppm.
  add(p.xyz && p.xyzWeakest, "地心最弱点", oneRow(dm.ADO_XYZ, largest(dm.ADO_XYZ, "mp")));
  add(p.blh, "大地坐标表", dm.ADO_BLH);
  add(p.gauss, "高斯平面坐标表", dm.ado_gxy);
  add(p.gauss && p.gaussWeakest, "高斯最弱点", oneRow(dm.ado_gxy, largest(dm.ado_gxy, "Mp")));
  add(p.gaussSides, "高斯平面距离方位表", dm.ADO_gDA);
  add(p.gaussSides && p.gaussWeakSide, "高斯最弱边",
      oneRow(dm.ADO_gDA, largest(dm.ADO_gDA, "ppm")));
  add(p.independent, "独立坐标表", dm.ADO_cxy);
  add(p.independent && p.independentWeakest, "独立最弱点",
      oneRow(dm.ADO_cxy, largest(dm.ADO_cxy, "Mp")));
  add(p.independentSides, "独立系平面距离方位表", dm.ADO_cDA);
  add(p.independentSides && p.independentWeakSide, "独立最弱边",
      oneRow(dm.ADO_cDA, largest(dm.ADO_cDA, "ppm")));
  add(p.compare, "复测坐标比较表", dm.ADO_compare);
  add(p.compareSides, "复测距离方位比较表", dm.ADO_compDA);
  return out;
}

}  // namespace

int batchReport(TGPSDM& dm, const TbatchParts& p, const std::vector<std::string>& runLines,
                office::TDocumentSink& sink) {
  const std::vector<Part> parts = batchParts(dm, p, runLines, true);
  for (const Part& part : parts) {
    // Text parts become a centred title paragraph followed by their lines.
    if (part.table.fieldCount() == 0) {
      sink.paragraph(part.title, true, office::TAlign::Centre);
      office::linesToDocument(sink, part.lines, false);
    } else {
      office::tableToDocument(sink, part.table, part.title, false);
    }
  }
  // Returns the number of parts written, 0 when nothing was ticked or had rows.
  return static_cast<int>(parts.size());
}

int batchReport(TGPSDM& dm, const TbatchParts& p, const std::vector<std::string>& runLines,
                office::TSpreadsheetSink& sink) {
  const std::vector<Part> parts = batchParts(dm, p, runLines, false);
  std::vector<std::string> taken;
  for (const Part& part : parts) {
    // Each part gets its own sheet, named from its title.
    taken.push_back(sink.addSheet(part.title));
    if (part.table.fieldCount() == 0) {
      // The title goes in the first row and the lines follow it from row 1 down, all in column 0.
      sink.setText(0, 0, part.title);
      for (std::size_t i = 0; i < part.lines.size(); ++i)
        sink.setText(static_cast<int>(i) + 1, 0, part.lines[i]);
    } else {
      // Numbers with their column's number format.
      office::tableToSheet(sink, part.table, {},
                           office::decimalsOfSpec(gpsReportSpec(part.table.name())));
    }
  }
  return static_cast<int>(parts.size());
}

office::TExportResult batchReportToOffice(TGPSDM& dm, const TbatchParts& p,
                                          const std::vector<std::string>& runLines,
                                          office::TOfficeSession& session, bool word,
                                          const std::string& file) {
  office::TExportResult last;
  last.ok = true;
  std::string target = file;
  // Word output takes the text form of the tables and spreadsheet output the numeric form.
  for (const Part& part : batchParts(dm, p, runLines, word)) {
    if (word) {
      if (part.table.fieldCount() == 0) {
        std::vector<std::string> lines{part.title};
        lines.insert(lines.end(), part.lines.begin(), part.lines.end());
        last = session.exportLines(lines, target);
      } else {
        last = session.exportDocument(part.table, part.title, target);
      }
    } else if (part.table.fieldCount() == 0) {
      const std::string title = part.title;
      // The lambda captures these copies by reference while exportSheetWith runs.
      const std::vector<std::string> lines = part.lines;
      last = session.exportSheetWith(
          [&](office::TSpreadsheetSink& sink) {
            sink.setText(0, 0, title);
            for (std::size_t i = 0; i < lines.size(); ++i)
              sink.setText(static_cast<int>(i) + 1, 0, lines[i]);
          },
          target, title);
    } else {
      last = session.exportSheet(part.table, target, part.title, {},
                                 office::decimalsOfSpec(gpsReportSpec(part.table.name())));
    }
    // Stops at the first failed export and returns its result.
    if (!last.ok) return last;
    // The parts go on into the file the first one was written to.
    target = last.file;
  }
  // With no parts at all the result is ok and file-less.
  return last;
}

}  // namespace kvt
