#include "shell/ui/chart_view.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "foundations/numtext.h"

namespace kvt::shell {

TChartView::TChartView(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  setMinimumSize(200, 150);
}

void TChartView::setTitle(const QString& t) {
  title_ = t;
  update();
}
void TChartView::setXLabel(const QString& t) {
  xLabel_ = t;
  update();
}
void TChartView::setSeries(int index, const Series& s) {
  series_[index == 0 ? 0 : 1] = s;
  update();
}
void TChartView::clearSeries(int index) {
  series_[index == 0 ? 0 : 1] = Series{};
  update();
}
void TChartView::setLegend(bool on) {
  legend_ = on;
  update();
}
void TChartView::setValueMarks(bool on) {
  marks_ = on;
  update();
}

// A "nice" tick step for a range.
static double tickStep(double range, int maxTicks) {
  if (!(range > 0)) return 1;
  const double raw = range / std::max(1, maxTicks);
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (raw <= m * mag) return m * mag;
  return 10 * mag;
}

static QString num(double v, double step) {
  const int dec = step >= 1 ? 0 : std::min(6, static_cast<int>(std::ceil(-std::log10(step))));
  return QString::fromStdString(kvt::fmtNum(20, dec, v));
}

void TChartView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QFontMetrics fm = p.fontMetrics();
  QRect area = rect().adjusted(8, 8, -8, -8);
  if (!title_.isEmpty()) {
    QFont f = p.font();
    f.setBold(true);
    p.setFont(f);
    p.drawText(area, Qt::AlignHCenter | Qt::AlignTop, title_);
    p.setFont(font());
    area.setTop(area.top() + fm.height() + 6);
  }
  double xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY;
  for (const Series& s : series_)
    for (const ChartPoint& pt : s.points) {
      xmin = std::min(xmin, pt.x);
      xmax = std::max(xmax, pt.x);
      ymin = std::min(ymin, pt.y);
      ymax = std::max(ymax, pt.y);
    }
  const bool any = std::isfinite(xmin);
  if (!any) {
    p.setPen(Qt::gray);
    p.drawText(area, Qt::AlignCenter, QStringLiteral("没有图表数据"));
    return;
  }
  if (xmax - xmin < 1e-12) {
    xmin -= 1;
    xmax += 1;
  }
  if (ymax - ymin < 1e-12) {
    ymin -= 1;
    ymax += 1;
  }
  const double ys = tickStep(ymax - ymin, 6), xs = tickStep(xmax - xmin, 8);
  ymin = std::floor(ymin / ys) * ys;
  ymax = std::ceil(ymax / ys) * ys;

  const int left = area.left() + fm.horizontalAdvance(num(ymin, ys)) +
                   fm.horizontalAdvance(num(ymax, ys)) / 2 + 12;
  const int bottom = area.bottom() - 2 * fm.height() - 8 - (legend_ ? fm.height() + 6 : 0);
  const QRect plot(QPoint(left, area.top() + 4), QPoint(area.right() - 10, bottom));
  auto X = [&](double x) { return plot.left() + (x - xmin) / (xmax - xmin) * plot.width(); };
  auto Y = [&](double y) { return plot.bottom() - (y - ymin) / (ymax - ymin) * plot.height(); };

  p.setPen(QColor(225, 225, 225));
  for (double y = ymin; y <= ymax + ys * 1e-6; y += ys)
    p.drawLine(QPointF(plot.left(), Y(y)), QPointF(plot.right(), Y(y)));
  p.setPen(Qt::black);
  p.drawRect(plot);
  for (double y = ymin; y <= ymax + ys * 1e-6; y += ys) {
    const QString t = num(y, ys);
    p.drawText(
        QRectF(area.left(), Y(y) - fm.height() / 2.0, plot.left() - area.left() - 4, fm.height()),
        Qt::AlignRight | Qt::AlignVCenter, t);
  }
  // X ticks: numbers, or the text of the first series' x cells when they are positions.
  const Series& first = series_[0].points.empty() ? series_[1] : series_[0];
  bool textX = !first.points.empty();
  for (const ChartPoint& pt : first.points) {
    double d;
    if (kvt::tryTxtToFloat(pt.xText, d)) textX = false;
  }
  if (textX) {
    for (const ChartPoint& pt : first.points)
      p.drawText(QRectF(X(pt.x) - 40, plot.bottom() + 2, 80, fm.height()),
                 Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(pt.xText));
  } else {
    for (double x = std::ceil(xmin / xs) * xs; x <= xmax + xs * 1e-6; x += xs)
      p.drawText(QRectF(X(x) - 40, plot.bottom() + 2, 80, fm.height()),
                 Qt::AlignHCenter | Qt::AlignTop, num(x, xs));
  }
  if (!xLabel_.isEmpty())
    p.drawText(QRectF(plot.left(), plot.bottom() + fm.height() + 4, plot.width(), fm.height()),
               Qt::AlignHCenter, xLabel_);

  const QColor colours[2] = {QColor(30, 90, 200), QColor(210, 60, 40)};
  for (int i = 0; i < 2; ++i) {
    const Series& s = series_[i];
    if (s.points.empty()) continue;
    p.setPen(QPen(colours[i], 2));
    QPainterPath path(QPointF(X(s.points[0].x), Y(s.points[0].y)));
    for (std::size_t k = 1; k < s.points.size(); ++k)
      path.lineTo(X(s.points[k].x), Y(s.points[k].y));
    p.drawPath(path);
    for (const ChartPoint& pt : s.points) {
      p.setBrush(colours[i]);
      p.drawEllipse(QPointF(X(pt.x), Y(pt.y)), 3, 3);
      if (marks_) {
        p.setPen(Qt::black);
        p.drawText(QPointF(X(pt.x) + 4, Y(pt.y) - 4),
                   QString::fromStdString(kvt::fmtNumTrim(pt.y)));
        p.setPen(QPen(colours[i], 2));
      }
    }
    p.setBrush(Qt::NoBrush);
  }
  if (legend_) {
    int x = plot.left();
    const int y = area.bottom() - fm.height();
    for (int i = 0; i < 2; ++i) {
      if (series_[i].points.empty()) continue;
      p.setPen(QPen(colours[i], 3));
      p.drawLine(x, y + fm.height() / 2, x + 20, y + fm.height() / 2);
      p.setPen(Qt::black);
      p.drawText(x + 24, y + fm.ascent(), series_[i].title);
      x += 40 + fm.horizontalAdvance(series_[i].title);
    }
  }
}

}  // namespace kvt::shell
