// Saving a module window's project under a name the user chooses.
#pragma once

#include <QString>

namespace kvt::shell {

class TVeyerForm;

// "另存为" of a project window: the workbench's save dialog titled `title`, offering the
// window's file and the filter entry of its extension (defaultFileExtname); the window then
// saves to the chosen name. Nothing happens on Cancel or in a window without a workbench.
void saveProjectAs(TVeyerForm& form, const QString& title);

}  // namespace kvt::shell
