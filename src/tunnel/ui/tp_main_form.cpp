#include "tunnel/ui/tp_main_form.h"

#include <QBuffer>
#include <QDate>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QSettings>
#include <QTimer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "graphics/line_types.h"
#include "shell/module_kinds.h"
#include "shell/ui/module_host.h"
#include "shell/ui/settings.h"
#include "shell/ui/table_grid.h"
#include "storage/file_io.h"
#include "storage/table_xml.h"
#include "tunnel/tp_files.h"

namespace kvt::tunnel {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

const char* kPageSet = "设置";
const char* kPageBrowse = "浏览";
const char* kPageEdit = "断面编辑";
const char* kPageDesign = "设计断面";
const char* kPageAnalyse = "分析";
const char* kPageScatter = "散点";

// The window's line types (the screen pictures and, with the names of a line-type file, the
// CAD drawings) and the drawing colours 1..7.
const QStringList kLineTypes{QStringLiteral("实线"), QStringLiteral("虚线"), QStringLiteral("点线"),
                             QStringLiteral("点划线"), QStringLiteral("双点划线")};
const QStringList kColours{QStringLiteral("红"), QStringLiteral("黄"), QStringLiteral("绿"),
                           QStringLiteral("青"), QStringLiteral("蓝"), QStringLiteral("品红"),
                           QStringLiteral("黑")};

// The options kept under "TP/options": the stored name and the box (an edit, a check box or a
// list, whose position is stored).
enum class TboxKind { edit, check, combo };
struct ToptionKey {
  const char* name;
  const char* box;
  TboxKind kind;
};
const ToptionKey kOptionKeys[] = {
    {"seperate", "注记密度", TboxKind::edit},
    {"designLinetype", "设计线线型", TboxKind::combo},
    {"designLinetypeCAD", "设计线CAD线型", TboxKind::combo},
    {"surveyLinetype", "实测线线型", TboxKind::combo},
    {"surveyLinetypeCAD", "实测线CAD线型", TboxKind::combo},
    {"designLineColor", "设计线颜色", TboxKind::combo},
    {"surveyLineColor", "实测线颜色", TboxKind::combo},
    {"drawMargin", "绘制边距", TboxKind::check},
    {"drawLegen", "绘制图例", TboxKind::check},
    {"justRefresh", "屏幕图形适时更新", TboxKind::check},
    {"autoHidepathfile", "自动隐藏路径文件区", TboxKind::check},
    {"cadOutputType", "输出到", TboxKind::combo},
    {"groupType", "按行排列", TboxKind::check},
    {"eachOnes", "每行列数", TboxKind::edit},
    {"rowSpace", "行间间距", TboxKind::edit},
    {"columnSpace", "列间间距", TboxKind::edit},
    {"drawBorderline", "绘制图框", TboxKind::check},
    {"borderWidth", "宽:", TboxKind::edit},
    {"borderHeight", "高:", TboxKind::edit},
    {"borderLeftBand", "左空:", TboxKind::edit},
    {"borderTopBand", "上空:", TboxKind::edit},
    {"outputTitle", "标题", TboxKind::edit},
    {"titleFontsize", "标题字高", TboxKind::edit},
    {"cqFontsize", "超欠值字高", TboxKind::edit},
    {"chainageFontsize", "里程字高", TboxKind::edit},
    {"markCqArea", "超欠挖面积,", TboxKind::check},
    {"cqAreaFontsize", "面积字高", TboxKind::edit},
    {"SurveyGroup", "测量单位:", TboxKind::edit},
    {"Surveyors", "测量人员:", TboxKind::edit},
    {"SurveyDate", "测量时间:", TboxKind::edit},
    {"cqSurveyGroupFontsize", "单位字高", TboxKind::edit},
    {"cqSurveyorFontsize", "人员字高", TboxKind::edit},
    {"cqSurveyDateFontsize", "时间字高", TboxKind::edit},
    {"imgSize", "图形尺寸：", TboxKind::edit},
    {"firstLastPointToNearestLine", "首末点按就近设计线", TboxKind::check},
    {"despath", "默认路径:", TboxKind::edit},
    {"autoClockWise", "自动转为顺时针方向", TboxKind::check},
};

// The CAD program's own line-type file: on Windows from its registry entries
// (CurVer, its CurVer, RoamableRootFolder, then Support\acad.lin or Support\acadiso.lin);
// elsewhere there is none to find.
QString findCadLineTypeFile() {
#ifdef Q_OS_WIN
  QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Autodesk\\AutoCAD");
  for (int level = 0; level < 2; ++level) {
    const QString cur =
        QSettings(key, QSettings::NativeFormat).value(QStringLiteral("CurVer")).toString();
    if (cur.isEmpty()) return {};
    key += QStringLiteral("\\") + cur;
  }
  QString root = QSettings(key, QSettings::NativeFormat)
                     .value(QStringLiteral("RoamableRootFolder"))
                     .toString();
  if (root.isEmpty()) return {};
  if (!root.endsWith(QLatin1Char('\\'))) root += QLatin1Char('\\');
  for (const char* f : {"Support\\acad.lin", "Support\\acadiso.lin"})
    if (QFileInfo::exists(root + QString::fromUtf8(f))) return root + QString::fromUtf8(f);
#endif
  return {};
}

std::optional<double> boxNumber(const QLineEdit* e) {
  if (!e) return std::nullopt;
  double v = 0;
  const std::string t = e->text().trimmed().toStdString();
  if (t.empty() || !tryTxtToFloat(t, v)) return std::nullopt;
  return v;
}

// The section's picture extent: measured points and the design elements' ends and extremes.
struct Textent {
  double sMin = 1e300, sMax = -1e300, hMin = 1e300, hMax = -1e300;
  void grow(double S, double H) {
    sMin = std::min(sMin, S);
    sMax = std::max(sMax, S);
    hMin = std::min(hMin, H);
    hMax = std::max(hMax, H);
  }
  bool empty() const { return sMin > sMax; }
};

Textent extentOf(const TsectionPicture& p) {
  Textent e;
  for (const TsurveyPoint& q : p.points) e.grow(q.S, q.H);
  for (std::size_t i = 1; i < p.design.size(); ++i) {
    const TdesignRow& r = p.design[i];
    if (!r.hasStart || r.kind() == TdesignType::none) continue;
    const TsecPoint end = elementEnd(r);
    e.grow(r.S_, r.H_);
    e.grow(end.S, end.H);
    if (!isArc(r.kind())) continue;
    const double R = sectionDistance({r.H, r.S}, {r.H_, r.S_});
    const double azA = sectionAzimuth({r.H, r.S}, {r.H_, r.S_});
    const double sweep = dms2rad(r.a);
    for (int k = 0; k < 4; ++k) {
      const double dir = k * kPi / 2;
      double t = dir - azA;
      t -= 2 * kPi * std::floor(t / (2 * kPi));
      if (sweep < 0) t -= 2 * kPi;
      if (std::fabs(t) <= std::fabs(sweep))
        e.grow(r.S + R * std::sin(dir), r.H + R * std::cos(dir));
    }
  }
  return e;
}

}  // namespace

TpictureScale pictureScale(const TsectionPicture& p, int width, int height) {
  TpictureScale s;
  const Textent e = extentOf(p);
  if (e.empty()) return s;
  s.empty = false;
  const double rs = e.sMax - e.sMin, rh = e.hMax - e.hMin;
  const double ks = rs > 0 ? (width - 10) / rs : 1.0, kh = rh > 0 ? (height - 10) / rh : 1.0;
  s.k = rs > 0 || rh > 0 ? std::min(rs > 0 ? ks : kh, rh > 0 ? kh : ks) : 1.0;
  if (!(s.k > 0)) s.k = 1.0;
  s.sMin = e.sMin;
  s.hMax = e.hMax;
  return s;
}

namespace {

void paintSection(QPainter& g, const TsectionPicture& p, const TpictureStyle& style, int width,
                  int height) {
  g.fillRect(0, 0, width, height, Qt::white);
  const TpictureScale sc = pictureScale(p, width, height);
  if (sc.empty) return;
  auto at = [&](double S, double H) {
    return QPointF((S - sc.sMin) * sc.k + 5, (sc.hMax - H) * sc.k + 5);
  };
  g.setRenderHint(QPainter::Antialiasing);
  if (p.axes) {
    g.setPen(QPen(Qt::red, 1));
    const QPointF o = at(p.axisS, p.elevation);
    g.drawLine(QPointF(o.x(), 0), QPointF(o.x(), height));
    g.drawLine(QPointF(0, o.y()), QPointF(width, o.y()));
  }
  // The design line (solid red unless chosen otherwise); arcs as arcs.
  g.setPen(QPen(style.designColour, 1.5, style.design));
  for (std::size_t i = 1; i < p.design.size(); ++i) {
    const TdesignRow& r = p.design[i];
    if (!r.hasStart || r.kind() == TdesignType::none || r.kind() == TdesignType::P) continue;
    const TsecPoint end = elementEnd(r);
    if (!isArc(r.kind())) {
      g.drawLine(at(r.S_, r.H_), at(end.S, end.H));
      continue;
    }
    QPainterPath path(at(r.S_, r.H_));
    const double R = sectionDistance({r.H, r.S}, {r.H_, r.S_});
    const double az = sectionAzimuth({r.H, r.S}, {r.H_, r.S_}), sweep = dms2rad(r.a);
    // A bounded number of chords, whatever sweep was typed.
    const int n = static_cast<int>(std::clamp(std::fabs(sweep) * 40, 8.0, 2000.0));
    for (int k = 1; k <= n; ++k) {
      const double th = az + sweep * k / n;
      path.lineTo(at(r.S + R * std::sin(th), r.H + R * std::cos(th)));
    }
    g.drawPath(path);
  }
  // The measured line, dotted black, and its points.
  TsurveyPoints pts = p.points;
  sortByNum(pts);
  g.setPen(QPen(style.surveyColour, 1, style.survey));
  for (std::size_t i = 1; i < pts.size(); ++i)
    g.drawLine(at(pts[i - 1].S, pts[i - 1].H), at(pts[i].S, pts[i].H));
  g.setPen(QPen(style.surveyColour, 1));
  for (const TsurveyPoint& q : pts) g.drawEllipse(at(q.S, q.H), 1.5, 1.5);
}

TsectionPicture pictureOf(const TsectionResult& r) {
  TsectionPicture p;
  p.points = r.points;
  p.design = r.design;
  p.axes = true;
  p.elevation = r.elevation.value_or(0.0);
  return p;
}

}  // namespace

QImage sectionImage(const TsectionPicture& p, int width, int height, const TpictureStyle& style) {
  QImage img(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
  QPainter g(&img);
  paintSection(g, p, style, img.width(), img.height());
  return img;
}

// ---- the picture widget ----

TsectionView::TsectionView(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setMinimumSize(160, 120);
}

void TsectionView::setPicture(TsectionPicture p) {
  pic_ = std::move(p);
  update();
}

std::optional<TsecPoint> TsectionView::sectionAt(QPointF pos) const {
  const TpictureScale sc = pictureScale(pic_, width(), height());
  if (sc.empty) return std::nullopt;
  return TsecPoint{sc.hMax - (pos.y() - 5) / sc.k, (pos.x() - 5) / sc.k + sc.sMin};
}

void TsectionView::paintEvent(QPaintEvent*) {
  QPainter g(this);
  paintSection(g, pic_, style_, width(), height());
  if (mark_) {
    const TpictureScale sc = pictureScale(pic_, width(), height());
    if (!sc.empty) {
      g.setPen(QPen(Qt::red, 1));
      g.setBrush(Qt::NoBrush);
      g.drawEllipse(QPointF((mark_->S - sc.sMin) * sc.k + 5, (sc.hMax - mark_->H) * sc.k + 5), 5,
                    5);
    }
  }
}

void TsectionView::setStyle(const TpictureStyle& s) {
  style_ = s;
  update();
}

void TsectionView::setMark(std::optional<TsecPoint> p) {
  mark_ = p;
  update();
}

void TsectionView::mouseMoveEvent(QMouseEvent* e) {
  if (const auto p = sectionAt(e->position())) emit pointerAt(p->S, p->H);
}

void TsectionView::mouseDoubleClickEvent(QMouseEvent*) { emit doubleClicked(); }

// ---- the window ----

namespace {

// The file list: items dragged from it carry the file's URL, so the grids and the browse text
// take them as they take files from the desktop.
class TfileList : public QListWidget {
 public:
  TfileList(std::function<QString()> folder, QWidget* parent)
      : QListWidget(parent), folder_(std::move(folder)) {}

 protected:
  QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override {
    auto* m = new QMimeData;
    QList<QUrl> urls;
    for (const QListWidgetItem* it : items)
      urls << QUrl::fromLocalFile(QDir(folder_()).filePath(it->text()));
    m->setUrls(urls);
    return m;
  }

 private:
  std::function<QString()> folder_;
};

}  // namespace

Ttpmainform::Ttpmainform(kvt::shell::TModuleHost* main, QWidget* parent)
    : TVeyerForm(main, parent) {
  setWindowTitle(QString::fromUtf8(kTpCaption));
  QString program;
  if (host()) program = qs(host()->options().cadProgram).trimmed();
  sink_ = std::make_unique<TDxfCadSink>(program.isEmpty() ? std::string(kDefaultCadProgram)
                                                          : program.toStdString());
  auto* lay = new QVBoxLayout(this);
  auto* split = new QSplitter(Qt::Horizontal, this);
  // The file list with a narrow strip beside it: with "自动隐藏路径文件区" the list hides when
  // the pointer leaves the area and comes back when it enters the strip.
  fileArea_ = new QWidget(split);
  auto* fileLay = new QHBoxLayout(fileArea_);
  fileLay->setContentsMargins(0, 0, 0, 0);
  fileLay->setSpacing(0);
  files_ = new TfileList([this] { return workFolder(); }, fileArea_);
  fileLay->addWidget(files_, 1);
  auto* strip = new QFrame(fileArea_);
  strip->setFrameShape(QFrame::VLine);
  strip->setFixedWidth(6);
  fileLay->addWidget(strip);
  fileArea_->installEventFilter(this);
  files_->setToolTip(QStringLiteral("双击打开文件"));
  files_->setDragEnabled(true);
  files_->setMinimumWidth(120);
  connect(files_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) {
    if (it) openFileOfList(QDir(workFolder()).filePath(it->text()));
  });
  pages_ = new QTabWidget(split);
  pages_->addTab(buildSetPage(), QString::fromUtf8(kPageSet));
  pages_->addTab(buildBrowsePage(), QString::fromUtf8(kPageBrowse));
  pages_->addTab(buildEditPage(), QString::fromUtf8(kPageEdit));
  pages_->addTab(buildDesignPage(), QString::fromUtf8(kPageDesign));
  pages_->addTab(buildAnalysePage(), QString::fromUtf8(kPageAnalyse));
  pages_->addTab(buildScatterPage(), QString::fromUtf8(kPageScatter));
  connect(pages_, &QTabWidget::currentChanged, this, [this] {
    listFiles();
    commandsChanged();  // the drawing output follows the page in use
  });
  split->addWidget(fileArea_);
  split->addWidget(pages_);
  split->setStretchFactor(1, 1);
  split->setSizes({150, 1100});
  lay->addWidget(split, 1);
  hint_ = new QLabel(this);
  hint_->setTextFormat(Qt::PlainText);
  lay->addWidget(hint_);
  readOptions();
  applyPictureStyle();
  for (const char* c : {"设计线线型", "实测线线型", "设计线颜色", "实测线颜色"})
    connect(combos_.value(QString::fromUtf8(c)), &QComboBox::currentIndexChanged, this,
            [this] { applyPictureStyle(); });
  // Files dropped onto the browse text and the grids.
  QList<QWidget*> targets{browse_};
  for (const char* g : {kPageEdit, kPageDesign, "设计断面应用"})
    targets << grids_.value(QString::fromUtf8(g));
  for (QWidget* t : targets) {
    QWidget* w = t;
    if (auto* a = qobject_cast<QAbstractScrollArea*>(t)) w = a->viewport();
    w->setAcceptDrops(true);
    w->installEventFilter(this);
  }
  edits_[QStringLiteral("测量时间:")]->installEventFilter(this);
  // The space bar in the type column steps to the next element type.
  grids_.value(QString::fromUtf8(kPageDesign))->installEventFilter(this);
  // "屏幕图形适时更新": the design picture follows the edits of the design table.
  connect(grids_.value(QString::fromUtf8(kPageDesign))->tableModel(),
          &QAbstractItemModel::dataChanged, this, [this] {
            if (refreshing_ || !checks_.value(QStringLiteral("屏幕图形适时更新"))->isChecked())
              return;
            QTimer::singleShot(0, this, [this] { refreshDesign(); });
          });
  for (const char* g : {kPageDesign, "设计断面应用"}) {
    kvt::shell::TDBGrid* grid = grids_.value(QString::fromUtf8(g));
    const QString name = QString::fromUtf8(g);
    connect(grid, &QTableView::clicked, this, [this, name](const QModelIndex& i) {
      hint_->setText(designHint(name, i.row(), i.column()));
    });
  }
}

bool Ttpmainform::eventFilter(QObject* watched, QEvent* event) {
  if (watched == fileArea_ && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
    const bool show = event->type() == QEvent::Enter ||
                      !checks_.value(QStringLiteral("自动隐藏路径文件区"))->isChecked();
    if (show != files_->isVisible()) {
      files_->setVisible(show);
      if (auto* split = qobject_cast<QSplitter*>(fileArea_->parentWidget())) {
        const int total = split->width();
        const int left = show ? 150 : 6;
        split->setSizes({left, std::max(total - left, 1)});
      }
    }
    return false;
  }
  // Keys reach the grid itself only while no cell editor is open.
  auto* designGrid = grids_.value(QString::fromUtf8(kPageDesign));
  if (watched == designGrid && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
    const QModelIndex i = designGrid->currentIndex();
    Table& t = dm_.ADO_designprofile;
    const int typeField = t.fieldIndex("type");
    if (i.isValid() && typeField >= 0 &&
        designGrid->tableModel()->fieldOfColumn(i.column()) == typeField) {
      const QString now = designGrid->model()->data(i, Qt::EditRole).toString();
      designGrid->model()->setData(i, qs(nextDesignType(now.toStdString())), Qt::EditRole);
      return true;
    }
  }
  if (event->type() == QEvent::MouseButtonDblClick &&
      watched == edits_.value(QStringLiteral("测量时间:"))) {
    // "双击为今天"
    edits_[QStringLiteral("测量时间:")]->setText(
        QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    return true;
  }
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
    auto* e = static_cast<QDragMoveEvent*>(event);
    if (e->mimeData()->hasUrls()) {
      e->acceptProposedAction();
      return true;
    }
  } else if (event->type() == QEvent::Drop) {
    auto* e = static_cast<QDropEvent*>(event);
    QWidget* target = qobject_cast<QWidget*>(watched);
    if (target && target->parentWidget() &&
        qobject_cast<QAbstractScrollArea*>(target->parentWidget()))
      target = target->parentWidget();
    for (const QUrl& u : e->mimeData()->urls())
      if (u.isLocalFile()) dropFile(target, u.toLocalFile());
    e->acceptProposedAction();
    return true;
  }
  return TVeyerForm::eventFilter(watched, event);
}

void Ttpmainform::dropFile(QWidget* target, const QString& file) {
  const QString ext = QFileInfo(file).suffix().toUpper();
  try {
    if (target == browse_) {
      loadBrowseText(file);
    } else if (target == grids_.value(QString::fromUtf8(kPageEdit))) {
      if (ext == QStringLiteral("JPG"))
        loadJpgFile(file.toStdString(), dm_.ADO_surveyProfile);
      else
        writeSurveyRows(dm_.ADO_surveyProfile, loadSvyFile(file.toStdString()));
      edits_[QStringLiteral("里程")]->setText(QFileInfo(file).completeBaseName());
      showEdited();
    } else if (target == grids_.value(QString::fromUtf8(kPageDesign))) {
      if (ext != QStringLiteral("DES")) return;  // only design section files
      loadTableFile(file.toStdString(), dm_.ADO_designprofile);
      refreshDesign();
      changed();
    } else if (target == grids_.value(QStringLiteral("设计断面应用"))) {
      if (ext == QStringLiteral("DES")) {
        TrangeRows rows = readRangeRows(dm_.ADO_g);
        rows.push_back({std::string(), QFileInfo(file).fileName().toStdString()});
        writeRangeRows(dm_.ADO_g, rows);
      } else {
        loadTableFile(file.toStdString(), dm_.ADO_g);
      }
      changed();
    }
  } catch (const std::exception& e) {
    say(QString::fromUtf8(kWrongFormat) + QStringLiteral(" ") + qs(e.what()), true);
  }
}

QString Ttpmainform::designHint(const QString& grid, int row, int column) const {
  if (grid == QStringLiteral("设计断面应用"))
    return column == 0 ? QStringLiteral("输入里程")
                       : QStringLiteral("输入或选择一个设计断面文件名");
  const Table& t = dm_.ADO_designprofile;
  if (row < 0 || row >= t.rowCount() || column < 0 || column >= t.fieldCount()) return {};
  const std::string field = t.field(column).name;
  if (field == "num") return QStringLiteral("序：用数字大小来调整各行记录的先后顺序");
  if (field == "type") return QStringLiteral("类型：按空格键切换 L/DL/R/TR/P/L");
  const TdesignType type = designTypeOf(t.cellText(row, t.fieldIndex("type")));
  if (field == "S" || field == "H") {
    const QString p = QStringLiteral("S、H：");
    switch (type) {
      case TdesignType::L: return p + QStringLiteral("输入直线终点坐标");
      case TdesignType::R: return p + QStringLiteral("输入圆心坐标");
      case TdesignType::P: return p + QStringLiteral("输入（起）点坐标");
      case TdesignType::DL:
      case TdesignType::TR: return p + QStringLiteral("请在R、a字段中输入数据");
      default: return p + QStringLiteral("请先选择类型");
    }
  }
  if (field == "R" || field == "a") {
    const QString p = QStringLiteral("R、a:");
    switch (type) {
      case TdesignType::DL: return p + QStringLiteral("输入直线终点的坐标增量值dS、dH");
      case TdesignType::R:
        return p + QStringLiteral("R字段不用输入，在a字段中输入顺时针幅角(度.分秒)");
      case TdesignType::TR:
        return p + QStringLiteral("与上段圆曲线相切，输入半径R和顺时针幅角(度.分秒)");
      case TdesignType::L:
      case TdesignType::P: return p + QStringLiteral("请在S、H字段中输入数据");
      default: return p + QStringLiteral("请先选择类型");
    }
  }
  return {};
}

void Ttpmainform::pointerOnAnalysis(double S, double H) {
  if (!checks_[QStringLiteral("图形数据同步显示")]->isChecked()) return;
  Table& t = dm_.ADO_SCal;
  const int fS = t.fieldIndex("S"), fH = t.fieldIndex("H"), fY = t.fieldIndex("Y");
  int best = -1;
  double bestD = 0;
  {
    Table::UpdateGuard guard(t);
    for (int i = 0; i < t.storedRowCount(); ++i) {
      double s = 0, h = 0;
      if (!tryTxtToFloat(valueToText(t.storedValue(i, fS)), s) ||
          !tryTxtToFloat(valueToText(t.storedValue(i, fH)), h))
        continue;
      const double d = std::hypot(s - S, h - H);
      t.setStoredValue(i, fY, Value(roundTo(4, d)));
      if (best < 0 || d < bestD) {
        best = i;
        bestD = d;
      }
    }
  }
  TsectionView* v = views_[QString::fromUtf8(kPageAnalyse)];
  if (best >= 0 && bestD <= 0.3) {
    for (int r = 0; r < t.rowCount(); ++r)
      if (t.storedIndex(r) == best) t.moveTo(r);
    double s = 0, h = 0;
    tryTxtToFloat(valueToText(t.storedValue(best, fS)), s);
    tryTxtToFloat(valueToText(t.storedValue(best, fH)), h);
    if (checks_[QStringLiteral("跟踪最近实测断面点")]->isChecked()) v->setMark(TsecPoint{h, s});
  } else {
    v->setMark(std::nullopt);
  }
}

Ttpmainform::~Ttpmainform() = default;

int Ttpmainform::moduleKind() const { return kvt::shell::kindSection; }

kvt::shell::TDBGrid* Ttpmainform::makeGrid(kvt::Table& table, const QString& name) {
  auto* g = new kvt::shell::TDBGrid(this);
  g->setTable(&table);
  grids_[name] = g;
  connect(g->tableModel(), &QAbstractItemModel::dataChanged, this, [this] { changed(); });
  return g;
}

QLineEdit* Ttpmainform::addEdit(const QString& caption, const QString& text, const QString& hint) {
  auto* e = new QLineEdit(text, this);
  e->setToolTip(hint);
  edits_[caption] = e;
  return e;
}

QCheckBox* Ttpmainform::addCheck(const QString& caption, bool on, const QString& hint) {
  auto* c = new QCheckBox(caption, this);
  c->setChecked(on);
  c->setToolTip(hint);
  checks_[caption] = c;
  return c;
}

QComboBox* Ttpmainform::addCombo(const QString& caption, const QStringList& items, int current,
                                 const QString& hint) {
  auto* c = new QComboBox(this);
  c->addItems(items);
  c->setCurrentIndex(current);
  c->setToolTip(hint);
  combos_[caption] = c;
  return c;
}

QPushButton* Ttpmainform::addButton(const QString& caption, const QString& hint,
                                    std::function<void()> act) {
  auto* b = new QPushButton(caption, this);
  b->setToolTip(hint);
  connect(b, &QPushButton::clicked, this, std::move(act));
  buttons_[caption] = b;
  return b;
}

QWidget* Ttpmainform::buildSetPage() {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  auto* road = new QHBoxLayout;
  road->addWidget(addButton(QStringLiteral("选择中线数据"),
                            QStringLiteral("选择中线项目数据文件(*.rd)用于隧道断面分析:"), [this] {
                              const QString f = openName(
                                  QStringLiteral("选择中线项目数据文件(*.rd)用于隧道断面分析:"),
                                  QStringLiteral(".rd"));
                              if (!f.isEmpty()) loadRoad(f);
                            }));
  roadLabel_ = new QLabel(w);
  roadLabel_->setTextFormat(Qt::PlainText);
  road->addWidget(roadLabel_, 1);
  v->addLayout(road);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("默认路径:"), addEdit(QStringLiteral("默认路径:")));
  form->addRow(QStringLiteral("图形尺寸："),
               addEdit(QStringLiteral("图形尺寸："), QStringLiteral("100")));
  form->addRow(QStringLiteral("标题"),
               addEdit(QStringLiteral("标题"), QStringLiteral("隧道断面测量")));
  form->addRow(QStringLiteral("每行列数"),
               addEdit(QStringLiteral("每行列数"), QStringLiteral("10")));
  form->addRow(QStringLiteral("行间间距"),
               addEdit(QStringLiteral("行间间距"), QStringLiteral("-20")));
  form->addRow(QStringLiteral("列间间距"),
               addEdit(QStringLiteral("列间间距"), QStringLiteral("20")));
  form->addRow(QStringLiteral("注记密度"),
               addEdit(QStringLiteral("注记密度"), QStringLiteral("3"),
                       QStringLiteral("AutoCAD图形输出超欠值注记密度")));
  form->addRow(QStringLiteral("测量单位:"), addEdit(QStringLiteral("测量单位:")));
  form->addRow(QStringLiteral("测量人员:"), addEdit(QStringLiteral("测量人员:")));
  form->addRow(QStringLiteral("测量时间:"),
               addEdit(QStringLiteral("测量时间:"), {}, QStringLiteral("双击为今天")));
  // The CAD output.
  form->addRow(QStringLiteral("输出到"),
               addCombo(QStringLiteral("输出到"),
                        {QStringLiteral("服务器创建图形"), QStringLiteral("DXF图形交换文件")}, 0));
  form->addRow(QStringLiteral("设计线线型"), addCombo(QStringLiteral("设计线线型"), kLineTypes, 0));
  form->addRow(QStringLiteral("实测线线型"), addCombo(QStringLiteral("实测线线型"), kLineTypes, 2));
  form->addRow(QStringLiteral("设计线CAD线型"),
               addCombo(QStringLiteral("设计线CAD线型"), kLineTypes, 0,
                        QStringLiteral("选择设计线的AutoCAD线型")));
  form->addRow(QStringLiteral("实测线CAD线型"),
               addCombo(QStringLiteral("实测线CAD线型"), kLineTypes, 2,
                        QStringLiteral("选择实测断面线的AutoCAD线型")));
  form->addRow(QStringLiteral("设计线颜色"), addCombo(QStringLiteral("设计线颜色"), kColours, 0));
  form->addRow(QStringLiteral("实测线颜色"), addCombo(QStringLiteral("实测线颜色"), kColours, 6));
  auto* lin = new QHBoxLayout;
  lin->addWidget(addButton(QStringLiteral("载入线型"), {}, [this] {
    const QString f = QFileDialog::getOpenFileName(
        this, QStringLiteral("如果您不选择文件，KVT将自动搜索AutoCAD线型文件："), workFolder(),
        QStringLiteral("*.lin"));
    loadLineTypes(f);
  }));
  lineTypeLabel_ = new QLabel(w);
  lineTypeLabel_->setTextFormat(Qt::PlainText);
  lin->addWidget(lineTypeLabel_, 1);
  form->addRow(QString(), lin);
  const QString borderHint = QStringLiteral("输入0表示自动确定钍图框宽、高");
  const QString bandHint = QStringLiteral("图形到图框的空白距离");
  for (auto [caption, def, hint] :
       {std::tuple{"宽:", "0", borderHint}, std::tuple{"高:", "0", borderHint},
        std::tuple{"左空:", "1", bandHint}, std::tuple{"上空:", "1", bandHint},
        std::tuple{"标题字高", "0.3", QString()}, std::tuple{"超欠值字高", "0.18", QString()},
        std::tuple{"里程字高", "0.2", QString()}, std::tuple{"面积字高", "0.2", QString()},
        std::tuple{"单位字高", "0.2", QString()}, std::tuple{"人员字高", "0.2", QString()},
        std::tuple{"时间字高", "0.2", QString()}})
    form->addRow(QString::fromUtf8(caption),
                 addEdit(QString::fromUtf8(caption), QString::fromUtf8(def), hint));
  v->addLayout(form);
  for (auto [caption, on, hint] :
       {std::tuple{"自动转为顺时针方向", true, ""},
        std::tuple{"首末点按就近设计线", true,
                   "第一个和最后一个实测断面点取最近设计断面线参与计算超欠挖面积"},
        std::tuple{"按行排列", true, ""}, std::tuple{"绘制图框", true, ""},
        std::tuple{"超欠挖面积,", true, ""}, std::tuple{"绘制边距", false, ""},
        std::tuple{"绘制图例", false, ""}, std::tuple{"屏幕图形适时更新", false, ""},
        std::tuple{"自动隐藏路径文件区", false, ""}})
    v->addWidget(addCheck(QString::fromUtf8(caption), on, QString::fromUtf8(hint)));
  v->addStretch(1);
  auto* a = new QScrollArea;
  a->setWidget(w);
  a->setWidgetResizable(true);
  return a;
}

QWidget* Ttpmainform::buildBrowsePage() {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  auto* h = new QHBoxLayout;
  h->addWidget(addButton(QStringLiteral("分解"),
                         QStringLiteral("将实测断面分离出来,需要先设置好中线和纵坡数据"),
                         [this] { decomposeSurvey(); }));
  h->addWidget(
      addCheck(QStringLiteral("独立断面"), false, QStringLiteral("选中表示不与线路中线联系")));
  h->addStretch(1);
  v->addLayout(h);
  auto* split = new QSplitter(Qt::Vertical, w);
  browse_ = new QPlainTextEdit(split);
  browse_->setToolTip(QStringLiteral("实测断面数据"));
  connect(browse_, &QPlainTextEdit::textChanged, this, [this] {
    buttons_[QStringLiteral("分解")]->setEnabled(!browse_->document()->isEmpty());
  });
  icons_ = new QListWidget(split);
  icons_->setViewMode(QListView::IconMode);
  icons_->setIconSize(QSize(100, 100));
  icons_->setResizeMode(QListView::Adjust);
  icons_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(icons_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    QMenu m(this);
    for (const char* a :
         {"断面编辑", "断面分析", "输出到CAD", "全部输出到CAD", "全选", "删除图标", "清除图标"}) {
      const QString name = QString::fromUtf8(a);
      m.addAction(name, this, [this, name] { iconAction(name, icons_->currentRow()); });
    }
    m.exec(icons_->viewport()->mapToGlobal(pos));
  });
  connect(icons_, &QListWidget::itemDoubleClicked, this,
          [this] { iconAction(QStringLiteral("断面编辑"), icons_->currentRow()); });
  split->addWidget(browse_);
  split->addWidget(icons_);
  v->addWidget(split, 1);
  buttons_[QStringLiteral("分解")]->setEnabled(false);
  return w;
}

QWidget* Ttpmainform::buildEditPage() {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  auto* h = new QHBoxLayout;
  h->addWidget(new QLabel(QStringLiteral("里程"), w));
  h->addWidget(addEdit(QStringLiteral("里程"), {}, QStringLiteral("当前断面里程")));
  h->addWidget(new QLabel(QStringLiteral("中线偏距"), w));
  h->addWidget(addEdit(QStringLiteral("中线偏距"), QStringLiteral("0")));
  h->addWidget(addButton(QStringLiteral("↓"), QStringLiteral("查询坐标"), [this] { queryDown(); }));
  h->addWidget(addButton(QStringLiteral("↑"), QStringLiteral("查询里程"), [this] { queryUp(); }));
  h->addWidget(new QLabel(QStringLiteral("X"), w));
  h->addWidget(addEdit(QStringLiteral("查询X")));
  h->addWidget(new QLabel(QStringLiteral("Y"), w));
  h->addWidget(addEdit(QStringLiteral("查询Y")));
  h->addStretch(1);
  v->addLayout(h);
  // The station ("测站", hint "测站坐标"): H and two boxes that the mode names.
  auto* station = new QGroupBox(QStringLiteral("测站"), w);
  station->setToolTip(QStringLiteral("测站坐标"));
  auto* sh = new QHBoxLayout(station);
  sh->addWidget(addButton(QStringLiteral("里程+偏距方式"), {}, [this] { toggleStationMode(); }));
  for (const char* c : {"测站1", "测站2", "测站H"}) {
    auto* l = new QLabel(station);
    l->setObjectName(QString::fromUtf8(c));
    sh->addWidget(l);
    sh->addWidget(addEdit(QString::fromUtf8(c)));
  }
  station->findChild<QLabel*>(QStringLiteral("测站1"))->setText(QStringLiteral("X"));
  station->findChild<QLabel*>(QStringLiteral("测站2"))->setText(QStringLiteral("Y"));
  station->findChild<QLabel*>(QStringLiteral("测站H"))->setText(QStringLiteral("H"));
  v->addWidget(station);
  auto* b = new QHBoxLayout;
  b->addWidget(addButton(QStringLiteral("导入TXT数据文件"), {}, [this] {
    const QString f = openName(QStringLiteral("导入TXT数据文件"), QStringLiteral(".txt"));
    if (!f.isEmpty()) importText(f);
  }));
  b->addWidget(addButton(QStringLiteral("导出到TXT文件"), {}, [this] {
    const QString f = saveName(QStringLiteral("导出到TXT文件"), QStringLiteral(".txt"));
    if (!f.isEmpty()) exportText(f);
  }));
  b->addWidget(addButton(QStringLiteral("拼接"), {}, [this] {
    const QString f =
        openName(QStringLiteral("选择KVT保存的SVY格式的实测断面数据文件"), QStringLiteral(".svy"));
    if (!f.isEmpty()) appendSvy(f);
  }));
  b->addWidget(addButton(
      QStringLiteral("保存断面"), QStringLiteral("保存为SVY格式的实测断面数据文件"), [this] {
        const QString f = saveName(QStringLiteral("选择一个文件名"), QStringLiteral(".svy"));
        if (!f.isEmpty()) saveSvy(f);
      }));
  b->addStretch(1);
  v->addLayout(b);
  b = new QHBoxLayout;
  b->addWidget(addButton(QStringLiteral("三维到二维"), {}, [this] { threeDToTwoD(); }));
  b->addWidget(
      addCheck(QStringLiteral("独立断面 "), false, QStringLiteral("选中表示不与线路中线联系")));
  b->addWidget(addCheck(QStringLiteral("测站点为断面中心")));
  b->addWidget(addButton(QStringLiteral("排序"), {}, [this] { sortEdited(); }));
  b->addWidget(addButton(QStringLiteral("逆转"), {}, [this] { reverseEdited(); }));
  b->addWidget(addCheck(QStringLiteral("S坐标换符号")));
  b->addWidget(addButton(QStringLiteral("分析"), QStringLiteral("将编辑好的数据发送到分析页"),
                         [this] { analyseEdited(); }));
  b->addStretch(1);
  v->addLayout(b);
  b = new QHBoxLayout;
  b->addWidget(addButton(QStringLiteral("转换为设计断面"), {}, [this] {
    const QString f = saveName(QStringLiteral("选择一个文件名"), QStringLiteral(".DES"));
    if (f.isEmpty()) return;
    std::vector<TsecPoint> pts;
    for (const TsurveyPoint& p : readSurveyRows(dm_.ADO_surveyProfile)) pts.push_back({p.H, p.S});
    Table t = makeDesignTable();
    writeDesignRows(t, surveyToDesign(pts));
    try {
      saveTableFile(t, f.toStdString());
    } catch (const std::exception& e) {
      say(qs(e.what()), true);
    }
  }));
  auto* cadEdit = new QPushButton(QStringLiteral("输出到CAD"), w);
  cadEdit->setToolTip(QStringLiteral("将实测断面输出到AutoCAD"));
  connect(cadEdit, &QPushButton::clicked, this,
          [this] { cadOutputPage(QString::fromUtf8(kPageEdit)); });
  b->addWidget(cadEdit);
  b->addStretch(1);
  v->addLayout(b);
  auto* split = new QSplitter(Qt::Horizontal, w);
  split->addWidget(makeGrid(dm_.ADO_surveyProfile, QString::fromUtf8(kPageEdit)));
  auto* view = new TsectionView(split);
  views_[QString::fromUtf8(kPageEdit)] = view;
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
    QMenu m(this);
    m.addAction(QStringLiteral("保存图形数据"), this, [this] {
      const QString f = saveName(QStringLiteral("保存图形数据"), QStringLiteral(".jpg"));
      if (!f.isEmpty()) savePicture(f);
    });
    m.addAction(QStringLiteral("导入图形数据"), this, [this] {
      const QString f = openName(QStringLiteral("导入图形数据"), QStringLiteral(".jpg"));
      if (!f.isEmpty()) dropFile(grids_.value(QString::fromUtf8(kPageEdit)), f);
    });
    m.exec(view->mapToGlobal(pos));
  });
  split->addWidget(view);
  v->addWidget(split, 1);
  return w;
}

QWidget* Ttpmainform::buildDesignPage() {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  auto* h = new QHBoxLayout;
  h->addWidget(addButton(QStringLiteral("刷新图形"), {}, [this] { refreshDesign(); }));
  h->addWidget(addButton(QStringLiteral("左侧对称"), {}, [this] { mirrorDesign(); }));
  h->addWidget(addButton(QStringLiteral("确定"), {}, [this] { acceptMirror(); }));
  h->addWidget(addButton(QStringLiteral("保存设计断面"), {}, [this] {
    const QString f = saveName(QStringLiteral("选择一个文件名"), QStringLiteral(".DES"));
    if (f.isEmpty()) return;
    try {
      saveTableFile(dm_.ADO_designprofile, f.toStdString());
      listFiles();
    } catch (const std::exception& e) {
      say(qs(e.what()), true);
    }
  }));
  h->addWidget(
      addButton(QStringLiteral("保存应用范围"), QStringLiteral("定义设计断面的适用范围"), [this] {
        const QString f = saveName(QStringLiteral("选择一个文件名"), QStringLiteral(".DSG"));
        if (f.isEmpty()) return;
        try {
          saveTableFile(dm_.ADO_g, f.toStdString());
          listFiles();
        } catch (const std::exception& e) {
          say(qs(e.what()), true);
        }
      }));
  auto* cadDesign = new QPushButton(QStringLiteral("输出到CAD"), w);
  cadDesign->setToolTip(QStringLiteral("将设计断面输出到AutoCAD"));
  connect(cadDesign, &QPushButton::clicked, this,
          [this] { cadOutputPage(QString::fromUtf8(kPageDesign)); });
  h->addWidget(cadDesign);
  h->addWidget(addCheck(QStringLiteral("直接使用"), false,
                        QStringLiteral("选中表示不用查询，直接使用本设计断面")));
  h->addStretch(1);
  v->addLayout(h);
  buttons_[QStringLiteral("确定")]->hide();
  auto* split = new QSplitter(Qt::Horizontal, w);
  auto* left = new QSplitter(Qt::Vertical, split);
  left->addWidget(makeGrid(dm_.ADO_designprofile, QString::fromUtf8(kPageDesign)));
  auto* range = makeGrid(dm_.ADO_g, QStringLiteral("设计断面应用"));
  range->setToolTip(QStringLiteral("定义设计断面的适用范围"));
  left->addWidget(range);
  auto* view = new TsectionView(split);
  views_[QString::fromUtf8(kPageDesign)] = view;
  connect(view, &TsectionView::doubleClicked, this, [this] { refreshDesign(); });
  split->addWidget(left);
  split->addWidget(view);
  v->addWidget(split, 1);
  return w;
}

QWidget* Ttpmainform::buildAnalysePage() {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  auto* h = new QHBoxLayout;
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("断面里程"), addEdit(QStringLiteral("断面里程")));
  form->addRow(QStringLiteral("设计标高"),
               addEdit(QStringLiteral("设计标高"), {}, QStringLiteral("当前断面高程")));
  h->addLayout(form);
  auto* info = new QGroupBox(QStringLiteral("超欠信息(超挖为负值,欠挖为正值)"), w);
  auto* g = new QFormLayout(info);
  for (const char* c : {"超挖面积(平米)", "欠挖面积(平米)", "最大超挖(m)", "最大欠挖(m)",
                        "平均超挖(m)", "平均欠挖(m)"}) {
    QLineEdit* e = addEdit(QString::fromUtf8(c));
    e->setReadOnly(true);
    g->addRow(QString::fromUtf8(c), e);
  }
  h->addWidget(info);
  auto* bv = new QVBoxLayout;
  bv->addWidget(addButton(QStringLiteral("刷新图形"), {}, [this] { compareProfile(); }));
  bv->addWidget(addButton(QStringLiteral("输出到CAD"),
                          QStringLiteral("将分析处理后的断面输出到AutoCAD"), [this] {
                            if (current_.compared) cadOutput({current_});
                          }));
  bv->addWidget(addCheck(QStringLiteral("图形数据同步显示")));
  QCheckBox* choose = addCheck(QStringLiteral("指定设计断面"));
  bv->addWidget(choose);
  bv->addWidget(addCheck(QStringLiteral("跟踪最近实测断面点")));
  bv->addStretch(1);
  h->addLayout(bv);
  auto* choices = new QGroupBox(QStringLiteral("可选设计断面"), w);
  auto* cl = new QVBoxLayout(choices);
  designChoices_ = new QListWidget(choices);
  designChoices_->setToolTip(QStringLiteral("双击选择设计断面文件名"));
  cl->addWidget(designChoices_);
  choices->setVisible(false);
  h->addWidget(choices);
  connect(choose, &QCheckBox::toggled, this, [this, choices](bool on) {
    choices->setVisible(on);
    if (on) listDesignChoices();
  });
  connect(designChoices_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) {
    if (it) chooseDesign(QDir(workFolder()).filePath(it->text()));
  });
  h->addStretch(1);
  v->addLayout(h);
  auto* split = new QSplitter(Qt::Horizontal, w);
  split->addWidget(makeGrid(dm_.ADO_SCal, QString::fromUtf8(kPageAnalyse)));
  auto* view = new TsectionView(split);
  views_[QString::fromUtf8(kPageAnalyse)] = view;
  split->addWidget(view);
  split->setSizes({400, 600});
  v->addWidget(split, 1);
  connect(view, &TsectionView::pointerAt, this,
          [this](double S, double H) { pointerOnAnalysis(S, H); });
  for (TsectionView* sv : views_) {
    connect(sv, &TsectionView::pointerAt, this, [this](double S, double H) {
      if (host())
        host()->showStatus(QStringLiteral("S=") + qs(fmtNum(20, 4, S)) + QStringLiteral("  H=") +
                           qs(fmtNum(20, 4, H)));
    });
  }
  return w;
}

QWidget* Ttpmainform::buildScatterPage() {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  auto* h = new QHBoxLayout;
  h->addWidget(addButton(QStringLiteral("散点分析"), {}, [this] {
    Table::UpdateGuard guard(dm_.ADO_scattered);
    dm_.ADO_scattered.emptyTable();
    for (const TsurveyPoint& p : readSurveyRows(dm_.ADO_surveyProfile))
      dm_.ADO_scattered.appendStoredRow(
          {Value(static_cast<std::int64_t>(p.num)), Value(p.X), Value(p.Y), Value(p.H)});
    scatteredQuery();
  }));
  h->addWidget(addButton(QStringLiteral("查询"), {}, [this] { scatteredQuery(); }));
  h->addWidget(addButton(QStringLiteral("取用超欠值"),
                         QStringLiteral("取用这里的计算结果作为分析结果"),
                         [this] { takeScattered(); }));
  h->addStretch(1);
  v->addLayout(h);
  v->addWidget(makeGrid(dm_.ADO_scattered, QString::fromUtf8(kPageScatter)), 1);
  return w;
}

void Ttpmainform::say(const QString& line, bool failed) {
  if (host()) host()->showinfo(line, failed ? Qt::red : Qt::black, failed);
}

void Ttpmainform::changed() {
  if (contentSaved) putSavingStatus(savingName, QString::fromUtf8(kTpCaption), false);
}

QString Ttpmainform::workFolder() const {
  const QString typed = edits_.value(QStringLiteral("默认路径:"))
                            ? edits_.value(QStringLiteral("默认路径:"))->text().trimmed()
                            : QString();
  if (!typed.isEmpty()) return typed;
  if (!savingName.isEmpty()) return QFileInfo(savingName).absolutePath();
  return QDir::currentPath();
}

void Ttpmainform::listFiles() {
  files_->clear();
  const QString page = pages_->tabText(pages_->currentIndex());
  QStringList filter{QStringLiteral("*.*")};
  if (page == QString::fromUtf8(kPageEdit)) filter = {QStringLiteral("*.svy")};
  if (page == QString::fromUtf8(kPageAnalyse))
    filter = {QStringLiteral("*.svy"), QStringLiteral("*.jpg")};
  if (page == QString::fromUtf8(kPageDesign))
    filter = {QStringLiteral("*.des"), QStringLiteral("*.dsg")};
  QDir dir(workFolder());
  dir.setNameFilters(filter);
  files_->addItems(dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
}

TanalyseOptions Ttpmainform::analyseOptions() const {
  TanalyseOptions o;
  o.independent = checks_.value(QStringLiteral("独立断面"))->isChecked();
  o.autoClockWise = checks_.value(QStringLiteral("自动转为顺时针方向"))->isChecked();
  o.firstLastPointToNearestLine = checks_.value(QStringLiteral("首末点按就近设计线"))->isChecked();
  o.directDesign = checks_.value(QStringLiteral("直接使用"))->isChecked();
  return o;
}

TtpOutputOptions Ttpmainform::outputOptions() const {
  TtpOutputOptions o;
  auto number = [this](const char* box, double def) {
    return boxNumber(edits_.value(QString::fromUtf8(box))).value_or(def);
  };
  o.outputTitle = edits_.value(QStringLiteral("标题"))->text().toStdString();
  o.eachOnes = static_cast<int>(number("每行列数", 10));
  o.rowSpace = number("行间间距", -20);
  o.columnSpace = number("列间间距", 20);
  o.seperate = static_cast<int>(number("注记密度", 3));
  o.groupType = checks_.value(QStringLiteral("按行排列"))->isChecked();
  o.drawBorderline = checks_.value(QStringLiteral("绘制图框"))->isChecked();
  o.markCqArea = checks_.value(QStringLiteral("超欠挖面积,"))->isChecked();
  o.SurveyGroup = edits_.value(QStringLiteral("测量单位:"))->text().toStdString();
  o.Surveyors = edits_.value(QStringLiteral("测量人员:"))->text().toStdString();
  o.SurveyDate = edits_.value(QStringLiteral("测量时间:"))->text().toStdString();
  o.borderWidth = number("宽:", 0);
  o.borderHeight = number("高:", 0);
  o.borderLeftBand = number("左空:", 1);
  o.borderTopBand = number("上空:", 1);
  o.titleFontsize = number("标题字高", 0.3);
  o.cqFontsize = number("超欠值字高", 0.18);
  o.chainageFontsize = number("里程字高", 0.2);
  o.cqAreaFontsize = number("面积字高", 0.2);
  o.cqSurveyGroupFontsize = number("单位字高", 0.2);
  o.cqSurveyorFontsize = number("人员字高", 0.2);
  o.cqSurveyDateFontsize = number("时间字高", 0.2);
  o.designLinetypeCAD = combos_.value(QStringLiteral("设计线CAD线型"))->currentText().toStdString();
  o.surveyLinetypeCAD = combos_.value(QStringLiteral("实测线CAD线型"))->currentText().toStdString();
  o.designLineColor = combos_.value(QStringLiteral("设计线颜色"))->currentIndex() + 1;
  o.surveyLineColor = combos_.value(QStringLiteral("实测线颜色"))->currentIndex() + 1;
  o.lineTypeFile = lineTypeLines_;
  return o;
}

void Ttpmainform::readOptions() {
  if (!host()) return;
  auto& s = host()->settings();
  const QString group = QStringLiteral("TP/options");
  for (const ToptionKey& k : kOptionKeys) {
    const QString name = QString::fromUtf8(k.name), box = QString::fromUtf8(k.box);
    if (!s.contains(group, name)) continue;
    const QVariant v = s.value(group, name);
    switch (k.kind) {
      case TboxKind::edit: edits_[box]->setText(v.toString()); break;
      case TboxKind::check: checks_[box]->setChecked(v.toBool()); break;
      case TboxKind::combo: {
        // A position beyond the list (names of a line-type file not loaded now) keeps the
        // default.
        double pos = -1;
        if (tryTxtToFloat(v.toString().trimmed().toStdString(), pos) && pos >= 0 &&
            pos < combos_[box]->count() && pos == std::floor(pos))
          combos_[box]->setCurrentIndex(static_cast<int>(pos));
        break;
      }
    }
  }
}

TpictureStyle Ttpmainform::pictureStyle() const {
  static const Qt::PenStyle pens[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                      Qt::DashDotDotLine};
  static const QColor colours[] = {Qt::red,  Qt::yellow,  Qt::green, Qt::cyan,
                                   Qt::blue, Qt::magenta, Qt::black};
  TpictureStyle st;
  auto pen = [&](const char* box, Qt::PenStyle def) {
    const int i = combos_.value(QString::fromUtf8(box))->currentIndex();
    return i >= 0 && i < 5 ? pens[i] : def;
  };
  auto colour = [&](const char* box, QColor def) {
    const int i = combos_.value(QString::fromUtf8(box))->currentIndex();
    return i >= 0 && i < 7 ? colours[i] : def;
  };
  st.design = pen("设计线线型", st.design);
  st.survey = pen("实测线线型", st.survey);
  st.designColour = colour("设计线颜色", st.designColour);
  st.surveyColour = colour("实测线颜色", st.surveyColour);
  return st;
}

void Ttpmainform::applyPictureStyle() {
  const TpictureStyle st = pictureStyle();
  for (TsectionView* v : views_) v->setStyle(st);
}

void Ttpmainform::saveOptions() {
  if (!host()) return;
  auto& s = host()->settings();
  const QString group = QStringLiteral("TP/options");
  for (const ToptionKey& k : kOptionKeys) {
    const QString name = QString::fromUtf8(k.name), box = QString::fromUtf8(k.box);
    switch (k.kind) {
      case TboxKind::edit: s.setValue(group, name, edits_[box]->text()); break;
      case TboxKind::check: s.setValue(group, name, checks_[box]->isChecked()); break;
      case TboxKind::combo:
        s.setValue(group, name, qs(fmtNumTrim(combos_[box]->currentIndex())));
        break;
    }
  }
}

void Ttpmainform::formClosing() { saveOptions(); }

// ---- project ----

void Ttpmainform::initialForm(const QString& fileName) {
  putSavingStatus(fileName, QString::fromUtf8(kTpCaption), true);
  if (!fileName.isEmpty()) openPrjFile(fileName);
  listFiles();
}

bool Ttpmainform::openPrjFile(const QString& fileName) {
  try {
    dm_.openProject(fileName.toStdString());
  } catch (const std::exception& e) {
    say(QString::fromUtf8(kOpenProjectFailed) + qs(e.what()), true);
    return false;
  }
  putSavingStatus(fileName, QString::fromUtf8(kTpCaption), true);
  dm_.despath = workFolder().toStdString();
  roadLabel_->setText(dm_.ado_elm.storedRowCount() > 1
                          ? QStringLiteral("线路元素 %1 个").arg(dm_.ado_elm.storedRowCount())
                          : QString());
  refreshDesign();
  // The project's measured sections, when a section text of its name lies beside it: shown on
  // the page "浏览", the first section analysed on the page "分析".
  const QFileInfo fi(fileName);
  const QString text = fi.absoluteDir().filePath(fi.completeBaseName() + QStringLiteral(".txt"));
  if (QFileInfo::exists(text)) {
    loadBrowseText(text);
    std::vector<std::string> lines;
    for (const QString& l : browse_->toPlainText().split(QLatin1Char('\n')))
      lines.push_back(l.toStdString());
    const auto blocks = splitSections(lines);
    if (!blocks.empty()) {
      TinputErrors errors;
      const TsectionText s = readSectionText(lines, blocks.front(), false, errors);
      const TsectionResult r = dm_.analyseSection(s, analyseOptions());
      if (r.compared) {
        showSection(r);
        pages_->setCurrentIndex(4);
      } else {
        say(qs(r.message), true);
      }
    }
  }
  listFiles();
  return true;
}

void Ttpmainform::saveContent(const QString& fileName) {
  try {
    const std::string path = dm_.saveProject(fileName.toStdString());
    putSavingStatus(qs(path), QString::fromUtf8(kTpCaption), true);
    listFiles();
  } catch (const std::exception& e) {
    say(qs(e.what()), true);
  }
}

void Ttpmainform::saveContentAs() {
  const QString f = saveName(QStringLiteral("保存隧道断面项目"), QStringLiteral(".tp"));
  if (!f.isEmpty()) saveContent(f);
}

bool Ttpmainform::loadRoad(const QString& file) {
  try {
    dm_.loadRoad(file.toStdString());
  } catch (const std::exception& e) {
    dm_.ado_elm.emptyTable();
    dm_.ADO_i.emptyTable();
    dm_.ADO_CHNdef.emptyTable();
    roadLabel_->setText(QStringLiteral("载入错误!"));
    say(qs(e.what()), true);
    return false;
  }
  roadFile_ = file;
  roadLabel_->setText(file);
  changed();
  return true;
}

void Ttpmainform::loadBrowseText(const QString& file) {
  try {
    std::string text;
    for (const std::string& l : readTextLines(file.toStdString())) text += l + "\n";
    browse_->setPlainText(qs(text));
    browse_->setToolTip(QStringLiteral("实测断面数据:") + file);
  } catch (const std::exception& e) {
    say(qs(e.what()), true);
  }
}

void Ttpmainform::openFileOfList(const QString& file) {
  const QString page = pages_->tabText(pages_->currentIndex());
  const QString ext = QFileInfo(file).suffix().toUpper();
  try {
    if (page == QString::fromUtf8(kPageDesign)) {
      if (ext == QStringLiteral("DSG")) {
        loadTableFile(file.toStdString(), dm_.ADO_g);
      } else {
        loadTableFile(file.toStdString(), dm_.ADO_designprofile);
        refreshDesign();
      }
      changed();
    } else if (page == QString::fromUtf8(kPageEdit) || page == QString::fromUtf8(kPageAnalyse)) {
      Table& target = page == QString::fromUtf8(kPageEdit) ? dm_.ADO_surveyProfile : dm_.ADO_SCal;
      if (ext == QStringLiteral("JPG")) {
        loadJpgFile(file.toStdString(), target);
      } else if (ext == QStringLiteral("SVY")) {
        loadTableFile(file.toStdString(), target);
      } else {
        say(QStringLiteral("请选择\".SVY\"或KVT保存的\".JPG\"格式的文件."), true);
        return;
      }
      const QString name = QFileInfo(file).completeBaseName();
      if (page == QString::fromUtf8(kPageEdit)) {
        edits_[QStringLiteral("里程")]->setText(name);
        views_[QString::fromUtf8(kPageEdit)]->setPicture({readSurveyRows(target), {}, false, 0});
      } else {
        edits_[QStringLiteral("断面里程")]->setText(name);
        // The name is the printed chainage (chain name ignored); its design elevation.
        const auto c = dm_.chainageIner(name.toStdString(), true);
        const auto h = c ? dm_.queryRoadHeight(*c) : std::nullopt;
        edits_[QStringLiteral("设计标高")]->setText(h ? qs(fmtNum(20, 4, *h)) : QString());
        current_ = TsectionResult{};
        compareProfile();
      }
    } else {
      loadBrowseText(file);
    }
  } catch (const std::exception& e) {
    say(QString::fromUtf8(kWrongFormat) + QStringLiteral(" ") + qs(e.what()), true);
  }
}

QString Ttpmainform::openName(const QString& title, const QString& ext) {
  if (host()) return host()->getOpenFilename(title, workFolder(), ext);
  return QFileDialog::getOpenFileName(this, title, workFolder());
}

QString Ttpmainform::saveName(const QString& title, const QString& ext) {
  if (host()) return host()->getSaveFilename(title, workFolder(), ext);
  return QFileDialog::getSaveFileName(this, title, workFolder());
}

void Ttpmainform::showEdited() {
  views_[QString::fromUtf8(kPageEdit)]->setPicture(
      {readSurveyRows(dm_.ADO_surveyProfile), {}, false, 0});
}

std::optional<double> Ttpmainform::editedChainage() const {
  return dm_.chainageIner(edits_.value(QStringLiteral("里程"))->text().trimmed().toStdString());
}

bool Ttpmainform::importText(const QString& file) {
  std::vector<std::string> lines;
  try {
    lines = readTextLines(file.toStdString());
  } catch (const std::exception& e) {
    say(qs(e.what()), true);
    return false;
  }
  const auto blocks = splitSections(lines);
  if (blocks.empty()) {
    say(file + QStringLiteral(": 没有实测断面数据"), true);
    return false;
  }
  TinputErrors errors;
  const TsectionText s = readSectionText(lines, blocks.front(), false, errors);
  setInputFile(errors, file.toStdString());
  for (const TinputError& e : errors) say(qs(inputErrorText(e)), true);
  writeSurveyRows(dm_.ADO_surveyProfile, s.points);
  auto opt = [](const std::optional<double>& v) { return v ? qs(fmtNum(20, 4, *v)) : QString(); };
  if (stationByChainage_) toggleStationMode();
  edits_[QStringLiteral("测站1")]->setText(opt(s.stationX));
  edits_[QStringLiteral("测站2")]->setText(opt(s.stationY));
  edits_[QStringLiteral("测站H")]->setText(opt(s.stationH));
  edits_[QStringLiteral("里程")]->setText(qs(s.chainageText));
  showEdited();
  return true;
}

bool Ttpmainform::exportText(const QString& file) {
  TsectionText s;
  s.points = readSurveyRows(dm_.ADO_surveyProfile);
  if (!stationByChainage_) {
    s.stationX = boxNumber(edits_[QStringLiteral("测站1")]);
    s.stationY = boxNumber(edits_[QStringLiteral("测站2")]);
  }
  s.stationH = boxNumber(edits_[QStringLiteral("测站H")]);
  s.chainageText = edits_[QStringLiteral("里程")]->text().trimmed().toStdString();
  std::string text;
  for (const std::string& l : writeSectionText(s)) text += l + "\r\n";
  try {
    writeFileReplacing(file.toStdString(), text);
  } catch (const std::exception& e) {
    say(qs(e.what()), true);
    return false;
  }
  return true;
}

bool Ttpmainform::appendSvy(const QString& file) {
  TsurveyPoints more;
  try {
    more = loadSvyFile(file.toStdString());
  } catch (const std::exception& e) {
    say(QString::fromUtf8(kWrongFormat) + QStringLiteral(" ") + qs(e.what()), true);
    return false;
  }
  TsurveyPoints pts = readSurveyRows(dm_.ADO_surveyProfile);
  int n = pts.empty() ? 0 : pts.back().num;
  for (TsurveyPoint p : more) {
    p.num = ++n;
    pts.push_back(p);
  }
  writeSurveyRows(dm_.ADO_surveyProfile, pts);
  showEdited();
  return true;
}

bool Ttpmainform::savePicture(const QString& file) {
  // The extension is always ".jpg": the file is a picture with the section table appended.
  const QFileInfo fi(file);
  const QString path = fi.absoluteDir().filePath(fi.completeBaseName() + QStringLiteral(".jpg"));
  const TsurveyPoints pts = readSurveyRows(dm_.ADO_surveyProfile);
  const int size = std::clamp(
      static_cast<int>(boxNumber(edits_[QStringLiteral("图形尺寸：")]).value_or(100)), 16, 2000);
  const QImage img = sectionImage({pts, {}, false, 0, 0}, size, size, pictureStyle());
  QByteArray jpeg;
  QBuffer buf(&jpeg);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "JPG");
  Table t = makeSurveyTable();
  writeSurveyRows(t, pts);
  try {
    saveJpgFile(path.toStdString(),
                std::string_view(jpeg.constData(), static_cast<std::size_t>(jpeg.size())), t);
  } catch (const std::exception& e) {
    say(qs(e.what()), true);
    return false;
  }
  listFiles();
  return true;
}

bool Ttpmainform::saveSvy(const QString& file) {
  try {
    saveSvyFile(file.toStdString(), readSurveyRows(dm_.ADO_surveyProfile), editedChainage());
  } catch (const std::exception& e) {
    say(qs(e.what()), true);
    return false;
  }
  listFiles();
  return true;
}

void Ttpmainform::toggleStationMode() {
  stationByChainage_ = !stationByChainage_;
  buttons_[QStringLiteral("里程+偏距方式")]->setText(
      stationByChainage_ ? QStringLiteral("XYH方式") : QStringLiteral("里程+偏距方式"));
  auto* l1 = findChild<QLabel*>(QStringLiteral("测站1"));
  auto* l2 = findChild<QLabel*>(QStringLiteral("测站2"));
  if (l1) l1->setText(stationByChainage_ ? QStringLiteral("里程") : QStringLiteral("X"));
  if (l2) l2->setText(stationByChainage_ ? QStringLiteral("偏距") : QStringLiteral("Y"));
}

void Ttpmainform::sortEdited() {
  const auto h = boxNumber(edits_[QStringLiteral("测站H")]);
  std::optional<double> s;
  if (stationByChainage_) {
    s = boxNumber(edits_[QStringLiteral("测站2")]);
  } else {
    const auto x = boxNumber(edits_[QStringLiteral("测站1")]);
    const auto y = boxNumber(edits_[QStringLiteral("测站2")]);
    if (x && y) {
      if (const auto st = chainReverse(dm_.elmRows(), coor_2{*x, *y})) s = st->signedOffset();
    }
  }
  if (!h || !s) {
    say(QStringLiteral("测站坐标不全或不在线路上"), true);
    return;
  }
  TsurveyPoints pts = readSurveyRows(dm_.ADO_surveyProfile);
  sortByStationAngle(pts, *h, *s);
  writeSurveyRows(dm_.ADO_surveyProfile, pts);
  showEdited();
}

void Ttpmainform::queryDown() {
  const auto c = editedChainage();
  const auto e = boxNumber(edits_[QStringLiteral("中线偏距")]);
  if (!c) {
    say(QStringLiteral("里程不在线路的断链表内"), true);
    return;
  }
  const auto p = dm_.queryRoadCoor(*c, e.value_or(0.0));
  if (!p) return;
  edits_[QStringLiteral("查询X")]->setText(qs(fmtNum(20, 4, p->x)));
  edits_[QStringLiteral("查询Y")]->setText(qs(fmtNum(20, 4, p->y)));
}

void Ttpmainform::queryUp() {
  const auto x = boxNumber(edits_[QStringLiteral("查询X")]);
  const auto y = boxNumber(edits_[QStringLiteral("查询Y")]);
  if (!x || !y) return;
  const auto st = chainReverse(dm_.elmRows(), coor_2{*x, *y});
  if (!st) {
    say(QStringLiteral("该点不在线路上"), true);
    return;
  }
  edits_[QStringLiteral("里程")]->setText(
      qs(dm_.chainageOuter(st->chainage).value_or(std::string())));
  edits_[QStringLiteral("中线偏距")]->setText(qs(fmtNum(20, 3, st->signedOffset())));
}

// ---- sections ----

void Ttpmainform::showSection(const TsectionResult& r) {
  current_ = r;
  dm_.showResult(r);
  edits_[QStringLiteral("断面里程")]->setText(qs(r.name == "*" ? r.printed : r.name));
  edits_[QStringLiteral("设计标高")]->setText(r.elevation ? qs(fmtNum(20, 4, *r.elevation))
                                                          : QString());
  auto put = [this](const char* box, const QString& t) {
    edits_[QString::fromUtf8(box)]->setText(t);
  };
  put("超挖面积(平米)", r.areas.computed ? qs(fmtNum(20, 4, r.areas.over)) : QString());
  put("欠挖面积(平米)", r.areas.computed ? qs(fmtNum(20, 4, r.areas.under)) : QString());
  put("最大超挖(m)", qs(fmtNum(20, 3, r.values.maxOver)));
  put("最大欠挖(m)", qs(fmtNum(20, 3, r.values.maxUnder)));
  put("平均超挖(m)", qs(fmtNum(20, 3, r.values.meanOver)));
  put("平均欠挖(m)", qs(fmtNum(20, 3, r.values.meanUnder)));
  views_[QString::fromUtf8(kPageAnalyse)]->setPicture(pictureOf(r));
  if (!r.designFile.empty()) say(QStringLiteral("设计断面:") + qs(r.designFile));
}

void Ttpmainform::analyseEdited() {
  // The edited section, already in the section plane, at the chainage of its box.
  const TsurveyPoints pts = readSurveyRows(dm_.ADO_surveyProfile);
  if (pts.empty()) return;
  const std::string name = edits_[QStringLiteral("里程")]->text().trimmed().toStdString();
  TanalyseOptions opt = analyseOptions();
  if (checks_[QStringLiteral("指定设计断面")]->isChecked())
    opt.chosenDesign = chosenDesign_.toStdString();
  const TsectionResult r = dm_.compareProfile(pts, name, std::nullopt, opt);
  if (!r.compared) {
    say(qs(r.message), true);
    return;
  }
  showSection(r);
  pages_->setCurrentIndex(4);
}

void Ttpmainform::compareProfile() {
  // The section under analysis with the elevation of "设计标高".
  TsurveyPoints pts = readSurveyRows(dm_.ADO_SCal);
  if (pts.empty()) return;
  // X and Y of the grid hold the analysis' element and direction: the section's own points
  // keep their coordinates when they are the ones shown.
  if (current_.points.size() == pts.size()) pts = current_.points;
  // "指定设计断面": the file chosen under "可选设计断面" instead of the range table.
  TanalyseOptions opt = analyseOptions();
  if (checks_[QStringLiteral("指定设计断面")]->isChecked())
    opt.chosenDesign = chosenDesign_.toStdString();
  const TsectionResult r =
      dm_.compareProfile(pts, edits_[QStringLiteral("断面里程")]->text().trimmed().toStdString(),
                         boxNumber(edits_[QStringLiteral("设计标高")]), opt);
  if (!r.compared) {
    say(qs(r.message), true);
    return;
  }
  showSection(r);
}

void Ttpmainform::threeDToTwoD() {
  TsurveyPoints pts = readSurveyRows(dm_.ADO_surveyProfile);
  if (pts.empty()) return;
  const bool atStation = checks_[QStringLiteral("测站点为断面中心")]->isChecked();
  // The station as a plane point (no result when its boxes are not complete).
  auto stationPoint = [this]() -> std::optional<coor_2> {
    const auto a = boxNumber(edits_[QStringLiteral("测站1")]);
    const auto b = boxNumber(edits_[QStringLiteral("测站2")]);
    if (!a || !b) return std::nullopt;
    if (!stationByChainage_) return coor_2{*a, *b};
    const auto p = dm_.queryRoadCoor(*a, *b);
    if (!p) return std::nullopt;
    return coor_2{p->x, p->y};
  };
  std::optional<TsectionRef> ref;
  if (checks_[QStringLiteral("独立断面 ")]->isChecked()) {
    ref = independentReference(pts);
    if (ref && atStation) {
      const auto st = stationPoint();
      if (!st) {
        say(QStringLiteral("测站坐标不全"), true);
        return;
      }
      ref->x = st->x;
      ref->y = st->y;
    }
  } else {
    const auto c = editedChainage();
    if (c && dm_.onCentreLine(*c)) {
      if (const auto p = dm_.queryRoadCoor(*c, 0)) ref = TsectionRef{p->x, p->y, p->b};
    }
    if (!ref) {
      // Never computed against a place the section is not at.
      say(QStringLiteral("断面的里程不在线路中线上，未计算"), true);
      return;
    }
    if (atStation) {
      const auto st = stationPoint();
      if (!st) {
        say(QStringLiteral("测站坐标不全"), true);
        return;
      }
      ref->x = st->x;
      ref->y = st->y;
    }
  }
  if (!ref) return;
  sectionToOffsets(pts, *ref);
  writeSurveyRows(dm_.ADO_surveyProfile, pts);
  showEdited();
  changed();
}

void Ttpmainform::reverseEdited() {
  TsurveyPoints pts = readSurveyRows(dm_.ADO_surveyProfile);
  reverseSection(pts, checks_[QStringLiteral("S坐标换符号")]->isChecked());
  writeSurveyRows(dm_.ADO_surveyProfile, pts);
  views_[QString::fromUtf8(kPageEdit)]->setPicture({pts, {}, false, 0});
}

void Ttpmainform::refreshDesign() {
  TdesignRows rows = readDesignRows(dm_.ADO_designprofile);
  buildDesignSection(rows, kNoElevation);
  refreshing_ = true;
  writeDesignRows(dm_.ADO_designprofile, rows);
  refreshing_ = false;
  // The shift recorded in the first row, as two red lines.
  TsectionPicture pic;
  pic.design = rows;
  pic.axes = !rows.empty();
  if (!rows.empty()) {
    pic.elevation = rows.front().R;
    pic.axisS = rows.front().a;
  }
  views_[QString::fromUtf8(kPageDesign)]->setPicture(pic);
}

void Ttpmainform::mirrorDesign() {
  QPushButton* b = buttons_[QStringLiteral("左侧对称")];
  if (mirrored_) {  // "取消对称"
    writeDesignRows(dm_.ADO_designprofile, rightHalf_);
    mirrored_ = false;
    b->setText(QStringLiteral("左侧对称"));
    buttons_[QStringLiteral("确定")]->hide();
    refreshDesign();
    return;
  }
  rightHalf_ = readDesignRows(dm_.ADO_designprofile);
  if (rightHalf_.size() < 2) return;
  writeDesignRows(dm_.ADO_designprofile, mirrorDesignSection(rightHalf_));
  mirrored_ = true;
  b->setText(QStringLiteral("取消对称"));
  buttons_[QStringLiteral("确定")]->show();
  refreshDesign();
  changed();
}

void Ttpmainform::acceptMirror() {
  mirrored_ = false;
  buttons_[QStringLiteral("左侧对称")]->setText(QStringLiteral("左侧对称"));
  buttons_[QStringLiteral("确定")]->hide();
}

void Ttpmainform::decomposeSurvey() {
  std::vector<std::string> lines;
  for (const QString& l : browse_->toPlainText().split(QLatin1Char('\n')))
    lines.push_back(l.toStdString());
  TinputErrors errors;
  const TanalyseOptions opt = analyseOptions();
  const auto results = dm_.decomposeSurvey(lines, opt, errors);
  for (const TinputError& e : errors) say(qs(inputErrorText(e)), true);
  for (const TsectionResult& r : results) {
    if (!r.compared) {
      // Unplaced sections are marked in red and skipped, never computed at a wrong place.
      say(qs(r.message), true);
      continue;
    }
    addIcon(r);
  }
  listFiles();
}

void Ttpmainform::addIcon(const TsectionResult& r) {
  const int size = std::clamp(
      static_cast<int>(boxNumber(edits_[QStringLiteral("图形尺寸：")]).value_or(100)), 16, 2000);
  const QImage img = sectionImage(pictureOf(r), size, size, pictureStyle());
  QByteArray jpeg;
  QBuffer buf(&jpeg);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "JPG");
  const std::string caption = r.name == "*" ? r.printed : r.name;
  std::vector<std::string> taken;
  for (const QString& f : iconFiles_) taken.push_back(f.toStdString());
  const std::string file = pictureFileName(workFolder().toStdString(),
                                           r.independent || caption.empty() ? "" : caption, taken);
  Table t = makeSurveyTable();
  writeSurveyRows(t, r.points);
  try {
    saveJpgFile(file, std::string_view(jpeg.constData(), static_cast<std::size_t>(jpeg.size())), t);
  } catch (const std::exception& e) {
    say(qs(e.what()), true);
  }
  auto* it = new QListWidgetItem(QIcon(QPixmap::fromImage(img)), qs(caption), icons_);
  it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
  it->setCheckState(Qt::Checked);
  sections_.push_back(r);
  iconFiles_ << qs(file);
}

QString Ttpmainform::iconFile(int row) const {
  return row >= 0 && row < iconFiles_.size() ? iconFiles_[row] : QString();
}

void Ttpmainform::iconAction(const QString& action, int row) {
  const bool valid = row >= 0 && row < static_cast<int>(sections_.size());
  if (action == QStringLiteral("全选")) {
    bool any = false;
    for (int i = 0; i < icons_->count(); ++i)
      any = any || icons_->item(i)->checkState() != Qt::Checked;
    for (int i = 0; i < icons_->count(); ++i)
      icons_->item(i)->setCheckState(any ? Qt::Checked : Qt::Unchecked);
  } else if (action == QStringLiteral("清除图标")) {
    for (int i = icons_->count() - 1; i >= 0; --i) {
      if (icons_->item(i)->checkState() != Qt::Checked) continue;
      delete icons_->takeItem(i);
      sections_.erase(sections_.begin() + i);
      iconFiles_.removeAt(i);
    }
  } else if (action == QStringLiteral("全部输出到CAD")) {
    std::vector<TsectionResult> out;
    for (int i = 0; i < icons_->count(); ++i)
      if (icons_->item(i)->checkState() == Qt::Checked &&
          sections_[static_cast<std::size_t>(i)].compared)
        out.push_back(sections_[static_cast<std::size_t>(i)]);
    if (!out.empty()) cadOutput(out);
  } else if (!valid) {
    return;
  } else if (action == QStringLiteral("删除图标")) {
    delete icons_->takeItem(row);
    sections_.erase(sections_.begin() + row);
    iconFiles_.removeAt(row);
  } else if (action == QStringLiteral("断面编辑")) {
    const TsectionResult& r = sections_[static_cast<std::size_t>(row)];
    writeSurveyRows(dm_.ADO_surveyProfile, r.points);
    edits_[QStringLiteral("里程")]->setText(icons_->item(row)->text());
    views_[QString::fromUtf8(kPageEdit)]->setPicture({r.points, {}, false, 0});
    pages_->setCurrentIndex(2);
  } else if (action == QStringLiteral("断面分析")) {
    showSection(sections_[static_cast<std::size_t>(row)]);
    pages_->setCurrentIndex(4);
  } else if (action == QStringLiteral("输出到CAD")) {
    showSection(sections_[static_cast<std::size_t>(row)]);
    cadOutput({sections_[static_cast<std::size_t>(row)]});
  }
}

void Ttpmainform::cadOutput(const std::vector<TsectionResult>& sections) {
  if (!host()) return;
  const TDxfDrawing d = sectionsDrawing(sections, outputOptions());
  if (combos_[QStringLiteral("输出到")]->currentIndex() == 1) {
    // "DXF图形交换文件": a file chosen in a save dialog; a cancelled dialog writes nothing.
    const QString f = saveName(QStringLiteral("选择一个文件名"), QStringLiteral(".dxf"));
    if (f.isEmpty()) return;
    try {
      writeFileAtomic(f.toStdString(), d.fileBytes());
      say(QStringLiteral("DXF文件：") + f);
      listFiles();
    } catch (const std::exception& e) {
      say(qs(e.what()), true);
    }
    return;
  }
  // "服务器创建图形": drawn and opened in the CAD program.
  std::string name;
  try {
    const QString dir = host()->tempPath().isEmpty() ? QDir::tempPath() : host()->tempPath();
    name = createTempFile(dir.toStdString(), "~", "dxf");
  } catch (const std::exception& e) {
    say(qs(e.what()), true);
    return;
  }
  host()->addTempFile(qs(name));
  std::string error;
  if (sink_->showDrawing(d, name, error))
    say(QStringLiteral("DXF文件：") + qs(name));
  else
    say(QStringLiteral("CAD绘图没有完成：") + qs(error), true);
}

bool Ttpmainform::cadOutputPage(const QString& page) {
  TsectionResult r;
  if (page == QString::fromUtf8(kPageEdit)) {
    r.points = readSurveyRows(dm_.ADO_surveyProfile);
    r.name = edits_[QStringLiteral("里程")]->text().trimmed().toStdString();
    if (r.points.empty()) return false;
  } else if (page == QString::fromUtf8(kPageDesign)) {
    r.design = readDesignRows(dm_.ADO_designprofile);
    buildDesignSection(r.design, kNoElevation);
    if (r.design.size() < 2) return false;
  } else {
    if (!current_.compared) return false;
    r = current_;
  }
  cadOutput({r});
  return true;
}

void Ttpmainform::listDesignChoices() {
  designChoices_->clear();
  QDir dir(workFolder());
  dir.setNameFilters({QStringLiteral("*.des")});
  designChoices_->addItems(dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
}

bool Ttpmainform::chooseDesign(const QString& file) {
  const auto rows = dm_.designFromFile(file.toStdString());
  if (!rows) {
    chosenDesign_.clear();
    say(QString::fromUtf8(kWrongFormat) + QStringLiteral(" ") + file, true);
    return false;
  }
  chosenDesign_ = file;
  writeDesignRows(dm_.ADO_DCal, *rows);
  say(QStringLiteral("设计断面:") + file);
  if (!readSurveyRows(dm_.ADO_SCal).empty()) compareProfile();
  return true;
}

bool Ttpmainform::loadLineTypes(const QString& file) {
  QString path = file;
  if (path.isEmpty()) {
    say(QStringLiteral("自动寻找AutoCAD线型文件。"));
    path = findCadLineTypeFile();
  }
  std::vector<std::string> lines;
  if (!path.isEmpty()) {
    try {
      lines = readTextLines(path.toStdString());
    } catch (const std::exception& e) {
      say(qs(e.what()), true);
      return false;
    }
  }
  const std::vector<std::string> names = lineTypeNames(lines);
  if (names.empty()) {
    say(QString::fromUtf8(kNoLineTypes), true);
    return false;
  }
  for (const char* box : {"设计线CAD线型", "实测线CAD线型"}) {
    QComboBox* c = combos_[QString::fromUtf8(box)];
    for (const std::string& n : names)
      if (c->findText(qs(n)) < 0) c->addItem(qs(n));
  }
  lineTypeLines_ = lines;
  lineTypeLabel_->setText(path);
  lineTypeLabel_->setToolTip(QStringLiteral("当前AutoCAD线型文件：") + path);
  return true;
}

void Ttpmainform::scatteredQuery() {
  Table& t = dm_.ADO_scattered;
  const int fX = t.fieldIndex("X"), fY = t.fieldIndex("Y"), fH = t.fieldIndex("H"),
            fs = t.fieldIndex("s"), fchn = t.fieldIndex("chn"), fa = t.fieldIndex("a");
  Table::UpdateGuard guard(t);
  for (int i = 0; i < t.storedRowCount(); ++i) {
    double x = 0, y = 0, h = 0;
    if (!tryTxtToFloat(valueToText(t.storedValue(i, fX)), x) ||
        !tryTxtToFloat(valueToText(t.storedValue(i, fY)), y) ||
        !tryTxtToFloat(valueToText(t.storedValue(i, fH)), h))
      continue;
    const auto st = chainReverse(dm_.elmRows(), coor_2{x, y});
    if (!st) {
      t.setStoredValue(i, fchn, Value(std::string("不在线路上")));
      continue;
    }
    const auto ref = dm_.queryRoadCoor(st->chainage, 0);
    const auto elev = dm_.queryRoadHeight(st->chainage);
    auto design = dm_.designFor(st->chainage, analyseOptions().directDesign);
    if (!ref || !elev || !design) continue;
    TsurveyPoints one(1);
    one[0].X = x;
    one[0].Y = y;
    one[0].H = h;
    sectionToOffsets(one, {ref->x, ref->y, ref->b});
    buildDesignSection(*design, *elev);
    const auto n = nearestDesignElement(*design, {h, one[0].S});
    t.setStoredValue(i, fs, Value(roundTo(3, one[0].S)));
    t.setStoredValue(i, fchn, Value(dm_.chainageOuter(st->chainage).value_or(std::string())));
    if (n) t.setStoredValue(i, fa, Value(roundTo(3, n->value)));
  }
}

void Ttpmainform::takeScattered() {
  TsurveyPoints pts;
  const Table& t = dm_.ADO_scattered;
  for (int i = 0; i < t.storedRowCount(); ++i) {
    TsurveyPoint p;
    p.num = i + 1;
    double v = 0;
    if (tryTxtToFloat(valueToText(t.storedValue(i, t.fieldIndex("H"))), v)) p.H = v;
    if (tryTxtToFloat(valueToText(t.storedValue(i, t.fieldIndex("s"))), v)) p.S = v;
    if (tryTxtToFloat(valueToText(t.storedValue(i, t.fieldIndex("a"))), v)) p.a = v;
    pts.push_back(p);
  }
  writeSurveyRows(dm_.ADO_SCal, pts);
}

kvt::shell::TCommandTable Ttpmainform::commands() {
  kvt::shell::TCommandTable t;
  t.add({.id = QStringLiteral("proc.adjust"), .caption = QStringLiteral("处理"), .handler = [this] {
           compareProfile();
         }});
  // The drawing output of the page in use: the edited section, the design section or the
  // analysed section.
  t.add({.id = QStringLiteral("proc.cadOut"),
         .caption = QStringLiteral("导出图形"),
         .enabledWhen =
             [this] {
               const QString page = pages_->tabText(pages_->currentIndex());
               return current_.compared || page == QString::fromUtf8(kPageEdit) ||
                      page == QString::fromUtf8(kPageDesign);
             },
         .handler = [this] { cadOutputPage(pages_->tabText(pages_->currentIndex())); }});
  return t;
}

}  // namespace kvt::tunnel
