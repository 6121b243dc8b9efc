// The road window "线路计算": a ".rd" project's centre line defined by intersection points
// ("交点法"), highway intersection points ("公路交点法") or elements ("积木法"), its chainage
// breaks ("里程"), the vertical profile ("纵坡"), the stakes with the single-point query,
// detail points, pile caps and setting-out ("计算"), and its drawings on the screen map and in
// the CAD program ("图示"), with the LandXML hand-over. A thin binding of the road data module.
//
// The page buttons are the window's command rows (commands(), ids "road.*" and the main window's
// "proc.draw" / "proc.cadOut"), made with the widget kit. Sources: road_form.cpp (the frame, the
// definition, break, profile and drawing pages, the project and the command rows) and
// road_calc_page.cpp (the page "计算": stakes, queries, details, setting-out, batch reports).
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
class QFormLayout;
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
  QLineEdit* edit(const QString& name) const;  // the edit boxes by their caption
  QCheckBox* check(const QString& name) const;
  bool isRedStakeRow(int row) const;
  // The hint for a cell of one of the grids, as clicking it shows.
  QString cellHint(kvt::shell::TDBGrid* grid, int row, int column) const;
  void setCadSink(std::unique_ptr<TCadSink> sink) { sink_ = std::move(sink); }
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
  QLineEdit* addEdit(QFormLayout* form, const QString& caption, const QString& text = {},
                     const QString& hint = {});
  QCheckBox* addCheck(const QString& caption, bool on = false);
  void say(const std::vector<std::string>& lines, bool failed);
  void changed();
  void readOptions();
  void saveOptions();
  void applyGradeDisplay();
  void setHeadingH(const std::string& heading);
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
  QMap<QString, QLineEdit*> edits_;
  QMap<QString, QCheckBox*> checks_;
};

}  // namespace kvt::road
