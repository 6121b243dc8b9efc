/*
 * Builds the browse page, where a pasted or loaded survey text is split into sections, each shown
 * as an icon beside a summary grid. decomposeSurvey hands the text lines over for splitting,
 * reports input errors and unplaced sections, and passes each compared result to addIcon. addIcon
 * renders the section as a JPG and saves it with the section's point table. It then appends to
 * three lists that must stay in step by index: the items of icons_, sections_ and iconFiles_.
 * iconAction applies a menu command to a row of all three, and the summary grid is rewritten from
 * sections_ after each change.
 */
#include "tunnel/ui/tp_form_parts.h"
#include "tunnel/ui/tp_main_form.h"

#include <QBuffer>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "foundations/text_file.h"
#include "shell/ui/table_grid.h"
#include "shell/ui/widget_kit.h"
#include "tunnel/tp_files.h"
#include "tunnel/tp_tables.h"

namespace kvt::tunnel {

QWidget* Ttpmainform::buildBrowsePage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  auto* h = new QHBoxLayout;
  h->addWidget(kit.button(QStringLiteral("tp.decompose")));
  h->addWidget(independentCheck_ = makeCheck(QStringLiteral("独立断面"), false,
                                             QStringLiteral("选中表示不与线路中线联系")));
  h->addStretch(1);
  v->addLayout(h);
  auto* split = new QSplitter(Qt::Vertical, w);
  browse_ = new QPlainTextEdit(split);
  browse_->setToolTip(QStringLiteral("实测断面数据"));
  // "分解" acts on the text.
  connect(browse_, &QPlainTextEdit::textChanged, this, [this] { refreshControls(); });
  icons_ = new QListWidget(split);
  icons_->setViewMode(QListView::IconMode);
  icons_->setIconSize(QSize(100, 100));
  icons_->setResizeMode(QListView::Adjust);
  icons_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(icons_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    QMenu m(this);
    for (const char* a :
         {"断面编辑", "断面分析", "输出到CAD", "全部输出到CAD", "全选", "删除图标", "清除图标"}) {
      const QString name = QString::fromUtf8(a);
      // The row is read when the action fires, not when the menu opens; with no current item it is
      // -1, and the row-based commands then do nothing.
      m.addAction(name, this, [this, name] { iconAction(name, icons_->currentRow()); });
    }
    m.exec(icons_->viewport()->mapToGlobal(pos));
  });
  connect(icons_, &QListWidget::itemDoubleClicked, this,
          [this] { iconAction(QStringLiteral("断面编辑"), icons_->currentRow()); });
  split->addWidget(browse_);
  // The icons with the summary of their sections beside them.
  auto* lower = new QSplitter(Qt::Horizontal, split);
  lower->addWidget(icons_);
  auto* summary = makeGrid(dm_.ADO_summary, QStringLiteral("断面汇总"));
  summary->setToolTip(QStringLiteral("各断面的超欠挖面积和最大超欠挖"));
  lower->addWidget(summary);
  lower->setStretchFactor(0, 1);
  lower->setSizes({500, 500});
  summarySplit_ = lower;
  split->addWidget(lower);
  v->addWidget(split, 1);
  return w;
}

void Ttpmainform::loadBrowseText(const QString& file) {
  try {
    std::string text;
    // Lines are joined with "\n"; on a read error the pane keeps its old text.
    for (const std::string& l : readTextLines(file.toStdString())) text += l + "\n";
    browse_->setPlainText(qs(text));
    browse_->setToolTip(QStringLiteral("实测断面数据:") + file);
  } catch (const std::exception& e) {
    say(qs(e.what()), true);
  }
}

void Ttpmainform::decomposeSurvey() {
  std::vector<std::string> lines;
  for (const QString& l : browse_->toPlainText().split(QLatin1Char('\n')))
    lines.push_back(l.toStdString());
  TinputErrors errors;
  const TanalyseOptions opt = analyseOptions();
  const auto results = dm_.decomposeSurvey(lines, opt, errors);
  // Each input error is shown in red and placed as belonging to the pane.
  for (const TinputError& e : errors) say(qs(inputErrorText(e, inputTextPlace::pane)), true);
  for (const TsectionResult& r : results) {
    if (!r.compared) {
      // Unplaced sections are marked in red and skipped, never computed at a wrong place.
      say(qs(r.message), true);
      continue;
    }
    addIcon(r);
  }
  // The file list is refreshed because addIcon has saved new pictures.
  listFiles();
}

void Ttpmainform::addIcon(const TsectionResult& r) {
  // A blank or non-numeric size gives 100, and the size is kept between 16 and 2000: 5 becomes 16,
  // and 5000 becomes 2000.
  const int size =
      std::clamp(static_cast<int>(boxNumber(pictureSizeEdit_).value_or(100)), 16, 2000);
  const QImage img = sectionImage(pictureOf(r), size, size, pictureStyle());
  QByteArray jpeg;
  QBuffer buf(&jpeg);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "JPG");
  const std::string caption = r.name == "*" ? r.printed : r.name;
  std::vector<std::string> taken;
  for (const QString& f : iconFiles_) taken.push_back(f.toStdString());
  // An independent section, or one without a caption, passes an empty name; the names of all
  // current icon files are passed as well.
  const std::string file = pictureFileName(workFolder().toStdString(),
                                           r.independent || caption.empty() ? "" : caption, taken);
  Table t = makeSurveyTable();
  writeSurveyRows(t, r.points);
  // A failed save is reported, but the icon is still added with that file name.
  try {
    saveJpgFile(file, std::string_view(jpeg.constData(), static_cast<std::size_t>(jpeg.size())), t);
  } catch (const std::exception& e) {
    say(qs(e.what()), true);
  }
  auto* it = new QListWidgetItem(QIcon(QPixmap::fromImage(img)), qs(caption), icons_);
  it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
  it->setCheckState(Qt::Checked);
  sections_.push_back(r);
  iconFiles_ << qs(file);
  writeSummaryRows(dm_.ADO_summary, sections_);
  // Deferred to the event loop, so the grid is widened after it has taken the new rows.
  QTimer::singleShot(
      0, this, [this] { widenGrid(summarySplit_, grids_.value(QStringLiteral("断面汇总"))); });
}

QString Ttpmainform::iconFile(int row) const {
  return row >= 0 && row < iconFiles_.size() ? iconFiles_[row] : QString();
}

void Ttpmainform::iconAction(const QString& action, int row) {
  const bool valid = row >= 0 && row < static_cast<int>(sections_.size());
  if (action == QStringLiteral("全选")) {
    bool any = false;
    for (int i = 0; i < icons_->count(); ++i)
      any = any || icons_->item(i)->checkState() != Qt::Checked;
    for (int i = 0; i < icons_->count(); ++i)
      icons_->item(i)->setCheckState(any ? Qt::Checked : Qt::Unchecked);
  } else if (action == QStringLiteral("清除图标")) {
    // Walking back to front keeps the indices of the items not yet visited valid while checked
    // ones are removed from all three lists.
    for (int i = icons_->count() - 1; i >= 0; --i) {
      if (icons_->item(i)->checkState() != Qt::Checked) continue;
      delete icons_->takeItem(i);
      sections_.erase(sections_.begin() + i);
      iconFiles_.removeAt(i);
    }
    writeSummaryRows(dm_.ADO_summary, sections_);
  } else if (action == QStringLiteral("全部输出到CAD")) {
    std::vector<TsectionResult> out;
    // Only checked icons whose sections were compared go out, in list order; nothing happens when
    // none qualify.
    for (int i = 0; i < icons_->count(); ++i)
      if (icons_->item(i)->checkState() == Qt::Checked &&
          sections_[static_cast<std::size_t>(i)].compared)
        out.push_back(sections_[static_cast<std::size_t>(i)]);
    if (!out.empty()) cadOutput(out);
  } else if (!valid) {
    return;
  } else if (action == QStringLiteral("删除图标")) {
    delete icons_->takeItem(row);
    sections_.erase(sections_.begin() + row);
    iconFiles_.removeAt(row);
    writeSummaryRows(dm_.ADO_summary, sections_);
  } else if (action == QStringLiteral("断面编辑")) {
    const TsectionResult& r = sections_[static_cast<std::size_t>(row)];
    // The section's points go to the edit grid, with the icon's caption as chainage, and the tab
    // at index 2 is shown.
    writeSurveyRows(dm_.ADO_surveyProfile, r.points);
    chainageEdit_->setText(icons_->item(row)->text());
    views_[QString::fromUtf8(kPageEdit)]->setPicture({r.points, {}, false, 0});
    pages_->setCurrentIndex(2);
  } else if (action == QStringLiteral("断面分析")) {
    showSection(sections_[static_cast<std::size_t>(row)]);
    pages_->setCurrentIndex(4);
  } else if (action == QStringLiteral("输出到CAD")) {
    showSection(sections_[static_cast<std::size_t>(row)]);
    // The section is first shown on the analysis page, then sent out on its own.
    cadOutput({sections_[static_cast<std::size_t>(row)]});
  }
}

}  // namespace kvt::tunnel
