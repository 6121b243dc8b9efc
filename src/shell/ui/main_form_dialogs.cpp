// The main window's dialogs: file dialogs with the project filter, questions and messages
// (answered by the hooks when they are set), the office file chooser, options and about.
#include <QFileDialog>
#include <QMessageBox>

#include "shell/module_kinds.h"
#include "shell/ui/about_box.h"
#include "shell/ui/main_form.h"
#include "shell/ui/options_dialog.h"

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

QString TMainForm::getSaveFilename(const QString& title, const QString& suggested,
                                   const QString& defaultExt, int preselect) {
  int entry = preselect > 0 ? preselect : filterEntryForExtension(defaultExt.toStdString());
  QString typed;
  if (fileDialogHook) {
    typed = fileDialogHook(title, suggested, defaultExt, true, &entry);
  } else {
    QFileDialog dlg(this, title);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    const QStringList filters = qtFilters();
    dlg.setNameFilters(filters);
    if (entry >= 1 && entry <= filters.size()) dlg.selectNameFilter(filters[entry - 1]);
    if (!suggested.isEmpty()) dlg.selectFile(suggested);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    typed = dlg.selectedFiles().first();
    entry = static_cast<int>(filters.indexOf(dlg.selectedNameFilter())) + 1;
  }
  return qs(savedFileName(typed.toStdString(), entry, defaultExt.toStdString()));
}

QString TMainForm::getOpenFilename(const QString& title, const QString& suggested,
                                   const QString& defaultExt) {
  int entry = filterEntryForExtension(defaultExt.toStdString());
  if (fileDialogHook) return fileDialogHook(title, suggested, defaultExt, false, &entry);
  QFileDialog dlg(this, title);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(QFileDialog::ExistingFile);
  const QStringList filters = qtFilters();
  dlg.setNameFilters(filters);
  dlg.selectNameFilter(defaultExt.isEmpty() ? filters.last() : filters[entry - 1]);
  if (!suggested.isEmpty()) dlg.selectFile(suggested);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  return dlg.selectedFiles().first();
}

int TMainForm::askYesNoCancel(const QString& question) {
  if (questionHook) return questionHook(question);
  const auto b = QMessageBox::question(this, mainCaption(), question,
                                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  return b == QMessageBox::Yes ? answerYes : b == QMessageBox::No ? answerNo : answerCancel;
}

bool TMainForm::askYesNo(const QString& question) { return askYesNoCancel(question) == answerYes; }

void TMainForm::showMessage(const QString& text) {
  if (messageHook) {
    messageHook(text);
    return;
  }
  QMessageBox::information(this, mainCaption(), text);
}

QString TMainForm::chooseOfficeFile(const QString& title, const QString& ext,
                                    const QString& filter) {
  if (fileDialogHook) {
    int entry = 0;
    return fileDialogHook(title, QString(), ext, false, &entry);
  }
  // A save dialog that does not ask before overwriting: an existing file or a new name.
  QFileDialog dlg(this, title);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
  dlg.setNameFilter(filter);
  dlg.setDefaultSuffix(ext.mid(1));
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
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
