/*
 * The map window holds a drawing (map_) built from text-graphics lines, plus the point, element
 * and chain-break tables filled from it. It also has a picture that paints and measures the
 * drawing, side pages for display, export and structure layouts, and a command line that drafts
 * new lines. Lines come from a .tm file, from newData or appendDatas, or from the drafter; they go
 * into map_, then into the tables, and the picture is fitted or repainted. Each edit of the
 * drawing sets contentSaved to false. Chainage work goes through centreLine_, and output goes to
 * DXF, a CAD program, GPX or ovi files, or web map pages.
 */
#include "graphics/ui/map_form.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "foundations/angles.h"
#include "graphics/cad_map.h"
#include "graphics/web_map.h"
#include "graphics/ui/font_sample.h"
#include "graphics/ui/map_layout_pages.h"
#include "graphics/ui/map_picture.h"
#include "graphics/ui/web_map_form.h"
#include "shell/module_kinds.h"
#include "shell/ui/module_host.h"
#include "table/table_exchange.h"
#include "shell/ui/project_save.h"
#include "shell/ui/settings.h"
#include "shell/ui/table_grid.h"
#include "shell/ui/widget_kit.h"
#include "storage/table_xml.h"

namespace kvt::graphics {

namespace {

const QString kCaption = QStringLiteral("图");

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString num(int decimals, double v) { return qs(fmtNum(1, decimals, v)); }

std::vector<std::string> toStd(const QStringList& lines) {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(lines.size()));
  for (const QString& l : lines) out.push_back(l.toStdString());
  return out;
}

}  // namespace

TveyermapFrm::TveyermapFrm(kvt::shell::TModuleHost* main,
                           std::shared_ptr<const TMapCentreLine> centreLine, QWidget* parent)
    : TVeyerForm(main, parent),
      centreLine_(centreLine ? std::move(centreLine) : std::make_shared<const TMapCentreLine>()),
      ADO_p(makePointTable()),
      ado_elm(centreLine_->makeElementTable()),
      ADO_CHNdef(centreLine_->makeChainBreakTable()) {
  setWindowTitle(kCaption);
  clock_.start();
  // The sink starts with the CAD program named in the options at construction; out2DXF sets it
  // again before each output.
  sink_ = std::make_unique<TDxfCadSink>(cadProgram().toStdString());

  auto* split = new QSplitter(Qt::Horizontal, this);
  pages_ = new QTabWidget(split);
  pages_->addTab(showPage(), QStringLiteral("显示"));
  pointGrid_ = new kvt::shell::TDBGrid(pages_);
  pointGrid_->setTable(&ADO_p);
  pages_->addTab(pointGrid_, QStringLiteral("点位"));
  auto* elmPage = new QWidget(pages_);
  auto* elmLay = new QVBoxLayout(elmPage);
  auto* loadBreaks = kvt::shell::TWidgetKit(this).button(QStringLiteral("map.loadBreaks"), elmPage);
  elementGrid_ = new kvt::shell::TDBGrid(elmPage);
  elementGrid_->setTable(&ado_elm);
  elmLay->addWidget(loadBreaks, 0, Qt::AlignLeft);
  elmLay->addWidget(elementGrid_);
  pages_->addTab(elmPage, QStringLiteral("中线"));
  // Adds the culvert, cap and pile pages after the three tabs above.
  layoutPages();

  auto* right = new QWidget(split);
  auto* rlay = new QVBoxLayout(right);
  rlay->setContentsMargins(0, 0, 0, 0);
  picture_ = new TMapPicture(map_, right);
  picture_->measure = &measure_;
  // The zoom step comes from the options when there is a host; otherwise the picture keeps its own
  // default.
  if (main) picture_->stepPercent = main->options().ScrMapScale;
  scaleLabel_ = new QLabel(right);
  scaleLabel_->setTextFormat(Qt::PlainText);
  rlay->addWidget(picture_, 1);
  rlay->addWidget(scaleLabel_);
  rlay->addWidget(commandPanel(right));
  split->addWidget(pages_);
  split->addWidget(right);
  split->setStretchFactor(1, 1);
  split->setSizes({260, 800});
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(split);

  connect(picture_, &TMapPicture::scaleChanged, this, &TveyermapFrm::updateScaleLabel);
  connect(picture_, &TMapPicture::problems, this, [this](const QStringList& lines) {
    if (host()) host()->showinfo(lines, Qt::red);
  });
  connect(picture_, &TMapPicture::cursorMoved, this, [this](double x, double y) {
    // While tracking is on, every cursor move recomputes each point's distance to the cursor
    // (trackNearest).
    if (track_->isChecked()) trackNearest(x, y);
    picture_->setToolTip(cursorHint(x, y));
  });
  connect(picture_, &TMapPicture::clicked, this, [this](double x, double y) {
    if (measure_.mode() != TMapMeasure::none) measurePoint(x, y);
  });
  connect(picture_, &TMapPicture::keyTaken, this, &TveyermapFrm::pictureKey);
  // The auto-locate box is usable only while tracking is on. It starts disabled because track_
  // starts unchecked.
  connect(track_, &QCheckBox::toggled, autoLocate_, &QCheckBox::setEnabled);
  autoLocate_->setEnabled(false);
  // true means whole metres, the same as after a fit.
  updateScaleLabel(true);
}

TveyermapFrm::~TveyermapFrm() = default;

QWidget* TveyermapFrm::showPage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* page = new QWidget(this);
  auto* v = new QVBoxLayout(page);
  track_ = new QCheckBox(QStringLiteral("&R跟踪最近点"), page);
  autoLocate_ = new QCheckBox(QStringLiteral("&P光标自动定位"), page);
  showChainage_ = new QCheckBox(QStringLiteral("显示中线里程位置"), page);
  connect(showChainage_, &QCheckBox::toggled, this, [this](bool on) {
    // Only a drawing with a centre line has chainages.
    if (on && (ado_elm.storedRowCount() == 0 || !centreLine_->givesStations()))
      showChainage_->setChecked(false);
  });
  v->addWidget(track_);
  v->addWidget(autoLocate_);
  v->addWidget(showChainage_);
  auto* fontRow = new QHBoxLayout;
  fontRow->addWidget(new QLabel(QStringLiteral("字号:"), page));
  // The step is read as text on each press of + or -, so a text that is not a number makes both
  // buttons do nothing.
  fontStep_ = new QLineEdit(QStringLiteral("20"), page);
  fontStep_->setMaximumWidth(60);
  auto* plus = kit.button(QStringLiteral("map.fontLarger"), page);
  auto* minus = kit.button(QStringLiteral("map.fontSmaller"), page);
  plus->setMaximumWidth(32);
  minus->setMaximumWidth(32);
  fontRow->addWidget(fontStep_);
  fontRow->addWidget(plus);
  fontRow->addWidget(minus);
  fontRow->addStretch();
  v->addLayout(fontRow);
  v->addWidget(kit.button(QStringLiteral("proc.draw"), page));
  auto* dxf = kit.button(QStringLiteral("map.dxf"), page);
  toCad_ = new QCheckBox(QStringLiteral("导入到AutoCAD"), page);
  v->addWidget(dxf);
  v->addWidget(toCad_);
  v->addWidget(exportGroup(page));
  v->addStretch();
  return page;
}

int TveyermapFrm::moduleKind() const { return kvt::shell::kindMap; }

bool TveyermapFrm::closesWithoutAsking() const {
  // The option "关闭图形窗口时不提示保存", as it is set when the window closes.
  return host() && host()->options().closeNotNotify;
}

void TveyermapFrm::initialForm(const QString& fileName) {
  // Bound to the file only once it has been read whole (openPrjFile binds it): a file that
  // cannot be read is never written over by a save of this window.
  putSavingStatus(QString(), kCaption, true);
  if (!fileName.isEmpty()) openPrjFile(fileName);
}

void TveyermapFrm::loadLines(const std::vector<std::string>& lines) {
  // false replaces the drawing; appendDatas and the drafter pass true to add to it.
  map_.setMapData(lines, false);
  fillTables();
  picture_->fit();
}

void TveyermapFrm::fillTables() {
  map_.putADOPoint(ADO_p);
  map_.putADOElm(ado_elm);
  // Only a drawing with elements is chained; the chain-break table is passed so the centre line
  // can complete it first.
  if (ado_elm.storedRowCount() > 0) centreLine_->chainElements(ado_elm, ADO_CHNdef);
  fitSidePanel();
}

void TveyermapFrm::fitSidePanel() {
  // The pages are at least as wide as the point grid's columns up to y, so the coordinates
  // are never hidden behind the grid's scroll bar (at most half of a 1280 pixel screen).
  pointGrid_->resizeColumnsToContents();
  // The grid column that shows y, which the width below counts up to.
  const int last = pointGrid_->tableModel()->columnOfField(ADO_p.fieldIndex("y"));
  int needed = pointGrid_->verticalHeader()->sizeHint().width() + 2 * pointGrid_->frameWidth() +
               pointGrid_->verticalScrollBar()->sizeHint().width() + 16;
  for (int c = 0; c <= last; ++c) needed += pointGrid_->columnWidth(c);
  // ... and wide enough for every page's tab.
  const int tabs = std::max(260, pages_->tabBar()->sizeHint().width() + 8);
  // For example, with tabs at 300, a needed width of 480 is used as it is, 900 is capped at 600,
  // and 200 is raised to 300. When tabs exceeds 600, the width is tabs.
  pages_->setMinimumWidth(std::clamp(needed, tabs, std::max(tabs, 600)));
}

bool TveyermapFrm::openPrjFile(const QString& fileName) {
  std::vector<std::string> lines;
  try {
    lines = readTmFile(fileName.toStdString());
  } catch (const std::exception& e) {
    if (host()) host()->showinfo(QString::fromUtf8(kMapOpenFailed) + qs(e.what()), Qt::red, true);
    // A file that cannot be read empties the window rather than leaving an older drawing on show,
    // and the window stays unbound to any file.
    loadLines({});
    return false;
  }
  loadLines(lines);
  putSavingStatus(fileName, kCaption, true);
  return true;
}

void TveyermapFrm::saveContent(const QString& fileName) {
  QString name = fileName;
  // A name without the .tm suffix gets it in the same folder: "plan.txt" is saved as "plan.tm".
  if (QFileInfo(name).suffix().compare(QStringLiteral("tm"), Qt::CaseInsensitive) != 0)
    name = QFileInfo(name).path() + QLatin1Char('/') + QFileInfo(name).completeBaseName() +
           QStringLiteral(".tm");
  try {
    writeTmFile(name.toStdString(), map_.drawCmdTxts);
  } catch (const std::exception& e) {
    if (host()) host()->showinfo(qs(e.what()), Qt::red, true);
    // A failed write returns before putSavingStatus, so the window's file name and saving status
    // stay as they were.
    return;
  }
  putSavingStatus(name, kCaption, true);
}

void TveyermapFrm::saveContentAs() {
  kvt::shell::saveProjectAs(*this, QStringLiteral("保存图形文件"));
}

// Wraps a command so that the picture takes the keyboard focus and repaints after it runs; the
// zoom, fit and measure commands use it.
std::function<void()> TveyermapFrm::onPicture(std::function<void()> act) {
  return [this, act = std::move(act)] {
    act();
    picture_->setFocus();
    picture_->update();
  };
}

kvt::shell::TCommandTable TveyermapFrm::commands() {
  // Read on each press, so a changed option applies at once; the step is 20 when there is no host.
  auto step = [this] { return host() ? host()->options().ScrMapScale : 20.0; };
  return {
      {.id = QStringLiteral("proc.cadOut"),
       .handler =
           [this] {
             QString target;
             if (!chooseCadTarget(target)) return;
             // A drawing file chosen to draw into is never overwritten: the drawing goes to a
             // new file that the CAD program opens beside it.
             if (!target.isEmpty() && host())
               host()->showinfo(QStringLiteral("图形输出到新的DXF文件，未改动所选文件：") + target);
             // An empty name means a new temporary file, which the sink opens in the CAD program.
             out2DXF(QString(), true);
             picture_->setFocus();
             picture_->update();
           }},
      // Also the button "全图显示" of the page "显示".
      {.id = QStringLiteral("proc.draw"),
       .caption = QStringLiteral("全图显示"),
       .handler = onPicture([this] { picture_->fit(); })},
      {.id = QStringLiteral("map.zoomIn"),
       .handler = onPicture([this, step] { picture_->zoom(step()); })},
      {.id = QStringLiteral("map.zoomOut"),
       .handler = onPicture([this, step] { picture_->zoom(-step()); })},
      {.id = QStringLiteral("map.distance"),
       .handler = onPicture([this] { measure_.start(TMapMeasure::distance); })},
      {.id = QStringLiteral("map.angle"),
       .handler = onPicture([this] { measure_.start(TMapMeasure::angle); })},
      // ---- the pages' own buttons ----
      {.id = QStringLiteral("map.fontLarger"),
       .caption = QStringLiteral("+"),
       .handler = [this] { changeFontSize(1); }},
      {.id = QStringLiteral("map.fontSmaller"),
       .caption = QStringLiteral("-"),
       .handler = [this] { changeFontSize(-1); }},
      {.id = QStringLiteral("map.dxf"),
       .caption = QStringLiteral("导出DXF文件"),
       .handler = [this] { exportDxfCommand(); }},
      {.id = QStringLiteral("map.export.gpx"),
       .caption = QStringLiteral("GPX文件"),
       .handler = [this] { exportPoints(TpointExport::gpx); }},
      {.id = QStringLiteral("map.export.ovi"),
       .caption = QStringLiteral("奥维文件"),
       .handler = [this] { exportPoints(TpointExport::ovi); }},
      {.id = QStringLiteral("map.export.baidu"),
       .caption = QStringLiteral("百度地图"),
       .handler = [this] { exportPoints(TpointExport::baidu); }},
      {.id = QStringLiteral("map.export.amap"),
       .caption = QStringLiteral("高德地图"),
       .handler = [this] { exportPoints(TpointExport::amap); }},
      {.id = QStringLiteral("map.loadBreaks"),
       .caption = QStringLiteral("导入断链数据"),
       .hint = QStringLiteral("导入断链表格数据文件"),
       .handler =
           [this] {
             if (!host()) return;
             const QString f = host()->getOpenFilename(
                 QStringLiteral("选择一个线路里程断链数据文件"), QString(), QString());
             if (!f.isEmpty()) loadChainBreaks(f);
           }},
      {.id = QStringLiteral("map.cap.add"),
       .caption = QStringLiteral("添加承台"),
       .hint = QStringLiteral("计算承台角点坐标"),
       .handler = [this] { addCap(); }},
      {.id = QStringLiteral("map.cap.piles"),
       .caption = QStringLiteral("桩基"),
       .hint = QStringLiteral("承台位置的对应桩基"),
       .handler = [this] { capToPiles(); }},
      {.id = QStringLiteral("map.piles.add"),
       .caption = QStringLiteral("添加桩"),
       .handler = [this] { addPiles(); }},
      {.id = QStringLiteral("map.culvert.add"),
       .caption = QStringLiteral("添加涵洞"),
       .hint = QStringLiteral("计算涵洞"),
       .handler = [this] { addCulvert(); }},
  };
}

void TveyermapFrm::newData(const QStringList& lines, const QString& prependFile,
                           const kvt::Table* elements, const kvt::Table* chainBreaks) {
  // Builds the drawing from prependFile's lines, when that file can be read, followed by `lines`,
  // and then replaces the window's content with it.
  std::vector<std::string> all;
  if (!prependFile.isEmpty()) {
    try {
      all = readTmFile(prependFile.toStdString());
    } catch (const std::exception&) {
      // A file that cannot be read is left out.
    }
  }
  for (const std::string& l : toStd(lines)) all.push_back(l);
  map_.setMapData(all, false);
  map_.putADOPoint(ADO_p);
  // Supplied elements are taken as they are; unlike fillTables, this does not call chainElements.
  if (elements)
    ado_elm.assign(*elements);
  else
    map_.putADOElm(ado_elm);
  if (chainBreaks) ADO_CHNdef.assign(*chainBreaks);
  fitSidePanel();
  picture_->fit();
  contentSaved = false;
}

void TveyermapFrm::appendDatas(const QStringList& lines) {
  // true appends to the drawing. Only the point table is refilled; the element table keeps its
  // rows.
  map_.setMapData(toStd(lines), true);
  map_.putADOPoint(ADO_p);
  picture_->update();
  contentSaved = false;
}

QString TveyermapFrm::out2DXF(const QString& fileName, bool openCad) {
  std::vector<TMapProblem> problems;
  // Problems found in the conversion are collected and reported, but they do not stop the output.
  const TDxfDrawing d = mapToDxf(map_.drawCmdTxts, kDefaultMapLayer, &problems);
  QString name = fileName;
  if (name.isEmpty()) {
    const QString dir = host() ? host()->tempPath() : QDir::tempPath();
    // QTemporaryFile replaces XXXXXX with a unique name. Auto-remove is off so the file survives t
    // for the CAD program, and the host records it as a temporary file.
    QTemporaryFile t(dir + QStringLiteral("/~XXXXXX.dxf"));
    t.setAutoRemove(false);
    if (!t.open()) {
      if (host()) host()->showinfo(QStringLiteral("不能建立临时文件：") + dir, Qt::red, true);
      return {};
    }
    name = t.fileName();
    t.close();
    if (host()) host()->addTempFile(name);
  }
  QStringList report;
  for (const TMapProblem& p : problems) report << qs(p.text);
  if (host() && !report.isEmpty()) host()->showinfo(report, Qt::red);
  std::string error;
  bool ok = true;
  // The program is replaced by the current option only when ownSink_ is set and the sink is a
  // TDxfCadSink.
  auto* dxfSink = ownSink_ ? dynamic_cast<TDxfCadSink*>(sink_.get()) : nullptr;
  if (dxfSink) dxfSink->program = cadProgram().toStdString();  // as the options say now
  if (openCad) {
    ok = sink_->showDrawing(d, name.toStdString(), error);
  } else {
    try {
      writeFileAtomic(name.toStdString(), d.fileBytes());
    } catch (const std::exception& e) {
      ok = false;
      error = e.what();
    }
  }
  if (host()) {
    if (ok) {
      host()->showinfo(QStringLiteral("DXF文件：") + name);
    } else if (openCad && host()->isTempFile(name) && !savingName.isEmpty()) {
      // No CAD program: the drawing is kept beside the project (never over another file).
      const std::string kept = drawingFileBeside(savingName.toStdString());
      try {
        writeFileAtomic(kept, d.fileBytes());
        host()->showinfo(dxfProblem(qs(kept), true, error), Qt::red, true);
      } catch (const std::exception&) {
        host()->showinfo(dxfProblem(name, openCad, error), Qt::red, true);
      }
    } else {
      host()->showinfo(dxfProblem(name, openCad, error), Qt::red, true);
    }
  }
  // An empty result means the output failed.
  return ok ? name : QString();
}

QString TveyermapFrm::cadProgram() const {
  QString program;
  if (host()) program = qs(host()->options().cadProgram).trimmed();
  // The default program is used when there is no host or the option is blank.
  return program.isEmpty() ? QString::fromUtf8(kDefaultCadProgram) : program;
}

QString TveyermapFrm::dxfProblem(const QString& file, bool openCad,
                                 const std::string& error) const {
  // The system's own words come after the last "：" of the reason; only they are kept, in
  // brackets, after the Chinese sentence.
  QString reason = qs(error);
  // For example, the error "启动失败：Access denied" keeps "Access denied", while an error without "："
  // is kept whole.
  const qsizetype colon = reason.lastIndexOf(QStringLiteral("："));
  if (colon >= 0) reason = reason.mid(colon + 1);
  bool latin = true;
  // Only an all-ASCII reason is passed to libraryReason. For any other reason, the CAD message
  // gets no bracket and the write message shows the whole error in brackets.
  for (QChar c : reason) latin = latin && c.unicode() < 0x80;
  const QString bracket = latin ? kvt::shell::TModuleHost::libraryReason(reason) : QString();
  // The file exists, so the write succeeded and opening it in the CAD program is what failed.
  if (openCad && QFileInfo::exists(file)) {
    const QString program = dynamic_cast<TDxfCadSink*>(sink_.get())
                                ? qs(dynamic_cast<TDxfCadSink*>(sink_.get())->program)
                                : cadProgram();
    const bool temporary = host() && host()->isTempFile(file);
    return qs(cadProgramMissingText(program.toStdString(), file.toStdString(), temporary)) +
           bracket;
  }
  return QStringLiteral("不能写入DXF文件 ") + file +
         QStringLiteral("：请检查文件夹是否存在、是否允许写入，以及磁盘是否已满。") +
         (latin ? bracket : QStringLiteral("（") + qs(error) + QStringLiteral("）"));
}

void TveyermapFrm::exportDxfCommand() {
  if (toCad_->isChecked()) {
    out2DXF(QString(), true);
    return;
  }
  if (!host()) return;
  // Suggests the project's base name with .dxf, so plan.tm gives plan.dxf; a window without a file
  // name suggests nothing.
  const QString suggested = savingName.isEmpty()
                                ? QString()
                                : QFileInfo(savingName).completeBaseName() + QStringLiteral(".dxf");
  const QString f =
      host()->getSaveFilename(QStringLiteral("导出DXF文件"), suggested, QStringLiteral(".dxf"));
  if (!f.isEmpty()) out2DXF(f, false);
}

void TveyermapFrm::updateScaleLabel(bool fitted) {
  // Shows 100 / scale1 followed by "m", with 0 decimals after a fit and 4 otherwise: a scale1 of
  // 0.25 shows 400.
  scaleLabel_->setText(num(fitted ? 0 : 4, 100.0 / map_.scale1) + QStringLiteral("m"));
}

void TveyermapFrm::changeFontSize(int sign) {
  double step = 0;
  if (!tryTxtToFloat(fontStep_->text().toStdString(), step)) return;
  // sign picks the direction: + adds the step and - subtracts it. A step of 0 leaves contentSaved
  // untouched.
  map_.modifyFontSize(sign * step);
  picture_->update();
  if (step != 0.0) contentSaved = false;
}

void TveyermapFrm::loadChainBreaks(const QString& fileName) {
  // A chain-break table comes as a table file saved by the workbench, or as text: one break a
  // line, "K1,K2C,K2[,kin]", under an optional title line naming the columns.
  kvt::Table fresh = ADO_CHNdef.cloneStructure();
  QString why;
  QStringList problems;
  bool ok = false;
  std::vector<std::string> lines;
  try {
    lines = readTextLines(fileName.toStdString());
  } catch (const std::exception& e) {
    why = qs(e.what());
  }
  auto firstText = std::find_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return !trim(l).empty(); });
  if (!why.isEmpty()) {
    // Not readable at all: said below.
  } else if (firstText != lines.end() && trim(*firstText).starts_with('<')) {
    if (host()) {
      ok = host()->loadTable(fileName, fresh, &why);
    } else {
      try {
        kvt::loadTableFile(fileName.toStdString(), fresh);
        ok = true;
      } catch (const std::exception& e) {
        why = qs(e.what());
      }
    }
  } else {
    // The four names give the columns the text's fields go to. An error, or an import that appends
    // no row, counts as a failure.
    const kvt::TImportResult r = kvt::importTextTable(fresh, lines, {"K1", "K2C", "K2", "kin"});
    for (const std::string& p : r.problems) problems << qs(p);
    ok = r.error.empty() && r.appended > 0;
    if (!r.error.empty())
      why = qs(r.error);
    else if (r.appended == 0)
      why = QStringLiteral("文件中没有断链数据行");
  }
  if (!ok) {
    ADO_CHNdef.emptyTable();
    if (host())
      host()->showinfo(
          QString::fromUtf8(kChainBreakLoadFailed) + fileName + QStringLiteral("：") + why, Qt::red,
          true);
    return;
  }
  ADO_CHNdef.assign(fresh);
  // The breaks are completed against the elements only after a successful load.
  centreLine_->stackChainBreaks(ado_elm, ADO_CHNdef);
  if (host()) {
    if (!problems.isEmpty()) host()->showinfo(problems, Qt::red);
    host()->showinfo(QStringLiteral("已导入断链数据 ") + fileName + QStringLiteral("：") +
                     QString::number(ADO_CHNdef.storedRowCount()) + QStringLiteral("行"));
  }
}

void TveyermapFrm::trackNearest(double x, double y) {
  // Writes each point's distance to the cursor into column s while finding the nearest point. Rows
  // without numeric x and y are skipped and keep their old s.
  const int iX = ADO_p.fieldIndex("x"), iY = ADO_p.fieldIndex("y"), iS = ADO_p.fieldIndex("s");
  int best = -1;
  double bestD = 0;
  {
    kvt::Table::UpdateGuard guard(ADO_p);
    for (int r = 0; r < ADO_p.storedRowCount(); ++r) {
      const Value& vx = ADO_p.storedValue(r, iX);
      const Value& vy = ADO_p.storedValue(r, iY);
      if (!std::holds_alternative<double>(vx) || !std::holds_alternative<double>(vy)) continue;
      const double d = std::hypot(std::get<double>(vx) - x, std::get<double>(vy) - y);
      ADO_p.setStoredValue(r, iS, d);
      if (best < 0 || d < bestD) {
        best = r;
        bestD = d;
      }
    }
  }
  if (best < 0) return;
  // best is a stored row, and storedIndex maps a view position to a stored row, so this looks for
  // the position showing best. If the view does not show it, the current row stays.
  for (int v = 0; v < ADO_p.rowCount(); ++v)
    if (ADO_p.storedIndex(v) == best) {
      ADO_p.moveTo(v);
      break;
    }
  if (autoLocate_->isChecked()) {
    const TScreenPointF s = map_.xy_scrnXy({std::get<double>(ADO_p.storedValue(best, iX)),
                                            std::get<double>(ADO_p.storedValue(best, iY))});
    const QPoint target(static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y)));
    // The mouse cursor is moved only when the point's screen position lies inside the picture.
    if (picture_->rect().contains(target)) QCursor::setPos(picture_->mapToGlobal(target));
  }
}

QString TveyermapFrm::cursorHint(double x, double y) {
  QString hint = num(4, x) + QLatin1Char(',') + num(4, y);
  // The chainage is searched for only when at least two elements exist.
  if (showChainage_->isChecked() && ado_elm.storedRowCount() >= 2) {
    const qint64 now = clock_.elapsed();
    // The station search runs at most once every 100 ms; between searches the last text is reused.
    // A point that no element takes clears the text.
    if (now - lastChainageMs_ >= 100) {
      lastChainageMs_ = now;
      chainageText_.clear();
      if (auto st = centreLine_->stationAt(ado_elm, ADO_CHNdef, x, y)) {
        chainageText_ = QStringLiteral(" 里程:") + qs(st->chainage) + QStringLiteral("  ") +
                        (st->side == -1 ? QStringLiteral("左侧") : QStringLiteral("右侧")) +
                        num(4, st->offset);
      }
    }
    hint += chainageText_;
  }
  return hint;
}

void TveyermapFrm::say(const QStringList& lines) {
  if (lines.isEmpty() || !host()) return;
  host()->showStatus(lines.join(QStringLiteral("  ")));
  host()->showinfo(lines);
}

void TveyermapFrm::measurePoint(double x, double y, const QString& trackedName) {
  QStringList out;
  // trackedName is passed along so take can name the point measured from the table.
  for (const std::string& s : measure_.take({x, y}, trackedName.toStdString())) out << qs(s);
  say(out);
  picture_->update();
}

void TveyermapFrm::pictureKey(int key) {
  if (key == Qt::Key_Escape) {
    measure_.stop();
    picture_->update();
    return;
  }
  // Any other key takes the current table point as the next measurement point, but only while a
  // measurement is running, tracking is on and a row is current.
  if (measure_.mode() == TMapMeasure::none || !track_->isChecked() || ADO_p.recNo() < 0) return;
  const Value& vx = ADO_p.value("x");
  const Value& vy = ADO_p.value("y");
  // A row whose x or y is not a number is ignored.
  if (!std::holds_alternative<double>(vx) || !std::holds_alternative<double>(vy)) return;
  measurePoint(std::get<double>(vx), std::get<double>(vy), qs(ADO_p.text("pntname")));
}

void TveyermapFrm::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    pictureKey(Qt::Key_Escape);
    e->accept();
    return;
  }
  TVeyerForm::keyPressEvent(e);
}

}  // namespace kvt::graphics

// ---------------------------------------------------------------------------------------------
// The command line

namespace kvt::graphics {

QWidget* TveyermapFrm::commandPanel(QWidget* parent) {
  auto* panel = new QWidget(parent);
  auto* v = new QVBoxLayout(panel);
  v->setContentsMargins(0, 0, 0, 0);
  auto* row = new QHBoxLayout;
  cmdHint_ = new QLabel(QString::fromUtf8(kCommandLineHint), panel);
  cmdHint_->setTextFormat(Qt::PlainText);
  cmdHint_->setMinimumWidth(260);
  cmdBox_ = new QLineEdit(panel);
  cmdBox_->setToolTip(QString::fromUtf8(kCommandLineHint));
  cmdBox_->installEventFilter(this);
  horizontal_ = new QCheckBox(QStringLiteral("横排"), panel);
  keepResults_ = new QCheckBox(QStringLiteral("保留结果"), panel);
  row->addWidget(cmdHint_);
  row->addWidget(cmdBox_, 1);
  row->addWidget(horizontal_);
  row->addWidget(keepResults_);
  v->addLayout(row);
  resultBox_ = new QPlainTextEdit(panel);
  resultBox_->setReadOnly(true);
  resultBox_->setMaximumHeight(90);
  v->addWidget(resultBox_);
  drafter_.pNum = "1";
  connect(cmdBox_, &QLineEdit::returnPressed, this, [this] {
    const QString line = cmdBox_->text();
    // The box is emptied before the command runs; F3 brings the last command back from drafter_.
    cmdBox_->clear();
    executeCommand(line);
  });
  connect(cmdBox_, &QLineEdit::textEdited, this, [this](const QString& text) {
    cmdHint_->setText(QString::fromStdString(commandHint(text.toStdString())));
  });
  return panel;
}

bool TveyermapFrm::eventFilter(QObject* watched, QEvent* e) {
  if (watched == cmdBox_ && e->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(e)->key() == Qt::Key_F3) {
    // F3 puts the last command back into the box.
    cmdBox_->setText(qs(drafter_.cmdStr));
    cmdHint_->setText(qs(commandHint(drafter_.cmdStr)));
    return true;
  }
  return TVeyerForm::eventFilter(watched, e);
}

void TveyermapFrm::addDraftLines(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  map_.setMapData(lines, true);
  // Fitted after each draft, so new lines outside the old extent come into view.
  picture_->fit();
  contentSaved = false;
}

void TveyermapFrm::showResult(const TdraftResult& r) {
  for (const std::string& l : resultLines(r, horizontal_->isChecked()))
    resultBox_->appendPlainText(qs(l));
}

void TveyermapFrm::executeCommand(const QString& line) {
  const TdraftResult r = drafter_.execute(line.toStdString());
  switch (r.outcome) {
    case TdraftOutcome::moved:
      if (!keepResults_->isChecked()) resultBox_->clear();
      showResult(r);
      addDraftLines(r.lines);
      break;
    case TdraftOutcome::needFile: {
      if (!host()) break;
      const QString f = host()->getOpenFilename(QStringLiteral("选择命令文件"), QString(),
                                                QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
      if (!f.isEmpty()) runCommandFile(f);
      break;
    }
    case TdraftOutcome::unknown:
      // Not a command: nothing changes; the hint and the pane say so.
      cmdHint_->setText(QString::fromUtf8(kCommandUnknownHint));
      fail(QStringLiteral("命令 ") + line.trimmed() + QStringLiteral(" 不能执行：") + qs(r.why));
      // The return keeps kCommandUnknownHint. All other outcomes, failed included, go on to the
      // done hint.
      return;
    case TdraftOutcome::failed:
      // Nothing changes; the pane says why.
      fail(QStringLiteral("命令 ") + line.trimmed() + QStringLiteral(" 不能执行：") + qs(r.why));
      break;
    // set draws nothing and shows no result; only the done hint follows.
    case TdraftOutcome::set: break;
  }
  cmdHint_->setText(QString::fromUtf8(kCommandDoneHint));
}

void TveyermapFrm::runCommandFile(const QString& fileName) {
  std::vector<std::string> lines;
  try {
    lines = readTextLines(fileName.toStdString());
  } catch (const std::exception& e) {
    fail(QStringLiteral("不能读取命令文件：") + qs(e.what()));
    return;
  }
  std::vector<std::size_t> failures;
  std::vector<std::string> reasons;
  // failures holds indexes into lines, and reasons runs beside it with one entry per failure.
  const std::vector<TdraftResult> results = drafter_.runLines(lines, &failures, &reasons);
  if (!keepResults_->isChecked()) resultBox_->clear();
  std::vector<std::string> drawn;
  for (const TdraftResult& r : results) {
    if (r.outcome != TdraftOutcome::moved) continue;
    showResult(r);
    drawn.insert(drawn.end(), r.lines.begin(), r.lines.end());
  }
  // All drawn lines are added in one call, so the picture is fitted once for the whole file.
  addDraftLines(drawn);
  if (!failures.empty() && host()) {
    QStringList skipped;
    for (std::size_t i = 0; i < failures.size(); ++i)
      skipped << fileName + QLatin1Char(':') + QString::number(failures[i] + 1) +
                     QStringLiteral(": 命令不能执行，已跳过：") + qs(lines[failures[i]]) +
                     (reasons[i].empty()
                          ? QString()
                          : QStringLiteral("（") + qs(reasons[i]) + QStringLiteral("）"));
    host()->showinfo(skipped, Qt::red);
  }
}

// ---------------------------------------------------------------------------------------------
// The layout pages

void TveyermapFrm::layoutPages() {
  const kvt::shell::TWidgetKit kit(this);
  culvertPage_ = new TculvertPage(kit);
  capPage_ = new TcapPage(kit);
  pilePage_ = new TpilePage(kit);
  const std::pair<QWidget*, const char*> pages[] = {
      {culvertPage_, "涵洞"}, {capPage_, "承台"}, {pilePage_, "桩基"}};
  for (const auto& [w, caption] : pages) {
    auto* scroll = new QScrollArea(pages_);
    scroll->setWidget(w);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Each layout page sits in its own scroll area, so a long form stays reachable in the narrow
    // side panel.
    pages_->addTab(scroll, QString::fromUtf8(caption));
  }
}

void TveyermapFrm::fail(const QString& text) {
  if (host()) host()->showinfo(text, Qt::red, true);
}

std::optional<tPointBear> TveyermapFrm::placed(const QString& chainage, double offset,
                                               double angle) {
  std::optional<tPointBear> p;
  // placeAt is asked only when there are elements. Either kind of failure is reported here, so
  // callers only return.
  if (ado_elm.storedRowCount() > 0)
    p = centreLine_->placeAt(ado_elm, ADO_CHNdef, chainage.toStdString(), offset, angle);
  if (!p)
    fail(ado_elm.storedRowCount() == 0
             ? QStringLiteral("图中没有线路中线（中线页的线元表为空），不能按里程定位")
             : QStringLiteral("线路中线上找不到里程：") + chainage);
  return p;
}

void TveyermapFrm::addLayoutLines(const TlayoutResult& r, bool toTable) {
  map_.setMapData(r.lines, true);
  if (toTable) {
    const int iNum = ADO_p.fieldIndex("num"), iName = ADO_p.fieldIndex("pntname"),
              iX = ADO_p.fieldIndex("x"), iY = ADO_p.fieldIndex("y"), iH = ADO_p.fieldIndex("H");
    kvt::Table::UpdateGuard guard(ADO_p);
    for (const TlayoutPoint& p : r.points) {
      std::vector<Value> row(static_cast<std::size_t>(ADO_p.fieldCount()));
      // num continues after the last stored row: with 12 rows, the first new point is 13 and the
      // next is 14.
      row[static_cast<std::size_t>(iNum)] = static_cast<std::int64_t>(ADO_p.storedRowCount() + 1);
      row[static_cast<std::size_t>(iName)] = p.name;
      row[static_cast<std::size_t>(iX)] = p.x;
      row[static_cast<std::size_t>(iY)] = p.y;
      // Without a height, H keeps the default Value of the new row.
      if (p.hasHeight) row[static_cast<std::size_t>(iH)] = p.h;
      ADO_p.appendStoredRow(row);
    }
  }
  picture_->update();
  contentSaved = false;
}

bool TveyermapFrm::addCap() {
  QString why;
  const auto place = capPage_->place.read(&why);
  const auto cap = capPage_->cap(&why);
  if (!place || !cap) {
    fail(why);
    return false;
  }
  const auto at = placed(place->chainage, place->offset, place->angle);
  if (!at) return false;
  // The angle is passed again because the layout turns the cap by it, besides its use in placing
  // the point.
  const TlayoutResult r = pileCapLayout(*cap, *at, place->angle);
  if (!r.ok()) {
    fail(qs(r.error));
    return false;
  }
  addLayoutLines(r, capPage_->toTable->isChecked());
  return true;
}

void TveyermapFrm::capToPiles() {
  // Copies the cap's place into the pile page and uses the cap's name as the pile prefix, then
  // switches to the pile tab found by its caption.
  pilePage_->place.chainage->setText(capPage_->place.chainage->text());
  pilePage_->place.offset->setText(capPage_->place.offset->text());
  pilePage_->place.angle->setText(capPage_->place.angle->text());
  pilePage_->prefix->setText(capPage_->name->text());
  for (int i = 0; i < pages_->count(); ++i)
    if (pages_->tabText(i) == QStringLiteral("桩基")) pages_->setCurrentIndex(i);
}

bool TveyermapFrm::addPiles() {
  QString why;
  const auto place = pilePage_->place.read(&why);
  const auto piles = pilePage_->piles(&why);
  if (!place || !piles) {
    fail(why);
    return false;
  }
  const auto at = placed(place->chainage, place->offset, place->angle);
  if (!at) return false;
  std::vector<std::string> memo;
  // The memo box's text is passed to pileLayout one line per entry.
  for (const QString& l : pilePage_->memo->toPlainText().split(QLatin1Char('\n')))
    memo.push_back(l.toStdString());
  const TlayoutResult r = pileLayout(*piles, *at, place->angle, memo);
  if (!r.ok()) {
    fail(qs(r.error));
    return false;
  }
  addLayoutLines(r, pilePage_->toTable->isChecked());
  return true;
}

bool TveyermapFrm::mayReplaceDrawing() {
  // With no host there is no one to ask, so the drawing may be replaced.
  if (contentSaved || !host()) return true;
  const int answer = host()->askYesNoCancel(QStringLiteral("图形已更改，是否保存？"));
  if (answer == kvt::shell::TModuleHost::answerCancel) return false;
  if (answer == kvt::shell::TModuleHost::answerNo) return true;
  if (!savingName.isEmpty())
    saveContent(savingName);
  else
    saveContentAs();
  // Replacement goes ahead only if saving left contentSaved true; a cancelled Save As or a failed
  // save stops it.
  return contentSaved;
}

bool TveyermapFrm::addCulvert() {
  QString why;
  auto c = culvertPage_->culvert(&why);
  if (!c) {
    fail(why);
    return false;
  }
  // A culvert is placed on the centre line itself, with offset 0 and angle 0.
  const auto at = placed(qs(c->chainage), 0.0, 0.0);
  if (!at) return false;
  const TlayoutResult r = culvertLayout(*c, *at);
  // The segments are shown before the result is checked, so they appear even when the layout
  // fails.
  culvertPage_->showSegments();
  if (!r.ok()) {
    fail(qs(r.error));
    return false;
  }
  // The culvert is drawn alone: its lines replace the drawing and fill the point table; an
  // edited drawing is offered for saving first.
  if (!mayReplaceDrawing()) return false;
  // Only the point table is refilled; the element and chain-break tables keep their rows.
  map_.setMapData(r.lines, false);
  map_.putADOPoint(ADO_p);
  fitSidePanel();
  picture_->fit();
  contentSaved = false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Point exports

QWidget* TveyermapFrm::exportGroup(QWidget* page) {
  auto* group = new QGroupBox(QStringLiteral("坐标系统"), page);
  auto* f = new QFormLayout(group);
  ellipsoid_ = new QComboBox(group);
  for (const char* e : kExportEllipsoids) ellipsoid_->addItem(QString::fromUtf8(e));
  ellipsoid_->setCurrentText(QStringLiteral("国家2000椭球"));
  meridian_ = new QLineEdit(QStringLiteral("107.3"), group);
  yOffset_ = new QLineEdit(QStringLiteral("500"), group);
  prjHeight_ = new QLineEdit(QStringLiteral("0"), group);
  f->addRow(QStringLiteral("基础椭球"), ellipsoid_);
  f->addRow(QStringLiteral("中央经度(d.ms)"), meridian_);
  f->addRow(QStringLiteral("Y坐标加常数(km)"), yOffset_);
  f->addRow(QStringLiteral("投影高程面(m):"), prjHeight_);
  auto* buttons = new QGridLayout;
  const kvt::shell::TWidgetKit kit(this);
  int k = 0;
  for (const char* id :
       {"map.export.gpx", "map.export.ovi", "map.export.baidu", "map.export.amap"}) {
    // Two buttons per row: k / 2 gives the row and k % 2 the column, so the third button (k = 2)
    // goes to row 1, column 0.
    buttons->addWidget(kit.button(QString::fromLatin1(id), group), k / 2, k % 2);
    ++k;
  }
  f->addRow(buttons);
  return group;
}

std::optional<TexportCoordSys> TveyermapFrm::exportSystem(QString* why) const {
  TexportCoordSys sys;
  sys.ellipsoid = ellipsoid_->currentText().toStdString();
  const std::pair<QLineEdit*, double*> boxes[] = {
      {meridian_, &sys.centralMeridian}, {yOffset_, &sys.yOffsetKm}, {prjHeight_, &sys.prjHeight}};
  for (const auto& [b, into] : boxes) {
    // Each value must be a finite number. The first bad box puts its own text in the message and
    // stops the read.
    if (!tryTxtToFloat(b->text().trimmed().toStdString(), *into) || !std::isfinite(*into)) {
      if (why) *why = QStringLiteral("坐标系统的数值不对：") + b->text();
      return std::nullopt;
    }
  }
  return sys;
}

bool TveyermapFrm::exportPoints(TpointExport kind) {
  QString why;
  const auto sys = exportSystem(&why);
  if (!sys) {
    fail(why);
    return false;
  }
  std::vector<int> skipped;
  // Rows without coordinates are left out and their row numbers come back in skipped; they are
  // reported, but the export goes on.
  const std::vector<TgridPoint> grid = tablePoints(ADO_p, &skipped);
  if (grid.empty()) {
    fail(QStringLiteral("点位表中没有坐标，没有可导出的点"));
    return false;
  }
  if (!skipped.empty() && host()) {
    QStringList rows;
    for (int r : skipped) rows << QString::number(r);
    host()->showinfo(QStringLiteral("点位表第") + rows.join(QStringLiteral("、")) +
                         QStringLiteral("行没有x、y坐标，未导出"),
                     Qt::red);
  }
  std::vector<TgeoPoint> geo;
  std::string reason;
  if (!gridToGeographic(grid, *sys, geo, &reason)) {
    fail(qs(reason));
    return false;
  }
  if (kind == TpointExport::gpx || kind == TpointExport::ovi) {
    const bool gpx = kind == TpointExport::gpx;
    const std::string text = gpx ? gpxText(geo) : oviText(geo);
    const QString title = gpx ? QStringLiteral("GPX文件") : QStringLiteral("奥维文件");
    const QString ext = gpx ? QStringLiteral(".gpx") : QStringLiteral(".txt");
    const QString f = host() ? host()->getSaveFilename(title, QString(), ext) : QString();
    // When no file is chosen, or there is no host, the text goes to the clipboard and the export
    // counts as done.
    if (f.isEmpty()) {
      QGuiApplication::clipboard()->setText(qs(text));
      if (host()) host()->showinfo(title + QStringLiteral("内容已复制到剪贴板"));
      return true;
    }
    try {
      writeFileAtomic(f.toStdString(), text);
    } catch (const std::exception& e) {
      fail(QStringLiteral("不能写入文件 ") + f +
           QStringLiteral("：请检查文件夹是否存在、是否允许写入。") + QStringLiteral("（") +
           qs(e.what()) + QStringLiteral("）"));
      return false;
    }
    if (host())
      host()->showinfo(title + QStringLiteral("：") + f + QStringLiteral("，") +
                       QString::number(geo.size()) + QStringLiteral("个点"));
    return true;
  }
  // Web maps: the addresses and the key are the user's settings, empty until set.
  TwebMapSettings settings;
  if (host()) {
    auto& st = host()->settings();
    const QString group = QString::fromUtf8(kWebMapGroup);
    // The settings are read through callbacks over the host's store under kWebMapGroup; the second
    // callback lets readStored write values back.
    settings.readStored(
        [&](const std::string& name) -> std::optional<std::string> {
          if (!st.contains(group, qs(name))) return std::nullopt;
          return st.value(group, qs(name)).toString().toStdString();
        },
        [&](const std::string& name, const std::string& value) {
          st.setValue(group, qs(name), qs(value));
        });
  }
  const std::string page =
      kind == TpointExport::baidu ? baiduMapPage(geo, settings) : amapLinkPage(geo, settings);
  // Only one web map window is kept: the previous one is closed before a new one is made.
  if (webMap_) webMap_->close();
  const QString dir = host() ? host()->tempPath() : QDir::tempPath();
  kvt::shell::TModuleHost* main = host();  // the workbench outlives its windows
  webMap_ = new TwebMapForm(
      qs(page), dir,
      [main](const QString& f) {
        if (main) main->addTempFile(f);
      },
      this);
  webMap_->show();
  // The window stays open even when its page cannot be shown; the failure reports the window's own
  // problem text.
  const bool ok = webMap_->showPage();
  if (!ok) fail(webMap_->problem());
  return ok;
}

}  // namespace kvt::graphics
