// The data module of the breakthrough estimate window: the surface network read from a
// network result file, the four portal points chosen from it, the centre line of a road
// project, the simulated inside traverse ADO_GT and the report document.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "breakthrough/breakthrough.h"
#include "foundations/input_error.h"
#include "storage/xml_helper.h"

namespace kvt {

// The four choices of the outside estimate page.
enum class TportalRole { entrance = 0, entranceBack = 1, exit = 2, exitBack = 3 };

// Every box of the window as text, as it stands (what the report writes).
struct TTTEboxes {
  // 隧道位置
  std::string tunnelName;
  std::string entranceChn, exitChn, breakthroughChn;
  std::string lenEntrance, lenExit, lenTotal;
  std::string X, Y, alpha;
  std::string width = "8", clearance = "0.2", radius = "1000";
  std::string longestSight;
  // 洞外估算
  std::string portalA, backA, portalB, backB;
  std::string distA, azA, backLenA, orientErrA, adoptedA = "1.0";
  std::string distB, azB, backLenB, orientErrB, adoptedB = "1.0";
  std::string coordError = "20";
  bool rigorous = false;
  std::string My, Mx;
  // 洞内设计
  std::string Mq = "65", Mo, Mi;
  std::string straightLeg = "400", curveLeg = "300";
  std::string sumRx, sumDy;
  std::string K = "20000", angleSingle, angleTwin, angleAdopted;
};

// Texts of the window's messages.
inline constexpr const char* kNoRoadData = "没有载入数据";
inline constexpr const char* kRoadLabel = "中线数据：";
inline constexpr const char* kNetLabel = "网形数据：";
inline constexpr const char* kReportRoot = "KVT隧道贯通预计";

class TTTEdm {
 public:
  TTTEdm();
  TTTEdm(const TTTEdm&) = delete;
  TTTEdm& operator=(const TTTEdm&) = delete;

  // The surface network.
  std::vector<std::string> outerPnts;
  std::vector<coor_2> outerCoors;
  twoarray outerQxx;  // m²
  // Found flags and coordinates of the chosen points and of the typed breakthrough point.
  bool iCoor0 = false, iCoor1 = false, jCoor0 = false, jCoor1 = false, gtCoor = false;
  coor_2 iC0, iC1, jC0, jC1, gtC;
  int iIdx0 = -1, iIdx1 = -1, jIdx0 = -1, jIdx1 = -1;  // their places in outerPnts
  std::string iName0, iName1, jName0, jName1;

  Table ado_elm;
  Table ADO_CHNdef;
  Table ADO_GT;
  TXmlHelper th{kReportRoot};

  // ---- centre line ----
  // Loads the element table and the chainage-break table of a road project (converted to
  // elements as the road window does). On failure both tables are emptied and `error` names
  // the file and the reason.
  bool loadRoad(const std::string& path, std::string& error);
  bool hasRoad() const { return ado_elm.storedRowCount() > 0; }
  // Printed chainage text -> continuous, the chain name ignored.
  std::optional<double> continuous(std::string_view printed) const;
  std::optional<std::string> printed(double continuous) const;

  struct TqueryResult {
    tPointBear P;  // breakthrough point; b = the face azimuth α (radians)
    std::optional<double> lenEntrance, lenExit, lenTotal;
  };
  // "查询": the breakthrough point and face azimuth at the printed chainage `bk`; the lengths
  // for the entrance and exit texts that convert.
  std::optional<TqueryResult> query(std::string_view bk, std::string_view entrance,
                                    std::string_view exit, std::string& error) const;

  // ---- surface network ----
  // Reads a network result file into temporaries; only a complete read replaces the point
  // list, coordinates and covariance, and then the portal choices are reset (their flags
  // cleared). A failed read changes nothing.
  bool loadNet(const std::string& path, TinputError& error);
  bool loadNetBytes(std::string_view bytes, const std::string& file, TinputError& error);
  // Sets the choice: found (flag set, coordinates stored) when the name is in outerPnts
  // (letter case ignored); otherwise the flag is cleared.
  bool choosePoint(TportalRole role, const std::string& name);
  void setBreakthrough(std::optional<coor_2> p);

  struct TportalGeometry {
    std::optional<tdistance_azimuth> toBreakthrough;  // portal -> breakthrough point
    std::optional<double> backLength;                 // portal -> backsight, m
    std::optional<double> orientError;                // its azimuth error, ″
  };
  TportalGeometry portalGeometry(bool exitSide) const;

  bool rigorousReady() const { return iCoor0 && iCoor1 && jCoor0 && jCoor1 && gtCoor; }
  TportalPoints portals() const { return {iC0, iC1, jC0, jC1}; }
  // The rigorous estimate for the face azimuth alpha (radians); nothing unless all four
  // points are found and the breakthrough point is given.
  std::optional<TrigorousResult> rigorous(double alpha) const;

  // ---- inside traverse ----
  // "模拟导线": ADO_GT is emptied and filled anew (running twice gives the same table).
  bool simulate(std::string_view entrance, std::string_view bk, std::string_view exit,
                double straightLeg, double curveLeg, std::string& error);
  // "计算" on ADO_GT (needs the breakthrough point for the influence sums).
  TinfluenceSums influence(double alpha);
  void angles();
};

// ---- the estimate in one go ----

// What an estimate made in one go takes besides the data module: numbers, not box texts.
struct TTTEsettings {
  double adoptedA = TTTEdefaults::adoptedError;  // orientation errors at the entrance, ″
  double adoptedB = TTTEdefaults::adoptedError;  // and at the exit, ″
  double coordError = TTTEdefaults::coordError;  // mm
  // The outside share defaults to the rigorous lateral error, else to the approximate one.
  bool rigorous = true;
  std::optional<double> Mo;  // the outside share as given, mm
  double Mq = TTTEdefaults::Mq;
  double straightLeg = TTTEdefaults::straightLeg, curveLeg = TTTEdefaults::curveLeg;  // m
  double K = TTTEdefaults::K;
  std::optional<double> angleAdopted;  // ″; default: the single-traverse precision
};

// The figures of the estimate. The steps run in order and stop at the first that cannot act;
// a figure is set when its step and every step before it could act.
struct TTTEestimate {
  double approxMy = 0.0;                    // approximate lateral error, mm
  std::optional<TrigorousResult> rigorous;  // nothing: the four points or the face are missing
  double Mo = 0.0;                          // the outside share used, mm
  std::optional<double> Mi;                 // nothing: Mo exceeds Mq
  bool simulated = false;                   // the inside traverse is in ADO_GT
  std::string traverseError;                // why it is not
  TinfluenceSums sums;
  std::optional<TanglePrecision> precision;  // nothing: Mi too small for 1/K, or no traverse
  double mBeta = 0.0;                        // the inside angle precision adopted, ″
  std::optional<double> inside;              // lateral error of the inside traverse, mm
  // √(My² + inside²) with the rigorous outside lateral error My, whichever method chose Mo.
  std::optional<double> total;
};

// The whole estimate on the data module: the road, the network, the four points and the
// breakthrough point are in `dm`; the printed chainages of the entrance, the breakthrough point
// and the exit and the face azimuth alpha (radians) say where. Fills ADO_GT with the inside
// traverse and its influence figures once the remainder Mi stands.
TTTEestimate estimateBreakthrough(TTTEdm& dm, std::string_view entrance, std::string_view bk,
                                  std::string_view exit, double alpha, const TTTEsettings& s);

// The report document: root "KVT隧道贯通预计" (version 1.0); box texts as element texts.
TXmlHelper reportCN(const TTTEboxes& b, const Table& ADO_GT);

}  // namespace kvt
