// Repeat-baseline and loop-closure checks on small synthetic networks whose closures, tolerances
// and loops are worked out by hand.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundations/numtext.h"
#include "gnss/gps_checks.h"
#include "office/office_sink.h"
#include "storage/xml_helper.h"

namespace kvt {
namespace {

using P3 = std::array<double, 3>;

void addVct(TGPSDM& dm, const std::string& a, const std::string& b, const P3& d,
            const std::string& sessn) {
  TvctRow r;
  r.this_ = a;
  r.that = b;
  for (int i = 0; i < 3; ++i) r.d[i] = d[static_cast<std::size_t>(i)];
  r.sessn = sessn;
  dm.appendVct(r);
}

void add2d(TGPSDM& dm, const std::string& a, const std::string& b, double dx, double dy,
           const std::string& sessn) {
  dm.ado_vct2d.appendStoredRow({std::int64_t{dm.ado_vct2d.storedRowCount() + 1}, a, b, dx, dy,
                                std::hypot(dx, dy), 0.0, 0.0, 0.0, sessn});
}

// A Pythagorean triangle: |AB| = 5000 m, |BC| = 12000 m, |CA| = 13000 m.
const P3 kA{0, 0, 0}, kB{3000, 4000, 0}, kC{3000, 4000, 12000};
P3 diff(const P3& from, const P3& to) {
  return {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
}
P3 plus(P3 v, const P3& mm) {
  for (int i = 0; i < 3; ++i)
    v[static_cast<std::size_t>(i)] += mm[static_cast<std::size_t>(i)] / 1000.0;
  return v;
}

// Two sessions a side, misclosures planted: A→B in S2 +3 mm dx, B→C in S2 +5 mm dy, C→A in S1
// +50 mm dz (stored from C, so turned round to A→C before the loops are summed). The exact
// vector of every side comes first: the loop error is that of the exact lengths.
void plantedTriangle(TGPSDM& dm) {
  addVct(dm, "A", "B", diff(kA, kB), "S1");
  addVct(dm, "A", "B", plus(diff(kA, kB), {3, 0, 0}), "S2");
  addVct(dm, "B", "C", diff(kB, kC), "S1");
  addVct(dm, "B", "C", plus(diff(kB, kC), {0, 5, 0}), "S2");
  addVct(dm, "C", "A", diff(kC, kA), "S2");
  addVct(dm, "C", "A", plus(diff(kC, kA), {0, 0, 50}), "S1");
}

const std::vector<std::string> kTri{"A", "B", "C"};

bool hasLineWith(const TStrings& lines, const std::string& text) {
  for (const std::string& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

TEST(GpsChecksChord, BothForms) {
  TcheckSettings s;
  s.a = 5;
  s.b = 1;
  EXPECT_NEAR(chordError(s, 12000), 13.0, 1e-12);  // √(25 + 144)
  s.chordForm = 1;
  EXPECT_NEAR(chordError(s, 12000), 17.0, 1e-12);  // 5 + 12
}

TEST(GpsChecksLoops, ExactTriangleClosesToZero) {
  TGPSDM dm;
  addVct(dm, "A", "B", diff(kA, kB), "S1");
  addVct(dm, "B", "C", diff(kB, kC), "S1");
  addVct(dm, "A", "C", diff(kA, kC), "S1");
  TcheckSettings s;
  const TloopResult r = loopCheck(dm, s);
  ASSERT_EQ(r.loops.size(), 1u);
  ASSERT_EQ(r.loops[0].combos.size(), 1u);
  const TloopCombo& k = r.loops[0].combos[0];
  EXPECT_TRUE(k.sync);
  for (double w : k.w) EXPECT_NEAR(w, 0.0, 1e-6);
  EXPECT_NEAR(k.ws, 0.0, 1e-6);
  EXPECT_NEAR(k.s, 30000.0, 1e-6);
  EXPECT_EQ(comboTor(k), "(    )");
  EXPECT_EQ(dm.ADO_closure.rowCount(), 1);
  EXPECT_TRUE(r.red.empty());

  // Only asynchronous loops kept: the single synchronous combination goes, and the loop row too.
  s.keepSync = false;
  const TloopResult none = loopCheck(dm, s);
  EXPECT_TRUE(none.loops.empty());
  EXPECT_EQ(dm.ADO_closure.rowCount(), 0);
}

TEST(GpsChecksLoops, PlantedMisclosuresPerSessionCombination) {
  TGPSDM dm;
  plantedTriangle(dm);
  TcheckSettings s;  // a 5 mm, b 1 ppm, K_sync 5, K_async 2
  const TloopResult r = loopCheck(dm, s);
  ASSERT_EQ(r.loops.size(), 1u);
  const TloopClosure& c = r.loops[0];
  EXPECT_EQ(c.pnts, kTri);
  ASSERT_EQ(c.combos.size(), 8u);
  int sync = 0;
  for (const TloopCombo& k : c.combos) {
    ASSERT_EQ(k.sessns.size(), 3u);
    sync += k.sync;
    // The closure is the sum of what was planted in the sessions chosen.
    const P3 expect{k.sessns[0] == "S2" ? 3.0 : 0.0, k.sessns[1] == "S2" ? 5.0 : 0.0,
                    k.sessns[2] == "S1" ? 50.0 : 0.0};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(k.w[i], expect[static_cast<std::size_t>(i)], 1e-6);
    EXPECT_NEAR(k.ws,
                std::sqrt(expect[0] * expect[0] + expect[1] * expect[1] + expect[2] * expect[2]),
                1e-6);
  }
  EXPECT_EQ(sync, 2);

  // Tolerances in closed form: σ² = (25 + 5²) + (25 + 12²) + (25 + 13²) = 413 mm².
  const double sigma = std::sqrt(413.0);
  EXPECT_NEAR(c.sigma, sigma, 1e-6);
  EXPECT_NEAR(c.tol[0], sigma / 5, 1e-6);
  EXPECT_NEAR(c.tol[1], std::sqrt(3.0) * sigma / 5, 1e-6);
  EXPECT_NEAR(c.tol[2], 2 * sigma, 1e-6);
  EXPECT_NEAR(c.tol[3], std::sqrt(3.0) * 2 * sigma, 1e-6);

  // Verdicts: σ/5 = 4.06 mm, 2σ = 40.6 mm.
  std::map<std::string, std::string> tor;
  for (const TloopCombo& k : c.combos) tor[k.sessns[0] + k.sessns[1] + k.sessns[2]] = comboTor(k);
  EXPECT_EQ(tor["S1S1S1"], "(  zS)");  // synchronous, 50 mm in z
  EXPECT_EQ(tor["S2S2S2"], "( y  )");  // synchronous, 5 mm > 4.06, |w| = 5.83 < 7.04
  EXPECT_EQ(tor["S1S1S2"], "(    )");  // asynchronous and exact
  EXPECT_EQ(tor["S2S2S1"], "(  z )");  // asynchronous, 50 > 40.6, |w| = 50.3 < 70.4
  EXPECT_EQ(c.headerTor(), "xX");
  EXPECT_EQ(r.red, TStrings{"闭合环分量或全长超限1个"});

  // The detail: header first, then the combinations by ws ascending.
  const Table& d = dm.ADO_cloDetail;
  ASSERT_EQ(d.rowCount(), 9);
  EXPECT_EQ(d.cellText(0, d.fieldIndex("num")), "0");
  EXPECT_EQ(d.cellText(0, d.fieldIndex("s1")), "A");
  EXPECT_EQ(d.cellText(0, d.fieldIndex("tor")), "xX");
  int asyncRows = 0;
  for (int i = 1; i < 9; ++i) asyncRows += d.cellText(i, d.fieldIndex("LoopType")) == "异步环";
  EXPECT_EQ(asyncRows, 6);

  // Summary: the asynchronous tolerances, ws of the largest combination in ascending order.
  const Table& clo = dm.ADO_closure;
  EXPECT_NEAR(std::get<double>(clo.cell(0, "dx")), 2 * sigma, 1e-6);
  EXPECT_NEAR(std::get<double>(clo.cell(0, "ws")), std::sqrt(9.0 + 25.0 + 2500.0), 1e-6);
  EXPECT_EQ(clo.cellText(0, clo.fieldIndex("tor")), "xX");
  EXPECT_NEAR(std::get<double>(clo.cell(0, "ppm")),
              roundTo(1, std::sqrt(2534.0) / 30000.0 * 1000.0), 1e-9);

  // Only one kind kept.
  s.keepAsync = false;
  EXPECT_EQ(loopCheck(dm, s).loops[0].combos.size(), 2u);
  s.keepAsync = true;
  s.keepSync = false;
  EXPECT_EQ(loopCheck(dm, s).loops[0].combos.size(), 6u);
}

TEST(GpsChecksLoops, OnePerturbedComponentShowsInExactlyTheLoopsThatContainIt) {
  // A square with both diagonals: four triangles; the diagonal B-D lies in ABD and BCD.
  TGPSDM dm;
  const std::map<std::string, P3> pos{
      {"A", {0, 0, 0}}, {"B", {1000, 0, 10}}, {"C", {1000, 1000, 20}}, {"D", {0, 1000, 30}}};
  for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{
           {"A", "B"}, {"B", "C"}, {"C", "D"}, {"A", "D"}, {"A", "C"}, {"B", "D"}}) {
    P3 v = diff(pos.at(a), pos.at(b));
    if (a == "B" && b == "D") v = plus(v, {0, 7, 0});
    addVct(dm, a, b, v, "S1");
  }
  TcheckSettings s;
  const TloopResult r = loopCheck(dm, s);
  ASSERT_EQ(r.loops.size(), 4u);  // ABC, ABD, ACD, BCD
  for (const TloopClosure& c : r.loops) {
    const bool hasBD = std::find(c.pnts.begin(), c.pnts.end(), "B") != c.pnts.end() &&
                       std::find(c.pnts.begin(), c.pnts.end(), "D") != c.pnts.end();
    ASSERT_EQ(c.combos.size(), 1u);
    // B→D is walked forwards in A-B-D (+7 mm) and backwards in B-C-D (-7 mm).
    EXPECT_NEAR(std::fabs(c.combos[0].w[1]), hasBD ? 7.0 : 0.0, 1e-6)
        << c.pnts[0] << c.pnts[1] << c.pnts[2];
    EXPECT_NEAR(c.combos[0].w[0], 0.0, 1e-6);
    EXPECT_NEAR(c.combos[0].w[2], 0.0, 1e-6);
  }
}

TEST(GpsChecksLoops, SearchCountsOfCompleteGraphsAndNameOrder) {
  // In a complete graph of P points every set of n points is one loop: C(P, n).
  const int P = 6;
  const std::vector<std::vector<bool>> all(P, std::vector<bool>(P, true));
  const int expect[7] = {0, 0, 0, 20, 15, 6, 1};
  for (int n = 3; n <= 6; ++n)
    EXPECT_EQ(searchLoopIndexes(P, n, all).size(), static_cast<std::size_t>(expect[n])) << n;
  EXPECT_TRUE(searchLoopIndexes(2, 3, all).empty());

  // P1-P3, P3-P2, P2-P4, P4-P1: a four-sided loop whose points in name order are not joined
  // side by side is not found.
  TGPSDM dm;
  addVct(dm, "P1", "P3", {1, 0, 0}, "S1");
  addVct(dm, "P3", "P2", {1, 0, 0}, "S1");
  addVct(dm, "P2", "P4", {1, 0, 0}, "S1");
  addVct(dm, "P4", "P1", {1, 0, 0}, "S1");
  EXPECT_TRUE(searchLoops(dm.ADO_vct, 4).empty());
  EXPECT_TRUE(searchLoops(dm.ADO_vct, 3).empty());
  // Joined in name order it is found, once, with its points in name order.
  addVct(dm, "P1", "P2", {1, 0, 0}, "S1");
  addVct(dm, "P3", "P4", {1, 0, 0}, "S1");
  const auto four = searchLoops(dm.ADO_vct, 4);
  ASSERT_EQ(four.size(), 1u);
  EXPECT_EQ(four[0], (std::vector<std::string>{"P1", "P2", "P3", "P4"}));
  // Triangles: P1P2P3 (P1-P2, P2-P3, P3-P1), P1P2P4, P1P3P4, P2P3P4.
  EXPECT_EQ(searchLoops(dm.ADO_vct, 3).size(), 4u);
}

TEST(GpsChecksLoops, PlaneModeLeavesOutCombinationsWithAMissingSide) {
  TGPSDM dm;
  plantedTriangle(dm);
  // The two-dimensional table lacks C-A in S2: the combinations that use it are incomplete.
  add2d(dm, "A", "B", 3000, 4000, "S1");
  add2d(dm, "A", "B", 3000.003, 4000, "S2");
  add2d(dm, "B", "C", 0, 12000, "S1");
  add2d(dm, "B", "C", 0, 12000.005, "S2");
  add2d(dm, "A", "C", 3000, 16000, "S1");
  TcheckSettings s;
  s.planeMode = true;
  const TloopResult r = loopCheck(dm, s);
  ASSERT_EQ(r.loops.size(), 1u);
  const TloopClosure& c = r.loops[0];
  EXPECT_EQ(c.incomplete, 4);
  ASSERT_EQ(c.combos.size(), 4u);
  for (const TloopCombo& k : c.combos) {
    EXPECT_EQ(k.sessns[2], "S1");
    EXPECT_NEAR(k.w[0], k.sessns[0] == "S2" ? 3.0 : 0.0, 1e-6);
    EXPECT_NEAR(k.w[1], k.sessns[1] == "S2" ? 5.0 : 0.0, 1e-6);
    EXPECT_EQ(k.w[2], 0.0);
  }
  EXPECT_TRUE(hasLineWith(r.report, "有4个时段组合缺少平面基线"));
  // No wz column value in plane mode.
  EXPECT_TRUE(isNull(dm.ADO_closure.cell(0, "wz")));
}

TEST(GpsChecksLoops, DetailSortKeepsTheHeaderFirst) {
  TGPSDM dm;
  plantedTriangle(dm);
  for (int col = 0; col < 4; ++col)
    for (bool desc : {false, true}) {
      TcheckSettings s;
      s.sortColumn = col;
      s.descending = desc;
      loopCheck(dm, s);
      const Table& d = dm.ADO_cloDetail;
      ASSERT_EQ(d.rowCount(), 9);
      EXPECT_EQ(d.cellText(0, d.fieldIndex("num")), "0") << col << desc;
      const char* f = col == 0 ? "wx" : col == 1 ? "wy" : col == 2 ? "wz" : "ws";
      for (int i = 2; i < 9; ++i) {
        const double a = std::get<double>(d.cell(i - 1, f)), b = std::get<double>(d.cell(i, f));
        EXPECT_TRUE(desc ? a >= b : a <= b) << f << " row " << i;
      }
    }
}

TEST(GpsChecksLoops, StatisticsDivideByTheFactorUsed) {
  // σ = 10 mm: synchronous tolerance σ/5 = 2 mm, asynchronous 2σ = 20 mm.
  TloopSummary m;
  m.w[0] = 15;  // within 2σ
  m.w[1] = 5;   // within σ
  m.w[2] = 25;  // within 3σ
  m.ws = 40;    // √3σ = 17.32: beyond 2·17.32, within 3·17.32
  TcheckSettings s;
  s.keepAsync = false;
  m.dx = 10 / s.kSync;
  m.ds = std::sqrt(3.0) * 10 / s.kSync;
  const TloopStats st = loopStats({m}, s);
  EXPECT_EQ(st.counts[0][1], 1);
  EXPECT_EQ(st.counts[1][0], 1);
  EXPECT_EQ(st.counts[2][2], 1);
  EXPECT_EQ(st.counts[3][2], 1);
  s.keepAsync = true;
  m.dx = 10 * s.kAsync;
  m.ds = std::sqrt(3.0) * 10 * s.kAsync;
  const TloopStats st2 = loopStats({m}, s);
  EXPECT_EQ(st2.counts[0][1], 1);
  EXPECT_EQ(st2.counts[3][2], 1);
  EXPECT_EQ(st2.rows(true)[0],
            (std::vector<std::string>{"Wx", "0(0.0%)", "1(100.0%)", "0(0.0%)", "0(0.0%)"}));
  EXPECT_EQ(st2.rows(false).size(), 3u);
}

TEST(GpsChecksLoops, DeleteQualifiedOrNotAlsoWhenWithinShowsItsWord) {
  // Two triangles: A-B-C with 50 mm planted, B-C-D exact; "显示合限" writes "合限" in the good one.
  TGPSDM dm;
  plantedTriangle(dm);
  addVct(dm, "B", "D", {10, 0, 0}, "S1");
  addVct(dm, "C", "D", diff(kC, {3010, 4000, 0}), "S1");
  TcheckSettings s;
  s.showOk = true;
  loopCheck(dm, s);
  Table& clo = dm.ADO_closure;
  ASSERT_EQ(clo.rowCount(), 2);
  EXPECT_EQ(clo.cellText(1, clo.fieldIndex("tor")), "合限");
  // The exact loop is the qualified one whatever its tor shows.
  EXPECT_EQ(deleteClosureRows(clo, true), 1);
  ASSERT_EQ(clo.rowCount(), 1);
  EXPECT_EQ(clo.cellText(0, clo.fieldIndex("tor")), "xX");
  EXPECT_EQ(deleteClosureRows(clo, true), 0);
  EXPECT_EQ(deleteClosureRows(clo, false), 1);
}

TEST(GpsChecksLoops, RowClickDetailHintsAndSideCount) {
  TGPSDM dm;
  plantedTriangle(dm);
  TcheckSettings s;
  s.loopSides = 9;  // a typed value beyond the six columns is held at six: no loop of six here
  EXPECT_TRUE(loopCheck(dm, s).loops.empty());
  s.loopSides = 3;
  s.maxCombinations = 7;  // eight combinations: the loop is left out and reported
  const TloopResult capped = loopCheck(dm, s);
  EXPECT_TRUE(capped.loops.empty());
  EXPECT_TRUE(hasLineWith(capped.report, "闭合环 A-B-C 的时段组合有8个，超过7个，未计算"));
  s.maxCombinations = 8;
  s.keepSync = false;
  loopCheck(dm, s);
  dm.ADO_cloDetail.emptyTable();
  ASSERT_TRUE(showLoopDetail(dm, 0, s));
  EXPECT_EQ(dm.ADO_cloDetail.rowCount(), 7);  // header and six asynchronous combinations
  EXPECT_FALSE(showLoopDetail(dm, 5, s));
  // The third side runs from C back to A: stored as A-C, so negated.
  const auto ca = loopSideVector(dm, kTri, 2, "S1", true);
  ASSERT_TRUE(ca);
  EXPECT_NEAR(ca->z, -11999.95, 1e-9);
  EXPECT_FALSE(loopSideVector(dm, kTri, 3, "S1", true));
  EXPECT_FALSE(loopSideVector(dm, kTri, 0, "S9", true));
  EXPECT_EQ(cloDetailHint(true, "WX"), "|同步环坐标增量分量闭合差限差(mm)");
  EXPECT_EQ(cloDetailHint(true, "ws"), "|异步环弦长闭合差限差(mm)");
  EXPECT_EQ(cloDetailHint(false, "tor"),
            "|括号中的四个字符代表wx,wy,wz和ws的超限情况，为'x'时表示超限");
  EXPECT_EQ(cloDetailHint(false, "wx"), "");
  EXPECT_EQ(rptDetailHint(true, "dy"), "|分量较差限差(mm)");
  EXPECT_EQ(rptDetailHint(true, "S"), "|弦长较差限差(mm)");
  EXPECT_EQ(rptDetailHint(false, "p2"), "|时段");
  EXPECT_EQ(rptDetailHint(false, "S"), "");
}

// ---- repeats ----

// Three repeats of A-B (3000, 4000, 0): dx differs by +2 mm in "SESSION10", dy by -3 mm in "xyz1".
void threeRepeats(TGPSDM& dm) {
  addVct(dm, "A", "B", {3000, 4000, 0}, "S1");
  addVct(dm, "A", "B", {3000.002, 4000, 0}, "SESSION10");
  addVct(dm, "B", "A", {-3000, -3999.997, 0}, "xyz1");  // stored the other way round
  addVct(dm, "A", "C", {1, 1, 1}, "S1");                // measured once: no repeat
}

TEST(GpsChecksRepeat, TolerancesMarkersAndLongLabels) {
  TGPSDM dm;
  threeRepeats(dm);
  TcheckSettings s;  // a 5, b 1, K 2
  const TrptResult r = repeatCheck(dm, s);
  ASSERT_EQ(r.groups.size(), 1u);
  const TrptGroup& g = r.groups[0];
  ASSERT_EQ(g.reps.size(), 3u);
  // σ for 5000 m: √(25 + 25) mm; component √2·K·σ, chord 2√2·σ.
  const double sigma = std::sqrt(50.0);
  EXPECT_NEAR(g.compTol, std::sqrt(2.0) * 2 * sigma, 1e-9);
  EXPECT_NEAR(g.chordTol, 2 * std::sqrt(2.0) * sigma, 1e-9);
  EXPECT_NEAR(g.w[0], 2.0, 1e-6);
  EXPECT_NEAR(g.w[1], 3.0, 1e-6);
  EXPECT_NEAR(g.w[2], 0.0, 1e-6);
  // Lengths: 5000, 5000.0012, 4999.9976 m.
  EXPECT_NEAR(g.ws, (std::hypot(3000.002, 4000) - std::hypot(3000, 3999.997)) * 1000, 1e-6);
  EXPECT_EQ(g.reps[2].lengthMark, -1);
  EXPECT_EQ(g.reps[1].lengthMark, 1);
  EXPECT_EQ(rptMarkText(g.reps[2]), "最短");
  EXPECT_EQ(rptMarkText(g.reps[1]), "最长");
  // Markers stand after the whole label, whatever it holds.
  // Smallest dx and dz (the first of equal values), largest dx and dy (the last of equals).
  EXPECT_EQ(rptSessnText(g.reps[0]), "S1   x z");
  EXPECT_EQ(rptSessnText(g.reps[1]), "SESSION10XY");
  EXPECT_EQ(rptSessnText(g.reps[2]), "xyz1  yZ");
  // The summary row from the model.
  const Table& t = dm.ADO_rptLine;
  ASSERT_EQ(t.rowCount(), 1);
  EXPECT_EQ(t.cellText(0, t.fieldIndex("s2")), "SESSION10");
  EXPECT_EQ(t.cellText(0, t.fieldIndex("s3")), "xyz1");
  EXPECT_TRUE(t.cellText(0, t.fieldIndex("s4")).empty());
  EXPECT_NEAR(std::get<double>(t.cell(0, "wx")), 2.0, 1e-6);
  EXPECT_NEAR(std::get<double>(t.cell(0, "ds")), g.chordTol, 1e-9);
  EXPECT_EQ(t.cellText(0, t.fieldIndex("tor")), "");  // within, "显示超限" off
  // Detail: header with the tolerances, then the repeats numbered.
  const Table& d = dm.ADO_rptDetail;
  ASSERT_EQ(d.rowCount(), 4);
  EXPECT_EQ(d.cellText(0, d.fieldIndex("p1")), "A");
  EXPECT_NEAR(std::get<double>(d.cell(0, "dy")), g.compTol, 1e-9);
  EXPECT_NEAR(std::get<double>(d.cell(0, "S")), g.chordTol, 1e-9);
  EXPECT_EQ(d.cellText(3, d.fieldIndex("num")), "3");
  EXPECT_EQ(d.cellText(3, d.fieldIndex("p2")), "xyz1  yZ");
  EXPECT_EQ(r.report.back(), "共有1条,其中 1条,占100.0%,0条,占0.0%,全部合限");
}

TEST(GpsChecksRepeat, TorTexts) {
  TrptGroup g;
  g.chordTol = 10;
  g.reps.resize(2);
  struct Case {
    double ws;
    bool showOver, diagnose, deviation;
    const char* tor;
  } cases[] = {{11, false, false, false, "×"}, {11, true, false, false, "超限"},
               {9, true, true, true, "合限"},  {9, false, true, true, "?"},
               {9, false, false, true, ""},    {9, false, true, false, ""}};
  for (const Case& c : cases) {
    g.ws = c.ws;
    g.reps[0].deviates[3] = c.deviation;
    TcheckSettings s;
    s.showOver = c.showOver;
    s.diagnose = c.diagnose;
    EXPECT_EQ(rptTorText(g, s), c.tor) << c.ws << c.showOver << c.diagnose << c.deviation;
  }
}

TEST(GpsChecksRepeat, SessionCellsAndCount) {
  TGPSDM dm;
  for (int i = 1; i <= 8; ++i) addVct(dm, "A", "B", {100, 0, 0}, "S" + std::to_string(i));
  addVct(dm, "C", "D", {100, 0, 0}, "S1");
  addVct(dm, "C", "D", {100, 0, 0}, "S2");
  addVct(dm, "C", "D", {100, 0, 0}, "S3");
  TcheckSettings s;
  repeatCheck(dm, s);
  const Table& t = dm.ADO_rptLine;
  ASSERT_EQ(t.rowCount(), 2);
  EXPECT_EQ(t.cellText(0, t.fieldIndex("s6")), "S6(共8条)");
  EXPECT_EQ(t.cellText(1, t.fieldIndex("s3")), "S3");
  EXPECT_TRUE(t.cellText(1, t.fieldIndex("s4")).empty());
}

TEST(GpsChecksRepeat, StatisticsGroupsAreDisjoint) {
  // Groups with ws at 0.5·ds, exactly ds/2, 0.75·ds, exactly ds and beyond it.
  std::vector<TrptGroup> groups;
  for (double f : {0.25, 0.5, 0.75, 1.0, 1.5}) {
    TrptGroup g;
    g.chordTol = 8;
    g.ws = f * 8;
    groups.push_back(g);
  }
  const TrptStats st = repeatStats(groups);
  EXPECT_EQ(st.inner, 2);
  EXPECT_EQ(st.middle, 2);
  EXPECT_EQ(st.over, 1);
  EXPECT_EQ(st.line(), "共有5条,其中 2条,占40.0%,2条,占40.0%,超限1条,占20.0%");
  EXPECT_EQ(st.copyText(), "重复边" + st.line());
}

TEST(GpsChecksRepeat, MedianDiagnosis) {
  TGPSDM dm;
  // σ = 5 mm (b = 0), component tolerance √2·2·5 = 14.1 mm; one repeat 100 mm off in dx.
  for (double dx : {0.0, 0.001, 0.002, 0.100})
    addVct(dm, "A", "B", {1000 + dx, 0, 0}, "S" + std::to_string(static_cast<int>(dx * 1000)));
  TcheckSettings s;
  s.b = 0;
  s.diagnose = true;
  const TrptResult r = repeatCheck(dm, s);
  ASSERT_EQ(r.groups.size(), 1u);
  std::vector<std::string> health;
  for (const TrptRepeat& p : r.groups[0].reps) health.push_back(p.health);
  EXPECT_EQ(health, (std::vector<std::string>{"", "", "", "X"}));
  // The mean is pulled 25 mm off: every dx and length stands off it by more than K·σ = 10 mm.
  EXPECT_EQ(rptMarkText(r.groups[0].reps[3]), "最长   x  s");
  EXPECT_EQ(rptMarkText(r.groups[0].reps[1]), "     x  s");
  EXPECT_EQ(dm.ADO_rptLine.cellText(0, dm.ADO_rptLine.fieldIndex("tor")), "×");
  EXPECT_EQ(r.red, TStrings{"重复边有超限！"});
}

TEST(GpsChecksRepeat, PlaneModeUsesTheTwoDimensionalTable) {
  TGPSDM dm;
  add2d(dm, "A", "B", 3000, 4000, "S1");
  add2d(dm, "B", "A", -3000.004, -4000, "S2");  // turned round to A-B
  TcheckSettings s;
  s.planeMode = true;
  const TrptResult r = repeatCheck(dm, s);
  ASSERT_EQ(r.groups.size(), 1u);
  EXPECT_FALSE(r.groups[0].is3D);
  EXPECT_NEAR(r.groups[0].w[0], 4.0, 1e-6);
  EXPECT_TRUE(isNull(dm.ADO_rptLine.cell(0, "wz")));
  EXPECT_TRUE(isNull(dm.ADO_rptDetail.cell(1, "dz")));
  EXPECT_EQ(rptSessnText(r.groups[0].reps[0]),
            "S1   xy");  // equal dy: first smallest, last largest
  EXPECT_EQ(rptSessnText(r.groups[0].reps[1]), "S2   XY");
}

TEST(GpsChecksRepeat, WithoutSearchingTheRowsAlreadyThereAreReused) {
  TGPSDM dm;
  plantedTriangle(dm);
  TcheckSettings s;
  repeatCheck(dm, s);
  loopCheck(dm, s);
  ASSERT_EQ(dm.ADO_rptLine.rowCount(), 3);
  // The user deletes the first repeat row and the loop row; checking again without searching
  // keeps them deleted (an emptied table is searched again).
  dm.ADO_rptLine.moveTo(0);
  dm.ADO_rptLine.deleteRow();
  s.searchRepeats = false;
  const TrptResult r = repeatCheck(dm, s);
  ASSERT_EQ(r.groups.size(), 2u);
  EXPECT_EQ(r.groups[0].p1 + r.groups[0].p2, "AC");
  EXPECT_EQ(dm.ADO_rptLine.cellText(0, dm.ADO_rptLine.fieldIndex("num")), "1");
  dm.ADO_closure.moveTo(0);
  dm.ADO_closure.deleteRow();
  s.searchLoops = false;
  EXPECT_EQ(loopCheck(dm, s).loops.size(), 1u);
}

// ---- report fragments and exports ----

TEST(GpsChecksReport, XmlFragments) {
  TGPSDM dm;
  plantedTriangle(dm);
  TcheckSettings s;
  const TrptResult rr = repeatCheck(dm, s);
  const TloopResult lr = loopCheck(dm, s);
  TXmlHelper x("report");
  repeatXml(x, x.root(), rr);
  loopXml(x, x.root(), lr, s);
  const TXmlHelper back = TXmlHelper::fromText(x.xml());
  const pugi::xml_node rep = back.root().child("重复基线检查");
  EXPECT_STREQ(rep.child("重复边数量").text().get(), "3");  // A-B, B-C, A-C (turned) have repeats
  EXPECT_STREQ(rep.child("重复边").child("起点").text().get(), "A");
  EXPECT_STREQ(rep.child("重复边").child("限差mm").next_sibling("限差mm").child("分量限差").name(),
               "分量限差");
  const pugi::xml_node loop = back.root().child("闭合环检查");
  EXPECT_STREQ(loop.child("闭合环检查详情").child("rec").child("环线点").text().get(), "A-B-C");
  int sync = 0, async = 0;
  for (pugi::xml_node n : loop.child("环").children()) {
    sync += std::string(n.name()) == "同步环";
    async += std::string(n.name()) == "异步环";
  }
  EXPECT_EQ(sync, 2);
  EXPECT_EQ(async, 6);
  EXPECT_STREQ(loop.child("环").child("限差").child("单位").text().get(), "mm");
  EXPECT_STREQ(loop.child("闭合差统计").child("闭合差区间").child("区间1").text().get(), "0≤w≤1σ");
  EXPECT_STREQ(loop.child("分量或全长超限数量").text().get(), "1");
  EXPECT_TRUE(loop.child("闭合差统计").child("wz分布"));
}

TEST(GpsChecksReport, AllDetailsToTheSpreadsheet) {
  TGPSDM dm;
  plantedTriangle(dm);
  TcheckSettings s;
  repeatCheck(dm, s);
  loopCheck(dm, s);
  office::TWorkbook book;
  EXPECT_EQ(exportRepeatDetails(dm, s, book), 3);
  EXPECT_EQ(exportLoopDetails(dm, s, book), 1);
  ASSERT_EQ(book.sheetCount(), 4);
  const office::TSheet& loops = book.sheets()[3];
  EXPECT_EQ(loops.name, "A-B-C");
  // Title row, the header row (num 0) first, then eight combinations.
  EXPECT_EQ(std::get<std::string>(loops.cells.at({0, 0}).value), "序");
  EXPECT_EQ(std::get<double>(loops.cells.at({1, 0}).value), 0.0);
  EXPECT_TRUE(loops.cells.count({9, 1}));
  EXPECT_FALSE(loops.cells.count({10, 1}));
  office::TDocument doc;
  EXPECT_EQ(exportRepeatDetails(dm, s, doc), 3);

  // Written as .xlsx and read back by an independent reader when there is one.
  const std::string path =
      (std::filesystem::temp_directory_path() / "kvt_gnss_checks_details.xlsx").string();
  office::writeXlsx(book, path);
  const std::string cmd =
      "/usr/bin/python3 -c \"import openpyxl,sys; wb=openpyxl.load_workbook(sys.argv[1]); "
      "ws=wb.worksheets[3]; print(len(wb.worksheets), ws.title, ws.cell(1,1).value, "
      "ws.cell(2,1).value, ws.max_row)\" " +
      path + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[256] = {0};
  const bool got = fgets(buf, sizeof buf, p) != nullptr;
  pclose(p);
  std::filesystem::remove(path);
  if (!got) GTEST_SKIP() << "python3-openpyxl not available";
  EXPECT_EQ(std::string(buf), "4 A-B-C 序 0 10\n");
}

}  // namespace
}  // namespace kvt
