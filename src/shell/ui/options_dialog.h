// The options dialog "选项".
#pragma once

#include <QDialog>

#include "shell/app_options.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;
class QPushButton;

namespace kvt::shell {

class TMainForm;

class TOptionsDialog : public QDialog {
  Q_OBJECT
 public:
  // Reads the stored options when it opens.
  explicit TOptionsDialog(TMainForm* main);

  void setValues(const TappOptions& o);
  TappOptions values() const;
  // "应用&A": writes the values and reloads them into the main window.
  void apply();
  // "默认值&D": the defaults into the dialog (nothing is written).
  void putDefaults() { setValues(TappOptions{}); }

  QPushButton* applyButton() const { return apply_; }
  QPushButton* defaultsButton() const { return defaults_; }

 private:
  TMainForm* main_;
  TappOptions base_;  // values without a control keep what was read
  QCheckBox *restartMsOffice_, *restartAutoCAD_, *out2ExistsFile_, *wordSpeedUp_, *recordHistFile_,
      *TxtImgAppend2ExistsFile_, *closeNotNotify_, *dbgridOverWrite_, *autochkUpdate_;
  QSpinBox* historyFileSum_;
  QComboBox *AutoCadOutType_, *infoRicheditPos_, *outTextSpaceStr_;
  QDoubleSpinBox* ScrMapScale_;
  QLineEdit* cadProgram_;
  QLineEdit *versionPageUrl_, *downloadUrl_, *homePageUrl_, *updatePageUrl_, *helpSearchUrl_;
  QPushButton *apply_, *defaults_;
};

// 0x00BBGGRR integer of option and drawing colours <-> QColor.
QColor colourFromBgr(int bgr);
int bgrFromColour(const QColor& c);

}  // namespace kvt::shell
