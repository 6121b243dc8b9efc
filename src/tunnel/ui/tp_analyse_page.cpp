/*
 * Builds the analysis page and runs the comparison of a measured section with its design section.
 * Each comparison, whether from compareProfile, analyseEdited or chooseDesign, ends in
 * showSection. showSection keeps the result in current_ and fills the read-only boxes and the
 * view; compareProfile later reuses the points and the exact elevation held there. While "指定设计断面"
 * is checked, each comparison passes chosenDesign_, which chooseDesign sets from a double-clicked
 * file of the work folder. Pointer moves over the view feed pointerOnAnalysis, which writes each
 * grid point's distance into Y and marks the nearest point.
 */
#include "tunnel/ui/tp_form_parts.h"
#include "tunnel/ui/tp_main_form.h"

#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "shell/ui/table_grid.h"
#include "shell/ui/widget_kit.h"

namespace kvt::tunnel {

QWidget* Ttpmainform::buildAnalysePage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  auto* h = new QHBoxLayout;
  auto* form = new QFormLayout;
  using Kit = kvt::shell::TWidgetKit;
  Kit::field(form, QStringLiteral("断面里程"), sectionChainageEdit_ = makeEdit());
  Kit::field(form, QStringLiteral("设计标高"), designLevelEdit_ = makeEdit(),
             QStringLiteral("当前断面高程"));
  h->addLayout(form);
  auto* info = new QGroupBox(QStringLiteral("超欠信息(超挖为负值,欠挖为正值)"), w);
  auto* g = new QFormLayout(info);
  // Each caption is paired with the member to fill, so one loop makes the six result boxes; they
  // are read-only because only showSection writes them.
  for (auto [caption, box] :
       {std::pair{"超挖面积(平米)", &overAreaEdit_}, std::pair{"欠挖面积(平米)", &underAreaEdit_},
        std::pair{"最大超挖(m)", &maxOverEdit_}, std::pair{"最大欠挖(m)", &maxUnderEdit_},
        std::pair{"平均超挖(m)", &meanOverEdit_}, std::pair{"平均欠挖(m)", &meanUnderEdit_}}) {
    *box = makeEdit();
    (*box)->setReadOnly(true);
    Kit::field(g, QString::fromUtf8(caption), *box);
  }
  h->addWidget(info);
  auto* bv = new QVBoxLayout;
  bv->addWidget(kit.button(QStringLiteral("tp.analyseRefresh")));
  bv->addWidget(kit.button(QStringLiteral("tp.analyseCad")));
  bv->addWidget(syncCheck_ = makeCheck(QStringLiteral("图形数据同步显示")));
  bv->addWidget(chooseDesignCheck_ = makeCheck(QStringLiteral("指定设计断面")));
  bv->addWidget(trackPointCheck_ = makeCheck(QStringLiteral("跟踪最近实测断面点")));
  bv->addStretch(1);
  h->addLayout(bv);
  auto* choices = new QGroupBox(QStringLiteral("可选设计断面"), w);
  auto* cl = new QVBoxLayout(choices);
  designChoices_ = new QListWidget(choices);
  designChoices_->setToolTip(QStringLiteral("双击选择设计断面文件名"));
  cl->addWidget(designChoices_);
  choices->setVisible(false);
  h->addWidget(choices);
  // The list is refilled each time the check turns on, so .des files saved since the last time
  // appear.
  connect(chooseDesignCheck_, &QCheckBox::toggled, this, [this, choices](bool on) {
    choices->setVisible(on);
    if (on) listDesignChoices();
  });
  // Items hold bare file names, so the path is rebuilt inside the work folder.
  connect(designChoices_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) {
    if (it) chooseDesign(QDir(workFolder()).filePath(it->text()));
  });
  h->addStretch(1);
  v->addLayout(h);
  auto* split = new QSplitter(Qt::Horizontal, w);
  split->addWidget(makeGrid(dm_.ADO_SCal, QString::fromUtf8(kPageAnalyse)));
  auto* view = new TsectionView(split);
  views_[QString::fromUtf8(kPageAnalyse)] = view;
  split->addWidget(view);
  split->setSizes({400, 600});
  v->addWidget(split, 1);
  connect(view, &TsectionView::pointerAt, this,
          [this](double S, double H) { pointerOnAnalysis(S, H); });
  // Each view registered in views_ by the time this page is built, this one included, reports the
  // pointer's S and H in the status bar with 4 decimals; the analysis view therefore has two
  // connections.
  for (TsectionView* sv : views_) {
    connect(sv, &TsectionView::pointerAt, this, [this](double S, double H) {
      if (host())
        host()->showStatus(QStringLiteral("S=") + qs(fmtNum(20, 4, S)) + QStringLiteral("  H=") +
                           qs(fmtNum(20, 4, H)));
    });
  }
  return w;
}

void Ttpmainform::pointerOnAnalysis(double S, double H) {
  if (!syncCheck_->isChecked()) return;
  Table& t = dm_.ADO_SCal;
  const int fS = t.fieldIndex("S"), fH = t.fieldIndex("H"), fY = t.fieldIndex("Y");
  int best = -1;
  double bestD = 0;
  {
    Table::UpdateGuard guard(t);
    // Stored rows are walked, not the grid's displayed order; a row whose S or H does not parse is
    // skipped and keeps its old Y.
    for (int i = 0; i < t.storedRowCount(); ++i) {
      double s = 0, h = 0;
      if (!tryTxtToFloat(valueToText(t.storedValue(i, fS)), s) ||
          !tryTxtToFloat(valueToText(t.storedValue(i, fH)), h))
        continue;
      // Distance in the S-H plane: a pointer at (1.0, 2.0) and a point at (1.3, 2.4) give 0.5,
      // stored in Y rounded to 4 decimals.
      const double d = std::hypot(s - S, h - H);
      t.setStoredValue(i, fY, Value(roundTo(4, d)));
      // On equal distances the earlier stored row stays the nearest.
      if (best < 0 || d < bestD) {
        best = i;
        bestD = d;
      }
    }
  }
  TsectionView* v = views_[QString::fromUtf8(kPageAnalyse)];
  // Only a point within 0.3 counts: with the 0.5 above, the mark is cleared and the grid cursor
  // stays where it was.
  if (best >= 0 && bestD <= 0.3) {
    // The stored index is mapped back to its displayed row, since the grid's order can differ from
    // storage order.
    for (int r = 0; r < t.rowCount(); ++r)
      if (t.storedIndex(r) == best) t.moveTo(r);
    double s = 0, h = 0;
    tryTxtToFloat(valueToText(t.storedValue(best, fS)), s);
    tryTxtToFloat(valueToText(t.storedValue(best, fH)), h);
    // TsecPoint takes H before S. With tracking off, the old mark is left as it is.
    if (trackPointCheck_->isChecked()) v->setMark(TsecPoint{h, s});
  } else {
    v->setMark(std::nullopt);
  }
}

void Ttpmainform::showSection(const TsectionResult& r) {
  // Kept so compareProfile can reuse the exact points and elevation of the section shown.
  current_ = r;
  dm_.showResult(r);
  // A name of "*" shows the printed text instead.
  sectionChainageEdit_->setText(qs(r.name == "*" ? r.printed : r.name));
  designLevelEdit_->setText(r.elevation ? qs(fmtNum(20, 4, *r.elevation)) : QString());
  // The areas stay blank when the result has none computed; the maxima and means are always shown,
  // with 3 decimals.
  overAreaEdit_->setText(r.areas.computed ? qs(fmtNum(20, 4, r.areas.over)) : QString());
  underAreaEdit_->setText(r.areas.computed ? qs(fmtNum(20, 4, r.areas.under)) : QString());
  maxOverEdit_->setText(qs(fmtNum(20, 3, r.values.maxOver)));
  maxUnderEdit_->setText(qs(fmtNum(20, 3, r.values.maxUnder)));
  meanOverEdit_->setText(qs(fmtNum(20, 3, r.values.meanOver)));
  meanUnderEdit_->setText(qs(fmtNum(20, 3, r.values.meanUnder)));
  views_[QString::fromUtf8(kPageAnalyse)]->setPicture(pictureOf(r));
  if (!r.designFile.empty()) say(QStringLiteral("设计断面:") + qs(r.designFile));
  commandsChanged();  // the analysed section can be drawn
}

void Ttpmainform::analyseEdited() {
  // The edited section, already in the section plane, at the chainage of its box.
  const TsurveyPoints pts = readSurveyRows(dm_.ADO_surveyProfile);
  if (pts.empty()) return;
  const std::string name = chainageEdit_->text().trimmed().toStdString();
  TanalyseOptions opt = analyseOptions();
  if (chooseDesignCheck_->isChecked()) opt.chosenDesign = chosenDesign_.toStdString();
  // Points come from the edit page grid and the chainage from its box, with no elevation passed; a
  // failed comparison only shows its message in red and stays on the current page.
  const TsectionResult r = dm_.compareProfile(pts, name, std::nullopt, opt);
  if (!r.compared) {
    say(qs(r.message), true);
    return;
  }
  showSection(r);
  // Switches to the tab at index 4, as the icon command "断面分析" does.
  pages_->setCurrentIndex(4);
}

void Ttpmainform::compareProfile() {
  // The section under analysis with the elevation of "设计标高".
  TsurveyPoints pts = readSurveyRows(dm_.ADO_SCal);
  if (pts.empty()) return;
  // X and Y of the grid hold the analysis' element and direction: the section's own points
  // keep their coordinates when they are the ones shown.
  if (current_.points.size() == pts.size()) pts = current_.points;
  // "指定设计断面": the file chosen under "可选设计断面" instead of the range table.
  TanalyseOptions opt = analyseOptions();
  if (chooseDesignCheck_->isChecked()) opt.chosenDesign = chosenDesign_.toStdString();
  // The box shows the elevation with 4 decimals: while it still shows the elevation of the
  // section on the page, that exact elevation is used (the rounded text would move the design
  // line by up to 0.05 mm and change the areas in their last decimal); a typed one as typed.
  std::optional<double> elevation = boxNumber(designLevelEdit_);
  // Example: an elevation of 123.45678 shows as "123.4568"; while the box still holds that text,
  // 123.45678 itself is passed.
  if (current_.elevation &&
      designLevelEdit_->text().trimmed() == qs(fmtNum(20, 4, *current_.elevation)))
    elevation = current_.elevation;
  const TsectionResult r =
      dm_.compareProfile(pts, sectionChainageEdit_->text().trimmed().toStdString(), elevation, opt);
  if (!r.compared) {
    say(qs(r.message), true);
    return;
  }
  showSection(r);
}

void Ttpmainform::listDesignChoices() {
  designChoices_->clear();
  QDir dir(workFolder());
  dir.setNameFilters({QStringLiteral("*.des")});
  // Only files are listed, sorted by name without regard to case.
  designChoices_->addItems(dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
}

bool Ttpmainform::chooseDesign(const QString& file) {
  const auto rows = dm_.designFromFile(file.toStdString());
  if (!rows) {
    // A file that cannot be read clears the choice, so a later comparison with the check on passes
    // an empty chosenDesign.
    chosenDesign_.clear();
    say(QString::fromUtf8(kWrongFormat) + QStringLiteral(" ") + file, true);
    return false;
  }
  chosenDesign_ = file;
  // The chosen rows also replace the contents of ADO_DCal.
  writeDesignRows(dm_.ADO_DCal, *rows);
  say(QStringLiteral("设计断面:") + file);
  // The section is compared again only when the grid holds points.
  if (!readSurveyRows(dm_.ADO_SCal).empty()) compareProfile();
  return true;
}

}  // namespace kvt::tunnel
