// The plane window's page "测站数据": field records of the FSDI, TCAS, South and SUC formats
// converted into network lines, and the text tools on the result.
#include <QPushButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>

#include "foundations/fields.h"
#include "foundations/text_file.h"
#include "plane/record_convert.h"
#include "plane/ui/plane_form.h"
#include "plane/ui/plane_form_parts.h"
#include "shell/ui/widget_kit.h"

namespace kvt::plane {

using namespace parts;

// The four tabs are added in the order FSDI, TCAS, South and SUC. convertRecords picks its
// converter by that tab index, so the order must stay as it is.
QWidget* Tpmainform::buildConvertPage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  convertTabs_ = new QTabWidget;
  // Each simple tab is one row of controls, followed by a stretch that keeps them to the left.
  auto tab = [this](const char* caption, const std::vector<QWidget*>& controls) {
    auto* page = new QWidget;
    auto* pl = new QHBoxLayout(page);
    for (QWidget* c : controls) pl->addWidget(c);
    pl->addStretch(1);
    convertTabs_->addTab(page, QString::fromUtf8(caption));
  };
  // FSDI: heights, and the field-check limits it shows (no converter reads them), three to a
  // row so that the page fits a 1280-pixel screen.
  {
    auto* page = new QWidget;
    auto* pl = new QHBoxLayout(page);
    fsdiHeights_ = new QCheckBox(QStringLiteral("带高程"));
    pl->addWidget(fsdiHeights_);
    auto* limits = new QGridLayout;
    limits->setVerticalSpacing(2);
    int k = 0;
    for (const auto& [label, value] :
         std::vector<std::pair<const char*, const char*>>{{"半测回归零差(\")", "6"},
                                                          {"方向2C互差(\")", "9"},
                                                          {"各测回归零后方向差(\")", "6"},
                                                          {"半测回间距离较差(mm)", "1"},
                                                          {"测回间距离较差(mm)", "1"}}) {
      auto* e = new QLineEdit(QString::fromUtf8(value));
      e->setMaximumWidth(40);
      // Each label and its box sit in one grid row. For example, k = 3 goes to row 1, columns 0
      // and 1, and k = 4 goes to row 1, columns 2 and 3.
      limits->addWidget(new QLabel(QString::fromUtf8(label)), k / 3, 2 * (k % 3));
      limits->addWidget(e, k / 3, 2 * (k % 3) + 1);
      ++k;
    }
    pl->addLayout(limits);
    fsdiHeightLines_ = new QPlainTextEdit;
    fsdiHeightLines_->setMaximumHeight(60);
    pl->addWidget(kit.button(QStringLiteral("plane.splitHeights")));
    pl->addWidget(fsdiHeightLines_, 1);
    convertTabs_->addTab(page, QStringLiteral("FSDI"));
  }
  // TCAS: plane or height data, the two distance errors of the precision line.
  tcasPlane_ = new QRadioButton(QStringLiteral("平面观测数据"));
  auto* tcasHeights = new QRadioButton(QStringLiteral("高差观测数据"));
  tcasPlane_->setChecked(true);
  // The button group makes the two radios exclusive. Only tcasPlane_ is kept as a member, so the
  // height choice is read as !tcasPlane_->isChecked().
  auto* tcasGroup = new QButtonGroup(w);
  tcasGroup->addButton(tcasPlane_);
  tcasGroup->addButton(tcasHeights);
  tcasFixed_ = new QLineEdit(QStringLiteral("2"));
  tcasPpm_ = new QLineEdit(QStringLiteral("2"));
  tab("TCAS", {new QLabel(QStringLiteral("转换数据")), tcasHeights, tcasPlane_,
               new QLabel(QStringLiteral("固定误差(mm)")), tcasFixed_,
               new QLabel(QStringLiteral("比例误差(ppm)")), tcasPpm_});
  // South: plane or height data; the fourth height column as a distance or a set-up count.
  southPlane_ = new QRadioButton(QStringLiteral("平面数据"));
  auto* southHeights = new QRadioButton(QStringLiteral("高程数据"));
  southPlane_->setChecked(true);
  // southGroup and countGroup are two separate exclusive groups. southDistance_ unchecked means
  // the fourth column is read as a set-up count.
  auto* southGroup = new QButtonGroup(w);
  southGroup->addButton(southPlane_);
  southGroup->addButton(southHeights);
  southDistance_ = new QRadioButton(QStringLiteral("距离"));
  auto* southCount = new QRadioButton(QStringLiteral("测站数"));
  southDistance_->setChecked(true);
  auto* countGroup = new QButtonGroup(w);
  countGroup->addButton(southDistance_);
  countGroup->addButton(southCount);
  tab("南方平差易", {southPlane_, southHeights, new QLabel(QStringLiteral("观测边长:")),
                     southDistance_, southCount});
  sucDropHeights_ = new QCheckBox(QStringLiteral("不取高差数据"));
  tab("SUC", {sucDropHeights_});
  convertTabs_->setMaximumHeight(100);
  lay->addWidget(convertTabs_);
  auto* hl = new QHBoxLayout;
  hl->addWidget(kit.button(QStringLiteral("plane.chooseFiles")));
  hl->addWidget(kit.button(QStringLiteral("plane.viewRecord")));
  convertDirect_ = new QCheckBox(QStringLiteral("直接提取"));
  hl->addWidget(convertDirect_);
  hl->addWidget(kit.button(QStringLiteral("plane.convert")));
  hl->addWidget(kit.button(QStringLiteral("plane.copyConverted")));
  betweenTargets_ = new QCheckBox(QStringLiteral("提取方向点间的高差"));
  betweenTargets_->setToolTip(QStringLiteral("距离取前后视距离之和"));
  hl->addWidget(kit.button(QStringLiteral("plane.extractHeights")));
  hl->addWidget(betweenTargets_);
  hl->addWidget(kit.button(QStringLiteral("plane.removeH")));
  hl->addStretch(1);
  lay->addLayout(hl);
  auto* split = new QSplitter(Qt::Horizontal);
  convertSource_ = new QPlainTextEdit;
  // The source box holds file names, one per line, or pasted record lines when "直接提取" is checked.
  convertSource_->setPlaceholderText(
      QStringLiteral("每行一个记录文件名，或勾选“直接提取”后粘贴记录"));
  convertResult_ = new QPlainTextEdit;
  split->addWidget(convertSource_);
  split->addWidget(convertResult_);
  lay->addWidget(split, 1);
  return w;
}

// The text tools on a box's lines: a line they cannot read is reported with its number and the
// box is left as it was.
bool Tpmainform::runTextTool(const QString& what, const std::function<void()>& tool) {
  // TrecordError is caught first so that its line number is reported. Any other std::exception is
  // reported with its own message. Both cases return false.
  try {
    tool();
    return true;
  } catch (const TrecordError& e) {
    report(QStringList{what + QStringLiteral("：第%1行：").arg(e.line()) + qs(e.text())}, true);
  } catch (const std::exception& e) {
    report(QStringList{what + QStringLiteral("：") + qs(e.what())}, true);
  }
  return false;
}

void Tpmainform::splitResultHeights() {
  runTextTool(QStringLiteral("分离高差数据"), [this] {
    // The split heights go to fsdiHeightLines_, and the result box is left as it was.
    fsdiHeightLines_->setPlainText(
        toQ(splitStationHeights(linesOf(convertResult_))).join(QLatin1Char('\n')));
  });
}

void Tpmainform::extractResultHeights() {
  runTextTool(QStringLiteral("提取高差"), [this] {
    // The result box is replaced only after extractTrigHeights returns.
    convertResult_->setPlainText(
        toQ(extractTrigHeights(linesOf(convertResult_), betweenTargets_->isChecked()))
            .join(QLatin1Char('\n')));
  });
}

void Tpmainform::removeResultHLines() {
  runTextTool(QStringLiteral("删H"), [this] {
    convertResult_->setPlainText(
        toQ(removeHLines(linesOf(convertResult_))).join(QLatin1Char('\n')));
  });
}

void Tpmainform::convertTraverse() {
  runTextTool(QStringLiteral("单导线转换"), [this] {
    std::vector<std::string> info;
    // If the conversion throws, nothing is reported and the editor keeps its lines. On success,
    // the info lines are reported, the editor is replaced and the window is marked changed.
    const std::vector<std::string> blocks = convertSingleTraverse(editorLines(), &info);
    report(info);
    setEditorLines(blocks);
    changed();
  });
}

void Tpmainform::chooseRecordFiles() {
  // chooseFilesHook, when set, is used in place of the file dialog. The folder of the last chosen
  // file becomes the starting folder for the next choice.
  const QStringList files = chooseFilesHook ? chooseFilesHook(recordFolder_)
                                            : QFileDialog::getOpenFileNames(
                                                  this, QStringLiteral("选择文件"), recordFolder_);
  if (files.isEmpty()) return;
  recordFolder_ = QFileInfo(files.back()).absolutePath();
  for (const QString& f : files) convertSource_->appendPlainText(QDir::toNativeSeparators(f));
}

bool Tpmainform::viewRecordFile() {
  // The name is taken from the line under the cursor. An empty line or a path that is not a file
  // is refused.
  const QString name = convertSource_->textCursor().block().text().trimmed();
  const QFileInfo info(name);
  if (name.isEmpty() || !info.isFile()) {
    report(QStringList{QStringLiteral("请将光标放在一个记录文件名所在的行上！")}, true);
    return false;
  }
  // The box is an editor: a record too large to edit there is not loaded into it.
  constexpr qint64 kMaxView = 16 * 1024 * 1024;
  if (info.size() > kMaxView) {
    report(QStringList{QStringLiteral("文件太大，不能在此查看：") + name}, true);
    return false;
  }
  try {
    const std::vector<std::string> lines = readTextLines(ss(name));
    // The whole box is replaced by the file's lines, so the list of file names it held is gone.
    // recordFolder_ changes only when the read succeeds.
    convertSource_->setPlainText(toQ(lines).join(QLatin1Char('\n')));
  } catch (const std::exception& e) {
    report(QStringList{qs(e.what())}, true);
    return false;
  }
  recordFolder_ = info.absolutePath();
  return true;
}

void Tpmainform::convertRecords() {
  TStrings sources;
  for (const auto& l : convertSource_->toPlainText().split(QLatin1Char('\n')))
    sources.push_back(ss(l));
  const int tab = convertTabs_->currentIndex();
  std::function<TStrings(const TStrings&)> convert;
  if (tab == 0) {
    const bool heights = fsdiHeights_->isChecked();
    convert = [heights](const TStrings& r) { return convertFSDI(r, heights); };
  } else if (tab == 1) {
    tcasOptions o;
    o.heights = !tcasPlane_->isChecked();
    // The two errors are held in one byte each: anything but 0..255 is refused.
    if (!readTcasError(ss(tcasFixed_->text().trimmed()), o.fixedError) ||
        !readTcasError(ss(tcasPpm_->text().trimmed()), o.ppmError)) {
      report(QStringList{QStringLiteral("固定误差和比例误差须为0到255之间的整数！")}, true);
      return;
    }
    // The options are captured by value, so the conversion uses the settings as they were at the
    // click.
    convert = [o](const TStrings& r) { return convertTCAS(r, o); };
  } else if (tab == 2) {
    southOptions o;
    o.heights = !southPlane_->isChecked();
    o.stationCount = !southDistance_->isChecked();
    convert = [o](const TStrings& r) { return convertSouth(r, o); };
  } else {
    const bool drop = sucDropHeights_->isChecked();
    convert = [drop](const TStrings& r) { return convertSUC(r, drop); };
  }
  // The direct flag tells convertSources whether the lines are records or file names.
  const recordRun run = convertSources(sources, convertDirect_->isChecked(), convert);
  // The output is appended, not replaced, so repeated conversions add up in the result box. Any
  // messages are then reported in red.
  for (const auto& l : run.lines) convertResult_->appendPlainText(qs(l));
  if (!run.messages.empty()) report(run.messages, true);
}

}  // namespace kvt::plane
