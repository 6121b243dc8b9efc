/*
 * Builds the design page, with the design profile grid, the range grid that ties chainages to
 * design files, and a view of the built design section. refreshDesign reads the profile rows,
 * builds the section, writes the rows back and draws them, using the first row's shift as axes.
 * mirrorDesign and acceptMirror share mirrored_ and rightHalf_. Mirroring saves the rows, writes
 * the mirrored section and shows the accept button. Pressing mirror again restores the saved rows,
 * while accepting keeps the mirrored ones. designHint gives cell hints for both grids.
 */
#include "tunnel/ui/tp_form_parts.h"
#include "tunnel/ui/tp_main_form.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "shell/ui/table_grid.h"
#include "shell/ui/widget_kit.h"

namespace kvt::tunnel {

QWidget* Ttpmainform::buildDesignPage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  auto* h = new QHBoxLayout;
  h->addWidget(kit.button(QStringLiteral("tp.designRefresh")));
  mirrorButton_ = kit.button(QStringLiteral("tp.designMirror"));
  h->addWidget(mirrorButton_);
  acceptMirrorButton_ = kit.button(QStringLiteral("tp.designAccept"));
  h->addWidget(acceptMirrorButton_);
  for (const char* id : {"tp.designSave", "tp.rangeSave", "tp.designCad"})
    h->addWidget(kit.button(QString::fromUtf8(id)));
  h->addWidget(directDesignCheck_ =
                   makeCheck(QStringLiteral("直接使用"), false,
                             QStringLiteral("选中表示不用查询，直接使用本设计断面")));
  h->addStretch(1);
  v->addLayout(h);
  acceptMirrorButton_->hide();
  auto* split = new QSplitter(Qt::Horizontal, w);
  auto* left = new QSplitter(Qt::Vertical, split);
  left->addWidget(makeGrid(dm_.ADO_designprofile, QString::fromUtf8(kPageDesign)));
  auto* range = makeGrid(dm_.ADO_g, QStringLiteral("设计断面应用"));
  range->setToolTip(QStringLiteral("定义设计断面的适用范围"));
  // "断面名": typed, or chosen with a double click on the cell.
  range->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                         QAbstractItemView::SelectedClicked);
  connect(range, &QAbstractItemView::doubleClicked, this, [this, range](const QModelIndex& i) {
    // Only the filename column opens the chooser; any other cell opens its editor.
    if (range->tableModel()->fieldOfColumn(i.column()) == dm_.ADO_g.fieldIndex("filename"))
      chooseRangeFile(i.row());
    else
      range->edit(i);
  });
  nameRangeColumn();
  left->addWidget(range);
  auto* view = new TsectionView(split);
  views_[QString::fromUtf8(kPageDesign)] = view;
  connect(view, &TsectionView::doubleClicked, this, [this] { refreshDesign(); });
  split->addWidget(left);
  split->addWidget(view);
  v->addWidget(split, 1);
  return w;
}

// In the range grid, column 0 is the chainage and any other column the file; in the profile grid
// the hint depends on the field and on the type in that row, and out-of-range cells get an empty
// hint.
QString Ttpmainform::designHint(const QString& grid, int row, int column) const {
  if (grid == QStringLiteral("设计断面应用"))
    return column == 0 ? QStringLiteral("输入里程")
                       : QStringLiteral("输入或选择一个设计断面文件名");
  const Table& t = dm_.ADO_designprofile;
  if (row < 0 || row >= t.rowCount() || column < 0 || column >= t.fieldCount()) return {};
  const std::string field = t.field(column).name;
  if (field == "num") return QStringLiteral("序：用数字大小来调整各行记录的先后顺序");
  if (field == "type") return QStringLiteral("类型：按空格键切换 L/DL/R/TR/P/L");
  const TdesignType type = designTypeOf(t.cellText(row, t.fieldIndex("type")));
  if (field == "S" || field == "H") {
    const QString p = QStringLiteral("S、H：");
    switch (type) {
      case TdesignType::L: return p + QStringLiteral("输入直线终点坐标");
      case TdesignType::R: return p + QStringLiteral("输入圆心坐标");
      case TdesignType::P: return p + QStringLiteral("输入（起）点坐标");
      case TdesignType::DL:
      case TdesignType::TR: return p + QStringLiteral("请在R、a字段中输入数据");
      default: return p + QStringLiteral("请先选择类型");
    }
  }
  if (field == "R" || field == "a") {
    const QString p = QStringLiteral("R、a:");
    switch (type) {
      case TdesignType::DL: return p + QStringLiteral("输入直线终点的坐标增量值dS、dH");
      case TdesignType::R:
        return p + QStringLiteral("R字段不用输入，在a字段中输入顺时针幅角(度.分秒)");
      case TdesignType::TR:
        return p + QStringLiteral("与上段圆曲线相切，输入半径R和顺时针幅角(度.分秒)");
      case TdesignType::L:
      case TdesignType::P: return p + QStringLiteral("请在S、H字段中输入数据");
      default: return p + QStringLiteral("请先选择类型");
    }
  }
  return {};
}

void Ttpmainform::nameRangeColumn() {
  const int f = dm_.ADO_g.fieldIndex("filename");
  // The label is set only when it differs, so the table is not touched for nothing.
  if (f >= 0 && dm_.ADO_g.field(f).label != "断面名") dm_.ADO_g.setFieldLabel(f, "断面名");
}

bool Ttpmainform::chooseRangeFile(int row) {
  Table& t = dm_.ADO_g;
  // A negative row does nothing; a row at or past the end appends a new record.
  if (row < 0) return false;
  const QString f =
      openName(QStringLiteral("输入或选择一个设计断面文件名"), QStringLiteral(".DES"));
  if (f.isEmpty()) return false;
  // A file of the working folder by its name alone, as the range table looks it up there.
  QString name = f;
  // Example: with work folder W, the file W/a.DES is stored as "a.DES", while a file in another
  // folder keeps its full path.
  if (QFileInfo(f).absolutePath() == QFileInfo(workFolder()).absoluteFilePath())
    name = QFileInfo(f).fileName();
  if (row >= t.rowCount()) {
    t.append();
  } else {
    t.moveTo(row);
    t.edit();
  }
  t.setText("filename", name.toStdString());
  t.post();
  // Marks the document changed once the row is posted.
  changed();
  return true;
}

void Ttpmainform::refreshDesign() {
  TdesignRows rows = readDesignRows(dm_.ADO_designprofile);
  buildDesignSection(rows, kNoElevation);
  // refreshing_ is true only while the rebuilt rows are written back.
  refreshing_ = true;
  writeDesignRows(dm_.ADO_designprofile, rows);
  refreshing_ = false;
  // The shift recorded in the first row, as two red lines.
  TsectionPicture pic;
  pic.design = rows;
  // An empty profile gives a picture without axes or shift.
  pic.axes = !rows.empty();
  if (!rows.empty()) {
    pic.elevation = rows.front().R;
    pic.axisS = rows.front().a;
  }
  views_[QString::fromUtf8(kPageDesign)]->setPicture(pic);
}

void Ttpmainform::mirrorDesign() {
  // When mirrored, the saved right half is written back and the view redrawn.
  if (mirrored_) {  // "取消对称"
    writeDesignRows(dm_.ADO_designprofile, rightHalf_);
    mirrored_ = false;
    mirrorButton_->setText(QStringLiteral("左侧对称"));
    acceptMirrorButton_->hide();
    refreshDesign();
    return;
  }
  rightHalf_ = readDesignRows(dm_.ADO_designprofile);
  // Fewer than two rows are left unmirrored, with no message.
  if (rightHalf_.size() < 2) return;
  writeDesignRows(dm_.ADO_designprofile, mirrorDesignSection(rightHalf_));
  mirrored_ = true;
  mirrorButton_->setText(QStringLiteral("取消对称"));
  acceptMirrorButton_->show();
  refreshDesign();
  changed();
}

void Ttpmainform::acceptMirror() {
  // The mirrored rows stay in the grid and only the state and buttons are reset, so the next press
  // mirrors again from these rows.
  mirrored_ = false;
  mirrorButton_->setText(QStringLiteral("左侧对称"));
  acceptMirrorButton_->hide();
}

}  // namespace kvt::tunnel
