// Checks of the baselines before adjustment: repeat baselines (the same two points measured in
// several sessions) compared against √2·K·σ and 2√2·σ, and closed loops of three to six points
// whose vectors are summed for every combination of sessions, synchronous (one session on every
// side) and asynchronous, against the tolerances of the network's chord error.
//
// The computations build plain records (groups, loops, combinations) whose markers and counts are
// fields; the check tables of TGPSDM (rptLine, rptDetail, closure, cloDetail, closstatic), the
// report lines and the XML fragments of the result report are rendered from these records.
//
// Units: components, lengths in m in the records of the baselines; closures, tolerances and chord
// errors in mm.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundations/fields.h"
#include "gnss/gps_dm.h"

namespace pugi {
class xml_node;
}

namespace kvt {

class TXmlHelper;
namespace office {
class TSpreadsheetSink;
class TDocumentSink;
}  // namespace office

// The inputs of the checks (the window's controls).
struct TcheckSettings {
  double a = 5.0;         // fixed part of the chord error, mm
  double b = 1.0;         // proportional part, ppm
  int chordForm = 0;      // 0 σ=√(a×a + bD×bD), 1 σ=a + bD
  double kSync = 5.0;     // synchronous loops: tolerances use 1/K
  double kAsync = 2.0;    // asynchronous loops and repeat baselines
  int loopSides = 3;      // points of every loop searched, 3 to 6
  bool keepSync = true;   // "同步环"
  bool keepAsync = true;  // "异步环"
  bool showOk = false;    // "显示合限"
  bool showOver = false;  // "显示超限"
  bool diagnose = false;  // "诊断"
  int sortColumn = 3;     // order of the loop detail: 0 wx, 1 wy, 2 wz, 3 ws
  bool descending = false;
  bool planeMode = false;     // the two-dimensional baseline table ("平面&2维基线平差")
  bool searchRepeats = true;  // "重新搜索重复边" (an empty summary is always searched)
  bool searchLoops = true;    // "重新搜索环线"
  // A loop with more combinations of sessions than this is not summed (reported instead).
  double maxCombinations = 1e6;
};

// Chord error (mm) of a baseline of `lengthM` metres: d = b·D/1000, √(a² + d²) or a + d.
double chordError(const TcheckSettings& s, double lengthM);

// ---- repeat baselines -------------------------------------------------------------------

struct TrptRepeat {
  std::string sessn;
  double d[3] = {0, 0, 0};     // m (dz 0 in plane mode)
  double S = 0;                // length, m
  int extreme[3] = {0, 0, 0};  // -1 the smallest dx/dy/dz of the group, +1 the largest
  int lengthMark = 0;          // -1 "最短", +1 "最长"
  bool deviates[4] = {false, false, false, false};  // dx, dy, dz, S off the mean by more than K·σ
  std::string health;                               // diagnosis: "X", "Y", "Z" appended
};

struct TrptGroup {
  std::string p1, p2;
  bool is3D = true;
  std::vector<TrptRepeat> reps;
  double sigma = 0;         // chord error of the first repeat's length, mm
  double compTol = 0;       // √2·K·σ, mm
  double chordTol = 0;      // 2√2·σ, mm
  double w[3] = {0, 0, 0};  // largest minus smallest component, mm
  double ws = 0;            // longest minus shortest length, mm
  double s = 0;             // the first repeat's length, m

  bool exceeded() const { return ws > chordTol; }
  bool hasDeviation() const;
};

// The repeat group of the baselines stored exactly from p1 to p2 in `vct` (ADO_vct or ado_vct2d),
// with tolerances, markers and differences; nullopt for fewer than two baselines.
std::optional<TrptGroup> repeatGroup(const Table& vct, const std::string& p1, const std::string& p2,
                                     bool is3D, const TcheckSettings& s);
// Marks the repeats farther than half the component tolerance from the median of a component
// whose spread exceeds the tolerance ("X", "Y", "Z" appended to health).
void diagnoseRepeat(TrptGroup& g);

// The texts of the grids. The session with its markers: the label padded with blanks to five
// characters (a longer label stays whole) and then the dx, dy, dz markers ("x"/"X", "y"/"Y",
// "z"/"Z") in the three places after it.
std::string rptSessnText(const TrptRepeat& r);
// "最短"/"最长" at the start, padded to five characters, then the deviation markers x, y, z, s.
std::string rptMarkText(const TrptRepeat& r);
// "超限"/"×", "合限", "?" or empty.
std::string rptTorText(const TrptGroup& g, const TcheckSettings& s);
// The sessions of the first six repeats; the sixth followed by "(共n条)" when there are more.
std::vector<std::string> rptSessnCells(const TrptGroup& g);

// The header row and one row per repeat into rptDetail (emptied first).
void fillRptDetail(Table& rptDetail, const TrptGroup& g);

struct TrptStats {
  int n = 0;
  int inner = 0;   // ws ≤ √2σ (= ds/2)
  int middle = 0;  // √2σ < ws ≤ 2√2σ
  int over = 0;    // ws > 2√2σ
  // "共有n条,其中 " ... and, when any exceeds, "重复边有超限！".
  std::string line() const;
  // What "复制结果" copies: "重复边" followed by the statistics texts.
  std::string copyText() const { return "重复边" + line(); }
};
TrptStats repeatStats(const std::vector<TrptGroup>& groups);

struct TrptResult {
  std::vector<TrptGroup> groups;  // in the order of ADO_rptLine
  TrptStats stats;
  TStrings report;  // report lines
  TStrings red;     // lines shown in red
};
// The repeat check of the window's "检查": searches the pairs when asked (or when rptLine is
// empty), fills rptLine and leaves the detail of the first group in rptDetail.
TrptResult repeatCheck(TGPSDM& dm, const TcheckSettings& s);
// The hint of a clicked cell of the repeat detail grid ("|..."), empty when there is none.
std::string rptDetailHint(bool headerRow, std::string_view field);

// The detail of the rptLine view row into rptDetail, from the table of the mode (or the
// three-dimensional one), diagnosed when asked. False when the row has no group any more.
bool showRepeatDetail(TGPSDM& dm, int rptLineRow, const TcheckSettings& s, bool from3D = false);

// ---- loops ------------------------------------------------------------------------------

// Loops of n points (3..6) of the sorted point list, each with its points in list order joined
// side by side and the last joined to the first; `joined(i, j)` tells whether points i < j are
// joined by a baseline.
std::vector<std::vector<int>> searchLoopIndexes(int pointCount, int n,
                                                const std::vector<std::vector<bool>>& joined);
// The loops of the baseline table (point names sorted, any orientation of a baseline).
std::vector<std::vector<std::string>> searchLoops(const Table& vct, int n);

struct TloopCombo {
  std::vector<std::string> sessns;  // one a side
  bool sync = false;
  double w[3] = {0, 0, 0};                      // mm
  double ws = 0;                                // mm
  double s = 0;                                 // loop length, m
  bool over[4] = {false, false, false, false};  // wx, wy, wz, ws beyond the row's tolerance
};

struct TloopClosure {
  std::vector<std::string> pnts;
  bool is3D = true;
  double sigma = 0;                // √Σσᵢ², mm
  double tol[4] = {0, 0, 0, 0};    // σ/Ks, √3σ/Ks, Ka·σ, √3·Ka·σ (mm)
  double s = 0;                    // loop length, m
  std::vector<TloopCombo> combos;  // kept combinations, in the order of the detail
  int incomplete = 0;              // combinations left out: a side's vector missing for its session
  double combinations = 0;         // all combinations of the sides' sessions
  bool tooMany = false;            // more than maxCombinations: none summed
  bool compOver = false, lenOver = false;
  // "x" when a component exceeded, then "X" when a length did.
  std::string headerTor() const;
};

// The closures of one loop for every kept combination of sessions, sorted as the detail is.
TloopClosure loopClosure(const TGPSDM& dm, const std::vector<std::string>& pnts,
                         const TcheckSettings& s);
// "(" + the four flag characters + ")".
std::string comboTor(const TloopCombo& c);
const char* loopTypeText(bool sync);  // "同步环" / "异步环"
// The header row and one row per combination into cloDetail (emptied first), sorted by
// "num DESC," + column.
void fillCloDetail(Table& cloDetail, const TloopClosure& c, const TcheckSettings& s);

// The hint of a clicked cell of the loop detail grid ("|..."), empty when there is none.
std::string cloDetailHint(bool headerRow, std::string_view field);

// The points of the closure view row (p1 ... p6, blanks left out).
std::vector<std::string> closureRowPoints(const Table& closure, int row);
// The detail of the closure view row into cloDetail, computed with the settings. False when the
// row has fewer than three points.
bool showLoopDetail(TGPSDM& dm, int closureRow, const TcheckSettings& s);

// The vector of side k (0-based: point k to point k+1, the last to the first) of the loop in
// that session, from the table of the mode, either orientation; what a click on a session cell
// of the detail shows.
std::optional<coor_3> loopSideVector(const TGPSDM& dm, const std::vector<std::string>& pnts,
                                     int side, const std::string& sessn, bool is3D);

// "删除" with "结果中的": deletes the closure rows within their limits ("合格项": tor empty or
// "合限") or beyond them ("不合格项"). Returns the rows deleted.
int deleteClosureRows(Table& closure, bool qualified);

struct TloopSummary {
  double w[3] = {0, 0, 0}, ws = 0, s = 0;  // mm, m
  double dx = 0, ds = 0;                   // tolerances, mm
  double ppm = 0;
  std::string tor;
  int combo = -1;  // the combination shown
};
TloopSummary loopSummary(const TloopClosure& c, const TcheckSettings& s);

struct TloopStats {
  int n = 0;
  int counts[4][4] = {};  // Wx, Wy, Wz, Ws × interval
  int over = 0;           // loops whose tor is neither empty nor "合限"
  // closstatic rows: quantity, then count + "(" + percent + "%)" per interval.
  std::vector<std::vector<std::string>> rows(bool is3D) const;
};
// The intervals of the closure rows, σ being the row's tolerance divided by the factor the
// tolerance carries (K_async when asynchronous loops are kept, otherwise 1/K_sync).
TloopStats loopStats(const std::vector<TloopSummary>& rows, const TcheckSettings& s);

struct TloopResult {
  std::vector<TloopClosure> loops;  // the loops kept, in the order of ADO_closure
  std::vector<TloopSummary> summaries;
  TloopStats stats;
  int incomplete = 0;
  TStrings report;
  TStrings red;
};
// The loop check of the window's "检查": turns the baselines to name order, searches the loops
// when asked (or when closure is empty), computes every loop, fills closure and closstatic
// (emptied when `clearStats`) and leaves the detail of the first loop in cloDetail.
TloopResult loopCheck(TGPSDM& dm, const TcheckSettings& s, bool clearStats = true);

// ---- report fragments and exports ------------------------------------------------------------

// "重复基线检查" and "闭合环检查" under `parent`.
void repeatXml(TXmlHelper& x, pugi::xml_node parent, const TrptResult& r);
void loopXml(TXmlHelper& x, pugi::xml_node parent, const TloopResult& r, const TcheckSettings& s);

// "All details": every rptLine row's detail (from the three-dimensional table) or every closure
// row's detail, each appended to the next sheet or to the document. Returns the groups written.
int exportRepeatDetails(TGPSDM& dm, const TcheckSettings& s, office::TSpreadsheetSink& sink);
int exportRepeatDetails(TGPSDM& dm, const TcheckSettings& s, office::TDocumentSink& sink);
int exportLoopDetails(TGPSDM& dm, const TcheckSettings& s, office::TSpreadsheetSink& sink);
int exportLoopDetails(TGPSDM& dm, const TcheckSettings& s, office::TDocumentSink& sink);

}  // namespace kvt
