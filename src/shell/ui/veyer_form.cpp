/*
 * Implements the base behaviour every module window shares, and then the part common to network
 * windows. The command table is built once and looked up by id. Each run of a command and each
 * adopted button go through it, so buttons follow what their rows say. Closing first passes the
 * save check and then tells the host. Tables load into a copy through the host, and long work gets
 * a progress dialog that shows itself late. Network windows add their processing command rows, the
 * result file writer and the report output.
 */
#include "shell/ui/veyer_form.h"

#include <QCloseEvent>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QAbstractButton>
#include <QProgressDialog>
#include <QSignalBlocker>
#include <algorithm>
#include <limits>

#include "foundations/utf8.h"
#include "office/table_office.h"
#include "storage/net_result_file.h"
#include "shell/ui/qt_table.h"

namespace kvt::shell {

// Once a close is accepted the window is deleted, so nothing may use it after closeEvent accepts.
TVeyerForm::TVeyerForm(TModuleHost* host, QWidget* parent) : QWidget(parent), host_(host) {
  setAttribute(Qt::WA_DeleteOnClose);
}

TVeyerForm::~TVeyerForm() = default;

void TVeyerForm::saveContent(const QString&) {}
void TVeyerForm::saveContentAs() {}
bool TVeyerForm::openPrjFile(const QString&) { return false; }
void TVeyerForm::openTxtFile(const QStringList&) {}
QString TVeyerForm::defaultFileExtname() const { return {}; }

const TCommandTable& TVeyerForm::commandTable() {
  // Building the table on first use rather than in the constructor makes the derived window's
  // commands() override run; in the base constructor only the base version would be called.
  if (!commands_) commands_ = commands();
  return *commands_;
}

void TVeyerForm::commandsChanged() {
  refreshControls();
  if (host_) host_->formChanged(this);
}

bool TVeyerForm::runOwnCommand(const QString& id) {
  const TCommand* row = commandTable().find(id);
  // A missing or disabled row still refreshes the controls, so a button that was stale becomes
  // disabled.
  if (!row || !row->handler || !row->enabled()) {
    refreshControls();
    return false;
  }
  // The handler may close and delete the window, which destroys the table holding the row. The
  // copy keeps the function alive, and the QPointer tells whether the window still exists before
  // commandsChanged touches it.
  const std::function<void()> handler = row->handler;  // the row may go with the window
  QPointer<TVeyerForm> self(this);
  handler();
  if (self) commandsChanged();
  return true;
}

void TVeyerForm::adoptControl(QAbstractButton* control, const QString& id) {
  controls_.push_back({control, id});
  if (const TCommand* row = commandTable().find(id)) {
    control->setEnabled(row->handler && row->enabled());
    if (row->checked) {
      control->setCheckable(true);
      control->setChecked(row->checked());
    }
  }
}

void TVeyerForm::refreshControls() {
  // Buttons that have been destroyed leave null QPointers; dropping them first keeps the loop from
  // using a dead widget.
  std::erase_if(controls_, [](const Control& c) { return c.button.isNull(); });
  for (const Control& c : controls_) {
    const TCommand* row = commandTable().find(c.id);
    if (!row) continue;
    c.button->setEnabled(row->handler && row->enabled());
    // The check is changed only when it differs from the row. The blocker stops the toggled signal
    // from firing while the row's state is being mirrored.
    if (row->checked && c.button->isChecked() != row->checked()) {
      const QSignalBlocker block(c.button.data());
      c.button->setChecked(row->checked());
    }
  }
}

bool TVeyerForm::chooseCadTarget(QString& target) {
  target.clear();
  // With no host, or with the option off, the result is true with an empty target, meaning a new
  // drawing.
  if (!host_ || !host_->options().out2ExistsFile) return true;
  target =
      host_->getOpenFilename(QStringLiteral("选择图形文件"), QString(), QStringLiteral(".dxf"));
  return !target.isEmpty();
}

void TVeyerForm::putSavingStatus(const QString& title, const QString& prefix, bool flag) {
  setWindowTitle(prefix + QLatin1Char('-') + title);
  contentSaved = flag;
  if (flag) savingName = title;
  if (host_) host_->formChanged(this);
}

bool TVeyerForm::loadADOFile(kvt::Table& table, const QString& fileName, bool deleteFile,
                             QString* why) {
  bool ok = false;
  QString reason;
  if (host_) {
    // Loading goes into a copy, so a failure or a thrown exception leaves `table` as it was; it is
    // assigned only on success.
    kvt::Table fresh(table);
    try {
      ok = host_->loadTable(fileName, fresh, &reason);
    } catch (const std::exception& e) {
      reason = QString::fromUtf8(e.what());
    }
    if (ok) table.assign(fresh);
  } else {
    reason = QStringLiteral("本程序没有表格文件读取功能");
  }
  // The file is removed whether or not loading worked.
  if (deleteFile) QFile::remove(fileName);
  if (why) *why = reason;
  return ok;
}

TVeyerForm::CloseAction TVeyerForm::chkSave() {
  if (contentSaved || closesWithoutAsking()) return CloseAction::Close;
  ifUserCloseForm = false;
  const int answer = host_ ? host_->askYesNoCancel(QStringLiteral("项目内容已更改，是否保存？"))
                           : TModuleHost::answerNo;
  if (answer == TModuleHost::answerCancel) return CloseAction::Keep;
  if (answer == TModuleHost::answerNo) return CloseAction::Close;
  if (!savingName.isEmpty()) {
    saveContent(savingName);
    // For a project that already has a file, the close proceeds only if saveContent really cleared
    // the unsaved flag.
    return contentSaved ? CloseAction::Close : CloseAction::Keep;
  }
  saveContentAs();
  // A new project closes only when saveContentAs both saved and set a name; for example, a
  // cancelled file dialog keeps the window open.
  return contentSaved && !savingName.isEmpty() ? CloseAction::Close : CloseAction::Keep;
}

void TVeyerForm::closeEvent(QCloseEvent* e) {
  // Ignoring the event keeps the window open, and the host is not told.
  if (chkSave() == CloseAction::Keep) {
    e->ignore();
    return;
  }
  formClosing();
  e->accept();
  // The host hears of the close after the accept, together with the file the window last saved to.
  if (host_) host_->minusForm(this, savingName);
}

TCommandTable TnetAdjustForm::commands() {
  return {
      {.id = QStringLiteral("proc.adjust"), .handler = [this] { adjustNet(); }},
      {.id = QStringLiteral("proc.loopClosure"), .handler = [this] { chkLoopClosure(); }},
      {.id = QStringLiteral("proc.pairs"), .handler = [this] { chkPairs(); }},
      {.id = QStringLiteral("proc.report"), .handler = [this] { OutReport(); }},
      {.id = QStringLiteral("proc.cadOut"),
       .handler =
           [this] {
             QString target;
             // A cancelled choice draws nothing.
             if (chooseCadTarget(target)) drawOutCadMap(target);
           }},
      {.id = QStringLiteral("proc.draw"), .handler = [this] { drawScreenMap(); }},
      {.id = QStringLiteral("net.saveResult"), .handler = [this] { saveNetResult(); }},
  };
}

bool TnetAdjustForm::saveNetData(const QString& fileName, const QStringList& names, double scale,
                                 const std::vector<std::vector<double>>& cofactor,
                                 const std::vector<std::pair<double, double>>& coords,
                                 QString* error) {
  // One writer for every network window and the command line: storage/net_result_file.h.
  std::vector<std::string> n;
  for (const QString& name : names) n.push_back(name.toStdString());
  // The column count is taken from the first row, and every row must match it; an empty list gives
  // a 0×0 matrix.
  twoarray q(cofactor.size(), cofactor.empty() ? 0 : cofactor.front().size());
  for (std::size_t i = 0; i < cofactor.size(); ++i) {
    if (cofactor[i].size() != q.cols()) {
      if (error) *error = QStringLiteral("协方差阵不是方阵");
      return false;
    }
    for (std::size_t j = 0; j < q.cols(); ++j) q[i][j] = cofactor[i][j];
  }
  std::vector<coor_2> c;
  for (const auto& [x, y] : coords) c.push_back({x, y});
  std::string why;
  if (kvt::saveNetData(fileName.toStdString(), n, scale, q, c, why)) return true;
  if (error) *error = QString::fromStdString(why);
  return false;
}

void TnetAdjustForm::report(const QStringList& lines, bool failed) {
  lastReport_ = lines;
  if (host() && !lines.isEmpty())
    host()->showinfo(lines, failed ? QColor(Qt::red) : QColor(Qt::black), failed);
}

void TnetAdjustForm::report(const std::vector<std::string>& lines, bool failed) {
  QStringList l;
  for (const std::string& s : lines) l << QString::fromStdString(s);
  report(l, failed);
}

bool TnetAdjustForm::outputLinesToWord(const std::vector<std::string>& lines, const QString& what,
                                       const QString& nothing) {
  if (lines.empty()) {
    report(QStringList{nothing}, true);
    return false;
  }
  TModuleHost* mf = host();
  if (!mf) return false;
  const kvt::office::TExportResult r = mf->officeSession().exportLines(lines);
  // Notes from the export are reported before any error.
  if (!r.notes.empty()) report(r.notes);
  if (!r.ok) {
    report(QStringList{QStringLiteral("不能输出%1：").arg(what) + QString::fromStdString(r.error)},
           true);
    return false;
  }
  const QString file = QString::fromStdString(r.file);
  // If no program opens the document, the result is still true, because the file was written.
  if (mf->openDocument(file))
    report(QStringList{QStringLiteral("%1已输出到Word，正在打开：").arg(what) + file});
  else
    report(QStringList{QStringLiteral("%1已保存到 %2，但没有能打开它的程序").arg(what, file)},
           true);
  return true;
}

std::function<bool(double, const std::string&)> TVeyerForm::progressDialog(
    const QString& title, std::unique_ptr<QProgressDialog>& holder) {
  // The range 0–1000 turns the fraction into per-mille, e.g. 0.25 → 250, while 1.3 is clamped to
  // 1000.
  holder = std::make_unique<QProgressDialog>(title, QStringLiteral("取消"), 0, 1000, this);
  QProgressDialog* d = holder.get();
  d->setWindowTitle(title);
  d->setWindowModality(Qt::WindowModal);
  // The dialog never shows by itself (its own timer would put it over a question the work
  // asks): the work's progress shows it, once it has taken half a second and while no other
  // dialog waits for an answer.
  d->setMinimumDuration(std::numeric_limits<int>::max());
  // Without these, reaching the maximum would hide or reset the dialog between steps.
  d->setAutoClose(false);
  d->setAutoReset(false);
  d->setValue(0);
  d->hide();
  // The timer is held by a shared_ptr so that it lives as long as any copy of the returned
  // function.
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  return [d, started](double f, const std::string& text) {
    d->setLabelText(QString::fromStdString(text));
    d->setValue(std::clamp(static_cast<int>(f * 1000.0), 0, 1000));
    if (!d->isVisible() && started->elapsed() >= 500) {
      QWidget* modal = QApplication::activeModalWidget();
      // The dialog is not shown while another modal widget, such as a question the work is asking,
      // is active.
      if (!modal || modal == d) d->show();
    }
    // Handling events here repaints the dialog and lets a click on "取消" register during the work.
    QCoreApplication::processEvents();
    return !d->wasCanceled();
  };
}

}  // namespace kvt::shell
