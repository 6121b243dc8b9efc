#include "shell/ui/veyer_form.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstring>

#include "foundations/utf8.h"
#include "shell/ui/qt_table.h"
#include "shell/ui/main_form.h"

namespace kvt::shell {

TVeyerForm::TVeyerForm(TMainForm* main, QWidget* parent) : QWidget(parent), main_(main) {
  setAttribute(Qt::WA_DeleteOnClose);
}

TVeyerForm::~TVeyerForm() = default;

void TVeyerForm::saveContent(const QString&) {}
void TVeyerForm::saveContentAs() {}
bool TVeyerForm::openPrjFile(const QString&) { return false; }
void TVeyerForm::openTxtFile(const QStringList&) {}
QString TVeyerForm::defaultFileExtname() const { return {}; }

const TCommandTable& TVeyerForm::commandTable() {
  if (!commands_) commands_ = commands();
  return *commands_;
}

void TVeyerForm::commandsChanged() {
  if (main_) main_->updateCommands();
}

bool TVeyerForm::chooseCadTarget(QString& target) {
  target.clear();
  if (!main_ || !main_->appOptions.out2ExistsFile) return true;
  target =
      main_->getOpenFilename(QStringLiteral("选择图形文件"), QString(), QStringLiteral(".dxf"));
  return !target.isEmpty();
}

void TVeyerForm::putSavingStatus(const QString& title, const QString& prefix, bool flag) {
  setWindowTitle(prefix + QLatin1Char('-') + title);
  contentSaved = flag;
  if (flag) savingName = title;
  if (main_) main_->setAppTitle(QFileInfo(savingName).fileName());
}

bool TVeyerForm::loadADOFile(kvt::Table& table, const QString& fileName, bool deleteFile,
                             QString* why) {
  bool ok = false;
  QString reason;
  if (main_ && main_->tableLoader) {
    kvt::Table fresh(table);
    try {
      ok = main_->tableLoader(fileName, fresh, &reason);
    } catch (const std::exception& e) {
      reason = QString::fromUtf8(e.what());
    }
    if (ok) table.assign(fresh);
  } else {
    reason = QStringLiteral("本程序没有表格文件读取功能");
  }
  if (deleteFile) QFile::remove(fileName);
  if (why) *why = reason;
  return ok;
}

TVeyerForm::CloseAction TVeyerForm::chkSave() {
  if (contentSaved || closesWithoutAsking()) return CloseAction::Close;
  ifUserCloseForm = false;
  const int answer = main_ ? main_->askYesNoCancel(QStringLiteral("项目内容已更改，是否保存？"))
                           : TMainForm::answerNo;
  if (answer == TMainForm::answerCancel) return CloseAction::Keep;
  if (answer == TMainForm::answerNo) return CloseAction::Close;
  if (!savingName.isEmpty()) {
    saveContent(savingName);
    return contentSaved ? CloseAction::Close : CloseAction::Keep;
  }
  saveContentAs();
  return contentSaved && !savingName.isEmpty() ? CloseAction::Close : CloseAction::Keep;
}

void TVeyerForm::closeEvent(QCloseEvent* e) {
  if (chkSave() == CloseAction::Keep) {
    e->ignore();
    return;
  }
  formClosing();
  e->accept();
  if (main_) main_->minusForm(this, savingName);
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
  const auto n = static_cast<std::size_t>(names.size());
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  if (coords.size() != n || cofactor.size() != 2 * n)
    return fail(QStringLiteral("点数与坐标或协方差阵的大小不符"));
  for (const auto& row : cofactor)
    if (row.size() != 2 * n) return fail(QStringLiteral("协方差阵不是方阵"));
  QByteArray bytes;
  auto putInt = [&](std::int32_t v) {
    char b[4];
    for (int i = 0; i < 4; ++i)
      b[i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xff);
    bytes.append(b, 4);
  };
  auto putReal = [&](double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<char>((u >> (8 * i)) & 0xff);
    bytes.append(b, 8);
  };
  putInt(static_cast<std::int32_t>(n));
  for (const QString& name : names) {
    // At most 24 bytes, never cut inside a character.
    const std::string u = name.toStdString();
    std::size_t pos = 0, keep = 0;
    while (pos < u.size()) {
      kvt::utf8Next(u, pos);
      if (pos > 24) break;
      keep = pos;
    }
    char rec[25] = {};
    rec[0] = static_cast<char>(keep);
    std::memcpy(rec + 1, u.data(), keep);
    bytes.append(rec, 25);
  }
  for (const auto& [x, y] : coords) {
    putReal(x);
    putReal(y);
  }
  for (const auto& row : cofactor)
    for (double v : row) putReal(v * scale);
  putInt(0);
  QSaveFile f(fileName);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
    return fail(QStringLiteral("不能写入文件 ") + fileName);
  return true;
}

}  // namespace kvt::shell
