// The levelling window THtform "水准平差": the observation text, the digital-level import, the
// forward/backward check, the closures, the single runs with the level-surface corrections,
// the heights and the re-survey comparison of one levelling project (".htr"), bound to its
// data module THDM. The window's commands: "处理" (proc.adjust), "往返测检查" (proc.pairs),
// "闭合差" (proc.loopClosure), and the rows of the pages' buttons ("level.…"), which show
// only on their pages.
#pragma once

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "shell/ui/qt_table.h"
#include "shell/ui/veyer_form.h"

#include "levelling/level_dm.h"
#include "levelling/level_report.h"
#include "levelling/level_settings.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTreeView;
class QTreeWidget;

namespace kvt::shell {
class TDBGrid;
class TKvtSettings;
}  // namespace kvt::shell

namespace kvt::levelling {

inline constexpr const char* kLevelCaption = "水准平差";

class THtform : public kvt::shell::TnetAdjustForm {
  Q_OBJECT
 public:
  explicit THtform(kvt::shell::TModuleHost* main, QWidget* parent = nullptr);
  ~THtform() override;

  int moduleKind() const override;
  void initialForm(const QString& fileName) override;
  bool openPrjFile(const QString& fileName) override;
  void openTxtFile(const QStringList& lines) override;
  void saveContent(const QString& fileName) override;
  void saveContentAs() override;
  QString defaultFileExtname() const override { return QStringLiteral(".htr"); }
  std::function<std::optional<int>(const std::string&)> columnDecimals(
      const kvt::Table& table) const override {
    return levelColumnDecimals(*dm_, table);
  }

  void adjustNet() override;
  void chkPairs() override;
  void chkLoopClosure() override;
  void drawScreenMap() override { drawRouteMap(); }
  void OutReport() override { batchReport(); }

  // "导入到项目": the observation text into the tables.
  void importText();
  // "→": the record files of the file list through the chosen reader into the result text.
  void readRecordFiles();
  // Robust adjustment of the observation text by the engine's levelling network class.
  void robustAdjust();
  // "输出": the field book of the record files in the file list through the workbench's office
  // session, as a workbook (one sheet a page) or a document (one table a page); the pages
  // written.
  int outputFieldBook();
  // "水准路线图": the network drawn in the map window; the lines handed to it.
  QStringList drawRouteMap();
  // "批量报表": the ticked parts through the workbench's office session to a document or a
  // workbook; the parts written.
  int batchReport();

  // Long work (the adjustment, the robust run, the record import, the office output) shows a
  // progress dialog with "取消". When set, this answers instead of the dialog (tests): told the
  // fraction and the text, false stops the work.
  std::function<bool(double fraction, const QString& text)> progressHook;

  // Parts, also for tests.
  THDM& dm() { return *dm_; }
  QTabWidget* pages() const { return pages_; }
  QPlainTextEdit* obsEdit() const { return obsEdit_; }
  QPlainTextEdit* fileList() const { return fileList_; }
  QPlainTextEdit* resultText() const { return resultText_; }
  QTreeWidget* closureTree() const { return tree_; }
  kvt::shell::TDBGrid* wfGrid() const { return wfGrid_; }
  kvt::shell::TDBGrid* dGrid() const { return dGrid_; }
  kvt::shell::TDBGrid* hGrid() const { return hGrid_; }
  kvt::shell::TDBGrid* pGrid() const { return pGrid_; }
  kvt::shell::TDBGrid* dhrGrid() const { return dhrGrid_; }
  kvt::shell::TDBGrid* hrGrid() const { return hrGrid_; }
  QLabel* modhLabel() const { return modhValue_; }
  QLabel* closureLabel() const { return closureValue_; }
  QLabel* closureCompareLabel() const { return closureCompare_; }
  QComboBox* gradeBox() const { return grade_; }
  QLineEdit* mBox() const { return mBox_; }
  QRadioButton* weightButton(int i) const { return weight_[i]; }
  QRadioButton* dataButton(int i) const { return data_[i]; }
  QRadioButton* reportToExcelButton() const { return toExcel_; }
  // Report lines of the window's last operation (also shown in the information pane).

 protected:
  kvt::shell::TCommandTable commands() override;
  void formClosing() override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QWidget* buildSettings();
  QWidget* buildObsPage();
  QWidget* buildImportPage();
  QWidget* buildPairsPage();
  QWidget* buildClosurePage();
  QWidget* buildRunsPage();
  QWidget* buildHeightsPage();
  QWidget* buildComparePage();
  QWidget* buildOutputPage();
  kvt::shell::TDBGrid* makeGrid(kvt::Table* t);

  // The rows of the pages' own buttons (each beside its page, in level_*_pages.cpp).
  kvt::shell::TCommandTable settingsCommands();
  kvt::shell::TCommandTable obsPageCommands();
  kvt::shell::TCommandTable importPageCommands();
  kvt::shell::TCommandTable closurePageCommands();
  kvt::shell::TCommandTable runsPageCommands();
  kvt::shell::TCommandTable heightsPageCommands();
  kvt::shell::TCommandTable comparePageCommands();
  kvt::shell::TCommandTable outputPageCommands();
  // "查找"/"下一个" in the observation text: the next match, from the start when none is left.
  void findInObs();
  // "载入高程": heights from the clipboard into the height comparison.
  void loadCompareHeights();

  void optionsFromControls();
  void controlsFromOptions();
  // The stored settings (level_settings.h): from the options and the controls, and back.
  TlevelSettings settingsFromControls() const;
  void controlsFromSettings(const TlevelSettings& s);
  // The workbench's settings, or the user's own when the window has no workbench (`own`
  // keeps them).
  kvt::shell::TKvtSettings& settingsStore(std::unique_ptr<kvt::shell::TKvtSettings>& own) const;
  void loadSettings();
  void saveSettings();
  void setM(double m, bool fromGrade);
  void showPrecisionText();
  void fillTree();
  void showModh();
  void changed();
  // The progress function of one piece of long work: progressHook, or a dialog that shows when
  // the work takes longer than half a second (kept alive by `dialog`).
  TlevelProgress longWork(const QString& title, std::unique_ptr<QObject>& dialog);
  // Office output through the main window's session, as the shell's own exports: the options
  // "输出到已有文件" and "每次输出重新启动办公软件", the folder of new files, the notes, and the
  // file opened when written. `send` writes to the session and the file (empty: the session's).
  int toOffice(bool excel, const QString& what,
               const std::function<TofficeRun(kvt::office::TOfficeSession&, const std::string&,
                                              const TlevelProgress&)>& send);
  QStringList textLines(QPlainTextEdit* e) const;
  std::vector<std::string> stdLines(QPlainTextEdit* e) const;
  void setTextLines(QPlainTextEdit* e, const std::vector<std::string>& lines);

  std::unique_ptr<THDM> dm_;
  bool loading_ = false;

  QTabWidget* pages_ = nullptr;
  // settings
  QComboBox* grade_ = nullptr;
  QLineEdit* mBox_ = nullptr;
  QLabel* precisionText_ = nullptr;
  QRadioButton* weight_[3] = {};
  QRadioButton* data_[3] = {};
  QRadioButton* distance_[3] = {};
  QWidget* distanceGroup_ = nullptr;
  QRadioButton* netType_[2] = {};
  QCheckBox* overwrite_ = nullptr;
  QCheckBox* robust_ = nullptr;
  QLineEdit* blunder_ = nullptr;
  QLineEdit* converge_ = nullptr;
  QComboBox* scheme_ = nullptr;
  QSpinBox* decBoxes_[5] = {};
  // observation page
  QPlainTextEdit* obsEdit_ = nullptr;
  QLineEdit* findText_ = nullptr;
  QLineEdit* replaceText_ = nullptr;
  QLineEdit* oldName_ = nullptr;
  QLineEdit* newName_ = nullptr;
  QCheckBox* similar_ = nullptr;
  // import page
  QPlainTextEdit* fileList_ = nullptr;
  QFileSystemModel* fileSystem_ = nullptr;
  QTreeView* browser_ = nullptr;
  QPlainTextEdit* resultText_ = nullptr;
  QRadioButton* instDini_ = nullptr;
  QRadioButton* instGsi_ = nullptr;
  QRadioButton* perStation_ = nullptr;
  QRadioButton* perLine_ = nullptr;
  QCheckBox* mergeNumeric_ = nullptr;
  QLineEdit* tempPrefix_ = nullptr;
  QLineEdit* impOld_ = nullptr;
  QLineEdit* impNew_ = nullptr;
  QCheckBox* impSimilar_ = nullptr;
  QLineEdit* bookFields_[7] = {};
  QSpinBox* bookPerPage_ = nullptr;
  QRadioButton* bookWord_ = nullptr;
  QRadioButton* bookExcel_ = nullptr;
  // pairs page
  kvt::shell::TDBGrid* wfGrid_ = nullptr;
  QLabel* modhValue_ = nullptr;
  QLabel* modhCompare_ = nullptr;
  QCheckBox* useModh_ = nullptr;
  QLabel* modhUse_ = nullptr;
  // closure page
  QCheckBox* routes_ = nullptr;
  QSpinBox* routeSpan_ = nullptr;
  QCheckBox* loops_ = nullptr;
  QCheckBox* loopTolGiven_ = nullptr;
  QLineEdit* loopTol_ = nullptr;
  QCheckBox* addToCompare_ = nullptr;
  QCheckBox* clearTree_ = nullptr;
  QCheckBox* cp3_ = nullptr;
  QLineEdit* cp3Closure_ = nullptr;
  QLineEdit* cp3Err_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QLabel* closureCaption_ = nullptr;
  QLabel* closureValue_ = nullptr;
  QLabel* closureCompare_ = nullptr;
  // runs page
  kvt::shell::TDBGrid* dGrid_ = nullptr;
  kvt::shell::TDBGrid* pGrid_ = nullptr;
  QCheckBox* corrNormal_ = nullptr;
  QCheckBox* corrAnomaly_ = nullptr;
  QCheckBox* corrApply_ = nullptr;
  QCheckBox* cgcs_ = nullptr;
  // heights page
  kvt::shell::TDBGrid* hGrid_ = nullptr;
  QLineEdit* findPoint_ = nullptr;
  QPlainTextEdit* pointBox_ = nullptr;
  QCheckBox* onlyListed_ = nullptr;
  // comparison page
  kvt::shell::TDBGrid* dhrGrid_ = nullptr;
  kvt::shell::TDBGrid* hrGrid_ = nullptr;
  QLineEdit* jcL_ = nullptr;
  QLineEdit* jcN_ = nullptr;
  QCheckBox* hideOk_ = nullptr;
  QCheckBox* transformFirst_ = nullptr;
  QCheckBox* onlyInTable_ = nullptr;
  // output page
  QSpinBox* mapPointSize_ = nullptr;
  QLineEdit* mapLineColour_ = nullptr;
  QCheckBox* mapShowDh_ = nullptr;
  QPlainTextEdit* mapCoords_ = nullptr;
  std::vector<QCheckBox*> reportParts_;
  QRadioButton* toWord_ = nullptr;
  QRadioButton* toExcel_ = nullptr;
};

}  // namespace kvt::levelling
