// The GNSS window's small dialogs: the session label of a report file asked during baseline
// import, and the confirmation before the comparison of constrained and free residuals.
#pragma once

#include <string>

class QWidget;

namespace kvt::shell {
class TModuleHost;
}

namespace kvt::gnss {

// Asks for the session label with the prompt ("输入时段号:" + file name) and the default answer
// filled in. Cancel or an empty answer keeps the default.
std::string askSessionDialog(QWidget* parent, const std::string& prompt, const std::string& def);

// Asks the yes/no question through the main window (its question hook answers in tests);
// without a main window a message box asks.
bool confirmCompareDialog(kvt::shell::TModuleHost* main, const std::string& question);

}  // namespace kvt::gnss
