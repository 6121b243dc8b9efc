/*
 * Builds the edit page and the commands that change the survey points of the ADO_surveyProfile
 * grid. Each command reads the grid into points, transforms them, writes them back and redraws the
 * view, through showEdited or setPicture. stationByChainage_ decides whether the two station boxes
 * hold X and Y or chainage and offset. importText, exportText, sortEdited and threeDToTwoD read
 * those boxes according to it, and toggleStationMode flips it along with the labels.
 * editedChainage turns the chainage box into an inner chainage, and queryDown and queryUp convert
 * between chainage with offset and X, Y on the line.
 */
#include "tunnel/ui/tp_form_parts.h"
#include "tunnel/ui/tp_main_form.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "foundations/text_file.h"
#include "shell/ui/table_grid.h"
#include "shell/ui/widget_kit.h"
#include "storage/file_io.h"
#include "tunnel/tp_files.h"

namespace kvt::tunnel {

QWidget* Ttpmainform::buildEditPage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  auto* h = new QHBoxLayout;
  h->addWidget(new QLabel(QStringLiteral("里程"), w));
  h->addWidget(chainageEdit_ = makeEdit({}, QStringLiteral("当前断面里程")));
  h->addWidget(new QLabel(QStringLiteral("中线偏距"), w));
  h->addWidget(offsetEdit_ = makeEdit(QStringLiteral("0")));
  h->addWidget(kit.button(QStringLiteral("tp.queryDown")));
  h->addWidget(kit.button(QStringLiteral("tp.queryUp")));
  h->addWidget(new QLabel(QStringLiteral("X"), w));
  h->addWidget(queryXEdit_ = makeEdit());
  h->addWidget(new QLabel(QStringLiteral("Y"), w));
  h->addWidget(queryYEdit_ = makeEdit());
  h->addStretch(1);
  v->addLayout(h);
  // The station ("测站", hint "测站坐标"): H and two boxes that the mode names.
  auto* station = new QGroupBox(QStringLiteral("测站"), w);
  station->setToolTip(QStringLiteral("测站坐标"));
  auto* sh = new QHBoxLayout(station);
  stationModeButton_ = kit.button(QStringLiteral("tp.stationMode"));
  sh->addWidget(stationModeButton_);
  station1Label_ = new QLabel(QStringLiteral("X"), station);
  sh->addWidget(station1Label_);
  sh->addWidget(station1Edit_ = makeEdit());
  station2Label_ = new QLabel(QStringLiteral("Y"), station);
  sh->addWidget(station2Label_);
  sh->addWidget(station2Edit_ = makeEdit());
  sh->addWidget(new QLabel(QStringLiteral("H"), station));
  sh->addWidget(stationHEdit_ = makeEdit());
  v->addWidget(station);
  auto* b = new QHBoxLayout;
  for (const char* id : {"tp.importText", "tp.exportText", "tp.appendSvy", "tp.saveSvy"})
    b->addWidget(kit.button(QString::fromUtf8(id)));
  b->addStretch(1);
  v->addLayout(b);
  b = new QHBoxLayout;
  b->addWidget(kit.button(QStringLiteral("tp.threeDToTwoD")));
  b->addWidget(editIndependentCheck_ = makeCheck(QStringLiteral("独立断面 "), false,
                                                 QStringLiteral("选中表示不与线路中线联系")));
  b->addWidget(stationCentreCheck_ = makeCheck(QStringLiteral("测站点为断面中心")));
  b->addWidget(kit.button(QStringLiteral("tp.sort")));
  b->addWidget(kit.button(QStringLiteral("tp.reverse")));
  b->addWidget(flipSCheck_ = makeCheck(QStringLiteral("S坐标换符号")));
  b->addWidget(kit.button(QStringLiteral("tp.analyseEdited")));
  b->addStretch(1);
  v->addLayout(b);
  b = new QHBoxLayout;
  b->addWidget(kit.button(QStringLiteral("tp.editToDesign")));
  b->addWidget(kit.button(QStringLiteral("tp.editCad")));
  b->addStretch(1);
  v->addLayout(b);
  auto* split = new QSplitter(Qt::Horizontal, w);
  split->addWidget(makeGrid(dm_.ADO_surveyProfile, QString::fromUtf8(kPageEdit)));
  auto* view = new TsectionView(split);
  views_[QString::fromUtf8(kPageEdit)] = view;
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  // Saving draws the grid's points; importing hands the chosen picture to the same drop handling
  // as the edit grid.
  connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
    QMenu m(this);
    m.addAction(QStringLiteral("保存图形数据"), this, [this] {
      const QString f = saveName(QStringLiteral("保存图形数据"), QStringLiteral(".jpg"));
      if (!f.isEmpty()) savePicture(f);
    });
    m.addAction(QStringLiteral("导入图形数据"), this, [this] {
      const QString f = openName(QStringLiteral("导入图形数据"), QStringLiteral(".jpg"));
      if (!f.isEmpty()) dropFile(grids_.value(QString::fromUtf8(kPageEdit)), f);
    });
    m.exec(view->mapToGlobal(pos));
  });
  split->addWidget(view);
  v->addWidget(split, 1);
  return w;
}

void Ttpmainform::showEdited() {
  // Only the survey points are drawn, without a design section.
  views_[QString::fromUtf8(kPageEdit)]->setPicture(
      {readSurveyRows(dm_.ADO_surveyProfile), {}, false, 0});
}

std::optional<double> Ttpmainform::editedChainage() const {
  return dm_.chainageIner(chainageEdit_->text().trimmed().toStdString());
}

bool Ttpmainform::importText(const QString& file) {
  std::vector<std::string> lines;
  try {
    lines = readTextLines(file.toStdString());
  } catch (const std::exception& e) {
    say(qs(e.what()), true);
    return false;
  }
  // Only the first section block of the file is read; a file without one gives a message and
  // leaves the grid unchanged.
  const auto blocks = splitSections(lines);
  if (blocks.empty()) {
    say(file + QStringLiteral(": 没有实测断面数据"), true);
    return false;
  }
  TinputErrors errors;
  const TsectionText s = readSectionText(lines, blocks.front(), false, errors);
  // Errors are tagged with the file name before they are shown.
  setInputFile(errors, file.toStdString());
  for (const TinputError& e : errors) say(qs(inputErrorText(e, inputTextPlace::pane)), true);
  writeSurveyRows(dm_.ADO_surveyProfile, s.points);
  // A missing value leaves its box blank; present values get 4 decimals.
  auto opt = [](const std::optional<double>& v) { return v ? qs(fmtNum(20, 4, *v)) : QString(); };
  // The file gives the station as X and Y, so chainage mode is switched off before the boxes are
  // filled.
  if (stationByChainage_) toggleStationMode();
  station1Edit_->setText(opt(s.stationX));
  station2Edit_->setText(opt(s.stationY));
  stationHEdit_->setText(opt(s.stationH));
  chainageEdit_->setText(qs(s.chainageText));
  showEdited();
  return true;
}

bool Ttpmainform::exportText(const QString& file) {
  TsectionText s;
  s.points = readSurveyRows(dm_.ADO_surveyProfile);
  // Station X and Y are written only in XYH mode; in chainage mode those boxes hold chainage and
  // offset and are left out, while H is always taken.
  if (!stationByChainage_) {
    s.stationX = boxNumber(station1Edit_);
    s.stationY = boxNumber(station2Edit_);
  }
  s.stationH = boxNumber(stationHEdit_);
  s.chainageText = chainageEdit_->text().trimmed().toStdString();
  std::string text;
  // Lines end in CR LF.
  for (const std::string& l : writeSectionText(s)) text += l + "\r\n";
  try {
    writeFileReplacing(file.toStdString(), text);
  } catch (const std::exception& e) {
    say(qs(e.what()), true);
    return false;
  }
  return true;
}

bool Ttpmainform::appendSvy(const QString& file) {
  TsurveyPoints more;
  try {
    more = loadSvyFile(file.toStdString());
  } catch (const std::exception& e) {
    say(QString::fromUtf8(kWrongFormat) + QStringLiteral(" ") + qs(e.what()), true);
    return false;
  }
  TsurveyPoints pts = readSurveyRows(dm_.ADO_surveyProfile);
  // Numbering continues after the last point: with a last num of 12, three new points get 13, 14
  // and 15, and an empty grid starts at 1; on a load error the grid is left unchanged.
  int n = pts.empty() ? 0 : pts.back().num;
  for (TsurveyPoint p : more) {
    p.num = ++n;
    pts.push_back(p);
  }
  writeSurveyRows(dm_.ADO_surveyProfile, pts);
  showEdited();
  return true;
}

bool Ttpmainform::savePicture(const QString& file) {
  // The extension is always ".jpg": the file is a picture with the section table appended.
  const QFileInfo fi(file);
  // Example: "a.txt" is saved as "a.jpg" in the same folder.
  const QString path = fi.absoluteDir().filePath(fi.completeBaseName() + QStringLiteral(".jpg"));
  const TsurveyPoints pts = readSurveyRows(dm_.ADO_surveyProfile);
  // Same size rule as addIcon: blank gives 100, and the size is kept between 16 and 2000.
  const int size =
      std::clamp(static_cast<int>(boxNumber(pictureSizeEdit_).value_or(100)), 16, 2000);
  const QImage img = sectionImage({pts, {}, false, 0, 0}, size, size, pictureStyle());
  QByteArray jpeg;
  QBuffer buf(&jpeg);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "JPG");
  Table t = makeSurveyTable();
  writeSurveyRows(t, pts);
  try {
    saveJpgFile(path.toStdString(),
                std::string_view(jpeg.constData(), static_cast<std::size_t>(jpeg.size())), t);
  } catch (const std::exception& e) {
    say(qs(e.what()), true);
    return false;
  }
  listFiles();
  return true;
}

bool Ttpmainform::saveSvy(const QString& file) {
  try {
    // The chainage from editedChainage may be empty and is passed as it is.
    saveSvyFile(file.toStdString(), readSurveyRows(dm_.ADO_surveyProfile), editedChainage());
  } catch (const std::exception& e) {
    say(qs(e.what()), true);
    return false;
  }
  listFiles();
  return true;
}

void Ttpmainform::toggleStationMode() {
  stationByChainage_ = !stationByChainage_;
  // The button names the mode it switches to, and the labels name the mode in use.
  stationModeButton_->setText(stationByChainage_ ? QStringLiteral("XYH方式")
                                                 : QStringLiteral("里程+偏距方式"));
  station1Label_->setText(stationByChainage_ ? QStringLiteral("里程") : QStringLiteral("X"));
  station2Label_->setText(stationByChainage_ ? QStringLiteral("偏距") : QStringLiteral("Y"));
}

void Ttpmainform::sortEdited() {
  const auto h = boxNumber(stationHEdit_);
  std::optional<double> s;
  // In chainage mode the offset box is the station's signed offset; in XYH mode it comes from
  // projecting X and Y onto the line, which fails when either box is blank or the point is off the
  // line.
  if (stationByChainage_) {
    s = boxNumber(station2Edit_);
  } else {
    const auto x = boxNumber(station1Edit_);
    const auto y = boxNumber(station2Edit_);
    if (x && y) {
      if (const auto st = chainReverse(dm_.elmRows(), coor_2{*x, *y})) s = st->signedOffset();
    }
  }
  if (!h || !s) {
    say(QStringLiteral("测站坐标不全或不在线路上"), true);
    return;
  }
  TsurveyPoints pts = readSurveyRows(dm_.ADO_surveyProfile);
  // Points are sorted around the station, at height h and offset s.
  sortByStationAngle(pts, *h, *s);
  writeSurveyRows(dm_.ADO_surveyProfile, pts);
  showEdited();
}

void Ttpmainform::queryDown() {
  const auto c = editedChainage();
  const auto e = boxNumber(offsetEdit_);
  // An unparsable chainage is reported; a blank offset counts as 0, and a chainage with no
  // coordinate returns silently.
  if (!c) {
    say(QStringLiteral("里程不在线路的断链表内"), true);
    return;
  }
  const auto p = dm_.queryRoadCoor(*c, e.value_or(0.0));
  if (!p) return;
  queryXEdit_->setText(qs(fmtNum(20, 4, p->x)));
  queryYEdit_->setText(qs(fmtNum(20, 4, p->y)));
}

void Ttpmainform::queryUp() {
  const auto x = boxNumber(queryXEdit_);
  const auto y = boxNumber(queryYEdit_);
  // Both boxes must hold numbers, or nothing happens.
  if (!x || !y) return;
  const auto st = chainReverse(dm_.elmRows(), coor_2{*x, *y});
  if (!st) {
    say(QStringLiteral("该点不在线路上"), true);
    return;
  }
  // A chainage with no outer text gives an empty box; the offset shows 3 decimals.
  chainageEdit_->setText(qs(dm_.chainageOuter(st->chainage).value_or(std::string())));
  offsetEdit_->setText(qs(fmtNum(20, 3, st->signedOffset())));
}

void Ttpmainform::threeDToTwoD() {
  TsurveyPoints pts = readSurveyRows(dm_.ADO_surveyProfile);
  if (pts.empty()) return;
  const bool atStation = stationCentreCheck_->isChecked();
  // The station as a plane point (no result when its boxes are not complete).
  auto stationPoint = [this]() -> std::optional<coor_2> {
    const auto a = boxNumber(station1Edit_);
    const auto b = boxNumber(station2Edit_);
    if (!a || !b) return std::nullopt;
    // In chainage mode the two boxes are converted to X and Y through the line.
    if (!stationByChainage_) return coor_2{*a, *b};
    const auto p = dm_.queryRoadCoor(*a, *b);
    if (!p) return std::nullopt;
    return coor_2{p->x, p->y};
  };
  std::optional<TsectionRef> ref;
  // An independent section takes its reference from its own points; with "测站点为断面中心" checked, the
  // station replaces its position.
  if (editIndependentCheck_->isChecked()) {
    ref = independentReference(pts);
    if (ref && atStation) {
      const auto st = stationPoint();
      if (!st) {
        say(QStringLiteral("测站坐标不全"), true);
        return;
      }
      ref->x = st->x;
      ref->y = st->y;
    }
  } else {
    const auto c = editedChainage();
    // Otherwise the reference is the centre line point at the chainage, with p->b as its third
    // value, and the station can replace its position as above.
    if (c && dm_.onCentreLine(*c)) {
      if (const auto p = dm_.queryRoadCoor(*c, 0)) ref = TsectionRef{p->x, p->y, p->b};
    }
    if (!ref) {
      // Never computed against a place the section is not at.
      say(QStringLiteral("断面的里程不在线路中线上，未计算"), true);
      return;
    }
    if (atStation) {
      const auto st = stationPoint();
      if (!st) {
        say(QStringLiteral("测站坐标不全"), true);
        return;
      }
      ref->x = st->x;
      ref->y = st->y;
    }
  }
  // Reached when the independent reference cannot be built; the points are then left unchanged,
  // with no message.
  if (!ref) return;
  sectionToOffsets(pts, *ref);
  writeSurveyRows(dm_.ADO_surveyProfile, pts);
  showEdited();
  changed();
}

void Ttpmainform::reverseEdited() {
  TsurveyPoints pts = readSurveyRows(dm_.ADO_surveyProfile);
  // The S sign is flipped as well when "S坐标换符号" is checked.
  reverseSection(pts, flipSCheck_->isChecked());
  writeSurveyRows(dm_.ADO_surveyProfile, pts);
  views_[QString::fromUtf8(kPageEdit)]->setPicture({pts, {}, false, 0});
}

}  // namespace kvt::tunnel
