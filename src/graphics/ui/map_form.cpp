#include "graphics/ui/map_form.h"

#include <QCheckBox>
#include <QCursor>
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
#include <QTabWidget>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "graphics/cad_map.h"
#include "graphics/ui/map_picture.h"
#include "shell/module_kinds.h"
#include "shell/ui/main_form.h"
#include "shell/table_exchange.h"
#include "shell/ui/settings.h"
#include "shell/ui/table_grid.h"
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

TveyermapFrm::TveyermapFrm(kvt::shell::TMainForm* main,
                           std::shared_ptr<const TMapCentreLine> centreLine, QWidget* parent)
    : TVeyerForm(main, parent),
      centreLine_(centreLine ? std::move(centreLine) : std::make_shared<const TMapCentreLine>()),
      ADO_p(makePointTable()),
      ado_elm(centreLine_->makeElementTable()),
      ADO_CHNdef(centreLine_->makeChainBreakTable()) {
  setWindowTitle(kCaption);
  clock_.start();
  sink_ = std::make_unique<TDxfCadSink>(cadProgram().toStdString());

  auto* split = new QSplitter(Qt::Horizontal, this);
  pages_ = new QTabWidget(split);
  pages_->addTab(showPage(), QStringLiteral("显示"));
  pointGrid_ = new kvt::shell::TDBGrid(pages_);
  pointGrid_->setTable(&ADO_p);
  pages_->addTab(pointGrid_, QStringLiteral("点位"));
  auto* elmPage = new QWidget(pages_);
  auto* elmLay = new QVBoxLayout(elmPage);
  auto* loadBreaks = new QPushButton(QStringLiteral("导入断链数据"), elmPage);
  loadBreaks->setToolTip(QStringLiteral("导入断链表格数据文件"));
  connect(loadBreaks, &QPushButton::clicked, this, [this] {
    if (!mainForm()) return;
    const QString f = mainForm()->getOpenFilename(QStringLiteral("选择一个线路里程断链数据文件"),
                                                  QString(), QString());
    if (!f.isEmpty()) loadChainBreaks(f);
  });
  elementGrid_ = new kvt::shell::TDBGrid(elmPage);
  elementGrid_->setTable(&ado_elm);
  elmLay->addWidget(loadBreaks, 0, Qt::AlignLeft);
  elmLay->addWidget(elementGrid_);
  pages_->addTab(elmPage, QStringLiteral("中线"));

  auto* right = new QWidget(split);
  auto* rlay = new QVBoxLayout(right);
  rlay->setContentsMargins(0, 0, 0, 0);
  picture_ = new TMapPicture(map_, right);
  picture_->measure = &measure_;
  if (main) picture_->stepPercent = main->appOptions.ScrMapScale;
  scaleLabel_ = new QLabel(right);
  scaleLabel_->setTextFormat(Qt::PlainText);
  rlay->addWidget(picture_, 1);
  rlay->addWidget(scaleLabel_);
  split->addWidget(pages_);
  split->addWidget(right);
  split->setStretchFactor(1, 1);
  split->setSizes({260, 800});
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(split);

  connect(picture_, &TMapPicture::scaleChanged, this, &TveyermapFrm::updateScaleLabel);
  connect(picture_, &TMapPicture::problems, this, [this](const QStringList& lines) {
    if (mainForm()) mainForm()->showinfo(lines, Qt::red);
  });
  connect(picture_, &TMapPicture::cursorMoved, this, [this](double x, double y) {
    if (track_->isChecked()) trackNearest(x, y);
    picture_->setToolTip(cursorHint(x, y));
  });
  connect(picture_, &TMapPicture::clicked, this, [this](double x, double y) {
    if (measure_.mode() != TMapMeasure::none) measurePoint(x, y);
  });
  connect(picture_, &TMapPicture::keyTaken, this, &TveyermapFrm::pictureKey);
  connect(track_, &QCheckBox::toggled, autoLocate_, &QCheckBox::setEnabled);
  autoLocate_->setEnabled(false);
  updateScaleLabel(true);
}

TveyermapFrm::~TveyermapFrm() = default;

QWidget* TveyermapFrm::showPage() {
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
  fontStep_ = new QLineEdit(QStringLiteral("20"), page);
  fontStep_->setMaximumWidth(60);
  auto* plus = new QPushButton(QStringLiteral("+"), page);
  auto* minus = new QPushButton(QStringLiteral("-"), page);
  plus->setMaximumWidth(32);
  minus->setMaximumWidth(32);
  connect(plus, &QPushButton::clicked, this, [this] { changeFontSize(1); });
  connect(minus, &QPushButton::clicked, this, [this] { changeFontSize(-1); });
  fontRow->addWidget(fontStep_);
  fontRow->addWidget(plus);
  fontRow->addWidget(minus);
  fontRow->addStretch();
  v->addLayout(fontRow);
  auto* fitButton = new QPushButton(QStringLiteral("全图显示"), page);
  connect(fitButton, &QPushButton::clicked, this, [this] { picture_->fit(); });
  v->addWidget(fitButton);
  auto* dxf = new QPushButton(QStringLiteral("导出DXF文件"), page);
  connect(dxf, &QPushButton::clicked, this, &TveyermapFrm::exportDxfCommand);
  toCad_ = new QCheckBox(QStringLiteral("导入到AutoCAD"), page);
  v->addWidget(dxf);
  v->addWidget(toCad_);
  v->addStretch();
  return page;
}

int TveyermapFrm::moduleKind() const { return kvt::shell::kindMap; }

bool TveyermapFrm::closesWithoutAsking() const {
  // The option "关闭图形窗口时不提示保存", as it is set when the window closes.
  return mainForm() && mainForm()->appOptions.closeNotNotify;
}

void TveyermapFrm::initialForm(const QString& fileName) {
  putSavingStatus(fileName, kCaption, true);
  if (!fileName.isEmpty()) openPrjFile(fileName);
}

void TveyermapFrm::loadLines(const std::vector<std::string>& lines) {
  map_.setMapData(lines, false);
  fillTables();
  picture_->fit();
}

void TveyermapFrm::fillTables() {
  map_.putADOPoint(ADO_p);
  map_.putADOElm(ado_elm);
  if (ado_elm.storedRowCount() > 0) centreLine_->chainElements(ado_elm, ADO_CHNdef);
  fitSidePanel();
}

void TveyermapFrm::fitSidePanel() {
  // The pages are at least as wide as the point grid's columns up to y, so the coordinates
  // are never hidden behind the grid's scroll bar (at most half of a 1280 pixel screen).
  pointGrid_->resizeColumnsToContents();
  const int last = pointGrid_->tableModel()->columnOfField(ADO_p.fieldIndex("y"));
  int needed = pointGrid_->verticalHeader()->sizeHint().width() + 2 * pointGrid_->frameWidth() +
               pointGrid_->verticalScrollBar()->sizeHint().width() + 16;
  for (int c = 0; c <= last; ++c) needed += pointGrid_->columnWidth(c);
  pages_->setMinimumWidth(std::clamp(needed, 260, 600));
}

bool TveyermapFrm::openPrjFile(const QString& fileName) {
  std::vector<std::string> lines;
  try {
    lines = readTmFile(fileName.toStdString());
  } catch (const std::exception& e) {
    if (mainForm())
      mainForm()->showinfo(QString::fromUtf8(kMapOpenFailed) + qs(e.what()), Qt::red, true);
    loadLines({});
    return false;
  }
  loadLines(lines);
  putSavingStatus(fileName, kCaption, true);
  return true;
}

void TveyermapFrm::saveContent(const QString& fileName) {
  QString name = fileName;
  if (QFileInfo(name).suffix().compare(QStringLiteral("tm"), Qt::CaseInsensitive) != 0)
    name = QFileInfo(name).path() + QLatin1Char('/') + QFileInfo(name).completeBaseName() +
           QStringLiteral(".tm");
  try {
    writeTmFile(name.toStdString(), map_.drawCmdTxts);
  } catch (const std::exception& e) {
    if (mainForm()) mainForm()->showinfo(qs(e.what()), Qt::red, true);
    return;
  }
  putSavingStatus(name, kCaption, true);
}

void TveyermapFrm::saveContentAs() {
  if (!mainForm()) return;
  const QString f =
      mainForm()->getSaveFilename(QStringLiteral("保存图形文件"), savingName, QStringLiteral(".tm"),
                                  kvt::shell::filterEntryForExtension("tm"));
  if (!f.isEmpty()) saveContent(f);
}

std::function<void()> TveyermapFrm::onPicture(std::function<void()> act) {
  return [this, act = std::move(act)] {
    act();
    picture_->setFocus();
    picture_->update();
  };
}

kvt::shell::TCommandTable TveyermapFrm::commands() {
  auto step = [this] { return mainForm() ? mainForm()->appOptions.ScrMapScale : 20.0; };
  return {
      {.id = QStringLiteral("proc.cadOut"),
       .handler =
           [this] {
             QString target;
             if (!chooseCadTarget(target)) return;
             // A drawing file chosen to draw into is never overwritten: the drawing goes to a
             // new file that the CAD program opens beside it.
             if (!target.isEmpty() && mainForm())
               mainForm()->showinfo(QStringLiteral("图形输出到新的DXF文件，未改动所选文件：") +
                                    target);
             out2DXF(QString(), true);
             picture_->setFocus();
             picture_->update();
           }},
      {.id = QStringLiteral("proc.draw"), .handler = onPicture([this] { picture_->fit(); })},
      {.id = QStringLiteral("map.zoomIn"),
       .handler = onPicture([this, step] { picture_->zoom(step()); })},
      {.id = QStringLiteral("map.zoomOut"),
       .handler = onPicture([this, step] { picture_->zoom(-step()); })},
      {.id = QStringLiteral("map.distance"),
       .handler = onPicture([this] { measure_.start(TMapMeasure::distance); })},
      {.id = QStringLiteral("map.angle"),
       .handler = onPicture([this] { measure_.start(TMapMeasure::angle); })},
  };
}

void TveyermapFrm::newData(const QStringList& lines, const QString& prependFile,
                           const kvt::Table* elements, const kvt::Table* chainBreaks) {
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
  map_.setMapData(toStd(lines), true);
  map_.putADOPoint(ADO_p);
  picture_->update();
  contentSaved = false;
}

QString TveyermapFrm::out2DXF(const QString& fileName, bool openCad) {
  std::vector<TMapProblem> problems;
  const TDxfDrawing d = mapToDxf(map_.drawCmdTxts, kDefaultMapLayer, &problems);
  QString name = fileName;
  if (name.isEmpty()) {
    const QString dir = mainForm() ? mainForm()->tempPath : QDir::tempPath();
    QTemporaryFile t(dir + QStringLiteral("/~XXXXXX.dxf"));
    t.setAutoRemove(false);
    if (!t.open()) {
      if (mainForm())
        mainForm()->showinfo(QStringLiteral("不能建立临时文件：") + dir, Qt::red, true);
      return {};
    }
    name = t.fileName();
    t.close();
    if (mainForm()) mainForm()->tempfilenames << name;
  }
  QStringList report;
  for (const TMapProblem& p : problems) report << qs(p.text);
  if (mainForm() && !report.isEmpty()) mainForm()->showinfo(report, Qt::red);
  std::string error;
  bool ok = true;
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
  if (mainForm()) {
    if (ok)
      mainForm()->showinfo(QStringLiteral("DXF文件：") + name);
    else
      mainForm()->showinfo(dxfProblem(name, openCad, error), Qt::red, true);
  }
  return ok ? name : QString();
}

QString TveyermapFrm::cadProgram() const {
  QString program;
  if (mainForm()) program = qs(mainForm()->appOptions.cadProgram).trimmed();
  return program.isEmpty() ? QString::fromUtf8(kDefaultCadProgram) : program;
}

QString TveyermapFrm::dxfProblem(const QString& file, bool openCad,
                                 const std::string& error) const {
  // The system's own words come after the last "：" of the reason; only they are kept, in
  // brackets, after the Chinese sentence.
  QString reason = qs(error);
  const qsizetype colon = reason.lastIndexOf(QStringLiteral("："));
  if (colon >= 0) reason = reason.mid(colon + 1);
  bool latin = true;
  for (QChar c : reason) latin = latin && c.unicode() < 0x80;
  const QString bracket = latin ? kvt::shell::TMainForm::libraryReason(reason) : QString();
  if (openCad && QFileInfo::exists(file)) {
    const QString program = dynamic_cast<TDxfCadSink*>(sink_.get())
                                ? qs(dynamic_cast<TDxfCadSink*>(sink_.get())->program)
                                : cadProgram();
    const bool temporary = mainForm() && mainForm()->tempfilenames.contains(file);
    return QStringLiteral("不能启动绘图程序 ") + program + QStringLiteral(" 打开DXF文件 ") + file +
           (temporary ? QStringLiteral("（临时文件，退出程序时删除；要保留图形请用“导出DXF文件”）")
                      : QStringLiteral("（图形已保存在这个文件中）")) +
           QStringLiteral(
               "。请安装该绘图程序，或者在“设置”的“输出”页中选择已安装的绘图程序，"
               "再导出图形。") +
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
  if (!mainForm()) return;
  const QString suggested = savingName.isEmpty()
                                ? QString()
                                : QFileInfo(savingName).completeBaseName() + QStringLiteral(".dxf");
  const QString f =
      mainForm()->getSaveFilename(QStringLiteral("导出DXF文件"), suggested, QStringLiteral(".dxf"));
  if (!f.isEmpty()) out2DXF(f, false);
}

void TveyermapFrm::updateScaleLabel(bool fitted) {
  scaleLabel_->setText(num(fitted ? 0 : 4, 100.0 / map_.scale1) + QStringLiteral("m"));
}

void TveyermapFrm::changeFontSize(int sign) {
  double step = 0;
  if (!tryTxtToFloat(fontStep_->text().toStdString(), step)) return;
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
    if (mainForm() && mainForm()->tableLoader) {
      ok = mainForm()->tableLoader(fileName, fresh, &why);
    } else {
      try {
        kvt::loadTableFile(fileName.toStdString(), fresh);
        ok = true;
      } catch (const std::exception& e) {
        why = qs(e.what());
      }
    }
  } else {
    const kvt::shell::TImportResult r =
        kvt::shell::importTextTable(fresh, lines, {"K1", "K2C", "K2", "kin"});
    for (const std::string& p : r.problems) problems << qs(p);
    ok = r.error.empty() && r.appended > 0;
    if (!r.error.empty())
      why = qs(r.error);
    else if (r.appended == 0)
      why = QStringLiteral("文件中没有断链数据行");
  }
  if (!ok) {
    ADO_CHNdef.emptyTable();
    if (mainForm())
      mainForm()->showinfo(
          QString::fromUtf8(kChainBreakLoadFailed) + fileName + QStringLiteral("：") + why, Qt::red,
          true);
    return;
  }
  ADO_CHNdef.assign(fresh);
  centreLine_->stackChainBreaks(ado_elm, ADO_CHNdef);
  if (mainForm()) {
    if (!problems.isEmpty()) mainForm()->showinfo(problems, Qt::red);
    mainForm()->showinfo(QStringLiteral("已导入断链数据 ") + fileName + QStringLiteral("：") +
                         QString::number(ADO_CHNdef.storedRowCount()) + QStringLiteral("行"));
  }
}

void TveyermapFrm::trackNearest(double x, double y) {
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
  for (int v = 0; v < ADO_p.rowCount(); ++v)
    if (ADO_p.storedIndex(v) == best) {
      ADO_p.moveTo(v);
      break;
    }
  if (autoLocate_->isChecked()) {
    const TScreenPointF s = map_.xy_scrnXy({std::get<double>(ADO_p.storedValue(best, iX)),
                                            std::get<double>(ADO_p.storedValue(best, iY))});
    const QPoint target(static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y)));
    if (picture_->rect().contains(target)) QCursor::setPos(picture_->mapToGlobal(target));
  }
}

QString TveyermapFrm::cursorHint(double x, double y) {
  QString hint = num(4, x) + QLatin1Char(',') + num(4, y);
  if (showChainage_->isChecked() && ado_elm.storedRowCount() >= 2) {
    const qint64 now = clock_.elapsed();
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
  if (lines.isEmpty() || !mainForm()) return;
  mainForm()->statusBar()->showMessage(lines.join(QStringLiteral("  ")));
  mainForm()->showinfo(lines);
}

void TveyermapFrm::measurePoint(double x, double y, const QString& trackedName) {
  QStringList out;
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
  if (measure_.mode() == TMapMeasure::none || !track_->isChecked() || ADO_p.recNo() < 0) return;
  const Value& vx = ADO_p.value("x");
  const Value& vy = ADO_p.value("y");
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
