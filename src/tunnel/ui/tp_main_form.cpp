/*
 * Builds and runs the tunnel cross-section window: a file list beside six pages, the grids and
 * boxes those pages share, the dropping and double-clicking of files onto them, the project's
 * opening and saving, the CAD and screen-map output and the window's command rows. The constructor
 * builds the pages first and then reads the stored options, and only after that does it wire the
 * handlers that depend on the pages' widgets. Loaded files go into the tables of `dm_`, and the
 * grids show those tables through `makeGrid`. `current_` is the section last compared on the page
 * "分析". It decides what "导出图形" and "绘图" can draw, and `openFileOfList` clears it before a new
 * comparison.
 */
#include "tunnel/ui/tp_main_form.h"

#include <QCheckBox>
#include <cmath>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "foundations/text_file.h"
#include "graphics/ui/map_form.h"
#include "shell/module_kinds.h"
#include "shell/ui/module_host.h"
#include "shell/ui/table_grid.h"
#include "storage/file_io.h"
#include "storage/table_xml.h"
#include "tunnel/tp_files.h"
#include "tunnel/tp_tables.h"
#include "tunnel/ui/tp_form_parts.h"

namespace kvt::tunnel {

namespace {

// The file list: items dragged from it carry the file's URL, so the grids and the browse text
// take them as they take files from the desktop.
class TfileList : public QListWidget {
 public:
  // `folder` is called at each drag rather than stored as a path, so dragged items always resolve
  // against the working folder in effect at that moment.
  TfileList(std::function<QString()> folder, QWidget* parent)
      : QListWidget(parent), folder_(std::move(folder)) {}

 protected:
  // Each dragged item's name is joined to the working folder and sent as a local-file URL, for
  // example "K1+200.svy" in "D:/job" becomes the URL of "D:/job/K1+200.svy". The returned
  // `QMimeData` is handed over to the drag.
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

// Numbers at their column's decimals (the stored values keep theirs); none: as the model gives.
std::optional<QString> roundedText(const QModelIndex& index) {
  // This returns none whenever the cell is not a plain stored number of a tunnel table: the model
  // is not a `TTableModel`, the column maps to no field, the row is past the stored rows, the
  // column has no decimals setting (negative), or the cell holds something other than a double.
  const auto* model = qobject_cast<const kvt::shell::TTableModel*>(index.model());
  if (!model || !model->table()) return std::nullopt;
  const kvt::Table* t = model->table();
  const int f = model->fieldOfColumn(index.column());
  if (f < 0 || index.row() >= t->rowCount()) return std::nullopt;
  const int dec = tpColumnDecimals(t->name(), t->field(f).name);
  if (dec < 0) return std::nullopt;
  const auto* d = std::get_if<double>(&t->cell(index.row(), f));
  // Only the text shown changes; the cell's stored value and its edit text keep all their digits.
  if (!d) return std::nullopt;
  // A column of whole numbers (the nearest design element) that holds a coordinate, as a
  // section not yet compared does: as a coordinate.
  return qs(fmtNum(30, dec == 0 && *d != std::round(*d) ? 4 : dec, *d));
  return std::nullopt;
}

class TtpCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The default option is filled first, and only its text is replaced, so the colours, alignment
  // and editing of the base delegate still apply.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (const auto text = roundedText(index)) option->text = *text;
  }
};

}  // namespace

Ttpmainform::Ttpmainform(kvt::shell::TModuleHost* main, QWidget* parent)
    : TVeyerForm(main, parent) {
  // The CAD program comes from the host's options with blanks trimmed; when it is empty, or when
  // there is no host, `kDefaultCadProgram` is used.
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
  // The strip is 6 pixels wide, which is the left width `eventFilter` gives the splitter while the
  // list is hidden, so the strip stays visible and can be entered with the pointer.
  strip->setFixedWidth(6);
  fileLay->addWidget(strip);
  // The filter watches the whole area, strip included, for Enter and Leave.
  fileArea_->installEventFilter(this);
  files_->setToolTip(QStringLiteral("双击打开文件"));
  files_->setDragEnabled(true);
  files_->setMinimumWidth(120);
  connect(files_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) {
    if (it) openFileOfList(QDir(workFolder()).filePath(it->text()));
  });
  // The tabs are added in this order, so index 4 is "分析"; `openPrjFile` relies on that when it
  // switches to that page.
  pages_ = new QTabWidget(split);
  pages_->addTab(buildSetPage(), QString::fromUtf8(kPageSet));
  pages_->addTab(buildBrowsePage(), QString::fromUtf8(kPageBrowse));
  pages_->addTab(buildEditPage(), QString::fromUtf8(kPageEdit));
  pages_->addTab(buildDesignPage(), QString::fromUtf8(kPageDesign));
  pages_->addTab(buildAnalysePage(), QString::fromUtf8(kPageAnalyse));
  pages_->addTab(buildScatterPage(), QString::fromUtf8(kPageScatter));
  connect(pages_, &QTabWidget::currentChanged, this, [this] {
    // The file list is refilled because each page filters it to its own kinds of file.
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
  // The options are read and the picture style applied before the combo boxes get their handler,
  // so setting the boxes from the stored options does not restyle the pictures once for each box.
  readOptions();
  applyPictureStyle();
  for (QComboBox* c : {designLineCombo_, surveyLineCombo_, designColourCombo_, surveyColourCombo_})
    connect(c, &QComboBox::currentIndexChanged, this, [this] { applyPictureStyle(); });
  // Files dropped onto the browse text and the grids.
  QList<QWidget*> targets{browse_};
  // "设计断面应用" is the range grid, which is registered by the design page under that name.
  for (const char* g : {kPageEdit, kPageDesign, "设计断面应用"})
    targets << grids_.value(QString::fromUtf8(g));
  for (QWidget* t : targets) {
    QWidget* w = t;
    // Drops on a scroll area arrive at its viewport, so the filter and `setAcceptDrops` go there.
    // `eventFilter` maps the viewport back to the scroll area before calling `dropFile`. The
    // browse text is also a scroll area.
    if (auto* a = qobject_cast<QAbstractScrollArea*>(t)) w = a->viewport();
    w->setAcceptDrops(true);
    w->installEventFilter(this);
  }
  surveyDateEdit_->installEventFilter(this);
  // The space bar in the type column steps to the next element type.
  grids_.value(QString::fromUtf8(kPageDesign))->installEventFilter(this);
  // "屏幕图形适时更新": the design picture follows the edits of the design table.
  connect(grids_.value(QString::fromUtf8(kPageDesign))->tableModel(),
          &QAbstractItemModel::dataChanged, this, [this] {
            // `refreshing_` stops the picture's own rebuild of the table from starting another
            // rebuild.
            if (refreshing_ || !liveRefreshCheck_->isChecked()) return;
            // The rebuild is deferred to the next turn of the event loop so it runs after the edit
            // that raised `dataChanged` has finished.
            QTimer::singleShot(0, this, [this] { refreshDesign(); });
          });
  for (const char* g : {kPageDesign, "设计断面应用"}) {
    kvt::shell::TDBGrid* grid = grids_.value(QString::fromUtf8(g));
    const QString name = QString::fromUtf8(g);
    // The hint line shows the hint of whichever design or range cell was clicked last.
    connect(grid, &QTableView::clicked, this, [this, name](const QModelIndex& i) {
      hint_->setText(designHint(name, i.row(), i.column()));
    });
  }
}

Ttpmainform::~Ttpmainform() = default;

int Ttpmainform::moduleKind() const { return kvt::shell::kindSection; }

bool Ttpmainform::eventFilter(QObject* watched, QEvent* event) {
  // The list shows on Enter and, on Leave, only hides while "自动隐藏路径文件区" is checked; unchecking it
  // shows the list again at the next Enter or Leave.
  if (watched == fileArea_ && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
    const bool show = event->type() == QEvent::Enter || !autoHideFilesCheck_->isChecked();
    if (show != files_->isVisible()) {
      files_->setVisible(show);
      if (auto* split = qobject_cast<QSplitter*>(fileArea_->parentWidget())) {
        const int total = split->width();
        // Example: with a splitter 1256 wide, hiding gives {6, 1250} and showing gives {150,
        // 1106}. The `max` keeps the right side at least 1 wide when the splitter is narrower than
        // the left part.
        const int left = show ? 150 : 6;
        split->setSizes({left, std::max(total - left, 1)});
      }
    }
    // The Enter and Leave events are not consumed, so the area's own handling of them still takes
    // place.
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
      // The key is consumed, so the grid does not also start editing the cell with a space.
      return true;
    }
  }
  if (event->type() == QEvent::MouseButtonDblClick && watched == surveyDateEdit_) {
    // "双击为今天"
    surveyDateEdit_->setText(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    return true;
  }
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
    auto* e = static_cast<QDragMoveEvent*>(event);
    if (e->mimeData()->hasUrls()) {
      // Any drag that carries URLs is accepted here; the kind of file is checked only on drop, in
      // `dropFile`.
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
  // The suffix is compared in upper case, so "a.des" and "A.DES" are treated alike.
  const QString ext = QFileInfo(file).suffix().toUpper();
  try {
    if (target == browse_) {
      loadBrowseText(file);
    } else if (target == grids_.value(QString::fromUtf8(kPageEdit))) {
      if (ext == QStringLiteral("JPG"))
        loadJpgFile(file.toStdString(), dm_.ADO_surveyProfile);
      else
        writeSurveyRows(dm_.ADO_surveyProfile, loadSvyFile(file.toStdString()));
      // The file's base name becomes the chainage, for example "K12+340.svy" gives "K12+340".
      chainageEdit_->setText(QFileInfo(file).completeBaseName());
      showEdited();
    } else if (target == grids_.value(QString::fromUtf8(kPageDesign))) {
      // Any other kind of file dropped on the design grid is ignored without a message.
      if (ext != QStringLiteral("DES")) return;  // only design section files
      loadTableFile(file.toStdString(), dm_.ADO_designprofile);
      refreshDesign();
      changed();
    } else if (target == grids_.value(QStringLiteral("设计断面应用"))) {
      if (ext == QStringLiteral("DES")) {
        TrangeRows rows = readRangeRows(dm_.ADO_g);
        // A ".DES" file dropped on the range grid appends one range row, with an empty first
        // column and the file's name. The existing rows are read, extended and written back whole.
        rows.push_back({std::string(), QFileInfo(file).fileName().toStdString()});
        writeRangeRows(dm_.ADO_g, rows);
      } else {
        loadTableFile(file.toStdString(), dm_.ADO_g);
        nameRangeColumn();
      }
      changed();
    }
  } catch (const std::exception& e) {
    // A file that fails to load is reported as a failure on the host's info line, and the window
    // stays open.
    say(QString::fromUtf8(kWrongFormat) + QStringLiteral(" ") + qs(e.what()), true);
  }
}

QString Ttpmainform::shownText(const QString& grid, int row, int column) const {
  const kvt::shell::TDBGrid* g = grids_.value(grid);
  if (!g) return {};
  const QModelIndex i = g->model()->index(row, column);
  // This gives the same text as the grid's delegate: the rounded number where `roundedText`
  // applies, otherwise the model's display text.
  return roundedText(i).value_or(g->model()->data(i, Qt::DisplayRole).toString());
}

kvt::shell::TDBGrid* Ttpmainform::makeGrid(kvt::Table& table, const QString& name) {
  auto* g = new kvt::shell::TDBGrid(this);
  g->setTable(&table);
  g->setItemDelegate(new TtpCellDelegate(g));
  grids_[name] = g;
  // Every data change of a grid marks the project unsaved via `changed`.
  connect(g->tableModel(), &QAbstractItemModel::dataChanged, this, [this] { changed(); });
  // Columns as wide as their shown (rounded) values and heading, after every change of the
  // rows (once per turn of the event loop).
  auto fit = [g] {
    // The "fitPending" property merges every signal of one event-loop turn into a single column
    // resize. For example, an insert followed by a data change resizes once.
    if (g->property("fitPending").toBool()) return;
    g->setProperty("fitPending", true);
    // The timer uses the grid as its context, so the resize is dropped if the grid is destroyed
    // before the timer fires.
    QTimer::singleShot(0, g, [g] {
      g->setProperty("fitPending", false);
      g->resizeColumnsToContents();
    });
  };
  QAbstractItemModel* m = g->model();
  connect(m, &QAbstractItemModel::modelReset, g, fit);
  connect(m, &QAbstractItemModel::rowsInserted, g, fit);
  connect(m, &QAbstractItemModel::dataChanged, g, fit);
  connect(m, &QAbstractItemModel::layoutChanged, g, fit);
  fit();
  return g;
}

QLineEdit* Ttpmainform::makeEdit(const QString& text, const QString& hint) {
  auto* e = new QLineEdit(text, this);
  e->setToolTip(hint);
  return e;
}

QCheckBox* Ttpmainform::makeCheck(const QString& caption, bool on, const QString& hint) {
  auto* c = new QCheckBox(caption, this);
  c->setChecked(on);
  c->setToolTip(hint);
  return c;
}

QComboBox* Ttpmainform::makeCombo(const QStringList& items, int current) {
  auto* c = new QComboBox(this);
  c->addItems(items);
  c->setCurrentIndex(current);
  return c;
}

void Ttpmainform::say(const QString& line, bool failed) {
  // Without a host the message is dropped. A failure is shown in red, and `failed` is also passed
  // on to the host.
  if (host()) host()->showinfo(line, failed ? Qt::red : Qt::black, failed);
}

void Ttpmainform::changed() {
  // The status is only changed while the content counts as saved, so a run of edits updates it
  // once.
  if (contentSaved) putSavingStatus(savingName, QString::fromUtf8(kTpCaption), false);
}

QString Ttpmainform::workFolder() const {
  // The folder is chosen in this order: a path typed in "默认路径:", then the project file's folder,
  // then the process's current folder.
  const QString typed = defaultPathEdit_ ? defaultPathEdit_->text().trimmed() : QString();
  if (!typed.isEmpty()) return typed;
  if (!savingName.isEmpty()) return QFileInfo(savingName).absolutePath();
  return QDir::currentPath();
}

void Ttpmainform::listFiles() {
  files_->clear();
  const QString page = pages_->tabText(pages_->currentIndex());
  QStringList filter{QStringLiteral("*.*")};
  // Filters by page: "断面编辑" shows ".svy" files, "分析" shows ".svy" and ".jpg", "设计断面" shows ".des"
  // and ".dsg", and every other page shows all files.
  if (page == QString::fromUtf8(kPageEdit)) filter = {QStringLiteral("*.svy")};
  if (page == QString::fromUtf8(kPageAnalyse))
    filter = {QStringLiteral("*.svy"), QStringLiteral("*.jpg")};
  if (page == QString::fromUtf8(kPageDesign))
    filter = {QStringLiteral("*.des"), QStringLiteral("*.dsg")};
  QDir dir(workFolder());
  dir.setNameFilters(filter);
  files_->addItems(dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
}

// ---- project ----

void Ttpmainform::initialForm(const QString& fileName) {
  // Bound to the file only once it has been read whole (openPrjFile binds it): a file that
  // cannot be read is never written over by a save of this window.
  putSavingStatus(QString(), QString::fromUtf8(kTpCaption), true);
  // An empty name leaves a new, unbound project.
  if (!fileName.isEmpty()) openPrjFile(fileName);
  listFiles();
}

bool Ttpmainform::openPrjFile(const QString& fileName) {
  try {
    dm_.openProject(fileName.toStdString());
    // `nameRangeColumn` is run again after every load of the range table, since the load can
    // replace the column's heading.
    nameRangeColumn();
  } catch (const std::exception& e) {
    // On failure the method returns before the window is bound to the file, so it stays bound as
    // `initialForm` left it.
    say(QString::fromUtf8(kOpenProjectFailed) + qs(e.what()), true);
    return false;
  }
  putSavingStatus(fileName, QString::fromUtf8(kTpCaption), true);
  // This is set after binding, so `despath` is the project's folder unless a default path has been
  // typed.
  dm_.despath = workFolder().toStdString();
  // The road label shows the stored element count only when there are at least two elements;
  // otherwise it is cleared.
  roadLabel_->setText(dm_.ado_elm.storedRowCount() > 1
                          ? QStringLiteral("线路元素 %1 个").arg(dm_.ado_elm.storedRowCount())
                          : QString());
  refreshDesign();
  // The project's measured sections, when a section text of its name lies beside it: shown on
  // the page "浏览", the first section analysed on the page "分析".
  const QFileInfo fi(fileName);
  // Example: "D:/job/T1.tp" looks for "D:/job/T1.txt".
  const QString text = fi.absoluteDir().filePath(fi.completeBaseName() + QStringLiteral(".txt"));
  if (QFileInfo::exists(text)) {
    loadBrowseText(text);
    std::vector<std::string> lines;
    for (const QString& l : browse_->toPlainText().split(QLatin1Char('\n')))
      lines.push_back(l.toStdString());
    const auto blocks = splitSections(lines);
    if (!blocks.empty()) {
      TinputErrors errors;
      // Only the first section block is analysed. `errors` is collected but not shown here; the
      // outcome is reported through `r.compared` and `r.message`.
      const TsectionText s = readSectionText(lines, blocks.front(), false, errors);
      const TsectionResult r = dm_.analyseSection(s, analyseOptions());
      if (r.compared) {
        showSection(r);
        // Index 4 is the page "分析".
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
    // The window is bound to the path `saveProject` returns, which may differ from the name it was
    // given.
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

void Ttpmainform::openFileOfList(const QString& file) {
  const QString page = pages_->tabText(pages_->currentIndex());
  const QString ext = QFileInfo(file).suffix().toUpper();
  try {
    if (page == QString::fromUtf8(kPageDesign)) {
      // On the design page a ".DSG" file loads the range table, and any other file loads the
      // design section table.
      if (ext == QStringLiteral("DSG")) {
        loadTableFile(file.toStdString(), dm_.ADO_g);
        nameRangeColumn();
      } else {
        loadTableFile(file.toStdString(), dm_.ADO_designprofile);
        refreshDesign();
      }
      changed();
    } else if (page == QString::fromUtf8(kPageEdit) || page == QString::fromUtf8(kPageAnalyse)) {
      // The same loading serves both pages: "断面编辑" fills the survey table, and "分析" fills
      // `ADO_SCal`.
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
        chainageEdit_->setText(name);
        // The edit page's picture is redrawn at once from the loaded rows.
        views_[QString::fromUtf8(kPageEdit)]->setPicture({readSurveyRows(target), {}, false, 0});
      } else {
        sectionChainageEdit_->setText(name);
        // The name is the printed chainage (chain name ignored); its design elevation.
        const auto c = dm_.chainageIner(name.toStdString(), true);
        const auto h = c ? dm_.queryRoadHeight(*c) : std::nullopt;
        designLevelEdit_->setText(h ? qs(fmtNum(20, 4, *h)) : QString());
        // The old result is dropped before the comparison, so the drawing commands are disabled
        // until `compareProfile` gives a new result.
        current_ = TsectionResult{};
        commandsChanged();  // nothing analysed to draw until the section is compared
        compareProfile();
      }
    } else {
      // On the other pages a double-clicked file is shown as text on the page "浏览".
      loadBrowseText(file);
    }
  } catch (const std::exception& e) {
    say(QString::fromUtf8(kWrongFormat) + QStringLiteral(" ") + qs(e.what()), true);
  }
}

QString Ttpmainform::openName(const QString& title, const QString& ext) {
  // With a host the dialog comes from the host and uses `ext`; without one, a plain Qt dialog
  // opens in the working folder with no filter.
  if (host()) return host()->getOpenFilename(title, workFolder(), ext);
  return QFileDialog::getOpenFileName(this, title, workFolder());
}

QString Ttpmainform::saveName(const QString& title, const QString& ext) {
  if (host()) return host()->getSaveFilename(title, workFolder(), ext);
  return QFileDialog::getSaveFileName(this, title, workFolder());
}

void Ttpmainform::cadOutput(const std::vector<TsectionResult>& sections) {
  // Without a host nothing is drawn or written, not even a DXF file.
  if (!host()) return;
  const TDxfDrawing d = sectionsDrawing(sections, outputOptions());
  // Position 1 of "输出到" writes a DXF file. Any other position sends the drawing to the CAD program
  // through `sink_`.
  if (outputToCombo_->currentIndex() == 1) {
    // "DXF图形交换文件": a file chosen in a save dialog; a cancelled dialog writes nothing.
    const QString f = saveName(QStringLiteral("选择一个文件名"), QStringLiteral(".dxf"));
    if (f.isEmpty()) return;
    try {
      // The bytes are written with `writeFileAtomic`, and the file list is refreshed because the
      // new file may lie in the working folder.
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
    // The host's temporary folder is used when it has one, otherwise the system's.
    const QString dir = host()->tempPath().isEmpty() ? QDir::tempPath() : host()->tempPath();
    name = createTempFile(dir.toStdString(), "~", "dxf");
  } catch (const std::exception& e) {
    say(qs(e.what()), true);
    return;
  }
  // The file is registered with the host before the drawing, so it is registered whether or not
  // `showDrawing` succeeds.
  host()->addTempFile(qs(name));
  std::string error;
  if (sink_->showDrawing(d, name, error))
    say(QStringLiteral("DXF文件：") + qs(name));
  else
    say(QStringLiteral("CAD绘图没有完成：") + qs(error), true);
}

std::optional<TsectionResult> Ttpmainform::sectionOfPage(const QString& page) const {
  TsectionResult r;
  if (page == QString::fromUtf8(kPageEdit)) {
    r.points = readSurveyRows(dm_.ADO_surveyProfile);
    r.name = chainageEdit_->text().trimmed().toStdString();
    // The edited section needs at least one point; the name comes from the chainage box even when
    // that box is empty.
    if (r.points.empty()) return std::nullopt;
  } else if (page == QString::fromUtf8(kPageDesign)) {
    r.design = readDesignRows(dm_.ADO_designprofile);
    // The design section is built with no elevation, so it is drawn on its own, not set at a road
    // height.
    buildDesignSection(r.design, kNoElevation);
    // At least two design rows are needed, since a single row gives no line.
    if (r.design.size() < 2) return std::nullopt;
  } else {
    // Every page other than "断面编辑" and "设计断面" (including "设置", "浏览" and "散点") offers the analysed
    // section, and only once it has been compared.
    if (!current_.compared) return std::nullopt;
    r = current_;
  }
  return r;
}

bool Ttpmainform::cadOutputPage(const QString& page) {
  const auto r = sectionOfPage(page);
  if (!r) return false;
  cadOutput({*r});
  return true;
}

kvt::graphics::TveyermapFrm* Ttpmainform::drawScreenMap(const QString& page) {
  const auto r = sectionOfPage(page);
  if (!r || !host()) return nullptr;
  const TscreenLines look = screenLines(settingsFromControls());
  // An empty or non-numeric "注记密度" means 3. A fraction is cut toward zero, so 2.7 gives 2.
  const int every = static_cast<int>(boxNumber(labelDensityEdit_).value_or(3));
  QStringList lines;
  for (const std::string& l : sectionMapLines(*r, look, every)) lines << qs(l);
  // Without any map lines no map window is opened.
  if (lines.isEmpty()) return nullptr;
  auto* map =
      dynamic_cast<kvt::graphics::TveyermapFrm*>(host()->openItems(kvt::shell::kindMap, {}));
  if (!map) {
    say(QStringLiteral("不能打开图形窗口"), true);
    return nullptr;
  }
  map->newData(lines);
  return map;
}

kvt::shell::TCommandTable Ttpmainform::commands() {
  using kvt::shell::TCommand;
  kvt::shell::TCommandTable t;
  t.add({.id = QStringLiteral("proc.adjust"), .caption = QStringLiteral("处理"), .handler = [this] {
           compareProfile();
         }});
  // The drawing output and the screen map of the page in use: the edited section, the design
  // section or the analysed section.
  auto pageDrawable = [this] {
    const QString page = pages_->tabText(pages_->currentIndex());
    return current_.compared || page == QString::fromUtf8(kPageEdit) ||
           page == QString::fromUtf8(kPageDesign);
  };
  t.add({.id = QStringLiteral("proc.cadOut"),
         .caption = QStringLiteral("导出图形"),
         .enabledWhen = pageDrawable,
         .handler = [this] { cadOutputPage(pages_->tabText(pages_->currentIndex())); }});
  t.add({.id = QStringLiteral("proc.draw"),
         .caption = QStringLiteral("绘图"),
         .hint = QStringLiteral("在图形窗口中显示当前断面"),
         .enabledWhen = pageDrawable,
         .handler = [this] { drawScreenMap(pages_->tabText(pages_->currentIndex())); }});

  // ---- the pages' buttons ----
  auto button = [&t](const char* id, const QString& caption, const QString& hint,
                     std::function<void()> handler, std::function<bool()> enabledWhen = {}) {
    t.add({.id = QString::fromUtf8(id),
           .caption = caption,
           .hint = hint,
           .enabledWhen = std::move(enabledWhen),
           .handler = std::move(handler)});
  };
  // A cancelled dialog writes nothing. Write errors go to the info line, and after a successful
  // write the file list is refreshed.
  auto saveTable = [this](Table& table, const QString& ext) {
    const QString f = saveName(QStringLiteral("选择一个文件名"), ext);
    if (f.isEmpty()) return;
    try {
      saveTableFile(table, f.toStdString());
      listFiles();
    } catch (const std::exception& e) {
      say(qs(e.what()), true);
    }
  };
  // "设置"
  const QString roadTitle = QStringLiteral("选择中线项目数据文件(*.rd)用于隧道断面分析:");
  button("tp.loadRoad", QStringLiteral("选择中线数据"), roadTitle, [this, roadTitle] {
    const QString f = openName(roadTitle, QStringLiteral(".rd"));
    if (!f.isEmpty()) loadRoad(f);
  });
  button("tp.loadLineTypes", QStringLiteral("载入线型"), {}, [this] {
    // This uses Qt's dialog rather than the host's. A cancelled dialog passes an empty name, which
    // makes `loadLineTypes` search the CAD program's own file.
    const QString f = QFileDialog::getOpenFileName(
        this, QStringLiteral("如果您不选择文件，KVT将自动搜索AutoCAD线型文件："), workFolder(),
        QStringLiteral("*.lin"));
    loadLineTypes(f);
  });
  // "浏览"
  button(
      "tp.decompose", QStringLiteral("分解"),
      QStringLiteral("将实测断面分离出来,需要先设置好中线和纵坡数据"),
      [this] { decomposeSurvey(); }, [this] { return browse_ && !browse_->document()->isEmpty(); });
  // "断面编辑"
  button("tp.queryDown", QStringLiteral("↓"), QStringLiteral("查询坐标"), [this] { queryDown(); });
  button("tp.queryUp", QStringLiteral("↑"), QStringLiteral("查询里程"), [this] { queryUp(); });
  button("tp.stationMode", QStringLiteral("里程+偏距方式"), {}, [this] { toggleStationMode(); });
  button("tp.importText", QStringLiteral("导入TXT数据文件"), {}, [this] {
    const QString f = openName(QStringLiteral("导入TXT数据文件"), QStringLiteral(".txt"));
    if (!f.isEmpty()) importText(f);
  });
  button("tp.exportText", QStringLiteral("导出到TXT文件"), {}, [this] {
    const QString f = saveName(QStringLiteral("导出到TXT文件"), QStringLiteral(".txt"));
    if (!f.isEmpty()) exportText(f);
  });
  button("tp.appendSvy", QStringLiteral("拼接"), {}, [this] {
    const QString f =
        openName(QStringLiteral("选择KVT保存的SVY格式的实测断面数据文件"), QStringLiteral(".svy"));
    if (!f.isEmpty()) appendSvy(f);
  });
  button("tp.saveSvy", QStringLiteral("保存断面"),
         QStringLiteral("保存为SVY格式的实测断面数据文件"), [this] {
           const QString f = saveName(QStringLiteral("选择一个文件名"), QStringLiteral(".svy"));
           if (!f.isEmpty()) saveSvy(f);
         });
  button("tp.threeDToTwoD", QStringLiteral("三维到二维"), {}, [this] { threeDToTwoD(); });
  button("tp.sort", QStringLiteral("排序"), {}, [this] { sortEdited(); });
  button("tp.reverse", QStringLiteral("逆转"), {}, [this] { reverseEdited(); });
  button("tp.analyseEdited", QStringLiteral("分析"), QStringLiteral("将编辑好的数据发送到分析页"),
         [this] { analyseEdited(); });
  button("tp.editToDesign", QStringLiteral("转换为设计断面"), {}, [this] {
    const QString f = saveName(QStringLiteral("选择一个文件名"), QStringLiteral(".DES"));
    if (f.isEmpty()) return;
    std::vector<TsecPoint> pts;
    // Each survey point is passed to `surveyToDesign` as its H and S, in that order.
    for (const TsurveyPoint& p : readSurveyRows(dm_.ADO_surveyProfile)) pts.push_back({p.H, p.S});
    // The design table built here is saved to the chosen file; the window's own design table is
    // left unchanged.
    Table d = makeDesignTable();
    writeDesignRows(d, surveyToDesign(pts));
    try {
      saveTableFile(d, f.toStdString());
    } catch (const std::exception& e) {
      say(qs(e.what()), true);
    }
  });
  button("tp.editCad", QStringLiteral("输出到CAD"), QStringLiteral("将实测断面输出到AutoCAD"),
         [this] { cadOutputPage(QString::fromUtf8(kPageEdit)); });
  // "设计断面"
  button("tp.designRefresh", QStringLiteral("刷新图形"), {}, [this] { refreshDesign(); });
  button("tp.designMirror", QStringLiteral("左侧对称"), {}, [this] { mirrorDesign(); });
  button("tp.designAccept", QStringLiteral("确定"), {}, [this] { acceptMirror(); });
  button("tp.designSave", QStringLiteral("保存设计断面"), {},
         [this, saveTable] { saveTable(dm_.ADO_designprofile, QStringLiteral(".DES")); });
  button("tp.rangeSave", QStringLiteral("保存应用范围"), QStringLiteral("定义设计断面的适用范围"),
         [this, saveTable] { saveTable(dm_.ADO_g, QStringLiteral(".DSG")); });
  button("tp.designCad", QStringLiteral("输出到CAD"), QStringLiteral("将设计断面输出到AutoCAD"),
         [this] { cadOutputPage(QString::fromUtf8(kPageDesign)); });
  // "分析"
  button("tp.analyseRefresh", QStringLiteral("刷新图形"), {}, [this] { compareProfile(); });
  button(
      "tp.analyseCad", QStringLiteral("输出到CAD"),
      QStringLiteral("将分析处理后的断面输出到AutoCAD"), [this] { cadOutput({current_}); },
      [this] { return current_.compared; });
  // "散点"
  button("tp.scatter", QStringLiteral("散点分析"), {}, [this] { scatterEdited(); });
  button("tp.scatterQuery", QStringLiteral("查询"), {}, [this] { scatteredQuery(); });
  button("tp.scatterTake", QStringLiteral("取用超欠值"),
         QStringLiteral("取用这里的计算结果作为分析结果"), [this] { takeScattered(); });
  return t;
}

}  // namespace kvt::tunnel
