// The map window "图": one text-graphics drawing with its point and element tables, stored as
// a ".tm" file, with navigation, point tracking, chainage display, measuring and DXF output.
// Its commands: "导出图形" (proc.cadOut), "绘图" (proc.draw), "放大" (map.zoomIn), "缩小"
// (map.zoomOut), "量距" (map.distance) and "量角" (map.angle). Below the picture a command line
// drafts into the drawing (graphics/drafting.h) and lists the points reached; the pages "涵洞",
// "承台" and "桩基" lay out structures on the centre line; the page "显示" exports the points
// as GPX, as the "奥维" list and to web maps.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <memory>

#include "graphics/cad_sink.h"
#include "graphics/drafting.h"
#include "graphics/layouts.h"
#include "graphics/map_measure.h"
#include "graphics/point_export.h"
#include "graphics/screen_map.h"
#include "graphics/ui/map_centre_line.h"
#include "graphics/ui/web_map_form.h"
#include "shell/ui/veyer_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

namespace kvt::shell {
class TDBGrid;
}

namespace kvt::graphics {

class TMapPicture;
class TcapPage;
class TpilePage;
class TculvertPage;
class TwebMapForm;

inline constexpr const char* kMapOpenFailed = "打开图形项目文件出现异常！";
inline constexpr const char* kChainBreakLoadFailed = "导入线路里程断链数据错误！";

class TveyermapFrm : public kvt::shell::TVeyerForm {
  Q_OBJECT
 public:
  // `centreLine`: the computations on the element and chain-break tables (see
  // map_centre_line.h); without it the window shows no chainages.
  explicit TveyermapFrm(kvt::shell::TModuleHost* main,
                        std::shared_ptr<const TMapCentreLine> centreLine = {},
                        QWidget* parent = nullptr);
  ~TveyermapFrm() override;

  int moduleKind() const override;
  bool closesWithoutAsking() const override;
  void initialForm(const QString& fileName) override;
  bool openPrjFile(const QString& fileName) override;
  void saveContent(const QString& fileName) override;
  void saveContentAs() override;
  QString defaultFileExtname() const override { return QStringLiteral(".tm"); }

  // A module's drawing: the window's lines are replaced (after the lines of `prependFile`
  // when one is named and can be read); with an element table (the road window) it is
  // taken over with the chainage breaks.
  void newData(const QStringList& lines, const QString& prependFile = {},
               const kvt::Table* elements = nullptr, const kvt::Table* chainBreaks = nullptr);
  void appendDatas(const QStringList& lines);

  // The drawing as DXF: to `fileName`, or with an empty name to a new temporary "~…dxf" file;
  // with openCad it is shown in the CAD program through the CAD sink. Returns the file.
  QString out2DXF(const QString& fileName, bool openCad);
  void exportDxfCommand();  // "导出DXF文件"

  // Parts, also for tests.
  TVeyMap& map() { return map_; }
  TMapPicture* picture() const { return picture_; }
  kvt::Table& pointTable() { return ADO_p; }
  kvt::Table& elementTable() { return ado_elm; }
  kvt::Table& chainBreakTable() { return ADO_CHNdef; }
  kvt::shell::TDBGrid* pointGrid() const { return pointGrid_; }
  kvt::shell::TDBGrid* elementGrid() const { return elementGrid_; }
  QLabel* scaleLabel() const { return scaleLabel_; }
  QCheckBox* trackBox() const { return track_; }
  QCheckBox* autoLocateBox() const { return autoLocate_; }
  QCheckBox* chainageBox() const { return showChainage_; }
  QCheckBox* toCadBox() const { return toCad_; }
  QLineEdit* fontStepBox() const { return fontStep_; }
  QTabWidget* pages() const { return pages_; }
  TMapMeasure& measure() { return measure_; }
  void setCadSink(std::unique_ptr<TCadSink> sink) {
    sink_ = std::move(sink);
    ownSink_ = false;
  }
  // The hint of the picture for a cursor position (also what a mouse move shows).
  QString cursorHint(double x, double y);
  void changeFontSize(int sign);  // "+" and "-"
  void loadChainBreaks(const QString& fileName);
  // Measuring: a point clicked on the picture, or the tracked point (Enter/Space).
  void measurePoint(double x, double y, const QString& trackedName = {});

  // The command line: one command (what Enter does), and the lines of a command file ("TK").
  void executeCommand(const QString& line);
  void runCommandFile(const QString& fileName);
  TmapDrafter& drafter() { return drafter_; }
  QLineEdit* commandBox() const { return cmdBox_; }
  QLabel* commandHintLabel() const { return cmdHint_; }
  QPlainTextEdit* resultBox() const { return resultBox_; }
  QCheckBox* horizontalBox() const { return horizontal_; }
  QCheckBox* keepResultsBox() const { return keepResults_; }

  // The layout pages and their commands: "添加承台", "桩基", "添加桩", "添加涵洞".
  TcapPage* capPage() const { return capPage_; }
  TpilePage* pilePage() const { return pilePage_; }
  TculvertPage* culvertPage() const { return culvertPage_; }
  bool addCap();
  void capToPiles();
  bool addPiles();
  bool addCulvert();

  // The point exports of the page "显示". A GPX or "奥维" text goes to the file chosen, or to
  // the clipboard when the choice is cancelled; a web map opens in the web-map window.
  enum class TpointExport { gpx, ovi, baidu, amap };
  bool exportPoints(TpointExport kind);
  // The coordinate system of the boxes of group "坐标系统"; nothing (why said) when a box is
  // not a number.
  std::optional<TexportCoordSys> exportSystem(QString* why) const;
  QComboBox* ellipsoidBox() const { return ellipsoid_; }
  QLineEdit* meridianBox() const { return meridian_; }
  QLineEdit* yOffsetBox() const { return yOffset_; }
  QLineEdit* projectionHeightBox() const { return prjHeight_; }
  TwebMapForm* webMap() const { return webMap_; }

 protected:
  kvt::shell::TCommandTable commands() override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // Before a generator replaces the drawing: an edited drawing is offered for saving ("是否保存"),
  // false when the user cancels or the saving failed.
  bool mayReplaceDrawing();
  QWidget* commandPanel(QWidget* parent);
  QWidget* exportGroup(QWidget* page);
  void layoutPages();
  void showResult(const TdraftResult& r);
  void addDraftLines(const std::vector<std::string>& lines);
  void addLayoutLines(const TlayoutResult& r, bool toTable);
  // The placed point of a page's boxes on the centre line (the failure said in the pane).
  std::optional<tPointBear> placed(const QString& chainage, double offset, double angle);
  void fail(const QString& text);
  void loadLines(const std::vector<std::string>& lines);
  void fillTables();
  void fitSidePanel();
  void updateScaleLabel(bool fitted);
  void trackNearest(double x, double y);
  void say(const QStringList& lines);
  // The CAD program of the options ("librecad" when none is set).
  QString cadProgram() const;
  // What the pane says when the drawing could not be written or shown.
  QString dxfProblem(const QString& file, bool openCad, const std::string& error) const;
  QWidget* showPage();
  void pictureKey(int key);
  // A picture command, then the picture has the focus and is drawn again.
  std::function<void()> onPicture(std::function<void()> act);

  std::shared_ptr<const TMapCentreLine> centreLine_;
  TVeyMap map_;
  kvt::Table ADO_p;
  kvt::Table ado_elm;     // the drawing's road elements
  kvt::Table ADO_CHNdef;  // chain breaks of the centre line
  TMapMeasure measure_;
  std::unique_ptr<TCadSink> sink_;
  bool ownSink_ = true;  // the window's DXF sink, which follows the options
  TMapPicture* picture_ = nullptr;
  QTabWidget* pages_ = nullptr;
  QLabel* scaleLabel_ = nullptr;
  QCheckBox *track_ = nullptr, *autoLocate_ = nullptr, *showChainage_ = nullptr, *toCad_ = nullptr;
  QLineEdit* fontStep_ = nullptr;
  kvt::shell::TDBGrid *pointGrid_ = nullptr, *elementGrid_ = nullptr;
  TmapDrafter drafter_;
  QLineEdit* cmdBox_ = nullptr;
  QLabel* cmdHint_ = nullptr;
  QPlainTextEdit* resultBox_ = nullptr;
  QCheckBox *horizontal_ = nullptr, *keepResults_ = nullptr;
  TcapPage* capPage_ = nullptr;
  TpilePage* pilePage_ = nullptr;
  TculvertPage* culvertPage_ = nullptr;
  QComboBox* ellipsoid_ = nullptr;
  QLineEdit *meridian_ = nullptr, *yOffset_ = nullptr, *prjHeight_ = nullptr;
  QPointer<TwebMapForm> webMap_;
  QElapsedTimer clock_;
  qint64 lastChainageMs_ = -1000;
  QString chainageText_;
};

}  // namespace kvt::graphics
