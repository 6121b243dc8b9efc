/*
 * Holds the state of the breakthrough estimate and runs its steps. A road project's element and
 * chainage-break tables give the centre line and the chainage conversions. A network result
 * supplies point names, coordinates and a covariance; choosePoint fixes the four portal points by
 * name, setBreakthrough sets the breakthrough point, and ADO_GT carries the simulated inside
 * traverse. estimateBreakthrough chains the steps in order: portal geometry on both sides, the
 * rigorous estimate, the approximate lateral error and the inside remainder, then simulation,
 * influence sums, angle precision and the lateral errors. The rigorous step needs every portal
 * flag and gtCoor, and commitNet clears the portal flags, but not gtCoor, whenever a new network
 * is loaded.
 */
#include "breakthrough/tte_dm.h"

#include <cmath>
#include <exception>

#include "adjust/precision.h"
#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"
#include "road/road_dm.h"
#include "storage/net_result_file.h"

namespace kvt {

// The three tables get their field layouts from the make functions and start without rows, so
// hasRoad is false until loadRoad succeeds.
TTTEdm::TTTEdm()
    : ado_elm(makeElementTable()), ADO_CHNdef(makeChainBreakTable()), ADO_GT(makeTraverseTable()) {}

// ---- centre line ----

bool TTTEdm::loadRoad(const std::string& path, std::string& error) {
  try {
    // The project is opened into a local road module, and only its rows are copied into this
    // module's tables, passing through readElmRows and readChnRows.
    TroadDM road;
    road.openProject(path);
    writeElmRows(ado_elm, readElmRows(road.ado_elm));
    writeChnRows(ADO_CHNdef, readChnRows(road.ADO_CHNdef));
    // A project that opens but has no element rows is refused, while the rows copied above stay in
    // the tables.
    if (!hasRoad()) {
      error = path + "：没有中线元素";
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    // Any throw, from opening or from either copy, empties both tables so that no half-copied
    // centre line is left.
    ado_elm.emptyTable();
    ADO_CHNdef.emptyTable();
    error = e.what();
    return false;
  }
}

// The break rows are read from ADO_CHNdef on every call, so conversions always follow the current
// table; the result is nullopt when the text does not convert to a chainage on the line.
std::optional<double> TTTEdm::continuous(std::string_view printed) const {
  return chainageIner(readChnRows(ADO_CHNdef), printed, true);
}

std::optional<std::string> TTTEdm::printed(double value) const {
  return chainageOuter(readChnRows(ADO_CHNdef), value);
}

std::optional<TTTEdm::TqueryResult> TTTEdm::query(std::string_view bk, std::string_view entrance,
                                                  std::string_view exit, std::string& error) const {
  if (!hasRoad()) {
    error = "没有中线数据，请先选择中线数据";
    return std::nullopt;
  }
  const auto c = continuous(bk);
  if (!c) {
    error = "贯通点里程“" + std::string(bk) + "”不是线路上的里程";
    return std::nullopt;
  }
  const TelmRows elm = readElmRows(ado_elm);
  // The breakthrough point lies on the centre line itself (offset 0.0), and chainPoint also
  // returns the line's bearing b there.
  const auto p = chainPoint(elm, *c, 0.0);
  if (!p) {
    error = "贯通点里程不在线路上";
    return std::nullopt;
  }
  TqueryResult r;
  // The face azimuth is the line bearing turned by a quarter turn and normalised: a bearing of 0.3
  // rad gives 0.3 + 1.5708 = 1.8708 rad.
  r.P = {p->x, p->y, normRad(p->b + kPi / 2.0)};
  const auto e = continuous(entrance);
  const auto x = continuous(exit);
  // Lengths are absolute differences, so the order of the texts does not matter: entrance 1000,
  // breakthrough 1600 and exit 2500 give 600, 900 and 1500. Each length is left empty, without
  // failing the query, when a chainage it needs does not convert.
  if (e) r.lenEntrance = std::fabs(*c - *e);
  if (x) r.lenExit = std::fabs(*x - *c);
  if (e && x) r.lenTotal = std::fabs(*x - *e);
  return r;
}

// ---- surface network ----

namespace {

// Replaces the network of the module by a complete read and resets the portal choices.
void commitNet(TTTEdm& dm, TnetResultData& data) {
  dm.outerPnts = std::move(data.names);
  dm.outerCoors = std::move(data.coords);
  dm.outerQxx = std::move(data.Q);
  // Every index is set back to -1 and every flag cleared because the old positions would point
  // into the new point list and covariance; the breakthrough point (gtCoor, gtC) is kept.
  dm.iCoor0 = dm.iCoor1 = dm.jCoor0 = dm.jCoor1 = false;
  dm.iIdx0 = dm.iIdx1 = dm.jIdx0 = dm.jIdx1 = -1;
  dm.iName0.clear();
  dm.iName1.clear();
  dm.jName0.clear();
  dm.jName1.clear();
}

}  // namespace

bool TTTEdm::loadNetBytes(std::string_view bytes, const std::string& file, TinputError& error) {
  TnetResultData data;
  // commitNet runs only after a complete parse, so a failed parse leaves the previous network and
  // portal choices untouched.
  if (!parseNetResult(bytes, file, data, error)) return false;
  commitNet(*this, data);
  return true;
}

bool TTTEdm::loadNet(const std::string& path, TinputError& error) {
  TnetResultData data;
  if (!readNetResultFile(path, data, error)) return false;
  commitNet(*this, data);
  return true;
}

bool TTTEdm::choosePoint(TportalRole role, const std::string& name) {
  int found = -1;
  // The search stops at the shorter of the two lists. When names repeat, the first name matching
  // by sameText wins, and an empty name never matches.
  for (std::size_t i = 0; i < outerPnts.size() && i < outerCoors.size(); ++i)
    if (!name.empty() && sameText(outerPnts[i], name)) {
      found = static_cast<int>(i);
      break;
    }
  // When nothing matches, the role gets a default coordinate and index -1, yet the typed name is
  // still stored in its name field.
  const coor_2 at = found >= 0 ? outerCoors[static_cast<std::size_t>(found)] : coor_2{};
  // One lambda writes the flag, coordinate, index and name of whichever role the switch picks, so
  // all four roles are set the same way.
  auto set = [&](bool& flag, coor_2& c, int& idx, std::string& n) {
    flag = found >= 0;
    c = at;
    idx = found;
    n = name;
  };
  switch (role) {
    case TportalRole::entrance: set(iCoor0, iC0, iIdx0, iName0); break;
    case TportalRole::entranceBack: set(iCoor1, iC1, iIdx1, iName1); break;
    case TportalRole::exit: set(jCoor0, jC0, jIdx0, jName0); break;
    case TportalRole::exitBack: set(jCoor1, jC1, jIdx1, jName1); break;
  }
  return found >= 0;
}

void TTTEdm::setBreakthrough(std::optional<coor_2> p) {
  // An empty optional clears gtCoor and sets gtC to the default coordinate.
  gtCoor = p.has_value();
  gtC = p.value_or(coor_2{});
}

TTTEdm::TportalGeometry TTTEdm::portalGeometry(bool exitSide) const {
  TportalGeometry g;
  const bool havePortal = exitSide ? jCoor0 : iCoor0;
  const bool haveBack = exitSide ? jCoor1 : iCoor1;
  const coor_2 portal = exitSide ? jC0 : iC0;
  const coor_2 back = exitSide ? jC1 : iC1;
  // The distance and azimuth to the breakthrough point need only the portal and the breakthrough
  // point; the backsight is not involved.
  if (havePortal && gtCoor) g.toBreakthrough = inverseCoor(portal, gtC);
  if (havePortal && haveBack) {
    const int i = exitSide ? jIdx0 : iIdx0;
    const int j = exitSide ? jIdx1 : iIdx1;
    // Backsight length and orientation error need both the portal and its backsight, and the
    // indices i and j select their entries in outerQxx.
    g.backLength = pointDist(portal, back);
    try {
      g.orientError = lineErrors(outerQxx, i, j, 1.0, portal, back).azimuth;
    } catch (const std::exception&) {
      g.orientError.reset();
    }
  }
  return g;
}

std::optional<TrigorousResult> TTTEdm::rigorous(double alpha) const {
  if (!rigorousReady()) return std::nullopt;
  const twoarray T = breakthroughJacobian(portals(), gtC);
  const twoarray Q8 = portalCovariance(outerQxx, iIdx0, iIdx1, jIdx0, jIdx1);
  return rigorousErrors(T, Q8, alpha);
}

// ---- inside traverse ----

bool TTTEdm::simulate(std::string_view entrance, std::string_view bk, std::string_view exit,
                      double straightLeg, double curveLeg, std::string& error) {
  // The table is emptied before any check, so every failure leaves ADO_GT empty rather than
  // holding an earlier traverse.
  ADO_GT.emptyTable();
  if (!hasRoad()) {
    error = "没有中线数据，请先选择中线数据";
    return false;
  }
  TsimulateInput in;
  const auto e = continuous(entrance), c = continuous(bk), x = continuous(exit);
  if (!e || !c || !x) {
    error = "进口、出口或贯通点里程不是线路上的里程";
    return false;
  }
  in.entrance = *e;
  in.breakthrough = *c;
  in.exit = *x;
  in.straightLeg = straightLeg;
  in.curveLeg = curveLeg;
  // A portal is marked on the traverse input only when its point was found in the network;
  // otherwise the input has no mark for that side.
  if (iCoor0) in.entrancePortal = TportalMark{iName0, iC0};
  if (jCoor0) in.exitPortal = TportalMark{jName0, jC0};
  TgtRows rows;
  if (!simulateTraverse(readElmRows(ado_elm), readChnRows(ADO_CHNdef), in, rows, error))
    return false;
  writeGtRows(ADO_GT, rows);
  return true;
}

TinfluenceSums TTTEdm::influence(double alpha) {
  // traverseInfluence fills the influence figures into the rows, which are then written back; the
  // sums use gtC as last set by setBreakthrough.
  TgtRows rows = readGtRows(ADO_GT);
  const TinfluenceSums s = traverseInfluence(rows, gtC, alpha);
  writeGtRows(ADO_GT, rows);
  return s;
}

void TTTEdm::angles() {
  TgtRows rows = readGtRows(ADO_GT);
  traverseAngles(rows);
  writeGtRows(ADO_GT, rows);
}

// ---- the estimate in one go ----

namespace {

// The inside steps: the traverse, its influence sums, the angle precision and the lateral
// error they give.
void estimateInside(TTTEdm& dm, std::string_view entrance, std::string_view bk,
                    std::string_view exit, double alpha, const TTTEsettings& s, TTTEestimate& e) {
  e.simulated = dm.simulate(entrance, bk, exit, s.straightLeg, s.curveLeg, e.traverseError);
  if (!e.simulated) return;
  e.sums = dm.influence(alpha);
  // Mi can be dereferenced here because estimateBreakthrough calls this only when the remainder
  // exists.
  e.precision = insideAnglePrecision(*e.Mi, s.K, e.sums.sumRx2, e.sums.sumDy2);
  if (!e.precision) return;
  // A typed angle precision takes precedence over the computed single-traverse value.
  e.mBeta = s.angleAdopted.value_or(e.precision->single);
  e.inside = insideLateralError(e.mBeta, s.K, e.sums.sumRx2, e.sums.sumDy2);
  // e.rigorous is set here, since estimateBreakthrough returns before this point when it is empty.
  e.total = totalLateralError(e.rigorous->My, *e.inside);
}

}  // namespace

TTTEestimate estimateBreakthrough(TTTEdm& dm, std::string_view entrance, std::string_view bk,
                                  std::string_view exit, double alpha, const TTTEsettings& s) {
  TTTEestimate e;
  // Geometry is computed for the entrance (false) and the exit (true) first, since the approximate
  // error needs the distance and azimuth of both sides.
  const TTTEdm::TportalGeometry a = dm.portalGeometry(false), b = dm.portalGeometry(true);
  e.rigorous = dm.rigorous(alpha);
  // When either side lacks the breakthrough distance, the rigorous result is dropped as well, so
  // the early return leaves every other figure at its default.
  if (!e.rigorous || !a.toBreakthrough || !b.toBreakthrough) {
    e.rigorous.reset();
    return e;
  }
  e.approxMy = approxLateralError(a.toBreakthrough->distance, a.toBreakthrough->azimuth,
                                  b.toBreakthrough->distance, b.toBreakthrough->azimuth, alpha,
                                  s.adoptedA, s.adoptedB, s.coordError);
  // A given Mo wins; otherwise s.rigorous picks the rigorous My or the approximate value.
  e.Mo = s.Mo.value_or(s.rigorous ? e.rigorous->My : e.approxMy);
  e.Mi = insideRemainder(s.Mq, e.Mo);
  // When insideRemainder gives nothing, the inside steps do not run and ADO_GT is not touched.
  if (e.Mi) estimateInside(dm, entrance, bk, exit, alpha, s, e);
  return e;
}

// ---- report ----

namespace {

struct Builder {
  TXmlHelper& th;
  pugi::xml_node add(pugi::xml_node parent, const char* name, const std::string& text = {}) {
    return th.addNode(parent, name, xmlSafeText(text));
  }
  pugi::xml_node addUnit(pugi::xml_node parent, const char* name, const std::string& text,
                         const char* unit) {
    pugi::xml_node n = add(parent, name, text);
    th.setAttr(n, "单位", unit);
    return n;
  }
  // The coordinate element and its five children are written without text, so the report keeps the
  // same element layout whatever was computed.
  void emptyCoordinate(pugi::xml_node parent) {
    pugi::xml_node c = add(parent, "坐标");
    for (const char* n : {"X", "Y", "坐标协方差XX", "坐标协方差YY", "坐标协方差XY"}) add(c, n);
  }
};

// Builds one portal side: lead point, backsight orientation and their relation. The covariance
// elements stay empty and the length error is always written as 0.
void portalSide(Builder& b, pugi::xml_node parent, const char* sideName, const std::string& portal,
                const std::string& dist, const std::string& back, const std::string& az,
                const std::string& backLen, const std::string& orientErr,
                const std::string& adopted, const char* angleName) {
  pugi::xml_node side = b.add(parent, sideName);
  pugi::xml_node lead = b.add(side, "引测点");
  b.add(lead, "点名", portal);
  b.emptyCoordinate(lead);
  b.add(lead, "引测点到贯通点距离", dist);
  pugi::xml_node orient = b.add(side, "后视定向");
  b.add(orient, "定向点名", back);
  b.emptyCoordinate(orient);
  pugi::xml_node rel = b.add(side, "相对关系");
  for (const char* n : {"坐标互协方差XX", "坐标互协方差YY", "坐标互协方差XY"}) b.add(rel, n);
  b.addUnit(rel, "引测点到贯通点的方位", az, "dms");
  b.add(rel, "后视距离", backLen);
  // The angle element carries only its unit; the caller chooses its name, which differs between
  // entrance and exit.
  b.addUnit(rel, angleName, {}, "dms");
  b.addUnit(rel, "后视方位误差", orientErr, "sec");
  b.addUnit(rel, "后视方位误差取用值", adopted, "sec");
  b.add(rel, "长度误差", "0");
}

}  // namespace

TXmlHelper reportCN(const TTTEboxes& x, const Table& ADO_GT) {
  // A new helper is built for each report; the module's own th member is not used.
  TXmlHelper th(kReportRoot);
  Builder b{th};
  pugi::xml_node root = th.root();
  th.setAttr(root, "version", "1.0");

  pugi::xml_node general = b.add(root, "隧道概况");
  pugi::xml_node project = b.add(general, "工程概况");
  b.add(project, "隧道名称", x.tunnelName);
  pugi::xml_node place = b.add(general, "隧道位置");
  b.add(place, "进口里程", x.entranceChn);
  b.add(place, "出口里程", x.exitChn);
  b.add(place, "隧道长度", x.lenTotal);
  b.add(place, "贯通点里程", x.breakthroughChn);
  b.add(place, "进口到贯通点长度", x.lenEntrance);
  b.add(place, "出口到贯通点长度", x.lenExit);
  pugi::xml_node point = b.add(general, "贯通点");
  pugi::xml_node coor = b.add(point, "坐标");
  b.add(coor, "X", x.X);
  b.add(coor, "Y", x.Y);
  b.addUnit(point, "贯通面方位", x.alpha, "dms");
  pugi::xml_node structure = b.add(general, "隧道结构概况");
  b.add(structure, "隧道宽度", x.width);
  b.add(structure, "最小曲线半径", x.radius);
  b.add(structure, "导线视线距隧道壁最小距离", x.clearance);
  b.add(structure, "曲线地段的最大实现长度", x.longestSight);

  b.add(root, "线路中线");

  pugi::xml_node outside = b.add(root, "洞外误差估算");
  portalSide(b, outside, "进口端", x.portalA, x.distA, x.backA, x.azA, x.backLenA, x.orientErrA,
             x.adoptedA, "后视与贯通点的角度");
  portalSide(b, outside, "出口端", x.portalB, x.distB, x.backB, x.azB, x.backLenB, x.orientErrB,
             x.adoptedB, "后视与贯通点角度");
  pugi::xml_node err = b.add(outside, "贯通误差");
  th.setAttr(err, "单位", "mm");
  // Rigorous reports give the lateral, longitudinal and adopted errors; traditional ones give the
  // coordinate error and the lateral and adopted errors, with no longitudinal error.
  if (x.rigorous) {
    th.setAttr(err, "计算方式", "严密估算");
    b.add(err, "横向误差", x.My);
    b.add(err, "纵向误差", x.Mx);
    b.add(err, "横向误差取用值", x.Mo);
  } else {
    th.setAttr(err, "计算方式", "传统估算");
    b.add(err, "坐标定位误差", x.coordError);
    b.add(err, "横向误差", x.My);
    b.add(err, "横向误差取用值", x.Mo);
  }

  pugi::xml_node inside = b.add(root, "洞内导线测量设计");
  pugi::xml_node alloc = b.addUnit(inside, "贯通误差分配", {}, "mm");
  b.add(alloc, "总允许误差", x.Mq);
  b.add(alloc, "扣除洞外影响后洞内剩余误差值", x.Mi);
  pugi::xml_node trav = b.add(inside, "洞内导线");
  pugi::xml_node legs = b.add(trav, "导线边长度");
  b.add(legs, "直线段", x.straightLeg);
  b.add(legs, "曲线段", x.curveLeg);
  // The traverse table is written with the fields num, name, X, Y, L and D under the element
  // 洞内贯通路线.
  th.DAC2Node(trav, ADO_GT, "num,name,X,Y,L,D", false, true, "洞内贯通路线");
  pugi::xml_node sums = b.add(trav, "总影响因素");
  b.add(sums, "ΣRxRx", x.sumRx);
  b.add(sums, "Σdydy", x.sumDy);
  pugi::xml_node design = b.add(trav, "精度设计");
  th.setAttr(design, "计算方式", "传统估算");
  b.addUnit(design, "测边精度", x.K, "相对精度分母");
  pugi::xml_node angle = b.addUnit(design, "测角精度", {}, "sec");
  b.add(angle, "计算出的单导线精度", x.angleSingle);
  b.add(angle, "双导线的精度", x.angleTwin);
  b.add(angle, "洞内导线测角精度取用值", x.angleAdopted);
  return th;
}

}  // namespace kvt
