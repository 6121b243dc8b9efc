// The main window's dialogs: file dialogs with the project filter, questions and messages
// (answered by the hooks when they are set), the office file chooser, options and about.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "shell/module_kinds.h"
#include "shell/ui/about_box.h"
#include "shell/ui/main_form.h"
#include "shell/ui/options_dialog.h"
#include "shell/ui/veyer_form.h"

namespace kvt::shell {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The project filter as the file dialogs take it.
QStringList qtFilters() {
  QStringList out;
  for (const FileFilterEntry& e : projectFileFilter()) {
    const QString pat = QString::fromUtf8(e.pattern);
    QString pats = pat;
    if (pat != QStringLiteral("*.*"))
      pats = pat.toLower() + QLatin1Char(' ') + pat.toUpper();
    else
      pats = QStringLiteral("*");
    out << QString::fromUtf8(e.description) + QStringLiteral(" (") + pats + QLatin1Char(')');
  }
  return out;
}

}  // namespace

namespace {

// A format of its own (not one of the project filter's): one filter for it and one for all
// files.
QStringList formatFilters(const QString& ext) {
  const QString e = ext.startsWith(QLatin1Char('.')) ? ext.mid(1) : ext;
  const QString low = e.toLower();
  QString what;
  if (low == u"dxf")
    what = QStringLiteral("DXF图形文件");
  else if (low == u"gpx")
    what = QStringLiteral("GPX航点文件");
  else if (low == u"docx")
    what = QStringLiteral("Word文档");
  else if (low == u"xlsx")
    what = QStringLiteral("Excel工作簿");
  else if (low == u"csv")
    what = QStringLiteral("逗号分隔文本");
  else if (low == u"png")
    what = QStringLiteral("PNG图片");
  else if (low == u"rar" || low == u"zip")
    what = QStringLiteral("压缩文件");
  else
    what = e.toUpper() + QStringLiteral("文件");
  return {
      what + QStringLiteral(" (*.") + low + QStringLiteral(" *.") + e.toUpper() + QLatin1Char(')'),
      QStringLiteral("所有文件 (*)")};
}

bool hasExtension(const QString& name) { return !QFileInfo(name).suffix().isEmpty(); }

}  // namespace

QString TMainForm::dialogFolder() const {
  if (TVeyerForm* f = activeForm(); f && !f->savingName.isEmpty()) {
    const QFileInfo fi(f->savingName);
    if (fi.absoluteDir().exists()) return fi.absolutePath();
  }
  if (!lastFolder_.isEmpty() && QDir(lastFolder_).exists()) return lastFolder_;
  return QDir::homePath();
}

QString TMainForm::suggestedName() const {
  TVeyerForm* f = activeForm();
  return f && !f->savingName.isEmpty() ? QFileInfo(f->savingName).completeBaseName() : QString();
}

QString TMainForm::getSaveFilename(const QString& title, const QString& suggested,
                                   const QString& defaultExt, int preselect) {
  // The project formats go through the project filter; any other format gets a filter of its
  // own. Either way a name typed without an extension gets the chosen format's.
  const int projectEntries = static_cast<int>(projectFileFilter().size());
  int entry = preselect > 0 ? preselect : filterEntryForExtension(defaultExt.toStdString());
  const bool ownFormat = preselect <= 0 && !defaultExt.isEmpty() && entry == projectEntries;
  QString proposal = suggested;
  QString folder = dialogFolder();
  // A folder given as the suggestion is where the dialog starts, not a name to save under.
  if (!proposal.isEmpty() && QFileInfo(proposal).isDir()) {
    folder = QFileInfo(proposal).absoluteFilePath();
    proposal.clear();
  }
  if (proposal.isEmpty()) {
    proposal = suggestedName();
    if (!proposal.isEmpty() && !defaultExt.isEmpty())
      proposal +=
          defaultExt.startsWith(QLatin1Char('.')) ? defaultExt : QLatin1Char('.') + defaultExt;
  }
  if (!proposal.isEmpty() && QFileInfo(proposal).isRelative())
    proposal = QDir(folder).filePath(proposal);
  QString typed;
  int ownEntry = 1;
  if (hooks_.fileDialogHook) {
    typed =
        hooks_.fileDialogHook(title, proposal, defaultExt, true, ownFormat ? &ownEntry : &entry);
  } else {
    QFileDialog dlg(this, title);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDirectory(folder);
    const QStringList filters = ownFormat ? formatFilters(defaultExt) : qtFilters();
    dlg.setNameFilters(filters);
    if (ownFormat)
      dlg.selectNameFilter(filters.first());
    else if (entry >= 1 && entry <= filters.size())
      dlg.selectNameFilter(filters[entry - 1]);
    if (!proposal.isEmpty()) dlg.selectFile(proposal);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    typed = dlg.selectedFiles().first();
    const int chosen = static_cast<int>(filters.indexOf(dlg.selectedNameFilter())) + 1;
    (ownFormat ? ownEntry : entry) = chosen;
  }
  if (typed.trimmed().isEmpty()) return {};
  QString out;
  if (ownFormat) {
    out = typed;
    if (!hasExtension(out))
      out += defaultExt.startsWith(QLatin1Char('.')) ? defaultExt : QLatin1Char('.') + defaultExt;
  } else {
    out = qs(savedFileName(typed.toStdString(), entry, defaultExt.toStdString()));
    // The XML entry keeps a typed extension; without one the file still gets ".xml".
    if (entry == projectEntries - 1 && !hasExtension(out)) out += QStringLiteral(".xml");
  }
  lastFolder_ = QFileInfo(out).absolutePath();
  return out;
}

QString TMainForm::getOpenFilename(const QString& title, const QString& suggested,
                                   const QString& defaultExt) {
  int entry = filterEntryForExtension(defaultExt.toStdString());
  const int projectEntries = static_cast<int>(projectFileFilter().size());
  const bool ownFormat = !defaultExt.isEmpty() && entry == projectEntries;
  QString proposal = suggested;
  if (!proposal.isEmpty() && QFileInfo(proposal).isRelative())
    proposal = QDir(dialogFolder()).filePath(proposal);
  QString chosen;
  if (hooks_.fileDialogHook) {
    chosen = hooks_.fileDialogHook(title, proposal, defaultExt, false, &entry);
  } else {
    QFileDialog dlg(this, title);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setDirectory(dialogFolder());
    const QStringList filters = ownFormat ? formatFilters(defaultExt) : qtFilters();
    dlg.setNameFilters(filters);
    dlg.selectNameFilter(ownFormat              ? filters.first()
                         : defaultExt.isEmpty() ? filters.last()
                                                : filters[entry - 1]);
    if (!proposal.isEmpty()) dlg.selectFile(proposal);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    chosen = dlg.selectedFiles().first();
  }
  if (!chosen.isEmpty()) lastFolder_ = QFileInfo(chosen).absolutePath();
  return chosen;
}

int TMainForm::askYesNoCancel(const QString& question) {
  if (hooks_.questionHook) return hooks_.questionHook(question);
  const auto b = QMessageBox::question(this, mainCaption(), question,
                                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  return b == QMessageBox::Yes ? answerYes : b == QMessageBox::No ? answerNo : answerCancel;
}

bool TMainForm::askYesNo(const QString& question) { return askYesNoCancel(question) == answerYes; }

void TMainForm::showMessage(const QString& text) {
  if (hooks_.messageHook) {
    hooks_.messageHook(text);
    return;
  }
  QMessageBox::information(this, mainCaption(), text);
}

QString TMainForm::chooseOfficeFile(const QString& title, const QString& ext,
                                    const QString& filter) {
  // The file the session writes now (a workbook or document of this run takes more), else the
  // project's name in its folder.
  const std::string& current =
      ext == QStringLiteral(".xlsx") ? office_.workbookFile() : office_.documentFile();
  QString proposal;
  if (!current.empty() && QFileInfo::exists(qs(current))) {
    proposal = qs(current);
  } else {
    const QString name = suggestedName();
    proposal = QDir(dialogFolder()).filePath((name.isEmpty() ? QStringLiteral("KVT") : name) + ext);
  }
  // With "输出到已有文件" a table goes into a workbook or document that exists: an open dialog.
  const bool existing = appOptions_.out2ExistsFile;
  if (hooks_.fileDialogHook) {
    int entry = 0;
    return hooks_.fileDialogHook(title, proposal, ext, !existing, &entry);
  }
  if (existing) {
    const QString f = QFileDialog::getOpenFileName(this, title, proposal, filter);
    if (!f.isEmpty()) lastFolder_ = QFileInfo(f).absolutePath();
    return f;
  }
  // A save dialog that does not ask before overwriting: an existing file of this run takes the
  // new content after what it holds, another file is never changed (see TOfficeSession).
  QFileDialog dlg(this, title);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
  dlg.setNameFilter(filter);
  dlg.setDefaultSuffix(ext.mid(1));
  dlg.setDirectory(QFileInfo(proposal).absolutePath());
  dlg.selectFile(proposal);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  lastFolder_ = QFileInfo(dlg.selectedFiles().first()).absolutePath();
  return dlg.selectedFiles().first();
}

void TMainForm::showOptionsDialog() {
  TOptionsDialog dlg(this);
  dlg.exec();
}

void TMainForm::showAbout() {
  TAboutBox box(this);
  box.exec();
}

}  // namespace kvt::shell
