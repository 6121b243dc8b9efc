/*
 * Shows the scattered-point table in a grid under three buttons. scatterEdited rebuilds the table
 * from the survey profile rows and runs scatteredQuery, which writes each point's offset s,
 * chainage text chn and nearest-design value a. takeScattered then reads H, s and a back and
 * writes them as numbered survey rows into ADO_SCal, so it relies on a query having run first.
 */
#include "tunnel/ui/tp_form_parts.h"
#include "tunnel/ui/tp_main_form.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "shell/ui/table_grid.h"
#include "shell/ui/widget_kit.h"

namespace kvt::tunnel {

QWidget* Ttpmainform::buildScatterPage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  auto* h = new QHBoxLayout;
  for (const char* id : {"tp.scatter", "tp.scatterQuery", "tp.scatterTake"})
    h->addWidget(kit.button(QString::fromUtf8(id)));
  h->addStretch(1);
  v->addLayout(h);
  v->addWidget(makeGrid(dm_.ADO_scattered, QString::fromUtf8(kPageScatter)), 1);
  return w;
}

void Ttpmainform::scatterEdited() {
  Table::UpdateGuard guard(dm_.ADO_scattered);
  // The table is rebuilt from scratch: each survey row becomes one stored row holding num, X, Y
  // and H, and scatteredQuery fills the rest.
  dm_.ADO_scattered.emptyTable();
  for (const TsurveyPoint& p : readSurveyRows(dm_.ADO_surveyProfile))
    dm_.ADO_scattered.appendStoredRow(
        {Value(static_cast<std::int64_t>(p.num)), Value(p.X), Value(p.Y), Value(p.H)});
  scatteredQuery();
}

void Ttpmainform::scatteredQuery() {
  Table& t = dm_.ADO_scattered;
  const int fX = t.fieldIndex("X"), fY = t.fieldIndex("Y"), fH = t.fieldIndex("H"),
            fs = t.fieldIndex("s"), fchn = t.fieldIndex("chn"), fa = t.fieldIndex("a");
  Table::UpdateGuard guard(t);
  for (int i = 0; i < t.storedRowCount(); ++i) {
    double x = 0, y = 0, h = 0;
    // Rows whose X, Y or H text is not a number are left untouched.
    if (!tryTxtToFloat(valueToText(t.storedValue(i, fX)), x) ||
        !tryTxtToFloat(valueToText(t.storedValue(i, fY)), y) ||
        !tryTxtToFloat(valueToText(t.storedValue(i, fH)), h))
      continue;
    const auto st = chainReverse(dm_.elmRows(), coor_2{x, y});
    // A point that does not project onto the road gets only the chn text; its s and a keep what
    // they held.
    if (!st) {
      t.setStoredValue(i, fchn, Value(std::string("不在线路上")));
      continue;
    }
    const auto ref = dm_.queryRoadCoor(st->chainage, 0);
    const auto elev = dm_.queryRoadHeight(st->chainage);
    auto design = dm_.designFor(st->chainage, analyseOptions().directDesign);
    if (!ref || !elev || !design) continue;
    TsurveyPoints one(1);
    one[0].X = x;
    one[0].Y = y;
    one[0].H = h;
    // A one-point section lets sectionToOffsets turn X, Y into the offset S from the reference
    // point along bearing ref->b.
    sectionToOffsets(one, {ref->x, ref->y, ref->b});
    buildDesignSection(*design, *elev);
    const auto n = nearestDesignElement(*design, {h, one[0].S});
    // Values are rounded to 3 decimals; a is written only when a nearest design element exists.
    t.setStoredValue(i, fs, Value(roundTo(3, one[0].S)));
    t.setStoredValue(i, fchn, Value(dm_.chainageOuter(st->chainage).value_or(std::string())));
    if (n) t.setStoredValue(i, fa, Value(roundTo(3, n->value)));
  }
}

void Ttpmainform::takeScattered() {
  TsurveyPoints pts;
  const Table& t = dm_.ADO_scattered;
  for (int i = 0; i < t.storedRowCount(); ++i) {
    TsurveyPoint p;
    // Points are numbered 1..n by row order, not taken from num; fields that do not parse keep the
    // TsurveyPoint defaults.
    p.num = i + 1;
    double v = 0;
    if (tryTxtToFloat(valueToText(t.storedValue(i, t.fieldIndex("H"))), v)) p.H = v;
    if (tryTxtToFloat(valueToText(t.storedValue(i, t.fieldIndex("s"))), v)) p.S = v;
    if (tryTxtToFloat(valueToText(t.storedValue(i, t.fieldIndex("a"))), v)) p.a = v;
    pts.push_back(p);
  }
  writeSurveyRows(dm_.ADO_SCal, pts);
}

}  // namespace kvt::tunnel
