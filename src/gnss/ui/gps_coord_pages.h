// The GNSS window's coordinate page "&c坐标": its sub-pages "&D地心坐标" (geocentric, geodetic
// and WGS84 tables with the conversion buttons "→", "←", "┗>", "<┛", "换带" and the angle-unit
// buttons), "&G高斯坐标" and "&A独立坐标" (grid and side tables with the point tools),
// "&F复测比较" (re-survey comparison), "空间直角坐标转换" (geocentric transformation), "角度"
// (angles between adjusted points) and "高程" (GNSS heights). The pages bind the data module's
// tables to grids and call the module's operations; messages go to the window's information
// pane through the hooks.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "gnss/gps_coords.h"
#include "gnss/gps_dm.h"
#include "gnss/gps_runs.h"
#include "table/chart_data.h"
#include "shell/ui/command_table.h"

class QTabWidget;

namespace kvt {
class TgnssReport;
}

namespace kvt::shell {
class TVeyerForm;
}

namespace kvt::gnss {

// What the pages need from their window. Only `info` is required.
struct TgpsPageHooks {
  // A line (or several, separated by "\n") for the information pane.
  std::function<void(const QString&)> info;
  // A failure, shown in red; empty: `info`.
  std::function<void(const QString&)> error;
  // "图" of the re-survey page: the chart request for a new tools window; empty: the button is
  // disabled.
  std::function<void(const kvt::ChartRequest&)> openChart;
  // The choice of "GPS网平差方式": true for the three-dimensional run (the Gauss grid is the
  // adjusted grid), false for the two-dimensional one (the independent grid); empty: true.
  std::function<bool()> threeD;
  // The project report the pages' "保存" buttons write to; empty or null: those buttons are
  // disabled.
  std::function<kvt::TgnssReport*()> report;
  // A table shown on the pages changed (rows or values): the project has unsaved work.
  std::function<void()> changed;
  // The file a report is written to, chosen by the user under `title` (the dialog proposes
  // the project's folder and name with the extension `ext`); empty when cancelled. Empty: the
  // commands that write a report file are disabled.
  std::function<QString(const QString& title, const QString& ext)> saveFileName;
};

class TGPScoordPages : public QWidget {
  Q_OBJECT
 public:
  // The pages' buttons are made from `form`'s command rows: its table holds the rows of
  // commands() below.
  TGPScoordPages(kvt::shell::TVeyerForm& form, kvt::TGPSDM& dm, kvt::TGPSRuns& runs,
                 TgpsPageHooks hooks, QWidget* parent = nullptr);
  ~TGPScoordPages() override;

  // The sub-pages, in the order "&D地心坐标", "&G高斯坐标", "&A独立坐标", "&F复测比较",
  // "空间直角坐标转换", "角度", "高程".
  QTabWidget* tabs() const { return tabs_; }
  kvt::TGPScoords& coords() { return coords_; }

  // The rows of the pages' buttons (ids "gnss.coord.*", in no menu) for the window's command
  // table. `pages` gives the pages the rows act on; the rows cannot act while it gives null
  // (before the pages are made), so the table may be built before the pages.
  static kvt::shell::TCommandTable commands(std::function<TGPScoordPages*()> pages);

  // Settings line 7: the boxes "中央经线(dms)" and "投影大地高(m)" beside "换带".
  QString zoneMeridianText() const;
  QString zoneHeightText() const;
  void setZoneTexts(const QString& meridian, const QString& height);
  // Settings line 8: the item of "弦长比较方式" (0 "弦长较差", 1 "坐标增量弦长较差").
  int compareMethod() const;
  void setCompareMethod(int item);
  // Settings line 9: the item of "拟合模型" (0 "直线型", 1 "二次型", 2 "三次型").
  int heightModel() const;
  void setHeightModel(int item);

  // A part of the window (the group "变形分析") below the re-survey page's comparison grid.
  void addToComparePage(QWidget* part);

  // The tables were replaced (a project was opened): B and L of the geodetic table are d.mmss
  // again and the buttons show it.
  void projectLoaded();
  // After a run: the geodetic table is in d.mmss again (the buttons show it), and the side pairs
  // and the side and angle statistics of the run's grid are computed in the error mode chosen
  // on its page.
  void runFinished();

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
  QTabWidget* tabs_ = nullptr;
  kvt::TGPScoords coords_;
};

}  // namespace kvt::gnss
