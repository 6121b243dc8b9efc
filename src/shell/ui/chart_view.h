// A small line chart drawn with QPainter: up to two series, title, axis label, legend and
// value marks.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

#include "shell/ui/qt_table.h"  // before chart_data.h
#include "table/chart_data.h"

namespace kvt::shell {

class TChartView : public QWidget {
  Q_OBJECT
 public:
  struct Series {
    QString title;
    std::vector<ChartPoint> points;
  };
  explicit TChartView(QWidget* parent = nullptr);

  void setTitle(const QString& t);
  void setXLabel(const QString& t);
  void setSeries(int index, const Series& s);  // index 0 or 1
  void clearSeries(int index);
  const Series& series(int index) const { return series_[index == 0 ? 0 : 1]; }
  void setLegend(bool on);
  void setValueMarks(bool on);
  QSize sizeHint() const override { return {480, 300}; }

 signals:
  void doubleClicked();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override { emit doubleClicked(); }

 private:
  QString title_, xLabel_;
  Series series_[2];
  bool legend_ = true;
  bool marks_ = false;
};

}  // namespace kvt::shell
