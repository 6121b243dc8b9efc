// The tunnel cross-section window "隧道断面分析" (`Ttpmainform`, ".tp" projects): the road
// centre line and options ("设置"), the measured section text with its section icons ("浏览"),
// the edited measured section ("断面编辑"), the design section with its chainage ranges
// ("设计断面"), the analysed section with its values and areas ("分析") and scattered points
// ("散点"); section pictures and the CAD output. A thin binding of the tunnel data module.
//
// The page buttons are the window's command rows (commands(), ids "tp.*"), made with the widget
// kit. Sources: this file's .cpp (the frame, files, project, CAD output and command rows) and
// one per page: tp_set_page, tp_browse_page, tp_edit_page, tp_design_page, tp_analyse_page,
// tp_scatter_page; the pictures in tp_section_view.
#pragma once

#include <QMap>
#include <QWidget>
#include <memory>

#include "graphics/cad_sink.h"
#include "shell/ui/veyer_form.h"
#include "tunnel/tp_drawing.h"
#include "tunnel/tp_dm.h"
#include "tunnel/tp_settings.h"
#include "tunnel/ui/tp_section_view.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;

namespace kvt::shell {
class TDBGrid;
}
namespace kvt::graphics {
class TveyermapFrm;
}

namespace kvt::tunnel {

inline constexpr const char* kTpCaption = "隧道断面分析";

class Ttpmainform : public kvt::shell::TVeyerForm {
  Q_OBJECT
 public:
  explicit Ttpmainform(kvt::shell::TModuleHost* main, QWidget* parent = nullptr);
  ~Ttpmainform() override;

  int moduleKind() const override;
  void initialForm(const QString& fileName) override;
  bool openPrjFile(const QString& fileName) override;
  void saveContent(const QString& fileName) override;
  void saveContentAs() override;
  QString defaultFileExtname() const override { return QStringLiteral(".tp"); }

  // ---- operations ----
  bool loadRoad(const QString& file);        // "选择中线数据"
  void loadBrowseText(const QString& file);  // a text file onto the page "浏览"
  void decomposeSurvey();                    // "分解"
  void analyseEdited();                      // "分析" on the page "断面编辑"
  void compareProfile();  // "刷新图形" on the page "分析" and the processing command
  void threeDToTwoD();    // "三维到二维"
  void sortEdited();      // "排序": by the direction to the station
  bool importText(const QString& file);  // "导入TXT数据文件": the first section
  bool exportText(const QString& file);  // "导出到TXT文件"
  bool appendSvy(const QString& file);   // "拼接"
  bool saveSvy(const QString& file);
  bool savePicture(const QString& file);  // "保存图形数据": a module ".jpg" of the edited section
                                          // // the edited section as ".SVY"
  void queryDown();          // "↓": X, Y of the chainage and offset
  void queryUp();            // "↑": chainage and offset of X, Y
  void toggleStationMode();  // "XYH方式" / "里程+偏距方式"
  // A file dragged from the file list (or the desktop) onto a grid or the browse text.
  void dropFile(QWidget* target, const QString& file);
  // The hint of a cell of the design grid or the range grid, as clicking it shows.
  QString designHint(const QString& grid, int row, int column) const;
  // The pointer over the picture of the page "分析" at (S, H).
  void pointerOnAnalysis(double S, double H);
  QLabel* hintLine() const { return hint_; }
  bool stationByChainage() const { return stationByChainage_; }
  void reverseEdited();  // "逆转"
  void refreshDesign();  // "刷新图形" on the page "设计断面"
  void mirrorDesign();   // "左侧对称" / "取消对称"
  void acceptMirror();   // "确定"
  // The range grid's "断面名" of a row (a new row beyond the last) from an open dialog; false
  // when none was chosen.
  bool chooseRangeFile(int row);
  void scatterEdited();                             // "散点分析": the edited section's points
  void scatteredQuery();                            // "查询"
  void takeScattered();                             // "取用超欠值"
  void iconAction(const QString& action, int row);  // the icon menu's entries
  void cadOutput(const std::vector<TsectionResult>& sections);  // "输出到CAD"
  void showSection(const TsectionResult& r);                    // onto the page "分析"
  // "输出到CAD" of a page (and the shell's drawing output for the page in use): the edited
  // measured section alone ("断面编辑"), the design section alone ("设计断面"), otherwise the
  // analysed section. False when the page has nothing to draw.
  bool cadOutputPage(const QString& page);
  // "绘图": the section of the page (as for "输出到CAD") in the map window, with the screen
  // colours of the page "设置"; the map window, or null when the page has nothing to draw.
  kvt::graphics::TveyermapFrm* drawScreenMap(const QString& page);
  std::optional<TsectionResult> sectionOfPage(const QString& page) const;
  // "可选设计断面": the design section files of the working folder; double-clicking one
  // (chooseDesign) loads it into ADO_DCal and analyses the section on the page with it at the
  // elevation of "设计标高", while "指定设计断面" is checked.
  void listDesignChoices();
  bool chooseDesign(const QString& file);
  // "载入线型": the line-type names of a ".lin" file join the CAD line-type lists; an empty
  // name searches the CAD program's own file. False when no name was found.
  bool loadLineTypes(const QString& file);
  // "自动隐藏路径文件区": the file list hides when the pointer leaves it.
  QWidget* fileArea() const { return fileArea_; }

  // ---- parts, also for tests ----
  Ttpdm& dm() { return dm_; }
  QTabWidget* pages() const { return pages_; }
  QListWidget* icons() const { return icons_; }
  QListWidget* files() const { return files_; }
  QPlainTextEdit* browseText() const { return browse_; }
  // The boxes of the pages.
  QLineEdit* chainageEdit() const { return chainageEdit_; }                // "里程"
  QLineEdit* offsetEdit() const { return offsetEdit_; }                    // "中线偏距"
  QLineEdit* queryXEdit() const { return queryXEdit_; }                    // "查询X"
  QLineEdit* stationHEdit() const { return stationHEdit_; }                // "测站H"
  QLineEdit* sectionChainageEdit() const { return sectionChainageEdit_; }  // "断面里程"
  QLineEdit* designLevelEdit() const { return designLevelEdit_; }          // "设计标高"
  QLineEdit* overAreaEdit() const { return overAreaEdit_; }                // "超挖面积(平米)"
  QLineEdit* underAreaEdit() const { return underAreaEdit_; }              // "欠挖面积(平米)"
  QLineEdit* maxUnderEdit() const { return maxUnderEdit_; }                // "最大欠挖(m)"
  QLineEdit* chainageHeightEdit() const { return chainageHeightEdit_; }    // "里程字高"
  QCheckBox* syncCheck() const { return syncCheck_; }              // "图形数据同步显示"
  QCheckBox* trackPointCheck() const { return trackPointCheck_; }  // "跟踪最近实测断面点"
  QCheckBox* chooseDesignCheck() const { return chooseDesignCheck_; }  // "指定设计断面"
  QCheckBox* autoHideFilesCheck() const { return autoHideFilesCheck_; }  // "自动隐藏路径文件区"
  QCheckBox* legendCheck() const { return legendCheck_; }                // "绘制图例"
  QCheckBox* liveRefreshCheck() const { return liveRefreshCheck_; }  // "屏幕图形适时更新"
  QComboBox* outputToCombo() const { return outputToCombo_; }        // "输出到"
  QComboBox* designLineCombo() const { return designLineCombo_; }  // "选择屏幕线型" 设计线
  QComboBox* surveyLineCombo() const { return surveyLineCombo_; }  // and 实测线
  QComboBox* designCadLineCombo() const { return designCadLineCombo_; }  // "设计线CAD线型"
  QComboBox* surveyCadLineCombo() const { return surveyCadLineCombo_; }  // "实测线CAD线型"
  QComboBox* designColourCombo() const { return designColourCombo_; }  // "选择设计线条颜色"
  QComboBox* surveyColourCombo() const { return surveyColourCombo_; }  // "选择实测线条颜色"
  QListWidget* designChoices() const { return designChoices_; }
  const QString& chosenDesign() const { return chosenDesign_; }
  kvt::shell::TDBGrid* grid(const QString& name) const { return grids_.value(name); }
  // The text a grid shows in a cell: numbers at their column's decimals.
  QString shownText(const QString& grid, int row, int column) const;
  // The page "设置" and the CAD line choices as the stored settings.
  TtpSettings settingsFromControls() const;
  TsectionView* view(const QString& page) const { return views_.value(page); }
  const std::vector<TsectionResult>& iconSections() const { return sections_; }
  QString iconFile(int row) const;
  void setCadSink(std::unique_ptr<TCadSink> sink) { sink_ = std::move(sink); }
  TanalyseOptions analyseOptions() const;
  TpictureStyle pictureStyle() const;
  TtpOutputOptions outputOptions() const;
  QString workFolder() const;

 protected:
  kvt::shell::TCommandTable commands() override;
  void formClosing() override;

 private:
  QWidget* buildSetPage();
  QWidget* buildBrowsePage();
  QWidget* buildEditPage();
  QWidget* buildDesignPage();
  QWidget* buildAnalysePage();
  QWidget* buildScatterPage();
  kvt::shell::TDBGrid* makeGrid(kvt::Table& table, const QString& name);
  QLineEdit* makeEdit(const QString& text = {}, const QString& hint = {});
  QCheckBox* makeCheck(const QString& caption, bool on = false, const QString& hint = {});
  QComboBox* makeCombo(const QStringList& items, int current);
  QComboBox* makeColourCombo(int current);  // the colour list with swatches
  void say(const QString& line, bool failed = false);
  void changed();
  void listFiles();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void readOptions();
  void applyPictureStyle();
  void saveOptions();
  // The stored settings onto the page "设置" and the CAD line choices (a list position beyond
  // its list keeps the list's choice).
  void controlsFromSettings(const TtpSettings& s);
  // Each stored setting with the box it shows in: visit(value, box) for the edit boxes, then
  // the check boxes, then the lists (tp_set_page.cpp).
  template <class Settings, class Visit>
  void eachSettingBox(Settings& s, Visit&& visit) const;
  void addIcon(const TsectionResult& r);
  void openFileOfList(const QString& file);
  QString openName(const QString& title, const QString& ext);
  QString saveName(const QString& title, const QString& ext);
  void showEdited();
  // A grid in a splitter made as wide as its columns (up to two thirds of the splitter).
  void widenGrid(QSplitter* split, kvt::shell::TDBGrid* g);
  void nameRangeColumn();  // the range grid's file column is headed "断面名"
  std::optional<double> editedChainage() const;

  Ttpdm dm_;
  std::unique_ptr<TCadSink> sink_;
  TdesignRows rightHalf_;  // RightDesignFile: the half before mirroring
  bool mirrored_ = false;
  bool stationByChainage_ = false;  // the station as chainage and offset
  QString roadFile_;
  std::vector<TsectionResult> sections_;  // behind the icons
  QStringList iconFiles_;
  TsectionResult current_;  // on the page "分析"
  QTabWidget* pages_ = nullptr;
  QListWidget* icons_ = nullptr;
  QListWidget* files_ = nullptr;
  QPlainTextEdit* browse_ = nullptr;
  QLabel* roadLabel_ = nullptr;
  QLabel* hint_ = nullptr;
  // The page "设置".
  QLineEdit* defaultPathEdit_ = nullptr;     // "默认路径:"
  QLineEdit* pictureSizeEdit_ = nullptr;     // "图形尺寸："
  QLineEdit* titleEdit_ = nullptr;           // "标题"
  QLineEdit* columnsPerRowEdit_ = nullptr;   // "每行列数"
  QLineEdit* rowSpaceEdit_ = nullptr;        // "行间间距"
  QLineEdit* columnSpaceEdit_ = nullptr;     // "列间间距"
  QLineEdit* labelDensityEdit_ = nullptr;    // "注记密度"
  QLineEdit* surveyGroupEdit_ = nullptr;     // "测量单位:"
  QLineEdit* surveyorsEdit_ = nullptr;       // "测量人员:"
  QLineEdit* surveyDateEdit_ = nullptr;      // "测量时间:"
  QLineEdit* borderWidthEdit_ = nullptr;     // "宽:"
  QLineEdit* borderHeightEdit_ = nullptr;    // "高:"
  QLineEdit* leftBandEdit_ = nullptr;        // "左空:"
  QLineEdit* topBandEdit_ = nullptr;         // "上空:"
  QLineEdit* titleHeightEdit_ = nullptr;     // "标题字高"
  QLineEdit* valueHeightEdit_ = nullptr;     // "超欠值字高"
  QLineEdit* chainageHeightEdit_ = nullptr;  // "里程字高"
  QLineEdit* areaHeightEdit_ = nullptr;      // "面积字高"
  QLineEdit* groupHeightEdit_ = nullptr;     // "单位字高"
  QLineEdit* surveyorHeightEdit_ = nullptr;  // "人员字高"
  QLineEdit* dateHeightEdit_ = nullptr;      // "时间字高"
  QComboBox* outputToCombo_ = nullptr;       // "输出到"
  QComboBox* designLineCombo_ = nullptr;     // "选择屏幕线型": "设计线"
  QComboBox* surveyLineCombo_ = nullptr;     // and "实测线"
  QComboBox* designCadLineCombo_ = nullptr;  // "设计线CAD线型"
  QComboBox* surveyCadLineCombo_ = nullptr;  // "实测线CAD线型"
  QComboBox* designColourCombo_ = nullptr;   // "选择设计线条颜色"
  QComboBox* surveyColourCombo_ = nullptr;   // "选择实测线条颜色"
  QCheckBox* clockwiseCheck_ = nullptr;      // "自动转为顺时针方向"
  QCheckBox* nearestEndsCheck_ = nullptr;    // "首末点按就近设计线"
  QCheckBox* byRowsCheck_ = nullptr;         // "按行排列"
  QCheckBox* borderCheck_ = nullptr;         // "绘制图框"
  QCheckBox* areaNoteCheck_ = nullptr;       // "超欠挖面积,"
  QCheckBox* marginCheck_ = nullptr;         // "绘制边距"
  QCheckBox* legendCheck_ = nullptr;         // "绘制图例"
  QCheckBox* liveRefreshCheck_ = nullptr;    // "屏幕图形适时更新"
  QCheckBox* autoHideFilesCheck_ = nullptr;  // "自动隐藏路径文件区"
  // The pages "浏览" and "设计断面".
  QCheckBox* independentCheck_ = nullptr;   // "独立断面"
  QCheckBox* directDesignCheck_ = nullptr;  // "直接使用"
  // The page "断面编辑".
  QLineEdit* chainageEdit_ = nullptr;          // "里程"
  QLineEdit* offsetEdit_ = nullptr;            // "中线偏距"
  QLineEdit* queryXEdit_ = nullptr;            // "查询X"
  QLineEdit* queryYEdit_ = nullptr;            // "查询Y"
  QLabel* station1Label_ = nullptr;            // "X" or "里程", as the station mode says
  QLabel* station2Label_ = nullptr;            // "Y" or "偏距"
  QLineEdit* station1Edit_ = nullptr;          // the station's X (or chainage)
  QLineEdit* station2Edit_ = nullptr;          // the station's Y (or offset)
  QLineEdit* stationHEdit_ = nullptr;          // the station's H
  QCheckBox* editIndependentCheck_ = nullptr;  // "独立断面 "
  QCheckBox* stationCentreCheck_ = nullptr;    // "测站点为断面中心"
  QCheckBox* flipSCheck_ = nullptr;            // "S坐标换符号"
  // The page "分析".
  QLineEdit* sectionChainageEdit_ = nullptr;  // "断面里程"
  QLineEdit* designLevelEdit_ = nullptr;      // "设计标高"
  QLineEdit* overAreaEdit_ = nullptr;         // "超挖面积(平米)"
  QLineEdit* underAreaEdit_ = nullptr;        // "欠挖面积(平米)"
  QLineEdit* maxOverEdit_ = nullptr;          // "最大超挖(m)"
  QLineEdit* maxUnderEdit_ = nullptr;         // "最大欠挖(m)"
  QLineEdit* meanOverEdit_ = nullptr;         // "平均超挖(m)"
  QLineEdit* meanUnderEdit_ = nullptr;        // "平均欠挖(m)"
  QCheckBox* syncCheck_ = nullptr;            // "图形数据同步显示"
  QCheckBox* chooseDesignCheck_ = nullptr;    // "指定设计断面"
  QCheckBox* trackPointCheck_ = nullptr;      // "跟踪最近实测断面点"
  QListWidget* designChoices_ = nullptr;
  QSplitter* analyseSplit_ = nullptr;  // the grid and the picture of the page "分析"
  QSplitter* summarySplit_ = nullptr;  // the icons and the summary of the page "浏览"
  QString chosenDesign_;               // "可选设计断面": the file chosen, empty: none
  QWidget* fileArea_ = nullptr;
  QLabel* lineTypeLabel_ = nullptr;
  std::vector<std::string> lineTypeLines_;  // the chosen line-type file
  bool refreshing_ = false;                 // the design picture is being rebuilt
  // Page buttons whose caption follows the state: "里程+偏距方式" / "XYH方式",
  // "左侧对称" / "取消对称", and "确定" shown while mirrored.
  QPushButton* stationModeButton_ = nullptr;
  QPushButton* mirrorButton_ = nullptr;
  QPushButton* acceptMirrorButton_ = nullptr;
  QMap<QString, kvt::shell::TDBGrid*> grids_;
  QMap<QString, TsectionView*> views_;
};

}  // namespace kvt::tunnel
