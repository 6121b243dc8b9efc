// The plane network window Tpmainform "边角网平差": the network editor with its aids, the
// observation table ADO_Raw, the station tree, record conversion, approximate coordinates and
// distance reduction, closures, the adjustment with its report and result tables, the
// re-survey comparison and station checks, the combined report and the drawings of one plane
// project (".pxy"), bound to its data module TPDM. Settings live under "XY/options"
// (plane_settings.h). Every button and command check box of the pages is made from a row of
// commands() (plane_commands.cpp).
#pragma once

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "plane/closure.h"
#include "plane/plane_dm.h"
#include "plane/plane_settings.h"
#include "plane/reduction_steps.h"
#include "plane/work_net.h"
#include "shell/ui/veyer_form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QTreeWidget;

namespace kvt {
class TCadSink;
}

namespace kvt::shell {
class TDBGrid;
}

namespace kvt::plane {

inline constexpr const char* kPlaneCaption = "边角网平差";
inline constexpr const char* kPlaneSavingPrefix = "平面网边角平差";

// The network the window carries as its example ("启动时打开例子网数据").
const QStringList& planeExampleNet();

class Tpmainform;
// Start-up of the workbench without a file: when "XY/options" "OpenWithExample" is set, a plane
// window opens with the example network and the chooser closes. The window, or null when the
// setting is off (the default) or no plane window is registered.
Tpmainform* openPlaneExampleAtStart(kvt::shell::TModuleHost& main);

class Tpmainform : public kvt::shell::TnetAdjustForm {
  Q_OBJECT
 public:
  explicit Tpmainform(kvt::shell::TModuleHost* main, QWidget* parent = nullptr);
  ~Tpmainform() override;

  int moduleKind() const override;
  void initialForm(const QString& fileName) override;
  bool openPrjFile(const QString& fileName) override;
  void openTxtFile(const QStringList& lines) override;
  void saveContent(const QString& fileName) override;
  void saveContentAs() override;
  QString defaultFileExtname() const override { return QStringLiteral(".pxy"); }
  std::function<std::optional<int>(const std::string&)> columnDecimals(
      const kvt::Table& table) const override;

  void adjustNet() override;
  void chkPairs() override;        // "投影改化"
  void chkLoopClosure() override;  // "&R搜索"
  void cutDataDec() override;
  void drawScreenMap() override;  // "绘图"
  void drawOutCadMap(const QString& fileName) override;
  void OutReport() override;
  void saveNetResult() override;

  // Window commands, also for tests.
  void textToTable();               // "=>"
  void tableToText();               // "<="
  void checkDataLines();            // "数据行检查"
  void addOnePointOneDirection();   // "一点一方向"
  void importTree();                // "导入"
  void moveTreeStation(int how);    // "|←", "↑", "↓", "→|"
  bool zeroTreeStation();           // "归零到该方向" on the selected node
  void exportTree();                // "导出"
  QStringList drawConnectionMap();  // "连线图"; the lines handed to the map window
  void computeApproxCoords();       // "计算近似坐标"
  // "修改观测距离": the editor rebuilt from the reduced network; with "更新到测网观测表" also the
  // distances of the observation table.
  void writeReducedNet();
  void constantCorrect();  // "常数改正" on ADO_distance
  // "全部改化": constants, projection, "修改观测距离" and, with the Gauss projection, the
  // arc-to-chord reduction of the directions, in this order.
  void reduceAll();
  void computeDeflectionValues();  // "计算垂线偏差"
  void correctForDeflection();     // "垂线偏差改正"
  void deflectionCalculator();     // the single-line correction for the current deflection row
  void computeGyro();              // "计算" of the gyro azimuths
  void fillGnssPoints();           // the names of FDMemTableGLflct into the station box and list
  // "计算" in "GNSS几何水准法测定垂线偏差": the station of the box and the first two ticked points.
  bool gnssDeflection();
  // "输出" on the closure page: the closure text into the word processor through the shell's
  // office session (added to the current document). False when nothing was written.
  bool outputClosures();
  void addManualLoop(const std::vector<std::string>& names);  // "添加"
  // "提取网形": the station blocks of the stations named in the loop box into the pane (with
  // "仅单导线" only the lines along the route).
  void extractLoopRoute();
  void resetRoutePoints();                     // "重置": every point of the network in the list
  void appendRoutePoint(const QString& name);  // double-click in the point list
  void chooseRenameFile();  // "新点名，旧点名": a name table file into the box
  void robustAdjust();      // "平差" in "稳健估计"
  // "载入坐标": the clipboard's lines into ADO_free by the field list, rows of the same point
  // updated when "覆盖同名点" is ticked.
  void loadFreeCoordinates();
  void cleanFreePoints();          // "清理点" (with "仅无效点")
  void showFreePoints(int which);  // "显示点": 0 all, 1 odd, 2 even names
  void drawFreeChart();            // "图": the differences in a new tools window's chart
  void fillCheckStations();        // "选择测站点比较": the stations of ADO_Raw, unticked
  void resetStationList();         // "重置测站": the stations of ADO_Raw for the neighbours
  // The two stations of the boxes, or with "全部相邻测站" every neighbouring pair of the list.
  void compareTwoStations();
  void adoptFreeFit();      // "采用变换结果"
  void splitFree(bool on);  // "较差分解到纵横向" on (split, columns shown) or off (hidden)
  // "比较" (与已知坐标比较距离和角度): the ticked stations of the check list (all when none is
  // ticked) against the approximate coordinates.
  void checkListedStations();
  // "变形分析": the network result files of the two boxes (earlier, later campaign) tested at
  // the level of the α box; the points in the grid, the report in the pane.
  void deformAnalysis();
  // "…" beside box i: the file chosen in the open dialog into the box.
  void chooseDeformFile(int i);
  // "输出" of 变形分析: its last report into the session's document, which is opened. False
  // when there is no report or it could not be written.
  bool outputDeformation();
  // "绘图" of "变形分析": the vectors and ellipses to the map window; the lines sent.
  QStringList drawDeformation();
  QLineEdit* deformFileBox(int i) const { return deformFiles_[i]; }
  QLineEdit* deformAlphaBox() const { return deformAlpha_; }
  void loadRelativeLines(bool directions);  // "载入方向边" / "载入距离边"
  void tidyRelative();                      // "整理"
  void computeRelative();                   // "计算"
  void checkResults();                      // "检查"
  void convertRecords();                    // "→"
  void splitResultHeights();  // "分离高差数据": the result's H lines as levelling lines (FSDI tab)
  void extractResultHeights();  // "提取高差" (with "提取方向点间的高差"): the result replaced
  void removeResultHLines();  // "删H"
  void convertTraverse();     // "单导线转换": the editor's traverse legs as station blocks
  QPlainTextEdit* fsdiHeightLinesBox() const { return fsdiHeightLines_; }
  QCheckBox* betweenTargetsBox() const { return betweenTargets_; }
  void chooseRecordFiles();  // "选择文件": the chosen files' names appended to the source box
  // "查看原始数据": the source box shows the content of the file named on the cursor's line.
  bool viewRecordFile();
  // When set, answers "选择文件" instead of the dialog (tests): told the start folder.
  std::function<QStringList(const QString& folder)> chooseFilesHook;
  void queryAngle();       // "↓角度误差" on the three names
  void queryPointError();  // "切向误差(mm)" / "右法向误差(mm)" for the current point row
  // "定位到方向边": the distance/azimuth table moves to the line of the direction row (view
  // row of ADO_Direction); false when no row has that station and target.
  bool locateDirectionLine(int row);
  void setGrade(const QString& caption);
  void setEllipsoid(int index);
  void setStationFilter(const QString& name);
  void setTargetFilter(const QString& name);

  // The adjustment shows a progress dialog with "取消" when it takes longer than half a second.
  // When set, this answers instead of the dialog (tests): told the fraction and the text,
  // false stops the run.
  std::function<bool(double fraction, const QString& text)> progressHook;

  // Parts, also for tests.
  TPDM& dm() { return *dm_; }
  QTabWidget* pages() const { return pages_; }
  QPlainTextEdit* netEdit() const { return netEdit_; }
  QPlainTextEdit* reportBox() const { return reportBox_; }
  QTreeWidget* stationTree() const { return tree_; }
  QLabel* lineLabel() const { return lineLabel_; }
  QCheckBox* autoInputBox() const { return autoInput_; }
  QComboBox* gradeBox() const { return grade_; }
  QComboBox* ellipsoidBox() const { return ellipsoid_; }
  QLineEdit* semiMajorBox() const { return ellA_; }
  QLineEdit* flatteningBox() const { return ellF_; }
  QScrollArea* settingsArea() const { return settingsArea_; }
  QLineEdit* centralMeridianBox() const { return centralMeridian_; }
  QLineEdit* netNameBox() const { return netName_; }
  QCheckBox* chiTestBox() const { return chiTest_; }
  QRadioButton* reportToExcelButton() const { return toExcel_; }
  QLineEdit* projectionHeightBox() const { return projHeight_; }
  QLineEdit* yConstantBox() const { return constY_; }
  QCheckBox* scrollToBox() const { return scrollTo_; }
  QListWidget* closureList() const { return closureList_; }
  QListWidget* routePointList() const { return routePoints_; }
  QPlainTextEdit* loopNamesBox() const { return loopNames_; }
  QComboBox* loopKindBox() const { return loopKind_; }
  QPlainTextEdit* renameLinesBox() const { return renameLines_; }
  QLineEdit* helmertLimitBox() const { return helmertLimit_; }
  // The box of a ranged number of the settings.
  QLineEdit* numberBox(planeNumberBox box) const;
  QSpinBox* helmertRoundsBox() const { return helmertRounds_; }
  QLineEdit* cp3Field(int i) const { return cp3Fields_[i]; }
  QLineEdit* distRelativeBox() const { return distRel_; }
  QLineEdit* closureRelativeBox() const { return closureRel_; }
  QLineEdit* zeroStartBox() const { return zeroStart_; }
  QComboBox* stationFilter() const { return stnFilter_; }
  QComboBox* targetFilter() const { return aimFilter_; }
  QLineEdit* findBox() const { return findPoint_; }
  QTabWidget* convertTabs() const { return convertTabs_; }
  QPlainTextEdit* convertSource() const { return convertSource_; }
  QPlainTextEdit* convertResult() const { return convertResult_; }
  QCheckBox* convertDirectBox() const { return convertDirect_; }
  QCheckBox* fsdiHeightsBox() const { return fsdiHeights_; }
  QCheckBox* sucDropHeightsBox() const { return sucDropHeights_; }
  QRadioButton* tcasPlaneButton() const { return tcasPlane_; }
  QLineEdit* tcasFixedBox() const { return tcasFixed_; }
  QRadioButton* southPlaneButton() const { return southPlane_; }
  QRadioButton* southDistanceButton() const { return southDistance_; }
  static constexpr int kAngleFields = 10;
  QLineEdit* angleNameBox(int i) const { return angleNames_[i]; }  // station, back, fore
  // distance, azimuth fore; distance, azimuth back; angle; their errors in the same order
  QLineEdit* angleField(int i) const { return angleFields_[i]; }
  QLineEdit* errorAzimuthBox() const { return errorAzimuth_; }
  QLineEdit* pointErrorField(int i) const { return pointErrorFields_[i]; }
  QGroupBox* pointErrorGroup() const { return pointErrorGroup_; }
  QCheckBox* locateDistAzimBox() const { return locateDistAzim_; }
  kvt::shell::TDBGrid* directionGrid() const { return directionGrid_; }
  QListWidget* stationList() const { return stationList_; }
  QListWidget* checkStationList() const { return checkList_; }
  QLineEdit* freeFieldsBox() const { return freeFields_; }
  QCheckBox* freeOverwriteBox() const { return freeOverwrite_; }
  QCheckBox* onlyInvalidBox() const { return onlyInvalid_; }
  QComboBox* showPointsBox() const { return showPoints_; }
  QComboBox* checkKindBox() const { return checkKind_; }
  QLineEdit* angleLimitBox() const { return angleLimit_; }
  QLineEdit* distanceFactorBox() const { return distFactor_; }
  kvt::shell::TDBGrid* freeGrid() const { return freeGrid_; }
  QLineEdit* stationBox(int i) const { return stationBoxes_[i]; }
  QCheckBox* updateRawBox() const { return updateRaw_; }
  QLineEdit* addConstantBox() const { return addConstant_; }
  QLineEdit* mulConstantBox() const { return mulConstant_; }
  QCheckBox* slopeConstantBox() const { return slopeConstant_; }
  QLineEdit* calcAzimuthBox() const { return calcAzimuth_; }
  QLineEdit* calcZenithBox() const { return calcZenith_; }
  QLineEdit* calcResultBox() const { return calcResult_; }
  QComboBox* gnssStationBox() const { return gnssStation_; }
  QListWidget* gnssPointList() const { return gnssPoints_; }
  QCheckBox* allNeighboursBox() const { return allNeighbours_; }
  QCheckBox* splitTypedBox() const { return splitTyped_; }
  QLineEdit* splitAzimuthBox() const { return splitAzimuth_; }
  QPushButton* adoptButton() const { return adoptButton_; }
  kvt::shell::TDBGrid* rawGrid() const { return rawGrid_; }
  kvt::shell::TDBGrid* pointGrid() const { return pointGrid_; }
  void setCadSink(std::unique_ptr<kvt::TCadSink> sink);
  // Report lines of the window's last operation (also shown in the information pane).
  // Questions asked during the last adjustment (answered through the main window).
  const QStringList& questions() const { return questions_; }

 protected:
  kvt::shell::TCommandTable commands() override;
  void formClosing() override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QWidget* buildSettings();
  QWidget* buildNetPage();
  QWidget* buildTreePage();
  QWidget* buildConvertPage();
  QWidget* buildApproxPage();
  QWidget* buildDirectionPage();
  QWidget* buildClosurePage();
  QWidget* buildAdjustPage();
  QWidget* buildResultPage();
  QWidget* buildRelativePage();
  QWidget* buildComparePage();
  void addResurveyCommands(kvt::shell::TCommandTable& t);  // the rows of "复测比较"
  void loadResurveySettings();
  void saveResurveySettings();
  QWidget* buildOutputPage();
  kvt::shell::TDBGrid* makeGrid(kvt::Table* t);

  // The store of the settings: the workbench's, or one of the window's own without it.
  kvt::shell::TKvtSettings& settingsStore(std::unique_ptr<kvt::shell::TKvtSettings>& own) const;
  TplaneSettings settingsFromControls() const;
  void controlsFromSettings(const TplaneSettings& s);
  // A ranged number box refuses a value outside its range when its editing ends: the message
  // goes to the pane and the message box, the box gets back the value it held before.
  void guardNumberBoxes();
  bool acceptNumber(planeNumberBox box);
  void loadSettings();
  void saveSettings();
  void optionsFromControls();
  planeScreenSettings screenSettings() const;
  planeCadSettings cadSettings() const;
  std::vector<std::string> editorLines() const;
  void setEditorLines(const std::vector<std::string>& lines);
  void fillFilters(const rawFilterNames& names);
  void fillTree(const stationNet& net);
  void showReportBox();
  void updateRunButtons();
  void changed();
  void showSplitColumns(bool on);
  bool runTextTool(const QString& what, const std::function<void()>& tool);
  QStringList openMap(const QStringList& lines, const QString& title);
  QString projectName() const;
  // Handlers of page rows.
  void openObservationFile();        // "打开观测值文件"
  void saveObservationFile();        // "保存观测值文件"
  void pasteObservations();          // "从剪贴板中拷贝数据"
  void importDistances();            // "导入距离" from the clipboard
  void loadHeights();                // "载入高程"
  void loadDirectionObservations();  // "载入方向观测值"
  void reduceArcToChord();           // "(曲改直)方向改化"
  void storeReducedDirections();     // "修改方向观测值"
  kvt::reductionStepSettings reductionSettings() const;
  closureSettings closureSettingsFromControls() const;
  void closureCheckChanged(closureCheck which);
  // One reduction step through the chain; false (the reason in red) when it refused.
  bool reductionStep(kvt::reductionStep step);
  // The outcome of a chain step into the pane and, when it wrote the text, the editor.
  // With distancesWritten ("修改观测距离") the observation table follows even when the text
  // stood already.
  bool showReduction(const kvt::reductionOutcome& o, const QStringList& done,
                     bool distancesWritten = false);
  void refreshReductions();  // after the approximate coordinates or heights changed
  void addTypedLoop();       // "添加": the loop typed in the box
  void renamePoints();       // "替换"
  void copyPointsToFree();   // "&Y拷贝坐标"
  void compareStable();      // "&P比较"
  void compareScaled();      // "比较" of the free networks

  std::unique_ptr<TPDM> dm_;
  std::unique_ptr<kvt::TCadSink> sink_;
  stationNet treeNet_;
  QStringList questions_;
  TplaneSettings settings_;  // as last loaded or saved (with the values no control shows)
  bool loading_ = false;

  QTabWidget* pages_ = nullptr;
  // settings
  QCheckBox* loadLast_ = nullptr;
  QCheckBox* openExample_ = nullptr;
  QComboBox* grade_ = nullptr;
  QLineEdit* distRel_ = nullptr;
  QLineEdit* closureRel_ = nullptr;
  QCheckBox* coordOut_ = nullptr;
  QLineEdit* coordName_ = nullptr;
  QComboBox* ellipsoid_ = nullptr;
  QScrollArea* settingsArea_ = nullptr;
  QLineEdit* ellA_ = nullptr;
  QLineEdit* ellF_ = nullptr;
  QLineEdit* centralMeridian_ = nullptr;
  QLineEdit* projHeight_ = nullptr;
  QLineEdit* constY_ = nullptr;
  QCheckBox* orgOut_ = nullptr;
  QLineEdit* orgFields_[3] = {};
  QCheckBox* helmert_ = nullptr;
  QLineEdit* coordLimit_ = nullptr;
  QSpinBox* coordRounds_ = nullptr;
  QComboBox* distModel_ = nullptr;
  QRadioButton* posterior_ = nullptr;
  QRadioButton* prior_ = nullptr;
  QCheckBox* mergeBackForth_ = nullptr;
  QCheckBox* chiTest_ = nullptr;
  QCheckBox* autoRelative_ = nullptr;
  QCheckBox* switchPage_ = nullptr;
  QCheckBox* capRelative_ = nullptr;
  QLineEdit* helmertLimit_ = nullptr;
  QSpinBox* helmertRounds_ = nullptr;
  QCheckBox* zeroDirections_ = nullptr;
  QCheckBox* inputApprox_ = nullptr;
  // "CPIII网内业限差检查参数": prefix, point, relative, then direction and distance of the
  // lines to CPI/CPII, of the CPIII lines and of the minimally constrained network.
  static constexpr int kCp3Fields = 9;
  QLineEdit* cp3Fields_[kCp3Fields] = {};
  QLineEdit* netName_ = nullptr;
  QCheckBox* sameFileName_ = nullptr;
  // network page
  QPlainTextEdit* netEdit_ = nullptr;
  QLabel* lineLabel_ = nullptr;
  QCheckBox* autoInput_ = nullptr;
  kvt::shell::TDBGrid* rawGrid_ = nullptr;
  QComboBox* stnFilter_ = nullptr;
  QComboBox* aimFilter_ = nullptr;
  QCheckBox* scrollTo_ = nullptr;
  // tree page
  QTreeWidget* tree_ = nullptr;
  QLineEdit* zeroStart_ = nullptr;
  QCheckBox* withErrors_ = nullptr;
  // conversion page
  QTabWidget* convertTabs_ = nullptr;
  QPlainTextEdit* convertSource_ = nullptr;
  QPlainTextEdit* convertResult_ = nullptr;
  QCheckBox* convertDirect_ = nullptr;
  QCheckBox* fsdiHeights_ = nullptr;
  QRadioButton* tcasPlane_ = nullptr;
  QLineEdit* tcasFixed_ = nullptr;
  QLineEdit* tcasPpm_ = nullptr;
  QRadioButton* southPlane_ = nullptr;
  QRadioButton* southDistance_ = nullptr;
  QCheckBox* sucDropHeights_ = nullptr;
  QPlainTextEdit* fsdiHeightLines_ = nullptr;
  QCheckBox* betweenTargets_ = nullptr;
  QString recordFolder_;
  // approximate coordinates and reduction
  QCheckBox* heightProjection_ = nullptr;
  QCheckBox* gaussProjection_ = nullptr;
  QLineEdit* earthRadius_ = nullptr;
  QCheckBox* sphericalReduction_ = nullptr;
  QCheckBox* forwardIsMean_ = nullptr;
  QCheckBox* showTrace_ = nullptr;
  kvt::TplaneReductionSteps reductionSteps_;  // the reduction steps on the network text
  QCheckBox* updateRaw_ = nullptr;
  QLineEdit* addConstant_ = nullptr;
  QLineEdit* mulConstant_ = nullptr;
  QCheckBox* slopeConstant_ = nullptr;
  QLineEdit* calcAzimuth_ = nullptr;
  QLineEdit* calcZenith_ = nullptr;
  QLineEdit* calcResult_ = nullptr;
  kvt::shell::TDBGrid* deflectionGrid_ = nullptr;
  QComboBox* gnssStation_ = nullptr;
  QListWidget* gnssPoints_ = nullptr;
  // closure page
  QListWidget* closureList_ = nullptr;
  QLabel* closurePrecision_ = nullptr;
  QCheckBox* searchLoops_ = nullptr;
  QCheckBox* searchTraverses_ = nullptr;
  QCheckBox* maxClosure_ = nullptr;
  QCheckBox* minClosure_ = nullptr;
  QCheckBox* distribute_ = nullptr;
  QCheckBox* manualLoops_ = nullptr;
  QCheckBox* singleTraverse_ = nullptr;
  QCheckBox* showRoute_ = nullptr;
  QGroupBox* manualGroup_ = nullptr;
  QComboBox* loopKind_ = nullptr;
  QListWidget* routePoints_ = nullptr;
  QPlainTextEdit* loopNames_ = nullptr;
  // adjustment page
  QPlainTextEdit* reportBox_ = nullptr;
  QComboBox* robustScheme_ = nullptr;
  QLineEdit* blunderTimes_ = nullptr;
  QLineEdit* robustLimit_ = nullptr;
  QCheckBox* robustOn_ = nullptr;
  // result pages
  kvt::shell::TDBGrid* pointGrid_ = nullptr;
  QLineEdit* findPoint_ = nullptr;
  QPlainTextEdit* renameLines_ = nullptr;
  QLineEdit* angleNames_[3] = {};
  QLineEdit* angleFields_[kAngleFields] = {};
  QLineEdit* errorAzimuth_ = nullptr;
  QLineEdit* pointErrorFields_[2] = {};
  QGroupBox* pointErrorGroup_ = nullptr;
  QCheckBox* locateDistAzim_ = nullptr;
  kvt::shell::TDBGrid* directionGrid_ = nullptr;
  // comparison page
  QListWidget* stationList_ = nullptr;
  QLineEdit* stationBoxes_[2] = {};
  int lastStationBox_ = 1;
  QLineEdit* cp3Limit_ = nullptr;
  QCheckBox* allNeighbours_ = nullptr;
  QLineEdit* deformFiles_[2] = {};
  QLineEdit* deformAlpha_ = nullptr;
  QListWidget* checkList_ = nullptr;
  QLineEdit* freeFields_ = nullptr;
  QCheckBox* freeOverwrite_ = nullptr;
  QCheckBox* onlyInvalid_ = nullptr;
  QComboBox* showPoints_ = nullptr;
  kvt::shell::TDBGrid* freeGrid_ = nullptr;
  QLineEdit* angleLimit_ = nullptr;
  QLineEdit* distFactor_ = nullptr;
  QCheckBox* stableFirst_ = nullptr;
  QCheckBox* scaleFit_ = nullptr;
  QPushButton* adoptButton_ = nullptr;
  bool splitOn_ = false;  // "较差分解到纵横向"
  QCheckBox* splitTyped_ = nullptr;
  QLineEdit* splitAzimuth_ = nullptr;
  QComboBox* checkKind_ = nullptr;
  QLineEdit* checkA_ = nullptr;
  QLineEdit* checkB_ = nullptr;
  // output page
  std::vector<QCheckBox*> reportParts_;
  QRadioButton* toWord_ = nullptr;
  QRadioButton* toExcel_ = nullptr;
  QLineEdit* scnNameSize_ = nullptr;
  QLineEdit* scnNameColour_ = nullptr;
  QLineEdit* scnPointSize_ = nullptr;
  QLineEdit* scnPointColour_ = nullptr;
  QLineEdit* scnKnownColour_ = nullptr;
  QLineEdit* scnLineColour_ = nullptr;
  QCheckBox* cadNames_ = nullptr;
  QLineEdit* cadNameHeight_ = nullptr;
  QCheckBox* cadLines_ = nullptr;
  QLineEdit* cadPointSize_ = nullptr;
  QCheckBox* cadDirections_ = nullptr;
  QLineEdit* cadValueHeight_ = nullptr;
  QCheckBox* cadDistances_ = nullptr;
  QLineEdit* cadA_ = nullptr;
  QLineEdit* cadB_ = nullptr;
  QCheckBox* cadRecompute_ = nullptr;
};

}  // namespace kvt::plane
