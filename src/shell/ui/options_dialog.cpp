/*
 * Builds a four-page tabbed dialog whose controls mirror the fields of TappOptions. The
 * constructor reads the stored options into base_ and shows them through setValues. values()
 * rebuilds a TappOptions from base_ and the controls, and apply() stores that through the main
 * window. OK applies and closes. Apply stores without closing. Defaults only refills the controls.
 * Cancel closes without storing anything further.
 */
#include "shell/ui/options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "shell/ui/main_form.h"

namespace kvt::shell {

// Maps the low byte to red, the middle byte to green and the third byte to blue. For example,
// 0x0000FF gives pure red and 0xFF0000 gives pure blue. Any top byte is ignored.
QColor colourFromBgr(int bgr) { return QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff); }
// Alpha is dropped, so colourFromBgr(bgrFromColour(c)) keeps only the RGB part of c.
int bgrFromColour(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

static QString qs(const std::string& s) { return QString::fromStdString(s); }

TOptionsDialog::TOptionsDialog(TMainForm* main) : QDialog(main), main_(main) {
  setWindowTitle(QStringLiteral("选项"));
  auto* tabs = new QTabWidget(this);
  // Every control is parented to the dialog, so the dialog deletes it. Field pointers stay valid
  // for the dialog's lifetime.
  auto check = [this](const QString& t) { return new QCheckBox(t, this); };
  auto spin = [this](int lo, int hi) {
    auto* s = new QSpinBox(this);
    s->setRange(lo, hi);
    return s;
  };
  auto dspin = [this](double lo, double hi) {
    auto* s = new QDoubleSpinBox(this);
    s->setRange(lo, hi);
    s->setDecimals(2);
    return s;
  };
  auto combo = [this](const QStringList& items) {
    auto* c = new QComboBox(this);
    c->addItems(items);
    return c;
  };

  // General page.
  auto* general = new QWidget(this);
  auto* gl = new QFormLayout(general);
  infoRicheditPos_ = combo({});
  // The combo starts empty and is filled in the order of panePosChoices. The item index is what
  // gets stored as infoRicheditPos.
  for (const auto& c : panePosChoices()) infoRicheditPos_->addItem(qs(c));
  gl->addRow(QStringLiteral("信息栏位置"), infoRicheditPos_);
  // The spin box limits the value to 0–99. A larger stored value shows as 99 and would be saved as
  // 99.
  historyFileSum_ = spin(0, 99);
  gl->addRow(QStringLiteral("文件菜单中的历史项目数"), historyFileSum_);
  recordHistFile_ = check(QStringLiteral("记录历史项目"));
  gl->addRow(recordHistFile_);
  outTextSpaceStr_ = combo({});
  for (const auto& c : separatorChoices()) outTextSpaceStr_->addItem(qs(c));
  gl->addRow(QStringLiteral("导出文本时数据间隔符"), outTextSpaceStr_);
  dbgridOverWrite_ = check(QStringLiteral("剪贴板导入时覆盖关键字相同的记录"));
  // Created before the rows are added, but the form order is the order of the addRow calls below.
  autochkUpdate_ = check(QStringLiteral("启动时检查新版本"));
  gl->addRow(dbgridOverWrite_);
  gl->addRow(autochkUpdate_);
  tabs->addTab(general, QStringLiteral("常规"));

  // Output page.
  auto* output = new QWidget(this);
  auto* ol = new QFormLayout(output);
  restartMsOffice_ = check(QStringLiteral("每次输出重新启动办公软件"));
  restartAutoCAD_ = check(QStringLiteral("每次输出重新启动绘图软件"));
  out2ExistsFile_ = check(QStringLiteral("输出到已有文件"));
  wordSpeedUp_ = check(QStringLiteral("输出文档时隐藏窗口以加快速度"));
  // The item index is stored as AutoCadOutType: 0 for the first item and 1 for the second.
  AutoCadOutType_ = combo({QStringLiteral("AutoCAD绘图环境"), QStringLiteral("DXF文件")});
  ol->addRow(restartMsOffice_);
  ol->addRow(restartAutoCAD_);
  ol->addRow(out2ExistsFile_);
  ol->addRow(wordSpeedUp_);
  ol->addRow(QStringLiteral("图形输出"), AutoCadOutType_);
  cadProgram_ = new QLineEdit(this);
  cadProgram_->setToolTip(QStringLiteral("打开DXF图形文件的绘图程序：程序名或完整路径"));
  auto* cadRow = new QHBoxLayout;
  cadRow->addWidget(cadProgram_, 1);
  auto* cadBrowse = new QPushButton(QStringLiteral("选择..."), this);
  connect(cadBrowse, &QPushButton::clicked, this, [this] {
    const QString f =
        QFileDialog::getOpenFileName(this, QStringLiteral("选择绘图程序"), cadProgram_->text());
    if (!f.isEmpty()) cadProgram_->setText(f);
  });
  cadRow->addWidget(cadBrowse);
  ol->addRow(QStringLiteral("绘图程序"), cadRow);
  tabs->addTab(output, QStringLiteral("输出"));

  // Drawing page.
  auto* drawing = new QWidget(this);
  auto* dl = new QFormLayout(drawing);
  // The range is 1–500 with two decimals, so a stored 0.005 shows and saves as 1.
  ScrMapScale_ = dspin(1, 500);
  dl->addRow(QStringLiteral("缩放步长(%)"), ScrMapScale_);
  TxtImgAppend2ExistsFile_ = check(QStringLiteral("屏幕图形叠加图形"));
  closeNotNotify_ = check(QStringLiteral("关闭图形窗口时不提示保存"));
  dl->addRow(TxtImgAppend2ExistsFile_);
  dl->addRow(closeNotNotify_);
  tabs->addTab(drawing, QStringLiteral("绘图"));

  // Network page: every address empty means no request.
  auto* net = new QWidget(this);
  auto* nl = new QFormLayout(net);
  versionPageUrl_ = new QLineEdit(this);
  downloadUrl_ = new QLineEdit(this);
  homePageUrl_ = new QLineEdit(this);
  updatePageUrl_ = new QLineEdit(this);
  helpSearchUrl_ = new QLineEdit(this);
  nl->addRow(QStringLiteral("版本页地址"), versionPageUrl_);
  nl->addRow(QStringLiteral("下载目录地址"), downloadUrl_);
  nl->addRow(QStringLiteral("主页地址"), homePageUrl_);
  nl->addRow(QStringLiteral("更新信息页地址"), updatePageUrl_);
  nl->addRow(QStringLiteral("帮助搜索地址"), helpSearchUrl_);
  tabs->addTab(net, QStringLiteral("网络"));

  auto* buttons = new QDialogButtonBox(this);
  auto* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
  apply_ = buttons->addButton(QStringLiteral("应用&A"), QDialogButtonBox::ApplyRole);
  defaults_ = buttons->addButton(QStringLiteral("默认值&D"), QDialogButtonBox::ResetRole);
  buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  connect(ok, &QPushButton::clicked, this, [this] {
    apply();
    // The options are stored before the dialog closes, so OK always writes even when nothing
    // changed.
    accept();
  });
  connect(apply_, &QPushButton::clicked, this, [this] { apply(); });
  connect(defaults_, &QPushButton::clicked, this, [this] { putDefaults(); });
  // Cancel does not undo an earlier Apply, because that write has already happened.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* lay = new QVBoxLayout(this);
  lay->addWidget(tabs);
  lay->addWidget(buttons);

  // Stored values fill base_ first. Fields with no control in this dialog are carried through from
  // here.
  main_->settings().loadOptions(base_);
  setValues(base_);
}

void TOptionsDialog::setValues(const TappOptions& o) {
  restartMsOffice_->setChecked(o.restartMsOffice);
  restartAutoCAD_->setChecked(o.restartAutoCAD);
  out2ExistsFile_->setChecked(o.out2ExistsFile);
  wordSpeedUp_->setChecked(o.wordSpeedUp);
  // Out-of-range stored values are clamped for display. A stored 5 shows as item 1, and a later
  // apply writes 1 back.
  AutoCadOutType_->setCurrentIndex(std::clamp(o.AutoCadOutType, 0, 1));
  infoRicheditPos_->setCurrentIndex(std::clamp(o.infoRicheditPos, 0, 2));
  historyFileSum_->setValue(o.historyFileSum);
  recordHistFile_->setChecked(o.recordHistFile);
  TxtImgAppend2ExistsFile_->setChecked(o.TxtImgAppend2ExistsFile);
  closeNotNotify_->setChecked(o.closeNotNotify);
  ScrMapScale_->setValue(o.ScrMapScale);
  dbgridOverWrite_->setChecked(o.dbgridOverWrite);
  const int sep =
      choiceForSeparator(o.outTextSpaceStr.empty() ? std::string(",") : o.outTextSpaceStr);
  // A separator that matches no choice selects item 2, and values() will then store that item's
  // separator.
  outTextSpaceStr_->setCurrentIndex(sep < 0 ? 2 : sep);
  cadProgram_->setText(qs(o.cadProgram));
  autochkUpdate_->setChecked(o.autochkUpdate);
  versionPageUrl_->setText(qs(o.versionPageUrl));
  downloadUrl_->setText(qs(o.downloadUrl));
  homePageUrl_->setText(qs(o.homePageUrl));
  updatePageUrl_->setText(qs(o.updatePageUrl));
  helpSearchUrl_->setText(qs(o.helpSearchUrl));
}

TappOptions TOptionsDialog::values() const {
  // Starting from base_ passes through unchanged any option that has no control here.
  TappOptions o = base_;
  o.restartMsOffice = restartMsOffice_->isChecked();
  o.restartAutoCAD = restartAutoCAD_->isChecked();
  o.out2ExistsFile = out2ExistsFile_->isChecked();
  o.wordSpeedUp = wordSpeedUp_->isChecked();
  o.AutoCadOutType = AutoCadOutType_->currentIndex();
  o.infoRicheditPos = infoRicheditPos_->currentIndex();
  o.historyFileSum = historyFileSum_->value();
  o.recordHistFile = recordHistFile_->isChecked();
  o.TxtImgAppend2ExistsFile = TxtImgAppend2ExistsFile_->isChecked();
  o.closeNotNotify = closeNotNotify_->isChecked();
  o.ScrMapScale = ScrMapScale_->value();
  o.dbgridOverWrite = dbgridOverWrite_->isChecked();
  o.outTextSpaceStr = separatorForChoice(outTextSpaceStr_->currentIndex());
  o.autochkUpdate = autochkUpdate_->isChecked();
  // Every text field is trimmed before storing. A field holding only spaces is stored empty, which
  // for an address means no request.
  o.cadProgram = cadProgram_->text().trimmed().toStdString();
  o.versionPageUrl = versionPageUrl_->text().trimmed().toStdString();
  o.downloadUrl = downloadUrl_->text().trimmed().toStdString();
  o.homePageUrl = homePageUrl_->text().trimmed().toStdString();
  o.updatePageUrl = updatePageUrl_->text().trimmed().toStdString();
  o.helpSearchUrl = helpSearchUrl_->text().trimmed().toStdString();
  return o;
}

void TOptionsDialog::apply() {
  // base_ is updated first, so later values() calls and further Applies build on what was just
  // stored.
  base_ = values();
  main_->saveOptions(base_);
}

}  // namespace kvt::shell
