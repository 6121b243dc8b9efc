// The GNSS window's page "&v基线向量" with its sub-pages "&3维向量" (the baseline table with its
// filters, adding, synchronisation, export, separation, renaming and blunder checks) and
// "&2维基线"; the other sub-pages are in gps_extract_pages.cpp and gps_check_pages.cpp.
#include "gnss/ui/gps_form.h"

#include <QPushButton>
#include <QClipboard>
#include <QScrollBar>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "foundations/utf8.h"
#include "gnss/gps_stats.h"
#include "gnss/gps_vector.h"
#include "gnss/ui/gps_dialogs.h"
#include "gnss/ui/gps_form_util.h"
#include "table/table_exchange.h"
#include "shell/ui/module_host.h"
#include "shell/ui/table_grid.h"
#include "storage/file_io.h"

namespace kvt::gnss {

using kvt::shell::TDBGrid;
using namespace gpsui;

// Builds the sub-pages in tab order. The tab widget is kept in vctPages_; the "&" in a title marks
// the tab's keyboard mnemonic.
QWidget* TGPSmainForm::buildVectorPage() {
  vctPages_ = new QTabWidget;
  vctPages_->addTab(buildExtractPage(), QStringLiteral("拉取向量"));
  vctPages_->addTab(buildAntennaPage(), QStringLiteral("天线高度"));
  vctPages_->addTab(buildVct3dPage(), QStringLiteral("&3维向量"));
  vctPages_->addTab(buildRepeatPage(), QStringLiteral("&R重复边"));
  vctPages_->addTab(buildClosurePage(), QStringLiteral("&U闭合差"));
  vctPages_->addTab(buildVct2dPage(), QStringLiteral("&2维基线"));
  return vctPages_;
}

// Builds the 3D page from three parts: a row of three filter boxes, the ADO_vct grid with its
// component statistics below, and a scrollable column of tool groups on the right. The buttons are
// taken from kit_ by key. The widgets created here (overwrite_, libFile_, fromLib_, the
// separation, renaming and blunder fields) are the ones the handlers below read.
QWidget* TGPSmainForm::buildVct3dPage() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  const char* const filterTitles[] = {"过滤，选择起点", "过滤，选择终点", "过滤，选择时段"};
  auto* fl = new QHBoxLayout;
  // The index ties each box to a column. filterVct maps 0, 1 and 2 to the fields "this", "that"
  // and "sessn", and refillFilter fills box 2 with sessions and the others with point names.
  for (int i = 0; i < 3; ++i) {
    filters_[i] = new QComboBox;
    filters_[i]->setMinimumWidth(100);
    filters_[i]->setToolTip(QString::fromUtf8(filterTitles[i]));
    // activated fires on every user pick, including a repeat of the current item, so choosing the
    // refresh entry again re-lists the box.
    connect(filters_[i], &QComboBox::activated, this,
            [this, i](int k) { filterVct(i, filters_[i]->itemText(k)); });
    fl->addWidget(label(QString::fromUtf8(filterTitles[i])));
    fl->addWidget(filters_[i]);
    // filters_[i] is already set at this point, so refillFilter passes its null check and lists
    // the current table.
    refillFilter(i);
  }
  fl->addWidget(kit_.button(QStringLiteral("gps.vct.showAll")));
  fl->addStretch(1);
  lay->addLayout(fl);
  vctGrid_ = makeGrid(&dm_->ADO_vct);
  vctGrid_->setToolTip(
      QStringLiteral("文本格式：起点,终点,DX(m),DY,DZ,Dxx(cm×cm),Dyy,Dzz,Dxy,Dxz,Dyz,时段"));

  auto* side = new QWidget;
  auto* sl = new QVBoxLayout(side);
  // Read by addVectorsFromClipboard and passed on to importFromClipboard.
  overwrite_ = new QCheckBox(QStringLiteral("覆盖"));
  sl->addLayout(row({kit_.button(QStringLiteral("gps.vct.addFiles")),
                     kit_.button(QStringLiteral("gps.vct.addClipboard")), overwrite_,
                     kit_.button(QStringLiteral("gps.vct.number"))}));
  sl->addLayout(row({kit_.button(QStringLiteral("gps.vct.addExtracted"))}));
  libFile_ = lineEdit(QString());
  libFile_->setPlaceholderText(QStringLiteral("基线向量库文件"));
  libFile_->setToolTip(QStringLiteral("基线向量库文件"));
  fromLib_ = new QRadioButton(QStringLiteral("从库"));
  auto* toLib = new QRadioButton(QStringLiteral("到库"));
  // No member keeps the "到库" button. syncLibrary takes the direction from !fromLib_, so this
  // default means "pull from the library".
  fromLib_->setChecked(true);
  // The groups are parented to `side`, which owns them; each makes its two radio buttons
  // exclusive.
  auto* lg = new QButtonGroup(side);
  lg->addButton(fromLib_);
  lg->addButton(toLib);
  auto* syl = new QVBoxLayout;
  syl->addLayout(row({libFile_, kit_.button(QStringLiteral("gps.vct.libFile"))}, false));
  syl->addLayout(row({fromLib_, toLib, kit_.button(QStringLiteral("gps.vct.sync"))}));
  sl->addWidget(group(QStringLiteral("同步数据"), syl));
  exportFormat_ = new QComboBox;
  exportFormat_->addItems(
      {QStringLiteral("KVT格式"), QStringLiteral("科傻格式"), QStringLiteral("EYGPS格式")});
  exportToFile_ = new QCheckBox(QStringLiteral("到文件"));
  auto* exl = new QVBoxLayout;
  exl->addLayout(
      row({exportFormat_, exportToFile_, kit_.button(QStringLiteral("gps.vct.export"))}));
  sl->addWidget(group(QStringLiteral("导出基线数据"), exl));
  sepName_ = lineEdit(QString(), 90);
  sepInclude_ = new QRadioButton(QStringLiteral("含"));
  auto* sepExclude = new QRadioButton(QStringLiteral("不含"));
  sepInclude_->setChecked(true);
  auto* seg = new QButtonGroup(side);
  seg->addButton(sepInclude_);
  seg->addButton(sepExclude);
  sepPartial_ = new QCheckBox(QStringLiteral("类似"));
  sepShorter_ = new QRadioButton(QStringLiteral("短于"));
  auto* sepLonger = new QRadioButton(QStringLiteral("长于"));
  sepLonger->setChecked(true);
  auto* lgg = new QButtonGroup(side);
  lgg->addButton(sepShorter_);
  lgg->addButton(sepLonger);
  sepLength_ = lineEdit(QString(), 90);
  auto* spl = new QVBoxLayout;
  spl->addLayout(row({label(QStringLiteral("点名：")), sepName_, sepInclude_, sepExclude,
                      sepPartial_, kit_.button(QStringLiteral("gps.vct.separateByName"))}));
  spl->addLayout(
      row({label(QStringLiteral("长度")), sepShorter_, sepLonger, sepLength_,
           label(QStringLiteral("m")), kit_.button(QStringLiteral("gps.vct.separateByLength"))}));
  sl->addWidget(group(QStringLiteral("基线分离"), spl));
  oldName_ = lineEdit(QString(), 90);
  oldName_->setPlaceholderText(QStringLiteral("旧点名"));
  newName_ = lineEdit(QString(), 90);
  newName_->setPlaceholderText(QStringLiteral("新点名"));
  namePartial_ = new QCheckBox(QStringLiteral("类似"));
  useNameFile_ = new QCheckBox(QStringLiteral("点名对照文件"));
  nameFile_ = lineEdit(QString());
  nameFile_->setToolTip(QStringLiteral("文件格式：新点名，旧点名"));
  auto* rnl = new QVBoxLayout;
  rnl->addLayout(row({label(QStringLiteral("旧点名")), oldName_, newName_, namePartial_}));
  rnl->addLayout(
      row({useNameFile_, nameFile_, kit_.button(QStringLiteral("gps.vct.nameFile"))}, false));
  rnl->addLayout(row({kit_.button(QStringLiteral("gps.vct.renamePoints"))}));
  sl->addWidget(group(QStringLiteral("修改点名"), rnl));
  oldSessn_ = lineEdit(QString(), 90);
  newSessn_ = lineEdit(QString(), 90);
  sessnPartial_ = new QCheckBox(QStringLiteral("类似"));
  auto* ssl = new QVBoxLayout;
  ssl->addLayout(row({oldSessn_, newSessn_, sessnPartial_}));
  ssl->addLayout(row({kit_.button(QStringLiteral("gps.vct.renameSessions"))}));
  sl->addWidget(group(QStringLiteral("修改时段"), ssl));
  blunderCheck_ = new QCheckBox(QStringLiteral("无约束平差按"));
  blunderCheck_->setToolTip(QStringLiteral("选中则在无约束平差后自动检查改正数粗差"));
  // Defaults to 3, the multiple of the standard error named by the label beside it.
  maxBlunder_ = lineEdit(QStringLiteral("3"), 50);
  auto* bl = new QVBoxLayout;
  bl->addLayout(row({blunderCheck_, maxBlunder_, label(QStringLiteral("倍中误差")),
                     kit_.button(QStringLiteral("gps.vct.checkBlunder"))}));
  bl->addLayout(row({kit_.button(QStringLiteral("gps.vct.compareFree"))}));
  sl->addWidget(group(QStringLiteral("粗差"), bl));
  sl->addStretch(1);
  auto* sideScroll = new QScrollArea;
  sideScroll->setWidget(side);
  sideScroll->setWidgetResizable(true);
  sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The width is the side column's minimum plus the vertical scroll bar plus 4 px. The column then
  // fits beside a scroll bar, because horizontal scrolling is switched off.
  sideScroll->setMinimumWidth(side->minimumSizeHint().width() +
                              sideScroll->verticalScrollBar()->sizeHint().width() + 4);
  // Below the baselines: the statistics of their components after a 3D run.
  obsStats3dGrid_ = makeStatsGrid(&obsStats3d_);
  auto* grids = new QSplitter(Qt::Vertical);
  grids->addWidget(vctGrid_);
  grids->addWidget(obsStats3dGrid_);
  // The baselines get three parts of the height for each part given to the statistics.
  grids->setStretchFactor(0, 3);
  grids->setStretchFactor(1, 1);
  auto* split = new QSplitter(Qt::Horizontal);
  split->addWidget(grids);
  split->addWidget(sideScroll);
  split->setStretchFactor(0, 1);
  // Neither pane can be dragged down to nothing.
  split->setChildrenCollapsible(false);
  lay->addWidget(split, 1);
  return w;
}

// The 2D page has three stacked panes: 2D baselines, their statistics and the BLH baselines.
// Delete and save buttons sit below them.
QWidget* TGPSmainForm::buildVct2dPage() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  vct2dGrid_ = makeGrid(&dm_->ado_vct2d);
  // Both signals have the same parameters, so one loop connects them. The lambda ignores the
  // arguments, so the form's controls follow every gain, loss or reset of rows.
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(vct2dGrid_->model(), signal, this, [this] { refreshControls(); });
  connect(vct2dGrid_->model(), &QAbstractItemModel::modelReset, this,
          [this] { refreshControls(); });
  // Below: the baselines reduced to latitude and longitude ("BLH"), the input of "BL平差".
  auto* blh = new QWidget;
  auto* bl = new QVBoxLayout(blh);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->addWidget(label(QStringLiteral("经纬度基线(BL平差)")));
  bl->addWidget(makeGrid(&dm_->ADO_BLHvct), 1);
  obsStats2dGrid_ = makeStatsGrid(&obsStats2d_);
  auto* split = new QSplitter(Qt::Vertical);
  split->addWidget(vct2dGrid_);
  split->addWidget(obsStats2dGrid_);
  split->addWidget(blh);
  split->setStretchFactor(0, 2);
  split->setStretchFactor(1, 1);
  split->setStretchFactor(2, 1);
  lay->addWidget(split, 1);
  lay->addLayout(row({kit_.button(QStringLiteral("gps.vct2d.delete")),
                      kit_.button(QStringLiteral("gps.vct2d.save"))}));
  return w;
}

// The report gets the state of the sameAsGauss_ box and the trimmed grid name, converted to
// std::string.
void TGPSmainForm::saveVct2dReport() {
  report_->saveVct2d(*dm_, sameAsGauss_->isChecked(), ss(gridName_->text().trimmed()));
  report(QStringList{QStringLiteral("二维基线向量平差改正数已保存到项目成果数据。")});
}

// A negative recNo means there is no current row. storedIndex turns the grid's record position
// into the stored row index that deleteVct2dRow takes.
void TGPSmainForm::deleteVct2dCurrent() {
  kvt::Table& t = dm_->ado_vct2d;
  if (t.recNo() < 0) return;
  dm_->deleteVct2dRow(t.storedIndex(t.recNo()));
  gridsChanged();
}

// The counts of all files are summed. Errors gather across every file and are shown once, and the
// total is reported as a plain message, not an error. All three filters are refilled because new
// points and sessions may have arrived.
void TGPSmainForm::addVectorFiles(const QStringList& files) {
  int added = 0;
  TinputErrors errors;
  for (const QString& f : files) added += dm_->loadVectorFromFile(ss(f), errors);
  reportInput(errors);
  report(
      QStringList{QStringLiteral("共添加基线") + QString::number(added) + QStringLiteral("条。")},
      false);
  for (int i = 0; i < 3; ++i) refillFilter(i);
  gridsChanged();
}

// The grids are redrawn only when at least one baseline was read, but the filters are always
// refilled.
void TGPSmainForm::openTxtFile(const QStringList& lines) {
  TinputErrors errors;
  const int n = dm_->loadVectorFromTXT(toS(lines), errors);
  reportInput(errors);
  if (n > 0) gridsChanged();
  for (int i = 0; i < 3; ++i) refillFilter(i);
}

// For example, 3 new rows and 2 updated ones report "从剪贴板添加基线3条，更新2条。". The pane is marked as an
// error when any problem line or an error text came back.
void TGPSmainForm::addVectorsFromClipboard() {
  const std::string text = ss(QApplication::clipboard()->text());
  const kvt::TImportResult r =
      kvt::importFromClipboard(dm_->ADO_vct, kVctFieldList, overwrite_->isChecked(), "", text);
  QStringList lines{QStringLiteral("从剪贴板添加基线") + QString::number(r.appended) +
                    QStringLiteral("条，更新") + QString::number(r.updated) +
                    QStringLiteral("条。")};
  for (const std::string& p : r.problems) lines << qs(p);
  if (!r.error.empty()) lines << qs(r.error);
  report(lines, !r.error.empty() || !r.problems.empty());
  for (int i = 0; i < 3; ++i) refillFilter(i);
  gridsChanged();
}

// A null box is left alone. Clearing drops the current choice; the list then always starts with
// "全部" and the refresh entry, followed by the names from the table.
void TGPSmainForm::refillFilter(int which) {
  QComboBox* box = filters_[which];
  if (!box) return;
  const std::vector<std::string> items =
      which == 2 ? TGPSDM::sessnSet(dm_->ADO_vct) : TGPSDM::allPnts(dm_->ADO_vct);
  box->clear();
  box->addItem(QStringLiteral("全部"));
  box->addItem(which == 2 ? QStringLiteral("更新") : QStringLiteral("更新点名"));
  for (const std::string& s : items) box->addItem(qs(s));
}

// "全部" or "*" removes the filter, and the refresh entries re-list the box. Any other entry shows
// only rows whose field matches it, so a name equal to one of these four words cannot be chosen as
// a filter.
void TGPSmainForm::filterVct(int which, const QString& entry) {
  const QString e = entry.trimmed();
  if (e == QStringLiteral("全部") || e == QStringLiteral("*")) {
    clearVctFilter();
    return;
  }
  if (e == QStringLiteral("更新点名") || e == QStringLiteral("更新")) {
    refillFilter(which);
    return;
  }
  const char* const fields[] = {"this", "that", "sessn"};
  const std::string field = fields[which];
  // The key is made once and captured by value. For example, " gp01 " becomes "GP01", which
  // matches a row holding "Gp01 ".
  const std::string key = upperAscii(trim(ss(e)));
  dm_->ADO_vct.setFilter(field + "='" + ss(e) + "'", [field, key](const kvt::RowRef& r) {
    return upperAscii(trim(r.text(field))) == key;
  });
}

void TGPSmainForm::clearVctFilter() { dm_->ADO_vct.clearFilter(); }

// Without a library file nothing runs. Input errors are shown before the count, and an exception
// from the update is shown as an error. changed() follows only a pull from the library, the
// direction that brings baselines into the project.
void TGPSmainForm::syncLibrary() {
  const QString file = libFile_->text().trimmed();
  if (file.isEmpty()) {
    report(QStringList{QStringLiteral("请先选择基线向量库文件。")}, true);
    return;
  }
  TinputErrors errors;
  const bool toLib = !fromLib_->isChecked();
  try {
    const int n = dm_->updateVctLib(ss(file), toLib, errors);
    reportInput(errors);
    report(QStringList{toLib ? QStringLiteral("共更新基线") + QString::number(n) +
                                   QStringLiteral("条到基线库") + file
                             : QStringLiteral("从基线库") + file + QStringLiteral("中取出") +
                                   QString::number(n) + QStringLiteral("条基线更新。")});
    if (!toLib) changed();
  } catch (const std::exception& e) {
    report(QStringList{qs(e.what())}, true);
  }
}

// The separator comes from the host's output options, or "," without a host. The format index
// follows the combo order: 0 KVT, 1 科傻, 2 EYGPS. Every line, the last included, ends with "\n".
void TGPSmainForm::exportVectors() {
  const std::string sep = host() ? kvt::exportSeparator(host()->options().outTextSpaceStr) : ",";
  const std::vector<std::string> lines = dm_->vctOut(exportFormat_->currentIndex(), sep);
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  if (!exportToFile_->isChecked()) {
    QApplication::clipboard()->setText(qs(text));
    report(QStringList{QStringLiteral("基线向量数据已导出到系统剪贴板！")});
    return;
  }
  // Without a host no file can be chosen, so nothing is written or reported; a cancelled dialog
  // returns an empty name and likewise stops.
  if (!host()) return;
  const QString f =
      host()->getSaveFilename(QStringLiteral("导出基线数据"), QString(), QStringLiteral(".txt"));
  if (f.isEmpty()) return;
  try {
    writeFileAtomic(ss(f), text);
    report(QStringList{QStringLiteral("基线向量数据已导出到:") + f});
  } catch (const std::exception& e) {
    report(QStringList{qs(e.what())}, true);
  }
}

// An empty name does nothing. With "含" the baselines that contain the name are deleted, with "不含"
// those that do not, and "类似" is passed on as the partial flag.
void TGPSmainForm::separateByName() {
  const QString name = sepName_->text().trimmed();
  if (name.isEmpty()) return;
  const bool include = sepInclude_->isChecked();
  const int n = dm_->deleteVct(ss(name), include, sepPartial_->isChecked());
  report(QStringList{QStringLiteral("共删除") + QString::number(n) + QStringLiteral("条") +
                     (include ? QStringLiteral("含") : QStringLiteral("不含")) + name +
                     QStringLiteral("的基线。")});
  gridsChanged();
}

// Text that is not a number is reported and nothing is deleted. For example, "长于" with 5000
// removes the baselines longer than 5000 m and reports how many.
void TGPSmainForm::separateByLength() {
  double len = 0;
  if (!tryTxtToFloat(ss(sepLength_->text().trimmed()), len)) {
    report(QStringList{QStringLiteral("长度不是数字：") + sepLength_->text()}, true);
    return;
  }
  const bool longer = !sepShorter_->isChecked();
  const int n = dm_->deleteVctByLength(longer, len);
  report(QStringList{QStringLiteral("共删除基线长度") +
                     (longer ? QStringLiteral("长于") : QStringLiteral("短于")) +
                     sepLength_->text().trimmed() + QStringLiteral("m的") + QString::number(n) +
                     QStringLiteral("条基线")});
  gridsChanged();
}

// In file mode the same lines, in the form "new name, old name", are applied to the start points
// and then to the end points, with a report for each. A read error stops before the filters are
// refilled. In manual mode an empty old name does nothing, while an empty new name is passed on.
void TGPSmainForm::renamePoints() {
  if (useNameFile_->isChecked()) {
    try {
      const std::vector<std::string> lines = readTextLines(ss(nameFile_->text().trimmed()));
      TrenameResult a = TGPSDM::renameByTable(dm_->ADO_vct, "this", lines);
      const TrenameResult b = TGPSDM::renameByTable(dm_->ADO_vct, "that", lines);
      report(a.report());
      report(b.report());
    } catch (const std::exception& e) {
      report(QStringList{qs(e.what())}, true);
      return;
    }
  } else {
    const QString o = oldName_->text().trimmed();
    if (o.isEmpty()) return;
    const int n =
        dm_->replaceVctPntName(ss(o), ss(newName_->text().trimmed()), namePartial_->isChecked());
    report(QStringList{QStringLiteral("共修改点名") + QString::number(n) + QStringLiteral("处。")});
  }
  for (int i = 0; i < 3; ++i) refillFilter(i);
  gridsChanged();
}

// Only the session filter, box 2, is refilled, since point names do not change here.
void TGPSmainForm::renameSessions() {
  const QString o = oldSessn_->text().trimmed();
  if (o.isEmpty()) return;
  const int n =
      dm_->replaceSsnName(ss(o), ss(newSessn_->text().trimmed()), sessnPartial_->isChecked());
  report(QStringList{QStringLiteral("共修改时段名") + QString::number(n) + QStringLiteral("处。")});
  refillFilter(2);
  gridsChanged();
}

void TGPSmainForm::numberVectors() {
  dm_->orderVctNum();
  changed();
}

void TGPSmainForm::checkBlunder() {
  // Only the check's own lines: those of the run are in the pane already.
  const std::size_t before = runs_->adjustingInfo.size();
  runs_->checkBlunder(runOptions());
  const auto& all = runs_->adjustingInfo;
  showRunLines(std::vector<TrunLine>(
      all.begin() + static_cast<std::ptrdiff_t>(before <= all.size() ? before : 0), all.end()));
  changed();
}

int TGPSmainForm::compareWithFree() {
  // Read first, so the run uses the projection now set on the form.
  projectionFromControls();
  const int n = runs_->compareWithFree(
      runOptions(), [this](const std::string& q) { return confirmCompareDialog(host(), q); });
  // A negative result returns before the labels or the pane are touched.
  if (n < 0) return n;
  // The V columns are relabelled as differences in millimetres once the comparison has filled
  // them.
  dm_->ADO_vct.setFieldLabel(dm_->ADO_vct.fieldIndex("Vdx"), "dVdx(mm)");
  dm_->ADO_vct.setFieldLabel(dm_->ADO_vct.fieldIndex("Vdy"), "dVdy(mm)");
  dm_->ADO_vct.setFieldLabel(dm_->ADO_vct.fieldIndex("Vdz"), "dVdz(mm)");
  showRunLines(runs_->adjustingInfo);
  changed();
  return n;
}

// Only the first chosen file is used. A cancelled choice leaves the field as it was.
void TGPSmainForm::chooseFileInto(QLineEdit* edit, const char* title) {
  const QStringList f = chooseFiles(QString::fromUtf8(title));
  if (!f.isEmpty()) edit->setText(f.first());
}

}  // namespace kvt::gnss
