// The levelling window's input: the settings beside the pages (grade, weighting, decimals,
// robust adjustment), the page "观测值&I" (the observation text and its tools) and the page
// "观测数据" (digital-level record files, their import and their field book).
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeView>
#include <QVBoxLayout>

#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "levelling/field_book.h"
#include "levelling/level_records.h"
#include "levelling/level_text.h"
#include "levelling/ui/level_form.h"
#include "levelling/ui/level_form_parts.h"
#include "shell/ui/module_host.h"
#include "shell/ui/table_grid.h"
#include "shell/ui/widget_kit.h"

namespace kvt::levelling {

using namespace Qt::StringLiterals;
using kvt::shell::TCommandTable;
using kvt::shell::TDBGrid;
using ui_parts::group;
using ui_parts::qs;
using ui_parts::ss;

// ---- settings ----

TCommandTable THtform::settingsCommands() {
  // The id here is the one buildSettings hands to the widget kit, so the button that kit makes
  // runs robustAdjust. Renaming it on only one side leaves that button without a command.
  return {
      {.id = u"level.robustAdjust"_s, .caption = u"平差"_s, .handler = [this] { robustAdjust(); }}};
}

// Builds the settings column from dm_->opt, so dm_ must exist before this runs. It fills grade_,
// mBox_, the radio arrays and decBoxes_. The handlers set up here check loading_, so filling the
// controls from a project does not write back into the options.
QWidget* THtform::buildSettings() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);

  auto* gl = new QGridLayout;
  grade_ = new QComboBox;
  // The combo items follow the order of levelGrades(). The handler below works from the item text,
  // not the index, so it depends only on the names being unique.
  for (const TlevelGrade& g : levelGrades()) grade_->addItem(QString::fromUtf8(g.name));
  mBox_ = new QLineEdit;
  precisionText_ = new QLabel;
  gl->addWidget(new QLabel(u"等级"_s), 0, 0);
  gl->addWidget(grade_, 0, 1);
  auto* mLabel = new QLabel(u"每千米水准测量的偶然中误差M(mm)"_s);
  mLabel->setWordWrap(true);
  gl->addWidget(mLabel, 1, 0);
  gl->addWidget(mBox_, 1, 1);
  gl->addWidget(precisionText_, 2, 0, 1, 2);
  lay->addWidget(group(u"水准网等级"_s, gl));
  // A grade change is ignored while loading_. Otherwise the grade name goes into opt.grade. M is
  // moved only when gradeM knows a value for that grade; for an unknown grade M keeps its last
  // value. setM is told the value came from the grade.
  connect(grade_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (loading_) return;
    const auto m = gradeM(ss(grade_->itemText(i)));
    dm_->opt.grade = ss(grade_->itemText(i));
    if (m) setM(*m, true);
  });
  // A typed M is accepted only if it parses and is positive. For example "2.0" calls setM(2.0,
  // false), while "0", "-1" or "abc" are ignored and left in the box unchanged.
  connect(mBox_, &QLineEdit::editingFinished, this, [this] {
    double m = 0.0;
    if (tryTxtToFloat(ss(mBox_->text()), m) && m > 0.0) setM(m, false);
  });

  // Fills out[0..texts.size()-1], so the caller's array needs at least that many slots: weight_,
  // data_ and distance_ have three each, netType_ has two. The QButtonGroup is parented to w and
  // keeps each set exclusive. Only the button switched on reacts, so one choice calls
  // optionsFromControls once, not once more for the button switched off.
  auto radios = [&](const QString& title, QRadioButton** out, const QStringList& texts) {
    auto* v = new QVBoxLayout;
    auto* bg = new QButtonGroup(w);
    for (int i = 0; i < texts.size(); ++i) {
      out[i] = new QRadioButton(texts[i]);
      bg->addButton(out[i], i);
      v->addWidget(out[i]);
      connect(out[i], &QRadioButton::toggled, this, [this](bool on) {
        if (on && !loading_) optionsFromControls();
      });
    }
    auto* g = group(title, v);
    lay->addWidget(g);
    return g;
  };
  radios(u"定权方式"_s, weight_,
         {u"p=1/n(n为测站数,仅供几何水准选用)"_s, u"p=1/S(S为距离)"_s, u"p=1/SS(S为距离)"_s});
  radios(u"平差数据"_s, data_,
         {u"原始单程高差数据"_s, u"往返高差先取加权平均值"_s, u"往返高差取算术平均值"_s});
  // The group box is kept as well as its buttons, so other code can reach the distance choice as a
  // whole.
  distanceGroup_ =
      radios(u"加权高差的距离"_s, distance_, {u"加权高差对应"_s, u"往返平均距离"_s, u"往测距离"_s});
  radios(u"控制网类型"_s, netType_, {u"几何水准网"_s, u"三角高程网"_s});
  // A change to a merging choice runs the forward/backward check.
  for (QRadioButton* b : {data_[1], data_[2], distance_[0], distance_[1], distance_[2]})
    connect(b, &QRadioButton::toggled, this, [this](bool on) {
      // The check runs only when table D already holds stored rows. Qt calls slots in the order
      // they were connected, so the radios helper's optionsFromControls runs before chkPairs for
      // the same toggle.
      if (on && !loading_ && dm_->D.storedRowCount() > 0) chkPairs();
    });
  overwrite_ = new QCheckBox(u"覆盖相同测段观测值"_s);
  lay->addWidget(overwrite_);
  // Unlike the radio buttons, this handler has no loading_ guard, so setting the box during
  // loading also calls optionsFromControls.
  connect(overwrite_, &QCheckBox::toggled, this, [this] { optionsFromControls(); });

  auto* dl = new QGridLayout;
  // Each entry pairs a label with a pointer to an integer member of THoptions. Index i here
  // matches decBoxes_[i] and the grid row of the label.
  const std::pair<const char*, int THoptions::*> decs[] = {{"高程值(m)", &THoptions::hDec},
                                                           {"高差观测值(m)", &THoptions::dhDec},
                                                           {"高差平差值(m)", &THoptions::dhAdjDec},
                                                           {"测段距离(km)", &THoptions::distKmDec},
                                                           {"高差改正数(m)", &THoptions::Vdhdec}};
  // The bound 5 must agree with both decs and decBoxes_[5].
  for (int i = 0; i < 5; ++i) {
    auto* sb = new QSpinBox;
    decBoxes_[i] = sb;
    sb->setRange(0, 8);
    // The starting value is set before the connection is made, so building the box does not fire
    // the handler or touch any grid.
    sb->setValue(dm_->opt.*(decs[i].second));
    // The member pointer is copied into the lambda because decs is a local array that is gone once
    // this function returns.
    const auto member = decs[i].second;
    // A change only stores the new decimal count and repaints the grids that exist; grids not
    // built yet are still null and are skipped. The table data is untouched, and the cells are
    // redrawn with the new count.
    connect(sb, &QSpinBox::valueChanged, this, [this, member](int v) {
      dm_->opt.*member = v;
      for (TDBGrid* g : {wfGrid_, dGrid_, hGrid_, pGrid_, dhrGrid_, hrGrid_})
        if (g) g->viewport()->update();
    });
    dl->addWidget(new QLabel(QString::fromUtf8(decs[i].first)), i, 0);
    dl->addWidget(sb, i, 1);
  }
  lay->addWidget(group(u"小数位数"_s, dl));

  auto* rl = new QGridLayout;
  robust_ = new QCheckBox(u"稳健估计"_s);
  blunder_ = new QLineEdit(u"1.9"_s);
  converge_ = new QLineEdit(u"0.1"_s);
  scheme_ = new QComboBox;
  scheme_->addItems({u"等价权"_s, u"丹麦法"_s, u"Huber"_s, u"IGG"_s, u"L1"_s});
  rl->addWidget(robust_, 0, 0, 1, 2);
  rl->addWidget(new QLabel(u"粗差阀值"_s), 1, 0);
  rl->addWidget(blunder_, 1, 1);
  rl->addWidget(new QLabel(u"坐标收敛阀值(mm)"_s), 2, 0);
  rl->addWidget(converge_, 2, 1);
  rl->addWidget(new QLabel(u"方案"_s), 3, 0);
  rl->addWidget(scheme_, 3, 1);
  // Looked up by the id from settingsCommands.
  rl->addWidget(kit.button(u"level.robustAdjust"_s), 4, 0, 1, 2);
  lay->addWidget(group(u"稳健估计"_s, rl));
  lay->addStretch(1);
  return w;
}

// ---- "观测值&I" ----

TCommandTable THtform::obsPageCommands() {
  // The selected lines of the observation text commented out ("//") or back.
  auto commentSelected = [this](bool on) {
    // The first and last selected blocks are found from the selection's start and end positions.
    // With no selection both are the cursor's line, so only that line is commented. A selection
    // ending at the very start of a line includes that line too.
    QTextCursor c = obsEdit_->textCursor();
    const int first = obsEdit_->document()->findBlock(c.selectionStart()).blockNumber();
    const int last = obsEdit_->document()->findBlock(c.selectionEnd()).blockNumber();
    std::vector<std::string> lines = stdLines(obsEdit_);
    // The whole text is taken out as lines, changed between first and last, and written back in
    // one piece.
    commentLines(lines, first, last, on);
    setTextLines(obsEdit_, lines);
  };
  return {
      {.id = u"level.obs.open"_s,
       .caption = u"打开观测文件"_s,
       .handler =
           [this] {
             // A cancelled dialog returns an empty name and nothing happens.
             const QString f = QFileDialog::getOpenFileName(
                 this, u"打开观测文件"_s, {}, u"水准观测值(*.in1 *.txt);;所有文件(*)"_s);
             if (f.isEmpty()) return;
             try {
               setTextLines(obsEdit_, readTextLines(ss(f)));
             } catch (const std::exception& e) {
               // A read failure is reported as an error, and the observation text stays as it was.
               report(QStringList{qs(e.what())}, true);
             }
           }},
      {.id = u"level.obs.save"_s,
       .caption = u"保存观测文件"_s,
       .handler =
           [this] {
             const QString f =
                 QFileDialog::getSaveFileName(this, u"保存观测文件"_s, {}, u"水准观测值(*.in1)"_s);
             if (f.isEmpty()) return;
             try {
               std::string bytes;
               // Each line is ended with CRLF, the last one included. For example the lines "a"
               // and "b" become "a\r\nb\r\n".
               for (const std::string& l : stdLines(obsEdit_)) bytes += l + "\r\n";
               writeFileAtomic(ss(f), bytes);
               report(QStringList{u"观测值已保存到:"_s + f});
             } catch (const std::exception& e) {
               report(QStringList{qs(e.what())}, true);
             }
           }},
      {.id = u"level.obs.clear"_s, .caption = u"清空"_s, .handler = [this] { obsEdit_->clear(); }},
      {.id = u"level.obs.copy"_s,
       .caption = u"拷贝"_s,
       .handler = [this] { QApplication::clipboard()->setText(obsEdit_->toPlainText()); }},
      {.id = u"level.obs.comment"_s,
       .caption = u"//"_s,
       .handler = [commentSelected] { commentSelected(true); }},
      {.id = u"level.obs.uncomment"_s,
       .caption = u"清除注释"_s,
       .handler = [commentSelected] { commentSelected(false); }},
      {.id = u"level.obs.tidy"_s,
       .caption = u"格式整理"_s,
       .handler = [this] { setTextLines(obsEdit_, tidyLevelText(stdLines(obsEdit_))); }},
      {.id = u"level.obs.cleanKnown"_s,
       .caption = u"清理点名"_s,
       .hint = u"将多余已知点名清除"_s,
       .handler = [this] { setTextLines(obsEdit_, cleanKnownPoints(stdLines(obsEdit_))); }},
      {.id = u"level.obs.import"_s,
       .caption = u"导入到项目"_s,
       .handler = [this] { importText(); }},
      {.id = u"level.obs.findFirst"_s,
       .caption = u"查找"_s,
       .handler =
           [this] {
             // "查找" restarts from the top of the text, while "下一个" continues from the current
             // cursor.
             obsEdit_->moveCursor(QTextCursor::Start);
             findInObs();
           }},
      {.id = u"level.obs.findNext"_s, .caption = u"下一个"_s, .handler = [this] { findInObs(); }},
      {.id = u"level.obs.replace"_s,
       .caption = u"替换"_s,
       .handler =
           [this] {
             QTextCursor c = obsEdit_->textCursor();
             // Text is replaced only when the current selection is exactly the search text. The
             // first press therefore just finds a match, and the next press replaces it and moves
             // on to the following match.
             if (c.hasSelection() && c.selectedText() == findText_->text())
               c.insertText(replaceText_->text());
             findInObs();
           }},
      {.id = u"level.obs.rename"_s,
       .caption = u"修改为"_s,
       .handler =
           [this] {
             std::vector<std::string> lines = stdLines(obsEdit_);
             // Both names are trimmed before the rename. The number of names changed, as returned,
             // is reported.
             const int n = renameLevelPoint(lines, ss(oldName_->text().trimmed()),
                                            ss(newName_->text().trimmed()), similar_->isChecked());
             setTextLines(obsEdit_, lines);
             report(QStringList{u"共修改了 %1 个点名。"_s.arg(n)});
           }},
  };
}

// An empty search text does nothing. QPlainTextEdit::find selects the match it finds.
void THtform::findInObs() {
  if (findText_->text().isEmpty()) return;
  // When no match is left below the cursor, the search wraps once to the start. If the text holds
  // no match at all, the cursor ends at the start with nothing selected.
  if (!obsEdit_->find(findText_->text())) {
    obsEdit_->moveCursor(QTextCursor::Start);
    obsEdit_->find(findText_->text());
  }
}

QWidget* THtform::buildObsPage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  obsEdit_ = new QPlainTextEdit;
  obsEdit_->setLineWrapMode(QPlainTextEdit::NoWrap);
  obsEdit_->setToolTip(u"起点,终点,高差,距离km,测站数"_s);
  // Edits made while loading_ do not mark the project as changed, so filling the text from a
  // project leaves it unmodified.
  connect(obsEdit_, &QPlainTextEdit::textChanged, this, [this] {
    if (!loading_) changed();
  });

  auto* row1 = new QHBoxLayout;
  // These ids must match those in obsPageCommands. They are plain ASCII, so fromLatin1 reads them
  // unchanged.
  for (const char* id : {"level.obs.open", "level.obs.save", "level.obs.clear", "level.obs.copy",
                         "level.obs.comment", "level.obs.uncomment", "level.obs.tidy",
                         "level.obs.cleanKnown", "level.obs.import"})
    row1->addWidget(kit.button(QString::fromLatin1(id)));
  row1->addStretch(1);

  auto* row2 = new QHBoxLayout;
  findText_ = new QLineEdit;
  replaceText_ = new QLineEdit;
  row2->addWidget(findText_);
  row2->addWidget(kit.button(u"level.obs.findFirst"_s));
  row2->addWidget(kit.button(u"level.obs.findNext"_s));
  row2->addWidget(replaceText_);
  row2->addWidget(kit.button(u"level.obs.replace"_s));
  row2->addSpacing(12);
  oldName_ = new QLineEdit;
  newName_ = new QLineEdit;
  similar_ = new QCheckBox(u"类似"_s);
  row2->addWidget(new QLabel(u"测段点名修改"_s));
  row2->addWidget(oldName_);
  row2->addWidget(kit.button(u"level.obs.rename"_s));
  row2->addWidget(newName_);
  row2->addWidget(similar_);

  lay->addLayout(row1);
  lay->addLayout(row2);
  lay->addWidget(obsEdit_, 1);
  return w;
}

// ---- "观测数据" ----

TCommandTable THtform::importPageCommands() {
  // The result text's turning points merged away where `temporary` says.
  auto merge = [this](const std::function<bool(const std::string&)>& temporary) {
    // The merged text replaces the result text. Any messages from mergeTurningPoints are shown, as
    // errors, only when there are some.
    std::vector<std::string> messages;
    setTextLines(resultText_, mergeTurningPoints(stdLines(resultText_), temporary, &messages));
    if (!messages.empty()) report(messages, true);
  };
  return {
      {.id = u"level.files.choose"_s,
       .caption = u"选择文件"_s,
       .handler =
           [this] {
             // The chosen files are appended to the list one per line. The browser then jumps to
             // the folder of the first chosen file.
             const QStringList files = QFileDialog::getOpenFileNames(this, u"选择文件"_s);
             for (const QString& f : files) fileList_->appendPlainText(f);
             if (!files.isEmpty()) {
               const QModelIndex dirIndex =
                   fileSystem_->index(QFileInfo(files.first()).absolutePath());
               browser_->setCurrentIndex(dirIndex);
               browser_->scrollTo(dirIndex);
             }
           }},
      {.id = u"level.files.view"_s,
       .caption = u"查看原始数据"_s,
       .handler =
           [this] {
             // The file selected in the browser, for viewing and correcting.
             const QModelIndex i = browser_->currentIndex();
             // Nothing happens without a current index or when it is a folder. The file's lines
             // replace the file list's text, so the list then serves as the editor that "保存"
             // writes back.
             if (!i.isValid() || fileSystem_->isDir(i)) return;
             try {
               setTextLines(fileList_, readTextLines(ss(fileSystem_->filePath(i))));
             } catch (const std::exception& e) {
               report(QStringList{qs(e.what())}, true);
             }
           }},
      {.id = u"level.files.save"_s,
       .caption = u"保存"_s,
       .handler =
           [this] {
             // Saving needs the host window both for its save dialog and for the confirmation.
             // Only a yes answer goes on; no or cancel leave the file untouched.
             if (!host()) return;
             const QString f = host()->getSaveFilename(u"保存原始数据"_s, QString(), QString());
             if (f.isEmpty()) return;
             if (host()->askYesNoCancel(u"真的要用修改后的数据覆盖原始数据吗？"_s) !=
                 kvt::shell::TModuleHost::answerYes)
               return;
             try {
               std::string bytes;
               for (const std::string& l : stdLines(fileList_)) bytes += l + "\r\n";
               writeFileAtomic(ss(f), bytes);
               report(QStringList{u"原始数据已保存到:"_s + f});
             } catch (const std::exception& e) {
               report(QStringList{qs(e.what())}, true);
             }
           }},
      {.id = u"level.files.clear"_s,
       .caption = u"清空"_s,
       .handler = [this] { fileList_->clear(); }},
      {.id = u"level.files.fieldBook"_s,
       .caption = u"输出"_s,
       .handler = [this] { outputFieldBook(); }},
      {.id = u"level.files.read"_s, .caption = u"→"_s, .handler = [this] { readRecordFiles(); }},
      {.id = u"level.result.copyAll"_s,
       .caption = u"全选+拷贝"_s,
       .handler =
           [this] {
             // The text is selected so the user can see what was copied, and all of it goes to the
             // clipboard.
             resultText_->selectAll();
             QApplication::clipboard()->setText(resultText_->toPlainText());
           }},
      {.id = u"level.result.toObs"_s,
       .caption = u"追加到观测值"_s,
       .handler = [this] { obsEdit_->appendPlainText(resultText_->toPlainText()); }},
      {.id = u"level.result.mergeNumeric"_s,
       .caption = u"忽略数字转点号的测段"_s,
       .handler = [merge] { merge(isNumericTurningPoint); }},
      {.id = u"level.result.mergePrefix"_s,
       .caption = u"忽略以"_s,
       .handler = [this, merge] { merge(prefixTurningPoint(ss(tempPrefix_->text()))); }},
      {.id = u"level.result.rename"_s,
       .caption = u"修改为"_s,
       .handler =
           [this] {
             std::vector<std::string> lines = stdLines(resultText_);
             // Unlike the rename on the observation page, the number of changed names is not
             // reported here.
             renameLevelPoint(lines, ss(impOld_->text().trimmed()), ss(impNew_->text().trimmed()),
                              impSimilar_->isChecked());
             setTextLines(resultText_, lines);
           }},
  };
}

QWidget* THtform::buildImportPage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget;
  auto* lay = new QHBoxLayout(w);
  auto* left = new QVBoxLayout;
  fileList_ = new QPlainTextEdit;
  fileList_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The drive/folder/file browser beside the list: a double click appends the file.
  fileSystem_ = new QFileSystemModel(w);
  // The model watches the whole file system. Only the name column stays visible below.
  fileSystem_->setRootPath(QDir::rootPath());
  browser_ = new QTreeView;
  browser_->setModel(fileSystem_);
  for (int c = 1; c < fileSystem_->columnCount(); ++c) browser_->hideColumn(c);
  browser_->setHeaderHidden(true);
  browser_->setCurrentIndex(fileSystem_->index(QDir::homePath()));
  connect(browser_, &QTreeView::doubleClicked, this, [this](const QModelIndex& i) {
    // A double click on a file appends its path to the list. A folder is not appended, and the
    // tree view still expands it as usual.
    if (!fileSystem_->isDir(i)) fileList_->appendPlainText(fileSystem_->filePath(i));
  });
  auto* fl = new QHBoxLayout;
  for (const char* id :
       {"level.files.choose", "level.files.view", "level.files.save", "level.files.clear"})
    fl->addWidget(kit.button(QString::fromLatin1(id)));
  left->addLayout(fl);
  auto* files = new QSplitter(Qt::Horizontal);
  files->addWidget(fileList_);
  files->addWidget(browser_);
  left->addWidget(files, 1);
  auto* inst = new QVBoxLayout;
  instDini_ = new QRadioButton(u"天宝Trimble Dini（M5）数据"_s);
  instGsi_ = new QRadioButton(u"徕卡Leica DA/DNA（GSI）数据"_s);
  instDini_->setChecked(true);
  inst->addWidget(instDini_);
  inst->addWidget(instGsi_);
  auto* kinds = new QHBoxLayout;
  kinds->addWidget(group(u"仪器数据类型"_s, inst));
  auto* mode = new QVBoxLayout;
  perStation_ = new QRadioButton(u"逐站测量高差"_s);
  perLine_ = new QRadioButton(u"测线（段）高差"_s);
  perLine_->setChecked(true);
  mode->addWidget(perStation_);
  mode->addWidget(perLine_);
  kinds->addWidget(group(u"提取的数据为"_s, mode));
  left->addLayout(kinds);
  auto* book = new QGridLayout;
  const char* const labels[] = {"项目名称：", "测量单位：", "测量人员：", "测量仪器：",
                                "天气：",     "成像：",     "道路："};
  // The field-book boxes start from a default levelOutParam. labels and values are in the same
  // order, index 0 to 6.
  const levelOutParam defaults;
  const std::string values[] = {defaults.projectName, defaults.svyAgent, defaults.svyors,
                                defaults.instrument,  defaults.whether,  defaults.imaging,
                                defaults.road};
  for (int i = 0; i < 7; ++i) {
    bookFields_[i] = new QLineEdit(qs(values[i]));
    // Two fields go on each grid row, each as a label column and an edit column. For example i=5
    // goes to row 2 with its label in column 2 and its edit in column 3, and i=6 to row 3, columns
    // 0 and 1. Row 4 is left for the per-page row added below.
    book->addWidget(new QLabel(QString::fromUtf8(labels[i])), i / 2, (i % 2) * 2);
    book->addWidget(bookFields_[i], i / 2, (i % 2) * 2 + 1);
  }
  bookPerPage_ = new QSpinBox;
  // The count of stations per page is limited to 0 to 999. The starting value comes from the same
  // defaults.
  bookPerPage_->setRange(0, 999);
  bookPerPage_->setValue(defaults.stnsumPerpage);
  auto* per = new QHBoxLayout;
  per->addWidget(new QLabel(u"每页"_s));
  per->addWidget(bookPerPage_);
  per->addWidget(new QLabel(u"站原始数据"_s));
  bookWord_ = new QRadioButton(u"WORD"_s);
  bookExcel_ = new QRadioButton(u"EXCEL"_s);
  bookExcel_->setChecked(true);
  per->addWidget(bookWord_);
  per->addWidget(bookExcel_);
  per->addWidget(kit.button(u"level.files.fieldBook"_s));
  book->addLayout(per, 4, 0, 1, 4);
  left->addWidget(group(u"水准测量记录表格输出到MS Office"_s, book));

  auto* mid = new QVBoxLayout;
  mid->addStretch(1);
  mid->addWidget(kit.button(u"level.files.read"_s));
  // The box has no caption of its own; its tooltip carries the same wording as the merge button.
  mergeNumeric_ = new QCheckBox;
  mergeNumeric_->setToolTip(u"忽略数字转点号的测段"_s);
  mid->addWidget(mergeNumeric_);
  mid->addStretch(1);

  auto* right = new QVBoxLayout;
  resultText_ = new QPlainTextEdit;
  resultText_->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* rb = new QHBoxLayout;
  rb->addWidget(kit.button(u"level.result.copyAll"_s));
  rb->addWidget(kit.button(u"level.result.toObs"_s));
  rb->addStretch(1);
  right->addLayout(rb);
  right->addWidget(resultText_, 1);
  auto* tools = new QGridLayout;
  tools->addWidget(kit.button(u"level.result.mergeNumeric"_s), 0, 0, 1, 3);
  tempPrefix_ = new QLineEdit(u"0"_s);
  tools->addWidget(kit.button(u"level.result.mergePrefix"_s), 1, 0);
  tools->addWidget(tempPrefix_, 1, 1);
  tools->addWidget(new QLabel(u"开头的临时转点号"_s), 1, 2);
  impOld_ = new QLineEdit;
  impNew_ = new QLineEdit;
  impSimilar_ = new QCheckBox(u"类似"_s);
  tools->addWidget(impOld_, 2, 0);
  tools->addWidget(kit.button(u"level.result.rename"_s), 2, 1);
  tools->addWidget(impNew_, 2, 2);
  tools->addWidget(impSimilar_, 2, 3);
  right->addLayout(tools);

  lay->addLayout(left, 1);
  lay->addLayout(mid);
  lay->addLayout(right, 1);
  return w;
}

}  // namespace kvt::levelling
