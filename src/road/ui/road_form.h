// The road window "线路计算": a ".rd" project's centre line defined by intersection points
// ("交点法"), highway intersection points ("公路交点法") or elements ("积木法"), its chainage
// breaks ("里程"), the vertical profile ("纵坡"), the stakes with the single-point query,
// detail points, pile caps and setting-out ("计算"), and its drawings on the screen map and in
// the CAD program ("图示"), with the LandXML hand-over. A thin binding of the road data module.
//
// The page buttons are the window's command rows (commands(), ids "road.*" and the main window's
// "proc.draw" / "proc.cadOut"), made with the widget kit. Sources: road_form.cpp (the frame, the
// definition, break and profile pages, the project and the command rows), road_draw_page.cpp
// (the page "图示": what is drawn, its colours, fonts and CAD sizes) and road_calc_page.cpp
// (the page "计算": stakes, queries, details, setting-out, batch reports).
#pragma once

#include <QList>
#include <QMap>
#include <memory>

#include "graphics/cad_sink.h"
#include "road/road_dm.h"
#include "road/road_drawing.h"
#include "shell/ui/veyer_form.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QModelIndex;
class QStyleOptionViewItem;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QTabWidget;

namespace kvt::shell {
class TDBGrid;
}
namespace kvt::graphics {
class TcolourSample;
class TfontSample;
}  // namespace kvt::graphics

namespace kvt::road {

inline constexpr const char* kRoadCaption = "线路计算";

class TroadForm : public kvt::shell::TVeyerForm {
  Q_OBJECT
 public:
  explicit TroadForm(kvt::shell::TModuleHost* main, QWidget* parent = nullptr);
  ~TroadForm() override;

  int moduleKind() const override;
  void initialForm(const QString& fileName) override;
  bool openPrjFile(const QString& fileName) override;
  void saveContent(const QString& fileName) override;
  void saveContentAs() override;
  QString defaultFileExtname() const override { return QStringLiteral(".rd"); }

  // ---- operations of the pages and commands ----
  void transformElmDef();  // "转换": the definition of the page in view
  void recalcElementChain();
  void chnStack();            // "断链推算"
  void calcProfile();         // "计算高程"
  void addStakes();           // "添加计算"
  void calDetailPntCoor();    // "计算坐标"
  void reverseStakes();       // "反算"
  void queryDown();           // "↓"
  void queryUp();             // "↑"
  void pileCap();             // "作承台中心"
  void detailCompute();       // the target of the detail tab
  void detailAdvance();       // "↑": the target becomes the current position
  void detailAppend();        // "→"
  void setOutNew();           // "&F→" without table coordinates
  void setOutRows(bool all);  // "当前", "全部"
  void drawScreenMap();       // "绘图"
  void cadDraw();             // "CAD绘图"
  void exportLandXml(const QString& file);
  void importLandXml(const QString& file);
  void batchReport();  // "输出"

  // ---- parts, also for tests ----
  TroadDM& dm() { return dm_; }
  QTabWidget* pages() const { return pages_; }
  QTabWidget* calcTabs() const { return calcTabs_; }
  QLabel* hintLine() const { return hint_; }
  QListWidget* roadList() const { return roads_; }  // "线路管理"
  kvt::shell::TDBGrid* grid(const QString& page) const;
  // The boxes of the pages.
  QLineEdit* fromChainageEdit() const { return fromChainageEdit_; }    // "从里程："
  QLineEdit* toChainageEdit() const { return toChainageEdit_; }        // "到里程："
  QLineEdit* stepEdit() const { return stepEdit_; }                    // "间距(m):"
  QLineEdit* sideOffsetEdit() const { return sideOffsetEdit_; }        // "偏距(m):"
  QLineEdit* queryChainageEdit() const { return queryChainageEdit_; }  // "里程"
  QLineEdit* queryOffsetEdit() const { return queryOffsetEdit_; }      // "偏距"
  QLineEdit* queryXEdit() const { return queryXEdit_; }                // "X"
  QLineEdit* queryYEdit() const { return queryYEdit_; }                // "Y"
  QLineEdit* queryAzimuthEdit() const { return queryAzimuthEdit_; }    // "切向"
  QLineEdit* queryHEdit() const { return queryHEdit_; }                // "H"
  QLineEdit* capLengthEdit() const { return capLengthEdit_; }          // "承台纵向长度(m):"
  QLineEdit* capWidthEdit() const { return capWidthEdit_; }            // "承台横向宽度(m):"
  QLineEdit* detailNameEdit() const { return detailNameEdit_; }        // "点名"
  QLineEdit* detailXEdit() const { return detailXEdit_; }              // "当前X"
  QLineEdit* detailYEdit() const { return detailYEdit_; }              // "当前Y"
  QLineEdit* detailAzimuthEdit() const { return detailAzimuthEdit_; }  // "方位"
  QLineEdit* detailTurnEdit() const { return detailTurnEdit_; }        // "前方顺转角度(d.ms)"
  QLineEdit* detailDistanceEdit() const { return detailDistanceEdit_; }  // "前方距离"
  QLineEdit* targetXEdit() const { return targetXEdit_; }                // "目标X"
  QLineEdit* targetAzimuthEdit() const { return targetAzimuthEdit_; }    // "目标方位"
  QLineEdit* stationXEdit() const { return stationXEdit_; }              // "测站X"
  QLineEdit* stationYEdit() const { return stationYEdit_; }              // "测站Y"
  QLineEdit* backsightXEdit() const { return backsightXEdit_; }          // "后视X"
  QLineEdit* backsightYEdit() const { return backsightYEdit_; }          // "后视Y"
  QLineEdit* foresightXEdit() const { return foresightXEdit_; }          // "前视X"
  QLineEdit* foresightYEdit() const { return foresightYEdit_; }          // "前视Y"
  QLineEdit* defaultChainEdit() const { return defaultChainEdit_; }  // "附加默认的链名："
  QCheckBox* bothSidesCheck() const { return bothSidesCheck_; }      // "两侧"
  QCheckBox* sideStakeCheck() const { return sideStakeCheck_; }      // "边桩坐标"
  QCheckBox* heightCheck() const { return heightCheck_; }            // "中桩高程H"
  QCheckBox* ignoreChainCheck() const { return ignoreChainCheck_; }  // "忽略断后链名"
  QCheckBox* reportProfileCheck() const { return reportProfileCheck_; }  // "纵坡表"
  bool isRedStakeRow(int row) const;
  // The hint for a cell of one of the grids, as clicking it shows.
  QString cellHint(kvt::shell::TDBGrid* grid, int row, int column) const;
  void setCadSink(std::unique_ptr<TCadSink> sink) { sink_ = std::move(sink); }
  // The settings of the page "图示" as its controls show them.
  TrdDrawParam drawParam() const;
  TroadCadParam cadParam() const;

 protected:
  kvt::shell::TCommandTable commands() override;
  void formClosing() override;

 private:
  QWidget* buildJdPage();
  QWidget* buildHwjdPage();
  QWidget* buildElementPage();
  QWidget* buildBreakPage();
  QWidget* buildProfilePage();
  QWidget* buildCalcPage();
  QWidget* buildDrawPage();
  // The rows of the buttons of the page "计算" (road_calc_page.cpp).
  kvt::shell::TCommandTable calcCommands();
  kvt::shell::TDBGrid* makeGrid(kvt::Table& table, const QString& page);
  QLineEdit* makeEdit(const QString& text = {});
  QCheckBox* makeCheck(const QString& caption, bool on = false);
  void say(const std::vector<std::string>& lines, bool failed);
  void changed();
  void readOptions();
  void saveOptions();
  // The controls of the page "图示" show the stored drawing settings.
  void showDrawOptions();
  void applyGradeDisplay();
  void setHeadingH(const std::string& heading);
  // The H column as "中桩高程H" (heightH) or "切线方位(dms)" says: heading and stake values.
  void restateHeightColumn(bool heightH);
  void afterOpen(const TroadRun& r);
  void listRoads();
  // How a cell shows: numbers with the decimals of their kind, red stake rows.
  void styleCell(kvt::shell::TDBGrid* g, QStyleOptionViewItem* o, const QModelIndex& idx) const;

  TroadDM dm_;
  std::unique_ptr<TCadSink> sink_;
  QTabWidget* pages_ = nullptr;
  QTabWidget* calcTabs_ = nullptr;
  QLabel* hint_ = nullptr;
  QComboBox* slopeType_ = nullptr;
  QComboBox* noChain_ = nullptr;  // "当里程值不带链名时"
  QListWidget* roads_ = nullptr;
  QWidget* directions_ = nullptr;  // the detail tab's picture
  QString rdpath_;                 // folder of the current project
  QRadioButton *chainageRight_ = nullptr, *toWord_ = nullptr;
  QMap<QString, kvt::shell::TDBGrid*> grids_;
  // The page "交点法".
  QCheckBox* recalcJdCheck_ = nullptr;  // "交点数据重算"
  // The page "里程".
  QLineEdit* printedEdit_ = nullptr;       // "断链里程"
  QLineEdit* continuousEdit_ = nullptr;    // "连续里程"
  QCheckBox* ignoreChainCheck_ = nullptr;  // "忽略断后链名"
  QLineEdit* defaultChainEdit_ = nullptr;  // "附加默认的链名："
  // The page "图示" (road_draw_page.cpp); each control is named (objectName) by its setting.
  QCheckBox* drawCentreCheck_ = nullptr;       // "线路中心线"
  QCheckBox* drawCurvePointsCheck_ = nullptr;  // "曲控点"
  QCheckBox* drawJdLinesCheck_ = nullptr;      // "交点连线"
  QCheckBox* drawJdNamesCheck_ = nullptr;      // "交点"
  QCheckBox* drawDetailCheck_ = nullptr;       // "细部点"
  QCheckBox* drawKmCheck_ = nullptr;           // "公里桩"
  kvt::graphics::TcolourSample* centerLineColor_ = nullptr;
  kvt::graphics::TcolourSample* crosslineColor_ = nullptr;
  kvt::graphics::TfontSample *jdPntFont_ = nullptr, *jdnamefont_ = nullptr;
  kvt::graphics::TfontSample *crvcpFont_ = nullptr, *crvcpNameFont_ = nullptr;
  kvt::graphics::TfontSample *dtlpFont_ = nullptr, *dtlpNameFont_ = nullptr;
  kvt::graphics::TfontSample* kmFont_ = nullptr;
  QCheckBox* cadCentreCheck_ = nullptr;                                       // "CAD中线"
  QCheckBox* cadCurvePointsCheck_ = nullptr;                                  // "CAD曲控点"
  QCheckBox* cadTangentCheck_ = nullptr;                                      // "CAD切线"
  QCheckBox* cadJdCheck_ = nullptr;                                           // "CAD交点"
  QCheckBox* cadDetailCheck_ = nullptr;                                       // "CAD细部点"
  QCheckBox* cadChainageCheck_ = nullptr;                                     // "里程注记"
  QDoubleSpinBox *cadCtrlDiameter_ = nullptr, *cadCtrlTextHeight_ = nullptr;  // "直径", "字号"
  QDoubleSpinBox *cadCrossDiameter_ = nullptr, *cadCrossTextHeight_ = nullptr;  // "直径", "字号"
  QDoubleSpinBox* cadDetailSize_ = nullptr;                                     // "直径"
  QDoubleSpinBox* cadChainageTextHeight_ = nullptr;                             // "字号"
  // The page "计算": "添加计算".
  QLineEdit* fromChainageEdit_ = nullptr;  // "从里程："
  QLineEdit* toChainageEdit_ = nullptr;    // "到里程："
  QLineEdit* stepEdit_ = nullptr;          // "间距(m):"
  QLineEdit* sideOffsetEdit_ = nullptr;    // "偏距(m):"
  QCheckBox* centreStakeCheck_ = nullptr;  // "中桩坐标"
  QCheckBox* sideStakeCheck_ = nullptr;    // "边桩坐标"
  QCheckBox* bothSidesCheck_ = nullptr;    // "两侧"
  QCheckBox* azimuthCheck_ = nullptr;      // "切线方位(dms)"
  QCheckBox* heightCheck_ = nullptr;       // "中桩高程H"
  QCheckBox* trimZerosCheck_ = nullptr;    // "里程不保留小数点后的零"
  // "单点查询".
  QLineEdit* queryChainageEdit_ = nullptr;  // "里程"
  QLineEdit* queryOffsetEdit_ = nullptr;    // "偏距"
  QLineEdit* queryAngleEdit_ = nullptr;     // "与法向顺时针方向的夹角:"
  QLineEdit* queryXEdit_ = nullptr;         // "X"
  QLineEdit* queryYEdit_ = nullptr;         // "Y"
  QLineEdit* queryAzimuthEdit_ = nullptr;   // "切向"
  QLineEdit* queryHEdit_ = nullptr;         // "H"
  QLineEdit* capLengthEdit_ = nullptr;      // "承台纵向长度(m):"
  QLineEdit* capWidthEdit_ = nullptr;       // "承台横向宽度(m):"
  QLineEdit* capNameEdit_ = nullptr;        // "承台号"
  // "细部坐标".
  QLineEdit* detailNameEdit_ = nullptr;      // "点名"
  QLineEdit* detailXEdit_ = nullptr;         // "当前X"
  QLineEdit* detailYEdit_ = nullptr;         // "当前Y"
  QLineEdit* detailAzimuthEdit_ = nullptr;   // "方位"
  QLineEdit* detailTurnEdit_ = nullptr;      // "前方顺转角度(d.ms)"
  QLineEdit* detailDistanceEdit_ = nullptr;  // "前方距离"
  QLineEdit* targetXEdit_ = nullptr;         // "目标X"
  QLineEdit* targetYEdit_ = nullptr;         // "目标Y"
  QLineEdit* targetAzimuthEdit_ = nullptr;   // "目标方位"
  QCheckBox* autoNumberCheck_ = nullptr;     // "自动增号"
  QCheckBox* showDetailCheck_ = nullptr;     // "图示"
  // "放样".
  QLineEdit* stationXEdit_ = nullptr;    // "测站X"
  QLineEdit* stationYEdit_ = nullptr;    // "测站Y"
  QLineEdit* backsightXEdit_ = nullptr;  // "后视X"
  QLineEdit* backsightYEdit_ = nullptr;  // "后视Y"
  QLineEdit* foresightXEdit_ = nullptr;  // "前视X"
  QLineEdit* foresightYEdit_ = nullptr;  // "前视Y"
  QCheckBox* useTableCheck_ = nullptr;   // "使用用表格坐标"
  // "批量报表".
  QCheckBox* reportJdCheck_ = nullptr;       // "交点法定义表"
  QCheckBox* reportHwjdCheck_ = nullptr;     // "公路交点法定义表"
  QCheckBox* reportElmCheck_ = nullptr;      // "积木法定义表"
  QCheckBox* reportProfileCheck_ = nullptr;  // "纵坡表"
  QCheckBox* reportStakesCheck_ = nullptr;   // "逐桩表"
};

}  // namespace kvt::road
