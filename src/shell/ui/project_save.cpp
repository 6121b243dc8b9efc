/*
 * Asks the window's workbench for a name, preselecting the filter entry that
 * filterEntryForExtension gives for the window's extension, and saves there.
 */
#include "shell/ui/project_save.h"

#include "shell/module_kinds.h"
#include "shell/ui/veyer_form.h"

namespace kvt::shell {

void saveProjectAs(TVeyerForm& form, const QString& title) {
  TModuleHost* host = form.host();
  if (!host) return;
  const QString ext = form.defaultFileExtname();
  const QString f = host->getSaveFilename(title, form.savingName, ext,
                                          filterEntryForExtension(ext.toStdString()));
  if (!f.isEmpty()) form.saveContent(f);
}

}  // namespace kvt::shell
