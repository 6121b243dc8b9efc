// The GNSS window's baseline pages "拉取向量" (extraction of baseline reports into the tables,
// "一键更新") and "天线高度" (antenna heights).
#include "gnss/ui/gps_form.h"

#include <QPushButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "foundations/fields.h"
#include "foundations/text_file.h"
#include "foundations/utf8.h"
#include "gnss/gps_vector.h"
#include "gnss/ui/gps_form_util.h"
#include "shell/module_kinds.h"
#include "shell/ui/table_grid.h"

namespace kvt::gnss {

using kvt::shell::TDBGrid;
using namespace gpsui;

namespace {

// The order of these names sets three things: the order of the combo box items, the order of the
// stacked settings pages added in buildExtractPage, and the values that extractVectors casts to
// TreportKind. All three must stay aligned.
const char* const kReportKinds[] = {"Pinnacle", "LGO", "TGO", "CosaGPS"};

}  // namespace

// The widgets made here are stored as members and read later by extractVectors, oneKeyUpdate and
// storeExtracted. The buttons come from kit_ by command id, so their handlers are the lambdas
// listed in pageCommands.
QWidget* TGPSmainForm::buildExtractPage() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  reportKind_ = new QComboBox;
  for (const char* k : kReportKinds) reportKind_->addItem(QString::fromUtf8(k));
  covUnit_ = new QComboBox;
  covUnit_->addItems({QStringLiteral("m*m"), QStringLiteral("cm*cm")});
  // Index 1 (cm*cm) is the default; extractVectors turns it into a factor of 10000 and index 0
  // into 1.
  covUnit_->setCurrentIndex(1);
  lgoSession_ = new QCheckBox(QStringLiteral("时段号自动按文件添加"));
  perFile_ = new QCheckBox(QStringLiteral("按单个文件保存"));
  updateTable_ = new QCheckBox(QStringLiteral("更新到表格"));
  lay->addLayout(
      row({label(QStringLiteral("基线报告")), reportKind_, label(QStringLiteral("协方差单位")),
           covUnit_, lgoSession_, perFile_, updateTable_}));
  // The settings of each report kind, shown for the kind chosen.
  auto* kinds = new QStackedWidget;
  pinFixed_ = new QCheckBox(QStringLiteral("固定解(Fixed)"));
  pinRatio_ = new QCheckBox(QStringLiteral("Ratio >90%"));
  pinSd_ = new QCheckBox(QStringLiteral("基线标准差"));
  pinRdop_ = new QCheckBox(QStringLiteral("RDOP <0.4"));
  // All four Pinnacle quality checks start switched on.
  for (QCheckBox* c : {pinFixed_, pinRatio_, pinSd_, pinRdop_}) c->setChecked(true);
  // These defaults, 3 mm and 1 ppm, are also the fallbacks that extractVectors uses when the boxes
  // cannot be read as numbers.
  pinA_ = lineEdit(QStringLiteral("3"), 50);
  pinB_ = lineEdit(QStringLiteral("1"), 50);
  auto* pin = new QWidget;
  pin->setLayout(row({pinFixed_, pinRatio_, pinSd_, pinRdop_, label(QStringLiteral("a(mm)=")),
                      pinA_, label(QStringLiteral("b(ppm)=")), pinB_}));
  auto* lgo = new QWidget;
  lgo->setLayout(row({lgoSession_}));
  tgoMark_ = lineEdit(QStringLiteral("[GPS]"), 90);
  tgoSession_ = new QCheckBox(QStringLiteral("区分时段"));
  tgoMinutes_ = new QSpinBox;
  // The synchronisation window can be set from 0 minutes up to 1440, which is a whole day.
  tgoMinutes_->setRange(0, 1440);
  tgoMinutes_->setValue(10);
  auto* tgo = new QWidget;
  tgo->setLayout(row({label(QStringLiteral("向量标记行")), tgoMark_, tgoSession_,
                      label(QStringLiteral("同步时间(分钟)")), tgoMinutes_}));
  cosaSession_ = new QCheckBox(QStringLiteral("自动添加时段号(s1,s2...)"));
  cosaSession_->setChecked(true);
  cosaIndependent_ = new QCheckBox(QStringLiteral("仅独立基线向量"));
  auto* cosa = new QWidget;
  cosa->setLayout(row({cosaSession_, cosaIndependent_}));
  for (QWidget* k : {pin, lgo, tgo, cosa}) {
    k->layout()->setContentsMargins(0, 0, 0, 0);
    kinds->addWidget(k);
  }
  // The stacked page follows the combo index, so each page must sit at the same index as its
  // report kind.
  connect(reportKind_, &QComboBox::currentIndexChanged, kinds, &QStackedWidget::setCurrentIndex);
  // With a maximum vertical size policy, the settings row does not take height away from the
  // splitter below it.
  kinds->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  lay->addWidget(kinds);
  // Read-only: the text changes only through chooseSavePath, the settings or the per-file prompt
  // in extractVectors. The prompt text is not a folder, so isDir tests fail until a real folder is
  // chosen.
  savePath_ = lineEdit(QStringLiteral("单击这里选择路径"));
  savePath_->setReadOnly(true);
  auto* choosePath = kit_.button(QStringLiteral("gps.extract.savePath"));
  lay->addLayout(
      row({label(QStringLiteral("基线文件保存路径(单击选择)：")), savePath_, choosePath}, false));
  reportFiles_ = new QPlainTextEdit;
  reportFiles_->setPlaceholderText(QStringLiteral("基线报告文件，每行一个"));
  auto* chooseReports = kit_.button(QStringLiteral("gps.extract.chooseFiles"));
  auto* extract = kit_.button(QStringLiteral("gps.extract.run"));
  extractResult_ = new QPlainTextEdit;
  extractResult_->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* split = new QSplitter(Qt::Vertical);
  split->addWidget(reportFiles_);
  auto* res = new QWidget;
  auto* rl = new QVBoxLayout(res);
  rl->setContentsMargins(0, 0, 0, 0);
  rl->addWidget(label(QStringLiteral("提取结果")));
  rl->addWidget(extractResult_, 1);
  split->addWidget(res);
  // The result pane gets twice the stretch of the list of report files.
  split->setStretchFactor(1, 2);
  lay->addLayout(row({chooseReports, extract}));
  lay->addWidget(split, 1);
  store3D_ = new QRadioButton(QStringLiteral("3维"));
  store2D_ = new QRadioButton(QStringLiteral("2维"));
  auto* storeBLH = new QRadioButton(QStringLiteral("BLH"));
  store3D_->setChecked(true);
  // The group makes the three storage choices exclusive. storeBLH is not kept as a member, so
  // storeExtracted treats "neither 3D nor 2D" as BLH.
  auto* sg = new QButtonGroup(w);
  sg->addButton(store3D_);
  sg->addButton(store2D_);
  sg->addButton(storeBLH);
  storeOverwrite_ = new QCheckBox(QStringLiteral("覆盖"));
  lay->addLayout(row({label(QStringLiteral("将提取到的基线结果：")), store3D_, store2D_, storeBLH,
                      storeOverwrite_, kit_.button(QStringLiteral("gps.extract.update")),
                      kit_.button(QStringLiteral("gps.extract.import")),
                      kit_.button(QStringLiteral("gps.extract.copy")),
                      kit_.button(QStringLiteral("gps.extract.clear")),
                      kit_.button(QStringLiteral("gps.saveAs"))}));
  keyUpdate3D_ = new QCheckBox(QStringLiteral("更新基线到3维基线表"));
  keyRepeat_ = new QCheckBox(QStringLiteral("检查重复基线边"));
  keyLoops_ = new QCheckBox(QStringLiteral("检查闭合环闭合差"));
  keyAdjust_ = new QCheckBox(QStringLiteral("平差"));
  // All four steps of the one-key update start switched on.
  for (QCheckBox* c : {keyUpdate3D_, keyRepeat_, keyLoops_, keyAdjust_}) c->setChecked(true);
  lay->addLayout(row({kit_.button(QStringLiteral("gps.extract.oneKey")), keyUpdate3D_, keyRepeat_,
                      keyLoops_, keyAdjust_}));
  return w;
}

QWidget* TGPSmainForm::buildAntennaPage() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  // Both boxes start with their templates, the same text that the emptied-box handler below puts
  // back.
  antHeights_ = new QPlainTextEdit(toQ(antHeightTemplate()).join(QLatin1Char('\n')));
  antLib_ = new QPlainTextEdit(toQ(antLibTemplate()).join(QLatin1Char('\n')));
  auto* split = new QSplitter(Qt::Horizontal);
  // These ids are taken by index in the same order as the boxes in the loop that follows: heights
  // first, then the library.
  const char* const buttons[] = {"gps.antenna.heightsFile", "gps.antenna.libFile"};
  int i = 0;
  for (QPlainTextEdit* box : {antHeights_, antLib_}) {
    auto* side = new QWidget;
    auto* sl = new QVBoxLayout(side);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(kit_.button(QString::fromUtf8(buttons[i++])));
    sl->addWidget(box, 1);
    split->addWidget(side);
    // A box emptied by the user gets its template back (after the edit has finished).
    connect(box, &QPlainTextEdit::textChanged, box, [box, heights = box == antHeights_] {
      if (!box->toPlainText().trimmed().isEmpty()) return;
      // The refill is deferred to the next event loop turn. Setting the text inside textChanged
      // would emit textChanged again and replace the document in the middle of the user's edit.
      // The box is checked again because it may have been filled in the meantime.
      QTimer::singleShot(0, box, [box, heights] {
        if (box->toPlainText().trimmed().isEmpty())
          box->setPlainText(
              toQ(heights ? antHeightTemplate() : antLibTemplate()).join(QLatin1Char('\n')));
      });
    });
  }
  lay->addWidget(split, 1);
  lay->addLayout(row({kit_.button(QStringLiteral("gps.antenna.apply"))}));
  return w;
}

// Only the first of the chosen files is read.
void TGPSmainForm::loadAntennaFile(bool library) {
  const QStringList f = chooseFiles(library ? QStringLiteral("单击选择仪器库文件")
                                            : QStringLiteral("单击选择天线高度数据文件"));
  if (f.isEmpty()) return;
  std::vector<std::string> lines;
  try {
    lines = readTextLines(ss(f.first()));
  } catch (const std::exception& e) {
    // The box keeps what it held.
    report(QStringList{qs(e.what())}, true);
    return;
  }
  (library ? antLib_ : antHeights_)->setPlainText(toQ(lines).join(QLatin1Char('\n')));
  report(QStringList{(library ? QStringLiteral("已载入仪器库文件：")
                              : QStringLiteral("已载入天线高度数据文件：")) +
                     f.first()});
}

// Runs in this order: gathers the listed paths, marks the missing ones, builds TextractParam from
// the controls, extracts either file by file (saving each result) or all at once, then appends the
// lines to the result box and reports.
void TGPSmainForm::extractVectors() {
  std::vector<std::string> paths;
  for (const QString& l : editLines(reportFiles_)) {
    QString p = l.trimmed();
    // This removes a marker left by an earlier run so the list can be run again. chop(6) drops the
    // 6 characters of " 文件不存在": a space plus five Chinese characters.
    if (p.endsWith(QStringLiteral(" 文件不存在"))) p.chop(6);
    if (!p.isEmpty()) paths.push_back(ss(p.trimmed()));
  }
  // With no paths at all, the list and the result box are left untouched.
  if (paths.empty()) return;
  // Missing files are marked in the list and skipped.
  QStringList listed;
  std::vector<std::string> present;
  for (const std::string& p : paths) {
    if (QFileInfo::exists(qs(p))) {
      listed << qs(p);
      present.push_back(p);
    } else {
      listed << qs(p) + QStringLiteral(" 文件不存在");
    }
  }
  // The list is rewritten before extraction, so the missing-file markers stay even if the run is
  // cancelled later on.
  reportFiles_->setPlainText(listed.join(QLatin1Char('\n')));
  TextractParam p;
  // The cm*cm choice gives 10000 (1 m² = 10000 cm²); m*m gives 1. The same factor is passed to
  // each report kind that takes a unit factor.
  p.unitFactor = covUnit_->currentIndex() == 1 ? 10000.0 : 1.0;
  p.pinnacle.unitFactor = p.lgo.unitFactor = p.tgo.DxyzUnit = p.unitFactor;
  p.lgo.fileSession = lgoSession_->isChecked();
  p.pinnacle.fixedOnly = pinFixed_->isChecked();
  p.pinnacle.ratioCheck = pinRatio_->isChecked();
  p.pinnacle.sdCheck = pinSd_->isChecked();
  p.pinnacle.rdopCheck = pinRdop_->isChecked();
  p.pinnacle.a = number(pinA_, 3.0);
  p.pinnacle.b = number(pinB_, 1.0);
  p.tgo.vectormarkLineStr = ss(tgoMark_->text().trimmed());
  // An emptied mark box falls back to "[GPS]", the same text the box starts with.
  if (p.tgo.vectormarkLineStr.empty()) p.tgo.vectormarkLineStr = "[GPS]";
  p.tgo.vctSession = tgoSession_->isChecked();
  p.tgo.synchroMiniutes = tgoMinutes_->value();
  p.cosa.autoSession = cosaSession_->isChecked();
  p.cosa.independentOnly = cosaIndependent_->isChecked();
  // Session labels are asked through askSession, so sessionHook can answer in place of the dialog.
  p.prompt = [this](const std::string& prompt, const std::string& def) {
    return askSession(prompt, def);
  };
  // The clamp keeps the cast in range: an index of -1 from an empty combo box becomes 0
  // (Pinnacle).
  const TreportKind kind = static_cast<TreportKind>(std::clamp(reportKind_->currentIndex(), 0, 3));
  // The holder owns the progress dialog. It is reset once the work is done, and the early return
  // for a cancelled folder choice also destroys it.
  std::unique_ptr<QObject> dialog;
  p.progress = longWork(QStringLiteral("拉取向量"), dialog);
  QStringList messages;
  std::vector<std::string> all;
  TinputErrors errors;
  // Collects the messages and input errors of every call, so the per-file loop reports them all
  // together at the end.
  auto runOne = [&](const std::vector<std::string>& files) {
    TextractResult r;
    extractReports(kind, files, p, r);
    for (const std::string& m : r.messages) messages << qs(m);
    errors.insert(errors.end(), r.errors.begin(), r.errors.end());
    return r;
  };
  if (perFile_->isChecked()) {
    QString folder = savePath_->text().trimmed();
    // Saving per file needs a folder. If the save path holds no existing folder, one is asked for;
    // cancelling ends the run with nothing extracted.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
      folder = QFileDialog::getExistingDirectory(this, QStringLiteral("保存基线文件"));
      if (folder.isEmpty()) return;
      savePath_->setText(folder);
    }
    for (const std::string& f : present) {
      const TextractResult r = runOne({f});
      // A stopped result ends the loop before its file is saved. Files finished earlier keep their
      // saved files and their lines.
      if (r.stopped) break;
      try {
        messages << QStringLiteral("已保存提取的基线文件：") +
                        qs(saveVctFile(f, ss(folder), r.lines));
      } catch (const std::exception& e) {
        messages << qs(e.what());
      }
      all.insert(all.end(), r.lines.begin(), r.lines.end());
    }
  } else {
    const TextractResult r = runOne(present);
    all = r.lines;
  }
  dialog.reset();
  // Lines are appended, not replaced, so results build up over runs; oneKeyUpdate counts on this
  // to tell which lines are new.
  for (const std::string& l : all) extractResult_->appendPlainText(qs(l));
  report(messages);
  reportInput(errors);
  // storeExtracted takes every line in the result box, including those from earlier runs.
  if (updateTable_->isChecked() && !all.empty()) storeExtracted(true);
}

int TGPSmainForm::oneKeyUpdate() {
  const bool perFile = perFile_->isChecked(), update = updateTable_->isChecked();
  // One file at a time (each saved as its ".vct" when a save folder is set), not stored yet.
  perFile_->setChecked(QFileInfo(savePath_->text().trimmed()).isDir());
  updateTable_->setChecked(false);
  // Only the lines added by this run are used. For example, with 5 lines before and 12 after, the
  // first 5 are erased and 7 are stored.
  const int before = static_cast<int>(extractedLines().size());
  extractVectors();
  perFile_->setChecked(perFile);
  updateTable_->setChecked(update);
  std::vector<std::string> lines = extractedLines();
  // std::min keeps the erase inside the vector if the box now holds fewer lines than before.
  lines.erase(lines.begin(), lines.begin() + std::min<std::ptrdiff_t>(before, lines.size()));
  if (!keyUpdate3D_->isChecked() || lines.empty()) return 0;
  TinputErrors errors;
  const int n = dm_->updateFromLines(lines, errors);
  reportInput(errors);
  report(QStringList{QStringLiteral("更新") + QString::number(n) + QStringLiteral("条基线。")});
  // If no baseline was updated, the checks and the adjustment are skipped.
  if (n <= 0) return n;
  gridsChanged();
  // The steps run in a fixed order: repeated baselines, then loop closures, then the network
  // adjustment.
  if (keyRepeat_->isChecked()) chkPairs();
  if (keyLoops_->isChecked()) chkLoopClosure();
  if (keyAdjust_->isChecked()) adjustNet();
  return n;
}

// Passing true updates existing baselines in place. Passing false imports according to the
// 3D/2D/BLH choice, where only a 3D import uses the overwrite box.
void TGPSmainForm::storeExtracted(bool update) {
  const std::vector<std::string> lines = extractedLines();
  TinputErrors errors;
  if (update) {
    const int n = dm_->updateFromLines(lines, errors);
    report(QStringList{QStringLiteral("更新") + QString::number(n) + QStringLiteral("条基线。")});
  } else if (store3D_->isChecked()) {
    dm_->importLines3D(lines, storeOverwrite_->isChecked(), errors);
  } else if (store2D_->isChecked()) {
    // The 2D and BLH imports need the projection taken from the controls and read into the data
    // module first.
    projectionFromControls();
    dm_->readProjection(false);
    dm_->importLines2D(lines, errors);
  } else {
    projectionFromControls();
    dm_->readProjection(false);
    dm_->importLinesBLH(lines, errors);
  }
  reportInput(errors);
  // The three filter lists are refilled because the import may bring new points or sessions.
  for (int i = 0; i < 3; ++i) refillFilter(i);
  gridsChanged();
}

// antennaCorrected_ holds the result box text as it was right after the last correction. If the
// text is unchanged, the same lines would be corrected again. Without a host nobody can be asked,
// so the second correction is refused.
void TGPSmainForm::correctAntenna() {
  // A second correction of the same lines would lower the antennas twice.
  if (!antennaCorrected_.isEmpty() && extractResult_->toPlainText() == antennaCorrected_ &&
      !(host() && host()->askYesNo(QStringLiteral(
                      "提取结果已经计入过天线高度，再次计入将重复改正。是否继续？"))))
    return;
  std::vector<std::string> lines = extractedLines();
  if (lines.empty()) {
    report(QStringList{QStringLiteral("提取结果中没有基线向量，请先提取。")}, true);
    return;
  }
  // Lines of the boxes that cannot be read are named first.
  TinputErrors skipped;
  // Both readers append to one list, each labelling its lines with the name of its box.
  const std::vector<TantData> heights =
      readAntHeights(toS(editLines(antHeights_)), skipped, "天线高度");
  const std::vector<Tantlib> lib = readAntLib(toS(editLines(antLib_)), skipped, "仪器库");
  reportInput(skipped);
  TStrings messages;
  TinputErrors errors;
  // antennaCorrect changes the lines in place; they are then written back to the result box.
  antennaCorrect(lines, heights, lib, messages, errors, "提取结果");
  extractResult_->setPlainText(toQ(lines).join(QLatin1Char('\n')));
  // The text is remembered after the correction, so the next call can tell whether the box has
  // changed since.
  antennaCorrected_ = extractResult_->toPlainText();
  report(messages);
  reportInput(errors);
}

void TGPSmainForm::chooseSavePath() {
  const QString d = QFileDialog::getExistingDirectory(this, QStringLiteral("保存基线文件"));
  if (!d.isEmpty()) savePath_->setText(d);
}

void TGPSmainForm::chooseReportFiles() {
  const QStringList files = chooseFiles(QStringLiteral("选择基线报告文件"));
  for (const QString& f : files) reportFiles_->appendPlainText(f);
  // reportPath_ is the starting folder for chooseFiles and is also saved in the settings.
  if (!files.isEmpty()) reportPath_ = QFileInfo(files.first()).absolutePath();
}

}  // namespace kvt::gnss
