// The GNSS network window TGPSmainForm "GPS网平差": the parameter and known-point grid with
// the run settings, baseline import ("拉取向量", "天线高度"), the baseline tables with their
// filters, synchronisation, export, separation and renaming, the repeat and loop checks with
// their detail grids and cell hints, the 3D and 2D adjustment runs ("&R平差"), the robust run
// and the "控制网" menu, bound to the data module TGPSDM and its run state TGPSRuns. The page
// settings live under "GPS/options" and, as the settings piece, in the ".GA" project.
//
// Every button of the pages is made from a row of commands() (pageCommands() for the rows in no
// menu). Sources by page: gps_form.cpp (construction, grids, settings, runs, files, command
// rows), gps_known_page.cpp, gps_extract_pages.cpp, gps_vector_pages.cpp, gps_check_pages.cpp;
// the coordinate and chart pages are widgets of their own (gps_coord_pages, gps_chart_page).
#pragma once

#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gnss/gps_checks.h"
#include "gnss/gps_dm.h"
#include "gnss/gps_drawing.h"
#include "gnss/gps_report_xml.h"
#include "gnss/gps_runs.h"
#include "gnss/gps_settings.h"
#include "shell/ui/veyer_form.h"
#include "shell/ui/widget_kit.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;

namespace kvt {
class TCadSink;
}

namespace kvt::shell {
class TDBGrid;
class TKvtSettings;
}  // namespace kvt::shell

namespace kvt::gnss {

class TGPScoordPages;
class TGPSchartPage;
struct TgpsPageHooks;

inline constexpr const char* kGpsCaption = "GPS网平差";

class TGPSmainForm : public kvt::shell::TnetAdjustForm {
  Q_OBJECT
 public:
  explicit TGPSmainForm(kvt::shell::TModuleHost* workbench, QWidget* parent = nullptr);
  ~TGPSmainForm() override;

  int moduleKind() const override;
  void initialForm(const QString& fileName) override;
  bool openPrjFile(const QString& fileName) override;
  // Text lines of baselines: appended to the baseline table.
  void openTxtFile(const QStringList& lines) override;
  void saveContent(const QString& fileName) override;
  void saveContentAs() override;
  QString defaultFileExtname() const override { return QStringLiteral(".GA"); }
  // The grids show the decimals the reports write (and the deformation table its own).
  std::function<std::optional<int>(const std::string&)> columnDecimals(
      const kvt::Table& table) const override;

  void adjustNet() override;       // "&R平差"
  void chkPairs() override;        // repeat baselines ("&R重复边" "检查")
  void chkLoopClosure() override;  // loops ("&U闭合差" "检查")
  void cutDataDec() override;      // the current grid's rounding
  void OutReport() override;       // "输出报告": the project's result XML to a chosen file
  void saveNetResult() override;   // "保存控制网数据"
  void drawScreenMap() override;   // "显示图形"
  void drawOutCadMap(const QString& fileName) override;  // "输出图形到AutoCAD"

  // ---- window commands, also for tests ----
  void robustAdjust();  // "平差" of "稳健估计"
  // "BL平差": the latitude/longitude network of the ellipsoid-reduced baselines; the adjusted
  // latitudes and longitudes go to the geodetic table. False when it did not run through.
  bool blAdjust();
  void checkBlunder();    // "检查粗差"
  int compareWithFree();  // "约束平差比较无约束平差同名基线"; -1 when it did not run
  void setThreeD(bool on);                         // "GPS网平差方式"
  void chooseGrade(int index);                     // "执行技术标准名称和控制网等级"
  void importKnownText(const QStringList& lines);  // "文件导入坐标 " / "剪贴板导入坐标 "
  void exportKnown();                              // "导出"
  void exportProjectText();                        // "导出项目": clipboard and a chosen file
  bool importProjectText(const QStringList& lines);  // "导入项目"
  // The details of every repeat group (loops false) or loop (true) to a new workbook or
  // document; the file written, empty when nothing was.
  QString exportDetails(bool loops, bool excel);
  void saveVct2dReport();  // "保存" of the 2D baseline page
  // "删除" of the 2D baseline page: the current row, and its 3D twin (same ends and session).
  void deleteVct2dCurrent();
  void addVectorFiles(const QStringList& files);    // "从文件添加"
  void addVectorsFromClipboard();                   // "从剪贴板添加" with "覆盖"
  void filterVct(int which, const QString& entry);  // 0 start, 1 end, 2 session
  void clearVctFilter();                            // "全部"
  void refillFilter(int which);                     // "更新点名" / "更新"
  void syncLibrary();                               // "同步数据" "更新"
  void exportVectors();                             // "导出基线数据"
  void separateByName();                            // "基线分离" by name, "删除基线"
  void separateByLength();                          // "基线分离" by length, "删除基线"
  void renamePoints();                              // "修改为新点名"
  void renameSessions();                            // "改为新时段名"
  void numberVectors();                             // "添加序号"
  void extractVectors();                            // "拉取向量": extraction of the reports
  void storeExtracted(bool update);                 // "更新到表" (update) or "导入到表"
  // "一键更新": extraction one file at a time, the 3D table updated, then the ticked checks
  // and the run when a baseline was updated. Returns the baselines updated.
  int oneKeyUpdate();
  // "天线高度": "修改向量天线高度" corrects the extracted lines (asking first when they were
  // corrected already); "单击选择天线高度数据文件" / "单击选择仪器库文件" load a file into the
  // height list (library false) or the instrument library.
  void correctAntenna();
  void loadAntennaFile(bool library);
  QPlainTextEdit* antennaHeightsBox() const { return antHeights_; }
  QPlainTextEdit* antennaLibraryBox() const { return antLib_; }
  // "变形分析" of the re-survey page (gps_deform.cpp): "…" chooses a campaign's network result
  // file into its box; the analysis fills ADO_deform and the pane; "输出" puts the report
  // into Word (false when there is none); "绘图" sends the vectors and ellipses to the map
  // window and returns the lines (empty when there is no analysis).
  void chooseDeformFile(int i);
  void deformAnalysis();
  bool outputDeformation();
  QStringList drawDeformation();
  QLineEdit* deformFileBox(int i) const { return deformFiles_[i]; }
  QLineEdit* deformAlphaBox() const { return deformAlpha_; }
  void showRepeatDetailRow(int row);    // a row click of the repeat summary
  void showLoopDetailRow(int row);      // a row click of the loop summary
  void deleteClosures(bool qualified);  // "删除" "合格项" / "不合格项"

  // The settings of the controls (with the project's projection state), and back.
  kvt::TGPSsettings settingsFromControls() const;
  void controlsFromSettings(const kvt::TGPSsettings& s);
  // The settings piece of the project (nine lines) from the controls, and back.
  std::vector<std::string> settingsPiece() const;
  void applySettingsPiece(const std::vector<std::string>& lines);
  // Registry "GPS/options": read at start (defaults written for missing values), written on
  // close and on save.
  void loadSettings();
  void saveSettings();

  // Replacements of the dialogs (tests): the session prompt answers instead of the dialog; the
  // file choice gives the files to add or import; the progress hook is told the fraction.
  std::function<std::string(const std::string& prompt, const std::string& def)> sessionHook;
  std::function<QStringList(const QString& title)> openFilesHook;
  std::function<bool(double fraction, const QString& text)> progressHook;

  // The network drawing: the figure of the chosen coordinates and the options of the window.
  kvt::TGPSfigure figure() const;
  QStringList screenMapLines() const;
  kvt::cadMapData cadData() const;
  void setCadSink(std::unique_ptr<kvt::TCadSink> sink);

  // ---- parts, also for tests ----
  TGPSDM& dm() { return *dm_; }
  TGPSRuns& runs() { return *runs_; }
  kvt::TgnssReport& resultReport() { return *report_; }
  TGPScoordPages* coordPages() const { return coordPages_; }
  TGPSchartPage* chartPage() const { return chartPage_; }
  QComboBox* coordDataBox() const { return coordData_; }
  QCheckBox* tableCoordsBox() const { return tableCoords_; }
  QTabWidget* pages() const { return pages_; }
  QTabWidget* vectorPages() const { return vctPages_; }
  QRadioButton* threeDButton() const { return threeD_; }
  QRadioButton* twoDButton() const { return twoD_; }
  QCheckBox* toGaussBox() const { return toGauss_; }
  QCheckBox* scaleRotBox() const { return scaleRot_; }
  QCheckBox* hModelBox() const { return hModel_; }
  QCheckBox* direct2DBox() const { return direct2D_; }
  QCheckBox* chiTestBox() const { return chiTest_; }
  QCheckBox* robustBox() const { return robustOn_; }
  QLineEdit* blunderTimesBox() const { return blunderTimes_; }
  QLineEdit* convergeBox() const { return converge_; }
  QComboBox* schemeBox() const { return scheme_; }
  QCheckBox* blunderCheckBox() const { return blunderCheck_; }
  QLineEdit* maxBlunderBox() const { return maxBlunder_; }
  QLineEdit* fixedErrorBox() const { return fixedError_; }
  QLineEdit* scaleErrorBox() const { return scaleError_; }
  QCheckBox* syncBox() const { return chkSync_; }
  QCheckBox* asyncBox() const { return chkAsync_; }
  QSpinBox* loopCountBox() const { return loopCount_; }
  QLineEdit* syncKBox() const { return syncK_; }
  QLineEdit* asyncKBox() const { return asyncK_; }
  QCheckBox* researchLoopsBox() const { return researchLoops_; }
  QCheckBox* researchRepeatsBox() const { return researchRpt_; }
  QCheckBox* showBranchBox() const { return showBranch_; }
  QLabel* coordSysLabel() const { return coordSys_; }
  QLabel* hintLabel() const { return hint_; }
  QLabel* sideVectorLabel() const { return sideVector_; }
  QPlainTextEdit* extractResult() const { return extractResult_; }
  QPlainTextEdit* reportFilesBox() const { return reportFiles_; }
  QComboBox* reportKindBox() const { return reportKind_; }
  QComboBox* gradeBox() const { return grade_; }
  QComboBox* filterBox(int which) const { return filters_[which]; }
  kvt::shell::TDBGrid* paramGrid() const { return paramGrid_; }
  kvt::shell::TDBGrid* vctGrid() const { return vctGrid_; }
  kvt::shell::TDBGrid* vct2dGrid() const { return vct2dGrid_; }
  // The read-only statistics of the observations of the last 3D or 2D run, below the
  // baselines of the run's page.
  kvt::shell::TDBGrid* obsStats3dGrid() const { return obsStats3dGrid_; }
  kvt::shell::TDBGrid* obsStats2dGrid() const { return obsStats2dGrid_; }
  kvt::shell::TDBGrid* rptLineGrid() const { return rptLineGrid_; }
  kvt::shell::TDBGrid* rptDetailGrid() const { return rptDetailGrid_; }
  kvt::shell::TDBGrid* closureGrid() const { return closureGrid_; }
  kvt::shell::TDBGrid* cloDetailGrid() const { return cloDetailGrid_; }
  // Report lines of the window's last operation (also shown in the information pane).
  // Every control the window's operations read; the pages of the other pieces find theirs.
  TGPSRunOptions runOptions() const;
  TcheckSettings checkSettings() const;

 protected:
  kvt::shell::TCommandTable commands() override;
  void formClosing() override;

 private:
  QWidget* buildKnownPage();
  QWidget* buildSettingsPanel();
  QWidget* buildVectorPage();
  QWidget* buildExtractPage();
  QWidget* buildAntennaPage();
  QWidget* buildVct3dPage();
  QWidget* buildRepeatPage();
  QWidget* buildClosurePage();
  QWidget* buildVct2dPage();
  QWidget* buildCoordPage();
  QWidget* buildChartPage();
  QWidget* buildDeformGroup();
  kvt::shell::TDBGrid* makeGrid(kvt::Table* t);

  QWidget* buildDrawingPanel();
  // The rows of the pages' buttons (in no menu).
  kvt::shell::TCommandTable pageCommands();
  void importKnownFiles();    // "文件导入坐标 "
  void importProjectFiles();  // "导入项目"
  void chooseSavePath();      // "..." of "基线文件保存路径"
  void chooseReportFiles();   // "选择文件" of the extraction
  // A file chosen under `title` into `edit`.
  void chooseFileInto(QLineEdit* edit, const char* title);
  TgpsPageHooks pageHooks();
  kvt::shell::TKvtSettings& store(std::unique_ptr<kvt::shell::TKvtSettings>& own) const;
  void projectionFromControls();
  void updateMethodControls();
  // Columns shown by "显示分量", "显示时段号" and the number of loop sides.
  void showCheckColumns();
  void showCoordSys();
  void showRunLines(const std::vector<TrunLine>& lines);
  void reportInput(const TinputErrors& errors);
  void changed();
  void gridsChanged();
  QStringList chooseFiles(const QString& title);
  std::string askSession(const std::string& prompt, const std::string& def);
  std::function<bool(double, const std::string&)> longWork(const QString& title,
                                                           std::unique_ptr<QObject>& holder);
  std::vector<std::string> extractedLines() const;
  void showCellHint(kvt::shell::TDBGrid* g, const QModelIndex& index);

  std::unique_ptr<TGPSDM> dm_;
  std::unique_ptr<TGPSRuns> runs_;
  std::unique_ptr<kvt::TgnssReport> report_;
  std::unique_ptr<kvt::TCadSink> sink_;
  bool loading_ = false;
  TGPScoordPages* coordPages_ = nullptr;
  TGPSchartPage* chartPage_ = nullptr;
  std::vector<kvt::shell::TDBGrid*> grids_;
  // The pages' buttons from the command rows.
  kvt::shell::TWidgetKit kit_{this};

  QTabWidget* pages_ = nullptr;
  QTabWidget* vctPages_ = nullptr;
  QLabel* hint_ = nullptr;
  QLabel* coordSys_ = nullptr;
  // known parameters and settings
  kvt::shell::TDBGrid* paramGrid_ = nullptr;
  QComboBox* grade_ = nullptr;
  QRadioButton* threeD_ = nullptr;
  QRadioButton* twoD_ = nullptr;
  QCheckBox* toGauss_ = nullptr;
  QCheckBox* scaleRot_ = nullptr;
  QCheckBox* hModel_ = nullptr;
  QCheckBox* direct2D_ = nullptr;
  QRadioButton* ellByLat_ = nullptr;
  QRadioButton* ellByHeight_ = nullptr;
  QComboBox* projection_ = nullptr;
  QComboBox* chordForm_ = nullptr;
  QRadioButton* sameAsGauss_ = nullptr;
  QRadioButton* anyGrid_ = nullptr;
  QLineEdit* gridName_ = nullptr;
  QCheckBox* chiTest_ = nullptr;
  QCheckBox* robustOn_ = nullptr;
  QLineEdit* blunderTimes_ = nullptr;
  QLineEdit* converge_ = nullptr;
  QComboBox* scheme_ = nullptr;
  QComboBox* coordData_ = nullptr;
  QCheckBox* tableCoords_ = nullptr;
  QCheckBox* scnNames_ = nullptr;
  QCheckBox* scnSymbols_ = nullptr;
  QCheckBox* scnLines_ = nullptr;
  QCheckBox* scnErrors_ = nullptr;
  QComboBox* cadNameCorner_ = nullptr;
  QCheckBox* cadNames_ = nullptr;
  QLineEdit* cadNameSize_ = nullptr;
  QCheckBox* cadPoints_ = nullptr;
  QLineEdit* cadPointSize_ = nullptr;
  QCheckBox* cadNewLayer_ = nullptr;
  QLineEdit* cadLayer_ = nullptr;
  QComboBox* cadLineType_ = nullptr;
  QComboBox* cadColour_ = nullptr;
  // baselines
  kvt::shell::TDBGrid* vctGrid_ = nullptr;
  kvt::shell::TDBGrid* vct2dGrid_ = nullptr;
  kvt::Table obsStats3d_{TGPSRuns::makeObsStatsTable()};
  kvt::Table obsStats2d_{TGPSRuns::makeObsStatsTable()};
  kvt::shell::TDBGrid* obsStats3dGrid_ = nullptr;
  kvt::shell::TDBGrid* obsStats2dGrid_ = nullptr;
  kvt::shell::TDBGrid* makeStatsGrid(kvt::Table* t);
  // After a run: the statistics into the run's grid and at the end of the information pane.
  void showObsStats();
  QComboBox* filters_[3] = {};
  QCheckBox* overwrite_ = nullptr;
  QLineEdit* libFile_ = nullptr;
  QRadioButton* fromLib_ = nullptr;
  QComboBox* exportFormat_ = nullptr;
  QCheckBox* exportToFile_ = nullptr;
  QLineEdit* sepName_ = nullptr;
  QRadioButton* sepInclude_ = nullptr;
  QCheckBox* sepPartial_ = nullptr;
  QRadioButton* sepShorter_ = nullptr;
  QLineEdit* sepLength_ = nullptr;
  QLineEdit* oldName_ = nullptr;
  QLineEdit* newName_ = nullptr;
  QCheckBox* namePartial_ = nullptr;
  QCheckBox* useNameFile_ = nullptr;
  QLineEdit* nameFile_ = nullptr;
  QLineEdit* oldSessn_ = nullptr;
  QLineEdit* newSessn_ = nullptr;
  QCheckBox* sessnPartial_ = nullptr;
  QCheckBox* blunderCheck_ = nullptr;
  QLineEdit* maxBlunder_ = nullptr;
  QLineEdit* fixedError_ = nullptr;
  QLineEdit* scaleError_ = nullptr;
  // extraction
  QComboBox* reportKind_ = nullptr;
  QPlainTextEdit* reportFiles_ = nullptr;
  QComboBox* covUnit_ = nullptr;
  QCheckBox* pinFixed_ = nullptr;
  QCheckBox* pinRatio_ = nullptr;
  QCheckBox* pinSd_ = nullptr;
  QCheckBox* pinRdop_ = nullptr;
  QLineEdit* pinA_ = nullptr;
  QLineEdit* pinB_ = nullptr;
  QLineEdit* tgoMark_ = nullptr;
  QCheckBox* tgoSession_ = nullptr;
  QSpinBox* tgoMinutes_ = nullptr;
  QCheckBox* cosaSession_ = nullptr;
  QCheckBox* cosaIndependent_ = nullptr;
  QCheckBox* lgoSession_ = nullptr;
  QCheckBox* perFile_ = nullptr;
  QCheckBox* updateTable_ = nullptr;
  QLineEdit* savePath_ = nullptr;
  QString reportPath_;
  QPlainTextEdit* extractResult_ = nullptr;
  QRadioButton* store3D_ = nullptr;
  QRadioButton* store2D_ = nullptr;
  QCheckBox* storeOverwrite_ = nullptr;
  QCheckBox* keyUpdate3D_ = nullptr;
  QCheckBox* keyRepeat_ = nullptr;
  QCheckBox* keyLoops_ = nullptr;
  QCheckBox* keyAdjust_ = nullptr;
  QPlainTextEdit* antHeights_ = nullptr;
  QPlainTextEdit* antLib_ = nullptr;
  QString antennaCorrected_;  // the extracted lines as the last antenna correction left them
  // deformation analysis
  QLineEdit* deformFiles_[2] = {};
  QLineEdit* deformAlpha_ = nullptr;
  // repeat check
  kvt::shell::TDBGrid* rptLineGrid_ = nullptr;
  kvt::shell::TDBGrid* rptDetailGrid_ = nullptr;
  QCheckBox* researchRpt_ = nullptr;
  QCheckBox* showBranch_ = nullptr;
  QCheckBox* showSessions_ = nullptr;
  QCheckBox* showOver_ = nullptr;
  QCheckBox* showOk_ = nullptr;
  QCheckBox* diagnose_ = nullptr;
  QCheckBox* rptDetailOn_ = nullptr;
  QLabel* rptStats_ = nullptr;
  // loop check
  kvt::shell::TDBGrid* closureGrid_ = nullptr;
  kvt::shell::TDBGrid* cloDetailGrid_ = nullptr;
  kvt::shell::TDBGrid* closstaticGrid_ = nullptr;
  QCheckBox* chkSync_ = nullptr;
  QCheckBox* chkAsync_ = nullptr;
  QSpinBox* loopCount_ = nullptr;
  QLineEdit* syncK_ = nullptr;
  QLineEdit* asyncK_ = nullptr;
  QCheckBox* researchLoops_ = nullptr;
  QComboBox* loopSort_ = nullptr;
  QCheckBox* loopDesc_ = nullptr;
  QComboBox* loopQualified_ = nullptr;  // "结果中的" "合格项" / "不合格项"
  QCheckBox* loopDetailOn_ = nullptr;
  QCheckBox* clearStats_ = nullptr;
  QLabel* sideVector_ = nullptr;
};

}  // namespace kvt::gnss
