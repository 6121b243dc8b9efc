// The map window "图": one text-graphics drawing with its point and element tables, stored as
// a ".tm" file, with navigation, point tracking, chainage display, measuring and DXF output.
// Its commands: "导出图形" (proc.cadOut), "绘图" (proc.draw), "放大" (map.zoomIn), "缩小"
// (map.zoomOut), "量距" (map.distance) and "量角" (map.angle).
#pragma once

#include <QElapsedTimer>
#include <QStringList>
#include <memory>

#include "graphics/cad_sink.h"
#include "graphics/map_measure.h"
#include "graphics/screen_map.h"
#include "graphics/ui/map_centre_line.h"
#include "shell/ui/veyer_form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace kvt::shell {
class TDBGrid;
}

namespace kvt::graphics {

class TMapPicture;

inline constexpr const char* kMapOpenFailed = "打开图形项目文件出现异常！";
inline constexpr const char* kChainBreakLoadFailed = "导入线路里程断链数据错误！";

class TveyermapFrm : public kvt::shell::TVeyerForm {
  Q_OBJECT
 public:
  // `centreLine`: the computations on the element and chain-break tables (see
  // map_centre_line.h); without it the window shows no chainages.
  explicit TveyermapFrm(kvt::shell::TMainForm* main,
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

 protected:
  kvt::shell::TCommandTable commands() override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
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
  QElapsedTimer clock_;
  qint64 lastChainageMs_ = -1000;
  QString chainageText_;
};

}  // namespace kvt::graphics
