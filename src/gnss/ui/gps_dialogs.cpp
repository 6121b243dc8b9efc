/*
 * Shows the GNSS window's two small modal dialogs. One is an input box for a session label that
 * falls back to the given default. The other is a yes/no question, which goes to the main window's
 * hook when one is given and otherwise to a local message box with Chinese button captions.
 */
#include "gnss/ui/gps_dialogs.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include "foundations/numtext.h"
#include "shell/ui/module_host.h"

namespace kvt::gnss {

std::string askSessionDialog(QWidget* parent, const std::string& prompt, const std::string& def) {
  QInputDialog d(parent);
  d.setWindowTitle(QStringLiteral("时段号"));
  d.setLabelText(QString::fromStdString(prompt));
  d.setTextValue(QString::fromStdString(def));
  d.setOkButtonText(QStringLiteral("确定"));
  d.setCancelButtonText(QStringLiteral("取消"));
  // If the dialog is rejected, the default comes back unchanged; an accepted answer is trimmed
  // first, and if it is then empty the default also comes back.
  if (d.exec() != QDialog::Accepted) return def;
  const std::string answer = trim(d.textValue().toStdString());
  return answer.empty() ? def : answer;
}

bool confirmCompareDialog(kvt::shell::TModuleHost* main, const std::string& question) {
  const QString q = QString::fromStdString(question);
  if (main) return main->askYesNo(q);
  QMessageBox box(QMessageBox::Question, QStringLiteral("确认"), q);
  QPushButton* yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
  box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
  box.exec();
  // Any outcome other than the "是" button answers no.
  return box.clickedButton() == yes;
}

}  // namespace kvt::gnss
