/*
 * Stores a breakthrough project as one XML file and reads it back, runs the estimate the window
 * shows on the box texts, and writes the report as a Word or Excel file. A single slot list ties
 * each TTTEboxes text to its stored element name, so saving and opening use the same names.
 * Opening reads every part into temporaries and replaces the data module's tables, network and
 * traverse only after all reads succeed. It then chooses the four portal points again from the box
 * names and sets the breakthrough point from the X and Y boxes. windowEstimate fills result boxes
 * in order and stops at the first step that cannot act, and reportParts feeds the same captions,
 * values and units to both the document and the workbook.
 */
#include "breakthrough/tte_project.h"

#include <cmath>
#include <exception>
#include <optional>
#include <variant>
#include <utility>
#include <vector>

#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"
#include "storage/xml_helper.h"

namespace kvt {

namespace {

// The boxes in window order with the names they are stored under.
struct BoxSlot {
  const char* name;
  // A pointer to the TTTEboxes member, so one list drives both writing p.boxes.*text on save and
  // assigning to it on open.
  std::string TTTEboxes::*text;
};
const std::vector<BoxSlot>& boxSlots() {
  using B = TTTEboxes;
  // Built once on first call; this order is the element order inside the saved 文本框 node.
  static const std::vector<BoxSlot> slots{
      {"隧道名称", &B::tunnelName},
      {"进口里程", &B::entranceChn},
      {"出口里程", &B::exitChn},
      {"贯通点里程", &B::breakthroughChn},
      {"进口到贯通面长度", &B::lenEntrance},
      {"出口到贯通面长度", &B::lenExit},
      {"贯通总长度", &B::lenTotal},
      {"X", &B::X},
      {"Y", &B::Y},
      {"贯通面方位", &B::alpha},
      {"隧道宽度", &B::width},
      {"测量视线侧离隧道壁最小", &B::clearance},
      {"曲线半径", &B::radius},
      {"洞内曲线最大通视距离", &B::longestSight},
      {"进口进洞点", &B::portalA},
      {"进口后视", &B::backA},
      {"出口进洞点", &B::portalB},
      {"出口后视", &B::backB},
      {"进口到贯通点距离", &B::distA},
      {"进口到贯通点的方位", &B::azA},
      {"进口后视长度", &B::backLenA},
      {"进口方位误差", &B::orientErrA},
      {"进口取用值", &B::adoptedA},
      {"出口到贯通点距离", &B::distB},
      {"出口到贯通点的方位", &B::azB},
      {"出口后视长度", &B::backLenB},
      {"出口方位误差", &B::orientErrB},
      {"出口取用值", &B::adoptedB},
      {"洞外测量坐标误差取值", &B::coordError},
      {"横向My", &B::My},
      {"纵向Mx", &B::Mx},
      {"总误差Mq", &B::Mq},
      {"洞外使用值Mo", &B::Mo},
      {"洞内剩余值Mi", &B::Mi},
      {"直线段", &B::straightLeg},
      {"曲线段", &B::curveLeg},
      {"导线影响参数Rx", &B::sumRx},
      {"导线影响参数dy", &B::sumDy},
      {"采用测距精度", &B::K},
      {"测角精度", &B::angleSingle},
      {"采用双导线的精度", &B::angleTwin},
      {"采用精度值", &B::angleAdopted},
  };
  return slots;
}

// A missing or unreadable attribute, or an infinite or NaN value, throws an XmlError naming the
// point, which openTTEproject turns into its error text.
double number(const TXmlHelper& x, pugi::xml_node n, const char* attr, const std::string& path) {
  double v = 0;
  if (!tryTxtToFloat(x.attr(n, attr), v) || !std::isfinite(v))
    throw XmlError(path + ": 网形数据的点 " + x.attr(n, "名", "") + " 的坐标不是数");
  return v;
}

}  // namespace

void saveTTEproject(const std::string& path, const TTTEproject& p, const TTTEdm& dm) {
  TXmlHelper x(kTTEprojectRoot);
  pugi::xml_node root = x.root();
  x.setAttr(root, "version", "1.0");
  pugi::xml_node boxes = x.addNode(root, "文本框");
  // Every box is written, empty ones included, under its slot name.
  for (const BoxSlot& s : boxSlots()) x.addNode(boxes, s.name, xmlSafeText(p.boxes.*(s.text)));
  // The method is stored as a word; opening treats anything but 严密 as approximate.
  x.addNode(root, "估算方法", p.boxes.rigorous ? "严密" : "近似");
  x.addNode(root, "计算内容", p.anglesContent ? "1" : "0");
  pugi::xml_node road = x.addNode(root, "中线数据");
  x.setAttr(road, "文件", xmlSafeText(p.roadFile));
  // The element and break tables are written into the project next to the road file name.
  x.DAC2Node(road, dm.ado_elm, "", false, true, "线元");
  x.DAC2Node(road, dm.ADO_CHNdef, "", false, true, "断链");
  pugi::xml_node net = x.addNode(root, "网形数据");
  x.setAttr(net, "文件", xmlSafeText(p.netFile));
  // Points are written up to the shorter of the name and coordinate lists, each with its name and
  // its x and y as attributes.
  for (std::size_t i = 0; i < dm.outerPnts.size() && i < dm.outerCoors.size(); ++i) {
    pugi::xml_node pt = x.addNode(net, "点");
    x.setAttr(pt, "名", xmlSafeText(dm.outerPnts[i]));
    x.setAttr(pt, "x", fmtExact(dm.outerCoors[i].x));
    x.setAttr(pt, "y", fmtExact(dm.outerCoors[i].y));
  }
  pugi::xml_node q = x.addNode(net, "协方差");
  // There is one row element per covariance row, with values joined by commas; opening expects
  // twice the point count of rows, each holding that many values.
  for (std::size_t i = 0; i < dm.outerQxx.rows(); ++i) {
    std::string row;
    for (std::size_t j = 0; j < dm.outerQxx.cols(); ++j)
      row += (j ? "," : "") + fmtExact(dm.outerQxx[i][j]);
    x.addNode(q, "行", row);
  }
  x.DAC2Node(root, dm.ADO_GT, "", false, true, "洞内导线");
  x.saveToFile(path);
}

bool openTTEproject(const std::string& path, TTTEproject& p, TTTEdm& dm, std::string& error) {
  try {
    const TXmlHelper x = TXmlHelper::fromFile(path);
    const pugi::xml_node root = x.root();
    // The root name must match kTTEprojectRoot, or the file is refused before anything else is
    // read.
    if (std::string(root.name()) != kTTEprojectRoot)
      throw XmlError(path + ": 不是隧道贯通项目文件（根节点不是" + kTTEprojectRoot + "）");
    TTTEproject read;
    const pugi::xml_node boxes = root.child("文本框");
    for (const BoxSlot& s : boxSlots())
      if (const pugi::xml_node n = boxes.child(s.name)) read.boxes.*(s.text) = n.text().get();
    // A missing method element reads as 近似, so rigorous is false.
    read.boxes.rigorous = x.childText(root, "估算方法", "近似") == "严密";
    read.anglesContent = trim(x.childText(root, "计算内容", "0")) == "1";

    // cloneStructure gives tables with the module's layout but apart from it, so reading never
    // touches the module while a later step can still throw.
    Table elm = dm.ado_elm.cloneStructure(), chn = dm.ADO_CHNdef.cloneStructure();
    const pugi::xml_node road = root.child("中线数据");
    read.roadFile = x.attr(road, "文件", "");
    if (const pugi::xml_node n = road.child("线元")) x.node2DAC(n, elm, false);
    if (const pugi::xml_node n = road.child("断链")) x.node2DAC(n, chn, false);

    std::vector<std::string> names;
    std::vector<coor_2> coors;
    const pugi::xml_node net = root.child("网形数据");
    read.netFile = x.attr(net, "文件", "");
    // Each point element gives one name and one coordinate in file order, matching the order of
    // the covariance rows.
    for (const pugi::xml_node pt : net.children("点")) {
      names.push_back(x.attr(pt, "名"));
      coors.push_back({number(x, pt, "x", path), number(x, pt, "y", path)});
    }
    // The covariance is square with two rows per point: three points give a 6 × 6 matrix, that is
    // six rows of six values.
    const std::size_t n2 = 2 * names.size();
    twoarray qxx(n2, n2);
    std::size_t i = 0;
    for (const pugi::xml_node row : net.child("协方差").children("行")) {
      const std::vector<std::string> v = splitStr(row.text().get(), ",");
      // The check comes before a row is parsed, so an extra row or a row of the wrong width
      // throws.
      if (i >= n2 || v.size() != n2) throw XmlError(path + ": 网形数据的协方差阵与点数不符");
      for (std::size_t j = 0; j < n2; ++j)
        if (!tryTxtToFloat(v[j], qxx[i][j]) || !std::isfinite(qxx[i][j]))
          throw XmlError(path + ": 网形数据的协方差阵有不是数的值");
      ++i;
    }
    // Too few rows throw here.
    if (i != n2) throw XmlError(path + ": 网形数据的协方差阵与点数不符");

    Table gt = dm.ADO_GT.cloneStructure();
    if (const pugi::xml_node n = root.child("洞内导线")) x.node2DAC(n, gt, false);

    // Everything read: now the project replaces what was there.
    dm.ado_elm.assign(elm);
    dm.ADO_CHNdef.assign(chn);
    dm.outerPnts = std::move(names);
    dm.outerCoors = std::move(coors);
    dm.outerQxx = std::move(qxx);
    dm.ADO_GT.assign(gt);
    // The order follows TportalRole's values 0 to 3: entrance, entrance backsight, exit, exit
    // backsight.
    const std::string* choice[4] = {&read.boxes.portalA, &read.boxes.backA, &read.boxes.portalB,
                                    &read.boxes.backB};
    // Names not found in the new network clear their role's flag rather than failing the open.
    for (int r = 0; r < 4; ++r) dm.choosePoint(static_cast<TportalRole>(r), *choice[r]);
    double X = 0, Y = 0;
    // Both texts must be non-blank after trimming and convert; otherwise any earlier breakthrough
    // point is cleared.
    if (tryTxtToFloat(trim(read.boxes.X), X) && tryTxtToFloat(trim(read.boxes.Y), Y) &&
        !trim(read.boxes.X).empty() && !trim(read.boxes.Y).empty())
      dm.setBreakthrough(coor_2{X, Y});
    else
      dm.setBreakthrough(std::nullopt);
    // p is replaced only here, after the module, so a failed open changes neither.
    p = std::move(read);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

// ---------------------------------------------------------------- the window's estimate

bool windowEstimate(TTTEdm& dm, TTTEboxes& b, std::string& error) {
  // Blank text, text that does not convert and non-finite values all count as not a number.
  auto number = [](const std::string& text, double& v) {
    const std::string t = trim(text);
    return !t.empty() && tryTxtToFloat(t, v) && std::isfinite(v);
  };
  auto box = [](int decimals, double v) { return fmtNum(24, decimals, v); };
  double X = 0, Y = 0, alphaDms = 0;
  // These three boxes are required, and nothing is changed before this check.
  if (!number(b.X, X) || !number(b.Y, Y) || !number(b.alpha, alphaDms)) {
    error = "需要贯通点坐标X、Y和贯通面方位α";
    return false;
  }
  // The face azimuth is typed in d.mmss, as the report units say, and is converted to radians
  // here.
  const double alpha = dms2rad(alphaDms);
  // The breakthrough point is set before portalGeometry, which needs it for the distance and
  // azimuth to it.
  dm.setBreakthrough(coor_2{X, Y});
  // Side 0 fills the A boxes and side 1 the B boxes. A figure that cannot be computed leaves its
  // box as typed, and azimuths go back in d.mmss with six decimals.
  for (int side = 0; side < 2; ++side) {
    const TTTEdm::TportalGeometry g = dm.portalGeometry(side == 1);
    if (g.toBreakthrough) {
      (side == 0 ? b.distA : b.distB) = box(4, g.toBreakthrough->distance);
      (side == 0 ? b.azA : b.azB) = box(6, rad2dms(g.toBreakthrough->azimuth));
    }
    if (g.backLength) (side == 0 ? b.backLenA : b.backLenB) = box(3, *g.backLength);
    if (g.orientError) (side == 0 ? b.orientErrA : b.orientErrB) = box(3, *g.orientError);
  }
  if (b.rigorous) {
    const auto r = dm.rigorous(alpha);
    if (!r) {
      error = "严密估算需要进口、出口的进洞点和后视点都在网形数据中，并给出贯通点坐标";
      return false;
    }
    b.My = box(3, r->My);
    b.Mx = box(3, r->Mx);
  } else {
    // The approximate path reads the boxes again, so distances and azimuths just written and those
    // typed by hand are used alike, with the azimuths converted from d.mmss.
    double LA = 0, tA = 0, LB = 0, tB = 0, mA = 0, mB = 0, mc = 0;
    if (!number(b.distA, LA) || !number(b.azA, tA) || !number(b.distB, LB) || !number(b.azB, tB) ||
        !number(b.adoptedA, mA) || !number(b.adoptedB, mB) || !number(b.coordError, mc)) {
      error = "近似估算需要两端到贯通点的距离、方位，取用值和坐标误差";
      return false;
    }
    b.My = box(2, approxLateralError(LA, dms2rad(tA), LB, dms2rad(tB), alpha, mA, mB, mc));
  }
  // An empty Mo takes My, while a typed Mo is kept.
  if (trim(b.Mo).empty()) b.Mo = b.My;
  double Mq = 0, Mo = 0;
  // Mi is nothing when either box does not read as a number or when insideRemainder gives nothing.
  const auto Mi = number(b.Mq, Mq) && number(b.Mo, Mo) ? insideRemainder(Mq, Mo) : std::nullopt;
  if (!Mi) {
    error = "洞外使用值Mo大于总误差Mq，洞内剩余值Mi无法计算";
    return false;
  }
  b.Mi = box(2, *Mi);
  double sl = 0, sc = 0;
  // The results are not checked, so a blank leg box leaves 0 for that leg.
  number(b.straightLeg, sl);
  number(b.curveLeg, sc);
  if (!dm.simulate(b.entranceChn, b.breakthroughChn, b.exitChn, sl, sc, error)) {
    error = "模拟导线：" + error;
    return false;
  }
  // The influence sums use the breakthrough point set above.
  const TinfluenceSums sums = dm.influence(alpha);
  b.sumRx = box(1, sums.sumRx2);
  b.sumDy = box(1, sums.sumDy2);
  double mi = 0, K = 0, rx = 0, dy = 0;
  // The precision is computed from the box texts just written, so it uses the rounded values
  // shown: Mi with two decimals and the sums with one.
  const auto p = number(b.Mi, mi) && number(b.K, K) && number(b.sumRx, rx) && number(b.sumDy, dy)
                     ? insideAnglePrecision(mi, K, rx, dy)
                     : std::nullopt;
  if (!p) {
    error = "洞内剩余值Mi对测距精度太小，或没有导线影响参数，测角精度无法计算";
    return false;
  }
  b.angleSingle = box(2, p->single);
  b.angleTwin = box(2, p->twin);
  // A typed adopted precision is kept; only an empty box takes the single-traverse value.
  if (trim(b.angleAdopted).empty()) b.angleAdopted = b.angleSingle;
  return true;
}

// ---------------------------------------------------------------- the report

namespace {

struct ReportRow {
  const char* caption;
  std::string value;
  // An empty string means no unit, and the workbook then leaves the unit cell blank.
  const char* unit;
};
struct ReportPart {
  std::string title;
  std::vector<ReportRow> rows;
};

// Six parts in window order: the tunnel, the entrance side, the exit side, the outside error, the
// error allocation and the inside design.
std::vector<ReportPart> reportParts(const TTTEboxes& b) {
  std::vector<ReportPart> parts;
  parts.push_back({"隧道概况",
                   {{"隧道名称", b.tunnelName, ""},
                    {"进口里程", b.entranceChn, ""},
                    {"出口里程", b.exitChn, ""},
                    {"贯通点里程", b.breakthroughChn, ""},
                    {"进口到贯通面长度", b.lenEntrance, "m"},
                    {"出口到贯通面长度", b.lenExit, "m"},
                    {"贯通总长度", b.lenTotal, "m"},
                    {"贯通点X", b.X, "m"},
                    {"贯通点Y", b.Y, "m"},
                    {"贯通面方位α", b.alpha, "d.mmss"},
                    {"隧道宽度", b.width, "m"},
                    {"测量视线侧离隧道壁最小", b.clearance, "m"},
                    {"曲线半径", b.radius, "m"},
                    {"洞内曲线最大通视距离", b.longestSight, "m"}}});
  for (int side = 0; side < 2; ++side) {
    const bool in = side == 0;
    parts.push_back({in ? "洞外误差估算：进口端" : "洞外误差估算：出口端",
                     {{"进洞点", in ? b.portalA : b.portalB, ""},
                      {"后视点", in ? b.backA : b.backB, ""},
                      {"到贯通点距离", in ? b.distA : b.distB, "m"},
                      {"到贯通点的方位", in ? b.azA : b.azB, "d.mmss"},
                      {"后视长度", in ? b.backLenA : b.backLenB, "m"},
                      {"后视方位误差", in ? b.orientErrA : b.orientErrB, "″"},
                      {"后视方位误差取用值", in ? b.adoptedA : b.adoptedB, "″"}}});
  }
  ReportPart outside{"洞外测量引起的贯通误差",
                     {{"估算方法", b.rigorous ? "严密估算" : "传统估算", ""}}};
  // The coordinate error is listed only for the traditional method, and the longitudinal error
  // only for the rigorous one.
  if (!b.rigorous) outside.rows.push_back({"洞外测量坐标误差取值", b.coordError, "mm"});
  outside.rows.push_back({"横向误差My", b.My, "mm"});
  if (b.rigorous) outside.rows.push_back({"纵向误差Mx", b.Mx, "mm"});
  parts.push_back(std::move(outside));
  parts.push_back(
      {"贯通误差分配",
       {{"总允许误差Mq", b.Mq, "mm"}, {"洞外使用值Mo", b.Mo, "mm"}, {"洞内剩余值Mi", b.Mi, "mm"}}});
  parts.push_back({"洞内导线测量设计",
                   {{"直线段导线边长", b.straightLeg, "m"},
                    {"曲线段导线边长", b.curveLeg, "m"},
                    {"∑RxRx", b.sumRx, "m²"},
                    {"∑dydy", b.sumDy, "m²"},
                    {"采用测距精度(1/K)", b.K, ""},
                    {"计算出的单导线测角精度", b.angleSingle, "″"},
                    {"双导线的测角精度", b.angleTwin, "″"},
                    {"洞内导线测角精度取用值", b.angleAdopted, "″"}}});
  return parts;
}

// The traverse as report text: coordinates and lengths with 3 decimals, left angles (d.mmss)
// with 6.
std::vector<std::vector<std::string>> traverseRows(const Table& gt) {
  std::vector<std::vector<std::string>> rows;
  std::vector<int> fields;
  std::vector<std::string> head;
  // Only visible fields are taken, and their captions form the first row, which is present even
  // when the table has no rows.
  for (int f = 0; f < gt.fieldCount(); ++f) {
    if (!gt.field(f).visible) continue;
    fields.push_back(f);
    head.push_back(gt.field(f).caption());
  }
  rows.push_back(head);
  // L values count as angles only when the L field's label equals kGtHeadL2; they then get six
  // decimals, while every other number gets three.
  const bool angles = gt.fieldIndex("L") >= 0 && gt.field(gt.fieldIndex("L")).label == kGtHeadL2;
  for (int r = 0; r < gt.rowCount(); ++r) {
    std::vector<std::string> line;
    for (int f : fields) {
      const Value& v = gt.cell(r, f);
      if (const double* d = std::get_if<double>(&v))
        line.push_back(std::isfinite(*d) ? fmtNum(1, gt.field(f).name == "L" && angles ? 6 : 3, *d)
                                         : std::string());
      else
        line.push_back(valueToText(v));
    }
    rows.push_back(std::move(line));
  }
  return rows;
}

}  // namespace

office::TDocument breakthroughReportDocument(const TTTEboxes& b, const Table& ADO_GT) {
  office::TDocument doc;
  doc.paragraph("隧道贯通误差预计", true, office::TAlign::Centre);
  if (!b.tunnelName.empty()) doc.paragraph(b.tunnelName, false, office::TAlign::Centre);
  for (const ReportPart& part : reportParts(b)) {
    doc.paragraph(part.title, true, office::TAlign::Centre);
    std::vector<std::vector<std::string>> rows{{"项目", "数值", "单位"}};
    for (const ReportRow& r : part.rows) rows.push_back({r.caption, r.value, r.unit});
    // Each part becomes a three-column table (header plus rows) with widths 50, 30 and 20,
    // followed by an empty paragraph.
    doc.table({50, 30, 20}, rows);
    doc.paragraph({}, false, office::TAlign::Centre);
  }
  if (ADO_GT.rowCount() > 0) {
    doc.paragraph("洞内导线", true, office::TAlign::Centre);
    const auto rows = traverseRows(ADO_GT);
    // The traverse columns share 100 equally, so six columns get 16.67 each.
    const std::vector<double> widths(rows.front().size(),
                                     100.0 / static_cast<double>(rows.front().size()));
    doc.table(widths, rows);
    doc.paragraph({}, false, office::TAlign::Centre);
  }
  return doc;
}

namespace {

// A box text as a cell: a number when it reads as one (kept as typed otherwise).
void cell(office::TWorkbook& book, int row, int col, const std::string& text) {
  double v = 0;
  const std::string t = trim(text);
  // Text counts as a number only when it passes isNumeric after any leading minus is dropped and
  // converts to a finite value: "-12.5" becomes a number, while "1°20′" stays text. Blank text
  // writes nothing, and text cells keep the untrimmed original.
  if (!t.empty() && isNumeric(t.front() == '-' ? t.substr(1) : t) && tryTxtToFloat(t, v) &&
      std::isfinite(v))
    book.setNumber(row, col, v);
  else if (!t.empty())
    book.setText(row, col, text);
}

}  // namespace

office::TWorkbook breakthroughReportWorkbook(const TTTEboxes& b, const Table& ADO_GT) {
  office::TWorkbook book;
  book.addSheet("贯通误差预计");
  book.caption(0, 3, "隧道贯通误差预计" + (b.tunnelName.empty() ? "" : "：" + b.tunnelName));
  int row = 2;
  for (const ReportPart& part : reportParts(b)) {
    book.caption(row++, 3, part.title);
    const int first = row;
    book.setText(row, 0, "项目");
    book.setText(row, 1, "数值");
    book.setText(row, 2, "单位");
    ++row;
    for (const ReportRow& r : part.rows) {
      book.setText(row, 0, r.caption);
      cell(book, row, 1, r.value);
      if (*r.unit) book.setText(row, 2, r.unit);
      ++row;
    }
    // The border spans the header and data rows. For the first part the caption is row 2, the
    // header row 3 and its fourteen rows 4 to 17, so the border covers 3 to 17 and the next part
    // starts at row 19.
    book.setBorders(first, 0, row - 1, 2);
    ++row;
  }
  book.setColumnWidth(0, 26);
  book.setColumnWidth(1, 18);
  book.setColumnWidth(2, 8);
  if (ADO_GT.rowCount() > 0) {
    book.addSheet("洞内导线");
    const auto rows = traverseRows(ADO_GT);
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < rows[r].size(); ++c) {
        // The header row is written as text even when a caption looks numeric.
        if (r == 0)
          book.setText(0, static_cast<int>(c), rows[r][c]);
        else
          cell(book, static_cast<int>(r), static_cast<int>(c), rows[r][c]);
      }
    book.setBorders(0, 0, static_cast<int>(rows.size()) - 1,
                    static_cast<int>(rows.front().size()) - 1);
    // The first two traverse columns get width 10 and the rest 16.
    for (std::size_t c = 0; c < rows.front().size(); ++c)
      book.setColumnWidth(static_cast<int>(c), c < 2 ? 10 : 16);
  }
  return book;
}

bool hasBreakthroughEstimate(const TTTEboxes& b) {
  // Any non-blank My, computed angle precision or adopted precision counts as an estimate,
  // including a value typed by hand.
  return !trim(b.My).empty() || !trim(b.angleSingle).empty() || !trim(b.angleAdopted).empty();
}

void writeBreakthroughReport(const TTTEboxes& b, const Table& ADO_GT, const std::string& path) {
  // The suffix is compared without letter case: "a.XlSx" writes a workbook, while "a.xls" or any
  // other name writes a Word document.
  const bool excel = path.size() >= 5 && upperAscii(path.substr(path.size() - 5)) == ".XLSX";
  if (excel)
    office::writeXlsx(breakthroughReportWorkbook(b, ADO_GT), path);
  else
    office::writeDocx(breakthroughReportDocument(b, ADO_GT), path);
}

}  // namespace kvt
